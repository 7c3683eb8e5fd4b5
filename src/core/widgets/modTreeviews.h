#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace modTreeviews {

// Tree looks: Style bits 1 pictures, 2 plus/minus signs, 4 lines (7 shows all
// with the text); LineStyle 1 draws lines and signs at the root too; LabelEdit
// 1 is manual (no editing by the user); Indentation is in twips. Check boxes
// reach items added later; HideSelection hides the selection while the tree has
// no focus; SingleSel expands the node selected and collapses the one left;
// the path separator (the property "pathSeparator") joins the texts of FullPath.
void SetupTreeView(QTreeWidget* Tree, bool Checkboxes = false, bool FullRowSelect = false,
                   bool HideSelection = false, bool HotTracking = true, float Indentation = 250.01f,
                   int LabelEdit = 1, const QString& PathSeparator = QStringLiteral("\\"), bool SingleSel = false,
                   int Style = 7, bool ClearNodes = true, int LineStyle = 1);

// The texts of the node and its ancestors from the root, joined by the tree's path separator.
QString FullPath(const QTreeWidgetItem* Node);

// Removes the direct children of Node, their descendants with them.
void RemoveChildNodes(QTreeWidget* Tree, QTreeWidgetItem* Node);

} // namespace modTreeviews
