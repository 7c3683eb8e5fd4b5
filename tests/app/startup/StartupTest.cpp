/*
 * Runs the program's start-up end to end. The entry routine shows a splash window whose steps set
 * up the database and projects, check the system, find the most recent project and connect to SQL
 * and the version store. The run ends with that project open in the main window or with the
 * project browser taking over. One embedded server and one version store are built for the whole
 * suite. Each test builds a Profile that points the settings and data folders at its own directory
 * and scripts boxes and the main window. runStartup injects a status-recording Pause hook and a
 * probe into the splash, then spins an event loop until the splash is destroyed.
 */
#include "ModalDriver.h"
#include "ScratchHelpFile.h"
#include "app/project/ModalScript.h"

#include "app/startup/frmInitialize.h"
#include "app/startup/frmProjectBrowser.h"
#include "app/startup/frmProjectDetails.h"
#include "app/startup/modStatup.h"
#include "core/HelpIntegration.h"
#include "core/TAVROProject.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "database/RecordingMainWindow.h"
#include "database/TAVRODatabase.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Server.h"
#include "platform/help/ScriptedHelpViewer.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/ui/qt/Twips.h"
#include "platform/versionstore/VersionStore.h"
#include "support/QtPrinters.h"
#include "support/Unwritable.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Status texts in the order the splash shows them; runStartup records the label text at each
// pause.
const QString kDatabaseStep = QStringLiteral("Initializing Drevix Database ...");
const QString kProjectsStep = QStringLiteral("Initializing Drevix Projects ...");
const QString kCheckStep = QStringLiteral("Checking System Requirements ...");
const QString kMostRecentStep = QStringLiteral("Finding Most Recent Drevix Project ...");
const QString kSqlStep = QStringLiteral("Opening Most Recent Project - Connecting to SQL ...");
const QString kVssStep = QStringLiteral("Opening Most Recent Project - Connecting to VSS ...");
const QString kOpenStep = QStringLiteral("Opening Most Recent Project ...");
const QString kFindAllStep = QStringLiteral("Finding Drevix Projects ...");
const QString kBrowserStep = QStringLiteral("Initializing Project Browser ...");

// Every run that gets past the system check shows these four first. Runs that end in the browser
// then add kBrowserSteps.
const QStringList kFirstSteps{kDatabaseStep, kProjectsStep, kCheckStep, kMostRecentStep};
const QStringList kBrowserSteps{kFindAllStep, kBrowserStep};

// Default probe: every component counts as present, so the system check opens no window.
bool acceptAll(const QString&) { return true; }

QStringList titles(const QList<ui::MessageBox>& boxes)
{
    QStringList out;
    for (const ui::MessageBox& b : boxes)
        out << b.title;
    return out;
}

// Only a visible browser counts; any hidden one is skipped.
frmProjectBrowser* findBrowser()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<frmProjectBrowser*>(w); b && b->isVisible())
            return b;
    return nullptr;
}

// Unlike findBrowser this ignores visibility, since runStartup looks for the splash right after
// Main.
frmInitialize* findSplash()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmInitialize*>(w))
            return s;
    return nullptr;
}

} // namespace

