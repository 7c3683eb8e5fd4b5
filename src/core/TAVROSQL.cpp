/*
 * Wraps one SQL Server connection: opening it (with a log-in prompt when needed) and keeping it,
 * then running statements and recordsets through onConnection, which reopens a connection found
 * closed and retries once. Catalogue lookups read sysobjects, sysusers and syscomments to map ids,
 * names and owners and to fetch stored texts, building their SQL with sqlFMTOUT. A separate
 * administration interface, when present, lists servers and databases, validates log-ins and
 * parses text without running it. Name helpers split owner-qualified names and add or strip
 * bracket and double-quote delimiters.
 */
#include "core/TAVROSQL.h"

#include "core/TAVROError.h"
#include "core/modParser.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ServerAdmin.h"
#include "platform/ui/UiService.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString kSource = QStringLiteral("TAVROSQL");
const QString kWindowsAuthentication = QStringLiteral("(Windows authentication)");
const QString kConnectionError = QStringLiteral("Connection Error");
// User-defined functions came with SQL Server 2000, version 8.
constexpr int kFirstVersionWithFunctions = 8;

// Only a sign, digits and one decimal point: the text goes into SQL unquoted.
bool isStrictNumber(const QVariant& value, QString& text)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        // Every integer type prints through toLongLong as plain digits, never in exponent form.
        text = QString::number(value.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return false;
        // Seventeen significant digits keep a double exact. An exponent form such as 1e+20 is
        // rewritten in fixed point with ten decimals, 100000000000000000000.0000000000, so no
        // letter reaches the SQL.
        text = QString::number(d, 'g', 17);
        if (text.contains(u'e') || text.contains(u'E'))
            text = QString::number(d, 'f', 10);
        return true;
    }
    default: break;
    }
    // Any other type is judged by its text: "-12", "3." and ".5" pass, while "1e5", "12,5" and "
    // 7" give false, and the caller then writes NULL.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString s = value.toString();
    if (!number.match(s).hasMatch())
        return false;
    text = s;
    return true;
}

// Where the delimited part that opens at `from` ("[" or a double quote) ends:
// the index just after its closing delimiter, or -1 when it is not closed.
// Inside, a doubled closer ("]]", two double quotes) is one character of the name.
qsizetype delimitedEnd(QStringView text, qsizetype from)
{
    // Example: in [a]]b] starting at 0, the "]]" at 2 is skipped as one character, and the closer
    // at 5 gives 6.
    const QChar closer = text[from] == u'[' ? QChar(u']') : QChar(u'"');
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        if (text[i] != closer)
            continue;
        if (i + 1 < text.size() && text[i + 1] == closer)
            ++i;
        else
            return i + 1;
    }
    return -1;
}

bool opensDelimited(QChar c) { return c == u'[' || c == u'"'; }

// A name without its delimiters: [name] and "name" are the same name as the
// bare name; a doubled closer inside stands for one character, and a stray "]"
// outside goes.
QString plainName(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // Outside delimiters, every character except "]" is copied, so dbo.name and [dbo].[name]
        // both give dbo.name.
        if (!opensDelimited(c)) {
            if (c != u']')
                out += c;
            ++i;
            continue;
        }
        const QChar closer = c == u'[' ? QChar(u']') : QChar(u'"');
        const qsizetype end = delimitedEnd(text, i);
        // An unclosed part runs to the end of the text: [abc gives abc.
        const qsizetype stop = end < 0 ? text.size() : end - 1;
        for (qsizetype k = i + 1; k < stop; ++k) {
            out += text[k];
            if (text[k] == closer)
                ++k;
        }
        i = end < 0 ? text.size() : end;
    }
    return out;
}

// A name written whole in one pair of delimiters loses them; any other name
// is already plain and stays as it is.
QString unquoteName(const QString& name)
{
    // "[a b]" becomes a b, while "[dbo].[x]" is not one delimited part and comes back unchanged.
    if (!name.isEmpty() && opensDelimited(name[0]) && delimitedEnd(name, 0) == name.size())
        return plainName(name);
    return name;
}

