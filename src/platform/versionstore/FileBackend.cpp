// The embedded back end: one SQLite file in WAL mode beside the ini.
#include "platform/versionstore/Backend.h"
#include "platform/versionstore/Connection.h"

#include "platform/sqlite/Sqlite.h"

#include <sqlite3.h>

#include <map>

namespace versionstore {

namespace {

constexpr int kBusyTimeoutMs = 15000;
// The page cache, in KiB: room for the whole tables of a large project, and
// while many writes are held, just room for one of them: the pages they add
// are then used again instead of new memory for each.
constexpr int kCacheKiB = 65536;
constexpr int kHeldCacheKiB = 4096;

// Check-outs, the live namespace and the version sequence are guarded by the
// schema itself, so that no writer (ours or a faulty one) can break them.
const char* const kSchema = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0);
CREATE TABLE contents (id INTEGER PRIMARY KEY, bytes BLOB NOT NULL);
CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES items(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  type INTEGER NOT NULL CHECK (type IN (0, 1)),
  deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by INTEGER REFERENCES users(id),
  latest INTEGER NOT NULL DEFAULT 0,
  CHECK ((parent IS NULL) = (id = 1)));
CREATE UNIQUE INDEX items_live_name ON items (parent, name_key) WHERE deleted = 0;
CREATE INDEX items_deleted_name ON items (parent, name_key, deleted) WHERE deleted <> 0;
CREATE INDEX items_live_listing ON items (parent, name_key, name, type, latest) WHERE deleted = 0;
CREATE TABLE versions (
  item INTEGER NOT NULL REFERENCES items(id),
  number INTEGER NOT NULL CHECK (number > 0),
  user INTEGER NOT NULL REFERENCES users(id),
  date TEXT NOT NULL,
  action TEXT NOT NULL,
  comment TEXT NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  label_comment TEXT NOT NULL DEFAULT '',
  content INTEGER REFERENCES contents(id),
  PRIMARY KEY (item, number)) WITHOUT ROWID;
CREATE TABLE checkouts (
  seq INTEGER PRIMARY KEY,
  item INTEGER NOT NULL REFERENCES items(id),
  user INTEGER NOT NULL REFERENCES users(id),
  date TEXT NOT NULL,
  local_path TEXT NOT NULL,
  comment TEXT NOT NULL,
  UNIQUE (item, user));
CREATE TRIGGER checkouts_single BEFORE INSERT ON checkouts
WHEN NOT EXISTS (SELECT 1 FROM meta WHERE key = 'multiple_checkouts' AND value = '1')
 AND EXISTS (SELECT 1 FROM checkouts WHERE item = NEW.item)
BEGIN SELECT RAISE(ABORT, 'the file is already checked out'); END;
CREATE TRIGGER checkouts_live_file BEFORE INSERT ON checkouts
WHEN (SELECT type <> 1 OR deleted <> 0 FROM items WHERE id = NEW.item)
BEGIN SELECT RAISE(ABORT, 'only live files can be checked out'); END;
CREATE TRIGGER checkouts_keep_item BEFORE UPDATE OF item, user ON checkouts
BEGIN SELECT RAISE(ABORT, 'check-out records are not moved'); END;
CREATE TRIGGER items_delete_checked_out BEFORE UPDATE OF deleted ON items
WHEN NEW.deleted <> 0 AND EXISTS (SELECT 1 FROM checkouts WHERE item = NEW.id)
BEGIN SELECT RAISE(ABORT, 'a checked-out file cannot be deleted'); END;
CREATE TRIGGER versions_in_sequence BEFORE INSERT ON versions
WHEN NEW.number <> (SELECT latest + 1 FROM items WHERE id = NEW.item)
BEGIN SELECT RAISE(ABORT, 'version numbers follow each other'); END;
)sql";

