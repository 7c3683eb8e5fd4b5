// Values the server would refuse are refused, not wrapped or cut; long
// statements of real scripts work; what goes beyond a limit ends with a
// clean error that shows nothing of the engine underneath.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// Builds n copies of part, each with every "%i" replaced by that copy's index, joined by glue:
// repeated("c%i", 3, ",") gives "c0,c1,c2", and n of 0 gives an empty string.
QString repeated(const QString& part, int n, const QString& glue)
{
    QStringList parts;
    // QString(part) copies the template, since replace changes the string it is called on; without
    // the copy the first pass would remove "%i" and every later copy would keep index 0.
    for (int i = 0; i < n; ++i)
        parts << QString(part).replace(QStringLiteral("%i"), QString::number(i));
    return parts.join(glue);
}

} // namespace

TEST_F(EngineTest, ArithmeticBeyondItsTypeIsAnError)
{
    // Each case sits just past its type's range: 65536 * 65536 is 2^32, and int's lowest value
    // divided by -1 or negated gives 2^31, one above int's highest; 4294967296 squared is 2^64 for
    // bigint; and 1e308 * 10 passes the largest double.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT 2147483647 + 1", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT -2147483647 - 2", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT 65536 * 65536", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT -CAST(-2147483648 AS int)", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT CAST(-2147483648 AS int) / -1",
         "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT CAST(9223372036854775807 AS bigint) + 1",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT CAST(-9223372036854775808 AS bigint) / -1",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT CAST(4294967296 AS bigint) * CAST(4294967296 AS bigint)",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT 1e308 * 10", "8115:1:Arithmetic overflow error converting expression to data type float."},
        // Each step of a chain is checked, not only its result.
        {"SELECT 2147483647 + 1 - 1", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT 65536 * 65536 / 65536", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT CAST(9223372036854775807 AS bigint) + 1 - 2",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT 1e308 * 10 / 100", "8115:1:Arithmetic overflow error converting expression to data type float."},
        {"SELECT 1 / 0 + 1", "8134:1:Divide by zero error encountered."},
        {"SELECT DATEADD(year, 9000, '2000-01-01')", "517:1:Adding a value to a 'datetime' column caused overflow."},
        {"SELECT DATEADD(day, 1e10, '2000-01-01')",
         "8115:1:Arithmetic overflow error converting expression to data type int."},
    };
    // Each statement must end in exactly this error text; the statement is streamed on failure so
    // the failing case can be told apart.
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(error(QString::fromLatin1(sql)), QString::fromLatin1(expected)) << sql;

    // The same operations just inside their ranges give values: int's highest cast to bigint plus
    // 1 is 2147483648, bigint's lowest % -1 is 0, -2147483647 - 1 lands exactly on int's lowest, 7
    // % 3 * 2 - 1 is 1 * 2 - 1, and '4' + 1 - 2 is 3 once the text is read as a number.
    EXPECT_EQ(rows(QStringLiteral("SELECT CAST(2147483647 AS bigint) + 1, CAST(-9223372036854775808 AS bigint) % -1, "
                                  "7 / -1, -2147483647 - 1, 2147483647 - 1 + 1, 7 % 3 * 2 - 1, '4' + 1 - 2")),
              QStringList{"2147483648|0|-7|-2147483648|2147483647|1|3"});
}

TEST_F(EngineTest, OverflowInAChangeLeavesTheRowAsItWas)
{
    // Each column starts at the highest value its type holds, so adding 1 to any of them
    // overflows.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE ovf (b bigint, i int, s smallint)\r\n"
                                   "INSERT INTO ovf VALUES (9223372036854775807, 2147483647, 32767)")),
              QString());
    EXPECT_EQ(error(QStringLiteral("UPDATE ovf SET b = b + 1")),
              QStringLiteral("8115:1:Arithmetic overflow error converting expression to data type bigint."));
    EXPECT_EQ(error(QStringLiteral("UPDATE ovf SET i = i + 1")),
              QStringLiteral("8115:1:Arithmetic overflow error converting expression to data type int."));
    // smallint reports a different error, 220, naming the value 32768 that would not fit.
    EXPECT_EQ(error(QStringLiteral("UPDATE ovf SET s = s + 1")),
              QStringLiteral("220:1:Arithmetic overflow error for data type smallint, value = 32768."));
    // A second int at its highest makes the SUM of i 4294967294, which overflows, so the aggregate
    // fails rather than widening.
    ASSERT_EQ(error(QStringLiteral("INSERT INTO ovf VALUES (1, 2147483647, 1)")), QString());
    EXPECT_EQ(error(QStringLiteral("SELECT SUM(i) FROM ovf")),
              QStringLiteral("8115:1:Arithmetic overflow error converting expression to data type int."));
    // Neither the failed updates nor the failed SUM changed a stored value.
    EXPECT_EQ(rows(QStringLiteral("SELECT b, i, s FROM ovf ORDER BY b DESC")),
              (QStringList{"9223372036854775807|2147483647|32767", "1|2147483647|1"}));
}

