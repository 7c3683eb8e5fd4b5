// The database object over the embedded server and a store project: tree
// requests, dispatch by type and key, and the relayed progress events.
#include "../objects/collections/CollectionFixture.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVROFields.h"
#include "core/TAVROProject.h"
#include "database/TAVRODatabase.h"
#include "model/TAVROTables.h"
#include "platform/registry/ScopedEnv.h"

using namespace colltest;

namespace {

// Records every relayed event as one text line, so a test can compare the order and content of
// events and choose which one cancels.
struct Listener : TAVRODatabaseEvents {
    QStringList log;
    int cancelAt = -1; // number of the event (from 0) whose listener cancels

    void RetrieveStatusChange(const QString& t, const QString& n, qint32 c, qint32 total, bool& cancel) override
    {
        note("R", t, n, c, total, cancel);
    }
    void AddingStatusChange(const QString& t, const QString& n, qint32 c, qint32 total, bool& cancel) override
    {
        note("A", t, n, c, total, cancel);
    }
    void CompletedCurrentStatus(const QString& t, const QString& n) override { log << "done|" + t + "|" + n; }

private:
    void note(const char* what, const QString& t, const QString& n, qint32 c, qint32 total, bool& cancel)
    {
        // The check runs before the line is appended, so cancelAt = 0 cancels on the first event,
        // 1 on the second, and -1 never.
        if (cancelAt == log.size())
            cancel = true;
        log << QStringLiteral("%1|%2|%3|%4/%5").arg(QLatin1String(what), t, n).arg(c).arg(total);
    }
};

// Flattens each node into "Key|Tag|Text|ImageName" followed by "|childKey/childTag" per child, so
// one string comparison covers a node and its placeholders.
QStringList keys(const TAVRODBTItems& items)
{
    QStringList out;
    for (const auto& i : items) {
        QString line = i->Key() + "|" + i->Tag() + "|" + i->Text() + "|" + i->ImageName();
        for (const auto& c : *i->Children())
            line += "|" + c->Key() + "/" + c->Tag();
        out << line;
    }
    return out;
}

// Each test gets a database whose project joins the fixture's server connection and shared store,
// with one listener registered from the start.
class Dispatch : public CollectionTest {
protected:
    void SetUp() override
    {
        CollectionTest::SetUp();
        db = std::make_unique<TAVRODatabase>();
        auto p = std::make_shared<TAVROProject>();
        p->setName("Shop");
        p->setSQL(sql);
        p->setVSS(annaShared());
        db->setProject(p);
        db->addEventListener(&listener);
    }
    void TearDown() override
    {
        // The database and its collections are released before the base fixture's teardown runs.
        db.reset();
        CollectionTest::TearDown();
    }

