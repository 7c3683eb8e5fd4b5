/*
 * Sets up a QTreeWidget to behave as a flat list and sizes its header columns. SetupListView turns
 * each argument into a Qt view setting or an itemviews helper call, and keeps the view number in
 * the widget's "view" property. SetColumnWidth is independent of it and only ever widens a section
 * to fit its title.
 */
#include "core/widgets/modListViews.h"

#include "core/widgets/ItemViewSettings.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

namespace modListViews {

namespace {

// View numbers as the header lists them; 1 and 2 need no constant here, since they differ from 0
// only in icon size and from 3 in columns and header.
constexpr int kLargeIcons = 0;
constexpr int kReport = 3;

} // namespace

void SetupListView(QTreeWidget* List, bool AllowColumnReorder, bool Checkboxes, bool FlatScrollBar,
                   bool FullRowSelect, bool HideSelection, bool GridLines, int LabelEdit, bool MultiSelect,
                   int View, bool ClearItems, bool HideColumnHeaders)
{
    List->header()->setSectionsMovable(AllowColumnReorder);
    itemviews::setCheckboxes(List, Checkboxes);
    itemviews::setFlatScrollBars(List, FlatScrollBar);
    List->setSelectionBehavior(FullRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    List->setAllColumnsShowFocus(FullRowSelect);
    itemviews::setHideSelection(List, HideSelection);
    itemviews::setGridLines(List, GridLines);
    // Only LabelEdit 0 lets the user edit; any other value, not just 1, switches editing off.
    List->setEditTriggers(LabelEdit == 0 ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    List->setSelectionMode(MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Only the report view shows the columns after the first; the icon views
    // and the plain list show the item's text, large icons with large pictures.
    List->setProperty("view", View);
    // Only the columns that exist at this call are hidden or shown, so the columns should be set
    // up before this call.
    for (int c = 1; c < List->columnCount(); ++c)
        List->setColumnHidden(c, View != kReport);
    // An empty QSize lets the style choose the default icon size, so views 1, 2 and 3 all get it.
    List->setIconSize(View == kLargeIcons ? QSize(32, 32) : QSize());
    // No branch decoration and no expansion, so children added to an item cannot be opened by the
    // user.
    List->setRootIsDecorated(false);
    List->setItemsExpandable(false);
    // clear removes the items but keeps the columns and their header labels.
    if (ClearItems)
        List->clear();
    // The header shows only in the report view, and there only when HideColumnHeaders is false.
    List->setHeaderHidden(HideColumnHeaders || View != kReport);
}

} // namespace modListViews

void modListViews::SetColumnWidth(QHeaderView* Header, int Column, int Width)
{
    // With no model or an empty title, need stays 0 and Width is used as given.
    const QString text = Header->model() ? Header->model()->headerData(Column, Header->orientation()).toString()
                                         : QString();
    int need = 0;
    if (!text.isEmpty()) {
        const QStyle* style = Header->style();
        // Example: a title 60 pixels wide with a header margin of 4 needs 68; with a sort mark of
        // 16 it needs 84.
        need = Header->fontMetrics().horizontalAdvance(text)
               + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header);
        if (Header->isSortIndicatorShown())
            need += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, Header);
    }
    // The larger value wins: Width 50 against a need of 84 gives 84, Width 120 keeps 120.
    Header->resizeSection(Column, std::max(Width, need));
}