TEST_F(EngineTest, TextAndNtextHoldLongValuesAndNamesHaveTheirLimit)
{
    const QString longText(5000, u'x');
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE lob (t text, n ntext)\r\nINSERT INTO lob VALUES ('%1', N'%1')").arg(longText)),
              QString());
    // DATALENGTH counts bytes: one per character for text, two for ntext, so 5000 characters give
    // 5000 and 10000, while LEN counts 5000 characters in both.
    EXPECT_EQ(rows(QStringLiteral("SELECT DATALENGTH(t), DATALENGTH(n), LEN(t) FROM lob")), QStringList{"5000|10000|5000"});

    // 129 characters is one past the 128-character limit; the message quotes the first 128 of
    // them.
    const QString name129(129, u'n');
    const QString expected = QStringLiteral("103:1:The identifier that starts with '%1' is too long. Maximum length is 128.")
                                 .arg(name129.left(128));
    EXPECT_EQ(error(QStringLiteral("CREATE TABLE t103 (%1 int)").arg(name129)), expected);
    EXPECT_EQ(error(QStringLiteral("SELECT 1 AS [%1]").arg(name129)), expected);
    // The '@' counts toward the limit: '@' plus 128 characters is 129 and is refused, with the
    // message quoting '@' and the next 127.
    EXPECT_EQ(error(QStringLiteral("DECLARE @%1 int").arg(name129.left(128))),
              QStringLiteral("103:1:The identifier that starts with '@%1' is too long. Maximum length is 128.")
                  .arg(name129.left(127)));
    // '@' plus 127 characters makes exactly 128, which is accepted.
    EXPECT_EQ(error(QStringLiteral("DECLARE @%1 int").arg(name129.left(127))), QString());
}

TEST_F(EngineTest, LongFormsOfRealScriptsWork)
{
    // A WHERE of 1000 OR-ed equalities, then 1000 AND-ed inequalities, an IN list of 1002 numbers
    // and one of 1000 unmatched names followed by 'Anna'.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Customers WHERE ") + repeated("id = %i + 3", 1000, " OR ")),
              QStringList{"1"});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Customers WHERE id > 0 AND ") + repeated("id <> %i + 10", 1000, " AND ")),
              QStringList{"3"});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Customers WHERE id + 1000 IN (") + repeated("%i", 1002, ", ") + u')'),
              QStringList{"1"});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Customers WHERE name IN (") + repeated("'n%i'", 1000, ", ")
                   + QStringLiteral(", 'Anna')")),
              QStringList{"1"});
    // 1000 unions of constants 0 to 999; sorted descending, the first row is 999.
    const QStringList unions = rows(repeated("SELECT %i AS n", 1000, " UNION ALL ") + QStringLiteral(" ORDER BY n DESC"));
    ASSERT_EQ(unions.size(), 1000);
    EXPECT_EQ(unions.front(), QStringLiteral("999"));
    // UNION without ALL drops duplicates, so 600 selects of 1 leave one row.
    EXPECT_EQ(rows(repeated("SELECT 1", 600, " UNION ")), QStringList{"1"});
    // mid drops the first copy, whose alias c0 is already named in FROM, leaving JOINs for c1 to
    // c63 and 64 tables in all.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Customers c0 ")
                   + repeated("JOIN Customers c%i ON c%i.id = c0.id", 64, " ").mid(QStringLiteral("JOIN Customers c0 ON c0.id = c0.id ").size())),
              QStringList{"3"});
    EXPECT_EQ(rows(QStringLiteral("SELECT ") + repeated("1", 500, " + ")), QStringList{"500"});
    // 250 chained IF ... ELSE branches test 0 to 249; @n is 250, so none holds and the final ELSE
    // prints 'last'.
    const auto branches = run(QStringLiteral("DECLARE @n int SET @n = 250 ") + repeated("IF @n = %i PRINT '%i' ELSE ", 250, "")
                              + QStringLiteral("PRINT 'last'"));
    // firstError is streamed only when the assertion fails, which is when an error exists to
    // dereference.
    ASSERT_FALSE(branches.hasError()) << branches.firstError()->text.toStdString();
    EXPECT_EQ(branches.items.back().message.text, QStringLiteral("last"));
    // 500 copies of the two-character 'ab' concatenated make 1000 characters.
    EXPECT_EQ(rows(QStringLiteral("SELECT LEN(") + repeated("'ab'", 500, " + ") + u')'), QStringList{"1000"});
}

