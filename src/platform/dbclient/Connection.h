#pragma once

// A connection to a server, opened by the system's connection string. The
// Server value chooses the back end: "embedded" or "embedded:<folder>" goes to
// the embedded engine, anything else to the ODBC driver manager.

#include "platform/dbclient/Backend.h"

#include <memory>

namespace dbclient {

class Connection {
public:
    // ADO's object states.
    enum ObjectState { StateClosed = 0, StateOpen = 1 };

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Throws Error(kConnectionError) when the server cannot be reached or the
    // log-in fails; the password never appears in the description.
    void Open(const QString& connectionString);
    void Close();
    bool IsOpen() const { return m_session != nullptr; }
    int State() const { return IsOpen() ? StateOpen : StateClosed; }

    // Runs a batch and discards its results; throws Error::fromServer for the
    // first error the server reports.
    void Execute(const QString& sql);
    // The first row set of the batch, detached (empty when there is none);
    // throws like Execute.
    Recordset OpenRecordset(const QString& sql);
    // Every result of the batch in order; errors of the server are messages of
    // the result, not exceptions.
    BatchResult ExecuteBatch(const QString& sql);
    // The same, each result handed to the sink as the server produces it.
    void ExecuteBatch(const QString& sql, ResultSink& sink);
    // Checks the text without running it; syntax errors are messages.
    BatchResult ParseOnly(const QString& sql);
    // Asks the batch another thread runs on this connection to stop (Session::cancel).
    void Cancel();

    QString CurrentDatabase() const;

private:
    Session& session();

    std::unique_ptr<Session> m_session;
};

} // namespace dbclient
