/*
 * Tests the project browser in its three uses: the start-up window that opens a project and makes
 * the main window, the modal picker that connects and hands a project back, and the main window's
 * chooser that only returns a different project; it also covers recent-project opening and F1 help
 * on the start-up dialogs. Projects are put in the store with the fixture's store() and shop(),
 * and message boxes are captured and answered through boxes(). Each modal window is driven by a
 * ModalScript that must be built before the click or call that opens the window, since that call
 * does not return until the modal loop ends.
 */
#include "ModalScript.h"
#include "ProjectFixture.h"

#include "app/startup/frmProjectBrowser.h"
#include "app/startup/frmProjectDetails.h"
#include "app/startup/frmVSSNewProject.h"
#include "app/startup/frmVSSProjectBrowser.h"
#include "platform/help/ScriptedHelpViewer.h"
#include "core/TAVROProjects.h"
#include "platform/ui/qt/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <QFile>

namespace {

// One string per top-level row, the first four columns joined by " | ", e.g. "Shop | <server> |
// Shop | <ini file>", so a whole list compares in one EXPECT_EQ.
QStringList rows(const frmProjectBrowser& b)
{
    QStringList out;
    for (int i = 0; i < b.lvwProjects->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = b.lvwProjects->topLevelItem(i);
        out << QStringList{r->text(0), r->text(1), r->text(2), r->text(3)}.join(" | ");
    }
    return out;
}

// findItems matches column 0 only, by exact name; on a miss the ASSERT ends only this helper, so
// the caller goes on with the old current item.
void select(frmProjectBrowser& b, const QString& name)
{
    const QList<QTreeWidgetItem*> found = b.lvwProjects->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    b.lvwProjects->setCurrentItem(found[0]);
}

// Finds the first visible top-level frmProjectBrowser, or nullptr when none is shown.
frmProjectBrowser* startUpBrowser()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<frmProjectBrowser*>(w); b && b->isVisible())
            return b;
    return nullptr;
}

} // namespace

class ProjectBrowser : public ProjectFixture {
protected:
    // Fills the wizard with a new project named name on the embedded server and the store.
    std::function<void(frmProjectDetails&)> makeProject(const QString& name)
    {
        // Used as a ModalScript step: fills every wizard field, storing both passwords, then
        // clicks cmdFinished.
        return [this, name](frmProjectDetails& w) {
            w.txtProjectName->setText(name);
            w.txtWorkingFolder->setText(workFolder());
            w.txtSQLServer->setText(server());
            w.txtSQLUsername->setText("sa");
            w.txtSQLPassword->setText(kSaPassword);
            w.chkSQLStorePassword->setChecked(true);
            w.cboSQLDatabase->setEditText("Depot");
            w.txtVSSIniFile->setText(iniFile());
            w.txtVSSUserName->setText("anna");
            w.txtVSSPassword->setText(kAnnaPassword);
            w.chkVSSStorePassword->setChecked(true);
            // The literal holds single backslashes: $ followed by \Depot\.
            w.txtVSSProject->setText("$\\Depot\\");
            w.cmdFinished->click();
        };
    }
};

