// tavro-admin server and sql on a fresh folder, run as a user runs them.

#include "admin/AdminRun.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(sa.out, QStringLiteral("master\ntempdb\nmodel\nmsdb\nDemo\n(5 rows affected)\n"));
    const AdminRun bad = runAdmin({"sql", "-S", server, "-U", "sa", "-Q", "SELECT 1"}, QStringLiteral("wrong"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("Login failed for user 'sa'.")));
    EXPECT_FALSE(bad.err.contains(QLatin1String("wrong")));
    EXPECT_EQ(runAdmin({"sql", "-S", server, "-U", "sa", "-P", "Pw#1", "-Q", "SELECT 1"}).status, 2);
}

// Each kind of value as sql prints it: datetimes to the millisecond whatever their date, the
// other types in their own forms, and the columns of a row between the separator.
TEST(ServerCommands, SqlPrintsEachKindOfValue)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Demo"}).status, 0);
    struct Case {
        const char* select;
        const char* printed;
    };
    const Case cases[] = {
        {"CAST('17530101' AS datetime)", "1753-01-01 00:00:00.000"},
        {"CAST('99991231 23:59:59.997' AS datetime)", "9999-12-31 23:59:59.997"},
        {"CAST('20040229 13:05:09.003' AS datetime)", "2004-02-29 13:05:09.003"},
        {"CAST('20041231 23:59:59.999' AS datetime)", "2005-01-01 00:00:00.000"},
        {"dateadd(ms, 10, CAST('20040101 09:08:07' AS datetime))", "2004-01-01 09:08:07.010"},
        {"dateadd(ms, 123, CAST('20040101 21:00:00' AS datetime))", "2004-01-01 21:00:00.123"},
        {"CAST('20070615 23:59:31' AS smalldatetime)", "2007-06-16 00:00:00.000"},
        {"CAST(NULL AS datetime)", "NULL"},
        {"CAST(12.5 AS money)", "12.5000"},
        {"CAST(-7.25 AS decimal(9,3))", "-7.250"},
        {"CAST(0.85 AS real)", "0.85000002"},
        {"CAST(2.5 AS float)", "2.5"},
        {"CAST(1 AS bit)", "1"},
        {"CAST(0x0aff AS varbinary(4))", "0x0AFF"},
        {"N'caf\u00e9'", "caf\u00e9"},
        {"-2147483648", "-2147483648"},
        {"1, NULL, CAST('20040105 08:30:00.997' AS datetime), 'x y'", "1;NULL;2004-01-05 08:30:00.997;x y"},
    };
    QString batch = QStringLiteral("SET NOCOUNT ON\n");
    for (const Case& c : cases)
        batch += QStringLiteral("SELECT %1\n").arg(QString::fromUtf8(c.select));
    const AdminRun r = runAdmin({"sql", "-S", "embedded:" + folder, "-d", "Demo", "-E", "-h", "-1", "-s", ";"}, QString(),
                                batch.toUtf8());
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)) + 1) << r.out.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[qsizetype(i)].toStdString(), cases[i].printed) << cases[i].select;
}

namespace {

// tavro-admin as a user without root's right to write any file: as nobody when
// the tests run as root, as the tests' own user otherwise.
AdminRun runAdminAsUser(const QStringList& args, const QString& password = QString())
{
    if (::geteuid() != 0)
        return runAdmin(args, password);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRO_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("runuser"),
            QStringList{"-u", "nobody", "--", "env", "HOME=/tmp", "XDG_DATA_HOME=/tmp", "XDG_RUNTIME_DIR=/tmp",
                        QStringLiteral(TAVRO_ADMIN)}
                + args);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// A database file the user may not write is named with the reason, never taken
// for a damaged file; it is still read.
TEST(ServerCommands, AWriteProtectedDatabaseFileIsNamed)
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable("runuser").isEmpty())
        GTEST_SKIP() << "runs as root without runuser";
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    }
    const QString folder = home + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    ASSERT_EQ(runAdminAsUser({"server", "init", folder}, "Pw#1").status, 0);
    ASSERT_EQ(runAdminAsUser({"server", "create-database", folder, "Shop"}).status, 0);
    ASSERT_EQ(runAdminAsUser({"sql", "-S", server, "-d", "Shop", "-U", "sa", "-Q", "CREATE TABLE t (a int)"}, "Pw#1")
                  .status,
              0);
    const QStringList files = QDir(folder).entryList({"*.sqlite"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir(folder).filePath(files[0]);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);

    const AdminRun r =
        runAdminAsUser({"sql", "-S", server, "-d", "Shop", "-U", "sa", "-Q", "INSERT t VALUES (1)"}, "Pw#1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.startsWith("Msg 3906, Level 16")) << r.out.toStdString();
    // The files SQLite made beside it took its mode: all are named at once.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Failed to update database 'Shop' because its files '%1' (mode 0444, owner ")
                                   .arg(file)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("cannot be written: they are read-only for this user.")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("damaged")) << r.out.toStdString();
    // Every file that blocks the write is named at once: the engine's own files beside it too.
    for (const char* suffix : {"-shm", "-wal"}) {
        if (QFileInfo(file + suffix).exists() && !(QFileInfo(file + suffix).permissions() & QFileDevice::WriteOwner)) {
            EXPECT_TRUE(r.out.contains(QStringLiteral("'%1'").arg(file + suffix))) << suffix << r.out.toStdString();
        }
    }
    const AdminRun read =
        runAdminAsUser({"sql", "-S", server, "-d", "Shop", "-U", "sa", "-Q", "SELECT COUNT(*) FROM t", "-h", "-1"}, "Pw#1");
    EXPECT_EQ(read.status, 0) << read.out.toStdString() << read.err.toStdString();

    // The user gives the file its mode back: writes work again, with no other step.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    const AdminRun again =
        runAdminAsUser({"sql", "-S", server, "-d", "Shop", "-U", "sa", "-Q", "INSERT t VALUES (2)"}, "Pw#1");
    EXPECT_EQ(again.status, 0) << again.out.toStdString() << again.err.toStdString();
}

