// The T-SQL that users write: grammar forms the server takes, its grouping
// rules and levels (ROLLUP, CUBE), SET ROWCOUNT, EXEC with DEFAULT and names
// with quotes in them. Each case gives the rows the server returns ("|" between values) or its error.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// One case: a batch and the outcome it must give, as outcome() renders it. An expected error is a
// one-element list, so a case cannot ask for both rows and an error.
struct Case {
    const char* sql;
    QStringList expected; // rows of the first row set, or the error as "number:line:text"
};

// SetUp builds ut with the rows (1, x), (2, y), (2, z) and uu with the single row 3, which every
// expected result in this file counts on. TearDown drops both tables again.
class UserTsql : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // ASSERT_EQ ends SetUp at the first statement that returns an error text. The trailing
        // comma in ut's column list is accepted by the server, as the ut2 case also checks.
        for (const char* sql :
             {"CREATE TABLE ut (a int, b varchar(10),)", "INSERT ut VALUES (1, 'x')", "INSERT ut VALUES (2, 'y')",
              "INSERT ut VALUES (2, 'z')", "CREATE TABLE uu (c int)", "INSERT uu VALUES (3)"})
            ASSERT_EQ(error(QString::fromLatin1(sql)), QString()) << sql;
    }
    void TearDown() override
    {
        // SET ROWCOUNT 0 comes first, clearing any row limit a test left on the session before the
        // two tables are dropped.
        run(QStringLiteral("SET ROWCOUNT 0 DROP TABLE ut DROP TABLE uu"));
        EngineTest::TearDown();
    }

    // The rows of the case's last row set, or its first error.
    QStringList outcome(const QString& sql)
    {
        // An error wins over any rows. It is returned as the single string "number:line:text",
        // even when row sets came before it in the same batch.
        const dbclient::BatchResult r = run(sql);
        if (const auto* e = r.firstError())
            return {QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text)};
        const dbclient::Recordset* last = nullptr;
        // Each Rows item replaces the one seen before it, so only the batch's final row set
        // counts. For "INSERT uu ... SELECT COUNT(*) FROM uu" that is the count.
        for (const dbclient::ResultItem& item : r.items)
            if (item.kind == dbclient::ResultItem::Kind::Rows)
                last = &item.rows;
        // A batch with no row set and a row set with no rows both give an empty list, so the
        // expected {} of "HAVING COUNT(*) > 5" covers either.
        return last ? rowTexts(*last) : QStringList();
    }

    // Cases run in order, so each case sees the tables, modules and SET options that earlier cases
    // left. EXPECT_EQ lets the remaining cases run after a mismatch and prints the SQL that
    // failed.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), c.expected) << c.sql;
    }
};

} // namespace

TEST_F(UserTsql, ParenthesisedQueriesWhereverAQueryStands)
{
    // The INSERT case adds 10, 11 and 12 to uu's row 3, and its COUNT(*) of 4 confirms this. The
    // modules checked after this list rely on those four rows.
    check({
        {"(SELECT a FROM ut WHERE a = 1) UNION (SELECT c FROM uu) ORDER BY 1", {"1", "3"}},
        {"((SELECT a FROM ut WHERE a = 1) UNION ALL (SELECT c FROM uu))", {"1", "3"}},
        {"SELECT c FROM uu UNION (SELECT a FROM ut WHERE a = 1 UNION SELECT 7) ORDER BY 1", {"1", "3", "7"}},
        {"(SELECT TOP 1 a FROM ut ORDER BY a DESC) UNION ALL (SELECT TOP 1 c FROM uu ORDER BY c)", {"2", "3"}},
        {"SELECT a FROM ut WHERE a IN ((SELECT c - 2 FROM uu) UNION (SELECT 5)) ", {"1"}},
        {"SELECT ((SELECT c FROM uu) + 1), ((1) + (2))", {"4|3"}},
        {"SELECT * FROM ((SELECT c AS k FROM uu) UNION (SELECT 4)) AS d ORDER BY k", {"3", "4"}},
        {"IF (SELECT COUNT(*) FROM ut) > 2 SELECT 'many' ELSE SELECT 'few'", {"many"}},
        {"INSERT uu (SELECT 10) INSERT uu ((SELECT 11) UNION (SELECT 12)) SELECT COUNT(*) FROM uu", {"4"}},
        {"CREATE TABLE ut2 (k int, PRIMARY KEY (k),) INSERT ut2 VALUES (1) SELECT k FROM ut2 DROP TABLE ut2", {"1"}},
        {"DECLARE @t TABLE (k int,) INSERT @t VALUES (5) SELECT k FROM @t", {"5"}},
        {"SELECT 1E5, 2.5e-3, 1e+2, .5E1, 1.5E-1 * 2", {"100000|0.0025|100|5|0.3"}},
        {"(SELECT a FROM ut) UNION (SELECT a, b FROM ut)",
         {"205:1:All queries in an SQL statement containing a UNION operator must have an equal number of "
          "expressions in their target lists."}},
        {"SELECT (1 + ) ", {"170:1:Line 1: Incorrect syntax near ')'."}},
    });
    // Modules whose query stands in parentheses.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE up AS (SELECT c FROM uu)")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW uv AS (SELECT c FROM uu)")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION uf() RETURNS TABLE AS RETURN ((SELECT c FROM uu))")), QString());
    // The procedure, the view, the function and the cursor all read uu as the first check left it:
    // 3 from SetUp, plus 10, 11 and 12. The cursor's single FETCH gives its first row, 3.
    const QStringList all{"3", "10", "11", "12"};
    check({{"EXEC up", all}, {"SELECT c FROM uv", all}, {"SELECT c FROM dbo.uf()", all},
           {"DECLARE k CURSOR LOCAL FOR (SELECT c FROM uu) OPEN k FETCH k", {"3"}}});
    // TearDown drops only ut and uu, so the procedure, view and function are dropped here.
    run(QStringLiteral("DROP PROCEDURE up DROP VIEW uv DROP FUNCTION uf"));
}

