/*
 * Exercises TAVROVSS connection handling against the fixture's version store. On success
 * OpenConnection returns "" and stores the ini file, user and project; on failure it returns the
 * store's text and shows it in a "Connection Error" box unless the silent flag is set. Empty
 * arguments reuse the stored settings. Further tests cover the login prompt, TestConnection (which
 * leaves the object closed), the separator rule for the working folder, the refusals when no
 * working folder is set, and the texts for listing and creating projects.
 */
#include "core/vss/VssFixture.h"

#include "core/TAVROError.h"

using namespace vsstest;

namespace {

class TAVROVSSConnectionTest : public VssTest {};

} // namespace

TEST_F(TAVROVSSConnectionTest, FailedOpensReturnTheStoreTextAndShowItUnlessSilent)
{
    // Each case breaks one open argument: the password, the user, the ini path or the project.
    struct Case {
        QString ini, user, password, project;
        QString expected;
    } cases[] = {
        {s.ini, "anna", "wrong", storeProject, "Invalid password for user 'anna'"},
        {s.ini, "nobody", "x", storeProject, "User 'nobody' is not a user of this SourceSafe database"},
        {s.ini + ".missing", "anna", "a-pw", storeProject, "SourceSafe database '" + s.ini + ".missing' could not be opened"},
        {s.ini, "anna", "a-pw", storeProject + "/missing", "'" + storeProject + "/missing' was not found"},
    };
    for (const Case& c : cases) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(c.expected.toStdString() + (silent ? " silent" : ""));
            ui->boxes.clear();
            TAVROVSS vss;
            // Arguments: ini, user, password, project, working folder, the silent flag, and a last
            // flag that the prompt test shows skips the login prompt.
            EXPECT_EQ(vss.OpenConnection(c.ini, c.user, c.password, c.project, "/tmp/", silent, true), c.expected);
            EXPECT_FALSE(vss.ConnectionOpen());
            // An empty IniFile shows that a failed attempt did not replace the settings.
            EXPECT_EQ(vss.IniFile(), "") << "a failed open stores nothing";
            ASSERT_EQ(ui->boxes.size(), silent ? 0 : 1);
            if (!silent) {
                EXPECT_EQ(ui->boxes[0].title, "Connection Error");
                EXPECT_EQ(ui->boxes[0].text, c.expected);
                EXPECT_EQ(ui->boxes[0].icon, ui::Icon::Critical);
            }
        }
    }
    EXPECT_TRUE(ui->loginPrompts.isEmpty());
}

TEST_F(TAVROVSSConnectionTest, OpenStoresTheValuesUsedAndReopensFromThem)
{
    TAVROVSS vss;
    vss.setGeneralWorkingFolder(annaDir.path());
    ASSERT_EQ(vss.OpenConnection(s.ini, "anna", "a-pw", storeProject, "", true, false), "");
    EXPECT_TRUE(vss.ConnectionOpen());
    EXPECT_EQ(vss.IniFile(), s.ini);
    EXPECT_EQ(vss.UserName(), "anna");
    EXPECT_EQ(vss.Project(), storeProject);
    // The folder set before the open comes back with a trailing "/".
    EXPECT_EQ(vss.GeneralWorkingFolder(), annaDir.path() + "/");

    // All empty: the stored settings; a failed reopen leaves the object closed.
    ASSERT_EQ(vss.OpenConnection(), "");
    EXPECT_TRUE(vss.ConnectionOpen());
    // A bad password with the other fields empty reuses the stored ini, user and project; the
    // failure closes the connection, and Password still returns "a-pw", so the refused password is
    // not kept.
    EXPECT_NE(vss.OpenConnection("", "", "bad password", "", "", true), "");
    EXPECT_FALSE(vss.ConnectionOpen());
    EXPECT_EQ(vss.Password(), "a-pw");

    vss.CloseConnection();
    EXPECT_FALSE(vss.ConnectionOpen());
    EXPECT_EQ(vss.UserName(), "anna") << "closing keeps the settings";
}