    // A temporary home gives each test its own config and data folders, so default texts and
    // settings never leak between tests.
    QTemporaryDir home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", home.filePath("data")};
    std::unique_ptr<TAVRODatabase> db;
    Listener listener;
};

TEST_F(Dispatch, RootNodesFollowTheServerAndEachHasOnePlaceholder)
{
    // The expected roots are built from the collections themselves: each root collection in order,
    // skipping user-defined functions when the server does not allow them; key and tag are the
    // type code, the icon is upper-cased, and the single child is "<code>_tmp" tagged "temp".
    const bool udf = sql->UserDefinedFunctionsAllowed();
    const auto roots = db->GetItemInfo("Start");
    QStringList expected;
    for (const auto& c : db->Collections()) {
        if (!c->IsRootNode() || (c->ObjectType() == "UserDefinedFunctions" && !udf))
            continue;
        const QString k = c->ObjectType();
        expected << k + "|" + k + "|" + c->ObjectDisplayName() + "|" + c->IconToUse().toUpper() + "|" + k + "_tmp/temp";
    }
    EXPECT_EQ(keys(*roots), expected);
    // Three or four roots depending on the server; Triggers is an editable type but never a root,
    // since triggers hang below tables.
    EXPECT_EQ(roots->Count(), udf ? 4 : 3);
    EXPECT_FALSE(keys(*roots).join(",").contains("Triggers|"));

    // The editable list carries no placeholders and does include Triggers, after Views.
    const auto editable = db->AvailableEditableObjects();
    QStringList editableKeys;
    for (const auto& i : *editable) {
        EXPECT_EQ(i->Children()->Count(), 0);
        editableKeys << i->Key();
    }
    EXPECT_EQ(editableKeys, udf ? QStringList({"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"})
                                : QStringList({"StoredProcedures", "Views", "Triggers"}));
    // An unknown type yields an empty list, not a null one.
    EXPECT_EQ(db->GetItemInfo("NoSuchType", "I1")->Count(), 0);
}

TEST_F(Dispatch, ListsOfEditableTypesHoldFourTypesWhateverTheServer)
{
    QStringList menu, sync;
    const auto newMenu = db->GetItemsForNewMenu();
    const auto syncList = db->GetItemsForSyncronisation();
    for (const auto& i : *newMenu)
        menu << i->Key();
    for (const auto& i : *syncList)
        sync << i->Key();
    // The new-item menu uses singular type names while the sync list uses the plural collection
    // codes, both fixed at four entries even when the server lacks user-defined functions.
    EXPECT_EQ(menu, QStringList({"StoredProcedure", "UserDefinedFunction", "View", "Trigger"}));
    EXPECT_EQ(sync, QStringList({"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"}));
    EXPECT_EQ(db->GetItemsForDocGen()->Count(), 4);

    // The full undelete list has a null first slot followed by four type lists; for one type there
    // is the slot plus that type's list, and Tables gets only the slot.
    EXPECT_EQ(db->GetObjectsForUndeleteing().size(), 5);
    EXPECT_EQ(db->GetObjectsForUndeleteing().at(0), nullptr);
    EXPECT_EQ(db->GetObjectsForUndeleteing("Views").size(), 2);
    EXPECT_EQ(db->GetObjectsForUndeleteing("Tables").size(), 1);
}

TEST_F(Dispatch, ObjectsAreFoundByItemTypeAndKey)
{
    const QString sp = row("dbo", "usp_a");
    addFile(sp + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    const QString orders = sql->GetObjectID("Orders", "dbo");
    ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));
    ASSERT_TRUE(db->GetObjectObjects("Tables"));

    // A key is accepted with its letter or as the bare id.
    EXPECT_EQ(db->GetObjectType("I" + sp), "StoredProcedure");
    EXPECT_EQ(db->GetObjectType(sp), "StoredProcedure");
    EXPECT_EQ(db->GetObjectType("T" + orders), "Table");
    // A leading digit is kept as part of the id, so "9" followed by the id names an id that does
    // not exist.
    EXPECT_EQ(db->GetObjectType("9" + sp), "");
    EXPECT_TRUE(db->CanOpenObject("StoredProcedure", "I" + sp));
    // The key of a table used under the stored procedure type is not found among procedures.
    EXPECT_FALSE(db->CanOpenObject("StoredProcedure", "I" + orders));
    EXPECT_FALSE(db->CanOpenObject("NoSuchType", "I" + sp));
    EXPECT_EQ(db->GetObject("StoredProcedure", "I" + sp)->Name(), "usp_a");
    EXPECT_EQ(db->GetObject("Views", "I" + sp), nullptr);
    // The singular item type gives the sub-object display name; the plural collection code gives
    // nothing.
    EXPECT_EQ(db->GetObjectSubDisplayName("Table"), db->Tables()->SubObjectDisplayName());
    EXPECT_EQ(db->GetObjectSubDisplayName("Tables"), "");
    // NewItemOfType accepts only the singular name.
    EXPECT_TRUE(db->NewItemOfType("View"));
    EXPECT_FALSE(db->NewItemOfType("Views"));
    EXPECT_FALSE(db->RenameItem("NoSuchType", "I" + sp, "x"));
    EXPECT_FALSE(db->DeleteItem("NoSuchType", "I" + sp));
    EXPECT_FALSE(db->UnDeleteItem("NoSuchType", "I" + sp));

    // An id never loses its first digit, a key loses its letter.
    EXPECT_EQ(db->GetObjectFields("I" + orders)->Count(), db->GetObjectFields(orders)->Count());
    EXPECT_GT(db->GetObjectFields(orders)->Count(), 0);
    EXPECT_EQ(db->GetObjectFields("9" + orders)->Count(), 0);