TEST_F(UserTsql, DoubleQuotedStringsUnderQuotedIdentifierOff)
{
    // SET QUOTED_IDENTIFIER OFF earlier in the same batch already makes the later "f'oo" a string,
    // and a doubled "" inside such a string stands for one quote.
    check({
        {"SET QUOTED_IDENTIFIER OFF SELECT \"f'oo\", \"say \"\"hi\"\"\"", {"f'oo|say \"hi\""}},
        // The setting holds for the session's later batches until it is set again.
        {"SELECT b FROM ut WHERE b = \"x\"", {"x"}},
        {"SET QUOTED_IDENTIFIER ON SELECT \"b\" FROM ut WHERE a = 1", {"x"}},
        {"SELECT \"nope\" FROM ut", {"207:1:Invalid column name 'nope'."}},
    });
    // A procedure is read again as it was made, whatever the session says when it runs.
    ASSERT_EQ(error(QStringLiteral("SET QUOTED_IDENTIFIER OFF")), QString());
    // uq is made under OFF, so "text" in its body is a string literal. EXEC uq still returns it as
    // text after the session has switched back to ON.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE uq AS SELECT \"text\" AS t")), QString());
    ASSERT_EQ(error(QStringLiteral("SET QUOTED_IDENTIFIER ON")), QString());
    // ur is made under ON, so "b" names the column and returns 'x' for a = 1. It still does when
    // the session turns the setting OFF just before EXEC.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE ur AS SELECT \"b\" FROM ut WHERE a = 1")), QString());
    check({{"EXEC uq", {"text"}}, {"EXEC ur", {"x"}}, {"SET QUOTED_IDENTIFIER OFF EXEC ur", {"x"}}});
    // The setting is put back ON in the drop batch, since it would otherwise hold for the
    // session's later batches.
    run(QStringLiteral("SET QUOTED_IDENTIFIER ON DROP PROCEDURE uq DROP PROCEDURE ur"));
}

TEST_F(UserTsql, GroupingRules)
{
    // The expected messages are built from shared pieces. %1 takes the column name, and the ending
    // says whether a GROUP BY is present: 8120 and 8121 come with one, 8118 and 8119 without.
    const QString select = QStringLiteral("Column 'ut.%1' is invalid in the select list because it is not contained in ");
    const QString either = QStringLiteral("either an aggregate function or the GROUP BY clause.");
    const QString noGroup = QStringLiteral("an aggregate function and there is no GROUP BY clause.");
    // With ut's a values 1, 2, 2, GROUP BY a + 1 gives n = 2 for one row and n = 3 for two rows.
    // SELECT * is refused on b because the star brings in every column. HAVING without GROUP BY
    // returns one row even when WHERE 1 = 0 leaves none.
    check({
        {"SELECT COUNT(*) FROM ut GROUP BY a ORDER BY b",
         {"8127:1:Column name 'ut.b' is invalid in the ORDER BY clause because it is not contained in " + either}},
        {"SELECT a, b FROM ut GROUP BY a", {"8120:1:" + select.arg("b") + either}},
        {"SELECT * FROM ut GROUP BY a", {"8120:1:" + select.arg("b") + either}},
        {"SELECT a, COUNT(*) FROM ut", {"8118:1:" + select.arg("a") + noGroup}},
        {"SELECT a FROM ut GROUP BY a HAVING b > 'a'",
         {"8121:1:Column 'ut.b' is invalid in the HAVING clause because it is not contained in " + either}},
        {"SELECT 1 FROM ut HAVING a > 1",
         {"8119:1:Column 'ut.a' is invalid in the HAVING clause because it is not contained in " + noGroup}},
        // What the rule allows.
        {"SELECT a + 1 AS n, COUNT(*) FROM ut GROUP BY a + 1 ORDER BY n", {"2|1", "3|2"}},
        {"SELECT x.a, MAX(b) FROM ut x GROUP BY a HAVING COUNT(*) > 1 ORDER BY COUNT(*) DESC", {"2|z"}},
        {"SELECT a, (SELECT COUNT(*) FROM uu) FROM ut GROUP BY a", {"1|1", "2|1"}},
        // HAVING without GROUP BY makes the rows one group.
        {"SELECT 1 FROM ut HAVING 1 < 2", {"1"}},
        {"SELECT COUNT(*) FROM ut HAVING COUNT(*) > 5", {}},
        {"SELECT 'one' FROM ut WHERE 1 = 0 HAVING 1 < 2", {"one"}},
        {"SELECT '' + NULL, NULL + 'a', 1 + NULL", {"NULL|NULL|NULL"}},
    });
}

