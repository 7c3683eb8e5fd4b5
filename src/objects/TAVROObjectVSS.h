#pragma once

#include "core/TAVRODescription.h"
#include "core/TAVROHistoryData.h"
#include "core/TAVROVersionedObject.h"
#include "core/modParser.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TAVROContextMenu;
class TAVRODBTItem;
class TAVRODBTItems;
class TAVROFields;
class TAVROIcons;
class TAVROObjectType;
class TAVROObjectTypeCollection;
class TAVROPermissions;
class TAVROSQL;
class TAVROVSS;
class TAVROVersionedObject;
namespace dbclient {
class Recordset;
}

// The engine of one versioned object (stored procedure, view, function or
// trigger): its identity and state on both sides, and all per-object work.
// Each item owns one and forwards its members to it.
//
// Identity: the object's store file is DBID + VSSExt and its description file
// that name + ".desc". Every operation that gives the object a new id moves
// both files first and changes DBID only when the store took the rename, so the
// file, the description and the id never part. The id under which the
// collection files the item is remembered separately (CollectionKey) and
// reported by Refresh as KeyChanged until the collection has re-keyed the item.
//
// Errors the members do not handle (a lost connection, a failing catalogue
// query) reach the caller as thrown errors; the store reports its own failures.
class TAVROObjectVSS {
public:
    TAVROObjectVSS();
    ~TAVROObjectVSS();
    TAVROObjectVSS(const TAVROObjectVSS&) = delete;
    TAVROObjectVSS& operator=(const TAVROObjectVSS&) = delete;

    // Points the engine at its type's settings from the type table, one block
    // built once per type and shared by every engine of the type.
    void Configure(const TAVROObjectType& type);

    // ---- Configuration ----
    // Every engine of a type reads one shared block of the type's settings; a
    // setter gives its engine a private copy first, so it changes no other.
    bool IsEditable() const { return true; }
    bool HasPermissions() const { return cfg().hasPermissions; }
    void setHasPermissions(bool v) { own().hasPermissions = v; }
    QString ObjectType() const { return cfg().objectType; }
    void setObjectType(const QString& v) { own().objectType = v; }
    QString ObjectDisplayName() const { return cfg().objectDisplayName; }
    void setObjectDisplayName(const QString& v) { own().objectDisplayName = v; }
    QString ParentObjectType() const { return cfg().parentObjectType; }
    void setParentObjectType(const QString& v) { own().parentObjectType = v; }
    QString TreeParentObjectType() const { return cfg().parentObjectType; }
    QString TreeParentObjectKey() const { return cfg().parentObjectType; }
    QString ParameterQuery1() const { return cfg().parameterQuery1; }
    void setParameterQuery1(const QString& v) { own().parameterQuery1 = v; }
    QString ParameterQuery2() const { return cfg().parameterQuery2; }
    void setParameterQuery2(const QString& v) { own().parameterQuery2 = v; }
    QString ExistsSQL1() const { return cfg().existsSQL1; }
    void setExistsSQL1(const QString& v) { own().existsSQL1 = v; }
    QString ExistsSQL2() const { return cfg().existsSQL2; }
    void setExistsSQL2(const QString& v) { own().existsSQL2 = v; }
    QString DropSQL1() const { return cfg().dropSQL1; }
    void setDropSQL1(const QString& v) { own().dropSQL1 = v; }
    QString DropSQL2() const { return cfg().dropSQL2; }
    void setDropSQL2(const QString& v) { own().dropSQL2 = v; }
    QString DBQueryStart() const { return cfg().dbQueryStart; }
    void setDBQueryStart(const QString& v) { own().dbQueryStart = v; }
    QString DBQueryByName() const { return cfg().dbQueryByName; }
    void setDBQueryByName(const QString& v) { own().dbQueryByName = v; }
    QString DBQueryByOwner() const { return cfg().dbQueryByOwner; }
    void setDBQueryByOwner(const QString& v) { own().dbQueryByOwner = v; }
    QString DBQueryByID() const { return cfg().dbQueryByID; }
    void setDBQueryByID(const QString& v) { own().dbQueryByID = v; }
    QString DocumentMiddleName() const { return cfg().documentMiddleName; }
    void setDocumentMiddleName(const QString& v) { own().documentMiddleName = v; }
    bool ObjectPermissionExecuteOnly() const { return cfg().permissionMode == 1; }
    void setObjectPermissionExecuteOnly(bool v) { own().permissionMode = v ? 1 : 0; }
    bool ObjectPermissionExecAndRefOnly() const { return cfg().permissionMode == 2; }
    void setObjectPermissionExecAndRefOnly(bool v) { own().permissionMode = v ? 2 : 0; }
    TAVROVersionedObject* ParentObject() const { return m_parentObject; }
    void setParentObject(TAVROVersionedObject* v) { m_parentObject = v; }
    // The collection that files the item; not owned. A rollback to another name
    // re-keys the item there itself, since no collection call surrounds it.
    TAVROObjectTypeCollection* ParentCollection() const { return m_parentCollection; }
    void setParentCollection(TAVROObjectTypeCollection* v) { m_parentCollection = v; }
    modParser::ObjectKeywordPatterns Parse() const { return cfg().parse; }
    void setParse(const modParser::ObjectKeywordPatterns& v) { own().parse = v; }
    QString BlankFieldDisplayName() const { return cfg().blankFieldDisplayName; }
    void setBlankFieldDisplayName(const QString& v) { own().blankFieldDisplayName = v; }
    QString VSSExt() const { return cfg().vssExt; }
    void setVSSExt(const QString& v) { own().vssExt = v; }
    QString FileExtension() const { return cfg().vssExt; }
    QString IconPrefix() const { return cfg().iconPrefix; }
    void setIconPrefix(const QString& v);

