// Drives the built tavro-admin through its store commands, end to end.
#include "platform/sqlite/Sqlite.h"
#include "platform/versionstore/VersionStore.h"
#include "support/FullDisk.h"
#include "support/PgCluster.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exit code, standard output and standard error of one tool run, compared byte for byte by the
// tests.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The same commands on a store in a file (false) and on a server (true).
class StoreCommandsTest : public ::testing::TestWithParam<bool> {
protected:
    // Every test starts on a fresh store in its own temporary folder. The file store is made by
    // init alone, and the server store by init --server on a new database. The Admin account gets
    // admin-pw, and then user anna is added with anna-pw.
    void SetUp() override
    {
        ini = dir.filePath("store/srcsafe.ini");
        QStringList init{"init", dir.filePath("store")};
        if (GetParam()) {
            QString whyNot;
            // instance returns null and fills whyNot when no server can be had; GTEST_SKIP then
            // leaves SetUp, and the test body does not run.
            auto* cluster = testsupport::PgCluster::instance(&whyNot);
            if (!cluster)
                GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
            // The connection string is kept in connInfo, because the server tests run init on this
            // same database again.
            connInfo = cluster->newDatabase();
            init = QStringList{"init", "--server", connInfo, dir.filePath("store")};
        }
        const Result made = run(init, "admin-pw");
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // Admin logs in through TAVRO_PASSWORD, while the new user's password is read from
        // standard input.
        ASSERT_EQ(run({"add-user", ini, "anna", "-u", "Admin"}, "admin-pw", "anna-pw\n").exitCode, 0);
    }

    // Runs "tavro-admin store <args>" with the password in TAVRO_PASSWORD (none
    // when password is null) and stdinText on standard input.
    Result run(const QStringList& args, const QString& password = QString(), const QByteArray& stdinText = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing it first keeps a TAVRO_PASSWORD set outside the tests away from the tool. A
        // null password leaves it unset, while an empty one sets it empty, which init refuses with
        // exit 2.
        env.remove("TAVRO_PASSWORD");
        if (!password.isNull())
            env.insert("TAVRO_PASSWORD", password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TAVRO_ADMIN), QStringList{"store"} + args);
        // Closing the write channel after the text gives the tool end of input, so it is not left
        // waiting for more input.
        p.write(stdinText);
        p.closeWriteChannel();
        // Waits at most 30 seconds. A timeout is recorded as a failure, but the test goes on with
        // whatever output there is.
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
    Result admin(const QStringList& args) { return run(args + QStringList{"-u", "Admin"}, "admin-pw"); }
    Result anna(const QStringList& args) { return run(args + QStringList{"-u", "anna"}, "anna-pw"); }

