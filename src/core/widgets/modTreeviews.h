#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace modTreeviews {

// Tree looks: Style 7 shows lines, plus/minus, pictures and text; LineStyle 1
// draws lines at the root; LabelEdit 1 is manual (no editing by the user);
// Indentation is in twips. The path separator and single-click expansion are
// kept as the properties "pathSeparator" and "singleSel" of the tree.
void SetupTreeView(QTreeWidget* Tree, bool Checkboxes = false, bool FullRowSelect = false,
                   bool HideSelection = false, bool HotTracking = true, float Indentation = 250.01f,
                   int LabelEdit = 1, const QString& PathSeparator = QStringLiteral("\\"), bool SingleSel = false,
                   int Style = 7, bool ClearNodes = true, int LineStyle = 1);

// Removes the direct children of Node, their descendants with them.
void RemoveChildNodes(QTreeWidget* Tree, QTreeWidgetItem* Node);

} // namespace modTreeviews