TEST_F(ProjectBrowser, TheListShowsTheStoredProjectsInRecentOrder)
{
    {
        frmProjectBrowser b;
        b.Start(nullptr, frmProjectBrowser::Mode::StartUp);
        b.show();
        EXPECT_EQ(b.windowTitle(), "Project Browser");
        EXPECT_TRUE(rows(b).isEmpty());
        EXPECT_FALSE(b.lblNoProjects->isHidden());
        EXPECT_TRUE(b.lblNoProjects->text().contains("tavro-admin demo <folder>"));
        // With no row, the commands on the selected project do nothing.
        b.cmdOpen->click();
        b.cmdEdit->click();
        b.cmdRemove->click();
        EXPECT_TRUE(boxes().boxes.isEmpty());
        EXPECT_TRUE(b.isVisible());
        EXPECT_EQ(mainWindowsMade(), 0);
    }
    // Two projects stored in this order, which the list must keep; Depot differs from Shop in its
    // database.
    store(shop());
    auto depot = shop("Depot");
    depot->SQL()->setDatabase("Depot");
    store(depot);
    gDatabase->setOpenMostRecent(true);
    frmProjectBrowser b;
    b.Start(nullptr, frmProjectBrowser::Mode::StartUp);
    b.show();
    EXPECT_TRUE(b.lblNoProjects->isHidden());
    const QTreeWidgetItem* header = b.lvwProjects->headerItem();
    EXPECT_EQ((QStringList{header->text(0), header->text(1), header->text(2), header->text(3)}),
              (QStringList{"Name", "SQL Server", "SQL Database", "VSS Ini File"}));
    // Expected widths in twips, compared after conversion to pixels for this list.
    const int widths[] = {1695, 1275, 1485, 3000};
    for (int c = 0; c < 3; ++c) // the last one fills the list
        EXPECT_EQ(b.lvwProjects->columnWidth(c), ui::twipsToPixels(widths[c], b.lvwProjects));
    // %1 takes the database, so the Shop row reads "Shop | <server> | Shop | <ini file>".
    const QString tail = " | " + server() + " | %1 | " + iniFile();
    EXPECT_EQ(rows(b), (QStringList{"Shop" + tail.arg("Shop"), "Depot" + tail.arg("Depot")}));
    EXPECT_EQ(b.lvwProjects->currentItem()->text(0), "Shop");
    EXPECT_TRUE(b.chkMostResent->isChecked());
    EXPECT_TRUE(b.cmdOpen->isDefault());

    // Each click toggles the box and the setting is read back from gDatabase straight after, so
    // the change must be saved without closing the window.
    b.chkMostResent->click();
    EXPECT_FALSE(gDatabase->OpenMostRecent()) << "written at once";
    b.chkMostResent->click();
    EXPECT_TRUE(gDatabase->OpenMostRecent());
}

TEST_F(ProjectBrowser, NewChangeAndRemoveWorkOnTheStore)
{
    store(shop());
    frmProjectBrowser b;
    b.Start(nullptr, frmProjectBrowser::Mode::StartUp);
    b.show();

    {
        SCOPED_TRACE("new");
        // Built before the click: cmdNew opens the wizard modally and click() returns only after
        // it closes, while the script's timer runs inside that loop.
        ModalScript script;
        script.then<frmProjectDetails>(makeProject("Depot"));
        b.cmdNew->click();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(storedNames(), (QStringList{"Shop", "Depot"}));
        // The new project is added to the list and selected, and the cursor is back to the arrow.
        EXPECT_EQ(b.lvwProjects->topLevelItemCount(), 2);
        EXPECT_EQ(b.lvwProjects->currentItem()->text(0), "Depot");
        EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
    }
    {
        SCOPED_TRACE("new, cancelled");
        ModalScript script;
        // Cancelling an empty new-project wizard stores nothing.
        script.then<frmProjectDetails>([](frmProjectDetails& w) { w.cmdCancel->click(); });
        b.cmdNew->click();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(storedNames(), (QStringList{"Shop", "Depot"}));
    }
    {
        SCOPED_TRACE("change");
        select(b, "Shop");
        ModalScript script;
        // Renames the project and changes its database; both must reach the store and the list's
        // first row.
        script.then<frmProjectDetails>([](frmProjectDetails& w) {
            EXPECT_EQ(w.txtProjectName->text(), "Shop");
            w.txtProjectName->setText("Shop Floor");
            w.cboSQLDatabase->setEditText("Depot");
            w.cmdFinished->click();
        });
        b.cmdEdit->click();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(storedNames(), (QStringList{"Shop Floor", "Depot"}));
        EXPECT_EQ(gDatabase->FindAllProjects(true, true)->Item("Shop Floor")->SQL()->Database(), "Depot");
        EXPECT_EQ(b.lvwProjects->topLevelItem(0)->text(2), "Depot");
    }
    {
        SCOPED_TRACE("change, cancelled");
        select(b, "Depot");
        ModalScript script;
        // Yes is set as the answer before Cancel is clicked; the stored names must still be
        // unchanged afterwards.
        script.then<frmProjectDetails>([this](frmProjectDetails& w) {
            w.txtProjectName->setText("Lost");
            boxes().answer(ui::Answer::Yes);
            w.cmdCancel->click();
        });
        b.cmdEdit->click();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(storedNames(), (QStringList{"Shop Floor", "Depot"}));
    }
    // No runs first, so the project is still there for the Yes pass: No keeps both names, Yes
    // leaves only Depot, and the list follows the store either way.
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        SCOPED_TRACE(("remove, answered " + ui::answerName(answer)).toStdString());
        boxes().boxes.clear();
        select(b, "Shop Floor");
        boxes().answer(answer);
        b.cmdRemove->click();
        ASSERT_EQ(boxes().boxes.size(), 1);
        EXPECT_EQ(boxes().boxes[0].text, "Are you sure you want to the project 'Shop Floor'?");
        EXPECT_EQ(boxes().boxes[0].title, "Remove Project");
        EXPECT_EQ(boxes().boxes[0].icon, ui::Icon::Question);
        EXPECT_EQ(boxes().boxes[0].buttons, ui::Buttons::YesNo);
        const QStringList left = answer == ui::Answer::Yes ? QStringList{"Depot"} : QStringList{"Shop Floor", "Depot"};
        EXPECT_EQ(storedNames(), left);
        EXPECT_EQ(b.lvwProjects->topLevelItemCount(), storedNames().size());
    }
    // With Shop Floor removed, Depot moves up to sequence 1.
    EXPECT_EQ(gDatabase->FindAllProjects(true, true)->Item("Depot")->Sequence(), 1);
}

