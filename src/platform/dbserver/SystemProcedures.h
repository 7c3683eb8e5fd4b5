#pragma once

// What the families of system procedures share: each family's bodies are in a file of
// its own (ObjectProcedures.cpp, CatalogProcedures.cpp, SecurityProcedures.cpp), and
// SystemProcedures.cpp holds the one table of every name.

#include "platform/dbserver/SqlError.h"

#include <QVariant>

namespace dbserver {

// Msg 15247: the user may not run the procedure.
SqlError noPermission(int line);
// Msg 15014.
SqlError noSuchRole(int line, const QString& role);
// An argument's text; "" for NULL.
QString argumentText(const QVariant& v);
// The options sp_configure lists, as sysconfigures holds them: value, config number, comment, status
// (ServerProcedures.cpp).
struct ConfigurationRow {
    qint64 value;
    int config;
    const char* comment;
    int status;
};
std::vector<ConfigurationRow> configurationRows();

// The sessions of this process, as sp_who lists them: each says when it starts, changes database
// and ends (ServerProcedures.cpp).
void sessionStarted(int spid, const QString& login, const QString& database);
void sessionMoved(int spid, const QString& database);
void sessionEnded(int spid);
// The session waits for a lock the session `blocker` holds (0: it waits for none).
void sessionBlocked(int spid, int blocker, const QString& command = {});

} // namespace dbserver
