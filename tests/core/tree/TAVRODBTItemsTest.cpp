/*
 * Checks the tree record list and its key helpers. TAVRODBTItems holds shared TAVRODBTItem records
 * in insertion order, keyed without regard to case; a duplicate key raises TAVROError 457 and a
 * missing one raises 5. Each record owns one child list, and TreeKeyFormats::AddPlaceholder can
 * leave a placeholder pending until that list is first read. Every test reads error numbers
 * through errorNumberOf, so a call that raises nothing counts as 0.
 */
#include "core/TAVRODBTItems.h"

#include "core/tree/ErrorNumber.h"

#include <gtest/gtest.h>

namespace {

// Built by iterating the list, so the result shows iteration order, which the tests compare with
// the order of the Add calls.
QStringList keysOf(const TAVRODBTItems& items)
{
    QStringList keys;
    for (const auto& item : items)
        keys << item->Key();
    return keys;
}

} // namespace

TEST(TAVRODBTItems, EmptyList)
{
    TAVRODBTItems items;
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.FirstChild(), nullptr);
    EXPECT_TRUE(keysOf(items).isEmpty());
    // Item never returns null for an absent key: it raises 5 even on an empty list, while
    // FirstChild is the lookup that yields nullptr.
    EXPECT_EQ(errorNumberOf([&] { items.Item("I1"); }), 5);
}

TEST(TAVRODBTItems, FreshRecord)
{
    TAVRODBTItem item;
    EXPECT_EQ(item.Text(), "");
    EXPECT_EQ(item.Key(), "");
    EXPECT_EQ(item.Tag(), "");
    EXPECT_EQ(item.ImageName(), "");
    EXPECT_FALSE(item.RemoveItem());
    EXPECT_FALSE(item.AutoExpand());
    EXPECT_EQ(item.KeyChanged(), "");
    ASSERT_NE(item.Children(), nullptr);
    EXPECT_EQ(item.Children()->Count(), 0);
    // Children hands out the same pointer on every call, so a caller may keep it and still see
    // later additions.
    EXPECT_EQ(item.Children(), item.Children()); // one list for the record's life
}

TEST(TAVRODBTItems, ToolTipFallsBackToText)
{
    TAVRODBTItem item;
    EXPECT_EQ(item.ToolTipText(), "");
    // The tooltip falls back to the text only while no tooltip of its own is set; setting ""
    // restores the fallback, so the last check reads the newer text "dbo.Orders2".
    item.setText("dbo.GetOrders");
    EXPECT_EQ(item.ToolTipText(), "dbo.GetOrders");
    item.setToolTipText("Lists the orders");
    EXPECT_EQ(item.ToolTipText(), "Lists the orders");
    item.setText("dbo.Orders2");
    EXPECT_EQ(item.ToolTipText(), "Lists the orders");
    item.setToolTipText("");
    EXPECT_EQ(item.ToolTipText(), "dbo.Orders2");
}

