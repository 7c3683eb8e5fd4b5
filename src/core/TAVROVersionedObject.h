#pragma once

#include "core/TAVRODBObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TAVROHistoryData;
class TAVROSQL;

// The side an object's text or a synchronisation step works on.
enum SyncSideCode : qint32 {
    SyncSideVSS = 1, // the version store
    SyncSideSQL = 2, // the SQL Server database
};

// A stored procedure, trigger, user-defined function or view: a database object
// whose text is kept under version control. Members in the items' declared
// order; the TAVRODBObject members come first through the base.
//
// Results report failure; the members show their own message boxes. Errors the
// members do not handle (a lost connection, a failing catalogue query) are
// raised to the caller as TAVROError.
class TAVROVersionedObject : public TAVRODBObject {
public:
    // Type code of the collection that holds the object ("StoredProcedures", ...).
    virtual QString ParentObjectType() const = 0;
    // Heading of the middle column of generated documentation.
    virtual QString DocumentMiddleName() const = 0;

    virtual bool InSQL() const = 0;
    virtual bool InVSS() const = 0;
    virtual bool IsCheckedOut() const = 0;
    // Checked out under exactly the version store's user name (letter case counts).
    virtual bool IsCheckedOutByMe() const = 0;
    virtual QString CheckedOutBy() const = 0;
    // Not on both sides: a refreshed node of the object is to be removed.
    virtual bool RemovalRequest() const = 0;

    // Dates of the earliest and latest stored version; "2100.01.01" and
    // "1900.01.01" when there is none, so that no date range contains them.
    virtual QString FirstDate() = 0;
    virtual QString LastDate() = 0;
    // [field][version]: fields 1 date, 2 comment, 3 version number; versions
    // from 1; row and column 0 empty.
    virtual QList<QStringList> DateSummary(bool OrderByDateAsc = true) = 0;
    virtual bool IsDeleted() = 0;
    // The working file; for a new object its temporary file. Set only affects
    // a new object, which then never deletes the file it was given.
    virtual QString FileName() = 0;
    virtual void setFileName(const QString& value) = 0;
    virtual QString FileExtension() const = 0;
    virtual bool SQLAndVSSDiffer() = 0;

    virtual QString Description() = 0;
    // False when the text was not stored; the user has been told why.
    virtual bool setDescription(const QString& value) = 0;
    // Being created; no id until the first check-in.
    virtual bool IsNew() const = 0;
    // Drops the object if it exists; names bracketed with "]" doubled.
    virtual QString DropScript() const = 0;

    // Side codes: SyncSideCode; any other code does nothing and gives False.
    virtual bool SyncRemove(qint32 removeLocation) = 0;
    virtual bool SyncAdd(qint32 addLocation) = 0;
    virtual bool SyncChange(qint32 chngLocation) = 0;
    // Without arguments: the latest stored text in its CREATE form.
    // getContentLocation is a SyncSideCode (other codes give ""); VersionNumber
    // -1 is the latest; GetAlterContent turns the first code word CREATE into
    // ALTER ("" when there is none).
    virtual QString GetContent(qint32 getContentLocation = SyncSideVSS, qint32 VersionNumber = -1,
                               bool GetAlterContent = false) = 0;

    virtual bool GetLatestVersion() = 0;
    virtual bool CheckOut() = 0;
    virtual bool UndoCheckout() = 0;
    virtual bool CheckIn(const QString& strContent, const QString& strComment = QString()) = 0;
    // The syntax test under a temporary name; every failure is shown.
    virtual bool TestItem(const QString& strContent) = 0;
    // The server's part of a syntax test, to be run on a connection of the runner's
    // choosing (another thread's, so that a window can stop it). It throws what the
    // server reports; the runner passes that on, or raises its own error to abandon the test.
    using ServerWork = std::function<void(TAVROSQL&)>;
    using ServerWorkRunner = std::function<void(const ServerWork&)>;
    // TestItem with the server's part handed to Run.
    virtual bool TestItemOn(const QString& strContent, const ServerWorkRunner& Run)
    {
        (void)Run;
        return TestItem(strContent);
    }

    virtual bool RenameItem(const QString& NewName, bool bSilent = false) = 0;
    virtual bool DeleteItem() = 0;
    // The stored versions; entry 0 is an empty record.
    virtual QList<TAVROHistoryData> History() = 0;
    virtual bool Rollback(qint32 RollbackToVersion, bool bSilent = false) = 0;
    virtual bool UnDelete(bool bSilent = false) = 0;
    // Hands the object to its collection after the first check-in created it.
    virtual void NewItemCreated_Event() = 0;
    // The syntax test of the server's text; silent unless asked otherwise.
    virtual bool Recompile(bool bSilent = true) = 0;

protected:
    TAVROVersionedObject() = default;
};