TEST_F(TAVROVSSConnectionTest, LogInPromptOnlyWithoutAnyPassword)
{
    // Cancelled: the fixed text, a box unless silent, the prompt shows ini and user.
    {
        TAVROVSS vss;
        // No password, none stored and the prompt not skipped: the prompt appears, and cancelling
        // it gives this fixed text.
        EXPECT_EQ(vss.OpenConnection(s.ini, "anna", "", storeProject, "", false, false), "Password was not entered!");
        ASSERT_EQ(ui->loginPrompts.size(), 1);
        EXPECT_EQ(ui->loginPrompts[0].request.prompt, ui::LoginPrompt::VersionStore);
        EXPECT_EQ(ui->loginPrompts[0].request.iniFile, s.ini);
        EXPECT_EQ(ui->loginPrompts[0].userNameIn, "anna");
        ASSERT_EQ(ui->boxes.size(), 1);
        EXPECT_EQ(ui->boxes[0].title, "Connection Error");
        EXPECT_EQ(ui->boxes[0].text, "Password was not entered!");
        EXPECT_FALSE(vss.ConnectionOpen());
    }
    // Accepted: the prompt may change the user; afterwards no prompt again, even after closing.
    {
        ui->loginPrompts.clear();
        ui->answerLogin({true, "bob", "b-pw"});
        TAVROVSS vss;
        ASSERT_EQ(vss.OpenConnection(s.ini, "anna", "", storeProject, "", true, false), "");
        // The user taken from the accepted prompt replaces "anna" in the stored settings.
        EXPECT_EQ(vss.UserName(), "bob");
        EXPECT_EQ(ui->loginPrompts.size(), 1);
        vss.CloseConnection();
        vss.setPassword("");
        // All arguments are empty, so the stored user bob and the cleared password are sent; this
        // object has connected before, so no prompt appears and the store refuses.
        EXPECT_EQ(vss.OpenConnection("", "", "", "", "", true, false), "Invalid password for user 'bob'");
        EXPECT_EQ(ui->loginPrompts.size(), 1) << "no prompt once connected";
    }
    // A stored (empty) password and the ignore flag skip the prompt.
    {
        ui->loginPrompts.clear();
        TAVROVSS stored;
        stored.setStorePassword(true);
        // setStorePassword(true) makes the empty password count as stored, so the prompt is
        // skipped and the store refuses it.
        EXPECT_EQ(stored.OpenConnection(s.ini, "anna", "", storeProject, "", true, false), "Invalid password for user 'anna'");
        TAVROVSS ignoring;
        EXPECT_EQ(ignoring.OpenConnection(s.ini, "anna", "", storeProject, "", true, true), "Invalid password for user 'anna'");
        EXPECT_TRUE(ui->loginPrompts.isEmpty());
    }
}

TEST_F(TAVROVSSConnectionTest, TestConnectionChecksLogInAndOptionallyTheProject)
{
    TAVROVSS vss;
    EXPECT_EQ(vss.TestConnection(s.ini, "anna", "a-pw", ""), "");
    EXPECT_EQ(vss.TestConnection(s.ini, "anna", "a-pw", storeProject), "");
    // The project path is rebuilt with backslashes and a trailing backslash, and it is accepted
    // like the plain form.
    EXPECT_EQ(vss.TestConnection(s.ini, "anna", "a-pw", "$\\" + storeProject.mid(2) + "\\"), "");
    EXPECT_EQ(vss.TestConnection(s.ini, "anna", "a-pw", "$/nope"), "'$/nope' was not found");
    EXPECT_EQ(vss.TestConnection(s.ini, "anna", "x", ""), "Invalid password for user 'anna'");
    // TestConnection shows no box even when it fails, and it never leaves the object open.
    EXPECT_FALSE(vss.ConnectionOpen());
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(TAVROVSSConnectionTest, WorkingFolderSetterEndsWithOneSeparator)
{
    // Exactly one "/" is appended when it is missing, and relative folders are handled the same
    // way.
    const std::pair<QString, QString> cases[] = {{"/w", "/w/"}, {"/w/", "/w/"}, {"w", "w/"}};
    for (const auto& [in, out] : cases) {
        TAVROVSS vss;
        vss.setGeneralWorkingFolder(in);
        EXPECT_EQ(vss.GeneralWorkingFolder(), out) << in.toStdString();
        // GetItemFileName is the working folder plus the item name.
        EXPECT_EQ(vss.GetItemFileName("1.sp"), out + "1.sp");
    }

    // A folder given to the open gets its separator as well.
    TAVROVSS vss;
    ASSERT_EQ(vss.OpenConnection(s.ini, "anna", "a-pw", storeProject, annaDir.path(), true, false), "");
    EXPECT_EQ(vss.GetItemFileName("1.sp"), annaDir.path() + "/1.sp");
}

TEST_F(TAVROVSSConnectionTest, WithoutAWorkingFolderNoWorkingFileIsWritten)
{
    addFile("1.sp", "CREATE PROCEDURE p AS SELECT 1");
    const QString before = QDir::currentPath();
    QTemporaryDir cwd;
    // The current folder moves to an empty temporary one, so any working file written to a
    // relative path would show up there.
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));

    TAVROVSS vss;
    vss.setGeneralWorkingFolder("");
    EXPECT_EQ(vss.GeneralWorkingFolder(), "");
    ASSERT_EQ(vss.OpenConnection(s.ini, "anna", "a-pw", storeProject, "", true, true), "");
    EXPECT_EQ(vss.GeneralWorkingFolder(), "") << "an empty working folder stays empty";
    // With no folder, GetItemFileName raises rather than returning a bare name that would resolve
    // against the current folder.
    EXPECT_THROW(vss.GetItemFileName("1.sp"), TAVROError);

    // Each operation that needs a working file refuses with a box; the store is unchanged.
    ui->boxes.clear();
    EXPECT_EQ(vss.ItemContent("1.sp"), "");
    EXPECT_EQ(vss.ItemContentForVersion("1.sp", 1), "");
    EXPECT_FALSE(vss.AddItem("2.sp", "x"));
    EXPECT_FALSE(vss.CheckOut("1.sp"));
    EXPECT_FALSE(vss.GetLatestVersion("1.sp"));
    // Each of the five calls shows one box of its own.
    ASSERT_EQ(ui->boxes.size(), 5);
    for (const ui::MessageBox& b : ui->boxes)
        EXPECT_TRUE(b.text.contains("No working folder is set")) << b.text.toStdString();
    EXPECT_FALSE(vss.ItemExists("2.sp"));
    // CheckOut is refused before it reaches the store, so the item is still not checked out.
    EXPECT_EQ(storeItem("1.sp").checkoutState(), versionstore::CheckoutState::NotCheckedOut);

    const QStringList left = QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The current folder is restored before the result is checked, so a failure does not leave the
    // process in a temporary folder about to be removed.
    QDir::setCurrent(before);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    // An empty folder followed by "/" would give this root path, so nothing may be written there
    // either.
    EXPECT_FALSE(QFile::exists("/1.sp"));
}

