#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "platform/dbserver/CrossCommit.h"

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Decimal.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dbserver {

namespace {

// A record file of the earlier kind: one per commit, deleted once the commit was over.
constexpr quint32 kRecordMark = 0x54565843; // "TVXC"
const QString kRecordSuffix = QStringLiteral(".commit");
const QString kPartSuffix = QStringLiteral(".part");

// A session's record file, written again in place at each commit: a header, then the body.
constexpr quint32 kSlotMark = 0x54565852; // "TVXR"
const QByteArray kSlotSuffix = QByteArrayLiteral(".record");
enum : quint32 { kDone = 0, kValid = 1 };
struct Header {
    quint32 mark = kSlotMark;
    quint32 state = kDone; // written alone, at its offset, when the commit is over
    quint64 id = 0;
    qint32 slot = 0;
    quint32 length = 0; // of the body
    quint64 sum = 0;    // of the body: a record torn as it was written was never committed from
};
static_assert(sizeof(Header) == 32);
constexpr off_t kStateAt = offsetof(Header, state);

// The shared memory of `commits.lock`: the records in force, how many records were written and
// how many of those were flushed to the disk; from kSlotCounts on the same two for each slot's file.
// (3 held the time of the last checkpoint in earlier builds.)
enum { kPending = 0, kWritten = 1, kFlushed = 2, kSlotCounts = 8 };
constexpr int kFirstSlot = 51; // the first session's number
constexpr int kCountedSlots = 1000;

// A WAL of this many pages is checkpointed (4 MB of 4 KB pages).
constexpr int kCheckpointPages = 1000;

// The slot's written and flushed counts, or -1 for a slot without them.
int countsOf(qint64 slot)
{
    return slot >= kFirstSlot && slot < kFirstSlot + kCountedSlots ? kSlotCounts + int(slot - kFirstSlot) * 2 : -1;
}

quint64 sumOf(const char* p, qsizetype n)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 0x100000001b3ULL;
    return h;
}

bool preadWhole(int fd, char* p, size_t n, off_t at)
{
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
        at += got;
    }
    return true;
}


int lockFile(int fd, short type, bool wait = false)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int rc;
    do
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR);
    return rc;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString quoted(const std::string& name)
{
    QString n = QString::fromStdString(name);
    return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A connection of its own to one database file, with the collations its indexes use.
struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        sqlite3_busy_timeout(db, 10000);
        sqlite3_extended_result_codes(db, 1);
        collation("TCI", +[](void*, int n1, const void* a, int n2, const void* b) {
            return compareTextUtf8({static_cast<const char*>(a), size_t(n1)}, {static_cast<const char*>(b), size_t(n2)});
        });
        collation("TVAR", +[](void*, int n1, const void* a, int n2, const void* b) {
            return compareVariantUtf8({static_cast<const char*>(a), size_t(n1)},
                                      {static_cast<const char*>(b), size_t(n2)});
        });
        collation("TDEC", +[](void*, int n1, const void* a, int n2, const void* b) {
            return compareDecimalText(QString::fromUtf8(static_cast<const char*>(a), n1),
                                      QString::fromUtf8(static_cast<const char*>(b), n2));
        });
    }
    ~Connection() { sqlite3_close_v2(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void collation(const char* name, int (*compare)(void*, int, const void*, int, const void*))
    {
        sqlite3_create_collation_v2(db, name, SQLITE_UTF8, nullptr, compare, nullptr);
    }
    [[noreturn]] void fail() const
    {
        const int rc = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
        throw sqlite::Error(rc & 0xff, rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open"),
                            db ? sqlite3_system_errno(db) : 0);
    }
    void exec(const QString& sql)
    {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    sqlite3_stmt* prepare(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail();
        return st;
    }
};

struct Finalize {
    sqlite3_stmt* st;
    ~Finalize() { sqlite3_finalize(st); }
};

// A value as SQLite holds it, written to and read from a record.
void putValue(QDataStream& out, sqlite3_stmt* st, int i)
{
    const int type = sqlite3_column_type(st, i);
    out << quint8(type);
    switch (type) {
    case SQLITE_INTEGER: out << qint64(sqlite3_column_int64(st, i)); break;
    case SQLITE_FLOAT: out << sqlite3_column_double(st, i); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, i))
                                            : sqlite3_column_blob(st, i);
        out << QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
        break;
    }
    default: break;
    }
}

