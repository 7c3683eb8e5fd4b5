#pragma once

#include "core/widgets/frmLoginPrompt.h"

// The log-in prompt of a version-store connection; shows the ini file.
class frmVSSPassword : public frmLoginPrompt {
    Q_OBJECT
public:
    frmVSSPassword(const QString& IniFile, const QString& UserName, QWidget* parent = nullptr);

    // True when the user accepted; then both in-out values hold what was entered.
    // On false they are left as they were.
    static bool GetUserNameAndPassword(const QString& IniFile, QString& UserName, QString& Password);

    QLineEdit* txtIniFile;
};