// One embedded server with the database Shop and one version store with the
// project $/Shop for the whole program; each run gets its own registry file
// and data folder, boxes, main window and help.
class Startup : public ::testing::Test {
protected:
    // Runs once for the suite: a server holding the database Shop, and a version store with user
    // anna and the subproject Shop under the root. iniFile() points into the store folder created
    // here. Later tests reach the server by its folder through the embedded factory.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(serverFolder());
        server.init("Sa#Secret1");
        server.createDatabase("Shop");
        versionstore::Database::create(s_dir->filePath("store"), "secret");
        versionstore::Database admin;
        admin.open(iniFile(), "Admin", "secret");
        admin.addUser("anna", "a-pw");
        admin.item("$/").newSubproject("Shop", "");
    }
    // Removing the temporary directory takes the server and store folders with it.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // Lets "embedded:" server names resolve to an in-process session.
        dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
        // A help service with an empty file and zero delay, so the entry routine finds one already
        // installed; see TheEntryRoutineMakesTheHelpServiceOnlyWhenThereIsNone.
        gHelp = std::make_unique<HelpIntegration>(QString(), std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        // A browser the run left open goes with the test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmProjectBrowser*>(w))
                delete w;
        // Start-up leaves its database in gDatabase; resetting it lets the next test start without
        // one.
        gDatabase.reset();
        gHelp.reset();
        dbclient::setEmbeddedFactory(nullptr);
    }

    static QString serverFolder() { return s_dir->filePath("server"); }
    static QString iniFile() { return s_dir->filePath("store/srcsafe.ini"); }

    // A registry file and data folder of their own, boxes and the main window.
    struct Profile {
        // Members are destroyed in reverse order, so the main window and the scripted service go
        // before the environment scopes end and before the folder is removed.
        QTemporaryDir dir;
        ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath("config")};
        ScopedEnv data{"XDG_DATA_HOME", dir.filePath("data")};
        ui::ScopedScriptedService ui;
        // Optional so that a test can reset it and leave no main window to be had.
        std::optional<ScopedMainWindow> main{std::in_place};

        // Stores the project Shop and makes it the one start-up opens.
        void storeShop(const QString& server, const QString& ini)
        {
            auto p = std::make_shared<TAVROProject>();
            p->setName("Shop");
            p->SQL()->setServer(server);
            p->SQL()->setDatabase("Shop");
            p->SQL()->setUseWinNTAuth(true);
            // Stores the password so start-up can connect without asking; the tests check that
            // loginPrompts stays empty.
            p->VSS()->setIniFile(ini);
            p->VSS()->setUserName("anna");
            p->VSS()->setPassword("a-pw");
            p->VSS()->setStorePassword(true);
            p->VSS()->setProject("$/Shop");
            // The working folder is created before it is stored.
            QDir().mkpath(dir.filePath("work"));
            p->VSS()->setGeneralWorkingFolder(dir.filePath("work"));
            TAVRODatabase db;
            p->setSequence(-1);
            db.SaveProject(*p);
            // Start-up opens the stored project only while this is set; the NotToReopen case turns
            // it off again.
            db.setOpenMostRecent(true);
        }
    };

    // The start-up as the program runs it: the entry routine, then the event
    // loop until the splash window is gone. The status lines are read at each pause.
    QStringList runStartup(const frmSystem::Probe& probe = acceptAll)
    {
        QStringList statuses;
        // Main shows the splash and returns, so the hooks below are set before any step runs.
        modStatup::Main();
        // A guarded pointer, because the splash deletes itself when the run ends and a plain
        // pointer would dangle.
        QPointer<frmInitialize> splash = findSplash();
        EXPECT_TRUE(splash);
        if (!splash)
            return statuses;
        // Called at each pause between steps; it captures the local list, which lives until the
        // loop below ends.
        splash->Pause = [&] { statuses << splash->lblStatus->text(); };
        splash->SystemProbe = probe;
        QEventLoop loop;
        QObject::connect(splash, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a hung run fails instead of blocking
        loop.exec();
        // Only the timeout can end the loop with the splash still alive, so this fails a hung run.
        EXPECT_TRUE(splash.isNull()) << "the splash window is still there";
        return statuses;
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> Startup::s_dir;

TEST_F(Startup, TheSplashWindow)
{
    ui::ScopedScriptedService boxes;
    frmInitialize* splash = frmInitialize::StartTAVRO();
    QPointer<frmInitialize> guard(splash);
    // With the timer stopped, the status label keeps its initial empty text.
    splash->tmr->stop(); // this test runs no steps
    EXPECT_EQ(splash->windowTitle(), "TAVRO - Initializing");
    // 6000 by 4500 twips, converted with the splash's own resolution. At 15 twips to the pixel
    // that is 400 by 300, the size of the splash picture.
    const QSize client(ui::twipsToPixels(6000, splash), ui::twipsToPixels(4500, splash));
    EXPECT_EQ(splash->size(), client);
    EXPECT_EQ(splash->lblVersion->text(), "Version: " TAVRO_VERSION_TEXT);
    EXPECT_EQ(splash->lblStatus->text(), "");
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(frmInitialize::SplashPicture().size(), QSize(400, 300));
    splash->close();
    // Flushing deferred deletes lets the guard show that closing deletes the splash.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(Startup, TheEntryRoutineMakesTheHelpServiceOnlyWhenThereIsNone)
{
    HelpIntegration* mine = gHelp.get();
    Profile profile;
    runStartup();
    // An installed help service is kept as it is.
    EXPECT_EQ(gHelp.get(), mine);

    gHelp.reset();
    // A second Profile gives the second run fresh settings; with gHelp empty, the entry routine
    // installs a service of its own.
    Profile second;
    runStartup();
    EXPECT_TRUE(gHelp);
}

TEST_F(Startup, TheDefaultProjectOpensInTheMainWindow)
{
    Profile profile;
    // Uses the suite's server, so the SQL and store connections both succeed.
    profile.storeShop("embedded:" + serverFolder(), iniFile());
    const QStringList statuses = runStartup();

    // The open path shows all three opening steps and no browser steps.
    EXPECT_EQ(statuses, (kFirstSteps + QStringList{kSqlStep, kVssStep, kOpenStep}));
    EXPECT_TRUE(profile.ui->boxes.isEmpty()) << titles(profile.ui->boxes).join(", ").toStdString();
    EXPECT_TRUE(profile.ui->loginPrompts.isEmpty());
    ASSERT_TRUE(gDatabase);
    EXPECT_EQ(gDatabase->Project()->Name(), "Shop");
    EXPECT_TRUE(gDatabase->Project()->SQL()->ConnectionOpen());
    EXPECT_TRUE(gDatabase->Project()->VSS()->ConnectionOpen());
    const QStringList& log = profile.main->window->log;
    ASSERT_FALSE(log.isEmpty());
    // made counts the main windows created; the log records the calls made on that window, first
    // to last.
    EXPECT_EQ(profile.main->made, 1);
    EXPECT_EQ(log.first(), "Loading=1");
    EXPECT_TRUE(log.contains("Init"));
    EXPECT_TRUE(log.contains("Caption=Shop - TAVRO"));
    EXPECT_EQ(log.last(), "CheckProjectSyncInfo");
}

TEST_F(Startup, WithoutAnOpenedProjectTheProjectBrowserTakesOver)
{
    enum Setup { NoProject, NotToReopen, NoServer, NoFolder, DamagedServer, ReadOnlyServer, NoStore, DamagedRegistry };
    struct Case {
        const char* name;
        Setup setup;
        QStringList statuses;
        QStringList boxes;
        int storedProjects;
        QString connectionText; // how the "Connection Error" box ends, after the server folder
    };
    // The SQL step fails, so the store step is never shown and the browser steps follow.
    const QStringList sqlFailed = kFirstSteps + QStringList{kSqlStep} + kBrowserSteps;
    const QStringList connectionError{"Connection Error"};
    // A damaged settings file lists no stored project, like having none. When the store cannot be
    // opened, both connection steps show before the browser.
    const Case cases[] = {
        {"no stored project", NoProject, kFirstSteps + kBrowserSteps, {}, 0, {}},
        {"a stored project not to reopen", NotToReopen, kFirstSteps + kBrowserSteps, {}, 1, {}},
        {"the folder holds no server", NoServer, sqlFailed, connectionError, 1,
         "' holds no server: its master.db is missing."},
        {"the server folder does not exist", NoFolder, sqlFailed, connectionError, 1, "' does not exist."},
        {"the server's master file is damaged", DamagedServer, sqlFailed, connectionError, 1,
         "' cannot be used: a database file in it is damaged or is not a database."},
        {"the server folder is not writable", ReadOnlyServer, sqlFailed, connectionError, 1,
         "' cannot be used: its files cannot be opened or read by this user."},
        {"the store cannot be opened", NoStore, kFirstSteps + QStringList{kSqlStep, kVssStep} + kBrowserSteps,
         connectionError, 1, {}},
        {"a damaged registry file", DamagedRegistry, kFirstSteps + kBrowserSteps, {"Drevix"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile;
        const QString server = "embedded:" + serverFolder();
        // A server folder of this profile's own, apart from the suite's working server.
        const QString own = profile.dir.filePath("server");
        std::optional<Unwritable> readOnly;
        switch (c.setup) {
        case NoProject:
            break;
        case NotToReopen: {
            profile.storeShop(server, iniFile());
            TAVRODatabase().setOpenMostRecent(false);
            break;
        }
        case NoServer:
            // The folder exists but is empty. NoFolder stores the same name without creating the
            // folder.
            QDir().mkpath(own);
            profile.storeShop("embedded:" + own, iniFile());
            break;
        case NoFolder:
            profile.storeShop("embedded:" + own, iniFile());
            break;
        case DamagedServer:
        case ReadOnlyServer: {
            {
                dbserver::Server ownServer(own);
                ownServer.init("Sa#Secret1");
                ownServer.createDatabase("Shop");
            }
            if (c.setup == DamagedServer) {
                QFile master(own + "/master.db");
                ASSERT_TRUE(master.open(QIODevice::WriteOnly));
                // Fills the master file with filler bytes so it is no longer a database.
                master.write(QByteArray(8192, '\x7f'));
            } else {
                readOnly.emplace(own);
                if (readOnly->writable())
                    continue; // no way to take the write right from this process
            }
            profile.storeShop("embedded:" + own, iniFile());
            break;
        }
        case NoStore:
            // The settings file is placed in a folder that does not exist.
            profile.storeShop(server, profile.dir.filePath("nowhere/srcsafe.ini"));
            break;
        case DamagedRegistry: {
            // Written under the XDG_CONFIG_HOME the profile sets, with contents the program cannot
            // parse.
            QDir().mkpath(profile.dir.filePath("config/Kolmstead"));
            QFile f(profile.dir.filePath("config/Kolmstead/registry"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("tavro-registry 1\nkey \"Software\\Kolmstead\x01\nvalue \x02\x03 garbage");
            break;
        }
        }

        const QStringList statuses = runStartup();
        // Gives back the write right before checking, so the profile folder can be removed
        // afterwards.
        readOnly.reset();
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(titles(profile.ui->boxes), c.boxes);
        // Connection errors are critical, and they name the server folder in quotes and end with
        // that folder and the reason.
        if (!c.boxes.isEmpty() && c.boxes.first() == "Connection Error") {
            const ui::MessageBox& error = profile.ui->boxes.first();
            EXPECT_EQ(error.icon, ui::Icon::Critical);
            if (!c.connectionText.isEmpty()) {
                EXPECT_TRUE(error.text.contains("'" + own + "'") && error.text.endsWith(own + c.connectionText))
                    << error.text.toStdString();
            }
            // None of these engine-level words may show in the text the user reads.
            for (const char* internal : {"sqlite", "readonly database", "file is not a database", "SELECT", "syslogins"})
                EXPECT_FALSE(error.text.contains(internal, Qt::CaseInsensitive)) << error.text.toStdString();
        }
        if (c.setup == DamagedRegistry) {
            const ui::MessageBox& warning = profile.ui->boxes.first();
            EXPECT_EQ(warning.icon, ui::Icon::Exclamation);
            EXPECT_EQ(warning.text, "The settings file " + profile.dir.filePath("config/Kolmstead/registry")
                                        + " is damaged.\r\n\r\nSettings are not saved until it is repaired or moved "
                                          "away.");
        }
        // The browser is the window of the run now, listing the stored projects.
        QPointer<frmProjectBrowser> browser = findBrowser();
        ASSERT_TRUE(browser);
        // The browser is a plain window rather than a modal dialog.
        EXPECT_FALSE(browser->isModal());
        EXPECT_EQ(browser->lvwProjects->topLevelItemCount(), c.storedProjects);
        // The "no projects" label shows only when the list is empty.
        EXPECT_EQ(browser->lblNoProjects->isHidden(), c.storedProjects > 0);
        EXPECT_TRUE(profile.ui->loginPrompts.isEmpty());
        EXPECT_EQ(profile.main->made, 0);
        EXPECT_TRUE(profile.main->window->log.isEmpty());
        ASSERT_TRUE(gDatabase);
        // The SQL step failed first, so the store connection of the default project was never
        // opened.
        if (c.setup == NoServer) {
            EXPECT_FALSE(gDatabase->GetDefaultProject()->VSS()->ConnectionOpen());
        }
        browser->Close->click();
        // Close leads to a deferred delete; flushing it lets the guard prove the browser is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(browser.isNull()) << "a closed browser goes";
        // Each case starts its run without a database left from the case before.
        gDatabase.reset();
    }
}

TEST_F(Startup, ANewUserIsLedByTheBrowserAndTheWizardToAnOpenProject)
{
    Profile profile;
    runStartup();
    QPointer<frmProjectBrowser> browser = findBrowser();
    ASSERT_TRUE(browser);
    EXPECT_FALSE(browser->lblNoProjects->isHidden());

    const QString work = profile.dir.filePath("work");
    QDir().mkpath(work);
    ModalScript script;
    // Queued to act on the project details dialog once it runs modally; finished() below tells
    // whether it did.
    script.then<frmProjectDetails>([&](frmProjectDetails& w) {
        w.txtProjectName->setText("Mine");
        w.txtWorkingFolder->setText(work);
        w.txtSQLServer->setText("embedded:" + serverFolder());
        w.txtSQLUsername->setText("sa");
        w.txtSQLPassword->setText("Sa#Secret1");
        w.chkSQLStorePassword->setChecked(true);
        w.cboSQLDatabase->setEditText("Shop");
        w.txtVSSIniFile->setText(iniFile());
        w.txtVSSUserName->setText("anna");
        w.txtVSSPassword->setText("a-pw");
        w.chkVSSStorePassword->setChecked(true);
        w.txtVSSProject->setText("$\\Shop\\");
        w.cmdFinished->click();
    });
    // The wizard runs modally from cmdNew, so by the time click returns the script has run and the
    // project is stored.
    browser->cmdNew->click();
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(browser->lvwProjects->topLevelItemCount(), 1);
    EXPECT_TRUE(browser->lblNoProjects->isHidden());

    QTest::keyClick(browser, Qt::Key_Return); // Open Project is the default button
    EXPECT_TRUE(profile.ui->boxes.isEmpty()) << titles(profile.ui->boxes).join(", ").toStdString();
    EXPECT_EQ(profile.main->made, 1);
    ASSERT_TRUE(gDatabase);
    EXPECT_EQ(gDatabase->Project()->Name(), "Mine");
    EXPECT_TRUE(gDatabase->Project()->VSS()->ConnectionOpen());
    // Exactly the one project made by the wizard is stored.
    EXPECT_EQ(gDatabase->FindAllProjects(true, true)->Count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Opening a project closes the browser, which deletes itself.
    EXPECT_TRUE(browser.isNull());
}

TEST_F(Startup, ClosingTheSystemCheckEndsTheRunBeforeAnyProjectIsLookedFor)
{
    Profile profile;
    profile.storeShop("embedded:" + serverFolder(), iniFile());
    // Closes the check window as soon as it runs modally.
    ModalDriver driver([](frmSystem& d) { d.cmdClose->click(); });
    // Refusing only VersionStore makes the check find a missing component and show its window.
    const QStringList statuses = runStartup([](const QString& id) { return id != "VersionStore"; });

    EXPECT_EQ(driver.shown, 1);
    // The run stops after the check, so no project is looked for and no later step is shown.
    EXPECT_EQ(statuses, (QStringList{kDatabaseStep, kProjectsStep, kCheckStep}));
    EXPECT_TRUE(profile.ui->boxes.isEmpty());
    EXPECT_EQ(profile.main->made, 0);
    // The database set up in the first step stays in place.
    EXPECT_TRUE(gDatabase);
    // No window, the splash included, is left visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

TEST_F(Startup, AnErrorInTheStepsIsShownAndTheSplashStillCloses)
{
    // No main window can be had: opening the project raises.
    Profile profile;
    profile.main.reset();
    profile.storeShop("embedded:" + serverFolder(), iniFile());
    const QStringList statuses = runStartup();

    // Every step up to opening is shown. The failure is caught and shown in one critical box, and
    // runStartup has already checked that the splash is gone.
    EXPECT_EQ(statuses, (kFirstSteps + QStringList{kSqlStep, kVssStep, kOpenStep}));
    ASSERT_EQ(profile.ui->boxes.size(), 1);
    EXPECT_EQ(profile.ui->boxes[0].title, "Drevix");
    EXPECT_EQ(profile.ui->boxes[0].icon, ui::Icon::Critical);
    EXPECT_FALSE(profile.ui->boxes[0].text.isEmpty());
}

TEST_F(Startup, F1OnTheSplashOpensHelpTopicOne)
{
    QTemporaryDir dir;
    // The help file exists, so only the key handling decides whether help opens.
    const QString file = installScratchHelp(dir);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    // Only F1 with no modifier opens help; any modifier or another key opens nothing.
    const Case cases[] = {
        {Qt::Key_F1, Qt::KeyboardModifiers(Qt::NoModifier), true},
        {Qt::Key_F1, Qt::KeyboardModifiers(Qt::ShiftModifier), false},
        {Qt::Key_F1, Qt::KeyboardModifiers(Qt::ControlModifier), false},
        {Qt::Key_F1, Qt::KeyboardModifiers(Qt::AltModifier), false},
        {Qt::Key_F2, Qt::KeyboardModifiers(Qt::NoModifier), false},
    };
    ui::ScopedScriptedService boxes;
    // Built directly rather than through StartTAVRO, and shown so it receives key events.
    frmInitialize splash;
    splash.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("key %1 modifiers %2").arg(c.key).arg(int(c.modifiers)).toStdString());
        // A viewer for each case, so shown counts only this key.
        help::ScopedScriptedViewer viewer;
        // Only a key release is sent, so help opens on the release of F1.
        QTest::keyRelease(&splash, c.key, c.modifiers);
        ASSERT_EQ(viewer->shown.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(viewer->shown[0].helpFile, file);
            // Topic 1's page inside the installed help file.
            EXPECT_EQ(viewer->shown[0].page, HelpIntegration::GetTopicPage(1));
        }
    }
    EXPECT_TRUE(boxes->boxes.isEmpty());
}
