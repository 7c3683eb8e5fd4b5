// The system procedures: every one of SQL Server 2000 is run or refused by name, their
// rows go where an INSERT ... EXEC sends them, and each family's procedures do what the
// server's do, with its rights checks.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

#include <QRegularExpression>

#include <utility>

namespace dbserver::test {

using SystemProcedures = StatementCases;

// A procedure the server has is never taken for a misspelt user procedure (Msg 2812): it
// runs, or Msg 40000 names it.
TEST_F(SystemProcedures, EveryNameIsRunOrRefusedByName)
{
    run(QStringLiteral("CREATE DATABASE sysproc_walk"));
    run(QStringLiteral("USE sysproc_walk"));
    const QStringList names = EngineSession::systemProcedureNames();
    EXPECT_GT(names.size(), 400);
    for (const QString& name : names) {
        const dbclient::BatchResult r = run(QStringLiteral("EXEC ") + name.toUpper());
        const dbclient::ServerMessage* e = r.firstError();
        if (!e)
            continue;
        EXPECT_NE(e->number, 2812) << name.toStdString();
        if (e->number == 40000) {
            EXPECT_TRUE(e->text.contains(u'\'' + name + u'\'')) << e->text.toStdString();
        }
    }
    // As for a missing procedure, the batch goes on after the refusal.
    const dbclient::BatchResult after = run(QStringLiteral("EXEC sp_addextendedproperty 'x' SELECT 1"));
    ASSERT_NE(after.firstError(), nullptr);
    EXPECT_EQ(after.firstError()->number, 40000);
    ASSERT_NE(after.firstRecordset(), nullptr);
    EXPECT_EQ(rowTexts(*after.firstRecordset()), QStringList{"1"});
    EXPECT_EQ(error(QStringLiteral("EXEC sp_nosuchprocedure")),
              QStringLiteral("2812:1:Could not find stored procedure 'sp_nosuchprocedure'."));
    run(QStringLiteral("USE Fixture"));
    run(QStringLiteral("DROP DATABASE sysproc_walk"));
}

// INSERT ... EXEC of a system procedure inserts its rows, as of a user procedure, and sends none to the client.
TEST_F(SystemProcedures, RowsGoIntoInsertExec)
{
    check({
        {"CREATE TABLE ie_t (a int NOT NULL CONSTRAINT PK_ie_t PRIMARY KEY, b int NULL)", ""},
        {"CREATE INDEX ie_b ON ie_t (b)", ""},
        {"CREATE TABLE #ix (index_name sysname, index_description varchar(210), index_keys nvarchar(2078))", ""},
        {"INSERT INTO #ix EXEC sp_helpindex 'ie_t' SELECT @@ROWCOUNT", "2"},
        {"SELECT index_name, index_keys FROM #ix ORDER BY index_name", "ie_b|b/PK_ie_t|a"},
        // A role's members, to be dropped one by one.
        {"CREATE TABLE #m (Group_name sysname, Group_id smallint, Users_in_group sysname, Userid smallint)", ""},
        {"INSERT #m EXEC sp_helpuser 'Readers'", ""},
        {"SELECT Group_name, Users_in_group FROM #m", "Readers|joe"},
        {"CREATE PROCEDURE ie_p AS\r\nSELECT 1\r\n", ""},
        {"CREATE TABLE #text (line nvarchar(255))", ""},
        {"INSERT #text EXEC sp_helptext 'ie_p' SELECT count(*) FROM #text", "2"},
        // The number of columns must still match.
        {"INSERT #text EXEC sp_helpindex 'ie_t'",
         "213,16,4:1:Insert Error: Column name or number of supplied values does not match table definition."},
        {"DROP PROCEDURE ie_p DROP TABLE ie_t", ""},
    });
    const dbclient::BatchResult r = run(QStringLiteral("CREATE TABLE #s (a sysname, b varchar(210), c nvarchar(2078)) "
                                                       "INSERT #s EXEC sp_helpindex 'Customers'"));
    EXPECT_EQ(r.firstRecordset(), nullptr);
    EXPECT_FALSE(r.hasError()) << r.firstError()->text.toStdString();
}

// sp_rename changes names alone: the rows, keys and indexes stay with the table.
TEST_F(SystemProcedures, RenameKeepsRowsKeysAndIndexes)
{
    check({
        {"CREATE TABLE rn_t (id int NOT NULL CONSTRAINT PK_rn_t PRIMARY KEY, v varchar(10) NULL)", ""},
        {"CREATE INDEX ix_rn_v ON rn_t (v)", ""},
        {"INSERT rn_t VALUES (1, 'one') INSERT rn_t VALUES (2, 'two')", ""},
        {"EXEC sp_rename 'rn_t', 'rn_t2'", ""},
        {"SELECT id, v FROM rn_t2 ORDER BY id", "1|one/2|two"},
        {"SELECT OBJECT_ID('rn_t')", "NULL"},
        {"EXEC sp_rename 'rn_t2.v', 'val', 'COLUMN'", ""},
        {"EXEC sp_rename 'dbo.rn_t2.val', 'value'", ""},
        {"SELECT value FROM rn_t2 WHERE id = 2", "two"},
        {"EXEC sp_rename 'rn_t2.ix_rn_v', 'ix_rn_value', 'INDEX'", ""},
        {"EXEC sp_helpindex rn_t2",
         "ix_rn_value|nonclustered located on PRIMARY|value/"
         "PK_rn_t|clustered, unique, primary key located on PRIMARY|id"},
        // A key and its index go by one name.
        {"EXEC sp_rename 'PK_rn_t', 'PK_rn_t2'", ""},
        {"SELECT name FROM sysindexes WHERE id = OBJECT_ID('rn_t2') AND indid = 1", "PK_rn_t2"},
        {"EXEC sp_rename 'rn_t2.PK_rn_t2', 'PK_rn', 'INDEX'", ""},
        {"SELECT name FROM sysobjects WHERE xtype = 'PK' AND parent_obj = OBJECT_ID('rn_t2')", "PK_rn"},
        {"INSERT rn_t2 VALUES (1, 'again')",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_rn'. Cannot insert duplicate key in object 'rn_t2'."},
        {"EXEC sp_addtype rn_type, 'int'", ""},
        {"EXEC sp_rename 'rn_type', 'rn_type2', 'USERDATATYPE'", ""},
        {"SELECT name FROM systypes WHERE name LIKE 'rn[_]type%'", "rn_type2"},
        // What it refuses.
        {"EXEC sp_rename 'rn_nosuch', 'x'",
         "15248,11,1:1:Either the parameter @objname is ambiguous or the claimed @objtype () is wrong."},
        {"EXEC sp_rename 'rn_t2.nosuch', 'x', 'COLUMN'",
         "15248,11,1:1:Either the parameter @objname is ambiguous or the claimed @objtype (COLUMN) is wrong."},
        {"EXEC sp_rename 'rn_t2.value', 'ID', 'COLUMN'",
         "15335,11,1:1:Error: The @newname value 'ID' is already in use as a COLUMN name and would cause a "
         "duplicate that is not permitted."},
        {"EXEC sp_rename 'rn_t2', 'Customers'",
         "15335,11,1:1:Error: The @newname value 'Customers' is already in use as a object name and would cause a "
         "duplicate that is not permitted."},
        {"EXEC sp_rename 'rn_t2', 'x', 'TABLE'", "15249,11,1:1:Error: Explicit @objtype 'TABLE' is unrecognized."},
        {"EXEC sp_rename 'rn_t2', NULL",
         "15223,11,1:1:Error: The input parameter 'newname' is not allowed to be null."},
        {"EXEC sp_rename 'master.dbo.rn_t2', 'x'",
         "15250,16,1:1:The database name component of the object qualifier must be the name of the current "
         "database."},
        // A column an expression names by its text keeps its name.
        {"CREATE TABLE rn_c (a int NULL CHECK (a > 0), b AS a * 2)", ""},
        {"EXEC sp_rename 'rn_c.a', 'aa'",
         "40000,16,1:1:'sp_rename of a column a computed column or CHECK constraint uses' is not supported by the "
         "embedded server."},
        {"DROP TABLE rn_t2 DROP TABLE rn_c EXEC sp_droptype rn_type2", ""},
    });
    const dbclient::BatchResult r = run(QStringLiteral("CREATE TABLE rn_m (a int) EXEC sp_rename 'rn_m', 'rn_m2'"));
    QStringList said;
    for (const dbclient::ResultItem& i : r.items)
        if (i.kind == dbclient::ResultItem::Kind::Message)
            said << i.message.text;
    EXPECT_EQ(said, QStringList({QStringLiteral("Caution: Changing any part of an object name could break scripts "
                                                "and stored procedures."),
                                 QStringLiteral("The object was renamed to 'rn_m2'.")}));
    // Only the owner, db_owner and db_ddladmin rename.
    run(QStringLiteral("GRANT CREATE TABLE TO joe"));
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const dbclient::BatchResult denied = joe->executeBatch(QStringLiteral("EXEC sp_rename 'dbo.rn_m2', 'rn_m3'"));
    ASSERT_TRUE(denied.hasError());
    EXPECT_EQ(denied.firstError()->number, 15247);
    EXPECT_FALSE(joe->executeBatch(QStringLiteral("CREATE TABLE joe.rn_j (a int) EXEC sp_rename 'rn_j', 'rn_j2' "
                                                  "DROP TABLE joe.rn_j2"))
                     .hasError());
    run(QStringLiteral("DROP TABLE rn_m2 REVOKE CREATE TABLE FROM joe"));
}

// Logins, server roles, database owners and role members, as a sysadmin manages them.
TEST_F(SystemProcedures, LoginsUsersAndRoles)
{
    check({
        {"EXEC sp_addlogin 'sp_ann', 'Ann#pw1', 'Fixture'", ""},
        {"EXEC sp_grantdbaccess 'sp_ann'", ""},
        {"EXEC sp_addrole 'sp_role'", ""},
        {"EXEC sp_addrolemember 'sp_role', 'sp_ann'", ""},
        {"EXEC sp_droprolemember 'sp_role', 'sp_ann'", ""},
        {"SELECT count(*) FROM sysmembers WHERE groupuid = USER_ID('sp_role')", "0"},
        {"EXEC sp_droprolemember 'sp_nosuch', 'sp_ann'",
         "15014,16,1:1:The role 'sp_nosuch' does not exist in the current database."},
        {"EXEC sp_droprolemember 'sp_role', 'sp_nosuch'",
         "15410,11,1:1:User or role 'sp_nosuch' does not exist in this database."},
        {"EXEC sp_droprole 'sp_role'", ""},
        {"EXEC sp_defaultdb 'sp_ann', 'master'", ""},
        {"SELECT dbname FROM master..syslogins WHERE name = 'sp_ann'", "master"},
        {"EXEC sp_defaultdb 'sp_ann', 'sp_nosuchdb'", "15010,16,1:1:Database 'sp_nosuchdb' does not exist."},
        {"EXEC sp_defaultdb 'sp_nosuch', 'master'", "15007,16,1:1:The login 'sp_nosuch' does not exist."},
        {"EXEC sp_addsrvrolemember 'sp_ann', 'dbcreator'", ""},
        {"SELECT dbcreator FROM master..syslogins WHERE name = 'sp_ann'", "1"},
        {"EXEC sp_addsrvrolemember 'sp_ann', 'readers'", "15402,11,1:1:'readers' is not a fixed server role."},
        {"EXEC sp_dropsrvrolemember 'sp_ann', 'dbcreator'", ""},
        {"SELECT dbcreator FROM master..syslogins WHERE name = 'sp_ann'", "0"},
        {"EXEC sp_dropsrvrolemember 'sa', 'sysadmin'", "15405,11,1:1:Cannot use the reserved user or role name 'sa'."},
        {"EXEC sp_password NULL, 'Ann#pw2', 'sp_ann'", ""},
        {"BEGIN TRAN EXEC sp_password NULL, 'Ann#pw3', 'sp_ann'",
         "15002,16,1:1:The procedure 'sp_password' cannot be executed within a transaction."},
        {"ROLLBACK", ""},
    });
    const dbclient::BatchResult logins = run(QStringLiteral("EXEC sp_helplogins 'sp_ann'"));
    std::vector<QStringList> sets;
    for (const dbclient::ResultItem& i : logins.items)
        if (i.kind == dbclient::ResultItem::Kind::Rows) {
            sets.push_back(rowTexts(i.rows));
            if (sets.size() == 1 && !sets.back().isEmpty())
                sets.back().front().replace(QRegularExpression(QStringLiteral("\\|0x[0-9A-F]+\\|")), QStringLiteral("|sid|"));
        }
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], QStringList{"sp_ann|sid|master|us_english|yes  |no     "});
    EXPECT_EQ(sets[1], QStringList{"sp_ann|Fixture|sp_ann|User    "});
    check({
        // An object changes owner with its constraints; its permissions go.
        {"CREATE TABLE co_t (a int NOT NULL CONSTRAINT PK_co_t PRIMARY KEY)", ""},
        {"GRANT SELECT ON co_t TO sp_ann", ""},
        {"EXEC sp_changeobjectowner 'co_t', 'sp_ann'", ""},
        {"SELECT name, USER_NAME(uid) FROM sysobjects WHERE name IN ('co_t', 'PK_co_t') ORDER BY name",
         "co_t|sp_ann/PK_co_t|sp_ann"},
        {"SELECT count(*) FROM sp_ann.co_t", "0"},
        {"SELECT count(*) FROM sysprotects WHERE id = OBJECT_ID('sp_ann.co_t')", "0"},
        {"EXEC sp_changeobjectowner 'co_nosuch', 'sp_ann'",
         "15001,16,1:1:Object 'co_nosuch' does not exist or is not a valid object for this operation."},
        {"EXEC sp_changeobjectowner 'sp_ann.co_t', 'sp_nosuch'",
         "15410,11,1:1:User or role 'sp_nosuch' does not exist in this database."},
        {"EXEC sp_changeobjectowner 'sp_ann.co_t', 'dbo'", ""},
        {"DROP TABLE co_t", ""},
        // A login with a user in a database stays.
        {"EXEC sp_droplogin 'sp_ann'",
         "15175,16,1:1:Login 'sp_ann' is aliased or mapped to a user in one or more database(s). Drop the user or "
         "alias before dropping the login."},
        {"EXEC sp_revokedbaccess 'sp_ann'", ""},
        {"CREATE DATABASE sp_owned", ""},
        {"USE sp_owned EXEC sp_changedbowner 'sp_ann' USE Fixture", ""},
        {"SELECT SUSER_SNAME(sid) FROM master..sysdatabases WHERE name = 'sp_owned'", "sp_ann"},
        {"EXEC sp_droplogin 'sp_ann'",
         "15174,16,1:1:Login 'sp_ann' owns one or more database(s). Change the owner of the database(s) before "
         "dropping the login."},
        {"DROP DATABASE sp_owned", ""},
        {"EXEC sp_droplogin 'sp_ann'", ""},
        {"EXEC sp_droplogin 'sp_ann'", "15007,16,1:1:The login 'sp_ann' does not exist."},
    });
}

