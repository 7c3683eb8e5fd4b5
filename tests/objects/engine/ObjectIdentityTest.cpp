// Rename, rollback, delete and undelete on the embedded server and a real
// store: the object's file, description, id and permissions move together,
// and every refusal leaves both sides as they were.
#include "ObjectEngineFixture.h"

#include "core/TAVROVSS.h"
#include "core/modFSO.h"
#include "model/TAVROPermissions.h"
#include "objects/TAVROVersionedCollection.h"
#include "platform/dbclient/Results.h"

using namespace enginetest;

namespace {

// Adds helpers that put an object on the server, in the store or both, load it with its state, and
// read its history comments, grants and description.
class ObjectIdentity : public EngineTest {
protected:
    // An object created on the server from the text and added to the store
    // under its id; later texts become further versions.
    QString both(VersionedObjectKind kind, const QStringList& versions)
    {
        // The last text runs on the server, so the server holds the newest version. The store gets
        // the first text, and each later text is checked in on top with comment edited. The id
        // comes from the name the type's parser finds in that last text, looked up under dbo, so
        // every text must create a dbo object.
        const TAVROObjectType& type = TAVROObjectType::Get(kind);
        const QString text = versions.last();
        sql->ExecuteSQL(text);
        // value(1) takes the name from the owner and name pair.
        const QString name =
            TAVROSQL::ExtractOwnerAndItemName(modParser::FindObjectName(type.Parse(), text)).value(1);
        const QString id = sql->GetObjectID(name, "dbo");
        EXPECT_NE(id, "");
        const QString file = id + type.VSSExt();
        addFile(file, versions.first());
        for (int i = 1; i < versions.size(); ++i) {
            EXPECT_TRUE(anna().CheckOut(file, true));
            EXPECT_TRUE(anna().CheckIn(file, versions[i], "edited", true));
        }
        return id;
    }
    QString proc(const QStringList& versions) { return both(VersionedObjectKind::StoredProcedure, versions); }

    template <class T = TAVROStoredProcedure>
    std::unique_ptr<T> loaded(const QString& id)
    {
        // Refreshed so the state is loaded before the test changes anything.
        auto it = item<T>(id);
        it->Refresh();
        return it;
    }

    QStringList comments(const QString& file, bool deleted = false)
    {
        QStringList out;
        const QList<TAVROHistoryData> h = anna().GetItemHistory(file, deleted);
        // Entry 0 is skipped. A file with one version yields one comment, and comments come newest
        // first.
        for (int i = 1; i < h.size(); ++i)
            out << h[i].Comment();
        return out;
    }

    // True when the name has an id under dbo.
    bool onServer(const QString& name) { return !sql->GetObjectID(name, "dbo").isEmpty(); }
    QString grants(TAVROVersionedObject& it) { return it.GetPermissions()->CreateScript(); }
    // A description is its own store file, named after the object's file plus .desc.
    void setDescription(const QString& file, const QString& text) { addFile(file + ".desc", text); }
};

} // namespace

