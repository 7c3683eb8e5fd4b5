// The frame of the main window: panes and their stored layout, the status
// bar, the image list, closing, the document-area commands and drops.
#include "MainWindowFixture.h"

#include "editors/SQLTextEditor.h"
#include "editors/frmSQLQuery.h"
#include "editors/multiGrid.h"
#include "widgets/KeyedStatusBar.h"
#include "widgets/SplitButton.h"
#include "widgets/TwoPaneSplitter.h"
#include "platform/registry/RegistryFile.h"
#include "platform/ui/qt/Twips.h"
#include "support/StoredWindowSizes.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <Qsci/qsciscintilla.h>

#include <QTest>
#include <QTimer>

using namespace apptest;

namespace {

// A document window whose own close handling may refuse.
class DocumentWindow : public QWidget {
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

QString stored(const QString& name)
{
    registry::File file;
    for (const registry::Value& v :
         file.values(QStringLiteral("Software\\Kolmstead")).value_or(QList<registry::Value>{}))
        if (v.name == name)
            return QString::fromUtf8(v.data.chopped(v.data.endsWith('\0') ? 1 : 0));
    return QStringLiteral("<missing>");
}

} // namespace

TEST(MainWindowText, ProgressPercentagesRoundHalvesToEven)
{
    struct Case {
        bool retrieving;
        qint32 current, total;
        const char* expected;
    };
    const Case cases[] = {
        {true, 3, 12, "Getting - Stored Procedures: 25%"},
        {false, 1, 8, "Adding - Stored Procedures: 12%"},
        {true, 3, 8, "Getting - Stored Procedures: 38%"},
        {true, 5, 8, "Getting - Stored Procedures: 62%"},
        {true, 1, 200, "Getting - Stored Procedures: 0%"},
        {true, 12, 12, "Getting - Stored Procedures: 100%"},
        {true, 1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mdiMain::ProgressText(c.retrieving, "Stored Procedures", c.current, c.total), c.expected)
            << c.current << "/" << c.total;
}

TEST(MainWindowText, TheDatabaseUserShowsWhenItDiffersIgnoringCase)
{
    EXPECT_EQ(mdiMain::SqlUserText("sa", "dbo"), "sa (dbo)");
    EXPECT_EQ(mdiMain::SqlUserText("Anna", "anna"), "Anna");
    EXPECT_EQ(mdiMain::SqlUserText("sa", ""), "sa");
    EXPECT_EQ(mdiMain::SqlUserText("(Windows authentication)", "dbo"), "(Windows authentication) (dbo)");
}

TEST_F(MainWindowTest, TheStatusBarShowsTheProjectAndFollowsTheProgress)
{
    open();
    KeyedStatusBar* bar = window->MainStatusBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->PanelCount(), 9);
    const QString user = mdiMain::SqlUserText(sql->UserName(), sql->DatabaseUserName());
    const QStringList expected{"", "Shop", sql->Server(), "Shop", user, "", annaShared()->Project(), "anna", ""};
    QStringList texts;
    for (int i = 1; i <= 9; ++i)
        texts << bar->Panel(i)->text();
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(bar->Panel("DBT:STATUS"), bar->Panel(1));
    EXPECT_TRUE(window->picStatusBar()->isVisibleTo(window.get()));

    // The progress of a read passes through the panel and is cleared at the end.
    QStringList seen;
    counter.onRetrieve = [&](const QString&) { seen << bar->Panel(1)->text(); };
    row("dbo", "usp_a");
    node("StoredProcedures")->setExpanded(true);
    counter.onRetrieve = nullptr;
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.last().startsWith("Getting - Stored Procedures: ")) << qPrintable(seen.join("|"));
    EXPECT_EQ(bar->Panel(1)->text(), "");
}

TEST_F(MainWindowTest, ALongServerPathIsShortenedInTheMiddleOfItsPanel)
{
    const QString link = home.filePath(QString(150, u'd') + "/server");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(serverFolder(), link));
    sql->setServer("embedded:" + link);
    open();
    window->show();
    QApplication::processEvents();
    KeyedStatusBar* bar = window->MainStatusBar();
    const QLabel* panel = bar->Panel(3);
    EXPECT_EQ(panel->text(), "embedded:" + link);
    EXPECT_LT(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text())) << "shown shortened";
    EXPECT_EQ(panel->toolTip(), "embedded:" + link);
    for (int i = 4; i <= bar->PanelCount(); ++i) {
        SCOPED_TRACE(i);
        const QLabel* after = bar->Panel(i);
        EXPECT_LE(after->mapTo(bar, QPoint(after->width(), 0)).x(), bar->width()) << "the panels after it stay on the bar";
    }
}

