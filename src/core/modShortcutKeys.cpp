#include "core/modShortcutKeys.h"

#include <QStringList>

namespace modShortcutKeys {

QString ShortcutText(int KeyCode, int Shift)
{
    QStringList mods;
    if (Shift & ShiftMask)
        mods << QStringLiteral("Shift");
    if (Shift & CtrlMask)
        mods << QStringLiteral("Ctrl");
    if (Shift & AltMask)
        mods << QStringLiteral("Alt");
    QString text = mods.join(u'+');
    if (!mods.isEmpty())
        text += u'+';
    if ((KeyCode >= 48 && KeyCode <= 57) || (KeyCode >= 65 && KeyCode <= 90))
        text += QChar(KeyCode);
    else if (KeyCode == 9)
        text += QStringLiteral("Tab");
    else if (KeyCode >= 112 && KeyCode <= 123)
        text += QStringLiteral("F%1").arg(KeyCode - 111);
    return text;
}

} // namespace modShortcutKeys
