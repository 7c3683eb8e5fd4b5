#pragma once

// A transaction that writes two or more database files commits whole or not at
// all, although SQLite commits the WAL files of one connection one by one.
//
// While a write transaction is open, SQLite's pre-update hook notes the rows it
// touches in each database file (table and rowid; inserted rowids as ranges).
// At COMMIT of a transaction that wrote two or more files, each file's part gets
// a marker row (tavro_commits: the session's slot and the commit's id), the rows
// touched are read as the other sessions see them (the file's committed state:
// the transaction holds the file's write lock since its first write there), and
// a commit record naming every file with those old rows is written over the
// session slot's record file in the server folder's `commits` folder. Then SQLite
// commits, and the record's header is marked done. The session holds an fcntl
// lock on its record file while it commits, so a record in force that nobody
// holds is one whose commit did not finish: a file that carries its marker is set
// back from the record (its rows restored, its marker removed), and the record is
// marked done. A record whose files all carry its marker is simply marked done.
// Records are flushed to the disk before the session's checkpoints (SQLite's flush
// of a WAL file) and before its connections close, not at each commit. Records of
// the earlier kind (one file per commit, deleted when it was over) are settled as
// before.

#include "platform/dbserver/TempFiles.h"
#include "platform/sqlite/Sqlite.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct sqlite3;

namespace dbserver {

class CrossCommit {
public:
    explicit CrossCommit(const QString& folder);
    ~CrossCommit();
    CrossCommit(const CrossCommit&) = delete;
    CrossCommit& operator=(const CrossCommit&) = delete;

    // Sets SQLite's pre-update hook on the connection for good: SQLite leaves out its fast way of
    // emptying a table (no row passes the hook) in statements prepared while no hook is set.
    void watch(sqlite3* db);
    // The hook off while `f` runs: a statement prepared meanwhile empties a table in SQLite's one
    // step. Only for a write that cannot be part of a transaction over two files.
    template <typename F>
    void unwatched(sqlite3* db, F&& f)
    {
        unwatch(db);
        struct Rewatch {
            CrossCommit* self;
            sqlite3* db;
            ~Rewatch() { self->watch(db); }
        } rewatch{this, db};
        f();
    }
    // Another watcher of the rows written, called first for every row the hook sees (a connection has
    // one pre-update hook); none with a null `f`.
    using RowWatch = void (*)(void* context, int op, const char* schema, const char* table, long long oldKey,
                              long long newKey);
    void watchRows(RowWatch f, void* context)
    {
        m_rowWatch = f;
        m_rowWatchContext = context;
    }
    RowWatch rowWatch() const { return m_rowWatch; }
    void* rowWatchContext() const { return m_rowWatchContext; }
    // The rows the write transaction touches are noted from here on (once; again is nothing).
    void begin();
    // The transaction is over: nothing noted any more, all forgotten.
    void end();
    // The transaction changed tables or indexes of the database of `schema`.
    void schemaChanged(const QString& schema);

    // What keeps a COMMIT from running: a transaction that changes the tables or indexes of one
    // database and writes another. Its text names both; empty when the COMMIT may run.
    QString refusal(const std::function<QString(const QString&)>& databaseOf) const;
    // Commits the open transaction of `db` (COMMIT), across its files when it wrote two or more.
    // `slot` tells the session's marker row from the others'. A COMMIT that fails part-way is set
    // back at once where it can be; sqlite::Error as SQLite's COMMIT throws it, or for the record.
    void commit(sqlite::Database& db, int slot);
    // The statements kept on the session's connection are let go, the records flushed: before it closes.
    void release();

    // Records of commits that did not finish and are not under way are settled; true when one
    // naming `file` (any, without) is still there: under way, or not settled (the disk is full).
    // `thorough`: the records' folder is looked at whatever the shared count says (it is not
    // flushed to the disk: after the machine stopped it may say 0 with a record left).
    bool settle(const FileId* file = nullptr, bool thorough = false);
    // Whether there may be records at all: a count in memory the processes of the folder share
    // (`commits.lock`), and only when it is not 0 (or cannot be shared) a look at the records' folder.
    bool anyRecords() const;