void bindValue(QDataStream& in, sqlite3_stmt* st, int i)
{
    quint8 type = 0;
    in >> type;
    switch (type) {
    case SQLITE_INTEGER: {
        qint64 v = 0;
        in >> v;
        sqlite3_bind_int64(st, i, v);
        break;
    }
    case SQLITE_FLOAT: {
        double v = 0;
        in >> v;
        sqlite3_bind_double(st, i, v);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        QByteArray v;
        in >> v;
        if (type == SQLITE_TEXT)
            sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_bind_null(st, i); break;
    }
}

FileId idOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

bool readWhole(int fd, QByteArray& out)
{
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, n);
    }
}

// A record read back: the commit's id, the session's slot and each file with what sets it back.
struct Record {
    quint64 id = 0;
    qint32 slot = 0;
    struct Part {
        QString path;
        QByteArray undo; // its tables, as written by undoOf
    };
    std::vector<Part> parts;
};

bool parse(const QByteArray& bytes, Record& r)
{
    QDataStream in(bytes);
    quint32 mark = 0, count = 0;
    in >> mark >> r.id >> r.slot >> count;
    if (mark != kRecordMark || in.status() != QDataStream::Ok || count > 4096)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Record::Part p;
        in >> p.path >> p.undo;
        r.parts.push_back(std::move(p));
    }
    return in.status() == QDataStream::Ok;
}

// A session's record: the files' paths first (all that the look before a write lock reads), then
// what sets each back.
QByteArray bodyOf(const Record& r)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(r.parts.size());
    for (const Record::Part& p : r.parts)
        s << p.path;
    for (const Record::Part& p : r.parts)
        s << p.undo;
    return out;
}

bool parseBody(const QByteArray& body, Record& r, bool pathsOnly)
{
    QDataStream in(body);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > 4096)
        return false;
    r.parts.resize(count);
    for (Record::Part& p : r.parts)
        in >> p.path;
    if (!pathsOnly)
        for (Record::Part& p : r.parts)
            in >> p.undo;
    return in.status() == QDataStream::Ok;
}

// Where the old rows are read: a connection of its own to the file, and each table's statement kept
// for the next commit.
struct RowSource {
    Connection* connection = nullptr;
    std::map<std::string, sqlite3_stmt*>* selects = nullptr;
};

// The rows a file's part touched, as they are committed: ranges of rowids to clear, then the old rows.
// The file is opened (`open`) only for a table with rows to read back.
QByteArray undoOf(const CrossCommit::File& f, const std::function<RowSource()>& open)
{
    RowSource source;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(f.tables.size());
    for (const CrossCommit::Table& t : f.tables) {
        // A row touched again after others forms a run of its own: each row once, in order.
        std::vector<std::pair<qint64, qint64>> ranges = t.ranges;
        std::sort(ranges.begin(), ranges.end());
        std::size_t kept = 0;
        for (const auto& r : ranges) {
            if (kept > 0 && r.first <= ranges[kept - 1].second + 1)
                ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
            else
                ranges[kept++] = r;
        }
        ranges.resize(kept);
        s << QByteArray::fromStdString(t.name) << quint32(ranges.size());
        for (const auto& [first, last] : ranges)
            s << qint64(first) << qint64(last);
        if (!t.oldRows) { // only inserted: nothing to read back, the file is not looked at
            s << QList<QByteArray>() << quint32(0) << QByteArray();
            continue;
        }
        if (!source.connection)
            source = open();
        Connection& c = *source.connection;
        sqlite3_stmt*& st = (*source.selects)[t.name];
        if (!st)
            st = c.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid BETWEEN ? AND ?").arg(quoted(t.name)));
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() { sqlite3_reset(st); } // its read of the file ends
        } reset{st};
        QByteArray rows;
        quint32 count = 0;
        QDataStream r(&rows, QIODevice::WriteOnly);
        for (const auto& [first, last] : ranges) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, first);
            sqlite3_bind_int64(st, 2, last);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const int columns = sqlite3_column_count(st);
                for (int i = 0; i < columns; ++i)
                    putValue(r, st, i);
                ++count;
            }
            if (rc != SQLITE_DONE)
                c.fail();
        }
        // Named once stepped: a kept statement is made again at its step when the table changed.
        QList<QByteArray> names;
        for (int i = 1; i < sqlite3_column_count(st); ++i)
            names << QByteArray(sqlite3_column_name(st, i));
        s << names << count << rows;
    }
    return out;
}

