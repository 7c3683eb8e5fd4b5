#include "platform/dbserver/LockWaits.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace dbserver {

namespace {

// The header: a mark and the number of the last wait begun. Then the slots, then far
// beyond them one byte per slot that its session keeps locked.
constexpr off_t kHeader = 64;
constexpr off_t kSlotSize = 256;
constexpr off_t kLive = off_t(1) << 20;
constexpr int kMaxHolds = 13;
const char kMark[8] = {'T', 'V', 'W', 'A', 'I', 'T', 'S', '1'};

struct Slot {
    quint64 pid;
    quint64 waitSeq; // 0: not waiting
    FileId wait;
    quint32 holdCount;
    qint32 priority; // of a deadlock's victim
    FileId holds[kMaxHolds];
    quint16 command;     // of the statement that waits: an index into kCommands
    qint16 dbid;         // of the session's database when the slot was written
    quint32 waitStartMs; // the wall clock's milliseconds, modulo 2^32, when the wait began
};
static_assert(sizeof(Slot) <= kSlotSize);

const char* const kCommands[] = {"", "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE TABLE", "DROP TABLE", "COND",
                                 "EXECUTE"};

quint32 wallClockMs()
{
    return quint32(QDateTime::currentMSecsSinceEpoch());
}

int setLock(int fd, int cmd, short type, off_t start, off_t len)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = len;
    int rc;
    do
        rc = ::fcntl(fd, cmd, &lock);
    while (rc != 0 && errno == EINTR);
    return rc;
}

bool readAll(int fd, void* to, size_t n, off_t at)
{
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            std::memset(p, 0, n); // beyond the end: zeros
            return got == 0;
        }
        p += got;
        at += got;
        n -= size_t(got);
    }
    return true;
}


// A buffer for all slots, one per thread and kept: a new one at each look costs the system a mapping
// and its pages, while the reader holds the header's lock.
std::vector<char>& slotsRead()
{
    thread_local std::vector<char> raw(size_t(LockWaits::kSlots) * kSlotSize);
    return raw;
}

bool holds(const Slot& s, const FileId& f)
{
    const quint32 n = std::min<quint32>(s.holdCount, kMaxHolds);
    return std::find(s.holds, s.holds + n, f) != s.holds + n;
}

} // namespace

bool writeWholeAt(int fd, const void* from, size_t n, off_t at)
{
    const auto* p = static_cast<const char*>(from);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        at += put;
        n -= size_t(put);
    }
    return true;
}

QString LockWaits::path(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("waits.lock"));
}

