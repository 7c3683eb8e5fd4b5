// The Next button's page checks, the collection runs and the Finished button.
#include "scripts/frmScriptCreator.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROError.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "core/widgets/EventGuard.h"
#include "platform/base/HomePath.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptWriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Runs a step of the generator; an error that ends it is raised again with the
// step named in front and the driver prefixes taken out.
template <class Body>
void naming(const QString& step, Body&& body)
{
    // Both handlers keep the error's number and source and put the step, a blank line and the
    // formatted description in front. For example, "Could not collect the objects to script:" plus
    // description D becomes that text, "\r\n\r\n", then the formatted D. Exception types other
    // than these two pass through unchanged.
    try {
        body();
    } catch (const dbclient::Error& e) {
        throw TAVROError(e.number(), e.source(), step + QStringLiteral("\r\n\r\n") + TAVROSQL::FormatSQLError(e.description()));
    } catch (const TAVROError& e) {
        throw TAVROError(e.number(), e.source(), step + QStringLiteral("\r\n\r\n") + TAVROSQL::FormatSQLError(e.description()));
    }
}

// Title of every validation message shown by Invalid; kNothingFound titles the messages of runs
// that found nothing.
const QString kInvalidData = QStringLiteral("Invalid Data");
const QString kNothingFound = QStringLiteral("No Objects Found to Script");

// Shared by the test and the open in CheckOtherDatabase and the open in CompareToOtherDatabase, so
// all three failures read the same.
QString connectError(const QString& error)
{
    return QStringLiteral("Could not connect to specified database! The error was: \r\n") +
           TAVROSQL::FormatSQLError(error);
}

// The hourglass over the wizard for as long as the guard lives.
class Hourglass {
public:
    // The cursor comes back when the guard leaves scope, whether by return or by exception.
    // Copying is deleted so that no second guard can unset the cursor early.
    explicit Hourglass(QWidget* w) : m_w(w) { m_w->setCursor(Qt::WaitCursor); }
    ~Hourglass() { m_w->unsetCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    // Not owned; the widget must outlive the guard.
    QWidget* m_w;
};

} // namespace

// The wait cursor is cleared first so the message box does not appear under the hourglass. A null
// focus leaves the focus where it was.
void frmScriptCreator::Invalid(const QString& text, QWidget* focus)
{
    unsetCursor();
    ui::msgBox(text, ui::Icon::Exclamation, ui::Buttons::OK, kInvalidData);
    if (focus)
        focus->setFocus();
}

// Each page has its own check before collecting. On the start page a true result from ShowTypePage
// ends the click there. Only All and Custom collect straight from the start page; any other value
// gets the "specify the Type" message. On the Custom page the checked rows become the selection
// and the finish page follows.
void frmScriptCreator::cmdNext_Click()
{
    if (mCurrentPage == fraStart) {
        const qint32 type = GetSelectedType();
        if (ShowTypePage(type))
            return;
        if (type == ScriptTypeAll || type == ScriptTypeCustom)
            CollectObjects();
        else
            Invalid(QStringLiteral("Please specify the Type of script you would like to create!"), nullptr);
    } else if (mCurrentPage == fraVSS) {
        if (CheckTimeFrame())
            CollectObjects();
    } else if (mCurrentPage == fraAnotherDB) {
        if (CheckOtherDatabase())
            CollectObjects();
    } else if (mCurrentPage == fraCustom) {
        if (AnyItemChecked()) {
            // The cursor stays busy until the block ends, so it is restored only after the finish
            // page is shown.
            Hourglass busy(this);
            BuildCustomSelection();
            ShowPage(fraFinish, cmdCreateFile);
        } else {
            Invalid(QStringLiteral("No Objects have been selected!"), lvwItems);
        }
    }
}

