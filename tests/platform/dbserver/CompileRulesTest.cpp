// What the server refuses when it reads or compiles a statement, refused here with
// its number and text, in a batch and in the body of a procedure being created;
// beside each refused form, a near form the server takes, which still runs.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// The fixture holds table cr with one row: a = 1, b = 'x', and one value each of text, ntext and
// image. TearDown drops cr and any other object a case may have created, each guarded by OBJECT_ID
// because a refused case leaves no object. The guard keeps a name from staying taken for the next
// test.
class CompileRules : public StatementCases {
protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        // error() gives an empty QString when the batch succeeds, so this asserts that the setup
        // raised no error.
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE cr (a int, b varchar(10), t text, n ntext, i image) "
                                       "INSERT cr VALUES (1, 'x', 'long', N'long', 0x01)")),
                  QString());
    }
    void TearDown() override
    {
        for (const char* drop : {"DROP TABLE cr", "IF OBJECT_ID('cr_one') IS NOT NULL DROP TABLE cr_one",
                                 "IF OBJECT_ID('cr_w') IS NOT NULL DROP TABLE cr_w",
                                 "IF OBJECT_ID('cr_p') IS NOT NULL DROP PROCEDURE cr_p",
                                 "IF OBJECT_ID('cr_v') IS NOT NULL DROP VIEW cr_v",
                                 "IF OBJECT_ID('cr_f') IS NOT NULL DROP FUNCTION cr_f"})
            run(QString::fromLatin1(drop));
        StatementCases::TearDown();
    }
    // `depth` CASE expressions, each in the ELSE of the one around it.
    static QString nestedCase(int depth)
    {
        // The expression is built from the inside out, and each pass wraps the previous text as
        // the ELSE of a new CASE. For depth 2 this gives CASE WHEN a = 1 THEN 1 ELSE CASE WHEN a =
        // 0 THEN 0 ELSE 0 END END. With a = 1 in cr, that evaluates to 1.
        QString sql = QStringLiteral("0");
        for (int i = 0; i < depth; ++i)
            sql = QStringLiteral("CASE WHEN a = %1 THEN %1 ELSE %2 END").arg(i).arg(sql);
        return QStringLiteral("SELECT ") + sql + QStringLiteral(" FROM cr");
    }
};

} // namespace