TEST_F(ProjectBrowser, OpenAtStartUpOpensTheProjectAndTheBrowserGoes)
{
    store(shop());
    // Start-up mode shows the browser without a modal loop, so the call returns and the window is
    // looked up afterwards.
    frmProjectBrowser::ProjectBrowser(nullptr, false);
    // A QPointer so the test can see the browser get deleted.
    QPointer<frmProjectBrowser> b = startUpBrowser();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isModal());
    b->cmdOpen->click();
    EXPECT_TRUE(boxes().boxes.isEmpty()) << boxTitles().join(",").toStdString();
    ASSERT_EQ(mainWindowsMade(), 1);
    EXPECT_TRUE(mainWindow().log.contains("Caption=Shop - TAVRO"));
    EXPECT_EQ(gDatabase->Project()->Name(), "Shop");
    EXPECT_TRUE(gDatabase->Project()->SQL()->ConnectionOpen());
    EXPECT_TRUE(gDatabase->Project()->VSS()->ConnectionOpen());
    // Processing the posted deferred deletions lets a deleteLater from the open take effect before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
}

TEST_F(ProjectBrowser, InReturnModeADoubleClickConnectsAndHandsTheProjectBack)
{
    store(shop());
    store(shop("Other"));
    ModalScript script;
    script.then<frmProjectBrowser>([](frmProjectBrowser& b) {
        EXPECT_TRUE(b.isModal());
        QWidget* viewport = b.lvwProjects->viewport();
        // A point four pixels in from the viewport's bottom-right corner, below the two rows.
        const QPoint beside(viewport->width() - 4, viewport->height() - 4);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, beside);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, beside);
        EXPECT_TRUE(b.isVisible()) << "beside the rows nothing opens";
        const QRect other = b.lvwProjects->visualItemRect(b.lvwProjects->topLevelItem(1));
        // A double click is a press and a release, then a second press as the double click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, other.center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, other.center());
    });
    // In return mode the browser is modal; the double click on Other connects it and this call
    // returns it, with no main window made.
    const std::shared_ptr<TAVROProject> p = frmProjectBrowser::ProjectBrowser(nullptr, true);
    EXPECT_TRUE(script.finished());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Name(), "Other");
    EXPECT_TRUE(p->SQL()->ConnectionOpen());
    EXPECT_TRUE(p->VSS()->ConnectionOpen());
    EXPECT_EQ(mainWindowsMade(), 0);

    // A second run closed with the Close button gives no project.
    ModalScript closing;
    closing.then<frmProjectBrowser>([](frmProjectBrowser& b) { b.Close->click(); });
    EXPECT_FALSE(frmProjectBrowser::ProjectBrowser(nullptr, true));
    EXPECT_TRUE(closing.finished());
}

