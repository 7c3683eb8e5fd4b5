// What install scripts of the time run besides tables and procedures: grants to
// dbo, table and database options, the version number, the system tables'
// grants, and rules and defaults bound to columns and user-defined types.
// Each table: statements run in turn, each with the rows of its first row set
// ("a|b", rows joined by "/") or its first error ("number:line:text").

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// One statement of a table and the outcome outcomeOf must give for it. Both members are UTF-8
// literals, turned into QString only when compared.
struct Step {
    const char* sql;
    const char* expected;
};

} // namespace

// Each test works on its own connection to the 'Fixture' database and assumes none of the objects
// it creates is already there.
class RulesAndOptions : public EngineTest {
protected:
    // Tables are dropped before rules and defaults because a rule or default still bound to a
    // column cannot be dropped (error 3716 in the tests below). With that order, leftovers from an
    // aborted run are cleared too.
    void SetUp() override
    {
        EngineTest::SetUp();
        // Every drop is guarded by an existence test, so a clean database raises no error. The
        // results of run are not checked here.
        for (const char* t : {"ro_t", "ro_u", "ro_v"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP TABLE %1").arg(QLatin1String(t)));
        run(QStringLiteral("IF OBJECT_ID('ro_p') IS NOT NULL DROP PROC ro_p"));
        for (const char* r : {"ro_range", "ro_code", "ro_pctrule"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP RULE %1").arg(QLatin1String(r)));
        run(QStringLiteral("IF OBJECT_ID('ro_zero') IS NOT NULL DROP DEFAULT ro_zero"));
        // A user-defined type is not found by OBJECT_ID, so its existence is read from systypes,
        // and it is dropped through sp_droptype rather than a DROP statement.
        run(QStringLiteral("IF EXISTS (SELECT * FROM systypes WHERE name = 'ro_pct') EXEC sp_droptype 'ro_pct'"));
    }
    // The informational messages of a batch, joined by "/".
    QString messages(const QString& sql)
    {
        // Only Message items are gathered, and row sets are skipped. Errors get their number and a
        // colon in front, while other messages give their bare text, as the expected strings below
        // show.
        QStringList out;
        for (const dbclient::ResultItem& i : run(sql).items)
            if (i.kind == dbclient::ResultItem::Kind::Message)
                out << (i.message.isError() ? QString::number(i.message.number) + u':' : QString()) + i.message.text;
        return out.join(u'/');
    }
    // The statements run in order against the same database, so each one sees what the earlier
    // ones created. A mismatch does not stop the later steps, and the SQL text is streamed onto
    // the failure to name the step.
    void steps(const std::vector<Step>& list)
    {
        for (const Step& s : list)
            EXPECT_EQ(outcomeOf(QString::fromUtf8(s.sql)), QString::fromUtf8(s.expected)) << s.sql;
    }
};

// The owner's grant and DENY are both stored in sysprotects, yet EXEC still returns 7 after the
// DENY. REVOKE removes the row, leaving a count of 0. The GRANT is built with QUOTENAME(USER) so
// it targets the connected user, which the uid of 1 and the 'dbo' grantee show to be dbo.
TEST_F(RulesAndOptions, GrantsToDboAreRecordedAndTakeNoRightAway)
{
    steps({
        {"CREATE PROC ro_p AS SELECT 7", ""},
        {"EXEC ('GRANT EXECUTE ON ro_p TO ' + QUOTENAME(USER))", ""},
        {"SELECT uid, action, protecttype, grantor FROM sysprotects WHERE id = OBJECT_ID('ro_p')", "1|224|205|1"},
        {"EXEC sp_helprotect 'ro_p'", "dbo|ro_p|dbo|dbo|Grant     |Execute|."},
        // The owner cannot be kept from what it owns.
        {"DENY EXECUTE ON ro_p TO dbo", ""},
        {"SELECT protecttype FROM sysprotects WHERE id = OBJECT_ID('ro_p') AND uid = 1", "206"},
        {"EXEC ro_p", "7"},
        {"REVOKE EXECUTE ON ro_p FROM dbo", ""},
        {"SELECT count(*) FROM sysprotects WHERE id = OBJECT_ID('ro_p')", "0"},
        {"GRANT CREATE TABLE TO dbo", ""},
        {"REVOKE CREATE TABLE FROM dbo", ""},
        {"GRANT SELECT ON sysobjects TO INFORMATION_SCHEMA",
         "4618:1:You cannot perform this operation for the user 'INFORMATION_SCHEMA'."},
    });
}

// 'ON' turns text in row on with a limit of 256, a number sets the limit itself (1000), and 'off'
// brings it back to 0. Option names match without regard to case, and the table may be named with
// its schema. A system table reads NULL rather than 0. A limit of 10 is refused with the same
// 15600 as a misspelled option.
TEST_F(RulesAndOptions, TableOptionsAreKeptAndReadBack)
{
    steps({
        {"CREATE TABLE ro_t (a int, b text)", ""},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableTextInRowLimit'), OBJECTPROPERTY(OBJECT_ID('ro_t'), "
         "'TableIsPinned'), OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableLockOnBulkLoad')",
         "0|0|0"},
        {"EXEC sp_tableoption 'ro_t', 'text in row', 'ON'", ""},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableTextInRowLimit')", "256"},
        {"EXEC sp_tableoption N'dbo.ro_t', 'text in row', '1000'", ""},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableTextInRowLimit')", "1000"},
        {"EXEC sp_tableoption 'ro_t', 'TEXT IN ROW', 'off'", ""},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableTextInRowLimit')", "0"},
        {"EXEC sp_tableoption 'ro_t', 'pintable', 'true'", ""},
        {"EXEC sp_tableoption 'ro_t', 'table lock on bulk load', 'on'", ""},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableIsPinned'), OBJECTPROPERTY(OBJECT_ID('ro_t'), "
         "'TableLockOnBulkLoad')",
         "1|1"},
        {"EXEC sp_tableoption 'ro_t', 'pintable', 'false'", ""},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ro_t'), 'TableIsPinned')", "0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('sysobjects'), 'TableIsPinned')", "NULL"},
        {"EXEC sp_tableoption 'ro_none', 'pintable', 'true'",
         "15009:1:The object 'ro_none' does not exist in database 'Fixture'."},
        {"EXEC sp_tableoption 'ro_t', 'text in rows', 'on'",
         "15600:1:An invalid parameter or option was specified for procedure 'sp_tableoption'."},
        {"EXEC sp_tableoption 'ro_t', 'text in row', '10'",
         "15600:1:An invalid parameter or option was specified for procedure 'sp_tableoption'."},
    });
}

// An option is found by any part of its name, in any case. 'bulkcopy' finds 'select into/bulkcopy'
// and 'TORN PAGE' finds 'torn page detection'. 'null' appears in more than one option name, so it
// is refused as not unique rather than taking the first match.
TEST_F(RulesAndOptions, DatabaseOptionsByAnyPartOfTheirName)
{
    steps({
        {"EXEC sp_dboption 'Fixture', 'bulkcopy'", "select into/bulkcopy|OFF"},
        {"EXEC sp_dboption 'Fixture', 'TORN PAGE'", "torn page detection|ON"},
        {"EXEC sp_dboption 'Fixture', 'ANSI nulls'", "ANSI nulls|OFF"},
        {"EXEC sp_dboption 'Fixture', 'null'", "15242:1:Database option 'null' is not unique."},
        {"EXEC sp_dboption 'Fixture', 'nosuch'",
         "15011:1:Database option 'nosuch' does not exist. Specify a valid database option."},
    });
}

TEST_F(RulesAndOptions, VersionNumberAndTheSystemTablesGrants)
{
    // The same number is read three ways. 134219767 / 0x01000000 is 8 and 134219767 & 0xffff is
    // 2039, so the expected columns agree with one another.
    steps({
        {"SELECT @@MICROSOFTVERSION, @@MICROSOFTVERSION / 0x01000000, @@MICROSOFTVERSION & 0xffff",
         "134219767|8|2039"},
        {"EXEC sp_helprotect 'sysobjects'", "dbo|sysobjects|public|dbo|Grant     |Select|(All+New)"},
    });
    // A new database has no grants of its own, only those on its system tables.
    ASSERT_EQ(error(QStringLiteral("IF DB_ID('ro_fresh') IS NOT NULL DROP DATABASE ro_fresh\nCREATE DATABASE ro_fresh")),
              QString());
    // The new database is opened on a connection of its own. sp_helprotect with no argument then
    // lists every grant in it.
    auto fresh = open(QStringLiteral("ro_fresh"));
    const auto r = fresh->executeBatch(QStringLiteral("EXEC sp_helprotect"));
    ASSERT_EQ(r.firstError(), nullptr);
    ASSERT_NE(r.firstRecordset(), nullptr);
    const QStringList got = rowTexts(*r.firstRecordset());
    // One known system table is checked by name. The loop then requires every row to be a public
    // Select grant by dbo, so any other grant in a fresh database fails the test.
    EXPECT_TRUE(got.contains(QStringLiteral("dbo|syscolumns|public|dbo|Grant     |Select|(All+New)")));
    for (const QString& row : got)
        EXPECT_TRUE(row.contains(QStringLiteral("|public|dbo|Grant     |Select|(All+New)"))) << row.toStdString();
    // The connection into ro_fresh is released before the fixture's own connection drops it.
    fresh.reset();
    EXPECT_EQ(error(QStringLiteral("DROP DATABASE ro_fresh")), QString());
}

// A NULL passes both rules, and rejected rows never reach the table. Of ids 1 to 5 only 3, 5 and 1
// remain, and 1 becomes 10. The UPDATE of id alone passes because v keeps 1500, while 20000 fails
// since the range stops below it. sp_helptext returns one row per source line, each keeping its
// CRLF.
TEST_F(RulesAndOptions, RulesBoundToColumnsRefuseValuesOutsideThem)
{
    // The same error is expected from an INSERT and an UPDATE on column v, so the text is kept
    // once.
    const char* conflictV = "513:1:A column insert or update conflicts with a rule imposed by a previous CREATE RULE "
                            "statement. The statement was terminated. The conflict occurred in database 'Fixture', "
                            "table 'ro_t', column 'v'.";
    steps({
        {"CREATE RULE ro_range AS @value >= 1000 AND @value < 20000", ""},
        {"CREATE RULE dbo.ro_code\r\nAS\r\n@c IN ('AA', 'BB') OR @c LIKE 'Z%'", ""},
        {"CREATE TABLE ro_t (id int NULL, v int NULL, code char(2) NULL)", ""},
        {"EXEC sp_bindrule 'ro_range', 'ro_t.v'", ""},
        {"EXEC sp_bindrule @rulename = 'ro_code', @objname = 'dbo.ro_t.code'", ""},
        {"INSERT ro_t (id, v, code) VALUES (1, 1500, 'AA')", ""},
        {"INSERT ro_t (id, v) VALUES (2, 5)", conflictV},
        {"INSERT ro_t (id, v) VALUES (3, NULL)", ""},
        {"INSERT ro_t (id, code) VALUES (4, 'CC')",
         "513:1:A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The "
         "statement was terminated. The conflict occurred in database 'Fixture', table 'ro_t', column 'code'."},
        {"INSERT ro_t (id, code) VALUES (5, 'ZQ')", ""},
        {"UPDATE ro_t SET v = 20000 WHERE id = 1", conflictV},
        {"UPDATE ro_t SET id = 10 WHERE id = 1", ""},
        {"SELECT id, v, code FROM ro_t ORDER BY id", "3|NULL|NULL/5|NULL|ZQ/10|1500|AA"},
        // The catalogue.
        {"SELECT rtrim(xtype), OBJECTPROPERTY(id, 'IsRule'), OBJECTPROPERTY(id, 'IsConstraint'), parent_obj FROM "
         "sysobjects WHERE name = 'ro_range'",
         "R|1|0|0"},
        {"SELECT name, OBJECT_NAME(domain) FROM syscolumns WHERE id = OBJECT_ID('ro_t') AND domain <> 0 ORDER BY colid",
         "v|ro_range/code|ro_code"},
        {"EXEC sp_helptext 'ro_code'", "CREATE RULE dbo.ro_code\r\n/AS\r\n/@c IN ('AA', 'BB') OR @c LIKE 'Z%'"},
        // Dropped only when no column has it.
        {"DROP RULE ro_range",
         "3716:1:The rule 'ro_range' cannot be dropped because it is bound to one or more column."},
        {"EXEC sp_unbindrule 'ro_t.v'", ""},
        {"INSERT ro_t (id, v) VALUES (6, 5)", ""},
        {"DROP RULE ro_range", ""},
        {"DROP RULE ro_range",
         "3701:1:Cannot drop the rule 'ro_range', because it does not exist in the system catalog."},
        {"EXEC sp_bindrule 'ro_range', 'ro_t.v'", "15017:1:The rule 'ro_range' does not exist."},
        {"EXEC sp_bindrule 'ro_code', 'ro_t.nosuch'",
         "15104:1:You do not own a table named 'ro_t' that has a column named 'nosuch'."},
        {"EXEC sp_bindrule 'ro_code', 'nosuchtype'",
         "15148:1:The data type or table name given does not exist or you do not have permission."},
        {"SELECT 1\nCREATE RULE ro_late AS @v > 0",
         "111:2:'CREATE RULE' must be the first statement in a query batch."},
    });
    // These are checked through messages because sp_unbindrule and sp_bindrule return no rows,
    // only informational text. The pair leaves ro_code bound to code again.
    EXPECT_EQ(messages(QStringLiteral("EXEC sp_unbindrule 'ro_t.code'")), QStringLiteral("Rule unbound from table column."));
    EXPECT_EQ(messages(QStringLiteral("EXEC sp_bindrule 'ro_code', 'ro_t.code'")), QStringLiteral("Rule bound to table column."));
}

// The bound default fills v only when v is left out. An explicit NULL stays NULL, and DEFAULT
// VALUES yields an id of NULL, which sorts first. The bound default is a 'D' object with IsDefault
// set and no parent, while the constraint reads the other way round. Dropping column v releases
// ro_zero, so the second DROP DEFAULT succeeds.
TEST_F(RulesAndOptions, DefaultsBoundToColumnsFillThemOnInsert)
{
    steps({
        {"CREATE DEFAULT ro_zero AS 0", ""},
        {"CREATE TABLE ro_t (id int NULL, v int NULL, w int NULL CONSTRAINT DF_ro_t_w DEFAULT (7))", ""},
        {"EXEC sp_bindefault 'ro_zero', 'ro_t.v'", ""},
        {"INSERT ro_t (id) VALUES (1)\nINSERT ro_t DEFAULT VALUES\nINSERT ro_t (id, v) VALUES (3, NULL)\n"
         "SELECT id, v, w FROM ro_t ORDER BY id",
         "NULL|0|7/1|0|7/3|NULL|7"},
        {"SELECT rtrim(o.xtype), OBJECTPROPERTY(o.id, 'IsDefault'), OBJECTPROPERTY(o.id, 'IsDefaultCnst'), o.parent_obj "
         "FROM syscolumns c JOIN sysobjects o ON o.id = c.cdefault WHERE c.id = OBJECT_ID('ro_t') AND c.name = 'v'",
         "D|1|0|0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('DF_ro_t_w'), 'IsDefault'), OBJECTPROPERTY(OBJECT_ID('DF_ro_t_w'), "
         "'IsDefaultCnst')",
         "0|1"},
        {"EXEC sp_helptext 'ro_zero'", "CREATE DEFAULT ro_zero AS 0"},
        {"DROP DEFAULT ro_zero",
         "3716:1:The default 'ro_zero' cannot be dropped because it is bound to one or more column."},
        {"DROP DEFAULT DF_ro_t_w",
         "3717:1:Cannot drop a default constraint by DROP DEFAULT statement. Use ALTER TABLE to drop a constraint "
         "default."},
        {"EXEC sp_bindefault 'ro_zero', 'ro_t.w'", "1781:1:Column already has a DEFAULT bound to it."},
        {"EXEC sp_bindefault 'nosuch', 'ro_t.w'", "15016:1:The default 'nosuch' does not exist."},
        // A bound default does not hold its column.
        {"ALTER TABLE ro_t DROP COLUMN v", ""},
        {"DROP DEFAULT ro_zero", ""},
        {"CREATE DEFAULT ro_bad AS id", "128:1:The name 'id' is not permitted in this context. Only constants, "
                                        "expressions, or variables allowed here. Column names are not permitted."},
    });
}

TEST_F(RulesAndOptions, RulesAndDefaultsBoundToUserTypes)
{
    // ASSERT stops the test here, since every later step needs the ro_pct type.
    ASSERT_EQ(error(QStringLiteral("EXEC sp_addtype ro_pct, 'int', 'NULL'")), QString());
    // Binding the rule to the type reaches the existing column ro_u.a, so 101 is refused. The
    // 'futureonly' default skips that column, which stays NULL, but reaches ro_v.b, created
    // afterwards, which gets 0. A variable of the type is not checked against the rule, so 500 is
    // kept.
    steps({
        {"CREATE TABLE ro_u (a ro_pct, n int NULL)", ""},
        {"CREATE RULE ro_pctrule AS @p BETWEEN 0 AND 100", ""},
        {"CREATE DEFAULT ro_zero AS 0", ""},
        {"EXEC sp_bindrule 'ro_pctrule', 'ro_pct'", ""},
        {"EXEC sp_bindefault 'ro_zero', 'ro_pct', 'futureonly'", ""},
        {"SELECT OBJECT_NAME(domain), OBJECT_NAME(tdefault) FROM systypes WHERE name = 'ro_pct'", "ro_pctrule|ro_zero"},
        // The existing column took the rule; the default only goes to columns made from now on.
        {"INSERT ro_u (a) VALUES (101)",
         "513:1:A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The "
         "statement was terminated. The conflict occurred in database 'Fixture', table 'ro_u', column 'a'."},
        {"INSERT ro_u (n) VALUES (1)\nSELECT a FROM ro_u", "NULL"},
        {"CREATE TABLE ro_v (b ro_pct, c int NULL)", ""},
        {"SELECT OBJECT_NAME(cdefault), OBJECT_NAME(domain) FROM syscolumns WHERE id = OBJECT_ID('ro_v') AND name = 'b'",
         "ro_zero|ro_pctrule"},
        {"INSERT ro_v (c) VALUES (1)\nSELECT b FROM ro_v", "0"},
        {"UPDATE ro_v SET b = -1",
         "513:1:A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The "
         "statement was terminated. The conflict occurred in database 'Fixture', table 'ro_v', column 'b'."},
        {"DROP RULE ro_pctrule",
         "3716:1:The rule 'ro_pctrule' cannot be dropped because it is bound to one or more column."},
        {"DECLARE @x ro_pct\nSET @x = 500\nSELECT @x", "500"},
    });
    // Unbinding the rule from the type also unbinds it from the columns made of it, which the next
    // steps confirm with domain 0 and the accepted -1.
    EXPECT_EQ(messages(QStringLiteral("EXEC sp_unbindrule 'ro_pct'")),
              QStringLiteral("Rule unbound from data type./Columns of the user data type specified had their rules "
                             "unbound."));
    // With 'futureonly' the type loses its default, but ro_v.b keeps ro_zero, as the following
    // SELECT shows.
    EXPECT_EQ(messages(QStringLiteral("EXEC sp_unbindefault 'ro_pct', 'futureonly'")),
              QStringLiteral("Default unbound from data type."));
    // Once no column holds the rule, DROP RULE succeeds where it gave 3716 before.
    steps({
        {"UPDATE ro_v SET b = -1", ""},
        {"SELECT OBJECT_NAME(cdefault), domain FROM syscolumns WHERE id = OBJECT_ID('ro_v') AND name = 'b'",
         "ro_zero|0"},
        {"DROP RULE ro_pctrule", ""},
    });
    // Without 'futureonly' the binding reports a second message, saying it was also bound to
    // columns of the type.
    EXPECT_EQ(messages(QStringLiteral("EXEC sp_bindefault 'ro_zero', 'ro_pct'")),
              QStringLiteral("Default bound to data type./The new default has been bound to columns(s) of the "
                             "specified user data type."));
}

} // namespace dbserver::test
