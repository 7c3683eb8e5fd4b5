// A store in a file when the disk fills up: each operation is done whole or not
// at all, with a message that says why; its folder is its owner's only.
#include "platform/versionstore/VersionStore.h"

#include "support/FailingWrites.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace versionstore;

namespace {

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.description();
    }
    return {};
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// SQLite's own writes count among the failing ones: its file system calls are
// replaced while the object lives.
class FailingSqliteWrites {
public:
    FailingSqliteWrites()
    {
        m_vfs = sqlite3_vfs_find(nullptr);
        for (auto& [name, saved, replacement] : m_calls) {
            saved = m_vfs->xGetSystemCall(m_vfs, name);
            if (saved)
                m_vfs->xSetSystemCall(m_vfs, name, replacement);
        }
    }
    ~FailingSqliteWrites()
    {
        for (auto& [name, saved, replacement] : m_calls) {
            if (saved)
                m_vfs->xSetSystemCall(m_vfs, name, saved);
        }
    }
    FailingSqliteWrites(const FailingSqliteWrites&) = delete;
    FailingSqliteWrites& operator=(const FailingSqliteWrites&) = delete;

private:
    static ssize_t write(int fd, const void* data, size_t size)
    {
        return FailingWrites::failNow() ? -1 : ::write(fd, data, size);
    }
    static ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
    {
        return FailingWrites::failNow() ? -1 : ::pwrite(fd, data, size, at);
    }
    static ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at)
    {
        return FailingWrites::failNow() ? -1 : ::pwrite64(fd, data, size, at);
    }

    struct Call {
        const char* name;
        sqlite3_syscall_ptr saved;
        sqlite3_syscall_ptr replacement;
    };
    sqlite3_vfs* m_vfs = nullptr;
    Call m_calls[3] = {{"write", nullptr, reinterpret_cast<sqlite3_syscall_ptr>(&write)},
                       {"pwrite", nullptr, reinterpret_cast<sqlite3_syscall_ptr>(&pwrite)},
                       {"pwrite64", nullptr, reinterpret_cast<sqlite3_syscall_ptr>(&pwrite64)}};
};

// Runs op with the n-th write and all after it failing, for n = 1 until op
// makes all its writes; check sees whether op said it failed (and why).
void failEachWrite(const std::function<void()>& reset, const std::function<QString()>& op,
                   const std::function<void(bool failed, const QString& why)>& check)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE("writes failing from the " + std::to_string(n) + "th on");
        reset();
        QString why;
        int writes = 0;
        {
            FailingWrites failing(n);
            FailingSqliteWrites sqliteToo;
            why = op();
            writes = FailingWrites::count();
        }
        check(!why.isEmpty(), why);
        if (why.isEmpty() && n > writes)
            break;
        ASSERT_LT(n, 2000) << "the operation never got through";
    }
}

// SQLite says a write failed as a full disk or, where it cannot tell, an I/O error.
bool saysDiskFull(const QString& why)
{
    return why.contains("disk is full") || why.contains("No space left on device") || why.contains("disk I/O error");
}

} // namespace

// A copy of a closed store (its data file holds everything then).
void copyStore(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name));
}

TEST(StoreDurability, ACheckInOnAFillingDiskIsStoredWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString pristine = dir.filePath("pristine");
    Database::create(pristine, "secret");
    const QString ini = dir.filePath("store/srcsafe.ini");
    const QString work = dir.filePath("f.sp");
    put(work, "one");
    {
        Database db;
        db.open(pristine + "/srcsafe.ini", "Admin", "secret");
        db.item("$/").add(work, "").checkOut("", work);
    }
    int rounds = 0;
    Database db; // opened on each fresh copy; reads see what the file holds
    failEachWrite(
        [&] {
            ++rounds;
            db.close();
            copyStore(pristine, dir.filePath("store"));
            db.open(ini, "Admin", "secret");
            put(work, "two");
        },
        [&] {
            return errorOf([&] { db.item("$/f.sp").checkIn("", work); });
        },
        [&](bool failed, const QString& why) {
            Item file = db.item("$/f.sp");
            const auto versions = file.versions();
            if (failed) {
                EXPECT_TRUE(saysDiskFull(why)) << why.toStdString();
                EXPECT_EQ(versions.size(), 1u);
                EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByMe);
            } else {
                ASSERT_EQ(versions.size(), 2u);
                EXPECT_EQ(versions[0].content(), "two");
                EXPECT_EQ(file.checkoutState(), CheckoutState::NotCheckedOut);
            }
            QString report;
            EXPECT_TRUE(db.integrityCheck(&report)) << report.toStdString();
        });
    EXPECT_GT(rounds, 1);
}

TEST(StoreDurability, ANewStoreOnAFillingDiskIsMadeWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("store");
    failEachWrite([&] { QDir(folder).removeRecursively(); },
                  [&] { return errorOf([&] { Database::create(folder, "secret"); }); },
                  [&](bool failed, const QString& why) {
                      if (failed) {
                          EXPECT_TRUE(saysDiskFull(why)) << why.toStdString();
                          // Nothing that keeps the folder from a new attempt, nothing half made.
                          EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
                      } else {
                          Database db;
                          EXPECT_EQ(errorOf([&] { db.open(folder + "/srcsafe.ini", "Admin", "secret"); }), "");
                      }
                  });
}

TEST(StoreDurability, ANewStoreOnAFullDiskLeavesNothingBehind)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    disk.fill();
    const QString folder = disk.filePath("store");
    const QString why = errorOf([&] { Database::create(folder, "secret"); });
    EXPECT_TRUE(saysDiskFull(why)) << why.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    disk.free();
    EXPECT_EQ(errorOf([&] { Database::create(folder, "secret"); }), "");
}

TEST(StoreDurability, AFolderOthersMayWriteIsRefusedAtOpen)
{
    QTemporaryDir dir;
    const mode_t umask = ::umask(0);
    const QString folder = dir.filePath("a/store");
    Database::create(folder, "secret");
    ::umask(umask);
    // Made for the owner only, also the folders above it, whatever the umask.
    for (const QString& made : {dir.filePath("a"), folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made.toStdString();
    }
    const struct {
        mode_t mode;
        const char* says; // "" when it opens
    } cases[] = {
        {0700, ""},
        {0750, ""},
        {0770, "may be written by others (mode 0770)"},
        {0702, "may be written by others (mode 0702)"},
        {0777, "may be written by others (mode 0777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ::chmod(QFile::encodeName(folder).constData(), c.mode);
        Database db;
        const QString why = errorOf([&] { db.open(folder + "/srcsafe.ini", "Admin", "secret"); });
        EXPECT_TRUE(QString::fromLatin1(c.says).isEmpty() ? why.isEmpty() : why.contains(c.says)) << why.toStdString();
        if (*c.says) {
            EXPECT_TRUE(why.contains(folder)) << why.toStdString();
        }
    }
}
