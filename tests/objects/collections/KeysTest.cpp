#include "CollectionFixture.h"

#include "core/TAVROContextMenu.h"

using namespace colltest;

namespace {

class Keys : public CollectionTest {
protected:
    // Store-only objects, listed in this order.
    std::unique_ptr<TAVROStoredProcedures> storeOnly(const QStringList& ids)
    {
        // Each id becomes a file "<id>.sp" in the store, listed after refresh as an object that is
        // not in SQL.
        for (const QString& id : ids)
            addFile(id + ".sp", "-- store only");
        auto c = collection();
        refresh(*c);
        return c;
    }

    static std::shared_ptr<TAVROVersionedItem> at(TAVROObjectTypeCollection& c, int position)
    {
        // Positions are counted from 1, as IndexOfItem reports them.
        return std::dynamic_pointer_cast<TAVROVersionedItem>(c.NewEnum().at(position - 1));
    }

    static QStringList ids(const TAVROObjectTypeCollection& c)
    {
        QStringList out;
        for (const auto& o : c.NewEnum())
            out << o->DBID();
        return out;
    }
};

TEST_F(Keys, TreeKeysFindTheirIdButIdsNeverLoseADigit)
{
    auto c = storeOnly({"23456789"});
    struct Case {
        QString key;
        bool found;
    };
    for (const Case& k : {Case{"23456789", true}, Case{"I23456789", true}, Case{"T23456789", true},
                          Case{"123456789", false}, Case{"", false}, Case{"I123456789", false}}) {
        SCOPED_TRACE(qPrintable(k.key));
        EXPECT_EQ(c->Item(k.key, false, true) != nullptr, k.found);
        EXPECT_EQ(c->ObjectIsOfThisType(k.key), k.found);
        EXPECT_EQ(c->IsStoredProcedure(k.key), k.found);
        if (!k.found) {
            try {
                // The one-argument look-up raises instead of returning null.
                c->Item(k.key);
                ADD_FAILURE() << "no error";
            } catch (const TAVROError& e) {
                EXPECT_EQ(e.number(), 5);
            }
        }
    }
    // The views collection reads the same store, yet the procedure id is not a view.
    auto views = collection<TAVROViews>();
    refresh(*views);
    EXPECT_FALSE(views->IsView("I23456789"));

    // Removing an unknown key raises and leaves the count at 1.
    EXPECT_THROW(c->RemoveItem("123456789"), TAVROError);
    EXPECT_EQ(c->Count(), 1);
    c->RemoveItem("I23456789");
    EXPECT_EQ(c->Count(), 0);
}

TEST_F(Keys, ChangedIdsAreReFiledInPlace)
{
    auto c = storeOnly({"900041", "900042", "900043", "900044", "900045"});
    const QStringList before = ids(*c);
    ASSERT_EQ(before.size(), 5);

    // ChangeKey keeps the position; the last position is an append.
    for (int position : {3, 5}) {
        auto item = at(*c, position);
        const QString old = item->DBID();
        // Positions 3 and 5 become ids 700003 and 700005; position 5 is the last, so that
        // re-filing is an append.
        item->setDBID(QString::number(700000 + position));
        c->ChangeKey("I" + old, position);
        EXPECT_EQ(c->IndexOfItem(*item), position);
        EXPECT_EQ(c->Item(item->DBID()), item);
        EXPECT_EQ(c->Item(old, false, true), nullptr);
    }
    EXPECT_THROW(c->ChangeKey("900049"), TAVROError);

    // An id changed inside one of the item's own operations: the collection
    // follows it at the next look-up or refresh, in place.
    auto first = at(*c, 1);
    const QString old = first->DBID();
    first->setDBID("700001");
    EXPECT_EQ(c->Item("I700001"), first);
    EXPECT_EQ(c->IndexOfItem(*first), 1);
    EXPECT_EQ(c->Item(old, false, true), nullptr);
}

TEST_F(Keys, CheckedInNewObjectIsFiledByNameAndOthersStayPending)
{
    addFile("900051.sp", "CREATE PROCEDURE ABC AS SELECT 1");
    addFile("900052.sp", "CREATE PROCEDURE abd AS SELECT 1");
    auto c = collection();
    refresh(*c);
    ASSERT_EQ(ids(*c), QStringList({"900051", "900052"}));

    // New items are pending, not listed, until NewItemCreated_Event files them.
    auto first = std::dynamic_pointer_cast<TAVROVersionedItem>(c->newItem());
    auto second = std::dynamic_pointer_cast<TAVROVersionedItem>(c->newItem());
    EXPECT_TRUE(first->IsNew());
    EXPECT_EQ(first->ParentCollection(), c.get());
    EXPECT_EQ(c->PendingCount(), 2);
    first->setName("abc");
    first->setDBID("900060");
    first->NewItemCreated_Event();
    // abc lands between ABC and abd, so filing compares names ignoring case.
    EXPECT_EQ(ids(*c), QStringList({"900051", "900060", "900052"}));
    EXPECT_EQ(c->PendingCount(), 1);
    first->NewItemCreated_Event(); // no longer pending: ignored
    // Three listed: the two files plus first; second is still pending.
    EXPECT_EQ(c->Count(), 3);
    EXPECT_EQ(c->Item("I900060"), first);
    second->setIsNew(false);
}

TEST_F(Keys, TypeNodeAnswersItsConstantsMenuAndIcons)
{
    struct Case {
        std::shared_ptr<TAVROVersionedCollection> c;
        const char* type;
        const char* display;
        const char* sub;
        bool root;
        int icons;
    };
    const QList<Case> cases = {
        {std::make_shared<TAVROStoredProcedures>(), "StoredProcedures", "Stored Procedures", "Stored Procedure", true, 8},
        {std::make_shared<TAVROTriggers>(), "Triggers", "Triggers", "Trigger", false, 11},
        {std::make_shared<TAVROUserDefinedFunctions>(), "UserDefinedFunctions", "User Defined Functions",
         "User Defined Function", true, 8},
        {std::make_shared<TAVROViews>(), "Views", "Views", "View", true, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        EXPECT_EQ(k.c->ObjectType(), k.type);
        EXPECT_EQ(k.c->ObjectDisplayName(), k.display);
        EXPECT_EQ(k.c->SubObjectDisplayName(), k.sub);
        EXPECT_EQ(k.c->IsRootNode(), k.root);
        EXPECT_TRUE(k.c->IsEditable());
        EXPECT_FALSE(k.c->CheckSQLOnly());
        EXPECT_EQ(k.c->Count(true), 0);
        auto registry = std::make_shared<TAVROIcons>();
        k.c->setIcons(registry);
        k.c->LoadIcons();
        // Triggers register 11 icons, the other types 8; the first registered icon is the one
        // IconToUse names.
        EXPECT_EQ(registry->Count(), k.icons);
        EXPECT_EQ(registry->NewEnum().first()->Name(), k.c->IconToUse());
        const auto menu = k.c->GetContextMenu();
        EXPECT_EQ(menu->DisplayName(), "");
        EXPECT_FALSE(menu->Edit() || menu->Rename() || menu->Delete() || menu->AddToVSS() || menu->AddToSQL() ||
                     menu->DeleteFromVSS() || menu->DeleteFromSQL() || menu->EditPermissions() ||
                     menu->GetLatestVersion());
    }
    auto c = collection();
    // Renaming or deleting an unknown key raises.
    EXPECT_THROW(c->RenameItem("I1", "x"), TAVROError);
    EXPECT_THROW(c->DeleteItem("1"), TAVROError);
}

} // namespace