// A login added to a server role it is already in, or dropped from one it is not in: nothing changes, the
// procedure succeeds, and no message says that something did.
TEST_F(SystemProcedures, ServerRoleChangesAreReportedOnlyWhenTheyHappen)
{
    ASSERT_FALSE(run(QStringLiteral("EXEC sp_addlogin 'sr_ann', 'Ann#pw1'")).hasError());
    const struct {
        const char* sql;
        const char* said;
        const char* member;
    } cases[] = {
        {"EXEC @r = sp_addsrvrolemember 'sr_ann', 'diskadmin'", "'sr_ann' added to role 'diskadmin'.", "1"},
        {"EXEC @r = sp_addsrvrolemember 'sr_ann', 'diskadmin'", "", "1"},
        {"EXEC @r = sp_dropsrvrolemember 'sr_ann', 'diskadmin'", "'sr_ann' dropped from role 'diskadmin'.", "0"},
        {"EXEC @r = sp_dropsrvrolemember 'sr_ann', 'diskadmin'", "", "0"},
    };
    for (const auto& c : cases) {
        const dbclient::BatchResult r = run(QStringLiteral("DECLARE @r int SET @r = -5 %1 SELECT @r").arg(c.sql));
        ASSERT_FALSE(r.hasError()) << c.sql;
        QStringList said;
        for (const dbclient::ResultItem& i : r.items)
            if (i.kind == dbclient::ResultItem::Kind::Message)
                said << i.message.text;
        EXPECT_EQ(said.join(u'/'), QString::fromUtf8(c.said)) << c.sql;
        ASSERT_NE(r.firstRecordset(), nullptr);
        EXPECT_EQ(rowTexts(*r.firstRecordset()), QStringList{"0"}) << c.sql;
        EXPECT_EQ(rows(QStringLiteral("SELECT diskadmin FROM master..syslogins WHERE name = 'sr_ann'")),
                  QStringList{QString::fromUtf8(c.member)})
            << c.sql;
    }
    run(QStringLiteral("EXEC sp_droplogin 'sr_ann'"));
}