TEST_F(ProjectBrowser, AFailedConnectionKeepsTheBrowserOpen)
{
    // Each case stores a project named after the case and spoils one setting; sqlOpen is whether
    // its SQL connection is open after the failure.
    struct Case {
        const char* name;
        std::function<void(TAVROProject&)> spoil;
        std::optional<ui::LoginAnswer> login;
        QString error; // "" when only the title is checked
        bool sqlOpen;
    };
    const Case cases[] = {
        {"server refuses the log-in", [](TAVROProject& p) { p.SQL()->setPassword("wrong"); }, std::nullopt, "",
         false},
        {"SQL log-in cancelled",
         [](TAVROProject& p) {
             // With no password and none stored, the SQL log-in asks for one; the expected box
             // says none was entered.
             p.SQL()->setPassword("");
             p.SQL()->setStorePassword(false);
         },
         std::nullopt, "Password was not entered!", false},
        {"store refuses the log-in", [](TAVROProject& p) { p.VSS()->setPassword("wrong"); }, std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes().boxes.clear();
        // shop(name) gives a project under that name, so each case lands in its own row.
        auto p = shop(c.name);
        c.spoil(*p);
        store(p);
        frmProjectBrowser b;
        b.Start(nullptr, frmProjectBrowser::Mode::StartUp);
        b.show();
        select(b, c.name);
        b.cmdOpen->click();
        // Exactly one box per case; the list is cleared at the top of each pass.
        ASSERT_EQ(boxes().boxes.size(), 1);
        EXPECT_EQ(boxes().boxes[0].title, "Connection Error");
        EXPECT_EQ(boxes().boxes[0].icon, ui::Icon::Critical);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(boxes().boxes[0].text, c.error);
        }
        EXPECT_TRUE(b.isVisible());
        // The browser stays open with the failed project still selected and the arrow cursor back.
        EXPECT_EQ(b.lvwProjects->currentItem()->text(0), c.name);
        EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(mainWindowsMade(), 0);
        // When only the store log-in fails, the SQL side has already connected and stays open.
        EXPECT_EQ(b.Projects()->Item(c.name)->SQL()->ConnectionOpen(), c.sqlOpen);
    }
}

