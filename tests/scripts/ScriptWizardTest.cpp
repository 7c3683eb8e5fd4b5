// The script generator wizard on a small project: its pages and buttons,
// the checks of each page, whole runs that write script files, the
// overwrite question and closing the window while a run is busy.
#include "ScriptProjectFixture.h"

#include "core/TAVROError.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "platform/base/FileWrite.h"
#include "scripts/ScriptCreator.h"
#include "scripts/frmScriptCreator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>

#include <unistd.h>

namespace {

class ScriptWizard : public ScriptProjectFixture {
protected:
    // Saved settings load before the window shows, so options kept from an earlier close come
    // back, as the closing test checks.
    std::unique_ptr<frmScriptCreator> open()
    {
        auto w = std::make_unique<frmScriptCreator>(*db);
        w->InitForm();
        w->LoadSettings();
        w->show();
        return w;
    }

    // Next on the start page with the type chosen.
    static void start(frmScriptCreator& w, int type)
    {
        w.optType[type]->setChecked(true);
        w.cmdNext->click();
    }

    QString lastBox()
    {
        // Joins the last box's title and text with a bar, the form every expected message here
        // takes. The result is empty when no box was shown.
        return screen->boxes.isEmpty() ? QString() : screen->boxes.last().title + "|" + screen->boxes.last().text;
    }

    QStringList stepRows(const frmScriptCreator& w) const
    {
        // Each row reads as its key, kept in the first column's user data, then = and the status
        // from the third column, for example END=Completed.
        QStringList out;
        for (int i = 0; i < w.lvwSteps->topLevelItemCount(); ++i)
            out << w.lvwSteps->topLevelItem(i)->data(0, Qt::UserRole).toString() + "=" +
                       w.lvwSteps->topLevelItem(i)->text(2);
        return out;
    }

    // Holds the wizard's settings for project Small. The closing test removes this file to see it
    // written again.
    QString settingsFile() const { return TAVRODatabase::UserFolder() + "Small_scripts.xml"; }
    QString scriptFile() const { return m_dir.filePath("out.sql"); }

    void twoObjects()
    {
        createStored("p_one", ".sp", "CREATE PROCEDURE dbo.p_one AS\r\nSELECT 1\r\n");
        createStored("v_two", ".vw", "CREATE VIEW dbo.v_two AS SELECT 2 AS x");
    }
};

} // namespace

TEST_F(ScriptWizard, PagesButtonsAndBackFollowTheChosenType)
{
    auto w = open();
    // The wizard opens on the start page, with Next as the default button and nothing to go back
    // to or finish.
    EXPECT_EQ(w->CurrentPage(), w->fraStart);
    EXPECT_TRUE(w->fraStart->isVisible());
    EXPECT_FALSE(w->cmdBack->isEnabled());
    EXPECT_FALSE(w->cmdFinished->isEnabled());
    EXPECT_TRUE(w->cmdNext->isDefault());

    // No type chosen: the page stays.
    w->cmdNext->click();
    EXPECT_EQ(lastBox(), "Invalid Data|Please specify the Type of script you would like to create!");
    EXPECT_EQ(w->CurrentPage(), w->fraStart);

    struct Case {
        int type;
        QGroupBox* page;
        QWidget* focus;
    };
    // Time frame and another database each lead to their own page, with focus on its first field.
    // Back returns to the start and focuses the option that was chosen.
    for (const Case& c : {Case{1, w->fraVSS, w->dtpFrom}, Case{2, w->fraAnotherDB, w->txtSQLServer}}) {
        start(*w, c.type);
        EXPECT_EQ(w->CurrentPage(), c.page) << c.type;
        EXPECT_TRUE(c.page->isVisible());
        EXPECT_FALSE(w->fraStart->isVisible());
        EXPECT_EQ(w->focusWidget(), c.focus) << c.type;
        EXPECT_TRUE(w->cmdBack->isEnabled());
        EXPECT_FALSE(w->cmdFinished->isEnabled());
        w->cmdBack->click();
        EXPECT_EQ(w->CurrentPage(), w->fraStart);
        EXPECT_EQ(w->focusWidget(), w->optType[c.type]);
    }

    // All objects: straight to the finish page, where Finished is the default
    // and the drop option shows; back to the start page on the third option.
    twoObjects();
    // All objects has no page of its own: the four types are read at once, so both fixture objects
    // are queued.
    start(*w, 3);
    EXPECT_EQ(w->CurrentPage(), w->fraFinish);
    EXPECT_EQ(w->Creator().ObjectsToScript().Count(), 2);
    EXPECT_FALSE(w->cmdNext->isEnabled());
    EXPECT_TRUE(w->cmdFinished->isDefault());
    EXPECT_TRUE(w->chkDropObjectsFirst->isVisible());
    EXPECT_EQ(stepRows(*w), QStringList({"GETOBJECTS_StoredProcedures=Completed", "GETOBJECTS_UserDefinedFunctions=Completed",
                                         "GETOBJECTS_Views=Completed", "GETOBJECTS_Triggers=Completed", "END=Completed"}));
    w->cmdBack->click();
    EXPECT_EQ(w->CurrentPage(), w->fraStart);
    EXPECT_EQ(w->focusWidget(), w->optType[3]);
}

