// Forms that install scripts of the time use and the server takes: table hints
// without WITH, a column-level key naming its columns, EXEC of a procedure
// named by a variable, derived tables inside a parenthesised join, the
// running-total UPDATE, TOP WITH TIES, ALL/ANY/SOME, GROUP BY ALL, temporary
// procedures, CHECKSUM(*) and CONVERT with a style in a variable. Each case is
// a batch and its outcome: the rows of its first row set ("a|b", rows joined
// by "/") or its first error ("number:line:text").

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

struct Case {
    const char* sql;
    const char* expected;
};

} // namespace

class ScriptForms : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* t : {"sf_T1", "sf_T2", "sf_T3", "sf_K", "sf_Sales"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP TABLE %1").arg(QLatin1String(t)));
        for (const char* p : {"sf_Echo", "sf_Ret"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP PROCEDURE %1").arg(QLatin1String(p)));
        const auto r = run(QStringLiteral(R"(
CREATE TABLE sf_T1 (a int NULL, b varchar(10) NULL)
CREATE INDEX sf_T1_a ON sf_T1 (a)
CREATE TABLE sf_T2 (a int NULL)
INSERT sf_T1 VALUES (1, 'one')
INSERT sf_T1 VALUES (2, 'two')
INSERT sf_T1 VALUES (3, 'three')
INSERT sf_T2 VALUES (2)
INSERT sf_T2 VALUES (4)
CREATE TABLE sf_Sales (id int NOT NULL, amount int NULL, total int NULL, region char(1) NULL)
INSERT sf_Sales VALUES (1, 10, NULL, 'N')
INSERT sf_Sales VALUES (2, 20, NULL, 'S')
INSERT sf_Sales VALUES (3, 20, NULL, 'N')
INSERT sf_Sales VALUES (4, 5, NULL, 'N'))"));
        if (const auto* e = r.firstError())
            FAIL() << e->number << ": " << e->text.toStdString();
        for (const char* proc : {"CREATE PROCEDURE sf_Echo @x int = 7 AS SELECT @x * 2",
                                 "CREATE PROCEDURE sf_Ret @x int AS RETURN @x + 1"}) {
            const auto p = run(QString::fromUtf8(proc));
            if (const auto* e = p.firstError())
                FAIL() << e->number << ": " << e->text.toStdString();
        }
    }
    void cases(const std::vector<Case>& list)
    {
        // An expected text ending in '*' is the start of the outcome.
        for (const Case& c : list) {
            const QString got = outcomeOf(QString::fromUtf8(c.sql));
            QString expected = QString::fromUtf8(c.expected);
            if (expected.endsWith(u'*')) {
                expected.chop(1);
                EXPECT_TRUE(got.startsWith(expected)) << c.sql << "\n  got: " << got.toStdString();
            } else {
                EXPECT_EQ(got, expected) << c.sql;
            }
        }
    }
};

TEST_F(ScriptForms, TableHintsWithoutWith)
{
    cases({
        {"SELECT COUNT(*) FROM sf_T1 u (NOLOCK)", "3"},
        {"SELECT COUNT(*) FROM sf_T1 (NOLOCK)", "3"},
        {"SELECT COUNT(*) FROM sf_T1 AS u (NOLOCK, INDEX(sf_T1_a))", "3"},
        {"SELECT a FROM sf_T1 (INDEX(sf_T1_a)) WHERE a > 1 ORDER BY a", "2/3"},
        {"SELECT a FROM sf_T1 (INDEX = sf_T1_a) WHERE a = 1", "1"},
        {"SELECT t.a FROM sf_T1 t (NOLOCK) JOIN sf_T2 (READUNCOMMITTED) ON sf_T2.a = t.a", "2"},
        {"UPDATE sf_T2 SET a = a FROM sf_T2 (TABLOCKX) WHERE a = 4 SELECT @@ROWCOUNT", "1"},
        {"DELETE sf_T2 FROM sf_T2 x (ROWLOCK) WHERE x.a = 99 SELECT @@ROWCOUNT", "0"},
        // An unknown hint is the server's error.
        {"SELECT COUNT(*) FROM sf_T1 (NOSUCHHINT)", "321:1:NOSUCHHINT is not a recognized table hints option."},
    });
}

TEST_F(ScriptForms, ColumnLevelKeyWithAColumnList)
{
    cases({
        {"CREATE TABLE sf_K (a int NOT NULL CONSTRAINT PK_sf_K PRIMARY KEY CLUSTERED (a, b), b int NOT NULL, "
         "c int NULL UNIQUE NONCLUSTERED (c, a))",
         ""},
        {"INSERT sf_K VALUES (1, 1, 1) INSERT sf_K VALUES (1, 2, 2) INSERT sf_K VALUES (2, 1, 1) "
         "SELECT COUNT(*) FROM sf_K",
         "3"},
        {"INSERT sf_K VALUES (1, 2, 9)",
         "2627:1:Violation of PRIMARY KEY constraint 'PK_sf_K'. Cannot insert duplicate key in object 'sf_K'."},
        {"INSERT sf_K VALUES (5, 5, 1) INSERT sf_K VALUES (1, 9, 1)", "2627:1:Violation of UNIQUE KEY*"},
        {"SELECT c.name FROM sysindexes i JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
         "JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE i.name = 'PK_sf_K' ORDER BY k.keyno",
         "a/b"},
        {"CREATE TABLE sf_T3 (a int NOT NULL PRIMARY KEY (a, z))",
         "1911:1:Column name 'z' does not exist in the target table."},
    });
}

TEST_F(ScriptForms, ExecOfAProcedureNamedByAVariable)
{
    cases({
        {"DECLARE @p sysname SET @p = 'sf_Echo' EXEC @p 4", "8"},
        {"DECLARE @p varchar(50) SET @p = 'dbo.sf_Echo' EXECUTE @p @x = 5", "10"},
        {"DECLARE @p nvarchar(50) SET @p = N'[Fixture].[dbo].[sf_Echo]' EXEC @p", "14"},
        {"DECLARE @p sysname, @r int SET @p = 'sf_Ret' EXEC @r = @p 41 SELECT @r", "42"},
        {"DECLARE @p sysname SET @p = 'sf_Nowhere' EXEC @p",
         "2812:1:Could not find stored procedure 'sf_Nowhere'."},
        {"EXEC @undeclared", "137:1:Must declare the variable '@undeclared'."},
        // The value is a name, not a statement to run.
        {"DECLARE @p varchar(50) SET @p = 'SELECT 1' EXEC @p", "2812:1:Could not find stored procedure 'SELECT 1'."},
    });
}

TEST_F(ScriptForms, DerivedTablesInsideAParenthesisedJoin)
{
    cases({
        {"SELECT COUNT(*) FROM sf_T1, ((SELECT a FROM sf_T1) AS x FULL OUTER JOIN (SELECT a FROM sf_T2) AS y "
         "ON x.a = y.a)",
         "12"},
        {"SELECT x.a, y.a FROM ((SELECT a FROM sf_T1) AS x LEFT JOIN (SELECT a FROM sf_T2) y ON x.a = y.a) "
         "ORDER BY x.a",
         "1|NULL/2|2/3|NULL"},
        {"SELECT x.a FROM (((SELECT a FROM sf_T1) x JOIN sf_T2 z ON z.a = x.a)) WHERE x.a > 1", "2"},
        // Still one query in parentheses.
        {"SELECT COUNT(*) FROM ((SELECT a FROM sf_T1) UNION (SELECT a FROM sf_T2)) AS u", "4"},
        {"SELECT d.a FROM ((SELECT a FROM sf_T2)) d ORDER BY d.a", "2/4"},
    });
}

TEST_F(ScriptForms, NestedDerivedTablesInDoubleParenthesesAreReadOnce)
{
    // Each "((" is tried as a query before it is read: tried again within every try, that would take
    // 2^depth reads (past the nesting limit, beyond any wait).
    for (const auto& [depth, expected] : {std::pair{15, "1"}, std::pair{28, "191:1:Some part of your SQL statement is "
                                                                            "nested too deeply. Rewrite the query or "
                                                                            "break it up into smaller queries."}}) {
        QString sql = QStringLiteral("SELECT 1 AS a");
        for (int i = 0; i < depth; ++i)
            sql = QStringLiteral("SELECT a FROM ((%1)) d%2").arg(sql).arg(i);
        EXPECT_EQ(outcomeOf(sql), QString::fromUtf8(expected)) << depth;
    }
}

TEST_F(ScriptForms, UpdateAssignsVariablesRowByRow)
{
    cases({
        // The running total: the variable goes on from row to row.
        {"DECLARE @t int SET @t = 0 UPDATE sf_Sales SET @t = total = @t + amount "
         "SELECT id, total, @t FROM sf_Sales ORDER BY id",
         "1|10|55/2|30|55/3|50|55/4|55|55"},
        {"DECLARE @n int SET @n = 0 UPDATE sf_Sales SET @n = @n + 1, amount = @n * 100 WHERE region = 'N' "
         "SELECT id, amount, @n FROM sf_Sales ORDER BY id",
         "1|100|3/2|20|3/3|200|3/4|300|3"},
        {"DECLARE @m int UPDATE sf_Sales SET @m = amount WHERE id = 2 SELECT @m, @@ROWCOUNT", "20|1"},
        {"DECLARE @s varchar(20) SET @s = '' UPDATE sf_Sales SET @s = @s + region, total = LEN(@s) SELECT @s, SUM(total) "
         "FROM sf_Sales",
         "NSNN|10"},
        {"UPDATE sf_Sales SET @nowhere = amount", "137:1:Must declare the variable '@nowhere'."},
        // In the order of the clustered index, not of insertion.
        {"CREATE TABLE sf_K (k int NOT NULL PRIMARY KEY CLUSTERED, v int NULL, t int NULL) "
         "INSERT sf_K VALUES (3, 300, 0) INSERT sf_K VALUES (1, 100, 0) INSERT sf_K VALUES (2, 200, 0) "
         "DECLARE @t int SET @t = 0 UPDATE sf_K SET @t = t = @t + v SELECT k, t FROM sf_K ORDER BY k",
         "1|100/2|300/3|600"},
    });
}

TEST_F(ScriptForms, TopWithTies)
{
    cases({
        {"SELECT TOP 2 WITH TIES id FROM sf_Sales ORDER BY amount DESC, id", "2/3"},
        {"SELECT TOP 1 WITH TIES amount, id FROM sf_Sales ORDER BY amount DESC", "20|2/20|3"},
        {"SELECT TOP 2 WITH TIES id, amount AS a FROM sf_Sales ORDER BY a", "4|5/1|10"},
        {"SELECT TOP 3 WITH TIES amount FROM sf_Sales ORDER BY 1", "5/10/20/20"},
        {"SELECT TOP 50 PERCENT WITH TIES id FROM sf_Sales ORDER BY amount DESC", "2/3"},
        {"SELECT TOP 25 PERCENT WITH TIES amount FROM sf_Sales ORDER BY amount DESC", "20/20"},
        {"SELECT TOP 1 WITH TIES region, SUM(amount) FROM sf_Sales GROUP BY region ORDER BY SUM(amount) DESC", "N|35"},
        {"SELECT COUNT(*) FROM (SELECT TOP 1 WITH TIES id FROM sf_Sales ORDER BY region) d", "3"},
        {"SELECT TOP 1 WITH TIES id FROM sf_Sales",
         "1062:1:The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause."},
    });
}

TEST_F(ScriptForms, AllAnySomeComparisons)
{
    cases({
        {"SELECT id FROM sf_Sales WHERE amount >= ALL (SELECT amount FROM sf_Sales) ORDER BY id", "2/3"},
        {"SELECT id FROM sf_Sales WHERE amount > ANY (SELECT amount FROM sf_Sales WHERE region = 'S') ORDER BY id", ""},
        {"SELECT id FROM sf_Sales WHERE amount < SOME (SELECT amount FROM sf_Sales WHERE region = 'S') ORDER BY id",
         "1/4"},
        {"SELECT a FROM sf_T1 WHERE a <> ALL (SELECT a FROM sf_T2) ORDER BY a", "1/3"},
        {"SELECT a FROM sf_T1 WHERE a = ANY (SELECT a FROM sf_T2)", "2"},
        // Correlated, and with text compared without case.
        {"SELECT s.id FROM sf_Sales s WHERE s.amount > ALL (SELECT x.amount FROM sf_Sales x WHERE x.region = s.region "
         "AND x.id <> s.id) ORDER BY s.id",
         "2/3"},
        {"SELECT COUNT(*) FROM sf_T1 WHERE b = ANY (SELECT 'TWO')", "1"},
        {"SELECT COUNT(*) FROM sf_Sales WHERE CAST(amount AS decimal(9, 2)) / 4 > ALL (SELECT CAST(4.99 AS "
         "decimal(9, 2)) UNION ALL SELECT CAST(1.5 AS money))",
         "2"},
        // ALL over no rows is true, ANY over no rows false; a NULL makes the answer unknown.
        {"SELECT CASE WHEN 1 > ALL (SELECT a FROM sf_T2 WHERE a > 9) THEN 'T' ELSE 'F' END, "
         "CASE WHEN 1 > ANY (SELECT a FROM sf_T2 WHERE a > 9) THEN 'T' ELSE 'F' END",
         "T|F"},
        {"SELECT CASE WHEN 5 > ALL (SELECT 1 UNION ALL SELECT NULL) THEN 'T' WHEN NOT (5 > ALL (SELECT 1 UNION ALL "
         "SELECT NULL)) THEN 'F' ELSE 'U' END, CASE WHEN 5 > ANY (SELECT 9 UNION ALL SELECT NULL) THEN 'T' WHEN NOT "
         "(5 > ANY (SELECT 9 UNION ALL SELECT NULL)) THEN 'F' ELSE 'U' END, CASE WHEN 5 > ANY (SELECT 1 UNION ALL "
         "SELECT NULL) THEN 'T' ELSE 'F' END",
         "U|U|T"},
        {"SELECT 1 WHERE 1 = ANY (SELECT a, b FROM sf_T1)",
         "116:1:Only one expression can be specified in the select list when the subquery is not introduced with "
         "EXISTS."},
    });
}

TEST_F(ScriptForms, GroupByAllKeepsEveryGroup)
{
    cases({
        {"SELECT region, COUNT(*), SUM(amount) FROM sf_Sales WHERE amount > 10 GROUP BY ALL region ORDER BY region",
         "N|1|20/S|1|20"},
        {"SELECT region, COUNT(*), SUM(amount), MAX(id), COUNT_BIG(*) FROM sf_Sales WHERE amount < 10 "
         "GROUP BY ALL region ORDER BY region",
         "N|1|5|4|1/S|0|NULL|NULL|0"},
        {"SELECT region, COUNT(*) FROM sf_Sales WHERE id > 1 GROUP BY ALL region HAVING COUNT(*) < 2 ORDER BY region",
         "S|1"},
        {"SELECT region, COUNT(*) FROM sf_Sales GROUP BY ALL region ORDER BY region", "N|3/S|1"},
        // A subquery's aggregates are its own.
        {"SELECT region, (SELECT COUNT(*) FROM sf_T2) FROM sf_Sales WHERE id = 0 GROUP BY ALL region ORDER BY region",
         "N|2/S|2"},
    });
}

TEST_F(ScriptForms, TemporaryProceduresBelongToTheirSession)
{
    cases({
        {"CREATE PROCEDURE #sf_tp @x int AS SELECT @x + 1", ""},
        {"EXEC #sf_tp 1", "2"},
        {"DECLARE @r int EXECUTE @r = #sf_tp @x = 41", "42"},
        {"#sf_tp 6", "7"},
        {"SELECT COUNT(*) FROM sysobjects WHERE name LIKE '#sf%'", "0"},
        {"SELECT CASE WHEN OBJECT_ID('tempdb..#sf_tp') IS NULL THEN 0 ELSE 1 END", "1"},
        {"CREATE PROCEDURE #sf_tp AS SELECT 1",
         "2714:1:There is already an object named '#sf_tp' in the database."},
        // Its names are resolved in the caller's database.
        {"CREATE PROC #sf_count AS SELECT COUNT(*) FROM sf_T1", ""},
        {"EXEC #sf_count", "3"},
        {"DROP PROCEDURE #sf_count EXEC #sf_count", "2812:1:Could not find stored procedure '#sf_count'."},
    });
    auto other = open();
    const auto r = other->executeBatch(QStringLiteral("EXEC #sf_tp 1"));
    ASSERT_TRUE(r.firstError());
    EXPECT_EQ(r.firstError()->text, QStringLiteral("Could not find stored procedure '#sf_tp'."));
    // Gone with the session.
    m_session = open();
    EXPECT_EQ(outcomeOf(QStringLiteral("EXEC #sf_tp 1")), QStringLiteral("2812:1:Could not find stored procedure '#sf_tp'."));
}

TEST_F(ScriptForms, ChecksumOfAllColumns)
{
    cases({
        {"SELECT COUNT(*) FROM sf_T1 WHERE CHECKSUM(*) = CHECKSUM(a, b) AND BINARY_CHECKSUM(*) = BINARY_CHECKSUM(a, b)",
         "3"},
        {"SELECT COUNT(DISTINCT CHECKSUM(*)) FROM sf_T1", "3"},
        {"SELECT COUNT(*) FROM sf_T1 x JOIN sf_T2 y ON y.a = x.a WHERE CHECKSUM(*) = CHECKSUM(x.a, x.b, y.a)", "1"},
        // CHECKSUM compares text as the collation does, BINARY_CHECKSUM as stored.
        {"SELECT CASE WHEN CHECKSUM('abc') = CHECKSUM('ABC') THEN 1 ELSE 0 END, "
         "CASE WHEN BINARY_CHECKSUM('abc') = BINARY_CHECKSUM('ABC') THEN 1 ELSE 0 END",
         "1|0"},
        {"SELECT CHECKSUM(*)", "263:1:Must specify table to select from."},
    });
}

TEST_F(ScriptForms, ConvertWithItsStyleInAVariable)
{
    cases({
        {"DECLARE @s int SET @s = 112 SELECT CONVERT(char(8), CAST('2024-03-12' AS datetime), @s)", "20240312"},
        {"DECLARE @s int SET @s = 103 SELECT CONVERT(varchar(10), CAST('2024-03-12' AS datetime), @s)", "12/03/2024"},
        {"DECLARE @s int SET @s = 1 SELECT CONVERT(varchar(20), CAST(1234.5 AS money), @s)", "1,234.50"},
        {"DECLARE @s tinyint SET @s = 101 SELECT CONVERT(datetime, '03/12/2024', @s)", "2024-03-12 00:00:00.000"},
        {"DECLARE @s int SELECT CONVERT(varchar(10), GETDATE(), @s)", "NULL"},
        {"SELECT CONVERT(varchar(10), GETDATE(), @nowhere)", "137:1:Must declare the variable '@nowhere'."},
    });
}

} // namespace dbserver::test
