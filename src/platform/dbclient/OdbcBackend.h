#pragma once

// The back end over the unixODBC driver manager. The pure parts (driver
// selection, attribute mapping, message mapping) are separate functions so
// that they can be checked without a server.

#include "platform/dbclient/Backend.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace dbclient::odbc {

// The name the system's connection strings give their driver.
inline const QString kSqlServerDriver = QStringLiteral("SQL Server");

// What the machine offers: registered drivers, the FreeTDS library when it is
// installed unregistered, and the server sections of the FreeTDS configuration.
struct DriverCatalog {
    struct Driver {
        QString name;
        QString library; // the "Driver" attribute of its registration
    };
    std::vector<Driver> drivers;
    QString freeTdsLibrary;    // path of libtdsodbc.so if it exists, else ""
    QStringList freeTdsServers; // section names of freetds.conf, "global" excluded

    // Reads the driver manager's list and the FreeTDS files of this machine.
    static DriverCatalog system();

    bool hasDriver(const QString& name) const;
    // The registered name of the FreeTDS driver, "" if none is registered.
    QString freeTdsDriverName() const;
};

// The string handed to SQLDriverConnect for a connection string of the system.
// The driver "SQL Server" is kept when registered; otherwise FreeTDS takes its
// place and the attributes are written the way FreeTDS reads them. Any other
// driver gets the string unchanged.
QString driverConnectString(const ConnectionString& cs, const DriverCatalog& catalog);

// One diagnostic record as a driver reports it.
struct Diagnostic {
    QString sqlState;
    long native = 0;
    QString text; // with the driver's prefixes, e.g. "[FreeTDS][SQL Server]..."
};

// A diagnostic in the system's form: messages of the server get their prefixes
// removed (the client adds kServerPrefix); messages of the driver or the driver
// manager get the Microsoft driver's prefix in place of the vendor's.
struct MappedMessage {
    bool fromServer = true;
    QString text;
};
MappedMessage mapDiagnostic(const Diagnostic& d);

// True for SQLSTATEs that mean the link to the server failed or was lost.
bool isConnectionFailure(const QString& sqlState);

// Opens sessions through the driver manager. Throws Error(kConnectionError)
// when the server cannot be reached or the log-in fails.
class OdbcSessionFactory : public SessionFactory {
public:
    std::unique_ptr<Session> open(const ConnectionString& cs) override;
};

} // namespace dbclient::odbc