TEST_F(ScriptWizard, StepListAndBarShowTheRunningStep)
{
    auto w = open();
    // AddStep numbers the steps through counter, which ends at 3 here, and a key already added
    // throws.
    qint32 counter = 0;
    for (const char* key : {"A", "B", "C"})
        w->AddStep(counter, key, QString("do ") + key);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(w->lvwSteps->topLevelItem(2)->text(1), "Step 3 - do C");
    EXPECT_THROW(w->AddStep(counter, "B", "again"), TAVROError);

    // The first NextStep starts step A while the others wait.
    w->NextStep();
    EXPECT_EQ(stepRows(*w), QStringList({"A=Initialising", "B=Not Started", "C=Not Started"}));
    // A maximum of 0 is expected to be shown as 1.
    w->SetProgressMax(0);
    EXPECT_EQ(w->pbrCurrent->maximum(), 1);
    w->SetProgressMax(10);
    // 5 of 10 gives 50%, shown on the bar and in the step's status column.
    w->ShowProgress(5, "");
    EXPECT_EQ(w->pbrCurrent->format(), "50%");
    EXPECT_EQ(w->pbrCurrent->value(), 5);
    EXPECT_EQ(w->lvwSteps->topLevelItem(0)->text(2), "Progress: 50%");
    // 12 of 10 reads 120% in the text, while the bar keeps its value of 5 because 12 lies outside
    // its range.
    w->ShowProgress(12, "");
    EXPECT_EQ(w->pbrCurrent->format(), "120%");
    EXPECT_EQ(w->pbrCurrent->value(), 5);
    // A given text goes before the percentage, with a colon.
    w->ShowProgress(0, "Reading");
    EXPECT_EQ(w->pbrCurrent->format(), "Reading: 0%");
    // Three more steps complete A, B and C in turn.
    for (int i = 0; i < 3; ++i)
        w->NextStep();
    EXPECT_EQ(stepRows(*w), QStringList({"A=Completed", "B=Completed", "C=Completed"}));
}