// An expected error reads number, severity and state, then the line of the batch, then the
// message. A successful case gives its rows instead.
TEST_F(CompileRules, PredicatesAreNoValuesAndValuesNoConditions)
{
    // The precedence row traces as follows: 10-4-3 = 3; 20/2*5 = 50; 2+3*4-1 = 13; 12%5 = 2, times
    // 3 is 6, plus 2 gives 8; 6&3 = 2, then |8 gives 10; 1|(6&3) = 3; and 5 - (-2*3) = 11. AND
    // binds tighter than OR, and NOT tighter than AND, giving y, n and y.
    check({
        {"SELECT 'a' LIKE 'A'", "156,15,1:1:Incorrect syntax near the keyword 'LIKE'."},
        {"SELECT CASE WHEN 'a' LIKE 'A' THEN 1 ELSE 0 END", "1"},
        {"SELECT a IS NULL FROM cr", "156,15,1:1:Incorrect syntax near the keyword 'IS'."},
        {"SELECT ISNULL(a, 0) FROM cr", "1"},
        {"SELECT 1 = 1", "170,15,1:1:Line 1: Incorrect syntax near '='."},
        {"SELECT x = 1", "1"},
        {"SELECT a NOT IN (1, 2) FROM cr", "156,15,1:1:Incorrect syntax near the keyword 'NOT'."},
        {"SELECT EXISTS (SELECT * FROM cr)", "156,15,1:1:Incorrect syntax near the keyword 'EXISTS'."},
        {"SELECT CASE WHEN EXISTS (SELECT * FROM cr) THEN 1 END", "1"},
        {"SELECT a FROM cr WHERE 1", "170,15,1:1:Line 1: Incorrect syntax near '1'."},
        {"SELECT a FROM cr WHERE 1 = 1", "1"},
        {"SELECT a FROM cr WHERE a = 1 AND b", "170,15,1:1:Line 1: Incorrect syntax near 'b'."},
        {"SELECT a FROM cr WHERE a = 1 AND (b = 'x' OR b IS NULL)", "1"},
        {"SELECT a FROM cr WHERE (a) = 1 AND NOT (b <> 'x')", "1"},
        {"SELECT CASE WHEN 1 THEN 2 END", "156,15,1:1:Incorrect syntax near the keyword 'THEN'."},
        {"SELECT CASE 1 WHEN 1 THEN 2 END", "2"},
        {"IF @@ROWCOUNT PRINT 'x'", "156,15,1:1:Incorrect syntax near the keyword 'PRINT'."},
        {"IF (@@ROWCOUNT >= 0) SELECT 'x'", "x"},
        {"SELECT a FROM cr GROUP BY a HAVING COUNT(*)", "170,15,1:1:Line 1: Incorrect syntax near ')'."},
        {"SELECT a FROM cr GROUP BY a HAVING COUNT(*) > 0", "1"},
        // Operators by precedence, each level from the left.
        {"SELECT 10 - 4 - 3, 20 / 2 * 5, 2 + 3 * 4 - 1, 2 + 12 % 5 * 3, 6 & 3 | 8, 1 | 6 & 3, 5 - -2 * 3",
         "3|50|13|8|10|3|11"},
        {"SELECT CASE WHEN 1 = 1 OR 1 = 0 AND 1 = 0 THEN 'y' ELSE 'n' END, "
         "CASE WHEN NOT 1 = 0 AND 1 = 0 THEN 'y' ELSE 'n' END, CASE WHEN 1 = 0 AND 1 = 0 OR 1 = 1 THEN 'y' END",
         "y|n|y"},
        {"SELECT a FROM cr WHERE a = 1 OR b AND a = 1", "156,15,1:1:Incorrect syntax near the keyword 'AND'."},
        {"SELECT a FROM cr WHERE a = 1 OR b", "170,15,1:1:Line 1: Incorrect syntax near 'b'."},
        {"SELECT a FROM cr WHERE a = 1 OR NOT b = 'x' AND a + 1 * 2 > 2", "1"},
    });
}

TEST_F(CompileRules, CaseNestsTenDeep)
{
    // Ten nested CASEs run and reach the branch for a = 1. Eleven are refused with error 125
    // before anything runs.
    EXPECT_EQ(outcome(nestedCase(10)), QStringLiteral("1"));
    EXPECT_EQ(outcome(nestedCase(11)), QStringLiteral("125,15,1:1:Case expressions may only be nested to level 10."));
}

