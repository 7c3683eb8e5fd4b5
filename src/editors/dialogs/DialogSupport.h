#pragma once

#include <QString>
#include <Qt>

class QDialog;
class QKeyEvent;
class QWidget;

// What the modal dialogs of the editors share.
namespace dialogs {

// Tahoma (or the system font where it is missing), no minimise or maximise
// button, modal.
void SetupModalDialog(QDialog* dialog, const QString& caption);

// Twips to pixels on the widget's screen.
int px(const QWidget* w, double twips);

// F1 without Shift, Ctrl or Alt opens the help topic; true when the key was F1.
bool HelpKey(QKeyEvent* e, QWidget* window, int topic);

// The key code the main window's shortcut table reads: letters and digits as
// their upper-case characters, F1 to F12 as 112 to 123, and the usual codes of
// Enter (13), Escape (27), Space (32), Tab (9), Backspace (8), Delete (46),
// Insert (45) and the arrow, Home, End and page keys; 0 for any other key.
int KeyCode(const QKeyEvent* e);
// Shift 1, Ctrl 2, Alt 4.
int ShiftState(Qt::KeyboardModifiers modifiers);

// Centres the window on its screen.
void CentreOnScreen(QWidget* window);

} // namespace dialogs