TEST_F(EngineTest, BeyondALimitTheErrorIsCleanAndTheBatchStops)
{
    const QString nested = QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or "
                                          "break it up into smaller queries.");
    // CASE meets its own limit first: ten levels.
    const QString deepCase = QStringLiteral("SELECT ") + repeated("CASE WHEN 1 = 1 THEN ", 2000, "") + u'1'
                             + repeated(" END", 2000, "");
    // Each input nests or chains far past any limit: 3000 parentheses, 500 subqueries, 5000 BEGIN
    // blocks, 5000 IFs, 5000 NOTs, a 100000-term sum, and a FROM of c0 plus c1 to c299.
    const QStringList inputs = {
        QStringLiteral("SELECT ") + QString(3000, u'(') + u'1' + QString(3000, u')'),
        QStringLiteral("SELECT ") + repeated("(SELECT ", 500, "") + u'1' + QString(500, u')'),
        deepCase,
        repeated("BEGIN ", 5000, "") + QStringLiteral("PRINT 1 ") + repeated("END ", 5000, ""),
        repeated("IF 1 = 1 ", 5000, "") + QStringLiteral("PRINT 1"),
        QStringLiteral("SELECT 1 WHERE ") + repeated("NOT ", 5000, "") + QStringLiteral("1 = 1"),
        QStringLiteral("SELECT ") + repeated("1", 100000, " + "),
        QStringLiteral("SELECT count(*) FROM Customers c0 ")
            + repeated("JOIN Customers c%i ON 1 = 1", 300, " ").mid(QStringLiteral("JOIN Customers c0 ON 1 = 1 ").size()),
    };
    for (const QString& sql : inputs) {
        // The PRINT after each input shows whether the batch continued past the error.
        const auto r = run(sql + QStringLiteral("\r\nPRINT 'after'"));
        const auto* e = r.firstError();
        ASSERT_NE(e, nullptr) << sql.left(60).toStdString();
        // Only the CASE input gives error 125; every other input gives 191 with the nesting
        // message.
        EXPECT_EQ(e->number, sql == deepCase ? 125 : 191) << sql.left(60).toStdString() << ": " << e->text.toStdString();
        EXPECT_EQ(e->text, sql == deepCase ? QStringLiteral("Case expressions may only be nested to level 10.") : nested);
        // The error is the only item: the PRINT 'after' never ran.
        EXPECT_EQ(r.items.size(), 1u) << "the batch goes no further";
    }
}

// A "(" before a SELECT is tried as a query first; one that is none is not tried again from each
// parenthesis around it (each more would double the work).
TEST_F(EngineTest, ParenthesesBeforeASelectThatIsNoQueryAreReadOnce)
{
    const QString sql = QStringLiteral("EXEC(%1\nSELECT a.b(%1\nSELECT c(%1\nSELECT a.b(%1\nSELECT a.b(x")
                            .arg(QString(22, u'('));
    EXPECT_EQ(error(sql), QStringLiteral("170:5:Line 5: Incorrect syntax near 'x'."));
}

TEST_F(EngineTest, LikeMatchesInLinearTime)
{
    // All cases use ESCAPE '!': trailing blanks in the text are ignored ("abc  " matches "abc"),
    // case is ignored ("ABC" matches "a%c"), "[[]" matches a literal "[", and "a!%c" matches only
    // a literal "%".
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"abc", "a%", true},          {"abc", "%c", true},         {"abc", "a_c", true},
        {"abc", "a_", false},         {"ABC", "a%c", true},        {"abc  ", "abc", true},
        {"abc", "[a-b]bc", true},     {"abc", "[^a]bc", false},    {"a%c", "a!%c", true},
        {"abc", "a!%c", false},       {"", "%", true},             {"ab", "%%%b%%", true},
        {"[x", "[[]x", true},         {"aab", "%a%b", true},       {"xyz", "%a%", false},
    };
    for (const auto& [text, pattern, match] : cases)
        EXPECT_EQ(rows(QStringLiteral("SELECT CASE WHEN '%1' LIKE '%2' ESCAPE '!' THEN 1 ELSE 0 END")
                           .arg(QLatin1String(text), QLatin1String(pattern))),
                  QStringList{match ? "1" : "0"})
            << text << " LIKE " << pattern;
    // Many % over a long text: quadratic at worst, never exponential.
    EXPECT_EQ(rows(QStringLiteral("SELECT CASE WHEN REPLICATE('a', 4000) LIKE '%a%a%a%a%a%a%a%a%a%a%a%b' THEN 1 ELSE "
                                  "0 END, LEN(REPLICATE('ab', 8000))")),
              QStringList{"0|8000"});
}

