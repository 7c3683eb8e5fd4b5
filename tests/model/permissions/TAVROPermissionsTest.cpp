// Reading, scripting and saving permissions against a server that answers the
// exact texts the model sends: the protect row rule, the quick and full lists,
// the statements and their order, and the failures.
#include "FakeServer.h"

#include "core/TAVROError.h"
#include "ReadPermissions.h"
#include "model/TAVROPermissions.h"
#include "platform/dbclient/Results.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace permtest;

namespace {

// The fake server answers only texts that match exactly, so the two blanks after the equals sign
// are part of the lookup. The object id is appended as it stands, and "NULL" is appended when the
// id is empty or is not a number.
const QString kNamesQuery = "SELECT so.name AS [ObjectName], su.name AS [OwnerName], so.xtype AS [ObjectKind] FROM "
                            "sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.id =  ";
// The quick list sends this role query after the permission procedure. A grantee is treated as a
// role only when its name comes back in this answer.
const QString kRoleQuery = "SELECT name FROM sysusers WHERE issqlrole = 1 OR isapprole = 1";
// This is the bracketed, quoted name that the object lookup in SetUp resolves id 1977058079 to.
// Every quick and per-principal protect text is built on it.
const QString kOrders = "'[dbo].[Orders]'";

class Permissions : public ::testing::Test {
protected:
    // Registering the default object here lets every read that uses the default id resolve to
    // [dbo].[Orders] before any protect query is sent.
    void SetUp() override { object("1977058079", "dbo", "Orders"); }

    // Answers the name lookup for one id with a single row of name and owner. Calling it again
    // with another id, as the save test does, makes that id resolve too.
    void object(const QString& id, const QString& owner, const QString& name)
    {
        fake.server->answer(kNamesQuery + id, rowsOf({"ObjectName", "OwnerName"}, {{name, owner}}));
    }
    // Answers the role query with one row per name. An empty list gives a result with no rows, so
    // no grantee counts as a role.
    void roles(const QStringList& names)
    {
        QList<QVariantList> rows;
        for (const QString& n : names)
            rows.append({n});
        fake.server->answer(kRoleQuery, rowsOf({"name"}, rows));
    }
    // The quick list sends the protect procedure with the object only, after two blanks, and the
    // grantee in each row decides which entry that row fills.
    void quickRows(const QList<ProtectRow>& rows) { fake.server->answer("EXECUTE sp_helprotect  " + kOrders, protectRows(rows)); }
    // The full list sends one protect text per principal. The principal is quoted after the
    // object, for example "EXECUTE sp_helprotect  '[dbo].[Orders]', 'sales'".
    void principalRows(const QString& principal, const QList<ProtectRow>& rows)
    {
        fake.server->answer("EXECUTE sp_helprotect  " + kOrders + ", '" + principal + "'", protectRows(rows));
    }

    // Show 0 lists everyone, 1 only roles and 2 only users, as the quick and full list tests
    // check. Mode decides which privileges get statements.
    std::shared_ptr<TAVROPermissions> read(bool quick, int show = 0, Mode mode = AllPrivileges,
                                           const QString& id = "1977058079")
    {
        return readPermissions(fake.connection, id, quick, show, mode);
    }

    // Collects entry names in the list's own iteration order, so the tests can check order as well
    // as membership.
    static QStringList names(const TAVROPermissions& p)
    {
        QStringList out;
        for (const auto& e : p)
            out << e->Name();
        return out;
    }

    ui::ScopedScriptedService ui;
    FakeServerScope fake;
};

} // namespace