TEST_F(ScriptWizard, TimeFramePageChecksItsDates)
{
    auto w = open();
    start(*w, 1);
    ASSERT_EQ(w->CurrentPage(), w->fraVSS);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime past(now.date().addDays(-3), QTime(10, 0));
    struct Case {
        QDateTime from, until;
        bool today;
        const char* box;
        QWidget* focus;
    };
    // The first two cases fail the page's checks and focus the date at fault. The last two pass
    // them but find no changed objects, since the project is empty.
    const Case cases[] = {
        {past, past.addSecs(-1), false, "Invalid Data|Until date must be after From date!", w->dtpUntil},
        {now.addSecs(120), past, true, "Invalid Data|From date must be in the past!", w->dtpFrom},
        // Equal ends pass; nothing in the project was changed then.
        {past, past, false,
         "No Objects Found to Script|No objects to be scripted were found for the specified time frame!", w->dtpFrom},
        // A From in the future passes without Today.
        {now.addDays(1), now.addDays(2), false,
         "No Objects Found to Script|No objects to be scripted were found for the specified time frame!", w->dtpFrom},
    };
    for (const Case& c : cases) {
        screen->boxes.clear();
        w->dtpFrom->setDateTime(c.from);
        w->dtpUntil->setDateTime(c.until);
        w->chkUntil->setChecked(c.today);
        EXPECT_EQ(w->dtpUntil->isEnabled(), !c.today);
        w->cmdNext->click();
        EXPECT_EQ(lastBox(), c.box);
        EXPECT_EQ(w->CurrentPage(), w->fraVSS);
        EXPECT_EQ(w->focusWidget(), c.focus) << c.box;
        // After each refused Next the wizard is idle again, with no run left busy.
        EXPECT_TRUE(w->Idle());
    }
    // The last step row reports the failed search.
    EXPECT_EQ(w->lvwSteps->topLevelItem(w->lvwSteps->topLevelItemCount() - 1)->text(2), "No Objects Found!");
}

TEST_F(ScriptWizard, OtherDatabasePageChecksItsConnection)
{
    auto w = open();
    start(*w, 2);
    ASSERT_EQ(w->CurrentPage(), w->fraAnotherDB);
    const QString here = "embedded:" + server;
    struct Case {
        QString server, user;
        bool winAuth;
        QString database;
        QString box;
        QWidget* focus;
    };
    // Each case fails at the first missing or wrong field, in the order server, user name,
    // database, connection. For Nowhere only the start of the box is fixed, and the server's error
    // follows it.
    const Case cases[] = {
        {"", "sa", false, "Other", "Server is Missing!", w->txtSQLServer},
        {here, "", false, "Other", "Username is Missing!", w->txtSQLUsername},
        // With Windows authentication the user name is not asked for.
        {here, "", true, "", "Database is Missing!", w->cboSQLDatabase},
        {here, "", true, "Nowhere", "Could not connect to specified database! The error was: \r\n", w->cboSQLDatabase},
    };
    for (const Case& c : cases) {
        screen->boxes.clear();
        // Windows authentication is cleared first because checking it fills the user name box and
        // unchecking it empties that box. The case's user name is therefore typed while it is off.
        w->chkUseWindowsAuth->setChecked(false);
        w->txtSQLServer->setText(c.server);
        w->txtSQLUsername->setText(c.user);
        w->chkUseWindowsAuth->setChecked(c.winAuth);
        w->cboSQLDatabase->setEditText(c.database);
        w->cmdNext->click();
        // Each refused Next shows exactly one box.
        ASSERT_EQ(screen->boxes.size(), 1) << c.box.toStdString();
        EXPECT_EQ(screen->boxes[0].title, "Invalid Data");
        EXPECT_TRUE(screen->boxes[0].text.startsWith(c.box)) << screen->boxes[0].text.toStdString();
        EXPECT_EQ(w->CurrentPage(), w->fraAnotherDB);
        EXPECT_EQ(w->focusWidget(), c.focus) << c.box.toStdString();
    }
    // Windows authentication fills and empties the disabled user name box.
    w->chkUseWindowsAuth->setChecked(false);
    w->txtSQLUsername->clear();
    w->chkUseWindowsAuth->setChecked(true);
    EXPECT_EQ(w->txtSQLUsername->text(), "(Windows authentication)");
    EXPECT_FALSE(w->txtSQLUsername->isEnabled());
    EXPECT_FALSE(w->txtSQLPassword->isEnabled());
    w->chkUseWindowsAuth->setChecked(false);
    EXPECT_EQ(w->txtSQLUsername->text(), "");
    EXPECT_TRUE(w->txtSQLPassword->isEnabled());
}

