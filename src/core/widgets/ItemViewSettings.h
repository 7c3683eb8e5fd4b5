#pragma once

// Settings the tree and list set-up helpers share, each made to take effect
// on the Qt widget: check boxes on every item (also those added later), a
// selection hidden while the widget has no focus, and the drawing of tree
// branches (lines, plus and minus signs) and of grid lines between cells.

class QTreeWidget;

namespace itemviews {

// Every item gets a check box (unchecked unless set), also items added later;
// False takes the boxes away.
void setCheckboxes(QTreeWidget* view, bool on);
// True: the selection is not shown while another widget has the focus.
void setHideSelection(QTreeWidget* view, bool on);
// The branch area of a tree: dotted lines to the items, boxed plus and minus
// signs on items with children.
void setBranches(QTreeWidget* view, bool lines, bool plusMinus);
// Thin lines between rows and columns.
void setGridLines(QTreeWidget* view, bool on);
// Scroll bars drawn flat: a plain groove and handle without arrows or bevel.
void setFlatScrollBars(QTreeWidget* view, bool on);
// Selecting a node expands it and collapses the node selected before.
void setSingleExpand(QTreeWidget* view, bool on);

} // namespace itemviews
