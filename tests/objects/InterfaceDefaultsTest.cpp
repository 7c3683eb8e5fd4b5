// Callers leave out the arguments that have defaults and rely on the values the
// interfaces give them. A recording object stands behind each interface.
#include "NullCollection.h"

#include "core/TAVROHistoryData.h"
#include "core/StatusChangeEvents.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROVersionedObject.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// This writes a bool as "True" or "False", so the recorded strings match the expected lists.
QString b(bool v)
{
    return v ? "True" : "False";
}

// Answers every member with a neutral value and records the arguments it got.
class RecordingObject : public TAVROVersionedObject {
public:
    // The non-const members append their received arguments here, in call order.
    QStringList calls;

    bool IsEditable() const override { return true; }
    bool HasPermissions() const override { return true; }
    QString ObjectType() const override { return "StoredProcedure"; }
    QString ObjectDisplayName() const override { return {}; }
    QString Name() const override { return {}; }
    QString Owner() const override { return {}; }
    QString DBID() const override { return {}; }
    // Because IconToUse is const, it records into the mutable m_constCalls rather than into calls.
    QString IconToUse(bool bGetDefaultIcon = false) const override
    {
        m_constCalls << "IconToUse(" + b(bGetDefaultIcon) + ")";
        return {};
    }
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override { return nullptr; }
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override { return nullptr; }
    // The argument is recorded exactly as received, so the value that arrives when a caller omits
    // it shows up in the expected list.
    std::shared_ptr<TAVROFields> GetFields(bool bIncludeNullable = true) override
    {
        calls << "GetFields(" + b(bIncludeNullable) + ")";
        return nullptr;
    }
    // All three flags are recorded. This shows that giving only the first flag leaves the other
    // two at their declared defaults.
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false, bool bOnlyFields = false,
                                               bool bIncludeNullable = true) override
    {
        calls << "GetItemInfo(" + b(bDisplayOwner) + ", " + b(bOnlyFields) + ", " + b(bIncludeNullable) + ")";
        return nullptr;
    }
    std::shared_ptr<TAVROContextMenu> GetContextMenu(bool bShowOwnerInName = false) override
    {
        calls << "GetContextMenu(" + b(bShowOwnerInName) + ")";
        return nullptr;
    }
    std::shared_ptr<TAVRODBTItem> Refresh(bool bShowOwnerInName = false) override
    {
        calls << "Refresh(" + b(bShowOwnerInName) + ")";
        return nullptr;
    }
    // ListFilter is recorded as a plain number.
    std::shared_ptr<TAVROPermissions> GetPermissions(bool bOnlyShowSetPermissions = true,
                                                     qint32 ListFilter = 0) override
    {
        calls << QString("GetPermissions(%1, %2)").arg(b(bOnlyShowSetPermissions)).arg(ListFilter);
        return nullptr;
    }

    QString ParentObjectType() const override { return {}; }
    QString DocumentMiddleName() const override { return {}; }
    bool InSQL() const override { return false; }
    bool InVSS() const override { return false; }
    bool IsCheckedOut() const override { return false; }
    bool IsCheckedOutByMe() const override { return false; }
    QString CheckedOutBy() const override { return {}; }
    bool RemovalRequest() const override { return false; }
    QString FirstDate() override { return {}; }
    QString LastDate() override { return {}; }
    QList<QStringList> DateSummary(bool OrderByDateAsc = true) override
    {
        calls << "DateSummary(" + b(OrderByDateAsc) + ")";
        return {};
    }
    bool IsDeleted() override { return false; }
    QString FileName() override { return {}; }
    void setFileName(const QString&) override {}
    QString FileExtension() const override { return {}; }
    bool SQLAndVSSDiffer() override { return false; }
    QString Description() override { return {}; }
    bool setDescription(const QString&) override { return true; }
    bool IsNew() const override { return false; }
    QString DropScript() const override { return {}; }
    bool SyncRemove(qint32) override { return false; }
    bool SyncAdd(qint32) override { return false; }
    bool SyncChange(qint32) override { return false; }
    // The location is recorded as an integer. The test expects 1 when it is left out and 2 for
    // SyncSideSQL.
    QString GetContent(qint32 getContentLocation = SyncSideVSS, qint32 VersionNumber = -1,
                       bool GetAlterContent = false) override
    {
        calls << QString("GetContent(%1, %2, %3)").arg(getContentLocation).arg(VersionNumber).arg(b(GetAlterContent));
        return {};
    }
    bool GetLatestVersion() override { return false; }
    bool CheckOut() override { return false; }
    bool UndoCheckout() override { return false; }
    // The comment is recorded inside quotes, so an omitted comment shows as ''.
    bool CheckIn(const QString& strContent, const QString& strComment = QString()) override
    {
        calls << "CheckIn(" + strContent + ", '" + strComment + "')";
        return false;
    }
    bool TestItem(const QString&) override { return false; }
    bool RenameItem(const QString& NewName, bool bSilent = false) override
    {
        calls << "RenameItem(" + NewName + ", " + b(bSilent) + ")";
        return false;
    }
    bool DeleteItem() override { return false; }
    QList<TAVROHistoryData> History() override { return {}; }
    bool Rollback(qint32 RollbackToVersion, bool bSilent = false) override
    {
        calls << QString("Rollback(%1, %2)").arg(RollbackToVersion).arg(b(bSilent));
        return false;
    }
    bool UnDelete(bool bSilent = false) override
    {
        calls << "UnDelete(" + b(bSilent) + ")";
        return false;
    }
    void NewItemCreated_Event() override {}
    // Recompile is the only member here whose silent flag is recorded as True when it is omitted.
    bool Recompile(bool bSilent = true) override
    {
        calls << "Recompile(" + b(bSilent) + ")";
        return false;
    }

    // This returns a copy, so reading it never changes what was recorded.
    QStringList constCalls() const { return m_constCalls; }

