// Long IN lists and OR chains run in one pass, to their end or to a cancel; a
// wide RAISERROR field is written without padding it out in full.

#include "EngineFixture.h"

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

namespace dbserver::test {

namespace {

// `term` for each of `count` numbers 0, step, 2 * step ..., joined by `glue`.
QString terms(const char* term, int count, int step, const char* glue)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1String(glue);
        out += QString::fromLatin1(term).arg(i * step);
    }
    return out;
}

} // namespace

// Many ORed `column = literal` answer as each of them would, beside other terms, NULLs and NOT.
TEST_F(EngineTest, LongOrChainsAnswerAsTheirTerms)
{
    run(QStringLiteral("CREATE TABLE chain_t (id int NULL, name varchar(20) NULL)\n"
                       "INSERT chain_t SELECT NULL, NULL\n") +
        terms("INSERT chain_t VALUES (%1, 'Row %1')", 100, 1, "\n"));
    const QString ids = terms("id = %1", 40, 2, " OR ");         // 0, 2 ... 78
    const QString names = terms("name = 'ROW %1 '", 40, 3, " OR "); // 0, 3 ... 117: 34 of them here
    const std::vector<std::pair<QString, QString>> cases = {
        {ids, "40"},
        {ids + QStringLiteral(" OR id = 1000 OR name = 'row 99'"), "41"},
        {QStringLiteral("NOT (%1)").arg(ids), "60"},
        {names, "34"},
        {ids + QStringLiteral(" OR ") + names, "60"},
        {QStringLiteral("(%1) AND id > 50").arg(names), "17"},
        {ids + QStringLiteral(" OR id = 1 OR id IS NULL"), "42"},
    };
    for (const auto& [where, count] : cases)
        EXPECT_EQ(outcomeOf(QStringLiteral("SELECT COUNT(*) FROM chain_t WHERE ") + where), count) << where.left(80).toStdString();
    // A text column compared with numbers keeps its conversion, and its error.
    EXPECT_EQ(error(QStringLiteral("SELECT COUNT(*) FROM chain_t WHERE ") + terms("name = %1", 40, 1, " OR ")).section(u':', 0, 0),
              QStringLiteral("245"));
}

// A long IN list runs in one pass, and a cancel stops it at once, before its end.
TEST_F(EngineTest, LongInListsRunAndStopAtACancel)
{
    constexpr int kItems = 300000;
    const QString numbers = QStringLiteral("SELECT COUNT(*) FROM (SELECT 3 AS n UNION ALL SELECT 4 UNION ALL SELECT 899997) x\n"
                                           "WHERE n IN (%1)")
                                .arg(terms("%1", kItems, 3, ","));
    EXPECT_EQ(outcomeOf(numbers), QStringLiteral("2"));
    const QString texts = QStringLiteral("SELECT COUNT(*) FROM (SELECT 'a3' AS n UNION ALL SELECT 'A899997 ' UNION ALL SELECT 'a4') x\n"
                                         "WHERE n IN (%1)")
                              .arg(terms("'a%1'", kItems, 3, ","));
    EXPECT_EQ(outcomeOf(texts), QStringLiteral("2"));

    for (const QString& sql : {numbers, texts}) {
        std::atomic<bool> done{false};
        // Cancelled again and again: a cancel before the batch has started is not its cancel.
        std::thread canceller([&] {
            while (!done) {
                m_session->cancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        auto batch = std::async(std::launch::async, [&] { return run(sql + QStringLiteral("\nPRINT 'not reached'")); });
        const dbclient::BatchResult r = batch.get();
        done = true;
        canceller.join();
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_EQ(r.items.back().message.text, dbclient::kCancelledText);
        EXPECT_EQ(outcomeOf(QStringLiteral("SELECT 1")), QStringLiteral("1"));
    }
}

// A field far wider than the message keeps the beginning a full padding would give it.
TEST_F(EngineTest, WideRaiserrorFieldsKeepTheirBeginning)
{
    const std::vector<std::pair<const char*, qint64>> fields = {
        {"%3000d", 5},         {"%-3000d", -5},        {"%03000d", 42},    {"%+.3000d", 7},   {"%3000.2500x", 255},
        {"%#3000o", 8},        {"%-3000.2990d", 1},    {"%3000s", 0},      {"%.3000s", 0},    {"%2600.2100d", 3},
        {"% 2600.2300i", 12},  {"%-#2600.2200X", 171}, {"%2100.2100u", 9}, {"%-2100s", 0},
    };
    for (const auto& [field, value] : fields) {
        char expected[512];
        const bool text = QByteArray(field).endsWith('s');
        if (text)
            std::snprintf(expected, sizeof expected, field, "abc");
        else if (QByteArray(field).endsWith('d') || QByteArray(field).endsWith('i'))
            std::snprintf(expected, sizeof expected, field, int(value));
        else
            std::snprintf(expected, sizeof expected, field, unsigned(value));
        const QString sql = QStringLiteral("RAISERROR('%1', 16, 1, %2)")
                                .arg(QString::fromLatin1(field), text ? QStringLiteral("'abc'") : QString::number(value));
        const dbclient::BatchResult r = run(sql);
        ASSERT_TRUE(r.firstError()) << field;
        EXPECT_EQ(r.firstError()->text, QString::fromLatin1(expected)) << field;
    }
    // The widest a field may be, from the text or from an argument.
    const std::vector<std::pair<const char*, QString>> widest = {
        {"RAISERROR('%2147483647d', 16, 1, 5)", QString(511, u' ')},
        {"RAISERROR('<%-2147483647d', 16, 1, 5)", u'<' + (u'5' + QString(510, u' '))},
        {"RAISERROR('%.2147483647d', 16, 1, 5)", QString(511, u'0')},
        {"RAISERROR('%0*d', 16, 1, 2147483647, -5)", u'-' + QString(510, u'0')},
        {"RAISERROR('%*.*s|', 16, 1, 2147483647, 2147483647, 'abc')", QString(511, u' ') + u'|'},
        // Past int, no field at all (it was whatever the buffer held).
        {"RAISERROR('<%99999999999d>', 16, 1, 5)", QStringLiteral("<>")},
    };
    for (const auto& [sql, text] : widest) {
        const dbclient::BatchResult r = run(QString::fromLatin1(sql));
        ASSERT_TRUE(r.firstError()) << sql;
        EXPECT_EQ(r.firstError()->text, text) << sql;
    }
}

} // namespace dbserver::test
