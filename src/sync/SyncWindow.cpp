#include "sync/SyncWindow.h"

#include "platform/ui/qt/Twips.h"

#include <QDialog>
#include <QFont>

void SetUpSyncWindow(QDialog& window, const QString& name, const QString& caption, double widthTwips,
                     double heightTwips)
{
    window.setObjectName(name);
    window.setWindowTitle(caption);
    window.setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    window.setFont(f);
    // The window's own size unless its layout needs more.
    window.resize(ui::twipsToPixels(widthTwips, &window), ui::twipsToPixels(heightTwips, &window));
}
