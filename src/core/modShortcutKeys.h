#pragma once

#include <QString>
#include <Qt>

namespace modShortcutKeys {

// Bits of the Shift argument.
constexpr int ShiftMask = 1;
constexpr int CtrlMask = 2;
constexpr int AltMask = 4;

// "Shift+Ctrl+S", "F5", "Alt+Tab"; keys outside digits, letters, Tab and F1-F12 add nothing.
QString ShortcutText(int KeyCode, int Shift);

// The virtual-key code of a Qt key: letters and digits as their upper-case
// character, F1-F12 as 112-123, the common editing and moving keys as their
// codes; 0 for a key without one.
int VirtualKeyCode(int QtKey);
// The Shift argument of a modifier state: 1 Shift, 2 Ctrl, 4 Alt added up.
int ShiftState(Qt::KeyboardModifiers Modifiers);

} // namespace modShortcutKeys
