/*
 * Tests the numbered project store under the options key, where each saved project is a sub-key
 * named by its sequence number and holding thirteen values. The tests check numbering, password
 * protection, renumbering on open and remove, name clashes, the start-up default, the recent list,
 * and files that are damaged or cannot be read. The fixture builds projects whose fields all carry
 * the project's name, so after a move the values show which project landed where. Helpers read the
 * file back directly, as sub-keys, value names and the listed projects in number order.
 */
#include "DatabaseFixture.h"

#include "core/Registry.h"
#include "core/TAVROProject.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "platform/protect/Protect.h"

#include <QDir>
#include <QFile>

namespace {

// Sub-key path of project n, made of the options key, a backslash and the number.
QString projectKey(int n)
{
    return kOptionsKey + "\\" + QString::number(n);
}

class ProjectStore : public DatabaseFixture {
protected:
    // A project as the wizard makes it: not stored yet.
    static std::shared_ptr<TAVROProject> project(const QString& name)
    {
        // Sequence -1 marks the project as unsaved, so SaveProject gives it the next number.
        auto p = std::make_shared<TAVROProject>();
        p->setName(name);
        p->setSequence(-1);
        p->SQL()->setServer("srv-" + name);
        p->SQL()->setDatabase("db-" + name);
        p->SQL()->setUserName("user-" + name);
        p->VSS()->setIniFile("/stores/" + name + "/srcsafe.ini");
        p->VSS()->setUserName("vss-" + name);
        p->VSS()->setProject("$/" + name + "/");
        p->VSS()->setGeneralWorkingFolder("/work/" + name);
        return p;
    }

    void storeProjects(const QStringList& names)
    {
        for (const QString& name : names)
            db.SaveProject(*project(name));
    }

    // Names in number order as "1 A, 2 B".
    QString listed() const
    {
        QStringList out;
        // This shows only the projects FindAllProjects accepts, with their own numbers, not every
        // sub-key in the file.
        const auto projects = db.FindAllProjects();
        for (const auto& p : *projects)
            out << QString::number(p->Sequence()) + " " + p->Name();
        return out.join(", ");
    }

    // A missing options key gives an empty list instead of failing, so an empty store has no
    // sub-keys.
    QStringList subKeys() const { return file.subKeys(kOptionsKey).value_or(QStringList{}); }

    QStringList valueNames(const QString& key) const
    {
        QStringList names;
        // Names in the order the file holds them; the first test compares that order against a
        // fixed list.
        for (const registry::Value& v : file.values(key).value_or(QList<registry::Value>{}))
            names << v.name;
        return names;
    }