TEST_F(ProjectBrowser, TheMainWindowsBrowserOnlyChooses)
{
    store(shop());
    store(shop("Other"));
    using Change = std::function<void(TAVROProject&)>;
    // answered is whether OpenProjectBrowser returns a project: in these cases another project, a
    // changed stored server or a password that differs count, while a different working folder or
    // store flags alone do not.
    struct Case {
        const char* name;
        QString pick; // "" closes the browser
        Change changeStored;
        Change changeOpen;
        bool answered;
    };
    const Case cases[] = {
        {"closed", "", nullptr, nullptr, false},
        {"another project", "Other", nullptr, nullptr, true},
        {"the open project unchanged", "Shop", nullptr, nullptr, false},
        {"only the working folder differs", "Shop", nullptr,
         [](TAVROProject& p) { p.VSS()->setGeneralWorkingFolder("/elsewhere"); }, false},
        {"only the store flags differ", "Shop", nullptr,
         [](TAVROProject& p) {
             p.SQL()->setStorePassword(false);
             p.VSS()->setStorePassword(false);
         },
         false},
        // Not stored, the password reads back empty: the open project has the one typed at the log-in.
        {"the password typed at the log-in", "Shop", [](TAVROProject& p) { p.SQL()->setStorePassword(false); },
         nullptr, true},
        {"the stored server changed", "Shop", [](TAVROProject& p) { p.SQL()->setServer("embedded"); }, nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // changeStored edits and saves the stored Shop; changeOpen edits only the in-memory
        // project handed to the browser as the open one.
        if (c.changeStored) {
            const auto stored = gDatabase->FindAllProjects(true, true)->Item("Shop");
            c.changeStored(*stored);
            gDatabase->SaveProject(*stored);
        }
        const std::shared_ptr<TAVROProject> open = shop();
        if (c.changeOpen)
            c.changeOpen(*open);
        ModalScript script;
        script.then<frmProjectBrowser>([&](frmProjectBrowser& b) {
            EXPECT_TRUE(b.isModal());
            if (c.pick.isEmpty()) {
                b.Close->click();
                return;
            }
            select(b, c.pick);
            b.cmdOpen->click();
        });
        // The open project is passed in; the result is null when the browser is closed or the pick
        // matches it.
        const std::shared_ptr<TAVROProject> chosen = frmProjectBrowser::OpenProjectBrowser(open);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(bool(chosen), c.answered);
        if (chosen) {
            EXPECT_EQ(chosen->Name(), c.pick);
            EXPECT_FALSE(chosen->SQL()->ConnectionOpen()) << "choosing connects nothing";
            EXPECT_FALSE(chosen->VSS()->ConnectionOpen());
        }
        // Saves a plain Shop back at sequence 1 so every case starts from the same stored state.
        auto restored = shop();
        restored->setSequence(1);
        gDatabase->SaveProject(*restored);
    }
    EXPECT_EQ(mainWindowsMade(), 0);
    EXPECT_TRUE(boxes().boxes.isEmpty());
}

TEST_F(ProjectBrowser, ARecentProjectIsFoundByItsExactName)
{
    store(shop());
    store(shop("Other"));
    struct Case {
        const char* name;
        qint32 sequence;
        QString projectName;
        QString opened; // "" when nothing is found
    };
    // With sequence -1 only the name finds a project, and only with the same letters; sequence 2
    // with no name opens Other, stored second.
    const Case cases[] = {
        {"exact name", -1, "Other", "Other"},
        {"name in other letters", -1, "other", ""},
        {"empty name, no number", -1, "", ""},
        {"number", 2, "", "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes().boxes.clear();
        mainWindow().log.clear();
        // Returns whether a project was opened; on failure one Critical box is shown and the main
        // window logs nothing.
        const bool opened = frmProjectBrowser::OpenRecentProject(c.sequence, c.projectName);
        EXPECT_EQ(opened, !c.opened.isEmpty());
        if (opened) {
            EXPECT_TRUE(boxes().boxes.isEmpty());
            EXPECT_EQ(gDatabase->Project()->Name(), c.opened);
            EXPECT_TRUE(mainWindow().log.contains("Caption=" + c.opened + " - TAVRO"));
            // Opening moved it to the top of the recent order: put Shop back first.
            gDatabase->MoveProjectToTop(2);
        } else {
            ASSERT_EQ(boxes().boxes.size(), 1);
            EXPECT_EQ(boxes().boxes[0].text, "Project could not be found in the project list!");
            EXPECT_EQ(boxes().boxes[0].title, "Unable to open project");
            EXPECT_EQ(boxes().boxes[0].icon, ui::Icon::Critical);
            EXPECT_TRUE(mainWindow().log.isEmpty());
        }
    }
    // Neither outcome leaves a browser window on screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmProjectBrowser*>(w) && w->isVisible()) << "no window is shown";
}

TEST_F(ProjectBrowser, F1OpensEachWindowsHelpTopicWhereverTheFocusIs)
{
    // HelpIntegration is given a file that exists, written into a temporary folder, and a zero
    // delay.
    QTemporaryDir dir;
    const QString file = dir.filePath("TavroHelp.rcc");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("help");
    f.close();
    gHelp = std::make_unique<HelpIntegration>(file, std::chrono::milliseconds(0));
    TAVROVSS vss;
    // OpenConnection returns an empty string on success; the picker case is started on this
    // connection.
    ASSERT_EQ(vss.OpenConnection(iniFile(), "anna", kAnnaPassword, "$\\", workFolder(), true, true), "");

    // focus names the child that gets the key, found by object name, and topic is the help topic
    // number the window must open.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* focus;
        int topic;
    };
    const Case cases[] = {
        {"browser", [] { return std::make_unique<frmProjectBrowser>(); }, "lvwProjects", 21},
        {"wizard",
         [] {
             auto w = std::make_unique<frmProjectDetails>();
             w->StartNew();
             return w;
         },
         "txtProjectName", 22},
        {"picker",
         [&] {
             auto w = std::make_unique<frmVSSProjectBrowser>();
             w->Start("", vss);
             return w;
         },
         "tvwVSSProjects", 10},
        {"new folder prompt", [] { return std::make_unique<frmVSSNewProject>(); }, "txtVSSProject", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> d = c.make();
        d->show();
        auto* field = d->findChild<QWidget*>(c.focus);
        ASSERT_TRUE(field);
        // Shift+F1 first, which must show nothing, then plain F1, which shows the window's topic
        // page.
        for (const Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ShiftModifier),
                                              Qt::KeyboardModifiers(Qt::NoModifier)}) {
            // A fresh scripted viewer per key, so shown holds only what this key opened.
            help::ScopedScriptedViewer viewer;
            // Only a key release is sent, so the help must be raised on the release.
            QTest::keyRelease(field, Qt::Key_F1, m);
            ASSERT_EQ(viewer->shown.size(), m == Qt::NoModifier ? 1 : 0);
            if (!viewer->shown.isEmpty()) {
                EXPECT_EQ(viewer->shown[0].page, HelpIntegration::GetTopicPage(c.topic));
            }
        }
    }
    EXPECT_TRUE(boxes().boxes.isEmpty());
}