    QString local(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // Gives the owner write permission first, so that a file an earlier command may have left
        // read-only, such as a working copy, can still be overwritten.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    // A fresh temporary folder for each test, removed with the fixture.
    QTemporaryDir dir;
    QString ini;
    QString connInfo; // the server store's database
};

// Dates come from the real clock in the tool: mask them.
QString masked(const QByteArray& out)
{
    // Two-digit day and month, a four-digit year, then the time to the second.
    static const QRegularExpression date(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
    return QString::fromUtf8(out).replace(date, "<date>");
}

} // namespace

TEST_P(StoreCommandsTest, FileCommandsRoundTrip)
{
    // The project is named with backslashes and a trailing one, and later paths use other cases
    // ($/sales, $/SALES). So the test relies on the tool taking both separators and matching names
    // without regard to case.
    ASSERT_EQ(admin({"mkproject", ini, "$\\Sales\\"}).exitCode, 0);
    // The explicit length of 16 keeps the NUL and the 0xff byte, which a plain C string would cut
    // off at the NUL. So cat must give back binary content, CRLF included, byte for byte.
    const QByteArray bytes("line 1\r\nline 2\0\xff", 16);
    ASSERT_EQ(anna({"add", ini, "$/sales", local("1.sp", bytes), "-c", "first\r\nsecond"}).exitCode, 0);
    ASSERT_EQ(anna({"add", ini, "$/Sales", local("2.sp", "two"), local("3.sp", "three")}).exitCode, 0);
    ASSERT_EQ(anna({"delete", ini, "$/Sales/3.sp"}).exitCode, 0);
    ASSERT_EQ(admin({"mkproject", ini, "$/Sales/Sub"}).exitCode, 0);

    EXPECT_EQ(anna({"cat", ini, "$/SALES/1.sp"}).out, bytes);
    // anna's check-out shows in the third field of dir, and Admin's check-in of that file fails
    // with exit 1.
    ASSERT_EQ(anna({"checkout", ini, "$/Sales/1.sp", dir.filePath("work.sp")}).exitCode, 0);
    EXPECT_EQ(admin({"dir", ini, "$/Sales"}).out, "1.sp\tfile\tanna\n2.sp\tfile\t\nSub\tproject\t\n");
    EXPECT_EQ(admin({"checkin", ini, "$/Sales/1.sp", dir.filePath("work.sp")}).exitCode, 1);
    local("work.sp", "new");
    // A check-in prints the file's new version number, here 2.
    const Result checkin = anna({"checkin", ini, "$/Sales/1.sp", dir.filePath("work.sp"), "-c", "edit"});
    EXPECT_EQ(checkin.exitCode, 0);
    EXPECT_EQ(checkin.out, "2\n");
    ASSERT_EQ(admin({"label", ini, "$/Sales/1.sp", "R1", "-c", "release\none"}).exitCode, 0);

    // History lists the newest entry first. Line breaks in comments, CRLF or LF, are written as a
    // backslash and n, so each entry stays on one line.
    EXPECT_EQ(masked(admin({"history", ini, "$/Sales/1.sp"}).out),
              "3\tAdmin\t<date>\tLabeled 'R1'\trelease\\none\n"
              "2\tanna\t<date>\tChecked in $/Sales\tedit\n"
              "1\tanna\t<date>\tCreated\tfirst\\nsecond\n");
    EXPECT_EQ(anna({"cat", ini, "$/Sales/1.sp", "-v", "1"}).out, bytes);
    EXPECT_EQ(anna({"cat", ini, "$/Sales/1.sp"}).out, "new");

    // Delete, read the deleted file, recover, rename.
    ASSERT_EQ(anna({"delete", ini, "$/Sales/1.sp"}).exitCode, 0);
    // After delete, the file is gone from dir, yet its versions can still be read, and status
    // reports it deleted at version 3.
    EXPECT_EQ(admin({"dir", ini, "$/Sales"}).out, "2.sp\tfile\t\nSub\tproject\t\n");
    EXPECT_EQ(anna({"cat", ini, "$/Sales/1.sp", "-v", "2"}).out, "new");
    EXPECT_EQ(masked(anna({"status", ini, "$/Sales/1.sp"}).out), "$/Sales/1.sp\tfile\t3\tdeleted\n");
    ASSERT_EQ(anna({"recover", ini, "$/Sales/1.sp"}).exitCode, 0);
    ASSERT_EQ(anna({"rename", ini, "$/Sales/1.sp", "10.sp"}).exitCode, 0);
    // The project's own history counts every change below it. mkproject is entry 1, and each added
    // file takes its own entry, so the two files added together are entries 3 and 4 and the rename
    // is entry 9.
    EXPECT_EQ(masked(admin({"history", ini, "$/Sales"}).out),
              "9\tanna\t<date>\tRenamed 1.sp to 10.sp\t\n"
              "8\tanna\t<date>\tRecovered 1.sp\t\n"
              "7\tanna\t<date>\tDeleted 1.sp\t\n"
              "6\tAdmin\t<date>\tAdded Sub\t\n"
              "5\tanna\t<date>\tDeleted 3.sp\t\n"
              "4\tanna\t<date>\tAdded 3.sp\t\n"
              "3\tanna\t<date>\tAdded 2.sp\t\n"
              "2\tanna\t<date>\tAdded 1.sp\t\n"
              "1\tAdmin\t<date>\tCreated\t\n");

    // Check-out records show in status; undo ends them, the administrator's undo ends others'.
    ASSERT_EQ(anna({"checkout", ini, "$/Sales/2.sp", dir.filePath("w2.sp")}).exitCode, 0);
    // status prints the item line, then one line per check-out with the user, the date and the
    // working path.
    EXPECT_EQ(masked(admin({"status", ini, "$/Sales/2.sp"}).out),
              "$/Sales/2.sp\tfile\t1\tlive\nanna\t<date>\t" + dir.filePath("w2.sp") + "\n");
    // Admin's undo ends anna's check-out, so dir shows no user, and anna's own undo then has
    // nothing to end and exits 1.
    ASSERT_EQ(admin({"undo", ini, "$/Sales/2.sp"}).exitCode, 0);
    EXPECT_EQ(admin({"dir", ini, "$/Sales"}).out, "10.sp\tfile\t\n2.sp\tfile\t\nSub\tproject\t\n");
    EXPECT_EQ(anna({"undo", ini, "$/Sales/2.sp"}).exitCode, 1);
}

TEST_P(StoreCommandsTest, DirJoinsSeveralCheckOutUsersWithCommas)
{
    ASSERT_EQ(anna({"add", ini, "$/", local("m.sp", "m")}).exitCode, 0);
    {
        // The database is opened directly to allow several check-outs, and the block closes it
        // before the tool runs again.
        versionstore::Database db;
        db.open(ini, "Admin", "admin-pw");
        db.setMultipleCheckouts(true);
    }
    ASSERT_EQ(admin({"checkout", ini, "$/m.sp", dir.filePath("a")}).exitCode, 0);
    ASSERT_EQ(anna({"checkout", ini, "$/m.sp", dir.filePath("b")}).exitCode, 0);
    // Both users show in one field, joined by a comma.
    EXPECT_EQ(anna({"dir", ini, "$"}).out, "m.sp\tfile\tAdmin,anna\n");
}

// A null password leaves TAVRO_PASSWORD unset, so every password is read from standard input, one
// line each. User names match without regard to case (admin, BOB).
TEST_P(StoreCommandsTest, PasswordsComeFromTheEnvironmentOrStandardInput)
{
    // Standard input: the log-in password first, then add-user's new password.
    EXPECT_EQ(run({"add-user", ini, "bob", "-u", "admin"}, QString(), "admin-pw\nbob-pw\n").exitCode, 0);
    EXPECT_EQ(run({"dir", ini, "$/", "-u", "BOB"}, QString(), "bob-pw\n").exitCode, 0);
    // A wrong password, or a user who is not the administrator adding a user, exits 1. An empty
    // new password, or an empty TAVRO_PASSWORD for init, exits 2, and init then writes no ini.
    EXPECT_EQ(run({"dir", ini, "$/", "-u", "bob"}, "wrong").exitCode, 1);
    EXPECT_EQ(run({"add-user", ini, "eve", "-u", "anna"}, "anna-pw", "eve-pw\n").exitCode, 1);
    EXPECT_EQ(run({"add-user", ini, "eve", "-u", "Admin"}, "admin-pw", "\n").exitCode, 2);
    EXPECT_EQ(run({"init", dir.filePath("other")}, "").exitCode, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("other/srcsafe.ini")));
    // With no TAVRO_PASSWORD, init reads the new store's Admin password from standard input, and
    // that password then logs in.
    EXPECT_EQ(run({"init", dir.filePath("other")}, QString(), "typed\n").exitCode, 0);
    EXPECT_EQ(run({"dir", dir.filePath("other/srcsafe.ini"), "$", "-u", "Admin"}, "typed").exitCode, 0);
}