void applyUndo(Connection& c, const QByteArray& undo)
{
    QDataStream s(undo);
    quint32 tables = 0;
    s >> tables;
    for (quint32 t = 0; t < tables && s.status() == QDataStream::Ok; ++t) {
        QByteArray name;
        quint32 ranges = 0;
        s >> name >> ranges;
        const QString table = quoted(name.toStdString());
        {
            sqlite3_stmt* del = c.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid BETWEEN ? AND ?").arg(table));
            const Finalize done{del};
            for (quint32 i = 0; i < ranges; ++i) {
                qint64 first = 0, last = 0;
                s >> first >> last;
                sqlite3_reset(del);
                sqlite3_bind_int64(del, 1, first);
                sqlite3_bind_int64(del, 2, last);
                if (sqlite3_step(del) != SQLITE_DONE)
                    c.fail();
            }
        }
        QList<QByteArray> names;
        quint32 count = 0;
        QByteArray rows;
        s >> names >> count >> rows;
        QStringList columns{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
        for (const QByteArray& n : names) {
            columns << quoted(n.toStdString());
            marks << QStringLiteral("?");
        }
        sqlite3_stmt* ins = c.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(table, columns.join(u','), marks.join(u',')));
        const Finalize done{ins};
        QDataStream r(rows);
        for (quint32 i = 0; i < count; ++i) {
            sqlite3_reset(ins);
            for (int col = 1; col <= int(columns.size()); ++col)
                bindValue(r, ins, col);
            if (sqlite3_step(ins) != SQLITE_DONE)
                c.fail();
        }
    }
    if (s.status() != QDataStream::Ok)
        throw sqlite::Error(SQLITE_CORRUPT, SQLITE_CORRUPT, QStringLiteral("a damaged commit record"));
}

// Whether the file carries the commit's marker.
bool carries(Connection& c, const Record& r)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.db, "SELECT id FROM tavro_commits WHERE slot = ?", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        // No marker was ever written there; any other fault leaves the record to the next chance, as a
        // file misread as without its marker would be set back after a commit that finished.
        if (std::strncmp(sqlite3_errmsg(c.db), "no such table", 13) == 0)
            return false;
        c.fail();
    }
    const Finalize done{st};
    sqlite3_bind_int(st, 1, r.slot);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return quint64(sqlite3_column_int64(st, 0)) == r.id;
    if (rc != SQLITE_DONE)
        c.fail();
    return false;
}

struct Outcome {
    bool gone = false;    // settled, or there was nothing to settle
    bool removed = false; // settled and deleted (or marked done) here
    bool names = false;   // it names the file asked about
};

constexpr size_t kMapSize = (kSlotCounts + 2 * kCountedSlots) * sizeof(qint64);

// Sets back the files that carry the record's marker when not all of them do: false when that
// could not be done now (the disk may still be full: the next chance does it).
bool setBack(const Record& r)
{
    try {
        std::vector<std::unique_ptr<Connection>> files;
        std::vector<bool> carried;
        bool all = true;
        for (const Record::Part& p : r.parts) {
            if (!QFileInfo::exists(p.path)) { // the database was dropped since
                files.push_back(nullptr);
                carried.push_back(false);
                continue;
            }
            files.push_back(std::make_unique<Connection>(p.path));
            carried.push_back(carries(*files.back(), r));
            all = all && carried.back();
        }
        if (all)
            return true;
        for (size_t i = 0; i < r.parts.size(); ++i) {
            if (!carried[i])
                continue;
            Connection& c = *files[i];
            c.exec(QStringLiteral("BEGIN IMMEDIATE"));
            try {
                applyUndo(c, r.parts[i].undo);
                c.exec(QStringLiteral("DELETE FROM tavro_commits WHERE slot = %1 AND id = %2").arg(r.slot).arg(r.id));
                c.exec(QStringLiteral("COMMIT"));
            } catch (...) {
                sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        return true;
    } catch (const sqlite::Error&) {
        return false;
    }
}

bool namesFile(const Record& r, const FileId* file)
{
    for (const Record::Part& p : r.parts)
        if (file && idOf(p.path) == *file)
            return true;
    return false;
}

// Settles one record of the earlier kind: `owned` is its descriptor when the caller holds its lock already.
Outcome settleRecord(const QString& path, int owned, const FileId* file)
{
    Outcome o;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = owned >= 0 ? owned : ::open(encoded.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        o.gone = errno == ENOENT;
        return o;
    }
    struct Close {
        int fd;
        bool owned;
        ~Close()
        {
            if (!owned)
                ::close(fd);
        }
    } closing{fd, owned >= 0};
    const bool live = owned < 0 && lockFile(fd, F_WRLCK) != 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        o.gone = true;
        return o;
    }
    QByteArray bytes;
    ::lseek(fd, 0, SEEK_SET);
    Record r;
    if (!readWhole(fd, bytes) || !parse(bytes, r))
        return o; // kept as it is: to be looked at
    o.names = namesFile(r, file);
    if (live || !setBack(r))
        return o;
    ::unlink(encoded.constData());
    syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    o.gone = true;
    o.removed = true;
    return o;
}

} // namespace

