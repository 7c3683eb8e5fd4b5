// A server folder is its owner's only, and a set-up that stopped part way is
// either redone or refused with a message that says how to start again.

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbclient/Results.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dbserver::test {

namespace {

dbclient::ConnectionString saLogin(const QString& folder, const QString& database)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
    cs.set(QStringLiteral("Database"), database);
    cs.set(QStringLiteral("Uid"), QStringLiteral("sa"));
    cs.set(QStringLiteral("Pwd"), QStringLiteral("Sa#1"));
    return cs;
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

} // namespace

TEST(ServerSetUp, FoldersAndFilesAreForTheirOwnerOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("srv"));
    Server server(folder);
    server.init(QStringLiteral("Sa#1"));
    server.createDatabase(QStringLiteral("Shop"));
    auto session = server.connect(saLogin(folder, QStringLiteral("Shop")));
    ASSERT_FALSE(session->executeBatch(QStringLiteral("CREATE TABLE t (a int) INSERT INTO t VALUES (1)")).hasError());

    EXPECT_EQ(modeOf(folder), 0700);
    // Checked while the session is open, so that the journal files are there too.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(files.contains(QStringLiteral("master.db-wal"))) << files.join(u' ').toStdString();
    EXPECT_GE(files.size(), 4);
    for (const QString& f : files)
        EXPECT_EQ(modeOf(QDir(folder).filePath(f)) & 077, 0) << f.toStdString();
}

TEST(ServerSetUp, AnInitStoppedPartWayIsRedoneOrRefused)
{
    QTemporaryDir dir;
    // Killed while master.db was being built: what it left is not a server and is made again.
    const QString folder = dir.filePath(QStringLiteral("killed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile left(folder + QStringLiteral("/master.db.new"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(QByteArray(4096, '\x01'));
    left.close();
    Server server(folder);
    EXPECT_FALSE(server.exists());
    server.init(QStringLiteral("Sa#1"));
    EXPECT_NE(server.connect(saLogin(folder, QStringLiteral("master"))), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/master.db.new")));

    // A master without logins (as an earlier version could leave one) is refused with the way out.
    {
        sqlite::Database db(server.masterPath(), sqlite::Database::Mode::ReadWrite);
        db.exec(QStringLiteral("DELETE FROM syslogins"));
    }
    try {
        server.init(QStringLiteral("Sa#1"));
        ADD_FAILURE() << "init took a folder holding a server";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("the folder %1 holds a server whose set-up never finished; delete the folder and run "
                                 "server init again")
                      .arg(folder));
    }
}

// A database made before indexes were kept gains their tables when a session first uses it.
TEST(ServerSetUp, ADatabaseOfAnEarlierVersionGainsTheIndexAndConstraintTables)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("srv"));
    Server server(folder);
    server.init(QStringLiteral("Sa#1"));
    server.createDatabase(QStringLiteral("Shop"));
    {
        sqlite::Database db(server.masterPath(), sqlite::Database::Mode::ReadWrite);
        // The catalogue's names compare without case; dropping their indexes needs the collation.
        db.createCollation(QStringLiteral("TCI"), [](QStringView a, QStringView b) {
            return a.compare(b, Qt::CaseInsensitive);
        });
        db.exec(QStringLiteral("DROP VIEW sysindexes; DROP VIEW sysindexkeys; DROP TABLE tavro_indexes; "
                               "DROP TABLE tavro_indexkeys; DROP TABLE sysconstraints; DROP TABLE sysforeignkeys; "
                               "DROP TABLE sysreferences; DELETE FROM sysobjects WHERE id IN (2, 17, 9, 11, 24)"));
    }
    auto session = server.connect(saLogin(folder, QStringLiteral("master")));
    const dbclient::BatchResult r = session->executeBatch(
        QStringLiteral("CREATE TABLE p (a int PRIMARY KEY) CREATE TABLE t (a int REFERENCES p (a)) "
                       "CREATE UNIQUE INDEX i ON t (a) "
                       "SELECT i.name + '|' + o.name FROM sysindexes i, sysobjects o WHERE i.id = OBJECT_ID('t') "
                       "AND i.indid = 2 AND o.id = 2 "
                       "SELECT count(*) FROM sysforeignkeys f, sysobjects o WHERE f.fkeyid = OBJECT_ID('t') AND o.id = 11"));
    ASSERT_EQ(r.firstError(), nullptr) << r.firstError()->text.toStdString();
    ASSERT_NE(r.firstRecordset(), nullptr);
    ASSERT_EQ(r.firstRecordset()->rows().size(), 1u);
    EXPECT_EQ(r.firstRecordset()->rows()[0][0].toString(), QStringLiteral("i|sysindexes"));
    const dbclient::BatchResult bad = session->executeBatch(QStringLiteral("INSERT t VALUES (1)"));
    ASSERT_NE(bad.firstError(), nullptr);
    EXPECT_EQ(bad.firstError()->number, 547);
}

TEST(ServerSetUp, EveryFileOfASessionHasTheSameDurabilityAndCache)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("srv"));
    Server server(folder);
    server.init(QStringLiteral("Sa#1"));
    server.createDatabase(QStringLiteral("Shop"));
    auto session = server.connect(saLogin(folder, QStringLiteral("Shop")));
    sqlite::Database& db = session->db();
    sqlite::Statement list(db, QStringLiteral("PRAGMA database_list"));
    QStringList schemas;
    while (list.step())
        schemas << list.text(1);
    list.reset();
    EXPECT_TRUE(schemas.size() >= 2) << schemas.join(u' ').toStdString();
    for (const QString& s : schemas) {
        if (s == QLatin1String("temp"))
            continue;
        // synchronous=NORMAL (1): a batch does not wait for the disk on every commit.
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA \"%1\".synchronous").arg(s)).toInt(), 1) << s.toStdString();
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA \"%1\".journal_mode").arg(s)).toString(), QStringLiteral("wal"))
            << s.toStdString();
        EXPECT_LE(db.scalar(QStringLiteral("PRAGMA \"%1\".cache_size").arg(s)).toInt(), -65536) << s.toStdString();
    }
}

// A folder made under umask 000 is still the owner's only; one that others may
// write is refused at connect with its name and mode.
TEST(ServerSetUp, AFolderOthersMayWriteIsRefused)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/srv"));
    const mode_t umask = ::umask(0);
    Server server(folder);
    server.init(QStringLiteral("Sa#1"));
    ::umask(umask);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a"))), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    for (const mode_t mode : {0770, 0707}) {
        SCOPED_TRACE(mode);
        ::chmod(QFile::encodeName(folder).constData(), mode);
        try {
            server.connect(saLogin(folder, QStringLiteral("master")));
            ADD_FAILURE() << "connected to a folder others may write";
        } catch (const dbclient::Error& e) {
            EXPECT_TRUE(e.description().contains(
                QStringLiteral("The folder '%1' may be written by others (mode 0%2)").arg(folder).arg(mode, 0, 8)))
                << e.description().toStdString();
        }
    }
    ::chmod(QFile::encodeName(folder).constData(), 0750);
    EXPECT_NO_THROW(server.connect(saLogin(folder, QStringLiteral("master"))));
}

} // namespace dbserver::test
