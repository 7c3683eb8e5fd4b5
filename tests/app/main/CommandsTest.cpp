// The main window's commands: the menus, popup and toolbar bands built per
// project, the shortcut keys, the dispatcher, the forwarding to the active
// document window and the command states polled from it.
#include "MainWindowFixture.h"
#include "TestDocumentWindow.h"

#include "app/CommandTable.h"
#include "app/ShortcutTable.h"
#include "widgets/SplitButton.h"
#include "core/TAVROVersionedObject.h"
#include "core/modShortcutKeys.h"

#include <QApplication>
#include <QMdiArea>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace apptest;

namespace {

// Closes every modal window shortly after it comes up, for as long as it lives.
class ModalCloser {
public:
    // Starts a 20 ms timer whose handler closes the active modal widget. A modal dialog runs its
    // own event loop, so the timer still fires while a command is blocked inside that dialog.
    // Polling stops when the closer goes out of scope and destroys the timer.
    ModalCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start();
    }

private:
    // Held by value, so the timer's life is the closer's scope. Nothing polls once the enclosing
    // block ends.
    QTimer m_timer;
};

// One call seen by the dispatch observer: the command id, the key of its source, the help topic,
// and whether the wait cursor was up at that moment. The defaulted == lets whole vectors of calls
// be compared in a single EXPECT_EQ.
struct Dispatched {
    qint32 id;
    QString key;
    qint32 help;
    bool busy;
    bool operator==(const Dispatched&) const = default;
};

// Lets gtest print a mismatch readably. For example {16, "", 23, true} prints as 16//23/busy.
std::ostream& operator<<(std::ostream& os, const Dispatched& d)
{
    return os << d.id << "/" << d.key.toStdString() << "/" << d.help << (d.busy ? "/busy" : "");
}

} // namespace

// ---- The shortcut table and key texts (no window) ----

