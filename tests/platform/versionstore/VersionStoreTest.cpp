/*
 * Runs one parameterized suite of version-store tests against two back ends, a local store on
 * SQLite and a server store, plus one plain test of the store folder's permissions. Each back end
 * gets a Shared record built on first use and kept for the program: the store folder, its ini path
 * and three open connections (the administrator and two users), all stamped by one fixed clock
 * that SetUp resets before every test. Each test makes a subproject named after itself and a fresh
 * local folder, so tests share the store but not its items. Failures are compared by error number
 * through errorOf, where 0 stands for success. When no server cluster can be had, every Server
 * test is skipped with the reason kept at construction.
 */
#include "platform/versionstore/VersionStore.h"

#include "platform/base/Clock.h"
#include "platform/base/FileAttributes.h"
#include "platform/sqlite/Sqlite.h"
#include "support/PgCluster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace versionstore;

namespace {

// Chooses the back end. It is the test parameter, the key of the store map and, through the name
// generator at the end, the "File" or "Server" suffix of each test name.
enum class Kind { File, Server };

// One store per back end for the whole program (log-ins cost a password hash
// each); every test works in a project of its own, named after the test.
struct Shared {
    // Decides in the constructor which create call runs and, in
    // TheDataFileItselfRefusesASecondCheckOut, whether the raw SQL goes to the SQLite file or to
    // the server.
    Kind kind;
    // Holds the store folder. It lives as long as the Shared record, which the static map in
    // shared() keeps until the program ends.
    QTemporaryDir dir;
    // Stays empty when the constructor returns early for a missing cluster; SetUp skips those
    // tests before anything uses it.
    QString ini;
    // Set only for the server kind; the raw SQL in the check-out test goes through it.
    QString connInfo; // the server store's database
    // One clock for every store of the program.
    static inline std::shared_ptr<platform::FixedClock> clock =
        std::make_shared<platform::FixedClock>(QDateTime(QDate(2004, 3, 5), QTime(14, 7, 9)));
    // Opened once in the constructor and reused by every test of the back end, which is why tests
    // that change store-wide settings set them back.
    Database admin, anna, bob;

    // SetUp skips whenever this is non-empty. It stays empty for the file kind and is filled by
    // PgCluster::instance when no cluster is there.
    QString unavailable; // why the server store is not tested

    // The users are added as "Anna" and "bob" but logged in as "anna" and "BOB", so log-in ignores
    // letter case, while the tests expect the added spelling back from userName and version
    // records.
    explicit Shared(Kind k) : kind(k)
    {
        // Installed before the store is created, so even the creation records carry the fixed
        // clock's time rather than the real one.
        platform::setClock(clock);
        if (kind == Kind::File) {
            Database::create(dir.filePath("store"), "secret");
        } else {
            // Returns before ini and the connections are set up; SetUp sees the reason and skips
            // every Server test.
            if (!testsupport::PgCluster::instance(&unavailable))
                return;
            // A new database for each program run, so the server tests start from an empty store.
            connInfo = testsupport::PgCluster::instance()->newDatabase();
            Database::createOnServer(dir.filePath("store"), connInfo, "secret");
        }
        // Both create calls leave this ini file in the store folder, and every connection opens
        // the store through it.
        ini = dir.filePath("store/srcsafe.ini");
        admin.open(ini, "admin", "secret");
        admin.addUser("Anna", "a-pw");
        admin.addUser("bob", "b-pw");
        anna.open(ini, "anna", "a-pw");
        bob.open(ini, "BOB", "b-pw");
    }
};

// Builds the store of a back end on first use and returns the same record on every later call. The
// map entry starts as a null pointer, which is the sign that nothing has been built yet.
Shared& shared(Kind kind)
{
    static std::map<Kind, std::unique_ptr<Shared>> stores;
    auto& s = stores[kind];
    if (!s)
        s = std::make_unique<Shared>(kind);
    return *s;
}

// Turns a thrown Error into its number and success into 0, so the tables below can use 0 for
// accepted input. Exceptions of other types pass through.
quint32 errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// A marker in place of empty bytes keeps a missing file from comparing equal to an empty expected
// content, as with the empty second version in ContentIsKeptAsExactBytesPerVersion.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every test gets the Shared record of its back end, a fresh local folder and a fresh project of
// its own inside the shared store.
class VersionStoreTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also stops the test body, so no test reaches an unopened connection.
        if (!s.unavailable.isEmpty())
            GTEST_SKIP() << "server store not tested: " << s.unavailable.toStdString();
        // Tests move the clock, one of them back by an hour, so without this reset the dates a
        // test sees would depend on which tests ran before it.
        s.clock->set(QDateTime(QDate(2004, 3, 5), QTime(14, 7, 9)));
        // "Case/1" names a test of the second back end; both share nothing.
        const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .section(u'/', 0, 0);
        // The test name of a parameterized test is like "Name/File"; the part before the slash
        // gives the project name, the same for both back ends, which live in separate stores. The
        // admin connection makes it, and the user connections then find it by spec.
        project = s.admin.item("$/").newSubproject(name, "");
        // The root-relative spec that every lookup in the tests builds on.
        spec = "$/" + name;
        // The trailing slash lets tests join file names with a plain "+".
        work = local.path() + "/";
    }

    // Adds a file as anna with the given bytes.
    Item addFile(const QString& name, const QByteArray& bytes, const QString& comment = "")
    {
        // Adding leaves the local file read-only (checked in TwoUsersShareTheCheckOutCycle), which
        // is why write clears that first when a test rewrites it.
        write(work + name, bytes);
        // The returned Item is bound to anna's connection, so later calls through it act as that
        // user.
        return s.anna.item(spec).add(work + name, comment);
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        // Add, get, check-in and undo leave local files read-only; without this reset, rewriting
        // such a file would fail to open.
        platform::setReadOnly(path, false);
        QFile f(path);
        // An ASSERT inside a void helper leaves only the helper, not the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Initialized as a default member initializer, where GetParam is already valid, so SetUp can
    // use it at once.
    Shared& s = shared(GetParam());
    // Removed with its contents at the end of each test.
    QTemporaryDir local;
    QString work;
    // Bound to the admin connection because the admin created it.
    Item project;
    QString spec;
};

} // namespace

