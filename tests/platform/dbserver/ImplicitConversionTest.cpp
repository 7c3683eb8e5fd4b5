// Where a string meets a number, bit or date, the string is converted to the
// other's type, as the server's data type precedence says, in every place a
// comparison happens; a value that does not convert is the server's error,
// never a row less.

#include "EngineFixture.h"

namespace dbserver::test {

// Fixture giving each test dbo.Conv with two known rows whose columns span int, decimal, float,
// money, datetime, varchar, bit and smallint, so a string can be compared against each type.
class ImplicitConversion : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Row 1 holds code '01' and row 2 holds code '2', so comparing code with a number counts
        // only the rows whose text converts to that number: '01' matches 1, and '2' matches 2 but
        // not 1. The dates go in as strings and become datetime values on insert.
        const auto r = run(QStringLiteral(
            "CREATE TABLE dbo.Conv (id int, amount decimal(10,2), ratio float, price money, born datetime, "
            "code varchar(10), flag bit, small smallint)\n"
            "INSERT INTO dbo.Conv VALUES (1, 1.25, 0.5, 3.10, '20040105', '01', 1, 5)\n"
            "INSERT INTO dbo.Conv VALUES (2, 2.50, 1.5, 4.00, '20050607', '2', 0, 7)"));
        // A fatal failure in SetUp stops the test before its body runs, so no case is judged
        // against a table that was never filled.
        ASSERT_FALSE(r.hasError());
    }
    void TearDown() override
    {
        // Dropped after every test, so the next test's SetUp can create dbo.Conv again under the
        // same name.
        run(QStringLiteral("DROP TABLE dbo.Conv"));
        EngineTest::TearDown();
    }
};

// Each expected outcome is either the rows as text (several rows joined by "/") or the first error
// as number:line:text. Any value that will not convert is an error even where another value in the
// same IN list or CASE would have matched, as with id IN ('1', 'x').
TEST_F(ImplicitConversion, AStringMeetingANumberIsConvertedOrFails)
{
    // Builds the 245 message for a string that cannot become an int, bit or smallint. The line is
    // always 1 because each case that uses it is a one-line batch.
    auto toInt = [](const char* value, const char* type) {
        return QStringLiteral("245:1:Syntax error converting the varchar value '%1' to a column of data type %2.")
            .arg(QLatin1String(value), QLatin1String(type));
    };
    const std::vector<std::pair<const char*, QString>> cases = {
        // Comparisons, both ways round, over columns and expressions.
        {"SELECT COUNT(*) FROM dbo.Conv WHERE id = 'abc'", toInt("abc", "int")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE 'abc' < id", toInt("abc", "int")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE id = '2'", "1"},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE id + 0 = '2'", "1"},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE code = 1", "1"},  // '01' as the number 1
        {"SELECT COUNT(*) FROM dbo.Conv WHERE amount = 'x'", "8114:1:Error converting data type varchar to numeric."},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE amount = '2.50' AND amount > '1.3'", "1"},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE ratio = 'x'", "8114:1:Error converting data type varchar to float."},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE ratio = '1.5'", "1"},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE price = 'x'",
         "235:1:Cannot convert a char value to money. The char value has incorrect syntax."},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE flag = 'x'", toInt("x", "bit")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE born = code", "241:1:Syntax error converting datetime from character string."},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE born > '2004' + '1231'", "1"},
        // IN, BETWEEN, JOIN, subqueries, CASE and variables.
        {"SELECT COUNT(*) FROM dbo.Conv WHERE id IN ('1', 'x')", toInt("x", "int")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE code IN (1, 3)", "1"},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE id BETWEEN 'a' AND 'z'", toInt("a", "int")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE code BETWEEN 0 AND 1", "1"},
        {"SELECT COUNT(*) FROM dbo.Conv a JOIN dbo.Conv b ON a.id = b.id AND b.small = 'big'", toInt("big", "smallint")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE small IN (SELECT 'q')", toInt("q", "smallint")},
        {"SELECT COUNT(*) FROM dbo.Conv WHERE id IN (SELECT code FROM dbo.Conv)", "2"},
        {"SELECT CASE id WHEN 'one' THEN 1 ELSE 0 END FROM dbo.Conv WHERE id = 1", toInt("one", "int")},
        {"SELECT CASE code WHEN 1 THEN 'one' ELSE 'other' END FROM dbo.Conv ORDER BY id", "one/other"},
        {"SELECT CASE WHEN id = 1 THEN 'one' ELSE 0 END FROM dbo.Conv WHERE id = 1", toInt("one", "int")},
        {"SELECT CASE WHEN id = 9 THEN 1 ELSE '07' END FROM dbo.Conv WHERE id = 1", "7"},
        {"DECLARE @s varchar(10)\nSET @s = 'abc'\nSELECT COUNT(*) FROM dbo.Conv WHERE id = @s",
         QStringLiteral("245:3:Syntax error converting the varchar value 'abc' to a column of data type int.")},
        {"IF 1 = 'a' PRINT 'yes'", toInt("a", "int")},
    };
    // Every case runs against the same two rows, and streaming sql names the failing batch in the
    // report.
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(outcomeOf(QString::fromUtf8(sql)), expected) << sql;
}