    QString name, owner;
    // A Triggers request on a table key resolves the table and fills the name and owner.
    EXPECT_TRUE(db->GetTableName("Triggers", "T" + orders, name, owner));
    EXPECT_EQ(name + "." + owner, "Orders.dbo");
    // Any other type returns false and clears both outputs, which still held "Orders" and "dbo"
    // from the call above.
    EXPECT_FALSE(db->GetTableName("StoredProcedure", "I" + sp, name, owner));
    EXPECT_EQ(name + owner, "");

    // An unknown key of a known type is the collection's error.
    EXPECT_THROW(db->GetObject("StoredProcedure", "I999999"), TAVROError);
}

TEST_F(Dispatch, TypeNodesAreRebuiltAndATablesTriggersKeepTheirKey)
{
    const QString orders = sql->GetObjectID("Orders", "dbo");
    const QString items = row("dbo", "Items", "U");
    // Two triggers on two tables, so the listing must filter by parent: only trg_orders belongs
    // under Orders.
    const QString t1 = row("dbo", "trg_orders", "TR", orders.toLongLong());
    row("dbo", "trg_items", "TR", items.toLongLong());
    ASSERT_TRUE(db->GetObjectObjects("Tables"));

    const auto triggers = db->GetItemInfo("Triggers", "T" + orders);
    ASSERT_EQ(triggers->Count(), 1);
    EXPECT_EQ(triggers->FirstChild()->Key(), "I" + t1);

    // Refreshing a table's trigger node keeps the table key and the Triggers tag, and hands back
    // no children.
    const auto node = db->RefreshItem("Triggers", "T" + orders);
    EXPECT_EQ(node->Key(), "T" + orders);
    EXPECT_EQ(node->Tag(), "Triggers");
    EXPECT_EQ(node->Children()->Count(), 0);
    // The Tables type node has the fixed key "Tables" whatever key is passed in.
    EXPECT_EQ(db->RefreshItem("Tables", "whatever")->Key(), "Tables");
    EXPECT_EQ(db->RefreshItem("NoSuchType", "I1"), nullptr);

    // An unknown type still yields a menu, with every action switched off.
    const auto menu = db->GetContextMenu("NoSuchType", "I1");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->Edit() || menu->Rename() || menu->Delete() || menu->AddToVSS() || menu->AddToSQL() ||
                 menu->DeleteFromVSS() || menu->DeleteFromSQL() || menu->EditPermissions() ||
                 menu->GetLatestVersion() || menu->CheckIn());
}

TEST_F(Dispatch, AnObjectGoneFromBothSidesLeavesItsCollectionOnRefresh)
{
    const QString sp = row("dbo", "usp_gone");
    ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));
    ASSERT_TRUE(db->GetObject("StoredProcedure", "I" + sp));
    // The procedure had no store file, so once dropped from the server it exists on neither side.
    drop(sp);
    const auto r = db->RefreshItem("StoredProcedure", "I" + sp);
    ASSERT_TRUE(r);
    // The refreshed node asks the tree to remove it, and the collection has already let the object
    // go.
    EXPECT_TRUE(r->RemoveItem());
    EXPECT_FALSE(db->CanOpenObject("StoredProcedure", "I" + sp));
}

