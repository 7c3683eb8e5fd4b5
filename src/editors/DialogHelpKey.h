#pragma once

class QWidget;

// F1 released without Shift, Ctrl or Alt, whatever control of the dialog has
// the focus, opens the help topic. Lives as long as the dialog.
void installHelpKey(QWidget* dialog, int topic);

// Opens a modal dialog centred on the screen.
void centreOnScreen(QWidget* dialog);