// The checks run in order and stop at the first failure. With Today checked, the Until field is
// never looked at. Equal times pass: From 10:00 and Until 09:59 gives secsTo -60 and is rejected,
// while Until 10:00 gives 0 and is accepted.
bool frmScriptCreator::CheckTimeFrame()
{
    const QDateTime from = dtpFrom->dateTime();
    const QDateTime until = dtpUntil->dateTime();
    const bool today = chkUntil->isChecked();
    if (!from.isValid()) {
        Invalid(QStringLiteral("No From date specified!"), dtpFrom);
        return false;
    }
    if (!until.isValid() && !today) {
        Invalid(QStringLiteral("No Until date specified!"), dtpUntil);
        return false;
    }
    if (!today && from.secsTo(until) < 0) {
        Invalid(QStringLiteral("Until date must be after From date!"), dtpUntil);
        return false;
    }
    // With Today the frame ends now, so a From later than the current time would make it empty.
    if (today && from.secsTo(QDateTime::currentDateTime()) < 0) {
        Invalid(QStringLiteral("From date must be in the past!"), dtpFrom);
        return false;
    }
    return true;
}

// The fields are checked before any connection is made, so an empty field never reaches the
// server. After that come a test connection, a full open and the probe for user defined functions.
// Once the open has succeeded, every return closes the connection first.
bool frmScriptCreator::CheckOtherDatabase()
{
    const QString server = GetServerName();
    if (server.isEmpty()) {
        // The focus goes to whichever server control is visible, the text box or the combo.
        Invalid(QStringLiteral("Server is Missing!"), txtSQLServer->isVisible() ? static_cast<QWidget*>(txtSQLServer)
                                                                                  : cboSQLServer);
        return false;
    }
    if (!chkUseWindowsAuth->isChecked() && txtSQLUsername->text().isEmpty()) {
        Invalid(QStringLiteral("Username is Missing!"), txtSQLUsername);
        return false;
    }
    if (cboSQLDatabase->currentText().isEmpty()) {
        Invalid(QStringLiteral("Database is Missing!"), cboSQLDatabase);
        return false;
    }
    const bool winAuth = chkUseWindowsAuth->isChecked();
    const auto other = mScriptCreator->SQLConnection();
    const QString database = cboSQLDatabase->currentText();
    const QString user = txtSQLUsername->text();
    const QString password = txtSQLPassword->text();
    // The cursor is set by hand rather than with a guard because Invalid unsets it on the failure
    // path anyway.
    setCursor(Qt::WaitCursor);
    const QString error = other->TestConnection(server, database, user, password, winAuth);
    unsetCursor();
    if (!error.isEmpty()) {
        Invalid(connectError(error), cboSQLDatabase);
        return false;
    }
    Hourglass busy(this);
    // With an empty password this first open asks for one; an abandoned
    // prompt leaves the page as a failed connection does.
    const QString openError = other->OpenConnection(server, database, user, password, winAuth ? -1 : 0, true);
    if (!openError.isEmpty()) {
        other->CloseConnection();
        Invalid(connectError(openError), cboSQLDatabase);
        return false;
    }
    // When there is no project, or the project has no SQL object, projectUDF stays false and the
    // warning below can never appear.
    bool projectUDF = false;
    bool otherUDF = false;
    // guarded returns false when the probe threw; the page then stays open with the focus on the
    // database list.
    const bool probed = guarded([&] {
        const auto project = msdbCurrent.Project();
        projectUDF = project && project->SQL() && project->SQL()->UserDefinedFunctionsAllowed(false);
        otherUDF = other->UserDefinedFunctionsAllowed(false);
    });
    if (!probed) {
        other->CloseConnection();
        cboSQLDatabase->setFocus();
        return false;
    }
    // The warning appears only when the project allows user defined functions and the other server
    // does not. Any answer other than Yes cancels.
    if (projectUDF && !otherUDF &&
        ui::msgBox(QStringLiteral("WARNING: The specified SQL Server does not support User Defined Functions! This "
                                  "could cause the script not to work when it is run on the specified database. Are "
                                  "you sure you want to continue?"),
                   ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Continue anyway?")) != ui::Answer::Yes) {
        other->CloseConnection();
        cboSQLDatabase->setFocus();
        return false;
    }
    other->CloseConnection();
    return true;
}

// Remembers the starting page, shows the progress page and runs the collector for the selected
// type, wrapped in both guarded and naming. mIdle is false for the whole run.
void frmScriptCreator::CollectObjects()
{
    QGroupBox* from = mCurrentPage;
    setCursor(Qt::WaitCursor);
    mIdle = false;
    fraProgress->setTitle(QString());
    ShowPage(fraProgress);
    lvwSteps->clear();
    const qint32 type = GetSelectedType();
    const QString captions[] = {{},
                                QStringLiteral("Creating object list for time frame ..."),
                                QStringLiteral("Comparing to the specified database ..."),
                                QStringLiteral("Finding all objects that need to be scripted ..."),
                                QStringLiteral("Finding relevant information ...")};
    // The caption is picked by the numeric type value. Any value outside 1..4 leaves the title
    // empty, as cleared above.
    if (type >= 1 && type <= 4)
        fraProgress->setTitle(captions[type]);
    const bool ran = guarded([&] {
        naming(QStringLiteral("Could not collect the objects to script:"), [&] {
        switch (type) {
        case ScriptTypeTimeFrame:
            CollectByTimeFrame();
            break;
        case ScriptTypeCompare:
            CompareToOtherDatabase();
            break;
        case ScriptTypeAll:
            FindObjects(true);
            break;
        case ScriptTypeCustom:
            FindObjects(false);
            break;
        default:
            break;
        }
        });
    }, QStringLiteral("Objects Not Collected"));
    mIdle = true;
    unsetCursor();
    // The interrupt is checked only after mIdle and the cursor are restored, and it closes the
    // window rather than changing page.
    if (mInterrupt) {
        close();
        return;
    }
    // A run that an error ended (shown) goes back to the page it started from.
    if (!ran) {
        // Closes the creator's connection, which a compare run that threw part way may have left
        // open.
        mScriptCreator->SQLConnection()->CloseConnection();
        ShowPage(from);
    }
}

// Adds one step for each script-generation item type. The key is GETOBJECTS_, then DEL_ when
// deleted or else OTHER_ when other, then the type key. Deleted wins when both flags are set: type
// key K with deleted=true gives "GETOBJECTS_DEL_K".
void frmScriptCreator::AddObjectSteps(qint32& counter, bool deleted, bool other)
{
    const auto types = msdbCurrent.GetItemsForScriptGen();
    for (const auto& t : types->NewEnum()) {
        const QString key = QStringLiteral("GETOBJECTS_") +
                            (deleted ? QStringLiteral("DEL_") : other ? QStringLiteral("OTHER_") : QString()) + t->Key();
        AddStep(counter, key, QStringLiteral("Find all ") + (deleted ? QStringLiteral("deleted ") : QString()) + t->Text());
    }
}

// Walks the same type list as AddObjectSteps, so each NextStep lands on the row added for that
// type. An interrupt stops the walk and returns the collections loaded so far.
QList<ScriptTypeObjects> frmScriptCreator::LoadObjectCollections(bool deleted)
{
    QList<ScriptTypeObjects> out;
    const auto types = msdbCurrent.GetItemsForScriptGen();
    for (const auto& t : types->NewEnum()) {
        NextStep();
        if (mInterrupt)
            break;
        out << (deleted ? ScriptCollectors::DeletedObjects(msdbCurrent, t->Key())
                        : ScriptCollectors::LiveObjects(msdbCurrent, t->Key()));
    }
    return out;
}

// Clears ObjectsToScript so nothing from an earlier run carries over. It adds the live-object
// steps and returns the counter so that callers can append their own steps.
qint32 frmScriptCreator::StartCollection()
{
    SetProgressMax(1);
    mScriptCreator->ObjectsToScript().Clear();
    qint32 counter = 0;
    AddObjectSteps(counter, false, false);
    return counter;
}

// The lambdas capture this, so the hooks must not outlive the form. interrupted reads mInterrupt
// on each call, which lets a cancel during the run be seen.
ScriptCollectors::Hooks frmScriptCreator::CollectorHooks()
{
    ScriptCollectors::Hooks hooks;
    hooks.setProgressMax = [this](qint32 max) { SetProgressMax(max); };
    hooks.showProgress = [this](qint32 value) { ShowProgress(value, QString()); };
    hooks.interrupted = [this] { return mInterrupt; };
    return hooks;
}

// Step rows, in order: live types, deleted types, FIND and END. The live and deleted collections
// are merged into one list before the time-frame pass.
void frmScriptCreator::CollectByTimeFrame()
{
    qint32 n = StartCollection();
    AddObjectSteps(n, true, false);
    if (mInterrupt)
        return;
    AddStep(n, QStringLiteral("FIND"), QStringLiteral("Find objects that fit in specified time frame"));
    AddStep(n, QStringLiteral("END"), QStringLiteral("Create VSS time line"));
    mCurrentStep = 0;
    QList<std::shared_ptr<TAVROVersionedObject>> objects;
    for (const bool deleted : {false, true})
        for (const ScriptTypeObjects& t : LoadObjectCollections(deleted))
            objects << t.objects;
    if (mInterrupt)
        return;
    NextStep();
    // With Today the frame ends now, when the run looks at the versions.
    const ScriptCollectors::TimeFrame frame{dtpFrom->dateTime(), chkUntil->isChecked() ? QDateTime::currentDateTime()
                                                                                        : dtpUntil->dateTime()};
    auto hooks = CollectorHooks();
    // nextPass lets the collector move the step list on during its own passes; the other hooks
    // come from CollectorHooks.
    hooks.nextPass = [this] { NextStep(); };
    const qint32 found = ScriptCollectors::CollectByTimeFrame(objects, frame, mScriptCreator->ObjectsToScript(), hooks);
    // A negative count ends the run with no change of page.
    if (found < 0 || mInterrupt)
        return;
    if (found > 0) {
        NextStep();
        ShowPage(fraFinish, cmdCreateFile);
        return;
    }
    // Nothing found: the current step is marked with state 3 and the run goes back to the
    // time-frame page.
    SetStepState(mCurrentStep, QStringLiteral("No Objects Found!"), 3);
    ui::msgBox(QStringLiteral("No objects to be scripted were found for the specified time frame!"),
               ui::Icon::Exclamation, ui::Buttons::OK, kNothingFound);
    ShowPage(fraVSS, dtpFrom);
}

// Step rows, in order: live types, CONNECT, other-database types, COMPARE and END. The project's
// collections are loaded first, then the other database is opened with the page's fields and
// loaded type by type, compared, and closed.
void frmScriptCreator::CompareToOtherDatabase()
{
    qint32 n = StartCollection();
    if (mInterrupt)
        return;
    AddStep(n, QStringLiteral("CONNECT"), QStringLiteral("Open a Connection to specified Database"));
    AddObjectSteps(n, false, true);
    if (mInterrupt)
        return;
    AddStep(n, QStringLiteral("COMPARE"), QStringLiteral("Compare objects and mark changes"));
    AddStep(n, QStringLiteral("END"), QStringLiteral("Close Connection to specified database"));
    mCurrentStep = 0;
    const QList<ScriptTypeObjects> project = LoadObjectCollections(false);
    if (mInterrupt)
        return;

    NextStep();
    // A 0-to-1 bar around storing the login on the connection, so that the CONNECT step shows
    // progress.
    SetProgressMax(1);
    ShowProgress(0, QString());
    const auto sql = mScriptCreator->SQLConnection();
    sql->setServer(GetServerName());
    const bool winAuth = chkUseWindowsAuth->isChecked();
    // With Windows authentication the user name and password are stored empty, whatever the page
    // holds.
    sql->setUserName(winAuth ? QString() : txtSQLUsername->text());
    sql->setPassword(winAuth ? QString() : txtSQLPassword->text());
    sql->setUseWinNTAuth(winAuth);
    sql->setDatabase(cboSQLDatabase->currentText());
    ShowProgress(1, QString());
    // The arguments are left empty here; the server, login and database were set on the connection
    // object just above. A failed open goes back to the page without calling CloseConnection.
    const QString error = sql->OpenConnection({}, {}, {}, {}, -2, true);
    if (!error.isEmpty()) {
        ui::msgBox(connectError(error), ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Invalid Connection"));
        ShowPage(fraAnotherDB, cboSQLDatabase);
        return;
    }

    // Each type row loads the other database's collection of that type; a
    // type the other database has no collection for completes empty.
    const auto collections = msdbCurrent.SetupAvailableEditableObjectsForAnotherDB(sql);
    QList<ScriptTypeObjects> other;
    const auto types = msdbCurrent.GetItemsForScriptGen();
    for (const auto& t : types->NewEnum()) {
        NextStep();
        for (const auto& c : collections) {
            if (!c || c->ObjectType() != t->Key())
                continue;
            // RefreshList gets a copy of mInterrupt by reference; its value after the call is not
            // read here, because the mInterrupt check below decides.
            bool cancel = mInterrupt;
            c->RefreshList(cancel);
            other << ScriptCollectors::ObjectsOf(*c);
            break;
        }
        if (mInterrupt) {
            sql->CloseConnection();
            return;
        }
    }

    NextStep();
    // NextStep before the comparison moves onto COMPARE, the next one onto END, and the last one
    // after closing finishes END.
    const qint32 found =
        ScriptCollectors::CompareToOtherDatabase(project, other, mScriptCreator->ObjectsToScript(), CollectorHooks());
    NextStep();
    SetProgressMax(1);
    ShowProgress(0, QString());
    sql->CloseConnection();
    ShowProgress(1, QString());
    NextStep();
    if (found > 0) {
        ShowPage(fraFinish, cmdCreateFile);
        return;
    }
    ui::msgBox(QStringLiteral("No objects to be scripted were found for the specified database! The current project "
                              "and the specified database are identical."),
               ui::Icon::Exclamation, ui::Buttons::OK, kNothingFound);
    ShowPage(fraAnotherDB, txtSQLPassword, cboSQLServer);
}

// A Custom run whose list was filled before just shows that page again, so the ticks already set
// are kept. Only objects whose InSQL is true are used: with All each one becomes a Create entry,
// and with Custom each one becomes a row keyed "I" plus its DBID.
void frmScriptCreator::FindObjects(bool all)
{
    if (!all && mCustomListFilled) {
        ShowPage(fraCustom, lvwItems);
        return;
    }
    qint32 n = StartCollection();
    if (mInterrupt)
        return;
    AddStep(n, QStringLiteral("END"),
            all ? QStringLiteral("Prepare objects for scripting") : QStringLiteral("Add objects to custom list"));
    mCurrentStep = 0;
    const QList<ScriptTypeObjects> types = LoadObjectCollections(false);
    if (mInterrupt)
        return;
    // The bar counts every loaded object, InSQL or not: two types with 3 and 5 objects give a
    // maximum of 8, with one step per object.
    qint32 total = 0;
    for (const ScriptTypeObjects& t : types)
        total += static_cast<qint32>(t.objects.size());
    SetProgressMax(total);
    NextStep();
    qint32 progress = 0;
    // Sorting is off while rows are added, so the list does not re-sort on each insert. It is
    // turned back on even on an interrupt.
    lvwItems->setSortingEnabled(false);
    for (const ScriptTypeObjects& t : types) {
        for (const auto& o : t.objects) {
            if (o->InSQL()) {
                if (all) {
                    auto e = mScriptCreator->ObjectsToScript().Add();
                    e->setScriptObject(o);
                    e->setAction(ScriptActionCreate);
                } else {
                    AddCustomItem(QStringLiteral("I") + o->DBID(), o->ObjectType(), o->IconToUse(true), o->Name(),
                                  o->Owner(), o->ObjectDisplayName());
                }
            }
            ShowProgress(++progress, QString());
            if (mInterrupt) {
                lvwItems->setSortingEnabled(true);
                return;
            }
        }
    }
    lvwItems->setSortingEnabled(true);
    lvwItems->sortByColumn(0, Qt::AscendingOrder);
    // The list opens at its top, with nothing selected.
    if (lvwItems->topLevelItemCount() > 0)
        lvwItems->selectionModel()->setCurrentIndex(lvwItems->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    lvwItems->scrollToTop();
    NextStep();
    if (all) {
        ShowPage(fraFinish, cmdCreateFile);
    } else {
        ShowPage(fraCustom, lvwItems);
        // Set only when the fill completes, so an interrupted fill is done again on the next
        // Custom run.
        mCustomListFilled = true;
    }
}

// Rebuilds the selection from scratch on each call. The two data roles of column 0 are the
// GetObject lookup arguments. A checked row whose lookup fails, or whose object is not a
// TAVROVersionedObject, is skipped without a message.
void frmScriptCreator::BuildCustomSelection()
{
    auto& entries = mScriptCreator->ObjectsToScript();
    entries.Clear();
    for (int i = 0; i < lvwItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvwItems->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        auto o = std::dynamic_pointer_cast<TAVROVersionedObject>(
            msdbCurrent.GetObject(row->data(0, Qt::UserRole + 1).toString(), row->data(0, Qt::UserRole).toString(), false));
        if (!o)
            continue;
        auto e = entries.Add();
        e->setScriptObject(o);
        e->setAction(ScriptActionCreate);
    }
}

// ---- Finished ----

void frmScriptCreator::cmdFinished_Click()
{
    // "~/" is the home folder, as in a shell; the settings keep the whole path.
    if (const QString typed = txtFileLocation->text(); platform::expandHome(typed) != typed)
        txtFileLocation->setText(platform::expandHome(typed));
    // Read after the home-folder expansion, so both the empty check and the existence check see
    // the full path.
    const QString fileName = txtFileLocation->text();
    if (fileName.isEmpty()) {
        Invalid(QStringLiteral("No Script file name specifed!"), cmdCreateFile);
        return;
    }
    // An existing file is replaced only after Yes; any other answer puts the focus back on the
    // file button.
    if (modFSO::FileExists(fileName) &&
        ui::msgBox(QStringLiteral("The specified Script file name already exists. Would you like to overwrite the file?"),
                   ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Overwrite File?")) != ui::Answer::Yes) {
        cmdCreateFile->setFocus();
        return;
    }
    setCursor(Qt::WaitCursor);
    // Settings are saved before writing, so they are kept even when generation fails.
    SaveSettings();
    mIdle = false;
    // The step text names the file path, so an error message tells which script failed.
    const bool ran = guarded(
        [this] {
            naming(QStringLiteral("Could not generate the script ") + txtFileLocation->text() + u':',
                   [this] { WriteScript(); });
        },
        QStringLiteral("Script Not Generated"));
    mIdle = true;
    unsetCursor();
    if (mInterrupt) {
        close();
        return;
    }
    // A failure, which guarded has already reported, leaves the finish page showing so the user
    // can try again.
    if (!ran)
        ShowPage(fraFinish, cmdCreateFile);
}

// The step rows come from ScriptWriter::StepKeys for the type and the drop and permission options.
// Back and Finished stay disabled while the script is built, and the hooks route progress and
// interrupts to the form.
void frmScriptCreator::WriteScript()
{
    const qint32 type = GetSelectedType();
    const ScriptCreator& creator = *mScriptCreator;
    ShowPage(fraProgress, cmdCancel);
    cmdBack->setEnabled(false);
    cmdFinished->setEnabled(false);
    mCurrentStep = 0;
    SetProgressMax(0);
    lvwSteps->clear();
    qint32 n = 0;
    for (const QString& key : ScriptWriter::StepKeys(type, creator.DropObjects(), creator.CreatePermission()))
        AddStep(n, key, ScriptWriter::StepCaption(key));

    ScriptWriter::Hooks hooks;
    hooks.nextStep = [this](const QString&) { NextStep(); };
    hooks.setProgressMax = [this](qint32 max) { SetProgressMax(max); };
    hooks.showProgress = [this](qint32 value) { ShowProgress(value, QString()); };
    hooks.interrupted = [this] { return mInterrupt; };
    // The script goes to its file as it is built; the file is replaced only once
    // the whole script is written, and stays as it was when the run stops early.
    const QString fileName = txtFileLocation->text();
    modFSO::TextFileWriter file(fileName);
    // The lambda holds file by reference; file lives until this method returns, which is after
    // BuildScript has finished with the hooks.
    hooks.output = [&file](QStringView piece) { file.Write(piece); };
    const ScriptWriter::Result result = ScriptWriter::BuildScript(creator, type, QDateTime::currentDateTime(), hooks);
    if (result.interrupted || mInterrupt)
        return;

    NextStep();
    // A two-step bar for the last stage: 0 before the interrupt checks, 1 before Commit, and 2
    // once the file is in place.
    SetProgressMax(2);
    ShowProgress(0, QString());
    // An interrupt asked for while the last section ended writes nothing.
    if (mInterrupt)
        return;
    ShowProgress(1, QString());
    if (mInterrupt)
        return;
    file.Commit();
    ShowProgress(2, QString());

    // Puts the form in its done state: Finished stays disabled and Cancel becomes Close.
    mIdle = true;
    ShowPage(fraFinish, cmdCancel);
    cmdFinished->setEnabled(false);
    cmdNext->setDefault(false);
    cmdFinished->setDefault(false);
    cmdCancel->setText(QStringLiteral("Close"));
    cmdCancel->setFocus();

    // A script the server cannot even parse is not reported as a success.
    std::optional<ScriptWriter::ParseFailure> failure;
    const auto project = msdbCurrent.Project();
    // The parse check runs only with a project that has SQL and with SQL-DMO installed; otherwise
    // failure stays empty and the success path follows.
    if (project && project->SQL() && TAVROSQL::SQLDMOInstalled()) {
        try {
            failure = ScriptWriter::FirstFailingBatch(modFSO::ReadTextFile(fileName),
                                                      [&](const QString& sql) { return project->SQL()->ParseSQL(sql); });
        } catch (const std::exception&) {
            // The check could not run; the script stands as written.
        }
    }
    // The cursor is restored before any of the three messages below is shown.
    unsetCursor();
    const QString leftOut = result.notices.isEmpty()
                                ? QString()
                                : QStringLiteral("\r\n\r\nThese objects were left out of it:\r\n\r\n") +
                                      result.notices.join(QStringLiteral("\r\n"));
    if (failure) {
        const QString where = failure->batch > 0
                                  ? QStringLiteral("batch %1 (from line %2)").arg(failure->batch).arg(failure->line)
                                  : QStringLiteral("it");
        ui::msgBox(QStringLiteral("The script was written to %1, but SQL Server cannot parse %2:\r\n\r\n")
                           .arg(txtFileLocation->text(), where) +
                       TAVROSQL::FormatSQLError(failure->error) + leftOut,
                   ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Script Does Not Parse"));
    } else if (result.notices.isEmpty()) {
        ui::msgBox(QStringLiteral("Script was successfully generated!"), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("Operation Successful"));
    } else {
        ui::msgBox(QStringLiteral("The script was generated, but these objects were left out of it:\r\n\r\n") +
                       result.notices.join(QStringLiteral("\r\n")),
                   ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Objects Left Out"));
    }
}