    void writeRegistry(const QByteArray& text)
    {
        // Creates the parent folder first, since the file may not exist yet. The bytes are written
        // raw, so tests can plant damaged content.
        QDir().mkpath(QFileInfo(file.path()).path());
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

TEST_F(ProjectStore, NewProjectsAreNumberedAndStoredAsThirteenValues)
{
    auto first = project("Sales");
    // Windows authentication is on, which changes what is stored as the user name.
    first->SQL()->setUseWinNTAuth(true);
    db.SaveProject(*first);
    // The -1 was replaced by 1, the first free number.
    EXPECT_EQ(first->Sequence(), 1);

    EXPECT_EQ(valueNames(projectKey(1)),
              QStringList({"PrjName", "LastServer", "LastDatabase", "SQLUseWinAuth", "LastUserName", "Password",
                           "SavePassword", "VSSFile", "VSSUser", "VSSPassword", "VSSProject", "VSSSavePassword",
                           "PathInit"}));
    // Under Windows authentication the user name is stored as a fixed marker. Both passwords are
    // empty with flags 0, since nothing asked to store them, and PathInit gains a trailing slash.
    const std::pair<const char*, QString> golden[] = {
        {"PrjName", "Sales"},
        {"LastServer", "srv-Sales"},
        {"LastDatabase", "db-Sales"},
        {"SQLUseWinAuth", "1"},
        {"LastUserName", "(Windows authentication)"},
        {"Password", ""},
        {"SavePassword", "0"},
        {"VSSFile", "/stores/Sales/srcsafe.ini"},
        {"VSSUser", "vss-Sales"},
        {"VSSPassword", ""},
        {"VSSProject", "$/Sales/"},
        {"VSSSavePassword", "0"},
        {"PathInit", "/work/Sales/"},
    };
    for (const auto& [name, text] : golden)
        EXPECT_EQ(stored(projectKey(1), name), text) << name;

    // A fresh record that nobody numbered is new too, never sub-key "0".
    auto second = std::make_shared<TAVROProject>();
    second->setName("Stock");
    db.SaveProject(*second);
    // It takes 2, the number after the highest one in use.
    EXPECT_EQ(second->Sequence(), 2);
    EXPECT_EQ(subKeys(), QStringList({"1", "2"}));
    EXPECT_EQ(db.GetRegistryProjectCount(), 2);

    // Read back as stored; the Windows user name stays the stored text.
    const auto read = db.FindProjectByID(1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Name(), "Sales");
    EXPECT_EQ(read->Sequence(), 1);
    EXPECT_FALSE(read->Default());
    EXPECT_TRUE(read->SQL()->UseWinNTAuth());
    EXPECT_EQ(read->SQL()->Server(), "srv-Sales");
    EXPECT_EQ(read->SQL()->Database(), "db-Sales");
    // Authentication is turned off after reading, which shows the marker is the stored user name
    // itself and not a value worked out from the flag.
    read->SQL()->setUseWinNTAuth(false);
    EXPECT_EQ(read->SQL()->UserName(), "(Windows authentication)");
    EXPECT_EQ(read->VSS()->IniFile(), "/stores/Sales/srcsafe.ini");
    EXPECT_EQ(read->VSS()->UserName(), "vss-Sales");
    EXPECT_EQ(read->VSS()->Project(), "$/Sales/");
    EXPECT_EQ(read->VSS()->GeneralWorkingFolder(), "/work/Sales/");
    // With no sub-key 3 there is no project, and the result is empty.
    EXPECT_FALSE(db.FindProjectByID(3));
}

TEST_F(ProjectStore, PasswordsAreStoredOnlyProtectedAndOnlyWhenAskedFor)
{
    auto p = project("Sales");
    // Only the SQL password is flagged for storing; the VSS one is set but not flagged.
    p->SQL()->setPassword("sql secret");
    p->SQL()->setStorePassword(true);
    p->VSS()->setPassword("vss secret");
    p->VSS()->setStorePassword(false);
    db.SaveProject(*p);

    // The stored text must not contain the secret, and protect::unprotectText with the default key
    // must give the secret back.
    const QString sealed = stored(projectKey(1), "Password");
    EXPECT_FALSE(sealed.isEmpty());
    EXPECT_FALSE(sealed.contains("secret"));
    EXPECT_EQ(protect::unprotectText(sealed), "sql secret");
    EXPECT_EQ(stored(projectKey(1), "SavePassword"), "1");
    // The unflagged VSS password leaves empty text and flag 0, even though one was set.
    EXPECT_EQ(stored(projectKey(1), "VSSPassword"), "");
    EXPECT_EQ(stored(projectKey(1), "VSSSavePassword"), "0");

    auto read = db.FindProjectByID(1);
    EXPECT_EQ(read->SQL()->Password(), "sql secret");
    EXPECT_TRUE(read->SQL()->StorePassword());
    EXPECT_EQ(read->VSS()->Password(), "");

    // A password left in the clear by hand is used as it is, and sealed at the next save.
    Registry().WriteValue(Registry::HKEY_CURRENT_USER, projectKey(1), "VSSPassword", "plain");
    Registry().WriteValue(Registry::HKEY_CURRENT_USER, projectKey(1), "VSSSavePassword", "1");
    read = db.FindProjectByID(1);
    EXPECT_EQ(read->VSS()->Password(), "plain");
    // Saving the read record writes the password through protection, because its flag is now 1.
    db.SaveProject(*read);
    EXPECT_NE(stored(projectKey(1), "VSSPassword"), "plain");
    EXPECT_EQ(protect::unprotectText(stored(projectKey(1), "VSSPassword")), "plain");

    // Without its flag a stored password is not read at all.
    Registry().WriteValue(Registry::HKEY_CURRENT_USER, projectKey(1), "SavePassword", "0");
    // With SavePassword 0, the sealed text still in the file is ignored.
    EXPECT_EQ(db.FindProjectByID(1)->SQL()->Password(), "");
}

// With a key that cannot seal, the password is not stored rather than stored in the clear.
TEST_F(ProjectStore, PasswordThatCannotBeProtectedIsNotStored)
{
    // Creates the folder for the default key path, then plants a short key file there that cannot
    // be used to seal.
    QDir().mkpath(dir.filePath("data/Kolmstead"));
    QFile key(protect::defaultKeyPath());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("short");
    key.close();
    key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto p = project("Sales");
    p->SQL()->setPassword("sql secret");
    p->SQL()->setStorePassword(true);
    db.SaveProject(*p);
    // The password is dropped but its flag stays 1, so reading back gives an empty password.
    EXPECT_EQ(stored(projectKey(1), "Password"), "");
    EXPECT_EQ(stored(projectKey(1), "SavePassword"), "1");
    EXPECT_EQ(db.FindProjectByID(1)->SQL()->Password(), "");
}

TEST_F(ProjectStore, OpeningAndRemovingKeepTheNumbersWithoutGaps)
{
    // Moving n to the top shifts 1 to n-1 down by one and leaves higher numbers alone: moving 2 in
    // A, B, C gives B, A, C. Removing n moves every higher project down by one, so no gap remains.
    // A number that is not stored, or a record with sequence -1, changes nothing.
    const struct {
        const char* name;
        QStringList before;
        std::function<void(TAVRODatabase&)> change;
        QString after;
        QStringList keys;
    } cases[] = {
        {"open the third", {"A", "B", "C"}, [](TAVRODatabase& d) { d.MoveProjectToTop(3); },
         "1 C, 2 A, 3 B", {"1", "2", "3"}},
        {"open the second", {"A", "B", "C"}, [](TAVRODatabase& d) { d.MoveProjectToTop(2); },
         "1 B, 2 A, 3 C", {"1", "2", "3"}},
        {"open the first", {"A", "B", "C"}, [](TAVRODatabase& d) { d.MoveProjectToTop(1); },
         "1 A, 2 B, 3 C", {"1", "2", "3"}},
        {"open one not stored", {"A", "B"}, [](TAVRODatabase& d) { d.MoveProjectToTop(5); },
         "1 A, 2 B", {"1", "2"}},
        {"remove the middle", {"A", "B", "C"}, [](TAVRODatabase& d) { d.RemoveProject(*d.FindProjectByID(2)); },
         "1 A, 2 C", {"1", "2"}},
        {"remove the last", {"A", "B", "C"}, [](TAVRODatabase& d) { d.RemoveProject(*d.FindProjectByID(3)); },
         "1 A, 2 B", {"1", "2"}},
        {"remove the first", {"A", "B", "C"}, [](TAVRODatabase& d) { d.RemoveProject(*d.FindProjectByID(1)); },
         "1 B, 2 C", {"1", "2"}},
        {"remove the only one", {"A"}, [](TAVRODatabase& d) { d.RemoveProject(*d.FindProjectByID(1)); }, "", {}},
        {"remove a record never stored", {"A", "B"},
         [](TAVRODatabase& d) {
             TAVROProject p;
             p.setSequence(-1);
             d.RemoveProject(p);
         },
         "1 A, 2 B", {"1", "2"}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty file.
        QFile::remove(file.path());
        storeProjects(c.before);
        c.change(db);
        EXPECT_EQ(listed(), c.after) << c.name;
        EXPECT_EQ(subKeys(), c.keys) << c.name;
    }

    // Each moved project keeps its own values.
    QFile::remove(file.path());
    storeProjects({"A", "B", "C"});
    db.MoveProjectToTop(3);
    // After 3 moves to the top, key 1 holds C's server and key 3 holds B's folder, so whole sets
    // of values moved, not just the names.
    EXPECT_EQ(stored(projectKey(1), "LastServer"), "srv-C");
    EXPECT_EQ(stored(projectKey(3), "PathInit"), "/work/B/");
}

// A password that cannot be unprotected here (sealed with another key) must
// survive renumbering byte for byte, and so must every sound one.
TEST_F(ProjectStore, RenumberingMovesStoredPasswordsUnchanged)
{
    storeProjects({"A", "B"});
    auto c = project("C");
    c->SQL()->setPassword("c-sql");
    c->SQL()->setStorePassword(true);
    db.SaveProject(*c);
    // A password sealed with a different key file, which the default key cannot open, is given to
    // project A.
    const QString foreign = *protect::protectText("lost", dir.filePath("other.key"));
    Registry().WriteValue(Registry::HKEY_CURRENT_USER, projectKey(1), "Password", foreign);
    Registry().WriteValue(Registry::HKEY_CURRENT_USER, projectKey(1), "SavePassword", "1");
    const QString sealedC = stored(projectKey(3), "Password");

    // Moving C to the top must copy the stored texts as they are. C's sealed text lands at 1
    // unchanged, and A's foreign one lands at 2 and still opens with its own key.
    db.MoveProjectToTop(3);
    EXPECT_EQ(listed(), "1 C, 2 A, 3 B");
    EXPECT_EQ(stored(projectKey(1), "Password"), sealedC);
    EXPECT_EQ(stored(projectKey(2), "Password"), foreign);
    EXPECT_EQ(protect::unprotectText(stored(projectKey(2), "Password"), dir.filePath("other.key")), "lost");

    // Removing C moves A back to 1 with its foreign password and its flag.
    db.RemoveProject(*db.FindProjectByID(1));
    EXPECT_EQ(listed(), "1 A, 2 B");
    EXPECT_EQ(stored(projectKey(1), "Password"), foreign);
    EXPECT_EQ(stored(projectKey(1), "SavePassword"), "1");
}

TEST_F(ProjectStore, NameClashesIgnoreCaseButNotTheProjectBeingRenamed)
{
    storeProjects({"Sales", "Stock"});
    const struct {
        QString newName, oldName;
        bool exists;
    } cases[] = {
        {"Sales", "Sales", false}, {"sales", "Stock", true}, {"SALES", "Sales", false},
        {"Stock", "Sales", true},  {"Other", "Sales", false}, {"sales", "", true},
        {"Other", "", false},
    };
    // The check ignores case and skips the project whose current name is given, also ignoring
    // case: SALES from Sales is no clash, but sales from Stock is. An empty old name is checked
    // against every project.
    for (const auto& c : cases)
        EXPECT_EQ(db.ProjectNameExists(c.newName, c.oldName), c.exists)
            << c.newName.toStdString() << " from " << c.oldName.toStdString();

    // The browser's rename: checked, then stored under the same number.
    const auto sales = db.FindProjectByID(1);
    ASSERT_FALSE(db.ProjectNameExists("SALES", sales->Name()));
    sales->setName("SALES");
    // Saving under the existing sequence rewrites key 1 in place instead of adding a project.
    db.SaveProject(*sales);
    EXPECT_EQ(listed(), "1 SALES, 2 Stock");
}

TEST_F(ProjectStore, DefaultProjectIsTheNumberStartUpOpens)
{
    storeProjects({"A", "B"});
    const struct {
        const char* text;
        QString name;
    } cases[] = {
        {nullptr, ""}, {"0", ""}, {"-1", ""}, {"abc", ""}, {"9", ""}, {"1", "A"}, {"2", "B"},
        {"99999999999", ""},
    };
    // The cases run in turn on one store, each overwriting ProjectToOpen; the first writes
    // nothing, so the value is missing. Only a text naming a stored number picks a project: 0, -1,
    // letters, 9 and an overlong number give none.
    for (const auto& c : cases) {
        if (c.text)
            Registry().WriteValue(Registry::HKEY_CURRENT_USER, kOptionsKey, "ProjectToOpen", c.text);
        const auto p = db.GetDefaultProject();
        EXPECT_EQ(p ? p->Name() : QString(), c.name) << (c.text ? c.text : "missing");
        if (p) {
            // The returned record carries the default flag.
            EXPECT_TRUE(p->Default());
        }
    }
    // setOpenMostRecent writes the same ProjectToOpen value, whose text 1 the options tests read
    // as true; here that picks project 1.
    db.setOpenMostRecent(true);
    EXPECT_EQ(db.GetDefaultProject()->Sequence(), 1);
}

TEST_F(ProjectStore, MostRecentAreTheFirstFourNames)
{
    // Even an empty store gives one empty entry at the head of the list.
    EXPECT_EQ(db.GetMostRecentProject(), QStringList({""}));
    storeProjects({"A", "B", "C", "D", "E", "F"});
    // Six projects are stored, but only the first four names follow the empty entry.
    EXPECT_EQ(db.GetMostRecentProject(), QStringList({"", "A", "B", "C", "D"}));
    EXPECT_EQ(db.FindAllProjects(true, false)->Count(), 0);
}

// A file written by hand: damaged, missing and out-of-range values, stray keys
// and a name twice. The options fall back, the sound projects are listed, and
// renumbering leaves the strays alone.
TEST_F(ProjectStore, HandWrittenRegistryGivesDefaultsAndTheSoundProjects)
{
    // Keys 0, 07, 2.5 and abc are not plain project numbers, and the key nested under abc is no
    // project. Key 2 has no name, and key 4 repeats Sales in other letters. The options hold a
    // word, an overlong number, a byte value and a negative width.
    writeRegistry("tavro-registry 1\n"
                  "key \"Software\"\n"
                  "  key \"Kolmstead\"\n"
                  "    value \"WinHeight\" 1 text \"tall\"\n"
                  "    value \"WinWidth\" 1 text \"99999999999999\"\n"
                  "    value \"WinState\" 4 bytes 02 00 00 00\n"
                  "    value \"DatabaseListWidth\" 1 text \"-3\"\n"
                  "    value \"ProjectToOpen\" 1 text \"2\"\n"
                  "    key \"0\"\n"
                  "      value \"PrjName\" 1 text \"Zero\"\n"
                  "    key \"07\"\n"
                  "      value \"PrjName\" 1 text \"Padded\"\n"
                  "    key \"1\"\n"
                  "      value \"PrjName\" 1 text \"Sales\"\n"
                  "      value \"SavePassword\" 1 text \"1\"\n"
                  "      value \"Password\" 3 bytes 00 FF\n"
                  "    key \"2\"\n"
                  "      value \"LastServer\" 1 text \"nameless\"\n"
                  "    key \"2.5\"\n"
                  "      value \"PrjName\" 1 text \"Half\"\n"
                  "    key \"3\"\n"
                  "      value \"PrjName\" 1 text \"Stock\"\n"
                  "      value \"VSSSavePassword\" 1 text \"1\"\n"
                  "      value \"VSSPassword\" 1 text \"bm61HXVoBMeeNU==\"\n"
                  "    key \"4\"\n"
                  "      value \"PrjName\" 1 text \"SALES\"\n"
                  "    key \"abc\"\n"
                  "      value \"PrjName\" 1 text \"Letters\"\n"
                  "      key \"1\"\n"
                  "        value \"PrjName\" 1 text \"Deeper\"\n");

    EXPECT_EQ(db.WindowHeight(), 8580);
    EXPECT_EQ(db.WindowWidth(), 10320);
    EXPECT_EQ(db.WindowState(), 0);
    EXPECT_EQ(db.DBTWidth(), 2865);
    EXPECT_TRUE(db.DBTVisible());
    EXPECT_FALSE(db.GetDefaultProject()); // key 2 holds no project

    // Only 1 and 3 are listed: 2 lacks a name and 4 clashes with Sales when case is ignored, yet
    // the count still reaches 4.
    EXPECT_EQ(listed(), "1 Sales, 3 Stock");
    EXPECT_EQ(db.GetRegistryProjectCount(), 4);
    EXPECT_EQ(db.GetMostRecentProject(), QStringList({"", "Sales", "Stock"}));
    const auto projects = db.FindAllProjects();
    EXPECT_EQ(projects->Item(1)->SQL()->Password(), "00 FF"); // bytes read as their hex text
    // An unsealed VSS password whose flag is set is used as its stored text.
    EXPECT_EQ(projects->Item(2)->VSS()->Password(), "bm61HXVoBMeeNU==");

    // A new project goes after the highest number.
    auto p = project("New");
    db.SaveProject(*p);
    // Key 4 is taken by the clashing name, so New gets 5 although only two projects were listed.
    EXPECT_EQ(p->Sequence(), 5);

    // Opening Stock (3) over the gap at 2: nothing is listed twice.
    db.MoveProjectToTop(3);
    // Keys 1 and 2 shift down. Sales goes to 2 in place of the nameless entry, which moves to 3
    // and stays unlisted; 4 still clashes and 5 is untouched.
    EXPECT_EQ(listed(), "1 Stock, 2 Sales, 5 New");
    // The byte password moved as its text.
    EXPECT_EQ(stored(projectKey(2), "Password"), "00 FF");
    db.RemoveProject(*db.FindProjectByID(1));
    // Removing 1 moves everything above it down: Sales to 1, the nameless entry to 2, the clashing
    // name to 3 and New to 4.
    EXPECT_EQ(listed(), "1 Sales, 4 New");
    // Sub-key 3 is still there because it now holds the clashing name; renumbering never touched
    // the other strays.
    for (const char* stray : {"0", "07", "2.5", "3", "abc"})
        EXPECT_TRUE(subKeys().contains(stray)) << stray;
}

TEST_F(ProjectStore, UnreadableRegistryFileListsNothingAndIsNotOverwritten)
{
    // Text the reader cannot parse as a registry file.
    writeRegistry("not a registry\n\x01\x02");
    EXPECT_EQ(db.WindowHeight(), 8580);
    EXPECT_EQ(listed(), "");
    EXPECT_FALSE(db.GetDefaultProject());
    EXPECT_FALSE(db.ProjectNameExists("A", "B"));
    // Neither the save nor the option write may replace a file that could not be read; its bytes
    // are compared after both.
    db.SaveProject(*project("A"));
    db.setWindowHeight(5000);
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a registry\n\x01\x02"));
}
