// The object text editor on the demo project: what it answers per object
// state, the store and server commands, the close decision, and that no path
// loses the user's text.
#include "DemoEditorFixture.h"

#include "core/modFSO.h"
#include "editors/DocumentStatusBar.h"
#include "platform/base/FileAttributes.h"
#include "platform/dbclient/Connection.h"
#include "support/StoredWindowSizes.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <functional>

using namespace edtest;

namespace {

// The 17 flags, each "1" or "0", in the protocol's order.
QString flags(const EditableChildWindow& w)
{
    const bool f[] = {w.CanPermissions(), w.CanDescription(), w.CanOpenFile(), w.CanSaveFile(), w.CanCut(),
                      w.CanCopy(),        w.CanPaste(),       w.CanFind(),     w.CanReplace(),  w.CanUndo(),
                      w.CanRedo(),        w.CanTestSQL(),     w.CanGetLatest(), w.CanCheckIn(), w.CanCheckOut(),
                      w.CanUndoCheckOut(), w.CanShowHistory()};
    QString out;
    for (bool b : f)
        out += b ? u'1' : u'0';
    return out;
}

QString status(frmEditObjectText* w, const char* key) { return w->StatusBar()->PanelText(key); }

} // namespace

TEST_F(DemoEditorTest, EachObjectStateOpensWithItsFlagsCaptionAndLock)
{
    struct Case {
        const char* name; // "" for a new procedure
        const char* caption;
        const char* flags; // Perm Desc Open Save Cut Copy Paste Find Repl Undo Redo Test GetL CkIn CkOut Undo Hist
        bool locked;
    };
    const Case cases[] = {
        {"dbo.usp_GetProduct", "usp_GetProduct (Stored Procedure) - Edit [Read Only]", "11000001000010101", true},
        {"sales.usp_AddOrder", "usp_AddOrder (Stored Procedure) - Edit [Read Only]", "11000001000010101", true},
        {"dbo.usp_UpdateStock", "usp_UpdateStock (Stored Procedure) - Edit", "11110001100101011", false},
        {"", "New (Stored Procedure)", "00110001100101000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        auto o = name.isEmpty() ? nullptr : object(name);
        frmEditObjectText* w = name.isEmpty() ? openNew("StoredProcedure", "") : open(o);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(flags(*w), c.flags);
        EXPECT_EQ(w->txtSQL()->Locked(), c.locked);
        EXPECT_EQ(w->ObjectKey(), name.isEmpty() ? QString("NEW") : "I" + o->DBID());
        EXPECT_EQ(w->ObjectTag(), "StoredProcedure");
        EXPECT_EQ(w->property("Tag").toString(), "ALLOWEDIT");
        EXPECT_GT(w->CurrentIcon(), 0);
        EXPECT_FALSE(w->windowIcon().isNull());
        EXPECT_EQ(status(w, "Status"), "Ready.");
        EXPECT_EQ(status(w, "Caret"), "Ln 1, Col 1");
        if (o) {
            EXPECT_EQ(w->txtSQL()->Text(), modFSO::ReadTextFile(o->FileName()));
            EXPECT_FALSE(w->txtSQL()->Text().isEmpty());
        }
        EXPECT_FALSE(w->txtSQL()->IsModified());
    }
    db->setShowOwnerNameInName(true);
    windows[0]->RefreshCaption();
    EXPECT_EQ(windows[0]->windowTitle(), "dbo.usp_GetProduct (Stored Procedure) - Edit [Read Only]");

    // The same object opens once.
    EXPECT_EQ(open(object("dbo.usp_GetProduct")), windows[0].data());
    EXPECT_EQ(frmEditObjectText::FindOpenEditor("StoredProcedure", windows[2]->ObjectKey()), windows[2].data());
    EXPECT_EQ(frmEditObjectText::FindOpenEditor("View", windows[2]->ObjectKey()), nullptr);
}

TEST_F(DemoEditorTest, AnObjectNotHeldCannotBeChangedAndClosesWithoutAsking)
{
    auto o = object("dbo.usp_GetSetting");
    const QString before = serverText(o);
    QPointer<frmEditObjectText> w = open(o);
    typeAtEnd(w, "DROP TABLE x");
    w->txtSQL()->Paste("more");
    EXPECT_FALSE(w->txtSQL()->IsModified());
    EXPECT_FALSE(w->CanCut());
    EXPECT_FALSE(w->CanPaste());
    db->setSaveChangesEditDefault(1);
    db->setShowSaveChangesEdit(false);
    ModalScript script;
    EXPECT_TRUE(w->CloseItem());
    EXPECT_TRUE(script.shown.isEmpty());
    EXPECT_TRUE(closed(w));
    EXPECT_EQ(serverText(object("dbo.usp_GetSetting")), before);
    EXPECT_FALSE(host.calls.join(",").contains("RefreshItem")) << "nothing was checked in";
}

TEST_F(DemoEditorTest, CheckOutSaveAndCheckInMoveTheTextAndTheTreeFollows)
{
    auto o = object("dbo.usp_FindCustomers");
    const QString key = "I" + o->DBID();
    frmEditObjectText* w = open(o);

    EXPECT_TRUE(w->CheckOut());
    EXPECT_EQ(host.calls, QStringList({"RefreshItem StoredProcedure|" + key + "|False"}));
    EXPECT_FALSE(w->txtSQL()->Locked());
    EXPECT_TRUE(w->CanCheckIn());
    EXPECT_EQ(w->windowTitle(), "usp_FindCustomers (Stored Procedure) - Edit");

    typeAtEnd(w, "\r-- edited");
    EXPECT_TRUE(w->txtSQL()->IsModified());
    EXPECT_TRUE(w->SaveText());
    EXPECT_EQ(boxes(), QStringList({"information|Text Saved|Text has been successfully Saved"}));
    EXPECT_FALSE(w->txtSQL()->IsModified());
    const QString edited = w->txtSQL()->Text();
    EXPECT_TRUE(edited.endsWith("\r\n-- edited"));
    EXPECT_EQ(modFSO::ReadTextFile(o->FileName()), edited);

    EXPECT_TRUE(w->TestItem());
    EXPECT_EQ(boxes().last(), "information|Syntax OK|Syntax is OK");

    db->setShowCommentPrompt(true);
    host.calls.clear();
    ModalScript script;
    script.then("frmComment", [](QDialog& d) {
        child<QLineEdit>(d, "txtComment")->setText("search by city");
        child<QPushButton>(d, "cmdOK")->click();
    });
    EXPECT_TRUE(w->CheckIn());
    EXPECT_EQ(script.shown, QStringList({"frmComment"}));
    EXPECT_EQ(host.calls, QStringList({"RefreshItem StoredProcedure|" + key + "|False"}));
    auto after = object("dbo.usp_FindCustomers");
    EXPECT_FALSE(after->IsCheckedOut());
    EXPECT_EQ(storeText(after), edited);
    EXPECT_TRUE(serverText(after).contains("-- edited"));
    EXPECT_EQ(after->History().value(1).Comment(), "search by city");
    EXPECT_TRUE(w->txtSQL()->Locked()) << "read-only again after the check-in";
    EXPECT_TRUE(w->CanCheckOut());
    EXPECT_EQ(status(w, "Status"), "Ready.");
}

TEST_F(DemoEditorTest, ASyntaxTestBlockedByAnotherSessionCanBeStopped)
{
    auto o = object("dbo.usp_UpdateStock");
    frmEditObjectText* w = open(o);
    ASSERT_TRUE(w->CanTestSQL());
    // Another session holds the database's write lock: the test's CREATE waits for it.
    dbclient::Connection holder;
    holder.Open(project->SQL()->ConnectionString());
    const struct {
        const char* how;
        std::function<void(frmEditObjectText*)> stop;
        bool closes;
    } cases[] = {
        {"Alt+Break",
         [](frmEditObjectText* target) {
             for (QShortcut* s : target->findChildren<QShortcut*>())
                 if (s->key() == QKeySequence(Qt::ALT | Qt::Key_Pause))
                     emit s->activated();
         },
         false},
        {"close box", [](frmEditObjectText* target) { target->close(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        holder.Execute("BEGIN TRANSACTION CREATE TABLE dbo.HeldLock (a int)");
        QPointer<frmEditObjectText> window = w;
        QStringList seen; // what the window showed while the test ran
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!window || !window->IsTesting())
                return;
            seen << window->StatusBar()->PanelText("Status") << (window->CanCheckIn() ? "can check in" : "no check in");
            watch.stop();
            c.stop(window);
        });
        watch.start(50);
        ui->boxes.clear();
        EXPECT_FALSE(w->TestItem());
        EXPECT_EQ(seen, QStringList({"Testing Syntax (Alt+Break stops it) ...", "no check in"}));
        // Stopped by the user, the test says so; closing the window needs no word.
        EXPECT_EQ(boxes(), c.closes ? QStringList()
                                    : QStringList{"information|Syntax Test Stopped|The syntax test was stopped. The "
                                                  "syntax has not been tested."});
        ui->boxes.clear();
        holder.Execute("ROLLBACK TRANSACTION");
        if (c.closes) {
            QTest::qWait(0);
            EXPECT_TRUE(closed(window));
            continue;
        }
        EXPECT_FALSE(w->IsTesting());
        EXPECT_EQ(status(w, "Status"), "Ready.");
        // The object, the window and the project's connection go on working.
        EXPECT_TRUE(w->TestItem());
        EXPECT_EQ(boxes(), QStringList({"information|Syntax OK|Syntax is OK"}));
        EXPECT_TRUE(project->SQL()->GetObjectID("HeldLock", "dbo").isEmpty());
        const auto left = project->SQL()->OpenRecordset("SELECT name FROM sysobjects WHERE name LIKE 'sptmp%'");
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->Eof()) << "a temporary object was left behind";
    }
}

