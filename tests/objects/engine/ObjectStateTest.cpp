// The engine's state from both sides: icons, menus, child records, refreshed
// nodes and the re-link of an object created again under a new id.
#include "ObjectEngineFixture.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVROFields.h"
#include "core/modFSO.h"

using namespace enginetest;

namespace {

// Builds a comma-joined list of the enabled menu actions in a fixed order, so each case can
// compare the whole menu as one string; a menu with nothing enabled gives an empty string.
QString flags(const TAVROContextMenu& m)
{
    QStringList on;
    auto add = [&](bool v, const char* n) {
        if (v)
            on << n;
    };
    add(m.Edit(), "Edit");
    add(m.Rename(), "Rename");
    add(m.Delete(), "Delete");
    add(m.AddToVSS(), "AddToVSS");
    add(m.AddToSQL(), "AddToSQL");
    add(m.DeleteFromVSS(), "DeleteFromVSS");
    add(m.DeleteFromSQL(), "DeleteFromSQL");
    add(m.EditPermissions(), "EditPermissions");
    add(m.GetLatestVersion(), "GetLatestVersion");
    add(m.CheckIn(), "CheckIn");
    add(m.CheckOut(), "CheckOut");
    add(m.UndoCheckout(), "UndoCheckout");
    return on.join(",");
}

class ObjectState : public EngineTest {};

} // namespace

