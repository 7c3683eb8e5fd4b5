#include "editors/dialogs/DialogSupport.h"

#include "platform/ui/qt/Twips.h"

#include <QDialog>

namespace dialogs {

void SetupModalDialog(QDialog* dialog, const QString& caption)
{
    dialog->setWindowTitle(caption);
    dialog->setModal(true);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f = dialog->font();
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    dialog->setFont(f);
}

int px(const QWidget* w, double twips)
{
    return ui::twipsToPixels(twips, w);
}

} // namespace dialogs
