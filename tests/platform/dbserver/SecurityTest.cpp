// Logins, users, roles and object permissions as the system reads and writes
// them, with SQL Server 2000's result columns and errors.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbclient/ServerAdmin.h"

namespace dbserver::test {

namespace {

// Formats the batch's first error as "number:text", or an empty string when the batch raised none.
// Refusals on joe's connection are compared in this shorter form, while the fixture's error()
// strings carry an extra field, as in "15330:1:...".
QString firstError(const dbclient::BatchResult& r)
{
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2").arg(e->number).arg(e->text) : QString();
}

// Reads only the first recordset's headers. A batch that returned no recordset gives an empty
// list, so a header check then fails rather than crashing.
QStringList columnNames(const dbclient::BatchResult& r)
{
    QStringList names;
    if (const auto* rs = r.firstRecordset())
        for (const auto& c : rs->columns())
            names << c.name;
    return names;
}

} // namespace

// Builds a procedure, an inline function and a role, then grants, revokes and denies rights and
// reads them back through sp_helprotect. Each later listing depends on the rows left by the steps
// before it, so the statements must keep their order.
TEST_F(EngineTest, PermissionStatementsAndSpHelprotect)
{
    ASSERT_EQ(error(QStringLiteral("CREATE PROC [dbo].[usp_g] AS SELECT 1")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.fn_if () RETURNS TABLE AS RETURN SELECT 1 AS a")), QString());
    ASSERT_EQ(error(QStringLiteral("EXEC sp_addrole 'sales'")), QString());
    // Every statement must be taken. The REVOKE INSERT of a right never granted is accepted and
    // leaves no row, as the three-row listing below shows. The sixth names an object whose
    // bracketed name escapes a closing bracket as "]]". The last grants two rights at once, to
    // public, on a function.
    const QStringList statements = {
        "GRANT SELECT ON [dbo].[Customers] TO [sales]",
        "REVOKE INSERT ON [dbo].[Customers] TO [sales]",
        "DENY DELETE ON [dbo].[Customers] TO [sales]",
        "GRANT UPDATE ON [dbo].[Customers] TO [joe] WITH GRANT OPTION",
        "GRANT EXECUTE ON [dbo].[usp_g] TO [joe]",
        "GRANT SELECT ON [dbo].[odd]]name'; x] TO [Readers]",
        "GRANT REFERENCES, SELECT ON dbo.fn_if TO public",
    };
    for (const QString& s : statements)
        EXPECT_EQ(error(s), QString()) << s.toStdString();

    // The headers are checked on their own call, since rows() returns only the joined values.
    const auto all = run(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]'"));
    EXPECT_EQ(columnNames(all), (QStringList{"Owner", "Object", "Grantee", "Grantor", "ProtectType", "Action", "Column"}));
    // Rows come back ordered by grantee, then action. ProtectType is padded to ten characters, and
    // "Grant_WGO" marks joe's WITH GRANT OPTION grant. Column reads "(All+New)" for SELECT and
    // UPDATE, which apply to columns, and "." for DELETE, which does not.
    EXPECT_EQ(rows(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]'")),
              (QStringList{"dbo|Customers|joe|dbo|Grant_WGO |Update|(All+New)",
                           "dbo|Customers|sales|dbo|Deny      |Delete|.",
                           "dbo|Customers|sales|dbo|Grant     |Select|(All+New)"}));
    // The second argument keeps only that grantee's rows.
    EXPECT_EQ(rows(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]', 'sales'")),
              (QStringList{"dbo|Customers|sales|dbo|Deny      |Delete|.", "dbo|Customers|sales|dbo|Grant     |Select|(All+New)"}));
    EXPECT_EQ(rows(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[usp_g]'")),
              QStringList{"dbo|usp_g|joe|dbo|Grant     |Execute|."});
    // Inside the string literal the bracket is doubled for the identifier and the quote is doubled
    // for the string. The reported Object therefore shows the name unescaped: odd]name'; x.
    EXPECT_EQ(rows(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[odd]]name''; x]', 'Readers'")),
              QStringList{"dbo|odd]name'; x|Readers|dbo|Grant     |Select|(All+New)"});
    // An empty report is an error (15330), not an empty recordset. This holds both for a grantee
    // with no rights on the object and for an object with no rights at all.
    EXPECT_EQ(error(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]', 'guest'")),
              QStringLiteral("15330:1:There are no matching rows on which to report."));
    EXPECT_EQ(error(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[usp_a]'")),
              QStringLiteral("15330:1:There are no matching rows on which to report."));

    // EXECUTE on a table and SELECT on a procedure are refused by kind, and so is EXECUTE on a
    // table-valued function. Revoking or denying joe's grantable UPDATE needs CASCADE. The last
    // three refuse an unknown object, an unknown grantee and the fixed role db_owner.
    const std::vector<std::pair<QString, QString>> refused = {
        {"GRANT EXECUTE ON [dbo].[Customers] TO [joe]", "4606:1:Granted or revoked privilege EXECUTE is not compatible with object."},
        {"GRANT SELECT ON [dbo].[usp_g] TO [joe]", "4606:1:Granted or revoked privilege SELECT is not compatible with object."},
        {"REVOKE EXECUTE ON [dbo].[fn_if] TO [joe]", "4606:1:Granted or revoked privilege EXECUTE is not compatible with object."},
        {"REVOKE UPDATE ON [dbo].[Customers] TO [joe]", "4611:1:To revoke or deny grantable privileges, specify the CASCADE option."},
        {"DENY UPDATE ON [dbo].[Customers] TO [joe]", "4611:1:To revoke or deny grantable privileges, specify the CASCADE option."},
        {"GRANT SELECT ON [dbo].[nothing] TO [joe]", "208:1:Invalid object name 'dbo.nothing'."},
        {"GRANT SELECT ON [dbo].[Customers] TO [nobody]", "4604:1:There is no such user or group 'nobody'."},
        {"GRANT SELECT ON [dbo].[Customers] TO [db_owner]", "4617:1:Cannot grant, deny or revoke permissions to or from special roles."},
    };
    for (const auto& [sql, expected] : refused)
        EXPECT_EQ(error(sql), expected) << sql.toStdString();
    // With CASCADE, joe's grantable UPDATE goes. REVOKE ... FROM works the same as TO, which
    // leaves only sales's DENY.
    EXPECT_EQ(error(QStringLiteral("REVOKE UPDATE ON [dbo].[Customers] TO [joe] CASCADE")), QString());
    EXPECT_EQ(error(QStringLiteral("REVOKE SELECT ON [dbo].[Customers] FROM [sales]")), QString());
    EXPECT_EQ(rows(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]'")),
              QStringList{"dbo|Customers|sales|dbo|Deny      |Delete|."});
    // Permissions go with the object.
    ASSERT_EQ(error(QStringLiteral("DROP PROC [dbo].[usp_g]")), QString());
    // The procedure is recreated under the same name, and the listing shows that no rights carry
    // over by name.
    ASSERT_EQ(error(QStringLiteral("CREATE PROC [dbo].[usp_g] AS SELECT 2")), QString());
    EXPECT_EQ(error(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[usp_g]'")),
              QStringLiteral("15330:1:There are no matching rows on which to report."));
    // The role goes with its rights, leaving the suite's database as the other tests expect it.
    EXPECT_EQ(error(QStringLiteral("EXEC sp_droprole 'sales'")), QString());
    // Dropping sales also removed its DENY, so Customers has no rows left at all.
    EXPECT_EQ(error(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]'")),
              QStringLiteral("15330:1:There are no matching rows on which to report."));
}

// joe lacks statement rights until dbo grants CREATE PROCEDURE. Objects joe creates are owned by
// joe, and a grant WITH GRANT OPTION lets joe grant in turn until a CASCADE revoke takes it all
// back.
TEST_F(EngineTest, RightsOfAPlainUser)
{
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    // The refusal names joe as owner, because an unqualified name is created under the caller.
    EXPECT_EQ(firstError(joe->executeBatch(QStringLiteral("CREATE PROC usp_j AS SELECT 1"))),
              QStringLiteral("262:CREATE PROCEDURE permission denied, database 'Fixture', owner 'joe'."));
    EXPECT_EQ(firstError(joe->executeBatch(QStringLiteral("GRANT SELECT ON dbo.Customers TO guest"))),
              QStringLiteral("4613:Grantor does not have GRANT permission."));
    EXPECT_EQ(firstError(joe->executeBatch(QStringLiteral("EXEC sp_addrole 'mine'"))),
              QStringLiteral("15247:User does not have permission to perform this action."));
    // The grant runs on the fixture's dbo connection while joe's session stays open. The next
    // attempt on that same session succeeds, so the right takes effect without reconnecting.
    ASSERT_EQ(error(QStringLiteral("GRANT CREATE PROCEDURE TO joe")), QString());
    EXPECT_EQ(firstError(joe->executeBatch(QStringLiteral("CREATE PROC usp_j AS SELECT 1"))), QString());
    // The join on uid confirms the unqualified usp_j belongs to joe, not dbo.
    EXPECT_EQ(rows(QStringLiteral("SELECT su.name FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE "
                                  "so.name =  'usp_j'")),
              QStringList{"joe"});
    // Creating rights do not extend to dropping a procedure that dbo owns.
    EXPECT_EQ(firstError(joe->executeBatch(QStringLiteral("DROP PROC dbo.usp_a"))),
              QStringLiteral("3704:User does not have permission to perform this operation on procedure 'usp_a'."));
    // A grant with grant option lets the grantee pass the privilege on.
    ASSERT_EQ(error(QStringLiteral("GRANT SELECT ON dbo.Customers TO joe WITH GRANT OPTION")), QString());
    // The Grantor column below reads joe, not dbo.
    EXPECT_EQ(firstError(joe->executeBatch(QStringLiteral("GRANT SELECT ON dbo.Customers TO Readers"))), QString());
    EXPECT_EQ(rows(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]', 'Readers'")),
              QStringList{"dbo|Customers|Readers|joe|Grant     |Select|(All+New)"});
    // The CASCADE revoke of joe's grantable SELECT also removes what joe passed on to Readers, so
    // Customers lists nothing.
    ASSERT_EQ(error(QStringLiteral("REVOKE SELECT ON dbo.Customers FROM joe CASCADE")), QString());
    EXPECT_EQ(error(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]'")),
              QStringLiteral("15330:1:There are no matching rows on which to report."));
    // Who the connection is.
    const auto who = joe->executeBatch(QStringLiteral("SELECT USER_NAME(), USER_ID(), SUSER_SNAME()"));
    ASSERT_TRUE(who.firstRecordset());
    // joe's user id is 5, the same value sp_helpuser reports in the next test. The fixture's own
    // connection is dbo with id 1.
    EXPECT_EQ(who.firstRecordset()->rows().front(), (QVariantList{QStringLiteral("joe"), 5, QStringLiteral("joe")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT USER_NAME(), USER_ID()")), QStringList{"dbo|1"});
}

// Adds two logins, maps them into the database, adds a role and memberships, and checks each
// step's message. It then reads the reports, runs the refusals and drops ann and clerks.
TEST_F(EngineTest, LoginsUsersRolesAndTheirReports)
{
    // bob gets no default database, which sp_helpuser later shows as master. sp_adduser maps login
    // bob to the user robert, yet its message names the login. The third step has no EXEC, so it
    // is taken as the batch's first statement.
    const std::vector<std::pair<QString, QString>> steps = {
        {"EXEC sp_addlogin 'ann', 'Ann#pw1', 'Fixture'", "New login created."},
        {"EXEC sp_addlogin 'bob', 'Bob#pw1'", "New login created."},
        {"sp_grantdbaccess 'ann'", "Granted database access to 'ann'."},
        {"EXEC sp_adduser @loginame = 'bob', @name_in_db = 'robert'", "Granted database access to 'bob'."},
        {"EXEC sp_addrole 'clerks'", "New role added."},
        {"EXEC sp_addrolemember 'clerks', 'ann'", "'ann' added to role 'clerks'."},
        {"EXEC sp_addrolemember 'db_datareader', 'ann'", "'ann' added to role 'db_datareader'."},
    };
    for (const auto& [sql, message] : steps) {
        const auto r = run(sql);
        EXPECT_FALSE(r.hasError()) << sql.toStdString() << ": " << firstError(r).toStdString();
        bool seen = false;
        // Every item is scanned, because the expected message need not be the batch's first item.
        for (const auto& item : r.items)
            seen = seen || (item.kind == dbclient::ResultItem::Kind::Message && item.message.text == message);
        EXPECT_TRUE(seen) << sql.toStdString();
    }
    EXPECT_EQ(columnNames(run(QStringLiteral("EXECUTE sp_helprole"))), (QStringList{"RoleName", "RoleId", "IsAppRole"}));
    const QStringList roles = rows(QStringLiteral("EXECUTE sp_helprole"));
    EXPECT_EQ(roles.first(), QStringLiteral("public|0|0"));
    // Readers comes from the fixture at 16400, and the newly added clerks takes 16401. public is
    // always listed first with id 0.
    EXPECT_EQ(roles.mid(roles.size() - 2), (QStringList{"Readers|16400|0", "clerks|16401|0"}));
    EXPECT_EQ(columnNames(run(QStringLiteral("EXECUTE sp_helpuser"))),
              (QStringList{"UserName", "GroupName", "LoginName", "DefDBName", "UserID", "SID"}));
    QStringList users;
    // Keeping fields 0 to 4 leaves the SID column out of the comparison.
    for (const QString& r : rows(QStringLiteral("EXECUTE sp_helpuser")))
        users << r.section(u'|', 0, 4);
    // A user in two roles gets one row per role. robert, in no added role, shows public. The new
    // ids 6 and 7 follow joe's 5.
    EXPECT_EQ(users, (QStringList{"ann|clerks|ann|Fixture|6", "ann|db_datareader|ann|Fixture|6", "dbo|db_owner|sa|master|1",
                                  "joe|Readers|joe|Fixture|5", "robert|public|bob|master|7"}));
    // The new login works and is its database user.
    auto ann = loginAs(QStringLiteral("ann"), QStringLiteral("Ann#pw1"));
    const auto who = ann->executeBatch(QStringLiteral("SELECT USER_NAME(), SUSER_SNAME()"));
    EXPECT_EQ(who.firstRecordset()->rows().front(), (QVariantList{QStringLiteral("ann"), QStringLiteral("ann")}));
    // The join matches users to logins by sid across databases, lower-casing the login name, and
    // finds bob under the user name robert.
    EXPECT_EQ(rows(QStringLiteral("SELECT su.name AS [DatabaseUserName] FROM [dbo].[sysusers] su INNER JOIN "
                                  "[master].[dbo].[syslogins] sl ON su.sid = sl.sid WHERE LOWER(sl.name) =  'bob'")),
              QStringList{"robert"});

    // ann already has a user named ann, so mapping ann again as ann2 is refused. A role cannot
    // take a user's name. clerks cannot be dropped while ann is still a member. The fixed role
    // db_owner and the user dbo cannot be dropped.
    const std::vector<std::pair<QString, QString>> refused = {
        {"EXEC sp_addlogin 'ann', 'x'", "15025:1:The login 'ann' already exists."},
        {"EXEC sp_grantdbaccess 'nobody'", "15007:1:The login 'nobody' does not exist."},
        {"EXEC sp_grantdbaccess 'ann', 'ann2'", "15063:1:The login already has an account under a different user name."},
        {"EXEC sp_addrole 'ann'", "15023:1:User or role 'ann' already exists in the current database."},
        {"EXEC sp_addrolemember 'nosuch', 'ann'", "15014:1:The role 'nosuch' does not exist in the current database."},
        {"EXEC sp_addrolemember 'clerks', 'nobody'", "15410:1:User or role 'nobody' does not exist in this database."},
        {"EXEC sp_droprole 'clerks'", "15144:1:The role has members. It must be empty before it can be dropped."},
        {"EXEC sp_droprole 'db_owner'", "15142:1:Cannot drop the role 'db_owner'."},
        {"EXEC sp_dropuser 'nobody'", "15008:1:User 'nobody' does not exist in the current database."},
        {"EXEC sp_dropuser 'dbo'", "15150:1:Cannot drop the user 'dbo'."},
    };
    for (const auto& [sql, expected] : refused)
        EXPECT_EQ(error(sql), expected) << sql.toStdString();

    // ann must be dropped first: that empties clerks, and only then does sp_droprole succeed.
    EXPECT_EQ(error(QStringLiteral("EXEC sp_dropuser 'ann'")), QString());
    EXPECT_EQ(error(QStringLiteral("EXEC sp_droprole 'clerks'")), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysusers WHERE name IN ('ann', 'clerks')")), QStringList{});
    // uid 6 was ann's. No membership rows remain, including the db_datareader one.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysmembers WHERE memberuid = 6")), QStringList{"0"});
}

} // namespace dbserver::test

namespace dbserver::test {

// Drives the administration interface against the embedded server found through the fixture's
// folder. It checks log-in failure, the database list, and a case-insensitive database check. It
// also checks that ExecuteImmediate only parses: it reports the first syntax error and creates
// nothing.
TEST_F(EngineTest, AdministrationInterfaceOverTheEngine)
{
    registerEmbeddedServer();
    const QString server = QStringLiteral("embedded:") + folder();
    dbclient::AdminServer admin;
    // If Connect does not throw, ADD_FAILURE records it. The catch only checks the error number.
    try {
        admin.Connect(server, QStringLiteral("sa"), QStringLiteral("wrong"));
        ADD_FAILURE() << "log-in accepted";
    } catch (const dbclient::Error& e) {
        EXPECT_EQ(e.number(), dbclient::kAdminLoginFailed);
    }
    admin.Connect(server, QStringLiteral("sa"), QStringLiteral("Sa#Secret1"));
    EXPECT_EQ(admin.Databases(), (QStringList{"Fixture", "master"}));
    // "fixture" in lower case still matches the database Fixture.
    EXPECT_NO_THROW(admin.checkDatabase(QStringLiteral("fixture")));
    EXPECT_THROW(admin.checkDatabase(QStringLiteral("Nope")), dbclient::Error);
    // Parse only: a whole script with GO, nothing created; the first error with its server text.
    EXPECT_NO_THROW(admin.ExecuteImmediate(QStringLiteral("USE Fixture\r\nGO\r\nCREATE PROC usp_parsed AS SELECT 1\r\nGO\r\n")));
    try {
        // The script stops right after WHERE. The thrown description carries the driver prefixes
        // ahead of the server's text.
        admin.ExecuteImmediate(QStringLiteral("CREATE VIEW v AS\r\nSELECT 1 AS a\r\nWHERE"));
        ADD_FAILURE() << "parsed";
    } catch (const dbclient::Error& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]Incorrect syntax near the keyword 'WHERE'."));
    }
    // usp_parsed was never created, which confirms the earlier script was parsed and not run.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE name = 'usp_parsed'")), QStringList{});
}

} // namespace dbserver::test
