#pragma once

#include <QString>

class QObject;

namespace modURLAndMail {

// Opens a web address or mail link with the desktop's handler, or says that
// there is none ("Browser Not Found").
void OpenURL(QObject* Window, const QString& URL, int ShowCommand = 1);
bool BrowserAvailable();

} // namespace modURLAndMail
