#pragma once

// Who waits for whose write lock, across the sessions and processes of a server
// folder, so that sessions waiting on each other are found.
//
// A file of its own in the server folder, `waits.lock` (never a database file),
// holds a slot per session: the process, its deadlock priority, the file whose
// write lock the session waits for (with the order in which the waits began, by
// which waiters take their turns, when it began and the statement that waits), its
// database and the files whose write locks it holds. A session writes its slot when it starts to wait, while it
// waits and in an open transaction when its locks change; all of it under an
// fcntl lock on the file's header. A session owns its slot by a lock on a byte
// of its own for as long as it lives, so the slot of a killed process is free
// again and never read as alive. The slot's number gives the session its spid.

#include "platform/dbserver/TempFiles.h"

#include <QString>

#include <cstddef>
#include <vector>

#include <sys/types.h>

namespace dbserver {

// Writes all `n` bytes at `at`, through interruptions and short writes.
bool writeWholeAt(int fd, const void* from, size_t n, off_t at);

class LockWaits {
public:
    static constexpr int kSlots = 512;
    static constexpr int kFirstSpid = 51;

    explicit LockWaits(const QString& folder);
    ~LockWaits();
    LockWaits(const LockWaits&) = delete;
    LockWaits& operator=(const LockWaits&) = delete;

    // The session's slot, -1 when the file could not be used (a read-only folder, every slot taken).
    int slot() const { return m_slot; }

    // The locks the session holds, shown to the others (none: the slot is cleared).
    void publish(const std::vector<FileId>& holds);
    struct Check {
        bool victim = false; // the session closes a cycle of waits and is the one to give way
        int blocker = -1;    // the slot of the session holding the lock, when known
    };
    // The session waits for `file` holding `holds`: writes that down and looks for a cycle of waits
    // through it. Of a cycle, the session of the lowest deadlock priority gives way, and of those the one
    // whose wait began last.
    // `command` (of the statement that waits) is shown to the others.
    Check waiting(const FileId& file, const std::vector<FileId>& holds, const QString& command = {});
    // Whether no live session whose wait for `file` began before this one's still waits for it: waiters
    // take a lock in the order their waits began.
    bool firstInLine(const FileId& file);
    // The live sessions of the folder, as their slots show them (for sp_lock and sysprocesses).
    struct Entry {
        int slot = -1;
        quint64 pid = 0;
        int dbid = 0; // of its database when it last wrote its slot; 0 when it has not said
        bool waiting = false;
        FileId wait;
        QString command; // of the statement that waits
        qint64 waitMs = 0; // how long it has waited
        std::vector<FileId> holds;
    };
    std::vector<Entry> entries();
    // The session's database, shown with its slot from the next time the slot is written.
    void setDatabase(int dbid) { m_dbid = dbid; }
    // SET DEADLOCK_PRIORITY: LOW is -5, NORMAL 0.
    void setPriority(int priority) { m_priority = priority; }
    // The wait is over; the holds stay shown when `holds` is not empty.
    void stopWaiting(const std::vector<FileId>& holds);

    static QString path(const QString& folder);

private:
    bool lockHeader(bool on);
    bool alive(int slot);
    void writeSlot(const FileId* wait, quint64 seq, const std::vector<FileId>& holds);

    int m_fd = -1;
    int m_slot = -1;
    quint64 m_seq = 0; // of the wait under way
    quint32 m_waitStartMs = 0;
    quint16 m_command = 0;
    int m_priority = 0;
    int m_dbid = 0;
};

} // namespace dbserver
