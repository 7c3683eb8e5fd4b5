#pragma once

#include <QString>

class QDialog;
class QWidget;

// What the modal dialogs of the editors share.
namespace dialogs {

// Tahoma (or the system font where it is missing), no minimise or maximise
// button, modal.
void SetupModalDialog(QDialog* dialog, const QString& caption);

// Twips to pixels on the widget's screen.
int px(const QWidget* w, double twips);

} // namespace dialogs