    // ---- Wiring ----
    std::shared_ptr<TAVROIcons> Icons() const { return m_icons; }
    void setIcons(std::shared_ptr<TAVROIcons> v) { m_icons = std::move(v); }
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const { return m_sql; }
    void setActiveDBConnection(std::shared_ptr<TAVROSQL> v) { m_sql = std::move(v); }
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const { return m_vss; }
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS> v);

    // ---- State ----
    QString Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QString Owner() const { return m_owner; }
    void setOwner(const QString& v) { m_owner = v; }
    QString DBID() const { return m_dbid; }
    // The collection's setter: the id is also the key it files the item under.
    void setDBID(const QString& v)
    {
        m_dbid = v;
        m_collectionKey = v;
    }
    // The id under which the collection holds the item.
    QString CollectionKey() const { return m_collectionKey; }
    bool InSQL() const { return m_inSQL; }
    void setInSQL(bool v) { m_inSQL = v; }
    bool InVSS() const { return m_inVSS; }
    void setInVSS(bool v) { m_inVSS = v; }
    QString CheckedOutBy() const { return m_checkedOutBy; }
    void setCheckedOutBy(const QString& v) { m_checkedOutBy = v; }
    bool IsCheckedOut() const { return !m_checkedOutBy.isEmpty(); }
    bool IsCheckedOutByMe() const;
    bool RemovalRequest() const { return !(m_inSQL && m_inVSS); }
    bool IsNew() const { return m_isNew; }
    // True starts an empty temporary working file; False removes the engine's own.
    void setIsNew(bool v);

    // ---- Tree node and state ----
    QString IconToUse(bool bGetDefaultIcon = false) const;
    std::shared_ptr<TAVROFields> GetFields(bool bIncludeNullable = true);
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false, const QString& BlankNameText = {},
                                               bool bOnlyFields = false, bool bIncludeNullable = true);
    std::shared_ptr<TAVROContextMenu> GetContextMenu(bool bShowOwnerInName = false);
    // One row of the object's parameter (or column) query.
    struct FieldRow {
        QString name, type;
        qint64 length = 0;
        QString xprec, scale;
        bool nullable = false;
    };
    static FieldRow FieldRowOf(const dbclient::Recordset& rs);
    // The columns FieldRowOf reads, found once for every row of a row set.
    static std::array<int, 6> FieldColumns(const dbclient::Recordset& rs);
    static FieldRow FieldRowOf(const dbclient::Recordset& rs, const std::array<int, 6>& columns);
    // GetItemInfo(any, "", true, bIncludeNullable) with the object's rows of the
    // parameter query already read.
    std::shared_ptr<TAVRODBTItems> FieldItems(const QList<FieldRow>& rows, bool bIncludeNullable) const;
    // What FieldItems(rows, false) shows, without its tree nodes: each field's
    // text and its type's (the node's first child).
    QList<std::pair<QString, QString>> FieldList(const QList<FieldRow>& rows) const;
    std::shared_ptr<TAVRODBTItem> Refresh(bool bShowOwnerInName = false);
    // The text of an object's tree node: [owner.]name, then " (Checked out by <user>)" while held.
    static QString NodeText(const QString& Name, const QString& Owner, bool bShowOwnerInName,
                            const QString& CheckedOutBy);

    // ---- Content, files, dates ----
    QString FileName();
    void setFileName(const QString& value);
    QString GetContent(qint32 getContentLocation = 1, qint32 VersionNumber = -1, bool GetAlterContent = false);
    bool SQLAndVSSDiffer();
    QString Description();
    // False when the store did not take the text; the reason is shown in a box.
    bool setDescription(const QString& value);
    QString FirstDate() { return GetFirstOrLastDate(true); }
    QString LastDate() { return GetFirstOrLastDate(false); }
    QList<QStringList> DateSummary(bool OrderByDateAsc = true);
    bool IsDeleted();
    QString DropScript() const;
    QList<TAVROHistoryData> History();

    // ---- Syntax test, check-in and check-out ----
    // With a runner, the server's part runs where the runner puts it (see
    // TAVROVersionedObject::ServerWork).
    bool TestItem(const QString& strContent, bool bSilent = false,
                  const TAVROVersionedObject::ServerWorkRunner& run = {});
    bool CheckIn(const QString& strContent, const QString& strComment = {});
    bool CheckOut();
    bool UndoCheckout();
    bool GetLatestVersion();

    // ---- Synchronisation ----
    bool SyncAdd(qint32 addLocation);
    bool SyncRemove(qint32 removeLocation);
    bool SyncChange(qint32 chngLocation);

    // ---- Rename, rollback, delete, undelete, recompile, permissions ----
    // Nothing is dropped in SQL Server before the store has taken the change,
    // and an object created for a change the store then refuses is dropped
    // again. Rename leaves the re-keying to the collection that calls it.
    bool RenameItem(const QString& NewName, bool bSilent = false);
    bool DeleteItem();
    bool Rollback(qint32 RollbackToVersion, bool bSilent = false);
    bool UnDelete(bool bSilent = false);
    bool Recompile(bool bSilent = true);
    std::shared_ptr<TAVROPermissions> GetPermissions(bool bOnlyShowSetPermissions = true, qint32 ListFilter = 0);

    // ---- Helpers with texts of their own ----
    // The keyword alternatives for a message: "CREATE PROC" or "CREATE PROCEDURE".
    QString GetParseKeywordsText() const;
    static QString StripODBCErrorPrefix(const QString& text);
    // The object's store file: DBID + VSSExt.
    QString VSSFileName() const { return m_dbid + cfg().vssExt; }