TEST(ShortcutTable, CaptionsCarryTheKeyTextOfTheCommandsFirstRecord)
{
    // The table is used here without any window. Fill must run before Count, CaptionWithShortcut
    // or FindShortcut are called.
    ShortcutTable table;
    table.Fill();
    // The expected record count; the cases below look records up by command id.
    ASSERT_EQ(table.Count(), 26);
    struct Case {
        qint32 command;
        const char* caption;
        const char* expected;
    };
    // A caption gains a tab and the key text of the command's first record; only the command id
    // decides this, as "x" for command 57 shows. Commands 54 and 0 have no record, so their
    // captions come back unchanged.
    const Case cases[] = {
        {1, "&New", "&New\tCtrl+N"},
        {11, "&Redo", "&Redo\tShift+Ctrl+Z"},
        {30, "&Previous Window", "&Previous Window\tShift+Ctrl+F6"},
        {32, "E&xit", "E&xit\tAlt+F4"},
        {60, "&Contents", "&Contents\tF1"},
        {69, "D&rag Subnodes", "D&rag Subnodes\tCtrl+Alt+D"},
        {57, "x", "x\tShift+F3"},
        {54, "&History", "&History"},
        {0, "none", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.CaptionWithShortcut(c.command, c.caption), c.expected) << c.command;
}

// FindShortcut returns a record index, or -1 when no record has exactly that key and modifier set.
// Ctrl+N finds command 1, but Ctrl+Shift+N finds nothing, because extra modifiers are not ignored.
TEST(ShortcutTable, TheModifierStateMustMatchExactly)
{
    ShortcutTable table;
    table.Fill();
    using namespace modShortcutKeys;
    struct Case {
        qint32 key, shift, command; // command -1: no record
    };
    // The raw key codes are in the VirtualKeyCode numbering, where F1 is 112 and F12 is 123. The
    // same key can lead to different commands by modifier: F3 alone gives 56 and Shift+F3 gives
    // 57.
    const Case cases[] = {
        {'N', CtrlMask, 1},
        {'N', CtrlMask | ShiftMask, -1},
        {'D', CtrlMask, 34},
        {'D', CtrlMask | AltMask, 69},
        {115, AltMask, 32},
        {115, CtrlMask, -1}, // no Ctrl+F4 record: the sub-window closes itself
        {114, 0, 56},
        {114, ShiftMask, 57},
        {'R', 0, -1},
    };
    for (const Case& c : cases) {
        // n is a record index, not a command id, so Item(n).CommandId maps it before the
        // comparison.
        const qint32 n = table.FindShortcut(c.key, c.shift);
        EXPECT_EQ(n == -1 ? -1 : table.Item(n).CommandId, c.command) << c.key << "/" << c.shift;
    }
}

// Letters and digits map to their character codes ('A' is 65, '0' is 48) and F1 to F12 map to 112
// to 123. Backtab becomes 9 and keys without a mapping, such as Eacute, become 0.
TEST(ShortcutKeys, QtKeysBecomeVirtualKeyCodesAndShiftBits)
{
    using namespace modShortcutKeys;
    struct Case {
        int qtKey, code;
    };
    const Case cases[] = {{Qt::Key_A, 65}, {Qt::Key_Z, 90}, {Qt::Key_0, 48}, {Qt::Key_F1, 112},
                          {Qt::Key_F12, 123}, {Qt::Key_Backtab, 9}, {Qt::Key_Delete, 46}, {Qt::Key_Eacute, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyCode(c.qtKey), c.code) << c.qtKey;
    // Shift+Ctrl gives 3 and Ctrl+Alt+Keypad gives 6. This matches Shift 1, Ctrl 2 and Alt 4, with
    // the keypad flag adding nothing.
    EXPECT_EQ(ShiftState(Qt::ShiftModifier | Qt::ControlModifier), 3);
    EXPECT_EQ(ShiftState(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), 6);
    EXPECT_EQ(ShiftState(Qt::NoModifier), 0);
}

// ---- The window ----

class CommandsTest : public MainWindowTest {
protected:
    // Resets the collected help topics on top of the base fixture's setup. Each test starts with
    // no recorded help requests.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        helpTopics.clear();
    }
    // Deletes every MDI sub-window before the base teardown. This way no document window survives
    // the main window it was parented to. The guard covers a test that never opened the window.
    void TearDown() override
    {
        for (QMdiSubWindow* sub : window ? window->mdiArea()->subWindowList() : QList<QMdiSubWindow*>{})
            delete sub;
        MainWindowTest::TearDown();
    }

    // Opens the window through the base fixture, then installs the two hooks every test reads.
    // Help requests are collected into helpTopics. Each dispatch is recorded together with whether
    // the wait cursor was showing at that moment, which is how tests check the hourglass is up
    // while a command runs.
    void openWindow()
    {
        open();
        window->setHelpViewer([this](qint32 topic) { helpTopics << topic; });
        window->setDispatchObserver([this](qint32 id, const QString& key, qint32 help) {
            dispatched.push_back({id, key, help, window->cursor().shape() == Qt::WaitCursor});
        });
    }

    // Creates a test document window parented to the main window and places it in the MDI area
    // with the caption given. With the defaults it is a form of type 1 tagged StoredProcedure with
    // key I1. Deleting its parentWidget, the sub-window, removes it again.
    TestDocumentWindow* document(qint32 formType = 1, const QString& tag = "StoredProcedure",
                                 const QString& key = "I1", const QString& caption = "doc")
    {
        auto* doc = new TestDocumentWindow(formType, tag, key, window.get());
        doc->place(*window->mdiArea(), caption);
        return doc;
    }

    // Looks a menu action up by object name. Tests use a null result to check that an entry is
    // absent.
    QAction* item(const char* key) const { return window->MenuItem(key); }
    // True unless the wait cursor is set. After each command it confirms that the hourglass was
    // taken down again.
    bool pointerIsDefault() const { return window->cursor().shape() != Qt::WaitCursor; }
    // Gives an empty string when no message box was recorded, so failure output never indexes an
    // empty list.
    QString lastBoxText() { return ui->boxes.isEmpty() ? QString() : ui->boxes.last().text; }

    std::vector<Dispatched> dispatched;
    QList<qint32> helpTopics;
};

// Each main menu action carries its key as object name, its command id as data, and a caption that
// may include key text. mnuNew holds id 0 yet shows Ctrl+N, while mnuExit shows no key text.
TEST_F(CommandsTest, TheMainMenuCarriesItsKeysCommandsAndCaptionsWithKeyText)
{
    openWindow();
    struct Case {
        const char* key;
        const char* caption;
        qint32 id;
    };
    // Each case holds a key, its expected caption, and its command id.
    const Case cases[] = {
        {"mnuNew", "&New\tCtrl+N", 0},
        {"mnuExit", "E&xit", 32},
        {"mnuUndo", "&Undo\tCtrl+Z", 10},
        {"mnuRedo", "&Redo\tShift+Ctrl+Z", 11},
        {"mnuCut", "Cu&t\tCtrl+X", 12},
        {"mnuReplace", "R&eplace\tCtrl+H", 58},
        {"mnuDragSub", "D&rag Subnodes\tCtrl+Alt+D", 69},
        {"mnuTestSQL", "Test S&QL\tCtrl+T", 52},
        {"mnuUndoCheckOut", "U&ndo Check Out\tCtrl+U", 9},
        {"mnuHistory", "&History", 54},
        {"mnuPermissions", "Per&missions\tCtrl+M", 33},
        {"mnuRefreshDBT", "&Refresh Database Tree\tCtrl+R", 16},
        {"mnuQuery", "&SQL Query Window\tCtrl+Q", 53},
        {"mnuWindowNext", "&Next Window\tCtrl+F6", 29},
        {"mnuWindowPrevious", "&Previous Window\tShift+Ctrl+F6", 30},
        {"mnuHelpContents", "&Contents\tF1", 60},
        {"mnuWindows", "&Window", 40},
        {"mnuSync", "S&ynchronize SQL and VSS", 17},
        {"mnuFeature3", "&Nice to have Feature", 50},
    };
    for (const Case& c : cases) {
        QAction* a = item(c.key);
        ASSERT_TRUE(a) << c.key;
        EXPECT_EQ(a->text(), c.caption) << c.key;
        EXPECT_EQ(a->data().toInt(), c.id) << c.key;
        EXPECT_EQ(a->objectName(), c.key);
    }
    // The Find Next and Find Previous entries exist but are hidden. Undo has an icon and Replace
    // has none.
    EXPECT_FALSE(item("mnuFindNext")->isVisible());
    EXPECT_FALSE(item("mnuFindPrevious")->isVisible());
    EXPECT_FALSE(item("mnuUndo")->icon().isNull());
    EXPECT_TRUE(item("mnuReplace")->icon().isNull());
    // Only the start of the caption is checked.
    EXPECT_TRUE(item("mnuVisitWebsite")->text().startsWith("&Visit "));
    // Every item of the table is in the window's menu bar, in the table's order per menu.
    int count = 0;
    // MainMenu hands back the table and writes its length into count. The loop below requires each
    // key to exist somewhere under the menu bar.
    const CommandTable::MenuEntry* entries = CommandTable::MainMenu(count);
    QStringList fileMenu;
    for (QAction* a : window->menuBar()->findChild<QMenu*>("mnuFile")->actions())
        fileMenu << a->objectName();
    // Separators get numbered keys, such as mnuNewSpacer_1 and mnuNewSpacer_2, so the File menu's
    // order can be checked as a list of names.
    EXPECT_EQ(fileMenu, QStringList({"mnuNew", "mnuNewSpacer_1", "mnuMostRecent", "mnuProjectBrowser",
                                     "mnuNewSpacer_2", "mnuExit"}));
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(window->menuBar()->findChild<QAction*>(entries[i].key)) << entries[i].key;
}

// The project is saved first so that it appears in the recent list the window builds when it
// opens.
TEST_F(CommandsTest, RunTimeListsFollowTheProjectAndLeaveNothingOfTheLastOne)
{
    db->SaveProject(*project);
    openWindow();
    QMenu* newMenu = window->menuBar()->findChild<QMenu*>("mnuNew");
    ASSERT_TRUE(newMenu);
    // The New submenu has one action per entry of NewMenuItems. The first has key NEWITEM:1, a
    // caption with an accelerator, a status tip without it, data 1 and an icon.
    ASSERT_EQ(newMenu->actions().size(), window->NewMenuItems().size());
    QAction* first = newMenu->actions().at(0);
    EXPECT_EQ(first->objectName(), "NEWITEM:1");
    EXPECT_EQ(first->text(), "New &Stored Procedure");
    EXPECT_EQ(first->statusTip(), "New Stored Procedure");
    EXPECT_EQ(first->data().toInt(), 1);
    EXPECT_FALSE(first->icon().isNull());
    QMenu* recent = window->menuBar()->findChild<QMenu*>("mnuMostRecent");
    ASSERT_EQ(recent->actions().size(), window->RecentProjectItems().size());
    ASSERT_FALSE(recent->actions().isEmpty());
    // Recent entries are keyed MOSTRECENT:<n> and numbered in the caption, as in "&1 - Shop". Each
    // carries command 35 as data, so the key tells the dispatcher which entry was chosen.
    EXPECT_EQ(recent->actions().at(0)->objectName(), "MOSTRECENT:1");
    EXPECT_EQ(recent->actions().at(0)->text(), "&1 - Shop");
    EXPECT_EQ(recent->actions().at(0)->data().toInt(), 35);

    // A second opening builds everything anew (and, the offer refused once, asks nothing).
    window->UpdateCommandStates();
    // With no document window open, a state update leaves the cleared flag set.
    ASSERT_TRUE(window->CommandStatesCleared());
    project->setName("Depot");
    db->SaveProject(*project);
    open(false);
    // The new bands get the state without a document window on the next tick.
    EXPECT_FALSE(window->CommandStatesCleared());
    window->UpdateCommandStates();
    EXPECT_FALSE(window->ToolbarButton("EDITBAR:UNDO")->isEnabled());
    // Exactly one New menu, one general band and one popup remain, so reopening replaces the old
    // ones rather than adding to them.
    EXPECT_EQ(window->menuBar()->findChildren<QMenu*>("mnuNew").size(), 1);
    EXPECT_EQ(window->findChildren<QToolBar*>("DBTBAR").size(), 1);
    EXPECT_EQ(window->findChildren<QMenu*>("mnuPopup").size(), 1);
    EXPECT_EQ(window->menuBar()->findChild<QMenu*>("mnuNew")->actions().size(), window->NewMenuItems().size());
    QStringList recentNow;
    for (QAction* a : window->menuBar()->findChild<QMenu*>("mnuMostRecent")->actions())
        recentNow << a->text();
    // The recent list now shows only the renamed project.
    EXPECT_EQ(recentNow, QStringList{"&1 - Depot"});
}

// The popup's order includes its separators, keyed mnuSpacer_<n> with data 0. The other entries
// carry their command ids.
TEST_F(CommandsTest, ThePopupAndTheBandsHoldTheirEntriesInOrder)
{
    openWindow();
    QStringList popup;
    for (QAction* a : window->mPopupMenu()->actions())
        popup << a->objectName() + "=" + QString::number(a->data().toInt());
    EXPECT_EQ(popup, QStringList({"mnuPopupGetLatest=6", "mnuPopupCheckIn=7", "mnuPopupCheckOut=8",
                                  "mnuPopupUndoCheckout=9", "mnuSpacer_1=0", "mnuNewItem=1", "mnuSpacer_2=0",
                                  "mnuEditItem=2", "mnuRenameItem=43", "mnuDeleteItem=3", "mnuSpacer_3=0",
                                  "mnuPopupEditPermission=33", "mnuSpacer_4=0", "mnuVSSAdd=18", "mnuSQLAdd=19",
                                  "mnuVSSRemove=22", "mnuSQLRemove=23", "mnuSpacer_5=0", "mnuRefreshNode=15",
                                  "mnuRefresh=16"}));
    EXPECT_TRUE(window->PopupItem("mnuRefreshNode")->icon().isNull());
    EXPECT_EQ(window->PopupItem("mnuVSSRemove")->statusTip(), "Remove object to VSS");
    // The popup's New entry holds a submenu with the same NEWITEM keys as the main New menu.
    EXPECT_EQ(window->PopupItem("mnuNewItem")->menu()->actions().at(0)->objectName(), "NEWITEM:1");

    QStringList general, edit;
    for (QAction* a : window->tbrDBT()->actions())
        general << a->objectName();
    for (QAction* a : window->tbrEdit()->actions())
        edit << a->objectName();
    // The general band holds four entries and the edit band 21, running from EDITBAR:UNDO to
    // EDITBAR:DESCRIPTION.
    EXPECT_EQ(general, QStringList({"DBTBAR:NEWITEM", "DBTBAR:SPACER1", "DBTBAR:REFRESH", "DBTBAR:SYNC"}));
    EXPECT_EQ(edit.size(), 21);
    EXPECT_EQ(edit.first(), "EDITBAR:UNDO");
    EXPECT_EQ(edit.last(), "EDITBAR:DESCRIPTION");
    // The band's New button is a split button whose drop-down entries are keyed
    // DBTBAR:NEWITEM:<n>; the second is DBTBAR:NEWITEM:2.
    auto* newButton = qobject_cast<QToolButton*>(window->tbrDBT()->widgetForAction(window->ToolbarButton("DBTBAR:NEWITEM")));
    ASSERT_TRUE(newButton);
    EXPECT_EQ(newButton->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(window->ToolbarButton("DBTBAR:NEWITEM")->menu()->actions().at(1)->objectName(), "DBTBAR:NEWITEM:2");
    EXPECT_EQ(window->tbrDBT()->iconSize(), QSize(16, 16));
    // Bands by key, the general one first.
    EXPECT_EQ(window->tbrDBT()->objectName(), "DBTBAR");
    // The general band's x is no greater than the edit band's.
    EXPECT_LT(window->tbrDBT()->x(), window->tbrEdit()->x() + 1);
}

// Collects menu items, popup items and band buttons that carry a command. Separators and entries
// with id 0 are skipped. Actions that only open a submenu are skipped for the menu bar and popup,
// but not for the bands, so the New split button is included.
TEST_F(CommandsTest, EverySourceReachesTheDispatcherWithItsKeyTopicAndTheHourglass)
{
    openWindow();
    // Menu items, popup items, buttons and list entries, each triggered once
    // (Exit last, apart).
    QList<QAction*> sources;
    // Exit is left out because triggering it would close the window the remaining checks need.
    for (QAction* a : window->menuBar()->findChildren<QAction*>())
        if (!a->isSeparator() && !a->menu() && a->data().toInt() != 0 && a->objectName() != "mnuExit")
            sources << a;
    for (QAction* a : window->mPopupMenu()->findChildren<QAction*>())
        if (!a->isSeparator() && !a->menu() && a->data().toInt() != 0)
            sources << a;
    for (QToolBar* band : {window->tbrDBT(), window->tbrEdit()})
        for (QAction* a : band->findChildren<QAction*>())
            if (!a->isSeparator() && a->data().toInt() != 0)
                sources << a;
    // Requiring more than 80 sources ensures the filters above did not silently drop most actions.
    ASSERT_GT(sources.size(), 80);
    // The modal windows the commands open close again at once.
    ModalCloser closer;
    for (QAction* a : sources) {
        dispatched.clear();
        // A state update may have disabled the action, and a disabled QAction ignores trigger, so
        // it is enabled first.
        a->setEnabled(true);
        a->trigger();
        ASSERT_FALSE(dispatched.empty()) << a->objectName().toStdString();
        // Only the first dispatch is compared, since a command may cause further ones. The
        // expected record is the action's data as id, its object name as key, topic 23 and the
        // wait cursor up.
        EXPECT_EQ(dispatched.front(), (Dispatched{a->data().toInt(), a->objectName(), 23, true}));
        EXPECT_TRUE(pointerIsDefault()) << a->objectName().toStdString();
    }

    // The split buttons, the opening of the Window menu.
    dispatched.clear();
    // Each click of a split button dispatches on its own, giving 36 twice and 68 twice with an
    // empty key. Opening the Window menu dispatches 40.
    window->cmdSplit()->click();
    window->cmdSplit()->click();
    window->cmdSplitDBT()->click();
    window->cmdSplitDBT()->click();
    emit window->menuBar()->findChild<QMenu*>("mnuWindows")->aboutToShow();
    EXPECT_EQ(dispatched, (std::vector<Dispatched>{{36, "", 23, true}, {36, "", 23, true}, {68, "", 23, true},
                                                   {68, "", 23, true}, {40, "", 23, true}}));
}

// A local timer is used instead of ModalCloser so the name and title of the dialog can be recorded
// before it is closed.
TEST_F(CommandsTest, CommandsOpenTheirWindowsOrDoNothingWithoutATarget)
{
    openWindow();
    // The script command opens the script generator wizard.
    QString opened;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName() + "|" + modal->windowTitle();
            modal->close();
        }
    });
    closer.start();
    ui->boxes.clear();
    // Command 67 opens frmScriptCreator modally and shows no message box.
    window->DispatchCommand(67, "", 23);
    closer.stop();
    EXPECT_EQ(opened, "frmScriptCreator|Script Generation ...");
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_TRUE(pointerIsDefault());
    // Nothing to act on: no box, the pointer back.
    ui->boxes.clear();
    // None of these ids and keys has anything to act on, including id 0 and a negative id. Each
    // must leave the pointer restored, and the whole list must show no box.
    for (auto [id, key] : std::vector<std::pair<qint32, QString>>{
             {1, "NEWITEM:99"}, {35, "MOSTRECENT:1"}, {20, ""}, {56, ""}, {63, ""}, {71, ""}, {0, ""}, {-5, ""}}) {
        window->DispatchCommand(id, key, 23);
        EXPECT_TRUE(pointerIsDefault()) << id;
    }
    EXPECT_TRUE(ui->boxes.isEmpty());
    // The web site opens in the browser.
    window->DispatchCommand(51, "mnuVisitWebsite", 23);
    ASSERT_EQ(ui->openedUrls.size(), 1);
    EXPECT_TRUE(ui->openedUrls.at(0).startsWith("https://"));
}

