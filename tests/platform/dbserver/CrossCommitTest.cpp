// A transaction that writes two databases is kept whole or not at all: the disk
// refuses a write at each place of its COMMIT in turn, and both databases show
// all of it or none of it; a record left in force after its commit (the process
// gone before marking it done), or left by the earlier kind of record file, is
// settled by the next session without undoing what was committed; a change of
// tables in one database and a write of another in one transaction is refused
// with nothing kept.

#include "EngineFixture.h"
#include "FullDisk.h"

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/CrossCommit.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dbserver::test {

namespace {

// Both databases' rows in one line: F's count and sums, then G's.
QString state(EngineSession& s)
{
    const dbclient::BatchResult r = s.executeBatch(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM F..fx), (SELECT SUM(v) FROM F..fx), (SELECT SUM(id) FROM F..fx),"
        " (SELECT COUNT(*) FROM G..gx), (SELECT SUM(id) FROM G..gx)"));
    if (r.hasError() || r.items.empty())
        return QStringLiteral("(unreadable)");
    QStringList values;
    for (const QVariant& v : r.items.front().rows.rows().front())
        values << text(v);
    return values.join(u'|');
}

QStringList errorsOf(const dbclient::BatchResult& r)
{
    QStringList errors;
    for (const auto& item : r.items)
        if (item.kind == dbclient::ResultItem::Kind::Message && item.message.isError())
            errors << QString::number(item.message.number);
    return errors;
}

class CrossCommitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        Server server(base());
        server.init(QStringLiteral("Sa#Secret1"));
        server.createDatabase(QStringLiteral("F"));
        server.createDatabase(QStringLiteral("G"));
        auto s = connectTo(base(), QStringLiteral("F"));
        ASSERT_FALSE(s->executeBatch(QStringLiteral(
                                         "CREATE TABLE fx (id int PRIMARY KEY, v int, pad varchar(200))\n"
                                         "DECLARE @i int SET @i = 1\n"
                                         "WHILE @i <= 300 BEGIN INSERT fx VALUES (@i, 1, REPLICATE('o', 200)) "
                                         "SET @i = @i + 1 END\n"
                                         "EXEC('USE G CREATE TABLE gx (id int PRIMARY KEY, pad varchar(200))')"))
                         .hasError());
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static QString base() { return s_dir->path() + QStringLiteral("/base"); }
    static QString copy(const QString& name)
    {
        const QString folder = s_dir->path() + u'/' + name;
        copyFolder(base(), folder);
        return folder;
    }
    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> CrossCommitTest::s_dir;

// F's rows changed, some taken away and some added; G's added.
const QString kWork = QStringLiteral(
    "BEGIN TRAN\n"
    "UPDATE F..fx SET v = v + 1, pad = REPLICATE('n', 200) WHERE id % 3 = 0\n"
    "DELETE F..fx WHERE id % 7 = 0\n"
    "INSERT F..fx SELECT id + 1000, 5, pad FROM F..fx WHERE id <= 200\n"
    "INSERT G..gx SELECT id, pad FROM F..fx");

} // namespace

TEST_F(CrossCommitTest, ARefusedWriteAnywhereInTheCommitKeepsAllOrNone)
{
    QString before, after;
    int all = 0;
    {
        auto s = connectTo(copy(QStringLiteral("count")), QStringLiteral("F"));
        before = state(*s);
        ASSERT_FALSE(s->executeBatch(kWork).hasError());
        const FullDisk counting;
        ASSERT_FALSE(s->executeBatch(QStringLiteral("COMMIT")).hasError());
        all = FullDisk::writes;
        after = state(*s);
    }
    ASSERT_NE(before, after);
    ASSERT_GT(all, 3);

    // The disk stays full after the failed commit (kept) or has room again at once (`once`).
    int none = 0;
    for (const bool once : {false, true}) {
        for (int n = 1; n <= all + 1; ++n) {
            SCOPED_TRACE(QStringLiteral("write %1%2").arg(n).arg(once ? " once" : "").toStdString());
            const QString folder = copy(QStringLiteral("run%1%2").arg(n).arg(once ? "o" : ""));
            QStringList errors;
            {
                auto s = connectTo(folder, QStringLiteral("F"));
                ASSERT_FALSE(s->executeBatch(kWork).hasError());
                {
                    const FullDisk full;
                    FullDisk::failFrom = n;
                    FullDisk::failTo = once ? n : 0;
                    errors = errorsOf(s->executeBatch(QStringLiteral("COMMIT")));
                }
                if (once && !errors.isEmpty()) {
                    // Set right by the session whose COMMIT failed, before anything else ran.
                    EXPECT_EQ(CrossCommit::unsettled(folder), 0);
                }
                if (!errors.isEmpty()) {
                    EXPECT_EQ(errors, (QStringList{QStringLiteral("1105"), QStringLiteral("3998")}));
                    EXPECT_EQ(state(*s), before);
                    ++none;
                } else {
                    EXPECT_EQ(state(*s), after);
                }
            }
            auto check = connectTo(folder, QStringLiteral("F"));
            EXPECT_EQ(state(*check), errors.isEmpty() ? after : before);
            EXPECT_EQ(CrossCommit::unsettled(folder), 0);
            EXPECT_FALSE(CrossCommit(folder).anyRecords()); // the shared count back at 0
            for (const char* db : {"F", "G"})
                EXPECT_EQ(check->integrityCheck(QString::fromLatin1(db)), QStringLiteral("ok")) << db;
        }
    }
    EXPECT_GT(none, 0);
}