// Each case feeds protect rows for one grantee "u" and checks all six privileges. State 1 means
// granted, 2 denied and 0 nothing.
TEST_F(Permissions, ProtectRowRule)
{
    // columnLevel is expected whenever the columns field is neither "(All+New)" nor "."; even
    // "(All)" counts as column-level. The per-column row never changes the state when an
    // object-level row for the same privilege exists, whatever the order of the two rows.
    struct Case {
        const char* what;
        QList<ProtectRow> rows;
        Privilege privilege;
        qint32 state;
        bool withGrantOption;
        bool columnLevel;
    };
    const Case cases[] = {
        {"grant", {{"u", "Grant     ", "Select", "(All+New)"}}, Privilege::Select, 1, false, false},
        {"lower case with blanks", {{"u", "  grant ", " select ", "."}}, Privilege::Select, 1, false, false},
        {"deny", {{"u", "Deny      ", "Delete", "(All+New)"}}, Privilege::Delete, 2, false, false},
        {"grant with grant option", {{"u", "Grant_WGO ", "Update", "(All+New)"}}, Privilege::Update, 1, true, false},
        {"execute", {{"u", "Grant", "Execute", "."}}, Privilege::Execute, 1, false, false},
        {"references", {{"u", "Deny", "References", "."}}, Privilege::References, 2, false, false},
        {"other protect type", {{"u", "Revoke", "Insert", "."}}, Privilege::Insert, 0, false, false},
        {"later row wins", {{"u", "Grant", "Select", "."}, {"u", "Deny", "Select", "."}}, Privilege::Select, 2, false,
         false},
        {"column grant", {{"u", "Grant", "Update", "name"}}, Privilege::Update, 1, false, true},
        {"all current columns", {{"u", "Grant", "Select", "(All)"}}, Privilege::Select, 1, false, true},
        {"object row decides over a later column row",
         {{"u", "Grant", "Select", "(All+New)"}, {"u", "Deny", "Select", "city"}}, Privilege::Select, 1, false, true},
        {"object row decides over an earlier column row",
         {{"u", "Deny", "Select", "city"}, {"u", "Grant", "Select", "(All+New)"}}, Privilege::Select, 1, false, true},
    };
    // With no roles answered, "u" is an ordinary user in every case. Each case answers the same
    // protect text anew before it reads.
    roles({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quickRows(c.rows);
        const auto p = read(true);
        ASSERT_EQ(p->Count(), 1);
        const TAVROPermission& e = *p->Item("u");
        // Privilege(0) to Privilege(5) are the six privileges. Only the case's own privilege may
        // carry a state, a grant option or a column flag.
        for (int i = 0; i < 6; ++i) {
            const auto priv = Privilege(i);
            EXPECT_EQ(e.State(priv), priv == c.privilege ? c.state : 0) << i;
            EXPECT_EQ(e.WithGrantOption(priv), priv == c.privilege && c.withGrantOption) << i;
            EXPECT_EQ(e.HasColumnPermissions(priv), priv == c.privilege && c.columnLevel) << i;
        }
        // A "Revoke" row leaves the state at 0, so the entry is listed but counts as having
        // nothing set.
        EXPECT_EQ(e.HasAnyPermissionSet(), c.state != 0);
    }

    // An action that is no privilege changes nothing.
    quickRows({{"u", "Grant", "Create Table", "."}});
    // The grantee is still listed, because Item does not throw, but an unknown action sets no
    // state.
    EXPECT_FALSE(read(true)->Item("u")->HasAnyPermissionSet());
}

// The quick list keeps only the first run of consecutive rows for each grantee. A later run for
// the same name is ignored, so sales keeps Update at 0.
TEST_F(Permissions, QuickListTakesRunsOfOneGranteeAndFiltersRolesAndUsers)
{
    roles({"public", "sales", "r2"});
    quickRows({{"sales", "Grant", "Select", "(All+New)"},
               {"sales", "Deny", "Delete", "(All+New)"},
               {"DBO", "Grant", "Insert", "(All+New)"},
               {"bob", "Grant", "Insert", "(All+New)"},
               {"r2", "Grant", "Insert", "(All+New)"},
               {"sales", "Grant", "Update", "(All+New)"}}); // a second run: dropped

    auto p = read(true, 0);
    // The role query goes out only after the protect procedure, so a failing procedure can skip
    // it.
    EXPECT_EQ(fake.server->sent, QStringList({kNamesQuery + "1977058079", "EXECUTE sp_helprotect  " + kOrders, kRoleQuery}));
    // "public" is a role but has no protect row, so the quick list does not list it. "DBO" keeps
    // the spelling from its row.
    EXPECT_EQ(names(*p), QStringList({"sales", "DBO", "bob", "r2"}));
    // Name lookup ignores case: "SALES" finds "sales", and "dbo" finds the owner row spelled
    // "DBO".
    const auto sales = p->Item("SALES");
    EXPECT_TRUE(sales->IsRole());
    EXPECT_FALSE(sales->IsOwner());
    EXPECT_EQ(sales->HasSelect(), 1);
    EXPECT_EQ(sales->HasDelete(), 2);
    EXPECT_EQ(sales->HasUpdate(), 0);
    EXPECT_TRUE(p->Item("dbo")->IsOwner());
    EXPECT_FALSE(p->Item("bob")->IsRole());

    // Show 1 keeps only names found by the role query, and show 2 keeps the rest, in list order.
    EXPECT_EQ(names(*read(true, 1)), QStringList({"sales", "r2"}));
    EXPECT_EQ(names(*read(true, 2)), QStringList({"DBO", "bob"}));
}

TEST_F(Permissions, QuickListIsEmptyWhenThePermissionProcedureFails)
{
    // Error 15330 stands for the procedure's "no rows" refusal. The list comes back empty instead
    // of raising.
    fake.server->refuse("EXECUTE sp_helprotect  " + kOrders, 15330, "There are no matching rows on which to report.");
    const auto p = read(true);
    EXPECT_EQ(p->Count(), 0);
    // The role query is never sent once the procedure has failed.
    EXPECT_FALSE(fake.server->sent.contains(kRoleQuery));
}

// The full list asks the role procedure and then the user procedure, and sends one protect query
// per principal. Roles come before users in both the queries and the entries.
TEST_F(Permissions, FullListReadsRolesThenUsersWithOneQueryEach)
{
    // "Order]s" checks that a closing bracket in the object name is doubled inside the brackets.
    object("42", "dbo", "Order]s");
    fake.server->answer("EXECUTE sp_helprole", rowsOf({"RoleName", "RoleId", "IsAppRole"},
                                                      {{"public", 0, 0},
                                                       {"db_owner", 16384, 0},
                                                       {"db_denydatawriter", 16393, 0},
                                                       {"sales", 16400, 0},
                                                       {"app", 16401, 1}}));
    // bob appears twice with the same id, once per group, and gets one entry and one query. "BOB"
    // with a different id gets neither, so the duplicate test ignores case.
    fake.server->answer("EXECUTE sp_helpuser",
                        rowsOf({"UserName", "GroupName", "LoginName", "DefDBName", "UserID", "SID"},
                               {{"dbo", "db_owner", "sa", "master", 1, QVariant()},
                                {"bob", "public", "bob", "Shop", 5, QVariant()},
                                {"bob", "sales", "bob", "Shop", 5, QVariant()},
                                {"O'Brien", "public", "ob", "Shop", 6, QVariant()},
                                {"BOB", "public", "bob2", "Shop", 7, QVariant()}}));
    // The trailing comma and blank come before the quoted principal. "O'Brien" is sent as
    // 'O''Brien'.
    const QString obj = "EXECUTE sp_helprotect  '[dbo].[Order]]s]', ";
    fake.server->answer(obj + "'sales'", protectRows({{"sales", "Grant", "Select", "(All+New)"}}));
    fake.server->answer(obj + "'O''Brien'", protectRows({{"O'Brien", "Deny", "Select", "(All+New)"}}));
    // A refused per-principal query still lists bob, with no permission set.
    fake.server->refuse(obj + "'bob'", 15330, "There are no matching rows on which to report.");

    auto p = read(false, 0, AllPrivileges, "42");
    // db_owner and db_denydatawriter rows produce no query and no entry. public, sales and app
    // each get exactly one query.
    EXPECT_EQ(fake.server->sent,
              QStringList({kNamesQuery + "42", "EXECUTE sp_helprole", obj + "'public'", obj + "'sales'", obj + "'app'",
                           "EXECUTE sp_helpuser", obj + "'dbo'", obj + "'bob'", obj + "'O''Brien'"}));
    EXPECT_EQ(names(*p), QStringList({"public", "sales", "app", "dbo", "bob", "O'Brien"}));
    EXPECT_TRUE(p->Item("public")->IsRole());
    EXPECT_FALSE(p->Item("public")->HasAnyPermissionSet());
    EXPECT_EQ(p->Item("sales")->HasSelect(), 1);
    EXPECT_TRUE(p->Item("dbo")->IsOwner());
    EXPECT_FALSE(p->Item("bob")->IsRole());
    EXPECT_FALSE(p->Item("bob")->HasAnyPermissionSet());
    EXPECT_EQ(p->Item("O'Brien")->HasSelect(), 2);

    // Clearing the log shows which procedures each show value sends: roles only skips the user
    // procedure, and users only skips the role procedure.
    fake.server->sent.clear();
    EXPECT_EQ(names(*read(false, 1, AllPrivileges, "42")), QStringList({"public", "sales", "app"}));
    EXPECT_FALSE(fake.server->sent.contains("EXECUTE sp_helpuser"));
    fake.server->sent.clear();
    EXPECT_EQ(names(*read(false, 2, AllPrivileges, "42")), QStringList({"dbo", "bob", "O'Brien"}));
    EXPECT_FALSE(fake.server->sent.contains("EXECUTE sp_helprole"));
}

TEST_F(Permissions, ObjectNoLongerInTheCatalogue)
{
    // "123" has no answered name lookup and the empty id sends NULL. Both leave an empty list, an
    // empty script and a Save that returns false.
    for (const QString& id : {QString("123"), QString()}) {
        fake.server->sent.clear();
        auto p = read(true, 0, AllPrivileges, id);
        EXPECT_EQ(p->Count(), 0);
        EXPECT_EQ(fake.server->sent, QStringList({kNamesQuery + (id.isEmpty() ? "NULL" : id)}));
        EXPECT_EQ(p->CreateScript(), "");
        EXPECT_FALSE(p->Save());
    }
    // A text that is no number never reaches the statement.
    fake.server->sent.clear();
    // A text that is not a number is replaced by NULL in the lookup instead of being appended.
    read(true, 0, AllPrivileges, "1 OR 1=1");
    EXPECT_EQ(fake.server->sent, QStringList({kNamesQuery + "NULL"}));
}

TEST_F(Permissions, ReadingErrorsReachTheCaller)
{
    // Error 229 is refused by the fake server. The read raises kStatementError, and the server's
    // message ends the description.
    fake.server->refuse("EXECUTE sp_helprole", 229, "EXECUTE permission denied on object 'sp_helprole'.");
    try {
        read(false);
        FAIL() << "no error";
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.number(), dbclient::kStatementError);
        EXPECT_TRUE(e.description().endsWith("EXECUTE permission denied on object 'sp_helprole'.")) << e.what();
    }

    // This list is read while the connection is still open. The calls below then meet the closed
    // connection.
    auto p = read(true);
    fake.connection->CloseConnection();
    // The unary plus turns each capture-free lambda into a plain function pointer, so the braced
    // list has one element type to iterate.
    for (auto call : {+[](TAVROPermissions& x) { x.GetItemPermissions(); }, +[](TAVROPermissions& x) { x.Save(); },
                      +[](TAVROPermissions& x) { x.CreateScript(); }}) {
        try {
            call(*p);
            FAIL() << "no error";
        } catch (const TAVROError& e) {
            // Every listed call raises number 1000 with the same description instead of returning
            // a result.
            EXPECT_EQ(e.number(), 1000);
            EXPECT_EQ(e.description(), "Connection is not open");
        }
    }
    // Both names given: the database is not needed.
    EXPECT_EQ(p->CreateScript("Orders", "dbo"), "");
}