TEST_F(MainWindowTest, TheStatusBarIsHiddenFromTheNextOpenWhenSwitchedOff)
{
    db->setShowMainStatusBar(false);
    open();
    EXPECT_FALSE(window->picStatusBar()->isVisibleTo(window.get()));
}

TEST_F(MainWindowTest, IconsAreLookedUpByKeyIgnoringCaseAndTheTreeUsesACopy)
{
    open();
    EXPECT_EQ(window->GetIconIndex("edit:undo", false), 70);
    EXPECT_EQ(window->GetIconIndex("EDIT:UNDO", true), 69);
    EXPECT_EQ(window->GetIconIndex("-", false), -1);
    EXPECT_EQ(window->GetIconIndex("-", true), -1);
    EXPECT_EQ(window->GetIconIndex("NEW", true), 0);
    ASSERT_EQ(window->iltAll().Count(), 84);
    ASSERT_EQ(window->iltCopy().Count(), 84);
    for (int i = 1; i <= 84; ++i) {
        EXPECT_EQ(window->iltCopy().Key(i), window->iltAll().Key(i));
        EXPECT_EQ(window->iltCopy().Picture(i).cacheKey(), window->iltAll().Picture(i).cacheKey());
    }
}

TEST_F(MainWindowTest, OpeningLaysTheWindowOutFromTheStoredSettings)
{
    db->setWindowWidth(13500);
    db->setWindowHeight(9000);
    db->setDBTWidth(4500);
    db->setDBTVisible(false);
    db->setExtraPanelVisible(false);
    open();
    EXPECT_EQ(window->width(), ui::twipsToPixels(13500, window.get()));
    EXPECT_EQ(window->height(), ui::twipsToPixels(9000, window.get()));
    EXPECT_FALSE(window->DatabaseTreeVisible());
    EXPECT_EQ(window->picSplitPanel()->width(), 10);
    EXPECT_FALSE(window->ExtraPanelVisible());
    EXPECT_FALSE(window->ebcExtraInfo()->isVisibleTo(window.get()));
    EXPECT_EQ(stored("DatabaseListWidth"), "4500") << "the hidden pane keeps the stored width";

    QTest::mouseClick(window->cmdSplit(), Qt::LeftButton);
    EXPECT_EQ(window->picSplitPanel()->width(), ui::twipsToPixels(4500, window.get()));
}

TEST_F(MainWindowTest, HidingTheTreeLeavesTheStripAndShowingRestoresTheStoredWidth)
{
    db->setDBTWidth(3000);
    open();
    const int width = ui::twipsToPixels(3000, window.get());
    EXPECT_EQ(window->picSplitPanel()->width(), width);
    EXPECT_EQ(window->cmdSplit()->Direction(), 2);

    for (int round = 0; round < 3; ++round) {
        QTest::mouseClick(window->cmdSplit(), Qt::LeftButton);
        EXPECT_FALSE(window->DatabaseTreeVisible());
        EXPECT_EQ(window->picSplitPanel()->width(), 10);
        EXPECT_FALSE(window->picDBT()->isVisibleTo(window.get()));
        EXPECT_EQ(window->cmdSplit()->Direction(), 3);
        EXPECT_EQ(stored("DatabaseList"), "0");
        EXPECT_EQ(stored("DatabaseListWidth"), "3000") << "the strip's width is not stored";

        QTest::mouseClick(window->cmdSplit(), Qt::LeftButton);
        EXPECT_TRUE(window->DatabaseTreeVisible());
        EXPECT_EQ(window->picSplitPanel()->width(), width);
        EXPECT_EQ(stored("DatabaseList"), "1");
    }
}

TEST_F(MainWindowTest, DraggingThePaneBarStoresTheNewWidthInTwips)
{
    open();
    window->resize(1000, 700);
    QWidget* pane = window->picSplitPanel();
    const int before = pane->width();
    const QPoint grab(before - 3, 10); // on the bar, away from the split button
    QTest::mousePress(pane, Qt::LeftButton, {}, grab);
    QTest::mouseMove(pane, grab + QPoint(60, 0));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab + QPoint(60, 0)), QPointF(pane->mapToGlobal(grab + QPoint(60, 0))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &release);
    EXPECT_EQ(pane->width(), before + 60);
    EXPECT_EQ(stored("DatabaseListWidth"), QString::number(qRound(ui::pixelsToTwips(before + 60, window.get()))));
}

