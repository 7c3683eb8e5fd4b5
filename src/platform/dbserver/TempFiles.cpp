#include "platform/dbserver/TempFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace dbserver {

namespace {

constexpr int kTempFlags = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
                           | SQLITE_OPEN_SUBJOURNAL;

std::atomic<int> s_next{0};

} // namespace

struct TempFiles::Vfs {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    std::string name;
    TempFiles* owner = nullptr;

    // Whether the temporary files may grow by so many bytes; a refusal is remembered.
    bool grow(qint64 by)
    {
        if (owner->m_bytes.fetch_add(by) + by > owner->m_limit) {
            owner->m_bytes -= by;
            owner->m_refused = true;
            return false;
        }
        return true;
    }
    void shrink(qint64 by) { owner->m_bytes -= by; }
};

namespace {

// The journal of the session's tempdb: SQLite keeps it in memory until a transaction's journal
// outgrows its buffer, then writes it to a file for the rest of the connection, each page in
// three system calls. Here it is held in memory again from the next transaction on, while it
// stays within this size (counted against the limit as the file would be). Sorts open their
// files alike: a journal is told from them by the header it begins with.
constexpr std::size_t kHeldJournal = std::size_t(1) << 20;
constexpr unsigned char kJournalMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// Our header, then the default VFS's own file object.
struct File {
    sqlite3_file header;
    TempFiles::Vfs* vfs;
    bool counted;
    sqlite3_int64 size; // the end of what was written, counted files only
    bool database;      // a database's main file, whose write lock is watched
    FileId id;
    bool heldJournal;   // a temporary journal (or, until its first write, maybe one)
    std::string* held;  // its bytes while they are in memory only
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* file(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

// Moves a held journal to its file, where it goes on; in pieces of the size SQLite writes at most.
int spill(File* p)
{
    constexpr std::size_t kPiece = 64 * 1024;
    std::string* held = std::exchange(p->held, nullptr);
    int rc = SQLITE_OK;
    for (std::size_t at = 0; at < held->size() && rc == SQLITE_OK; at += kPiece)
        rc = p->real()->pMethods->xWrite(p->real(), held->data() + at,
                                         static_cast<int>(std::min(kPiece, held->size() - at)),
                                         static_cast<sqlite3_int64>(at));
    if (rc != SQLITE_OK) {
        p->held = held;
        return rc;
    }
    delete held;
    return SQLITE_OK;
}

int xClose(sqlite3_file* f)
{
    File* p = file(f);
    if (p->counted)
        p->vfs->shrink(p->size);
    delete std::exchange(p->held, nullptr);
    return p->real()->pMethods->xClose(p->real());
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    File* p = file(f);
    if (!p->held)
        return p->real()->pMethods->xRead(p->real(), buf, amount, offset);
    // As the file would answer: what lies past the end reads as zeros, and says it was short.
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t have = at < p->held->size() ? std::min(p->held->size() - at, std::size_t(amount)) : 0;
    if (have > 0)
        std::memcpy(buf, p->held->data() + at, have);
    if (have == std::size_t(amount))
        return SQLITE_OK;
    std::memset(static_cast<char*>(buf) + have, 0, std::size_t(amount) - have);
    return SQLITE_IOERR_SHORT_READ;
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    File* p = file(f);
    const sqlite3_int64 end = offset + amount;
    if (p->heldJournal && p->size == 0 && !p->held)
        p->heldJournal = offset == 0 && amount >= int(sizeof kJournalMagic)
                         && std::memcmp(buf, kJournalMagic, sizeof kJournalMagic) == 0;
    if (p->counted && end > p->size) {
        if (!p->vfs->grow(end - p->size))
            return SQLITE_FULL;
        p->size = end;
    }
    if (p->held && std::size_t(end) <= kHeldJournal) {
        // Over what is held, then appended: the journal mostly grows at its end, never zero-filled first.
        std::string& held = *p->held;
        const auto at = std::size_t(offset);
        const auto* bytes = static_cast<const char*>(buf);
        if (at > held.size())
            held.resize(at); // a gap reads as zeros
        const std::size_t over = std::min(std::size_t(amount), held.size() - at);
        std::memcpy(held.data() + at, bytes, over);
        held.append(bytes + over, std::size_t(amount) - over);
        return SQLITE_OK;
    }
    if (p->held)
        if (const int rc = spill(p); rc != SQLITE_OK)
            return rc;
    return p->real()->pMethods->xWrite(p->real(), buf, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    File* p = file(f);
    if (p->counted && size < p->size) {
        p->vfs->shrink(p->size - size);
        p->size = size;
    }
    if (p->held && std::size_t(size) <= kHeldJournal) {
        p->held->resize(std::size_t(size));
        return SQLITE_OK;
    }
    if (p->held)
        if (const int rc = spill(p); rc != SQLITE_OK)
            return rc;
    const int rc = p->real()->pMethods->xTruncate(p->real(), size);
    if (rc == SQLITE_OK && size == 0 && p->heldJournal)
        p->held = new std::string; // emptied at the end of a transaction: the next one starts in memory
    return rc;
}

int xSync(sqlite3_file* f, int flags)
{
    if (file(f)->held) // nothing that outlives the connection
        return SQLITE_OK;
    return file(f)->real()->pMethods->xSync(file(f)->real(), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    if (const std::string* held = file(f)->held) {
        *size = static_cast<sqlite3_int64>(held->size());
        return SQLITE_OK;
    }
    return file(f)->real()->pMethods->xFileSize(file(f)->real(), size);
}

int xLock(sqlite3_file* f, int level)
{
    return file(f)->real()->pMethods->xLock(file(f)->real(), level);
}

int xUnlock(sqlite3_file* f, int level)
{
    return file(f)->real()->pMethods->xUnlock(file(f)->real(), level);
}

int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return file(f)->real()->pMethods->xCheckReservedLock(file(f)->real(), out);
}

int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return file(f)->real()->pMethods->xFileControl(file(f)->real(), op, arg);
}

int xSectorSize(sqlite3_file* f)
{
    return file(f)->real()->pMethods->xSectorSize(file(f)->real());
}

int xDeviceCharacteristics(sqlite3_file* f)
{
    return file(f)->real()->pMethods->xDeviceCharacteristics(file(f)->real());
}

int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return file(f)->real()->pMethods->xShmMap(file(f)->real(), region, size, extend, out);
}

// The WAL's write lock: the first byte of the shared memory's locks.
constexpr int kWalWriteLock = 0;

int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    File* p = file(f);
    sqlite3_file* real = p->real();
    LockWatch* watch = p->database && offset == kWalWriteLock && n == 1 ? p->vfs->owner->lockWatch() : nullptr;
    if (!watch)
        return real->pMethods->xShmLock(real, offset, n, flags);
    if (flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
        int rc;
        int attempt = 0;
        for (;;) {
            rc = real->pMethods->xShmLock(real, offset, n, flags);
            if (rc == SQLITE_OK && watch->commitPending(p->id)) {
                real->pMethods->xShmLock(real, offset, n, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
                rc = SQLITE_BUSY;
            }
            if (rc != SQLITE_BUSY || !watch->keepWaiting(p->id, attempt++))
                break;
        }
        if (rc == SQLITE_OK)
            watch->writeLocked(p->id, true);
        return rc;
    }
    const int rc = real->pMethods->xShmLock(real, offset, n, flags);
    if (flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE))
        watch->writeLocked(p->id, false);
    return rc;
}

void xShmBarrier(sqlite3_file* f)
{
    file(f)->real()->pMethods->xShmBarrier(file(f)->real());
}

int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return file(f)->real()->pMethods->xShmUnmap(file(f)->real(), deleteFlag);
}