// While the syntax test of a test or of a check-in waits for the server, the
// text takes no typing and the caption says it is read-only; afterwards it is
// as before, and what was tested is what reached the server and the store.
TEST_F(DemoEditorTest, TheTextIsReadOnlyWhileItIsTestedOrCheckedIn)
{
    // An object of its own: the check-in changes it for the tests after.
    frmEditObjectText* w = open(object("dbo.usp_StockReport"));
    ASSERT_TRUE(w->CheckOut());
    ASSERT_FALSE(w->txtSQL()->Locked());
    typeAtEnd(w, "\r-- mine");
    const QString text = w->txtSQL()->Text();
    db->setShowCommentPrompt(true);
    // Another session holds the database's write lock: the test's CREATE waits for it.
    dbclient::Connection holder;
    holder.Open(project->SQL()->ConnectionString());
    const struct {
        const char* what;
        std::function<bool()> run;
        const char* captionAfter;
        bool lockedAfter;
    } cases[] = {
        {"syntax test", [&] { return w->TestItem(false); }, "usp_StockReport (Stored Procedure) - Edit", false},
        {"check-in", [&] { return w->CheckIn(); }, "usp_StockReport (Stored Procedure) - Edit [Read Only]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        holder.Execute("BEGIN TRANSACTION CREATE TABLE dbo.HeldLock (a int)");
        QStringList seen; // while the test ran
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!w->IsTesting())
                return;
            watch.stop();
            typeAtEnd(w, "typed meanwhile");
            w->txtSQL()->Paste("pasted meanwhile");
            seen << w->windowTitle() << (w->txtSQL()->Locked() ? "locked" : "open")
                 << (w->txtSQL()->Text() == text ? "text kept" : "text changed")
                 << (w->CanReplace() || w->CanOpenFile() ? "can change" : "cannot change");
            holder.Execute("ROLLBACK TRANSACTION");
        });
        watch.start(50);
        ModalScript script;
        script.then("frmComment", [](QDialog& d) { child<QPushButton>(d, "cmdOK")->click(); });
        EXPECT_TRUE(c.run());
        EXPECT_EQ(seen, QStringList({"usp_StockReport (Stored Procedure) - Edit [Read Only]", "locked", "text kept",
                                     "cannot change"}));
        EXPECT_EQ(w->windowTitle(), c.captionAfter);
        EXPECT_EQ(w->txtSQL()->Locked(), c.lockedAfter);
    }
    auto after = object("dbo.usp_StockReport");
    EXPECT_EQ(storeText(after), text);
    EXPECT_FALSE(serverText(after).contains("meanwhile"));
    EXPECT_TRUE(serverText(after).contains("-- mine"));
}