TEST_F(CompileRules, AggregatesStandWhereTheServerTakesThem)
{
    // Each refused form is paired with a near form that moves the aggregate or subquery into a
    // derived table, a subquery or HAVING. Grouping by the constant 1 is refused as error 164, but
    // a + 1 is accepted because it refers to a column. SUM over varchar is refused, while
    // SUM(LEN(b)) gives 1.
    check({
        {"SELECT MAX(COUNT(*)) FROM cr",
         "130,16,1:1:Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},
        {"SELECT MAX(c) FROM (SELECT COUNT(*) AS c FROM cr) d", "1"},
        {"SELECT SUM((SELECT 1)) FROM cr",
         "130,16,1:1:Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},
        {"SELECT (SELECT SUM(a) FROM cr) FROM cr", "1"},
        {"SELECT a FROM cr WHERE MAX(a) > 0",
         "147,15,1:1:An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING "
         "clause or a select list, and the column being aggregated is an outer reference."},
        {"SELECT a FROM cr GROUP BY a HAVING MAX(a) > 0", "1"},
        {"SELECT a FROM cr WHERE a = (SELECT MAX(a) FROM cr)", "1"},
        // A condition is checked after the statement under it is read: that one's rules are its own.
        {"IF EXISTS (SELECT MAX(COUNT(*)) FROM cr) SELECT 1",
         "130,16,1:1:Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},
        {"IF EXISTS (SELECT a FROM cr WHERE a > 0) SELECT MAX(a) FROM cr", "1"},
        {"WHILE (SELECT COUNT(*) FROM cr GROUP BY 1) > 5 BREAK",
         "164,15,1:1:Each GROUP BY expression must contain at least one column that is not an outer reference."},
        {"DELETE cr WHERE COUNT(*) > 5",
         "147,15,1:1:An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING "
         "clause or a select list, and the column being aggregated is an outer reference."},
        {"UPDATE cr SET a = MAX(a)", "157,15,1:1:An aggregate may not appear in the set list of an UPDATE statement."},
        {"UPDATE cr SET a = (SELECT MAX(a) FROM cr) SELECT a FROM cr", "1"},
        {"SELECT COUNT(*) FROM cr GROUP BY COUNT(*)",
         "144,15,1:1:Cannot use an aggregate or a subquery in an expression used for the group by list of a GROUP BY "
         "clause."},
        {"SELECT COUNT(*) FROM cr GROUP BY a", "1"},
        {"SELECT COUNT(*) FROM cr GROUP BY 1",
         "164,15,1:1:Each GROUP BY expression must contain at least one column that is not an outer reference."},
        {"SELECT COUNT(*) FROM cr GROUP BY a + 1", "1"},
        {"SELECT SUM(b) FROM cr",
         "409,16,1:1:The sum or average aggregate operation cannot take a varchar data type as an argument."},
        {"SELECT MAX(b), SUM(LEN(b)) FROM cr", "x|1"},
        {"SELECT MAX(t) FROM cr",
         "279,16,1:1:The text, ntext, and image data types are invalid in this subquery or aggregate expression."},
        {"SELECT MAX(DATALENGTH(t)) FROM cr", "4"},
        {"UPDATE cr SET a = 1, b = 'y', a = 2",
         "264,16,1:1:Column name 'a' appears more than once in the result column list."},
        {"UPDATE cr SET a = 1, b = 'y' SELECT a, b FROM cr", "1|y"},
    });
}

TEST_F(CompileRules, OrderByStandsWhereItMeansSomething)
{
    // ORDER BY inside a derived table, an IN subquery, a view or an inline function is refused
    // unless TOP is present; TOP 100 PERCENT is enough. An expected empty text means the statement
    // succeeded with no rows. Under DISTINCT, an ORDER BY item must match a select-list item, its
    // alias or its position. The same column twice in ORDER BY is refused even when the directions
    // differ.
    check({
        {"SELECT * FROM (SELECT a FROM cr ORDER BY a) d",
         "1033,15,1:1:The ORDER BY clause is invalid in views, inline functions, derived tables, and subqueries, "
         "unless TOP is also specified."},
        {"SELECT * FROM (SELECT TOP 100 PERCENT a FROM cr ORDER BY a) d", "1"},
        {"SELECT a FROM cr WHERE a IN (SELECT a FROM cr ORDER BY a)",
         "1033,15,1:1:The ORDER BY clause is invalid in views, inline functions, derived tables, and subqueries, "
         "unless TOP is also specified."},
        {"IF 1 IN (SELECT a FROM cr ORDER BY a) SELECT a FROM cr ORDER BY a",
         "1033,15,1:1:The ORDER BY clause is invalid in views, inline functions, derived tables, and subqueries, "
         "unless TOP is also specified."},
        {"CREATE VIEW cr_v AS SELECT a FROM cr ORDER BY a",
         "1033,15,1:1:The ORDER BY clause is invalid in views, inline functions, derived tables, and subqueries, "
         "unless TOP is also specified."},
        {"CREATE VIEW cr_v AS SELECT TOP 1 a FROM cr ORDER BY a", ""},
        {"CREATE FUNCTION cr_f() RETURNS TABLE AS RETURN SELECT a FROM cr ORDER BY a",
         "1033,15,1:1:The ORDER BY clause is invalid in views, inline functions, derived tables, and subqueries, "
         "unless TOP is also specified."},
        {"SELECT DISTINCT a FROM cr ORDER BY b",
         "145,15,1:1:ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
        {"SELECT DISTINCT a, b AS c FROM cr ORDER BY cr.b, c, 1", "1|x"},
        {"SELECT DISTINCT a + 1 FROM cr ORDER BY a",
         "145,15,1:1:ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
        {"SELECT DISTINCT a + 1 FROM cr ORDER BY (a + 1)", "2"},
        {"SELECT a, b FROM cr ORDER BY b, a, b",
         "169,15,1:1:A column has been specified more than once in the order by list. Columns in the order by list "
         "must be unique."},
        {"SELECT a, b FROM cr ORDER BY b, a DESC", "1|x"},
    });
}

TEST_F(CompileRules, ReturnValuesExecSourcesAndValuesLists)
{
    check({
        {"RETURN 1", "178,15,1:1:A RETURN statement with a return value cannot be used in this context."},
        {"SELECT 1 RETURN", "1"},
        {"CREATE TRIGGER cr_tr ON cr FOR INSERT AS\nRETURN 1",
         "178,15,1:2:A RETURN statement with a return value cannot be used in this context."},
        {"CREATE PROCEDURE cr_p AS RETURN 1", ""},
        {"CREATE TRIGGER cr_tr ON cr FOR UPDATE AS\nIF UPDATE(a) OR NOT UPDATE(b) RETURN", ""},
        {"DECLARE @t TABLE (a int) INSERT @t EXEC ('SELECT 1')",
         "197,15,1:1:EXECUTE cannot be used as a source when inserting into a table variable."},
        {"CREATE TABLE #e (a int) INSERT #e EXEC ('SELECT 1') SELECT a FROM #e DROP TABLE #e", "1"},
        {"INSERT cr (a, b) VALUES (a + 1, 'y')",
         "128,15,1:1:The name 'a' is not permitted in this context. Only constants, expressions, or variables allowed "
         "here. Column names are not permitted."},
        {"DECLARE @a int SET @a = 2 INSERT cr (a, b) VALUES (@a + 1, 'y') SELECT MAX(a) FROM cr", "3"},
    });
}

TEST_F(CompileRules, ProcedureBodiesAreHeldToTheRulesWhenCreated)
{
    // The workbench's syntax test creates the text under another name: the refusal comes then, not when it runs.
    check({
        {"CREATE PROCEDURE cr_p AS\nSELECT a FROM cr\nWHERE SUM(a) > 0",
         "147,15,1:3:An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING "
         "clause or a select list, and the column being aggregated is an outer reference."},
        {"CREATE PROCEDURE cr_p AS\nIF 1 = 1\nBEGIN\n  SELECT a IS NULL FROM cr\nEND",
         "156,15,1:4:Incorrect syntax near the keyword 'IS'."},
        {"SET NOEXEC ON SELECT a FROM cr WHERE MAX(a) > 0",
         "147,15,1:1:An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING "
         "clause or a select list, and the column being aggregated is an outer reference."},
    });
    // NOEXEC stays on for the session after the batch above. It must be turned off, or the
    // statements that follow would be compiled without being run.
    run(QStringLiteral("SET NOEXEC OFF"));
    // parseOnly still compiles the statement, so it reports error 130 for the nested aggregate in
    // ORDER BY without running the query.
    const dbclient::BatchResult parsed = m_session->parseOnly(QStringLiteral("SELECT a\nFROM cr\nORDER BY MAX(COUNT(*))"));
    ASSERT_NE(parsed.firstError(), nullptr);
    EXPECT_EQ(parsed.firstError()->number, 130);
    // Every CREATE of cr_p above was refused, so the name is free and a body that keeps the rules
    // is created without error.
    EXPECT_EQ(outcome(QStringLiteral("CREATE PROCEDURE cr_p AS\nSELECT a FROM cr\nWHERE a > 0")), QString());
}

TEST_F(CompileRules, TextNtextAndImageAreNeitherComparedNorSorted)
{
    const char* notComparable = "306,16,1:1:The text, ntext, and image data types cannot be compared or sorted, except "
                                "when using IS NULL or LIKE operator.";
    // This error is reported with state 3, unlike the others, which use state 1.
    const char* notDistinct = "8163,16,3:1:The text, ntext, or image data type cannot be selected as DISTINCT.";
    // Comparing, grouping or sorting these types is refused, but IS NULL, LIKE, casts to varchar
    // or nvarchar, and DATALENGTH are accepted. UNION is refused because it removes duplicates,
    // while UNION ALL keeps both rows. The types are also refused for a local variable and for a
    // scalar function's return.
    check({
        {"SELECT a FROM cr WHERE t = 'long'", notComparable},
        {"SELECT a FROM cr WHERE t LIKE 'lo%' AND n IS NOT NULL", "1"},
        {"SELECT a FROM cr WHERE i IN (0x01)", notComparable},
        {"SELECT a FROM cr WHERE CAST(t AS varchar(10)) = 'long'", "1"},
        {"SELECT COUNT(*) FROM cr GROUP BY n", notComparable},
        {"SELECT COUNT(*) FROM cr GROUP BY CAST(n AS nvarchar(10))", "1"},
        {"SELECT a FROM cr ORDER BY t", notComparable},
        {"SELECT a FROM cr ORDER BY DATALENGTH(t)", "1"},
        {"SELECT DISTINCT i FROM cr", notDistinct},
        {"SELECT DISTINCT a, DATALENGTH(i) FROM cr", "1|1"},
        {"SELECT t FROM cr UNION SELECT t FROM cr", notDistinct},
        {"SELECT t FROM cr UNION ALL SELECT t FROM cr", "long/long"},
        {"DECLARE @t text", "2739,16,1:1:The text, ntext, and image data types are invalid for local variables."},
        {"CREATE FUNCTION cr_f() RETURNS ntext AS BEGIN RETURN N'a' END",
         "2739,16,1:1:The text, ntext, and image data types are invalid for local variables."},
        {"CREATE FUNCTION cr_f() RETURNS nvarchar(10) AS BEGIN RETURN N'a' END", ""},
    });
}

TEST_F(CompileRules, EveryRowFitsItsPage)
{
    // Header, fixed columns and null bitmap: 4 + 8054 + 2 + 1 bytes, one more than a row takes.
    check({
        {"CREATE TABLE cr_w (a char(8000), b char(54))",
         "1701,16,1:1:Creation of table 'cr_w' failed because the row size would be 8061, including internal "
         "overhead. This exceeds the maximum allowable table row size, 8060."},
        {"CREATE TABLE cr_w (a char(8000), b char(53), d varchar(8000)) SELECT COUNT(*) FROM cr_w", "0"},
        // Variable columns: 7 bytes of the row's own, 2 + 2 * 2 of offsets, and the values.
        {"DROP TABLE cr_w CREATE TABLE cr_w (a varchar(5000), b varchar(5000)) "
         "INSERT cr_w VALUES (REPLICATE('x', 5000), REPLICATE('y', 3050))",
         "511,16,1:1:Cannot create a row of size 8063 which is greater than the allowable maximum of 8060."},
        {"INSERT cr_w VALUES (REPLICATE('x', 5000), REPLICATE('y', 3047)) INSERT cr_w VALUES (NULL, NULL) "
         "SELECT COUNT(*) FROM cr_w",
         "2"},
        {"UPDATE cr_w SET b = b + 'y'",
         "511,16,1:1:Cannot create a row of size 8061 which is greater than the allowable maximum of 8060."},
        {"SELECT LEN(b) FROM cr_w WHERE a IS NOT NULL", "3047"},
        // A column widened between two transactions writing rows.
        {"CREATE TABLE cr_g (a varchar(5000), b varchar(10)) BEGIN TRAN INSERT cr_g (a, b) VALUES ('x', 'y') COMMIT "
         "ALTER TABLE cr_g ALTER COLUMN b varchar(5000) "
         "BEGIN TRAN INSERT cr_g (a, b) VALUES (REPLICATE('x', 5000), REPLICATE('y', 3050)) COMMIT",
         "511,16,1:1:Cannot create a row of size 8063 which is greater than the allowable maximum of 8060."},
        {"IF @@TRANCOUNT > 0 ROLLBACK SELECT COUNT(*) FROM cr_g", "1"},
    });
}

TEST_F(CompileRules, DerivedTablesNameEachColumnOnce)
{
    // Column names must be unique inside the derived table. Two columns both named a, from an
    // alias or from two copies of the table, are refused even when only one of them is selected.
    check({
        {"SELECT * FROM (SELECT a, b AS a FROM cr) d", "8156,16,1:1:The column 'a' was specified multiple times for 'd'."},
        {"SELECT * FROM (SELECT a, b AS c FROM cr) d", "1|x"},
        {"SELECT d.a FROM (SELECT c1.a, c2.a FROM cr c1, cr c2) d",
         "8156,16,1:1:The column 'a' was specified multiple times for 'd'."},
    });
}

TEST_F(CompileRules, UnitedQueriesTakeTheTypeOfHighestPrecedence)
{
    // The united type is the one of highest precedence. int outranks varchar, so 'a' fails to
    // convert while '2' converts. numeric outranks varchar, so 'b' fails. The literal 9 makes the
    // three-way union int, so the table's 'x' fails. CASE and COALESCE follow the same rule.
    check({
        {"SELECT 1 UNION SELECT 'a'", "245,16,1:1:Syntax error converting the varchar value 'a' to a column of data type int."},
        {"SELECT 1 UNION SELECT '2' ORDER BY 1", "1/2"},
        {"SELECT 'b' UNION ALL SELECT 2.5", "8114,16,5:1:Error converting data type varchar to numeric."},
        {"SELECT b FROM cr UNION SELECT '10' UNION SELECT 9 ORDER BY 1", "245,16,1:1:Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT CASE WHEN a = 1 THEN 'a' ELSE 1 END FROM cr",
         "245,16,1:1:Syntax error converting the varchar value 'a' to a column of data type int."},
        {"SELECT COALESCE(NULL, 'a', 1)", "245,16,1:1:Syntax error converting the varchar value 'a' to a column of data type int."},
        {"SELECT COALESCE(NULL, '7', 1)", "7"},
    });
}

TEST_F(CompileRules, TablesChangedUnderfootAndTheirLastColumn)
{
    // The keyset cursor fails once its table is dropped. DEALLOCATE then frees the name k.
    // Dropping a table's only column is refused, but after a second column is added the drop
    // succeeds, and the empty table counts 0.
    check({
        {"CREATE TABLE cr_k (a int) INSERT cr_k VALUES (1) DECLARE k CURSOR KEYSET FOR SELECT a FROM cr_k OPEN k "
         "DROP TABLE cr_k FETCH NEXT FROM k",
         "16943,16,4:1:Could not complete cursor operation because the table schema changed after the cursor was "
         "declared."},
        {"DEALLOCATE k CREATE TABLE cr_one (a int) ALTER TABLE cr_one DROP COLUMN a",
         "4923,16,1:1:ALTER TABLE DROP COLUMN failed because 'a' is the only data column in table 'cr_one'. A table "
         "must have at least one data column."},
        {"ALTER TABLE cr_one ADD b int ALTER TABLE cr_one DROP COLUMN a SELECT COUNT(*) FROM cr_one", "0"},
    });
}

} // namespace dbserver::test