// A maximised window opens at its normal size and is then shown at the
// screen's: the stored position is laid out as it is, and stored again
// unchanged, so that it does not creep at every start.
TEST_F(MainWindowTest, TheContextPanelKeepsItsPlaceWhenAMaximisedWindowStarts)
{
    db->setWindowHeight(qint32(ui::pixelsToTwips(360, window.get())));
    db->setWindowWidth(qint32(ui::pixelsToTwips(500, window.get())));
    db->setWindowState(2);
    db->setExtraPanelHeight(300);
    open();
    window->show();
    QApplication::processEvents();
    ASSERT_GT(window->picDBT()->height(), 400) << "the window is shown at the screen's size";
    EXPECT_EQ(window->mSplitDBT()->Position(), 300);
    EXPECT_GT(window->ebcExtraInfo()->height(), 100);
    EXPECT_EQ(stored("ExtraInfoHeight"), "300");

    // Once the bar is moved, the panel keeps its share as the window changes.
    QWidget* dbt = window->picDBT();
    const int x = dbt->width() / 4;
    QTest::mousePress(dbt, Qt::LeftButton, {}, QPoint(x, 304));
    QTest::mouseMove(dbt, QPoint(x, 204));
    QTest::mouseRelease(dbt, Qt::LeftButton, {}, QPoint(x, 204));
    EXPECT_EQ(window->mSplitDBT()->Position(), 200);
    const double share = 200.0 / dbt->contentsRect().height();
    window->resize(window->width(), window->height() - 100);
    QApplication::processEvents();
    EXPECT_NEAR(window->mSplitDBT()->Position(), share * dbt->contentsRect().height(), 1);
}

TEST_F(MainWindowTest, TheContextPanelSplitsHalfAndHalfUntilAPositionIsStored)
{
    open();
    QWidget* dbt = window->picDBT();
    TwoPaneSplitter* split = window->mSplitDBT();
    EXPECT_TRUE(window->ExtraPanelVisible());
    EXPECT_NEAR(split->Position(), dbt->contentsRect().height() / 2, 1);
    EXPECT_EQ(window->cmdSplitDBT()->y(), split->Position());

    // Hidden: the tree fills the pane above the button at the bottom, also after a resize.
    QTest::mouseClick(window->cmdSplitDBT(), Qt::LeftButton);
    EXPECT_EQ(stored("ExtraInfo"), "0");
    EXPECT_EQ(window->cmdSplitDBT()->Direction(), 1);
    window->resize(window->width(), window->height() + 80);
    QApplication::processEvents();
    const int inner = dbt->contentsRect().height();
    EXPECT_EQ(window->cmdSplitDBT()->y(), inner - window->cmdSplitDBT()->height());
    EXPECT_EQ(window->tvwDBT()->height(), inner - window->cmdSplitDBT()->height());

    // A stored position is used as it is.
    db->setExtraPanelHeight(120);
    QTest::mouseClick(window->cmdSplitDBT(), Qt::LeftButton);
    EXPECT_EQ(stored("ExtraInfo"), "1");
    EXPECT_EQ(split->Position(), 120);
    EXPECT_EQ(window->tvwDBT()->height(), 120);
    EXPECT_EQ(window->cmdSplitDBT()->Direction(), 0);

    // Dragging the bar stores the new position in pixels.
    const int x = dbt->width() / 4;
    QTest::mousePress(dbt, Qt::LeftButton, {}, QPoint(x, 124));
    QTest::mouseMove(dbt, QPoint(x, 164));
    QTest::mouseRelease(dbt, Qt::LeftButton, {}, QPoint(x, 164));
    EXPECT_EQ(split->Position(), 160);
    EXPECT_EQ(stored("ExtraInfoHeight"), "160");
}

TEST_F(MainWindowTest, NothingOfTheLayoutIsStoredWhileLoading)
{
    open();
    const QStringList names{"WinWidth", "WinHeight", "WinState", "DatabaseListWidth", "ExtraInfoHeight"};
    QStringList before;
    for (const QString& n : names)
        before << stored(n);
    window->setLoading(true);
    window->resize(window->width() + 50, window->height() + 40);
    window->picSplitPanel()->setFixedWidth(window->picSplitPanel()->width() + 30);
    window->mSplitDBT()->setPosition(77);
    QApplication::processEvents();
    QStringList after;
    for (const QString& n : names)
        after << stored(n);
    EXPECT_EQ(after, before);
    window->setLoading(false);
}

