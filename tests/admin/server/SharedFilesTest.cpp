// Several sessions of this process and another process on one server folder:
// whatever one session does with its database (ending, changing database,
// failing to drop it) must leave the others' writes visible to everybody, and
// the file intact.

#include "../AdminRun.h"

#include "platform/dbclient/Connection.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kPassword = QStringLiteral("Shared#1");

struct Step {
    const char* name;
    std::function<void(dbclient::Connection&)> second; // what the second session does
};

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("srv"));
        ASSERT_EQ(runAdmin({"server", "init", folder}, kPassword).status, 0);
        ASSERT_EQ(runAdmin({"server", "create-database", folder, "Shop"}, kPassword).status, 0);
        ASSERT_EQ(outside("CREATE TABLE t (id int NOT NULL)"), QString());
        dbserver::registerEmbeddedServer();
    }

    QString connectionString() const
    {
        return QStringLiteral("Driver={SQL Server};Server=embedded:%1;Database=Shop;Uid=sa;Pwd=%2;").arg(folder, kPassword);
    }

    // Another process: tavro-admin sql. Its output, or its errors.
    QString outside(const char* sql)
    {
        const AdminRun r = runAdmin({"sql", "-S", "embedded:" + folder, "-d", "Shop", "-U", "sa", "-h", "-1", "-Q",
                                     QString::fromUtf8(sql)},
                                    kPassword);
        // The first line: the rows-affected line follows.
        return r.status == 0 ? r.out.section(u'\n', 0, 0).trimmed() : QStringLiteral("failed: ") + r.out + r.err;
    }

    static int count(dbclient::Connection& c)
    {
        return c.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM t")).Fields(0).toInt();
    }

    static void insert(dbclient::Connection& c, int from, int to)
    {
        QString sql;
        for (int i = from; i <= to; ++i)
            sql += QStringLiteral("INSERT INTO t VALUES (%1)\n").arg(i);
        c.Execute(sql);
    }

    QTemporaryDir dir;
    QString folder;
};

class SharedFiles : public SharedFolder, public ::testing::WithParamInterface<Step> {};

TEST_P(SharedFiles, EveryWriteIsSeenByTheOtherProcessAndTheFileStaysWhole)
{
    dbclient::Connection main;
    main.Open(connectionString());
    insert(main, 1, 1);
    {
        dbclient::Connection second;
        second.Open(connectionString());
        GetParam().second(second);
    }
    EXPECT_EQ(outside("SELECT COUNT(*) FROM t"), "1");
    insert(main, 2, 100);
    EXPECT_EQ(outside("SELECT COUNT(*) FROM t"), "100");
    EXPECT_EQ(outside("SET NOCOUNT ON INSERT INTO t VALUES (101) SELECT COUNT(*) FROM t"), "101");
    EXPECT_EQ(count(main), 101);
    insert(main, 102, 102);
    main.Close();
    EXPECT_EQ(outside("SELECT COUNT(*) FROM t"), "102");

    sqlite::Database file(QDir(folder).filePath(QStringLiteral("db5.sqlite")), sqlite::Database::Mode::ReadOnly);
    file.createCollation(QStringLiteral("TCI"), dbserver::compareTextUtf8);
    EXPECT_EQ(file.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    SecondSession, SharedFiles,
    ::testing::Values(Step{"Ends", [](dbclient::Connection&) {}},
                      Step{"ChangesDatabase", [](dbclient::Connection& c) { c.Execute(QStringLiteral("USE master")); }},
                      Step{"IsRefusedTheDrop",
                           [](dbclient::Connection& c) {
                               c.Execute(QStringLiteral("USE master"));
                               const auto r = c.ExecuteBatch(QStringLiteral("DROP DATABASE Shop"));
                               ASSERT_TRUE(r.hasError());
                               EXPECT_EQ(r.firstError()->number, 3702);
                           }}),
    [](const auto& param) { return std::string(param.param.name); });

// A database reached by a three-part name is in use too: its files stay while the session lives.
TEST_F(SharedFolder, ADatabaseAnySessionHasUsedIsNotDropped)
{
    dbclient::Connection reader, dropper;
    reader.Open(connectionString());
    reader.Execute(QStringLiteral("USE master"));
    reader.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Shop..t"));
    dropper.Open(connectionString());
    dropper.Execute(QStringLiteral("USE master"));
    const auto refused = dropper.ExecuteBatch(QStringLiteral("DROP DATABASE Shop"));
    ASSERT_TRUE(refused.hasError());
    EXPECT_EQ(refused.firstError()->number, 3702);
    EXPECT_EQ(reader.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Shop..t")).Fields(0).toInt(), 0);
    reader.Close();
    EXPECT_FALSE(dropper.ExecuteBatch(QStringLiteral("DROP DATABASE Shop")).hasError());
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("db5.sqlite"))));
    // A session that had it attached before finds it gone, and no empty file is made for it.
    const auto gone = dropper.ExecuteBatch(QStringLiteral("SELECT COUNT(*) FROM Shop..t"));
    ASSERT_TRUE(gone.hasError());
    EXPECT_EQ(gone.firstError()->number, 911);
}

} // namespace