TEST_F(UserTsql, RollupCubeAndGroupingLevels)
{
    // Five rows: 0877's cooking row has no price, and 1389's only row has no type and no sales. So
    // some NULLs in the expected rows come from the data, not from subtotals.
    for (const char* sql : {"CREATE TABLE ur (pub char(4), type char(12), price money, sales int)",
                            "INSERT ur VALUES ('0736', 'business', 10, 100)",
                            "INSERT ur VALUES ('0736', 'psychology', 20, 200)",
                            "INSERT ur VALUES ('0877', 'business', 30, 300)",
                            "INSERT ur VALUES ('0877', 'cooking', NULL, 400)",
                            "INSERT ur VALUES ('1389', NULL, 5, NULL)"})
        ASSERT_EQ(error(QString::fromLatin1(sql)), QString()) << sql;
    check({
        // A subtotal per publisher named 'ALL', ordered with the groups.
        {"SELECT CASE WHEN GROUPING(pub) = 1 THEN 'ALL' ELSE pub END AS pub, AVG(price) AS avg_price FROM ur "
         "WHERE price IS NOT NULL GROUP BY pub WITH ROLLUP ORDER BY pub",
         {"0736|15.0000", "0877|30.0000", "1389|5.0000", "ALL|16.2500"}},
        // Without ORDER BY each group's subtotal follows its rows; a NULL that is data is no subtotal.
        {"SELECT pub, type, GROUPING(type), COUNT(*) FROM ur GROUP BY pub, type WITH ROLLUP",
         {"0736|business    |0|1", "0736|psychology  |0|1", "0736|NULL|1|2", "0877|business    |0|1",
          "0877|cooking     |0|1", "0877|NULL|1|2", "1389|NULL|0|1", "1389|NULL|1|1", "NULL|NULL|1|5"}},
        {"SELECT CASE WHEN GROUPING(type) = 1 THEN 'ALL' ELSE type END AS type, "
         "CASE WHEN GROUPING(pub) = 1 THEN 'ALL' ELSE pub END AS pub, AVG(sales) FROM ur "
         "WHERE pub IS NOT NULL GROUP BY pub, type WITH ROLLUP",
         {"business    |0736|100", "psychology  |0736|200", "ALL|0736|150", "business    |0877|300",
          "cooking     |0877|400", "ALL|0877|350", "NULL|1389|NULL", "ALL|1389|NULL", "ALL|ALL|250"}},
        // CUBE adds the totals over each other column; ORDER BY may name what the select list does not show.
        {"SELECT pub, type, COUNT(*) FROM ur WHERE pub < '1000' GROUP BY pub, type WITH CUBE "
         "ORDER BY GROUPING(pub), GROUPING(type), pub, type",
         {"0736|business    |1", "0736|psychology  |1", "0877|business    |1", "0877|cooking     |1", "0736|NULL|2",
          "0877|NULL|2", "NULL|business    |2", "NULL|cooking     |1", "NULL|psychology  |1", "NULL|NULL|4"}},
        // HAVING holds at every level; TOP and ORDER BY take the whole.
        {"SELECT pub, COUNT(*) FROM ur GROUP BY pub WITH ROLLUP HAVING COUNT(*) > 1", {"0736|2", "0877|2", "NULL|5"}},
        {"SELECT TOP 2 pub, SUM(sales) AS s FROM ur GROUP BY pub WITH ROLLUP ORDER BY s DESC",
         {"NULL|1000", "0877|700"}},
        {"SELECT pub FROM ur GROUP BY pub WITH ROLLUP", {"0736", "0877", "1389", "NULL"}},
        {"SELECT x.pub, GROUPING(pub), SUM(x.sales) FROM ur x GROUP BY pub WITH ROLLUP",
         {"0736|0|300", "0877|0|700", "1389|0|NULL", "NULL|1|1000"}},
        {"SELECT LEFT(pub, 1), GROUPING(LEFT(pub, 1)), COUNT(*) FROM ur GROUP BY LEFT(pub, 1) WITH CUBE",
         {"0|0|4", "1|0|1", "NULL|1|5"}},
        {"SELECT COUNT(*) FROM (SELECT pub, COUNT(*) AS n FROM ur GROUP BY pub WITH ROLLUP) d", {"4"}},
        // The server's errors.
        {"SELECT GROUPING(type) FROM ur GROUP BY pub WITH ROLLUP",
         {"8161:1:Argument 1 of the GROUPING function does not match any of the expressions in the GROUP BY clause."}},
        {"SELECT GROUPING(pub) FROM ur",
         {"8160:1:A GROUPING function is only allowed when GROUP BY WITH CUBE or ROLLUP is used."}},
        {"SELECT pub, type FROM ur GROUP BY pub WITH ROLLUP",
         {"8120:1:Column 'ur.type' is invalid in the select list because it is not contained in either an aggregate "
          "function or the GROUP BY clause."}},
        // CUBE takes at most 10 expressions: the batch does not run.
        {"INSERT ur VALUES ('9999', NULL, 1, 1)\nSELECT COUNT(*) FROM ur GROUP BY pub, type, price, sales, price + 1, "
         "price + 2, sales + 1, sales + 2, LEFT(pub, 1), LEFT(type, 1), LEN(type) WITH CUBE",
         {"10706:2:Too many expressions are specified in the GROUP BY clause. The maximum number is 10 when either "
          "CUBE or ROLLUP is specified."}},
        {"SELECT COUNT(*) FROM ur", {"5"}},
    });
    // In a procedure, with parameters in WHERE.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE urp @lo money, @type char(12) AS "
                                   "SELECT CASE WHEN GROUPING(pub) = 1 THEN 'ALL' ELSE pub END AS pub, "
                                   "COUNT(*) AS cnt FROM ur WHERE price > @lo AND type = @type "
                                   "GROUP BY pub WITH ROLLUP")),
              QString());
    // With price > 5 and type 'business', 0736 (price 10) and 0877 (price 30) each give one row,
    // and the rollup row totals 2. 1389 has no type, so it drops out.
    check({{"EXEC urp 5, 'business'", {"0736|1", "0877|1", "ALL|2"}}});
    // urp and ur are not among the tables TearDown drops, so they go here.
    run(QStringLiteral("DROP PROCEDURE urp DROP TABLE ur"));
}