// Integer columns copied by INSERT ... SELECT: into a column of the same type as they are, into a
// narrower one checked row by row.
TEST_F(ImplicitConversion, IntegerColumnsCopiedIntoIntegerColumns)
{
    // Row 1 holds each type's extreme: int's maximum, smallint's minimum, and a bigint beyond
    // int's range. Row 2 holds a NULL i and 300, which fits smallint but not tinyint.
    ASSERT_FALSE(run(QStringLiteral("CREATE TABLE dbo.Ints (i int NULL, s smallint NULL, b bigint NULL)\n"
                                    "INSERT INTO dbo.Ints VALUES (2147483647, -32768, 9000000000)\n"
                                    "INSERT INTO dbo.Ints VALUES (NULL, 300, -5)"))
                     .hasError());
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"CREATE TABLE #c (n int IDENTITY, i int NULL, s smallint NULL, b bigint NULL)\n"
         "INSERT INTO #c (i, s, b) SELECT i, s, b FROM dbo.Ints ORDER BY s\n"
         "SELECT n, i, s, b FROM #c ORDER BY n",
         "1|2147483647|-32768|9000000000/2|NULL|300|-5"},
        {"CREATE TABLE #t (t tinyint NULL)\nINSERT INTO #t SELECT s FROM dbo.Ints",
         "220:2:Arithmetic overflow error for data type tinyint, value = -32768."},
        {"CREATE TABLE #n (i int NULL)\nINSERT INTO #n SELECT b FROM dbo.Ints",
         "220:2:Arithmetic overflow error for data type int, value = 9000000000."},
        {"CREATE TABLE #k (i int NOT NULL)\nINSERT INTO #k SELECT i FROM dbo.Ints",
         "515:2:Cannot insert the value NULL into column 'i', table 'tempdb.dbo.#k'; column does not allow nulls. "
         "INSERT fails."},
        {"CREATE TABLE #s (s smallint NULL)\nINSERT INTO #s SELECT x.s FROM dbo.Ints AS x WHERE x.s > 0\n"
         "SELECT s FROM #s",
         "300"},
    };
    for (const auto& [sql, expected] : cases) {
        EXPECT_EQ(outcomeOf(QString::fromUtf8(sql)), QString::fromUtf8(expected)) << sql;
        // Only the first case creates #c; dropping it whenever it exists keeps the name free no
        // matter which case ran.
        run(QStringLiteral("IF OBJECT_ID('tempdb..#c') IS NOT NULL DROP TABLE #c"));
    }
    // dbo.Ints belongs to this test rather than to the fixture, so it is dropped here.
    run(QStringLiteral("DROP TABLE dbo.Ints"));
}