// A session's record file: a header (mark "TVXR", state 1 while in force, id, slot, length, sum),
// then the files' paths and what sets each back.
struct SlotRecord {
    QString file;
    QByteArray bytes;
    quint64 id = 0;
    qint32 slot = 0;
    QStringList paths;
    QList<QByteArray> undos;

    explicit SlotRecord(const QString& folder)
    {
        const QStringList names = QDir(CrossCommit::recordsPath(folder)).entryList({QStringLiteral("*.record")});
        if (names.size() != 1)
            return;
        file = CrossCommit::recordsPath(folder) + u'/' + names.front();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return;
        bytes = f.readAll();
        std::memcpy(&id, bytes.constData() + 8, sizeof id);
        std::memcpy(&slot, bytes.constData() + 16, sizeof slot);
        QDataStream in(bytes.mid(32));
        quint32 count = 0;
        in >> count;
        for (quint32 i = 0; i < count; ++i) {
            paths << QString();
            in >> paths.back();
        }
        for (quint32 i = 0; i < count; ++i) {
            undos << QByteArray();
            in >> undos.back();
        }
    }
    bool setState(quint32 state) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadWrite) && f.seek(4)
               && f.write(reinterpret_cast<const char*>(&state), sizeof state) == sizeof state;
    }
    // The same commit as a record file of the earlier kind.
    bool writeEarlierKind(const QString& folder) const
    {
        QByteArray legacy;
        QDataStream out(&legacy, QIODevice::WriteOnly);
        out << quint32(0x54565843) << id << slot << quint32(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            out << paths[i] << undos[i];
        QFile f(CrossCommit::recordsPath(folder) + u'/' + QString::number(id, 16) + QStringLiteral(".commit"));
        return f.open(QIODevice::WriteOnly) && f.write(legacy) == legacy.size();
    }
};