// Each case runs with anna-pw in the environment and must exit with its listed code. It must print
// nothing to standard output and exactly one line to standard error, starting with 'tavro-admin: '
// and holding the given text.
TEST_P(StoreCommandsTest, FailuresExitNonZeroWithOneLine)
{
    const struct {
        QStringList args;
        int exitCode;
        QString error; // a part of the one error line
    } cases[] = {
        {{"dir", ini, "$/missing", "-u", "anna"}, 1, "'$/missing' was not found"},
        {{"dir", ini, "$/", "-u", "nobody"}, 1, "User 'nobody' is not a user"},
        {{"dir", dir.filePath("none.ini"), "$/", "-u", "anna"}, 1, "could not be opened"},
        {{"mkproject", ini, "$/a:b", "-u", "anna"}, 1, "'a:b' contains characters that are not allowed"},
        {{"rename", ini, "$/", "x", "-u", "anna"}, 1, "root"},
        {{"cat", ini, "$/", "-u", "anna"}, 1, "not a file"},
        {{"dir", ini, "-u", "anna"}, 2, "expected <ini> <spec>"},
        {{"dir", ini, "$/"}, 2, "no user given"},
        {{"frobnicate", ini}, 2, "unknown command"},
        {{"dir", ini, "$/", "-u", "anna", "-p", "pw"}, 2, "unknown option '-p'"},
        {{"init", dir.filePath("store")}, 1, "already holds"},
        {{"init", "--server", "host=h dbname=d password=pw", dir.filePath("new")}, 1, "holds a password"},
        {{"init", "--replace", dir.filePath("new")}, 2, "--replace"},
        {{"init", "--server"}, 2, "needs a connection string"},
    };
    for (const auto& c : cases) {
        // Names each failing case by its arguments.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(c.args, "anna-pw");
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.startsWith("tavro-admin: ")) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.error)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_P(StoreCommandsTest, InitOnAServerRefusesADatabaseHoldingAStoreUnlessReplacing)
{
    if (!GetParam())
        GTEST_SKIP() << "a server matter";
    // A second init --server on the same database is refused with exit 1, and the first store
    // still answers. With --replace it succeeds, after which anna's dir through the old ini exits
    // 1, and the new ini logs in with the new password.
    const Result again = run({"init", "--server", connInfo, dir.filePath("second")}, "other-pw");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("already holds")) << again.err.toStdString();
    EXPECT_EQ(anna({"dir", ini, "$/"}).exitCode, 0);
    ASSERT_EQ(run({"init", "--server", connInfo, "--replace", dir.filePath("second")}, "other-pw").exitCode, 0);
    EXPECT_EQ(anna({"dir", ini, "$/"}).exitCode, 1);
    EXPECT_EQ(run({"dir", dir.filePath("second/srcsafe.ini"), "$/", "-u", "Admin"}, "other-pw").exitCode, 0);
}

