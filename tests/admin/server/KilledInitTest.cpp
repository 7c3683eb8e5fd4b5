// server init killed at any moment leaves a folder that is either a whole
// server or one that init makes again: never a master nobody can log in to.

#include "admin/AdminRun.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

TEST(KilledInit, LeavesAWholeServerOrOneInitMakesAgain)
{
    QTemporaryDir dir;
    // A fixed seed repeats the same kill moments on every run.
    std::mt19937 random(20261214);
    int whole = 0, redone = 0;
    for (int round = 0; round < 8; ++round) {
        const QString folder = dir.filePath(QStringLiteral("srv%1").arg(round));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRO_PASSWORD"), QStringLiteral("Pw#1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TAVRO_ADMIN), {"server", "init", folder});
        ASSERT_TRUE(p.waitForStarted());
        // A delay of 0 to 1200 ms lets some kills land during init and others after it has
        // finished.
        QThread::msleep(std::uniform_int_distribution<int>(0, 1200)(random));
        p.kill();
        p.waitForFinished(10000);
        // If master.db exists, init is counted as having finished. Otherwise init must succeed
        // again on the same partly made folder.
        if (QFileInfo::exists(folder + QStringLiteral("/master.db"))) {
            ++whole;
        } else {
            ++redone;
            ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0) << "round " << round;
        }
        const AdminRun sa = runAdmin({"sql", "-S", "embedded:" + folder, "-U", "sa", "-Q", "SELECT count(*) FROM syslogins",
                                      "-h", "-1"},
                                     QStringLiteral("Pw#1"));
        EXPECT_EQ(sa.status, 0) << "round " << round << ": " << sa.err.toStdString();
        // Both paths must give the same result: sa logs in with the password, and the count is 2.
        EXPECT_EQ(sa.out, QStringLiteral("2\n(1 rows affected)\n")) << "round " << round;
    }
    std::cout << whole << " whole, " << redone << " made again\n";
}