// What a login that is in no server role may do: its own password and default database only.
TEST_F(SystemProcedures, SecurityRightsOfAPlainLogin)
{
    run(QStringLiteral("EXEC sp_addlogin 'sp_bob', 'Bob#pw1', 'master'"));
    {
        auto bob = loginAs(QStringLiteral("sp_bob"), QStringLiteral("Bob#pw1"), QStringLiteral("master"));
        auto number = [&](const char* sql) {
            const dbclient::BatchResult r = bob->executeBatch(QString::fromUtf8(sql));
            return r.firstError() ? r.firstError()->number : 0;
        };
        const std::vector<std::pair<const char*, long>> cases = {
            {"EXEC sp_password 'wrong', 'Bob#pw2'", 15211},
            {"EXEC sp_password 'Bob#pw1', 'Bob#pw2'", 0},
            {"EXEC sp_password NULL, 'x', 'sa'", 15247},
            {"EXEC sp_defaultdb 'sp_bob', 'Fixture'", 0},
            {"EXEC sp_defaultdb 'joe', 'master'", 15247},
            {"EXEC sp_droplogin 'joe'", 15247},
            {"EXEC sp_addsrvrolemember 'sp_bob', 'sysadmin'", 15247},
            {"EXEC sp_dropsrvrolemember 'sa', 'securityadmin'", 15247},
            {"EXEC sp_helplogins", 15247},
            {"EXEC sp_changedbowner 'sp_bob'", 15247},
            {"EXEC sp_changeobjectowner 'sysobjects', 'guest'", 15247},
            {"EXEC sp_droprolemember 'db_owner', 'guest'", 15247},
        };
        for (const auto& [sql, expected] : cases)
            EXPECT_EQ(number(sql), expected) << sql;
    }
    EXPECT_NE(loginAs(QStringLiteral("sp_bob"), QStringLiteral("Bob#pw2"), QStringLiteral("master")), nullptr);
    EXPECT_EQ(rows(QStringLiteral("SELECT dbname FROM master..syslogins WHERE name = 'sp_bob'")), QStringList{"Fixture"});
    run(QStringLiteral("EXEC sp_droplogin 'sp_bob'"));
}