// Lookups accept either separator, repeated and trailing separators and any letter case, and
// spec() answers with the canonical spelling, for example "$\\" plus the project, "\\/SUB DIR//x"
// resolves to the "Sub Dir" subproject's "/x".
TEST_P(VersionStoreTest, SpecsResolveWithEitherSeparatorIgnoringCase)
{
    Item subProject = project.newSubproject("Sub Dir", "");
    write(work + "x", "x");
    subProject.add(work + "x", "");
    project.add(work + "x", "");
    // The root's canonical spec, which "$", "$/" and "$\\" all resolve to.
    const QString root = "$/";
    const QString sub = spec + "/Sub Dir";
    struct Case {
        QString spec;
        QString expected; // spec of the item found, "" = not found
    } cases[] = {
        {"$", root},
        {"$/", root},
        {"$\\", root},
        {spec.toLower(), spec},
        {spec + "\\sub dir\\", sub},
        {"$\\" + spec.mid(2) + "\\/SUB DIR//x", sub + "/x"},
        {"$//" + spec.mid(2), spec},
        {spec + "/missing", ""},
        {sub + "/x/y", ""},   // a file is no project
        {spec + "/x/y", ""},
        {sub + "/x/", sub + "/x"},
        {spec.mid(2), ""},    // no "$"
        {"$" + spec.mid(2), ""},
        {spec + "/../" + spec.mid(2), ""},
    };
    // SCOPED_TRACE names the spec in any failure, since all cases share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.toStdString());
        // An empty expected spec marks a lookup that must throw NotFound.
        if (c.expected.isEmpty())
            EXPECT_EQ(errorOf([&] { s.anna.item(c.spec); }), err::NotFound);
        else
            EXPECT_EQ(s.anna.item(c.spec).spec(), c.expected);
    }

    // A new connection shows that the current project starts at the root and belongs to one
    // connection only.
    Database db;
    db.open(s.ini, "Anna", "a-pw");
    EXPECT_EQ(db.currentProject(), "$/");
    // Upper case, backslashes, a lower-case "sub dir" and a trailing separator all resolve to the
    // same subproject.
    db.setCurrentProject(spec.toUpper().replace('/', '\\') + "\\sub dir\\");
    EXPECT_EQ(db.currentProject(), sub);
    // A file is refused as current project, and a failed setting leaves the earlier one in place,
    // as the last check shows.
    EXPECT_EQ(errorOf([&] { db.setCurrentProject(sub + "/x"); }), err::NotAProject);
    EXPECT_EQ(errorOf([&] { db.setCurrentProject("$/nowhere"); }), err::NotFound);
    EXPECT_EQ(db.currentProject(), sub);
}

// Each name must meet the same rule in checkName, in making and renaming a subproject and in
// renaming a file.
TEST_P(VersionStoreTest, NameRulesApplyToAddRenameAndSubprojects)
{
    const struct {
        QString name;
        quint32 error;
    } cases[] = {
        {"1234.sp", 0},
        {"dbo.Orders [old] @#$ x.sp.desc", 0},
        {"...", 0},
        {"Grüße €", 0},
        {"", err::InvalidName},
        {"   ", err::InvalidName},
        {" lead", err::InvalidName},
        {"trail ", err::InvalidName},
        {"tab\there", err::InvalidName},
        {"nl\n", err::InvalidName},
        {"a:b", err::InvalidName},
        {"a*b", err::InvalidName},
        {"a?b", err::InvalidName},
        {"a\"b", err::InvalidName},
        {"a<b>", err::InvalidName},
        {"a|b", err::InvalidName},
        {QString(256, 'n'), err::InvalidName},
        {"a/b", err::NameStructure},
        {"a\\b", err::NameStructure},
        {".", err::NameStructure},
        {"..", err::NameStructure},
        {"$x", err::NameStructure},
    };
    // One file is renamed through every accepted name and back, so each case starts from the same
    // name.
    Item file = addFile("plain", "p");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(errorOf([&] { checkName(c.name); }), c.error);
        // For an accepted name the subproject is renamed at once to the name plus "!", which
        // leaves the name free for the file rename that follows; for a refused name the creation
        // throws first.
        EXPECT_EQ(errorOf([&] { project.newSubproject(c.name, "").setName(c.name + "!"); }), c.error);
        EXPECT_EQ(errorOf([&] { file.setName(c.name); }), c.error);
        // Renaming back keeps "plain" the file's name for the next case.
        if (c.error == 0)
            file.setName("plain");
    }
    // Names that cannot be a local file name cannot be added from one either.
    EXPECT_EQ(errorOf([&] { project.add(work, ""); }), err::InvalidName);
}