TEST_F(ScriptWizard, AllObjectsRunWritesAScriptThatRunsIntoAnEmptyDatabase)
{
    twoObjects();
    auto w = open();
    start(*w, 3);
    ASSERT_EQ(w->CurrentPage(), w->fraFinish);

    // Without a file name Finished refuses and focuses the button that picks a file.
    w->cmdFinished->click();
    EXPECT_EQ(lastBox(), "Invalid Data|No Script file name specifed!");
    EXPECT_EQ(w->focusWidget(), w->cmdCreateFile);

    w->txtFileLocation->setText(scriptFile());
    screen->boxes.clear();
    w->cmdFinished->click();
    EXPECT_EQ(lastBox(), "Operation Successful|Script was successfully generated!");
    // All objects runs just two steps here: adding the queued objects and saving the file.
    EXPECT_EQ(stepRows(*w), QStringList({"ADD=Completed", "SAVE=Progress: 100%"}));
    EXPECT_EQ(w->CurrentPage(), w->fraFinish);
    // After a success Finished is off and Cancel reads Close, until an option changes.
    EXPECT_FALSE(w->cmdFinished->isEnabled());
    EXPECT_EQ(w->cmdCancel->text(), "Close");
    const QString script = modFSO::ReadTextFile(scriptFile());
    EXPECT_TRUE(script.startsWith("/****************************************************************\r\n"));
    EXPECT_TRUE(script.contains(" *** Start: Create objects"));
    EXPECT_TRUE(script.contains("CREATE PROCEDURE dbo.p_one AS\r\nSELECT 1\r\n\r\nGO\r\n"));
    EXPECT_TRUE(script.contains("CREATE VIEW dbo.v_two AS SELECT 2 AS x\r\nGO\r\n"));
    // With the drop option off, no drop section is written.
    EXPECT_FALSE(script.contains("Drop"));

    // The script runs into an empty database and creates both objects.
    auto other = std::make_shared<TAVROSQL>();
    // A separate connection opens Other on the same server, which holds none of these objects yet.
    ASSERT_EQ(other->OpenConnection(project->SQL()->Server(), "Other", {}, {}, -1, true), QString());
    runScript(*other, script);
    EXPECT_FALSE(other->GetObjectID("p_one", "dbo").isEmpty());
    EXPECT_FALSE(other->GetObjectID("v_two", "dbo").isEmpty());

    // A changed option allows writing again; the file is there, so the user is asked.
    w->chkDropObjectsFirst->click();
    EXPECT_TRUE(w->cmdFinished->isEnabled());
    EXPECT_EQ(w->cmdCancel->text(), "Cancel");
    modFSO::WriteTextFile(scriptFile(), "kept");
    screen->boxes.clear();
    // No keeps the old content and returns focus to the file button. Yes then overwrites it, now
    // with the drop section.
    screen->answer(ui::Answer::No);
    w->cmdFinished->click();
    EXPECT_EQ(lastBox(), "Overwrite File?|The specified Script file name already exists. Would you like to overwrite "
                         "the file?");
    EXPECT_EQ(modFSO::ReadTextFile(scriptFile()), "kept");
    EXPECT_EQ(w->focusWidget(), w->cmdCreateFile);
    screen->answer(ui::Answer::Yes);
    w->cmdFinished->click();
    EXPECT_EQ(lastBox(), "Operation Successful|Script was successfully generated!");
    EXPECT_TRUE(modFSO::ReadTextFile(scriptFile()).contains(" *** Start: Drop all objects if they exist"));
}

