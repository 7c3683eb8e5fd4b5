#pragma once

// A session's temporary files bounded: a SQLite VFS of the session's own that
// passes every call to the default VFS and counts the bytes written to the
// connection's temporary files (tempdb, sorts, statement journals). A write
// that would take them past the limit fails as a full disk does.
//
// It also watches the write lock of each database file (the WAL's write lock in
// its shared memory): a connection that wants it while another holds it waits
// here, for as long as its LockWatch says, whatever SQLite was doing when it
// asked (SQLite itself gives up at once on a transaction that has read the file).

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <string>

namespace dbserver {

// A database file, by device and inode.
struct FileId {
    quint64 dev = 0;
    quint64 ino = 0;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
    bool operator!=(const FileId& o) const { return !(*this == o); }
};

class LockWatch {
public:
    virtual ~LockWatch() = default;
    // Asked while another connection holds the file's write lock: true to try again.
    virtual bool keepWaiting(const FileId& file, int attempt) = 0;
    // The connection took (or gave back) the file's write lock.
    virtual void writeLocked(const FileId& file, bool held) = 0;
    // Asked with the file's write lock just taken: true when it must be let go and waited for again
    // (a commit that did not finish names the file and is not settled yet).
    virtual bool commitPending(const FileId& /*file*/) { return false; }
};

class TempFiles {
public:
    explicit TempFiles(qint64 limit);
    ~TempFiles();
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    // The name to open the connection with.
    const char* vfsName() const;
    qint64 limit() const { return m_limit; }
    void setLimit(qint64 bytes) { m_limit = bytes; }
    qint64 bytes() const { return m_bytes; }
    // Whether a write was refused for the limit since the last call.
    bool takeRefused() { return m_refused.exchange(false); }
    // Who is told of the write locks of the connection's database files, and decides its waits.
    void setLockWatch(LockWatch* watch) { m_watch = watch; }
    LockWatch* lockWatch() const { return m_watch; }

    struct Vfs;

private:
    friend struct Vfs;
    std::unique_ptr<Vfs> m_vfs;
    std::atomic<qint64> m_limit;
    std::atomic<qint64> m_bytes{0};
    std::atomic<bool> m_refused{false};
    LockWatch* m_watch = nullptr;
};

} // namespace dbserver
