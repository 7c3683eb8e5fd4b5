/*
 * Tests frmSQLQuery, the query window, end to end against the embedded server: opening, running
 * and parsing text, key routing to the host, background runs that can be stopped, prompts about
 * open transactions, and saving or opening files in their encoding. The fixture builds a
 * TAVRODatabase whose project owns the fixture's TAVROSQL and a working folder in a temporary
 * directory, installs RecordingHost as the child window host and replaces the file dialog with a
 * queue of scripted answers. Message boxes come from the scripted UI service: a test queues
 * answers with ui->answer before the action that asks and reads ui->boxes after it. Every window
 * opened is tracked so TearDown can close it without a save prompt.
 */
#include "QueryFixture.h"

#include "core/TAVROProject.h"
#include "core/TAVROVSS.h"
#include "core/modFSO.h"
#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"
#include "editors/DocumentStatusBar.h"
#include "editors/EditorDialogs.h"
#include "editors/SQLTextEditor.h"
#include "editors/frmSQLQuery.h"
#include "editors/multiGrid.h"
#include "platform/base/FileAttributes.h"
#include "platform/dbclient/Connection.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Stands in for the main window: keeps the current child and records every forwarded key as "down"
// or "up" followed by code, shift and help, so tests can count what reached the host.
class RecordingHost : public ChildWindowHost {
public:
    EditableChildWindow* CurrentChild() const override { return current; }
    void setCurrentChild(EditableChildWindow* w) override { current = w; }
    // The code arrives by reference but is only recorded, never changed.
    void KeyPreview(bool down, qint32& code, qint32 shift, qint32 help) override
    {
        keys << QStringLiteral("%1 %2 %3 %4").arg(down ? "down" : "up").arg(code).arg(shift).arg(help);
    }
    EditableChildWindow* current = nullptr;
    QStringList keys;
};

class QueryWindowTest : public qtest::QueryServerTest {
protected:
    void SetUp() override
    {
        QueryServerTest::SetUp();
        // Configuration is pointed at a folder under the temporary directory for the life of the
        // fixture.
        config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")));
        db = std::make_unique<TAVRODatabase>();
        auto project = std::make_shared<TAVROProject>();
        // The project takes over the fixture's TAVROSQL, so from here the fixture's sql is null
        // and the connection is reached through db->Project()->SQL().
        project->setSQL(std::shared_ptr<TAVROSQL>(sql.release()));
        auto vss = std::make_shared<TAVROVSS>();
        // The window's working file SQLQuery.sql is kept in this folder, where the first test
        // reads it.
        vss->setGeneralWorkingFolder(work.path() + QStringLiteral("/"));
        project->setVSS(vss);
        db->setProject(project);
        setChildWindowHost(&host);
        // Each file dialog is recorded as "save|" or "open|" with title and preset and answered
        // from fileAnswers in order; an empty queue answers an empty path, which the window treats
        // as a cancelled dialog.
        editorDialogs::setAskFileName([this](QWidget*, const FileDialogRequest& r) {
            fileRequests << (r.save ? "save|" : "open|") + r.title + "|" + r.preset;
            return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        });
    }
    void TearDown() override
    {
        // Marked unmodified first so CloseItem asks nothing about saving; the QPointer skips
        // windows that are already gone.
        for (const QPointer<frmSQLQuery>& w : windows)
            if (w) {
                w->txtSQL()->ctrlHWnd()->setModified(false);
                w->CloseItem();
            }
        // Closed windows are deleted later; flushing those deletes here lets them go while the
        // host and the dialog hook are still installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editorDialogs::setAskFileName({});
        setChildWindowHost(nullptr);
    }
    frmSQLQuery* open()
    {
        // Every window is recorded so TearDown can close any still open.
        frmSQLQuery* w = OpenNewSQLQuery(*db);
        windows << w;
        return w;
    }
    // Menu and toolbar actions are found by object name, such as "SQWBAR:EXECUTE".
    QAction* item(frmSQLQuery* w, const char* key) { return w->findChild<QAction*>(QString::fromLatin1(key)); }