// Every refusal case uses one object that is loaded before its setup runs, so a checkout in the
// setup happens after the state was read. Afterwards the id, the server name and the single
// history entry must be unchanged.
TEST_F(ObjectIdentity, RenameRefusalsLeaveBothSidesAsTheyWere)
{
    const QString taken = proc({"CREATE PROCEDURE usp_taken AS SELECT 0"});
    const QString me = anna().UserName();
    struct Case {
        const char* label;
        const char* newName;
        std::function<void(const QString& id)> setup;
        QString box;
    };
    const QString lead = "critical|Rename Aborted|Cannot rename a Item! ";
    const QList<Case> cases = {
        {"checked out by me", "usp_rn1", [&](const QString& id) { ASSERT_TRUE(anna().CheckOut(id + ".sp", true)); },
         lead + "It is currently Checkd Out by " + me},
        // Taken after the state was loaded: the store itself is asked.
        {"checked out by another since", "usp_rn2",
         [&](const QString& id) { ASSERT_TRUE(bob().CheckOut(id + ".sp", true)); },
         lead + "It is currently Checkd Out by bob"},
        {"same name in other case", "USP_RENAME_REFUSED", [](const QString&) {},
         lead + "The New name is the same as the old Name"},
        {"server refuses the create", "usp_taken", [](const QString&) {}, ""},
    };
    const QString id = proc({"CREATE PROCEDURE usp_rename_refused AS SELECT 1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto it = loaded(id);
        c.setup(id);
        ui->boxes.clear();
        EXPECT_FALSE(it->RenameItem(c.newName));
        // An empty expected box marks the case where usp_taken already exists and the server
        // refuses the create. Only the title is checked there, the driver prefix must be gone from
        // the text, and usp_taken keeps its id.
        if (c.box.isEmpty()) {
            ASSERT_EQ(ui->boxes.size(), 1);
            EXPECT_EQ(ui->boxes[0].title, "Could not Rename Item");
            EXPECT_FALSE(ui->boxes[0].text.startsWith("[Microsoft]"));
            EXPECT_EQ(sql->GetObjectID("usp_taken", "dbo"), taken);
        } else {
            EXPECT_EQ(boxes(), QStringList{c.box});
            // The new name must not exist on the server, unless it is the old name in other case,
            // which is the object itself.
            EXPECT_FALSE(onServer(c.newName) && QString(c.newName).toLower() != "usp_rename_refused");
        }
        EXPECT_EQ(it->DBID(), id);
        EXPECT_EQ(sql->GetObjectID("usp_rename_refused", "dbo"), id);
        EXPECT_EQ(comments(id + ".sp").size(), 1);
        // Both checkouts are undone whichever case made them, so the next case starts with the
        // file checked in.
        anna().UndoCheckout(id + ".sp", true);
        bob().UndoCheckout(id + ".sp", true);
    }

    auto fresh = newItem();
    ui->boxes.clear();
    // A new item has no id, and this refusal comes before any other check.
    EXPECT_FALSE(fresh->RenameItem("usp_x"));
    EXPECT_EQ(boxes(), QStringList{"critical|Rename Aborted|Cannot rename a New Item!"});

    // 800001 is only in the store, so the rename is refused as out of sync and nothing is created
    // on the server.
    addFile("800001.sp", "CREATE PROCEDURE usp_store_only AS SELECT 1");
    auto storeOnly = loaded("800001");
    ui->boxes.clear();
    EXPECT_FALSE(storeOnly->RenameItem("usp_y"));
    EXPECT_EQ(boxes(), QStringList{lead + "It is currently out of Sync"});
    EXPECT_FALSE(onServer("usp_y"));
}

// A successful rename creates the object under a new id and drops the old one. The store file
// moves to the new id, keeping its history with a rename comment on top, and the description and
// grants come with it.
TEST_F(ObjectIdentity, RenameMovesFileDescriptionVersionsAndPermissions)
{
    const QString id = proc({"CREATE PROCEDURE [dbo].[usp_r1] AS SELECT 1"});
    setDescription(id + ".sp", "Orders of the day");
    sql->ExecuteSQL("GRANT EXECUTE ON [dbo].[usp_r1] TO [joe]");
    auto it = loaded(id);
    ui->boxes.clear();
    ASSERT_TRUE(it->RenameItem("usp_r2"));
    // The box shows the old name as written in the text, owner and brackets included, wrapped in
    // another pair of brackets; the history comment uses the bare name.
    EXPECT_EQ(boxes(), QStringList{"information|Item Successfully Renamed|Item was successfully renamed from "
                                   "[[dbo].[usp_r1]] to [usp_r2]"});
    const QString newID = sql->GetObjectID("usp_r2", "dbo");
    ASSERT_NE(newID, "");
    EXPECT_NE(newID, id);
    EXPECT_EQ(it->DBID(), newID);
    EXPECT_EQ(it->Name(), "usp_r2");
    EXPECT_FALSE(onServer("usp_r1"));
    EXPECT_FALSE(anna().ItemExists(id + ".sp"));
    EXPECT_EQ(comments(newID + ".sp"), (QStringList{"Item renamed from [usp_r1] to [usp_r2]", "created"}));
    // Only the name in the stored text changes; the owner and the bracket style stay.
    EXPECT_EQ(anna().ItemContent(newID + ".sp"), "CREATE PROCEDURE [dbo].[usp_r2] AS SELECT 1");
    EXPECT_EQ(it->Description(), "Orders of the day");
    // One GRANT line per permission, each ending in a carriage return and a line feed.
    EXPECT_EQ(grants(*it), "GRANT EXECUTE ON [dbo].[usp_r2] TO [joe]\r\n");
    // The collection files the item under the new id itself; Refresh reports no change.
    EXPECT_EQ(it->Refresh()->KeyChanged(), "");

    // A trigger has no permissions to carry.
    const QString trg = both(VersionedObjectKind::Trigger,
                             {"CREATE TRIGGER trg_r1 ON dbo.Orders FOR INSERT AS SELECT 1"});
    auto t = loaded<TAVROTrigger>(trg);
    ui->boxes.clear();
    ASSERT_TRUE(t->RenameItem("trg_r2"));
    EXPECT_EQ(boxes(), QStringList{"information|Item Successfully Renamed|Item was successfully renamed from "
                                   "[trg_r1] to [trg_r2]"});
    // The trigger's file now sits under its new id with the .trg extension.
    EXPECT_TRUE(anna().ItemExists(t->DBID() + ".trg"));
}

// The versions are 1, 2 and 1 again, so the server text equals version 1 and a rollback to 1 is
// refused as identical. Version 9 cannot be read, and bob's checkout blocks the rollback to 2.
TEST_F(ObjectIdentity, RollbackRefusesWhileCheckedOutOrIdentical)
{
    const QString id = proc({"CREATE PROCEDURE usp_rb0 AS SELECT 1", "CREATE PROCEDURE usp_rb0 AS SELECT 2",
                             "CREATE PROCEDURE usp_rb0 AS SELECT 1"});
    auto it = loaded(id);
    ui->boxes.clear();
    EXPECT_FALSE(it->Rollback(1));
    EXPECT_EQ(boxes(), QStringList{"exclamation|Rollback not Requred|The current version and the selected version "
                                   "are identical!"});

    ui->boxes.clear();
    EXPECT_FALSE(it->Rollback(9));
    EXPECT_EQ(boxes(), QStringList{"exclamation|Rollback Unsuccessful|The selected version could not be read!"});

    ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
    ui->boxes.clear();
    // With true as the second argument the checked-out refusal shows no box; without it the box
    // names the holder.
    EXPECT_FALSE(it->Rollback(2, true));
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_FALSE(it->Rollback(2));
    EXPECT_EQ(boxes(), QStringList{"exclamation|Rollback Unsuccessful|The item is currently checkedout by 'bob'. In "
                                   "order to rollback an item it must be checked in!"});
    // Still three comments, so no refused rollback checked anything in.
    EXPECT_EQ(comments(id + ".sp").size(), 3);
}

// A rollback to a version with the same object name alters the server object in place, so the id
// stays. The old text is checked in as a new version with comment Rollback to version: 1, and the
// file ends checked in.
TEST_F(ObjectIdentity, RollbackToTheSameNameAltersAndChecksInTheOldText)
{
    struct Case {
        const char* label;
        QString v1, v2;
    };
    const QList<Case> cases = {
        {"other text", "CREATE PROCEDURE usp_rb1 AS SELECT 1", "CREATE PROCEDURE usp_rb1 AS SELECT 2"},
        // The comparison does not trim.
        {"trailing blanks", "CREATE PROCEDURE usp_rb2 AS SELECT 1  ", "CREATE PROCEDURE usp_rb2 AS SELECT 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString id = proc({c.v1, c.v2});
        auto it = loaded(id);
        ui->boxes.clear();
        ASSERT_TRUE(it->Rollback(1));
        EXPECT_TRUE(ui->boxes.isEmpty());
        EXPECT_EQ(it->DBID(), id);
        // The server holds v1 exactly, trailing spaces included.
        EXPECT_EQ(sql->GetObjectText(id), c.v1);
        EXPECT_EQ(comments(id + ".sp").first(), "Rollback to version: 1");
        EXPECT_EQ(anna().ItemContent(id + ".sp"), c.v1);
        EXPECT_EQ(anna().CheckedOutBy(id + ".sp"), "");
    }
}

// Version 1 reads from dbo.Gone, which does not exist, so altering the view back to it throws
// dbclient::Error to the caller. The store keeps two versions with nothing checked out, and the
// server text still reads dbo.Orders.
TEST_F(ObjectIdentity, RollbackWhoseAlterFailsLeavesTheStoreUntouched)
{
    const QString id = both(VersionedObjectKind::View, {"CREATE VIEW vw_rb AS SELECT OrderId FROM dbo.Gone",
                                                        "CREATE VIEW vw_rb AS SELECT OrderId FROM dbo.Orders"});
    auto it = loaded<TAVROView>(id);
    EXPECT_THROW(it->Rollback(1), dbclient::Error);
    EXPECT_EQ(comments(id + ".vw").size(), 2);
    EXPECT_EQ(anna().CheckedOutBy(id + ".vw"), "");
    EXPECT_TRUE(sql->GetObjectText(id).contains("dbo.Orders"));
}

// Version 1 is named usp_old while the object is now usp_new. Rollback therefore creates usp_old
// under a new id and drops usp_new. It moves the file, the description and the grants to the new
// id, notes the rename in the check-in comment and tells the parent collection about the key
// change.
TEST_F(ObjectIdentity, RollbackToAnotherNameTakesANewIdAndReKeysTheCollection)
{
    const QString id = proc({"CREATE PROCEDURE usp_old AS SELECT 1", "CREATE PROCEDURE usp_new AS SELECT 2"});
    setDescription(id + ".sp", "kept");
    sql->ExecuteSQL("GRANT EXECUTE ON [dbo].[usp_new] TO [joe]");
    RecordingCollection coll;
    std::shared_ptr<TAVROStoredProcedure> it = loaded(id);
    const QString other = proc({"CREATE PROCEDURE usp_neighbour AS SELECT 1"});
    // The item is second in Items, so ChangeKey gets position 2 and records id|2|newID.
    coll.Items = {loaded(other), it};
    it->setParentCollection(&coll);

    ui->boxes.clear();
    ASSERT_TRUE(it->Rollback(1, true));
    EXPECT_TRUE(ui->boxes.isEmpty());
    const QString newID = sql->GetObjectID("usp_old", "dbo");
    ASSERT_NE(newID, "");
    EXPECT_EQ(it->DBID(), newID);
    EXPECT_EQ(it->Name(), "usp_old");
    EXPECT_FALSE(onServer("usp_new"));
    EXPECT_FALSE(anna().ItemExists(id + ".sp"));
    EXPECT_EQ(comments(newID + ".sp").first(),
              "Rollback to version: 1. NOTE: Item renamed from [usp_new] to [usp_old]");
    EXPECT_EQ(it->Description(), "kept");
    EXPECT_EQ(grants(*it), "GRANT EXECUTE ON [dbo].[usp_old] TO [joe]\r\n");
    EXPECT_EQ(coll.changedKeys, QStringList{id + "|2|" + newID});
    // The item has already re-keyed itself, so a later Refresh reports no change.
    EXPECT_EQ(it->Refresh()->KeyChanged(), "");

    // A trigger carries no permissions and still completes.
    const QString trg = both(VersionedObjectKind::Trigger,
                             {"CREATE TRIGGER trg_old ON dbo.Orders FOR INSERT AS SELECT 1",
                              "CREATE TRIGGER trg_new ON dbo.Orders FOR INSERT AS SELECT 2"});
    auto t = loaded<TAVROTrigger>(trg);
    ASSERT_TRUE(t->Rollback(1));
    EXPECT_EQ(t->Name(), "trg_old");
    EXPECT_TRUE(anna().ItemExists(t->DBID() + ".trg"));
}

// usp_clash already exists, so creating version 1's name fails. One box appears, and the id, the
// two versions and usp_mine all stay.
TEST_F(ObjectIdentity, RollbackToAnotherNameRefusedByTheServer)
{
    proc({"CREATE PROCEDURE usp_clash AS SELECT 0"});
    const QString id = proc({"CREATE PROCEDURE usp_clash AS SELECT 1", "CREATE PROCEDURE usp_mine AS SELECT 2"});
    auto it = loaded(id);
    ui->boxes.clear();
    EXPECT_FALSE(it->Rollback(1, true));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Could not Rollback Item");
    EXPECT_EQ(it->DBID(), id);
    EXPECT_EQ(comments(id + ".sp").size(), 2);
    EXPECT_TRUE(onServer("usp_mine"));
}

// Whether anna or bob holds the checkout, delete is refused with the holder's name. The server
// object, the store file and anna's edited working file all remain.
TEST_F(ObjectIdentity, DeleteRefusedWhileCheckedOutKeepsObjectAndWorkingFile)
{
    const QString id = proc({"CREATE PROCEDURE usp_del0 AS SELECT 1"});
    const QString me = anna().UserName();
    struct Case {
        const char* label;
        std::function<void()> checkOut;
        QString holder;
    };
    const QList<Case> cases = {
        {"by me, with edits saved", [&] { ASSERT_TRUE(anna().CheckOut(id + ".sp", true)); }, me},
        {"by another", [&] { ASSERT_TRUE(bob().CheckOut(id + ".sp", true)); }, "bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto it = loaded(id);
        c.checkOut();
        const QString working = anna().GetItemFileName(id + ".sp");
        // These edits show afterwards that the refusal neither overwrote nor deleted the working
        // file.
        modFSO::WriteTextFile(working, "CREATE PROCEDURE usp_del0 AS SELECT 99");
        ui->boxes.clear();
        EXPECT_FALSE(it->DeleteItem());
        EXPECT_EQ(boxes(), QStringList{"critical|Delete Aborted|Cannot delete the Item! It is currently checked "
                                       "out by "
                                       + c.holder});
        EXPECT_TRUE(onServer("usp_del0"));
        EXPECT_TRUE(it->InSQL());
        EXPECT_TRUE(anna().ItemExists(id + ".sp"));
        EXPECT_EQ(modFSO::ReadTextFile(working), "CREATE PROCEDURE usp_del0 AS SELECT 99");
        anna().UndoCheckout(id + ".sp", true);
        bob().UndoCheckout(id + ".sp", true);
    }
}

// Delete drops the server object and removes the store file but leaves the .desc file. UnDelete on
// a fresh item with the old id, name and owner recreates the object from its last version under a
// new id. It restores the file there with both versions and brings the description back.
TEST_F(ObjectIdentity, DeleteThenUndeleteGivesANewIdWithHistoryAndDescription)
{
    const QString id = proc({"CREATE PROCEDURE usp_del1 AS SELECT 1", "CREATE PROCEDURE usp_del1 AS SELECT 2"});
    setDescription(id + ".sp", "comes back");
    auto it = loaded(id);
    ui->boxes.clear();
    ASSERT_TRUE(it->DeleteItem());
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_FALSE(it->InSQL());
    EXPECT_FALSE(it->InVSS());
    EXPECT_FALSE(onServer("usp_del1"));
    EXPECT_TRUE(anna().ItemIsDeleted(id + ".sp"));
    EXPECT_FALSE(anna().ItemExists(id + ".sp"));
    EXPECT_TRUE(anna().ItemExists(id + ".sp.desc"));

    // The deleted list's item: name and owner from the deleted text.
    auto deleted = item(id);
    deleted->setName("usp_del1");
    deleted->setOwner("dbo");
    ASSERT_TRUE(deleted->UnDelete());
    const QString newID = sql->GetObjectID("usp_del1", "dbo");
    ASSERT_NE(newID, "");
    EXPECT_NE(newID, id);
    EXPECT_EQ(deleted->DBID(), newID);
    EXPECT_EQ(sql->GetObjectText(newID), "CREATE PROCEDURE usp_del1 AS SELECT 2");
    EXPECT_EQ(comments(newID + ".sp").size(), 2);
    EXPECT_EQ(deleted->Description(), "comes back");
    EXPECT_FALSE(anna().ItemIsDeleted(id + ".sp"));
}

// usp_del2 is made again outside the tool after the delete, so UnDelete's create clashes. The item
// keeps its old id and the file stays deleted.
TEST_F(ObjectIdentity, UndeleteRefusedByTheServerLeavesTheFileDeleted)
{
    const QString id = proc({"CREATE PROCEDURE usp_del2 AS SELECT 1"});
    ASSERT_TRUE(loaded(id)->DeleteItem());
    sql->ExecuteSQL("CREATE PROCEDURE usp_del2 AS SELECT 5"); // made again outside meanwhile
    auto deleted = item(id);
    deleted->setName("usp_del2");
    deleted->setOwner("dbo");
    ui->boxes.clear();
    EXPECT_FALSE(deleted->UnDelete());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Could not Undelete Item");
    EXPECT_EQ(deleted->DBID(), id);
    EXPECT_TRUE(anna().ItemIsDeleted(id + ".sp"));
}

// A working procedure recompiles with no box. The view whose table was dropped fails silently by
// default and shows one box only when false is passed.
TEST_F(ObjectIdentity, RecompileIsSilentByDefault)
{
    const QString id = proc({"CREATE PROCEDURE usp_rc AS SELECT 1"});
    // A view whose table went after it was made no longer passes the test.
    sql->ExecuteSQL("CREATE TABLE dbo.Passing (a int)");
    const QString broken = both(VersionedObjectKind::View, {"CREATE VIEW vw_rc AS SELECT a FROM dbo.Passing"});
    sql->ExecuteSQL("DROP TABLE dbo.Passing");
    struct Case {
        QString id;
        std::optional<bool> silent;
        bool ok;
        int boxes;
    };
    // Each case gives the id, the argument for Recompile (none when empty), the expected result
    // and the expected number of boxes.
    for (const Case& c : QList<Case>{{id, {}, true, 0}, {broken, {}, false, 0}, {broken, false, false, 1}}) {
        SCOPED_TRACE(c.id.toStdString());
        auto it = c.id == id ? std::unique_ptr<TAVROVersionedObject>(loaded(c.id))
                             : std::unique_ptr<TAVROVersionedObject>(loaded<TAVROView>(c.id));
        ui->boxes.clear();
        EXPECT_EQ(c.silent ? it->Recompile(*c.silent) : it->Recompile(), c.ok);
        EXPECT_EQ(ui->boxes.size(), c.boxes);
    }

    // Only in the store, or dropped from the server after the state was read:
    // a failure of that object, not an error that ends the caller's run.
    addFile("800002.sp", "CREATE PROCEDURE usp_rc_store AS SELECT 1");
    auto storeOnly = loaded("800002");
    const QString dropped = proc({"CREATE PROCEDURE usp_rc_gone AS SELECT 1"});
    auto gone = loaded(dropped);
    // Dropped after loading, so the object's state was read while it still existed.
    sql->ExecuteSQL("DROP PROCEDURE usp_rc_gone");
    for (TAVROVersionedObject* it : {static_cast<TAVROVersionedObject*>(storeOnly.get()),
                                     static_cast<TAVROVersionedObject*>(gone.get())}) {
        ui->boxes.clear();
        EXPECT_FALSE(it->Recompile());
        EXPECT_TRUE(ui->boxes.isEmpty());
    }
}

// Recompile and TestItem both succeed for joe's trigger on joe's table, and afterwards no object
// named sptmp-something remains.
TEST_F(ObjectIdentity, SyntaxTestOfATriggerOnAnotherOwnersTableLeavesNothingBehind)
{
    sql->ExecuteSQL("CREATE TABLE joe.Items (a int)");
    const QString text = "CREATE TRIGGER joe.trg_items ON joe.Items FOR INSERT AS SELECT 1";
    sql->ExecuteSQL(text);
    const QString id = sql->GetObjectID("trg_items", "joe");
    ASSERT_NE(id, "");
    addFile(id + ".trg", text);
    auto it = loaded<TAVROTrigger>(id);
    EXPECT_TRUE(it->Recompile());
    EXPECT_TRUE(it->TestItem(text));
    // The temporary trigger took its table's owner and went again.
    auto rs = sql->OpenRecordset("SELECT name FROM sysobjects WHERE name LIKE 'sptmp%'");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->Eof());
    // Dropped so that the table does not stay in the suite's shared database.
    sql->ExecuteSQL("DROP TABLE joe.Items");
}

// An object on the server whose type has permissions gets a list bound to the test's connection
// and to its id. The list is marked execute-only and quick-list and holds the one grant. A
// trigger, a new item and a store-only item get an empty list with no connection.
TEST_F(ObjectIdentity, PermissionsAreReadOnlyForAnObjectThatHasThem)
{
    const QString id = proc({"CREATE PROCEDURE usp_perm AS SELECT 1"});
    sql->ExecuteSQL("GRANT EXECUTE ON [dbo].[usp_perm] TO [joe]");
    auto it = loaded(id);
    const auto read = it->GetPermissions();
    EXPECT_EQ(read->ActiveDBConnection(), sql);
    EXPECT_EQ(read->DatabaseID(), id);
    EXPECT_TRUE(read->HasExecuteOnly());
    EXPECT_TRUE(read->QuickList());
    EXPECT_EQ(read->Count(), 1);

    const QString trg =
        both(VersionedObjectKind::Trigger, {"CREATE TRIGGER trg_perm ON dbo.Orders FOR INSERT AS SELECT 1"});
    addFile("800003.sp", "CREATE PROCEDURE usp_perm_store_only AS SELECT 1");
    std::unique_ptr<TAVROVersionedObject> unread[] = {loaded<TAVROTrigger>(trg), newItem(), loaded("800003")};
    for (auto& u : unread) {
        const auto p = u->GetPermissions();
        EXPECT_EQ(p->ActiveDBConnection(), nullptr);
        EXPECT_EQ(p->Count(), 0);
    }
}

TEST_F(ObjectIdentity, DeleteRefusedByTheServerBringsTheFileBack)
{
    const QString id = proc({"CREATE PROCEDURE usp_del3 AS SELECT 1"});
    // joe may not drop dbo's procedure.
    auto joe = std::make_shared<TAVROSQL>();
    // This connection logs in as joe by name and password instead of a trusted login.
    ASSERT_EQ(joe->OpenConnection("embedded:" + serverFolder(), "Shop", "joe", "joe#pw", 0, true), "");
    auto it = loaded(id);
    it->setActiveDBConnection(joe);
    // The server's refusal reaches the caller as dbclient::Error.
    EXPECT_THROW(it->DeleteItem(), dbclient::Error);
    EXPECT_TRUE(onServer("usp_del3"));
    EXPECT_TRUE(it->InSQL());
    EXPECT_TRUE(it->InVSS());
    EXPECT_TRUE(anna().ItemExists(id + ".sp"));
    // The store file is present with its original text after the failure, and the item still
    // counts as in both places.
    EXPECT_EQ(anna().ItemContent(id + ".sp"), "CREATE PROCEDURE usp_del3 AS SELECT 1");
    joe->CloseConnection();
}

// RefreshList fills the collection. The item is renamed through the collection and then rolled
// back through itself. Each time the collection must find it only under its current id and at its
// first position.
TEST_F(ObjectIdentity, TheCollectionFindsTheItemUnderEachNewId)
{
    const QString id = proc({"CREATE PROCEDURE usp_c2 AS SELECT 1", "CREATE PROCEDURE usp_c3 AS SELECT 2"});
    TAVROStoredProcedures coll;
    coll.setActiveDBConnection(sql);
    coll.setActiveVSSConnection(annaShared());
    coll.setIcons(icons);
    bool cancel = false;
    coll.RefreshList(cancel);
    // The item's index in the collection's enumeration, or -1 when it is absent.
    const auto position = [&](const std::shared_ptr<TAVRODBObject>& item) { return coll.NewEnum().indexOf(item); };
    const qsizetype at = position(coll.Item(id));
    ASSERT_GE(at, 0);

    ASSERT_TRUE(coll.RenameItem(id, "usp_c4"));
    const QString renamed = sql->GetObjectID("usp_c4", "dbo");
    ASSERT_NE(coll.Item(renamed, false, true), nullptr);

    // The history window calls the item itself; the item re-files itself.
    auto it = std::dynamic_pointer_cast<TAVROVersionedObject>(coll.Item(renamed));
    // Rolling back to version 1 brings back the name usp_c2 under a third id.
    ASSERT_TRUE(it->Rollback(1, true));
    const QString rolledBack = sql->GetObjectID("usp_c2", "dbo");
    EXPECT_EQ(coll.Item(rolledBack, false, true), it);
    EXPECT_EQ(coll.Item(renamed, false, true), nullptr);
    EXPECT_EQ(position(it), at);
    EXPECT_EQ(it->Refresh()->KeyChanged(), "");
}

TEST_F(ObjectIdentity, AFailedCarryOfPermissionsUndoesRenameAndRollback)
{
    // The server lists a grant it refuses to make again: one to a fixed role,
    // as an older server could leave it in the catalogue.
    const auto grantToFixedRole = [&](const QString& id) {
        // Writes a sysprotects row directly into the catalogue for the object and the fixed role's
        // uid, with no GRANT statement.
        dbserver::Server server(serverFolder());
        auto s = server.connect(connectionString());
        s->db().scalar(QStringLiteral("INSERT INTO %1(id, uid, action, protecttype, columns, grantor) VALUES (?, ?, "
                                      "224, 205, NULL, 1)")
                           .arg(s->catalog().table("sysprotects")),
                       id.toLongLong(), qint64(dbserver::kUidDbOwnerRole));
        s->close();
    };
    const QString reason = "The permissions of the Old Item could not be transfered to the New Item (";
    struct Case {
        const char* label;
        QStringList versions;
        QString newName;
        std::function<bool(TAVROStoredProcedure&)> step;
        QString boxStart;
    };
    // Both cases start from a dbo grant to joe plus the fixed-role row. Rename and rollback to
    // another name report the same reason in boxes with different icons and titles.
    const Case cases[] = {
        {"rename", {"CREATE PROCEDURE usp_carry1 AS SELECT 1"}, "usp_carry1_new",
         [](TAVROStoredProcedure& it) { return it.RenameItem("usp_carry1_new"); },
         "critical|Rename Aborted|Cannot rename a Item! " + reason},
        {"rollback to another name", {"CREATE PROCEDURE usp_carry2_old AS SELECT 1", "CREATE PROCEDURE usp_carry2 AS SELECT 2"},
         "usp_carry2_old", [](TAVROStoredProcedure& it) { return it.Rollback(1, true); },
         "exclamation|Problem Coping Object Permissions|" + reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString id = proc(c.versions);
        // mid(1).chopped(1) drops the first and last character, so [usp_carry1] becomes
        // usp_carry1, the bare name the lookups below take.
        const QString oldName = sql->GetObjectName(id, false).mid(1).chopped(1);
        setDescription(id + ".sp", "stays");
        sql->ExecuteSQL("GRANT EXECUTE ON [dbo].[" + oldName + "] TO [joe]");
        grantToFixedRole(id);
        RecordingCollection coll;
        std::shared_ptr<TAVROStoredProcedure> it = loaded(id);
        coll.Items = {it};
        it->setParentCollection(&coll);
        // Taken before the step, to show afterwards that nothing was checked in or lost.
        const QStringList history = comments(id + ".sp");

        ui->boxes.clear();
        EXPECT_FALSE(c.step(*it));
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_TRUE(boxes()[0].startsWith(c.boxStart)) << boxes()[0].toStdString();
        EXPECT_TRUE(boxes()[0].endsWith("). The item was left as it was.")) << boxes()[0].toStdString();
        // The reason inside the parentheses carries no driver prefix.
        EXPECT_FALSE(boxes()[0].contains("[Microsoft]"));

        // Nothing is half done: the new object is gone, the old one, its file,
        // description, versions, grants and key are as they were.
        EXPECT_FALSE(onServer(c.newName));
        EXPECT_EQ(sql->GetObjectID(oldName, "dbo"), id);
        EXPECT_EQ(it->DBID(), id);
        EXPECT_EQ(it->Name(), oldName);
        EXPECT_TRUE(anna().ItemExists(id + ".sp"));
        EXPECT_EQ(anna().CheckedOutBy(id + ".sp"), "");
        EXPECT_EQ(comments(id + ".sp"), history);
        EXPECT_EQ(it->Description(), "stays");
        EXPECT_TRUE(grants(*it).contains("GRANT EXECUTE ON [dbo].[" + oldName + "] TO [joe]"));
        // ChangeKey was never called, so the collection still files the item under its old id.
        EXPECT_TRUE(coll.changedKeys.isEmpty());
        const auto node = it->Refresh();
        EXPECT_EQ(node->KeyChanged(), "");
        // The node Refresh returns has no new key and a false RemoveItem.
        EXPECT_FALSE(node->RemoveItem());
    }
}

// setDescription returns true and shows no box when the .desc file can be written. While another
// user holds that file it returns false, names the object and the holder in a box, and keeps the
// old text. Once the checkout is undone, the same call succeeds.
TEST_F(ObjectIdentity, ADescriptionTheStoreRefusesIsReportedToTheCaller)
{
    const QString id = proc({"CREATE PROCEDURE usp_described AS SELECT 1"});
    std::shared_ptr<TAVROVersionedObject> it = loaded(id);
    ui->boxes.clear();
    ASSERT_TRUE(it->setDescription("first"));
    EXPECT_TRUE(ui->boxes.isEmpty());

    // Held by another user: nothing is stored, and the user is told so.
    ASSERT_TRUE(bob().CheckOut(id + ".sp.desc", true));
    EXPECT_FALSE(it->setDescription("second"));
    EXPECT_EQ(boxes(), QStringList{"exclamation|Description Not Saved|The description of dbo.usp_described was not "
                                   "saved: it is checked out by bob."});
    EXPECT_EQ(it->Description(), "first");
    bob().UndoCheckout(id + ".sp.desc", true);

    ui->boxes.clear();
    EXPECT_TRUE(it->setDescription("second"));
    EXPECT_EQ(it->Description(), "second");
    EXPECT_TRUE(ui->boxes.isEmpty());
}