// Bob reaches the same file through "1.SP", so the two handles differ in connection and spelling
// only.
TEST_P(VersionStoreTest, TwoUsersShareTheCheckOutCycle)
{
    addFile("1.sp", "one\r\n", "first");
    Item asAnna = s.anna.item(spec + "/1.sp");
    Item asBob = s.bob.item(spec + "/1.SP");
    EXPECT_EQ(asAnna.checkoutState(), CheckoutState::NotCheckedOut);
    // Adding made the author's local copy read-only.
    EXPECT_TRUE(platform::isReadOnly(work + "1.sp"));

    // Check-out writes the latest bytes to the given path as a writable file.
    asBob.checkOut("bob edits", work + "bob.sp");
    EXPECT_EQ(readFile(work + "bob.sp"), "one\r\n");
    EXPECT_FALSE(platform::isReadOnly(work + "bob.sp"));
    EXPECT_EQ(asBob.checkoutState(), CheckoutState::CheckedOutByMe);
    EXPECT_EQ(asAnna.checkoutState(), CheckoutState::CheckedOutByOther);
    // Each check-out record keeps its user, local path and comment, and another user can read
    // them.
    ASSERT_EQ(asAnna.checkouts().size(), 1u);
    EXPECT_EQ(asAnna.checkouts()[0].userName, "bob");
    EXPECT_EQ(asAnna.checkouts()[0].localPath, work + "bob.sp");
    EXPECT_EQ(asAnna.checkouts()[0].comment, "bob edits");

    // Anna can neither take it nor check it in nor undo it, nor delete it.
    EXPECT_EQ(errorOf([&] { asAnna.checkOut("", work + "anna.sp"); }), err::CheckedOut);
    // A refused check-out writes no local file.
    EXPECT_FALSE(QFile::exists(work + "anna.sp"));
    write(work + "anna.sp", "anna's");
    EXPECT_EQ(errorOf([&] { asAnna.checkIn("", work + "anna.sp"); }), err::NotCheckedOutToYou);
    EXPECT_EQ(errorOf([&] { asAnna.undoCheckOut(work + "anna.sp"); }), err::NotCheckedOutToYou);
    EXPECT_EQ(errorOf([&] { asAnna.setDeleted(true); }), err::CheckedOut);
    // The same user cannot check the file out a second time either.
    EXPECT_EQ(errorOf([&] { asBob.checkOut("", work + "bob.sp"); }), err::CheckedOut);

    // A missing local file keeps the check-out.
    EXPECT_EQ(errorOf([&] { asBob.checkIn("", work + "gone.sp"); }), err::LocalFile);
    // The check-in failed on the missing local file, and the check-out stays.
    EXPECT_EQ(asBob.checkoutState(), CheckoutState::CheckedOutByMe);

    write(work + "bob.sp", "two\n");
    // Version 2 is then stamped one minute after the fixed start time that SetUp set.
    s.clock->advanceSeconds(60);
    asBob.checkIn("line 1\r\nline 2", work + "bob.sp");
    EXPECT_TRUE(platform::isReadOnly(work + "bob.sp"));
    EXPECT_EQ(asAnna.checkoutState(), CheckoutState::NotCheckedOut);
    // Versions come newest first: index 0 is bob's check-in, index 1 the creation.
    const auto versions = asAnna.versions();
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].versionNumber(), 2);
    EXPECT_EQ(versions[0].userName(), "bob");
    // The action text carries the project's spec, not the file's.
    EXPECT_EQ(versions[0].action(), "Checked in " + spec);
    EXPECT_EQ(versions[0].comment(), "line 1\r\nline 2");
    EXPECT_EQ(versions[0].date(), QDateTime(QDate(2004, 3, 5), QTime(14, 8, 9)));
    // The author is recorded with the name as added, "Anna", though the connection logged in as
    // "anna".
    EXPECT_EQ(versions[1].userName(), "Anna");
    EXPECT_EQ(versions[1].action(), "Created");
    EXPECT_EQ(versions[1].comment(), "first");

    // Get replaces a read-only copy; undo writes the latest bytes read-only.
    asAnna.get(work + "1.sp");
    EXPECT_EQ(readFile(work + "1.sp"), "two\n");
    EXPECT_TRUE(platform::isReadOnly(work + "1.sp"));
    // Checking out to the path of the read-only copy replaces it with a writable one.
    asAnna.checkOut("", work + "1.sp");
    write(work + "1.sp", "discarded");
    // Undo throws the local change away and writes the latest stored bytes back, read-only.
    asAnna.undoCheckOut(work + "1.sp");
    EXPECT_EQ(readFile(work + "1.sp"), "two\n");
    EXPECT_TRUE(platform::isReadOnly(work + "1.sp"));
    // Anna's undo removed the only check-out record, so bob sees none.
    EXPECT_EQ(asBob.checkoutState(), CheckoutState::NotCheckedOut);

    // The administrator can release a check-out left behind.
    asBob.checkOut("", work + "bob.sp");
    // Only the administrator may release another user's check-out.
    EXPECT_EQ(errorOf([&] { asAnna.releaseCheckouts(); }), err::NotAllowed);
    s.admin.item(spec + "/1.sp").releaseCheckouts();
    EXPECT_EQ(asBob.checkoutState(), CheckoutState::NotCheckedOut);
}

TEST_P(VersionStoreTest, ContentIsKeptAsExactBytesPerVersion)
{
    // The length is given so the embedded NUL is kept; the bytes also hold CR LF and high bytes,
    // and the next version is empty.
    const QByteArray v1("a\r\nb\0c\xff\xfe", 8);
    const QByteArray v2;
    Item file = addFile("bytes.bin", v1);
    file.checkOut("", work + "bytes.bin");
    write(work + "bytes.bin", v2);
    file.checkIn("", work + "bytes.bin");
    // The project's label goes into the project's history only; the file's history gets just its
    // own label.
    s.anna.item(spec).label("Release 1", "shipped\nto all");
    file.label("Release 1", "the file's");

    // Three entries, newest first: the file's label, the empty check-in and the creation.
    const auto versions = file.versions();
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_TRUE(versions[0].isLabel());
    EXPECT_EQ(versions[0].action(), "Labeled 'Release 1'");
    EXPECT_EQ(versions[0].label(), "Release 1");
    EXPECT_EQ(versions[0].labelComment(), "the file's");
    // A label's text lives in labelComment, while comment stays empty.
    EXPECT_EQ(versions[0].comment(), "");
    // A label entry yields the content of the version it labels, here the empty second version.
    EXPECT_EQ(versions[0].content(), v2);
    EXPECT_EQ(versions[1].content(), v2);
    EXPECT_EQ(versions[2].content(), v1);
    EXPECT_FALSE(versions[1].isLabel());
    // No ordinary entry has an action that reads like a label.
    for (const Version& v : versions)
        EXPECT_FALSE(!v.isLabel() && v.action().startsWith("Label"));

    // The item of an old version gets that version's bytes, written read-only like any get.
    versions[2].item().get(work + "old.bin");
    EXPECT_EQ(readFile(work + "old.bin"), v1);
    EXPECT_TRUE(platform::isReadOnly(work + "old.bin"));
    file.get(work + "new.bin");
    EXPECT_EQ(readFile(work + "new.bin"), v2);

    const auto projectVersions = s.anna.item(spec).versions();
    ASSERT_GE(projectVersions.size(), 3u);
    // The project's newest entry is its label, followed by the add of the file.
    EXPECT_EQ(projectVersions[0].labelComment(), "shipped\nto all");
    EXPECT_EQ(projectVersions[1].action(), "Added bytes.bin");
    // Project entries carry no content, so asking for it fails.
    EXPECT_EQ(errorOf([&] { projectVersions[0].content(); }), err::NotAFile);
    EXPECT_EQ(errorOf([&] { project.get(work + "p"); }), err::NotAFile);
    // A blank label is refused like a blank name.
    EXPECT_EQ(errorOf([&] { file.label(" ", ""); }), err::InvalidLabel);

    // Dates never go back in one history, even when the clock does.
    s.clock->advanceSeconds(-3600);
    file.label("later", "");
    EXPECT_EQ(file.versions()[0].date(), versions[0].date());
}

