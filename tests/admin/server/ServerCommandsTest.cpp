// tavro-admin server and sql on a fresh folder, run as a user runs them.

#include "admin/AdminRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ServerCommands, InitCreateDatabaseAndSql)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    EXPECT_EQ(runAdmin({"server", "init", folder}, QString(), "\n").status, 1); // no empty sa password
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    EXPECT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 1);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Demo"}).status, 0);

    const AdminRun r = runAdmin({"sql", "-S", server, "-d", "Demo", "-E"}, QString(),
                        "CREATE TABLE t (a int, b varchar(5))\r\nGO\r\n"
                        "INSERT INTO t VALUES (1, 'x') INSERT INTO t (a) VALUES (2)\r\n"
                        "SELECT a, b AS [B col] FROM t ORDER BY a\r\nPRINT 'done'\r\ngo\r\n"
                        "SET NOCOUNT ON SELECT count(*) FROM t\r\nSELECT * FROM\r\n  nosuch\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.toStdString(), std::string("(1 rows affected)\n(1 rows affected)\na\tB col\n1\tx\n2\tNULL\n(2 rows affected)\n"
                                    "done\n\n2\nMsg 208, Level 16, State 1, Line 2\nInvalid object name 'nosuch'.\n"));

    // A SQL log-in reads its password from the environment or standard input, never an argument.
    const AdminRun sa = runAdmin({"sql", "-S", server, "-U", "sa", "-Q", "SELECT name FROM sysdatabases ORDER BY dbid", "-h",
                          "-1", "-s", ","},
                         QString(), "Pw#1\n");
    EXPECT_EQ(sa.status, 0);
    EXPECT_EQ(sa.out, QStringLiteral("master\nDemo\n(2 rows affected)\n"));
    const AdminRun bad = runAdmin({"sql", "-S", server, "-U", "sa", "-Q", "SELECT 1"}, QStringLiteral("wrong"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("Login failed for user 'sa'.")));
    EXPECT_FALSE(bad.err.contains(QLatin1String("wrong")));
    EXPECT_EQ(runAdmin({"sql", "-S", server, "-U", "sa", "-P", "Pw#1", "-Q", "SELECT 1"}).status, 2);
}