TEST_F(UserTsql, RowcountLimitsEveryStatementUntilZero)
{
    // Traced on ut's rows (1, x), (2, y), (2, z). ROWCOUNT 2 with b DESC gives z and y, so 2 and
    // 2. The limit still holds in the next batch, which gives x and y. The UPDATE and the DELETE
    // each touch one row, leaving two rows in ut, one of them 'u'. The INSERT copies both into uu,
    // which then holds 3 rows, and SET ROWCOUNT 0 lifts the limit for the final counts.
    check({
        {"SET ROWCOUNT 2 SELECT a FROM ut ORDER BY b DESC", {"2", "2"}},
        {"SELECT a FROM ut ORDER BY b", {"1", "2"}}, // the setting holds across batches
        {"DECLARE @n int SET @n = 1 SET ROWCOUNT @n SELECT b FROM ut ORDER BY b", {"x"}},
        {"SET ROWCOUNT 1 UPDATE ut SET b = 'u' SELECT @@ROWCOUNT", {"1"}},
        {"SET ROWCOUNT 1 DELETE ut WHERE b <> 'u' SELECT @@ROWCOUNT", {"1"}},
        {"SET ROWCOUNT 2 INSERT uu SELECT a FROM ut SELECT @@ROWCOUNT", {"2"}},
        {"SET ROWCOUNT 0 SELECT COUNT(*) FROM ut UNION ALL SELECT COUNT(*) FROM uu", {"2", "3"}},
        {"SELECT COUNT(*) FROM ut WHERE b = 'u'", {"1"}},
    });
}

TEST_F(UserTsql, ExecWithDefaultAndQuotesInObjectNames)
{
    // @c has no default, so it must be supplied: DEFAULT in its place is refused with error 201,
    // while DEFAULT for @a or @b takes 5 or 6.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE ud @a int = 5, @b int = 6, @c int AS SELECT @a, @b, @c")),
              QString());
    // The bracketed name holds a single quote, which is written doubled inside a string literal.
    // OBJECT_ID finds the same object with or without brackets and with the dbo. prefix, so the
    // difference is 0. It gives NULL for an unknown name, for an unclosed bracket and for a name
    // of five parts.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE [u'x] (k int)")), QString());
    check({
        {"EXEC ud 111, DEFAULT, 333", {"111|6|333"}},
        {"EXEC ud DEFAULT, @c = 3", {"5|6|3"}},
        {"EXEC ud 1, 2, DEFAULT", {"201:0:Procedure 'ud' expects parameter '@c', which was not supplied."}},
        {"SELECT CASE WHEN OBJECT_ID('u''x') = OBJECT_ID('[u''x]') THEN 1 ELSE 0 END, OBJECT_ID('u''x') - "
         "OBJECT_ID('dbo.u''x')",
         {"1|0"}},
        {"SELECT OBJECT_ID('no''such'), OBJECT_ID('[u''x'), OBJECT_ID('a.b.c.d.e')", {"NULL|NULL|NULL"}},
    });
    run(QStringLiteral("DROP PROCEDURE ud DROP TABLE [u'x]"));
}