TEST_F(Permissions, ScriptOfATable)
{
    // This user answer has only name and id columns, which is enough for a full read. "p]q" gets
    // no protect answer, so it is listed with every state at 0.
    fake.server->answer("EXECUTE sp_helprole", rowsOf({"RoleName", "RoleId", "IsAppRole"}, {{"sales", 16400, 0}}));
    fake.server->answer("EXECUTE sp_helpuser", rowsOf({"UserName", "UserID"}, {{"dbo", 1}, {"p]q", 5}}));
    principalRows("sales", {{"sales", "Grant", "Select", "(All+New)"}, {"sales", "Deny", "Delete", "(All+New)"}});
    principalRows("dbo", {{"dbo", "Grant", "Select", "(All+New)"}});
    auto p = read(false);

    // Statements run per grantee in the order SELECT, INSERT, UPDATE, DELETE, REFERENCES. State 0
    // gives REVOKE, 1 GRANT and 2 DENY, and each line ends in "\r\n". The owner dbo gets no
    // statements even though it holds a grant.
    const QString golden = "GRANT SELECT ON [dbo].[Orders] TO [sales]\r\n"
                           "REVOKE INSERT ON [dbo].[Orders] TO [sales]\r\n"
                           "REVOKE UPDATE ON [dbo].[Orders] TO [sales]\r\n"
                           "DENY DELETE ON [dbo].[Orders] TO [sales]\r\n"
                           "REVOKE REFERENCES ON [dbo].[Orders] TO [sales]\r\n"
                           "REVOKE SELECT ON [dbo].[Orders] TO [p]]q]\r\n"
                           "REVOKE INSERT ON [dbo].[Orders] TO [p]]q]\r\n"
                           "REVOKE UPDATE ON [dbo].[Orders] TO [p]]q]\r\n"
                           "REVOKE DELETE ON [dbo].[Orders] TO [p]]q]\r\n"
                           "REVOKE REFERENCES ON [dbo].[Orders] TO [p]]q]\r\n";
    fake.server->sent.clear();
    // With both the name and the owner given, the script needs no query. With only the name, the
    // owner comes from one name lookup.
    EXPECT_EQ(p->CreateScript("Orders", "dbo"), golden);
    EXPECT_TRUE(fake.server->sent.isEmpty());
    EXPECT_EQ(p->CreateScript("Orders"), golden);
    EXPECT_EQ(fake.server->sent, QStringList({kNamesQuery + "1977058079"}));
    // Brackets in the given names are doubled: "x]y" becomes [x]]y] and "o]" becomes [o]]].
    EXPECT_EQ(p->CreateScript("x]y", "o]"), QString(golden).replace("[dbo].[Orders]", "[o]]].[x]]y]"));

    // A state outside 0 to 2 makes no statement.
    p->Item("sales")->setHasSelect(3);
    EXPECT_FALSE(p->CreateScript("Orders", "dbo").contains("SELECT ON [dbo].[Orders] TO [sales]"));
}

