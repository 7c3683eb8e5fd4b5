#pragma once

#include <QStringList>

// Each command group takes the arguments after its own name and returns the
// process exit status.
namespace admin {

int runServer(const QStringList& args); // server init|create-database
int runSql(const QStringList& args);    // sql -S ... 
int runStore(const QStringList& args);  // store ...
int runDemo(const QStringList& args);   // demo <folder>

// Error line on standard error, in the tool's one-line form.
void fail(const QString& message);
// The password from TAVRO_PASSWORD, else the first line of standard input.
QString readPassword();

} // namespace admin
