// The table collection on the embedded server: the list, its order, its tree
// nodes and progress events, cancelling, and re-keying after a table's id
// changed.
#include "TablesFixture.h"

#include "core/TAVROError.h"
#include "model/TAVROTable.h"
#include "model/TAVROTables.h"
#include "model/TAVROTriggersInfo.h"

using namespace tablestest;

namespace {

class TablesOnServer : public TablesEngine {
protected:
    // The engine's own setup runs first. The collection is then wired to its connection, icons, a
    // triggers info and this fixture's event log.
    void SetUp() override
    {
        TablesEngine::SetUp();
        tables.setActiveDBConnection(sql);
        tables.setIcons(icons);
        tables.setTriggersInfo(std::make_shared<TAVROTriggersInfo>());
        tables.setStatusChangeEvents(&log);
    }

    // "text" of every node in list order, checking the fixed parts of each.
    QStringList texts(bool showOwner)
    {
        QStringList out;
        const auto items = tables.GetItemInfo(showOwner);
        for (const auto& node : *items) {
            EXPECT_EQ(node->Tag(), "Table");
            EXPECT_EQ(node->ImageName(), "TABLE");
            // Every table node has exactly one placeholder child, keyed from the node key plus
            // "_tmp".
            EXPECT_EQ(tree(*node->Children()), QStringList({node->Key() + "_tmp|||temp"}));
            EXPECT_TRUE(node->Key().startsWith('I'));
            // Item accepts the node key. The name is the text after the last dot, so the check
            // holds with or without the owner.
            EXPECT_EQ(tables.Item(node->Key())->Name(), node->Text().section('.', -1));
            out << node->Text();
        }
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& t : tables.NewEnum())
            out << t->Name();
        return out;
    }

    TAVROTables tables;
    EventLog log;
};

TEST_F(TablesOnServer, ListsByNameThenNewcomersAtTheEnd)
{
    table("dbo", "Beta");
    table("joe", "Alpha");
    const QString gamma = table("dbo", "Gamma");

    EXPECT_EQ(texts(true), QStringList({"joe.Alpha", "dbo.Beta", "dbo.Gamma"}));
    // R events count the tables read, from 0 to the total, and C closes a stage. The A events then
    // count the nodes built.
    EXPECT_EQ(log.events, QStringList({"R0/3", "R1/3", "R2/3", "R3/3", "C", "A0/3", "A1/3", "A2/3", "A3/3", "C"}));

    // A later table goes to the end; a renamed one keeps its place and key; a
    // dropped one stays until its own refresh reports it.
    table("dbo", "Aardvark");
    const QString beta = sql->GetObjectID("Beta", "dbo");
    renameInCatalog(beta, "Zulu");
    exec("DROP TABLE dbo.Gamma");
    // Aardvark sorts first but is appended, Zulu keeps Beta's place, and the dropped Gamma is
    // still listed.
    EXPECT_EQ(texts(false), QStringList({"Alpha", "Zulu", "Gamma", "Aardvark"}));
    EXPECT_EQ(tables.Item("I" + beta)->Name(), "Zulu");
    EXPECT_EQ(tables.Count(), 4);

    // Item takes a bare id here and a key with "I" elsewhere. Removal happens only when the caller
    // acts on the refresh's report.
    auto gone = tables.Item(gamma)->Refresh();
    ASSERT_TRUE(gone->RemoveItem());
    tables.RemoveItem("I" + gamma);
    EXPECT_EQ(names(), QStringList({"Alpha", "Zulu", "Aardvark"}));
    EXPECT_FALSE(tables.IsTable(gamma));
}

