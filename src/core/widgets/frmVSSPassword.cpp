/*
 * Builds the version-store log-in prompt on frmLoginPrompt with a row for the ini file and the
 * user name filled in, and the static helper runs it once per call.
 */
#include "core/widgets/frmVSSPassword.h"

#include <QLineEdit>

frmVSSPassword::frmVSSPassword(const QString& IniFile, const QString& UserName, QWidget* parent)
    : frmLoginPrompt(parent)
{
    setObjectName(QStringLiteral("frmVSSPassword"));
    txtIniFile = AddDisplayRow(QStringLiteral("Ini File:"), QStringLiteral("txtIniFile"), IniFile);
    txtUserName->setText(UserName);
}

bool frmVSSPassword::GetUserNameAndPassword(const QString& IniFile, QString& UserName, QString& Password)
{
    frmVSSPassword w(IniFile, UserName);
    return w.Run(UserName, Password);
}