// Each mode decides which privileges get statements. ExecuteOnly covers EXECUTE, ExecAndRef covers
// EXECUTE then REFERENCES, and AllPrivileges covers the five table privileges without EXECUTE.
TEST_F(Permissions, OnlyTheModesPrivilegesGetStatements)
{
    struct Case {
        Mode mode;
        QString script;
    };
    const Case cases[] = {
        {ExecuteOnly, "GRANT EXECUTE ON [dbo].[Orders] TO [u]\r\n"},
        {ExecAndRef, "GRANT EXECUTE ON [dbo].[Orders] TO [u]\r\nDENY REFERENCES ON [dbo].[Orders] TO [u]\r\n"},
        {AllPrivileges, "GRANT SELECT ON [dbo].[Orders] TO [u]\r\nREVOKE INSERT ON [dbo].[Orders] TO [u]\r\n"
                        "REVOKE UPDATE ON [dbo].[Orders] TO [u]\r\nREVOKE DELETE ON [dbo].[Orders] TO [u]\r\n"
                        "DENY REFERENCES ON [dbo].[Orders] TO [u]\r\n"},
    };
    roles({});
    // The same three rows are read for every mode, so only the mode changes the script. In the
    // table modes, the Execute grant yields nothing.
    quickRows({{"u", "Grant", "Select", "."}, {"u", "Grant", "Execute", "."}, {"u", "Deny", "References", "."}});
    for (const Case& c : cases) {
        auto p = read(true, 0, c.mode);
        EXPECT_EQ(p->Item("u")->HasExecuteOnly(), c.mode == ExecuteOnly);
        EXPECT_EQ(p->Item("u")->HasExecAndRefOnly(), c.mode == ExecAndRef);
        EXPECT_EQ(p->CreateScript("Orders", "dbo"), c.script) << c.mode;
    }
}