TEST_F(EngineTest, AResultLargerThanTheLimitIsRefused)
{
    // 64 KiB is far below what the cross join of sysobjects with 500 characters a row produces.
    EngineSession::setResultLimit(64 * 1024);
    const auto r = run(QStringLiteral("SELECT a.name, b.name, REPLICATE('x', 500) FROM sysobjects a CROSS JOIN "
                                      "sysobjects b\r\nPRINT 'next'"));
    // The limit is set on the class, not this session, so it is put back to 512 MiB before any
    // ASSERT can return early and leave later tests with the small limit.
    EngineSession::setResultLimit(qint64(512) << 20);
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(r.firstError()->number, 701);
    EXPECT_EQ(r.firstError()->text, QStringLiteral("There is insufficient system memory to run this query."));
    // No partial recordset is returned when the limit is hit.
    EXPECT_EQ(r.firstRecordset(), nullptr);
    // The batch goes on, as after any statement's error.
    EXPECT_EQ(r.items.back().message.text, QStringLiteral("next"));
}

TEST_F(EngineTest, ParseOnlySetInABatchStopsWhatFollowsFromRunning)
{
    const auto r = run(QStringLiteral("CREATE TABLE po_before (a int)\r\nSET PARSEONLY ON\r\nCREATE TABLE po_after (a int)\r\n"
                                      "DROP TABLE Customers\r\nPRINT 'never'"));
    // The statements after SET PARSEONLY ON only get parsed, so nothing is returned, not even the
    // PRINT's message.
    EXPECT_FALSE(r.hasError());
    EXPECT_TRUE(r.items.empty());
    // Still on for the next batch, where only the syntax is checked.
    EXPECT_EQ(error(QStringLiteral("SELECT FROM WHERE")), QStringLiteral("156:1:Incorrect syntax near the keyword 'FROM'."));
    // The DROP only gets parsed, so it gives no items and Customers remains.
    EXPECT_TRUE(run(QStringLiteral("DROP TABLE Customers")).items.empty());
    EXPECT_EQ(error(QStringLiteral("SET PARSEONLY OFF")), QString());
    // "[_]" makes the underscore literal; only po_before exists, because po_after's CREATE only
    // got parsed, and Customers survived both DROPs.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE name LIKE 'po[_]%' OR name = 'Customers' ORDER BY name")),
              (QStringList{"Customers", "po_before"}));
}

TEST_F(EngineTest, ViewsAndFunctionsExpandingPastTheTableBoundAreRefused)
{
    // Sixteen views, each reading the one before twice: 65,536 tables once expanded. Made as a chain
    // first and then altered from the top down, so that no view's own check expands more than a chain.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE tb0 (n int) INSERT tb0 VALUES (1)")), QString());
    // Each of tb1 to tb16 first reads only the view below it once.
    for (int k = 1; k <= 16; ++k)
        ASSERT_EQ(error(QStringLiteral("CREATE VIEW tb%1 AS SELECT n FROM tb%2").arg(k).arg(k - 1)), QString()) << k;
    // Once altered, tbk expands to 2^k base tables plus the views between: tb4 to 1+2+4+8+16 = 31,
    // tb8 to 511, past the 256 bound.
    for (int k = 16; k >= 1; --k)
        ASSERT_EQ(error(QStringLiteral("ALTER VIEW tb%1 AS SELECT a.n FROM tb%2 a JOIN tb%2 b ON a.n = b.n")
                            .arg(k)
                            .arg(k - 1)),
                  QString())
            << k;
    // The function reads tb7 twice, so it expands to about twice tb7's 255 tables and views, also
    // past the bound.
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION tbf() RETURNS TABLE AS RETURN "
                                   "(SELECT a.n FROM tb7 a JOIN tb7 b ON a.n = b.n)")),
              QString());
    const QString refused = QStringLiteral("4414:1:Could not allocate ancillary table for view or function resolution. "
                                           "The maximum number of tables in a query (256) was exceeded.");
    const std::vector<std::pair<const char*, QString>> cases = {
        {"SELECT COUNT(*) FROM tb4", QStringLiteral("1")}, // within the bound: 31 tables and views
        {"SELECT COUNT(*) FROM tb8", refused},
        {"SELECT COUNT(*) FROM tb16", refused},
        {"SELECT COUNT(*) FROM tbf()", refused},
        {"SELECT COUNT(*) FROM tb0 WHERE n IN (SELECT n FROM tb8)", refused},
    };
    // outcomeOf yields either the result or the error text, so one list holds both kinds of
    // answer.
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(outcomeOf(QString::fromLatin1(sql)), expected) << sql;
}

} // namespace dbserver::test