TEST_F(DemoEditorTest, CheckingOutAnObjectSomebodyElseHoldsSaysWho)
{
    auto o = object("sales.usp_AddOrder");
    ASSERT_TRUE(o->IsCheckedOut() && !o->IsCheckedOutByMe());
    frmEditObjectText* w = open(o);
    EXPECT_FALSE(w->CheckOut());
    EXPECT_EQ(boxes(), QStringList({"critical|Check Out Aborted|Cannot check out the Item! It is currently checked out by "
                                    + o->CheckedOutBy()}));
    EXPECT_TRUE(w->txtSQL()->Locked());
    EXPECT_EQ(status(w, "Status"), "Ready.");
}

TEST_F(DemoEditorTest, TheStatusPanelIsReadyAgainWhenACommandFails)
{
    frmEditObjectText* held = open(object("dbo.usp_UpdateStock"));
    frmEditObjectText* free = open(object("dbo.usp_GetProduct"));
    typeAtEnd(held, "\r-- mine");
    // Without a server connection the object calls raise.
    project->SQL()->CloseConnection();
    struct Case {
        const char* name;
        frmEditObjectText* w;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"check in", held, [&] { held->CheckIn(); }},
        {"check out", free, [&] { free->CheckOut(); }},
        {"get latest", free, [&] { free->GetLatestVersion(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raised or reported, the command ends with the panel ready.
        try {
            c.run();
        } catch (...) {
        }
        EXPECT_EQ(status(c.w, "Status"), "Ready.");
    }
}

TEST_F(DemoEditorTest, TheCloseDecisionActsOnAModifiedTextAndKeepsItWhenTheActionFails)
{
    struct Case {
        const char* name;
        qint32 code;           // stored default, chooser off
        bool closes;
        const char* afterText; // what the working file holds then: "edited" or "old"
        bool stillCheckedOut;
    };
    const Case cases[] = {
        {"dbo.usp_BlockCustomer", 2, true, "edited", true},
        {"dbo.usp_DiscontinueProduct", 4, true, "old", true},
        {"dbo.usp_ShipOrder", 5, true, "old", false},
        {"dbo.usp_StockReport", 1, true, "edited", false},
    };
    db->setShowSaveChangesEdit(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->setSaveChangesEditDefault(c.code);
        auto o = object(c.name);
        const QString old = storeText(o);
        QPointer<frmEditObjectText> w = open(o);
        ASSERT_TRUE(w->CheckOut());
        typeAtEnd(w, "\r-- edited");
        ModalScript script;
        EXPECT_EQ(w->CloseItem(), c.closes);
        EXPECT_TRUE(script.shown.isEmpty()) << "the stored default asks nothing";
        EXPECT_EQ(closed(w), c.closes);
        auto after = object(c.name);
        EXPECT_EQ(after->IsCheckedOutByMe(), c.stillCheckedOut);
        const QString file = modFSO::ReadTextFile(after->FileName());
        EXPECT_EQ(file.endsWith("-- edited"), QString(c.afterText) == "edited");
        if (QString(c.afterText) == "old") {
            EXPECT_EQ(file, old);
        }
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();

    // The chooser's Cancel keeps the window; a check-in the server refuses too.
    db->setShowSaveChangesEdit(true);
    auto o = object("dbo.usp_TransferStock");
    const QString server = serverText(o);
    QPointer<frmEditObjectText> w = open(o);
    ASSERT_TRUE(w->CheckOut());
    typeAtEnd(w, "\rSELECT FROM WHERE");
    const QString typed = w->txtSQL()->Text();
    {
        ModalScript script;
        script.then("frmEditObjectTextSavePrompt", [](QDialog& d) { child<QPushButton>(d, "cmdCancel")->click(); });
        EXPECT_FALSE(w->close());
        EXPECT_EQ(script.shown, QStringList({"frmEditObjectTextSavePrompt"}));
    }
    {
        ModalScript script;
        script.then("frmEditObjectTextSavePrompt", [](QDialog& d) {
            child<QRadioButton>(d, "opt1")->setChecked(true); // Check In
            child<QPushButton>(d, "cmdOK")->click();
        });
        EXPECT_FALSE(w->CloseItem());
    }
    EXPECT_FALSE(closed(w));
    EXPECT_EQ(w->txtSQL()->Text(), typed);
    EXPECT_TRUE(w->txtSQL()->IsModified());
    EXPECT_EQ(serverText(object("dbo.usp_TransferStock")), server);
    ASSERT_FALSE(boxes().isEmpty());
    EXPECT_TRUE(boxes().last().startsWith("critical|Syntax Error|")) << boxes().last().toStdString();
}

TEST_F(DemoEditorTest, NeitherTheStoreNorAReadOnlyFileLosesTheText)
{
    db->setShowSaveChangesEdit(false);
    // The check-out is undone behind the editor's back: the store refuses.
    auto o = object("dbo.usp_SetProductPrice");
    const QString server = serverText(o);
    QPointer<frmEditObjectText> w = open(o);
    ASSERT_TRUE(w->CheckOut());
    typeAtEnd(w, "\r-- mine");
    const QString typed = w->txtSQL()->Text();
    ASSERT_TRUE(project->VSS()->UndoCheckout(o->DBID() + o->FileExtension(), true));
    host.calls.clear();
    EXPECT_FALSE(w->CheckIn());
    EXPECT_TRUE(boxes().last().startsWith("critical|Could not Check In Item|")) << boxes().last().toStdString();
    EXPECT_EQ(w->txtSQL()->Text(), typed);
    EXPECT_EQ(serverText(object("dbo.usp_SetProductPrice")), server) << "the server is not changed first";
    db->setSaveChangesEditDefault(1);
    EXPECT_FALSE(w->CloseItem());
    EXPECT_FALSE(closed(w));
    EXPECT_TRUE(host.calls.isEmpty());

    // The working file is read-only: saving says so and keeps the text.
    auto r = object("dbo.usp_ReorderSuggestions");
    QPointer<frmEditObjectText> w2 = open(r);
    ASSERT_TRUE(w2->CheckOut());
    typeAtEnd(w2, "\r-- kept");
    const QString file = r->FileName();
    ASSERT_TRUE(platform::setReadOnly(file, true));
    ui->boxes.clear();
    EXPECT_FALSE(w2->SaveText());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith("critical|Text not Saved|")) << boxes()[0].toStdString();
    EXPECT_TRUE(w2->txtSQL()->IsModified());
    db->setSaveChangesEditDefault(2);
    EXPECT_FALSE(w2->CloseItem());
    EXPECT_FALSE(closed(w2));
    EXPECT_TRUE(w2->txtSQL()->Text().endsWith("-- kept"));
    platform::setReadOnly(file, false);
}

TEST_F(DemoEditorTest, UndoCheckOutAsksWhenTheTextDiffersFromTheStore)
{
    auto o = object("dbo.usp_RegisterReturn");
    frmEditObjectText* w = open(o);
    ASSERT_TRUE(w->CheckOut());
    // Unchanged: no question.
    EXPECT_TRUE(w->UndoCheckout());
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_TRUE(w->txtSQL()->Locked());

    ASSERT_TRUE(w->CheckOut());
    typeAtEnd(w, "\r-- saved only");
    ASSERT_TRUE(w->SaveText(false));
    EXPECT_FALSE(w->txtSQL()->IsModified());
    ui->answer(ui::Answer::No);
    EXPECT_FALSE(w->UndoCheckout()) << "saved but not in the store: asks";
    EXPECT_EQ(boxes(), QStringList({"question|Undo Checkout?|Are you sure you want to discard the changes made?"}));
    EXPECT_TRUE(object("dbo.usp_RegisterReturn")->IsCheckedOutByMe());

    ui->boxes.clear();
    EXPECT_TRUE(w->UndoCheckout(false)) << "the close decision never asks";
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_FALSE(w->txtSQL()->Text().contains("-- saved only"));
    EXPECT_FALSE(object("dbo.usp_RegisterReturn")->IsCheckedOut());
}

TEST_F(DemoEditorTest, ADiscardedNewObjectLeavesNoWorkingFile)
{
    QPointer<frmEditObjectText> w = openNew("StoredProcedure", "CREATE PROCEDURE dbo.usp_Dropped AS SELECT 1");
    const QString temp = std::dynamic_pointer_cast<TAVROVersionedObject>(w->CurrentObject())->FileName();
    ASSERT_TRUE(QFile::exists(temp));
    db->setShowSaveChangesNew(false);
    db->setSaveChangesNewDefault(SaveChangesAction::Discard);
    EXPECT_TRUE(w->CloseItem());
    EXPECT_TRUE(closed(w));
    EXPECT_FALSE(QFile::exists(temp));
}

TEST_F(DemoEditorTest, ANewObjectIsSavedAsAFileAndItsFirstCheckInRunsThePromptsInOrder)
{
    const QString text = "CREATE PROCEDURE dbo.usp_EditorNew\r\nAS\r\nSELECT 1";
    QPointer<frmEditObjectText> w = openNew("StoredProcedure", text);
    EXPECT_TRUE(w->txtSQL()->IsModified());
    EXPECT_EQ(w->txtSQL()->Text(), text);
    const QString temp = std::dynamic_pointer_cast<TAVROVersionedObject>(w->CurrentObject())->FileName();

    // Save on closing: a cancelled save-as keeps the window.
    db->setShowSaveChangesNew(false);
    db->setSaveChangesNewDefault(2);
    EXPECT_FALSE(w->CloseItem());
    EXPECT_FALSE(closed(w));
    ASSERT_EQ(fileRequests.size(), 1);
    EXPECT_EQ(fileRequests[0], "save|Save Stored Procedure|Stored Procedure Files (*.sp)|*.sp|SQL Script Files "
                               "(*.sql)|*.sql|All Files (*.*)|*.*|" + temp);
    const QString chosen = project->VSS()->GeneralWorkingFolder() + "editor-new.sql";
    fileAnswers << chosen;
    EXPECT_TRUE(w->SaveText(false));
    EXPECT_EQ(modFSO::ReadTextFile(chosen), text);
    EXPECT_FALSE(QFile::exists(temp)) << "the object adopts the chosen file";
    EXPECT_FALSE(w->txtSQL()->IsModified());

    db->setShowCommentPrompt(true);
    db->setShowDescriptionPrompt(true);
    db->setShowPermissionsOnNewObjectCreate(true);
    ModalScript script;
    script.then("frmComment", [](QDialog& d) { child<QPushButton>(d, "cmdOK")->click(); });
    script.then("frmItemDescription", [](QDialog& d) {
        child<QPlainTextEdit>(d, "txtDescription")->setPlainText("Made in the editor");
        child<QPushButton>(d, "cmdOK")->click();
    });
    EXPECT_TRUE(w->CheckIn());
    EXPECT_EQ(script.shown, QStringList({"frmComment", "frmItemDescription"}));
    EXPECT_EQ(host.calls, QStringList({"RefreshItem StoredProcedures|StoredProcedures|False",
                                       "EditPermissions ||usp_EditorNew"}));
    auto created = object("dbo.usp_EditorNew");
    EXPECT_EQ(w->ObjectKey(), "I" + created->DBID());
    EXPECT_TRUE(w->CanShowHistory());
    EXPECT_EQ(w->windowTitle(), "usp_EditorNew (Stored Procedure) - Edit [Read Only]");
    EXPECT_EQ(created->Description(), "Made in the editor");
    EXPECT_EQ(storeText(created), text);
}

TEST_F(DemoEditorTest, LoadingAFileReplacesOnlyTheEditorText)
{
    QPointer<frmEditObjectText> w = openNew("View", "CREATE VIEW dbo.v AS SELECT 1");
    const QString file = project->VSS()->GeneralWorkingFolder() + "load-me.vw";
    const QString empty = project->VSS()->GeneralWorkingFolder() + "empty.vw";
    modFSO::WriteTextFile(file, "CREATE VIEW dbo.v2\r\nAS SELECT 2");
    modFSO::WriteTextFile(empty, "");

    ui->answer(ui::Answer::No);
    w->OpenText();
    EXPECT_EQ(boxes(), QStringList({"question|Discard Changes Made?|Are you sure you want to load a file? Changes "
                                    "made to the object will be lost."}));
    EXPECT_TRUE(fileRequests.isEmpty());

    struct Case {
        QString answer;
        const char* box;
    };
    const Case cases[] = {
        {"", ""},
        {empty, "exclamation|File not Loaded|The specified file is empty!"},
        {file, "information|File Loaded|The File was sussessfully loaded!"},
    };
    for (const Case& c : cases) {
        ui->boxes.clear();
        fileAnswers = {c.answer};
        ui->answer(ui::Answer::Yes);
        w->OpenText();
        EXPECT_EQ(boxes().mid(1).join(""), c.box);
    }
    EXPECT_EQ(fileRequests.last(),
              "open|Load SQL from a File|View Files (*.vw)|*.vw|SQL Script Files (*.sql)|*.sql|All Files (*.*)|*.*|");
    EXPECT_EQ(w->txtSQL()->Text(), "CREATE VIEW dbo.v2\r\nAS SELECT 2");
    EXPECT_EQ(status(w, "Status"), "Ready.");
}

// A new object's text loaded from a script: Save Text proposes that script and
// writes it back in the encoding it came in.
// A stored size is read back within the document area and never below what
// the editor needs to show its text; a window restored from maximised comes
// back within the area, also after the area became smaller.
TEST_F(DemoEditorTest, AStoredSizeAndPlaceAreKeptWithinTheArea)
{
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    host.area = &area;
    const auto check = [&](frmEditObjectText* w, const QString& where) {
        QCoreApplication::processEvents();
        QsciScintilla* text = w->txtSQL()->ctrlHWnd();
        EXPECT_GE(text->viewport()->height(), 3 * text->textHeight(0)) << where.toStdString();
        EXPECT_TRUE(area.viewport()->rect().contains(w->Frame()->geometry()))
            << where.toStdString() << " at " << w->Frame()->x() << "," << w->Frame()->y() << " "
            << w->Frame()->width() << "x" << w->Frame()->height();
    };
    for (const auto& c : testing_support::kBadStoredWindowSizes) {
        db->setChildWindowState(0);
        db->setChildWindowWidth(c.width);
        db->setChildWindowHeight(c.height);
        QPointer<frmEditObjectText> w = open(object("dbo.usp_UpdateStock"));
        check(w, c.name);
        EXPECT_TRUE(w->CloseItem(true));
    }

    db->setChildWindowWidth(9000);
    db->setChildWindowHeight(6000);
    QPointer<frmEditObjectText> w = open(object("dbo.usp_UpdateStock"));
    w->Frame()->move(350, 350);
    w->Frame()->showMaximized();
    area.resize(700, 600);
    QCoreApplication::processEvents();
    w->Frame()->showNormal();
    check(w, "restored after the area became smaller");
    EXPECT_TRUE(w->CloseItem(true));
    host.area = nullptr;
}

TEST_F(DemoEditorTest, SaveTextWritesTheLoadedScriptBackAsItCame)
{
    const QString text =
        QString::fromUtf8("CREATE PROCEDURE dbo.usp_Grüße\r\nAS\r\nSELECT N'naïve café, Ærø, €uro ‘quotes’'\r\n");
    const struct {
        const char* name;
        platform::TextEncoding encoding;
    } cases[] = {{"utf-16 le", platform::TextEncoding::Utf16Le},
                 {"code page 1252", platform::TextEncoding::Windows1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<frmEditObjectText> w = openNew("StoredProcedure", "");
        const QString script = project->VSS()->GeneralWorkingFolder() + QString("script-%1.sql").arg(c.name);
        const QByteArray bytes = platform::encodeText(text, c.encoding);
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        fileAnswers = {script};
        w->OpenText();
        EXPECT_EQ(w->txtSQL()->Text(), text);

        fileAnswers = {script};
        EXPECT_TRUE(w->SaveText(false));
        ASSERT_FALSE(fileRequests.isEmpty());
        EXPECT_TRUE(fileRequests.last().endsWith("|" + script)) << fileRequests.last().toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        f.close();
        EXPECT_EQ(std::dynamic_pointer_cast<TAVROVersionedObject>(w->CurrentObject())->FileName(), script);

        // Saved again once the object took the file: still as it came.
        typeAtEnd(w, "x");
        fileAnswers = {script};
        EXPECT_TRUE(w->SaveText(false));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), platform::encodeText(text + "x", c.encoding));
        f.close();
        EXPECT_TRUE(w->CloseItem(true));
    }
}

// Save Text never drops a character the file's code page cannot hold: it asks first.
TEST_F(DemoEditorTest, SaveTextAsksBeforeACharacterTheCodePageCannotHold)
{
    QPointer<frmEditObjectText> w = openNew("StoredProcedure", "");
    const QString script = project->VSS()->GeneralWorkingFolder() + "ansi.sql";
    const QByteArray bytes = QByteArray::fromHex("43524541544520564945572076204153205345"
                                                 "4c45435420274772fcdf652027"); // CREATE VIEW v AS SELECT 'Grüße '
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    fileAnswers = {script};
    w->OpenText();
    const QString text = w->txtSQL()->Text() + QString::fromUtf8("\u0394");
    w->txtSQL()->setText(text);
    const qsizetype before = ui->boxes.size();

    fileAnswers = {script};
    ui->answer(ui::Answer::No);
    EXPECT_FALSE(w->SaveText(false));
    ASSERT_EQ(ui->boxes.size(), before + 1);
    EXPECT_EQ(ui->boxes.back().title, "Save as UTF-8?");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    f.close();
    EXPECT_TRUE(w->txtSQL()->IsModified());

    fileAnswers = {script};
    ui->answer(ui::Answer::Yes);
    EXPECT_TRUE(w->SaveText(false));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text.toUtf8());
    f.close();
    EXPECT_EQ(w->txtSQL()->Text(), text);
    EXPECT_TRUE(w->CloseItem(true));
}