TEST_F(ScriptWizard, CustomListIsFilledOnceAndScriptsTheCheckedRows)
{
    twoObjects();
    createStored("p_three", ".sp", "CREATE PROCEDURE dbo.p_three AS SELECT 3");
    auto w = open();
    start(*w, 4);
    ASSERT_EQ(w->CurrentPage(), w->fraCustom);
    // The list holds one row per stored object, and the test expects the procedures first, by
    // name, then the view.
    ASSERT_EQ(w->lvwItems->topLevelItemCount(), 3);
    EXPECT_EQ(w->lvwItems->topLevelItem(0)->text(0), "p_one");
    EXPECT_EQ(w->lvwItems->topLevelItem(1)->text(0), "p_three");
    EXPECT_EQ(w->lvwItems->topLevelItem(2)->text(1), "View");

    // With no row checked, Next refuses and focuses the list.
    w->cmdNext->click();
    EXPECT_EQ(lastBox(), "Invalid Data|No Objects have been selected!");
    EXPECT_EQ(w->focusWidget(), w->lvwItems);

    // The popup's items: check all, check and uncheck the selection, uncheck all.
    w->mPopupMenu_Click(1);
    w->mPopupMenu_Click(4);
    EXPECT_FALSE(w->AnyItemChecked());
    w->mPopupMenu_Click(2); // nothing selected
    EXPECT_FALSE(w->AnyItemChecked());
    w->lvwItems->topLevelItem(1)->setSelected(true);
    w->lvwItems->topLevelItem(2)->setSelected(true);
    // Rows 1 and 2 are selected and checked. With row 1 deselected, unchecking the selection
    // clears only row 2.
    w->mPopupMenu_Click(2);
    w->lvwItems->topLevelItem(1)->setSelected(false);
    w->mPopupMenu_Click(3);
    // Item 9 is expected to leave the checks as they are.
    w->mPopupMenu_Click(9);
    EXPECT_EQ(w->lvwItems->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(w->lvwItems->topLevelItem(2)->checkState(0), Qt::Unchecked);

    w->cmdNext->click();
    ASSERT_EQ(w->CurrentPage(), w->fraFinish);
    // Only p_three, row 1, is queued, and Item counts from 1.
    ASSERT_EQ(w->Creator().ObjectsToScript().Count(), 1);
    EXPECT_EQ(w->Creator().ObjectsToScript().Item(1)->ScriptObject()->Name(), "p_three");

    // Back to the start and on again: the same list with its checks, not read again.
    createStored("p_four", ".sp", "CREATE PROCEDURE dbo.p_four AS SELECT 4");
    // From the finish page Back goes to the custom list, and from there to the start.
    w->cmdBack->click();
    EXPECT_EQ(w->CurrentPage(), w->fraCustom);
    w->cmdBack->click();
    start(*w, 4);
    EXPECT_EQ(w->CurrentPage(), w->fraCustom);
    EXPECT_EQ(w->lvwItems->topLevelItemCount(), 3);
    EXPECT_EQ(w->lvwItems->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST_F(ScriptWizard, CompareAndTimeFrameRunsScriptWhatDiffers)
{
    createStored("p_new", ".sp", "CREATE PROCEDURE dbo.p_new AS SELECT 1");
    createStored("p_changed", ".sp", "CREATE PROCEDURE dbo.p_changed AS SELECT 2");
    auto other = std::make_shared<TAVROSQL>();
    ASSERT_EQ(other->OpenConnection(project->SQL()->Server(), "Other", {}, {}, -1, true), QString());
    // Other holds a different p_changed and a p_old the project lacks, while p_new is missing
    // there.
    other->ExecuteSQL("CREATE PROCEDURE dbo.p_changed AS SELECT 20");
    other->ExecuteSQL("CREATE PROCEDURE dbo.p_old AS SELECT 4");

    auto w = open();
    start(*w, 2);
    w->txtSQLServer->setText(project->SQL()->Server());
    w->chkUseWindowsAuth->setChecked(true);
    w->cboSQLDatabase->setEditText("Other");
    // Next connects and reads the other database's objects, which must reach the finish page. The
    // drop option is hidden for a compare.
    w->cmdNext->click();
    ASSERT_EQ(w->CurrentPage(), w->fraFinish) << lastBox().toStdString();
    EXPECT_FALSE(w->chkDropObjectsFirst->isVisible());
    // Every row of the other database's types is completed, each type under its own row.
    const QStringList rows = stepRows(*w);
    // Eleven rows, each expected complete, with CONNECT at row 4, the other database's functions
    // at row 6 and END last.
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows[4], "CONNECT=Completed");
    EXPECT_EQ(rows[6], "GETOBJECTS_OTHER_UserDefinedFunctions=Completed");
    EXPECT_EQ(rows[10], "END=Completed");
    EXPECT_EQ(rows.filter("=Completed").size(), 11);

    w->txtFileLocation->setText(scriptFile());
    w->cmdFinished->click();
    const QString script = modFSO::ReadTextFile(scriptFile());
    EXPECT_TRUE(script.contains("CREATE PROCEDURE dbo.p_new AS SELECT 1\r\nGO"));
    // Objects that differ are altered, missing ones created and extra ones dropped by their
    // bracketed name.
    EXPECT_TRUE(script.contains("ALTER PROCEDURE dbo.p_changed AS SELECT 2\r\nGO"));
    EXPECT_TRUE(script.contains("[dbo].[p_old]"));
    runScript(*other, script);
    EXPECT_TRUE(other->GetObjectID("p_old", "dbo").isEmpty());

    // The time frame up to now finds both stored objects as created.
    w->cmdBack->click();
    w->cmdBack->click();
    start(*w, 1);
    // The frame runs from a day ago up to now through Today, so both objects created in this test
    // fall inside it.
    w->dtpFrom->setDateTime(QDateTime::currentDateTime().addDays(-1));
    w->chkUntil->setChecked(true);
    w->cmdNext->click();
    ASSERT_EQ(w->CurrentPage(), w->fraFinish) << lastBox().toStdString();
    ASSERT_EQ(w->Creator().ObjectsToScript().Count(), 2);
    // The first queued object is expected to be created, not altered.
    EXPECT_EQ(w->Creator().ObjectsToScript().Item(1)->Action(), ScriptActionCreate);
}

// "~/" in the typed file name is the home folder, as in a shell.
TEST_F(ScriptWizard, AScriptFileInTheHomeFolderIsWritten)
{
    twoObjects();
    const QString home = m_dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    ScopedEnv homeEnv{"HOME", home};
    auto w = open();
    start(*w, 3);
    ASSERT_EQ(w->CurrentPage(), w->fraFinish);
    w->txtFileLocation->setText("~/all.sql");
    w->cmdFinished->click();
    EXPECT_EQ(lastBox(), "Operation Successful|Script was successfully generated!");
    // The field is rewritten with the expanded path once the file is written.
    EXPECT_EQ(w->txtFileLocation->text(), home + "/all.sql");
    EXPECT_TRUE(modFSO::ReadTextFile(home + "/all.sql").contains("CREATE VIEW dbo.v_two AS SELECT 2 AS x\r\nGO\r\n"));
}

TEST_F(ScriptWizard, ClosingAsksWhileARunIsBusyAndAnInterruptWritesNothing)
{
    twoObjects();
    const QString question = "Are you sure?|Are you sure you want to interrupt the process now?";

    // Idle: no question; the settings are written and come back next time.
    {
        auto w = open();
        w->optType[3]->setChecked(true);
        w->txtFileLocation->setText(scriptFile());
        // Closing while idle asks nothing and stores the chosen type and file name.
        w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(screen->boxes.isEmpty());
    }
    {
        auto w = open();
        EXPECT_TRUE(w->optType[3]->isChecked());
        EXPECT_EQ(w->txtFileLocation->text(), scriptFile());
        // Finished is still off on the start page, even with the kept options.
        EXPECT_FALSE(w->cmdFinished->isEnabled());
    }

    // While collecting, No goes on; Yes stops the run and closes the window.
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        // The settings file is removed so that each pass shows closing during a run writes it
        // again.
        QFile::remove(settingsFile());
        screen->boxes.clear();
        auto w = open();
        screen->answer(answer);
        // The close is queued for the event loop, so it arrives while start is collecting and the
        // question is asked mid-run.
        QTimer::singleShot(0, w.get(), [&] { w->close(); });
        start(*w, 3);
        EXPECT_EQ(lastBox(), question);
        // The settings are written even when the close is refused.
        EXPECT_TRUE(modFSO::FileExists(settingsFile()));
        if (answer == ui::Answer::No) {
            EXPECT_EQ(w->CurrentPage(), w->fraFinish);
            EXPECT_TRUE(w->isVisible());
        } else {
            EXPECT_TRUE(w->Interrupted());
            EXPECT_FALSE(w->isVisible());
        }
    }

    // While the file is saved: nothing is written.
    screen->boxes.clear();
    auto w = open();
    start(*w, 3);
    ASSERT_EQ(w->CurrentPage(), w->fraFinish);
    w->txtFileLocation->setText(scriptFile());
    screen->answer(ui::Answer::Yes);
    // A zero-interval timer checks on each pass of the event loop and closes the window once the
    // current step row is SAVE. The Yes answer then interrupts the save.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QTreeWidgetItem* row = w->lvwSteps->currentItem();
        if (row && row->data(0, Qt::UserRole).toString() == "SAVE") {
            watch.stop();
            w->close();
        }
    });
    watch.start();
    w->cmdFinished->click();
    watch.stop();
    EXPECT_EQ(lastBox(), question);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(modFSO::FileExists(scriptFile()));
}