TEST_P(VersionStoreTest, DeletedFilesShareANameAndStayReadable)
{
    Item first = addFile("1.sp", "first");
    first.setDeleted(true);
    // The second file is deleted one second after the first, which decides their order in the
    // listing below.
    s.clock->advanceSeconds(1);
    Item second = addFile("1.sp", "second");
    second.setDeleted(true);
    Item live = addFile("1.sp", "live");
    addFile("0.sp", "zero");

    // Live first, then the deleted ones, most recently deleted first.
    const auto children = s.anna.item(spec).items(true);
    // Four children: the two live files in name order, then the deleted ones, the later deletion
    // first.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].name(), "0.sp");
    EXPECT_FALSE(children[1].isDeleted());
    EXPECT_EQ(children[2].versions()[0].content(), "second");
    EXPECT_EQ(children[3].versions()[0].content(), "first");
    // Without deleted items only the two live files remain.
    EXPECT_EQ(s.anna.item(spec).items(false).size(), 2u);

    // Asking for a deleted item by name finds the most recently deleted of that name, here
    // "second", through either user and any case.
    Item deleted = s.bob.item(spec + "/1.SP", true);
    EXPECT_TRUE(deleted.isDeleted());
    EXPECT_EQ(deleted.versions()[0].content(), "second");
    deleted.get(work + "deleted.sp");
    EXPECT_EQ(readFile(work + "deleted.sp"), "second");
    // A deleted file can still be read, but neither checked out nor renamed.
    EXPECT_EQ(errorOf([&] { deleted.checkOut("", work + "d"); }), err::ItemDeleted);
    EXPECT_EQ(errorOf([&] { deleted.setName("2.sp"); }), err::ItemDeleted);
    // Recovery is refused while a live file holds the name.
    EXPECT_EQ(errorOf([&] { deleted.setDeleted(false); }), err::NameTaken);
    // "0.sp" is live but has no deleted item, so a lookup of deleted items does not find it.
    EXPECT_EQ(errorOf([&] { s.anna.item(spec + "/0.sp", true); }), err::NotFound);

    // Deleting the live file first frees the name, so the recovery that follows succeeds.
    live.setDeleted(true);
    deleted.setDeleted(false);
    EXPECT_FALSE(deleted.isDeleted());
    EXPECT_EQ(s.anna.item(spec + "/1.sp").versions()[0].content(), "second");
    // The most recently deleted one is now the former live file.
    EXPECT_EQ(s.anna.item(spec + "/1.sp", true).versions()[0].content(), "live");
    // Recovering an item that is already live throws nothing and changes nothing.
    deleted.setDeleted(false); // no effect on a live item

    const auto history = s.anna.item(spec).versions();
    // The project's history records the recovery and, just before it, the deletion.
    EXPECT_EQ(history[0].action(), "Recovered 1.sp");
    EXPECT_EQ(history[1].action(), "Deleted 1.sp");
    // Deletion applies to files only; a project gets NotAFile.
    EXPECT_EQ(errorOf([&] { project.setDeleted(true); }), err::NotAFile);
}

TEST_P(VersionStoreTest, RenameKeepsVersionsAndRespectsTheLiveNamespace)
{
    Item a = addFile("a.sp", "a");
    addFile("b.sp", "b");
    addFile("gone.sp", "g");
    s.anna.item(spec + "/gone.sp").setDeleted(true);

    // Names clash regardless of letter case.
    EXPECT_EQ(errorOf([&] { a.setName("B.SP"); }), err::NameTaken);
    // A change of letter case only does not clash with the item's own name.
    a.setName("A.SP"); // letter case only
    EXPECT_EQ(a.name(), "A.SP");
    // Only live items hold a name, so the deleted "gone.sp" does not block this rename.
    a.setName("gone.sp"); // deleted items do not hold the name
    // Bob finds the renamed file under a different spelling, and its content shows it is the
    // former "a.sp".
    EXPECT_EQ(s.bob.item(spec + "/GONE.sp").versions()[0].content(), "a");
    // The rename is recorded in the project's history with the old and the new name.
    EXPECT_EQ(s.anna.item(spec).versions()[0].action(), "Renamed A.SP to gone.sp");
    // Renaming adds no version to the file itself.
    EXPECT_EQ(a.versions().size(), 1u);
    EXPECT_EQ(errorOf([&] { s.admin.item("$/").setName("root"); }), err::NotAllowed);
    // Subprojects share one namespace with files.
    EXPECT_EQ(errorOf([&] { project.newSubproject("b.sp", ""); }), err::NameTaken);
}

TEST_P(VersionStoreTest, ListingReadsNamesTypesAndCheckOutsAtOnce)
{
    project.newSubproject("sub", "");
    addFile("x.sp", "x");
    addFile("y.sp", "y");
    s.bob.item(spec + "/x.sp").checkOut("", work + "bx");
    s.anna.item(spec + "/y.sp").checkOut("", work + "ay");

    // One listing call gives each live child's name, type, check-out state and users and latest
    // version, in name order here.
    const auto entries = s.anna.item(spec).listing(false);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "sub");
    EXPECT_EQ(entries[0].type, ItemType::Project);
    EXPECT_EQ(entries[1].checkoutState, CheckoutState::CheckedOutByOther);
    // checkoutUsers names the users holding the file; for anna's listing that is bob only.
    EXPECT_EQ(entries[1].checkoutUsers, QStringList{"bob"});
    EXPECT_EQ(entries[2].checkoutState, CheckoutState::CheckedOutByMe);
    EXPECT_EQ(entries[2].latestVersion, 1);
    EXPECT_EQ(entries[2].item.name(), "y.sp");
    // A file has no children, even when deleted ones are asked for.
    EXPECT_TRUE(s.anna.item(spec + "/x.sp").items(true).empty());
    EXPECT_EQ(s.anna.item(spec).type(), ItemType::Project);
    EXPECT_EQ(entries[2].item.type(), ItemType::File);

    // By ending: letter case counts, deleted files only when asked for.
    addFile("z.SP", "z");
    addFile("w.sp.desc", "w");
    addFile("old.sp", "o").setDeleted(true);
    // Collects the names of one listing, marking deleted entries with "!".
    const auto names = [&](bool deleted, const QString& suffix) {
        QStringList out;
        for (const Entry& e : s.anna.item(spec).listing(deleted, suffix))
            out << e.name + (e.deleted ? "!" : "");
        return out;
    };
    // The ending match counts letter case, so "z.SP" is left out, and "w.sp.desc" does not end
    // with ".sp".
    EXPECT_EQ(names(false, ".sp"), (QStringList{"x.sp", "y.sp"}));
    // Deleted files join only when asked for, sorted by name among the live ones.
    EXPECT_EQ(names(true, ".sp"), (QStringList{"old.sp!", "x.sp", "y.sp"}));
    EXPECT_EQ(names(false, ".sp.desc"), QStringList{"w.sp.desc"});
    // The five live children: the subproject, "x.sp", "y.sp", "z.SP" and "w.sp.desc".
    EXPECT_EQ(names(false, "").size(), 5);
    const auto mine = s.anna.item(spec).listing(false, ".sp");
    ASSERT_EQ(mine.size(), 2u);
    // In the filtered listing anna's own check-out of "y.sp" keeps its state.
    EXPECT_EQ(mine[1].checkoutState, CheckoutState::CheckedOutByMe);
}

