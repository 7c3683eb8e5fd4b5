#include "core/widgets/modTreeviews.h"

#include "platform/ui/qt/Twips.h"

#include <QTreeWidget>

#include <algorithm>

namespace modTreeviews {

void SetupTreeView(QTreeWidget* Tree, bool Checkboxes, bool FullRowSelect, bool HideSelection, bool HotTracking,
                   float Indentation, int LabelEdit, const QString& PathSeparator, bool SingleSel, int Style,
                   bool ClearNodes, int LineStyle)
{
    Tree->setProperty("checkboxes", Checkboxes);
    Tree->setSelectionBehavior(FullRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    Tree->setAllColumnsShowFocus(FullRowSelect);
    Tree->setProperty("hideSelection", HideSelection);
    Tree->setMouseTracking(HotTracking);
    Tree->setIndentation(std::max(1, ui::twipsToPixels(Indentation, Tree)));
    Tree->setEditTriggers(LabelEdit == 0 ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    Tree->setProperty("pathSeparator", PathSeparator);
    Tree->setProperty("singleSel", SingleSel);
    // Style bit 2 is the plus/minus buttons.
    Tree->setItemsExpandable(true);
    Tree->setProperty("treeStyle", Style);
    if (ClearNodes)
        Tree->clear();
    Tree->setRootIsDecorated(LineStyle == 1 || (Style & 2) != 0);
}

void RemoveChildNodes(QTreeWidget* Tree, QTreeWidgetItem* Node)
{
    if (!Tree || !Node)
        return;
    // Highest position first, so the positions still to go stay valid.
    for (int i = Node->childCount() - 1; i >= 0; --i)
        delete Node->takeChild(i);
}

} // namespace modTreeviews