// sp_helpdb, sp_helpfile and sp_spaceused report the databases, their files and the space tables take.
TEST_F(SystemProcedures, DatabasesFilesAndSpace)
{
    const dbclient::BatchResult db = run(QStringLiteral("EXEC sp_helpdb 'fixture'"));
    std::vector<const dbclient::Recordset*> sets;
    for (const dbclient::ResultItem& i : db.items)
        if (i.kind == dbclient::ResultItem::Kind::Rows)
            sets.push_back(&i.rows);
    ASSERT_EQ(sets.size(), 2u);
    ASSERT_EQ(rowTexts(*sets[0]).size(), 1);
    const QStringList first = rowTexts(*sets[0]).front().split(u'|');
    EXPECT_EQ(first.value(0), QStringLiteral("Fixture"));
    EXPECT_TRUE(first.value(1).endsWith(QStringLiteral(" MB"))) << first.value(1).toStdString();
    EXPECT_TRUE(first.value(5).startsWith(QStringLiteral("Status=ONLINE, Updateability=READ_WRITE")))
        << first.value(5).toStdString();
    EXPECT_TRUE(first.value(5).contains(
        QStringLiteral(", Version=539, Collation=SQL_Latin1_General_CP1_CI_AS, SQLSortOrder=52")))
        << first.value(5).toStdString();
    EXPECT_EQ(first.value(6), QStringLiteral("80"));
    const QStringList files = rowTexts(*sets[1]);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Fixture|1|"))) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("|PRIMARY|") + files[0].section(u'|', 4, 4)
                                  + QStringLiteral("|Unlimited|10%|data only")))
        << files[0].toStdString();
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("|log only"))) << files[1].toStdString();
    check({
        {"EXEC sp_helpdb 'sp_nosuchdb'", "15010,16,1:1:Database 'sp_nosuchdb' does not exist."},
        {"CREATE TABLE #hf (name nchar(128), fileid smallint, filename nchar(260), filegroup nvarchar(128), "
         "size nvarchar(18), maxsize nvarchar(18), growth nvarchar(18), usage varchar(9))",
         ""},
        {"INSERT #hf EXEC sp_helpfile SELECT rtrim(name), fileid, filegroup, usage FROM #hf ORDER BY fileid",
         "Fixture|1|PRIMARY|data only/Fixture_log|2|NULL|log only"},
        {"CREATE TABLE su_t (a int NOT NULL PRIMARY KEY, b varchar(100) NULL)", ""},
        {"INSERT su_t VALUES (1, 'x') INSERT su_t VALUES (2, 'y') INSERT su_t VALUES (3, 'z')", ""},
        {"CREATE TABLE #su (name sysname, rows char(11), reserved varchar(18), data varchar(18), "
         "index_size varchar(18), unused varchar(18))",
         ""},
        {"INSERT #su EXEC sp_spaceused 'su_t' SELECT name, rtrim(rows), right(reserved, 3), right(data, 3) FROM #su",
         "su_t|3| KB| KB"},
        {"SELECT count(*) FROM #su WHERE cast(left(reserved, len(reserved) - 3) AS int) = "
         "cast(left(data, len(data) - 3) AS int) + cast(left(index_size, len(index_size) - 3) AS int) + "
         "cast(left(unused, len(unused) - 3) AS int)",
         "1"},
        {"EXEC sp_spaceused 'su_nosuch'", "15009,16,1:1:The object 'su_nosuch' does not exist in database 'Fixture'."},
        {"DROP TABLE su_t", ""},
    });
    const dbclient::BatchResult whole = run(QStringLiteral("EXEC sp_spaceused"));
    ASSERT_NE(whole.firstRecordset(), nullptr);
    EXPECT_TRUE(rowTexts(*whole.firstRecordset()).front().startsWith(QStringLiteral("Fixture|")));
}

