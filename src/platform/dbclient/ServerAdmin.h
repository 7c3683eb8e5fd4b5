#pragma once

// The administration interface the system uses to set up connections: the
// servers it can see, a server's databases, a log-in and database check and a
// parse that runs nothing. It works through Connection, so it serves the
// embedded engine and ODBC servers alike.

#include "platform/dbclient/Connection.h"

#include <QStringList>

namespace dbclient {

// Error numbers of the administration interface.
constexpr long kAdminServerNotFound = -2147221504;   // the server does not exist or refuses access
constexpr long kAdminLoginFailed = -2147203048;      // the log-in was refused
constexpr long kAdminDatabaseNotFound = -2147199728; // no database of that name
inline const QString kAdminSource = QStringLiteral("Microsoft SQL-DMO (ODBC SQLState: 42000)");

// Whether the interface can be used; tests switch it off to reach the callers'
// paths for a machine without it.
bool adminAvailable();
void setAdminAvailable(bool available);

// "embedded", then the servers named in the FreeTDS configuration and the ODBC
// data sources, without repeats.
QStringList availableServers();

class AdminServer {
public:
    void setLoginSecure(bool secure) { m_loginSecure = secure; }
    bool LoginSecure() const { return m_loginSecure; }

    // Throws Error with kAdminServerNotFound or kAdminLoginFailed.
    void Connect(const QString& server, const QString& login = {}, const QString& password = {});
    void Close();
    bool isConnected() const { return m_conn.IsOpen(); }

    // Database names in the server's order.
    QStringList Databases();
    // Throws Error(kAdminDatabaseNotFound) when there is no such database.
    void checkDatabase(const QString& name);

    // Execution type 8: parse only. The text is checked, nothing runs; the
    // first error is thrown with the server's description.
    static constexpr int ParseOnly = 8;
    void ExecuteImmediate(const QString& command, int executionType = ParseOnly);

private:
    Connection m_conn;
    QString m_server;
    bool m_loginSecure = false;
};

} // namespace dbclient