// Each case pairs a command id with a pointer to the document flag that allows it and the member
// it should reach. A single table then drives both the flag-off and the flag-on dispatch.
TEST_F(CommandsTest, CommandsOfTheDocumentWindowGoToItOnlyWhenItsFlagAllows)
{
    openWindow();
    struct Case {
        qint32 id;
        bool TestDocumentWindow::Flags::*flag;
        const char* member;
    };
    using F = TestDocumentWindow::Flags;
    const Case cases[] = {
        {4, &F::OpenFile, "OpenText"},        {5, &F::SaveFile, "SaveText"},
        {6, &F::GetLatest, "GetLatestVersion"}, {7, &F::CheckIn, "CheckIn"},
        {8, &F::CheckOut, "CheckOut"},        {9, &F::UndoCheckOut, "UndoCheckout"},
        {10, &F::Undo, "Undo"},               {11, &F::Redo, "Redo"},
        {12, &F::Cut, "CutText"},             {13, &F::Copy, "CopyText"},
        {14, &F::Paste, "PasteText"},         {34, &F::Description, "ChangeDescription"},
        {52, &F::TestSQL, "TestItem"},        {54, &F::ShowHistory, "ShowHistory"},
        {55, &F::Find, "Find"},               {58, &F::Replace, "Replace"},
    };
    // No document window: nothing happens.
    for (const Case& c : cases)
        window->DispatchCommand(c.id, "", 23);
    // Without a document window, no case produced a message box.
    EXPECT_TRUE(ui->boxes.isEmpty());

    TestDocumentWindow* doc = document();
    for (const Case& c : cases) {
        doc->calls.clear();
        // All flags are reset before each case, so only the case's own flag is on for the second
        // dispatch.
        doc->flags = {};
        window->DispatchCommand(c.id, "", 23);
        EXPECT_TRUE(doc->calls.isEmpty()) << c.id << " with its flag off";
        doc->flags.*c.flag = true;
        window->DispatchCommand(c.id, "", 23);
        // Exactly one call is expected, the member's name followed by "(busy)".
        EXPECT_EQ(doc->calls, QStringList{QString(c.member) + "(busy)"}) << c.id;
        EXPECT_TRUE(pointerIsDefault());
    }
    // A window without the tag is no document window.
    doc->flags.Undo = true;
    // With the Tag property emptied, the window no longer counts as a document. Undo is then not
    // forwarded even though its flag is on.
    doc->setProperty("Tag", QString());
    doc->calls.clear();
    window->DispatchCommand(10, "", 23);
    EXPECT_TRUE(doc->calls.isEmpty());
}