// sp_configure lists the settings the server works by; a change it would not follow is refused by name.
TEST_F(SystemProcedures, ConfigurationOptions)
{
    check({
        {"EXEC sp_configure 'nested'", "nested triggers|0|1|1|1"},
        {"EXEC sp_configure 'allow updates', 0", ""},
        {"EXEC sp_configure 'allow updates', 1",
         "40000,16,1:1:'sp_configure 'allow updates', 1' is not supported by the embedded server."},
        {"EXEC sp_configure 'remote'", "15124,16,1:1:The configuration option 'remote' is not unique."},
        {"EXEC sp_configure 'max server memory'",
         "15123,16,1:1:The configuration option 'max server memory' does not exist, or it may be an advanced "
         "option."},
        {"CREATE TABLE #cfg (name nvarchar(70), minimum int, maximum int, config_value int, run_value int) "
         "INSERT #cfg EXEC sp_configure SELECT count(*) FROM #cfg WHERE name = 'show advanced options'",
         "1"},
    });
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const dbclient::BatchResult denied = joe->executeBatch(QStringLiteral("EXEC sp_configure 'allow updates', 0"));
    ASSERT_TRUE(denied.hasError());
    EXPECT_EQ(denied.firstError()->number, 15247);
}

// RECONFIGURE installs nothing (sp_configure takes only the values in use), by serveradmin, outside a
// transaction.
TEST_F(SystemProcedures, ReconfigureIsAccepted)
{
    check({
        {"EXEC sp_configure 'allow updates', 0 RECONFIGURE SELECT 1", "1"},
        {"RECONFIGURE WITH OVERRIDE SELECT 2", "2"},
        {"BEGIN TRAN RECONFIGURE", "226,16,1:1:RECONFIGURE statement not allowed within multi-statement transaction."},
        {"RECONFIGURE WITH NOWAIT", "170,15,1:1:Line 1: Incorrect syntax near 'NOWAIT'."},
    });
    run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const dbclient::BatchResult denied = joe->executeBatch(QStringLiteral("RECONFIGURE"));
    ASSERT_TRUE(denied.hasError());
    EXPECT_EQ(denied.firstError()->number, 15247);
}

// A system procedure that fails sets the return status to 1, whatever error ends it; one that
// succeeds to 0.
TEST_F(SystemProcedures, ReturnStatusOfFailures)
{
    const char* const failing[] = {
        "sp_helptext 'nosuch'", "sp_depends 'nosuch'", "sp_helpindex 'nosuch'", "sp_droplogin 'nosuch'",
        "sp_helpuser 'nosuch'", "sp_helpdb 'nosuch'", "sp_rename 'nosuch', 'other'", "sp_password NULL, 'x', 'nosuch'",
        "sp_defaultdb 'nosuch', 'master'", "sp_revokedbaccess 'nosuch'", "sp_spaceused 'nosuch'",
        "sp_configure 'nosuch'", "sp_changeobjectowner 'nosuch', 'dbo'", "sp_addsrvrolemember 'nosuch', 'sysadmin'",
        "sp_changedbowner 'nosuch'",
    };
    for (const char* call : failing) {
        const QString sql = QStringLiteral("DECLARE @r int SET @r = -5 EXEC @r = %1 SELECT @r").arg(QLatin1String(call));
        const dbclient::BatchResult r = run(sql);
        EXPECT_TRUE(r.hasError()) << call;
        const dbclient::Recordset* rs = r.firstRecordset();
        ASSERT_NE(rs, nullptr) << call;
        EXPECT_EQ(rowTexts(*rs), QStringList{"1"}) << call;
    }
    EXPECT_EQ(rows(QStringLiteral("DECLARE @r int SET @r = -5 EXEC @r = sp_configure 'allow updates', 0 SELECT @r")),
              QStringList{"0"});
}

// A module made WITH ENCRYPTION runs as any other, but no path of the server shows its text.
TEST_F(SystemProcedures, EncryptedModulesShowNoText)
{
    for (const char* ddl : {"CREATE PROCEDURE enc_p WITH ENCRYPTION AS SELECT 42 AS secret_answer",
                            "CREATE VIEW enc_v WITH ENCRYPTION AS SELECT 'hidden' AS word",
                            "CREATE PROCEDURE enc_plain AS SELECT 1"})
        ASSERT_FALSE(run(QString::fromUtf8(ddl)).hasError()) << ddl;
    check({
        {"EXEC enc_p", "42"},
        {"SELECT word FROM enc_v", "hidden"},
        {"SELECT count(*) FROM syscomments WHERE id IN (OBJECT_ID('enc_p'), OBJECT_ID('enc_v')) AND encrypted = 1 "
         "AND text IS NULL AND CAST(ctext AS varchar(8000)) NOT LIKE '%secret%' AND CAST(ctext AS varchar(8000)) "
         "NOT LIKE '%hidden%'",
         "2"},
        {"SELECT ROUTINE_DEFINITION FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'enc_p'", "NULL"},
        {"SELECT VIEW_DEFINITION FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = 'enc_v'", "NULL"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('enc_p'), 'IsEncrypted'), OBJECTPROPERTY(OBJECT_ID('enc_v'), 'IsEncrypted'), "
         "OBJECTPROPERTY(OBJECT_ID('enc_plain'), 'IsEncrypted')",
         "1|1|0"},
        {"CREATE TABLE #enc (line nvarchar(255)) INSERT #enc EXEC sp_helptext 'enc_p' SELECT count(*) FROM #enc", "0"},
    });
    const dbclient::BatchResult help = run(QStringLiteral("EXEC sp_helptext 'enc_p'"));
    EXPECT_EQ(help.firstRecordset(), nullptr);
    ASSERT_FALSE(help.items.empty());
    EXPECT_EQ(help.items.front().message.number, 15471);
    EXPECT_EQ(help.items.front().message.text, QStringLiteral("The object comments have been encrypted."));
    // The key the texts are sealed with is no table of the server's.
    const dbclient::BatchResult key = run(QStringLiteral("SELECT * FROM master..tavro_state"));
    ASSERT_TRUE(key.hasError());
    EXPECT_EQ(key.firstError()->number, 208);
    // ALTER without ENCRYPTION keeps the text in the open again.
    ASSERT_FALSE(run(QStringLiteral("ALTER PROCEDURE enc_p AS SELECT 43 AS answer")).hasError());
    check({{"SELECT OBJECTPROPERTY(OBJECT_ID('enc_p'), 'IsEncrypted')", "0"}, {"EXEC enc_p", "43"}});
    EXPECT_TRUE(rows(QStringLiteral("EXEC sp_helptext 'enc_p'")).join(QString()).contains(u"SELECT 43"));
    run(QStringLiteral("DROP PROCEDURE enc_p, enc_plain DROP VIEW enc_v"));
}