private:
    void LoadItemState();
    void LoadCheckedOutBy();
    QString GetFirstOrLastDate(bool first);
    // The versions from index 1, live file first, else the deleted one.
    QList<TAVROHistoryData> HistoryOrNone();
    QString GetTempFileName();
    void DeleteTempFile();
    // "[sptmp_yyyymmddhhnnss_n]", the generator reseeded first.
    static QString TemporaryTestName();
    // Moves the store file and its description to the new id; DBID changes only
    // when the store took the rename of the object's file.
    bool MoveToID(const QString& newID);
    // The id of the object the text created: by the written name and owner, and
    // without an owner in the text also under the connection's database user.
    QString LocateCreated(const QString& owner, const QString& name);
    // The drop of an object just created under the name the text wrote.
    void DropCreated(const QString& owner, const QString& name);
    // The text's INSTEAD OF trigger test: the object itself altered inside a
    // transaction that is rolled back.
    bool IsInsteadOfTrigger(const QString& text) const;
    // Who holds the file checked out, as the store says now (with the hourglass
    // while it answers); none when the store could not answer, its error in error.
    std::optional<QString> CheckedOutByInStore(QString* error = nullptr);
    // Runs one synchronisation step; any error ends it with a box of the title,
    // the lead text and the error's description, and a false result.
    static bool RunSyncStep(const QString& title, const QString& lead, const std::function<bool()>& step);
    // "owner.name", or the name alone without an owner.
    QString QualifiedName() const;
    // The server's text, to put back when a step fails; "" for an encrypted one.
    QString TextToRestore();
    // The drop of the object under the given owner and name, as DropScript.
    QString DropScriptFor(const QString& owner, const QString& name) const;
    // Drops an object created for a change that cannot complete (without an
    // owner: the connection's user's); errors are swallowed, the refusal is
    // what gets reported.
    void DropQuietly(const QString& owner, const QString& name);
    // An object created but not found again: dropped, the box shown, false.
    bool RefuseUnlocated(const QString& owner, const QString& name, const QString& text, const QString& title);
    // The permissions to carry to a new object, read while the old one lives;
    // none for a type without permissions.
    std::shared_ptr<TAVROPermissions> PermissionsToCarry();
    // Grants on the new id what the old object had; "" when done, else the reason.
    static QString CarryPermissions(TAVROPermissions& permissions, const QString& newID);
    void TakeNewIdentity(const QString& oldFile, const QString& newID, const QString& name, const QString& owner);
    enum class Replacement { Refused, Replaced, PermissionsNotCarried };
    // The end of a rename and of a rollback to another name, once the new
    // object exists under newID: the permissions are carried to it first, then
    // the store takes the text and the new file name (either refused: the new
    // object is dropped again and nothing else changes; the reason a carry
    // failed is set), then the description and the identity follow and only
    // then is the old object dropped.
    Replacement ReplaceWithNewObject(const QString& newID, const QString& newOwner, const QString& newName,
                                     const QString& text, const QString& comment, QString& reason);
    // Files the item under its new id at its old position in the collection.
    void ReKeyInCollection(const QString& oldKey);

    // The icon keys IconToUse gives, by state.
    enum IconState { IconNew, IconSQLBroken, IconCheckedIn, IconCheckedOut, IconCheckedInOut, IconVSSBroken, IconStates };
    // The settings of a type, shared by its engines until one is set.
    struct Config : QSharedData {
        QString objectType;
        QString objectDisplayName;
        QString parentObjectType;
        QString documentMiddleName;
        QString vssExt;
        QString iconPrefix;
        // iconPrefix and each state's word.
        std::array<QString, IconStates> iconKeys;
        QString blankFieldDisplayName;
        bool hasPermissions = true;
        qint16 permissionMode = 0;
        QString parameterQuery1, parameterQuery2;
        QString existsSQL1, existsSQL2;
        QString dropSQL1, dropSQL2;
        QString dbQueryStart, dbQueryByName, dbQueryByOwner, dbQueryByID;
        modParser::ObjectKeywordPatterns parse;
    };
    static QExplicitlySharedDataPointer<Config> defaultConfig();
    static QExplicitlySharedDataPointer<Config> sharedConfig(const TAVROObjectType& type);
    // This engine's own settings: copied from the shared block on first change.
    Config& own()
    {
        m_config.detach();
        return *m_config;
    }
    const Config& cfg() const { return *m_config; }
    std::shared_ptr<TAVROFields> FieldsOf(const QList<FieldRow>& rows, bool bIncludeNullable) const;
    void addFieldNodes(TAVRODBTItems& items, const TAVROFields& fields) const;
    // The description file of the object's store file.
    TAVRODescription descriptionOf(const QString& file) const;

    // State every refresh and listing reads, first and together.
    QString m_dbid;
    QString m_name;
    QString m_owner;
    QString m_checkedOutBy;
    QExplicitlySharedDataPointer<Config> m_config;
    bool m_inSQL = false;
    bool m_inVSS = false;
    bool m_isNew = false;
    bool m_ownsTempFile = false;
    std::shared_ptr<TAVROVSS> m_vss;
    QString m_collectionKey;

    // Wiring
    std::shared_ptr<TAVROSQL> m_sql;
    std::shared_ptr<TAVROIcons> m_icons;
    TAVROVersionedObject* m_parentObject = nullptr;
    TAVROObjectTypeCollection* m_parentCollection = nullptr;

    QString m_tempFile;
};