TEST_F(MainWindowTest, TheWindowSizeIsStoredOnlyInTheNormalState)
{
    open();
    window->resize(900, 650);
    QApplication::processEvents();
    const QString width = QString::number(qRound(ui::pixelsToTwips(900, window.get())));
    EXPECT_EQ(stored("WinWidth"), width);
    EXPECT_EQ(stored("WinHeight"), QString::number(qRound(ui::pixelsToTwips(650, window.get()))));
    EXPECT_EQ(stored("WinState"), "0");
    EXPECT_TRUE(window->MainStatusBar()->SizeGrip());

    // The offscreen platform answers a maximised window with a normal state of
    // the screen's size; hidden, the window keeps the state it is given.
    window->hide();
    window->QMainWindow::setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(stored("WinState"), "2");
    EXPECT_EQ(stored("WinWidth"), width) << "a maximised size is not stored";
    EXPECT_FALSE(window->MainStatusBar()->SizeGrip());

    window->QMainWindow::setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(stored("WinState"), "2") << "a minimised state is not kept";
    EXPECT_EQ(stored("WinWidth"), width);
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileADocumentWindowStaysOpen)
{
    open();
    auto* doc = new DocumentWindow;
    doc->setProperty("Tag", "ALLOWEDIT");
    doc->refuse = true;
    QMdiSubWindow* sub = window->mdiArea()->addSubWindow(doc);
    sub->show();
    auto* plain = window->mdiArea()->addSubWindow(new QWidget);
    plain->show();

    EXPECT_FALSE(window->CloseProject());
    EXPECT_FALSE(window->Unloaded());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->tmr()->isActive());

    window->DispatchCommand(32, {}, 23);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor) << "the pointer comes back after a refused exit";

    doc->refuse = false;
    EXPECT_TRUE(window->CloseProject());
    EXPECT_TRUE(window->Unloaded());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->tmr()->isActive());
    EXPECT_EQ(window->CurrentChild(), nullptr);
}

// Leaving the program asks about a transaction a query window left open:
// Cancel keeps the program and the transaction, No rolls it back and exits.
TEST_F(MainWindowTest, ExitAsksAboutATransactionAQueryWindowLeftOpen)
{
    open();
    window->DispatchCommand(53, {}, 23);
    auto* query = window->findChild<frmSQLQuery*>();
    ASSERT_TRUE(query);
    query->txtSQL()->setText("BEGIN TRAN INSERT dbo.Orders VALUES (7)");
    query->ExecuteSQLText();
    while (query->grdResults()->IsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    query->txtSQL()->ctrlHWnd()->setModified(false);
    const auto committed = [&] {
        return sql->OpenRecordset("SELECT COUNT(*) FROM dbo.Orders WHERE OrderId = 7")->Fields(0).toInt();
    };
    ui->boxes.clear();

    ui->answer(ui::Answer::Cancel);
    window->DispatchCommand(32, {}, 23);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Open Transaction");
    EXPECT_EQ(query->grdResults()->OpenTransactions(), 1);

    ui->answer(ui::Answer::No);
    EXPECT_TRUE(window->CloseProject());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(committed(), 0);
}

// Query windows opened maximised, one restored: it and the windows opened after
// it (at the size it stored) show their text, within the document area. So do
// windows opened at a stored size too small or too large for them.
TEST_F(MainWindowTest, ADocumentWindowReadsBackAUsableSizeWithinTheArea)
{
    db->setChildWindowState(2);
    open();
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    QMdiArea* area = window->mdiArea();
    const auto usable = [&](const QString& where) {
        QMdiSubWindow* sub = area->currentSubWindow();
        ASSERT_TRUE(sub) << where.toStdString();
        auto* query = qobject_cast<frmSQLQuery*>(sub->widget());
        ASSERT_TRUE(query) << where.toStdString();
        QApplication::processEvents();
        QsciScintilla* text = query->txtSQL()->ctrlHWnd();
        EXPECT_TRUE(text->isVisible()) << where.toStdString();
        EXPECT_GE(text->viewport()->height(), 3 * text->textHeight(0)) << where.toStdString();
        EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry()))
            << where.toStdString() << " at " << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height();
    };
    window->DispatchCommand(53, {}, 23);
    window->DispatchCommand(53, {}, 23);
    ASSERT_TRUE(area->currentSubWindow() && area->currentSubWindow()->isMaximized());
    area->currentSubWindow()->showNormal();
    usable("the window restored");
    EXPECT_EQ(db->ChildWindowState(), 0);
    window->DispatchCommand(53, {}, 23);
    EXPECT_FALSE(area->currentSubWindow()->isMaximized());
    usable("the window opened after it");

    for (const auto& c : testing_support::kBadStoredWindowSizes) {
        db->setChildWindowState(0);
        db->setChildWindowWidth(c.width);
        db->setChildWindowHeight(c.height);
        window->DispatchCommand(53, {}, 23);
        usable(c.name);
    }
    for (QMdiSubWindow* s : area->subWindowList())
        qobject_cast<frmSQLQuery*>(s->widget())->CloseItem();
}