TEST_F(UserTsql, EveryBuiltInFunctionIsKnown)
{
    // Each built-in with arguments it takes: never "not a recognized function name" (195).
    const char* calls[] = {
        "ABS(-1)", "ACOS(1)", "ASIN(0)", "ATAN(0)", "ATN2(0, 1)", "CEILING(1.5)", "COS(0)", "COT(1)",
        "DEGREES(1.0)", "EXP(0)", "FLOOR(1.5)", "LOG(1)", "LOG10(10)", "PI()", "POWER(2, 3)", "RADIANS(180.0)",
        "RAND()", "ROUND(1.55, 1)", "SIGN(-2)", "SIN(0)", "SQRT(4)", "SQUARE(3)", "TAN(0)", "ASCII('A')",
        "CHAR(65)", "CHARINDEX('b', 'abc')", "DIFFERENCE('Smith', 'Smyth')", "LEFT('abc', 2)", "LEN('ab ')",
        "LOWER('A')", "LTRIM(' a')", "NCHAR(65)", "PATINDEX('%b%', 'abc')", "QUOTENAME('a')",
        "REPLACE('abc', 'b', 'x')", "REPLICATE('ab', 2)", "REVERSE('abc')", "RIGHT('abc', 2)", "RTRIM('a ')",
        "SOUNDEX('Smith')", "SPACE(2)", "STR(1.5)", "STUFF('abcdef', 2, 3, 'x')", "SUBSTRING('abc', 2, 1)",
        "UNICODE(N'a')", "UPPER('a')", "DATEADD(d, 1, '20000101')", "DATEDIFF(d, '20000101', '20000201')",
        "DATENAME(month, '20000101')", "DATEPART(yy, '20000101')", "DAY('20000102')", "GETDATE()",
        "GETUTCDATE()", "MONTH('20000102')", "YEAR('20000102')", "APP_NAME()", "CHECKSUM(1)",
        "BINARY_CHECKSUM(1)", "COALESCE(NULL, 1)", "COL_LENGTH('ut', 'a')", "COL_NAME(OBJECT_ID('ut'), 1)",
        "COLUMNPROPERTY(OBJECT_ID('ut'), 'a', 'AllowsNull')", "DATABASEPROPERTY('master', 'IsReadOnly')",
        "DATALENGTH('ab')", "DB_ID()", "DB_NAME()", "FORMATMESSAGE(50000)", "GETANSINULL()", "HOST_ID()",
        "HOST_NAME()", "IDENT_CURRENT('ut')", "IDENT_INCR('ut')", "IDENT_SEED('ut')", "INDEX_COL('ut', 1, 1)",
        "ISDATE('20000101')", "ISNULL(NULL, 1)", "ISNUMERIC('1')", "NEWID()", "NULLIF(1, 1)", "OBJECT_ID('ut')",
        "OBJECT_NAME(1)", "OBJECTPROPERTY(OBJECT_ID('ut'), 'IsUserTable')", "PARSENAME('a.b', 1)", "PERMISSIONS()",
        "SCOPE_IDENTITY()", "SERVERPROPERTY('Edition')", "SESSION_USER", "STATS_DATE(OBJECT_ID('ut'), 1)",
        "SUSER_SID()", "SUSER_SNAME()", "SYSTEM_USER", "TYPEPROPERTY('int', 'Precision')", "USER_ID()",
        "USER_NAME()", "AVG(a)", "COUNT(a)", "COUNT_BIG(*)", "MAX(a)", "MIN(a)", "STDEV(a)", "STDEVP(a)", "SUM(a)",
        "VAR(a)", "VARP(a)", "CHECKSUM_AGG(a)", "GROUPING(a)"};
    // Each call is placed in SELECT ... FROM ut, so the aggregates and the calls that name ut's
    // columns have rows to work on.
    for (const char* call : calls) {
        const QString e = error(QStringLiteral("SELECT %1 FROM ut").arg(QLatin1String(call)));
        // Only error 195 fails the test. Other errors pass, such as the 8160 that GROUPING(a)
        // gives without ROLLUP or CUBE, as a later test checks, and so does a success, which
        // error() reports as empty text.
        EXPECT_FALSE(e.startsWith(QLatin1String("195:"))) << call << ": " << e.toStdString();
    }
}

TEST_F(UserTsql, BuiltInValuesAndErrors)
{
    // QUOTENAME doubles the closing delimiter and gives NULL for a delimiter such as 'x'.
    // PARSENAME counts parts from the right and keeps a bracketed part whole, so part 2 of
    // '[a.b].c' is a.b. Over ut × uu with a = 2 there are two rows, each with a = 2 and c = 3, so
    // VAR, VARP and STDEV are all 0.
    check({
        {"SELECT QUOTENAME('a]b'), QUOTENAME('it''s', ''''), QUOTENAME('a\"b', '\"'), QUOTENAME('a', 'x')",
         {"[a]]b]|'it''s'|\"a\"\"b\"|NULL"}},
        {"SELECT SOUNDEX('Robert'), SOUNDEX('Rupert'), SOUNDEX('Tymczak'), DIFFERENCE('Smith', 'Smythe')",
         {"R163|R163|T522|4"}},
        {"SELECT PARSENAME('srv.db.dbo.t', 1), PARSENAME('srv.db.dbo.t', 4), PARSENAME('dbo.t', 3), "
         "PARSENAME('[a.b].c', 2)",
         {"t|srv|NULL|a.b"}},
        {"SELECT SQUARE(3), ROUND(DEGREES(PI()), 6), ROUND(ATN2(1, 1) * 4, 6), ROUND(LOG10(1000), 6)",
         {"9|180|3.141593|3"}},
        {"SELECT COUNT_BIG(*), VAR(a), VARP(a), STDEV(c) FROM ut, uu WHERE a = 2", {"2|0|0|0"}},
        {"SELECT IDENT_SEED('ut'), COL_LENGTH('ut', 'b'), COL_LENGTH('ut', 'nope'), COL_NAME(OBJECT_ID('ut'), 2)",
         {"NULL|10|NULL|b"}},
        {"SELECT CHECKSUM('abc') - CHECKSUM('ABC'), CHECKSUM(1, 'a') - CHECKSUM(1, 'a')", {"0|0"}},
        {"SELECT SQRT(-1)", {"3623:1:A domain error occurred."}},
        {"SELECT ACOS(2)", {"3623:1:A domain error occurred."}},
        {"SELECT LOG(0)", {"3623:1:A domain error occurred."}},
    });
}