TEST_P(VersionStoreTest, MultipleCheckOutsOnlyWhenAllowedAndEnforcedByTheDatabase)
{
    Item file = addFile("m.sp", "m");
    // This setting is store-wide on a shared store, so the test sets it back at its end.
    s.admin.setMultipleCheckouts(true);
    s.bob.item(spec + "/m.sp").checkOut("", work + "b");
    s.admin.item(spec + "/m.sp").checkOut("", work + "c");
    // Even with multiple check-outs allowed, one user cannot hold the same file twice.
    EXPECT_EQ(errorOf([&] { s.bob.item(spec + "/m.sp").checkOut("", work + "b"); }), err::CheckedOut);
    EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByOther);
    ASSERT_EQ(file.checkouts().size(), 2u);
    // The records keep the order of check-out, and the admin appears as "Admin".
    EXPECT_EQ(file.checkouts()[1].userName, "Admin");
    // A third check-out, anna's own, turns her view from CheckedOutByOther to CheckedOutByMe.
    file.checkOut("", work + "a");
    EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByMe);
    // Releasing all check-outs needs the administrator.
    EXPECT_EQ(errorOf([&] { file.releaseCheckouts(); }), err::NotAllowed);
    s.admin.item(spec + "/m.sp").releaseCheckouts();
    s.admin.setMultipleCheckouts(false);
}

TEST_P(VersionStoreTest, TheDataFileItselfRefusesASecondCheckOut)
{
    addFile("one.sp", "1");
    s.anna.item(spec + "/one.sp").checkOut("", work + "one.sp");
    // Another client going round the object model: the store's own guards refuse.
    const QString insert = "INSERT INTO checkouts (item, \"user\", date, local_path, comment) "
                           "SELECT item, (SELECT id FROM users WHERE name = 'bob'), date, '', '' FROM checkouts";
    // The file store is reached by opening its SQLite data file directly, beside the store's own
    // connections.
    if (s.kind == Kind::File) {
        sqlite::Database raw(s.dir.filePath("store/store.db"), sqlite::Database::Mode::ReadWrite);
        // The busy timeout lets the raw statement wait for locks held by the open connections
        // instead of failing at once.
        raw.setBusyTimeout(5000);
        try {
            // The statement copies anna's check-out row with bob's user id; only a constraint
            // error counts as the expected refusal.
            raw.exec(insert);
            FAIL() << "second check-out accepted";
        } catch (const sqlite::Error& e) {
            EXPECT_TRUE(e.isConstraint()) << e.what();
        }
    } else {
        // On the server each statement's output text must contain part of the store's own refusal
        // message.
        auto* cluster = testsupport::PgCluster::instance();
        const QString sql = "SET search_path TO tavro_store; ";
        EXPECT_TRUE(cluster->exec(s.connInfo, sql + insert).contains("already checked out"));
        // A checked-out file cannot be marked deleted.
        EXPECT_TRUE(cluster->exec(s.connInfo, sql + "UPDATE items SET deleted = 99 WHERE id IN (SELECT item FROM checkouts)")
                        .contains("checked-out file cannot be deleted"));
        // Version 5 after version 1 leaves a gap, so it is refused.
        EXPECT_TRUE(cluster->exec(s.connInfo, sql + "INSERT INTO versions (item, number, \"user\", date, action, comment) "
                                                    "SELECT item, 5, 1, '', '', '' FROM checkouts")
                        .contains("follow each other"));
        // Several at once, with a gap among them.
        EXPECT_TRUE(cluster->exec(s.connInfo, sql + "INSERT INTO versions (item, number, \"user\", date, action, comment) "
                                                    "SELECT item, n, 1, '', '', '' FROM checkouts, (VALUES (2), (4)) AS x(n)")
                        .contains("follow each other"));
        // A check-out of item id 1 is refused with the message for items that are no live file.
        EXPECT_TRUE(cluster->exec(s.connInfo, sql + "INSERT INTO checkouts (item, \"user\", date, local_path, comment) "
                                                    "VALUES (1, 1, '', '', '')")
                        .contains("only live files"));
    }
    // After all refused writes the store must still pass its own integrity check.
    QString report;
    EXPECT_TRUE(s.admin.integrityCheck(&report)) << report.toStdString();
}

TEST_P(VersionStoreTest, LogInOpenAndRightsFailWithTheirOwnErrors)
{
    Database db;
    EXPECT_EQ(errorOf([&] { db.open(s.ini, "nobody", "x"); }), err::UnknownUser);
    EXPECT_EQ(errorOf([&] { db.open(s.ini, "anna", "wrong"); }), err::WrongPassword);
    // An empty password counts as a wrong one, not as a missing one.
    EXPECT_EQ(errorOf([&] { db.open(s.ini, "anna", ""); }), err::WrongPassword);
    EXPECT_EQ(errorOf([&] { db.open(local.filePath("none/srcsafe.ini"), "anna", "a-pw"); }), err::CannotOpen);
    // An ini file that names itself as the data file opens nothing usable.
    write(work + "srcsafe.ini", "Data = srcsafe.ini\n"); // not a data file
    EXPECT_EQ(errorOf([&] { db.open(work + "srcsafe.ini", "anna", "a-pw"); }), err::CannotOpen);
    // None of the failed opens left the connection open.
    EXPECT_FALSE(db.isOpen());
    // A second store cannot be made in a folder that already holds one.
    EXPECT_EQ(errorOf([&] { Database::create(s.dir.filePath("store"), "x"); }), err::StoreExists);
    // An empty administrator password is refused before anything is written, so no ini file is
    // left.
    EXPECT_EQ(errorOf([&] { Database::create(local.filePath("open"), ""); }), err::NotAllowed);
    EXPECT_FALSE(QFile::exists(local.filePath("open/srcsafe.ini")));
    EXPECT_EQ(errorOf([&] { s.anna.addUser("eve", "e"); }), err::NotAllowed);
    // User names are unique regardless of letter case.
    EXPECT_EQ(errorOf([&] { s.admin.addUser("ANNA", "e"); }), err::NameTaken);
    EXPECT_EQ(errorOf([&] { s.anna.setMultipleCheckouts(true); }), err::NotAllowed);

    // Log-in ignores case, and userName answers with the name as it was added.
    db.open(s.ini, "ANNA", "a-pw");
    EXPECT_EQ(db.userName(), "Anna");
    Item item = db.item(spec);
    // Closing the connection makes its items and lookups fail with NotOpen.
    db.close();
    EXPECT_EQ(errorOf([&] { item.name(); }), err::NotOpen);
    EXPECT_EQ(errorOf([&] { db.item(spec); }), err::NotOpen);
    try {
        // The error of a failed lookup carries a description quoting the spec, and a fixed source
        // text.
        s.anna.item(spec + "/missing");
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "'" + spec + "/missing' was not found");
        EXPECT_EQ(e.source(), "SourceSafe");
    }
}