// sp_who lists the sessions of the server in this process: the one asking runs, the others wait.
TEST_F(SystemProcedures, SessionsOfTheServer)
{
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const QString me = rows(QStringLiteral("SELECT @@SPID")).value(0);
    const QString other = rowTexts(*joe->executeBatch(QStringLiteral("SELECT @@SPID")).firstRecordset()).value(0);
    auto who = [&](const QString& arg) {
        QStringList found;
        for (const QString& r : rows(QStringLiteral("EXEC sp_who ") + arg)) {
            const QStringList f = r.split(u'|');
            found << f.value(0) + u'|' + f.value(2) + u'|' + f.value(3) + u'|' + f.value(6) + u'|' + f.value(7);
        }
        return found;
    };
    const QString login = rows(QStringLiteral("SELECT SUSER_SNAME()")).value(0);
    EXPECT_EQ(who(me), QStringList{me + QStringLiteral("|runnable|") + login + QStringLiteral("|Fixture|SELECT")});
    EXPECT_EQ(who(QStringLiteral("'joe'")),
              QStringList{other + QStringLiteral("|sleeping|joe|Fixture|AWAITING COMMAND")});
    EXPECT_EQ(who(QStringLiteral("'ACTIVE'")).size(), 1);
    joe.reset();
    EXPECT_TRUE(who(QStringLiteral("'joe'")).isEmpty());
    EXPECT_EQ(error(QStringLiteral("EXEC sp_who 'sp_nosuch'")),
              QStringLiteral("15007:1:The login 'sp_nosuch' does not exist."));
}