void CrossCommit::Table::add(qint64 rowid)
{
    if (!ranges.empty()) {
        auto& last = ranges.back();
        if (rowid >= last.first && rowid <= last.second)
            return;
        if (rowid == last.second + 1) {
            last.second = rowid;
            return;
        }
    }
    ranges.emplace_back(rowid, rowid);
}

QString CrossCommit::recordsPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("commits"));
}

CrossCommit::CrossCommit(const QString& folder)
    : m_folder(folder), m_records(QFile::encodeName(recordsPath(folder))),
      m_globalTemp(EngineSession::globalTempPath(folder))
{
    const QByteArray shared = QFile::encodeName(QDir(folder).filePath(QStringLiteral("commits.lock")));
    const int fd = ::open(shared.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // Its blocks taken before it is mapped: a full disk cannot fail a write to the memory.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_size >= off_t(kMapSize) || ::posix_fallocate(fd, 0, kMapSize) == 0)) {
        void* map = ::mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            m_pending = static_cast<qint64*>(map);
    }
    ::close(fd);
}

struct CrossCommit::Reader {
    explicit Reader(const QString& path) : connection(path) {}
    ~Reader()
    {
        for (const auto& [name, st] : selects)
            sqlite3_finalize(st);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Connection connection;
    std::map<std::string, sqlite3_stmt*> selects; // each table's read of the old rows
    dev_t device = 0;
    ino_t inode = 0;
};

CrossCommit::Reader& CrossCommit::reader(const QString& path)
{
    struct stat st {};
    const bool found = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    std::unique_ptr<Reader>& kept = m_readers[path];
    if (!kept || !found || kept->device != st.st_dev || kept->inode != st.st_ino) {
        kept.reset();
        kept = std::make_unique<Reader>(path);
        kept->device = found ? st.st_dev : 0;
        kept->inode = found ? st.st_ino : 0;
    }
    return *kept;
}

CrossCommit::~CrossCommit()
{
    flush(); // the readers' close may checkpoint
    m_readers.clear();
    if (m_own >= 0)
        ::close(m_own);
    for (const auto& [name, fd] : m_seen)
        ::close(fd);
    if (m_pending)
        ::munmap(m_pending, kMapSize);
}

void CrossCommit::count(int change)
{
    if (!m_pending)
        return;
    std::atomic_ref<qint64> pending(*m_pending);
    qint64 now = pending.load();
    while (!pending.compare_exchange_weak(now, std::max<qint64>(0, now + change))) {
    }
}

void CrossCommit::watch(sqlite3* db)
{
    sqlite3_preupdate_hook(db, &CrossCommit::hook, this);
    sqlite3_wal_hook(db, &CrossCommit::committed, this);
}

int CrossCommit::committed(void* self, sqlite3* db, const char* schema, int pages)
{
    // Every file of the transaction is committed: its record is over before a checkpoint begins.
    static_cast<CrossCommit*>(self)->done();
    // SQLite's own hook, which this one stands in for: a WAL of 1,000 pages is checkpointed at every
    // commit. While records wait for their flush, each checkpoint would flush them again: a file is
    // then checkpointed when its WAL grew by 4,000 pages since its last checkpoint. (Under a steady
    // load a WAL never begins again from its start; a clock shared by all files left all but the
    // first of a transaction without any.)
    auto* c = static_cast<CrossCommit*>(self);
    const bool waiting = c->m_pending && std::atomic_ref<qint64>(c->m_pending[kFlushed]).load()
                                             < std::atomic_ref<qint64>(c->m_pending[kWritten]).load();
    if (checkpointDue(sqlite3_db_filename(db, schema), pages, waiting ? 4 * kCheckpointPages : 0)) {
        c->flush();
        sqlite3_wal_checkpoint(db, schema);
    }
    return SQLITE_OK;
}

void CrossCommit::done()
{
    if (!std::exchange(m_inForce, false))
        return;
    // Marked without a flush. Should the mark be lost, every file carries the commit's marker.
    const quint32 state = kDone;
    if (writeWholeAt(m_own, reinterpret_cast<const char*>(&state), sizeof state, kStateAt))
        count(-1);
}

void CrossCommit::unwatch(sqlite3* db)
{
    sqlite3_preupdate_hook(db, nullptr, nullptr);
}

void CrossCommit::begin()
{
    m_capturing = true;
}

void CrossCommit::end()
{
    m_capturing = false;
    m_files.clear();
    m_schemaChanged.clear();
    m_last = nullptr;
    m_lastSchema.clear();
    m_lastTable.clear();
}

void CrossCommit::schemaChanged(const QString& schema)
{
    m_schemaChanged.insert(schema);
}

void CrossCommit::hook(void* self, sqlite3* db, int op, const char* schema, const char* table, long long oldKey,
                       long long newKey)
{
    auto* c = static_cast<CrossCommit*>(self);
    if (c->m_rowWatch)
        c->m_rowWatch(c->m_rowWatchContext, op, schema, table, oldKey, newKey);
    if (!c->m_capturing)
        return;
    // The last table looked up, or none when its file is one not noted (its names kept all the same).
    Table* t = c->m_last;
    if ((!t && c->m_lastTable.empty()) || c->m_lastTable != table || c->m_lastSchema != schema) {
        t = c->table(db, schema, table);
        c->m_last = t;
        c->m_lastSchema = schema;
        c->m_lastTable = table;
    }
    if (!t)
        return;
    // An insert's rowid comes second; an update may move the row to another.
    t->add(op == SQLITE_INSERT ? newKey : oldKey);
    if (op != SQLITE_INSERT)
        t->oldRows = true;
    if (op == SQLITE_UPDATE && newKey != oldKey)
        t->add(newKey);
}

bool CrossCommit::globalTemp(const char* path)
{
    // Looked up once per file name: the paths are resolved by the file system, a look each time a
    // transaction first writes a file would cost more than the rows it writes.
    const auto known = m_globalTempOf.find(path);
    if (known != m_globalTempOf.end())
        return known->second;
    const QString canonical = QFileInfo(QString::fromUtf8(path)).canonicalFilePath();
    const bool is = canonical == QFileInfo(m_globalTemp).canonicalFilePath();
    // A file not found is asked about again next time.
    if (!canonical.isEmpty())
        m_globalTempOf.emplace(path, is);
    return is;
}

CrossCommit::Table* CrossCommit::table(sqlite3* db, const char* schema, const char* name)
{
    File* f = nullptr;
    for (File& each : m_files)
        if (each.schema == schema)
            f = &each;
    if (!f) {
        File added;
        added.schema = schema;
        const char* path = sqlite3_db_filename(db, schema);
        added.ignored = !path || !*path || std::strcmp(schema, "temp") == 0 || globalTemp(path);
        m_files.push_back(std::move(added));
        f = &m_files.back();
        m_last = nullptr; // the vector may have moved
    }
    if (f->ignored)
        return nullptr;
    for (Table& t : f->tables)
        if (t.name == name)
            return &t;
    f->tables.push_back(Table{name, {}, false});
    return &f->tables.back();
}

QString CrossCommit::refusal(const std::function<QString(const QString&)>& databaseOf) const
{
    QStringList written, changed;
    for (const File& f : m_files)
        if (!f.ignored && !f.tables.empty())
            written << QString::fromStdString(f.schema);
    for (const QString& s : m_schemaChanged)
        if (!written.contains(s))
            written << s;
    if (written.size() < 2)
        return {};
    for (const QString& s : written)
        if (m_schemaChanged.contains(s))
            changed << s;
    if (changed.isEmpty())
        return {};
    const QString other = written.front() == changed.front() ? written[1] : written.front();
    return QStringLiteral("a transaction that changes tables or indexes of database '%1' and writes database '%2'")
        .arg(databaseOf(changed.front()), databaseOf(other));
}

bool CrossCommit::anyRecords() const
{
    if (m_pending && std::atomic_ref<qint64>(*m_pending).load() <= 0)
        return false;
    return ::access(m_records.constData(), F_OK) == 0;
}

void CrossCommit::look()
{
    struct stat st {};
    if (::stat(m_records.constData(), &st) != 0) {
        for (const auto& [name, fd] : m_seen)
            ::close(fd);
        m_seen.clear();
        m_legacy.clear();
        m_seenAt = {};
        return;
    }
    // Records made or deleted change the folder; one written again in place does not. The folder's
    // time moves in steps of a few milliseconds: a change as recent as that is looked at again.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ms = [](const struct timespec& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    if (m_legacy.isEmpty() && st.st_ino == m_seenFolder && st.st_mtim.tv_sec == m_seenAt.tv_sec
        && st.st_mtim.tv_nsec == m_seenAt.tv_nsec && ms(m_lookedAt) - ms(st.st_mtim) > 100)
        return;
    m_seenFolder = st.st_ino;
    m_seenAt = st.st_mtim;
    m_lookedAt = now;
    m_legacy.clear();
    DIR* dir = ::opendir(m_records.constData());
    if (!dir)
        return;
    std::map<QByteArray, int> seen;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.endsWith(kSlotSuffix)) {
            const auto it = m_seen.find(name);
            if (it != m_seen.end()) {
                seen.insert(*it);
                m_seen.erase(it);
                continue;
            }
            const int fd = ::open((m_records + '/' + name).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0)
                seen.emplace(name, fd);
        } else if (name.endsWith(QFile::encodeName(kRecordSuffix)) || name.endsWith(QFile::encodeName(kPartSuffix))) {
            m_legacy << QFile::decodeName(m_records + '/' + name);
        }
    }
    ::closedir(dir);
    for (const auto& [name, fd] : m_seen)
        ::close(fd);
    m_seen = std::move(seen);
}

