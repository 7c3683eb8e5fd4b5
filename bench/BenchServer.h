#pragma once

// A new embedded server in a folder with one database, "Bench", and a client
// connected to it with Windows authentication.
#include "platform/dbclient/Connection.h"
#include "platform/dbserver/Server.h"

#include <QString>

namespace bench {

inline void openBenchServer(const QString& folder, dbclient::Connection& c)
{
    dbserver::registerEmbeddedServer();
    {
        dbserver::Server server(folder);
        server.init(QStringLiteral("Sa#Secret1"));
        server.createDatabase(QStringLiteral("Bench"));
    }
    c.Open(QStringLiteral("Server=embedded:%1;Database=Bench;Trusted_Connection=yes;").arg(folder));
}

} // namespace bench
