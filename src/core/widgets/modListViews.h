#pragma once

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

} // namespace modListViews