bool CrossCommit::settleSlot(int fd, bool owned, const FileId* file, bool& names)
{
    names = false;
    Header h;
    if (!preadWhole(fd, reinterpret_cast<char*>(&h), sizeof h, 0) || h.mark != kSlotMark || h.state != kValid)
        return true; // new, or its commit is over
    const bool live = !owned && lockFile(fd, F_WRLCK) != 0;
    struct Unlock {
        int fd;
        bool on;
        ~Unlock()
        {
            if (on)
                lockFile(fd, F_UNLCK);
        }
    } unlock{fd, !owned && !live};
    if (!live && (!preadWhole(fd, reinterpret_cast<char*>(&h), sizeof h, 0) || h.state != kValid))
        return true; // settled meanwhile
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(sizeof h + h.length))
        h.length = 0; // read as it was written again: its sum tells
    QByteArray body(qsizetype(h.length), Qt::Uninitialized);
    Record r;
    r.id = h.id;
    r.slot = h.slot;
    const bool read = preadWhole(fd, body.data(), size_t(body.size()), sizeof h);
    const bool whole = read && sumOf(body.constData(), body.size()) == h.sum;
    if (live) {
        // Under way: its commit is being written or its files committed. One read while it is
        // written again counts as naming every file.
        names = file && (!whole || !parseBody(body, r, true) || namesFile(r, file));
        if (!names)
            return false;
        // The caller holds a write lock of the record's: its file is committed, and the record is
        // marked done as soon as the others are. Waited for here a little, rather than in turn.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            Header now;
            if (!preadWhole(fd, reinterpret_cast<char*>(&now), sizeof now, 0) || now.state != kValid || now.id != h.id) {
                names = false;
                return true;
            }
        }
        return false;
    }
    // A record torn as it was written: its commit never began.
    if (whole) {
        if (!parseBody(body, r, false))
            return false; // kept as it is: to be looked at
        names = namesFile(r, file);
        if (!setBack(r))
            return false;
    }
    const quint32 done = kDone;
    if (!writeWholeAt(fd, reinterpret_cast<const char*>(&done), sizeof done, kStateAt))
        return false;
    count(-1);
    return true;
}

