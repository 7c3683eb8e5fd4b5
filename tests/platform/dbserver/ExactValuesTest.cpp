// Values are the server's, never approximations: decimal, numeric and money
// are exact with the server's precision and scale, integer types keep their
// ranges, and what cannot be represented is the server's error. Each table:
// a statement and the row it gives ("a|b") or its first error
// ("number:line:text").

#include "EngineFixture.h"

#include "platform/dbserver/Decimal.h"

namespace dbserver::test {

namespace {

struct Case {
    const char* sql;
    const char* expected;
};

} // namespace

TEST(DecimalValue, ReadsUtf8TextAsItReadsText)
{
    // The same value and scale from UTF-8 text as from text, or nullopt from both.
    for (const char* text :
         {"0", "-0", "-0.00", "7.", ".5", "-.5", "12.340000", "000123.4500", "999999999999999999", "-999999999999999999",
          "1000000000000000000", "0.000000000000000001", "-99999999999999999.9", "12345678901234567890.5",
          "99999999999999999999999999999999999999", "0.123456789012345678901234567890123456789", " 1.5", "1.5 ",
          "+1.5", "--1", "1..5", ".", "-", "", "1e5", "1,5", "-.", "12a"}) {
        const std::optional<Decimal> utf8 = Decimal::parseAscii(text), wide = Decimal::parse(QString::fromLatin1(text));
        ASSERT_EQ(utf8.has_value(), wide.has_value()) << text;
        if (utf8) {
            EXPECT_TRUE(utf8->units == wide->units) << text;
            EXPECT_EQ(utf8->scale, wide->scale) << text;
        }
    }
}

class ExactValues : public EngineTest {
protected:
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcomeOf(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    }
};

TEST(DecimalValue, ParsesFormatsAndComputesExactly)
{
    struct Op {
        DecimalOp op;
        const char* a;
        const char* b;
        DecimalType to;
        const char* expected; // "" for an overflow
    };
    const std::vector<Op> ops = {
        {DecimalOp::Add, "9.99", "0.01", {4, 2}, "10.00"},
        {DecimalOp::Subtract, "0.01", "9.99", {4, 2}, "-9.98"},
        {DecimalOp::Multiply, "-1.5", "1.5", {5, 2}, "-2.25"},
        {DecimalOp::Divide, "1.0", "3", {7, 6}, "0.333333"},
        {DecimalOp::Divide, "2.0", "3", {7, 6}, "0.666667"},
        {DecimalOp::Divide, "-2.0", "3", {7, 6}, "-0.666667"},
        {DecimalOp::Modulo, "7.5", "2", {2, 1}, "1.5"},
        {DecimalOp::Multiply, "99999999999999999999999999999999999999", "10", {38, 0}, ""},
        {DecimalOp::Add, "99999999999999999999999999999999999999", "1", {38, 0}, ""},
        {DecimalOp::Multiply, "12345678901234567890.123456789", "98765432109876543210.5", {38, 0},
         ""}, // 40 digits
        {DecimalOp::Multiply, "1234567890123456789.0123456789", "9.5", {38, 6}, "11728394956172839495.617284"},
        {DecimalOp::Divide, "10000000000000000000000000000000000000", "0.0000001", {38, 0}, ""},
        // Operands either side of 2^64 and scales 18 and 19 apart; sums rounded to a smaller scale.
        {DecimalOp::Add, "18446744073709551615", "0.5", {38, 1}, "18446744073709551615.5"},
        {DecimalOp::Add, "18446744073709551616", "0.5", {38, 1}, "18446744073709551616.5"},
        {DecimalOp::Subtract, "-18446744073709551615", "0.5", {38, 1}, "-18446744073709551615.5"},
        {DecimalOp::Add, "1", "0.000000000000000001", {38, 18}, "1.000000000000000001"},
        {DecimalOp::Add, "1", "0.0000000000000000001", {38, 19}, "1.0000000000000000001"},
        {DecimalOp::Add, "1", "0.005", {10, 2}, "1.01"},
        {DecimalOp::Subtract, "-1", "0.005", {10, 2}, "-1.01"},
        {DecimalOp::Add, "-0.5", "0.50", {3, 2}, "0.00"},
        {DecimalOp::Subtract, "1.5", "2.25", {5, 2}, "-0.75"},
        {DecimalOp::Add, "9999999999999999999", "0.1", {19, 1}, ""},
        {DecimalOp::Divide, "1", "7", {38, 30}, "0.142857142857142857142857142857"},
        {DecimalOp::Divide, "-5", "0.000000000000000003", {38, 6}, "-1666666666666666666.666667"},
    };
    for (const Op& o : ops) {
        const auto r = decimalArithmetic(o.op, *Decimal::parse(QString::fromLatin1(o.a)),
                                         *Decimal::parse(QString::fromLatin1(o.b)), o.to);
        EXPECT_EQ(r ? r->toString() : QString(), QString::fromLatin1(o.expected)) << o.a << " " << o.b;
    }
    for (const char* bad : {"", "-", ".", "1e5", "1.2.3", "12a", "123456789012345678901234567890123456789"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(Decimal::parse(u" -000.50 ")->toString(), "-0.50");
    for (const char* text : {"18446744073709551615", "18446744073709551616", "-18446744073709551616.5", "-0.01",
                             "0.00000000000000000000000000000000000001", "99999999999999999999999999999999999999"})
        EXPECT_EQ(Decimal::parse(QString::fromLatin1(text))->toString(), QString::fromLatin1(text));
    EXPECT_EQ(Decimal::parse(u"0.005")->rescaled(2)->toString(), "0.01");
    EXPECT_EQ(Decimal::parse(u"-0.005")->rescaled(2, false)->toString(), "0.00");
    const std::vector<std::tuple<const char*, int, const char*>> rescales = {
        {"123.456789", 2, "123.46"},     {"-123.455", 2, "-123.46"}, {"0.99999", 0, "1"}, {"-0.4", 0, "0"},
        {"18446744073709551615", 18, "18446744073709551615.000000000000000000"},
        {"1", 19, "1.0000000000000000000"}, {"99999999999999999999.5", 0, "100000000000000000000"},
    };
    for (const auto& [text, scale, expected] : rescales)
        EXPECT_EQ(Decimal::parse(QString::fromLatin1(text))->rescaled(scale)->toString(), QString::fromLatin1(expected))
            << text << " " << scale;
    // Text compared by value: the order of sorting, indexes and comparisons.
    const std::vector<std::tuple<const char*, const char*, int>> order = {
        {"1.50", "1.5", 0}, {"-0.00", "0", 0},  {"10", "9.99", 1}, {"-10", "-9.99", -1},
        {"0.1", "0.09", 1}, {"-1", "1", -1},    {"100.00", "99", 1}, {"5", "x", -1},
    };
    for (const auto& [a, b, c] : order)
        EXPECT_EQ(compareDecimalText(QString::fromLatin1(a), QString::fromLatin1(b)), c) << a << " " << b;
}

TEST_F(ExactValues, DecimalAndMoneyAreExact)
{
    check({
        // Stored and read back with every digit.
        {"CREATE TABLE #d (d decimal(18,2), m money, w decimal(38,2))\n"
         "INSERT #d VALUES (1234567890123456.78, 922337203685477.5807, 123456789012345678901234567890123456.78)\n"
         "SELECT d, m, w FROM #d",
         "1234567890123456.78|922337203685477.5807|123456789012345678901234567890123456.78"},
        // An int literal is decimal(10,0) beside a decimal: 1.0 / 3 is decimal(13,12).
        {"SELECT 9.99 + 0.01, 1.0 / 3, 2.0 / 3, 10 * 1.5, 0.1 + 0.2", "10.00|0.333333333333|0.666666666667|15.0|0.3"},
        {"SELECT CAST(9999999999999999.99 AS decimal(18,2)), CAST(1.235 AS decimal(5,2)), CAST(-1.235 AS decimal(5,2))",
         "9999999999999999.99|1.24|-1.24"},
        {"SELECT CAST(2.5 AS decimal(10,4)) * CAST(4 AS decimal(10,4)), CAST(7 AS money) / 2, CAST(1.5 AS money) * 3",
         "10.00000000|3.5000|4.5000"},
        {"SELECT CAST(CAST(5.99 AS decimal(5,2)) AS int), CAST(-5.99 AS int), CAST(5.5 AS float)", "5|-5|5.5"},
        {"SELECT 12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        // Comparisons, sorting, sums and averages by value.
        {"CREATE TABLE #s (v decimal(10,2))\nINSERT #s VALUES (10)\nINSERT #s VALUES (9.5)\nINSERT #s VALUES (-2)\n"
         "SELECT MIN(v), MAX(v), SUM(v), AVG(v), COUNT(*) FROM #s WHERE v > 1.5 OR v = -2",
         "-2.00|10.00|17.50|5.833333|3"},
        {"CREATE TABLE #o (v decimal(10,2))\nINSERT #o VALUES (10)\nINSERT #o VALUES (9.5)\nINSERT #o VALUES (100)\n"
         "SELECT v FROM #o WHERE v BETWEEN 9 AND 100 AND v IN (9.50, 100, 10) ORDER BY v",
         "9.50/10.00/100.00"},
        {"CREATE TABLE #mm (m money)\nINSERT #mm VALUES (1.25)\nINSERT #mm VALUES (2)\nSELECT SUM(m), AVG(m) FROM #mm",
         "3.2500|1.6250"},
        {"SELECT -CAST(1.5 AS decimal(3,1)), CASE WHEN 1 = 1 THEN 2.5 ELSE 3 END", "-1.5|2.5"},
        // What does not fit is an error.
        {"SELECT 1234567890123456789012345678901234567890",
         "1007:1:The number '1234567890123456789012345678901234567890' is out of the range for numeric "
         "representation (maximum precision 38)."},
        {"SELECT CAST(123.45 AS decimal(4,2))",
         "8115:1:Arithmetic overflow error converting numeric to data type numeric."},
        {"SELECT CAST(922337203685477.5808 AS money)",
         "8115:1:Arithmetic overflow error converting numeric to data type money."},
        {"SELECT CAST(214748.3648 AS smallmoney)",
         "8115:1:Arithmetic overflow error converting numeric to data type smallmoney."},
        {"SELECT CAST(922337203685477 AS money) * 10",
         "8115:1:Arithmetic overflow error converting expression to data type money."},
        {"SELECT CAST(99999999999999999999999999999999999999 AS decimal(38,0)) + 1",
         "8115:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT 1.5 / 0", "8134:1:Divide by zero error encountered."},
        {"SELECT CAST('abc' AS decimal(5,2))", "8114:1:Error converting data type varchar to numeric."},
        {"SELECT CAST(99999999999.5 AS int)",
         "8115:1:Arithmetic overflow error converting numeric to data type int."},
    });
}

TEST_F(ExactValues, ColumnArithmeticPerRowIsExact)
{
    // Products of columns row by row, summed per group: NULLs stay NULL, money is cut, a longer
    // chain of the same steps gives the same value, errors are the server's.
    outcomeOf(QStringLiteral(
        "CREATE TABLE #l (k int, q int, p decimal(10,2), m money, s varchar(10))\n"
        "INSERT #l VALUES (1, 3, 1.25, 2.5, '2')\nINSERT #l VALUES (1, 2, 0.10, 1.3333, '0.5')\n"
        "INSERT #l VALUES (2, NULL, 5.00, 1, 'x')\nINSERT #l VALUES (2, 4, NULL, NULL, NULL)\n"
        "INSERT #l VALUES (3, -7, 99999999.99, 9223372.4775, '1')"));
    check({
        {"SELECT k, COUNT(*), SUM(q), SUM(q * p), SUM(q * m) FROM #l GROUP BY k ORDER BY k",
         "1|2|5|3.95|10.1666/2|2|4|NULL|NULL/3|1|-7|-699999999.93|-64563607.3425"},
        {"SELECT q * p, p * q * 1, m * m, p - m, ISNULL(q * p, -1) FROM #l ORDER BY k, q",
         "0.20|0.20|1.7776|-1.2333|0.20/3.75|3.75|6.2500|-1.2500|3.75/NULL|NULL|1.0000|4.0000|-1.00/"
         "NULL|NULL|NULL|NULL|-1.00/-699999999.93|-699999999.93|85070599858704.4880|90776627.5125|-699999999.93"},
        {"SELECT s * p FROM #l WHERE k = 1 ORDER BY q", "0.0500/2.5000"},
        {"SELECT s * p FROM #l WHERE k = 2 AND p IS NOT NULL",
         "8114:1:Error converting data type varchar to numeric."},
        {"UPDATE #l SET q = 0 WHERE k = 3\nSELECT p / q FROM #l WHERE k = 3", "8134:2:Divide by zero error encountered."},
        {"CREATE TABLE #b (d decimal(38,0))\nINSERT #b VALUES (99999999999999999999999999999999999999)\n"
         "SELECT d + 1 FROM #b",
         "8115:3:Arithmetic overflow error converting expression to data type numeric."},
    });
}

TEST_F(ExactValues, SumsOfOneStepPerRowAreTheStepsSummed)
{
    // SUM and AVG of one decimal or money step per row (q * p, as an order's lines are summed) beside
    // the same sums written another way: NULL operands skipped, groups in order, money cut, the
    // step's errors on the statement's line, the sum's own overflow, arguments holding commas,
    // brackets and quotes.
    outcomeOf(QStringLiteral(
        "CREATE TABLE #g (k int, q int NULL, p decimal(10,2) NULL, m money NULL, s varchar(10) NULL, "
        "w decimal(38,2) NULL)\n"
        "INSERT #g VALUES (1, 3, 1.25, 2.5, '2', 1)\nINSERT #g VALUES (1, 2, 0.10, 1.3333, 'a,(b', 2)\n"
        "INSERT #g VALUES (2, NULL, 5.00, 1, NULL, NULL)\nINSERT #g VALUES (2, 4, NULL, NULL, NULL, NULL)\n"
        "INSERT #g VALUES (3, -7, 99999999.99, 9223372.4775, '1', 999999999999999999999999999999999999.99)\n"
        "INSERT #g VALUES (3, 7, -0.01, -0.0001, '1.5', 999999999999999999999999999999999999.99)"));
    check({
        {"SELECT k, SUM(q * p), AVG(q * p), SUM(p * q), SUM(q * m), AVG(m * q), COUNT(q * p), SUM(m * m) "
         "FROM #g GROUP BY k ORDER BY k",
         "1|3.95|1.975000|3.95|10.1666|5.0833|2|8.0276/2|NULL|NULL|NULL|NULL|NULL|0|1.0000/"
         "3|-700000000.00|-350000000.000000|-700000000.00|-64563607.3432|-32281803.6716|2|85070599858704.4880"},
        {"SELECT SUM(DISTINCT q * p), SUM(q * p + 0), SUM(ISNULL(q * p, 1)), SUM(p - p), SUM(p / 4), "
         "SUM(p * LEN('a,(b'')\"[')), AVG(m / 3) FROM #g",
         "-699999996.05|-699999996.05|-699999994.05|0.00|25000001.5825000000000|800000050.64|614891.8207"},
        {"SELECT TOP 2 k, SUM(q * p) FROM #g GROUP BY k HAVING SUM(q * p) IS NOT NULL ORDER BY SUM(q * p) DESC, k",
         "1|3.95/3|-700000000.00"},
        {"SELECT k, SUM(s * p) FROM #g WHERE k = 3 GROUP BY k", "3|99999999.9750"},
        {"SELECT 1\nSELECT SUM(s * p) FROM #g", "8114:2:Error converting data type varchar to numeric."},
        {"SELECT 1\nSELECT SUM(p / (q - q)) FROM #g", "8134:2:Divide by zero error encountered."},
        {"SELECT 1\nSELECT SUM(w * w) FROM #g",
         "8115:2:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT 1\nSELECT SUM(m * CAST(100000000 AS money)) FROM #g WHERE k = 3",
         "8115:2:Arithmetic overflow error converting expression to data type money."},
        // w * 1 and w * 50 are cut to no digits after the point; two of w * 50 pass 38 digits.
        {"SELECT SUM(w * 1), SUM(w) FROM #g WHERE k = 1", "3|3.00"},
        {"SELECT SUM(w * 1) FROM #g WHERE k = 3", "2000000000000000000000000000000000000"},
        {"SELECT SUM(w * 50) FROM #g WHERE k = 3",
         "8115:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT SUM(w) FROM #g WHERE k = 3", "8115:1:Arithmetic overflow error converting expression to data type numeric."},
    });
}

TEST_F(ExactValues, IntegerTypesKeepTheirRange)
{
    check({
        {"SELECT CAST(200 AS tinyint) + CAST(100 AS tinyint)",
         "8115:1:Arithmetic overflow error converting expression to data type tinyint."},
        {"SELECT CAST(1 AS tinyint) - CAST(2 AS tinyint)",
         "8115:1:Arithmetic overflow error converting expression to data type tinyint."},
        {"SELECT CAST(32767 AS smallint) + CAST(1 AS smallint)",
         "8115:1:Arithmetic overflow error converting expression to data type smallint."},
        {"SELECT CAST(200 AS tinyint) + 100, CAST(100 AS smallint) * CAST(3 AS tinyint)", "300|300"},
        {"SELECT POWER(2, 31)", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT POWER(2, 30), POWER(CAST(2 AS bigint), 62), POWER(-1, 7), POWER(2, -1), POWER(2.0, 3)",
         "1073741824|4611686018427387904|-1|0|8.0"},
    });
}

TEST_F(ExactValues, WholeNumberStepsPerRowKeepTheirTypesAndErrors)
{
    // Integer arithmetic over columns row by row, and its results copied into integer columns: each
    // step checked against its own type (a step past it is an overflow even where the chain comes
    // back in range), NULL operands NULL, division by zero, the edges of every integer type.
    outcomeOf(QStringLiteral(
        "CREATE TABLE #w (k int, i int NULL, b bigint NULL, s smallint NULL, t tinyint NULL, z int NULL)\n"
        "INSERT #w VALUES (1, 2147483647, 9223372036854775807, 32767, 255, 0)\n"
        "INSERT #w VALUES (2, -2147483648, -9223372036854775808, -32768, 0, -1)\n"
        "INSERT #w VALUES (3, 7, 7, 7, 7, NULL)\n"
        "CREATE TABLE #d (i int NULL, b bigint NULL, s smallint NULL, t tinyint NULL)"));
    check({
        {"SELECT i % 97, i / 1000, i - 1, b - 1, s - 1, t - 1, s - t, i * z FROM #w WHERE k = 1",
         "65|2147483|2147483646|9223372036854775806|32766|254|32512|0"},
        {"SELECT i % 97, i / 1000, i + 1, b + 1, s + 1, t + 1, i % z, b % z, (i + 1) * -1 FROM #w WHERE k = 2",
         "-66|-2147483|-2147483647|-9223372036854775807|-32767|1|0|0|2147483647"},
        {"SELECT s + t FROM #w WHERE k = 1",
         "8115:1:Arithmetic overflow error converting expression to data type smallint."},
        {"SELECT i + 10 * s + 100 * t, i - s * t, i + z, z * 0 + i, z / 1 FROM #w WHERE k = 3", "777|-42|NULL|NULL|NULL"},
        {"SELECT i + 1 FROM #w WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT i - 1 FROM #w WHERE k = 2", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT 1 + i - i FROM #w WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT i * z FROM #w WHERE k = 2", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT i / z FROM #w WHERE k = 2", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT b / z FROM #w WHERE k = 2",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT b + 1 FROM #w WHERE k = 1",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT b * 2 FROM #w WHERE k = 2",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT s + s FROM #w WHERE k = 1",
         "8115:1:Arithmetic overflow error converting expression to data type smallint."},
        {"SELECT t + t FROM #w WHERE k = 1",
         "8115:1:Arithmetic overflow error converting expression to data type tinyint."},
        {"SELECT t - t - t FROM #w WHERE k = 3",
         "8115:1:Arithmetic overflow error converting expression to data type tinyint."},
        {"SELECT i / z FROM #w WHERE k = 1", "8134:1:Divide by zero error encountered."},
        {"SELECT i % z FROM #w WHERE k = 1", "8134:1:Divide by zero error encountered."},
        // Into integer columns: values that fit go in as they are, others are the conversion's error.
        {"INSERT #d SELECT i - 7, b * 2, s * 2, t + 1 FROM #w WHERE k = 3\n"
         "INSERT #d SELECT i, b, s, t FROM #w WHERE k = 2\nSELECT * FROM #d ORDER BY i",
         "-2147483648|-9223372036854775808|-32768|0/0|14|14|8"},
        {"INSERT #d (t) SELECT i FROM #w WHERE k = 1",
         "220:1:Arithmetic overflow error for data type tinyint, value = 2147483647."},
        {"INSERT #d (s) SELECT i / 40000 FROM #w WHERE k = 2",
         "220:1:Arithmetic overflow error for data type smallint, value = -53687."},
        {"INSERT #d (t) SELECT z FROM #w WHERE k = 2", "220:1:Arithmetic overflow error for data type tinyint, value = -1."},
        {"INSERT #d (i) SELECT b FROM #w WHERE k = 1",
         "220:1:Arithmetic overflow error for data type int, value = 9223372036854775807."},
        {"INSERT #d (i, t) SELECT i + z, t - 7 FROM #w WHERE k = 3\nSELECT COUNT(*), COUNT(i) FROM #d WHERE t = 0",
         "2|1"},
        // With ARITHABORT and ANSI_WARNINGS off a step's overflow or division by zero is NULL.
        {"SET ARITHABORT OFF SET ANSI_WARNINGS OFF\nSELECT i + 1, i / z, i - 1 FROM #w WHERE k = 1\n"
         "SET ANSI_WARNINGS ON",
         "NULL|NULL|2147483646"},
    });
}

TEST_F(ExactValues, DecimalStepsAndConversionsPerRowKeepTheirDigitsAndErrors)
{
    // Exact arithmetic and conversions over columns row by row: the limits of 38 digits, money and
    // smallmoney, scales far apart, rounding half away from zero, no negative zero, and the errors (or
    // NULLs under the settings) where a value does not fit.
    outcomeOf(QStringLiteral(
        "CREATE TABLE #m (k int, a decimal(38,0) NULL, f decimal(38,38) NULL, p decimal(10,2) NULL,"
        " r decimal(10,3) NULL, m money NULL, sm smallmoney NULL, i int NULL, z decimal(5,2) NULL)\n"
        "INSERT #m VALUES (1, 99999999999999999999999999999999999999, 0.99999999999999999999999999999999999999,"
        " 12345678.91, 1.005, 922337203685477.5807, 214748.3647, 2147483647, 0)\n"
        "INSERT #m VALUES (2, -99999999999999999999999999999999999999, -0.00000000000000000000000000000000000001,"
        " -0.05, -0.004, -922337203685477.5808, -214748.3648, -2147483648, 1.5)\n"
        "INSERT #m VALUES (3, NULL, NULL, NULL, 2.5, NULL, NULL, 7, NULL)\n"
        "CREATE TABLE #n (p decimal(10,2) NULL, m money NULL, sm smallmoney NULL)"));
    check({
        {"SELECT a - 1, a + 0, f * 1, f + 0, p * p, p / 3, p % 7, p - r FROM #m WHERE k = 1",
         "99999999999999999999999999999999999998|99999999999999999999999999999999999999|1.000000000000000000000000000|1.000000000000000000000000000|152415787748818.7881|4115226.3033333333333|2.91|12345677.905"},
        {"SELECT a + 1, f - 1, p * r, p / z, p / 0.3, r * 0, convert(decimal(10,2), r), convert(decimal(10,0), p)"
         " FROM #m WHERE k = 2",
         "-99999999999999999999999999999999999998|-1.000000000000000000000000000|0.00020|-0.03333333|-0.166667|0.000|0.00|0"},
        {"SELECT convert(decimal(10,2), r), convert(decimal(10,2), -r), convert(decimal(3,1), r),"
         " convert(decimal(38,38), f), convert(decimal(38,0), a), convert(decimal(12,2), i),"
         " convert(money, p), convert(smallmoney, r) FROM #m WHERE k = 1",
         "1.01|-1.01|1.0|0.99999999999999999999999999999999999999|99999999999999999999999999999999999999|2147483647.00|12345678.9100|1.0050"},
        {"SELECT m * 1, m / 3, m - 0.0001, sm / 4 * 2, sm - 1, convert(money, sm), convert(decimal(19,4), m),"
         " convert(money, i) FROM #m WHERE k = 1",
         "922337203685477.5807|307445734561825.8602|922337203685477.5806|107374.1822|214747.3647|214748.3647|922337203685477.5807|2147483647.0000"},
        {"SELECT m * 1, m / 7, m + 0.0001, sm / 7, sm + 1, convert(decimal(19,4), m), convert(decimal(12,2), i)"
         " FROM #m WHERE k = 2",
         "-922337203685477.5808|-131762457669353.9401|-922337203685477.5807|-30678.3378|-214747.3648|-922337203685477.5808|-2147483648.00"},
        {"SELECT a + 1, p + r, convert(decimal(10,2), a), convert(money, r), (i * 3 + k) % 5000 / 100.0 + 1,"
         " ((i + k) % 5000) / 100.0 + 1 FROM #m WHERE k = 3",
         "NULL|NULL|NULL|2.5000|1.240000|1.100000"},
        {"SELECT ((k * 3 + 1) % 5000) / 100.0 + 1, convert(decimal(10,2), ((k * 3 + 1) % 5000) / 100.0 + 1)"
         " FROM #m WHERE k = 2",
         "1.070000|1.07"},
        {"SELECT a + 1 FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT a - 1 FROM #m WHERE k = 2", "8115:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT a * 10 FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT p / z FROM #m WHERE k = 1", "8134:1:Divide by zero error encountered."},
        {"SELECT p % z FROM #m WHERE k = 1", "8134:1:Divide by zero error encountered."},
        {"SELECT m * 2 FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type money."},
        {"SELECT sm + sm FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type smallmoney."},
        {"SELECT sm - 1 FROM #m WHERE k = 2", "8115:1:Arithmetic overflow error converting expression to data type smallmoney."},
        {"SELECT i + 1 / 100.0 FROM #m WHERE k = 1", "2147483647.010000"},
        {"SELECT (i + 1) % 5000 / 100.0 FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT convert(decimal(5,2), p) FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting numeric to data type numeric."},
        {"SELECT convert(decimal(3,2), z * 6.664) FROM #m WHERE k = 2", "8115:1:Arithmetic overflow error converting numeric to data type numeric."},
        {"SELECT convert(decimal(38,1), a) FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting numeric to data type numeric."},
        {"SELECT convert(decimal(9,0), i) FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting int to data type numeric."},
        {"SELECT convert(smallmoney, p) FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting numeric to data type smallmoney."},
        {"SELECT convert(smallmoney, m) FROM #m WHERE k = 2", "8115:1:Arithmetic overflow error converting numeric to data type smallmoney."},
        {"SELECT convert(money, a) FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting numeric to data type money."},
        // Into exact columns: the column's conversion, its rounding and its errors.
        {"INSERT #n SELECT r * 2, r / 3, r FROM #m WHERE k IN (1, 2, 3)\nSELECT * FROM #n ORDER BY p", "-0.01|-0.0013|-0.0040/2.01|0.3350|1.0050/5.00|0.8333|2.5000"},
        {"INSERT #n (p) SELECT p * 100 FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting numeric to data type numeric."},
        {"INSERT #n (m) SELECT a FROM #m WHERE k = 2", "8115:1:Arithmetic overflow error converting numeric to data type money."},
        {"INSERT #n (sm) SELECT m FROM #m WHERE k = 1", "8115:1:Arithmetic overflow error converting numeric to data type smallmoney."},
        // With ARITHABORT and ANSI_WARNINGS off a step's overflow or division by zero is NULL.
        {"SET ARITHABORT OFF SET ANSI_WARNINGS OFF\nSELECT a + 1, p / z, m * 2, convert(decimal(5,2), p),"
         " p + 1 FROM #m WHERE k = 1\nSET ANSI_WARNINGS ON SET ARITHABORT ON",
         "NULL|NULL|NULL|NULL|12345679.91"},
        // Under NUMERIC_ROUNDABORT a lost digit is the error; without one, the value.
        {"SET NUMERIC_ROUNDABORT ON\nSELECT p + r FROM #m WHERE k = 1", "12345679.915"},
        {"SET NUMERIC_ROUNDABORT ON\nSELECT convert(decimal(10,2), r) FROM #m WHERE k = 1", "8115:2:Arithmetic overflow error converting numeric to data type numeric."},
        {"SET NUMERIC_ROUNDABORT ON\nSELECT convert(decimal(10,2), r) FROM #m WHERE k = 3", "2.50"},
        {"SET NUMERIC_ROUNDABORT ON SET ARITHABORT OFF\nSELECT p / 3, convert(decimal(10,1), r), p * 2"
         " FROM #m WHERE k = 1",
         "NULL|NULL|24691357.82"},
    });
}

TEST_F(ExactValues, MathFunctionsComputeInTheArgumentsType)
{
    check({
        {"SELECT ABS(CAST(-9223372036854775808 AS bigint))",
         "8115:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT ABS(CAST(-2147483648 AS int))",
         "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT ABS(CAST(9007199254740993 AS bigint)), ABS(CAST(-9007199254740993 AS bigint)), ABS(-1.50)",
         "9007199254740993|9007199254740993|1.50"},
        {"SELECT FLOOR(-1.5), CEILING(1.2), FLOOR(CAST(-7.25 AS money)), SIGN(-3.5), SIGN(0), FLOOR(2.5e0)",
         "-2|2|-8.0000|-1.0|0|2"},
        {"SELECT ROUND(123.456, 2), ROUND(123.456, -1), ROUND(-2.5, 0), ROUND(1234, -2), ROUND(123.456, 1, 1)",
         "123.460|120.000|-3.0|1200|123.400"},
        {"SELECT ROUND(999.9, 0)", "8115:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT SQRT(-1)", "3623:1:A domain error occurred."},
        {"SELECT POWER(10e0, 400)", "8115:1:Arithmetic overflow error converting expression to data type float."},
    });
}

TEST_F(ExactValues, ConversionsKeepTheValue)
{
    check({
        {"SELECT CAST(-1 AS varbinary(4)), CAST(CAST(1 AS smallint) AS binary(4)), CAST(258 AS varbinary(1)), "
         "CAST(-1 AS binary(6))",
         "0xFFFFFFFF|0x00000001|0x02|0x0000FFFFFFFF"},
        {"SELECT CONVERT(int, CONVERT(varbinary(4), 2147483647)), CONVERT(int, 0xFFFFFFFF), 123 - 0x42, "
         "CONVERT(tinyint, 0x0102)",
         "2147483647|-1|57|2"},
        {"SELECT CONVERT(varchar(3), 12345), CONVERT(varchar(5), 12345)", "*|12345"},
        {"SELECT CONVERT(nvarchar(3), 12345)",
         "8115:1:Arithmetic overflow error converting expression to data type nvarchar."},
        {"SELECT CONVERT(varchar(3), 123.45)",
         "8115:1:Arithmetic overflow error converting numeric to data type varchar."},
        {"SELECT 1e400", "8115:1:Arithmetic overflow error converting expression to data type float."},
        {"SELECT CAST('inf' AS float)", "8114:1:Error converting data type varchar to float."},
        {"SELECT CAST(1e39 AS real)", "8115:1:Arithmetic overflow error converting float to data type real."},
        {"SELECT ISNUMERIC('$1,000'), ISNUMERIC('1e5'), ISNUMERIC('-'), ISNUMERIC('abc'), ISNUMERIC(''), "
         "ISNUMERIC('1.5.2')",
         "1|1|1|0|0|0"},
        {"SELECT STR(123.456, 6, 2), STR(123.456, 5, 2), STR(123.456, 2), STR(-1.5, 6, 1)",
         "123.46|123.5|**|  -1.5"},
        {"SELECT CAST('$1,234.5' AS money), CAST(' 12.5 ' AS decimal(5,2))", "1234.5000|12.50"},
    });
}

TEST_F(ExactValues, RealIsSinglePrecision)
{
    // Each real result is the single-precision one (the double of the float shown with 15 digits):
    // 1 - 0.15f is 0.85000002f; money * real is real; SUM of real is float.
    check({
        {"SELECT 1 - CAST(0.15 AS real), CAST(1 AS real) / 3", "0.850000023841858|0.333333343267441"},
        {"SELECT CAST(18.4 AS money) * (1 - CAST(0.15 AS real))", "15.6400003433228"},
        {"DECLARE @r real\nSET @r = 0.1\nSELECT @r * 3, CAST(@r AS float) * 3", "0.300000011920929|0.300000004470348"},
        // 192.5 * 0.85000002f = 163.625f, / 100 = 1.63625f = 1.6362500190..., to money 1.6363 (in double: 1.6362).
        {"CREATE TABLE #od (p money, q smallint, d real)\nINSERT #od VALUES (7.7, 25, 0.15)\n"
         "SELECT CONVERT(money, (p * q * (1 - d) / 100)) * 100 FROM #od WHERE d = 0.15",
         "163.6300"},
        {"CREATE TABLE #rs (r real)\nINSERT #rs VALUES (0.1)\nINSERT #rs VALUES (0.2)\nSELECT SUM(r), MAX(r) FROM #rs",
         "0.300000004470348|0.200000002980232"},
        {"SELECT CAST(3e38 AS real) * 10", "8115:1:Arithmetic overflow error converting expression to data type real."},
        {"SELECT ROUND(CAST(1.23456 AS real), 2)", "1.23000001907349"},
        // A float or real that is exactly half way goes away from zero: 312.5 * 0.85000002f / 100 is 2.65625f.
        {"SELECT CAST(CAST(2.65625 AS real) AS money), CAST(-2.65625E0 AS money), CAST(0.125E0 AS decimal(5,2))",
         "2.6563|-2.6563|0.13"},
    });
}

TEST_F(ExactValues, MoneyProductsAndQuotientsAreCut)
{
    // 1 / 18.4172 = 0.054297..., 1.2345 * 1.2345 = 1.52399025, AVG 5 / 3 = 1.6666...: four digits, cut.
    check({
        {"SELECT CAST(1 AS money) / CAST(18.4172 AS money), CAST(2 AS money) / 3, CAST(-2 AS money) / 3",
         "0.0542|0.6666|-0.6666"},
        {"SELECT CAST(1.2345 AS money) * CAST(1.2345 AS money), CAST(1.2345 AS money) * 2", "1.5239|2.4690"},
        {"CREATE TABLE #ma (m money)\nINSERT #ma VALUES (1)\nINSERT #ma VALUES (2)\nINSERT #ma VALUES (2)\n"
         "SELECT AVG(m), SUM(m), AVG(CAST(m AS decimal(10,4))) FROM #ma",
         "1.6666|5.0000|1.666667"},
    });
}

TEST_F(ExactValues, DatetimeKeepsTicksRangeAndTheServersForms)
{
    check({
        {"SELECT CAST('2024-01-29 23:59:59.998' AS datetime), CAST('2024-01-29 23:59:59.999' AS datetime), "
         "CAST('2024-01-29 10:00:00.002' AS datetime)",
         "2024-01-29 23:59:59.997|2024-01-30 00:00:00.000|2024-01-29 10:00:00.003"},
        {"SELECT CAST('9999-12-31 23:59:59.999' AS datetime)",
         "242:1:The conversion of a char data type to a datetime data type resulted in an out-of-range datetime "
         "value."},
        {"SELECT CAST(2958464 AS datetime)",
         "8115:1:Arithmetic overflow error converting expression to data type datetime."},
        {"SELECT CAST(-53691 AS datetime)",
         "8115:1:Arithmetic overflow error converting expression to data type datetime."},
        {"SELECT CAST(-53690 AS datetime), CAST(2958463 AS datetime)",
         "1753-01-01 00:00:00.000|9999-12-31 00:00:00.000"},
        {"SELECT CAST('2079-06-07' AS smalldatetime)",
         "296:1:The conversion of char data type to smalldatetime data type resulted in an out-of-range "
         "smalldatetime value."},
        {"SELECT CAST('3-12-24' AS datetime), CAST('12/3/24 14:30' AS datetime), CAST('240129' AS datetime), "
         "CAST('20240129' AS datetime), CAST('2020' AS datetime)",
         "2024-03-12 00:00:00.000|2024-12-03 14:30:00.000|2024-01-29 00:00:00.000|2024-01-29 00:00:00.000|"
         "2020-01-01 00:00:00.000"},
        {"SELECT CAST('Jan 29 2024 2:30PM' AS datetime), CAST('29 January 2024' AS datetime), "
         "CAST('2024-01-29T08:05:09.5' AS datetime), CAST('1/1/49' AS datetime), CAST('1/1/50' AS datetime)",
         "2024-01-29 14:30:00.000|2024-01-29 00:00:00.000|2024-01-29 08:05:09.500|2049-01-01 00:00:00.000|"
         "1950-01-01 00:00:00.000"},
        {"SET DATEFORMAT dmy\nSELECT CAST('3-12-24' AS datetime), CAST('2024-01-02' AS datetime)",
         "2024-12-03 00:00:00.000|2024-02-01 00:00:00.000"},
        // A date's form naming no day the type holds is out of range, not a syntax error.
        {"SELECT CAST('13/13/2024' AS datetime)",
         "242:1:The conversion of a char data type to a datetime data type resulted in an out-of-range datetime "
         "value."},
        {"SELECT CAST('19980230' AS datetime)",
         "242:1:The conversion of a char data type to a datetime data type resulted in an out-of-range datetime "
         "value."},
        {"SELECT CAST('17000101' AS datetime)",
         "242:1:The conversion of a char data type to a datetime data type resulted in an out-of-range datetime "
         "value."},
        {"SELECT CAST('1998-02-30T10:00:00' AS datetime)",
         "242:1:The conversion of a char data type to a datetime data type resulted in an out-of-range datetime "
         "value."},
        {"SELECT CAST('17000101' AS smalldatetime)",
         "296:1:The conversion of char data type to smalldatetime data type resulted in an out-of-range "
         "smalldatetime value."},
        {"SELECT CAST('2/30/98 x' AS datetime)", "241:1:Syntax error converting datetime from character string."},
        {"SELECT CAST('Jan 2024 29 30' AS datetime)", "241:1:Syntax error converting datetime from character string."},
        {"SELECT DATEDIFF(second, '1900-01-01', '2100-01-01')",
         "535:1:Difference of two datetime columns caused overflow at runtime."},
    });
}

TEST_F(ExactValues, TextStaysWithinItsLimits)
{
    check({
        {"DECLARE @a varchar(8000)\nSET @a = REPLICATE('x', 8000)\nSELECT LEN(@a + @a), LEN(@a + 'y' + @a)",
         "8000|8000"},
        {"DECLARE @a nvarchar(4000)\nSET @a = REPLICATE(N'x', 4000)\nSELECT LEN(@a + @a)", "4000"},
        {"CREATE TABLE #t (t text)\nDECLARE @a varchar(8000)\nSET @a = REPLICATE('x', 8000)\n"
         "INSERT #t VALUES (@a + @a)\nSELECT DATALENGTH(t) FROM #t",
         "8000"},
        {"SELECT CASE WHEN 'a%b' LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE 0 END, "
         "CASE WHEN 'a%b' LIKE 'a%b' ESCAPE '' THEN 1 ELSE 0 END",
         "506:1:The invalid escape character \"\" was specified in a LIKE predicate."},
        {"SELECT CASE WHEN 'a' LIKE 'a' ESCAPE 'ab' THEN 1 ELSE 0 END",
         "506:1:The invalid escape character \"ab\" was specified in a LIKE predicate."},
        {"DECLARE @e varchar(5)\nSET @e = 'xy'\nSELECT CASE WHEN 'a' LIKE 'a' ESCAPE @e THEN 1 ELSE 0 END",
         "506:3:The invalid escape character \"xy\" was specified in a LIKE predicate."},
    });
}

TEST_F(ExactValues, IdentityStaysWithinItsType)
{
    check({
        {"CREATE TABLE #i (id tinyint IDENTITY(254, 1), v int)\nINSERT #i (v) VALUES (1)\nINSERT #i (v) VALUES (2)\n"
         "INSERT #i (v) VALUES (3)",
         "8115:4:Arithmetic overflow error converting IDENTITY to data type tinyint."},
        {"CREATE TABLE #j (id int IDENTITY(2147483647, 1), v int)\nINSERT #j (v) VALUES (1)\nINSERT #j (v) VALUES (2)",
         "8115:3:Arithmetic overflow error converting IDENTITY to data type int."},
        {"CREATE TABLE #k (id tinyint IDENTITY(254, 1), v int)\nINSERT #k (v) VALUES (1)\nINSERT #k (v) VALUES (2)\n"
         "SELECT id, v FROM #k",
         "254|1/255|2"},
        // Each type's first and last values, counted to by the rows of one INSERT ... SELECT: the row past
        // them undoes the statement.
        {"CREATE TABLE #s (id smallint IDENTITY(32766, 1), v int)\nINSERT #s (v) SELECT 1 UNION ALL SELECT 2\n"
         "INSERT #s (v) SELECT 3\nSELECT id, v FROM #s",
         "8115:3:Arithmetic overflow error converting IDENTITY to data type smallint."},
        {"CREATE TABLE #s2 (id smallint IDENTITY(-32767, -1), v int)\nINSERT #s2 (v) SELECT 1 UNION ALL SELECT 2\n"
         "SELECT id, v FROM #s2 ORDER BY v",
         "-32767|1/-32768|2"},
        {"CREATE TABLE #t2 (id tinyint IDENTITY(1, -1), v int)\nINSERT #t2 (v) SELECT 1 UNION ALL SELECT 2\n"
         "SELECT id, v FROM #t2 ORDER BY v",
         "1|1/0|2"},
        {"CREATE TABLE #t3 (id tinyint IDENTITY(1, -1), v int)\nINSERT #t3 (v) SELECT 1\nINSERT #t3 (v) SELECT 1 "
         "UNION ALL SELECT 2\nSELECT id, v FROM #t3",
         "8115:3:Arithmetic overflow error converting IDENTITY to data type tinyint."},
        {"CREATE TABLE #n (id numeric(3, 0) IDENTITY(998, 1), v int)\nINSERT #n (v) SELECT 1 UNION ALL SELECT 2\n"
         "INSERT #n (v) SELECT 3",
         "8115:3:Arithmetic overflow error converting IDENTITY to data type numeric."},
        {"CREATE TABLE #n2 (id decimal(2, 0) IDENTITY(-98, -1), v int)\nINSERT #n2 (v) SELECT 1 UNION ALL SELECT 2\n"
         "SELECT id, v FROM #n2 ORDER BY v",
         "-98|1/-99|2"},
        {"CREATE TABLE #b (id bigint IDENTITY(9223372036854775806, 1), v int)\nINSERT #b (v) SELECT 1 UNION ALL "
         "SELECT 2\nSELECT id, v FROM #b ORDER BY v",
         "9223372036854775806|1/9223372036854775807|2"},
        {"CREATE TABLE #b2 (id bigint IDENTITY(9223372036854775807, 1), v int)\nINSERT #b2 (v) SELECT 1\n"
         "INSERT #b2 (v) SELECT 2",
         "8115:3:Arithmetic overflow error converting IDENTITY to data type bigint."},
        // Tables of two types filled in turn: each keeps to its own range.
        {"CREATE TABLE #x (id tinyint IDENTITY(255, 1), v int)\nCREATE TABLE #y (id int IDENTITY(255, 1), v int)\n"
         "INSERT #x (v) SELECT 1\nINSERT #y (v) SELECT 1 UNION ALL SELECT 2\nINSERT #x (v) SELECT 2",
         "8115:5:Arithmetic overflow error converting IDENTITY to data type tinyint."},
        {"SELECT (SELECT MAX(id) FROM #x), (SELECT MAX(id) FROM #y)", "255|256"},
    });
}

} // namespace dbserver::test