TEST_F(TAVROVSSConnectionTest, SubFoldersListLiveProjectsOnly)
{
    versionstore::Item root = s.admin.item(storeProject);
    root.newSubproject("b", "");
    root.newSubproject("A", "");
    root.newSubproject("c", "");
    anna().AddItem("file.sp", "x", true);
    s.admin.item(storeProject + "/A").newSubproject("deeper", "");

    // The first entry is always "", followed by the direct subprojects in the order A, b, c; files
    // and deeper levels are left out.
    EXPECT_EQ(anna().GetProjectSubFolders(storeProject), (QStringList{"", "A", "b", "c"}));
    EXPECT_EQ(anna().GetProjectSubFolders("$\\" + storeProject.mid(2) + "\\A\\"), (QStringList{"", "deeper"}));
    // A project with no subprojects still gives [""].
    EXPECT_EQ(anna().GetProjectSubFolders(storeProject + "/A/deeper"), QStringList{""});

    try {
        anna().GetProjectSubFolders(storeProject + "/missing");
        ADD_FAILURE() << "a missing project raises";
    } catch (const TAVROError& e) {
        // The store's NotFound number is passed through, and the source is "SourceSafe".
        EXPECT_EQ(e.number(), long(versionstore::err::NotFound));
        EXPECT_EQ(e.source(), "SourceSafe");
    }
    TAVROVSS closed;
    EXPECT_THROW(closed.GetProjectSubFolders("$/"), TAVROError);
}

TEST_F(TAVROVSSConnectionTest, CreateNewProjectTexts)
{
    const QString parent = "$\\" + storeProject.mid(2) + "\\";
    struct Case {
        QString parent, name, expected;
    } cases[] = {
        {parent, "New", ""},
        {parent, "NEW", "The Project '" + parent + "NEW' already exists!"},
        {parent, "a/b", "The Project 'a/b' could not be added (Problem with the name structure)!"},
        {parent, "..", "The Project '..' could not be added (Problem with the name structure)!"},
        {parent, "a:b", "The New Project Name 'a:b' is invalid!"},
        {parent, " ", "The New Project Name ' ' is invalid!"},
        {parent + "missing\\", "x", "'" + parent + "missing\\' was not found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anna().CreateNewProject(c.parent, c.name), c.expected) << c.name.toStdString();
    // Of all the cases, only "New" was created.
    EXPECT_EQ(anna().GetProjectSubFolders(storeProject), (QStringList{"", "New"}));
    EXPECT_TRUE(ui->boxes.isEmpty());

    TAVROVSS closed;
    // A closed connection gives a text here, whereas GetProjectSubFolders raises.
    EXPECT_EQ(closed.CreateNewProject("$/", "x"), "The SourceSafe database is not open");
}