void CrossCommit::mark(sqlite::Database& db, const std::string& schema, int slot, quint64 id)
{
    // Its statement kept for the next commit; the table made at the file's first such commit.
    for (int attempt = 0;; ++attempt) {
        try {
            auto it = m_markers.find(schema);
            if (it == m_markers.end())
                it = m_markers
                         .emplace(schema, sqlite::Statement(db, QStringLiteral("INSERT OR REPLACE INTO %1.tavro_commits "
                                                                               "VALUES (?, ?)")
                                                                    .arg(quoted(schema))))
                         .first;
            sqlite::Statement& st = it->second;
            struct Reset {
                sqlite::Statement& st;
                ~Reset() { st.reset(); }
            } reset{st};
            st.bind(1, slot).bind(2, qint64(id)).exec();
            return;
        } catch (const sqlite::Error&) {
            // Made for a file where the table is not (yet): made there, and the statement again.
            m_markers.erase(schema);
            if (attempt > 0)
                throw;
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.tavro_commits (slot INTEGER PRIMARY KEY, "
                                   "id INTEGER NOT NULL)")
                        .arg(quoted(schema)));
        }
    }
}

void CrossCommit::release()
{
    m_markers.clear();
    flush(); // the connection's close may checkpoint
}

void CrossCommit::commit(sqlite::Database& db, int slot)
{
    std::vector<const File*> written;
    for (const File& f : m_files)
        if (!f.ignored && !f.tables.empty())
            written.push_back(&f);
    if (written.size() < 2) {
        db.scalar(QStringLiteral("COMMIT")); // kept prepared, not parsed again at each commit
        return;
    }
    m_capturing = false; // the markers are no part of it
    const quint64 id = (QRandomGenerator::global()->generate64() & 0x3fffffffffffffffULL) | 1;
    Record r;
    r.id = id;
    r.slot = slot;
    for (const File* f : written) {
        mark(db, f->schema, slot, id);
        const QString path = QString::fromUtf8(sqlite3_db_filename(db.handle(), f->schema.c_str()));
        r.parts.push_back({path, undoOf(*f, [&] {
                               Reader& kept = reader(path);
                               return RowSource{&kept.connection, &kept.selects};
                           })});
    }
    // The session's record file: made at its first such commit, kept open, written again in place.
    const QByteArray name = m_records + '/' + QByteArray::number(slot) + kSlotSuffix;
    if (m_own >= 0 && m_ownSlot != slot) {
        ::close(m_own);
        m_own = -1;
    }
    for (int attempt = 0; m_own < 0 && attempt < 5; ++attempt) {
        ::mkdir(m_records.constData(), 0700);
        m_own = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_own < 0 && errno != ENOENT)
            break; // not a folder taken away meanwhile
    }
    m_ownSlot = slot;
    bool locked = false;
    auto failed = [&](int error) {
        if (locked)
            lockFile(m_own, F_UNLCK);
        const bool full = error == ENOSPC || error == EDQUOT;
        throw sqlite::Error(full ? SQLITE_FULL : SQLITE_IOERR, full ? SQLITE_FULL : SQLITE_IOERR,
                            QStringLiteral("%1: %2").arg(QFile::decodeName(name), qt_error_string(error)), error);
    };
    if (m_own < 0)
        failed(errno);
    // Held while the commit is under way; one who settles the slot's last record holds it a moment.
    if (lockFile(m_own, F_WRLCK, true) != 0)
        failed(errno);
    locked = true;
    // A record still in force in the slot (of a session gone, or this one's commit that could not be
    // set back yet) is settled before it is written over.
    bool names = false;
    if (!settleSlot(m_own, true, nullptr, names))
        failed(ENOSPC);
    const QByteArray body = bodyOf(r);
    Header h;
    h.state = kValid;
    h.id = id;
    h.slot = slot;
    h.length = quint32(body.size());
    h.sum = sumOf(body.constData(), body.size());
    QByteArray bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes += body;
    count(+1);
    if (!writeWholeAt(m_own, bytes.constData(), size_t(bytes.size()), 0)
        || (!m_pending && ::fdatasync(m_own) != 0)) {
        const int error = errno ? errno : EIO;
        const quint32 done = kDone;
        writeWholeAt(m_own, reinterpret_cast<const char*>(&done), sizeof done, kStateAt);
        count(-1);
        failed(error);
    }
    // Flushed to the disk before any of the server's WAL files is (flush).
    if (m_pending) {
        if (const int at = countsOf(slot); at >= 0)
            std::atomic_ref<qint64>(m_pending[at]).fetch_add(1);
        std::atomic_ref<qint64>(m_pending[kWritten]).fetch_add(1);
    }
    m_inForce = true;
    try {
        db.scalar(QStringLiteral("COMMIT"));
    } catch (const sqlite::Error&) {
        // Part of it may be committed: set back at once where the disk lets it, else left to the next chance.
        m_inForce = false;
        settleSlot(m_own, true, nullptr, names);
        lockFile(m_own, F_UNLCK);
        throw;
    }
    done(); // when SQLite did not call back
    lockFile(m_own, F_UNLCK);
}