bool toDateTime(const QVariant& value, QDateTime& out)
{
    if (value.typeId() == QMetaType::QDateTime) {
        out = value.toDateTime();
        return out.isValid();
    }
    // A QDate becomes midnight of that day; an invalid date or date-time gives false.
    if (value.typeId() == QMetaType::QDate) {
        out = QDateTime(value.toDate(), QTime(0, 0));
        return out.isValid();
    }
    const QString s = value.toString().trimmed();
    // The formats are tried in order, the day-first dotted ones before the ISO ones; text that
    // matches none gives false, and the caller writes NULL.
    for (const char* format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss",
                               "yyyy-MM-dd"}) {
        out = QDateTime::fromString(s, QString::fromLatin1(format));
        if (out.isValid())
            return true;
    }
    return false;
}

// The workbench's own statements give up waiting for a lock after this long. The embedded
// server, as SQL Server, waits as long as SET LOCK_TIMEOUT says: for ever unless told.
constexpr int kLockWaitMs = 10000;

// Opens the connection; "" when open, else the error's text. Every failure is
// an answer here, whatever the back end raised.
QString openOrDescribe(dbclient::Connection& conn, const QString& connectionString)
{
    try {
        conn.Open(connectionString);
        // Only the embedded server gets the lock timeout; if this statement fails, the failure is
        // reported like a failed open.
        if (dbclient::isEmbeddedServer(dbclient::ConnectionString::parse(connectionString).server()))
            conn.Execute(QStringLiteral("SET LOCK_TIMEOUT %1").arg(kLockWaitMs));
        return {};
    } catch (const dbclient::Error& e) {
        // A back-end error keeps its own description; any other exception falls through to the
        // generic text below.
        return e.description();
    } catch (const std::exception&) {
    } catch (...) {
    }
    return QStringLiteral("The connection could not be opened: an unexpected error occurred.");
}

} // namespace

TAVROSQL::TAVROSQL() = default;

TAVROSQL::~TAVROSQL()
{
    CloseConnection();
}

QString TAVROSQL::UserName() const
{
    // With Windows authentication the stored log-in name is kept but not shown.
    return m_useWinNTAuth ? kWindowsAuthentication : m_userName;
}

QString TAVROSQL::ConnectionString() const
{
    return CreateConnectionString(m_server, m_database, m_userName, m_password, m_useWinNTAuth);
}

QString TAVROSQL::CreateConnectionString(const QString& Server, const QString& Database, const QString& UserName,
                                         const QString& Password, bool bUseWinNTAuth)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Driver"), QStringLiteral("SQL Server"));
    cs.set(QStringLiteral("Server"), Server);
    cs.set(QStringLiteral("Database"), Database);
    // Windows authentication sends no Uid or Pwd at all, so any stored log-in and password are
    // left out of the string.
    if (bUseWinNTAuth) {
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    } else {
        cs.set(QStringLiteral("Uid"), UserName);
        cs.set(QStringLiteral("Pwd"), Password);
    }
    return cs.toString();
}

void TAVROSQL::CloseConnection()
{
    if (m_conn)
        m_conn->Close();
    // Clearing m_lost as well means the next open starts with no reopen pending.
    m_conn.reset();
    m_connectionOpen = false;
    m_lost = false;
}