TEST_F(ScriptWizard, DatabaseListIsReadAgainOnlyWhenTheConnectionDataChange)
{
    auto w = open();
    start(*w, 2);
    // No server: nothing is read, no error, the typed name stays.
    w->cboSQLDatabase->setEditText("typed");
    w->cboSQLDatabase_DropDown();
    EXPECT_EQ(w->cboSQLDatabase->count(), 0);
    EXPECT_TRUE(w->fraSQLError->isHidden());
    EXPECT_EQ(w->cboSQLDatabase->currentText(), "typed");

    w->txtSQLServer->setText(project->SQL()->Server());
    w->chkUseWindowsAuth->setChecked(true);
    // Passwords a and A differ only in case, and the test expects that difference to count as
    // changed connection data.
    w->txtSQLPassword->setText("a");
    w->cboSQLDatabase_DropDown();
    EXPECT_GE(w->cboSQLDatabase->findText("Other"), 0);
    EXPECT_EQ(w->cboSQLDatabase->currentText(), "typed");
    const int count = w->cboSQLDatabase->count();

    // The same data: the list is not read again; another letter case of the password reads it.
    dbserver::Server(server).createDatabase("Third");
    w->cboSQLDatabase_DropDown();
    EXPECT_EQ(w->cboSQLDatabase->count(), count);
    w->txtSQLPassword->setText("A");
    w->cboSQLDatabase_DropDown();
    EXPECT_EQ(w->cboSQLDatabase->count(), count + 1);

    // A server that cannot be reached shows the error panel, once.
    w->txtSQLServer->setText("embedded:" + m_dir.filePath("nowhere"));
    // The list is emptied and the error goes to the panel, not to a box.
    w->cboSQLDatabase_DropDown();
    EXPECT_FALSE(w->fraSQLError->isHidden());
    EXPECT_TRUE(w->lblSQLServerErrorLabel->text().startsWith(
        "The database list could not be filled due to the following error:\r\n"));
    EXPECT_EQ(w->cboSQLDatabase->count(), 0);
    EXPECT_TRUE(screen->boxes.isEmpty());

    // The "..." button takes the chosen file; cancelling keeps the name.
    QStringList asked;
    QStringList answers{"/tmp/chosen.sql", ""};
    // The file dialog is replaced: each call records the name it starts from and answers the next
    // queued path, the empty one standing for a cancel.
    w->ChooseScriptFile = [&](QWidget*, const QString& start) {
        asked << start;
        return answers.takeFirst();
    };
    w->txtFileLocation->setText("first.sql");
    w->cmdCreateFile->click();
    w->cmdCreateFile->click();
    // The second dialog starts from the name the first one chose.
    EXPECT_EQ(asked, QStringList({"first.sql", "/tmp/chosen.sql"}));
    EXPECT_EQ(w->txtFileLocation->text(), "/tmp/chosen.sql");
}