// A key starting with mnuPopup makes the command act on the selected tree node's object instead of
// the active editor.
TEST_F(CommandsTest, PopupSourceControlCommandsActOnlyOnTheNodesOwnEditor)
{
    const QString a = row("dbo", "usp_a");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    openWindow();
    node("StoredProcedures")->setExpanded(true);
    // Node keys are "I" followed by the row, so this checks that the object's node was loaded
    // under the expanded folder.
    ASSERT_TRUE(node("I" + a));

    // Another editor is active and could check out.
    TestDocumentWindow* other = document(1, "StoredProcedure", "I999", "other");
    other->flags.CheckOut = true;
    // No node selected: nothing.
    tree().setCurrentItem(nullptr);
    window->DispatchCommand(8, "mnuPopupCheckOut", 23);
    EXPECT_TRUE(other->calls.isEmpty());
    EXPECT_TRUE(ui->boxes.isEmpty());

    // The node's object opens in its own editor, which checks out; the other editor is left alone.
    tree().setCurrentItem(node("I" + a));
    window->DispatchCommand(8, "mnuPopupCheckOut", 23);
    EXPECT_TRUE(other->calls.isEmpty());
    EXPECT_TRUE(ui->boxes.isEmpty());
    EditableChildWindow* opened = window->FindOpenForm("StoredProcedure", "I" + a, 1);
    ASSERT_TRUE(opened);
    EXPECT_NE(dynamic_cast<TestDocumentWindow*>(opened), other);
    const auto object = std::dynamic_pointer_cast<TAVROVersionedObject>(db->GetObject("StoredProcedure", "I" + a));
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->IsCheckedOutByMe());
    // Closes the editor the command opened, so the next step starts with only "other" open.
    delete window->mdiArea()->subWindowList().last();

    // The node's editor is open behind the other one: it comes forward and checks out.
    TestDocumentWindow* own = document(1, "StoredProcedure", "I" + a, "own");
    own->flags.CheckOut = true;
    // subWindowList defaults to creation order, so index 0 is "other". The node's own editor is
    // therefore behind it when the command runs.
    window->mdiArea()->setActiveSubWindow(window->mdiArea()->subWindowList().at(0));
    ui->boxes.clear();
    window->DispatchCommand(8, "mnuPopupCheckOut", 23);
    EXPECT_EQ(own->calls, QStringList{"CheckOut(busy)"});
    EXPECT_TRUE(other->calls.isEmpty());
    // The command brought the node's own editor to the front as well as checking it out.
    EXPECT_EQ(window->ActiveDocument(), own);
    EXPECT_TRUE(ui->boxes.isEmpty());

    // Ctrl+O (no key) acts on the active editor only; both panel spellings of Undo Check Out count as popup.
    window->mdiArea()->setActiveSubWindow(window->mdiArea()->subWindowList().at(0));
    // With an empty key, check-out goes to whatever editor is active, here "other".
    window->DispatchCommand(8, "", 23);
    EXPECT_EQ(other->calls, QStringList{"CheckOut(busy)"});
    own->flags.UndoCheckOut = true;
    own->calls.clear();
    // The two spellings differ only in the case of "Out", and each one counts as a popup key.
    window->DispatchCommand(9, "mnuPopupUndoCheckout", 23);
    window->DispatchCommand(9, "mnuPopupUndoCheckOut", 23);
    EXPECT_EQ(own->calls, QStringList({"UndoCheckout(busy)", "UndoCheckout(busy)"}));
}