int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    if (file(f)->held) { // read as a file is read
        *out = nullptr;
        return SQLITE_OK;
    }
    return file(f)->real()->pMethods->xFetch(file(f)->real(), offset, amount, out);
}

int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return file(f)->real()->pMethods->xUnfetch(file(f)->real(), offset, p);
}

// One table per version of the default VFS's methods: SQLite calls only what the version has.
sqlite3_io_methods methodsOf(int version)
{
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = xClose;
    m.xRead = xRead;
    m.xWrite = xWrite;
    m.xTruncate = xTruncate;
    m.xSync = xSync;
    m.xFileSize = xFileSize;
    m.xLock = xLock;
    m.xUnlock = xUnlock;
    m.xCheckReservedLock = xCheckReservedLock;
    m.xFileControl = xFileControl;
    m.xSectorSize = xSectorSize;
    m.xDeviceCharacteristics = xDeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = xShmMap;
        m.xShmLock = xShmLock;
        m.xShmBarrier = xShmBarrier;
        m.xShmUnmap = xShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = xFetch;
        m.xUnfetch = xUnfetch;
    }
    return m;
}

const sqlite3_io_methods* methods(int version)
{
    static const sqlite3_io_methods v1 = methodsOf(1), v2 = methodsOf(2), v3 = methodsOf(3);
    return version <= 1 ? &v1 : version == 2 ? &v2 : &v3;
}