TEST_P(VersionStoreTest, LocalFailuresChangeNothing)
{
    Item file = addFile("f.sp", "f");
    // A get into a missing folder fails locally.
    EXPECT_EQ(errorOf([&] { file.get(work + "no/such/folder/f.sp"); }), err::LocalFile);
    // A check-out that cannot write its local file leaves no check-out record.
    EXPECT_EQ(errorOf([&] { file.checkOut("", work + "no/such/f.sp"); }), err::LocalFile);
    EXPECT_EQ(file.checkoutState(), CheckoutState::NotCheckedOut);
    EXPECT_EQ(errorOf([&] { project.add(work + "missing.sp", ""); }), err::LocalFile);
    EXPECT_EQ(errorOf([&] { s.anna.item(spec + "/missing.sp"); }), err::NotFound);
    write(work + "f.sp", "again");
    // The name clashes with the file already in the store, whatever the local bytes.
    EXPECT_EQ(errorOf([&] { project.add(work + "f.sp", ""); }), err::NameTaken);
    EXPECT_EQ(file.versions().size(), 1u);

    // Several files at once: all or none.
    write(work + "n.sp", "n");
    // "N.SP.x" is a different name from "n.sp", while "other/N.SP" clashes with "n.sp" once case
    // is ignored.
    write(work + "N.SP.x", "n");
    QDir().mkpath(work + "other");
    write(work + "other/N.SP", "n");
    // One missing file among several makes the whole add fail, and so does a clash within the
    // list.
    EXPECT_EQ(errorOf([&] { project.add(QStringList{work + "n.sp", work + "missing"}, ""); }), err::LocalFile);
    EXPECT_EQ(errorOf([&] { project.add(QStringList{work + "n.sp", work + "other/N.SP"}, ""); }), err::NameTaken);
    // After both failed adds only "f.sp" exists, deleted items counted.
    EXPECT_EQ(s.anna.item(spec).items(true).size(), 1u);
    // The added items come back in the order given, and the one comment goes to each of them.
    const auto added = project.add(QStringList{work + "n.sp", work + "N.SP.x"}, "both");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].name(), "N.SP.x");
    EXPECT_EQ(added[1].versions()[0].comment(), "both");
    // A successful add leaves each local file read-only.
    EXPECT_TRUE(platform::isReadOnly(work + "N.SP.x"));
}

// What never ends (a device) or is past what the store takes is refused before it is read.
TEST_P(VersionStoreTest, DevicesAndHugeFilesAreRefused)
{
    // A file of one byte more than kLargestFile, the size limit the store names in its message.
    const QString huge = work + "huge.bin";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kLargestFile + 1)); // sparse: no disk is used
    }
    Item file = addFile("f.sp", "f");
    // The file is checked out first so that its check-in reaches the size check.
    ASSERT_EQ(errorOf([&] { file.checkOut("", work + "f.sp"); }), 0u);
    const struct {
        std::function<void()> action;
        QString description;
    } cases[] = {
        {[&] { project.add(QStringLiteral("/dev/zero"), ""); }, "Local file '/dev/zero' is not a regular file"},
        {[&] { project.add(huge, ""); }, "Local file '" + huge + "' is larger than the store takes (256 MB)"},
        {[&] { file.checkIn("", huge); }, "Local file '" + huge + "' is larger than the store takes (256 MB)"},
    };
    // Each case must throw LocalFile with the exact description, and none may change the store.
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "taken: " << c.description.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::LocalFile);
            EXPECT_EQ(e.description(), c.description);
        }
    }
    // Neither refused add created an item, and the refused check-in added no version.
    EXPECT_EQ(s.anna.item(spec).items(true).size(), 1u);
    EXPECT_EQ(file.versions().size(), 1u);
}

// Enough files for the store to take them all at once rather than one by one.
TEST_P(VersionStoreTest, ManyFilesAddedAtOnceKeepTheirBytesNamesAndOrder)
{
    QStringList paths, names;
    std::vector<QByteArray> bytes;
    for (int i = 0; i < 150; ++i) {
        // The zero-padded names "f000.sp" to "f149.sp" make name order equal index order, which
        // latestContents relies on below.
        names << QStringLiteral("f%1.sp").arg(i, 3, 10, QChar(u'0'));
        // File 0 is empty; file i holds i letters, then NUL, 0xff, CR LF and the number, so every
        // content differs and holds binary bytes.
        bytes.push_back(i == 0 ? QByteArray() : QByteArray(i, 'x') + QByteArray("\0\xff\r\n", 4) + QByteArray::number(i));
        paths << work + names.back();
        write(paths.back(), bytes.back());
    }
    // "F077.SP" clashes with "f077.sp" once case is ignored.
    Item old = addFile("F077.SP", "old");
    // One clash refuses the whole batch, leaving only the old file.
    EXPECT_EQ(errorOf([&] { project.add(paths, ""); }), err::NameTaken);
    EXPECT_EQ(project.items(true).size(), 1u);
    // With the old file deleted, the list alone holds the clash: "f077.sp" and "F077.SP" both in
    // it.
    QStringList twice = paths;
    twice << work + "F077.SP";
    old.setDeleted(true);
    EXPECT_EQ(errorOf([&] { project.add(twice, ""); }), err::NameTaken);

    // A null comment is stored as an empty one, as the check of each version's comment shows.
    const auto added = s.anna.item(spec).add(paths, QString());
    ASSERT_EQ(added.size(), 150u);
    // Name and latest bytes of every live file, in name order, so entry i belongs to file i.
    const auto contents = project.latestContents();
    ASSERT_EQ(contents.size(), 150u);
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added[i].name(), names[i]);
        EXPECT_EQ(contents[i].first, names[i]);
        EXPECT_EQ(contents[i].second, bytes[i]);
        const auto versions = added[i].versions();
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0].content(), bytes[i]);
        EXPECT_EQ(versions[0].comment(), "");
        EXPECT_EQ(versions[0].userName(), "Anna");
    }
    // The project's history: one record per file, in order, numbered without gaps.
    const auto history = project.versions();
    // At least the 150 adds plus the earlier add and deletion of "F077.SP".
    ASSERT_GE(history.size(), 151u);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(history[149 - i].action(), "Added " + names[i]);
    for (std::size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(history[i].versionNumber(), static_cast<int>(history.size() - i));
    QString report;
    EXPECT_TRUE(s.admin.integrityCheck(&report)) << report.toStdString();
}

