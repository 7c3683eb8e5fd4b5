#pragma once

class QDialog;
class QString;
class QWidget;

// Shared set-up of the editors' dialogs.

// F1 released without Shift, Ctrl or Alt, whatever control of the dialog has
// the focus, opens the help topic. Lives as long as the dialog.
void installHelpKey(QWidget* dialog, int topic);

// Opens a modal dialog centred on the screen.
void centreOnScreen(QWidget* dialog);

// The windows' font (Tahoma where it is installed).
void useWindowFont(QWidget* window);

// A modal dialog without minimise and maximise buttons, named and titled,
// in the windows' font.
void initDialog(QDialog* dialog, const QString& name, const QString& title);