TEST_F(CommandsTest, EditPermissionsTakesTheNodeTheActiveWindowOrTheKeysTwoParts)
{
    const QString a = row("dbo", "usp_a");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    openWindow();
    node("StoredProcedures")->setExpanded(true);
    // The permissions editor of the object, closed again after each look.
    const auto openedAndClosed = [&] {
        EditableChildWindow* opened = window->FindOpenForm("StoredProcedure", "I" + a, ChildFormType::Permissions);
        if (opened) {
            opened->CloseItem(true);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return opened != nullptr;
    };

    // A query window cannot: nothing.
    TestDocumentWindow* query = document(3, "", "", "query");
    window->DispatchCommand(33, "", 23);
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_FALSE(openedAndClosed());
    // The key forms.
    struct Case {
        const char* key;
        bool opens;
    };
    tree().setCurrentItem(node("I" + a));
    // A popup key uses the selected node, and a key of three parts opens nothing.
    const Case cases[] = {
        {"mnuPopupEditPermission", true},
        {"a|b|c", false},                  // three parts
    };
    for (const Case& c : cases) {
        window->DispatchCommand(33, c.key, 23);
        EXPECT_EQ(openedAndClosed(), c.opens) << c.key;
    }
    // A two-part key, type|key, names the object directly, so no selection is needed.
    window->DispatchCommand(33, "StoredProcedure|I" + a, 23);
    EXPECT_TRUE(openedAndClosed());

    // An open permissions window of the object comes forward instead.
    TestDocumentWindow* permissions = document(2, "StoredProcedure", "I" + a, "permissions");
    window->mdiArea()->setActiveSubWindow(static_cast<QMdiSubWindow*>(query->parentWidget()));
    ui->boxes.clear();
    window->DispatchCommand(33, "mnuPopupEditPermission", 23);
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(window->ActiveDocument(), permissions);
    // No node selected: nothing.
    tree().setCurrentItem(nullptr);
    window->DispatchCommand(33, "mnuPopupEditPermission", 23);
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_TRUE(pointerIsDefault());
}

// Each case sends one key event. Some records fire on the press and others on the release, and a
// fired key must report the event as consumed.
TEST_F(CommandsTest, ShortcutKeysOfTheWindowsControlsFireOnTheirEdgeAndAreConsumed)
{
    openWindow();
    struct Case {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool press;
        qint32 command; // 0: nothing dispatched
    };
    QWidget* treeWidget = window->tvwDBT();
    QWidget* split = window->cmdSplit();
    // Focus is on the split button, not the tree, so F1 below asks for the caller's topic 23
    // rather than the tree's.
    split->setFocus();
    // For example, Ctrl+R fires 16 on the press but nothing on the release, while F1 and
    // Ctrl+Alt+D fire only on the release. Ctrl+Shift+N has no record at all.
    const Case cases[] = {
        {treeWidget, Qt::Key_R, Qt::ControlModifier, true, 16},
        {treeWidget, Qt::Key_R, Qt::ControlModifier, false, 0},
        {treeWidget, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, true, 0},
        {treeWidget, Qt::Key_F1, Qt::NoModifier, true, 0},
        {split, Qt::Key_F1, Qt::NoModifier, false, 60},
        {treeWidget, Qt::Key_D, Qt::ControlModifier, true, 34},
        {treeWidget, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, true, 0},
        {treeWidget, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, false, 69},
        {treeWidget, Qt::Key_F3, Qt::NoModifier, true, 56},
        {treeWidget, Qt::Key_F3, Qt::ShiftModifier, true, 57},
        {window->picToolbar(), Qt::Key_Q, Qt::ControlModifier, false, 53},
        {window->picDBT(), Qt::Key_C, Qt::ControlModifier, true, 13},
    };
    for (const Case& c : cases) {
        dispatched.clear();
        ui->boxes.clear();
        QKeyEvent event(c.press ? QEvent::KeyPress : QEvent::KeyRelease, c.key, c.mods);
        // sendEvent returns what the receiver's handling returned, so true here means the key was
        // consumed.
        const bool delivered = QApplication::sendEvent(c.target, &event);
        if (c.command == 0) {
            EXPECT_TRUE(dispatched.empty()) << c.key;
        } else {
            ASSERT_EQ(dispatched.size(), 1u) << c.key;
            EXPECT_EQ(dispatched.front(), (Dispatched{c.command, "", 23, true}));
            EXPECT_TRUE(delivered) << "consumed";
        }
    }
    // Ctrl+Alt+D toggled subnode dragging on and checked its menu item. The single F1 asked for
    // topic 23.
    EXPECT_TRUE(window->DragSubnodes());
    EXPECT_TRUE(item("mnuDragSub")->isChecked());
    EXPECT_EQ(helpTopics, QList<qint32>{23});

    // An auto-repeated release does not run a release record again; a repeated press runs its record again.
    dispatched.clear();
    // An auto-repeated release of F1 dispatches nothing. An auto-repeated press of Ctrl+R
    // dispatches 16 again.
    QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(treeWidget, &repeatedRelease);
    QKeyEvent repeatedPress(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(treeWidget, &repeatedPress);
    EXPECT_EQ(dispatched, (std::vector<Dispatched>{{16, "", 23, true}}));
}

TEST_F(CommandsTest, HelpTopicsFollowTheCallerAndTheTreesFocus)
{
    openWindow();
    // The document's help context is 35.
    TestDocumentWindow* doc = document();
    doc->helpContext = 35;
    QTest::keyPress(doc, Qt::Key_F1);
    // F1 does nothing on the press. The release inside the document asks for the document's own
    // topic, 35.
    EXPECT_TRUE(helpTopics.isEmpty()) << "nothing on the press";
    QTest::keyRelease(doc, Qt::Key_F1);
    window->tvwDBT()->setFocus();
    window->DispatchCommand(60, "", 23);
    window->cmdSplit()->setFocus();
    window->DispatchCommand(60, "", 23);
    window->DispatchCommand(60, "", 39);
    // With the tree focused, 34 replaces the caller's 23. Elsewhere the caller's topic is used as
    // given, 23 and then 39.
    EXPECT_EQ(helpTopics, (QList<qint32>{35, 34, 23, 39}));

    // Edit keys in a document window reach it through the main window.
    doc->flags.Paste = true;
    // Ctrl+V inside the document travels through the main window's shortcuts and reaches
    // PasteText.
    QTest::keyClick(doc, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(doc->calls, QStringList{"PasteText(busy)"});
    // Ctrl+F4 is left to the sub-window.
    dispatched.clear();
    // No record exists for Ctrl+F4, so nothing is dispatched.
    QTest::keyClick(doc, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(CommandsTest, CommandStatesFollowTheActiveDocumentWindow)
{
    openWindow();
    // These menu items follow the active document. Other commands keep the state they already had.
    const QStringList table = {"mnuUndo", "mnuRedo", "mnuCut", "mnuCopy", "mnuPaste", "mnuFind", "mnuReplace",
                               "mnuGetLatest", "mnuCheckOut", "mnuCheckIn", "mnuUndoCheckOut", "mnuHistory",
                               "mnuPermissions", "mnuDescription", "mnuOpenFile", "mnuSaveFile", "mnuTestSQL"};
    const auto enabledItems = [&] {
        QStringList on;
        for (const QString& k : table)
            if (window->MenuItem(k)->isEnabled())
                on << k;
        return on;
    };
    const auto enabledButtons = [&] {
        QStringList on;
        for (QAction* a : window->tbrEdit()->actions())
            if (a->isEnabled() && !a->isSeparator())
                on << a->objectName();
        return on;
    };

    // With no document, every listed item and edit button is off, and the captions fall back to
    // "&Load" and "&Save" with their key text.
    window->UpdateCommandStates();
    EXPECT_TRUE(window->CommandStatesCleared());
    EXPECT_TRUE(enabledItems().isEmpty());
    EXPECT_TRUE(enabledButtons().isEmpty());
    EXPECT_EQ(item("mnuOpenFile")->text(), "&Load\tCtrl+L");
    EXPECT_EQ(item("mnuSaveFile")->text(), "&Save\tCtrl+S");
    // Other commands keep their states.
    EXPECT_TRUE(item("mnuRefreshDBT")->isEnabled());
    EXPECT_TRUE(window->ToolbarButton("DBTBAR:REFRESH")->isEnabled());

    // The editor's five flags enable the matching five menu items. Only four edit-band buttons
    // come on, since Replace has no enabled button.
    TestDocumentWindow* editor = document(1, "StoredProcedure", "I1", "editor");
    editor->flags.CheckOut = editor->flags.GetLatest = editor->flags.Find = editor->flags.ShowHistory = true;
    editor->flags.Replace = true;
    window->UpdateCommandStates();
    EXPECT_FALSE(window->CommandStatesCleared());
    EXPECT_EQ(enabledItems(), QStringList({"mnuFind", "mnuReplace", "mnuGetLatest", "mnuCheckOut", "mnuHistory"}));
    EXPECT_EQ(enabledButtons(),
              QStringList({"EDITBAR:FIND", "EDITBAR:GETLATEST", "EDITBAR:CHECKOUT", "EDITBAR:HISTORY"}));
    // The caption is built as "&" plus the document's open or save text plus the key text. The
    // query's "Open" below gives "&Open\tCtrl+L".
    EXPECT_EQ(item("mnuOpenFile")->text(), "&Load Text\tCtrl+L");
    EXPECT_EQ(item("mnuSaveFile")->text(), "&Save Text\tCtrl+S");

    // The query window, created last, is active, so states follow its flags and not the editor's.
    TestDocumentWindow* query = document(3, "", "", "query");
    query->openText = "Open";
    query->saveText = "Save";
    query->flags.OpenFile = query->flags.SaveFile = true;
    window->UpdateCommandStates();
    EXPECT_EQ(enabledItems(), QStringList({"mnuOpenFile", "mnuSaveFile"}));
    EXPECT_EQ(item("mnuOpenFile")->text(), "&Open\tCtrl+L");

    // The flags are read live on every tick.
    query->flags.Copy = true;
    window->UpdateCommandStates();
    EXPECT_TRUE(item("mnuCopy")->isEnabled());
    EXPECT_TRUE(window->ToolbarButton("EDITBAR:COPY")->isEnabled());

    // Deleting both sub-windows returns everything to the no-document state and clears the current
    // child.
    delete query->parentWidget();
    delete editor->parentWidget();
    window->UpdateCommandStates();
    EXPECT_TRUE(enabledItems().isEmpty());
    EXPECT_TRUE(enabledButtons().isEmpty());
    EXPECT_EQ(item("mnuOpenFile")->text(), "&Load\tCtrl+L");
    EXPECT_EQ(window->CurrentChild(), nullptr);
}

// The clock is injected so the test controls how much time passes between refocus attempts.
TEST_F(CommandsTest, TheCurrentChildIsActivatedAgainAtMostOncePerSecond)
{
    openWindow();
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    window->setClock([&] { return now; });
    TestDocumentWindow* first = document(1, "StoredProcedure", "I1", "first");
    TestDocumentWindow* second = document(1, "StoredProcedure", "I2", "second");
    window->setCurrentChild(first);
    // The second window, created last, is active while the current child is set to the first. The
    // two differ.
    ASSERT_EQ(window->ActiveDocument(), second);

    // The first attempt brings the current child forward and focuses it once.
    window->RefocusCurrentChild();
    EXPECT_EQ(window->ActiveDocument(), first);
    EXPECT_EQ(first->focusCalls, 1);
    // Drifted apart again within the same second: left alone.
    window->mdiArea()->setActiveSubWindow(static_cast<QMdiSubWindow*>(second->parentWidget()));
    window->setCurrentChild(first);
    window->RefocusCurrentChild();
    EXPECT_EQ(window->ActiveDocument(), second);
    // After exactly 1000 ms a new attempt is allowed, which raises the focus count to 2.
    now = now.addMSecs(1000);
    window->RefocusCurrentChild();
    EXPECT_EQ(window->ActiveDocument(), first);
    EXPECT_EQ(first->focusCalls, 2);

    // The current child gone: nothing.
    delete first->parentWidget();
    now = now.addSecs(5);
    window->RefocusCurrentChild();
    EXPECT_EQ(window->CurrentChild(), nullptr);
}

TEST_F(CommandsTest, AProjectSwitchAsksTheOpenWindowsBeforeConnectingTheChosenProject)
{
    openWindow();
    TestDocumentWindow* kept = document();
    // A window that refuses to close stops the switch before the chosen project is looked up. The
    // open project stays Shop.
    kept->refuseClose = true;
    window->OpenMostRecentEntry(-1, "Elsewhere");
    // Nothing of the chosen project was looked for: no box, no password asked.
    EXPECT_TRUE(ui->boxes.isEmpty()) << lastBoxText().toStdString();
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(db->Project()->Name(), "Shop");

    // With the windows closed the chosen project is looked for; one that
    // cannot be found keeps the open project.
    kept->refuseClose = false;
    window->OpenMostRecentEntry(-1, "Elsewhere");
    EXPECT_EQ(lastBoxText(), "Project could not be found in the project list!");
    EXPECT_EQ(db->Project()->Name(), "Shop");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CommandsTest, TheWindowListNumbersVisibleWindowsAndKeysTheirLoadedIndex)
{
    openWindow();
    // With no windows, the list has no spacer entry and every arrangement and next/previous item
    // is disabled.
    emit window->menuBar()->findChild<QMenu*>("mnuWindows")->aboutToShow();
    EXPECT_FALSE(item("WINLIST:CHILD:Spacer"));
    for (const char* k : {"mnuWindowCascade", "mnuWindowTileVer", "mnuWindowTileHor", "mnuWindowMaxAll",
                          "mnuWindowMinAll", "mnuWindowNext", "mnuWindowPrevious"})
        EXPECT_FALSE(item(k)->isEnabled()) << k;

    document(1, "StoredProcedure", "I1", "one");
    TestDocumentWindow* hidden = document(1, "StoredProcedure", "I2", "hidden");
    document(1, "StoredProcedure", "I3", "three");
    TestDocumentWindow* four = document(3, "", "", "four");
    // The hidden window is left out of the list. The third window, by creation order, is made
    // active.
    hidden->parentWidget()->hide();
    window->mdiArea()->setActiveSubWindow(static_cast<QMdiSubWindow*>(
        window->mdiArea()->subWindowList(QMdiArea::CreationOrder).at(2)));
    emit window->menuBar()->findChild<QMenu*>("mnuWindows")->aboutToShow();

    QStringList entries;
    for (QAction* a : window->menuBar()->findChild<QMenu*>("mnuWindows")->actions())
        if (a->objectName().startsWith("WINLIST:CHILD:"))
            entries << a->objectName() + "|" + a->text() + (a->isChecked() ? "|checked" : "");
    // Keys keep the loaded index (1, 3, 4), skipping the hidden window's 2, while captions are
    // numbered 1 to 3 in order. The active window is checked.
    EXPECT_EQ(entries, QStringList({"WINLIST:CHILD:Spacer|", "WINLIST:CHILD:1|&1 one", "WINLIST:CHILD:3|&2 three|checked",
                                    "WINLIST:CHILD:4|&3 four"}));
    EXPECT_TRUE(item("mnuWindowNext")->isEnabled());

    // Command 31 by the entry's key; index 0 (the main window) does nothing.
    item("WINLIST:CHILD:4")->trigger();
    EXPECT_EQ(window->ActiveDocument(), four);
    window->DispatchCommand(31, "WINLIST:CHILD:0", 23);
    window->DispatchCommand(31, "WINLIST:CHILD:9", 23);
    EXPECT_EQ(window->ActiveDocument(), four);
}

TEST_F(CommandsTest, BandsPanesAndCheckMarksFollowTheirToggles)
{
    openWindow();
    // Toggling the edit band hides only that band. Opening the Toolbars menu brings the check
    // marks into line with the bands.
    item("mnuToolbarEdit")->trigger();
    EXPECT_TRUE(window->tbrEdit()->isHidden());
    EXPECT_FALSE(window->tbrDBT()->isHidden());
    emit window->menuBar()->findChild<QMenu*>("mnuToolbars")->aboutToShow();
    EXPECT_TRUE(item("mnuToolbarDBT")->isChecked());
    EXPECT_FALSE(item("mnuToolbarEdit")->isChecked());
    item("mnuToolbarEdit")->trigger();
    EXPECT_FALSE(window->tbrEdit()->isHidden());

    // Opening the View menu refreshes its marks. The context entry stays enabled but is unchecked
    // after its toggle.
    item("mnuDBTContext")->trigger();
    emit window->menuBar()->findChild<QMenu*>("mnuView")->aboutToShow();
    EXPECT_TRUE(item("mnuDBT")->isChecked());
    EXPECT_TRUE(item("mnuDBTContext")->isEnabled());
    EXPECT_FALSE(item("mnuDBTContext")->isChecked());
    // Hiding the database tree also disables the context entry.
    item("mnuDBT")->trigger();
    emit window->menuBar()->findChild<QMenu*>("mnuView")->aboutToShow();
    EXPECT_FALSE(item("mnuDBT")->isChecked());
    EXPECT_FALSE(item("mnuDBTContext")->isEnabled());
    EXPECT_FALSE(window->DatabaseTreeVisible());
}

TEST_F(CommandsTest, AFailingCommandIsReportedAndThePointerComesBack)
{
    openWindow();
    TestDocumentWindow* doc = document();
    doc->flags.Undo = true;
    // failNext makes the next forwarded call fail. The failure is shown as one critical box with
    // the member's message, and the pointer is restored.
    doc->failNext = true;
    item("mnuUndo")->setEnabled(true);
    item("mnuUndo")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.at(0).icon, ui::Icon::Critical);
    EXPECT_EQ(ui->boxes.at(0).text, "the member failed");
    EXPECT_TRUE(pointerIsDefault());
    // And from a key.
    doc->failNext = true;
    // The same failure through Ctrl+Z adds a second box and also restores the pointer.
    QTest::keyClick(doc, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ui->boxes.size(), 2);
    EXPECT_TRUE(pointerIsDefault());
}

TEST_F(CommandsTest, SynchronisingANodeCallsTheObjectAndRefreshesTheNode)
{
    const QString a = row("dbo", "usp_a");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    openWindow();
    node("StoredProcedures")->setExpanded(true);
    ASSERT_TRUE(node("I" + a));
    // No node: nothing.
    tree().setCurrentItem(nullptr);
    // With no node selected, command 22 shows nothing.
    window->DispatchCommand(22, "mnuVSSRemove", 23);
    EXPECT_TRUE(ui->boxes.isEmpty());

    tree().setCurrentItem(node("I" + a));
    // Removing the selected node's object shows no critical box. Afterwards the node can no longer
    // be found.
    window->DispatchCommand(22, "mnuVSSRemove", 23);
    for (const ui::MessageBox& box : ui->boxes)
        EXPECT_NE(box.icon, ui::Icon::Critical) << box.text.toStdString();
    // Gone from the store, the object has left both sides and the refreshed node with it.
    EXPECT_EQ(node("I" + a), nullptr);
    EXPECT_TRUE(pointerIsDefault());
}

TEST_F(CommandsTest, RefreshFormsRebuildsEveryDocumentCaption)
{
    openWindow();
    TestDocumentWindow* one = document();
    TestDocumentWindow* two = document(3, "", "", "query");
    // Each open document, the query window included, gets exactly one RefreshCaption call.
    window->RefreshForms();
    EXPECT_EQ(one->calls, QStringList{"RefreshCaption"});
    EXPECT_EQ(two->calls, QStringList{"RefreshCaption"});
}

TEST_F(CommandsTest, ThePopupShowsWhatTheSelectedNodeAllows)
{
    const QString a = row("dbo", "usp_a");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    openWindow();
    node("StoredProcedures")->setExpanded(true);
    // Collects the keys of the popup's visible entries in order.
    const auto shown = [&] {
        QStringList keys;
        for (QAction* item : window->mPopupMenu()->actions())
            if (item->isVisible())
                keys << item->objectName();
        return keys;
    };

    tree().setCurrentItem(node("StoredProcedures"));
    // With a null node, as for a click beside the nodes, only New, its spacer and the general
    // Refresh are shown. On a folder node, Refresh Node is added.
    window->BuildTreeContextMenu(nullptr);
    EXPECT_EQ(shown(), QStringList({"mnuNewItem", "mnuSpacer_2", "mnuRefresh"})) << "a click beside the nodes";
    window->BuildTreeContextMenu(node("StoredProcedures"));
    EXPECT_EQ(shown(), QStringList({"mnuNewItem", "mnuSpacer_2", "mnuRefreshNode", "mnuRefresh"}));

    // The popup describes the selected node, wherever the click was.
    tree().setCurrentItem(node("I" + a));
    // The entries follow the selected object node, not the node passed in. Check-out shows,
    // check-in does not, and the Edit caption is "&Edit " followed by more text.
    window->BuildTreeContextMenu(node("StoredProcedures"));
    const QStringList items = shown();
    EXPECT_TRUE(items.contains("mnuPopupCheckOut"));
    EXPECT_FALSE(items.contains("mnuPopupCheckIn"));
    EXPECT_TRUE(items.contains("mnuEditItem"));
    EXPECT_TRUE(items.contains("mnuSpacer_1"));
    EXPECT_TRUE(window->PopupItem("mnuEditItem")->text().startsWith("&Edit "));
    EXPECT_GT(window->PopupItem("mnuEditItem")->text().size(), 6);

    // A right-click selects nothing and shows the popup.
    QTreeWidgetItem* views = node("Views");
    const QPoint at = tree().visualItemRect(views).center();
    // A right-click on another node leaves the selection unchanged and opens the popup. The popup
    // is closed afterwards so it does not stay open.
    QTest::mouseClick(tree().viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(tree().currentItem(), node("I" + a));
    EXPECT_TRUE(window->mPopupMenu()->isVisible());
    window->mPopupMenu()->close();
}