// Without arguments the tool lists every command, each of a group's own list among them.
TEST(ServerCommands, UsageListsEveryCommand)
{
    const AdminRun r = runAdmin({});
    EXPECT_EQ(r.status, 2);
    QStringList commands{"server init", "server create-database", "server tempdb-limit", "server check", "sql -S",
                         "store init", "store add-user", "demo"};
    const AdminRun server = runAdmin({"server"});
    EXPECT_EQ(server.status, 2);
    for (const QString& part : server.err.section("usage: ", 1).split(" | ")) // "server <command> <args>"
        commands << part.section(' ', 0, 1).trimmed();
    for (const QString& c : commands)
        EXPECT_TRUE(r.err.contains("tavro-admin " + c)) << c.toStdString() << "\n" << r.err.toStdString();
}

// "embedded:~/..." names a folder in the home folder, as a shell reads "~/".
TEST(ServerCommands, AServerNameInTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_EQ(runAdmin({"server", "init", home.path() + "/srv"}, QStringLiteral("Pw#1")).status, 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("TAVRO_PASSWORD", "Pw#1");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", "embedded:~/srv", "-U", "sa", "-Q", "SELECT DB_NAME()", "-h", "-1"});
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "master\n(1 rows affected)\n");
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/~")) << "no folder named ~ made";
}

// The check runs with the server's collations and functions, which a plain
// SQLite lacks for the indexes on names and computed columns.
TEST(ServerCommands, CheckRunsTheIntegrityCheckOfEveryDatabase)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Shop"}).status, 0);
    ASSERT_EQ(runAdmin({"sql", "-S", "embedded:" + folder, "-d", "Shop", "-E", "-Q",
                        "SET ARITHABORT ON CREATE TABLE t (name varchar(20) PRIMARY KEY, c AS CHECKSUM(name)) "
                        "CREATE INDEX ic ON t (c) INSERT t VALUES ('b') INSERT t VALUES ('A')"})
                  .status,
              0);
    const AdminRun ok = runAdmin({"server", "check", folder});
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, QStringLiteral("master: ok\nShop: ok\n"));
    EXPECT_EQ(runAdmin({"server", "check", dir.path() + "/none"}).status, 1);

    // A database whose file is gone is named with the file, not looked for in master.
    const AdminRun file = runAdmin({"sql", "-S", "embedded:" + folder, "-E", "-h", "-1", "-Q",
                                    "SET NOCOUNT ON SELECT filename FROM master..sysdatabases WHERE name = 'Shop'"});
    ASSERT_EQ(file.status, 0) << file.err.toStdString();
    const QString data = QDir(folder).filePath(file.out.trimmed());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(data + suffix);
    ASSERT_FALSE(QFile::exists(data)) << data.toStdString();
    const AdminRun missing = runAdmin({"server", "check", folder});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, QStringLiteral("master: ok\nShop: The file %1 is missing.\n").arg(data));
}

// On a full disk the check names the file it could not use and says why, instead of SQLite's
// "disk I/O error"; with room again it finds nothing wrong.
TEST(ServerCommands, CheckOnAFullDiskNamesTheFile)
{
    FullDisk disk(QStringLiteral("8m"));
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString folder = disk.filePath(QStringLiteral("srv"));
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Shop"}).status, 0);
    ASSERT_EQ(runAdmin({"sql", "-S", "embedded:" + folder, "-d", "Shop", "-E", "-Q",
                        "CREATE TABLE t (a int) INSERT t VALUES (1)"})
                  .status,
              0);
    disk.fill();
    const AdminRun full = runAdmin({"server", "check", folder});
    EXPECT_EQ(full.status, 1);
    const QString said = full.out + full.err;
    EXPECT_FALSE(said.contains(QLatin1String("disk I/O error"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("%1-shm cannot be written: the device holding it is full (No space left on "
                                             "device)")
                                  .arg(QDir(folder).filePath(QStringLiteral("master.db")))))
        << said.toStdString();
    disk.free();
    const AdminRun ok = runAdmin({"server", "check", folder});
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, QStringLiteral("master: ok\nShop: ok\n"));
}