TEST_F(Dispatch, ProgressIsRelayedWithTheTypeInFrontAndACancelStopsTheRun)
{
    row("dbo", "usp_a");
    const QString display = db->StoredProcedures()->ObjectDisplayName();
    ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));
    ASSERT_FALSE(listener.log.isEmpty());
    // Every event of the run carries the collection code and its display name in front of the
    // collection's own fields, and the run ends with one completion event.
    for (const QString& line : listener.log)
        EXPECT_TRUE(line.startsWith(QStringLiteral("R|StoredProcedures|") + display + "|") ||
                    line == "done|StoredProcedures|" + display)
            << line.toStdString();
    EXPECT_EQ(listener.log.last(), "done|StoredProcedures|" + display);

    // A second listener sees the flag the first one set.
    Listener second;
    db->addEventListener(&second);
    listener.log.clear();
    // The first listener cancels on its first event; both listeners log exactly one event, so the
    // run stops there, and the second one still receives that event.
    listener.cancelAt = 0;
    const auto c = db->GetObjectObjects("StoredProcedures");
    // A cancelled listing still returns the database's own collection.
    EXPECT_EQ(c, db->StoredProcedures());
    EXPECT_EQ(listener.log.size(), 1);
    EXPECT_EQ(second.log.size(), 1);
    db->removeEventListener(&second);

    // Once the project changes, the earlier collections no longer report here.
    listener.log.clear();
    listener.cancelAt = -1;
    // Keep the old collection alive across the project change, to show that it no longer reaches
    // this database's listeners while the new one does.
    const auto old = db->StoredProcedures();
    auto p = std::make_shared<TAVROProject>();
    p->setSQL(sql);
    p->setVSS(annaShared());
    db->setProject(p);
    bool cancel = false;
    old->RefreshList(cancel);
    EXPECT_TRUE(listener.log.isEmpty());
    db->StoredProcedures()->RefreshList(cancel);
    EXPECT_FALSE(listener.log.isEmpty());
}

TEST_F(Dispatch, SecondDatabaseCollectionsReadTheServerOnlyAndReportUnderTheSameCodes)
{
    row("dbo", "usp_a");
    const auto extra = db->SetupAvailableEditableObjectsForAnotherDB(sql);
    const bool udf = sql->UserDefinedFunctionsAllowed();
    // The list opens with a null slot, then one collection per editable type, in code order
    // (StoredProcedures, Triggers, UserDefinedFunctions, Views), which differs from the order of
    // the root nodes.
    ASSERT_EQ(extra.size(), udf ? 5 : 4);
    EXPECT_EQ(extra[0], nullptr);
    QStringList codes;
    for (int i = 1; i < extra.size(); ++i) {
        codes << extra[i]->ObjectType();
        // These collections read only the server: no store connection, and the given connection as
        // their database.
        EXPECT_TRUE(extra[i]->CheckSQLOnly());
        EXPECT_EQ(extra[i]->ActiveVSSConnection(), nullptr);
        EXPECT_EQ(extra[i]->ActiveDBConnection(), sql);
        EXPECT_NE(extra[i], db->Collections().value(0));
    }
    EXPECT_EQ(codes, udf ? QStringList({"StoredProcedures", "Triggers", "UserDefinedFunctions", "Views"})
                         : QStringList({"StoredProcedures", "Triggers", "Views"}));

    bool cancel = false;
    // Progress from these collections reaches the database's listeners under the same type code as
    // the main collections.
    extra[1]->RefreshList(cancel);
    ASSERT_FALSE(listener.log.isEmpty());
    EXPECT_TRUE(listener.log.first().startsWith("R|StoredProcedures|")) << listener.log.first().toStdString();

    // A later call replaces them; the earlier ones report no more.
    const auto again = db->SetupAvailableEditableObjectsForAnotherDB(sql);
    listener.log.clear();
    extra[1]->RefreshList(cancel);
    EXPECT_TRUE(listener.log.isEmpty());
}