bool dropMarker(const QString& path)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                    && sqlite3_exec(db, "DELETE FROM tavro_commits", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TEST_F(CrossCommitTest, ARecordLeftInForceIsSettledByTheMarkersItsFilesCarry)
{
    QString before, after;
    {
        auto s = connectTo(copy(QStringLiteral("states")), QStringLiteral("F"));
        before = state(*s);
        ASSERT_FALSE(s->executeBatch(kWork + QStringLiteral("\nCOMMIT")).hasError());
        after = state(*s);
    }
    struct Case {
        const char* what;
        bool earlierKind; // left by the earlier kind of record file
        bool secondCommitted; // G carries the commit's marker
        bool kept;            // F keeps the commit
    };
    for (const Case& c : std::vector<Case>{
             {"gone after its commit, before the record was marked done", false, true, true},
             {"gone between the files' commits", false, false, false},
             {"earlier kind, its commit over", true, true, true},
             {"earlier kind, gone between the files' commits", true, false, false},
         }) {
        SCOPED_TRACE(c.what);
        const QString folder = copy(QStringLiteral("left%1%2").arg(int(c.earlierKind)).arg(int(c.secondCommitted)));
        {
            auto s = connectTo(folder, QStringLiteral("F"));
            ASSERT_FALSE(s->executeBatch(kWork + QStringLiteral("\nCOMMIT")).hasError());
        }
        const SlotRecord record(folder);
        ASSERT_EQ(record.paths.size(), 2);
        ASSERT_EQ(record.bytes.left(4), QByteArray("RXVT")); // the mark, as the machine orders it
        ASSERT_TRUE(c.earlierKind ? record.writeEarlierKind(folder) : record.setState(1));
        ASSERT_TRUE(c.secondCommitted || dropMarker(record.paths[1]));
        ASSERT_EQ(CrossCommit::unsettled(folder), 1);

        auto check = connectTo(folder, QStringLiteral("F"));
        EXPECT_EQ(CrossCommit::unsettled(folder), 0);
        // F shows the commit or is set back; G was left with its rows, only its marker taken.
        EXPECT_EQ(state(*check).section(u'|', 0, 2), (c.kept ? after : before).section(u'|', 0, 2));
        EXPECT_EQ(state(*check).section(u'|', 3), after.section(u'|', 3));
        EXPECT_EQ(check->integrityCheck(QStringLiteral("F")), QStringLiteral("ok"));
        // The slot's record file serves the next commit.
        EXPECT_FALSE(check->executeBatch(QStringLiteral("BEGIN TRAN UPDATE F..fx SET v = 7 WHERE id = 1 "
                                                        "INSERT G..gx VALUES (-1, 'z') COMMIT"))
                         .hasError());
        EXPECT_EQ(CrossCommit::unsettled(folder), 0);
    }
}

TEST_F(CrossCommitTest, RowsTakenAwayAndTheirRowidsTakenAgainArePutBack)
{
    // The rows go and new ones take their rowids in the same transaction: set back, F has its rows again.
    struct Case {
        const char* what;
        const char* sql;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{
             {"the last row deleted, one added", "DELETE F..fx WHERE id = 300 INSERT F..fx VALUES (301, 9, 'r')"},
             {"the table truncated, rows added", "TRUNCATE TABLE F..fx INSERT F..fx VALUES (1, 9, 'r')"},
             {"rows added only", "INSERT F..fx VALUES (301, 9, 'r')"},
         }) {
        SCOPED_TRACE(c.what);
        const QString folder = copy(QStringLiteral("reused%1").arg(++n));
        QString before;
        {
            auto s = connectTo(folder, QStringLiteral("F"));
            before = state(*s);
            ASSERT_FALSE(s->executeBatch(QStringLiteral("BEGIN TRAN %1 INSERT G..gx VALUES (1, 'g') COMMIT")
                                             .arg(QString::fromUtf8(c.sql)))
                             .hasError());
            ASSERT_NE(state(*s), before);
        }
        // As if the process was gone between the files' commits: F committed, G not.
        const SlotRecord record(folder);
        ASSERT_EQ(record.paths.size(), 2);
        ASSERT_TRUE(record.setState(1));
        ASSERT_TRUE(dropMarker(record.paths[1]));
        auto check = connectTo(folder, QStringLiteral("F"));
        EXPECT_EQ(CrossCommit::unsettled(folder), 0);
        EXPECT_EQ(state(*check).section(u'|', 0, 2), before.section(u'|', 0, 2));
        EXPECT_EQ(check->integrityCheck(QStringLiteral("F")), QStringLiteral("ok"));
    }
}

TEST_F(CrossCommitTest, ChangedTablesInOneDatabaseAndWritesInAnotherAreRefused)
{
    const QString folder = copy(QStringLiteral("schema"));
    auto s = connectTo(folder, QStringLiteral("F"));
    const QString before = state(*s);
    struct Case {
        const char* sql;
        const char* changed;
        const char* written;
    };
    for (const Case& c : std::vector<Case>{
             {"CREATE TABLE F..nt (a int) INSERT G..gx VALUES (1, 'x')", "F", "G"},
             {"INSERT G..gx VALUES (1, 'x') CREATE INDEX ix ON F..fx (v)", "F", "G"},
             {"UPDATE F..fx SET v = 9 EXEC('USE G ALTER TABLE gx ADD b int')", "G", "F"},
             {"SELECT * INTO G..copied FROM F..fx DELETE F..fx", "G", "F"},
         }) {
        SCOPED_TRACE(c.sql);
        const dbclient::BatchResult r =
            s->executeBatch(QStringLiteral("BEGIN TRAN\n%1\nCOMMIT").arg(QString::fromUtf8(c.sql)));
        ASSERT_EQ(errorsOf(r), QStringList{QStringLiteral("40000")});
        for (const auto& item : r.items) {
            if (item.kind != dbclient::ResultItem::Kind::Message || !item.message.isError())
                continue;
            EXPECT_EQ(item.message.text,
                          QStringLiteral("'a transaction that changes tables or indexes of database '%1' and writes "
                                         "database '%2'' is not supported by the embedded server.")
                              .arg(QString::fromLatin1(c.changed), QString::fromLatin1(c.written)));
        }
        EXPECT_EQ(text(s->executeBatch(QStringLiteral("SELECT @@TRANCOUNT")).items.front().rows.rows().front().front()),
                  QStringLiteral("0"));
        EXPECT_EQ(state(*s), before);
        EXPECT_EQ(s->executeBatch(QStringLiteral("SELECT OBJECT_ID('G..copied'), OBJECT_ID('F..nt')"))
                      .items.front()
                      .rows.rows()
                      .front(),
                  (QVariantList{QVariant(), QVariant()}));
    }
    // Each alone, or both in a transaction that writes rows only, commits.
    EXPECT_FALSE(s->executeBatch(QStringLiteral("BEGIN TRAN INSERT G..gx VALUES (1, 'x') UPDATE F..fx SET v = 2 "
                                                "COMMIT CREATE TABLE F..nt (a int)"))
                     .hasError());
    EXPECT_EQ(state(*s).section(u'|', 3, 3), QStringLiteral("1"));
}

TEST_F(CrossCommitTest, TheGlobalTemporaryFileIsNoPartOfIt)
{
    // Each transaction twice in one session: the second finds the files as the first did.
    const QString folder = copy(QStringLiteral("global"));
    auto s = connectTo(folder, QStringLiteral("F"));
    ASSERT_FALSE(s->executeBatch(QStringLiteral("CREATE TABLE ##gt (a int)")).hasError());
    struct Case {
        const char* sql;
        bool refused;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{
             {"CREATE TABLE F..t%1 (a int) INSERT ##gt VALUES (1)", false},
             {"INSERT ##gt VALUES (2) CREATE INDEX ix%1 ON F..fx (v)", false},
             {"CREATE TABLE F..u%1 (a int) INSERT G..gx VALUES (%1, 'x')", true},
         })
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(QStringLiteral("%1, round %2").arg(QString::fromUtf8(c.sql)).arg(round).toStdString());
            const dbclient::BatchResult r = s->executeBatch(
                QStringLiteral("BEGIN TRAN\n%1\nCOMMIT").arg(QString::fromUtf8(c.sql).arg(++n)));
            EXPECT_EQ(errorsOf(r), c.refused ? QStringList{QStringLiteral("40000")} : QStringList());
            EXPECT_EQ(text(s->executeBatch(QStringLiteral("SELECT @@TRANCOUNT")).items.front().rows.rows().front().front()),
                      QStringLiteral("0"));
        }
    EXPECT_EQ(text(s->executeBatch(QStringLiteral("SELECT COUNT(*) FROM ##gt")).items.front().rows.rows().front().front()),
              QStringLiteral("4"));
}