TEST(TAVRODBTItems, KeysAreUniqueIgnoringCaseInInsertionOrder)
{
    TAVRODBTItems items;
    const auto b = items.Add("b");
    items.Add("a");
    items.Add("c");
    EXPECT_EQ(b->Key(), "b");
    EXPECT_EQ(keysOf(items), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(items.FirstChild(), b);

    const auto first = items.Add("I1234");
    // "i1234" differs from "I1234" only in case, so Add refuses it and Count stays 4 (b, a, c,
    // I1234).
    EXPECT_EQ(errorNumberOf([&] { items.Add("i1234"); }), 457);
    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(items.Item("I1234"), first);
    EXPECT_EQ(items.Item("i1234"), first);
    // "1234" is a different key from "I1234", so no suffix or prefix match is made and lookup
    // raises 5.
    EXPECT_EQ(errorNumberOf([&] { items.Item("1234"); }), 5);
}

// Short lists are searched directly and long ones through an index: every
// length finds each key in any case, refuses it again, and keeps the order.
TEST(TAVRODBTItems, KeysAtEveryListLength)
{
    // The lengths run from one record up to 40, so both the direct search and the index named
    // above are exercised, with lengths close together where the two meet.
    for (int length : {1, 2, 8, 9, 10, 40}) {
        SCOPED_TRACE(length);
        TAVRODBTItems items;
        QList<std::shared_ptr<TAVRODBTItem>> added;
        QStringList keys;
        for (int i = 0; i < length; ++i) {
            keys << QStringLiteral("I%1_Tmp").arg(i);
            added << items.Add(keys.last());
        }
        EXPECT_EQ(keysOf(items), keys);
        for (int i = 0; i < length; ++i) {
            // Each key is found again through its lower-case and upper-case forms, which must
            // return the very record that Add gave back.
            EXPECT_EQ(items.Item(keys[i].toLower()), added[i]);
            EXPECT_EQ(items.Item(keys[i].toUpper()), added[i]);
            EXPECT_EQ(errorNumberOf([&] { items.Add(keys[i].toLower()); }), 457);
        }
        EXPECT_EQ(items.Count(), length);
        // The key I<length>_Tmp is one past the last index added (for example I40_Tmp at length
        // 40), so it is never present.
        EXPECT_EQ(errorNumberOf([&] { items.Item(QStringLiteral("I%1_Tmp").arg(length)); }), 5);
        // A key added after the failed ones is found like the others.
        const auto last = items.Add("Last");
        EXPECT_EQ(items.Item("LAST"), last);
        // The first key still resolves after refused adds and a later Add, so a refused Add leaves
        // the lookup intact.
        EXPECT_EQ(items.Item(keys[0]), added[0]);
    }
}

TEST(TAVRODBTItems, ChildrenListMadeOnFirstUse)
{
    TAVRODBTItem item;
    EXPECT_FALSE(item.HasChildren());
    const auto children = item.Children();
    // Creating the empty list does not make HasChildren true; only an entry, here the placeholder,
    // does.
    EXPECT_FALSE(item.HasChildren());
    TreeKeyFormats::AddPlaceholder(item);
    EXPECT_TRUE(item.HasChildren());
    // AddPlaceholder fills the list fetched earlier rather than replacing it.
    EXPECT_EQ(item.Children(), children);
    EXPECT_EQ(children->Count(), 1);
}

// Keys are compared as their case-folded forms are, non-ASCII letters too, in
// short lists (searched directly) and long or reserved ones (indexed).
TEST(TAVRODBTItems, NonAsciiKeysCompareAsCaseFolded)
{
    const struct {
        const char16_t* held;
        const char16_t* asked;
        bool same;
    } cases[] = {
        {u"É", u"é", true},
        {u"Ünïcødé", u"üNÏCØDÉ", true},
        {u"Σ", u"ς", true},
        {u"ſ", u"S", true},        // long s folds to s
        {u"\u212A", u"k", true},   // Kelvin sign folds to k
        {u"Straße", u"STRASSE", false},
        {u"İ", u"i", false},
        {u"É", u"E", false},
        {u"X12", u"X12\u0301", false},
    };
    for (const auto& c : cases) {
        const QString held = QString::fromUtf16(c.held);
        const QString asked = QString::fromUtf16(c.asked);
        SCOPED_TRACE(qPrintable(held + " / " + asked));
        // Guards the table itself: each row's expected result must match QString::toCaseFolded,
        // the comparison the list is expected to follow.
        ASSERT_EQ(held.toCaseFolded() == asked.toCaseFolded(), c.same);
        // With 0 others the list stays short, and with 20 it is long; calling reserve(others + 2)
        // checks that a reserved list, indexed per the comment above, gives the same answers.
        for (int others : {0, 20}) {
            for (bool reserved : {false, true}) {
                TAVRODBTItems items;
                if (reserved)
                    items.reserve(others + 2);
                for (int i = 0; i < others; ++i)
                    items.Add(QStringLiteral("I%1").arg(i));
                const auto first = items.Add(held);
                EXPECT_EQ(items.Item(held), first);
                EXPECT_EQ(errorNumberOf([&] { items.Item(asked); }), c.same ? 0 : 5);
                EXPECT_EQ(errorNumberOf([&] { items.Add(asked); }), c.same ? 457 : 0);
                // One record more than others when asked equals held (the second Add was refused),
                // two when asked is a distinct key.
                EXPECT_EQ(items.Count(), others + (c.same ? 1 : 2));
                EXPECT_EQ(items.Item(held), first);
            }
        }
    }
}

// A placeholder added to a record without a child list is made with the list
// on first use: every reader sees it as if it had been made at once.
TEST(TAVRODBTItems, PlaceholderMadeOnFirstUseIsSeenThroughEveryReader)
{
    const struct {
        const char* tag;
        const char* placeholder;
    } kinds[] = {{"StoredProcedure", "I1234_tmp"}, {"Permission", "I1234_temp"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.tag);
        // Reading Children materializes the pending placeholder. Afterwards PlaceholderPending is
        // false, the list pointer is stable, and the placeholder is first, with tag "temp", empty
        // text and no children.
        auto check = [&](const TAVRODBTItem& record, const QStringList& keys) {
            EXPECT_TRUE(record.HasChildren());
            const auto children = record.Children();
            EXPECT_FALSE(record.PlaceholderPending());
            EXPECT_EQ(record.Children(), children);
            EXPECT_EQ(keysOf(*children), keys);
            const auto first = children->FirstChild();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(children->Item(QString(k.placeholder).toUpper()), first);
            EXPECT_EQ(first->Key(), k.placeholder);
            EXPECT_EQ(first->Tag(), "temp");
            EXPECT_EQ(first->Text(), "");
            EXPECT_FALSE(first->HasChildren());
        };

        TAVRODBTItems root;
        const auto node = root.Add("I1234");
        node->setTag(k.tag);
        TreeKeyFormats::AddPlaceholder(*node);
        EXPECT_TRUE(node->PlaceholderPending());
        EXPECT_TRUE(node->HasChildren());
        // The placeholder key is fixed when AddPlaceholder runs, from the key and tag at that
        // moment: I1234 with StoredProcedure gives I1234_tmp, and with Permission gives
        // I1234_temp.
        EXPECT_EQ(node->PendingPlaceholderKey(), k.placeholder);
        // Later changes of the record do not change its placeholder.
        node->setTag("Other");
        const TAVRODBTItem copy = *node; // shares the list
        // The key changes to I99 after AddPlaceholder, yet check still expects the I1234-based
        // placeholder.
        node->setKey("I99");
        check(*node, {k.placeholder});
        // The copy was taken while the placeholder was still pending, and it now holds the list
        // that node's read materialized.
        EXPECT_EQ(copy.Children(), node->Children());

        // Children added beside a pending placeholder come after it.
        TAVRODBTItem record;
        record.setKey("I1234");
        record.setTag(k.tag);
        TreeKeyFormats::AddPlaceholder(record);
        // The pending placeholder already occupies its key, so a second AddPlaceholder is a
        // duplicate and raises 457.
        EXPECT_EQ(errorNumberOf([&] { TreeKeyFormats::AddPlaceholder(record); }), 457);
        // Adding through Children first materializes the placeholder, which is why "more" follows
        // it.
        record.Children()->Add("more");
        check(record, {k.placeholder, "more"});
    }
}

TEST(TAVRODBTItems, TreeKeyFormats)
{
    using namespace TreeKeyFormats;
    const struct {
        QString key;
        const char* expected;
    } cases[] = {
        {ObjectKey("1234"), "I1234"},
        {TriggersKey("77"), "T77"},
        {PermissionsKey("1234"), "P1234"},
        {OwnerKey("1234"), "OWNER1234"},
        {FieldKey("1234", 3), "F1234_field_3"},
        {FieldDetailKey(FieldKey("1234", 3), 2), "F1234_field_3_2"},
        {PlaceholderKey("StoredProcedures"), "StoredProcedures_tmp"},
        {PermissionsPlaceholderKey("P1234"), "P1234_temp"},
        {WithoutPrefix("I1234"), "1234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key, c.expected);

    // The placeholder below a permissions node ends "_temp", below any other "_tmp".
    const struct {
        const char* key;
        const char* tag;
        const char* placeholder;
    } nodes[] = {
        {"Views", "Views", "Views_tmp"},
        {"I1234", "StoredProcedure", "I1234_tmp"},
        {"T77", "Triggers", "T77_tmp"},
        {"P1234", "Permission", "P1234_temp"},
    };
    for (const auto& n : nodes) {
        TAVRODBTItems root;
        const auto node = root.Add(n.key);
        node->setTag(n.tag);
        AddPlaceholder(*node);
        // AddPlaceholder adds exactly one child whatever the node's tag.
        EXPECT_EQ(node->Children()->Count(), 1);
        const auto child = node->Children()->FirstChild();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->Key(), n.placeholder);
        EXPECT_EQ(child->Tag(), "temp");
        EXPECT_EQ(child->Text(), "");
    }
}