TEST_F(DemoEditorTest, TheOnClosePanelAnnouncesTheStoredDefault)
{
    frmEditObjectText* mine = open(object("dbo.usp_UpdateStock"));
    frmEditObjectText* created = openNew("StoredProcedure", "");
    struct Case {
        bool isNew;
        qint32 code;
        bool show;
        const char* text; // "" for no panel
    };
    const Case cases[] = {
        {false, 1, false, "On Closing this item  it will be Checked In"},
        {false, 2, false, "On Closing this item it's Text will be Saved"},
        {false, 4, false, "On Closing this item all changes will be Discarded but will remain Checked Out"},
        {false, 5, false, "On Closing this item all changes will be Discarded and Checkout will be Undone"},
        {false, 3, false, ""},
        {false, 2, true, ""},
        {true, 1, false, "On Closing this item it will be Checked In"},
        {true, 3, false, "On Closing this item all changes will be Discarded"},
        {true, 5, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frmEditObjectText* w = c.isNew ? created : mine;
        if (c.isNew) {
            db->setSaveChangesNewDefault(c.code);
            db->setShowSaveChangesNew(c.show);
        } else {
            db->setSaveChangesEditDefault(c.code);
            db->setShowSaveChangesEdit(c.show);
        }
        w->RefreshStatusBar();
        EXPECT_EQ(status(w, "OnClose"), c.text);
        EXPECT_TRUE(w->StatusBar()->Panel("Caret")->isVisible()) << "re-inserting a panel hides no other";
        EXPECT_EQ(w->StatusBar()->Keys(), QString(c.text).isEmpty() ? QStringList({"Status", "Caret"})
                                                                     : QStringList({"Status", "OnClose", "Caret"}));
    }
    // Not for an object the user does not hold.
    db->setShowSaveChangesEdit(false);
    db->setSaveChangesEditDefault(2);
    frmEditObjectText* other = open(object("dbo.usp_GetCustomer"));
    other->RefreshStatusBar();
    EXPECT_EQ(other->StatusBar()->Panel("OnClose"), nullptr);
}

TEST_F(DemoEditorTest, SizeCaretKeysAndFocusReachTheMainWindowAndTheSettings)
{
    db->setChildWindowState(0);
    db->setChildWindowWidth(6000);
    db->setChildWindowHeight(4500);
    frmEditObjectText* w = open(object("dbo.usp_UpdateStock"));
    EXPECT_EQ(w->width(), 400) << "opens in the stored size";
    EXPECT_EQ(w->height(), 300);
    EXPECT_EQ(db->ChildWindowWidth(), 6000) << "nothing stored while opening";

    w->resize(500, 320);
    EXPECT_EQ(db->ChildWindowWidth(), 7500);
    EXPECT_EQ(db->ChildWindowHeight(), 4800);
    EXPECT_EQ(db->ChildWindowState(), 0);

    typeAtEnd(w, "x");
    QCoreApplication::processEvents();
    const int lines = w->txtSQL()->Text().count("\r\n");
    const int col = int(w->txtSQL()->Text().size() - w->txtSQL()->Text().lastIndexOf("\r\n") - 2);
    EXPECT_EQ(status(w, "Caret"), QStringLiteral("Ln %1, Col %2").arg(lines + 1).arg(col + 1));

    host.keys.clear();
    host.consume = {116};
    QTest::keyClick(w->txtSQL()->ctrlHWnd(), Qt::Key_F5);
    EXPECT_EQ(host.keys, QStringList({"down 116 0 35", "up 116 0 35"}));

    w->txtSQL()->ctrlHWnd()->setFocus();
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(w->txtSQL()->ctrlHWnd(), &in);
    EXPECT_TRUE(host.catchAltF4);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w->txtSQL()->ctrlHWnd(), &out);
    EXPECT_FALSE(host.catchAltF4);

    QTest::mouseClick(w->txtSQL()->ctrlHWnd()->viewport(), Qt::LeftButton);
    EXPECT_EQ(host.current, w) << "a click makes it the current window";
    db->setShowSaveChangesEdit(false);
    db->setSaveChangesEditDefault(4); // the typed "x" is dropped
    w->close();
    EXPECT_EQ(host.current, nullptr);
}