TEST_F(TablesOnServer, TableCreatedAgainIsReKeyedToTheEnd)
{
    const QString a = table("dbo", "A");
    table("dbo", "B");
    bool cancel = false;
    tables.RefreshList(cancel);
    auto objA = tables.Item(a);

    exec("DROP TABLE dbo.A");
    exec("CREATE TABLE dbo.A (x int)");
    auto node = objA->Refresh();
    ASSERT_EQ(node->KeyChanged(), a);
    const QString newId = objA->DBID();
    EXPECT_NE(newId, a);
    // Between the refresh and the re-key the table answers to its new id.
    EXPECT_TRUE(tables.IsTable("I" + newId));
    tables.ChangeKey(node->KeyChanged());

    EXPECT_EQ(tables.Item(newId), objA);
    // With these arguments, an unlisted id gives nullptr instead of raising. After re-keying, the
    // old id is unlisted and the table moves to the end.
    EXPECT_EQ(tables.Item(a, false, true), nullptr);
    EXPECT_EQ(names(), QStringList({"B", "A"}));

    // When the list refresh met the new id first, the re-keyed entry gives way.
    exec("DROP TABLE dbo.B");
    exec("CREATE TABLE dbo.B (x int)");
    // Before the list is refreshed, the re-created B's id is not yet in the collection.
    auto objB = tables.Item(sql->GetObjectID("B", "dbo"), false, true);
    EXPECT_EQ(objB, nullptr);
    const QString oldB = tables.NewEnum().first()->DBID();
    auto bNode = tables.Item(oldB)->Refresh();
    tables.RefreshList(cancel);
    // The list refresh adds the new id as a third entry beside A and the old B object.
    EXPECT_EQ(tables.Count(), 3);
    // Re-keying finds the new id already listed, so the old entry is dropped instead of being
    // moved, leaving A then B.
    tables.ChangeKey(bNode->KeyChanged());
    EXPECT_EQ(names(), QStringList({"A", "B"}));
    EXPECT_FALSE(tables.IsTable(oldB));
}

TEST_F(TablesOnServer, ListenerCancelStopsTheWork)
{
    table("dbo", "One");
    table("dbo", "Two");
    struct Case {
        const char* cancelAt;
        bool treeRequest;
        QStringList events;
        qint32 listed;
    };
    // cancelAt names the event at which the log asks to cancel. listed is how many tables the
    // collection holds afterwards, and no C follows a cancel.
    const Case cases[] = {
        {"R0", false, {"R0/2"}, 0},
        {"R1", false, {"R0/2", "R1/2"}, 1},
        {"R2", false, {"R0/2", "R1/2", "R2/2"}, 2},
        {"R1", true, {"R0/2", "R1/2"}, 1},
        {"A0", true, {"R0/2", "R1/2", "R2/2", "C", "A0/2"}, 2},
        {"A2", true, {"R0/2", "R1/2", "R2/2", "C", "A0/2", "A1/2", "A2/2"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cancelAt) + (c.treeRequest ? " tree" : " list"));
        TAVROTables fresh;
        fresh.setActiveDBConnection(sql);
        fresh.setIcons(icons);
        EventLog events;
        events.cancelAt = c.cancelAt;
        fresh.setStatusChangeEvents(&events);
        // A cancel during either stage of a tree request returns no nodes, even when both tables
        // were already listed.
        if (c.treeRequest) {
            EXPECT_EQ(fresh.GetItemInfo()->Count(), 0);
        } else {
            bool cancel = false;
            // RefreshList reports the cancel through its flag, keeping the tables read before the
            // cancelling event.
            fresh.RefreshList(cancel);
            EXPECT_TRUE(cancel);
        }
        EXPECT_EQ(events.events, c.events);
        EXPECT_EQ(fresh.Count(), c.listed);
    }
}

TEST_F(TablesOnServer, ClosedConnectionAndEmptyDatabaseRaiseNoListEvents)
{
    bool cancel = true;
    // With no tables, RefreshList clears the incoming flag and raises no R events. Only the tree
    // request adds A0/0 and C.
    tables.RefreshList(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(tables.GetItemInfo()->Count(), 0);
    EXPECT_EQ(log.events, QStringList({"A0/0", "C"}));

    table("dbo", "Kept");
    tables.RefreshList(cancel);
    table("dbo", "Later");
    // With the connection closed, the tree request raises no error and builds nodes from the
    // entries already held. Later, created after the last refresh, is missing.
    sql->CloseConnection();
    log.events.clear();
    EXPECT_EQ(texts(false), QStringList({"Kept"}));
    EXPECT_EQ(log.events, QStringList({"A0/1", "A1/1", "C"}));
}

} // namespace
