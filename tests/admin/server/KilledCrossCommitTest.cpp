// A process committing transactions that write two databases is killed at
// random moments: the next process finds each transaction in both databases or
// in neither, and every acknowledged one in both.

#include "admin/AdminRun.h"
#include "platform/dbserver/CrossCommit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <set>

namespace {


// Batches whose rows are in one database and not in the other, or not all there.
constexpr const char* kHalf =
    "SET NOCOUNT ON\r\n"
    "SELECT 'half ' + CAST(f.b AS varchar(12)) FROM (SELECT b, COUNT(*) c FROM F.dbo.fx GROUP BY b) f\r\n"
    "  LEFT JOIN (SELECT b, COUNT(*) c FROM G.dbo.gx GROUP BY b) g ON g.b = f.b\r\n"
    "  WHERE g.c IS NULL OR g.c <> f.c OR f.c <> 500\r\n"
    "UNION ALL SELECT 'half ' + CAST(g.b AS varchar(12)) FROM (SELECT b, COUNT(*) c FROM G.dbo.gx GROUP BY b) g\r\n"
    "  LEFT JOIN (SELECT b, COUNT(*) c FROM F.dbo.fx GROUP BY b) f ON f.b = g.b\r\n"
    "  WHERE f.c IS NULL OR g.c <> 500\r\n"
    "PRINT 'checked'\r\n"
    "GO\r\n";

} // namespace

// Each of 110 rounds runs batches that write both databases, kills the process at a random moment,
// and then checks both databases before the next round.
TEST(KilledCrossCommit, EachTransactionIsInBothDatabasesOrInNeither)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    const QString password = QStringLiteral("Pw#1");
    ASSERT_EQ(runAdmin({"server", "init", folder}, password).status, 0);
    for (const char* db : {"F", "G"})
        ASSERT_EQ(runAdmin({"server", "create-database", folder, db}, password).status, 0);
    // nums holds exactly 500 rows, 0 to 499. Every transaction copies it into fx and gx, so a
    // whole transaction leaves 500 rows of its b in each table, which kHalf checks.
    const AdminRun made = runAdmin({"sql", "-S", server, "-d", "F", "-E"}, password,
                                  "CREATE TABLE fx (b int NOT NULL, n int NOT NULL, pad char(100))\r\n"
                                  "CREATE TABLE nums (n int NOT NULL)\r\n"
                                  "DECLARE @i int SET @i = 0 WHILE @i < 500 BEGIN INSERT nums VALUES (@i) "
                                  "SET @i = @i + 1 END\r\n"
                                  "EXEC('USE G CREATE TABLE gx (b int NOT NULL, n int NOT NULL, pad char(100))')\r\n");
    ASSERT_EQ(made.status, 0) << made.out.toStdString();

    // A fixed seed gives the same kill delays on every run.
    std::mt19937 random(20261216);
    std::set<int> acknowledged;
    int halves = 0, records = 0, killed = 0;
    for (int round = 0; round < 110; ++round) {
        // A record left in force by the last kill is settled by the next process as it logs in.
        records += dbserver::CrossCommit::unsettled(folder);
        QByteArray script = kHalf;
        // b is round * 1000 + i with i below 200, so round 3 writes 3000 to 3199 and no two rounds
        // share a b.
        for (int i = 0; i < 200; ++i) {
            const int b = round * 1000 + i;
            // The PRINT follows COMMIT in the same batch, so "ack b" appears only once b has
            // committed in both databases.
            script += QStringLiteral("BEGIN TRAN\r\nINSERT F.dbo.fx SELECT %1, n, 'x' FROM F.dbo.nums\r\n"
                                     "INSERT G.dbo.gx SELECT %1, n, 'y' FROM F.dbo.nums\r\nCOMMIT\r\n"
                                     "PRINT 'ack %1'\r\nGO\r\n")
                          .arg(b)
                          .toUtf8();
        }
        const QString file = dir.path() + QStringLiteral("/round.sql");
        QFile f(file);
        // The same file is reused each round; Truncate drops what the previous round wrote.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script);
        f.close();
        QProcess p;
        p.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", server, "-d", "F", "-E", "-h", "-1", "-i", file});
        ASSERT_TRUE(p.waitForStarted());
        QString out;
        // Killed once the check has run and the first transaction is acknowledged.
        while (!out.contains(QLatin1String("ack ")) && p.state() != QProcess::NotRunning) {
            // This fails the test if the process prints nothing for 30 seconds before its first
            // acknowledgement.
            ASSERT_TRUE(p.waitForReadyRead(30000)) << "nothing acknowledged: " << out.toStdString();
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        // A delay of 0 to 80 ms after the first ack spreads the kill over later transactions and
        // their commits.
        QThread::msleep(std::uniform_int_distribution<int>(0, 80)(random));
        // Only a process still running at this point counts as killed; one that already finished
        // all 200 batches does not.
        if (p.state() != QProcess::NotRunning)
            ++killed;
        p.kill();
        p.waitForFinished(10000);
        out += QString::fromUtf8(p.readAllStandardOutput());
        // kHalf runs first in each script, so "checked" proves that this round examined the state
        // left by the previous kill.
        ASSERT_TRUE(out.contains(QLatin1String("checked"))) << out.toStdString();
        for (const QString& line : out.split(u'\n')) {
            if (line.startsWith(QLatin1String("ack ")))
                acknowledged.insert(line.mid(4).trimmed().toInt());
            // The count of half lines feeds the total check at the end. The EXPECT below reports
            // each one with its round.
            if (line.trimmed().startsWith(QLatin1String("half ")))
                ++halves;
            EXPECT_FALSE(line.trimmed().startsWith(QLatin1String("half "))) << "round " << round << ": " << line.toStdString();
        }
    }
    std::cout << killed << " kills, " << records << " commit records left, " << acknowledged.size()
              << " acknowledged\n";
    // At least 100 of 110 rounds must end by the kill rather than by finishing, or the run tested
    // little.
    EXPECT_GE(killed, 100);
    EXPECT_EQ(halves, 0);

    // A fresh process repeats the check and lists every b present in fx.
    const AdminRun run = runAdmin({"sql", "-S", server, "-d", "F", "-E", "-h", "-1"}, password,
                                  QByteArray(kHalf) + "SELECT DISTINCT b FROM F.dbo.fx ORDER BY b\r\nGO\r\n");
    ASSERT_EQ(run.status, 0) << run.out.toStdString();
    const QString& last = run.out;
    EXPECT_FALSE(last.contains(QLatin1String("half "))) << last.toStdString();
    std::set<int> present;
    for (const QString& line : last.split(u'\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int b = line.trimmed().toInt(&ok);
        // Lines that are not numbers, such as "checked", are skipped.
        if (ok)
            present.insert(b);
    }
    // An acknowledged b present in fx with no half line reported must also have its 500 rows in
    // gx.
    for (int b : acknowledged)
        EXPECT_TRUE(present.count(b)) << b;
}
