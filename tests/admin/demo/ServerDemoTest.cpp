// tavro-admin demo --store-server: the same demo with its store on PostgreSQL,
// read back through the store as the workbench does.

#include "admin/AdminRun.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/versionstore/VersionStore.h"
#include "support/PgCluster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ServerDemo, BuildsItsStoreOnTheServer)
{
    QString whyNot;
    auto* cluster = testsupport::PgCluster::instance(&whyNot);
    if (!cluster)
        GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    ScopedEnv data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    const QString connInfo = cluster->newDatabase();
    const QString folder = QDir::cleanPath(dir.filePath(QStringLiteral("demo")));

    const AdminRun run = runAdmin({"demo", "--store-server", connInfo, folder}, "demo-pw", QByteArray(), 300000);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile ini(folder + "/store/srcsafe.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Data = postgresql:" + connInfo.toUtf8()));
    EXPECT_FALSE(QFile::exists(folder + "/store/store.db"));

    versionstore::Database db;
    db.open(folder + "/store/srcsafe.ini", versionstore::Database::adminName(), "demo-pw");
    int checkedOut = 0, files = 0;
    for (const auto& e : db.item("$/Demo").listing(false)) {
        files += e.type == versionstore::ItemType::File;
        checkedOut += !e.checkoutUsers.isEmpty();
    }
    EXPECT_GT(files, 40);
    EXPECT_EQ(checkedOut, 2);
    QString report;
    EXPECT_TRUE(db.integrityCheck(&report)) << report.toStdString();

    // A database holding a store is not taken for another demo, and nothing is left behind.
    const AdminRun again = runAdmin({"demo", "--store-server", connInfo, folder + "2"}, "demo-pw", QByteArray(), 300000);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains("already holds")) << again.err.toStdString();
    EXPECT_FALSE(QDir(folder + "2").exists());
    EXPECT_EQ(db.item("$/Demo").listing(false).size(), static_cast<std::size_t>(files));
}

TEST(ServerDemo, AFailedRunTakesTheStoreItMadeOffTheServer)
{
    QString whyNot;
    auto* cluster = testsupport::PgCluster::instance(&whyNot);
    if (!cluster)
        GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
    QTemporaryDir dir;
    // Settings that cannot be written: the run fails at its last step, long after the store was made.
    const QString blocked = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
    ScopedEnv config("XDG_CONFIG_HOME", blocked);
    ScopedEnv data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    const QString connInfo = cluster->newDatabase();
    const QString folder = QDir::cleanPath(dir.filePath(QStringLiteral("demo")));

    const AdminRun run = runAdmin({"demo", "--store-server", connInfo, folder}, "demo-pw", QByteArray(), 300000);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("settings file")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("could not be removed")) << run.err.toStdString();
    EXPECT_FALSE(QDir(folder).exists());
    // The database holds no store any more: a new one is made there without being told to replace.
    EXPECT_NO_THROW(versionstore::Database::createOnServer(dir.filePath(QStringLiteral("again")), connInfo, "pw"));
}