QString TAVROSQL::OpenConnection(const QString& strServer, const QString& strDatabase, const QString& strUsername,
                                 const QString& strPassword, qint16 bUseWinNTAuth, bool bSilent)
{
    CloseConnection();

    // Empty arguments fall back to the stored values, so a call with all of them empty reopens
    // with the stored settings.
    QString server = strServer.isEmpty() ? m_server : strServer;
    QString database = strDatabase.isEmpty() ? m_database : strDatabase;
    QString user = strUsername.isEmpty() ? m_userName : strUsername;
    QString password = strPassword.isEmpty() ? m_password : strPassword;
    // -2 keeps the stored choice, -1 means Windows authentication, and any other value, 0 for
    // instance, means a SQL log-in.
    const bool winAuth = bUseWinNTAuth == -2 ? m_useWinNTAuth : bUseWinNTAuth == -1;

    // The prompt appears only before the first successful open, and only when passwords are not
    // stored; a cancelled prompt ends here with nothing opened.
    if (password.isEmpty() && !winAuth && !m_hasConnected && !m_storePassword) {
        if (!ui::promptSqlLogin(server, database, user, password)) {
            const QString text = QStringLiteral("Password was not entered!");
            if (!bSilent)
                ui::msgBox(text, ui::Icon::Critical, ui::Buttons::OK, kConnectionError);
            return text;
        }
    }

    // One log-in: the open itself is the test, its failure text the test's
    // (each log-in verifies the password, which is slow on purpose).
    auto conn = std::make_shared<dbclient::Connection>();
    const QString failure = openOrDescribe(*conn, CreateConnectionString(server, database, user, password, winAuth));
    // A failure leaves every stored setting as it was, since they are written only after the open
    // succeeds; the earlier connection is already closed by this point.
    if (!failure.isEmpty()) {
        if (!bSilent)
            ui::msgBox(FormatSQLError(failure), ui::Icon::Critical, ui::Buttons::OK, kConnectionError);
        return failure;
    }
    m_conn = std::move(conn);
    m_connectionOpen = true;
    m_server = server;
    m_database = database;
    m_userName = user;
    m_password = password;
    // From now on an empty password no longer brings up the prompt, even when passwords are not
    // stored.
    m_hasConnected = true;
    m_useWinNTAuth = winAuth;
    return {};
}

QString TAVROSQL::TestConnection(const QString& strServer, const QString& strDatabase, const QString& strUsername,
                                 const QString& strPassword, bool bUseWinNTAuth) const
{
    // A throw-away connection: nothing stored changes and the current connection is untouched; ""
    // means success.
    dbclient::Connection conn;
    const QString failure =
        openOrDescribe(conn, CreateConnectionString(strServer, strDatabase, strUsername, strPassword, bUseWinNTAuth));
    conn.Close();
    return failure;
}

void TAVROSQL::reopen()
{
    // The new connection opens before the old one closes, so on failure m_conn and m_lost stay as
    // they were and the next call tries again.
    auto conn = std::make_shared<dbclient::Connection>();
    const QString failure = openOrDescribe(*conn, ConnectionString());
    if (!failure.isEmpty())
        throw dbclient::Error(dbclient::kConnectionError, kSource,
                              QStringLiteral("The connection to SQL Server was lost and could not be opened again: ")
                                  + FormatSQLError(failure),
                              QStringLiteral("08001"));
    if (m_conn) {
        try {
            m_conn->Close();
        } catch (...) {
            // the old one is gone either way
        }
    }
    m_conn = std::move(conn);
    m_lost = false;
}

template <class Op>
auto TAVROSQL::onConnection(Op&& op) -> decltype(op(std::declval<dbclient::Connection&>()))
{
    // A connection marked lost by an earlier failure is replaced before op runs; if that reopen
    // fails, the error is raised from here.
    if (m_lost)
        reopen();
    try {
        return op(*m_conn);
    } catch (const dbclient::Error& e) {
        // Statement errors pass through unchanged; only connection errors mark the connection
        // lost.
        if (e.number() != dbclient::kConnectionError)
            throw;
        m_lost = true;
        // Only a connection found closed is sure not to have run the statement.
        if (e.sqlState() != QLatin1String("08003") || m_transactionScopes > 0)
            throw;
    }
    // This line is reached only for a connection found closed outside any transaction scope. The
    // retry runs once, outside the try, so a second failure goes to the caller as raised. A
    // rethrow above leaves m_lost set, so the next call reopens first.
    reopen();
    return op(*m_conn);
}

void TAVROSQL::ExecuteSQL(const QString& sql)
{
    // A statement that cannot run is a failure the caller must see, never a
    // silent success; it comes as the statement errors do.
    if (!m_connectionOpen || !m_conn)
        throw dbclient::Error(1000, kSource, QStringLiteral("Connection is not open"));
    onConnection([&](dbclient::Connection& c) { c.Execute(sql); });
}

