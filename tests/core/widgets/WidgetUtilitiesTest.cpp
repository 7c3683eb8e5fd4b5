/*
 * Tests the widget helper modules: selecting a box's text, removing tree nodes, the many flags of
 * the tree and list setup functions, switching redraw and reading system metrics. Visual settings
 * are checked by rendering the widget with shown() and counting, with marks(), the pixels that
 * differ from the background in the areas where branch lines, signs or grid lines would be drawn.
 * Each setup is also run a second time with other arguments, to check that a setting is undone and
 * not just applied.
 */
#include "core/widgets/GetSystemMetrics.h"
#include "core/widgets/modGlobal.h"
#include "core/widgets/modListViews.h"
#include "core/widgets/modTreeviews.h"
#include "core/widgets/modWin32API.h"

#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

TEST(WidgetUtilities, SelectAllText)
{
    QLineEdit box("some text");
    // The selection starts partial, at one character, so the check proves that the whole text gets
    // selected.
    box.setSelection(2, 1);
    modGlobal::SelectAllText(&box);
    EXPECT_EQ(box.selectionStart(), 0);
    EXPECT_EQ(box.selectedText(), "some text");
}

TEST(WidgetUtilities, RemoveChildNodesTakesDescendantsAlong)
{
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {"root"});
    auto* other = new QTreeWidgetItem(&tree, {"other"});
    // The grandchild under another top-level node checks that only the given node's subtree is
    // removed.
    new QTreeWidgetItem(other, {"stays"});
    for (int i = 0; i < 3; ++i) {
        auto* child = new QTreeWidgetItem(root, {QString("c%1").arg(i)});
        new QTreeWidgetItem(child, {"grandchild"});
    }
    modTreeviews::RemoveChildNodes(&tree, root);
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(other->childCount(), 1);

    modTreeviews::RemoveChildNodes(&tree, root); // no children: nothing changes
    EXPECT_EQ(tree.topLevelItemCount(), 2);
}

TEST(WidgetUtilities, SetupTreeAndListClearAndApplySettings)
{
    QTreeWidget tree;
    new QTreeWidgetItem(&tree, {"x"});
    modTreeviews::SetupTreeView(&tree, false, false, false, true, 250.01f, 1, "\\", false, 7, true, 1);
    // The existing node is gone after the setup, so SetupTreeView clears the tree.
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(tree.rootIsDecorated());
    EXPECT_EQ(tree.property("pathSeparator").toString(), "\\");
    EXPECT_GT(tree.indentation(), 10);

    QTreeWidget list;
    list.setColumnCount(2);
    new QTreeWidgetItem(&list, {"a", "b"});
    modListViews::SetupListView(&list, true, false, true, true, false, true, 1, true, 3, false, true);
    // This call keeps the existing row, while with the arguments of the second call below the list
    // is emptied.
    EXPECT_EQ(list.topLevelItemCount(), 1);
    EXPECT_TRUE(list.header()->sectionsMovable());
    EXPECT_TRUE(list.isHeaderHidden());
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list.rootIsDecorated());
    modListViews::SetupListView(&list, false, false, true, false, false, false, 1, false, 3, true, false);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_FALSE(list.isHeaderHidden());
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
}

namespace {

// The items of the view as the user sees them, in the coordinates of visualItemRect.
QImage shown(QTreeWidget& w)
{
    // The fixed size and the processed events let the viewport lay out and paint before it is
    // grabbed.
    w.resize(320, 200);
    w.show();
    QCoreApplication::processEvents();
    return w.viewport()->grab().toImage();
}

// Pixels of the area that differ from its most common colour (the background).
int marks(const QImage& image, const QRect& area)
{
    // The most frequent colour is taken as the background; for example, a 10 by 3 area with 27
    // background pixels gives 30 - 27 = 3.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    int most = 0;
    for (int n : counts)
        most = std::max(most, n);
    return area.width() * area.height() - most;
}

} // namespace

