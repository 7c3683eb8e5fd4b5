// What install scripts of the time run besides tables and procedures: grants to
// dbo, table and database options, the version number, the system tables'
// grants, and rules and defaults bound to columns and user-defined types.
// Each table: statements run in turn, each with the rows of its first row set
// ("a|b", rows joined by "/") or its first error ("number:line:text").

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

struct Step {
    const char* sql;
    const char* expected;
};

} // namespace

class RulesAndOptions : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        run(QStringLiteral("IF OBJECT_ID('ro_t') IS NOT NULL DROP TABLE ro_t\n"
                           "IF OBJECT_ID('ro_p') IS NOT NULL DROP PROC ro_p"));
    }
    void steps(const std::vector<Step>& list)
    {
        for (const Step& s : list)
            EXPECT_EQ(outcomeOf(QString::fromUtf8(s.sql)), QString::fromUtf8(s.expected)) << s.sql;
    }
};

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
    steps({
        {"SELECT @@MICROSOFTVERSION, @@MICROSOFTVERSION / 0x01000000, @@MICROSOFTVERSION & 0xffff",
         "134219767|8|2039"},
        {"EXEC sp_helprotect 'sysobjects'", "dbo|sysobjects|public|dbo|Grant     |Select|(All+New)"},
    });
    // A new database has no grants of its own, only those on its system tables.
    ASSERT_EQ(error(QStringLiteral("IF DB_ID('ro_fresh') IS NOT NULL DROP DATABASE ro_fresh\nCREATE DATABASE ro_fresh")),
              QString());
    auto fresh = open(QStringLiteral("ro_fresh"));
    const auto r = fresh->executeBatch(QStringLiteral("EXEC sp_helprotect"));
    ASSERT_EQ(r.firstError(), nullptr);
    ASSERT_NE(r.firstRecordset(), nullptr);
    const QStringList got = rowTexts(*r.firstRecordset());
    EXPECT_TRUE(got.contains(QStringLiteral("dbo|syscolumns|public|dbo|Grant     |Select|(All+New)")));
    for (const QString& row : got)
        EXPECT_TRUE(row.contains(QStringLiteral("|public|dbo|Grant     |Select|(All+New)"))) << row.toStdString();
    fresh.reset();
    EXPECT_EQ(error(QStringLiteral("DROP DATABASE ro_fresh")), QString());
}

} // namespace dbserver::test