std::optional<dbclient::Recordset> TAVROSQL::OpenRecordset(const QString& sql)
{
    // A closed connection gives no recordset rather than an error; lookup turns that into
    // TAVROError 1000.
    if (!m_connectionOpen || !m_conn)
        return std::nullopt;
    return onConnection([&](dbclient::Connection& c) { return c.OpenRecordset(sql); });
}

bool TAVROSQL::UserDefinedFunctionsAllowed(bool bSilent)
{
    // The server's version decides: nothing is created in the user's database,
    // and a log-in that may not create a function, or a read-only database,
    // still sees the functions the database has.
    try {
        if (!m_connectionOpen)
            throw TAVROError(1000, kSource, QStringLiteral("Connection is not open"));
        std::optional<dbclient::Recordset> rs = OpenRecordset(QStringLiteral("SELECT @@VERSION AS Version"));
        if (!rs || rs->Eof())
            return true;
        // "... 8.00.2039 ...": the first dotted number is the version, its first part the major one.
        static const QRegularExpression dotted(QStringLiteral("(\\d+)\\.\\d+\\.\\d+"));
        const QRegularExpressionMatch m = dotted.match(rs->Fields(0).toString());
        // "8.00.2039" gives 8, which passes; "7.00.623" gives 7 and false. A missing version row,
        // or text with no dotted number, also counts as allowed.
        return !m.hasMatch() || m.captured(1).toInt() >= kFirstVersionWithFunctions;
    } catch (const dbclient::Error& e) {
        // In silent mode every failure becomes false. Without it, a statement error still gives
        // false, while other back-end errors are raised again as TAVROError with the same number,
        // source and text.
        if (bSilent || e.number() == dbclient::kStatementError)
            return false;
        throw TAVROError(e.number(), e.source(), e.description());
    } catch (const TAVROError&) {
        if (bSilent)
            return false;
        throw;
    }
}

// ---- Server discovery and parse-only check ----------------------------------

bool TAVROSQL::SQLDMOInstalled()
{
    // Every helper below that needs the administration interface checks this first.
    return dbclient::adminAvailable();
}

namespace {

// The administration interface's log-in: the server alone with Windows
// authentication, else with log-in and password.
void connectAdmin(dbclient::AdminServer& admin, const QString& server, const QString& userName,
                  const QString& password, bool useWinNTAuth)
{
    admin.setLoginSecure(useWinNTAuth);
    if (useWinNTAuth)
        admin.Connect(server);
    else
        admin.Connect(server, userName, password);
}

} // namespace

QStringList TAVROSQL::FindServers()
{
    // The list always opens with an empty entry, followed by the servers found when the interface
    // is present.
    QStringList names{QString()};
    if (SQLDMOInstalled())
        names += dbclient::availableServers();
    return names;
}

QStringList TAVROSQL::FindDatabases(const QString& server, const QString& userName, const QString& password,
                                    bool useWinNTAuth)
{
    QStringList names{QString()};
    if (!SQLDMOInstalled())
        return names;
    dbclient::AdminServer admin;
    try {
        connectAdmin(admin, server, userName, password, useWinNTAuth);
        // The admin connection is closed on both paths; a failure is raised as TAVROError with the
        // back end's number and text.
        names += admin.Databases();
    } catch (const dbclient::Error& e) {
        admin.Close();
        throw TAVROError(e.number(), e.source(), e.description());
    }
    admin.Close();
    return names;
}

