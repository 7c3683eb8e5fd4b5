#pragma once

class QTreeWidget;

namespace modListViews {

// List views are tree widgets without root decoration. View 3 is the report
// view; LabelEdit 1 is manual (no editing by the user).
void SetupListView(QTreeWidget* List, bool AllowColumnReorder = false, bool Checkboxes = false,
                   bool FlatScrollBar = true, bool FullRowSelect = false, bool HideSelection = false,
                   bool GridLines = false, int LabelEdit = 1, bool MultiSelect = false, int View = 3,
                   bool ClearItems = true, bool HideColumnHeaders = false);

} // namespace modListViews
