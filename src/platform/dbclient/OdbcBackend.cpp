/*
 * Connects to a database through the ODBC driver manager and turns what the driver reports into
 * the client's results and errors. open builds the connect text with driverConnectString, which
 * may replace the "SQL Server" driver with FreeTDS using a DriverCatalog read from the driver
 * manager and the FreeTDS configuration files, then hands both handles to an OdbcSession.
 * executeBatch walks every result of a batch with SQLMoreResults and collects rows, row counts and
 * messages in the order they come. Diagnostics pass through readDiagnostics and mapDiagnostic, and
 * a connection-class SQLSTATE is thrown as Error instead of being stored. cancel may come from
 * another thread and reaches the running statement through a mutex-guarded handle.
 */
#include "platform/dbclient/OdbcBackend.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <atomic>
#include <limits>
#include <mutex>

namespace dbclient::odbc {

namespace {

// The source named by every connection Error raised in this file.
const QString kOleDbSource = QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");
const QString kDriverPrefix = QStringLiteral("[Microsoft][ODBC SQL Server Driver]");
// Unlike the driver prefix, this one ends in a space and is put before trimmed text.
const QString kDriverManagerPrefix = QStringLiteral("[Microsoft][ODBC Driver Manager] ");

// Driver-specific diagnostic fields of TDS drivers (FreeTDS answers them too):
// the server's message state, severity and line inside the batch.
constexpr SQLSMALLINT kDiagMsgState = -1150;
constexpr SQLSMALLINT kDiagSeverity = -1151;
constexpr SQLSMALLINT kDiagLine = -1154;

// Narrow ODBC texts are read as UTF-8; a length of -1 means the text ends at its NUL.
QString fromOdbc(const SQLCHAR* text, qsizetype length = -1)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), length);
}