QString TAVROSQL::ValidSQLDMOConnectionString(const QString& server, const QString& userName,
                                              const QString& password, const QString& database, bool useWinNTAuth)
{
    if (!SQLDMOInstalled())
        return ValidateConnectionInformationADO(server, userName, password, database, useWinNTAuth);
    dbclient::AdminServer admin;
    try {
        connectAdmin(admin, server, userName, password, useWinNTAuth);
        if (!database.isEmpty())
            admin.checkDatabase(database);
        admin.Close();
        return {};
    } catch (const dbclient::Error& e) {
        admin.Close();
        // Three known admin failures get a short message naming the server, the log-in or the
        // database; anything else gives the cleaned driver text.
        switch (e.number()) {
        case dbclient::kAdminServerNotFound:
            return QStringLiteral("SQL Server '%1' does not exist or access denied.").arg(server);
        case dbclient::kAdminLoginFailed:
            return QStringLiteral("Login failed for user '%1'.").arg(userName);
        case dbclient::kAdminDatabaseNotFound:
            return QStringLiteral("Database '%1' does not exist.").arg(database);
        default:
            return FormatSQLError(e.description());
        }
    }
}

QString TAVROSQL::ValidateConnectionInformationADO(const QString& server, const QString& userName,
                                                   const QString& password, const QString& database,
                                                   bool useWinNTAuth)
{
    dbclient::Connection conn;
    const QString failure =
        openOrDescribe(conn, CreateConnectionString(server, database, userName, password, useWinNTAuth));
    conn.Close();
    // FormatSQLError of "" is "", so a success still answers "".
    return FormatSQLError(failure);
}

QString TAVROSQL::ParseSQL(const QString& sql) const
{
    if (!SQLDMOInstalled())
        return QStringLiteral("SQLDMO not installed. Could not parse query");
    // A connection of its own, in parse-only mode: the text can never run.
    dbclient::AdminServer admin;
    try {
        // Logs in with the settings of the last successful open, not through the live connection.
        // A failed log-in is raised, while a parse error is returned as the answer.
        connectAdmin(admin, m_server, m_userName, m_password, m_useWinNTAuth);
    } catch (const dbclient::Error& e) {
        throw TAVROError(e.number(), e.source(), e.description());
    }
    // The text goes whole: the server's parse-only run knows its GO lines,
    // and a "go" inside a statement is a name like any other.
    try {
        admin.ExecuteImmediate(sql, dbclient::AdminServer::ParseOnly);
    } catch (const dbclient::Error& e) {
        admin.Close();
        return e.description();
    }
    admin.Close();
    return {};
}

// ---- Catalogue lookups ------------------------------------------------------

dbclient::Recordset TAVROSQL::lookup(const QString& sql)
{
    std::optional<dbclient::Recordset> rs = OpenRecordset(sql);
    // Every catalogue lookup goes through here, so a closed connection raises TAVROError 1000
    // instead of giving no rows.
    if (!rs)
        throw TAVROError(1000, kSource, QStringLiteral("Connection is not open"));
    return std::move(*rs);
}

QString TAVROSQL::GetObjectOwnerName(const QString& objectId)
{
    // The id goes in as a number: text that is not strictly numeric becomes NULL and matches
    // nothing, which gives "".
    dbclient::Recordset rs =
        lookup(QStringLiteral("SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id = ")
               + sqlFMTOUT(objectId, sqlNumber) + u')');
    return rs.Eof() ? QString() : rs.Fields(QStringLiteral("name")).toString();
}

QString TAVROSQL::GetObjectID(const QString& name, const QString& owner)
{
    // Delimiters are stripped, so [x] and x look up the same catalogue name.
    const QString n = unquoteName(name);
    const QString o = unquoteName(owner);
    QString sql;
    if (!o.isEmpty())
        sql = QStringLiteral("SELECT id FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.name = ")
              + sqlFMTOUT(n, sqlText) + QStringLiteral(" AND su.name = ") + sqlFMTOUT(o, sqlText);
    else
        sql = QStringLiteral("SELECT id FROM sysobjects WHERE name = ") + sqlFMTOUT(n, sqlText);
    dbclient::Recordset rs = lookup(sql);
    // Zero rows and several rows both give "": a name used by several owners needs the owner to
    // pick one.
    if (rs.RecordCount() != 1)
        return {};
    return rs.Fields(QStringLiteral("id")).toString();
}