bool CrossCommit::checkpointDue(const char* path, int pages, int step)
{
    if (pages < kCheckpointPages || step == 0)
        return pages >= kCheckpointPages;
    // The pages each file's WAL held at the last checkpoint this process's sessions started there;
    // kept to the process's end, as a session may commit while statics are destroyed.
    struct Files {
        std::mutex mutex;
        std::map<std::string, int, std::less<>> checkpointedAt;
    };
    static Files* const files = new Files;
    const std::lock_guard<std::mutex> lock(files->mutex);
    auto it = files->checkpointedAt.find(std::string_view(path ? path : ""));
    if (it == files->checkpointedAt.end())
        it = files->checkpointedAt.emplace(path ? path : "", 0).first;
    int& last = it->second;
    if (pages < last)
        last = 0; // the WAL began again from its start
    if (pages - last < step)
        return false;
    last = pages;
    return true;
}

void CrossCommit::flush()
{
    if (!m_pending)
        return; // each record was flushed as it was written
    const qint64 written = std::atomic_ref<qint64>(m_pending[kWritten]).load();
    if (std::atomic_ref<qint64>(m_pending[kFlushed]).load() >= written)
        return;
    look();
    auto raise = [](qint64& at, qint64 to) {
        std::atomic_ref<qint64> value(at);
        qint64 was = value.load();
        while (was < to && !value.compare_exchange_weak(was, to)) {
        }
    };
    // Only the files written since they were last flushed: a flush costs as much with nothing to write.
    bool all = true;
    for (const auto& [name, fd] : m_seen) {
        bool number = false;
        const int at = countsOf(name.left(name.size() - kSlotSuffix.size()).toLongLong(&number));
        if (!number || at < 0) {
            all = ::fdatasync(fd) == 0 && all;
            continue;
        }
        const qint64 slotWritten = std::atomic_ref<qint64>(m_pending[at]).load();
        if (std::atomic_ref<qint64>(m_pending[at + 1]).load() >= slotWritten)
            continue;
        if (::fdatasync(fd) == 0)
            raise(m_pending[at + 1], slotWritten);
        else
            all = false;
    }
    if (all)
        raise(m_pending[kFlushed], written);
}

