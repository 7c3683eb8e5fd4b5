// A demo whose set-up was killed part way is recognised and never taken for a
// demo: running it again says how to start over.

#include "admin/AdminRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

TEST(InterruptedDemo, IsRecognisedAndRefused)
{
    QTemporaryDir dir;
    const QString folder = QDir::cleanPath(dir.filePath(QStringLiteral("demo")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("TAVRO_PASSWORD"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRO_ADMIN), {"demo", folder});
    ASSERT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    // Killed once the server is being made.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(folder + QStringLiteral("/server/master.db")) && t.elapsed() < 60000
           && p.state() == QProcess::Running)
        QThread::msleep(5);
    p.kill();
    p.waitForFinished(10000);
    ASSERT_FALSE(QDir(folder).isEmpty());

    QProcess again;
    again.setProcessEnvironment(env);
    again.start(QStringLiteral(TAVRO_ADMIN), {"demo", folder});
    again.closeWriteChannel();
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(again.readAllStandardError()).trimmed(),
              QStringLiteral("tavro-admin: %1 holds a demo whose set-up was interrupted; delete the folder and run the "
                             "demo again")
                  .arg(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/server/master.db")));
}
