#include "core/modURLAndMail.h"

#include "platform/ui/UiService.h"

namespace modURLAndMail {

bool BrowserAvailable()
{
    return ui::service().urlHandlerAvailable();
}

void OpenURL(QObject* Window, const QString& URL, int /*ShowCommand*/)
{
    if (!BrowserAvailable()) {
        ui::msgBox(QStringLiteral("Could not find associated Browser"), ui::Icon::Exclamation, ui::Buttons::OK,
                   QStringLiteral("Browser Not Found"));
        return;
    }
    // Whether the handler managed to open the link is not examined.
    ui::service().openUrl(URL, Window);
}

} // namespace modURLAndMail
