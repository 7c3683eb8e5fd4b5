/*
 * Builds the database log-in prompt on frmLoginPrompt with rows for server and database, and
 * GetUserNameAndPassword runs one such prompt for the length of the call.
 */
#include "core/widgets/frmSQLPassword.h"

#include <QLineEdit>

frmSQLPassword::frmSQLPassword(const QString& Server, const QString& Database, const QString& UserName,
                               QWidget* parent)
    : frmLoginPrompt(parent)
{
    setObjectName(QStringLiteral("frmSQLPassword"));
    txtServer = AddDisplayRow(QStringLiteral("Server:"), QStringLiteral("txtServer"), Server);
    txtDatabase = AddDisplayRow(QStringLiteral("Database:"), QStringLiteral("txtDatabase"), Database);
    // txtUserName comes from the base class; only its starting text is set here.
    txtUserName->setText(UserName);
}

bool frmSQLPassword::GetUserNameAndPassword(const QString& Server, const QString& Database, QString& UserName,
                                            QString& Password)
{
    frmSQLPassword w(Server, Database, UserName);
    return w.Run(UserName, Password);
}
