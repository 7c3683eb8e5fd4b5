/*
 * Selects a line edit's whole text; a null box is ignored.
 */
#include "core/widgets/modGlobal.h"

#include <QLineEdit>

namespace modGlobal {

void SelectAllText(QLineEdit* TextBox)
{
    if (TextBox)
        TextBox->setSelection(0, static_cast<int>(TextBox->text().size()));
}

} // namespace modGlobal