TEST_F(Dispatch, PermissionNodesNumberPrincipalsAndPrivilegesAcrossTheRequest)
{
    {
        // The grants are made through a separate session that is closed before the database reads
        // them.
        dbserver::Server server(serverFolder());
        auto s = server.connect(connectionString());
        s->catalog().addRole("sales");
        for (const char* statement :
             {"CREATE TABLE dbo.Perms (id int NULL)", "GRANT SELECT ON dbo.Perms TO sales",
              "DENY DELETE ON dbo.Perms TO sales", "GRANT INSERT ON dbo.Perms TO joe", "DENY UPDATE ON dbo.Perms TO joe"})
            ASSERT_FALSE(s->executeBatch(statement).hasError()) << statement;
        s->close();
    }
    const QString id = sql->GetObjectID("Perms", "dbo");
    ASSERT_TRUE(db->GetObjectObjects("Tables"));

    // Flattens the permission nodes of the table: one line per principal, then an indented line
    // per privilege.
    auto lines = [&] {
        QStringList out;
        const auto items = db->GetItemInfo("Permission", "P" + id);
        for (const auto& p : *items) {
            out << p->Key() + "|" + p->Text() + "|" + p->ImageName();
            for (const auto& c : *p->Children())
                out << "  " + c->Key() + "|" + c->Text() + "|" + c->ImageName();
        }
        return out;
    };
    const QString P = "P" + id;
    const QStringList all = lines();
    // Two principals with two privileges each give six lines.
    ASSERT_EQ(all.size(), 6) << all.join("\n").toStdString();
    // Whichever principal the list gives first, the second one's privileges go on counting.
    const bool salesFirst = all[0].contains("|sales|");
    const QStringList sales = {"|sales|PERMISSION:ROLE", "SELECT|PERMISSION:GRANT", "DELETE|PERMISSION:DENY"};
    const QStringList joe = {"|joe|PERMISSION:USER", "INSERT|PERMISSION:GRANT", "UPDATE|PERMISSION:DENY"};
    const QStringList first = salesFirst ? sales : joe, second = salesFirst ? joe : sales;
    EXPECT_EQ(all, QStringList({P + "_value1" + first[0], "  " + P + "_value1_1|" + first[1],
                                "  " + P + "_value1_2|" + first[2], P + "_value2" + second[0],
                                "  " + P + "_value2_3|" + second[1], "  " + P + "_value2_4|" + second[2]}));

    // With the setting at 1, only the role sales is listed, and its privileges are numbered from 1
    // again.
    db->setShowPermissionsInDBT(1);
    EXPECT_EQ(lines(), QStringList({P + "_value1" + sales[0], "  " + P + "_value1_1|" + sales[1],
                                    "  " + P + "_value1_2|" + sales[2]}));
    // An id with no object behind it gives an empty list.
    EXPECT_EQ(db->GetItemInfo("Permission", "P999999")->Count(), 0);
}

} // namespace

TEST_F(Dispatch, RenameDeleteAndUndeleteByTypeAndKey)
{
    // The procedure exists on the server and as a store file keyed by its server id, so both sides
    // know it before the listing.
    sql->ExecuteSQL("CREATE PROCEDURE dbo.usp_d1 AS SELECT 1");
    const QString id = sql->GetObjectID("usp_d1", "dbo");
    ASSERT_NE(id, "");
    m_rows.insert(id);
    addFile(id + ".sp", "CREATE PROCEDURE dbo.usp_d1 AS SELECT 1");
    ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));

    // Rename: the object lives on under a new id, and the collection finds it there.
    ASSERT_TRUE(db->RenameItem("StoredProcedure", "I" + id, "usp_d2"));
    const QString renamed = sql->GetObjectID("usp_d2", "dbo");
    ASSERT_NE(renamed, "");
    m_rows.insert(renamed);
    EXPECT_EQ(sql->GetObjectID("usp_d1", "dbo"), "");
    EXPECT_EQ(db->GetObject("StoredProcedure", "I" + renamed)->Name(), "usp_d2");

    // Delete: gone from the server and the store's live files.
    ASSERT_TRUE(db->DeleteItem("StoredProcedure", "I" + renamed));
    EXPECT_EQ(sql->GetObjectID("usp_d2", "dbo"), "");
    // Deleting also removes the procedure's file from the store's live files, not just from the
    // server.
    EXPECT_FALSE(anna().ItemExists(renamed + ".sp"));

    // Undelete: listed among the deleted objects, created again under a new id.
    const auto lists = db->GetObjectsForUndeleteing("StoredProcedures");
    ASSERT_EQ(lists.size(), 2);
    ASSERT_NE(lists.at(1), nullptr);
    QString deletedKey;
    // Deleted entries carry their own keys; the one whose text names usp_d2 is picked out.
    for (const auto& i : *lists.at(1))
        if (i->Text().contains("usp_d2"))
            deletedKey = i->Key();
    ASSERT_NE(deletedKey, "");
    // The third argument makes the look-up search the deleted objects.
    const auto deleted = db->GetObject("StoredProcedure", deletedKey, true);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->Name(), "usp_d2");
    // Undeleting creates the procedure again on the server under a fresh id and writes its store
    // file under that id.
    ASSERT_TRUE(db->UnDeleteItem("StoredProcedure", deletedKey));
    const QString back = sql->GetObjectID("usp_d2", "dbo");
    EXPECT_NE(back, "");
    m_rows.insert(back);
    EXPECT_TRUE(anna().ItemExists(back + ".sp"));
}