// Only the file name is checked, so any directory and any suffix after "libtdsodbc" match.
bool isFreeTdsLibrary(const QString& library)
{
    return QFileInfo(library).fileName().startsWith(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
}

// Returns section names in file order, without "global" and without names already seen in any
// case; a file that cannot be opened gives an empty list.
QStringList readFreeTdsSections(const QString& path)
{
    QStringList names;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    QTextStream in(&f);
    // Matches a bracketed name at the start of a line, after optional whitespace; whatever follows
    // the "]" is ignored.
    static const QRegularExpression section(QStringLiteral("^\\s*\\[([^\\]]+)\\]"));
    while (!in.atEnd()) {
        const auto m = section.match(in.readLine());
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1).trimmed();
        if (name.compare(QLatin1String("global"), Qt::CaseInsensitive) != 0 && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

// Server values of the system's strings: "host", "host\instance", "host,port",
// "tcp:host,port", "(local)" and "." for this machine.
struct ServerAddress {
    QString host; // with "\instance" when given
    QString port;
};

// Example: "tcp:.\SQLEXPRESS,1433" loses "tcp:", splits at the last comma into port "1433", and
// "." becomes "localhost", giving host "localhost\SQLEXPRESS".
ServerAddress splitServer(QString server)
{
    server = server.trimmed();
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        server = server.mid(4);
    ServerAddress a;
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma >= 0) {
        a.port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    const qsizetype slash = server.indexOf(u'\\');
    QString machine = slash < 0 ? server : server.left(slash);
    const QString instance = slash < 0 ? QString() : server.mid(slash);
    // Only the machine part is replaced; an instance name is kept as written.
    if (machine == QLatin1String(".") || machine.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        machine = QStringLiteral("localhost");
    a.host = machine + instance;
    return a;
}

} // namespace

// ---------------------------------------------------------------------------
// Driver catalogue and connection string

bool DriverCatalog::hasDriver(const QString& name) const
{
    for (const Driver& d : drivers)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A driver registered under the name FreeTDS wins; otherwise the first whose library file looks
// like libtdsodbc. The registered name is returned, not the library path.
QString DriverCatalog::freeTdsDriverName() const
{
    for (const Driver& d : drivers)
        if (d.name.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0)
            return d.name;
    for (const Driver& d : drivers)
        if (isFreeTdsLibrary(d.library))
            return d.name;
    return {};
}

// When the environment cannot be allocated the driver list stays empty, but the library and
// configuration files are still probed.
DriverCatalog DriverCatalog::system()
{
    DriverCatalog c;
    SQLHENV env = SQL_NULL_HENV;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        // The ODBC version must be set on the environment before it is used for SQLDrivers.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        std::array<SQLCHAR, 256> name{};
        std::array<SQLCHAR, 4096> attrs{};
        SQLSMALLINT nameLen = 0;
        SQLSMALLINT attrLen = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // SQLDrivers ends the loop with SQL_NO_DATA after the last driver; a truncated name or
        // attribute list still succeeds and is kept.
        while (SQL_SUCCEEDED(SQLDrivers(env, direction, name.data(), SQLSMALLINT(name.size()), &nameLen, attrs.data(),
                                        SQLSMALLINT(attrs.size()), &attrLen))) {
            direction = SQL_FETCH_NEXT;
            Driver d;
            d.name = fromOdbc(name.data());
            // The attribute list is "key=value" pairs ended by NUL (some
            // managers use ";"); only "Driver" matters here.
            const QByteArray raw(reinterpret_cast<const char*>(attrs.data()),
                                 std::min<qsizetype>(attrLen, qsizetype(attrs.size())));
            // Turning ";" into NUL lets both separators split alike; pieces without "=" are
            // skipped, and a later "Driver" entry overwrites an earlier one.
            for (const QByteArray& pair : QByteArray(raw).replace(';', '\0').split('\0')) {
                const qsizetype eq = pair.indexOf('=');
                if (eq > 0 && pair.left(eq).trimmed().compare("Driver", Qt::CaseInsensitive) == 0)
                    d.library = QString::fromUtf8(pair.mid(eq + 1)).trimmed();
            }
            c.drivers.push_back(d);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // The first of these paths that exists is taken.
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/odbc/libtdsodbc.so",
                          "/usr/local/lib/libtdsodbc.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(p))) {
            c.freeTdsLibrary = QString::fromLatin1(p);
            break;
        }
    }
    QStringList confFiles;
    // The file named by FREETDSCONF is read first, then the user's, then the system's; a section
    // already found in an earlier file is not added again.
    if (!qEnvironmentVariableIsEmpty("FREETDSCONF"))
        confFiles << qEnvironmentVariable("FREETDSCONF");
    confFiles << QDir::homePath() + QStringLiteral("/.freetds.conf") << QStringLiteral("/etc/freetds/freetds.conf");
    for (const QString& f : confFiles)
        for (const QString& s : readFreeTdsSections(f))
            if (!c.freeTdsServers.contains(s, Qt::CaseInsensitive))
                c.freeTdsServers.append(s);
    return c;
}

QString driverConnectString(const ConnectionString& cs, const DriverCatalog& catalog)
{
    const QString driver = cs.driver();
    // Any other driver, or a registered "SQL Server", gets the string back unchanged apart from
    // re-serialisation.
    if (driver.compare(kSqlServerDriver, Qt::CaseInsensitive) != 0 || catalog.hasDriver(kSqlServerDriver))
        return cs.toString();

    QString freeTds = catalog.freeTdsDriverName();
    if (freeTds.isEmpty())
        freeTds = catalog.freeTdsLibrary;
    if (freeTds.isEmpty())
        return cs.toString(); // the driver manager reports the missing driver

    // FreeTDS reads a host in "Server" (with "\instance") and the port apart;
    // a name of its own configuration file goes in "Servername".
    ConnectionString out;
    out.set(QStringLiteral("Driver"), freeTds);
    const ServerAddress address = splitServer(cs.server());
    // A server without a port that equals a freetds.conf section goes into Servername as written;
    // "host,1433" instead gives Server=host and Port=1433. The comparison uses the raw server
    // text, so a "tcp:" form never matches a section.
    if (address.port.isEmpty() && catalog.freeTdsServers.contains(cs.server().trimmed(), Qt::CaseInsensitive)) {
        out.set(QStringLiteral("Servername"), cs.server().trimmed());
    } else {
        out.set(QStringLiteral("Server"), address.host);
        if (!address.port.isEmpty())
            out.set(QStringLiteral("Port"), address.port);
    }
    if (cs.has(QStringLiteral("Database")))
        out.set(QStringLiteral("Database"), cs.database());
    // A trusted connection sends no credentials; otherwise UID and PWD are always written, even
    // when empty.
    if (cs.trusted()) {
        out.set(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else {
        out.set(QStringLiteral("UID"), cs.uid());
        out.set(QStringLiteral("PWD"), cs.pwd());
    }
    // These keys were already translated above. Any other key is copied unless out holds it
    // already, so a Port from the original string is dropped when the server text gave one.
    static const QStringList mapped = {QStringLiteral("Driver"), QStringLiteral("Server"), QStringLiteral("Database"),
                                       QStringLiteral("Uid"), QStringLiteral("Pwd"), QStringLiteral("Trusted_Connection")};
    for (const auto& [key, value] : cs.pairs())
        if (!mapped.contains(key, Qt::CaseInsensitive) && !out.has(key))
            out.set(key, value);
    // Texts travel as UTF-8 through the narrow calls.
    if (!out.has(QStringLiteral("ClientCharset")))
        out.set(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    return out.toString();
}

// ---------------------------------------------------------------------------
// Messages

bool isConnectionFailure(const QString& sqlState)
{
    // SQLSTATE class 08 is a connection exception and 28000 an invalid authorization.
    return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("28000");
}

MappedMessage mapDiagnostic(const Diagnostic& d)
{
    // Split off the leading "[...]" tags of the driver manager and the drivers;
    // a bracket the server itself wrote is not one of them.
    static const QStringList vendorTags = {
        QStringLiteral("unixODBC"),       QStringLiteral("Driver Manager"), QStringLiteral("FreeTDS"),
        QStringLiteral("SQL Server"),     QStringLiteral("Microsoft"),      QStringLiteral("ODBC SQL Server Driver"),
        QStringLiteral("ODBC Driver Manager"), QStringLiteral("SQLite"),    QStringLiteral("SQLite3"),
    };
    QStringList tags;
    QString text = d.text;
    // Tags are stripped only while each is a known vendor name: "[FreeTDS][SQL Server]Invalid
    // object name 'x'." leaves tags FreeTDS and SQL Server and the bare text, while a server text
    // starting "[x]" stops at the first bracket.
    while (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            break;
        const QString tag = text.mid(1, close - 1);
        if (!vendorTags.contains(tag, Qt::CaseInsensitive))
            break;
        tags << tag;
        text = text.mid(close + 1);
    }

    // SQLSTATE class IM belongs to the driver manager itself.
    const bool driverManager = tags.contains(QStringLiteral("Driver Manager"), Qt::CaseInsensitive)
                               || d.sqlState.startsWith(QLatin1String("IM"));
    // FreeTDS tags its own library's messages "[SQL Server]" too; they carry
    // its message numbers 20000-20999 or a link SQLSTATE.
    const bool freeTdsLibrary = tags.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive) && d.native >= 20000
                                && d.native < 21000;
    // An HY state with no native number is the driver's own error, with no server message behind
    // it.
    const bool driverOnly = d.native == 0 && d.sqlState.startsWith(QLatin1String("HY"));
    MappedMessage m;
    if (driverManager) {
        m.fromServer = false;
        m.text = kDriverManagerPrefix + text.trimmed();
    } else if (freeTdsLibrary || isConnectionFailure(d.sqlState) || driverOnly) {
        m.fromServer = false;
        m.text = kDriverPrefix + text;
    } else {
        // Server messages keep fromServer true and the bare text; describe adds the server prefix
        // later.
        m.text = text;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Session

namespace {

// The defaults stand whenever the driver does not supply the field.
struct Record {
    Diagnostic diag;
    int severity = -1; // -1: the driver does not tell
    int state = 1;
    int line = 0;
};

std::vector<Record> readDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<Record> out;
    // Records are numbered from 1; the loop ends at the first failing call, which is SQL_NO_DATA
    // after the last record.
    for (SQLSMALLINT i = 1;; ++i) {
        std::array<SQLCHAR, 6> state{};
        SQLINTEGER native = 0;
        std::vector<SQLCHAR> text(1024);
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, i, state.data(), &native, text.data(), SQLSMALLINT(text.size()), &len);
        // On truncation len holds the full length, so the buffer grows to len + 1 and the same
        // record is read again.
        if (rc == SQL_SUCCESS_WITH_INFO && len >= SQLSMALLINT(text.size())) {
            text.resize(std::size_t(len) + 1);
            rc = SQLGetDiagRec(type, handle, i, state.data(), &native, text.data(), SQLSMALLINT(text.size()), &len);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        Record r;
        r.diag.sqlState = fromOdbc(state.data());
        r.diag.native = native;
        // The min keeps the length inside the buffer even if the second read was cut short as
        // well.
        r.diag.text = fromOdbc(text.data(), std::min<qsizetype>(len, qsizetype(text.size()) - 1));
        // The driver manager answers fields a driver does not know with
        // success and leaves the value alone, hence the marker.
        const auto field = [&](SQLSMALLINT id, int& target) {
            constexpr SQLINTEGER unset = std::numeric_limits<SQLINTEGER>::min();
            SQLINTEGER v = unset;
            if (SQL_SUCCEEDED(SQLGetDiagField(type, handle, i, id, &v, SQL_IS_INTEGER, nullptr)) && v != unset)
                target = int(v);
        };
        field(kDiagSeverity, r.severity);
        field(kDiagMsgState, r.state);
        field(kDiagLine, r.line);
        out.push_back(r);
    }
    return out;
}

ServerMessage toMessage(const Record& r)
{
    ServerMessage m;
    const MappedMessage mapped = mapDiagnostic(r.diag);
    m.number = r.diag.native;
    m.sqlState = r.diag.sqlState;
    m.text = mapped.text;
    m.fromServer = mapped.fromServer;
    // Without the driver's severity, warnings (class 01) are informational.
    m.severity = r.severity >= 0 ? r.severity : (r.diag.sqlState.startsWith(QLatin1String("01")) ? 0 : 16);
    m.state = r.state;
    m.line = r.line > 0 ? r.line : 1;
    return m;
}

// The description of an error: the server's prefix for the server's messages.
QString describe(const MappedMessage& m)
{
    return m.fromServer ? kServerPrefix + m.text : m.text;
}

// The first error of a failed log-in, in the system's form. A driver manager
// may report a failed load as a mere warning; it is the error then.
Error connectionError(const std::vector<Record>& records)
{
    // The first record that is not a warning is chosen; if all are warnings, the first one; with
    // no records at all, a generic 08001 error.
    const Record* chosen = records.empty() ? nullptr : &records.front();
    for (const Record& r : records)
        if (!r.diag.sqlState.startsWith(QLatin1String("01"))) {
            chosen = &r;
            break;
        }
    if (!chosen)
        return Error(kConnectionError, kOleDbSource, kDriverPrefix + QStringLiteral("Unable to connect to the server."),
                     QStringLiteral("08001"));
    return Error(kConnectionError, kOleDbSource, describe(mapDiagnostic(chosen->diag)), chosen->diag.sqlState,
                 chosen->diag.native);
}

// Reads one column of the current row; a failed read or NULL gives an invalid QVariant.
QVariant readValue(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT sqlType)
{
    SQLLEN ind = 0;
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT: {
        SQLBIGINT v = 0;
        // All integer types are fetched as 64-bit and narrowed to int unless the column is BIGINT.
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_SBIGINT, &v, sizeof v, &ind)) || ind == SQL_NULL_DATA)
            return {};
        if (sqlType == SQL_BIGINT)
            return QVariant(qlonglong(v));
        return QVariant(int(v));
    }
    case SQL_BIT: {
        unsigned char v = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_BIT, &v, sizeof v, &ind)) || ind == SQL_NULL_DATA)
            return {};
        return QVariant(v != 0);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_DOUBLE, &v, sizeof v, &ind)) || ind == SQL_NULL_DATA)
            return {};
        return QVariant(v);
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIME: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind)) || ind == SQL_NULL_DATA)
            return {};
        const QDate date(ts.year, ts.month, ts.day);
        // ODBC gives the fraction in billionths of a second; dividing by 1000000 gives
        // milliseconds, so 123456789 becomes 123.
        const QTime time(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000));
        // Date and time columns are fetched as a full timestamp and cut down to the part the type
        // holds.
        if (sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE)
            return QVariant(date);
        if (sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME)
            return QVariant(time);
        // Zone-less, as the embedded server gives it: no local time gap can move it.
        return QVariant(QDateTime(date, time, Qt::UTC));
    }
    default:
        break;
    }

    // Text and binary data arrive in pieces of any length.
    const bool binary = sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
    const SQLSMALLINT cType = binary ? SQL_C_BINARY : SQL_C_CHAR;
    // For SQL_C_CHAR the driver ends each piece with a NUL, leaving room for one byte less of
    // data; binary pieces have no terminator.
    const SQLLEN terminator = binary ? 0 : 1;
    QByteArray bytes;
    std::array<char, 8192> buf{};
    for (;;) {
        const SQLRETURN rc = SQLGetData(stmt, col, cType, buf.data(), SQLLEN(buf.size()), &ind);
        // SQL_NO_DATA comes once all pieces have been read.
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return {};
        if (ind == SQL_NULL_DATA)
            return {};
        const SQLLEN room = SQLLEN(buf.size()) - terminator;
        // ind gives the length still remaining, so a value larger than the room, or unknown, means
        // a full piece came back. A 10000-byte text gives 8191 bytes with SQL_SUCCESS_WITH_INFO,
        // then 1809 with SQL_SUCCESS, which ends the loop.
        const SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
        bytes.append(buf.data(), got);
        if (rc == SQL_SUCCESS)
            break;
    }
    if (binary)
        return QVariant(bytes);
    // Decoded as UTF-8, the ClientCharset set for FreeTDS.
    return QVariant(QString::fromUtf8(bytes));
}