LockWaits::LockWaits(const QString& folder)
{
    m_fd = ::open(QFile::encodeName(path(folder)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    if (!lockHeader(true)) {
        ::close(std::exchange(m_fd, -1));
        return;
    }
    char mark[sizeof kMark];
    if (readAll(m_fd, mark, sizeof mark, 0) && std::memcmp(mark, kMark, sizeof mark) != 0) {
        const char header[kHeader] = {'T', 'V', 'W', 'A', 'I', 'T', 'S', '1'};
        writeWholeAt(m_fd, header, sizeof header, 0);
    }
    for (int i = 0; i < kSlots; ++i)
        if (setLock(m_fd, F_OFD_SETLK, F_WRLCK, kLive + i, 1) == 0) {
            m_slot = i;
            break;
        }
    if (m_slot >= 0)
        writeSlot(nullptr, 0, {});
    lockHeader(false);
    if (m_slot < 0)
        ::close(std::exchange(m_fd, -1));
}

LockWaits::~LockWaits()
{
    if (m_fd < 0)
        return;
    if (lockHeader(true)) {
        const char empty[kSlotSize] = {};
        writeWholeAt(m_fd, empty, sizeof empty, kHeader + m_slot * kSlotSize);
        lockHeader(false);
    }
    ::close(m_fd); // gives the slot's byte back
}

bool LockWaits::lockHeader(bool on)
{
    return setLock(m_fd, on ? F_OFD_SETLKW : F_OFD_SETLK, on ? F_WRLCK : F_UNLCK, 0, kHeader) == 0;
}

bool LockWaits::alive(int slot)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLive + slot;
    lock.l_len = 1;
    if (::fcntl(m_fd, F_OFD_GETLK, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

void LockWaits::writeSlot(const FileId* wait, quint64 seq, const std::vector<FileId>& held)
{
    char buffer[kSlotSize] = {};
    Slot s{};
    s.pid = quint64(::getpid());
    s.waitSeq = wait ? seq : 0;
    if (wait) {
        s.wait = *wait;
        s.command = m_command;
        s.waitStartMs = m_waitStartMs;
    }
    s.priority = m_priority;
    s.dbid = qint16(m_dbid);
    s.holdCount = quint32(std::min<size_t>(held.size(), kMaxHolds));
    std::copy_n(held.begin(), s.holdCount, s.holds);
    std::memcpy(buffer, &s, sizeof s);
    writeWholeAt(m_fd, buffer, sizeof buffer, kHeader + m_slot * kSlotSize);
}

void LockWaits::publish(const std::vector<FileId>& held)
{
    if (m_fd < 0 || !lockHeader(true))
        return;
    writeSlot(nullptr, 0, held);
    lockHeader(false);
}

LockWaits::Check LockWaits::waiting(const FileId& file, const std::vector<FileId>& held, const QString& command)
{
    Check c;
    if (m_fd < 0 || !lockHeader(true))
        return c;
    m_command = 0;
    for (quint16 i = 1; i < std::size(kCommands); ++i)
        if (command == QLatin1String(kCommands[i]))
            m_command = i;
    if (m_seq == 0) {
        m_waitStartMs = wallClockMs();
        quint64 last = 0;
        readAll(m_fd, &last, sizeof last, sizeof kMark);
        m_seq = last + 1;
        writeWholeAt(m_fd, &m_seq, sizeof m_seq, sizeof kMark);
    }
    writeSlot(&file, m_seq, held);
    std::vector<char>& raw = slotsRead();
    readAll(m_fd, raw.data(), raw.size(), kHeader);
    auto slotAt = [&](int i) {
        Slot s;
        std::memcpy(&s, raw.data() + size_t(i) * kSlotSize, sizeof s);
        return s;
    };
    // The live session, other than `except`, holding the file's write lock as far as anyone has said.
    auto holderOf = [&](const FileId& f, int except) {
        for (int i = 0; i < kSlots; ++i)
            if (i != except && slotAt(i).pid != 0 && holds(slotAt(i), f) && (i == m_slot || alive(i)))
                return i;
        return -1;
    };
    c.blocker = holderOf(file, m_slot);
    std::vector<int> cycle{m_slot};
    for (int h = c.blocker; h >= 0;) {
        if (h == m_slot) {
            // Every one of the cycle waits: the one of the lowest priority whose wait began last gives way.
            int victim = m_slot;
            quint64 latest = m_seq;
            int lowest = m_priority;
            for (int i : cycle) {
                const Slot other = slotAt(i);
                const quint64 seq = i == m_slot ? m_seq : other.waitSeq;
                const int priority = i == m_slot ? m_priority : other.priority;
                if (priority < lowest || (priority == lowest && seq > latest)) {
                    lowest = priority;
                    latest = seq;
                    victim = i;
                }
            }
            c.victim = victim == m_slot;
            break;
        }
        const Slot s = slotAt(h);
        if (s.waitSeq == 0 || std::find(cycle.begin(), cycle.end(), h) != cycle.end())
            break; // not waiting, or a cycle of others, which they find themselves
        cycle.push_back(h);
        h = holderOf(s.wait, h);
    }
    lockHeader(false);
    return c;
}

bool LockWaits::firstInLine(const FileId& file)
{
    if (m_fd < 0 || m_seq == 0 || !lockHeader(true))
        return true;
    std::vector<char>& raw = slotsRead();
    readAll(m_fd, raw.data(), raw.size(), kHeader);
    bool first = true;
    for (int i = 0; i < kSlots && first; ++i) {
        if (i == m_slot)
            continue;
        Slot s;
        std::memcpy(&s, raw.data() + size_t(i) * kSlotSize, sizeof s);
        if (s.pid != 0 && s.waitSeq != 0 && s.waitSeq < m_seq && s.wait == file && alive(i))
            first = false;
    }
    lockHeader(false);
    return first;
}

std::vector<LockWaits::Entry> LockWaits::entries()
{
    std::vector<Entry> out;
    if (m_fd < 0 || !lockHeader(true))
        return out;
    std::vector<char>& raw = slotsRead();
    readAll(m_fd, raw.data(), raw.size(), kHeader);
    for (int i = 0; i < kSlots; ++i) {
        Slot s;
        std::memcpy(&s, raw.data() + size_t(i) * kSlotSize, sizeof s);
        if (s.pid == 0 || (i != m_slot && !alive(i)))
            continue;
        Entry e;
        e.slot = i;
        e.waiting = s.waitSeq != 0;
        e.wait = s.wait;
        e.pid = s.pid;
        e.dbid = s.dbid;
        if (e.waiting) {
            e.command = QLatin1String(kCommands[s.command < std::size(kCommands) ? s.command : 0]);
            e.waitMs = qint64(quint32(wallClockMs() - s.waitStartMs));
        }
        e.holds.assign(s.holds, s.holds + std::min<quint32>(s.holdCount, kMaxHolds));
        out.push_back(std::move(e));
    }
    lockHeader(false);
    return out;
}

void LockWaits::stopWaiting(const std::vector<FileId>& held)
{
    m_seq = 0;
    publish(held);
}

} // namespace dbserver
