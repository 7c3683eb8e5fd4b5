// A table on the embedded server: its node's children, its own node after the
// catalogue changed, its menu and its permissions.
#include "TablesFixture.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVROError.h"
#include "core/TAVROFields.h"
#include "model/TAVROPermissions.h"
#include "model/TAVROTable.h"
#include "model/TAVROTriggersInfo.h"

using namespace tablestest;

namespace {

// Builds table objects against the embedded server that the tables fixture provides. Each object
// shares the fixture's connection, icons and one triggers info.
class TableOnServer : public TablesEngine {
protected:
    // The name and owner default to empty. Tests that leave them out only need the id to reach the
    // catalogue.
    std::shared_ptr<TAVROTable> tableObject(const QString& id, const QString& name = {}, const QString& owner = {})
    {
        auto t = std::make_shared<TAVROTable>();
        t->setDBID(id);
        t->setName(name);
        t->setOwner(owner);
        t->setActiveDBConnection(sql);
        t->setIcons(icons);
        t->setTriggersInfo(triggers);
        return t;
    }

    // Built once per fixture by an immediately called lambda. Its display name and icon appear as
    // the table's triggers node text and image.
    std::shared_ptr<TAVROTriggersInfo> triggers = [] {
        auto info = std::make_shared<TAVROTriggersInfo>();
        info->setObjectType("Triggers");
        info->setObjectDisplayName("Triggers");
        info->setIcon("TRIGGERS");
        return info;
    }();
};

TEST_F(TableOnServer, NodeChildrenAreOwnerColumnsPermissionsAndTriggers)
{
    const QString id = table("dbo", "Orders",
                             "(id int NOT NULL, name nvarchar(50) NULL, price decimal(9, 2) NOT NULL, "
                             "code char(3) NULL, note varchar(20) NOT NULL, qty numeric(5, 0) NULL, "
                             "flag nchar(2) NOT NULL, stamp datetime NULL)");
    auto t = tableObject(id, "Orders", "dbo");
    // Field keys are "F", the table id, "_field_" and the column's position counted from 1 in
    // declaration order.
    const QString f = "F" + id + "_field_";
    auto column = [&](int n, const QString& name, const QString& type, const QString& nullability) {
        const QString key = f + QString::number(n);
        // Each field node has two data children: the type as declared, with its length or
        // precision, and then "Nullable" or "Not Nullable".
        return QStringList{key + "|" + name + "|FIELD|", "  " + key + "_1|" + type + "|FIELDDATA|",
                           "  " + key + "_2|" + nullability + "|FIELDDATA|"};
    };
    // With the owner shown, an owner node leads the list. The permissions and triggers nodes come
    // after the columns, each with one placeholder child tagged "temp".
    const QStringList expected =
        QStringList{"OWNER" + id + "|dbo|OWNER|"} + column(1, "id", "int", "Not Nullable")
        + column(2, "name", "nvarchar(50)", "Nullable") + column(3, "price", "decimal(9, 2)", "Not Nullable")
        + column(4, "code", "char(3)", "Nullable") + column(5, "note", "varchar(20)", "Not Nullable")
        + column(6, "qty", "numeric(5, 0)", "Nullable") + column(7, "flag", "nchar(2)", "Not Nullable")
        + column(8, "stamp", "datetime", "Nullable")
        + QStringList{"P" + id + "|Permission|PERMISSIONS|Permission", "  P" + id + "_temp|||temp",
                      "T" + id + "|Triggers|TRIGGERS|Triggers", "  T" + id + "_tmp|||temp"};
    EXPECT_EQ(tree(*t->GetItemInfo(true)), expected);

    // Without the owner the list starts with the first column; a table's
    // fields always carry their nullability line.
    auto plain = t->GetItemInfo();
    EXPECT_EQ(plain->FirstChild()->Key(), f + "1");
    // Ten nodes means the eight columns plus the permissions and triggers nodes.
    EXPECT_EQ(plain->Count(), 10);
    // Asking for the fields with false still gives each field both data children.
    EXPECT_EQ(t->GetFields(false)->Item("id")->Children()->Count(), 2);
}

TEST_F(TableOnServer, DescribesItselfAsATable)
{
    auto t = tableObject(table("dbo", "Plain"));
    // A table cannot be edited in place but does carry permissions. Its icon is "TABLE" whatever
    // argument IconToUse gets.
    EXPECT_FALSE(t->IsEditable());
    EXPECT_TRUE(t->HasPermissions());
    EXPECT_EQ(t->ObjectType(), "Table");
    EXPECT_EQ(t->ObjectDisplayName(), "Table");
    EXPECT_EQ(t->IconToUse(), "TABLE");
    EXPECT_EQ(t->IconToUse(true), "TABLE");
    EXPECT_EQ(t->ActiveDBConnection(), sql);

    auto menu = t->GetContextMenu();
    // Of all the flags checked, editing permissions is the only action the table's menu turns on.
    // Its display name is empty.
    EXPECT_TRUE(menu->EditPermissions());
    EXPECT_EQ(menu->DisplayName(), "");
    for (bool other : {menu->Edit(), menu->Rename(), menu->Delete(), menu->AddToVSS(), menu->AddToSQL(),
                       menu->DeleteFromVSS(), menu->DeleteFromSQL(), menu->GetLatestVersion(), menu->CheckIn(),
                       menu->CheckOut(), menu->UndoCheckout()})
        EXPECT_FALSE(other);
}

// The catalogue changes between two refreshes of the table's own node.
TEST_F(TableOnServer, RefreshFollowsTheCatalogue)
{
    // text is the node text expected after the change. newId marks a same-named table that now has
    // a different id, and removed marks a table the refresh reports as gone.
    struct Case {
        const char* what;
        std::function<void(const QString& id)> change;
        bool showOwner;
        const char* text;
        bool newId;
        bool removed;
    };
    const Case cases[] = {
        {"unchanged", [](const QString&) {}, false, "T1", false, false},
        {"owner shown", [](const QString&) {}, true, "joe.T1", false, false},
        {"renamed, same id", [&](const QString& id) { renameInCatalog(id, "T1b"); }, false, "T1b", false, false},
        {"dropped and created again",
         [&](const QString&) {
             exec("DROP TABLE joe.T1");
             exec("CREATE TABLE joe.T1 (x int)");
         },
         true, "joe.T1", true, false},
        {"dropped", [&](const QString&) { exec("DROP TABLE joe.T1"); }, true, "joe.T1", false, true},
        {"created again by another owner",
         [&](const QString&) {
             exec("DROP TABLE joe.T1");
             exec("CREATE TABLE kim.T1 (x int)");
         },
         false, "T1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case leaves kim.T1 behind, so each pass clears it before creating joe.T1 again.
        exec("IF OBJECT_ID('kim.T1') IS NOT NULL DROP TABLE kim.T1");
        const QString id = table("joe", "T1");
        auto t = tableObject(id, "T1", "joe");
        c.change(id);

        auto node = t->Refresh(c.showOwner);
        EXPECT_EQ(node->Text(), c.text);
        EXPECT_EQ(node->Tag(), "Table");
        EXPECT_EQ(node->ImageName(), "TABLE");
        EXPECT_EQ(node->RemoveItem(), c.removed);
        const QString now = sql->GetObjectID("T1", "joe");
        // After a drop and re-create, the refresh moves the object to the new id and reports the
        // old id in KeyChanged. Otherwise KeyChanged stays empty.
        if (c.newId) {
            EXPECT_EQ(node->KeyChanged(), id);
            EXPECT_NE(now, id);
            EXPECT_EQ(t->DBID(), now);
        } else {
            EXPECT_EQ(node->KeyChanged(), "");
            EXPECT_EQ(t->DBID(), id);
        }
        // The node key is "I" plus the table's id as it stands after the refresh.
        EXPECT_EQ(node->Key(), "I" + t->DBID());
        // Both the original and the renamed table are dropped, so the next pass can create joe.T1
        // anew.
        exec("IF OBJECT_ID('joe.T1') IS NOT NULL DROP TABLE joe.T1");
        exec("IF OBJECT_ID('joe.T1b') IS NOT NULL DROP TABLE joe.T1b");
    }
}

TEST_F(TableOnServer, PermissionsCoverTheTablePrivileges)
{
    const QString id = table("dbo", "Prices");
    exec("GRANT SELECT, REFERENCES ON dbo.Prices TO joe");
    exec("DENY DELETE ON dbo.Prices TO kim");
    auto t = tableObject(id, "Prices", "dbo");

    // With no arguments, the permissions come from the quick list with neither execute mode. joe
    // and kim are the only grantees.
    auto quick = t->GetPermissions();
    EXPECT_TRUE(quick->QuickList());
    EXPECT_FALSE(quick->HasExecuteOnly());
    EXPECT_FALSE(quick->HasExecAndRefOnly());
    EXPECT_EQ(quick->Count(), 2);
    EXPECT_EQ(quick->Item("joe")->HasSelect(), 1);
    EXPECT_EQ(quick->Item("joe")->HasReferences(), 1);
    EXPECT_EQ(quick->Item("kim")->HasDelete(), 2);

    // The full list with show 2 lists users only, so the role public raises on lookup while kim is
    // found.
    auto usersOnly = t->GetPermissions(false, 2);
    EXPECT_EQ(usersOnly->Show(), 2);
    EXPECT_EQ(usersOnly->DatabaseID(), id);
    EXPECT_NO_THROW(usersOnly->Item("kim"));
    EXPECT_ANY_THROW(usersOnly->Item("public"));
}

TEST_F(TableOnServer, ClosedConnectionRaises)
{
    auto t = tableObject(table("dbo", "Gone"), "Gone", "dbo");
    sql->CloseConnection();
    // Each call raises the connection error in the exact text given, instead of returning.
    expectRaises("1000 (TAVROSQL): Connection is not open",
                 {[&] { t->GetFields(); }, [&] { t->GetItemInfo(); }, [&] { t->Refresh(); }});
}

} // namespace