QString TAVROSQL::GetObjectName(const QString& objectId, bool includeOwner)
{
    dbclient::Recordset rs = lookup(
        QStringLiteral("SELECT so.name AS ObjectName, su.name AS UserName FROM sysobjects so INNER JOIN sysusers su "
                       "ON so.uid = su.uid WHERE so.id = ")
        + sqlFMTOUT(objectId, sqlNumber));
    if (rs.Eof())
        return {};
    // Both parts come back bracketed, for example [dbo].[Orders], with any "]" inside doubled.
    const QString name = QuoteName(rs.Fields(QStringLiteral("ObjectName")).toString());
    if (!includeOwner)
        return name;
    return QuoteName(rs.Fields(QStringLiteral("UserName")).toString()) + u'.' + name;
}

QString TAVROSQL::GetObjectText(const QString& objectId)
{
    // The owner-qualified, bracketed name goes to sp_helptext as a quoted string.
    const QString name = GetObjectName(objectId, true);
    dbclient::Recordset rs = lookup(QStringLiteral("sp_helptext ") + sqlFMTOUT(name, sqlText));
    QString text;
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant v = rs.Fields(QStringLiteral("Text"));
        if (!v.isNull())
            text += v.toString();
    }
    // The server gives no rows for an encrypted text: it is not an empty one.
    if (text.isEmpty()
        && !lookup(QStringLiteral("SELECT 1 FROM syscomments WHERE encrypted = 1 AND id = ") + sqlFMTOUT(objectId, sqlNumber))
                .Eof())
        throw TAVROError(kEncryptedText, kSource,
                         QStringLiteral("The text of %1 is encrypted on the server (WITH ENCRYPTION): it cannot be read, "
                                        "so nothing is saved or synchronised from it.")
                             .arg(name));
    return text;
}

namespace {

// The rows of the texts of every object of these catalogue types: id, text
// and whether encrypted, an object's rows in colid order.
QString objectTextsQuery(const QStringList& xtypes)
{
    // Each type code becomes an N'...' literal with its quotes doubled: the code P becomes N'P'.
    QStringList literals;
    for (const QString& x : xtypes)
        literals << QStringLiteral("N'") + QString(x).replace(u'\'', QStringLiteral("''")) + u'\'';
    // Ordering by id, then number and colid, keeps each object's rows together and in text order,
    // which both text readers rely on.
    return QStringLiteral("SELECT c.id AS id, c.text AS Text, c.encrypted AS encrypted FROM syscomments c "
                          "INNER JOIN sysobjects o ON o.id = c.id WHERE o.xtype IN (")
           + literals.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY c.id, c.number, c.colid");
}

// The UTF-8 of the rows of one text joined: each row's own bytes one after
// the other, unless a surrogate pair spans two rows.
QByteArray joinedUtf8(const QStringList& rows)
{
    // One row needs no joining. With several rows, the UTF-16 length is reserved as a first
    // estimate of the byte count.
    if (rows.size() == 1)
        return rows.front().toUtf8();
    qsizetype size = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // When a surrogate pair is split across rows, with the high half at one row's end or the
        // low half at the next row's start, the whole text goes through one conversion, because
        // each half on its own would not encode to the pair's bytes.
        if (i > 0 && !rows[i - 1].isEmpty() && !rows[i].isEmpty()
            && (rows[i - 1].back().isHighSurrogate() || rows[i].front().isLowSurrogate()))
            return rows.join(QString()).toUtf8();
        size += rows[i].size();
    }
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString& row : rows)
        bytes += row.toUtf8();
    return bytes;
}

} // namespace

