/*
 * Turns a key code and a modifier bit set into shortcut text, and maps Qt key and modifier values
 * to those codes and bits. VirtualKeyCode and ShiftState produce the two arguments ShortcutText
 * takes, so a Qt key event can be shown as text by passing its key through the first and its
 * modifiers through the second.
 */
#include "core/modShortcutKeys.h"

#include <QStringList>

namespace modShortcutKeys {

QString ShortcutText(int KeyCode, int Shift)
{
    // Names are collected in the fixed order Shift, Ctrl, Alt, whatever bits are set; Shift value
    // 7 gives "Shift+Ctrl+Alt".
    QStringList mods;
    if (Shift & ShiftMask)
        mods << QStringLiteral("Shift");
    if (Shift & CtrlMask)
        mods << QStringLiteral("Ctrl");
    if (Shift & AltMask)
        mods << QStringLiteral("Alt");
    QString text = mods.join(u'+');
    // A plus separates the modifiers from the key name and is left out when there are none, so key
    // 116 alone gives "F5"; an unlisted key with Ctrl still yields "Ctrl+".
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

namespace modShortcutKeys {

int VirtualKeyCode(int QtKey)
{
    // Qt's codes for digits and letters equal their upper-case characters, which are also the
    // virtual-key codes, so they pass through unchanged.
    if ((QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z))
        return QtKey;
    // Qt numbers F1 to F12 consecutively, so the offset from Key_F1 is added to 112; Key_F5 gives
    // 116.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F12)
        return 112 + (QtKey - Qt::Key_F1);
    switch (QtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    // Backtab (Shift+Tab) takes Tab's code; the Shift is reported by ShiftState instead.
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // Any other key, F13 and above included, gets 0, which ShortcutText renders as no key name.
    default: return 0;
    }
}

int ShiftState(Qt::KeyboardModifiers Modifiers)
{
    // Only Shift, Control and Alt are carried over; Meta and the keypad flag are dropped.
    int shift = 0;
    if (Modifiers & Qt::ShiftModifier)
        shift |= ShiftMask;
    if (Modifiers & Qt::ControlModifier)
        shift |= CtrlMask;
    if (Modifiers & Qt::AltModifier)
        shift |= AltMask;
    return shift;
}

} // namespace modShortcutKeys