// A script the server cannot parse is not reported as generated: the box
// names the first failing batch and its line.
TEST_F(ScriptWizard, AScriptThatDoesNotParseIsReportedSo)
{
    twoObjects();
    const QString id = project->SQL()->GetObjectID("v_two", "dbo");
    // Only the store's text is broken while the server keeps the valid view. The script is built
    // from the store's text, as the check on the file shows.
    ASSERT_TRUE(project->VSS()->ChangeItemContent(id + ".vw", "CREATE VIEW dbo.v_two AS SELECT FROM WHERE", "broken", true));
    auto w = open();
    start(*w, 3);
    ASSERT_EQ(w->CurrentPage(), w->fraFinish);
    w->txtFileLocation->setText(scriptFile());
    screen->boxes.clear();
    w->cmdFinished->click();
    const QString script = modFSO::ReadTextFile(scriptFile());
    ASSERT_TRUE(script.contains("SELECT FROM WHERE"));
    // The 1-based line where the view's CREATE begins: the line breaks before it plus one.
    const qsizetype line = script.left(script.indexOf("CREATE VIEW dbo.v_two")).count(u'\n') + 1;
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].title, "Script Does Not Parse");
    EXPECT_TRUE(screen->boxes[0].text.startsWith(
        QStringLiteral("The script was written to %1, but SQL Server cannot parse batch 3 (from line %2):\r\n\r\n")
            .arg(scriptFile())
            .arg(line)))
        << screen->boxes[0].text.toStdString();
    // The box text is expected to carry no bracketed driver prefix.
    EXPECT_FALSE(screen->boxes[0].text.contains("[Microsoft]"));
}

