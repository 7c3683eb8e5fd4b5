#include "core/widgets/modListViews.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace modListViews {

void SetupListView(QTreeWidget* List, bool AllowColumnReorder, bool Checkboxes, bool FlatScrollBar,
                   bool FullRowSelect, bool HideSelection, bool GridLines, int LabelEdit, bool MultiSelect,
                   int View, bool ClearItems, bool HideColumnHeaders)
{
    List->header()->setSectionsMovable(AllowColumnReorder);
    List->setProperty("checkboxes", Checkboxes);
    List->setProperty("flatScrollBar", FlatScrollBar);
    List->setSelectionBehavior(FullRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    List->setAllColumnsShowFocus(FullRowSelect);
    List->setProperty("hideSelection", HideSelection);
    List->setProperty("gridLines", GridLines);
    List->setEditTriggers(LabelEdit == 0 ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    List->setSelectionMode(MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    List->setProperty("view", View);
    List->setRootIsDecorated(false);
    List->setItemsExpandable(false);
    if (ClearItems)
        List->clear();
    List->setHeaderHidden(HideColumnHeaders);
}

} // namespace modListViews