QHash<QString, QByteArray> TAVROSQL::GetObjectTextsUtf8(const QStringList& xtypes)
{
    QHash<QString, QByteArray> texts;
    if (xtypes.isEmpty())
        return texts;
    dbclient::Recordset rs = lookup(objectTextsQuery(xtypes));
    QSet<QString> sealed;
    QString id;
    bool any = false;
    QStringList rows;
    // finish stores the rows gathered for the current id unless that id had an encrypted row;
    // texts[id] += lets a later group with the same id add to the stored text.
    const auto finish = [&] {
        if (any && !sealed.contains(id))
            texts[id] += joinedUtf8(rows);
        rows.clear();
    };
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString rowId = rs.Fields(0).toString();
        // A new id closes the previous group; any is false only before the first row.
        if (!any || rowId != id) {
            finish();
            id = rowId;
            any = true;
        }
        // One encrypted row marks the whole object: its plain rows are never stored, and anything
        // already stored for it is removed below.
        if (rs.Fields(2).toInt() != 0) {
            sealed.insert(id);
            continue;
        }
        const QVariant v = rs.Fields(1);
        rows << (v.isNull() ? QString() : v.toString());
    }
    finish();
    for (const QString& s : sealed)
        texts.remove(s);
    return texts;
}

QHash<QString, QString> TAVROSQL::GetObjectTexts(const QStringList& xtypes, QStringList* encrypted)
{
    QHash<QString, QString> texts;
    if (xtypes.isEmpty())
        return texts;
    // The rows of one object in colid order join to its stored text.
    dbclient::Recordset rs = lookup(objectTextsQuery(xtypes));
    QStringList sealed;
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString id = rs.Fields(0).toString();
        if (rs.Fields(2).toInt() != 0) {
            if (!sealed.contains(id))
                sealed << id;
            continue;
        }
        // texts[id] creates the entry even for a NULL text, so an object with only NULL rows
        // answers an empty string.
        QString& text = texts[id];
        const QVariant v = rs.Fields(1);
        if (!v.isNull())
            text += v.toString();
    }
    // An object with any encrypted row is left out whole and, when asked for, listed in encrypted
    // in the order first met.
    for (const QString& id : sealed)
        texts.remove(id);
    if (encrypted)
        *encrypted = sealed;
    return texts;
}

QString TAVROSQL::DatabaseUserName()
{
    // The user the open connection works as, whatever the log-in maps through.
    if (!m_connectionOpen)
        return {};
    // A closed connection, no row or a NULL name each give "".
    dbclient::Recordset rs = lookup(QStringLiteral("SELECT USER_NAME() AS [DatabaseUserName]"));
    if (rs.Eof())
        return {};
    const QVariant v = rs.Fields(QStringLiteral("DatabaseUserName"));
    return v.isNull() ? QString() : v.toString();
}

// ---- Text helpers -----------------------------------------------------------

QString TAVROSQL::sqlFMTOUT(const QVariant& value, int fieldType, bool AddComma)
{
    QString out;
    // Every result starts with a space and NULL is written bare, so callers can append it straight
    // after = or a keyword; AddComma adds a trailing comma, as in " 5,".
    if (value.isNull() || fieldType == sqlNull) {
        out = QStringLiteral(" NULL");
    } else {
        switch (fieldType) {
        case sqlText: {
            const QString s = value.toString();
            // Empty text is written as NULL, not as ''; the text it's becomes " 'it''s'".
            out = s.isEmpty() ? QStringLiteral(" NULL")
                              : QStringLiteral(" '") + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
            break;
        }
        case sqlNumber:
        case sqlNumber2: {
            QString text;
            // Both number kinds are written unquoted, and only when isStrictNumber accepts the
            // value; anything else becomes NULL.
            out = isStrictNumber(value, text) ? u' ' + text : QStringLiteral(" NULL");
            break;
        }
        case sqlDateTime: {
            QDateTime dt;
            // An empty string means no date; a date that parses is written day-first as dd.MM.yyyy
            // HH:mm:ss in quotes, and anything else becomes NULL.
            if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
                out = QStringLiteral(" NULL");
            else if (toDateTime(value, dt))
                out = QStringLiteral(" '") + dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u'\'';
            else
                out = QStringLiteral(" NULL");
            break;
        }
        // Any other field type code gives an empty string, followed by the comma when one is asked
        // for.
        default: break;
        }
    }
    if (AddComma)
        out += u',';
    return out;
}

