// The shortcut keys on the demo project, in every kind of window: each key of
// the shortcut table reaches the dispatcher from the tree and from each
// document window, also when the modifier is let go before the key.
#include "../../editors_dialogs/DemoFixture.h"

#include "app/EntryPoints.h"
#include "app/mdiMain.h"
#include "database/MainWindowServices.h"
#include "editors/SQLTextEditor.h"
#include "editors/dialogs/frmEditObjectPermissions.h"
#include "editors/frmEditObjectText.h"
#include "editors/frmSQLQuery.h"
#include "editors/multiGrid.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTest>

using demotest::DemoTest;

namespace {

class ShortcutKeys : public DemoTest {
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        if (HasFatalFailure())
            return;
        window = std::make_shared<mdiMain>();
        setMainWindowProvider([this] { return window; });
        ui->answer(ui::Answer::No);
        ASSERT_TRUE(db->OpenProject(project));
        ui->boxes.clear();
        window->show();
    }
    void TearDown() override
    {
        if (window) {
            for (QMdiSubWindow* s : window->mdiArea()->subWindowList())
                delete s;
        }
        db.reset();
        window.reset();
        setMainWindowProvider({});
        DemoTest::TearDown();
    }

    template <class T> T* lastDocument() const
    {
        const QList<QMdiSubWindow*> subs = window->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        return subs.isEmpty() ? nullptr : qobject_cast<T*>(subs.last()->widget());
    }

    std::shared_ptr<TAVROVersionedObject> procedure() { return object("StoredProcedures", "dbo.usp_GetCustomer"); }

    std::shared_ptr<mdiMain> window;
};

Qt::Key qtKey(qint32 keyCode)
{
    if (keyCode >= 112 && keyCode <= 123)
        return Qt::Key(Qt::Key_F1 + (keyCode - 112));
    return Qt::Key(keyCode); // letters and digits share their codes
}

Qt::KeyboardModifiers qtModifiers(qint32 shift)
{
    Qt::KeyboardModifiers m;
    if (shift & 1)
        m |= Qt::ShiftModifier;
    if (shift & 2)
        m |= Qt::ControlModifier;
    if (shift & 4)
        m |= Qt::AltModifier;
    return m;
}

TEST_F(ShortcutKeys, EveryKeyOfTheTableRunsItsCommandFromEveryKindOfWindow)
{
    const auto o = procedure();
    ASSERT_TRUE(o);
    EntryPoints::OpenObjectEditor(window.get(), *db, o);
    auto* editor = lastDocument<frmEditObjectText>();
    ASSERT_TRUE(editor);
    EntryPoints::OpenPermissionsEditor(window.get(), *db, o);
    auto* permissions = lastDocument<frmEditObjectPermissions>();
    ASSERT_TRUE(permissions);
    EntryPoints::OpenSQLQuery(window.get(), *db);
    auto* query = lastDocument<frmSQLQuery>();
    ASSERT_TRUE(query);
    query->grdResults()->ExecuteQuery("SELECT 1 AS a, 2 AS b");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->grdResults()->IsRunning(); }, 20000));
    ASSERT_EQ(query->grdResults()->GridCount(), 1);

    struct Target {
        const char* name;
        QWidget* widget;
        qint32 help;
    };
    const Target targets[] = {
        {"tree", window->tvwDBT(), 23},
        {"object editor", editor->txtSQL()->ctrlHWnd(), 35},
        {"permissions editor", permissions->grdPermission, 39},
        {"query text", query->txtSQL()->ctrlHWnd(), 56},
        {"result grid", query->grdResults()->Grid(0), 56},
    };
    struct Seen {
        qint32 id;
        qint32 help;
    };
    std::vector<Seen> seen;
    window->setRunCommands(false);
    window->setDispatchObserver([&](qint32 id, const QString&, qint32 help) { seen.push_back({id, help}); });

    const ShortcutTable& table = window->Shortcuts();
    ASSERT_EQ(table.Count(), 26);
    for (const Target& t : targets) {
        for (qint32 n = 1; n <= table.Count(); ++n) {
            const ShortcutTable::Record& r = table.Item(n);
            const QString what = QStringLiteral("%1, record %2 (command %3)").arg(t.name).arg(n).arg(r.CommandId);
            for (const bool modifierFirst : {false, true}) {
                seen.clear();
                QTest::keyPress(t.widget, qtKey(r.KeyCode), qtModifiers(r.Shift));
                // Fast typing lets go of the modifiers before the key.
                QTest::keyRelease(t.widget, qtKey(r.KeyCode), modifierFirst ? Qt::NoModifier : qtModifiers(r.Shift));
                ASSERT_EQ(seen.size(), 1u) << what.toStdString() << (modifierFirst ? ", modifier let go first" : "");
                EXPECT_EQ(seen.front().id, r.CommandId) << what.toStdString();
                EXPECT_EQ(seen.front().help, t.help) << what.toStdString();
            }
        }
    }
}

