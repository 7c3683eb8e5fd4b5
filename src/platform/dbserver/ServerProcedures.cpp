// The system procedures that report the server's databases, their files and its settings:
// sp_helpdb, sp_helpfile, sp_configure, sp_who, sp_lock. sp_dboption is with the databases (Databases.cpp).

#include "platform/dbserver/Builtins.h"
#include "platform/dbserver/Databases.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace dbserver {

namespace {

// A size in megabytes as the reports write it: "      1.50 MB".
QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 10, 'f', 2);
}

// A date as CONVERT(nvarchar(11), date) writes it: "Jan  5 2006".
QString shortDate(const QDateTime& d)
{
    return QLocale::c().toString(d.date(), QStringLiteral("MMM")) + u' '
           + QString::number(d.date().day()).rightJustified(2, u' ') + u' ' + QString::number(d.date().year());
}

bool optionOn(const char* name, qint64 status, qint64 status2)
{
    for (const DatabaseOption& o : databaseOptions())
        if (qstrcmp(o.name, name) == 0)
            return ((o.second ? status2 : status) & o.bit) != 0;
    return false;
}

std::vector<dbclient::Column> fileColumns()
{
    return {{QStringLiteral("name"), QStringLiteral("nchar")},       {QStringLiteral("fileid"), QStringLiteral("smallint")},
            {QStringLiteral("filename"), QStringLiteral("nchar")},   {QStringLiteral("filegroup"), QStringLiteral("nvarchar")},
            {QStringLiteral("size"), QStringLiteral("nvarchar")},    {QStringLiteral("maxsize"), QStringLiteral("nvarchar")},
            {QStringLiteral("growth"), QStringLiteral("nvarchar")},  {QStringLiteral("usage"), QStringLiteral("varchar")}};
}

// A database's files: its SQLite file holds the data, the file's write-ahead log stands for its log.
std::vector<QVariantList> fileRows(sqlite::Database& db, const QString& folder, const QString& database)
{
    const QVariant real = db.scalar(QStringLiteral("SELECT name FROM main.sysdatabases WHERE name = ?"), database);
    const QString path = real.isNull() ? QString() :
        QDir(folder).filePath(db.scalar(QStringLiteral("SELECT filename FROM main.sysdatabases WHERE name = ?"), database)
                                  .toString());
    auto row = [&](const QString& name, int id, const QString& file, const QVariant& group, const char* usage) {
        return QVariantList{name, qint64(id), file, group, QString::number(QFileInfo(file).size() / 1024) + QStringLiteral(" KB"),
                            QStringLiteral("Unlimited"), QStringLiteral("10%"), QLatin1String(usage)};
    };
    // tempdb, model and msdb have no file of their own here: their names alone.
    const QString name = real.isNull() ? database : real.toString();
    return {row(name, 1, path, QStringLiteral("PRIMARY"), "data only"),
            row(name + QStringLiteral("_log"), 2, path + QStringLiteral("-wal"), QVariant(), "log only")};
}

} // namespace

