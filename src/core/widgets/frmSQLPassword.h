#pragma once

#include "core/widgets/frmLoginPrompt.h"

// The log-in prompt of a SQL Server connection; shows the server and the database.
class frmSQLPassword : public frmLoginPrompt {
    Q_OBJECT
public:
    frmSQLPassword(const QString& Server, const QString& Database, const QString& UserName,
                   QWidget* parent = nullptr);

    // True when the user accepted; then both in-out values hold what was entered.
    // On false they are left as they were.
    static bool GetUserNameAndPassword(const QString& Server, const QString& Database, QString& UserName,
                                       QString& Password);

    QLineEdit* txtServer;
    QLineEdit* txtDatabase;
};
