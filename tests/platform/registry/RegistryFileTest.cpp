/*
 * Tests registry::File, a text file holding a tree of keys and typed values under the XDG config
 * folder. The checks cover its exact text form against a golden file, case-insensitive names that
 * keep their first spelling, enumeration order, creating and deleting keys, owner-only modes,
 * leaving the file alone when nothing changes, refusing to touch a damaged file, two processes
 * writing at once through the REGISTRY_WRITER helper, and a disk that fills at each write. Each
 * call reads the file afresh, so several File objects or processes on one path see each other's
 * changes.
 */
#include "platform/registry/RegistryFile.h"
#include "platform/registry/ScopedEnv.h"
#include "support/FailingWrites.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using registry::File;
using registry::Value;

namespace {

// Key paths use backslashes between their parts, as the tests below build them.
const QString kKey = QStringLiteral("Software\\Kolmstead");

// String values are stored with their terminating NUL: sz("6000") gives 5 bytes.
QByteArray sz(const char* text)
{
    return QByteArray(text) + '\0';
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed stat leaves the struct zeroed, so a missing file has inode 0 and mode 0.
struct stat statOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every test gets its own XDG_CONFIG_HOME, so File() is the file under it.
class RegistryFile : public ::testing::Test {
protected:
    // Members are built in declaration order: the folder exists before XDG_CONFIG_HOME points at
    // it, and the variable is set before File takes its default path.
    QTemporaryDir dir;
    ScopedEnv env{"XDG_CONFIG_HOME", dir.path()};
    File file;
};

} // namespace

TEST_F(RegistryFile, LivesUnderTheConfigFolder)
{
    // The object's path was fixed when it was built; defaultPath is worked out anew and falls back
    // to the home folder when the variable is empty.
    EXPECT_EQ(file.path(), dir.path() + "/Kolmstead/registry");
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(File::defaultPath(), QDir::homePath() + "/.config/Kolmstead/registry");
}

TEST_F(RegistryFile, GoldenTextForm)
{
    ASSERT_TRUE(file.setValue(kKey, "WinHeight", registry::TypeString, sz("6000")));
    ASSERT_TRUE(file.setValue(kKey, "", registry::TypeString, sz("")));
    ASSERT_TRUE(file.setValue(kKey, "Flags", registry::TypeBinary, QByteArray::fromHex("0aff")));
    // A DWord value is four bytes.
    ASSERT_TRUE(file.setValue(kKey, "Count", registry::TypeDWord, QByteArray::fromHex("10270000")));
    ASSERT_TRUE(file.setValue(kKey, "Empty", registry::TypeBinary, QByteArray()));
    ASSERT_TRUE(file.setValue(kKey, "Odd \"name\" \\ here", registry::TypeString,
                              QString::fromUtf8("Grüße €\r\nx\ty\x01").toUtf8() + '\0'));
    // Text without its terminating NUL is kept as bytes.
    ASSERT_TRUE(file.setValue(kKey, "Raw", registry::TypeString, "ab"));
    // Sub-keys are made out of order, 2 before 1 and then 10, so the golden text pins down their
    // sorted order.
    ASSERT_TRUE(file.setValue(kKey + "\\2", "PrjName", registry::TypeString, sz("Stock")));
    ASSERT_TRUE(file.setValue(kKey + "\\1", "PrjName", registry::TypeString, sz("Sales")));
    ASSERT_TRUE(file.createKey(kKey + "\\10"));

    const QByteArray golden = readAll(REGISTRY_GOLDEN);
    ASSERT_FALSE(golden.isEmpty());
    // Comparing as std::string makes gtest print both texts when they differ.
    EXPECT_EQ(readAll(file.path()).toStdString(), golden.toStdString());

    // The golden text reads back to the same tree.
    QFile::remove(file.path());
    ASSERT_TRUE(QFile::copy(REGISTRY_GOLDEN, file.path()));
    // Reading the golden file and formatting it again must give the same bytes.
    EXPECT_EQ(File::format(file.read()), golden);
    const auto values = file.values(kKey);
    ASSERT_TRUE(values);
    // Seven values under kKey in creation order, so index 5 is the odd name and 6 is "Raw".
    ASSERT_EQ(values->size(), 7);
    EXPECT_EQ(values->at(5).data, QString::fromUtf8("Grüße €\r\nx\ty\x01").toUtf8() + '\0');
    EXPECT_EQ(values->at(6), (Value{"Raw", registry::TypeString, "ab"}));
}

TEST_F(RegistryFile, NamesIgnoreCaseAndKeepTheirSpelling)
{
    ASSERT_TRUE(file.setValue(kKey, "WinHeight", registry::TypeString, sz("1")));
    // The differently cased write replaces the same value: the stored name keeps its first
    // spelling "WinHeight" and only the data becomes "2".
    ASSERT_TRUE(file.setValue("SOFTWARE\\kolmstead", "WINHEIGHT", registry::TypeString, sz("2")));
    EXPECT_TRUE(file.keyExists("software\\KOLMSTEAD"));
    EXPECT_EQ(*file.subKeys(""), QStringList{"Software"});
    EXPECT_EQ(*file.subKeys("software"), QStringList{"Kolmstead"});
    EXPECT_EQ(*file.values(kKey), (QList<Value>{{"WinHeight", registry::TypeString, sz("2")}}));
}

TEST_F(RegistryFile, EnumerationOrder)
{
    // Values in creation order, also after one of them is replaced; sub-keys by
    // their upper-case names ("AB" before "a_" since "B" sorts before "_").
    for (const char* name : {"b", "C", "a"})
        ASSERT_TRUE(file.setValue(kKey, name, registry::TypeString, sz(name)));
    // Replacing "C" with a new type keeps its place among the values.
    ASSERT_TRUE(file.setValue(kKey, "C", registry::TypeBinary, "x"));
    QStringList names;
    const QList<Value> values = *file.values(kKey);
    for (const Value& v : values)
        names << v.name;
    EXPECT_EQ(names, (QStringList{"b", "C", "a"}));

    for (const char* sub : {"2", "10", "1", "a_", "AB", "b"})
        ASSERT_TRUE(file.createKey(kKey + "\\" + sub));
    // Upper-cased, the names compare as "1" < "10" < "2" < "AB" < "A_" < "B".
    EXPECT_EQ(*file.subKeys(kKey), (QStringList{"1", "10", "2", "AB", "a_", "b"}));
}

TEST_F(RegistryFile, CreateAndDeleteKeys)
{
    EXPECT_TRUE(file.keyExists("")); // the root is always there
    EXPECT_FALSE(file.keyExists(kKey));
    // A missing key gives an empty optional, not an empty list.
    EXPECT_FALSE(file.values(kKey));
    EXPECT_FALSE(file.subKeys(kKey));

    // Every missing key on the way is created too.
    ASSERT_TRUE(file.createKey(kKey + "\\3\\Deep"));
    EXPECT_TRUE(file.keyExists(kKey));
    EXPECT_EQ(*file.values(kKey), QList<Value>{});

    struct Case {
        const char* path;
        bool deleted;
    } cases[] = {
        {"", false},                        // the root
        {"Software\\Missing", false},       // no such key
        {"Software\\Kolmstead\\3", false},  // still has a sub-key
        {"Software\\Kolmstead\\3\\DEEP", true},
        {"Software\\Kolmstead\\3\\Deep", false}, // already gone
        {"Software\\Kolmstead\\3", true},
    };
    // Order matters: "3" cannot go while "Deep" is below it, and "DEEP" finds "Deep" whatever the
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(file.deleteKey(c.path), c.deleted) << c.path;
    EXPECT_EQ(*file.subKeys(kKey), QStringList{});
}

TEST_F(RegistryFile, OwnerOnlyAndAlwaysCurrent)
{
    ASSERT_TRUE(file.setValue(kKey, "A", registry::TypeString, sz("1")));
    EXPECT_EQ(statOf(file.path()).st_mode & 0777, 0600u);

    // A mode widened by hand is narrowed again by the next change.
    ::chmod(QFile::encodeName(file.path()).constData(), 0644);
    // A second object on the same path, whose change must narrow the hand-widened mode.
    File other(file.path());
    ASSERT_TRUE(other.setValue(kKey, "B", registry::TypeString, sz("2")));
    EXPECT_EQ(statOf(file.path()).st_mode & 0777, 0600u);

    // Each read sees the other object's change at once.
    EXPECT_EQ(file.values(kKey)->size(), 2);
    ASSERT_TRUE(other.deleteKey(kKey));
    EXPECT_FALSE(file.keyExists(kKey));
}

TEST_F(RegistryFile, UnchangedWritesLeaveTheFileAlone)
{
    ASSERT_TRUE(file.setValue(kKey, "Layout", registry::TypeString, sz("1")));
    // The inode tells whether the file was replaced: a real change writes a new file.
    const auto before = statOf(file.path());
    const QByteArray text = readAll(file.path());

    // Same value under other spellings, and an existing key: neither counts as a change.
    EXPECT_TRUE(file.setValue("software\\kolmstead", "LAYOUT", registry::TypeString, sz("1")));
    EXPECT_TRUE(file.createKey(kKey));
    const auto after = statOf(file.path());
    EXPECT_EQ(after.st_ino, before.st_ino); // every real change makes a new file
    EXPECT_EQ(readAll(file.path()), text);

    // A new type with the same bytes is a change.
    EXPECT_TRUE(file.setValue(kKey, "Layout", registry::TypeBinary, sz("1")));
    EXPECT_NE(statOf(file.path()).st_ino, before.st_ino);
}

TEST_F(RegistryFile, DamagedFileIsReadAsEmptyAndNeverOverwritten)
{
    // Six kinds of damage: too deep a key, an unclosed quote, bad bytes, two names equal but for
    // case, an unknown version and an unknown header.
    const QByteArray damaged[] = {
        "tavro-registry 1\nkey \"Software\"\n    key \"TooDeep\"\n",
        "tavro-registry 1\nkey \"Software\n",
        "tavro-registry 1\nvalue \"x\" 1 bytes 0G\n",
        "tavro-registry 1\nvalue \"x\" 1 text \"a\"\nvalue \"X\" 1 text \"b\"\n",
        "tavro-registry 2\n",
        "something else\n",
    };
    QDir().mkpath(dir.path() + "/Kolmstead");
    // Each damaged text is written in turn; every reading call sees nothing, every change fails
    // and the bytes stay as written.
    for (const QByteArray& text : damaged) {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_FALSE(file.keyExists("Software")) << text.constData();
        EXPECT_FALSE(file.setValue(kKey, "A", registry::TypeString, sz("1"))) << text.constData();
        EXPECT_FALSE(file.deleteKey("Software")) << text.constData();
        EXPECT_EQ(readAll(file.path()), text);
        // The damage can be told to the user, naming the file.
        EXPECT_EQ(file.problem(), "The settings file " + file.path() + " is damaged.") << text.constData();
    }
    QFile::remove(file.path());
    // A missing file is no problem, and once it is written the problem is gone.
    EXPECT_EQ(file.problem(), "") << "a missing file is a new, empty registry";
    ASSERT_TRUE(file.setValue(kKey, "A", registry::TypeString, sz("1")));
    EXPECT_EQ(file.problem(), "");
}

// Both writers add kCount values to the shared key and to a key of their own; a lost update would
// leave fewer than 80 shared values.
TEST_F(RegistryFile, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kCount = 40;
    ASSERT_TRUE(file.createKey(kKey));
    QProcess a, b;
    a.start(REGISTRY_WRITER, {file.path(), "a", QString::number(kCount)});
    b.start(REGISTRY_WRITER, {file.path(), "b", QString::number(kCount)});
    for (QProcess* p : {&a, &b}) {
        // Up to 60 seconds for each writer.
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }

    const registry::Snapshot s = file.read();
    EXPECT_EQ(*s.subKeys(kKey), (QStringList{"a", "b"}));
    EXPECT_EQ(s.values(kKey)->size(), 2 * kCount);
    for (const QString prefix : {"a", "b"}) {
        const QList<Value> own = *s.values(kKey + "\\" + prefix);
        ASSERT_EQ(own.size(), kCount);
        for (int i = 0; i < kCount; ++i) // one writer's values keep its order
            EXPECT_EQ(own[i], (Value{prefix + QString::number(i), registry::TypeString,
                                     QByteArray::number(i) + '\0'}));
    }
    EXPECT_EQ(statOf(file.path()).st_mode & 0777, 0600u);
}

TEST_F(RegistryFile, ItsFolderIsTheOwnersOnlyWhateverTheUmask)
{
    // Umask 0 would leave new files and folders open to everyone unless File sets their modes
    // itself; the old umask is restored before asserting so a failure cannot leak it.
    const mode_t umask = ::umask(0);
    const bool set = file.setValue(kKey, "A", registry::TypeString, sz("1"));
    ::umask(umask);
    ASSERT_TRUE(set);
    EXPECT_EQ(statOf(dir.filePath("Kolmstead")).st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(file.path()).st_mode & 07777, 0600u);
}

// A full disk fails the change with the reason and keeps every stored value.
TEST_F(RegistryFile, AFullDiskKeepsTheOldFile)
{
    // Needs a small tmpfs; the test is skipped where none can be mounted.
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    File onDisk(disk.filePath("Kolmstead/registry"));
    ASSERT_TRUE(onDisk.setValue(kKey + "\\Projects\\1", "Name", registry::TypeString, sz("Demo")));
    ASSERT_TRUE(onDisk.setValue(kKey + "\\Projects\\1", "Password", registry::TypeString, sz("protected")));
    const QByteArray before = readAll(onDisk.path());
    disk.fill(4096); // room for the lock, not for the file
    // A 64 KiB value cannot fit in the room left.
    EXPECT_FALSE(onDisk.setValue(kKey + "\\Projects\\2", "Name", registry::TypeString, QByteArray(64 * 1024, 'x')));
    EXPECT_TRUE(onDisk.lastError().contains("No space left on device")) << onDisk.lastError().toStdString();
    EXPECT_EQ(readAll(onDisk.path()), before);
    disk.fill(); // not even for the lock
    EXPECT_FALSE(onDisk.setValue(kKey + "\\Projects\\2", "Name", registry::TypeString, QByteArray(64 * 1024, 'x')));
    EXPECT_TRUE(onDisk.lastError().contains("No space left on device")) << onDisk.lastError().toStdString();
    EXPECT_EQ(readAll(onDisk.path()), before);
    disk.free();
    EXPECT_TRUE(onDisk.setValue(kKey + "\\Projects\\2", "Name", registry::TypeString, sz("Other")));
    // A successful change clears the last error.
    EXPECT_TRUE(onDisk.lastError().isEmpty());
}

// The disk fills at each write of a change in turn: the file holds the old
// values or the new ones, never anything else, and a failure says why.
TEST_F(RegistryFile, EveryFailingWriteLeavesTheOldOrTheNewFile)
{
    // Run n makes the n-th write of the change fail; writes records how many writes the last run
    // made.
    ASSERT_TRUE(file.setValue(kKey, "Kept", registry::TypeString, sz("1")));
    const QByteArray before = readAll(file.path());
    int writes = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Starts each run from the one-value file, removing the New key if the last run made it.
        ASSERT_TRUE(file.deleteKey(kKey + "\\New") || !file.keyExists(kKey + "\\New"));
        ASSERT_EQ(readAll(file.path()), before);
        bool done = false;
        {
            FailingWrites failing(n);
            done = file.setValue(kKey + "\\New", "V", registry::TypeString, sz("2"));
            writes = FailingWrites::count();
        }
        const bool isNew = file.values(kKey + "\\New").has_value();
        // The change reports success exactly when its key is there afterwards, and the old value
        // is never lost.
        EXPECT_EQ(done, isNew);
        EXPECT_EQ(file.values(kKey)->size(), 1);
        if (!done) {
            EXPECT_EQ(readAll(file.path()), before);
            EXPECT_TRUE(file.lastError().contains("could not be written: No space left on device"))
                << file.lastError().toStdString();
        }
        // Once n passes the number of writes a change makes, nothing failed and every write has
        // been tried.
        if (done && n > writes)
            break;
    }
    EXPECT_GE(writes, 1);
}