TEST_F(UserTsql, ServerRulesOnModulesCursorsAndRaiserror)
{
    // utf returns a table: it inserts @n, adds 1, then deletes rows with k = 0. dbo.utf(5)
    // therefore returns 6, whether read directly or through a cursor.
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.utf (@n int) RETURNS @r TABLE (k int) AS BEGIN "
                                   "INSERT @r VALUES (@n) UPDATE @r SET k = k + 1 DELETE @r WHERE k = 0 RETURN END")),
              QString());
    // utp is created without error. The refusal 16927 for FETCH INTO a text variable comes only
    // when EXEC utp runs.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE utp @t text AS DECLARE k CURSOR LOCAL FOR SELECT b FROM ut "
                                   "OPEN k FETCH k INTO @t")),
              QString());
    // Twenty substitution arguments, the most RAISERROR takes. With ", 21" added the batch is
    // refused with 2747. The twenty alone run, and '%d' takes the first argument, so the raised
    // message reads 50000:1:1.
    const QString args = QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20");
    // EXEC of a string runs its text as a batch of its own, and the CREATE VIEW there over the
    // temporary table #ut is refused with 4508.
    check({
        {"SELECT k FROM dbo.utf(5)", {"6"}},
        {"DECLARE k CURSOR LOCAL FOR SELECT k FROM dbo.utf(5) OPEN k FETCH k", {"6"}},
        {"CREATE TABLE #ut (a int) EXEC ('CREATE VIEW utv AS SELECT a FROM #ut')",
         {"4508:1:Views or functions are not allowed on temporary tables. Table names that begin with '#' denote "
          "temporary tables."}},
        {"EXEC utp 'x'", {"16927:1:Cannot fetch into text, ntext, and image variables."}},
        {qPrintable("RAISERROR('%d', 16, 1, " + args + ", 21)"),
         {"2747:1:Too many substitution parameters for RAISERROR. Cannot exceed 20 substitution parameters."}},
    });
    EXPECT_EQ(error("RAISERROR('%d', 16, 1, " + args + ")"), QStringLiteral("50000:1:1"));
    run(QStringLiteral("DROP FUNCTION dbo.utf DROP PROCEDURE utp"));
}

TEST_F(UserTsql, MoneyTextAndMoneyConstants)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE um (m money, s smallmoney)")), QString());
    // Money text may carry $, a sign before or after it, and commas anywhere, so '1,2,3' reads as
    // 123. A bare $ constant is 0 and $-3 is -3. The same text cast to decimal is refused with
    // 8114, and 'abc' + $1 fails to convert 'abc' with 235.
    check({
        {"SELECT CAST('$123.45' AS money), CONVERT(money, '1,234.50'), CAST('-$1,000.25' AS money), "
         "CAST('+$7' AS smallmoney), CAST('1,2,3' AS money)",
         {"123.4500|1234.5000|-1000.2500|7.0000|123.0000"}},
        {"SELECT $1.5, $-3, -$2, $.5, $, $1 + 1", {"1.5000|-3.0000|-2.0000|0.5000|0.0000|2.0000"}},
        {"DECLARE @m money SET @m = '$1,234.5' SELECT @m", {"1234.5000"}},
        {"INSERT um VALUES ('$12.5', '1,000') INSERT um SELECT '-$2', $3 SELECT m, s FROM um",
         {"12.5000|1000.0000", "-2.0000|3.0000"}},
        {"SELECT CAST('$abc' AS money)",
         {"235:1:Cannot convert a char value to money. The char value has incorrect syntax."}},
        {"SELECT 'abc' + $1", {"235:1:Cannot convert a char value to money. The char value has incorrect syntax."}},
        {"SELECT CAST('$1' AS decimal(5, 2))", {"8114:1:Error converting data type varchar to numeric."}},
    });
    run(QStringLiteral("DROP TABLE um"));
}

TEST_F(UserTsql, ArithmeticOnValuesThatDoNotConvert)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE ul (t text, n ntext, i image)")), QString());
    // The error depends on the other operand. A string against an int fails with 245, against a
    // decimal or float with 8114. -, * , / and % between two strings or binaries give 403, and so
    // does any arithmetic on text, ntext or image. Among the successes, 7 / '2' is integer
    // division, giving 3; 0x0A * 2 is 20; 'ab' + 0x41 is abA; '1' + '2' concatenates to 12; and
    // SIGN('') is 0.
    check({
        {"SELECT SIGN('abc')", {"8114:1:Error converting data type varchar to float."}},
        {"SELECT ABS(N'x')", {"8114:1:Error converting data type varchar to float."}},
        {"SELECT POWER('x', 2)", {"8114:1:Error converting data type varchar to float."}},
        {"SELECT SIGN('-2'), ABS('-2.5'), ROUND('1.26', 1), FLOOR(N'2.5'), SIGN('')", {"-1|2.5|1.3|2|0"}},
        {"SELECT 'abc' + 1", {"245:1:Syntax error converting the varchar value 'abc' to a column of data type int."}},
        {"SELECT 2 * 'x'", {"245:1:Syntax error converting the varchar value 'x' to a column of data type int."}},
        {"SELECT 'abc' * 1.5", {"8114:1:Error converting data type varchar to numeric."}},
        {"SELECT 'abc' * 1e0", {"8114:1:Error converting data type varchar to float."}},
        {"SELECT 'a' - 'b'",
         {"403:1:Invalid operator for data type. Operator equals subtract, type equals varchar."}},
        {"SELECT '5' * N'2'",
         {"403:1:Invalid operator for data type. Operator equals multiply, type equals nvarchar."}},
        {"SELECT '6' / '2'", {"403:1:Invalid operator for data type. Operator equals divide, type equals varchar."}},
        {"SELECT '6' % '2'", {"403:1:Invalid operator for data type. Operator equals modulo, type equals varchar."}},
        {"SELECT 0x01 - 0x02",
         {"403:1:Invalid operator for data type. Operator equals subtract, type equals varbinary."}},
        {"SELECT t + 'x' FROM ul", {"403:1:Invalid operator for data type. Operator equals add, type equals text."}},
        {"SELECT 1 + n FROM ul", {"403:1:Invalid operator for data type. Operator equals add, type equals ntext."}},
        {"SELECT i * 2 FROM ul",
         {"403:1:Invalid operator for data type. Operator equals multiply, type equals image."}},
        // What the server converts.
        {"SELECT '3' % 2, 7 / '2', 0x01 + 1, 2 * 0x03, 0x0A * 2, 'ab' + 0x41, '1' + '2'", {"1|3|2|6|20|abA|12"}},
    });
    run(QStringLiteral("DROP TABLE ul"));
}