// Runs six states, each combining which side holds the object with who has it checked out, and
// checks the icon, node, menu, child records and removal flag that each state gives.
TEST_F(ObjectState, EachStateGivesItsIconMenuChildrenAndRemoval)
{
    // Where says whether the object has a catalog row, a stored file, both or neither; Holder says
    // who checked the file out.
    enum Where { Both, SqlOnly, StoreOnly, Neither };
    enum Holder { Nobody, Me, Other };
    struct Case {
        const char* label;
        Where where;
        Holder holder;
        const char* icon;
        const char* menu;
        QStringList children; // keys, with <id> for the object's id
        bool removal;
    };
    // The "neither" row keeps the full checked-in menu while still being flagged for removal, and
    // it shares the SQLBROKEN icon with "store only".
    const QList<Case> cases = {
        {"checked in", Both, Nobody, "STOREDPROCEDURE:CHECKEDIN",
         "Edit,Rename,Delete,EditPermissions,GetLatestVersion,CheckOut", {"P<id>"}, false},
        {"mine", Both, Me, "STOREDPROCEDURE:CHECKEDOUT", "Edit,Rename,Delete,EditPermissions,CheckIn,UndoCheckout",
         {"P<id>", "CHECKEDOUT<id>"}, false},
        {"another's", Both, Other, "STOREDPROCEDURE:CHECKEDINOUT",
         "Edit,Rename,Delete,EditPermissions,GetLatestVersion", {"P<id>", "CHECKEDOUT<id>"}, false},
        {"sql only", SqlOnly, Nobody, "STOREDPROCEDURE:VSSBROKEN", "AddToVSS,DeleteFromSQL,EditPermissions",
         {"P<id>", "NOTINVSS<id>"}, true},
        {"store only", StoreOnly, Nobody, "STOREDPROCEDURE:SQLBROKEN", "AddToSQL,DeleteFromVSS", {"NOTINSQL<id>"},
         true},
        {"neither", Neither, Nobody, "STOREDPROCEDURE:SQLBROKEN",
         "Edit,Rename,Delete,EditPermissions,GetLatestVersion,CheckOut", {"NOTINSQL<id>"}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The running number keeps each case's object distinct, so the third case creates
        // usp_state_3.
        const QString name = QStringLiteral("usp_state_%1").arg(++n);
        // Objects without a catalog row get a made-up id past 900000; for example, "store only" is
        // case five and so gets 900005.
        QString id = c.where == Both || c.where == SqlOnly ? addCatalogRow("dbo", name) : QString::number(900000 + n);
        if (c.where == Both || c.where == StoreOnly)
            addFile(id + ".sp", "CREATE PROCEDURE [dbo].[" + name + "] AS SELECT 1");
        // The user who checks the file out decides the suffix expected in the node text further
        // down.
        if (c.holder == Me) {
            ASSERT_TRUE(anna().CheckOut(id + ".sp", true));
        }
        if (c.holder == Other) {
            ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
        }
        auto it = item(id);
        // Refresh(true) is used because it puts the owner in the text, as the held-object test
        // below shows.
        const auto node = it->Refresh(true);
        EXPECT_EQ(it->IconToUse(), c.icon);
        EXPECT_EQ(node->ImageName(), c.icon);
        EXPECT_EQ(node->Key(), "I" + id);
        EXPECT_EQ(node->Tag(), "StoredProcedure");
        EXPECT_EQ(node->RemoveItem(), c.removal);
        // An empty KeyChanged means the refresh kept the same id.
        EXPECT_EQ(node->KeyChanged(), "");
        const QString holder = c.holder == Me ? " (Checked out by anna)" : c.holder == Other ? " (Checked out by bob)" : "";
        // An object on neither side ends with empty text, whoever was expected to hold it.
        EXPECT_EQ(node->Text(), c.where == Neither ? QString() : "dbo." + name + holder);
        EXPECT_EQ(flags(*it->GetContextMenu()), c.menu);
        QStringList keys;
        const auto info = it->GetItemInfo();
        // Each occurrence of the id is swapped for <id>, so NOTINSQL900005 becomes NOTINSQL<id>
        // and the expected keys do not depend on the id.
        for (const auto& r : *info)
            keys << QString(r->Key()).replace(id, "<id>");
        EXPECT_EQ(keys, c.children);
        // With true, IconToUse gives the bare type name without the state suffix, whatever the
        // state.
        EXPECT_EQ(it->IconToUse(true), "STOREDPROCEDURE");
    }
}

TEST_F(ObjectState, AFieldsDetailsStandUnderItsNode)
{
    // The procedure is created through a server session rather than addCatalogRow, so that its
    // parameters exist.
    dbserver::Server server(serverFolder());
    auto s = server.connect(connectionString());
    ASSERT_FALSE(s->executeBatch("CREATE PROCEDURE dbo.usp_fields @a int, @b varchar(10) AS SELECT 1").hasError());
    s->close();
    // An empty id here would mean the batch did not create the procedure under dbo.
    const QString id = sql->GetObjectID("usp_fields", "dbo");
    ASSERT_FALSE(id.isEmpty());
    auto it = item(id);
    it->Refresh();
    // With the second argument true, the records are the parameters, keyed F<id>_field_<n> and
    // counted from 1.
    const auto info = it->GetItemInfo(false, true);
    QStringList top;
    for (const auto& r : *info)
        top << r->Key();
    EXPECT_EQ(top, QStringList({"F" + id + "_field_1", "F" + id + "_field_2"}));
    const auto a = info->Item("F" + id + "_field_1");
    EXPECT_EQ(a->Text(), "@a");
    // The parameter's type sits beneath it as a child keyed with a further _1.
    ASSERT_GE(a->Children()->Count(), 1);
    EXPECT_EQ(a->Children()->FirstChild()->Key(), "F" + id + "_field_1_1");
    EXPECT_EQ(a->Children()->FirstChild()->Text(), "int");
    EXPECT_EQ(a->Children()->FirstChild()->ImageName(), "FIELDDATA");
    // Dropping the row keeps the procedure out of the catalog for later tests.
    dropCatalogRow(id);
}

TEST_F(ObjectState, FieldTypeTextsShowDeclaredLengths)
{
    dbserver::Server server(serverFolder());
    auto s = server.connect(connectionString());
    // The parameters mix types that carry a length, types with precision and scale, and a type
    // with no length.
    ASSERT_FALSE(s->executeBatch("CREATE PROCEDURE dbo.usp_types @a nvarchar(100), @b nchar(3), @c varchar(10), "
                                 "@d char(2), @e decimal(9, 2), @f int AS SELECT 1")
                     .hasError());
    s->close();
    const QString id = sql->GetObjectID("usp_types", "dbo");
    ASSERT_FALSE(id.isEmpty());
    // The list is held: a range over a temporary's contents would read freed memory.
    const auto fields = item(id)->GetFields(false);
    QStringList types;
    for (const auto& f : *fields) {
        // The parameter name is streamed into the failure message so it shows which field had the
        // wrong child count.
        ASSERT_EQ(f->Children()->Count(), 1) << f->Name().toStdString();
        // A field's type text is the name of its only child.
        types << f->Name() + " " + f->Children()->NewEnum().value(0)->Name();
    }
    EXPECT_EQ(types, QStringList({"@a nvarchar(100)", "@b nchar(3)", "@c varchar(10)", "@d char(2)",
                                  "@e decimal(9, 2)", "@f int"}));
    dropCatalogRow(id);
}

TEST_F(ObjectState, ARefreshedNodeNamesWhoHoldsTheObject)
{
    // The owner joe differs from dbo so that the text shows whether the owner is included.
    const QString id = addCatalogRow("joe", "usp_held");
    addFile(id + ".sp", "CREATE PROCEDURE joe.usp_held AS SELECT 1");
    auto it = item(id);
    EXPECT_EQ(it->Refresh(true)->Text(), "joe.usp_held");
    // Bob's checkout only shows up in the text once the next refresh runs.
    ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
    EXPECT_EQ(it->Refresh(true)->Text(), "joe.usp_held (Checked out by bob)");
    // Refresh(false) leaves the owner out but keeps the checkout suffix.
    EXPECT_EQ(it->Refresh(false)->Text(), "usp_held (Checked out by bob)");
}

TEST_F(ObjectState, ChildRecordsCarryExactTextsAndOnlyFieldsOfAMissingObjectGiveNone)
{
    const QString id = addCatalogRow("joe", "usp_children");
    addFile(id + ".sp", "CREATE PROCEDURE joe.usp_children AS SELECT 1");
    ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
    auto it = item(id);
    it->Refresh();
    // The summary holds the owner, permission and checkout records in that order.
    EXPECT_EQ(records(*it->GetItemInfo(true)),
              QStringList({"OWNER" + id + "|joe|OWNER", "P" + id + "|Permission|PERMISSIONS",
                           "CHECKEDOUT" + id + "|Checked out by bob|CHECKEDOUTBY"}));
    const auto perm = it->GetItemInfo()->Item("P" + id);
    EXPECT_EQ(perm->Tag(), "Permission");
    ASSERT_EQ(perm->Children()->Count(), 1);
    // The permission record holds one placeholder child keyed with _temp.
    EXPECT_EQ(perm->Children()->FirstChild()->Key(), "P" + id + "_temp");
    EXPECT_EQ(perm->Children()->FirstChild()->Tag(), "temp");
    // The procedure has no parameters, so the field list is empty.
    EXPECT_EQ(it->GetItemInfo(true, true)->Count(), 0);

    // Id 987654 gets a stored file but no catalog row, which makes it the missing object.
    auto gone = item("987654");
    addFile("987654.sp", "CREATE PROCEDURE [joe].[usp_gone] AS SELECT 1");
    gone->Refresh();
    EXPECT_EQ(records(*gone->GetItemInfo(true)),
              QStringList({"OWNER987654|joe|OWNER",
                           "NOTINSQL987654|Item out of sync (not in SQL)|STOREDPROCEDURE:SQLBROKEN"}));
    // The missing object also yields no field records.
    EXPECT_EQ(gone->GetItemInfo(true, true)->Count(), 0);
}

TEST_F(ObjectState, NewObjectShowsNewWhateverElseHolds)
{
    // A new item shows NEW even when it is marked as being on both sides.
    auto it = newItem();
    it->setInSQL(true);
    it->setInVSS(true);
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:NEW");
}

TEST_F(ObjectState, CheckOutUnderOtherLetterCaseCountsAsAnothers)
{
    // Item 1 is never refreshed; the test sets its flags directly so that only the name comparison
    // is exercised.
    auto it = item("1");
    it->setInSQL(true);
    it->setInVSS(true);
    // "Anna" does not match the user anna, so the checkout counts as another user's.
    it->setCheckedOutBy("Anna");
    EXPECT_FALSE(it->IsCheckedOutByMe());
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDINOUT");
    it->setCheckedOutBy("anna");
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDOUT");
}

// An object dropped and created again outside gets a new id; its file, its
// description and the collection's key follow it.
TEST_F(ObjectState, ReCreatedObjectIsFoundByNameAndTakesFileAndDescriptionAlong)
{
    // ownerAfter is what Owner gives after the re-link. It is empty in the third case because that
    // text names no owner, even though the catalog row uses dbo.
    struct Case {
        const char* text;
        const char* owner;
        QString ownerAfter;
    };
    const QList<Case> cases = {
        {"CREATE PROCEDURE [joe].[usp_again1] AS SELECT 1", "joe", "joe"},
        {"CREATE PROCEDURE joe.usp_again2 AS SELECT 1", "joe", "joe"},
        {"CREATE PROCEDURE usp_again3 AS SELECT 1", "dbo", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old ids run from 800001 to 800003 and never get a catalog row.
        const QString oldId = QString::number(800000 + ++n);
        addFile(oldId + ".sp", c.text);
        // The description lives in a companion file named after the id with .desc added.
        ASSERT_TRUE(anna().AddItem(oldId + ".sp.desc", "the description", true));
        // The catalog row carries the same name but gets a new id, so the item can only be matched
        // by name.
        const QString newId = addCatalogRow(c.owner, QStringLiteral("usp_again%1").arg(n));
        auto it = item(oldId);
        const auto node = it->Refresh();
        // KeyChanged reports the old id, while the key is already built from the new one.
        EXPECT_EQ(node->KeyChanged(), oldId);
        EXPECT_EQ(node->Key(), "I" + newId);
        EXPECT_FALSE(node->RemoveItem());
        EXPECT_EQ(node->ToolTipText(), "the description");
        EXPECT_EQ(it->DBID(), newId);
        EXPECT_TRUE(it->InSQL());
        EXPECT_TRUE(it->InVSS());
        EXPECT_EQ(it->Owner(), c.ownerAfter);
        // The stored file is renamed to the new id, and the old name no longer exists.
        EXPECT_TRUE(anna().ItemExists(newId + ".sp"));
        EXPECT_FALSE(anna().ItemExists(oldId + ".sp"));
        EXPECT_EQ(it->Description(), "the description");
        // Reported once: the collection re-keys the item on the first report.
        EXPECT_EQ(it->Refresh()->KeyChanged(), "");
    }
}

TEST_F(ObjectState, ReLinkRefusedByACheckOutKeepsTheOldId)
{
    // The file is stored under an old id while the catalog row gets its own new id for the same
    // name.
    addFile("800100.sp", "CREATE PROCEDURE [dbo].[usp_held] AS SELECT 1");
    addCatalogRow("dbo", "usp_held");
    // Bob's checkout blocks the re-link, so the item stays store-only under its old id.
    ASSERT_TRUE(bob().CheckOut("800100.sp", true));
    auto it = item("800100");
    const auto node = it->Refresh();
    EXPECT_EQ(it->DBID(), "800100");
    EXPECT_EQ(node->KeyChanged(), "");
    EXPECT_FALSE(it->InSQL());
    EXPECT_EQ(it->CheckedOutBy(), "bob");
    // The file keeps its old name because the re-link never happened.
    EXPECT_TRUE(anna().ItemExists("800100.sp"));
}

TEST_F(ObjectState, StoreOnlyObjectTakesItsNameFromTheText)
{
    // One file starts with a CREATE header that can be parsed and the other has no header at all.
    addFile("800200.sp", "CREATE PROCEDURE [joe].[usp_nowhere] AS SELECT 1");
    addFile("800201.sp", "-- nothing here");
    auto named = item("800200");
    named->Refresh();
    EXPECT_EQ(named->Name(), "usp_nowhere");
    EXPECT_EQ(named->Owner(), "joe");
    // With no catalog row, the named object shows as missing from SQL.
    EXPECT_EQ(named->IconToUse(), "STOREDPROCEDURE:SQLBROKEN");
    auto unnamed = item("800201");
    unnamed->Refresh();
    // Without a header, the name falls back to the id and the owner stays empty.
    EXPECT_EQ(unnamed->Name(), "800201");
    EXPECT_EQ(unnamed->Owner(), "");
}

TEST_F(ObjectState, ObjectGoneFromBothSidesLosesNameAndTooltip)
{
    // Id 800300 has neither a file nor a catalog row. The name and owner are set first so the test
    // can show that the refresh clears them.
    auto it = item("800300");
    it->setName("x");
    it->setOwner("dbo");
    const auto node = it->Refresh(true);
    EXPECT_EQ(it->Name(), "");
    EXPECT_EQ(it->Owner(), "");
    EXPECT_TRUE(node->RemoveItem());
    EXPECT_EQ(node->Text(), "");
}
