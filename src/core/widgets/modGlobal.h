#pragma once

class QLineEdit;

namespace modGlobal {
// Selects the whole text of the box; dialogs call it when a box gets the focus.
void SelectAllText(QLineEdit* TextBox);
}