    // The records written since the last flush are flushed to the disk: called before a checkpoint
    // of the session (SQLite's flush of a WAL), so that no part of a commit reaches the disk before
    // its record.
    void flush();
    // Whether the file at `path`, whose WAL holds `pages` pages after a commit, is checkpointed now:
    // when its WAL holds 1,000 pages and grew by `step` since the last checkpoint a session of this
    // process started there (or began again from its start), true for one caller only; with a step
    // of 0 at every commit (SQLite's own rule).
    static bool checkpointDue(const char* path, int pages, int step);

    static QString recordsPath(const QString& folder);
    // How many records of the folder are in force (not done), as the disk holds them.
    static int unsettled(const QString& folder);

    struct Table {
        std::string name;
        std::vector<std::pair<qint64, qint64>> ranges; // rowids touched, first and last of each run
        // A row was updated or deleted: only then can a rowid touched hold a committed row. A rowid an
        // insert takes is free in the transaction's view, and one the transaction freed passed the hook
        // as a delete (a REPLACE's too).
        bool oldRows = false;
        void add(qint64 rowid);
    };
    struct File {
        std::string schema;
        bool ignored = false; // tempdb, the ##tables' file
        std::vector<Table> tables;
    };

private:
    struct Reader;
    // A connection of its own to the file at `path`, kept for the session while the path names the
    // same file: a database dropped and made again under the name gets a new one.
    Reader& reader(const QString& path);
    static void unwatch(sqlite3* db);
    // SQLite's call once a transaction is committed, for each file it wrote.
    static int committed(void* self, sqlite3* db, const char* schema, int pages);
    // The record of the commit under way is marked done.
    void done();
    static void hook(void* self, sqlite3* db, int op, const char* schema, const char* table, long long oldKey,
                     long long newKey);
    Table* table(sqlite3* db, const char* schema, const char* name);
    // Whether the file at `path` (as SQLite names it) is the ##tables' file.
    bool globalTemp(const char* path);
    // The file of `schema` gets the commit's marker row.
    void mark(sqlite::Database& db, const std::string& schema, int slot, quint64 id);

    // The records in force, of every process: one more before a record is written, one less when it
    // is marked done (or deleted). A process killed in between leaves it too high, never too low.
    void count(int change);
    // The record files of the folder, opened once and looked at again when the folder changes.
    void look();
    // Settles the record of a slot's file unless it is under way (`owned`: the caller holds its
    // lock): true when it is not in force any more; `names` when it names `file`.
    bool settleSlot(int fd, bool owned, const FileId* file, bool& names);
    QString m_folder;
    QByteArray m_records; // the records' folder, encoded
    qint64* m_pending = nullptr; // in the shared memory of `commits.lock`, when it could be mapped
    int m_own = -1;              // the session's record file, once it committed across files
    int m_ownSlot = 0;
    bool m_inForce = false; // the record of the commit under way, until it is marked done
    std::map<QByteArray, int> m_seen; // the record files of the folder, by name
    QStringList m_legacy;             // records of the earlier kind
    ino_t m_seenFolder = 0;
    struct timespec m_seenAt {};   // the folder's time when it was looked at
    struct timespec m_lookedAt {}; // and the clock's
    QString m_globalTemp;
    std::map<std::string, bool, std::less<>> m_globalTempOf; // by the path SQLite gives
    bool m_capturing = false;
    RowWatch m_rowWatch = nullptr;
    void* m_rowWatchContext = nullptr;
    std::vector<File> m_files;
    std::map<QString, std::unique_ptr<Reader>> m_readers;
    std::map<std::string, sqlite::Statement> m_markers; // each file's marker row written, by schema
    QSet<QString> m_schemaChanged;
    Table* m_last = nullptr;
    std::string m_lastSchema, m_lastTable;
};

} // namespace dbserver