bool CrossCommit::settle(const FileId* file, bool thorough)
{
    if (thorough ? ::access(m_records.constData(), F_OK) != 0 : !anyRecords())
        return false;
    look();
    bool remains = false;
    if (!m_legacy.isEmpty()) {
        QStringList records;
        for (const QString& path : std::as_const(m_legacy)) {
            if (path.endsWith(kRecordSuffix)) {
                records << path;
                continue;
            }
            // Left by a session gone before its commit began: nothing of it was committed.
            const QByteArray encoded = QFile::encodeName(path);
            const int fd = ::open(encoded.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0 && lockFile(fd, F_WRLCK) == 0 && ::unlink(encoded.constData()) == 0)
                count(-1);
            if (fd >= 0)
                ::close(fd);
        }
        for (const QString& path : records) {
            const Outcome o = settleRecord(path, -1, file);
            if (o.removed)
                count(-1);
            if (!o.gone && (!file || o.names))
                remains = true;
        }
    }
    for (const auto& [name, fd] : m_seen) {
        bool names = false;
        if (!settleSlot(fd, false, file, names) && (!file || names))
            remains = true;
    }
    return remains;
}

int CrossCommit::unsettled(const QString& folder)
{
    const QByteArray records = QFile::encodeName(recordsPath(folder));
    DIR* dir = ::opendir(records.constData());
    if (!dir)
        return 0;
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.endsWith(QFile::encodeName(kRecordSuffix)) || name.endsWith(QFile::encodeName(kPartSuffix))) {
            ++n;
        } else if (name.endsWith(kSlotSuffix)) {
            const int fd = ::open((records + '/' + name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            Header h;
            if (fd >= 0 && preadWhole(fd, reinterpret_cast<char*>(&h), sizeof h, 0) && h.mark == kSlotMark
                && h.state == kValid)
                ++n;
            if (fd >= 0)
                ::close(fd);
        }
    }
    ::closedir(dir);
    return n;
}

// ---- the session's side

bool EngineSession::commitPending(const FileId& file)
{
    return m_cross && m_cross->settle(&file);
}

void EngineSession::settleCommits()
{
    if (m_cross && m_tranCount == 0 && !m_db.inTransaction())
        m_cross->settle();
}

void EngineSession::noteSchemaChange(const Stmt& s)
{
    if (m_tranCount == 0 || !m_written || m_written == m_tempCatalog)
        return;
    bool changes = false;
    switch (s.kind) {
    case Stmt::Kind::CreateTable:
    case Stmt::Kind::DropTable:
    case Stmt::Kind::Select: changes = true; break; // SELECT INTO: a database is written only by it
    case Stmt::Kind::Other:
        changes = dynamic_cast<const CreateIndexStatement*>(&s) || dynamic_cast<const DropIndexStatement*>(&s)
                  || dynamic_cast<const AlterTableStatement*>(&s);
        break;
    default: break;
    }
    if (changes)
        m_cross->schemaChanged(m_written->schema());
}

} // namespace dbserver