TEST(WidgetUtilities, EveryTreeSettingTakesEffect)
{
    // Lines and signs are drawn in the branch area; without them it stays blank.
    const auto branchArea = [](int style) {
        // The results are named all, signsOnly, linesOnly and neither for styles 7, 3, 5 and 1,
        // and the checks compare them accordingly.
        QTreeWidget tree;
        tree.setHeaderHidden(true);
        modTreeviews::SetupTreeView(&tree, false, false, false, true, 250.01f, 1, "\\", false, style, true, 1);
        auto* parent = new QTreeWidgetItem(&tree, {"parent"});
        new QTreeWidgetItem(parent, {"child"});
        // A collapsed node with a child draws a sign in the state that differs from the expanded
        // parent's.
        auto* closed = new QTreeWidgetItem(&tree, {"closed"});
        new QTreeWidgetItem(closed, {"hidden"});
        parent->setExpanded(true);
        const QImage image = shown(tree);
        // Left of each item's text lies its branch.
        int count = 0;
        for (QTreeWidgetItem* item : {parent, parent->child(0), closed}) {
            const QRect r = tree.visualItemRect(item);
            // An item with no indent has no branch area, so it adds nothing to the count.
            if (r.left() > 0)
                count += marks(image, QRect(0, r.top(), r.left(), r.height()));
        }
        return count;
    };
    const int all = branchArea(7), signsOnly = branchArea(3), linesOnly = branchArea(5), neither = branchArea(1);
    EXPECT_EQ(neither, 0);
    EXPECT_GT(signsOnly, 0);
    EXPECT_GT(linesOnly, 0);
    EXPECT_GT(all, signsOnly);
    EXPECT_GT(all, linesOnly);

    QTreeWidget tree;
    modTreeviews::SetupTreeView(&tree, true, false, true, true, 250.01f, 1, "/", true, 6, true, 1);
    // Check boxes, also on nodes added afterwards.
    auto* a = new QTreeWidgetItem(&tree, {"a"});
    auto* b = new QTreeWidgetItem(a, {"b"});
    auto* c = new QTreeWidgetItem(&tree, {"c"});
    new QTreeWidgetItem(c, {"d"});
    for (QTreeWidgetItem* item : {a, b, c}) {
        EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    }
    // The path separator joins the node path.
    EXPECT_EQ(modTreeviews::FullPath(b), "a/b");
    // Without pictures no room is kept for them.
    EXPECT_EQ(tree.iconSize(), QSize(0, 0));
    // The selection is hidden while the tree has no focus.
    const QPalette p = tree.palette();
    // The inactive highlight equals the inactive base colour, so without focus a selection draws
    // like the background.
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Inactive, QPalette::Base));
    // Single-click expansion: the node selected opens, the one left closes.
    tree.setCurrentItem(a);
    EXPECT_TRUE(a->isExpanded());
    tree.setCurrentItem(b);
    EXPECT_TRUE(a->isExpanded()) << "the node left holds the new one";
    tree.setCurrentItem(c);
    EXPECT_TRUE(c->isExpanded());
    EXPECT_FALSE(b->isExpanded());

    // Set up again the other way: the boxes go, the selection stays visible, nothing opens by itself.
    modTreeviews::SetupTreeView(&tree, false, false, false, true, 250.01f, 1, "\\", false, 7, false, 1);
    EXPECT_FALSE(a->flags() & Qt::ItemIsUserCheckable);
    // The check-state data itself is removed, not just the flag, so no box is painted.
    EXPECT_FALSE(a->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(modTreeviews::FullPath(b), "a\\b");
    const QPalette q = tree.palette();
    EXPECT_EQ(q.color(QPalette::Inactive, QPalette::Highlight), q.color(QPalette::Active, QPalette::Highlight));
    a->setExpanded(false);
    tree.setCurrentItem(a);
    // Selecting a collapsed node now leaves it collapsed.
    EXPECT_FALSE(a->isExpanded());
    auto* e = new QTreeWidgetItem(&tree, {"e"});
    // Nodes added after this setup get no check box either.
    EXPECT_FALSE(e->data(0, Qt::CheckStateRole).isValid());
}

TEST(WidgetUtilities, EveryListSettingTakesEffect)
{
    // Grid lines are drawn between the rows.
    const auto rowBorder = [](bool grid) {
        QTreeWidget list;
        list.setColumnCount(2);
        modListViews::SetupListView(&list, false, false, true, false, false, grid, 1, false, 3, true, false);
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(&list, {QString("name %1").arg(i), "x"});
        const QImage image = shown(list);
        const QRect row = list.visualItemRect(list.topLevelItem(0));
        // A three-pixel strip across the first row's bottom edge is copied out, which puts its
        // origin at 0,0 for marks.
        return marks(image.copy(QRect(row.left(), row.bottom() - 1, row.width(), 3)), QRect(0, 0, row.width(), 3));
    };
    EXPECT_GT(rowBorder(true), rowBorder(false));

    QTreeWidget list;
    list.setColumnCount(3);
    // This setup gives check boxes, hides every column but the first and the header, and styles
    // the vertical scroll bar; the next call undoes each of these.
    modListViews::SetupListView(&list, false, true, true, true, true, false, 1, false, 2, true, false);
    auto* item = new QTreeWidgetItem(&list, {"a", "b", "c"});
    EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    // The list view shows the names only, without header.
    EXPECT_TRUE(list.isColumnHidden(1));
    EXPECT_TRUE(list.isColumnHidden(2));
    EXPECT_TRUE(list.isHeaderHidden());
    const QPalette p = list.palette();
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Inactive, QPalette::Base));
    EXPECT_FALSE(list.verticalScrollBar()->styleSheet().isEmpty());

    modListViews::SetupListView(&list, false, false, false, false, false, false, 1, false, 3, false, false);
    EXPECT_FALSE(list.isColumnHidden(1));
    EXPECT_FALSE(list.isHeaderHidden());
    EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(list.verticalScrollBar()->styleSheet().isEmpty());
}

TEST(WidgetUtilities, RedrawSwitchAndMetrics)
{
    QTreeWidget tree;
    modWin32API::SuspendRedraw(&tree);
    // Suspending redraw turns widget updates off and resuming turns them back on.
    EXPECT_FALSE(tree.updatesEnabled());
    modWin32API::ResumeRedraw(&tree);
    EXPECT_TRUE(tree.updatesEnabled());

    // The vertical scroll bar width is positive, a border is 1 pixel, and an index the function
    // does not know, such as 9999, gives 0.
    EXPECT_GT(GetSystemMetrics::GetSystemMetricsValue(GetSystemMetrics::SM_CXVSCROLL), 0);
    EXPECT_EQ(GetSystemMetrics::GetSystemMetricsValue(GetSystemMetrics::SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics::GetSystemMetricsValue(9999), 0);
}
