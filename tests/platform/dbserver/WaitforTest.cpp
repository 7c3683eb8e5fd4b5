// WAITFOR waits as long as it says and no longer than a cancel lets it; a loop
// without end stops when the batch is cancelled, saying so.

#include "EngineFixture.h"

#include <QElapsedTimer>

#include <thread>

namespace dbserver::test {

namespace {

// Runs a batch while another thread cancels it after a moment; the time it took.
qint64 cancelledAfterAMoment(EngineSession& s, const QString& sql, dbclient::BatchResult& result)
{
    QElapsedTimer timer;
    timer.start();
    std::thread canceller([&s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s.cancel();
    });
    result = s.executeBatch(sql);
    canceller.join();
    return timer.elapsed();
}

} // namespace

TEST_F(EngineTest, WaitforWaitsAndACancelEndsTheBatch)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(error(QStringLiteral("WAITFOR DELAY '00:00:00.300'")), QString());
    EXPECT_GE(timer.elapsed(), 290);

    // TIME: until the clock shows that time of day.
    const QString soon = QTime::currentTime().addMSecs(400).toString(QStringLiteral("HH:mm:ss.zzz"));
    timer.restart();
    EXPECT_EQ(error(QStringLiteral("WAITFOR TIME '%1'").arg(soon)), QString());
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 60000);

    for (const char* sql : {"WAITFOR DELAY '00:10:00'\r\nPRINT 'never'",
                            "DECLARE @i int\r\nSET @i = 0\r\nWHILE 1 = 1 SET @i = @i + 1\r\nPRINT 'never'"}) {
        dbclient::BatchResult r;
        EXPECT_LT(cancelledAfterAMoment(*m_session, QString::fromLatin1(sql), r), 60000) << sql;
        ASSERT_EQ(r.items.size(), 1u) << sql;
        EXPECT_EQ(r.items.front().message.text, dbclient::kCancelledText) << sql;
    }
    // The next batch runs as usual.
    EXPECT_EQ(rows(QStringLiteral("SELECT 1")), QStringList{"1"});
}

} // namespace dbserver::test