// Whole numbers set by UPDATE: of the column's type as they are, of another type converted; either
// way stored as whole numbers (i / 2 divides as integers) and checked against the column's range.
TEST_F(ImplicitConversion, WholeNumbersSetByUpdate)
{
    // One UPDATE and what it must leave behind: its outcome, then the table read back in n order.
    struct Case {
        const char* sql;
        const char* outcome; // of the statement: its error, or "" for none
        const char* rows;    // the table afterwards: i, i / 2, s, t, b, n
    };
    // The rows as first inserted, where 2147483646 / 2 = 1073741823 and -2147483648 / 2 =
    // -1073741824. Every failing case expects exactly these rows, so a row that alone would fit
    // (row 2's -2147483648 + 2) stays unchanged too: a failed statement changes no row.
    const char* unchanged = "2147483646|1073741823|32766|254|9000000000|7/-2147483648|-1073741824|-5|0|-1|8";
    // i + 2 overflows at 2147483646 + 2 = 2147483648, and both i * -1 and i / -1 overflow on row
    // 2's -2147483648. SET i = n / 2, n = n % 5 reads the old n on both sides: 7 gives i 3 and n
    // 2, and 8 gives i 4 and n 3. i % -7 keeps the dividend's sign: 2147483646 = 7 × 306783378
    // gives 0, and -2147483648 gives -2. b + i gives 9000000000 + 2147483646 = 11147483646. n =
    // 2.75 stores 2. In the join, 15 - 7 = 8 sets i to 9, and 15 - 8 = 7 sets i to 8.
    const std::vector<Case> cases = {
        {"UPDATE dbo.W SET i = i + 1", "",
         "2147483647|1073741823|32766|254|9000000000|7/-2147483647|-1073741823|-5|0|-1|8"},
        {"UPDATE dbo.W SET i = i + 2", "8115:1:Arithmetic overflow error converting expression to data type int.",
         unchanged},
        {"UPDATE dbo.W SET i = i * -1", "8115:1:Arithmetic overflow error converting expression to data type int.",
         unchanged},
        {"UPDATE dbo.W SET i = n * 3 - 2 WHERE n = 7", "",
         "19|9|32766|254|9000000000|7/-2147483648|-1073741824|-5|0|-1|8"},
        {"UPDATE dbo.W SET i = n / 2, n = n % 5", "", "3|1|32766|254|9000000000|2/4|2|-5|0|-1|3"},
        {"UPDATE dbo.W SET i = n % 0", "8134:1:Divide by zero error encountered.", unchanged},
        {"UPDATE dbo.W SET i = i / -1", "8115:1:Arithmetic overflow error converting expression to data type int.",
         unchanged},
        {"UPDATE dbo.W SET i = i % -7", "", "0|0|32766|254|9000000000|7/-2|-1|-5|0|-1|8"},
        {"UPDATE dbo.W SET i = NULL WHERE n = 7\nUPDATE dbo.W SET i = i / n", "",
         "NULL|NULL|32766|254|9000000000|7/-268435456|-134217728|-5|0|-1|8"},
        {"UPDATE dbo.W SET i = s + n", "", "32773|16386|32766|254|9000000000|7/3|1|-5|0|-1|8"},
        {"UPDATE dbo.W SET i = 5, n = 11", "", "5|2|32766|254|9000000000|11/5|2|-5|0|-1|11"},
        {"UPDATE dbo.W SET n = NULL",
         "515:1:Cannot insert the value NULL into column 'n', table 'Fixture.dbo.W'; column does not allow nulls. "
         "UPDATE fails.",
         unchanged},
        {"UPDATE dbo.W SET i = NULL WHERE n = 7", "",
         "NULL|NULL|32766|254|9000000000|7/-2147483648|-1073741824|-5|0|-1|8"},
        {"UPDATE dbo.W SET s = s + 1", "", "2147483646|1073741823|32767|254|9000000000|7/-2147483648|-1073741824|-4|0|-1|8"},
        {"UPDATE dbo.W SET s = s + 2", "220:1:Arithmetic overflow error for data type smallint, value = 32768.",
         unchanged},
        {"UPDATE dbo.W SET t = t + 2", "220:1:Arithmetic overflow error for data type tinyint, value = 256.", unchanged},
        {"UPDATE dbo.W SET t = t, s = t", "", "2147483646|1073741823|254|254|9000000000|7/-2147483648|-1073741824|0|0|-1|8"},
        {"UPDATE dbo.W SET i = b", "220:1:Arithmetic overflow error for data type int, value = 9000000000.", unchanged},
        {"UPDATE dbo.W SET b = b + i, i = s", "",
         "32766|16383|32766|254|11147483646|7/-5|-2|-5|0|-2147483649|8"},
        {"UPDATE dbo.W SET i = '12', n = 2.75", "", "12|6|32766|254|9000000000|2/12|6|-5|0|-1|2"},
        {"UPDATE w SET i = o.n + 1 FROM dbo.W AS w JOIN dbo.W AS o ON o.n = 15 - w.n", "",
         "9|4|32766|254|9000000000|7/8|4|-5|0|-1|8"},
    };
    // The table is made anew for every case, so each case starts from the rows in unchanged and
    // none depends on the case before it.
    for (const Case& c : cases) {
        ASSERT_FALSE(run(QStringLiteral("CREATE TABLE dbo.W (i int NULL, s smallint NULL, t tinyint NULL, b bigint "
                                        "NULL, n int NOT NULL)\n"
                                        "INSERT INTO dbo.W VALUES (2147483646, 32766, 254, 9000000000, 7)\n"
                                        "INSERT INTO dbo.W VALUES (-2147483648, -5, 0, -1, 8)"))
                         .hasError());
        const QString outcome = outcomeOf(QString::fromUtf8(c.sql));
        EXPECT_EQ(outcome, QString::fromUtf8(c.outcome)) << c.sql;
        // The rows are read back even after an error, to show that the failed statement left the
        // table exactly as it was.
        EXPECT_EQ(outcomeOf(QStringLiteral("SELECT i, i / 2, s, t, b, n FROM dbo.W ORDER BY n")),
                  QString::fromUtf8(c.rows))
            << c.sql;
        run(QStringLiteral("DROP TABLE dbo.W"));
    }
    // A #temp table and a table variable alike.
    EXPECT_EQ(outcomeOf(QStringLiteral("CREATE TABLE #x (k int NOT NULL)\nINSERT INTO #x VALUES (7)\n"
                                       "UPDATE #x SET k = k * 10 + 3\nSELECT k, k / 4 FROM #x")),
              QStringLiteral("73|18"));
    EXPECT_EQ(outcomeOf(QStringLiteral("DECLARE @v TABLE (k int NOT NULL)\nINSERT INTO @v VALUES (2147483647)\n"
                                       "UPDATE @v SET k = k + 1")),
              QStringLiteral("8115:3:Arithmetic overflow error converting expression to data type int."));
}

} // namespace dbserver::test
