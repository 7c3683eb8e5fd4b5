// LIKE with a fixed start seeks an index under the collation and answers as the
// plain match does.

#include "EngineFixture.h"

#include "platform/dbserver/Like.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <sqlite3.h>

namespace dbserver::test {

namespace {

struct Pattern {
    const char* pattern;
    char16_t escape;
};

// Texts and patterns of every shape, with case, accent, blank and wildcard variants.
const QStringList kTexts = {
    "", " ", "a", "A", "ab", "AB ", "aB  x", "abc", "abd", "ab%c", "ab_c", "a[b", "e", "\u00e9", "\u00c9t\u00e9",
    "ete", "\u00e6on", "aeon", "\u212a", "k", "K9", "~x", "a~", "a\u007f", "Customer 9999", "customer 99990",
    "Customer 9998", "Customer 999:", "x ab", "xAB", "xab ", "xab  ", "ab\u0301c", "\u0416a", "a b", "a  b",
};
const Pattern kPatterns[] = {
    {"a%", 0},       {"A%", 0},       {"ab%", 0},      {"aB %", 0},     {"ab", 0},        {"%ab", 0},
    {"%ab%", 0},     {"%b ", 0},      {"%", 0},        {"_b%", 0},      {"a_c", 0},       {"[ab]%", 0},
    {"a[%]%", 0},    {"ab!%c%", u'!'}, {"ab!_%", u'!'}, {"a[b%", 0},     {"\u00e9%", 0},   {"\u00c9T%", 0},
    {"e%", 0},       {"\u00e6%", 0},  {"k%", 0},       {"\u212a%", 0},  {"~%", 0},        {"a~%", 0},
    {"Customer 9999%", 0}, {"customer 999%", 0}, {"a %", 0}, {"a  %", 0}, {"ab\u0301%", 0}, {"\u0416%", 0},
    {"%\u00e9", 0},  {"%x%", 0},
};

QString sqlText(const QString& s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// Read once, a pattern matches as the walk over it does, and every text it matches lies within
// the bounds of its fixed start.
TEST(LikePatternTest, ShapesAndBoundsAgreeWithTheMatch)
{
    for (const Pattern& p : kPatterns) {
        const QString pattern = QString::fromUtf8(p.pattern);
        const QChar escape = p.escape ? QChar(p.escape) : QChar();
        const LikePattern compiled(pattern, escape);
        const std::optional<LikeRange> range = likeRange(pattern, escape);
        for (const QString& text : kTexts) {
            SCOPED_TRACE((text + QStringLiteral(" LIKE ") + pattern).toStdString());
            const bool match = likeMatch(text, pattern, escape);
            EXPECT_EQ(compiled.matches(text), match);
            EXPECT_EQ(compiled.matchesUtf8(text.toUtf8().toStdString()), match);
            if (!match || !range)
                continue;
            EXPECT_GE(compareText(text, range->low), 0);
            if (range->high) {
                EXPECT_LT(compareText(text, *range->high), 0);
            }
        }
    }
    // The bounds themselves: the start's last character of one weight made the next one.
    const std::vector<std::tuple<const char*, char16_t, const char*, const char*>> bounds = {
        {"Customer 9999%", 0, "Customer 9999", "Customer 999:"},
        {"ab", 0, "ab", "ac"},
        {"AB  %", 0, "AB", "Ac"},
        {"a!%b%", u'!', "a%b", "a%c"},
        {"a[bc]%", 0, "a", "b"},
        {"\u00c9t\u00e9%", 0, "\u00c9t\u00e9", "\u00c9tf"},
        {"\u00e6%", 0, "\u00e6", nullptr}, // two weights, none to raise
        {"a\u00e6%", 0, "a\u00e6", "b"},
        {"a\u001f%", 0, "a\u001f", "b"},   // not raised to a blank, which the collation drops
    };
    for (const auto& [pattern, escape, low, high] : bounds) {
        const std::optional<LikeRange> r = likeRange(QString::fromUtf8(pattern), escape ? QChar(escape) : QChar());
        ASSERT_TRUE(r) << pattern;
        EXPECT_EQ(r->low, QString::fromUtf8(low)) << pattern;
        EXPECT_EQ(r->high, high ? std::optional<QString>(QString::fromUtf8(high)) : std::nullopt) << pattern;
    }
    for (const char* none : {"%a", "_a", "[a]b", " %", ""})
        EXPECT_FALSE(likeRange(QString::fromUtf8(none), QChar())) << none;
}

TEST_F(EngineTest, LikeAnswersAsThePlainMatch)
{
    run(QStringLiteral("CREATE TABLE like_t (id int PRIMARY KEY, v varchar(40) NULL, n nvarchar(40) NULL, c char(16) NULL)\n"
                       "CREATE INDEX like_v ON like_t (v)\nCREATE INDEX like_n ON like_t (n)"));
    QString load;
    for (qsizetype i = 0; i < kTexts.size(); ++i) {
        const QString t = sqlText(kTexts[i]);
        // Past code page 1252 only the Unicode column holds the text.
        const bool latin = std::all_of(kTexts[i].begin(), kTexts[i].end(), [](QChar c) { return c.unicode() <= 0xFF; });
        load += QStringLiteral("INSERT like_t VALUES (%1, %2, N%3, %4)\n")
                    .arg(i + 1)
                    .arg(latin ? t : QStringLiteral("NULL"), t, latin && kTexts[i].size() <= 16 ? t : QStringLiteral("NULL"));
    }
    load += QStringLiteral("INSERT like_t VALUES (1000, NULL, NULL, NULL)");
    ASSERT_EQ(error(load), QString());

    // Each form against the same rows read through an expression, which only the match can answer.
    auto ids = [&](const QString& where) {
        return rows(QStringLiteral("SELECT id FROM like_t WHERE ") + where + QStringLiteral(" ORDER BY id")).join(u',');
    };
    int matched = 0;
    for (const Pattern& p : kPatterns) {
        const QString pattern = QStringLiteral("N") + sqlText(QString::fromUtf8(p.pattern));
        const QString esc = p.escape ? QStringLiteral(" ESCAPE '%1'").arg(QChar(p.escape)) : QString();
        for (const char* column : {"v", "n", "c"}) {
            const QString col = QString::fromLatin1(column);
            const QString plain = ids(QStringLiteral("%1 + '' LIKE %2%3").arg(col, pattern, esc));
            const QString negated = ids(QStringLiteral("%1 + '' NOT LIKE %2%3").arg(col, pattern, esc));
            SCOPED_TRACE((col + QStringLiteral(" LIKE ") + pattern + esc).toStdString());
            matched += plain.isEmpty() ? 0 : 1;
            EXPECT_EQ(ids(QStringLiteral("%1 LIKE %2%3").arg(col, pattern, esc)), plain);
            EXPECT_EQ(ids(QStringLiteral("%1 COLLATE SQL_Latin1_General_CP1_CI_AS LIKE %2%3").arg(col, pattern, esc)), plain);
            EXPECT_EQ(ids(QStringLiteral("NOT (%1 LIKE %2%3)").arg(col, pattern, esc)), negated);
            EXPECT_EQ(ids(QStringLiteral("%1 NOT LIKE %2%3").arg(col, pattern, esc)), negated);
            // A variable's pattern, and a pattern made of one.
            const QString declared = QStringLiteral("DECLARE @p nvarchar(40), @e char(1) SELECT @p = %1, @e = %2\n")
                                         .arg(pattern, p.escape ? QStringLiteral("'%1'").arg(QChar(p.escape)) : QStringLiteral("NULL"));
            EXPECT_EQ(rows(declared + QStringLiteral("SELECT id FROM like_t WHERE %1 LIKE @p ESCAPE @e ORDER BY id").arg(col))
                          .join(u','),
                      plain);
            EXPECT_EQ(rows(declared + QStringLiteral("SELECT id FROM like_t WHERE %1 LIKE @p + '' ESCAPE @e ORDER BY id").arg(col))
                          .join(u','),
                      plain);
        }
    }
    EXPECT_GT(matched, 40); // the cases do find rows
    EXPECT_EQ(ids(QStringLiteral("v LIKE 'Customer 9999%'")), QStringLiteral("25,26"));
    EXPECT_EQ(ids(QStringLiteral("v LIKE 'AB%'")), QStringLiteral("5,6,7,8,9,10,11"));
    // NULL patterns and texts match nothing, either way.
    EXPECT_EQ(ids(QStringLiteral("v LIKE NULL OR NOT (v LIKE NULL)")), QString());
    EXPECT_EQ(rows(QStringLiteral("DECLARE @p varchar(9)\nSELECT COUNT(*) FROM like_t WHERE v LIKE @p OR v NOT LIKE @p")),
              QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM like_t WHERE id = 1000 AND (v LIKE 'a%' OR v NOT LIKE 'a%')")),
              QStringList{"0"});
    // The bounds are worked out when the statement runs: a procedure's statement kept between calls.
    run(QStringLiteral("CREATE PROCEDURE like_p @p varchar(20), @e char(1) = NULL AS\n"
                       "SELECT COUNT(*) FROM like_t WHERE v LIKE @p ESCAPE @e"));
    for (const auto& [call, count] : std::vector<std::pair<const char*, const char*>>{
             {"EXEC like_p 'ab%'", "7"},
             {"EXEC like_p 'Customer%'", "4"},
             {"EXEC like_p '%c'", "3"},
             {"EXEC like_p 'ab!%%', '!'", "1"},
             {"EXEC like_p NULL", "0"}})
        EXPECT_EQ(rows(QString::fromLatin1(call)), QStringList{QString::fromLatin1(count)}) << call;
    // An escape that is not one character is refused where the bounds are worked out, as before.
    EXPECT_EQ(error(QStringLiteral("DECLARE @e varchar(2) SET @e = '!!'\nSELECT id FROM like_t WHERE v LIKE 'a%' ESCAPE @e")),
              QStringLiteral("506:2:The invalid escape character \"!!\" was specified in a LIKE predicate."));
}

// The statements SQLite is given, as it is given them.
class Statements {
public:
    explicit Statements(sqlite3* db) : m_db(db)
    {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* self, void* stmt, void*) {
                static_cast<Statements*>(self)->m_sql << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
                return 0;
            },
            this);
    }
    ~Statements() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    // The plan of the last statement that called `needle`, its steps joined by "; ".
    QString planOf(sqlite::Database& db, const QString& needle) const
    {
        for (qsizetype i = m_sql.size() - 1; i >= 0; --i) {
            if (!m_sql[i].contains(needle))
                continue;
            sqlite::Statement plan(db, QStringLiteral("EXPLAIN QUERY PLAN ") + m_sql[i]);
            QStringList steps;
            while (plan.step())
                steps << plan.value(3).toString();
            return steps.join(QStringLiteral("; "));
        }
        return QString();
    }

private:
    sqlite3* m_db;
    QStringList m_sql;
};

TEST_F(EngineTest, LikeWithAFixedStartSeeksTheIndex)
{
    run(QStringLiteral("CREATE TABLE like_plan (id int PRIMARY KEY, name varchar(40) NULL, other varchar(40) NULL)\n"
                       "CREATE INDEX like_plan_name ON like_plan (name)"));
    const std::vector<std::pair<const char*, bool>> cases = {
        {"SELECT id FROM like_plan WHERE name LIKE 'Customer 9999%'", true},
        {"SELECT id FROM like_plan WHERE name LIKE 'Cust[o]mer%'", true},
        {"DECLARE @p varchar(20) SET @p = 'Customer 9999%'\nSELECT id FROM like_plan WHERE name LIKE @p", true},
        {"SELECT id FROM like_plan WHERE name LIKE '%9999'", false},
        {"SELECT id FROM like_plan WHERE name NOT LIKE 'Customer 9999%'", false},
        {"SELECT id FROM like_plan WHERE other LIKE 'Customer 9999%'", false},
    };
    for (const auto& [sql, seeks] : cases) {
        Statements seen(m_session->db().handle());
        ASSERT_EQ(error(QString::fromLatin1(sql)), QString()) << sql;
        const QString plan = seen.planOf(m_session->db(), QStringLiteral("t_like("));
        ASSERT_FALSE(plan.isEmpty()) << sql;
        EXPECT_EQ(plan.contains(QLatin1String("SEARCH")), seeks) << sql << "\n" << plan.toStdString();
        if (seeks) {
            // A range on the column, both ends bound.
            EXPECT_TRUE(plan.contains(QLatin1String(">? AND ")) && plan.contains(QLatin1String("<?)"))) << plan.toStdString();
        }
    }
}

} // namespace dbserver::test