TEST_F(Permissions, SaveExecutesTheStatementsOnTheObjectNamedByItsCurrentId)
{
    roles({"sales"});
    quickRows({{"dbo", "Grant", "Execute", "."}, {"sales", "Grant", "Execute", "."}, {"bob", "Deny", "Execute", "."}});
    auto p = read(true, 0, ExecuteOnly);
    // Setting bob to 0 turns his deny into a REVOKE in the saved statements.
    p->Item("bob")->setHasExecute(0);

    // The carried-over permissions name the object that replaces the old one.
    object("555", "joe", "usp_New");
    p->setDatabaseID("555");
    fake.server->sent.clear();
    // Save looks up the name for the current id first and then executes one statement per line,
    // without the line ends. The dbo entry, read as owner, still gets none.
    EXPECT_TRUE(p->Save());
    EXPECT_EQ(fake.server->sent, QStringList({kNamesQuery + "555", "GRANT EXECUTE ON [joe].[usp_New] TO [sales]",
                                              "REVOKE EXECUTE ON [joe].[usp_New] TO [bob]"}));
}

TEST_F(Permissions, SaveWithOnlyTheOwnerExecutesNothing)
{
    roles({});
    // The only grantee is the owner, so there is nothing to script.
    quickRows({{"dbo", "Grant", "Select", "(All+New)"}});
    auto p = read(true);
    fake.server->sent.clear();
    EXPECT_EQ(p->CreateScript(), "");
    EXPECT_TRUE(p->Save());
    // CreateScript and Save each resolve the object name once, which is why the lookup appears
    // twice and nothing else is sent.
    EXPECT_EQ(fake.server->sent, QStringList({kNamesQuery + "1977058079", kNamesQuery + "1977058079"}));
}