// Owns one statement handle and frees it once on destruction; a failed allocation leaves the null
// handle, which callers check through get.
class StatementHandle {
public:
    explicit StatementHandle(SQLHDBC dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt)))
            m_stmt = SQL_NULL_HSTMT;
    }
    ~StatementHandle()
    {
        if (m_stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    SQLHSTMT get() const { return m_stmt; }

private:
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// Owns the environment and connection handles given by open and frees both in close, which the
// destructor also calls.
class OdbcSession : public Session {
public:
    OdbcSession(SQLHENV env, SQLHDBC dbc) : m_env(env), m_dbc(dbc) {}
    ~OdbcSession() override { close(); }

    BatchResult executeBatch(const QString& sql) override
    {
        // Throws on a closed session; an empty or blank batch returns an empty result without
        // allocating a statement.
        requireOpen();
        BatchResult result;
        if (sql.trimmed().isEmpty())
            return result;
        StatementHandle stmt(m_dbc);
        if (stmt.get() == SQL_NULL_HSTMT)
            throw connectionError(readDiagnostics(SQL_HANDLE_DBC, m_dbc));
        // cancel() reaches the statement while it runs.
        struct Running {
            OdbcSession& s;
            Running(OdbcSession& session, SQLHSTMT h) : s(session)
            {
                const std::lock_guard<std::mutex> lock(s.m_cancelMutex);
                s.m_running = h;
                s.m_cancelled = false;
            }
            ~Running()
            {
                const std::lock_guard<std::mutex> lock(s.m_cancelMutex);
                s.m_running = SQL_NULL_HSTMT;
            }
        } running(*this, stmt.get());

        QByteArray text = sql.toUtf8();
        SQLRETURN rc = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
        // Each pass handles one result of the batch: its messages, then its rows or row count,
        // then moves on with SQLMoreResults.
        for (;;) {
            if (rc == SQL_INVALID_HANDLE)
                break;
            const bool failed = rc == SQL_ERROR;
            // The count before reading shows whether a failed step brought any message.
            const std::size_t before = result.items.size();
            if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR || rc == SQL_NO_DATA)
                addMessages(result, SQL_HANDLE_STMT, stmt.get());
            if (failed && (result.items.size() == before || m_cancelled))
                break; // an error that says nothing, or a cancel (HY008): nothing more can be read
            // A failure that brought messages reads nothing here and still goes on to
            // SQLMoreResults, so later statements of the batch are reported.
            if (SQL_SUCCEEDED(rc))
                readResult(result, stmt.get());
            else if (rc == SQL_NO_DATA)
                addRowCount(result, stmt.get()); // a change that touched no row
            rc = SQLMoreResults(stmt.get());
            // The end of the batch can still carry diagnostics, so they are read before leaving.
            if (rc == SQL_NO_DATA) {
                addMessages(result, SQL_HANDLE_STMT, stmt.get());
                break;
            }
        }
        return result;
    }

    // May be called from any thread; does nothing when no batch runs, and sets m_cancelled before
    // SQLCancel so the loop sees it when the failed call returns.
    void cancel() override
    {
        const std::lock_guard<std::mutex> lock(m_cancelMutex);
        if (m_running == SQL_NULL_HSTMT)
            return;
        m_cancelled = true;
        SQLCancel(m_running);
    }

    // Parse-only is a setting of the session, switched on by a batch of its
    // own: the user's text is sent unchanged and never joined to it.
    BatchResult parseOnly(const QString& sql) override
    {
        // If switching on fails, that result is returned and the user's text is never sent.
        BatchResult on = executeBatch(QStringLiteral("SET PARSEONLY ON"));
        if (on.hasError())
            return on;
        BatchResult result;
        try {
            result = executeBatch(sql);
        } catch (...) {
            // The setting is switched off even when the batch throws, then the exception goes on
            // to the caller.
            resetParseOnly();
            throw;
        }
        resetParseOnly();
        return result;
    }

    QString currentDatabase() const override
    {
        // Returns "" for a closed session or when the attribute cannot be read.
        if (m_dbc == SQL_NULL_HDBC)
            return {};
        std::array<SQLCHAR, 512> name{};
        SQLINTEGER len = 0;
        if (!SQL_SUCCEEDED(SQLGetConnectAttr(m_dbc, SQL_ATTR_CURRENT_CATALOG, name.data(), SQLINTEGER(name.size()), &len)))
            return {};
        return fromOdbc(name.data());
    }

    // Can be called more than once: each handle is set to null after it is freed, the connection
    // before the environment it was allocated from.
    void close() override
    {
        if (m_dbc != SQL_NULL_HDBC) {
            SQLDisconnect(m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = SQL_NULL_HDBC;
        }
        if (m_env != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = SQL_NULL_HENV;
        }
    }

private:
    void requireOpen() const
    {
        if (m_dbc == SQL_NULL_HDBC)
            throw Error(kConnectionError, kOleDbSource, kDriverPrefix + QStringLiteral("Connection is closed."),
                        QStringLiteral("08003"));
    }

    // Only Error is swallowed; any other exception leaves this method.
    void resetParseOnly()
    {
        try {
            executeBatch(QStringLiteral("SET PARSEONLY OFF"));
        } catch (const Error&) {
            // The link is gone; the caller sees that on its next call.
        }
    }

    static void addMessages(BatchResult& result, SQLSMALLINT type, SQLHANDLE handle)
    {
        // Records before a connection failure are already in result, but the throw ends the batch
        // and result with it.
        for (const Record& r : readDiagnostics(type, handle)) {
            // A lost link ends the batch for good; it is no message of a statement.
            if (isConnectionFailure(r.diag.sqlState)) {
                throw Error(kConnectionError, kOleDbSource, describe(mapDiagnostic(r.diag)), r.diag.sqlState,
                            r.diag.native);
            }
            ResultItem item;
            item.kind = ResultItem::Kind::Message;
            item.message = toMessage(r);
            result.items.push_back(std::move(item));
        }
    }

    static void addRowCount(BatchResult& result, SQLHSTMT stmt)
    {
        SQLLEN count = -1;
        // A count of -1, meaning the driver does not know it, adds no item.
        if (SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count >= 0) {
            ResultItem item;
            item.kind = ResultItem::Kind::RowCount;
            item.count = count;
            result.items.push_back(std::move(item));
        }
    }

    static void readResult(BatchResult& result, SQLHSTMT stmt)
    {
        SQLSMALLINT columnCount = 0;
        // A step without columns, or one whose column count cannot be read, is a change and
        // reports its row count.
        if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columnCount)) || columnCount <= 0) {
            addRowCount(result, stmt);
            return;
        }
        std::vector<Column> columns;
        std::vector<SQLSMALLINT> types;
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columnCount); ++i) {
            std::array<SQLCHAR, 512> name{};
            SQLSMALLINT nameLen = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            // Return codes are not checked here; a failed call leaves the zeroed name and type 0.
            SQLDescribeCol(stmt, i, name.data(), SQLSMALLINT(name.size()), &nameLen, &type, &size, &digits, &nullable);
            std::array<SQLCHAR, 128> typeName{};
            SQLSMALLINT typeLen = 0;
            SQLColAttribute(stmt, i, SQL_DESC_TYPE_NAME, typeName.data(), SQLSMALLINT(typeName.size()), &typeLen,
                            nullptr);
            columns.push_back({fromOdbc(name.data()), fromOdbc(typeName.data())});
            types.push_back(type);
        }
        std::vector<QVariantList> rows;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            // A warning puts its messages ahead of the rows item, which is added only after the
            // last row; an error ends the set with the rows read so far followed by its messages.
            if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) {
                // Keep the rows read so far; the message follows them.
                ResultItem rowsItem;
                rowsItem.kind = ResultItem::Kind::Rows;
                // The messages are read into their own result so that on an error they can go
                // after the rows.
                BatchResult messages;
                addMessages(messages, SQL_HANDLE_STMT, stmt);
                if (rc == SQL_ERROR) {
                    rowsItem.rows = Recordset(std::move(columns), std::move(rows));
                    result.items.push_back(std::move(rowsItem));
                    for (auto& m : messages.items)
                        result.items.push_back(std::move(m));
                    return;
                }
                for (auto& m : messages.items)
                    result.items.push_back(std::move(m));
            }
            QVariantList row;
            row.reserve(columnCount);
            for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columnCount); ++i)
                row.append(readValue(stmt, i, types[i - 1]));
            rows.push_back(std::move(row));
        }
        ResultItem item;
        item.kind = ResultItem::Kind::Rows;
        item.rows = Recordset(std::move(columns), std::move(rows));
        result.items.push_back(std::move(item));
    }

    SQLHENV m_env;
    SQLHDBC m_dbc;
    // Guards m_running, which cancel reads from another thread while executeBatch sets and clears
    // it.
    std::mutex m_cancelMutex;
    SQLHSTMT m_running = SQL_NULL_HSTMT; // the statement executeBatch runs
    std::atomic<bool> m_cancelled{false};
};

} // namespace