namespace dbserver::test {

// A query may name 256 tables and nest 32 subqueries, as a batch and from a procedure; each answer is
// that of a smaller query of the same meaning.
TEST_F(EngineTest, AQueryReachesTheServersTableAndNestingCapacities)
{
    // Ids 1 to 3 with v 10, 20, 30; g is NULL only for id 1.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE lim (id int, v int, g int)\r\n"
                                   "INSERT lim VALUES (1, 10, NULL) INSERT lim VALUES (2, 20, 1) "
                                   "INSERT lim VALUES (3, 30, 1)")),
              QString());
    // Tables j0 .. j(n-1): inner joins on j0 (an ON naming a table far before it), every tenth but the
    // last a left join that never matches; read from the first, a middle, the last and a left-joined table.
    auto joined = [](int n) {
        // joined(7) gives j0, then j1 to j4 and j6 joined on j0.id, and j5 left-joined on j4.id +
        // 5; ids run 1 to 3, so j5 never matches, and every other table repeats j0's row, giving
        // one joined row per lim row.
        QString sql = QStringLiteral("lim j0");
        for (int i = 1; i < n; ++i)
            sql += i % 10 == 5 && i < n - 1
                       ? QStringLiteral(" LEFT JOIN lim j%1 ON j%1.id = j%2.id + 5").arg(i).arg(i - 1)
                       : QStringLiteral(" JOIN lim j%1 ON j%1.id = j0.id").arg(i);
        return sql;
    };
    // n comma-separated tables chained by equal ids in WHERE, which also leaves one row per lim
    // row.
    auto commas = [](int n) {
        QStringList tables, terms;
        for (int i = 0; i < n; ++i) {
            tables << QStringLiteral("lim c%1").arg(i);
            if (i > 0)
                terms << QStringLiteral("c%1.id = c%2.id").arg(i).arg(i - 1);
        }
        return tables.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    };
    // A small of 0 means no smaller query: the row is checked by its column count instead.
    struct JoinCase {
        const char* query; // {from}: the FROM of n tables, {last}: its last table, {mid}: a middle one
        int small;         // the tables of the smaller query of the same meaning
    };
    // {mid} is n / 2 and {last} is n - 1, so the 7-table reference reads j3 and j6, while j5 is
    // the left-joined table in every size.
    const std::vector<JoinCase> joins = {
        {"SELECT j0.id, j{last}.v, j{mid}.v + j{last}.id, j5.v FROM {from} WHERE j{mid}.g = 1 ORDER BY j{mid}.id DESC",
         7},
        {"SELECT j{mid}.g, COUNT(*), SUM(j{last}.v) FROM {from} GROUP BY j{mid}.g ORDER BY j{mid}.g", 7},
        {"SELECT j{last}.id FROM {from} WHERE EXISTS (SELECT * FROM lim x WHERE x.id = j1.id AND x.v > 10) "
         "ORDER BY (SELECT MAX(v) FROM lim y WHERE y.id <= j{mid}.id) DESC",
         7},
        {"SELECT r.id, j{last}.v FROM {from} RIGHT JOIN lim r ON r.id = j{mid}.id + 1 ORDER BY r.id", 7},
        {"SELECT id FROM lim o WHERE EXISTS (SELECT * FROM {from} WHERE j{mid}.id = o.id AND j{last}.v > 10) "
         "ORDER BY id",
         7},
        {"SELECT TOP 1 * FROM {from} ORDER BY j0.id DESC", 0}, // all columns, compared with their count
    };
    // 256 is the table limit itself; 64 and 65 sit on either side of 64.
    const std::vector<int> sizes = {64, 65, 128, 256};
    auto joinQuery = [&](const JoinCase& c, int n) {
        return QString::fromLatin1(c.query)
            .replace(QStringLiteral("{from}"), joined(n))
            .replace(QStringLiteral("{last}"), QString::number(n - 1))
            .replace(QStringLiteral("{mid}"), QString::number(n / 2));
    };
    for (const JoinCase& c : joins) {
        // The 7-table query is run once per case and each size is compared with it.
        const QStringList expected = c.small ? rows(joinQuery(c, c.small)) : QStringList();
        for (int n : sizes) {
            const QStringList got = rows(joinQuery(c, n));
            if (c.small) {
                ASSERT_FALSE(expected.isEmpty());
                EXPECT_EQ(got, expected) << n << " tables: " << c.query;
            } else {
                // TOP 1 by j0.id DESC gives the id 3 row; each table gives 3 columns, so 3n
                // columns and 3n - 1 separators.
                ASSERT_EQ(got.size(), 1) << n;
                EXPECT_EQ(got.front().count(u'|'), 3 * n - 1) << n;
                // The first two tables' columns are id 3, v 30, g 1.
                EXPECT_TRUE(got.front().startsWith(QStringLiteral("3|30|1|3|30|1|"))) << n;
            }
        }
    }
    // Every size returns 3 rows with MIN v of 10 from the last table.
    for (int n : sizes)
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), MIN(c%1.v) FROM %2").arg(n - 1).arg(commas(n))),
                  QStringList{"3|10"})
            << n << " tables after commas";

    // n subqueries nested: IN at each level but level `scalarAt`, a comparison with its MAX(id); the
    // level `correlatedAt` reading the one around it (0: none).
    auto nested = [](int n, int scalarAt, int correlatedAt) {
        // The innermost query keeps ids 2 and 3 (v above 10); each pass wraps it in an outer query
        // over x(i), down to x0 outermost.
        QString sql = QStringLiteral("SELECT id FROM lim x%1 WHERE v > 10").arg(n);
        for (int i = n - 1; i >= 0; --i) {
            // The correlated level adds x(i+1).g = x(i).g, so the subquery reads the query around
            // it; ids 2 and 3 both have g 1, so the answer stays the same.
            const QString inner = i + 1 == correlatedAt
                                      ? QStringLiteral("(%1 AND x%2.g = x%3.g)").arg(sql).arg(i + 1).arg(i)
                                      : QStringLiteral("(%1)").arg(sql);
            // inner.mid(11): what follows its "(SELECT id ".
            const QString test = i + 1 == scalarAt ? QStringLiteral("id >= (SELECT MAX(id) ") + inner.mid(11)
                                                   : QStringLiteral("id IN ") + inner;
            sql = QStringLiteral("SELECT id FROM lim x%1 WHERE ").arg(i) + test;
        }
        return sql + QStringLiteral(" ORDER BY id");
    };
    struct NestCase {
        int levels, scalarAt, correlatedAt;
        QStringList expected;
    };
    // Any case with a scalar level answers only 3; the rest answer 2 and 3.
    const std::vector<NestCase> nests = {
        {20, 0, 0, {"2", "3"}},  {32, 0, 0, {"2", "3"}},  {32, 17, 0, {"3"}},
        {32, 0, 12, {"2", "3"}}, {32, 31, 2, {"3"}},      {32, 1, 32, {"3"}},
    };
    for (const NestCase& c : nests) {
        const QString sql = nested(c.levels, c.scalarAt, c.correlatedAt);
        EXPECT_EQ(rows(sql), c.expected) << c.levels << " levels, scalar at " << c.scalarAt << ", correlated at "
                                         << c.correlatedAt;
    }

    // The same from procedures, made as the batch's text is bound and run when executed.
    const std::vector<std::pair<QString, QStringList>> procedures = {
        {joinQuery(joins[0], 256), rows(joinQuery(joins[0], joins[0].small))},
        {QStringLiteral("SELECT COUNT(*), MIN(c64.v) FROM ") + commas(65), QStringList{"3|10"}},
        {nested(32, 0, 0), QStringList{"2", "3"}},
        {nested(32, 17, 12), QStringList{"3"}},
    };
    // Each query becomes its own procedure, lim_p0 to lim_p3, and calling it must give the batch's
    // answer.
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE lim_p%1 AS %2").arg(i).arg(procedures[i].first)), QString())
            << i;
        EXPECT_EQ(rows(QStringLiteral("EXEC lim_p%1").arg(i)), procedures[i].second) << i;
    }
}

} // namespace dbserver::test
