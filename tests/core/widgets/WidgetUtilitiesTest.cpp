#include "core/widgets/GetSystemMetrics.h"
#include "core/widgets/modGlobal.h"
#include "core/widgets/modListViews.h"
#include "core/widgets/modTreeviews.h"
#include "core/widgets/modWin32API.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

TEST(WidgetUtilities, SelectAllText)
{
    QLineEdit box("some text");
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
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(tree.rootIsDecorated());
    EXPECT_EQ(tree.property("pathSeparator").toString(), "\\");
    EXPECT_GT(tree.indentation(), 10);

    QTreeWidget list;
    list.setColumnCount(2);
    new QTreeWidgetItem(&list, {"a", "b"});
    modListViews::SetupListView(&list, true, false, true, true, false, true, 1, true, 3, false, true);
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

TEST(WidgetUtilities, RedrawSwitchAndMetrics)
{
    QTreeWidget tree;
    modWin32API::SuspendRedraw(&tree);
    EXPECT_FALSE(tree.updatesEnabled());
    modWin32API::ResumeRedraw(&tree);
    EXPECT_TRUE(tree.updatesEnabled());

    EXPECT_GT(GetSystemMetrics::GetSystemMetricsValue(GetSystemMetrics::SM_CXVSCROLL), 0);
    EXPECT_EQ(GetSystemMetrics::GetSystemMetricsValue(GetSystemMetrics::SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics::GetSystemMetricsValue(9999), 0);
}
