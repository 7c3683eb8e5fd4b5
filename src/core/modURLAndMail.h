#pragma once

#include <QString>

class QObject;

namespace modURLAndMail {

// Opens a web address or mail link with the desktop's handler, or says that
// there is none ("Browser Not Found").
void OpenURL(QObject* Window, const QString& URL, int ShowCommand = 1);
bool BrowserAvailable();
// Opens a mail link like OpenURL; when no mail program is set up to take it,
// says so and names Address to write to instead ("Mail Program Not Found").
void OpenMailLink(QObject* Window, const QString& Link, const QString& Address);

} // namespace modURLAndMail