std::unique_ptr<Session> OdbcSessionFactory::open(const ConnectionString& cs)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // A failure here has no handle to read diagnostics from, so a fixed message is thrown.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw Error(kConnectionError, kOleDbSource,
                    kDriverManagerPrefix + QStringLiteral("The ODBC driver manager could not be started."));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // Diagnostics belong to the handle, so they are read before it is freed.
        const auto records = readDiagnostics(SQL_HANDLE_ENV, env);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw connectionError(records);
    }
    // A trace file would record the connection string with its password.
    SQLSetConnectAttr(dbc, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF), 0);

    // Only the system's own driver name may need a stand-in.
    const bool sqlServer = cs.driver().compare(kSqlServerDriver, Qt::CaseInsensitive) == 0;
    // The catalog is read from the machine only for the "SQL Server" driver; other drivers get an
    // empty one and driverConnectString returns their string unchanged.
    QByteArray text = driverConnectString(cs, sqlServer ? DriverCatalog::system() : DriverCatalog{}).toUtf8();
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          SQLSMALLINT(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Zeroes the UTF-8 copy, which holds the password, once the driver manager is done with it.
    text.fill('\0');
    if (!SQL_SUCCEEDED(rc)) {
        const auto records = readDiagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw connectionError(records);
    }
    // The session takes both handles and frees them in close.
    return std::make_unique<OdbcSession>(env, dbc);
}

} // namespace dbclient::odbc
