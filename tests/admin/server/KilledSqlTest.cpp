// A process using a server folder is killed at random moments; the folder
// stays usable and keeps every statement whose result the process reported.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

QString runAdmin(const QStringList& args, const QByteArray& input, int* status = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRO_PASSWORD"), QStringLiteral("Pw#1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRO_ADMIN), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (status)
        *status = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(KilledSql, FolderKeepsEveryAcknowledgedStatement)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    int status = -1;
    runAdmin({"server", "init", folder}, {}, &status);
    ASSERT_EQ(status, 0);
    runAdmin({"server", "create-database", folder, "Demo"}, {}, &status);
    ASSERT_EQ(status, 0);
    runAdmin({"sql", "-S", server, "-d", "Demo", "-E"}, "CREATE TABLE t (a int NOT NULL)", &status);
    ASSERT_EQ(status, 0);

    std::mt19937 random(20261214);
    std::vector<int> acknowledged;
    int next = 0;
    for (int round = 0; round < 6; ++round) {
        // Each value is one INSERT and one procedure, each batch reported by a PRINT.
        QByteArray script;
        for (int i = next; i < next + 1000; ++i)
            script += QStringLiteral("INSERT INTO t VALUES (%1)\r\nGO\r\nCREATE PROCEDURE p%1 AS\r\n\tSELECT %1\r\nGO\r\n"
                                     "PRINT 'ack %1'\r\nGO\r\n")
                          .arg(i)
                          .toUtf8();
        const QString file = dir.path() + QStringLiteral("/round%1.sql").arg(round);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        QProcess p;
        p.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", server, "-d", "Demo", "-E", "-i", file});
        ASSERT_TRUE(p.waitForStarted());
        // Kill after the first acknowledged batch, not after a fixed time: a loaded
        // machine may not have logged in yet.
        ASSERT_TRUE(p.waitForReadyRead(30000)) << "nothing acknowledged";
        QThread::msleep(std::uniform_int_distribution<int>(0, 600)(random));
        p.kill();
        p.waitForFinished(10000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        int last = next - 1;
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(QLatin1String("ack ")))
                last = line.mid(4).toInt();
        std::cout << "round " << round << ": " << (last - next + 1) << " acknowledged\n";
        for (int i = next; i <= last; ++i)
            acknowledged.push_back(i);
        // The next round starts after whatever this one may have written.
        next += 1000;
    }
    ASSERT_FALSE(acknowledged.empty());

    const QString values = runAdmin({"sql", "-S", server, "-d", "Demo", "-E", "-h", "-1", "-Q",
                                     "SET NOCOUNT ON SELECT a FROM t ORDER BY a"},
                                    {}, &status);
    ASSERT_EQ(status, 0) << values.toStdString();
    const QStringList present = values.split(u'\n', Qt::SkipEmptyParts);
    const QString procs = runAdmin({"sql", "-S", server, "-d", "Demo", "-E", "-h", "-1", "-Q",
                                    "SET NOCOUNT ON SELECT name FROM sysobjects WHERE xtype = 'P' ORDER BY name"},
                                   {}, &status);
    ASSERT_EQ(status, 0);
    const QStringList procNames = procs.split(u'\n', Qt::SkipEmptyParts);
    for (int v : acknowledged) {
        EXPECT_TRUE(present.contains(QString::number(v))) << v;
        EXPECT_TRUE(procNames.contains(QStringLiteral("p%1").arg(v))) << v;
    }
    // Statements are whole: a value appears at most once, and procedures keep their text.
    EXPECT_EQ(present.size(), QSet<QString>(present.begin(), present.end()).size());
    const QString text = runAdmin({"sql", "-S", server, "-d", "Demo", "-E", "-h", "-1", "-Q",
                                   QStringLiteral("sp_helptext  'p%1'").arg(acknowledged.back())},
                                  {}, &status);
    EXPECT_EQ(status, 0);
    // The batch as sent, from the line after its GO to the line break before the next one; each
    // row printed on a line of its own.
    EXPECT_EQ(text, QStringLiteral("CREATE PROCEDURE p%1 AS\r\n\n\tSELECT %1\r\n\n(2 rows affected)\n")
                        .arg(acknowledged.back()));
}