    QTemporaryDir work;
    std::unique_ptr<ScopedEnv> config;
    std::unique_ptr<TAVRODatabase> db;
    RecordingHost host;
    ui::ScopedScriptedService ui;
    QStringList fileRequests;
    QStringList fileAnswers;
    QList<QPointer<frmSQLQuery>> windows;
};

TEST_F(QueryWindowTest, OpensEmptyWithResultsHidden)
{
    // Text left in the working file is wiped when a new window opens.
    modFSO::WriteTextFile(work.filePath("SQLQuery.sql"), "old text");
    frmSQLQuery* w = open();
    EXPECT_EQ(w->windowTitle(), "SQL Query Window");
    EXPECT_EQ(w->FormType(), 3);
    EXPECT_EQ(w->property("Tag").toString(), "ALLOWEDIT");
    EXPECT_EQ(w->txtSQL()->Text(), "");
    EXPECT_EQ(modFSO::ReadTextFile(work.filePath("SQLQuery.sql")), "");
    EXPECT_FALSE(w->ResultsPanelShown());
    EXPECT_FALSE(item(w, "SQWBAR:PANEL")->isChecked());
    EXPECT_EQ(w->StatusBar()->PanelText("Status"), "Ready.");
    EXPECT_EQ(w->OpenFileText(), "Open");
    EXPECT_EQ(w->SaveFileText(), "Save");
    EXPECT_TRUE(w->CanOpenFile() && w->CanSaveFile() && w->CanFind() && w->CanReplace());
    EXPECT_FALSE(w->CanCheckIn() || w->CanGetLatest() || w->CanTestSQL() || w->CanShowHistory());
}

TEST_F(QueryWindowTest, ExecutesSelectionOrWholeText)
{
    frmSQLQuery* w = open();
    // Two statements in the whole text give two grids, and running opens the results pane and
    // checks its action.
    w->txtSQL()->setText("select 1 as a\r\nselect 2 as b");
    item(w, "SQWBAR:EXECUTE")->trigger();
    waitForRun(*w->grdResults());
    EXPECT_TRUE(w->ResultsPanelShown());
    EXPECT_TRUE(item(w, "SQWBAR:PANEL")->isChecked());
    EXPECT_EQ(w->grdResults()->GridCount(), 2);

    w->txtSQL()->ctrlHWnd()->setSelection(1, 0, 1, 13);
    w->ExecuteSQLText();
    waitForRun(*w->grdResults());
    ASSERT_EQ(w->grdResults()->GridCount(), 1);
    EXPECT_EQ(w->grdResults()->Grid(0)->model()->headerData(1, Qt::Horizontal).toString(), "b");

    // Only spaces: nothing happens, the pane stays as it was.
    w->txtSQL()->setText("   ");
    w->ExecuteSQLText();
    w->ParseSQLText();
    // The grid count from the selected run is still there, so neither call cleared the pane.
    EXPECT_EQ(w->grdResults()->GridCount(), 1);
}

TEST_F(QueryWindowTest, AltXExecutesOtherKeysGoToTheMainWindow)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("select 1 as a");
    w->show();
    QsciScintilla* ed = w->txtSQL()->ctrlHWnd();
    // Ctrl+X is not the run key, so no grid appears.
    QTest::keyClick(ed, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w->grdResults()->GridCount(), 0);
    QTest::keyClick(ed, Qt::Key_X, Qt::AltModifier);
    waitForRun(*w->grdResults());
    EXPECT_EQ(w->grdResults()->GridCount(), 1);
    // Key_X is 88; the host's records show the Ctrl+X press passed on, and no record of the Alt+X
    // press that started the run.
    EXPECT_TRUE(host.keys.contains("down 88 2 56")) << host.keys.join(",").toStdString();
    EXPECT_FALSE(host.keys.contains("down 88 4 56"));
}