TEST_F(UserTsql, LongExpressionChains)
{
    // chain returns n copies of term joined by glue, so chain("1", "+", 3) is "1+1+1". The cases
    // use 200 to 1000 terms.
    auto chain = [](const QString& term, const QString& glue, int n) {
        QStringList terms;
        for (int i = 0; i < n; ++i)
            terms << term;
        return terms.join(glue);
    };
    // 1*1*...*1 is 1, and 1 - 2 - 2 ... with 1000 twos is 1 - 2000 = -1999 when the subtractions
    // run left to right. In the overflow case, 2147483647 + 1 already passes the int maximum at
    // the first step, so 8115 shows the steps are not regrouped; 2147483647 + (1 - 1 - ...) would
    // fit. A NULL anywhere in the concatenation makes the whole result NULL.
    const struct {
        QString sql;
        QStringList expected;
    } cases[] = {
        {"SELECT " + chain(QStringLiteral("1"), QStringLiteral("+"), 1000), {"1000"}},
        {"SELECT " + chain(QStringLiteral("1"), QStringLiteral("*"), 1000) + " - " + chain(QStringLiteral("2"), QStringLiteral("-"), 1000),
         {"-1999"}},
        {"SELECT " + chain(QStringLiteral("1e0"), QStringLiteral("+"), 1000), {"1000"}},
        {"SELECT " + chain(QStringLiteral("1.0"), QStringLiteral("+"), 1000), {"1000"}},
        {"SELECT " + chain(QStringLiteral("$1"), QStringLiteral("+"), 1000), {"1000.0000"}},
        {"SELECT LEN(" + chain(QStringLiteral("'a'"), QStringLiteral("+"), 1000) + ")", {"1000"}},
        {"DECLARE @s varchar(8000) SET @s = " + chain(QStringLiteral("'ab'"), QStringLiteral("+"), 1000) +
             " SELECT LEN(@s), LEFT(@s, 3)",
         {"2000|aba"}},
        {"SELECT a FROM ut WHERE " + chain(QStringLiteral("a > 0"), QStringLiteral(" AND "), 1000) + " AND b = 'x'",
         {"1"}},
        {"SELECT COUNT(*) FROM ut WHERE " + chain(QStringLiteral("a = 7"), QStringLiteral(" OR "), 1000) + " OR a = 1",
         {"1"}},
        // The steps keep their order and their checks.
        {"SELECT 2147483647 + " + chain(QStringLiteral("1"), QStringLiteral(" - "), 200),
         {"8115:1:Arithmetic overflow error converting expression to data type int."}},
        {"SELECT 'x' + " + chain(QStringLiteral("'y'"), QStringLiteral(" + "), 300) + " + NULL + 'z'", {"NULL"}},
    };
    // Failure messages show only the first 80 characters of the long SQL.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.sql), c.expected) << qPrintable(c.sql.left(80));
}

TEST_F(UserTsql, TextTypesAreNoLocalVariables)
{
    const char* invalid = "The text, ntext, and image data types are invalid for local variables.";
    check({
        {"DECLARE @t text", {QStringLiteral("2739:1:") + QLatin1String(invalid)}},
        {"SELECT 1 DECLARE @a int, @n ntext SELECT 2", {QStringLiteral("2739:1:") + QLatin1String(invalid)}},
        {"DECLARE @x int\nDECLARE @i image", {QStringLiteral("2739:2:") + QLatin1String(invalid)}},
        // Table variables and procedure parameters may be of these types.
        {"DECLARE @v TABLE (t text) INSERT @v VALUES ('q') SELECT CAST(t AS varchar(10)) FROM @v", {"q"}},
    });
    // Procedure parameters of type text and ntext are accepted. DATALENGTH counts bytes, so 'abc'
    // gives 3 and N'xy' gives 4.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE utx @t text, @n ntext = NULL AS "
                                   "SELECT DATALENGTH(@t), DATALENGTH(@n)")),
              QString());
    check({{"EXEC utx 'abc', N'xy'", {"3|4"}}});
    run(QStringLiteral("DROP PROCEDURE utx"));
}