// The script goes to its file as it is built: a write that fails midway is
// reported, the file the user named keeps what it held and nothing is left beside it.
TEST_F(ScriptWizard, AWriteThatFailsMidwayKeepsTheOldFile)
{
    // Forty procedures of 200 comment lines each make the script large enough to need more than
    // one write.
    for (int i = 0; i < 40; ++i)
        createStored(QStringLiteral("p_%1").arg(i), ".sp",
                     QStringLiteral("CREATE PROCEDURE dbo.p_%1 AS\r\n%2SELECT 1\r\n")
                         .arg(i)
                         .arg(QStringLiteral("-- a line of the procedure's text\r\n").repeated(200)));
    modFSO::WriteTextFile(scriptFile(), "kept");
    auto w = open();
    start(*w, 3);
    ASSERT_EQ(w->CurrentPage(), w->fraFinish);
    w->txtFileLocation->setText(scriptFile());
    screen->answer(ui::Answer::Yes);
    // The lambda captures nothing, so the count it uses is static. It is reset here so a repeated
    // run starts at 1.
    static int writesLeft;
    writesLeft = 1;
    // The first write passes through to the system call, and every later one fails as a full disk.
    platform::setWriteCallForTesting([](int fd, const void* data, size_t size) -> ssize_t {
        if (writesLeft-- > 0)
            return ::write(fd, data, size);
        errno = ENOSPC;
        return -1;
    });
    screen->boxes.clear();
    w->cmdFinished->click();
    // The real write call is restored before any check can end the test.
    platform::setWriteCallForTesting(nullptr);
    // Below zero only if a second write was tried, that is, the file was written in more than one
    // piece.
    EXPECT_LT(writesLeft, 0) << "the script was not written in pieces";
    ASSERT_FALSE(screen->boxes.isEmpty());
    EXPECT_EQ(screen->boxes.last().title, "Script Not Generated");
    EXPECT_TRUE(screen->boxes.last().text.contains("No space left on device")) << lastBox().toStdString();
    EXPECT_EQ(w->CurrentPage(), w->fraFinish);
    EXPECT_EQ(modFSO::ReadTextFile(scriptFile()), "kept");
    // Only out.sql remains in the folder, so no partial or temporary file was left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"out.sql*"}, QDir::Files), QStringList{"out.sql"});
}
