#include "platform/dbclient/Connection.h"

#include "platform/dbclient/OdbcBackend.h"

namespace dbclient {

namespace {

const QString kConnectionSource = QStringLiteral("ADODB.Connection");
const QString kProviderSource = QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");
const QString kNotFound =
    QStringLiteral("[Microsoft][ODBC SQL Server Driver][DBNETLIB]SQL Server does not exist or access denied.");
constexpr long kNativeNotFound = 17;
constexpr long kNativeLoginFailed = 18456;
constexpr long kNativeDatabaseRefused = 4060;

// A session of the embedded engine. Every failure to open one is a connection
// error; one about the server itself names its folder and what is wrong with
// it, and no text of the engine's own workings reaches the caller.
std::unique_ptr<Session> openEmbedded(SessionFactory& factory, const ConnectionString& cs)
{
    const QString folder = embeddedFolder(cs.server());
    const auto named = [&](const QString& text) {
        return text.contains(folder) ? text : text + QStringLiteral("\r\n") + embeddedFolderProblem(folder);
    };
    try {
        return factory.open(cs);
    } catch (const Error& e) {
        // A refused log-in or database is the server's answer, not a fault of the folder.
        if (e.number() == kConnectionError
            && (e.nativeError() == kNativeLoginFailed || e.nativeError() == kNativeDatabaseRefused))
            throw;
        if (e.number() == kConnectionError)
            throw Error(kConnectionError, e.source(), named(e.description()), e.sqlState(), e.nativeError());
        throw Error(kConnectionError, kProviderSource, named(kNotFound), QStringLiteral("08001"), kNativeNotFound);
    } catch (const std::exception&) {
        throw Error(kConnectionError, kProviderSource, named(kNotFound), QStringLiteral("08001"), kNativeNotFound);
    }
}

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
        m_session = openEmbedded(*factory, cs);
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

void Connection::ExecuteBatch(const QString& sql, ResultSink& sink)
{
    session().streamBatch(sql, sink);
}

BatchResult Connection::ParseOnly(const QString& sql)
{
    return session().parseOnly(sql);
}

void Connection::Cancel()
{
    if (m_session)
        m_session->cancel();
}

QString Connection::CurrentDatabase() const
{
    return m_session ? m_session->currentDatabase() : QString();
}

} // namespace dbclient
