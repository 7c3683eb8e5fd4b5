#include "platform/dbclient/Connection.h"

#include "platform/dbclient/OdbcBackend.h"

namespace dbclient {

namespace {

const QString kConnectionSource = QStringLiteral("ADODB.Connection");

} // namespace

Connection::~Connection()
{
    try {
        Close();
    } catch (...) {
        // closing never fails the caller
    }
}

void Connection::Open(const QString& connectionString)
{
    if (IsOpen())
        throw Error(3705, kConnectionSource, QStringLiteral("Operation is not allowed when the object is open."));
    const ConnectionString cs = ConnectionString::parse(connectionString);
    if (isEmbeddedServer(cs.server())) {
        const std::shared_ptr<SessionFactory> factory = embeddedFactory();
        if (!factory)
            throw Error(kConnectionError, QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers"),
                        QStringLiteral("The embedded server is not available: no embedded engine is registered in "
                                       "this program."),
                        QStringLiteral("08001"));
        m_session = factory->open(cs);
    } else {
        odbc::OdbcSessionFactory odbcFactory;
        m_session = odbcFactory.open(cs);
    }
}

void Connection::Close()
{
    if (!m_session)
        return;
    std::unique_ptr<Session> s = std::move(m_session);
    s->close();
}

Session& Connection::session()
{
    if (!m_session)
        throw Error(3704, kConnectionSource, QStringLiteral("Operation is not allowed when the object is closed."));
    return *m_session;
}

void Connection::Execute(const QString& sql)
{
    const BatchResult r = session().executeBatch(sql);
    if (const ServerMessage* e = r.firstError())
        throw Error::fromServer(*e);
}

Recordset Connection::OpenRecordset(const QString& sql)
{
    const BatchResult r = session().executeBatch(sql);
    if (const ServerMessage* e = r.firstError())
        throw Error::fromServer(*e);
    if (const Recordset* rs = r.firstRecordset())
        return *rs;
    return {};
}

BatchResult Connection::ExecuteBatch(const QString& sql)
{
    return session().executeBatch(sql);
}

BatchResult Connection::ParseOnly(const QString& sql)
{
    return session().parseOnly(sql);
}

QString Connection::CurrentDatabase() const
{
    return m_session ? m_session->currentDatabase() : QString();
}

} // namespace dbclient
