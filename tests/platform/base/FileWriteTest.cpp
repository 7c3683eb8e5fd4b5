/*
 * Tests atomic file replacement and private folder creation. The write system call is swapped
 * through setWriteCallForTesting for one that writes at most three bytes per call and fails from a
 * chosen call on, so callers must loop over short writes and report errno as text. Each test
 * checks that a failed or uncommitted write leaves the old contents and no extra file. Other tests
 * cover kept and given modes, symbolic links, missing parents, and the umask when folders are
 * made.
 */
#include "platform/base/FileWrite.h"

#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields a marker that differs from every expected text, so a
    // vanished file fails the comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int modeOf(const QString& path)
{
    struct stat st {};
    // Masks with 07777 so the comparison covers the permission, setuid, setgid and sticky bits but
    // not the file type; stat failure gives -1.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Fails the write calls from the n-th on (counted from 1), as a full disk does.
int g_failFrom = 0;
int g_calls = 0;
int g_errno = ENOSPC;
ssize_t failingWrite(int fd, const void* data, size_t size)
{
    // With g_failFrom 3, calls 1 and 2 write three bytes each and call 3 fails.
    if (++g_calls >= g_failFrom) {
        errno = g_errno;
        return -1;
    }
    return ::write(fd, data, size < 3 ? size : 3); // short writes, to be continued
}

struct FailingWrites {
    // Resets the call counter each time, so every case counts its calls from 1.
    FailingWrites(int from, int errnum)
    {
        g_failFrom = from;
        g_calls = 0;
        g_errno = errnum;
        platform::setWriteCallForTesting(&failingWrite);
    }
    // Removes the hook so later tests use the real write call.
    ~FailingWrites() { platform::setWriteCallForTesting(nullptr); }
};

} // namespace

TEST(FileWrite, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    const struct {
        int failFrom;
        int errnum;
        const char* why;
    } cases[] = {
        {1, ENOSPC, "No space left on device"},
        {3, ENOSPC, "No space left on device"}, // after some bytes went out
        {2, EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failFrom);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings");
        put(path, "old text");
        FailingWrites failing(c.failFrom, c.errnum);
        QString error;
        EXPECT_FALSE(platform::writeFileAtomically(path, "a new, longer text", &error));
        EXPECT_EQ(error, QString::fromLatin1(c.why));
        EXPECT_EQ(contents(path), "old text");
        // Hidden files are listed too, so a hidden temporary file left behind would also fail the
        // check.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings"}); // no temporary left
    }
}

TEST(FileWrite, WritesInPiecesAndReplacesWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    put(path, "a much longer old text than the new one");
    // Errors begin only at the thousandth call, so here the hook merely splits the 8-byte text
    // into writes of 3, 3 and 2 bytes.
    FailingWrites shortWrites(1000, 0);
    platform::AtomicFile f(path);
    ASSERT_TRUE(f.write("new "));
    ASSERT_TRUE(f.write("text"));
    EXPECT_EQ(contents(path), "a much longer old text than the new one"); // nothing before the commit
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(contents(path), "new text");
    EXPECT_TRUE(f.errorString().isEmpty());
}

TEST(FileWrite, ADiscardedFileLeavesTheOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    put(path, "old");
    {
        platform::AtomicFile f(path);
        ASSERT_TRUE(f.write("new"));
    }
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(FileWrite, AFullDiskKeepsTheOldFile)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString path = disk.filePath("registry");
    put(path, "old text");
    disk.fill();
    QString error;
    EXPECT_FALSE(platform::writeFileAtomically(path, QByteArray(64 * 1024, 'n'), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(contents(path), "old text");
    disk.free();
    // Once space is freed the same path can be written, so the failed attempt left nothing in the
    // way.
    EXPECT_TRUE(platform::writeFileAtomically(path, "new", &error)) << error.toStdString();
    EXPECT_EQ(contents(path), "new");
}

TEST(FileWrite, ModesAndLinks)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept");
    put(kept, "old");
    ::chmod(QFile::encodeName(kept).constData(), 0640);
    ASSERT_TRUE(platform::writeFileAtomically(kept, "new"));
    // Replacing an existing file keeps its mode rather than taking the umask default.
    EXPECT_EQ(modeOf(kept), 0640);

    const QString given = dir.filePath("given");
    ASSERT_TRUE(platform::writeFileAtomically(given, "x", nullptr, {.mode = 0600}));
    EXPECT_EQ(modeOf(given), 0600);

    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(kept, link));
    ASSERT_TRUE(platform::writeFileAtomically(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Writing through a link replaces the target and keeps the link itself.
    EXPECT_EQ(contents(kept), "through the link");

    QString error;
    EXPECT_FALSE(platform::writeFileAtomically(dir.path(), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(platform::writeFileAtomically(dir.filePath("none/f"), "x", &error));
    // A missing parent is not created; the errno text is returned.
    EXPECT_EQ(error, "No such file or directory");
}

TEST(FileWrite, FoldersAreMadeForTheOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    // The umask is cleared before the call and restored before any assertion, so a failing check
    // cannot leave the process umask changed.
    const mode_t old = ::umask(0);
    const QString deep = dir.filePath("a/b/c");
    const bool made = platform::makePrivateFolder(deep);
    ::umask(old);
    ASSERT_TRUE(made);
    for (const char* sub : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(dir.filePath(sub)), 0700) << sub;
    EXPECT_TRUE(platform::othersMayWrite(deep).isEmpty());

    ::chmod(QFile::encodeName(deep).constData(), 0775);
    EXPECT_EQ(platform::othersMayWrite(deep),
              QStringLiteral("The folder '%1' may be written by others (mode 0775); allow only its owner to write it "
                             "(chmod go-w)")
                  .arg(deep));
    put(dir.filePath("file"), "x");
    QString error;
    // A path below a regular file cannot become a folder.
    EXPECT_FALSE(platform::makePrivateFolder(dir.filePath("file/sub"), &error));
    EXPECT_TRUE(error.contains("could not be created")) << error.toStdString();
}
