/*
 * Replaces files so that readers see either the old contents or the new ones. AtomicFile opens
 * lazily on the first write or commit, writes to a randomly named sibling file, fsyncs it, renames
 * it over the target and then syncs the folder. Any failure, and the destructor, removes the
 * sibling file, and after a commit or a failure every later call returns false.
 * writeFileAtomically makes one write and one commit. The other helpers make folders only their
 * owner can use and explain when a path belongs to another user or may be written by others.
 */
#include "platform/base/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Every AtomicFile::write goes through this pointer, so a test can replace it with short or
// failing writes; it is atomic so that swapping it cannot race a writer.
std::atomic<WriteCall> g_write{&::write};

QString reason(int errnum)
{
    return qt_error_string(errnum);
}

// The folder of a file, opened to make a rename in it durable.
void syncFolder(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    // "a/b" gives "a", "/x" (slash at 0) gives "/", and "x" (no slash, -1) gives ".".
    const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void setWriteCallForTesting(WriteCall call)
{
    g_write = call ? call : &::write;
}

AtomicFile::AtomicFile(const QString& path, WriteOptions options) : m_path(path), m_options(options)
{
    // A link is kept: its target gets the new contents.
    const QFileInfo fi(path);
    // A link whose target is missing is not resolved, so the rename at commit replaces the link
    // itself with a regular file.
    if (fi.isSymLink() && fi.exists())
        m_path = fi.canonicalFilePath();
}

AtomicFile::~AtomicFile()
{
    discard();
}

// Without a message the error text is errno's; discarding leaves the object finished, so later
// calls fail.
bool AtomicFile::fail(const QString& what, int errnum)
{
    m_error = what.isEmpty() ? reason(errnum) : what;
    m_errno = errnum;
    discard();
    return false;
}

bool AtomicFile::open()
{
    const QByteArray target = QFile::encodeName(m_path);
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(QStringLiteral("It is not a file"), EISDIR);
    // An explicit mode wins, then with keepMode the old permission bits (an old 0640 file gets
    // fchmod 0640), otherwise -1 lets the umask decide.
    const int mode = m_options.mode >= 0                 ? m_options.mode
        : exists && m_options.keepMode ? int(old.st_mode & 07777)
                                       : -1;
    int err = 0;
    // Only a name collision (EEXIST) tries another random name, at most 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        // Made for its owner only until its mode is set; a new file's mode follows the umask.
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode < 0 ? 0666 : 0600);
        if (m_fd >= 0) {
            m_temp = name;
            if (mode >= 0 && ::fchmod(m_fd, static_cast<mode_t>(mode)) != 0)
                return fail({}, errno);
            return true;
        }
        err = errno;
        if (err != EEXIST)
            break;
    }
    // When the folder refuses a new file but the target can be written, the target is truncated
    // and written in place; m_temp stays empty, so commit skips the rename and the write is no
    // longer atomic.
    if ((err == EACCES || err == EPERM) && m_options.inPlaceFallback && exists
        && ::access(target.constData(), W_OK) == 0) {
        m_fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_fd >= 0)
            return true;
        err = errno;
    }
    return fail({}, err);
}

bool AtomicFile::write(const QByteArray& bytes)
{
    if (m_failed)
        return false;
    if (m_fd < 0 && !open())
        return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short write continues from where it stopped; a return of 0 counts as ENOSPC so the
        // loop cannot spin.
        const ssize_t n = g_write.load()(m_fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail({}, n == 0 ? ENOSPC : errno);
        p += n;
        left -= n;
        m_written += n;
    }
    // A long file goes to the disk while it is written, so that the sync at the
    // commit has little left to wait for.
    constexpr qint64 kFlushEvery = qint64(8) << 20;
    // With the 8 MiB step, once 9 MiB have been written since the last flush that range is started
    // and m_flushed moves to the total.
    if (m_written - m_flushed >= kFlushEvery) {
        ::sync_file_range(m_fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
        m_flushed = m_written;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_failed)
        return false;
    if (m_fd < 0 && !open()) // nothing written: an empty file
        return false;
    // The data reaches the disk before the rename, so the target never names a file with unwritten
    // contents.
    if (::fsync(m_fd) != 0)
        return fail({}, errno);
    const int fd = m_fd;
    // Cleared before close, so that a failing close is not followed by a second close in discard.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail({}, errno);
    if (!m_temp.isEmpty()) {
        const QByteArray target = QFile::encodeName(m_path);
        if (::rename(m_temp.constData(), target.constData()) != 0)
            return fail({}, errno);
        m_temp.clear();
        syncFolder(target);
    }
    m_error.clear();
    m_errno = 0;
    m_failed = true; // done: later calls do nothing
    return true;
}

void AtomicFile::discard() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
    m_failed = true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, WriteOptions options)
{
    AtomicFile f(path, options);
    const bool ok = f.write(bytes) && f.commit();
    if (error)
        *error = f.errorString();
    return ok;
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    QStringList missing;
    QString at = clean;
    // Collects the missing ancestors outermost first: for /h/u/a/b with only /h/u present, /h/u/a
    // then /h/u/a/b.
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        // EEXIST is accepted when another process made the folder meanwhile.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = QStringLiteral("The folder '%1' could not be created: %2").arg(folder, reason(errno));
            return false;
        }
        ::chmod(name.constData(), 0700); // also where the umask took the owner's bits
    }
    // Catches a path part that exists but is not a folder.
    if (!QFileInfo(clean).isDir()) {
        if (error)
            *error = QStringLiteral("The folder '%1' could not be created: %2").arg(clean, reason(ENOTDIR));
        return false;
    }
    return true;
}

namespace {

// The mode is shown as four octal digits, such as 0775.
QString writableByOthers(const QString& path, const struct stat& st)
{
    return QStringLiteral("The %1 '%2' may be written by others (mode %3); allow only its owner to write it "
                          "(chmod go-w)")
        .arg(S_ISDIR(st.st_mode) ? QStringLiteral("folder") : QStringLiteral("file"), QDir::toNativeSeparators(path))
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

} // namespace

QString othersMayWrite(const QString& path)
{
    struct stat st {};
    // Empty when the path cannot be read or neither group nor others have the write bit.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(st.st_mode & (S_IWGRP | S_IWOTH)))
        return {};
    return writableByOthers(path, st);
}

QString notOwnOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat sees the link itself; a path that does not exist gives no message.
    if (::lstat(name.constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        // A folder's link is followed and its target checked; a file's could lead anywhere.
        if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return QStringLiteral("The file '%1' is a symbolic link; keep the file itself in the folder")
                .arg(QDir::toNativeSeparators(path));
    }
    // Compared with the effective uid, the identity the process acts as.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The %1 '%2' belongs to another user (uid %3); only this user's (uid %4) are used")
            .arg(S_ISDIR(st.st_mode) ? QStringLiteral("folder") : QStringLiteral("file"), QDir::toNativeSeparators(path))
            .arg(st.st_uid)
            .arg(::geteuid());
    return st.st_mode & (S_IWGRP | S_IWOTH) ? writableByOthers(path, st) : QString();
}

} // namespace platform