TEST_F(ShortcutKeys, TheResultGridCopiesItsSelectedCellsAndAltXTypesNothing)
{
    EntryPoints::OpenSQLQuery(window.get(), *db);
    auto* query = lastDocument<frmSQLQuery>();
    ASSERT_TRUE(query);
    query->grdResults()->ExecuteQuery("SELECT 1 AS a, 'x y' AS b UNION ALL SELECT 3, NULL");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->grdResults()->IsRunning(); }, 20000));
    ASSERT_EQ(query->grdResults()->GridCount(), 1);
    QTableView* grid = query->grdResults()->Grid(0);
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 2000));

    // One cell, then a block, then everything (the row numbers stay out).
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ui->clipboardText(), "3");
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 1), grid->model()->index(1, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ui->clipboardText(), "1\tx y\n3\t(null)");
    grid->clearSelection();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ui->clipboardText(), "1\tx y\n3\t(null)");

    // In the object editor Alt with a letter is no text.
    const auto o = procedure();
    ASSERT_TRUE(o);
    EntryPoints::OpenObjectEditor(window.get(), *db, o);
    auto* editor = lastDocument<frmEditObjectText>();
    ASSERT_TRUE(editor);
    editor->txtSQL()->setLocked(false); // as when checked out
    const QString before = editor->txtSQL()->Text();
    QTest::keyClick(editor->txtSQL()->ctrlHWnd(), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(editor->txtSQL()->Text(), before);
    QTest::keyClick(editor->txtSQL()->ctrlHWnd(), Qt::Key_X);
    EXPECT_NE(editor->txtSQL()->Text(), before) << "a plain x is typed";
}

TEST_F(ShortcutKeys, AWindowBroughtForwardFromTheWindowMenuGetsTheFocusItsControlHadLast)
{
    const auto o = procedure();
    ASSERT_TRUE(o);
    QApplication::setActiveWindow(window.get());
    EntryPoints::OpenPermissionsEditor(window.get(), *db, o);
    auto* permissions = lastDocument<frmEditObjectPermissions>();
    ASSERT_TRUE(permissions);
    QTableWidget* grid = permissions->grdPermission;
    ASSERT_GT(grid->rowCount(), 1);
    // A click on a cell of the last row, then on a tree node.
    grid->setFocus();
    grid->setCurrentCell(grid->rowCount() - 1, grid->columnCount() - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 2000));
    window->tvwDBT()->setFocus();
    window->tvwDBT()->setCurrentItem(window->tvwDBT()->topLevelItem(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tvwDBT()->hasFocus(); }, 2000));

    // Its entry in the Window menu.
    window->BuildWindowList();
    const qint32 number = qint32(window->LoadedWindows().indexOf(permissions->parentWidget()));
    ASSERT_GT(number, 0);
    window->DispatchCommand(31, QStringLiteral("WINLIST:CHILD:%1").arg(number), 23);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), grid->rowCount() - 2) << "Up moves the grid";
    EXPECT_EQ(window->tvwDBT()->currentItem(), window->tvwDBT()->topLevelItem(1)) << "and not the tree";
}

} // namespace