TEST_F(Dispatch, RefreshItemReKeysAnObjectCreatedAgainOutsideTheSystem)
{
    const QString text = "CREATE PROCEDURE dbo.usp_k1 AS SELECT 1";
    sql->ExecuteSQL(text);
    const QString id = sql->GetObjectID("usp_k1", "dbo");
    ASSERT_NE(id, "");
    addFile(id + ".sp", text);
    ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));
    ASSERT_NE(db->GetObject("StoredProcedure", "I" + id), nullptr);

    // Dropped and created again by somebody else: a new id for the same owner and name.
    sql->ExecuteSQL("DROP PROCEDURE dbo.usp_k1");
    sql->ExecuteSQL(text);
    const QString newId = sql->GetObjectID("usp_k1", "dbo");
    ASSERT_NE(newId, id);
    m_rows.insert(newId);

    // The refresh is asked under the stale id; the server now has the same owner and name under a
    // new id.
    const auto node = db->RefreshItem("StoredProcedure", "I" + id);
    ASSERT_NE(node, nullptr);
    // The node reports the new key, and KeyChanged holds the old id so the tree can re-key its
    // entry.
    EXPECT_EQ(node->Key(), "I" + newId);
    EXPECT_EQ(node->KeyChanged(), id);
    EXPECT_EQ(db->GetObject("StoredProcedure", "I" + newId)->Name(), "usp_k1");
    // The store file follows the object: it now sits under the new id, and the old name is gone.
    EXPECT_TRUE(anna().ItemExists(newId + ".sp"));
    EXPECT_FALSE(anna().ItemExists(id + ".sp"));
    // The old key now raises the collection's error.
    EXPECT_THROW(db->GetObject("StoredProcedure", "I" + id), TAVROError);
}

TEST_F(Dispatch, RefreshItemUnderTheOldKeyFindsAnObjectWhoseIdChangedWhateverRanBetween)
{
    // Each case runs a different step between the id change and the refresh, to show that none of
    // them loses the old key.
    enum Between { Nothing, AnUnrelatedMiss, AListRefresh };
    const struct {
        const char* label;
        Between between;
    } cases[] = {{"nothing", Nothing}, {"a look-up that misses", AnUnrelatedMiss}, {"a list refresh", AListRefresh}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only in the store: adding it to SQL Server gives it an id of the server's.
        const QString name = QStringLiteral("usp_moved%1").arg(++n);
        const QString storeId = QString::number(880000 + n);
        addFile(storeId + ".sp", "CREATE PROCEDURE dbo." + name + " AS SELECT 1");
        ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));
        const auto object =
            std::dynamic_pointer_cast<TAVROVersionedObject>(db->GetObject("StoredProcedure", "I" + storeId));
        ASSERT_NE(object, nullptr);
        // SyncAdd creates the procedure on the server, which assigns its own id; the object's DBID
        // takes that id.
        ASSERT_TRUE(object->SyncAdd(2));
        const QString newId = sql->GetObjectID(name, "dbo");
        ASSERT_NE(newId, "");
        m_rows.insert(newId);
        ASSERT_EQ(object->DBID(), newId);

        switch (c.between) {
        case Nothing: break;
        case AnUnrelatedMiss:
            EXPECT_EQ(db->GetObjectType("I1"), "");
            EXPECT_THROW(db->GetObject("StoredProcedure", "I1"), TAVROError);
            break;
        case AListRefresh: ASSERT_TRUE(db->GetObjectObjects("StoredProcedures")); break;
        }

        // The refresh uses the store id the tree still holds.
        const auto node = db->RefreshItem("StoredProcedure", "I" + storeId);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Key(), "I" + newId);
        EXPECT_EQ(node->KeyChanged(), storeId);
        EXPECT_FALSE(node->RemoveItem());
        EXPECT_EQ(db->GetObject("StoredProcedure", "I" + newId), object);
        // Reported once; from then on the old key is gone.
        EXPECT_THROW(db->GetObject("StoredProcedure", "I" + storeId), TAVROError);
        // The second refresh, under the new key, reports no further change.
        EXPECT_EQ(db->RefreshItem("StoredProcedure", "I" + newId)->KeyChanged(), "");
    }
}