private:
    // The field is mutable so that const overrides can record into it.
    mutable QStringList m_constCalls;
};

// Only the collection members that take defaulted arguments are overridden. Everything else keeps
// NullCollection's constant answers.
class RecordingCollection : public NullCollection {
public:
    QStringList calls;

    std::shared_ptr<TAVRODBObject> Item(const QString& ObjectID, bool bDeleted = false,
                                        bool bHideError = false) override
    {
        calls << "Item(" + ObjectID + ", " + b(bDeleted) + ", " + b(bHideError) + ")";
        return nullptr;
    }
    // Count is const, so its calls land in m_constCalls and are checked apart from the other
    // calls.
    qint32 Count(bool bDeleted = false) const override
    {
        m_constCalls << "Count(" + b(bDeleted) + ")";
        return 0;
    }
    void RemoveItem(const QString& ObjectID, bool bDeleted = false) override
    {
        calls << "RemoveItem(" + ObjectID + ", " + b(bDeleted) + ")";
    }
    void ChangeKey(const QString& OldObjectID, qint32 lOldIndex = 0) override
    {
        calls << QString("ChangeKey(%1, %2)").arg(OldObjectID).arg(lOldIndex);
    }
    // Only whether a parent table was passed is recorded, as "table" or "none", not which object
    // it was.
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bShowOwnerInName = false,
                                               const std::shared_ptr<TAVRODBObject>& ParentTable = {}) override
    {
        calls << "GetItemInfo(" + b(bShowOwnerInName) + ", " + (ParentTable ? "table" : "none") + ")";
        return nullptr;
    }
    std::shared_ptr<TAVRODBTItems> GetDeletedItems(bool bShowOwnerInName = false) override
    {
        calls << "GetDeletedItems(" + b(bShowOwnerInName) + ")";
        return nullptr;
    }

    QStringList constCalls() const { return m_constCalls; }

private:
    mutable QStringList m_constCalls;
};

} // namespace

// In C++ a default argument comes from the static type of the call expression, not from the
// override. Calling through the base references therefore checks the defaults that the interfaces
// declare.
TEST(InterfaceDefaults, ObjectMembersCalledWithoutOptionalArguments)
{
    auto object = std::make_shared<RecordingObject>();
    // Both references name the same object, so all of the calls land in one record.
    TAVROVersionedObject& versioned = *object;
    TAVRODBObject& any = *object;

    any.IconToUse();
    any.GetFields();
    any.GetItemInfo();
    any.GetItemInfo(true); // a table's form: the owner flag alone
    any.GetContextMenu();
    any.Refresh();
    any.GetPermissions();
    versioned.DateSummary();
    versioned.GetContent();
    versioned.GetContent(SyncSideSQL);
    versioned.CheckIn("text");
    versioned.RenameItem("n");
    versioned.Rollback(3);
    versioned.UnDelete();
    versioned.Recompile();

    // IconToUse is the only const member called here, so it is the only entry in constCalls and is
    // absent from calls.
    EXPECT_EQ(object->constCalls(), QStringList{"IconToUse(False)"});
    // The expected list follows the order of the calls above, one entry for each call.
    EXPECT_EQ(object->calls,
              QStringList({"GetFields(True)", "GetItemInfo(False, False, True)", "GetItemInfo(True, False, True)",
                           "GetContextMenu(False)", "Refresh(False)", "GetPermissions(True, 0)", "DateSummary(True)",
                           "GetContent(1, -1, False)", "GetContent(2, -1, False)", "CheckIn(text, '')",
                           "RenameItem(n, False)", "Rollback(3, False)", "UnDelete(False)", "Recompile(True)"}));
}

TEST(InterfaceDefaults, CollectionMembersCalledWithoutOptionalArguments)
{
    RecordingCollection collection;
    // Calls go through the interface reference, so the interface's defaults apply, not the ones
    // NullCollection declares.
    TAVROObjectTypeCollection& c = collection;

    c.Item("I42");
    c.Count();
    c.RemoveItem("42");
    c.ChangeKey("42");
    c.GetItemInfo();
    // Passing an object makes the second argument non-null, so this call is recorded with "table".
    c.GetItemInfo(true, std::make_shared<RecordingObject>());
    c.GetDeletedItems();

    // Count is the only const member called here, so it alone appears in constCalls.
    EXPECT_EQ(collection.constCalls(), QStringList{"Count(False)"});
    EXPECT_EQ(collection.calls, QStringList({"Item(I42, False, False)", "RemoveItem(42, False)", "ChangeKey(42, 0)",
                                             "GetItemInfo(False, none)", "GetItemInfo(True, table)",
                                             "GetDeletedItems(False)"}));
}
