/*
 * Sets up a QTreeWidget as a tree from flags and style bits, and offers two node helpers.
 * SetupTreeView stores the path separator in the widget's "pathSeparator" property, which FullPath
 * reads back, so a tree set up here joins paths with its own separator and any other tree falls
 * back to a backslash. RemoveChildNodes deletes a node's children in place.
 */
#include "core/widgets/modTreeviews.h"

#include "core/widgets/ItemViewSettings.h"
#include "platform/ui/qt/Twips.h"

#include <QStringList>
#include <QTreeWidget>

#include <algorithm>

namespace modTreeviews {

namespace {

// Style bits: pictures, plus and minus signs, lines.
constexpr int kPictures = 1;
// Style 7 sets all three bits; 5 gives pictures and lines without plus and minus signs.
constexpr int kPlusMinus = 2;
constexpr int kLines = 4;

} // namespace

void SetupTreeView(QTreeWidget* Tree, bool Checkboxes, bool FullRowSelect, bool HideSelection, bool HotTracking,
                   float Indentation, int LabelEdit, const QString& PathSeparator, bool SingleSel, int Style,
                   bool ClearNodes, int LineStyle)
{
    itemviews::setCheckboxes(Tree, Checkboxes);
    Tree->setSelectionBehavior(FullRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    Tree->setAllColumnsShowFocus(FullRowSelect);
    itemviews::setHideSelection(Tree, HideSelection);
    Tree->setMouseTracking(HotTracking);
    // The twips are turned into pixels with the tree as reference; at least 1 pixel is kept, so an
    // Indentation of 0 still yields a valid indentation.
    Tree->setIndentation(std::max(1, ui::twipsToPixels(Indentation, Tree)));
    Tree->setEditTriggers(LabelEdit == 0 ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    Tree->setProperty("pathSeparator", PathSeparator);
    itemviews::setSingleExpand(Tree, SingleSel);
    Tree->setItemsExpandable(true);
    // Without the pictures bit the icon size is zero, so icons set on items take no room.
    Tree->setIconSize((Style & kPictures) ? QSize() : QSize(0, 0));
    itemviews::setBranches(Tree, (Style & kLines) != 0, (Style & kPlusMinus) != 0);
    if (ClearNodes)
        Tree->clear();
    // Line style 1: lines and signs reach the root nodes as well.
    Tree->setRootIsDecorated(LineStyle == 1 && (Style & (kLines | kPlusMinus)) != 0);
}

QString FullPath(const QTreeWidgetItem* Node)
{
    if (!Node)
        return {};
    QString separator = QStringLiteral("\\");
    // An item outside a tree, or a tree never set up here, keeps the backslash.
    if (const QTreeWidget* tree = Node->treeWidget(); tree && tree->property("pathSeparator").isValid())
        separator = tree->property("pathSeparator").toString();
    QStringList parts;
    // Walks up to the top-level item, prepending each column-0 text: root "A", child "B" and node
    // "C" give "A\B\C".
    for (const QTreeWidgetItem* n = Node; n; n = n->parent())
        parts.prepend(n->text(0));
    return parts.join(separator);
}

void RemoveChildNodes(QTreeWidget* Tree, QTreeWidgetItem* Node)
{
    // Tree takes part only in this null check.
    if (!Tree || !Node)
        return;
    // Highest position first, so the positions still to go stay valid.
    for (int i = Node->childCount() - 1; i >= 0; --i)
        delete Node->takeChild(i);
}

} // namespace modTreeviews