// The new ini cannot be written: the server's old store stays, and so does its
// ini; the command fails naming what it could not write.
TEST_P(StoreCommandsTest, ReplacingOnAServerWithAFullDiskKeepsTheOldStore)
{
    if (!GetParam())
        GTEST_SKIP() << "a server matter";
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    ASSERT_EQ(anna({"dir", ini, "$/"}).exitCode, 0);
    // The old ini's bytes are read before the disk is filled, so they can be compared after the
    // failed replace.
    const QByteArray oldIni = [&] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    disk.fill();
    // The new store's folder is on the full tmpfs, so writing its ini fails. The command must exit
    // 1 with the ini's name and the system's error text, leave no ini there, and leave the old
    // store and its ini as they were.
    const Result r = run({"init", "--server", connInfo, "--replace", disk.filePath("second")}, "other-pw");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("srcsafe.ini' could not be written: No space left on device")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(disk.filePath("second/srcsafe.ini")));
    EXPECT_EQ(anna({"dir", ini, "$/"}).exitCode, 0);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), oldIni);
}

// Runs every StoreCommandsTest test twice, named File for false and Server for true.
INSTANTIATE_TEST_SUITE_P(Backends, StoreCommandsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return std::string(p.param ? "Server" : "File"); });

// Two connections of this process and another process on one store: the one
// closed between the others' writes must take nobody's writes with it.
TEST(StoreSharedFiles, EveryWriteIsSeenByTheOtherProcessAndTheFileStaysWhole)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("store/srcsafe.ini");
    versionstore::Database::create(dir.filePath("store"), "admin-pw");
    // Runs the tool as Admin in another process and returns the number of lines on its standard
    // output. For dir that is the number of items listed; add prints nothing, hence 0.
    const auto outside = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVRO_PASSWORD", "admin-pw");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TAVRO_ADMIN), QStringList{"store"} + args + QStringList{"-u", "Admin"});
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).count(u'\n');
    };
    // Writes a file whose content is its own name.
    const auto file = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
        return path;
    };

    versionstore::Database main;
    main.open(ini, "Admin", "admin-pw");
    // After main's first write, a second connection opens, sees the one file, and closes at the
    // end of the block. The later counts (20, 21 and 22, each seen by the side that did not write)
    // check that closing it lost no write.
    main.item("$/").add(file("1.sp"), "");
    {
        versionstore::Database second;
        second.open(ini, "Admin", "admin-pw");
        EXPECT_EQ(second.item("$/").items(false).size(), 1u);
    }
    EXPECT_EQ(outside({"dir", ini, "$/"}), 1);
    for (int i = 2; i <= 20; ++i)
        main.item("$/").add(file(QString::number(i) + ".sp"), "");
    EXPECT_EQ(outside({"dir", ini, "$/"}), 20);
    EXPECT_EQ(outside({"add", ini, "$/", file("21.sp")}), 0);
    EXPECT_EQ(main.item("$/").items(false).size(), 21u);
    main.item("$/").add(file("22.sp"), "");
    main.close();
    EXPECT_EQ(outside({"dir", ini, "$/"}), 22);

    // Finally the store's SQLite file is opened read-only and must pass integrity_check.
    sqlite::Database data(dir.filePath("store/store.db"), sqlite::Database::Mode::ReadOnly);
    EXPECT_EQ(data.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}