TEST_F(DemoEditorTest, ARollbackInTheHistoryReloadsAndRefreshesTheOldKeyWithItsParent)
{
    auto o = object("dbo.usp_GetCustomer");
    const QString key = "I" + o->DBID();
    frmEditObjectText* w = open(o);
    historyAnswer = false;
    w->ShowHistory();
    EXPECT_EQ(host.calls, QStringList({"ShowHistory usp_GetCustomer"}));

    host.calls.clear();
    historyAnswer = true;
    w->ShowHistory();
    EXPECT_EQ(host.calls, QStringList({"ShowHistory usp_GetCustomer", "SetBusy True",
                                       "RefreshItem StoredProcedure|" + key + "|False",
                                       "RefreshItem StoredProcedure|" + key + "|True", "SetBusy False"}));
}

TEST_F(DemoEditorTest, InADocumentAreaTheFrameCarriesTheStateSizeAndClose)
{
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    host.area = &area;
    db->setChildWindowState(2);
    QPointer<frmEditObjectText> w = open(object("dbo.usp_UpdateStock"));
    QMdiSubWindow* frame = w->Frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(frame->property("Tag").toString(), "ALLOWEDIT");
    EXPECT_EQ(frame->windowTitle(), "usp_UpdateStock (Stored Procedure) - Edit");
    EXPECT_TRUE(frame->isMaximized()) << "opens in the stored state";
    EXPECT_FALSE(w->StatusBar()->isSizeGripEnabled());
    area.setActiveSubWindow(nullptr);
    area.setActiveSubWindow(frame);
    EXPECT_EQ(host.current, w.data()) << "activation makes it the current window";

    frame->showNormal();
    frame->resize(600, 400);
    EXPECT_EQ(db->ChildWindowState(), 0);
    EXPECT_EQ(db->ChildWindowWidth(), 9000);
    EXPECT_TRUE(w->StatusBar()->isSizeGripEnabled());

    // The frame's close box asks as the window does; Cancel keeps both.
    typeAtEnd(w, "x");
    db->setShowSaveChangesEdit(true);
    ModalScript script;
    script.then("frmEditObjectTextSavePrompt", [](QDialog& d) { child<QPushButton>(d, "cmdCancel")->click(); });
    frame->close();
    EXPECT_EQ(script.shown, QStringList({"frmEditObjectTextSavePrompt"}));
    EXPECT_FALSE(closed(w));
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_TRUE(w->CloseItem(true));
    EXPECT_TRUE(closed(w));
    EXPECT_TRUE(area.subWindowList().isEmpty());
    host.area = nullptr;
}