TEST_F(QueryWindowTest, KeysOfTheResultsPaneReachTheWindowOnce)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("select 1 as a\r\nprint 'hello'");
    w->show();
    w->ExecuteSQLText();
    waitForRun(*w->grdResults());
    ASSERT_EQ(w->grdResults()->GridCount(), 1);
    // The messages pane is the grid's plain text child.
    QWidget* messages = w->grdResults()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(messages);

    struct Case {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* seen;
    };
    // F1 from the grid and from the messages pane, and Ctrl+O from the grid, must each reach the
    // host exactly once, however many widgets the press passes through.
    const Case cases[] = {
        {w->grdResults()->Grid(0), Qt::Key_F1, {}, "down 112 0 56"},
        {messages, Qt::Key_F1, {}, "down 112 0 56"},
        {w->grdResults()->Grid(0), Qt::Key_O, Qt::ControlModifier, "down 79 2 56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        host.keys.clear();
        QTest::keyPress(c.target, c.key, c.modifiers);
        EXPECT_EQ(host.keys.count(c.seen), 1) << host.keys.join(",").toStdString();
    }

    // Alt+X in the grid runs the query again and goes no further.
    host.keys.clear();
    w->txtSQL()->setText("select 1 as a\r\nselect 2 as b");
    QTest::keyPress(w->grdResults()->Grid(0), Qt::Key_X, Qt::AltModifier);
    waitForRun(*w->grdResults());
    EXPECT_EQ(w->grdResults()->GridCount(), 2);
    // No X record at all reaches the host for this Alt+X.
    EXPECT_TRUE(host.keys.filter("down 88 ").isEmpty()) << host.keys.join(",").toStdString();
}

TEST_F(QueryWindowTest, ParseShowsMessagesAndRunsNothing)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("create table w1 (id int)");
    // Parse opens the results pane although nothing runs; the select that follows finds no w1, so
    // the create was never executed.
    w->ParseSQLText();
    EXPECT_TRUE(w->ResultsPanelShown());
    EXPECT_EQ(w->grdResults()->MessagesText(), "The command(s) completed successfully.");
    w->txtSQL()->setText("select * from w1");
    w->ExecuteSQLText();
    waitForRun(*w->grdResults());
    EXPECT_TRUE(w->grdResults()->MessagesText().contains("Invalid object name 'w1'"));
}

// The server works off the window's thread: events go on, and neither a new
// run nor closing gets in while it does; a second window runs on its own.
TEST_F(QueryWindowTest, WindowStaysAliveDuringARun)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("select 1 as a");
    bool ranDuring = false;
    bool closed = true;
    // singleShot(0) fires from the event loop in waitForRun while the first run is still going: it
    // tries a second query, then a close that is answered No to stopping.
    QTimer::singleShot(0, w, [&] {
        ranDuring = w->grdResults()->IsRunning();
        w->grdResults()->ExecuteQuery("select 2 as b");
        ui->answer(ui::Answer::No); // do not stop it
        closed = w->CloseItem();
    });
    w->ExecuteSQLText();
    waitForRun(*w->grdResults());
    EXPECT_TRUE(ranDuring);
    // The close was refused, and the grid holds header a from the first run, so the second
    // ExecuteQuery did not replace it.
    EXPECT_FALSE(closed);
    ASSERT_EQ(w->grdResults()->GridCount(), 1);
    EXPECT_EQ(w->grdResults()->Grid(0)->model()->headerData(1, Qt::Horizontal).toString(), "a");
    EXPECT_FALSE(w->grdResults()->IsRunning());
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(ui->boxes.back().text, "Stop the running query?");
}

TEST_F(QueryWindowTest, TwoWindowsRunIndependentlyAndARunStops)
{
    frmSQLQuery* slow = open();
    frmSQLQuery* quick = open();
    // An endless loop of short waits, so the run only ends when stopped.
    slow->txtSQL()->setText("while 1 = 1 waitfor delay '00:00:00.010'");
    slow->ExecuteSQLText();
    // Still running right after ExecuteSQLText returns: the server works off the window's thread.
    EXPECT_TRUE(slow->grdResults()->IsRunning());
    quick->txtSQL()->setText("select 1 as a");
    quick->ExecuteSQLText();
    waitForRun(*quick->grdResults());
    // The quick one has ended and shows its rows while the slow one still runs.
    EXPECT_TRUE(slow->grdResults()->IsRunning());
    EXPECT_EQ(quick->grdResults()->GridCount(), 1);

    slow->show();
    slow->activateWindow();
    // Shown and active first, so the Alt+Pause press sent to the editor reaches the window's
    // shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(slow));
    QTest::keyClick(slow->txtSQL()->ctrlHWnd(), Qt::Key_Pause, Qt::AltModifier);
    waitForRun(*slow->grdResults());
    // The stopped run ends with the cancel message and the messages pane shown.
    EXPECT_TRUE(slow->grdResults()->MessagesText().contains("Operation canceled"))
        << slow->grdResults()->MessagesText().toStdString();
    EXPECT_TRUE(slow->grdResults()->MessagesShown());
    // The window runs again.
    slow->txtSQL()->setText("select 0 as z");
    slow->ExecuteSQLText();
    waitForRun(*slow->grdResults());
    EXPECT_EQ(slow->grdResults()->GridCount(), 1);
}