TEST(CrossCommitCheckpoints, AFileIsCheckpointedEachTimeItsWalGrewByAStep)
{
    // Under a steady load a WAL holds 1,000 pages and more after every commit: one caller
    // checkpoints once per step, each file on its own.
    const QTemporaryDir dir;
    const QByteArray f = QFile::encodeName(dir.filePath(QStringLiteral("f.sqlite")));
    const QByteArray g = QFile::encodeName(dir.filePath(QStringLiteral("g.sqlite")));
    struct Call {
        const QByteArray& path;
        int pages;
        int step;
        bool due;
    };
    int n = 0;
    for (const Call& c : std::vector<Call>{
             {f, 999, 4000, false},
             {f, 4000, 4000, true},
             {f, 4000, 4000, false}, // a second session after the same commit
             {f, 7999, 4000, false},
             {g, 4500, 4000, true},
             {f, 8000, 4000, true},
             {g, 8400, 4000, false},
             {g, 8500, 4000, true},
             {f, 40, 4000, false}, // the WAL began again from its start
             {f, 4000, 4000, true},
             {f, 4001, 0, true}, // at every commit, as SQLite's own rule
             {f, 4001, 0, true},
             {f, 999, 0, false},
         }) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(CrossCommit::checkpointDue(c.path.constData(), c.pages, c.step), c.due);
    }
}

} // namespace dbserver::test