class FileRows : public Rows {
public:
    FileRows(sqlite::Statement& st, const QString& iniPath) : m_st(st), m_iniPath(iniPath) {}
    ~FileRows() override
    {
        // Reset at once, so that no read snapshot outlives the call that took it.
        m_st.reset();
        m_st.clearBindings();
    }
    bool step() override;
    qint64 int64(int i) const override { return m_st.int64(i); }
    QString text(int i) const override { return m_st.text(i); }
    QByteArray blob(int i) const override
    {
        QByteArray b = m_st.blob(i);
        return b.isNull() ? QByteArray("", 0) : b;
    }

private:
    sqlite::Statement& m_st;
    const QString& m_iniPath;
};

[[noreturn]] void raiseFor(const sqlite::Error& e, const QString& iniPath)
{
    if (e.isBusy())
        raise(err::Busy, QStringLiteral("The SourceSafe database is busy"));
    raise(err::Damaged, QStringLiteral("The SourceSafe database '%1' failed: %2").arg(iniPath, e.message()));
}

bool FileRows::step()
{
    try {
        return m_st.step();
    } catch (const sqlite::Error& e) {
        raiseFor(e, m_iniPath);
    }
}

class FileBackend : public Backend {
public:
    FileBackend(const QString& dataPath, const QString& iniPath, bool create) : m_iniPath(iniPath)
    {
        try {
            m_db.open(dataPath, create ? sqlite::Database::Mode::ReadWriteCreate : sqlite::Database::Mode::ReadWrite);
            if (create)
                m_db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            m_db.setBusyTimeout(kBusyTimeoutMs);
            m_db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            // A killed process keeps every committed transaction with NORMAL in WAL mode;
            // only a power loss may cost the last commits, never consistency.
            m_db.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            // Room for the whole tables of a large project (the default keeps 2 MB,
            // and a listing of tens of thousands of files then reads most pages
            // from the file again each time). Grows only as pages are read.
            m_db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kCacheKiB));
        } catch (const sqlite::Error& e) {
            raise(err::CannotOpen, QStringLiteral("SourceSafe database '%1' could not be opened: %2").arg(iniPath, e.message()));
        }
    }

    bool isOpen() const override { return m_db.isOpen(); }
    void close() noexcept override
    {
        m_statements.clear();
        m_db.close();
    }

    std::unique_ptr<Rows> run(const char* sql, const std::vector<QVariant>& params) override
    {
        try {
            auto& st = m_statements[sql];
            if (!st)
                st = std::make_unique<sqlite::Statement>(m_db, QString::fromUtf8(sql));
            for (std::size_t i = 0; i < params.size(); ++i)
                st->bind(static_cast<int>(i + 1), params[i]);
            return std::make_unique<FileRows>(*st, m_iniPath);
        } catch (const sqlite::Error& e) {
            raiseFor(e, m_iniPath);
        }
    }

    void begin(Transaction kind) override
    {
        exec(kind == Transaction::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override
    {
        try {
            if (m_db.inTransaction())
                m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const sqlite::Error&) {
        }
    }
    bool inTransaction() const override { return m_db.inTransaction(); }

    void holdCheckpoints(bool hold) override
    {
        if (hold) {
            if (m_holds++ == 0) {
                exec("PRAGMA wal_autocheckpoint = 0");
                setCacheKiB(kHeldCacheKiB);
            }
            return;
        }
        if (m_holds == 0 || --m_holds > 0)
            return;
        // What the held commits logged is copied by SQLite's own checkpoint
        // after the next commit, or when the last connection closes.
        exec("PRAGMA wal_autocheckpoint = 1000");
        setCacheKiB(kCacheKiB);
    }

    void createSchema(bool) override
    {
        try {
            m_db.exec(QString::fromUtf8(kSchema));
        } catch (const sqlite::Error& e) {
            raiseFor(e, m_iniPath);
        }
    }

    void checkIntegrity(QStringList& problems) override
    {
        try {
            QString report;
            if (!m_db.integrityCheck(&report))
                problems << report;
        } catch (const sqlite::Error& e) {
            raiseFor(e, m_iniPath);
        }
        auto q = run("SELECT \"table\" || ' row ' || rowid FROM pragma_foreign_key_check", {});
        while (q->step())
            problems << QStringLiteral("dangling reference: %1").arg(q->text(0));
    }

    // The version guard compares each new number with the item's latest, which
    // therefore follows every record.
    void appendRecords(qint64 item, int after, qint64 user, const QString& date, const QStringList& actions) override
    {
        try {
            sqlite::Statement& record = statement(
                "INSERT INTO versions (item, number, \"user\", date, action, comment) VALUES (?, ?, ?, ?, ?, '')");
            sqlite::Statement& latest = statement("UPDATE items SET latest = ? WHERE id = ?");
            record.bind(1, item).bind(3, user).bind(4, date);
            latest.bind(2, item);
            for (const QString& action : actions) {
                record.bind(2, ++after).bind(5, action).exec();
                latest.bind(1, after).exec();
            }
            record.clearBindings();
            latest.clearBindings();
        } catch (const sqlite::Error& e) {
            raiseFor(e, m_iniPath);
        }
    }

    // As Backend::addFiles, each statement for all files before the next, but
    // the new ids are SQLite's last row ids: RETURNING would gather each
    // statement's rows in a table of their own first.
    std::vector<qint64> addFiles(qint64 project, const std::vector<NewFile>& files, qint64 user, const QString& date,
                                 const QString& comment) override
    {
        try {
            std::vector<qint64> ids, contents;
            ids.reserve(files.size());
            contents.reserve(files.size());
            sqlite::Statement& item =
                statement("INSERT INTO items (parent, name, name_key, type, latest) VALUES (?, ?, ?, 1, 0)");
            item.bind(1, project);
            for (const auto& [name, bytes] : files) {
                item.bind(2, name).bind(3, name.toUpper()).exec();
                ids.push_back(m_db.lastInsertRowId());
            }
            sqlite::Statement& content = statement("INSERT INTO contents (bytes) VALUES (?)");
            // The bytes outlive each step: bound, not copied; unbound before they go.
            struct Unbind {
                sqlite::Statement& st;
                ~Unbind() { st.clearBindings(); }
            } unbind{content};
            for (const auto& file : files) {
                // Empty bytes bind an empty blob, never NULL.
                const int rc = sqlite3_bind_blob64(content.handle(), 1, file.second.isEmpty() ? "" : file.second.constData(),
                                                   static_cast<sqlite3_uint64>(file.second.size()), SQLITE_STATIC);
                if (rc != SQLITE_OK)
                    raise(err::Damaged, QString::fromUtf8(sqlite3_errstr(rc)));
                content.exec();
                contents.push_back(m_db.lastInsertRowId());
            }
            sqlite::Statement& version = statement("INSERT INTO versions (item, number, \"user\", date, action, comment, "
                                                   "content) VALUES (?, 1, ?, ?, 'Created', ?, ?)");
            version.bind(2, user).bind(3, date).bind(4, comment);
            for (std::size_t i = 0; i < files.size(); ++i)
                version.bind(1, ids[i]).bind(5, contents[i]).exec();
            sqlite::Statement& latest = statement("UPDATE items SET latest = 1 WHERE id = ?");
            for (const qint64 id : ids)
                latest.bind(1, id).exec();
            item.clearBindings();
            content.clearBindings();
            version.clearBindings();
            latest.clearBindings();
            return ids;
        } catch (const sqlite::Error& e) {
            raiseFor(e, m_iniPath);
        }
    }

private:
    void exec(const char* sql) { run(sql, {})->step(); }
    void setCacheKiB(int kib)
    {
        try {
            m_db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kib));
        } catch (const sqlite::Error& e) {
            raiseFor(e, m_iniPath);
        }
    }

    // The kept statement of the text, ready to bind.
    sqlite::Statement& statement(const char* sql)
    {
        auto& st = m_statements[sql];
        if (!st)
            st = std::make_unique<sqlite::Statement>(m_db, QString::fromUtf8(sql));
        return *st;
    }

    QString m_iniPath;
    sqlite::Database m_db;
    std::map<const char*, std::unique_ptr<sqlite::Statement>> m_statements;
    int m_holds = 0;
};

} // namespace

std::unique_ptr<Backend> openFileBackend(const QString& dataPath, const QString& iniPath, bool create)
{
    return std::make_unique<FileBackend>(dataPath, iniPath, create);
}

} // namespace versionstore
