#include "platform/dbclient/ServerAdmin.h"

#include "platform/dbclient/OdbcBackend.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>

namespace dbclient {

namespace {

std::atomic<bool> g_available{true};
constexpr long kLoginFailedNative = 18456;

QString connectionString(const QString& server, bool secure, const QString& login, const QString& password)
{
    ConnectionString cs;
    cs.set(QStringLiteral("Driver"), odbc::kSqlServerDriver);
    cs.set(QStringLiteral("Server"), server);
    if (secure) {
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    } else {
        cs.set(QStringLiteral("Uid"), login);
        cs.set(QStringLiteral("Pwd"), password);
    }
    return cs.toString();
}

QString quotedLiteral(const QString& s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QStringList odbcDataSources()
{
    QStringList out;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                        sizeof description, &descriptionLength))) {
        out << QString::fromUtf8(reinterpret_cast<const char*>(name), nameLength);
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

} // namespace

bool adminAvailable()
{
    return g_available.load();
}

void setAdminAvailable(bool available)
{
    g_available.store(available);
}

QStringList availableServers()
{
    QStringList out{QStringLiteral("embedded")};
    const auto add = [&out](const QString& s) {
        if (!s.isEmpty() && !out.contains(s, Qt::CaseInsensitive))
            out << s;
    };
    for (const QString& s : odbc::DriverCatalog::system().freeTdsServers)
        add(s);
    for (const QString& s : odbcDataSources())
        add(s);
    return out;
}

void AdminServer::Connect(const QString& server, const QString& login, const QString& password)
{
    Close();
    try {
        m_conn.Open(connectionString(server, m_loginSecure, login, password));
        m_server = server;
    } catch (const Error& e) {
        if (e.nativeError() == kLoginFailedNative)
            throw Error(kAdminLoginFailed, kAdminSource, e.description(), e.sqlState(), e.nativeError());
        throw Error(kAdminServerNotFound, kAdminSource, e.description(), e.sqlState(), e.nativeError());
    }
}

void AdminServer::Close()
{
    m_conn.Close();
    m_server.clear();
}

QStringList AdminServer::Databases()
{
    // The databases a project can use: tempdb, model and msdb hold nothing of a project's.
    const Recordset rs = m_conn.OpenRecordset(
        QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE dbid NOT IN (2, 3, 4) ORDER BY name"));
    QStringList names;
    for (const QVariantList& row : rs.rows())
        names << row.value(0).toString();
    return names;
}

void AdminServer::checkDatabase(const QString& name)
{
    const Recordset rs = m_conn.OpenRecordset(
        QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE name = ") + quotedLiteral(name));
    if (rs.RecordCount() == 0)
        throw Error(kAdminDatabaseNotFound, kAdminSource,
                    QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]Database '%1' does not exist.")
                        .arg(name));
}

void AdminServer::ExecuteImmediate(const QString& command, int executionType)
{
    const BatchResult result = executionType == ParseOnly ? m_conn.ParseOnly(command) : m_conn.ExecuteBatch(command);
    if (const ServerMessage* e = result.firstError())
        throw Error::fromServer(*e, kAdminSource);
}

} // namespace dbclient