// The catalogue procedures a client calls, with the result sets of ODBC's catalogue functions.
TEST_F(SystemProcedures, CatalogueForClients)
{
    check({
        {"CREATE TABLE cp_t (id int IDENTITY NOT NULL CONSTRAINT PK_cp_t PRIMARY KEY, name nvarchar(20) NULL, "
         "amount decimal(9,2) NOT NULL, ts timestamp)",
         ""},
        {"CREATE UNIQUE INDEX ux_cp_name ON cp_t (name DESC)", ""},
        {"CREATE VIEW cp_v AS SELECT id FROM cp_t", ""},
        {"CREATE PROCEDURE cp_p @a int, @b varchar(10) OUTPUT AS SELECT 1", ""},
        {"CREATE FUNCTION cp_f () RETURNS int AS BEGIN RETURN 1 END", ""},
        {"EXEC sp_tables 'cp[_]%'", "Fixture|dbo|cp_t|TABLE|NULL/Fixture|dbo|cp_v|VIEW|NULL"},
        {"EXEC sp_tables @table_name = 'cp%', @table_owner = 'dbo', @table_type = '''VIEW'''",
         "Fixture|dbo|cp_v|VIEW|NULL"},
        // ODBC's enumerations of catalogs, owners and table types.
        {"CREATE TABLE #tb (q sysname NULL, o sysname NULL, n sysname NULL, t varchar(32) NULL, r varchar(254) NULL) "
         "INSERT #tb EXEC sp_tables @table_qualifier = '%', @table_owner = '', @table_name = '' "
         "SELECT count(*) FROM #tb WHERE q IN ('master', 'Fixture') AND o IS NULL AND n IS NULL",
         "2"},
        {"DELETE #tb INSERT #tb EXEC sp_tables '', '%', '' SELECT count(*) FROM #tb WHERE o = 'dbo' AND q IS NULL",
         "1"},
        {"EXEC sp_tables '', '', '', '%'",
         "NULL|NULL|NULL|SYSTEM TABLE|NULL/NULL|NULL|NULL|TABLE|NULL/NULL|NULL|NULL|VIEW|NULL"},
        {"EXEC sp_columns 'cp_t'",
         "Fixture|dbo|cp_t|id|4|int identity|10|4|0|10|0|NULL|NULL|4|NULL|NULL|1|NO|56/"
         "Fixture|dbo|cp_t|name|-9|nvarchar|20|40|NULL|NULL|1|NULL|NULL|-9|NULL|40|2|YES|39/"
         "Fixture|dbo|cp_t|amount|3|decimal|9|11|2|10|0|NULL|NULL|3|NULL|NULL|3|NO|55/"
         "Fixture|dbo|cp_t|ts|-2|timestamp|8|8|NULL|NULL|0|NULL|NULL|-2|NULL|8|4|NO|45"},
        {"EXEC sp_columns 'cp_t', @column_name = 'am%'",
         "Fixture|dbo|cp_t|amount|3|decimal|9|11|2|10|0|NULL|NULL|3|NULL|NULL|3|NO|55"},
        {"EXEC sp_stored_procedures 'cp[_]%'", "Fixture|dbo|cp_f;1|-1|-1|-1|NULL|2/Fixture|dbo|cp_p;1|-1|-1|-1|NULL|2"},
        {"EXEC sp_sproc_columns 'cp_p'",
         "Fixture|dbo|cp_p;1|@RETURN_VALUE|5|4|int|10|4|0|10|0|NULL|NULL|4|NULL|NULL|0|NO|56/"
         "Fixture|dbo|cp_p;1|@a|1|4|int|10|4|0|10|1|NULL|NULL|4|NULL|NULL|1|YES|38/"
         "Fixture|dbo|cp_p;1|@b|2|12|varchar|10|10|NULL|NULL|1|NULL|NULL|12|NULL|10|2|YES|39"},
        {"EXEC sp_statistics 'cp_t'",
         "Fixture|dbo|cp_t|NULL|NULL|NULL|0|NULL|NULL|NULL|0|NULL|NULL/"
         "Fixture|dbo|cp_t|0|cp_t|PK_cp_t|1|1|id|A|NULL|NULL|NULL/"
         "Fixture|dbo|cp_t|0|cp_t|ux_cp_name|3|1|name|D|NULL|NULL|NULL"},
        // With @accuracy 'E' the pages are counted and every row has its cardinality.
        {"CREATE TABLE #st (q sysname, o sysname, t sysname, nu smallint, iq sysname NULL, i sysname NULL, "
         "ty smallint, s smallint NULL, c sysname NULL, co char(1) NULL, ca int NULL, p int NULL, f varchar(128) NULL) "
         "INSERT #st EXEC sp_statistics 'cp_t', @accuracy = 'E' SELECT count(*) FROM #st WHERE ca = 0 AND p > 0",
         "3"},
        {"EXEC sp_special_columns 'cp_t'", "0|id|4|int|10|4|0|1"},
        {"EXEC sp_special_columns 'cp_t', @col_type = 'V'", "NULL|ts|-2|timestamp|8|8|NULL|1"},
        {"CREATE TABLE #db (n sysname, s int, r varchar(254)) INSERT #db EXEC sp_databases "
         "SELECT count(*) FROM #db WHERE n IN ('master', 'Fixture') AND s > 0",
         "2"},
        {"EXEC sp_server_info 16", "16|IDENTIFIER_CASE|MIXED"},
        {"CREATE TABLE #si (id int, name varchar(60), value varchar(255)) INSERT #si EXEC sp_server_info "
         "SELECT value FROM #si WHERE name IN ('DBMS_VER', 'SYS_SPROC_VERSION') ORDER BY id",
         "Kolmstead Embedded Server 8.00.2039 (SQL Server 2000 compatible)/8.00.2039"},
        {"GRANT SELECT ON cp_v TO joe", ""},
    });
    // A user sees what it has a right on.
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const dbclient::BatchResult r = joe->executeBatch(QStringLiteral("EXEC sp_tables 'cp%'"));
    ASSERT_NE(r.firstRecordset(), nullptr);
    EXPECT_EQ(rowTexts(*r.firstRecordset()), QStringList{"Fixture|dbo|cp_v|VIEW|NULL"});
    run(QStringLiteral("DROP FUNCTION cp_f DROP PROCEDURE cp_p DROP VIEW cp_v DROP TABLE cp_t"));
}

// sp_help's row sets by kind of object: a module's parameters, a view's sets as a table's without filegroup
// and constraints, and with no name the user-defined types after the objects.
TEST_F(SystemProcedures, HelpSetsByKindOfObject)
{
    for (const char* ddl : {"CREATE TABLE hs_t (id int NOT NULL)", "CREATE VIEW hs_v AS SELECT id FROM hs_t",
                            "CREATE PROCEDURE hs_p @a int, @b varchar(10) OUTPUT AS SELECT 1",
                            "CREATE FUNCTION hs_f (@x decimal(9,2)) RETURNS int AS BEGIN RETURN 1 END",
                            "CREATE PROCEDURE hs_none AS SELECT 1", "EXEC sp_addtype hs_code, 'varchar(4)', 'NOT NULL'"})
        ASSERT_FALSE(run(QString::fromUtf8(ddl)).hasError()) << ddl;
    // The row sets after the first, each as its rows joined by "/", and the messages' numbers.
    auto sets = [&](const QString& sql) {
        QStringList out;
        bool first = true;
        for (const dbclient::ResultItem& i : run(sql).items) {
            if (i.kind == dbclient::ResultItem::Kind::Rows && !std::exchange(first, false))
                out << rowTexts(i.rows).join(u'/');
            else if (i.kind == dbclient::ResultItem::Kind::Message)
                out << u'#' + QString::number(i.message.number);
        }
        return out.join(QStringLiteral(" ; "));
    };
    EXPECT_EQ(sets(QStringLiteral("EXEC sp_help 'hs_p'")),
              QStringLiteral("@a|int|4|10|0|1|NULL/@b|varchar|10|10|NULL|2|SQL_Latin1_General_CP1_CI_AS"));
    EXPECT_EQ(sets(QStringLiteral("EXEC sp_help 'hs_f'")), QStringLiteral("|int|4|10|0|0|NULL/@x|decimal|5|9|2|1|NULL"));
    EXPECT_EQ(sets(QStringLiteral("EXEC sp_help 'hs_none'")), QString());
    // A view's int column: precision 10, NOT NULL over a NOT NULL column ("sp_help").
    EXPECT_EQ(sets(QStringLiteral("EXEC sp_help 'hs_v'")),
              QStringLiteral("id|int|no|4|10   |0    |no|(n/a)|(n/a)|NULL ; No identity column defined.|NULL|NULL|NULL ; "
                             "No rowguidcol column defined. ; #15472 ; #0"));
    const QString all = sets(QStringLiteral("EXEC sp_help"));
    EXPECT_TRUE(all.endsWith(QStringLiteral("hs_code|varchar|4|4|NULL|no|none|none|SQL_Latin1_General_CP1_CI_AS")))
        << all.toStdString();
    run(QStringLiteral("DROP VIEW hs_v DROP TABLE hs_t DROP PROCEDURE hs_p, hs_none DROP FUNCTION hs_f "
                       "EXEC sp_droptype hs_code"));
}