// Contents added with a working folder: the names checked across several
// statements, each working file as get() writes it (bytes and mode), a stale
// copy replaced, nothing else left in the folder; writes
// under a held checkpoint are committed like any other.
TEST_P(VersionStoreTest, ContentsAddedWithAWorkingFolderAreWrittenAsGetWritesThem)
{
    // The working folder that addContents writes its files into.
    const QString folder = work + "w";
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<std::pair<QString, QByteArray>> files;
    // "c000.Sp" to "c449.Sp", with a mixed-case ending; content 7 is empty and the others carry CR
    // LF, NUL and a high byte.
    for (int i = 0; i < 450; ++i)
        files.emplace_back(QStringLiteral("c%1.Sp").arg(i, 3, 10, QChar(u'0')),
                           i == 7 ? QByteArray() : QByteArray("text\r\n\0\xe9 ", 9) + QByteArray::number(i));
    // "C377.SP" clashes ignoring case with "c377.Sp", which the first refused case depends on.
    Item taken = addFile("C377.SP", "live");
    const struct {
        const char* what;
        std::function<void(std::vector<std::pair<QString, QByteArray>>&)> change;
    } refused[] = {
        {"a live name in the last statement's names", [](auto&) {}},
        {"two names alike in different statements", [](auto& f) { f.emplace_back("C012.SP", "again"); }},
    };
    // Each refused add must leave the working folder empty: no working file is written before the
    // store accepts the names.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        auto some = files;
        r.change(some);
        // Deleting the live file leaves only the clash inside the list, "C012.SP" against
        // "c012.Sp"; it stays deleted afterwards.
        if (std::string(r.what).starts_with("two"))
            taken.setDeleted(true);
        EXPECT_EQ(errorOf([&] { project.addContents(some, "", folder); }), err::NameTaken);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
    }
    // Neither refused add left a live file.
    EXPECT_EQ(project.items(false).size(), 0u);

    // A stale, writable working copy of one of them.
    write(folder + "/c100.Sp", "stale");
    // Held twice and released twice below, across both adds; a third release follows.
    s.anna.holdCheckpoints(true);
    s.anna.holdCheckpoints(true);
    const auto first = s.anna.item(spec).addContents({files.begin(), files.begin() + 300}, "part", folder);
    s.anna.holdCheckpoints(false);
    // The second part's working files written on a thread, there once waited for.
    LocalFiles writing;
    // With LocalFiles the working files are written on a thread, so the folder is checked only
    // after wait returns.
    const auto second = s.anna.item(spec).addContents({files.begin() + 300, files.end()}, "part", folder, writing);
    writing.wait();
    s.anna.holdCheckpoints(false);
    s.anna.holdCheckpoints(false); // one release too many changes nothing
    ASSERT_EQ(first.size() + second.size(), files.size());

    QStringList names;
    for (const auto& [name, bytes] : files)
        names << name;
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    present.sort();
    // The folder holds exactly the 450 working files: the stale copy was replaced and nothing else
    // is left.
    EXPECT_EQ(present, names);
    const QString gets = work + "gets";
    ASSERT_TRUE(QDir().mkpath(gets));
    // Every 37th file, 13 in all, is fetched by bob through get to compare the file modes with.
    for (std::size_t i = 0; i < files.size(); i += 37)
        s.bob.item(spec + "/" + files[i].first).get(gets + "/" + files[i].first);
    for (std::size_t i = 0; i < files.size(); i += 37) {
        SCOPED_TRACE(files[i].first.toStdString());
        const QString path = folder + "/" + files[i].first;
        EXPECT_EQ(readFile(path), files[i].second);
        EXPECT_EQ(QFile::permissions(path), QFile::permissions(gets + "/" + files[i].first));
        EXPECT_TRUE(platform::isReadOnly(path));
    }
    // The stale writable copy now holds the stored bytes and is read-only.
    EXPECT_EQ(readFile(folder + "/c100.Sp"), files[100].second);
    EXPECT_TRUE(platform::isReadOnly(folder + "/c100.Sp"));

    // Another connection sees every file, with its history.
    EXPECT_EQ(s.bob.item(spec).items(false).size(), files.size());
    const auto history = s.bob.item(spec).versions();
    ASSERT_GE(history.size(), files.size());
    // The newest history entry is the last file of the second part.
    EXPECT_EQ(history[0].action(), "Added c449.Sp");
    QString report;
    EXPECT_TRUE(s.admin.integrityCheck(&report)) << report.toStdString();
}