TempFiles::Vfs* vfsOf(sqlite3_vfs* v)
{
    return static_cast<TempFiles::Vfs*>(v->pAppData);
}

int xOpen(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* p = file(f);
    p->header.pMethods = nullptr;
    p->vfs = vfsOf(v);
    p->counted = (flags & kTempFlags) != 0;
    p->size = 0;
    p->database = false;
    p->id = {};
    p->heldJournal = (flags & SQLITE_OPEN_TEMP_JOURNAL) != 0;
    p->held = nullptr;
    struct stat st {};
    if ((flags & SQLITE_OPEN_MAIN_DB) && name && ::stat(name, &st) == 0) {
        p->database = true;
        p->id = {quint64(st.st_dev), quint64(st.st_ino)};
    }
    sqlite3_vfs* base = p->vfs->base;
    const int rc = base->xOpen(base, name, p->real(), flags, outFlags);
    if (p->real()->pMethods)
        p->header.pMethods = methods(p->real()->pMethods->iVersion);
    return rc;
}

int xDelete(sqlite3_vfs* v, const char* name, int syncDir)
{
    return vfsOf(v)->base->xDelete(vfsOf(v)->base, name, syncDir);
}

int xAccess(sqlite3_vfs* v, const char* name, int flags, int* out)
{
    return vfsOf(v)->base->xAccess(vfsOf(v)->base, name, flags, out);
}

int xFullPathname(sqlite3_vfs* v, const char* name, int n, char* out)
{
    return vfsOf(v)->base->xFullPathname(vfsOf(v)->base, name, n, out);
}

void* xDlOpen(sqlite3_vfs* v, const char* name)
{
    return vfsOf(v)->base->xDlOpen(vfsOf(v)->base, name);
}

void xDlError(sqlite3_vfs* v, int n, char* out)
{
    vfsOf(v)->base->xDlError(vfsOf(v)->base, n, out);
}

void (*xDlSym(sqlite3_vfs* v, void* handle, const char* symbol))(void)
{
    return vfsOf(v)->base->xDlSym(vfsOf(v)->base, handle, symbol);
}

void xDlClose(sqlite3_vfs* v, void* handle)
{
    vfsOf(v)->base->xDlClose(vfsOf(v)->base, handle);
}

int xRandomness(sqlite3_vfs* v, int n, char* out)
{
    return vfsOf(v)->base->xRandomness(vfsOf(v)->base, n, out);
}

int xSleep(sqlite3_vfs* v, int micro)
{
    return vfsOf(v)->base->xSleep(vfsOf(v)->base, micro);
}

int xCurrentTime(sqlite3_vfs* v, double* out)
{
    return vfsOf(v)->base->xCurrentTime(vfsOf(v)->base, out);
}

int xGetLastError(sqlite3_vfs* v, int n, char* out)
{
    return vfsOf(v)->base->xGetLastError ? vfsOf(v)->base->xGetLastError(vfsOf(v)->base, n, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out)
{
    return vfsOf(v)->base->xCurrentTimeInt64(vfsOf(v)->base, out);
}

} // namespace

TempFiles::TempFiles(qint64 limit) : m_vfs(std::make_unique<Vfs>()), m_limit(limit)
{
    Vfs& v = *m_vfs;
    v.base = sqlite3_vfs_find(nullptr);
    v.owner = this;
    v.name = "tavro-temp-" + std::to_string(++s_next);
    v.vfs.iVersion = 2;
    v.vfs.szOsFile = static_cast<int>(sizeof(File)) + v.base->szOsFile;
    v.vfs.mxPathname = v.base->mxPathname;
    v.vfs.zName = v.name.c_str();
    v.vfs.pAppData = &v;
    v.vfs.xOpen = xOpen;
    v.vfs.xDelete = xDelete;
    v.vfs.xAccess = xAccess;
    v.vfs.xFullPathname = xFullPathname;
    v.vfs.xDlOpen = xDlOpen;
    v.vfs.xDlError = xDlError;
    v.vfs.xDlSym = xDlSym;
    v.vfs.xDlClose = xDlClose;
    v.vfs.xRandomness = xRandomness;
    v.vfs.xSleep = xSleep;
    v.vfs.xCurrentTime = xCurrentTime;
    v.vfs.xGetLastError = xGetLastError;
    v.vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&v.vfs, 0);
}

TempFiles::~TempFiles()
{
    sqlite3_vfs_unregister(&m_vfs->vfs);
}

const char* TempFiles::vfsName() const
{
    return m_vfs->name.c_str();
}

} // namespace dbserver
