#pragma once

class QHeaderView;
class QTreeWidget;

namespace modListViews {

// List views are tree widgets without root decoration. View 3 is the report
// view with its columns and header; 0 (large icons), 1 (small icons) and 2
// (list) show the first column only. LabelEdit 1 is manual (no editing by the
// user). Check boxes reach items added later; grid lines are drawn between the
// cells; HideSelection hides the selection while the list has no focus.
void SetupListView(QTreeWidget* List, bool AllowColumnReorder = false, bool Checkboxes = false,
                   bool FlatScrollBar = true, bool FullRowSelect = false, bool HideSelection = false,
                   bool GridLines = false, int LabelEdit = 1, bool MultiSelect = false, int View = 3,
                   bool ClearItems = true, bool HideColumnHeaders = false);

// Sets the column of the header to Width pixels, or wider when its header text
// (with room for a sort indicator when the header shows one) needs more.
void SetColumnWidth(QHeaderView* Header, int Column, int Width);

} // namespace modListViews