TEST_F(MainWindowTest, DocumentWindowsAreTiledCascadedAndSteppedThrough)
{
    open();
    window->resize(1000, 700);
    QMdiArea* area = window->mdiArea();
    QList<QMdiSubWindow*> subs;
    for (int i = 0; i < 3; ++i) {
        subs << area->addSubWindow(new QWidget);
        subs.last()->setWindowTitle(QString::number(i));
        subs.last()->show();
    }
    QApplication::processEvents();
    const QRect viewport = area->viewport()->rect();

    window->DispatchCommand(24, {}, 23);
    for (QMdiSubWindow* s : subs) {
        EXPECT_EQ(s->x(), 0);
        EXPECT_EQ(s->width(), viewport.width());
    }
    EXPECT_LT(subs[0]->y(), subs[1]->y());
    window->DispatchCommand(25, {}, 23);
    for (QMdiSubWindow* s : subs) {
        EXPECT_EQ(s->y(), 0);
        EXPECT_EQ(s->height(), viewport.height());
    }

    // Cascade: stepped down and right, each window at least half the area.
    window->DispatchCommand(26, {}, 23);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(subs[i]->width(), viewport.width() / 2);
        EXPECT_GE(subs[i]->height(), viewport.height() / 2);
        EXPECT_LE(subs[i]->geometry().right(), viewport.right());
        if (i > 0) {
            EXPECT_GT(subs[i]->x(), subs[i - 1]->x());
            EXPECT_GT(subs[i]->y(), subs[i - 1]->y());
        }
    }

    area->setActiveSubWindow(subs[0]);
    window->DispatchCommand(29, {}, 23);
    QMdiSubWindow* next = area->currentSubWindow();
    EXPECT_NE(next, subs[0]);
    window->DispatchCommand(30, {}, 23);
    EXPECT_EQ(area->currentSubWindow(), subs[0]) << "previous undoes next";

    window->DispatchCommand(28, {}, 23);
    for (QMdiSubWindow* s : subs)
        EXPECT_TRUE(s->isMinimized());
    window->DispatchCommand(29, {}, 23);
    ASSERT_TRUE(area->currentSubWindow());
    EXPECT_FALSE(area->currentSubWindow()->isMinimized()) << "stepping onto a minimised window restores it";

    window->DispatchCommand(27, {}, 23);
    EXPECT_TRUE(area->currentSubWindow()->isMaximized());
    window->DispatchCommand(29, {}, 23);
    EXPECT_TRUE(area->currentSubWindow()->isMaximized()) << "maximised windows stay maximised";

    // Nothing to act on: no error, the pointer back.
    for (QMdiSubWindow* s : subs)
        s->close();
    QApplication::processEvents();
    for (qint32 id = 24; id <= 30; ++id)
        window->DispatchCommand(id, {}, 23);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowTest, ATreeNodeDropsOnTheDocumentAreaOnlyWhenItsObjectCanBeOpened)
{
    const QString a = row("dbo", "usp_a");
    open();
    node("StoredProcedures")->setExpanded(true);
    QTreeWidgetItem* object = node("I" + a);
    ASSERT_TRUE(object);
    QTreeWidget& t = tree();
    const auto press = [&](QTreeWidgetItem* n) {
        t.scrollToItem(n);
        QTest::mousePress(t.viewport(), Qt::LeftButton, {}, t.visualItemRect(n).center());
    };
    const auto text = [](const QString& s) {
        auto* m = new QMimeData;
        m->setText(s);
        return std::unique_ptr<QMimeData>(m);
    };

    EXPECT_FALSE(window->CanDropOnMdiArea(text(object->text(0)).get())) << "no node pressed";
    press(object);
    EXPECT_EQ(window->PressedNode(), object);
    EXPECT_TRUE(window->CanDropOnMdiArea(text(object->text(0)).get()));
    EXPECT_FALSE(window->CanDropOnMdiArea(text("something else").get()));
    QMimeData noText;
    EXPECT_FALSE(window->CanDropOnMdiArea(&noText));
    press(node("StoredProcedures"));
    EXPECT_FALSE(window->CanDropOnMdiArea(text(node("StoredProcedures")->text(0)).get())) << "a type node opens nothing";
    QTest::mouseRelease(t.viewport(), Qt::LeftButton);
    EXPECT_EQ(window->PressedNode(), nullptr);

    // A removed node is no longer the pressed one.
    press(object);
    drop(a);
    window->RefreshItem("StoredProcedure", "I" + a, false);
    EXPECT_EQ(window->PressedNode(), nullptr);
}