TEST_F(Permissions, SaveStopsAtTheFirstRefusedStatement)
{
    roles({});
    quickRows({{"a", "Grant", "Execute", "."}, {"b", "Grant", "Execute", "."}, {"c", "Grant", "Execute", "."}});
    auto p = read(true, 0, ExecuteOnly);
    // Error 15151 refuses the statement for b. The statement for c must never be sent.
    fake.server->refuse("GRANT EXECUTE ON [dbo].[Orders] TO [b]", 15151,
                        "Cannot find the user 'b', because it does not exist or you do not have permission.");
    fake.server->sent.clear();
    try {
        p->Save();
        FAIL() << "no error";
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.number(), dbclient::kStatementError);
        EXPECT_TRUE(e.description().contains("Cannot find the user 'b'")) << e.what();
    }
    // Skipping the first text drops the name lookup. a was executed, b was refused, and nothing
    // followed.
    EXPECT_EQ(fake.server->sent.mid(1), QStringList({"GRANT EXECUTE ON [dbo].[Orders] TO [a]",
                                                     "GRANT EXECUTE ON [dbo].[Orders] TO [b]"}));
}

// A grantable grant stays grantable, and a column-level grant or deny is never
// widened to the whole object.
TEST_F(Permissions, SaveKeepsGrantOptionAndColumnPermissions)
{
    roles({"sales"});
    // Update and References name a single column, so they are column-level. The other three are
    // object-level grants with the grant option.
    quickRows({{"sales", "Grant_WGO ", "Select", "(All+New)"},
               {"sales", "Grant_WGO ", "Insert", "(All+New)"},
               {"sales", "Grant_WGO ", "Delete", "(All+New)"},
               {"sales", "Grant     ", "Update", "name"},
               {"sales", "Deny      ", "References", "price"}});
    auto p = read(true);
    auto sales = p->Item("sales");
    // The column-level deny on References still makes the entry count as having a permission set.
    EXPECT_EQ(sales->HasSelect(), 1);
    EXPECT_TRUE(sales->HasAnyPermissionSet());
    EXPECT_EQ(p->CreateScript(), "GRANT SELECT ON [dbo].[Orders] TO [sales] WITH GRANT OPTION\r\n"
                                 "GRANT INSERT ON [dbo].[Orders] TO [sales] WITH GRANT OPTION\r\n"
                                 "GRANT DELETE ON [dbo].[Orders] TO [sales] WITH GRANT OPTION\r\n");

    // Taking a grantable privilege away must cascade, or the server refuses it;
    // a column-level privilege stays as it is whatever its state says.
    sales->setHasInsert(0);
    sales->setHasDelete(2);
    sales->setHasUpdate(0);
    sales->setHasReferences(1);
    fake.server->sent.clear();
    EXPECT_TRUE(p->Save());
    // SELECT keeps its grant option. The column-level Update and References changes produce no
    // statement at all.
    EXPECT_EQ(fake.server->sent.mid(1), QStringList({"GRANT SELECT ON [dbo].[Orders] TO [sales] WITH GRANT OPTION",
                                                     "REVOKE INSERT ON [dbo].[Orders] TO [sales] CASCADE",
                                                     "DENY DELETE ON [dbo].[Orders] TO [sales] CASCADE"}));
}

TEST_F(Permissions, ItemOfAnUnlistedNameRaisesTheListsError)
{
    roles({});
    quickRows({{"u", "Grant", "Select", "."}});
    auto p = read(true);
    // An unknown name raises the list's error instead of returning null. A known name in another
    // case returns the entry with its stored spelling.
    EXPECT_THROW(p->Item("nobody"), TAVROError);
    EXPECT_EQ(p->Item("U")->Name(), "u");
}