// sp_helpdb [database]: each database (or the one) with its size, owner and settings; for one, its files.
void EngineSession::spHelpdb(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QVariant only = procArgument(s, 0, "@dbname");
    const QString databases = databaseRows(QStringLiteral("main.sysdatabases"));
    if (!only.isNull()
        && m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE name = ?").arg(databases), only).isNull())
        throw SqlError(15010, 16, s.line, QStringLiteral("Database '%1' does not exist.").arg(only.toString()), false,
                       1);
    sqlite::Statement st(m_db, QStringLiteral("SELECT d.name, d.filename, l.name, d.dbid, d.crdate, d.status, "
                                              "d.status2, d.cmptlevel FROM %1 d LEFT JOIN "
                                              "main.syslogins l ON l.sid = d.sid ORDER BY d.name")
                                   .arg(databases));
    std::vector<QVariantList> data;
    QString file;
    while (st.step()) {
        if (!only.isNull() && compareText(st.text(0), only.toString()) != 0)
            continue;
        file = st.text(1);
        const qint64 status = st.int64(5);
        const qint64 status2 = st.int64(6);
        QStringList settings = {
            QStringLiteral("Status=") + (optionOn("offline", status, status2) ? QStringLiteral("OFFLINE") : QStringLiteral("ONLINE")),
            QStringLiteral("Updateability=") + (optionOn("read only", status, status2) ? QStringLiteral("READ_ONLY") : QStringLiteral("READ_WRITE")),
            QStringLiteral("UserAccess=")
                + (optionOn("single user", status, status2)    ? QStringLiteral("SINGLE_USER")
                   : optionOn("dbo use only", status, status2) ? QStringLiteral("RESTRICTED_USER")
                                                               : QStringLiteral("MULTI_USER")),
            QStringLiteral("Recovery=")
                + (optionOn("trunc. log on chkpt.", status, status2)     ? QStringLiteral("SIMPLE")
                   : optionOn("select into/bulkcopy", status, status2) ? QStringLiteral("BULK_LOGGED")
                                                                       : QStringLiteral("FULL")),
            QStringLiteral("Version=539"),
            // As DATABASEPROPERTYEX gives them: every database has the server's collation.
            QStringLiteral("Collation=") + databaseProperty(st.int32(3), QStringLiteral("Collation"), true).toString(),
            QStringLiteral("SQLSortOrder=") + databaseProperty(st.int32(3), QStringLiteral("SQLSortOrder"), true).toString()};
        if (optionOn("auto create statistics", status, status2))
            settings << QStringLiteral("IsAutoCreateStatistics");
        if (optionOn("auto update statistics", status, status2))
            settings << QStringLiteral("IsAutoUpdateStatistics");
        const QFileInfo info(QDir(m_folder).filePath(file));
        data.push_back({st.text(0), megabytes(info.size()), st.value(2), qint64(st.int32(3)),
                        shortDate(parseStoredDateTime(st.text(4))), settings.join(QStringLiteral(", ")),
                        qint64(st.int32(7))});
    }
    rows(out,
         {{QStringLiteral("name"), QStringLiteral("nvarchar")}, {QStringLiteral("db_size"), QStringLiteral("nvarchar")},
          {QStringLiteral("owner"), QStringLiteral("nvarchar")}, {QStringLiteral("dbid"), QStringLiteral("smallint")},
          {QStringLiteral("created"), QStringLiteral("nvarchar")}, {QStringLiteral("status"), QStringLiteral("nvarchar")},
          {QStringLiteral("compatibility_level"), QStringLiteral("tinyint")}},
         std::move(data));
    if (!only.isNull())
        rows(out, fileColumns(), fileRows(m_db, m_folder, only.toString()));
}

// sp_helpfile [file]: the files of the current database, or the one named.
void EngineSession::spHelpfile(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QVariant named = procArgument(s, 0, "@filename");
    std::vector<QVariantList> data = fileRows(m_db, m_folder, catalog().name());
    if (!named.isNull())
        data.erase(std::remove_if(data.begin(), data.end(),
                                  [&](const QVariantList& r) { return compareText(r[0].toString(), named.toString()) != 0; }),
                   data.end());
    rows(out, fileColumns(), std::move(data));
}

namespace {

struct ConfigOption {
    const char* name;
    qint64 minimum, maximum, value;
    int config;          // its number in sysconfigures
    const char* comment; // its description there
    int status;          // 1 dynamic, 0 taken at restart
};

// The options sp_configure lists without 'show advanced options', at the values this server works by.
const ConfigOption kConfigOptions[] = {
    {"allow updates", 0, 1, 0, 102, "Allow updates to system tables", 1},
    {"default language", 0, 9999, 0, 124, "default language", 1},
    {"max text repl size (B)", 0, 2147483647, 65536, 1536, "Maximum size of a text field in replication.", 1},
    {"nested triggers", 0, 1, 1, 115, "Allow triggers to be invoked within triggers", 1},
    {"remote access", 0, 1, 1, 117, "Allow remote access", 0},
    {"remote login timeout (s)", 0, 2147483647, 20, 1519, "remote login timeout", 1},
    {"remote proc trans", 0, 1, 0, 542, "Create DTC transaction for remote procedures", 1},
    {"remote query timeout (s)", 0, 2147483647, 600, 1541, "remote query timeout", 1},
    {"show advanced options", 0, 1, 0, 518, "show advanced options", 1},
    {"user options", 0, 32767, 0, 1534, "user options", 1},
};

} // namespace

std::vector<ConfigurationRow> configurationRows()
{
    std::vector<ConfigurationRow> out;
    for (const ConfigOption& o : kConfigOptions)
        out.push_back({o.value, o.config, o.comment, o.status});
    return out;
}

// sp_configure [option [, value]]: the server's settings; any unique part of a name finds its option. A
// value other than the one the server works by is refused: nothing here would change with it.
void EngineSession::spConfigure(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QVariant name = procArgument(s, 0, "@configname");
    const QVariant value = procArgument(s, 1, "@configvalue");
    std::vector<const ConfigOption*> chosen;
    for (const ConfigOption& o : kConfigOptions) {
        const QString n = QString::fromLatin1(o.name);
        if (name.isNull() || compareText(n, name.toString()) == 0) {
            chosen = {&o};
            if (!name.isNull())
                break;
            continue;
        }
        if (n.contains(name.toString(), Qt::CaseInsensitive))
            chosen.push_back(&o);
    }
    if (name.isNull()) {
        chosen.clear();
        for (const ConfigOption& o : kConfigOptions)
            chosen.push_back(&o);
    } else if (chosen.empty()) {
        throw SqlError(15123, 16, s.line,
                       QStringLiteral("The configuration option '%1' does not exist, or it may be an advanced option.")
                           .arg(name.toString()),
                       false, 1);
    } else if (chosen.size() > 1) {
        throw SqlError(15124, 16, s.line,
                       QStringLiteral("The configuration option '%1' is not unique.").arg(name.toString()), false, 1);
    }
    if (!value.isNull()) {
        if (!inServerRole(QStringLiteral("serveradmin")))
            throw noPermission(s.line);
        const ConfigOption& o = *chosen.front();
        if (value.toLongLong() != o.value)
            throw err::unsupported(s.line, QStringLiteral("sp_configure '%1', %2")
                                               .arg(QLatin1String(o.name))
                                               .arg(value.toLongLong()));
        info(out, QStringLiteral("Configuration option '%1' changed from %2 to %2. Run the RECONFIGURE statement to "
                                 "install.")
                      .arg(QLatin1String(o.name))
                      .arg(o.value));
        return;
    }
    std::vector<QVariantList> data;
    for (const ConfigOption* o : chosen)
        data.push_back({QLatin1String(o->name), o->minimum, o->maximum, o->value, o->value});
    rows(out,
         {{QStringLiteral("name"), QStringLiteral("nvarchar")}, {QStringLiteral("minimum"), QStringLiteral("int")},
          {QStringLiteral("maximum"), QStringLiteral("int")}, {QStringLiteral("config_value"), QStringLiteral("int")},
          {QStringLiteral("run_value"), QStringLiteral("int")}},
         std::move(data));
}

// ---- sessions -----------------------------------------------------------------------------

namespace {

struct SessionEntry {
    QString login, database;
    int blocker = 0;
    QString command; // of the statement that waits
    QDateTime loginTime;
    std::chrono::steady_clock::time_point waitSince;
};

std::mutex s_sessionsMutex;
std::map<int, SessionEntry> s_sessions; // by spid; sessions of other processes are not known here

} // namespace

void sessionStarted(int spid, const QString& login, const QString& database)
{
    const std::lock_guard<std::mutex> lock(s_sessionsMutex);
    s_sessions[spid] = {login, database, 0, {}, QDateTime::currentDateTime(), {}};
}

void sessionMoved(int spid, const QString& database)
{
    const std::lock_guard<std::mutex> lock(s_sessionsMutex);
    if (const auto it = s_sessions.find(spid); it != s_sessions.end())
        it->second.database = database;
}

void sessionBlocked(int spid, int blocker, const QString& command)
{
    const std::lock_guard<std::mutex> lock(s_sessionsMutex);
    if (const auto it = s_sessions.find(spid); it != s_sessions.end()) {
        if (it->second.command.isEmpty() && !command.isEmpty())
            it->second.waitSince = std::chrono::steady_clock::now();
        it->second.blocker = blocker;
        it->second.command = command;
    }
}

void sessionEnded(int spid)
{
    const std::lock_guard<std::mutex> lock(s_sessionsMutex);
    s_sessions.erase(spid);
}

// sp_who [login | spid | 'ACTIVE']: the sessions of the server in this process; the one asking runs,
// one waiting for a lock shows its statement, the others wait for a command. blk: the session (of any process) whose lock one waits for.
void EngineSession::spWho(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QVariant who = procArgument(s, 0, "@loginame");
    std::map<int, SessionEntry> sessions;
    {
        const std::lock_guard<std::mutex> lock(s_sessionsMutex);
        sessions = s_sessions;
    }
    bool bySpid = false;
    const int spid = who.isNull() ? 0 : who.toString().trimmed().toInt(&bySpid);
    const bool active = !who.isNull() && compareText(who.toString().trimmed(), QStringLiteral("ACTIVE")) == 0;
    if (!who.isNull() && !bySpid && !active
        && m_db.scalar(QStringLiteral("SELECT 1 FROM main.syslogins WHERE name = ?"), who.toString()).isNull())
        throw SqlError(15007, 16, s.line, QStringLiteral("The login '%1' does not exist.").arg(who.toString()), false,
                       1);
    std::vector<QVariantList> data;
    for (const auto& [id, entry] : sessions) {
        const bool self = id == m_spid;
        if ((bySpid && id != spid) || (active && !self)
            || (!who.isNull() && !bySpid && !active && compareText(entry.login, who.toString()) != 0))
            continue;
        data.push_back({qint64(id), qint64(0), self ? QStringLiteral("runnable") : QStringLiteral("sleeping"),
                        entry.login, QSysInfo::machineHostName(),
                        QStringLiteral("%1").arg(self ? 0 : entry.blocker, -5),
                        self ? catalog().name() : entry.database,
                        self                      ? QStringLiteral("SELECT")
                        : entry.command.isEmpty() ? QStringLiteral("AWAITING COMMAND")
                                                  : entry.command});
    }
    rows(out,
         {{QStringLiteral("spid"), QStringLiteral("smallint")}, {QStringLiteral("ecid"), QStringLiteral("smallint")},
          {QStringLiteral("status"), QStringLiteral("nchar")}, {QStringLiteral("loginame"), QStringLiteral("nchar")},
          {QStringLiteral("hostname"), QStringLiteral("nchar")}, {QStringLiteral("blk"), QStringLiteral("char")},
          {QStringLiteral("dbname"), QStringLiteral("nchar")}, {QStringLiteral("cmd"), QStringLiteral("nchar")}},
         std::move(data));
}

EngineSession::FolderLocks EngineSession::folderLocks()
{
    FolderLocks f;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT dbid, filename FROM main.sysdatabases"));
        while (st.step()) {
            struct stat buf {};
            const QString path = QDir(m_folder).filePath(st.text(1));
            if (::stat(QFile::encodeName(path).constData(), &buf) == 0)
                f.dbids[{quint64(buf.st_dev), quint64(buf.st_ino)}] = st.int64(0);
        }
    }
    f.sessions = m_waits.entries();
    for (LockWaits::Entry& e : f.sessions)
        if (LockWaits::kFirstSpid + e.slot == m_spid)
            e.holds = m_writeLocks;
    return f;
}