TEST_F(UserTsql, CatalogueAndAggregateBuiltIns)
{
    // uc's keys in the order they are made: the primary key on k, the UNIQUE u, then uc2 on (v,
    // d). INDEX_COL numbers them 1, 2 and 3. It gives NULL for index 4, for a third key column of
    // uc2 and for an unknown table.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE uc (k int IDENTITY PRIMARY KEY, d decimal(9,2) NOT NULL, "
                                   "v nvarchar(20) NULL, u char(3) UNIQUE, CONSTRAINT uc2 UNIQUE (v, d))")),
              QString());
    // CHECKSUM_AGG over ut × uu, where uu has one row, sees a = 1, 2, 2 and c = 3, 3, 3. The
    // expected 1, 3 and 3 match an exclusive or of the values: 1^2^2 = 1, with DISTINCT 1^2 = 3,
    // and 3^3^3 = 3. An aggregate over no rows gives NULL.
    check({
        {"SELECT CHECKSUM_AGG(a), CHECKSUM_AGG(DISTINCT a), CHECKSUM_AGG(c) FROM ut, uu", {"1|3|3"}},
        {"SELECT b, CHECKSUM_AGG(a) FROM ut GROUP BY b ORDER BY b", {"x|1", "y|2", "z|2"}},
        {"SELECT CHECKSUM_AGG(a) FROM ut WHERE a > 5", {"NULL"}},
        {"SELECT STATS_DATE(OBJECT_ID('ut'), 1), FORMATMESSAGE(50001, 'x'), FORMATMESSAGE(2627)", {"NULL|NULL|NULL"}},
        {"SELECT TYPEPROPERTY('int', 'Precision'), TYPEPROPERTY('varchar', 'Precision'), "
         "TYPEPROPERTY('nvarchar', 'Precision'), TYPEPROPERTY('money', 'Scale'), TYPEPROPERTY('datetime', 'AllowsNull'), "
         "TYPEPROPERTY('ntext', 'Precision'), TYPEPROPERTY('varchar', 'Scale'), TYPEPROPERTY('nope', 'Precision'), "
         "TYPEPROPERTY('int', 'Nope')",
         {"10|8000|4000|4|1|1073741823|NULL|NULL|NULL"}},
        {"DECLARE @id int SET @id = OBJECT_ID('uc') SELECT COLUMNPROPERTY(@id, 'k', 'IsIdentity'), "
         "COLUMNPROPERTY(@id, 'd', 'AllowsNull'), COLUMNPROPERTY(@id, 'V', 'AllowsNull'), "
         "COLUMNPROPERTY(@id, 'd', 'Precision'), COLUMNPROPERTY(@id, 'd', 'Scale'), COLUMNPROPERTY(@id, 'v', 'Precision'), "
         "COLUMNPROPERTY(@id, 'v', 'Scale'), COLUMNPROPERTY(@id, 'k', 'IsComputed'), COLUMNPROPERTY(@id, 'zz', 'Precision'), "
         "COLUMNPROPERTY(NULL, 'k', 'IsIdentity')",
         {"1|0|1|9|2|20|NULL|0|NULL|NULL"}},
        // The primary key is index 1, the other keys follow in the order they were made.
        {"SELECT INDEX_COL('uc', 1, 1), INDEX_COL('dbo.uc', 2, 1), INDEX_COL('uc', 3, 1), INDEX_COL('uc', 3, 2), "
         "INDEX_COL('uc', 3, 3), INDEX_COL('uc', 4, 1), INDEX_COL('nope', 1, 1)",
         {"k|u|v|d|NULL|NULL|NULL"}},
        {"SELECT DATABASEPROPERTY('Fixture', 'Version'), DATABASEPROPERTY('Fixture', 'IsReadOnly'), "
         "DATABASEPROPERTY('master', 'IsTruncLog'), DATABASEPROPERTY('nope', 'Version'), "
         "DATABASEPROPERTY('Fixture', 'Collation')",
         {"539|0|1|NULL|NULL"}},
        {"SELECT DATABASEPROPERTYEX('Fixture', 'Collation'), DATABASEPROPERTYEX('Fixture', 'Status'), "
         "DATABASEPROPERTYEX('Fixture', 'Updateability'), DATABASEPROPERTYEX('Fixture', 'Version')",
         {"SQL_Latin1_General_CP1_CI_AS|ONLINE|READ_WRITE|539"}},
        // dbo: every statement permission of a database; all rights on a table, all grantable.
        {"SELECT PERMISSIONS(), PERMISSIONS(OBJECT_ID('ut')), PERMISSIONS(OBJECT_ID('ut'), 'a'), "
         "PERMISSIONS(OBJECT_ID('nope')), PERMISSIONS(OBJECT_ID('ut'), 'zz')",
         {"254|1881108511|458759|NULL|NULL"}},
        {"SELECT GROUPING(a) FROM ut GROUP BY a",
         {"8160:1:A GROUPING function is only allowed when GROUP BY WITH CUBE or ROLLUP is used."}},
        {"SELECT TYPEPROPERTY('int')", {"174:1:The typeproperty function requires 2 arguments."}},
    });
    // A plain user: what was granted to it, and what it may pass on.
    ASSERT_EQ(error(QStringLiteral("GRANT SELECT (a) ON ut TO joe GRANT INSERT ON ut TO joe WITH GRANT OPTION")),
              QString());
    // joe gets SELECT on column a only and INSERT with grant option, and loginAs opens a second
    // session as that user. Its PERMISSIONS() results follow from those grants: column a gives 1
    // and column b, which was not granted, gives 0.
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const dbclient::BatchResult r =
        joe->executeBatch(QStringLiteral("SELECT PERMISSIONS(), PERMISSIONS(OBJECT_ID('dbo.ut')), "
                                         "PERMISSIONS(OBJECT_ID('dbo.ut'), 'a'), PERMISSIONS(OBJECT_ID('dbo.ut'), 'b')"));
    ASSERT_EQ(r.firstError(), nullptr);
    EXPECT_EQ(rowTexts(r.items.front().rows), QStringList{QStringLiteral("0|%1|1|0").arg(4096 + 8 + (8 << 16))});
    // joe's session is closed before the grants are revoked and uc is dropped. CASCADE is used on
    // the INSERT revoke because that right was granted WITH GRANT OPTION.
    joe.reset();
    run(QStringLiteral("REVOKE SELECT ON ut FROM joe REVOKE INSERT ON ut FROM joe CASCADE DROP TABLE uc"));
}

} // namespace dbserver::test

