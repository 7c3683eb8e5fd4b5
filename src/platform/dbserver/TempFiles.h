#pragma once

// A session's temporary files bounded: a SQLite VFS of the session's own that
// passes every call to the default VFS and counts the bytes written to the
// connection's temporary files (tempdb, sorts, statement journals). A write
// that would take them past the limit fails as a full disk does.

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <string>

namespace dbserver {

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

    struct Vfs;

private:
    friend struct Vfs;
    std::unique_ptr<Vfs> m_vfs;
    std::atomic<qint64> m_limit;
    std::atomic<qint64> m_bytes{0};
    std::atomic<bool> m_refused{false};
};

} // namespace dbserver
