// Ctrl+C in tavro-admin sql stops the running batch, which says so, and
// nothing after it runs.

#include "admin/AdminRun.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(InterruptedSql, CtrlCStopsTheBatchAndTheRest)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Demo"}).status, 0);
    ASSERT_EQ(runAdmin({"sql", "-S", server, "-d", "Demo", "-E", "-Q", "CREATE TABLE t (a int)"}).status, 0);

    QProcess p;
    p.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", server, "-d", "Demo", "-E"});
    ASSERT_TRUE(p.waitForStarted());
    p.write("BEGIN TRAN INSERT t VALUES (1)\r\nPRINT 'running'\r\nWHILE 1 = 1 WAITFOR DELAY '00:00:00.010'\r\nGO\r\n"
            "PRINT 'next batch'\r\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForReadyRead(30000));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QLatin1String("(1 rows affected)\nrunning\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("next batch"))) << out.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.contains(QLatin1String("Msg 0, Level 16, State 1, Line 3\n[Microsoft][ODBC SQL Server Driver]Operation canceled\n")))
        << out.toStdString();
    // The transaction went with the batch.
    QProcess count;
    count.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", server, "-d", "Demo", "-E", "-h", "-1", "-Q",
                                             "SET NOCOUNT ON SELECT COUNT(*) FROM t"});
    ASSERT_TRUE(count.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(count.readAllStandardOutput()), QStringLiteral("0\n"));
}