// tempdb is a database of its own name and id; database..sp_name runs there, as after USE.
TEST_F(SystemProcedures, TempdbByNameAndId)
{
    check({
        {"SELECT DB_ID('tempdb'), DB_NAME(2), DB_ID('TEMPDB')", "2|tempdb|2"},
        {"EXEC tempdb..sp_help '#nosuch'", "15009,16,1:1:The object '#nosuch' does not exist in database 'tempdb'."},
        {"EXEC master..sp_helptext 'sp_nosuch'",
         "15009,16,1:1:The object 'sp_nosuch' does not exist in database 'Fixture'."},
        {"EXEC nosuchdb..sp_help", "911,16,1:1:Could not locate entry in sysdatabases for database 'nosuchdb'. No "
                                   "entry found with that name. Make sure that the name is entered correctly."},
        {"SELECT DB_NAME()", "Fixture"},
    });
    const QStringList help = rows(QStringLiteral("CREATE TABLE #hs (a int) EXEC tempdb..sp_help '#hs'"));
    ASSERT_EQ(help.size(), 1);
    EXPECT_TRUE(help.front().startsWith(QStringLiteral("#hs"))) << help.front().toStdString();
    EXPECT_TRUE(help.front().contains(QStringLiteral("|dbo|user table|"))) << help.front().toStdString();
}

// Statements and built-ins of the time: role membership, SETUSER, IDENTITY() of SELECT INTO; those the
// server does not have are refused by name.
TEST_F(SystemProcedures, MembershipSetuserAndIdentityFunction)
{
    check({
        {"SELECT IS_MEMBER('db_owner'), IS_MEMBER('public'), IS_MEMBER('Readers'), IS_MEMBER('nosuch')", "1|1|0|NULL"},
        {"SELECT IS_SRVROLEMEMBER('sysadmin'), IS_SRVROLEMEMBER('dbcreator', 'joe'), IS_SRVROLEMEMBER('nosuch'), "
         "IS_SRVROLEMEMBER('sysadmin', 'sp_nosuchlogin')",
         "1|0|NULL|NULL"},
        {"SETUSER 'joe'", ""},
        {"SELECT USER_NAME(), IS_MEMBER('Readers'), IS_MEMBER('db_owner')", "joe|1|0"},
        {"SETUSER", ""},
        {"SELECT USER_NAME()", "dbo"},
        {"SETUSER 'sp_nosuch'", "15008,16,1:1:User 'sp_nosuch' does not exist in the current database."},
        {"SETUSER 'joe' USE Fixture SELECT USER_NAME()", "dbo"},
        // IDENTITY() numbers the rows of a new table, which goes on from them.
        {"CREATE TABLE id_src (name varchar(10)) INSERT id_src VALUES ('a') INSERT id_src VALUES ('b')", ""},
        {"SELECT IDENTITY(int, 100, 10) AS id, * INTO #id_new FROM id_src ORDER BY name", ""},
        {"INSERT #id_new (name) VALUES ('c') SELECT id, name FROM #id_new ORDER BY id", "100|a/110|b/120|c"},
        {"SELECT name, IDENTITY(smallint) AS n INTO #id_two FROM id_src ORDER BY name DESC "
         "INSERT #id_two (name) VALUES ('c') SELECT n, name FROM #id_two ORDER BY n",
         "1|b/2|a/3|c"},
        {"SELECT IDENTITY(int, 1, 1) AS id FROM id_src",
         "177,15,1:1:The IDENTITY function can only be used when the SELECT statement has an INTO clause."},
        {"DROP TABLE id_src", ""},
        // What the server does not have is named.
        {"SELECT TEXTPTR(notes) FROM Customers", "40000,16,1:1:'TEXTPTR' is not supported by the embedded server."},
        {"DECLARE @p varbinary(16) READTEXT Customers.notes @p 0 10",
         "40000,16,1:1:'READTEXT' is not supported by the embedded server."},
        {"DECLARE @p varbinary(16) UPDATETEXT Customers.notes @p 0 NULL 'x'",
         "40000,16,1:1:'UPDATETEXT' is not supported by the embedded server."},
        {"DECLARE @p varbinary(16) WRITETEXT Customers.notes @p 'x'",
         "40000,16,1:1:'WRITETEXT' is not supported by the embedded server."},
        {"CREATE PROCEDURE np_p;2 AS SELECT 1",
         "40000,16,1:1:'numbered procedures' is not supported by the embedded server."},
        {"CREATE PROCEDURE np_q AS EXEC np_p;2", ""},
        {"EXEC np_q", "40000,16,1:1:'numbered procedures' is not supported by the embedded server."},
        {"CREATE PROCEDURE np_r AS SELECT 7", ""},
        {"EXEC np_r;1", "7"},
        {"DROP PROCEDURE np_q, np_r", ""},
    });
    // Only a sysadmin or the database's owner acts as another user.
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const dbclient::BatchResult denied = joe->executeBatch(QStringLiteral("SETUSER 'dbo'"));
    ASSERT_TRUE(denied.hasError());
    EXPECT_EQ(denied.firstError()->number, 15247);
}

} // namespace dbserver::test