QString TAVROSQL::FormatSQLError(const QString& text)
{
    QString s = text;
    // The fixed driver prefixes are removed wherever they occur; the FreeTDS and unixODBC tags are
    // removed only at the start of a line.
    s.remove(QStringLiteral("[Microsoft][ODBC SQL Server Driver][Shared Memory]"));
    s.remove(QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]"));
    // The tags the driver manager and FreeTDS put in front of each message.
    static const QRegularExpression freeTds(
        QStringLiteral("^(\\[unixODBC\\]|\\[FreeTDS\\])(\\[(unixODBC|FreeTDS|Driver Manager|SQL Server)\\])*"),
        QRegularExpression::MultilineOption);
    s.remove(freeTds);
    return s;
}

QString TAVROSQL::FailureText(const QString& lead, const QString& error)
{
    // The driver text follows the lead after a blank line, with its prefixes removed.
    return lead + QStringLiteral("\r\n\r\nError Description: ") + FormatSQLError(error);
}

bool TAVROSQL::IsValidObjectName(const QString& text)
{
    // AS in any case, and text starting with ( or @, are refused as object names.
    if (text.toLower() == QLatin1String("as"))
        return false;
    return !(text.startsWith(u'(') || text.startsWith(u'@'));
}

QStringList TAVROSQL::ExtractOwnerAndItemName(const QString& text)
{
    qsizetype separator = -1;
    // The first dot outside delimiters splits the owner from the name: [dbo].[my.proc] gives dbo
    // and my.proc, and text with no such dot gives an empty owner.
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (opensDelimited(c)) {
            const qsizetype end = delimitedEnd(text, i);
            i = end < 0 ? text.size() : end;
        } else if (c == u'.') {
            separator = i;
            break;
        } else {
            ++i;
        }
    }
    const QStringView all(text);
    return {separator < 0 ? QString() : plainName(all.left(separator)),
            plainName(separator < 0 ? all : all.mid(separator + 1))};
}

QString TAVROSQL::PlainName(const QString& part)
{
    return plainName(part);
}

QString TAVROSQL::ExtractTableNameFromTrigger(const QString& triggerText,
                                              const modParser::ObjectKeywordPatterns& patterns)
{
    // The trigger's own name is found first. Its tokens are then appended to every alternative of
    // the patterns, followed by ON, so the second search returns the name after ON, which is the
    // table.
    const QString triggerName = modParser::FindObjectName(patterns, triggerText);
    if (triggerName.isEmpty())
        return {};
    const modParser::SQLTokenList nameTokens = modParser::Tokenize(triggerName, false);
    const int p = patterns.Positions();
    const int t = nameTokens.Count();
    // Positions count from 1: the pattern words fill 1 to p, a name of t tokens fills p+1 to p+t,
    // and ON sits at p+t+1.
    modParser::ObjectKeywordPatterns withTable(p + t + 1, patterns.Alternatives());
    for (int a = 1; a <= patterns.Alternatives(); ++a) {
        for (int k = 1; k <= p; ++k)
            withTable.setWord(k, a, patterns.word(k, a));
        for (int k = 0; k < t; ++k)
            withTable.setWord(p + 1 + k, a, nameTokens.text(k).toString());
        withTable.setWord(p + t + 1, a, QStringLiteral("ON"));
    }
    return modParser::FindObjectName(withTable, triggerText);
}

QString TAVROSQL::QuoteName(const QString& name)
{
    // Written once into its final size: each "]" doubled.
    const qsizetype closers = name.count(u']');
    // The length is the name's length, plus one for each "]", plus two brackets: a]b has one
    // closer and gives [a]]b], six characters.
    QString quoted(name.size() + closers + 2, Qt::Uninitialized);
    QChar* out = quoted.data();
    *out++ = u'[';
    if (closers == 0) {
        // With no closer to double, the name is copied in one block.
        out = std::copy(name.cbegin(), name.cend(), out);
    } else {
        for (const QChar c : name) {
            *out++ = c;
            if (c == u']')
                *out++ = c;
        }
    }
    *out = u']';
    return quoted;
}
