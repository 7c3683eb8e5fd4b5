/*
 * Makes SQLite's unix VFS run out of disk space on demand: a FullDisk swaps the VFS's pwrite,
 * pwrite64 and write system calls for wrappers that count each call and fail it with ENOSPC inside
 * the window set in failFrom and failTo. Constructing one installs the wrappers and resets the
 * count and window; destroying one gives the VFS its defaults back. connectTo opens an embedded
 * engine session on a folder, and copyFolder copies a folder's files so a test can work on its own
 * copy.
 */
#pragma once

// A disk that fills: the unix VFS's write calls fail with ENOSPC from a given
// one on, and the engine's folder copied and reached as a test needs it.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace dbserver::test {

// The unix VFS's own write calls, refused from the Nth on (through the Mth, when given).
struct FullDisk {
    static inline int writes = 0;
    static inline int failFrom = 0; // 0: never
    static inline int failTo = 0;   // 0: for ever
    static inline sqlite3_syscall_ptr realPwrite = nullptr, realPwrite64 = nullptr, realWrite = nullptr;

    static bool refuse()
    {
        ++writes;
        // The window is inclusive at both ends: with failFrom 3 and failTo 4, writes 3 and 4 fail
        // and write 5 goes through; failFrom 0 lets every write through.
        if (failFrom > 0 && writes >= failFrom && (failTo == 0 || writes <= failTo)) {
            errno = ENOSPC;
            return true;
        }
        return false;
    }
    static ssize_t pwriteCall(int fd, const void* buf, size_t n, off_t at)
    {
        return refuse() ? -1 : reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(realPwrite)(fd, buf, n, at);
    }
    static ssize_t pwrite64Call(int fd, const void* buf, size_t n, off64_t at)
    {
        return refuse() ? -1
                        : reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(realPwrite64)(fd, buf, n, at);
    }
    static ssize_t writeCall(int fd, const void* buf, size_t n)
    {
        return refuse() ? -1 : reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(realWrite)(fd, buf, n);
    }
    FullDisk()
    {
        sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        realPwrite = unix->xGetSystemCall(unix, "pwrite");
        realPwrite64 = unix->xGetSystemCall(unix, "pwrite64");
        realWrite = unix->xGetSystemCall(unix, "write");
        // A call the VFS does not have comes back null and is not replaced, so its wrapper never
        // runs against a null pointer.
        if (realPwrite)
            unix->xSetSystemCall(unix, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&pwriteCall));
        if (realPwrite64)
            unix->xSetSystemCall(unix, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&pwrite64Call));
        if (realWrite)
            unix->xSetSystemCall(unix, "write", reinterpret_cast<sqlite3_syscall_ptr>(&writeCall));
        // Reset after installing, so a new FullDisk starts counting from its own first write and
        // refuses nothing until a test sets failFrom.
        writes = 0;
        failFrom = 0;
        failTo = 0;
    }
    ~FullDisk()
    {
        sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        // A null pointer asks SQLite to put back the VFS's default for each of the three calls,
        // including any that was never replaced.
        for (const char* name : {"pwrite", "pwrite64", "write"})
            unix->xSetSystemCall(unix, name, nullptr);
    }
};

inline std::unique_ptr<EngineSession> connectTo(const QString& folder, const QString& database)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
    cs.set(QStringLiteral("Database"), database);
    cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    // The server is addressed as "embedded:" followed by the folder, so the session runs in this
    // process on that folder's files.
    return Server(folder).connect(cs);
}

inline void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Only files are copied, hidden ones included, and subdirectories are not; a failed copy stops
    // the function at that file and names it in the failure.
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
}

} // namespace dbserver::test
