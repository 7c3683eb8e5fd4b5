// Datetime values are zone-less: whatever the process's time zone, a value
// keeps its fields on the way in, through date arithmetic and out to the
// client. Text comparison on SQLite's UTF-8 text orders and matches as the
// server's case-insensitive collation does on the same texts.

#include "EngineFixture.h"

#include "platform/dbserver/Types.h"

#include <ctime>

namespace dbserver::test {

namespace {

// Runs the test body in a time zone with summer time, then restores the zone.
class InZoneWithSummerTime {
public:
    // Keeps whether TZ was set at all, not only its text, so the destructor can tell an unset
    // variable from one set to an empty value.
    InZoneWithSummerTime() : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // This zone moves its clocks forward one hour in late March, so a local 02:30 on the
        // tested night does not exist there.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library's local-time functions reread TZ; without it they would go on
        // using the zone they read earlier.
        tzset();
    }
    // Runs on scope exit, including when an ASSERT returns early from the test body, so later
    // tests never inherit the zone.
    ~InZoneWithSummerTime()
    {
        // Puts back the previous value only if there was one; otherwise TZ is removed so the
        // process returns to its default zone.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Reduces a comparison result to -1, 0 or 1, since comparators may return any negative or positive
// magnitude and only the order is checked.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

} // namespace

// Gives the engine-backed tests their own suite name over EngineTest.
class ValuePath : public EngineTest {};

TEST_F(ValuePath, DatetimeKeepsItsFieldsInAZoneWithSummerTime)
{
    // Held for the whole test, so every query and the read-back below run in the summer-time zone.
    InZoneWithSummerTime zone;
    // 2026-03-29 02:30 does not exist in that zone's local time; the night of
    // 2026-03-28/29 has 23 local hours.
    struct Case {
        const char* sql;
        const char* expected;
    };
    // Each case runs one query and expects a single value. A shift by the zone would show as a
    // changed field, e.g. 02:30 turning into 03:30. The float 46202.5 holds a day count in its
    // whole part and the time of day in the fraction: 12:00 is .5, 18:00 is .75. smalldatetime
    // rounds 02:29:31 up to 02:30 because 31 seconds reach the half minute. datediff across the
    // short night still counts 86400 seconds, a full day.
    const std::vector<Case> cases = {
        {"SELECT convert(datetime, '2026-03-29 02:30:00.997')", "2026-03-29 02:30:00.997"},
        {"SELECT convert(varchar(30), convert(datetime, '20260329 02:30'), 121)", "2026-03-29 02:30:00.000"},
        {"SELECT dateadd(hour, 3, '2026-03-29 00:30')", "2026-03-29 03:30:00.000"},
        {"SELECT dateadd(minute, 30, '2026-03-29 02:00')", "2026-03-29 02:30:00.000"},
        {"SELECT datediff(second, '2026-03-29 00:00', '2026-03-30 00:00')", "86400"},
        {"SELECT datediff(millisecond, '2026-10-25 00:00', '2026-10-25 04:00')", "14400000"},
        {"SELECT convert(float, convert(datetime, '2026-07-01 12:00'))", "46202.5"},
        {"SELECT convert(decimal(10,2), convert(datetime, '2026-07-01 18:00'))", "46202.75"},
        {"SELECT convert(datetime, 46202.5)", "2026-07-01 12:00:00.000"},
        {"SELECT convert(smalldatetime, '2026-03-29 02:29:31')", "2026-03-29 02:30:00.000"},
    };
    // The SQL text goes with each failure, so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(rows(QString::fromUtf8(c.sql)), QStringList{QString::fromUtf8(c.expected)}) << c.sql;

    // Stored and read back through a table, and the value the client holds.
    run(QStringLiteral("CREATE TABLE dbo.Gap (at datetime)\nINSERT INTO dbo.Gap VALUES ('2026-03-29 02:30:00.500')"));
    // Reads the stored value back through the table, covering the path from storage to the client
    // as well as the expression path above.
    const auto r = run(QStringLiteral("SELECT at FROM dbo.Gap"));
    // Asserts rather than expects, so firstRecordset is never dereferenced after a failed query.
    ASSERT_FALSE(r.firstError());
    // Date and time are compared as separate fields, not as an instant, so a zone offset applied
    // to the value fails here even if the instant would match.
    const QDateTime at = r.firstRecordset()->rows().at(0).at(0).toDateTime();
    EXPECT_EQ(at.date(), QDate(2026, 3, 29));
    EXPECT_EQ(at.time(), QTime(2, 30, 0, 500));
    run(QStringLiteral("DROP TABLE dbo.Gap"));
}

// DATEADD of a whole number of days, weeks, hours, minutes, seconds or milliseconds: the same sum
// whether the number is an int or a float (which takes the general way), at the type's limits too.
TEST_F(ValuePath, DateAddOfFixedPartsAtTheLimits)
{
    struct Case {
        const char* part;
        const char* number;
        const char* date;
        const char* expected;
    };
    // Error 517 in the text form outcomeOf gives for an error, number first and message last.
    const char* overflow = "517:1:Adding a value to a 'datetime' column caused overflow.";
    // dayofyear, y, dw and weekday add days just as day does. 1900 and 2100 are no leap years, so
    // a day after Feb 28 is Mar 1; 2000 is one. 3012153 days take 1753-01-01 exactly to
    // 9999-12-31. Even the least int of minutes lands inside the range, at 5916-12-07. Millisecond
    // sums round to the tick: +1 on .997 gives .998, back to .997; -2 from midnight gives .998 of
    // the day before, rounded to .997. Yet -1 from 1753-01-01 overflows, while the same -1 at 1970
    // rounds back to midnight. month clamps Jan 31 to Feb 29.
    const std::vector<Case> cases = {
        {"day", "1", "2001-01-01", "2001-01-02 00:00:00.000"},
        {"DD", "1", "2000-02-28 13:14:15.997", "2000-02-29 13:14:15.997"},
        {"d", "1", "1900-02-28", "1900-03-01 00:00:00.000"},
        {"dayofyear", "1", "2100-02-28", "2100-03-01 00:00:00.000"},
        {"y", "-1", "1753-01-02 08:00", "1753-01-01 08:00:00.000"},
        {"dw", "-1", "1753-01-01", overflow},
        {"weekday", "3012153", "1753-01-01 23:59:59.997", "9999-12-31 23:59:59.997"},
        {"day", "1", "9999-12-31", overflow},
        {"day", "2147483647", "2000-01-01", overflow},
        {"day", "-2147483648", "2000-01-01", overflow},
        {"week", "1", "2004-02-23", "2004-03-01 00:00:00.000"},
        {"wk", "-1", "1753-01-08 00:00", "1753-01-01 00:00:00.000"},
        {"ww", "-1", "1753-01-07 23:59:59.997", overflow},
        {"week", "-2147483648", "9999-12-31", overflow},
        {"hour", "25", "1899-12-31 23:00", "1900-01-02 00:00:00.000"},
        {"hh", "-1", "1970-01-01 00:30", "1969-12-31 23:30:00.000"},
        {"hour", "1", "9999-12-31 23:00", overflow},
        {"minute", "527040", "2004-01-01", "2005-01-01 00:00:00.000"},
        {"mi", "59", "9999-12-31 23:00", "9999-12-31 23:59:00.000"},
        {"n", "-1", "1753-01-01 00:00", overflow},
        {"minute", "-2147483648", "9999-12-31", "5916-12-07 21:52:00.000"},
        {"second", "-1", "1970-01-01", "1969-12-31 23:59:59.000"},
        {"ss", "1", "9999-12-31 23:59:59", overflow},
        {"s", "1", "9999-12-31 23:59:58.997", "9999-12-31 23:59:59.997"},
        {"millisecond", "1", "2004-01-05 08:30:00.997", "2004-01-05 08:30:00.997"},
        {"ms", "2", "2004-01-05 08:30:00.997", "2004-01-05 08:30:01.000"},
        {"ms", "-1", "1970-01-01", "1970-01-01 00:00:00.000"},
        {"ms", "-2", "1970-01-01", "1969-12-31 23:59:59.997"},
        {"ms", "-1", "1753-01-01", overflow},
        {"ms", "2147483647", "2000-01-01", "2000-01-25 20:31:23.647"},
        {"month", "1", "2004-01-31", "2004-02-29 00:00:00.000"},
        {"ms", "1", "9999-12-31 23:59:59.997", "9999-12-31 23:59:59.997"},
        {"ms", "2", "9999-12-31 23:59:59.997", overflow}, // rounds to the day after the last
    };
    // Every case runs twice, with the number as an int literal and as a float, and both passes
    // must give the same text or the same error.
    for (const Case& c : cases)
        for (const char* number : {"%1", "CAST(%1 AS float)"}) {
            // For the float pass this builds, e.g., SELECT DATEADD(day, CAST(1 AS float),
            // CAST('2001-01-01' AS datetime)); the date is cast so the sum starts from a datetime
            // rather than text.
            const QString sql = QStringLiteral("SELECT DATEADD(%1, %2, CAST('%3' AS datetime))")
                                    .arg(QLatin1String(c.part), QString::fromLatin1(number).arg(QLatin1String(c.number)),
                                         QLatin1String(c.date));
            EXPECT_EQ(outcomeOf(sql), QLatin1String(c.expected)) << sql.toStdString();
        }
    // Per row, over a table, and on a smalldatetime (whose own range and rounding apply).
    run(QStringLiteral("CREATE TABLE dbo.Moves (n int, at datetime, small smalldatetime)\n"
                       "INSERT INTO dbo.Moves VALUES (1, '2004-02-28 23:59:59.997', '2079-06-05 23:59')\n"
                       "INSERT INTO dbo.Moves VALUES (NULL, '2004-02-28', '1900-01-01')"));
    // In outcomeOf's text, | separates columns and / separates rows. Row 1 adds one to 2004-02-28
    // 23:59:59.997, reaching leap day Feb 29 by day and 00:00:59.997 by minute; the row whose n is
    // NULL, and the NULL date, give NULL.
    EXPECT_EQ(outcomeOf(QStringLiteral("SELECT DATEADD(day, n, at), DATEADD(minute, n, at), DATEADD(day, n, NULL) "
                                       "FROM dbo.Moves")),
              QStringLiteral("2004-02-29 23:59:59.997|2004-02-29 00:00:59.997|NULL/NULL|NULL|NULL"));
    // 2079-06-05 23:59 plus one minute still fits smalldatetime, and the result is shown in the
    // same text form as a datetime, with milliseconds.
    EXPECT_EQ(outcomeOf(QStringLiteral("SELECT DATEADD(minute, n, small) FROM dbo.Moves WHERE n = 1")),
              QStringLiteral("2079-06-06 00:00:00.000"));
    // One day still fits, but n + 1 = 2 days passes the end; the second column's overflow fails
    // the whole statement, naming smalldatetime in the message, instead of returning a partial
    // row.
    EXPECT_EQ(outcomeOf(QStringLiteral("SELECT DATEADD(day, n, small), DATEADD(day, n + 1, small) FROM dbo.Moves WHERE n = 1")),
              QStringLiteral("517:1:Adding a value to a 'smalldatetime' column caused overflow."));
    run(QStringLiteral("DROP TABLE dbo.Moves"));
}

// Runs without the engine fixture, on the parsing and storing functions alone.
TEST(StoredDateTime, ReadsTheStoredFormAndFallsBackToLiterals)
{
    struct Case {
        const char* text;
        QDateTime expected; // invalid when the text is no datetime
    };
    // Impossible days and hours give an invalid value, not a rolled-over one; the ISO literal form
    // with T is still read; empty text yields 1900-01-01 midnight.
    const std::vector<Case> cases = {
        {"2004-01-05 08:30:00.997", wallClock(QDate(2004, 1, 5), QTime(8, 30, 0, 997))},
        {"1753-01-01 00:00:00.000", wallClock(QDate(1753, 1, 1), QTime(0, 0))},
        {"9999-12-31 23:59:59.997", wallClock(QDate(9999, 12, 31), QTime(23, 59, 59, 997))},
        {"2004-02-30 00:00:00.000", QDateTime()},        // no such day
        {"2004-01-05 24:00:00.000", QDateTime()},        // no such hour
        {"2004-01-05T08:30:00", wallClock(QDate(2004, 1, 5), QTime(8, 30))}, // a literal
        {"2004-0a-05 08:30:00.000", QDateTime()},
        {"", wallClock(QDate(1900, 1, 1), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseStoredDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
        // The string_view overload must agree with the QString one on every case, the invalid ones
        // included.
        EXPECT_EQ(parseStoredDateTime(std::string_view(c.text)), c.expected) << c.text;
    }
    // storeDateTime rounds to the tick before writing: .998 goes down to .997.
    EXPECT_EQ(storeDateTime(wallClock(QDate(2004, 1, 5), QTime(8, 30, 0, 998))), "2004-01-05 08:30:00.997");
    // .999 rounds up to the next second, here carrying through day, month and year into
    // 2005-01-01.
    EXPECT_EQ(storeDateTime(wallClock(QDate(2004, 12, 31), QTime(23, 59, 59, 999))), "2005-01-01 00:00:00.000");
    EXPECT_EQ(storeDateTime(wallClock(QDate(1753, 1, 1), QTime(0, 0))), "1753-01-01 00:00:00.000");
    EXPECT_EQ(storeDateTime(wallClock(QDate(9999, 12, 31), QTime(23, 59, 59, 997))), "9999-12-31 23:59:59.997");
    // Every field is zero-padded to a fixed width, so 10 ms is written .010 and day 3 as 03.
    EXPECT_EQ(storeDateTime(wallClock(QDate(1900, 2, 3), QTime(4, 5, 6, 10))), "1900-02-03 04:05:06.010");
}

// Results read the stored text of a row directly; forms other than the ones this
// version writes (files of older versions) reach the client as they did before.
TEST(ValuePathConversion, StoredDatetimeIntoDatetimeTypes)
{
    // A stored datetime on a tick keeps its text; anything else is rounded, refused or read as text.
    struct Case {
        const char* value;
        ValueKind from;
        const char* to;
        const char* expected; // or "Msg <n>"
    };
    // Values on a tick keep their text; .001 rounds down to .000 and .002 up to .003; .999 rolls
    // into the next day, and on 9999-12-31 that passes the last day and fails with error 242. To
    // smalldatetime, 29.997 seconds round down to the minute and 59.997 up, here into the next
    // day. The String rows show text sources rounding the same way.
    const Case cases[] = {
        {"2005-06-01 23:59:59.997", ValueKind::DateTime, "datetime", "2005-06-01 23:59:59.997"},
        {"2005-06-01 10:00:00.003", ValueKind::DateTime, "datetime", "2005-06-01 10:00:00.003"},
        {"2004-02-29 12:00:00.000", ValueKind::DateTime, "datetime", "2004-02-29 12:00:00.000"},
        {"1753-01-01 00:00:00.000", ValueKind::DateTime, "datetime", "1753-01-01 00:00:00.000"},
        {"2005-06-01 10:00:00.001", ValueKind::DateTime, "datetime", "2005-06-01 10:00:00.000"},
        {"2005-06-01 10:00:00.002", ValueKind::DateTime, "datetime", "2005-06-01 10:00:00.003"},
        {"2005-06-01 23:59:59.999", ValueKind::DateTime, "datetime", "2005-06-02 00:00:00.000"},
        {"9999-12-31 23:59:59.997", ValueKind::DateTime, "datetime", "9999-12-31 23:59:59.997"},
        {"9999-12-31 23:59:59.999", ValueKind::DateTime, "datetime", "Msg 242"},
        {"2005-06-01 23:59:59.997", ValueKind::DateTime, "smalldatetime", "2005-06-02 00:00:00.000"},
        {"2005-06-01 10:00:29.997", ValueKind::DateTime, "smalldatetime", "2005-06-01 10:00:00.000"},
        {"2005-06-01 10:00:00.000", ValueKind::String, "datetime", "2005-06-01 10:00:00.000"},
        {"2005-06-01 10:00:00.001", ValueKind::String, "datetime", "2005-06-01 10:00:00.000"},
    };
    for (const Case& c : cases) {
        QString got;
        // convertValue reports a refusal by throwing SqlError; the catch turns its number into the
        // "Msg n" text the table expects.
        try {
            // The value is always handed over as text, with from naming the kind it is stored as;
            // the target type is made from its SQL name.
            got = convertValue(QVariant(QString::fromLatin1(c.value)), c.from, SqlType::of(QString::fromLatin1(c.to)),
                               false, 0, 1)
                      .toString();
        } catch (const SqlError& e) {
            got = QStringLiteral("Msg %1").arg(e.number());
        }
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.value << " to " << c.to;
    }
}

TEST_F(ValuePath, ResultsReadEveryStoredFormOfAValue)
{
    // k orders the rows; each of the other four columns holds one stored form per row.
    run(QStringLiteral("CREATE TABLE dbo.Forms (k int, n int, at datetime, amount money, name varchar(10))"));
    // The object id leads, through the catalog, to the SQLite table behind dbo.Forms, so rows can
    // be written beneath the SQL layer.
    const qint64 id = rows(QStringLiteral("SELECT object_id('dbo.Forms')")).value(0).toLongLong();
    ASSERT_GT(id, 0);
    // Writes straight into that table, past the engine's conversions, so forms the engine would
    // not write itself, such as an int held as text, can be stored. c1 to c5 follow the declared
    // order k, n, at, amount, name.
    sqlite::Statement put = m_session->db().prepare(
        QStringLiteral("INSERT INTO %1 (c1, c2, c3, c4, c5) VALUES (?, ?, ?, ?, ?)").arg(m_session->catalog().userTable(id)));
    struct Case {
        QVariant n, at, amount, name; // as stored
        QVariantList expected;        // n, at, amount, name as the client holds them
    };
    const QDateTime at = wallClock(QDate(2004, 1, 5), QTime(8, 30, 0, 997));
    // Row 2: text "42" in the int column reads back as the integer, and the T-separated datetime
    // as a datetime. Row 3: text that is no number stays text, a datetime without milliseconds
    // reads with 0 ms, and an empty name stays an empty, non-null string. Row 4: datetime text
    // that cannot be read reaches the client unchanged, and stored NULLs stay null. Money stays
    // text in every row.
    const std::vector<Case> cases = {
        {qint64(7), "2004-01-05 08:30:00.997", "12.5000", "Item",
         {qint64(7), at, QStringLiteral("12.5000"), QStringLiteral("Item")}},
        {"42", "2004-01-05T08:30:00.997", "-0.0100", QString::fromUtf8("Gr\u00fc\u00dfe"),
         {qint64(42), at, QStringLiteral("-0.0100"), QString::fromUtf8("Gr\u00fc\u00dfe")}},
        {"x", "2004-01-05 08:30:00", QVariant(), "",
         {QStringLiteral("x"), wallClock(QDate(2004, 1, 5), QTime(8, 30)), QVariant(), QStringLiteral("")}},
        {QVariant(), "no date", "1", QVariant(), {QVariant(), QStringLiteral("no date"), QStringLiteral("1"), QVariant()}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // k is also the ordering key, so ORDER BY k returns the rows in case order.
        put.bindAll(qint64(k), c.n, c.at, c.amount, c.name);
        put.exec();
        // Reset after each exec so the same prepared statement can run again with the next row's
        // values.
        put.reset();
    }
    const auto r = run(QStringLiteral("SELECT n, at, amount, name FROM dbo.Forms ORDER BY k"));
    ASSERT_FALSE(r.firstError());
    const dbclient::Recordset& rs = *r.firstRecordset();
    ASSERT_EQ(rs.rows().size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k)
        for (int i = 0; i < 4; ++i) {
            const QVariant& got = rs.value(k, std::size_t(i));
            const QVariant& want = cases[k].expected[i];
            // Type, value and nullness are checked separately: the type check catches a number
            // read back as text, and the null check keeps an empty string apart from a null.
            EXPECT_EQ(got.metaType(), want.metaType()) << "row " << k << " column " << i;
            EXPECT_EQ(got, want) << "row " << k << " column " << i;
            EXPECT_EQ(got.isNull(), want.isNull()) << "row " << k << " column " << i;
        }
    run(QStringLiteral("DROP TABLE dbo.Forms"));
}

TEST(TextCollation, Utf8ComparisonOrdersAsTheTextComparison)
{
    // Trailing blanks are ignored, and ordering goes by lower case, which puts '_' and '[' before
    // the letters.
    const std::vector<std::tuple<const char*, const char*, int>> cases = {
        {"abc", "ABC", 0},
        {"abc   ", "ABC", 0},      // trailing blanks
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"_x", "Ax", -1},          // by lower case: '_' before 'a'
        {"[x", "ax", -1},
        {"Z", "a", 1},
        {"", " ", 0},
        {"Äpfel", "äPFEL", 0},     // past ASCII: compared as text
        {"Apfel", "Äpfel", -1},
        {"zeta", "Ärger", 1},        // Ä among the a's
        {"abc\xe2\x84\xaa", "ABCk", 0}, // the Kelvin sign folds to k
        {"naïve", "NAÏVF", -1},
        // Starts longer than eight bytes: equal words, case in a word, past ASCII in or after one.
        {"Region 0", "Region 0", 0},
        {"Region 12345678", "region 12345679", -1},
        {"abcdefghIJKLMNOP", "ABCDEFGHijklmnop", 0},
        {"abcdefghijklmnopq", "abcdefghijklmnop", 1},
        {"abcdefghijklmnop   ", "ABCDEFGHIJKLMNOP", 0},
        {"abcdefgh\xc3\xa4x", "abcdefgh\xc3\x84X", 0},
        {"abcdefg\xc3\xa4" "bcdefgh", "ABCDEFG\xc3\x84" "BCDEFGh", 0},
        {"abcdefg\xc3\xa4" "bcdefgh", "abcdefgzbcdefgh", -1},
    };
    for (const auto& [a, b, expected] : cases) {
        const QString qa = QString::fromUtf8(a), qb = QString::fromUtf8(b);
        // The UTF-8 comparison must agree in sign with compareText on the same texts decoded to
        // QString, and with the expected sign.
        EXPECT_EQ(sign(compareTextUtf8(a, b)), sign(compareText(qa, qb))) << a << " / " << b;
        EXPECT_EQ(sign(compareTextUtf8(a, b)), expected) << a << " / " << b;
        // Swapping the arguments must flip the sign, so each case also checks the reverse
        // direction.
        EXPECT_EQ(sign(compareTextUtf8(b, a)), -expected) << b << " / " << a;
    }
}

TEST_F(ValuePath, CaseInsensitiveComparisonInQueries)
{
    // Two spellings of äpfel, one with a trailing blank, two of birne, and '_x'.
    run(QStringLiteral("CREATE TABLE dbo.Words (w varchar(20))\n"
                       "INSERT INTO dbo.Words VALUES ('äpfel')\nINSERT INTO dbo.Words VALUES ('ÄPFEL ')\n"
                       "INSERT INTO dbo.Words VALUES ('Birne')\nINSERT INTO dbo.Words VALUES ('_x')\n"
                       "INSERT INTO dbo.Words VALUES ('birne')"));
    // 'äpfel' and 'ÄPFEL ' both equal 'Äpfel', case and trailing blank ignored, so the count is 2.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM dbo.Words WHERE w = 'Äpfel'")), QStringList{"2"});
    // The groups are {_x}, {äpfel, ÄPFEL } and {Birne, birne}; ordered by min(w), '_x' comes first
    // and Ä sorts among the a's before b, giving 1, 2, 2.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM dbo.Words GROUP BY w ORDER BY min(w)")),
              (QStringList{"1", "2", "2"}));
    // w < 'b' keeps '_x' and both apfel rows; after lower, the two apfel rows count as one
    // distinct value.
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT lower(w) FROM dbo.Words WHERE w < 'b' ORDER BY 1")),
              (QStringList{"_x", "äpfel"}));
    run(QStringLiteral("DROP TABLE dbo.Words"));
}

// Texts that repeat down a column, texts that never do, and texts too long to keep: every row
// reads its own value, whether the column's texts are shared between rows or not.
TEST_F(ValuePath, RepeatedTextsReadAsStoredOnEveryRow)
{
    // Digits 0 to 9 cross-joined four times give ids 0 to 9999, cut to 0 to 1199. word repeats
    // with period 4 over id % 100, uword by the last digit mod 3, and tag is unique below id 600
    // and from there alternates between two texts. For id 57: 57 % 4 = 1 gives Ärger, 7 % 3 = 1
    // gives wörd1, and the tag is tag57.
    const auto made = run(QStringLiteral(
        "CREATE TABLE dbo.Digits (d int)\n"
        "INSERT INTO dbo.Digits VALUES (0) INSERT INTO dbo.Digits VALUES (1) INSERT INTO dbo.Digits VALUES (2)\n"
        "INSERT INTO dbo.Digits VALUES (3) INSERT INTO dbo.Digits VALUES (4) INSERT INTO dbo.Digits VALUES (5)\n"
        "INSERT INTO dbo.Digits VALUES (6) INSERT INTO dbo.Digits VALUES (7) INSERT INTO dbo.Digits VALUES (8)\n"
        "INSERT INTO dbo.Digits VALUES (9)\n"
        "CREATE TABLE dbo.Texts (id int, word varchar(60), uword nvarchar(20), tag varchar(20), amount money, "
        "price decimal(9,2))\n"
        "INSERT INTO dbo.Texts SELECT a.d + 10*b.d + 100*c.d + 1000*e.d, "
        "CASE (a.d + 10*b.d) % 4 WHEN 0 THEN 'apple' WHEN 1 THEN 'Ärger' WHEN 2 THEN '' "
        "ELSE 'a text longer than the forty bytes kept for a look' END, "
        "N'wörd' + convert(nvarchar(5), a.d % 3), "
        "CASE WHEN a.d + 10*b.d + 100*c.d + 1000*e.d < 600 THEN 'tag' + convert(varchar(10), a.d + 10*b.d + 100*c.d) "
        "ELSE 'tag' + convert(varchar(10), a.d % 2) END, "
        "(a.d % 3) * 1.5, (a.d + 10*b.d + 100*c.d + 1000*e.d) / 4.0 "
        "FROM dbo.Digits a CROSS JOIN dbo.Digits b CROSS JOIN dbo.Digits c CROSS JOIN dbo.Digits e "
        "WHERE a.d + 10*b.d + 100*c.d + 1000*e.d < 1200"));
    // Puts the first error's text into the failure message.
    ASSERT_FALSE(made.firstError()) << made.firstError()->text.toStdString();
    const auto all = run(QStringLiteral("SELECT id, word, uword, tag, amount, price FROM dbo.Texts ORDER BY id"));
    ASSERT_FALSE(all.firstError());
    const dbclient::Recordset& rs = *all.firstRecordset();
    // One row for each id from 0 to 1199.
    ASSERT_EQ(rs.rows().size(), 1200u);
    // Each row against the same row read alone, and the texts that can be written down here.
    const QStringList words = {"apple", "Ärger", "", "a text longer than the forty bytes kept for a look"};
    for (std::size_t k = 0; k < 1200; ++k) {
        const int n = int(k);
        ASSERT_EQ(rs.value(k, 0).toLongLong(), n);
        // words[(n % 100) % 4] mirrors the CASE on (a.d + 10*b.d) % 4, since a.d + 10*b.d is id %
        // 100.
        EXPECT_EQ(rs.value(k, 1).toString(), words[(n % 100) % 4]) << n;
        EXPECT_EQ(rs.value(k, 2).toString(), QStringLiteral("wörd%1").arg(n % 10 % 3)) << n;
        // Mirrors the tag expression: below 600 the id itself, from 600 on the last digit mod 2.
        EXPECT_EQ(rs.value(k, 3).toString(), QStringLiteral("tag%1").arg(n < 600 ? n % 1000 : n % 10 % 2)) << n;
        // Every column but id reaches the client as a QString, money and decimal included.
        for (std::size_t c = 1; c < 6; ++c)
            EXPECT_EQ(rs.value(k, c).metaType(), QMetaType::fromType<QString>()) << n << " column " << c;
        // Every 97th row and the twenty rows around tag's switch at 600 are read again alone; a
        // value shared with other rows in the full read must equal what the lone read returns.
        if (n % 97 == 0 || (n >= 590 && n < 610)) {
            const auto one = run(QStringLiteral("SELECT id, word, uword, tag, amount, price FROM dbo.Texts WHERE id = %1")
                                     .arg(n));
            ASSERT_FALSE(one.firstError());
            for (std::size_t c = 1; c < 6; ++c)
                EXPECT_EQ(rs.value(k, c), one.firstRecordset()->value(0, c)) << n << " column " << c;
        }
    }
    // Both tables are dropped in one batch.
    run(QStringLiteral("DROP TABLE dbo.Texts DROP TABLE dbo.Digits"));
}

} // namespace dbserver::test
