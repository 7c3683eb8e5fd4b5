#pragma once

#include <QString>

class QDialog;

// What both synchronisation windows set up alike: name, caption, modality,
// font (Tahoma 8.25 pt) and the fixed client size given in twips.
void SetUpSyncWindow(QDialog& window, const QString& name, const QString& caption, double widthTwips,
                     double heightTwips);