std::optional<qint64> EngineSession::FolderLocks::dbid(const FileId& f) const
{
    const auto it = dbids.find({f.dev, f.ino});
    return it == dbids.end() ? std::nullopt : std::optional<qint64>(it->second);
}

int EngineSession::FolderLocks::holder(const FileId& f, int slot) const
{
    for (const LockWaits::Entry& e : sessions)
        if (e.slot != slot && std::find(e.holds.begin(), e.holds.end(), f) != e.holds.end())
            return LockWaits::kFirstSpid + e.slot;
    return 0;
}

// sp_lock [spid1 [, spid2]]: the write locks the sessions of the server folder (of every process) hold
// and wait for, one lock per database file: a database lock (DB), X, granted or waited for.
void EngineSession::spLock(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QVariant first = procArgument(s, 0, "@spid1");
    const QVariant second = procArgument(s, 1, "@spid2");
    std::vector<QVariantList> data;
    for (const QVariantList& lock : lockInfoRows()) {
        const qint64 spid = lock[13].toLongLong();
        if ((!first.isNull() || !second.isNull()) && (first.isNull() || first.toLongLong() != spid)
            && (second.isNull() || second.toLongLong() != spid))
            continue;
        data.push_back({spid, lock[3], qint64(0), qint64(0), QStringLiteral("DB"), QString(), QStringLiteral("X"),
                        lock[9].toInt() == 1 ? QStringLiteral("GRANT") : QStringLiteral("WAIT")});
    }
    rows(out,
         {{QStringLiteral("spid"), QStringLiteral("smallint")}, {QStringLiteral("dbid"), QStringLiteral("smallint")},
          {QStringLiteral("ObjId"), QStringLiteral("int")}, {QStringLiteral("IndId"), QStringLiteral("smallint")},
          {QStringLiteral("Type"), QStringLiteral("nchar")}, {QStringLiteral("Resource"), QStringLiteral("nchar")},
          {QStringLiteral("Mode"), QStringLiteral("nvarchar")}, {QStringLiteral("Status"), QStringLiteral("nvarchar")}},
         std::move(data));
}

