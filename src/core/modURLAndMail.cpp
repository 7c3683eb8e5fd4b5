/*
 * Opens links with the desktop's handler through the user-interface service, and tells the user in
 * a warning box when no browser or mail program can take them. OpenMailLink checks both handlers
 * and then passes the link to OpenURL.
 */
#include "core/modURLAndMail.h"

#include "platform/ui/MailHandler.h"
#include "platform/ui/UiService.h"

namespace modURLAndMail {

bool BrowserAvailable()
{
    return ui::service().urlHandlerAvailable();
}

void OpenURL(QObject* Window, const QString& URL, int /*ShowCommand*/)
{
    // Checked first so that the user gets a message instead of nothing happening.
    if (!BrowserAvailable()) {
        ui::msgBox(QStringLiteral("Could not find associated Browser"), ui::Icon::Exclamation, ui::Buttons::OK,
                   QStringLiteral("Browser Not Found"));
        return;
    }
    // Whether the handler managed to open the link is not examined.
    ui::service().openUrl(URL, Window);
}

void OpenMailLink(QObject* Window, const QString& Link, const QString& Address)
{
    // Either way the user learns where to write.
    if (!BrowserAvailable()) {
        ui::msgBox(QStringLiteral("Could not find associated Browser. Please write to ") + Address
                       + QStringLiteral(" instead."),
                   ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Browser Not Found"));
        return;
    }
    // Tested after the browser, so with neither available only the browser message appears.
    if (!ui::mailHandlerAvailable()) {
        ui::msgBox(QStringLiteral("No mail program is set up on this computer to send the mail. Please write to ")
                       + Address + QStringLiteral(" instead."),
                   ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Mail Program Not Found"));
        return;
    }
    // OpenURL ignores its ShowCommand, so the 1 has no effect; OpenURL repeats the browser check.
    OpenURL(Window, Link, 1);
}

} // namespace modURLAndMail