TEST_F(Dispatch, OnAClosedConnectionRefreshingAnObjectRaisesAndRemovesNothing)
{
    const QString text = "CREATE PROCEDURE dbo.usp_closed AS SELECT 1";
    sql->ExecuteSQL(text);
    const QString id = sql->GetObjectID("usp_closed", "dbo");
    ASSERT_NE(id, "");
    m_rows.insert(id);
    addFile(id + ".sp", text);
    ASSERT_TRUE(db->GetObjectObjects("StoredProcedures"));
    const auto object = db->GetObject("StoredProcedure", "I" + id);
    ASSERT_NE(object, nullptr);

    // The server connection is closed first, then the store connection; each is reopened before
    // the next case.
    for (const bool closeServer : {true, false}) {
        SCOPED_TRACE(closeServer ? "SQL Server closed" : "store closed");
        if (closeServer)
            sql->CloseConnection();
        else
            anna().CloseConnection();
        // With either side closed the refresh raises, and the object is neither dropped from the
        // collection nor marked for removal.
        EXPECT_THROW(db->RefreshItem("StoredProcedure", "I" + id), TAVROError);
        EXPECT_EQ(db->GetObject("StoredProcedure", "I" + id), object) << "the live object stays listed";
        if (closeServer)
            ASSERT_EQ(sql->OpenConnection({}, {}, {}, {}, -1, true), "");
        else
            ASSERT_EQ(anna().OpenConnection({}, {}, {}, {}, {}, true, true), "");
        // Once reopened, the same refresh keeps the key and asks for no removal.
        const auto node = db->RefreshItem("StoredProcedure", "I" + id);
        EXPECT_FALSE(node->RemoveItem());
        EXPECT_EQ(node->Key(), "I" + id);
    }
}

TEST_F(Dispatch, NodeRequestsAndMenusGoToTheObjectOrItsCollection)
{
    const QString text = "CREATE PROCEDURE dbo.usp_m1 AS SELECT 1";
    sql->ExecuteSQL(text);
    const QString id = sql->GetObjectID("usp_m1", "dbo");
    ASSERT_NE(id, "");
    m_rows.insert(id);
    addFile(id + ".sp", text);

    // The children of a type node are the collection's listing.
    const auto listing = db->GetItemInfo("StoredProcedures", "StoredProcedures");
    QStringList keysListed;
    for (const auto& i : *listing)
        keysListed << i->Key();
    EXPECT_TRUE(keysListed.contains("I" + id)) << keysListed.join(",").toStdString();

    // An object's node and menu are the object's own.
    const auto object = db->GetObject("StoredProcedure", "I" + id);
    ASSERT_NE(object, nullptr);
    // The database passes an object's node request to the object, so both give identical node
    // strings.
    EXPECT_EQ(keys(*db->GetItemInfo("StoredProcedure", "I" + id)), keys(*object->GetItemInfo()));
    const auto viaDb = db->GetContextMenu("StoredProcedure", "I" + id);
    const auto own = object->GetContextMenu();
    // Each menu flag obtained through the database matches the object's own menu.
    for (auto flag : {&TAVROContextMenu::Edit, &TAVROContextMenu::Rename, &TAVROContextMenu::Delete,
                      &TAVROContextMenu::AddToVSS, &TAVROContextMenu::AddToSQL, &TAVROContextMenu::DeleteFromVSS,
                      &TAVROContextMenu::DeleteFromSQL, &TAVROContextMenu::EditPermissions,
                      &TAVROContextMenu::GetLatestVersion})
        EXPECT_EQ(((*viaDb).*flag)(), ((*own).*flag)());
    EXPECT_EQ(viaDb->DisplayName(), own->DisplayName());
    EXPECT_TRUE(viaDb->Edit());
}