// syslockinfo: one database lock (rsc_type 2), X (req_mode 5), per write lock a session of the folder
// holds (req_status 1, granted) or waits for (3, waiting).
std::vector<QVariantList> EngineSession::lockInfoRows()
{
    const FolderLocks f = folderLocks();
    std::vector<QVariantList> out;
    auto add = [&](int spid, const FileId& file, bool granted) {
        const std::optional<qint64> dbid = f.dbid(file);
        if (!dbid)
            return; // not a database file of the folder's
        out.push_back({QString(), QVariant(), QVariant(), *dbid, qint64(0), qint64(0), qint64(2), qint64(0),
                       qint64(5), qint64(granted ? 1 : 3), qint64(1), qint64(0), qint64(0), qint64(spid), qint64(0),
                       qint64(1), qint64(0), QVariant()});
    };
    for (const LockWaits::Entry& e : f.sessions) {
        const int spid = LockWaits::kFirstSpid + e.slot;
        for (const FileId& held : e.holds)
            add(spid, held, true);
        if (e.waiting && spid != m_spid && std::find(e.holds.begin(), e.holds.end(), e.wait) == e.holds.end())
            add(spid, e.wait, false);
    }
    return out;
}

// sysprocesses: the live sessions of the server folder, of every process, with the database each
// last showed in waits.lock. Of this process's sessions the login and login time are known too; of
// another's, what its slot shows: the statement that waits and for how long.
std::vector<QVariantList> EngineSession::processRows()
{
    std::map<int, SessionEntry> local;
    {
        const std::lock_guard<std::mutex> lock(s_sessionsMutex);
        local = s_sessions;
    }
    const FolderLocks f = folderLocks();
    const quint64 pid = quint64(QCoreApplication::applicationPid());
    const QString host = QSysInfo::machineHostName();
    const auto now = std::chrono::steady_clock::now();
    std::vector<QVariantList> out;
    for (const LockWaits::Entry& e : f.sessions) {
        const int spid = LockWaits::kFirstSpid + e.slot;
        const bool self = spid == m_spid;
        const auto here = e.pid == pid ? local.find(spid) : local.end();
        const bool known = here != local.end();
        int blocked = 0;
        qint64 waited = 0;
        QString command = QStringLiteral("AWAITING COMMAND");
        qint64 dbid = e.dbid;
        if (self) {
            command = QStringLiteral("SELECT");
            dbid = catalog().dbid();
        } else if (known) {
            blocked = here->second.blocker;
            if (!here->second.command.isEmpty()) {
                command = here->second.command;
                waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - here->second.waitSince).count();
            }
        } else if (e.waiting && std::find(e.holds.begin(), e.holds.end(), e.wait) == e.holds.end()) {
            blocked = f.holder(e.wait, e.slot);
            if (!e.command.isEmpty())
                command = e.command;
            waited = e.waitMs;
        }
        const bool waits = blocked != 0;
        QString waitResource;
        if (waits && e.waiting) // the database whose lock it waits for
            if (const std::optional<qint64> db = f.dbid(e.wait))
                waitResource = QStringLiteral("DB: %1").arg(*db);
        const QVariant loginTime = known ? QVariant(here->second.loginTime.toString(
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                         : QVariant();
        out.push_back({qint64(spid), qint64(0), qint64(blocked),
                       waits ? QByteArray("\x00\x05", 2) : QByteArray(2, '\0'), waited,
                       waits ? QStringLiteral("LCK_M_X") : QString(),
                       waitResource, dbid,
                       QVariant(), qint64(0), qint64(0), qint64(0), loginTime, QVariant(), qint64(0),
                       qint64(e.holds.empty() ? 0 : 1), self ? QStringLiteral("runnable") : QStringLiteral("sleeping"),
                       QVariant(), host, QString(), QString::number(e.pid), command, QString(), QString(),
                       QString(), QString(), known ? QVariant(here->second.login) : QVariant(QString())});
    }
    return out;
}

} // namespace dbserver