TEST_F(QueryWindowTest, TheCloseBoxOffersToStopARun)
{
    QPointer<frmSQLQuery> w = open();
    w->txtSQL()->setText("while 1 = 1 waitfor delay '00:00:00.010'");
    w->ExecuteSQLText();
    ui->answer(ui::Answer::Yes); // stop it
    ui->answer(ui::Answer::No);  // and do not save the text
    EXPECT_FALSE(w->close());    // the close box: asked, and the window waits for the stop
    EXPECT_EQ(ui->boxes.back().text, "Stop the running query?");
    // The stop takes effect during the wait; once the run has ended the close goes on, asks about
    // saving, answered No, and the window is deleted on the flush.
    waitForRun(*w->grdResults());
    EXPECT_EQ(ui->boxes.back().text, "Would you like to save the changes made?");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// A run that leaves a transaction open says so; the next run and the close ask
// whether to commit it, and Cancel keeps it open and does nothing else.
TEST_F(QueryWindowTest, AnOpenTransactionIsAnnouncedAndAskedAbout)
{
    // A second connection outside the window counts only the rows the window has committed.
    dbclient::Connection other;
    other.Open(db->Project()->SQL()->ConnectionString());
    other.Execute("IF OBJECT_ID('dbo.tx') IS NOT NULL DROP TABLE dbo.tx\nCREATE TABLE dbo.tx (a int)");
    const auto committed = [&] { return other.OpenRecordset("SELECT COUNT(*) FROM dbo.tx").value(0, 0).toInt(); };
    struct Case {
        const char* name;
        ui::Answer answer;
        bool nextRun; // else the close box
        int committedAfter;
    };
    const Case cases[] = {
        {"Yes before the next run commits", ui::Answer::Yes, true, 1},
        {"No before the next run rolls back", ui::Answer::No, true, 0},
        {"Cancel before the next run keeps it", ui::Answer::Cancel, true, 0},
        {"Yes on closing commits", ui::Answer::Yes, false, 1},
        {"No on closing rolls back", ui::Answer::No, false, 0},
        {"Cancel on closing keeps it", ui::Answer::Cancel, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table.
        other.Execute("DELETE dbo.tx");
        QPointer<frmSQLQuery> w = open();
        w->txtSQL()->setText("BEGIN TRAN\r\nINSERT dbo.tx VALUES (1)");
        w->ExecuteSQLText();
        waitForRun(*w->grdResults());
        EXPECT_EQ(w->grdResults()->MessagesText(),
                  "\n(1 row affected)\n\nThe transaction is still open (@@TRANCOUNT = 1). It will be rolled back "
                  "when the next query runs or this window closes, unless you commit it then.\n");
        EXPECT_EQ(w->grdResults()->OpenTransactions(), 1);
        EXPECT_EQ(committed(), 0);
        // Marked unmodified so the next run or the close asks only about the transaction.
        w->txtSQL()->ctrlHWnd()->setModified(false);

        // Box count taken before the action, so exactly one new box, the Open Transaction
        // question, must follow it.
        const qsizetype boxes = ui->boxes.size();
        ui->answer(c.answer);
        if (c.nextRun) {
            w->txtSQL()->setText("SELECT @@TRANCOUNT AS n");
            w->txtSQL()->ctrlHWnd()->setModified(false);
            w->ExecuteSQLText();
            waitForRun(*w->grdResults());
        } else {
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_EQ(ui->boxes.size(), boxes + 1);
        EXPECT_EQ(ui->boxes.back().title, "Open Transaction");
        EXPECT_EQ(ui->boxes.back().buttons, ui::Buttons::YesNoCancel);
        EXPECT_EQ(committed(), c.committedAfter);
        // Cancel leaves window and transaction as they were; closing with No then rolls it back so
        // nothing stays open into the next case.
        if (c.answer == ui::Answer::Cancel) {
            // Nothing else happened: no run, no close, the transaction still open.
            ASSERT_FALSE(w.isNull());
            EXPECT_EQ(w->grdResults()->OpenTransactions(), 1);
            EXPECT_EQ(w->grdResults()->GridCount(), 0);
            ui->answer(ui::Answer::No);
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(committed(), 0);
        } else if (c.nextRun) {
            ASSERT_EQ(w->grdResults()->GridCount(), 1);
            EXPECT_EQ(w->grdResults()->Grid(0)->model()->index(0, 1).data().toString(), "0");
            EXPECT_EQ(w->grdResults()->OpenTransactions(), 0);
            EXPECT_TRUE(w->CloseItem());
        }
        // The close path may leave the window hidden until its deferred delete runs, which the
        // flush below then does.
        EXPECT_TRUE(w.isNull() || !w->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

// The answer about the open transaction is acted on before the typed batch
// runs: the messages say first what it did, then what the batch met.
TEST_F(QueryWindowTest, TheMessagesSayFirstWhatTheAnswerDid)
{
    // After the answer the typed batch has nothing open of its own, so COMMIT and ROLLBACK meet
    // the server's error after the lead line, while SET NOCOUNT ON gives only the completion line.
    const struct {
        ui::Answer answer;
        const char* typed;
        const char* lead;
        const char* then; // what the typed batch's messages hold
    } cases[] = {
        {ui::Answer::Yes, "COMMIT", "The open transaction was committed.\n",
         "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {ui::Answer::No, "ROLLBACK TRANSACTION", "The open transaction was rolled back.\n",
         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {ui::Answer::Yes, "SET NOCOUNT ON", "The open transaction was committed.\n",
         "The command(s) completed successfully."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        frmSQLQuery* w = open();
        w->txtSQL()->setText("BEGIN TRAN");
        w->ExecuteSQLText();
        waitForRun(*w->grdResults());
        ASSERT_EQ(w->grdResults()->OpenTransactions(), 1);
        // Queued before the run, because the question comes before the typed batch is sent.
        ui->answer(c.answer);
        w->txtSQL()->setText(QString::fromLatin1(c.typed));
        w->ExecuteSQLText();
        waitForRun(*w->grdResults());
        const QString messages = w->grdResults()->MessagesText();
        EXPECT_TRUE(messages.startsWith(QString::fromLatin1(c.lead))) << qPrintable(messages);
        EXPECT_TRUE(messages.contains(QString::fromLatin1(c.then))) << qPrintable(messages);
        // A run with nothing left open before it says nothing about it.
        w->ExecuteSQLText();
        waitForRun(*w->grdResults());
        EXPECT_FALSE(w->grdResults()->MessagesText().contains("The open transaction"));
        w->txtSQL()->ctrlHWnd()->setModified(false);
    }
}

// Another process reads the table while the window's transaction is open: it
// sees the value last committed, and after the answer the new or the old one.
TEST_F(QueryWindowTest, AnotherProcessSeesWhatTheOpenTransactionCommits)
{
    // Reads dbo.tp from a separate process, the program named by TAVRO_ADMIN, against the same
    // server folder; after 60 seconds it is killed and "(no answer)" is returned, so the
    // comparison fails instead of hanging.
    const auto readElsewhere = [] {
        QProcess p;
        p.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", "embedded:" + folder(), "-d", "Query", "-E", "-h", "-1",
                                              "-Q", "SET NOCOUNT ON SELECT a FROM dbo.tp"});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("(no answer)");
        }
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    };
    dbclient::Connection setup;
    setup.Open(db->Project()->SQL()->ConnectionString());
    const struct {
        ui::Answer answer;
        const char* after;
    } cases[] = {{ui::Answer::Yes, "2"}, {ui::Answer::No, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        setup.Execute("IF OBJECT_ID('dbo.tp') IS NOT NULL DROP TABLE dbo.tp\nCREATE TABLE dbo.tp (a int)\n"
                      "INSERT dbo.tp VALUES (1)");
        QPointer<frmSQLQuery> w = open();
        w->txtSQL()->setText("BEGIN TRAN\r\nUPDATE dbo.tp SET a = 2");
        w->txtSQL()->ctrlHWnd()->setModified(false);
        w->ExecuteSQLText();
        waitForRun(*w->grdResults());
        ASSERT_EQ(w->grdResults()->OpenTransactions(), 1);
        // While the update is uncommitted the other process still reads the committed 1.
        EXPECT_EQ(readElsewhere(), "1");

        ui->answer(c.answer);
        // Closing asks about the transaction; Yes commits and the other process reads 2, No rolls
        // back and it reads 1.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(readElsewhere(), QString::fromLatin1(c.after));
    }
}

TEST_F(QueryWindowTest, SplitButtonTogglesThePane)
{
    frmSQLQuery* w = open();
    auto* split = w->findChild<QToolButton*>("cmdSplit");
    ASSERT_TRUE(split);
    // The split button shows the pane and checks the PANEL action, and triggering that action
    // hides it again, so both drive the same state.
    split->click();
    EXPECT_TRUE(w->ResultsPanelShown());
    EXPECT_TRUE(item(w, "SQWBAR:PANEL")->isChecked());
    item(w, "SQWBAR:PANEL")->trigger();
    EXPECT_FALSE(w->ResultsPanelShown());
}

TEST_F(QueryWindowTest, SaveAsksOnceThenWritesTheSameFile)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("select 1");
    const QString path = work.filePath("mine.sql");
    fileAnswers << path;
    // With true the file name is asked for: the chosen file and the working file both get the
    // text, the text is no longer modified and a "SQL Query Saved" box follows.
    EXPECT_TRUE(w->SaveText(true));
    EXPECT_EQ(modFSO::ReadTextFile(path), "select 1");
    EXPECT_EQ(modFSO::ReadTextFile(w->WorkingFile()), "select 1");
    EXPECT_FALSE(w->txtSQL()->IsModified());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "SQL Query Saved");
    w->txtSQL()->setText("select 2");
    EXPECT_TRUE(w->SaveText(false));
    // Only one request in all: the second save writes the chosen path again without asking.
    EXPECT_EQ(fileRequests, QStringList{"save|Save SQL Query|"});
    EXPECT_EQ(modFSO::ReadTextFile(path), "select 2");

    // A second window empties the working file; the first keeps its text.
    frmSQLQuery* second = open();
    EXPECT_EQ(modFSO::ReadTextFile(second->WorkingFile()), "");
    EXPECT_EQ(w->txtSQL()->Text(), "select 2");
}

TEST_F(QueryWindowTest, AWorkingCopyThatCannotBeWrittenIsReportedAsTheOnlyOutcome)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("select 1");
    // With the working copy read-only the chosen file is still written, but the save answers
    // false, the text stays modified and "File not Saved" is the only box.
    ASSERT_TRUE(platform::setReadOnly(w->WorkingFile(), true));
    const QString path = work.filePath("mine.sql");
    fileAnswers << path;
    EXPECT_FALSE(w->SaveText(true));
    EXPECT_EQ(modFSO::ReadTextFile(path), "select 1");
    EXPECT_TRUE(w->txtSQL()->IsModified());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "File not Saved");
    platform::setReadOnly(w->WorkingFile(), false);
}

TEST_F(QueryWindowTest, OpenTextLoadsAFileAndAsksBeforeDiscarding)
{
    const QString path = work.filePath("in.sql");
    modFSO::WriteTextFile(path, "select 42");
    frmSQLQuery* w = open();
    w->txtSQL()->setText("typed");
    // No to discarding the typed text stops before any file dialog is asked for.
    ui->answer(ui::Answer::No);
    w->OpenText();
    EXPECT_EQ(w->txtSQL()->Text(), "typed");
    EXPECT_TRUE(fileRequests.isEmpty());
    // Yes to discarding, then the queued path is opened and becomes the window's file name.
    ui->answer(ui::Answer::Yes);
    fileAnswers << path;
    w->OpenText();
    EXPECT_EQ(w->txtSQL()->Text(), "select 42");
    EXPECT_EQ(w->FileName(), path);
}

// A file opened and saved unchanged comes back byte for byte, in each encoding a file may come in.
TEST_F(QueryWindowTest, AFileIsSavedInTheEncodingItCameIn)
{
    // Every character here fits code page 1252 as well, so all five encodings hold the text
    // unchanged.
    const QString text = QString::fromUtf8("SELECT N'Grüße, naïve café, Ærø, €uro ‘quotes’' -- ünïcode\r\n");
    const struct {
        const char* name;
        platform::TextEncoding encoding;
    } cases[] = {{"utf-8", platform::TextEncoding::Utf8},
                 {"utf-8 with mark", platform::TextEncoding::Utf8Bom},
                 {"utf-16 le", platform::TextEncoding::Utf16Le},
                 {"utf-16 be", platform::TextEncoding::Utf16Be},
                 {"code page 1252", platform::TextEncoding::Windows1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = work.filePath(QString("in-%1.sql").arg(c.name));
        // The bytes are written raw and then opened through the window, which must detect the
        // encoding itself.
        const QByteArray bytes = platform::encodeText(text, c.encoding);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        frmSQLQuery* w = open();
        fileAnswers << path;
        w->OpenText();
        EXPECT_EQ(w->txtSQL()->Text(), text);
        EXPECT_TRUE(w->SaveText(false));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Saving unchanged text must give back the same bytes, byte order and mark included.
        EXPECT_EQ(f.readAll(), bytes);
        f.close();
    }
}

// A character the file's code page cannot hold is never dropped: the user is asked first.
TEST_F(QueryWindowTest, ACharacterTheCodePageCannotHoldIsAskedAbout)
{
    const QString path = work.filePath("ansi.sql");
    const QByteArray bytes = QByteArray::fromHex("53454c45435420274772fcdf652027"); // SELECT 'Grüße ' in 1252
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Reopens the same QFile for each read, since it is closed after writing.
    const auto fileBytes = [&f] {
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        f.close();
        return b;
    };
    frmSQLQuery* w = open();
    fileAnswers << path;
    w->OpenText();
    const QString text = QString::fromUtf8("SELECT 'Grüße \u0394'");
    w->txtSQL()->setText(text);

    // No: nothing is written, the text stays changed.
    ui->answer(ui::Answer::No);
    EXPECT_FALSE(w->SaveText(false));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.back().title, "Save as UTF-8?");
    EXPECT_EQ(ui->boxes.back().buttons, ui::Buttons::YesNo);
    EXPECT_EQ(fileBytes(), bytes);
    EXPECT_TRUE(w->txtSQL()->IsModified());

    // Yes: the file becomes UTF-8, and stays so without asking again.
    ui->answer(ui::Answer::Yes);
    EXPECT_TRUE(w->SaveText(false));
    // The file now holds the text as UTF-8 bytes.
    EXPECT_EQ(fileBytes(), text.toUtf8());
    w->txtSQL()->setText(text + "!");
    EXPECT_TRUE(w->SaveText(false));
    EXPECT_EQ(fileBytes(), (text + "!").toUtf8());
    // Two boxes in all: the question came for the first two saves, and the third save kept UTF-8
    // without asking.
    EXPECT_EQ(ui->boxes.size(), 2);
}

TEST_F(QueryWindowTest, CloseAsksAboutChanges)
{
    frmSQLQuery* w = open();
    w->txtSQL()->setText("select 1");
    // Cancel on the save question keeps the window open.
    ui->answer(ui::Answer::Cancel);
    EXPECT_FALSE(w->CloseItem());
    // Yes, but the save dialog is cancelled: the window stays.
    ui->answer(ui::Answer::Yes);
    EXPECT_FALSE(w->CloseItem());
    EXPECT_EQ(ui->boxes.back().title, "Save SQL");
    // No closes without saving; the flush deletes the window and the host's current child is
    // cleared.
    ui->answer(ui::Answer::No);
    QPointer<frmSQLQuery> guard(w);
    EXPECT_TRUE(w->CloseItem());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(host.current, nullptr);
}

} // namespace