// A working file that cannot be written (a folder holds its name) ends the add
// with its error after the store took every file: the files before it are
// written, none after it, nothing else is left and no descriptor stays open;
// a store that refuses the files leaves no working file either. Files written
// on a thread give that error when waited for.
TEST_P(VersionStoreTest, AWorkingFileThatCannotBeWrittenEndsTheAddInItsTurn)
{
    // Counts this process's open descriptors through /proc, to compare before and after the add.
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    };
    const struct {
        const char* what;
        int blocked; // the position whose name is a folder
        bool later;  // written on a thread
    } cases[] = {{"the first file", 0, false},    {"a file in the middle", 150, false}, {"the last file", 299, false},
                 {"the first file later", 0, true}, {"a file in the middle later", 150, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case text with underscores names both the subproject and its working folder.
        const QString name = QString::fromLatin1(c.what).replace(u' ', u'_');
        Item sub = s.admin.item(spec).newSubproject(name, "");
        const QString folder = work + name;
        std::vector<std::pair<QString, QByteArray>> files;
        for (int i = 0; i < 300; ++i)
            files.emplace_back(QStringLiteral("b%1.sp").arg(i, 3, 10, QChar(u'0')), QByteArray::number(i) + " text");
        // A folder with the blocked file's name makes writing that working file fail.
        ASSERT_TRUE(QDir().mkpath(folder + "/" + files[std::size_t(c.blocked)].first));
        const auto before = openDescriptors();

        // The last name is first added alone, with its working file in work, so the full list
        // below clashes with it.
        Item taken = s.anna.item(spec + "/" + name).addContents({files.back()}, "", work).front();
        auto refused = files;
        EXPECT_EQ(errorOf([&] { s.anna.item(spec + "/" + name).addContents(refused, "", folder); }), err::NameTaken);
        // The refused add wrote no working file; the Files filter leaves out the blocking folder.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        // Deleting it frees the name for the real add.
        taken.setDeleted(true);

        if (c.later) {
            LocalFiles writing;
            // With a thread the add itself succeeds and the write error comes from wait.
            EXPECT_EQ(errorOf([&] { s.anna.item(spec + "/" + name).addContents(files, "", folder, writing); }), 0u);
            EXPECT_EQ(errorOf([&] { writing.wait(); }), err::LocalFile);
        } else {
            EXPECT_EQ(errorOf([&] { s.anna.item(spec + "/" + name).addContents(files, "", folder); }), err::LocalFile);
        }
        // The store took all 300 files despite the local failure.
        EXPECT_EQ(sub.items(false).size(), files.size());
        QStringList written;
        for (int i = 0; i < c.blocked; ++i)
            written << files[std::size_t(i)].first;
        // Exactly the files before the blocked one were written, in name order.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), written);
        for (int i = 0; i < c.blocked; i += 37)
            EXPECT_EQ(readFile(folder + "/" + files[std::size_t(i)].first), files[std::size_t(i)].second);
        // No descriptor opened during the add stays open.
        EXPECT_EQ(openDescriptors(), before);
    }
}

// More names than one statement takes; the latest bytes of live files only.
TEST_P(VersionStoreTest, LatestContentsOfNamedFilesIgnoreCaseAndSkipWhatIsNoLiveFile)
{
    // Names "p0.sp" to "p449.sp", without padding, each holding its number as text.
    QStringList paths;
    for (int i = 0; i < 450; ++i) {
        paths << work + QStringLiteral("p%1.sp").arg(i);
        write(paths.back(), QByteArray::number(i));
    }
    s.anna.item(spec).add(paths, QString());
    Item changed = s.anna.item(spec + "/p7.sp");
    changed.checkOut("", work + "p7.sp");
    write(work + "p7.sp", "seven, changed");
    changed.checkIn("", work + "p7.sp");
    s.anna.item(spec + "/p8.sp").setDeleted(true);
    project.newSubproject("sub", "");

    // The live files among these are "p7.sp", "p9.sp", "p449.sp" and the 400 from "p10.sp" to
    // "p409.sp", 403 in all; the deleted file, the missing name and the subproject are skipped.
    QStringList asked{"P7.SP", "p8.sp", "p9.sp", "missing.sp", "sub", "p449.sp"};
    for (int i = 10; i < 410; ++i)
        asked << QStringLiteral("p%1.sp").arg(i);
    const auto contents = s.anna.item(spec).latestContents(asked);
    std::map<QString, QByteArray> got(contents.begin(), contents.end());
    EXPECT_EQ(got.size(), 403u);
    // Keys are the stored names, so asking for "P7.SP" gives "p7.sp" with its checked-in bytes.
    EXPECT_EQ(got["p7.sp"], "seven, changed"); // by the stored name
    EXPECT_EQ(got.count("p8.sp"), 0u);
    EXPECT_EQ(got.count("sub"), 0u);
    EXPECT_EQ(got["p9.sp"], "9");
    EXPECT_EQ(got["p409.sp"], "409");
    EXPECT_EQ(got["p449.sp"], "449");
    // "p410.sp" exists but was not asked for.
    EXPECT_EQ(got.count("p410.sp"), 0u);
    EXPECT_TRUE(s.anna.item(spec).latestContents(QStringList()).empty());

    // Listed by an ending first: the same files, whatever the ending's case
    // and whether the names, or no file at all, end with it.
    for (const QString suffix : {".sp", ".SP", "9.sp", ".desc", ""}) {
        const auto listed = s.anna.item(spec).latestContents(asked, suffix);
        EXPECT_EQ((std::map<QString, QByteArray>(listed.begin(), listed.end())), got) << qPrintable(suffix);
        EXPECT_TRUE(s.anna.item(spec).latestContents(QStringList(), suffix).empty());
    }
    // No file ends with ".desc", so names that do give nothing.
    EXPECT_TRUE(s.anna.item(spec).latestContents({"p1.sp.desc", "P2.SP.DESC"}, ".desc").empty());
}

// The parameter becomes the suffix after "/" in each test name, which SetUp strips to name the
// project.
INSTANTIATE_TEST_SUITE_P(Backends, VersionStoreTest, ::testing::Values(Kind::File, Kind::Server),
                         [](const ::testing::TestParamInfo<Kind>& p) {
                             return std::string(p.param == Kind::File ? "File" : "Server");
                         });

TEST(VersionStoreFiles, TheStoreFolderAndItsFilesAreForTheirOwnerOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("private");
    // A fresh folder of its own, outside the shared stores.
    Database::create(folder, "secret");
    Database db;
    db.open(folder + "/srcsafe.ini", Database::adminName(), "secret");
    db.addUser("ann", "Ann#pw1");
    // The Qt bits for the current user are masked out; of the rest, only the owner's read, write
    // and execute may remain.
    EXPECT_EQ(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // At least two files must be there for the loop below to check anything.
    EXPECT_GE(files.size(), 2);
    // No file may grant read or write to group or others.
    for (const QString& f : files)
        EXPECT_EQ(QFile::permissions(QDir(folder).filePath(f)) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                                                   | QFile::WriteOther),
                  QFile::Permissions())
            << f.toStdString();
}
