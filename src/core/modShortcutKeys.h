#pragma once

#include <QString>

namespace modShortcutKeys {

// Bits of the Shift argument.
constexpr int ShiftMask = 1;
constexpr int CtrlMask = 2;
constexpr int AltMask = 4;

// "Shift+Ctrl+S", "F5", "Alt+Tab"; keys outside digits, letters, Tab and F1-F12 add nothing.
QString ShortcutText(int KeyCode, int Shift);

} // namespace modShortcutKeys
