#pragma once

// The seam between the client and a server: the embedded engine and the ODBC
// driver manager each provide a factory of sessions.

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbclient/ResultSink.h"
#include "platform/dbclient/Results.h"

#include <functional>
#include <memory>

namespace dbclient {

// One logged-in session on a server, with a current database.
class Session {
public:
    virtual ~Session() = default;

    // Runs a batch and returns every result in order. Errors the server reports
    // while running are messages of the result (the results before them are
    // kept); only a lost connection throws Error.
    virtual BatchResult executeBatch(const QString& sql) = 0;

    // Runs a batch handing its results to the sink as they come, in the same
    // order and with the same errors as executeBatch. A server that cannot
    // stream hands them over once the batch has ended.
    virtual void streamBatch(const QString& sql, ResultSink& sink) { replay(executeBatch(sql), sink); }

    // Parses the text without running or changing anything; syntax errors come
    // back as messages.
    virtual BatchResult parseOnly(const QString& sql) = 0;

    virtual QString currentDatabase() const = 0;
    virtual void close() = 0;

    // Asks the running batch to stop; any thread may call it while another runs
    // the batch. The batch then ends with a message carrying kCancelledText and
    // its transaction rolled back; the session stays usable.
    virtual void cancel() {}
};

// What a cancelled batch reports (as the ODBC driver words it, SQLSTATE HY008).
inline const QString kCancelledText = QStringLiteral("[Microsoft][ODBC SQL Server Driver]Operation canceled");

// Opens sessions. Throws Error (kConnectionError) when the server cannot be
// reached or the log-in fails; the description then carries the server's text,
// e.g. "Login failed for user 'sa'." with kServerPrefix.
class SessionFactory {
public:
    virtual ~SessionFactory() = default;
    virtual std::unique_ptr<Session> open(const ConnectionString& cs) = 0;
};

// The embedded engine registers its factory here at start-up (the client does
// not link the engine). A Server value of "embedded" or "embedded:<folder>"
// goes to it; anything else goes to ODBC.
void setEmbeddedFactory(std::shared_ptr<SessionFactory> f);
std::shared_ptr<SessionFactory> embeddedFactory();
bool isEmbeddedServer(const QString& server);

// The folder an embedded Server value names: the part after "embedded:", or
// $XDG_DATA_HOME/Kolmstead/server (default ~/.local/share/...) for "embedded".
QString embeddedFolder(const QString& server);

// What keeps the embedded server in the folder from being used, as a sentence
// naming the folder: missing, no server in it, not writable, or damaged.
QString embeddedFolderProblem(const QString& folder);

} // namespace dbclient
