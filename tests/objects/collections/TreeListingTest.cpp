/*
 * Checks how a procedure or trigger collection becomes tree nodes through GetItemInfo, and how
 * deleted store files are listed through GetDeletedItems. The nodes helper turns each node and its
 * children into one string, so a whole listing can be compared as a list. As the cancel trace at
 * the first test's end shows, a listing first refreshes the collection (R events) and then builds
 * nodes (A events). A cancel set through the fixture's event counter is tested at each stage.
 */
#include "CollectionFixture.h"

#include "core/TAVROContextMenu.h"

using namespace colltest;

namespace {

class TreeListing : public CollectionTest {};

// Each node becomes key|text|icon|tag|tooltip, followed by one key/text/tag part per child; the
// node-key-plus-"_tmp" child tagged "temp" is the placeholder.
QStringList nodes(const TAVRODBTItems& items)
{
    QStringList out;
    for (const auto& n : items) {
        QString line = n->Key() + "|" + n->Text() + "|" + n->ImageName() + "|" + n->Tag() + "|" + n->ToolTipText();
        for (const auto& child : *n->Children())
            line += "|" + child->Key() + "/" + child->Text() + "/" + child->Tag();
        out << line;
    }
    return out;
}

TEST_F(TreeListing, NodesCarryKeyTextIconTagDescriptionAndPlaceholder)
{
    const QString a = row("dbo", "usp_a");
    const QString b = row("joe", "usp_b");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    addFile(a + ".sp.desc", "Adds");
    addFile(b + ".sp.desc", "   "); // only spaces: no description
    ASSERT_TRUE(bob().CheckOut(a + ".sp", true));
    addFile("900010.sp", "CREATE PROCEDURE usp_c AS SELECT 1");
    auto coll = collection();

    // With true the text carries the owner. The tooltip is the description, or the owner-qualified
    // name when the description is blank. The icon shows the side: a in both, b server-only
    // (VSSBROKEN), 900010 store-only (SQLBROKEN, shown without an owner because its text names
    // none).
    const auto withOwner = coll->GetItemInfo(true);
    EXPECT_EQ(nodes(*withOwner),
              QStringList({"I" + a + "|dbo.usp_a (Checked out by bob)|STOREDPROCEDURE:CHECKEDINOUT|StoredProcedure|Adds|I" +
                               a + "_tmp//temp",
                           "I" + b + "|joe.usp_b|STOREDPROCEDURE:VSSBROKEN|StoredProcedure|joe.usp_b|I" + b + "_tmp//temp",
                           "I900010|usp_c|STOREDPROCEDURE:SQLBROKEN|StoredProcedure|usp_c|I900010_tmp//temp"}));
    // A events count built nodes, 0 through 3 of 3.
    EXPECT_EQ(events.log.mid(events.log.size() - 5), QStringList({"A0/3", "A1/3", "A2/3", "A3/3", "done"}));

    const auto plain = coll->GetItemInfo(false);
    EXPECT_EQ(plain->Item("I" + a)->Text(), "usp_a (Checked out by bob)");
    EXPECT_EQ(plain->Item("I" + b)->Text(), "usp_b");

    // A cancel while nodes are built gives an empty list and no completion.
    events.log.clear();
    events.cancelAt = 7; // R0/6, R2, R4, R5, R6, done, A0/3, then A1/3 cancels
    // The R total is 6: two server rows counted twice, plus two ".sp" files; ".desc" files add
    // nothing. cancelAt counts events from zero after the clear, so event 7 is A1/3.
    const auto cancelled = coll->GetItemInfo(true);
    EXPECT_EQ(cancelled->Count(), 0);
    EXPECT_EQ(events.log.last(), "A1/3");
}

TEST_F(TreeListing, TriggersOfOneTableAreCountedAgainstAllTriggers)
{
    const QString orders = sql->GetObjectID("Orders", "dbo");
    const QString items = row("dbo", "Items", "U");
    const QString t1 = row("dbo", "trg_orders", "TR", orders.toLongLong());
    const QString t2 = row("dbo", "trg_items", "TR", items.toLongLong());
    addFile("900020.trg", "CREATE TRIGGER trg_lost ON Orders FOR INSERT AS SELECT 1");
    auto coll = collection<TAVROTriggers>();
    auto table = std::make_shared<TAVROView>(); // any object whose DBID is the table's
    table->setDBID(orders);

    // Passing the table keeps only that table's triggers, but the A total is still 3, the count of
    // all triggers.
    const auto ofOrders = coll->GetItemInfo(false, table);
    EXPECT_EQ(enginetest::records(*ofOrders), QStringList({"I" + t1 + "|trg_orders|TRIGGER:VSSBROKEN"}));
    EXPECT_EQ(events.log.mid(events.log.size() - 5), QStringList({"A0/3", "A1/3", "A2/3", "A3/3", "done"}));
    // Server triggers come first, sorted by name, then the store-only one.
    const auto all = coll->GetItemInfo(false);
    EXPECT_EQ(enginetest::records(*all),
              QStringList({"I" + t2 + "|trg_items|TRIGGER:VSSBROKEN", "I" + t1 + "|trg_orders|TRIGGER:VSSBROKEN",
                           "I900020|trg_lost|TRIGGER:SQLBROKEN"}));
}

TEST_F(TreeListing, DeletedObjectsAreListedOncePerIdWithTheirTableAndOwner)
{
    auto deleteFile = [&](const QString& name, const QString& text) {
        addFile(name, text);
        ASSERT_TRUE(anna().RemoveItem(name, true));
    };
    // A trailing "on" part appears only when the deleted text names a table.
    deleteFile("900030.trg", "CREATE TRIGGER trg_del ON dbo.Orders FOR INSERT AS SELECT 1");
    deleteFile("900031.trg", "-- names nothing");
    deleteFile("trg_old.trg", "CREATE TRIGGER trg_old ON Orders FOR INSERT AS SELECT 1");
    deleteFile("900033.trg", "CREATE TRIGGER joe.trg_first ON Orders FOR INSERT AS SELECT 1");
    // The same file deleted twice is listed once, with the later text; it names no table.
    deleteFile("900033.trg", "CREATE TRIGGER joe.trg_second FOR INSERT AS SELECT 1");
    addFile("900034.trg", "CREATE TRIGGER trg_live ON Orders FOR INSERT AS SELECT 1");
    auto coll = collection<TAVROTriggers>();
    // The deleted count stays 0 until GetDeletedItems reads the store.
    EXPECT_EQ(coll->Count(true), 0);

    const auto list = coll->GetDeletedItems(true);
    ASSERT_NE(list, nullptr);
    QStringList got = nodes(*list);
    got.sort();
    EXPECT_EQ(got, QStringList({"I900030|dbo.trg_del on dbo.Orders|TRIGGER:SQLBROKEN|Trigger|dbo.trg_del on dbo.Orders",
                                "I900031|900031|TRIGGER:SQLBROKEN|Trigger|900031",
                                "I900033|joe.trg_second|TRIGGER:SQLBROKEN|Trigger|joe.trg_second"}));
    EXPECT_EQ(coll->Count(true), 3);
    EXPECT_EQ(events.log.first(), "R0/4");
    EXPECT_EQ(events.log.mid(events.log.size() - 2), QStringList({"R4/4", "done"}));
    // False drops the trigger's owner but keeps the table's.
    EXPECT_EQ(coll->GetDeletedItems(false)->Item("I900030")->Text(), "trg_del on dbo.Orders");

    // The entry leaves the deleted list whatever the undelete gives.
    coll->UnDeleteObject("I900031");
    EXPECT_EQ(coll->Count(true), 2);
    EXPECT_EQ(coll->Item("900031", true, true), nullptr);
    EXPECT_THROW(coll->UnDeleteObject("900031"), TAVROError);

    // Setting cancelAt to the log's current size makes the very next event cancel, which gives
    // null and empties the deleted list.
    events.cancelAt = int(events.log.size());
    EXPECT_EQ(coll->GetDeletedItems(), nullptr);
    EXPECT_EQ(coll->Count(true), 0);
}

} // namespace
