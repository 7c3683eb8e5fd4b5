/*
 * Runs T-SQL batches for one connection over a SQLite connection to the server folder's master.db,
 * attaching each other database on first use as a schema named d followed by its dbid.
 * executeBatch parses and binds a batch (a long one statement by statement), then execute
 * dispatches each statement by kind, turns SQLite failures into the server's errors through
 * rethrow, and decides per error whether the batch and its transaction go on. Writes go through
 * runAtomically and change, with a savepoint per statement inside a user transaction; identity
 * values wait in session maps and reach their catalogues only when the statement succeeds. INSERT
 * keeps reusable plans keyed by the catalogue's generation, and a trigger's INSERT ... SELECT
 * keeps its translation across firings; SET options and system variables complete the session's
 * state.
 */
#include "platform/dbserver/Session.h"

#include "platform/base/SqlScanner.h"
#include "platform/dbserver/Builtins.h"
#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/CrossCommit.h"
#include "platform/dbserver/Decimal.h"
#include "platform/dbserver/LiteralInserts.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Assignments.h"
#include "platform/dbserver/QuickEval.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/SystemProcedures.h"
#include "platform/dbserver/Translator.h"
#include "platform/dbserver/TreeWalk.h"
#include "platform/sqlite/Threads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstring>
#include <limits>
#include <memory>

#include <sqlite3.h>
#include <sys/stat.h>

#include <sys/stat.h>
#include <unistd.h>

namespace dbserver {

namespace {

// Declared ahead so executeBatch can time parsing; it is defined with the statistics helpers
// further on.
qint64 threadCpu(); // CPU time of the calling thread, ns

// How long setting up or closing a session waits for a lock, whatever SET LOCK_TIMEOUT says: no
// statement of the user's is waiting, and there is no batch to cancel.
constexpr int kOwnWorkWaitMs = 10000;

// The error for a write to a table that may not be written: object id 0 marks a trigger's inserted
// or deleted table and gives 286, and any other system table gives 259.
SqlError systemTableWrite(const TableTarget& target, int line)
{
    if (target.object.id == 0) // a trigger's inserted or deleted
        return SqlError(286, 16, line, QStringLiteral("The logical tables INSERTED and DELETED cannot be updated."),
                        false, 1);
    return SqlError(259, 16, line,
                    QStringLiteral("Ad hoc updates to system catalogs are not enabled. The system administrator must "
                                   "reconfigure SQL Server to allow this."),
                    false, 1);
}

// Why this process may not write the server folder or one of its databases'
// files (with their journals), naming every such file; empty when it may write them all.
QString unwritableServerFile(const QString& folder)
{
    // The folder is checked first; when it cannot be written, no file is examined and the folder
    // alone is named.
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("the folder '%1' is read-only for this user").arg(folder);
    // Database files and their side files (names such as a.db-wal or a.sqlite-shm), hidden ones
    // included, sorted by name so the message lists them in a stable order.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.db"), QStringLiteral("*.db-*"), QStringLiteral("*.sqlite"),
                                    QStringLiteral("*.sqlite-*")},
                                   QDir::Files | QDir::Hidden, QDir::Name);
    QStringList named;
    // Only files this user cannot write are named; when there are none the result is empty and the
    // caller falls back to its general I/O message.
    for (const QFileInfo& f : files) {
        if (f.isWritable())
            continue;
        const QFileDevice::Permissions p = f.permissions();
        // Rebuilds the Unix permission bits from Qt's flags: read and write for the owner with
        // read for group and others gives 0644, printed below as four octal digits, so a read-only
        // file shows 0444.
        const int mode = (p & QFileDevice::ReadOwner ? 0400 : 0) | (p & QFileDevice::WriteOwner ? 0200 : 0)
                         | (p & QFileDevice::ExeOwner ? 0100 : 0) | (p & QFileDevice::ReadGroup ? 040 : 0)
                         | (p & QFileDevice::WriteGroup ? 020 : 0) | (p & QFileDevice::ExeGroup ? 010 : 0)
                         | (p & QFileDevice::ReadOther ? 04 : 0) | (p & QFileDevice::WriteOther ? 02 : 0)
                         | (p & QFileDevice::ExeOther ? 01 : 0);
        // Each entry reads as the quoted path followed by a parenthesised mode and owner name.
        named << QStringLiteral("'%1' (mode %2, owner %3)")
                     .arg(f.filePath(), QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')), f.owner());
    }
    if (named.isEmpty())
        return {};
    // With one file, the entry is split where its mode part begins, so the path goes before cannot
    // be written and the parenthesised mode and owner come after read-only for this user.
    if (named.size() == 1) {
        const qsizetype space = named[0].lastIndexOf(QLatin1String(" (mode "));
        return QStringLiteral("its file %1 cannot be written: it is read-only for this user %2")
            .arg(named[0].left(space), named[0].mid(space + 1));
    }
    // With two or more, all but the last are joined by commas and the last follows and; each keeps
    // its own mode and owner.
    const QString last = named.takeLast();
    return QStringLiteral("its files %1 and %2 cannot be written: they are read-only for this user")
        .arg(named.join(QStringLiteral(", ")), last);
}

// SQLite makes a database's -wal and -shm files with the database file's mode and leaves them
// behind when a read-only connection ends. Once the database file may be written again, those
// of this user's that may not are given its mode, so that writes work with no other step.
void followDatabaseFileMode(const QString& path)
{
    // Nothing is done unless the database file exists and this process may write it.
    const QByteArray db = QFile::encodeName(path);
    struct stat dbStat {};
    if (::stat(db.constData(), &dbStat) != 0 || ::access(db.constData(), W_OK) != 0)
        return;
    // For -wal and -shm alike: a side file that is missing, not a regular file, owned by another
    // user or already writable is left as it is; otherwise it takes the database file's permission
    // bits, with the file-type bits masked off, and chmod's result is not checked.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray side = db + suffix;
        struct stat sideStat {};
        if (::stat(side.constData(), &sideStat) != 0 || !S_ISREG(sideStat.st_mode) || sideStat.st_uid != ::geteuid()
            || ::access(side.constData(), W_OK) == 0)
            continue;
        ::chmod(side.constData(), dbStat.st_mode & 0777);
    }
}

// Identifies a file by device and inode, so two paths to the same file compare equal when locks
// are matched; a file stat cannot reach gives an empty id.
FileId fileId(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

// SQLite's busy handler for this connection: returning 0 gives up and lets the statement fail as
// busy, returning 1 makes SQLite try the lock again. attempt counts the calls already made for the
// same lock, 0 on the first.
int EngineSession::waitForLock(void* session, int attempt)
{
    // SET LOCK_TIMEOUT's wait (-1: for ever, 0: none), which a cancel ends at once (an interrupt does not).
    auto* s = static_cast<EngineSession*>(session);
    if (s->m_lockOutcome != LockOutcome::None)
        return 0; // the wait for the write lock has ended without it
    if (s->m_waitShown && attempt == 0)
        return 1; // the lock given back for a newer snapshot: taken again at once, in its place in line
    const auto now = std::chrono::steady_clock::now();
    // The first call starts the wait's clock; later calls measure from it.
    if (attempt == 0)
        s->m_lockWaitSince = now;
    // Setting up or closing the session waits kOwnWorkWaitMs; a statement waits its LOCK_TIMEOUT,
    // where -1 never times out and 0 gives up on the first call, since 0 ms elapsed already
    // reaches the limit.
    const qint64 limit = s->m_ownWork ? kOwnWorkWaitMs : s->m_options.lockTimeout;
    if (s->m_cancel || (limit >= 0 && now - s->m_lockWaitSince >= std::chrono::milliseconds(limit)))
        return 0;
    // Sleeps at most 5 ms before SQLite asks again; a raised cancel flag ends the wait with 0,
    // here or on the next call.
    std::unique_lock<std::mutex> lock(s->m_waitMutex);
    s->m_wait.wait_for(lock, std::chrono::milliseconds(5), [s] { return s->m_cancel.load(); });
    return s->m_cancel ? 0 : 1;
}

// Setup runs in an order: unfinished commits of vanished sessions are settled and master's side
// files given master's mode before master is opened; the busy handler is installed before any
// catalogue read can meet a lock; the requested database is found, attached and checked for this
// login before the session is registered and its empty lock list published.
EngineSession::EngineSession(const QString& folder, LoginInfo login, const QString& database)
    : m_uses(folder), m_waits(folder), m_folder(folder), m_login(std::move(login))
{
    m_tempFiles.setLockWatch(this);
    // Raised for every session made in this process; @@CONNECTIONS reports it.
    ++s_connections;
    m_cross = std::make_unique<CrossCommit>(folder);
    m_cross->settle(nullptr, true); // commits of sessions gone that did not finish
    const QString master = QDir(folder).filePath(QStringLiteral("master.db"));
    followDatabaseFileMode(master);
    {
        // Only the thread running the session's work uses the connection: the server starts no thread of
        // its own, a client hands a session to another thread only once the first is done with it, and
        // cancel() from another thread only interrupts it, under m_waitMutex, which close() takes too.
        const sqlite::OneThreadAtATime oneThread;
        m_db.open(master, sqlite::Database::Mode::ReadWrite, m_tempFiles.vfsName());
    }
    // master's file id under schema main, to match its locks against those of other sessions.
    m_files[QStringLiteral("main")] = fileId(master);
    sqlite3_busy_handler(m_db.handle(), &EngineSession::waitForLock, this);
    tuneConnection(m_db);
    // A tempdb size cap kept in master in megabytes; shifting by 20 gives bytes, so 64 becomes
    // 67108864. A missing or zero value leaves the temporary files' limit as it was.
    const QVariant tempMb = m_db.scalar(QStringLiteral("SELECT value FROM main.tavro_state WHERE key = 'tempdb_max_mb'"));
    if (tempMb.toLongLong() > 0)
        m_tempFiles.setLimit(tempMb.toLongLong() << 20);
    registerFunctions();
    registerStatementRows();
    registerUserFunctions();
    m_cross->watch(m_db.handle());
    // Catalog::upgrade runs on main before the master catalogue object is built over it, as attach
    // does for every other database.
    Catalog::upgrade(m_db, QStringLiteral("main"));
    m_attached[QStringLiteral("master")] = Attached{std::make_unique<Catalog>(m_db, QStringLiteral("main"), 1,
                                                                              QStringLiteral("master")),
                                                    std::nullopt};
    // The current catalogue is master while the requested database is looked up, so anything that
    // reads the current catalogue during the lookup has one.
    m_current = m_attached[QStringLiteral("master")].catalog.get();
    m_current = &catalog(database, 1);
    // Throws 916 when the login has no usable user in the database, ending construction before the
    // session is registered.
    uidIn(*m_current); // checks access
    tempCatalog();
    // Global ##tables are optional: a failure to attach their store leaves the session usable
    // without them.
    try {
        attachGlobalTemp();
    } catch (const sqlite::Error&) {
        // A folder the session cannot write to: ##tables are refused, the rest works.
    }
    watchCatalogues();
    // From here on, lock waits follow SET LOCK_TIMEOUT instead of the fixed kOwnWorkWaitMs.
    m_ownWork = false;
    sessionStarted(m_spid, m_login.name, m_current->name());
    m_waits.setDatabase(m_current->dbid());
    m_waits.publish({});
}

// A session dropped without a call to close() is closed here.
EngineSession::~EngineSession()
{
    close();
}

// Idempotent through m_closed. Cleanup waits use the fixed kOwnWorkWaitMs, the session leaves the
// registry first, and everything that uses the connection is released before the connection
// closes.
void EngineSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_ownWork = true;
    sessionEnded(m_spid);
    // Cached statements are finalised before the connection closes under them.
    m_statements.clear();
    // An open transaction is rolled back; a failure is ignored, since the session ends either way.
    if (m_db.isOpen() && m_db.inTransaction()) {
        try {
            undoWork();
        } catch (const sqlite::Error&) {
        }
    }
    if (m_db.isOpen())
        endGlobalTemps();
    if (m_cross)
        m_cross->release();
    m_attached.clear();
    {
        // Closed under m_waitMutex, the lock cancel() takes, so a cancel from another thread never
        // meets a half-closed connection.
        const std::lock_guard<std::mutex> lock(m_waitMutex);
        m_db.close();
    }
    // The session's holds on databases are given up last, once its connection no longer uses them.
    m_uses.releaseAll();
}

// Empty only before the constructor has set the current catalogue.
QString EngineSession::currentDatabase() const
{
    return m_current ? m_current->name() : QString();
}

// Attaches a database file under schema d followed by its dbid and registers its catalogue by
// lower-cased name. A statement's look-up read, or a transaction that has only read, is ended
// around the ATTACH and restored after it; a failure at any step releases the hold on the database
// and leaves nothing attached.
void EngineSession::attach(int dbid, const QString& name, const QString& file)
{
    // A statement's look-ups may stand back for it: nothing of the user's is written before them.
    const std::optional<Lookups::Kind> lookups = m_tranCount == 0 ? m_lookups : std::nullopt;
    if (!canAttach())
        throw err::unsupported(m_line, QStringLiteral("first use of another database inside a transaction"));
    // A transaction that has only read stands back for it and is begun again after.
    const bool resume = m_tranCount > 0 && m_db.inTransaction();
    // SQLite will not ATTACH inside a transaction, so a read-only one is committed here; Resume
    // begins it again on every way out, a throw included.
    if (resume)
        m_db.exec(QStringLiteral("COMMIT"));
    struct Resume {
        EngineSession& s;
        bool on;
        ~Resume()
        {
            if (on)
                s.beginAgain();
        }
    } resumed{*this, resume};
    // The look-up read is ended before the ATTACH for the same reason; it is begun again below
    // when there was one.
    endLookups();
    m_cross->settle(nullptr, true);
    // Marked before it is attached; a database dropped meanwhile has lost its file (ATTACH would make a new one).
    const QString path = QDir(m_folder).filePath(file);
    // The hold is taken before the file is checked, so a database dropped since the lookup is
    // caught: its file is gone, and ATTACH would create an empty one. Either failure releases the
    // hold and reports error 911.
    if (!m_uses.hold(dbid) || !QFileInfo::exists(path)) {
        m_uses.release(dbid);
        throw SqlError(911, 16, m_line,
                       QStringLiteral("Could not locate entry in sysdatabases for database '%1'. No entry found with "
                                      "that name. Make sure that the name is entered correctly.")
                           .arg(name),
                       true, 1);
    }
    // Leftover side files are made writable before SQLite opens them.
    followDatabaseFileMode(path);
    // dbid 7 gives schema d7.
    const QString schema = QStringLiteral("d%1").arg(dbid);
    // The file id is recorded before ATTACH so this database's locks can be matched to it.
    m_files[schema] = fileId(path);
    sqlite::Statement st(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + sqlId(schema));
    st.bind(1, path);
    // A failed ATTACH gives the hold back and rethrows the SQLite error for the caller to map.
    try {
        st.exec();
    } catch (const sqlite::Error&) {
        m_uses.release(dbid);
        throw;
    }
    // A failure in tuning or upgrading detaches the schema again, so the next use starts from
    // scratch.
    try {
        tuneConnection(m_db, schema);
        Catalog::upgrade(m_db, schema);
    } catch (const sqlite::Error&) {
        // Not left half attached: the next use tries again.
        try {
            m_db.exec(QStringLiteral("DETACH DATABASE ") + sqlId(schema));
        } catch (const sqlite::Error&) {
        }
        m_uses.release(dbid);
        throw;
    }
    // Registered under the lower-cased name, the key findCatalog looks up.
    m_attached[name.toLower()] = Attached{std::make_unique<Catalog>(m_db, schema, dbid, name), std::nullopt};
    m_attached[name.toLower()].catalog->keepLookups(&m_transactions);
    // The look-up read ended above is begun again, and a write look-up takes its database lock
    // again.
    if (lookups) {
        m_db.scalar(QStringLiteral("BEGIN"));
        m_lookups = lookups;
        if (*lookups == Lookups::Kind::Write && m_lookupsWrite)
            lockDatabase(*m_lookupsWrite);
    }
}

// Attaches, before the batch runs, the databases it names, so none needs its first use later where
// canAttach may refuse it; seen keeps procedures that call each other from being read twice.
void EngineSession::attachNamed()
{
    if (!m_named || !canAttach())
        return;
    std::set<std::pair<int, qint64>> seen;
    attachNamed(*m_named, catalog(), 0, seen);
}

// Databases named outright come first, then the procedures the batch executes, followed into their
// own bodies up to 8 levels deep. Any failure (unknown database, no access, missing procedure) is
// swallowed here; the statement that uses the name reports it when it runs.
void EngineSession::attachNamed(const NamedElsewhere& named, Catalog& in, int depth,
                                std::set<std::pair<int, qint64>>& seen)
{
    for (const QString& name : named.databases) {
        if (findCatalog(name))
            continue;
        if (!canAttach())
            return;
        try {
            catalog(name, m_line);
        } catch (const SqlError&) {
        } catch (const sqlite::Error&) {
        }
    }
    // A procedure's names without a database are of its own database; it is looked up as EXEC does.
    if (depth >= 8)
        return;
    for (const MultiName& p : named.procedures) {
        if (!canAttach())
            return;
        // A #procedure is skipped.
        if (p.last().startsWith(u'#'))
            continue;
        try {
            // A procedure named without a database is looked up in the database of the body that
            // names it.
            Catalog& cat = p.part(2).isEmpty() ? in : catalog(p.part(2), m_line);
            const auto obj = cat.findObject(p.part(1), p.last(), uidIn(cat));
            // Only procedures are followed, each (dbid, id) pair once.
            if (!obj || obj->xtype != u"P" || !seen.insert({cat.dbid(), obj->id}).second)
                continue;
            attachNamed(procedureBody(cat, *obj, m_line)->named, cat, depth + 1, seen);
        } catch (const SqlError&) {
        } catch (const sqlite::Error&) {
        }
    }
}

// Finds an attached catalogue by lower-cased name; it attaches nothing.
std::optional<Catalog*> EngineSession::findCatalog(const QString& database)
{
    const auto it = m_attached.find(database.toLower());
    if (it != m_attached.end())
        return it->second.catalog.get();
    return std::nullopt;
}

QString EngineSession::integrityCheck(const QString& database)
{
    const QString schema = catalog(database, 1).schema();
    sqlite::Statement st(m_db, QStringLiteral("PRAGMA %1.integrity_check").arg(sqlId(schema)));
    QStringList lines;
    while (st.step())
        lines << st.text(0);
    return lines.join(u'\n');
}

// The attached catalogue for a name, attaching the database on first use. The name is looked up in
// master's sysdatabases; systemDatabaseId gives a name that is no system database 2 by default, so
// only a system database with an id above 2 is refused as unsupported, and any other unknown name
// gives error 911.
Catalog& EngineSession::catalog(const QString& database, int line)
{
    if (auto c = findCatalog(database))
        return **c;
    sqlite::Statement st(m_db, QStringLiteral("SELECT dbid, name, filename FROM main.sysdatabases WHERE name = ?"));
    st.bind(1, database);
    const bool found = st.step();
    // model and msdb are listed in sysdatabases, but nothing here keeps them.
    if (!found && systemDatabaseId(database).value_or(2) > 2)
        throw err::unsupported(line, systemDatabaseName(*systemDatabaseId(database)));
    if (!found)
        throw SqlError(911, 16, line,
                       QStringLiteral("Could not locate entry in sysdatabases for database '%1'. No entry found with "
                                      "that name. Make sure that the name is entered correctly.")
                           .arg(database),
                       true, 1);
    const int dbid = st.int32(0);
    const QString name = st.text(1);
    const QString file = st.text(2);
    // The statement is reset so it holds no read while the database is attached.
    st.reset();
    if (auto c = findCatalog(name))
        return **c;
    // Attached by the file's name alone; attach places it in the server folder.
    attach(dbid, name, QFileInfo(file).fileName());
    return **findCatalog(name);
}

// The database user this login acts as in a catalogue: a SETUSER in force first, then the uid
// cached for the catalogue, else worked out once and cached, as dbo for a sysadmin or the
// database's owner, the user mapped to the login's sid if it has access, guest if guest has
// access, and error 916 otherwise.
int EngineSession::uidIn(Catalog& c)
{
    // The name of the database last asked about, in lower case: asked for each table a statement names.
    if (c.name() != m_uidNameAsked) {
        // The lower-case key is made only when the database differs from the one last asked about,
        // saving a copy per table reference when a statement names one database.
        m_uidNameAsked = c.name();
        m_uidKey = c.name().toLower();
    }
    const QString key = m_uidKey;
    if (const auto set = m_setUser.find(key); set != m_setUser.end())
        return set->second;
    Attached& a = m_attached[key];
    if (a.uid)
        return *a.uid;
    int uid = -1;
    const QVariant owner =
        m_db.scalar(QStringLiteral("SELECT sid FROM main.sysdatabases WHERE dbid = ?"), qint64(c.dbid()));
    // A sysadmin, or the login whose sid owns the database, is dbo.
    if (m_login.sysadmin || owner.toByteArray() == m_login.sid) {
        uid = kUidDbo;
    } else if (const auto u = c.userBySid(m_login.sid); u && u->hasAccess) {
        uid = u->uid;
    } else if (const auto g = c.userByUid(kUidGuest); g && g->hasAccess) {
        uid = kUidGuest;
    }
    if (uid < 0)
        throw SqlError(916, 14, m_line,
                       QStringLiteral("Server user '%1' is not a valid user in database '%2'.").arg(m_login.name, c.name()),
                       true, 1);
    a.uid = uid;
    return uid;
}

QString EngineSession::userName(Catalog& c)
{
    const auto u = c.userByUid(uidIn(c));
    return u ? u->name : QString();
}

// A process-wide counter shared by every session, so stamps never repeat across variable tables;
// relaxed order suffices since only uniqueness matters. The first stamp is 1.
quint64 EngineSession::VariableTable::nextStamp()
{
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Looks up a variable with a small cache in front, keyed by where the name's characters live: a
// statement run again passes the same string, so its repeated look-ups skip lowering and the table
// search. An entry counts only while the variable table's stamp is unchanged and the name matches
// in length and characters.
EngineSession::Variable* EngineSession::variable(const QString& name)
{
    // The same text of a name (a statement's, run again) found under the same stamp finds the same.
    const auto at = reinterpret_cast<quintptr>(name.constData());
    // The address is multiplied by a fixed 64-bit constant and its top four bits pick one of 16
    // entries, which spreads neighbouring strings over different entries.
    VariableSeen& seen = m_variablesSeen[(at * 0x9E3779B97F4A7C15ull) >> 60]; // names side by side apart
    if (seen.stamp == m_variables.stamp() && seen.name.size() == name.size()) {
        const QChar* a = seen.name.constData();
        const QChar* b = name.constData();
        qsizetype k = 0;
        // The same storage is a match at once; other storage is compared character by character.
        if (a != b) // the same characters only while held here
            while (k < name.size() && a[k] == b[k])
                ++k;
        if (a == b || k == name.size())
            return seen.variable;
    }
    // A name written in lower-case ASCII (the usual) is its own key: no copy of it is made.
    bool lower = true;
    // Any character outside ASCII, or an upper-case ASCII letter, sends the name through
    // lowerName: @total is used as it is, @Total is lowered.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z')) {
            lower = false;
            break;
        }
    }
    Variable* found = m_variables.find(lower ? name : lowerName(name));
    // Characters without a count of users may not stay: a copy of them is kept.
    seen.name = name.data_ptr().isMutable() ? name : QString(name.constData(), name.size());
    seen.variable = found;
    // The stamp makes the entry stale as soon as the variable table changes.
    seen.stamp = m_variables.stamp();
    return found;
}

namespace {
// One tick of @@CPU_BUSY and @@IDLE is 31250 microseconds, 31.25 ms.
constexpr int kMicrosecondsPerTick = 31250;
// Taken when this file's statics are initialised, near process start; @@IDLE measures elapsed time
// from it.
const std::chrono::steady_clock::time_point kServerStarted = std::chrono::steady_clock::now();
} // namespace

// Fast path for the two counters a loop tests each turn: matches @@FETCH_STATUS or @@ROWCOUNT in
// any ASCII case without an upper-cased copy, and returns false for any other name so the caller
// goes through systemVariable.
bool EngineSession::counterValue(const QString& name, qint64& value) const
{
    // ASCII letters folded by hand; a name in other letters goes the general way (systemVariable).
    const auto is = [&](QLatin1StringView counter) {
        if (name.size() != counter.size())
            return false;
        if (QStringView(name) == counter) // as usually written
            return true;
        // Each lower-case ASCII letter is raised and compared with the counter's character;
        // @@rowCount matches, while a name with a non-ASCII letter never does.
        for (qsizetype i = 0; i < name.size(); ++i) {
            char16_t c = name[i].unicode();
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - (u'a' - u'A'));
            if (c != static_cast<unsigned char>(counter[i].toLatin1()))
                return false;
        }
        return true;
    };
    if (is(QLatin1StringView("@@FETCH_STATUS")))
        value = m_fetchStatus;
    else if (is(QLatin1StringView("@@ROWCOUNT")))
        value = m_rowCount;
    else
        return false;
    return true;
}

// The value and type of an @@ name. The loop counters are tried first without a copy; any other
// name is upper-cased and must be one isSystemVariable lists, or it is reported as an undeclared
// variable. Most values are int; the text ones are nvarchar(256).
QVariant EngineSession::systemVariable(const QString& name, SqlType& type, int line)
{
    // The counters a loop tests at every turn, told apart without a copy of the name.
    const auto is = [&](QLatin1StringView counter) {
        return name.size() == counter.size() && name.compare(counter, Qt::CaseInsensitive) == 0;
    };
    if (is(QLatin1StringView("@@FETCH_STATUS"))) {
        type = SqlType::of(QStringLiteral("int"));
        return QVariant(m_fetchStatus);
    }
    if (is(QLatin1StringView("@@ROWCOUNT"))) {
        type = SqlType::of(QStringLiteral("int"));
        return QVariant(m_rowCount);
    }
    const QString n = name.toUpper();
    // Only the listed names: the list is what tests and the fuzz dictionary go through.
    if (!isSystemVariable(n))
        throw err::mustDeclare(line, name);
    type = SqlType::of(QStringLiteral("int"));
    if (n == u"@@ROWCOUNT") return QVariant(m_rowCount);
    if (n == u"@@ERROR") return QVariant(qint64(m_lastError));
    if (n == u"@@TRANCOUNT") return QVariant(qint64(m_tranCount));
    if (n == u"@@SPID") return QVariant(qint64(m_spid));
    if (n == u"@@NESTLEVEL") return QVariant(qint64(m_nestLevel));
    if (n == u"@@FETCH_STATUS") return QVariant(m_fetchStatus);
    if (n == u"@@CURSOR_ROWS") return QVariant(m_cursorRows);
    if (n == u"@@DATEFIRST") return QVariant(qint64(m_dateFirst));
    if (n == u"@@MAX_PRECISION") return QVariant(qint64(38));
    if (n == u"@@TEXTSIZE") return QVariant(m_options.textSize);
    if (n == u"@@LOCK_TIMEOUT") return QVariant(m_options.lockTimeout);
    if (n == u"@@OPTIONS") return QVariant(qint64(optionBits()));
    // A database without user-defined functions stands for a SQL Server 7.0 (7.00.1063).
    const bool before2000 = (n == u"@@MICROSOFTVERSION" || n == u"@@VERSION")
                            && catalog().option(QStringLiteral("functions")) == u"off";
    // Major, minor and build of @@VERSION's 8.00.2039.
    if (n == u"@@MICROSOFTVERSION")
        return QVariant(before2000 ? qint64((7 << 24) | (0 << 16) | 1063) : qint64((8 << 24) | (0 << 16) | 2039));
    if (n == u"@@PROCID") return QVariant(m_procId);
    if (n == u"@@MAX_CONNECTIONS") return QVariant(qint64(32767));
    if (n == u"@@CONNECTIONS") return QVariant(qint64(s_connections.load()));
    // Ticks of 31.25 ms since the process (the embedded server) started: CPU time of the
    // process and the rest of the time since start. No I/O wait, network or disk error counts here.
    if (n == u"@@TIMETICKS") return QVariant(qint64(kMicrosecondsPerTick));
    // Busy ticks are the process's CPU time divided by the tick; idle ticks are the ticks elapsed
    // since start less the busy ones, never below 0. 2.5 s of CPU gives 2500000 / 31250 = 80 busy
    // ticks; either value is capped at INT32_MAX.
    if (n == u"@@CPU_BUSY" || n == u"@@IDLE") {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const qint64 busy = (qint64(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000) / kMicrosecondsPerTick;
        const qint64 up = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                                 - kServerStarted)
                              .count()
                          / kMicrosecondsPerTick;
        return QVariant(qint64(std::min<qint64>(n == u"@@CPU_BUSY" ? busy : std::max<qint64>(up - busy, 0), INT32_MAX)));
    }
    // SQLite's counters for this connection, cumulative since the reset flag is 0: cache misses
    // stand for pages read, cache writes for pages written.
    if (n == u"@@TOTAL_READ" || n == u"@@TOTAL_WRITE") { // pages this session's connection read or wrote
        int current = 0, highwater = 0;
        sqlite3_db_status(m_db.handle(), n == u"@@TOTAL_READ" ? SQLITE_DBSTATUS_CACHE_MISS : SQLITE_DBSTATUS_CACHE_WRITE,
                          &current, &highwater, 0);
        return QVariant(qint64(current));
    }
    if (n == u"@@IO_BUSY" || n == u"@@PACK_RECEIVED" || n == u"@@PACK_SENT" || n == u"@@PACKET_ERRORS"
        || n == u"@@TOTAL_ERRORS")
        return QVariant(qint64(0));
    if (n == u"@@LANGID") {
        type = SqlType::of(QStringLiteral("smallint"));
        return QVariant(qint64(0)); // us_english
    }
    if (n == u"@@DBTS") {
        type = SqlType::of(QStringLiteral("varbinary"), 8);
        return QVariant(lastRowVersion());
    }
    // NULL until this session has handed out an identity value; numeric(38,0) either way.
    if (n == u"@@IDENTITY") {
        type = SqlType::of(QStringLiteral("numeric"), -1, 38, 0);
        return m_lastIdentity ? QVariant(*m_lastIdentity) : QVariant();
    }
    type = SqlType::of(QStringLiteral("nvarchar"), 256);
    // before2000, worked out above only for the two version names, picks the older version text
    // and number when the current database has user-defined functions off.
    if (n == u"@@VERSION")
        return (before2000 ? QStringLiteral("Kolmstead Embedded Server 7.00.1063 (SQL Server 7.0 compatible)\n\ton %1\n")
                           : QStringLiteral("Kolmstead Embedded Server 8.00.2039 (SQL Server 2000 compatible)\n\ton %1\n"))
            .arg(QSysInfo::prettyProductName());
    if (n == u"@@SERVERNAME") return QStringLiteral("embedded");
    if (n == u"@@SERVICENAME") return QStringLiteral("MSSQLSERVER");
    if (n == u"@@LANGUAGE") return QStringLiteral("us_english");
    if (n == u"@@REMSERVER") { // no remote server calls in
        type = SqlType::of(QStringLiteral("nvarchar"), 128);
        return QVariant();
    }
    // A name isSystemVariable accepts but that has no value here is still reported as undeclared.
    throw err::mustDeclare(line, name);
}

// decimal(12,0) gives numeric(12); any other type gives its own name, such as int.
QString identityType(const SqlType& type)
{
    // The precision rides along for numeric(p,0) and decimal(p,0), whose range it sets.
    return type.kind() == ValueKind::Decimal ? QStringLiteral("numeric(%1)").arg(type.precision) : type.name;
}

// The values an identity of the named type may take. For numeric(p) the precision is read from
// between the parentheses and the range is plus or minus 10^p − 1: numeric(5) gives −99999 to
// 99999.
std::pair<qint64, qint64> identityRange(const QString& type)
{
    constexpr std::pair<qint64, qint64> any{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    if (type.startsWith(QLatin1String("numeric("))) {
        const int precision = QStringView(type).mid(8, type.size() - 9).toInt();
        qint64 limit = 1;
        // Multiplying stops before 10^p could pass the 64-bit range; a precision of 19 or more
        // takes the full 64-bit range instead.
        for (int i = 0; i < precision && limit <= INT64_MAX / 10; ++i)
            limit *= 10;
        return precision >= 19 ? any : std::pair<qint64, qint64>{1 - limit, limit - 1};
    }
    if (type == u"int")
        return {-2147483648LL, 2147483647LL};
    if (type == u"smallint")
        return {-32768, 32767};
    if (type == u"tinyint")
        return {0, 255};
    return any; // bigint, or a type of no range of its own here
}

bool identityFits(qint64 value, const QString& type)
{
    const auto [lo, hi] = identityRange(type);
    return value >= lo && value <= hi;
}

// int and the other integer types are named as given; any other identity type is named numeric.
SqlError identityOverflow(const QString& type, int line)
{
    const bool integer = type == u"int" || type == u"smallint" || type == u"tinyint" || type == u"bigint";
    return SqlError(8115, 16, line,
                    QStringLiteral("Arithmetic overflow error converting IDENTITY to data type %1.")
                        .arg(integer ? type : QStringLiteral("numeric")),
                    false, 1);
}

// Whether the next identity value of a temp table is the rowid SQLite would choose for a NULL key,
// so rows can be appended without their key being looked up first. Holds only for a table of the
// session's tempdb whose identity has increment 1, is the table's INTEGER PRIMARY KEY, and whose
// next value equals max(rowid) + 1, or 1 for an empty table.
bool EngineSession::identityAppends(const TableTarget& target, const ColumnRow& identity)
{
    if (!m_tempCatalog || target.catalog != m_tempCatalog || target.object.id <= 0)
        return false;
    Catalog::Identity i;
    // The session's pending counter for the table comes before the catalogue's stored one.
    if (const auto it = m_identities.find(target.object.id); it != m_identities.end())
        i = it->second;
    else if (const std::optional<Catalog::Identity> kept = target.catalog->identity(target.object.id))
        i = *kept;
    else
        return false;
    qint64 next = i.seed;
    // next is the seed when no value was handed out yet, else the current value plus 1; an
    // increment other than 1 or an overflowing add gives up.
    if (i.increment != 1 || (i.current && __builtin_add_overflow(*i.current, 1, &next)))
        return false;
    // The column is the rowid: only the rowid's column is declared INTEGER PRIMARY KEY.
    const QByteArray schema = target.catalog->schema().toUtf8();
    const QByteArray table = QByteArrayLiteral("u") + QByteArray::number(target.object.id);
    const QByteArray column = QByteArrayLiteral("c") + QByteArray::number(identity.colid);
    const char* declared = nullptr;
    int primaryKey = 0;
    // The column, named c plus its colid in table u plus the table id, must be reported as primary
    // key and declared INTEGER, which in SQLite makes it the rowid alias.
    if (sqlite3_table_column_metadata(m_db.handle(), schema.constData(), table.constData(), column.constData(),
                                      &declared, nullptr, nullptr, &primaryKey, nullptr)
            != SQLITE_OK
        || !primaryKey || !declared || qstricmp(declared, "INTEGER") != 0)
        return false;
    const QVariant high = m_db.scalar(QStringLiteral("SELECT max(rowid) FROM ") + target.physical);
    if (high.isNull())
        return next == 1;
    // Rows up to rowid 10 with the counter at 10 give next 11 = 10 + 1, so the row appends; a
    // table already at the 64-bit maximum never does.
    return high.toLongLong() < std::numeric_limits<qint64>::max() && next == high.toLongLong() + 1;
}

// The next identity for a table, within the range its type name allows.
qint64 EngineSession::nextIdentity(qint64 tableId, const QString& type, int line)
{
    return nextIdentity(tableId, type, line, identityRange(type));
}

// Takes the next identity value: the seed first, then the current value plus the increment,
// checked for overflow and against the range, with error 8115 otherwise. A tinyint counter at 255
// with increment 1 would reach 256 and fails, leaving the counter at 255.
qint64 EngineSession::nextIdentity(qint64 tableId, const QString& type, int line, std::pair<qint64, qint64> range)
{
    // The table's counter is read from its catalogue once and kept in m_identities until
    // flushIdentities writes it back or a failure clears the map.
    auto it = m_identities.find(tableId);
    Catalog* owner = nullptr;
    if (it == m_identities.end()) {
        // The catalogue recorded for the table in m_identityCatalog, else the current one.
        owner = m_identityCatalog.count(tableId) ? m_identityCatalog[tableId] : &catalog();
        const auto id = owner->identity(tableId);
        it = m_identities.emplace(tableId, id ? *id : Catalog::Identity{}).first;
    }
    Catalog::Identity& i = it->second;
    qint64 next = i.seed;
    if ((i.current && __builtin_add_overflow(*i.current, i.increment, &next)) || next < range.first || next > range.second)
        throw identityOverflow(type, line);
    i.current = next;
    // Outside a function the furthest value handed out per table is remembered with its catalogue;
    // after a rollback these are written back so the values stay used.
    if (m_functionDepth == 0) {
        auto& handed = m_handedIdentities[tableId];
        if (owner)
            handed.first = owner;
        // The furthest value counts: after a TRUNCATE TABLE the counter starts again from its seed.
        const bool ahead = !handed.second.current
                           || (i.increment >= 0 ? next > *handed.second.current : next < *handed.second.current);
        // With a negative increment the furthest value is the lowest: counting down from 10, 7 is
        // ahead of 8.
        if (ahead)
            handed.second = i;
    }
    // Both @@IDENTITY and SCOPE_IDENTITY take the value.
    m_lastIdentity = next;
    m_scopeIdentity = next;
    return next;
}

// Writes the session's pending identity counters and row versions to their catalogues and empties
// the maps; with defer, the identities go to deferIdentity so that they are written along with the
// transaction.
void EngineSession::flushIdentities(bool defer)
{
    for (const auto& [id, value] : m_identities) {
        Catalog* owner = m_identityCatalog.count(id) ? m_identityCatalog[id] : &catalog();
        if (defer)
            owner->deferIdentity(id, value);
        else
            owner->setIdentity(id, value);
    }
    // A row version is written only for an entry that holds a value.
    for (const auto& [dbid, handed] : m_rowVersions)
        if (handed.second)
            handed.first->setRowVersion(*handed.second);
    m_identities.clear();
    m_rowVersions.clear();
    m_identityCatalog.clear();
}

// Runs one statement's writes so they all happen or none do. Inside a function the body runs as it
// is; with no transaction it gets one of its own, committed on success and undone on any
// exception; inside a user transaction it runs under the savepoint stmt, which is rolled back to
// on failure without ending the transaction.
void EngineSession::runAtomically(const std::function<void()>& f)
{
    if (m_functionDepth > 0) {
        // A function writes only its own return table, maybe while the query calling it still reads.
        f();
        flushIdentities();
        return;
    }
    // m_inStatement is raised for the duration and restored on every way out.
    const Keep<int> inStatement(m_inStatement, m_inStatement + 1);
    if (m_tranCount == 0) {
        try {
            // A failure to begin is mapped like any other SQLite error.
            beginWork();
        } catch (const sqlite::Error& e) {
            rethrow(e, m_line);
        }
        try {
            f();
            flushIdentities();
            commitWork();
        } catch (...) {
            m_identities.clear();
            m_rowVersions.clear();
            m_identityCatalog.clear();
            try {
                undoWork();
            } catch (const sqlite::Error&) {
            }
            throw;
        }
    } else {
        // Prepared once: a script of many statements in one transaction takes a savepoint each.
        prepare(QStringLiteral("SAVEPOINT stmt")).exec();
        // The catalogues' deferred identities as they stood before the statement, put back if it
        // fails.
        const DeferredIdentities before = deferredIdentities();
        try {
            f();
            flushIdentities(true); // written with the transaction
            prepare(QStringLiteral("RELEASE stmt")).exec();
        } catch (...) {
            m_identities.clear();
            m_rowVersions.clear();
            m_identityCatalog.clear();
            // When SQLite has already ended the whole transaction there is no savepoint to return
            // to, and the error goes up as it is.
            if (!m_db.inTransaction())
                throw; // SQLite rolled the whole transaction back (a full disk, an interrupt)
            // ROLLBACK TO undoes the statement's writes but keeps the savepoint, so RELEASE
            // removes it as well.
            m_db.exec(QStringLiteral("ROLLBACK TO stmt"));
            m_db.exec(QStringLiteral("RELEASE stmt"));
            setDeferredIdentities(before);
            try {
                // The identity values this statement handed out stay used even though its rows are
                // gone.
                keepHandedIdentities();
            } catch (const sqlite::Error&) {
            }
            throw;
        }
    }
}

// Copies each attached catalogue's non-empty list of deferred identities, paired with its
// catalogue.
EngineSession::DeferredIdentities EngineSession::deferredIdentities() const
{
    DeferredIdentities kept;
    for (const auto& [name, attached] : m_attached)
        if (!attached.catalog->deferredIdentities().empty())
            kept.emplace_back(attached.catalog.get(), attached.catalog->deferredIdentities());
    return kept;
}

// Puts such a copy back: a catalogue in it gets its list back, and one not in it that now has a
// list is emptied.
void EngineSession::setDeferredIdentities(const DeferredIdentities& kept)
{
    for (const auto& [name, attached] : m_attached) {
        Catalog* c = attached.catalog.get();
        const auto it = std::find_if(kept.begin(), kept.end(), [c](const auto& k) { return k.first == c; });
        if (it != kept.end())
            c->setDeferredIdentities(it->second);
        else if (!c->deferredIdentities().empty())
            c->setDeferredIdentities({});
    }
}

// Each catalogue with deferred identities writes them.
void EngineSession::writeDeferredIdentities()
{
    for (const auto& [name, attached] : m_attached)
        if (!attached.catalog->deferredIdentities().empty())
            attached.catalog->writeIdentities();
}

// A reset, unbound statement for the SQL text from the session's cache, prepared on first use. A
// cached statement still stepping cannot be reused by a nested call, so a second copy from
// m_busyStatements serves, made only when every copy is busy.
sqlite::Statement& EngineSession::prepare(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && sqlite3_stmt_busy(it->second->handle())) {
        // Still stepping in a query that calls a function: the call takes a statement of its own.
        auto [from, to] = m_busyStatements.equal_range(sql);
        for (; from != to; ++from)
            if (!sqlite3_stmt_busy(from->second->handle()))
                break;
        if (from == to)
            from = m_busyStatements.emplace(sql, std::make_unique<sqlite::Statement>(m_db, sql));
        sqlite::Statement& st = *from->second;
        st.reset();
        st.clearBindings();
        return st;
    }
    if (it == m_statements.end()) {
        // Past 200 cached texts the cache is emptied, but never inside a function, where a calling
        // query may still be stepping one of them.
        if (m_statements.size() > 200 && m_functionDepth == 0)
            m_statements.clear();
        auto st = std::make_unique<sqlite::Statement>(m_db, sql);
        it = m_statements.emplace(sql, std::move(st)).first;
    }
    sqlite::Statement& st = *it->second;
    st.reset();
    st.clearBindings();
    return st;
}

// Turns a SQLite error into the server's error and throws it. An error a function call left in
// m_pending wins over the SQLite error it caused; then cancel, busy, size limits and storage
// faults each map to their own message, and anything else becomes an internal error that shows
// none of the SQL.
void EngineSession::rethrow(const sqlite::Error& e, int line)
{
    if (m_pending) {
        SqlError p = *m_pending;
        m_pending.reset();
        // An error of a function's body keeps its line there; others take the calling statement's.
        if (p.procedure().isEmpty() && p.line() <= 1 && line > 1)
            p.setLine(line);
        throw p;
    }
    // Masking with 0xff gives an extended code's primary code: SQLITE_IOERR_WRITE, 778, gives 10,
    // and 9 is the interrupt.
    if (m_cancel || (e.code() & 0xff) == 9) // SQLITE_INTERRUPT
        throw cancelled(line);
    // A busy connection: deadlock victim 1205, which also sets m_deadlocked so the transaction
    // ends, when the lock wait was decided against this session or its snapshot is stale;
    // otherwise lock timeout 1222. The recorded outcome is reset either way.
    if (e.isBusy()) {
        // A read snapshot older than the write lock cannot be carried on: as a deadlock's victim.
        if (std::exchange(m_lockOutcome, LockOutcome::None) == LockOutcome::Victim
            || e.extendedCode() == SQLITE_BUSY_SNAPSHOT) {
            m_deadlocked = true;
            throw SqlError(1205, 13, line,
                           QStringLiteral("Transaction (Process ID %1) was deadlocked on lock resources with another "
                                          "process and has been chosen as the deadlock victim. Rerun the transaction.")
                               .arg(m_spid),
                           true, 50);
        }
        throw SqlError(1222, 16, line, QStringLiteral("Lock request time out period exceeded."), false, 56);
    }
    // SQLite's own texts quote the SQL it was given: none of it reaches the user.
    const QString msg = e.message();
    if (msg.contains(QLatin1String("variable number must be between"))) // more values than a statement may hold
        throw SqlError(8623, 16, line,
                       QStringLiteral("Internal Query Processor Error: The query processor could not produce a query "
                                      "plan. Contact your primary support provider for more information."),
                       false, 1);
    // SQLite's size and depth limits all read as a statement nested too deeply.
    if (msg.contains(QLatin1String("parser stack overflow")) || msg.contains(QLatin1String("too large"))
        || msg.contains(QLatin1String("too many")) || msg.contains(QLatin1String("at most"))
        || msg.contains(QLatin1String("too big")))
        throw err::nestedTooDeeply(line);
    if (msg.contains(QLatin1String("integer overflow")))
        throw err::overflow(line, QStringLiteral("bigint"));
    const int code = e.code() & 0xff;
    // Out of memory, I/O errors, corruption, a full disk and not-a-database mark a storage fault,
    // which endFailedTransaction uses to end the transaction.
    m_storageFault = code == 7 || code == 10 || code == 11 || code == 13 || code == 26;
    // A full disk caused by the session's own temporary-file cap is reported as tempdb being full,
    // the cap shown in megabytes.
    if (code == 13 && m_tempFiles.takeRefused())
        throw SqlError(1105, 17, line,
                       QStringLiteral("Could not allocate space in database 'tempdb': the session's temporary files "
                                      "reached their limit of %1 MB.")
                           .arg(tempLimit() >> 20),
                       true, 1);
    switch (code) {
    case 7: // SQLITE_NOMEM
        throw SqlError(701, 19, line, QStringLiteral("There is insufficient system memory to run this query."), false,
                       1);
    case 13: // SQLITE_FULL
        throw SqlError(1105, 17, line,
                       QStringLiteral("Could not allocate space in database '%1' because the disk in '%2' is full.")
                           .arg(currentDatabase(), m_folder),
                       true, 1);
    case 8:  // SQLITE_READONLY
    case 10: // SQLITE_IOERR
    case 14: // SQLITE_CANTOPEN
        // A file or the folder that may not be written is named, with the reason.
        if (const QString why = unwritableServerFile(m_folder); !why.isEmpty())
            throw SqlError(3906, 16, line,
                           QStringLiteral("Failed to update database '%1' because %2.").arg(currentDatabase(), why), true,
                           1);
        // No unwritable file was found: 823, with read-only for SQLITE_READONLY, the OS error text
        // when SQLite kept an errno, and a general phrase otherwise.
        throw SqlError(823, 24, line,
                       QStringLiteral("I/O error (%1) detected during a read or write of the server folder '%2'.")
                           .arg(code == 8 ? QStringLiteral("read-only")
                                          : e.systemErrno() ? qt_error_string(e.systemErrno())
                                                            : QStringLiteral("a file could not be read or written"),
                                m_folder),
                       true, 1);
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        throw SqlError(823, 24, line,
                       QStringLiteral("I/O error (damaged file) detected during a read or write of the server folder "
                                      "'%1'.")
                           .arg(m_folder),
                       true, 1);
    default: break;
    }
    throw err::internal(line);
}

// Turns an error, or PRINT's text, into a message item; an error without a procedure of its own
// takes the running procedure's name.
void EngineSession::message(dbclient::BatchResult& out, const SqlError& e)
{
    dbclient::ResultItem item;
    item.kind = dbclient::ResultItem::Kind::Message;
    item.message.number = e.number();
    item.message.severity = e.severity();
    item.message.state = e.state();
    item.message.line = e.line();
    item.message.procedure = e.procedure().isEmpty() ? m_procedure : e.procedure();
    item.message.server = QStringLiteral("embedded");
    item.message.text = e.text();
    if (e.number() == 0 && e.text() == dbclient::kCancelledText) {
        // The driver's word on a cancelled batch, not the server's.
        item.message.fromServer = false;
        item.message.sqlState = QStringLiteral("HY008");
    }
    // A severity above 10 sets the status a bare RETURN reports, 10 minus the severity, so
    // severity 16 gives -6.
    if (e.severity() > 10)
        m_errorStatus = 10 - e.severity();
    deliver(out, std::move(item));
}

// Nothing reaches the client from inside a function; otherwise items go to the sink when one is
// set, or are collected in out.
void EngineSession::deliver(dbclient::BatchResult& out, dbclient::ResultItem item)
{
    if (m_functionDepth > 0)
        return; // a function sends nothing to the client
    if (m_sink.item)
        m_sink.item(item);
    else
        out.items.push_back(std::move(item));
}

void EngineSession::setResultSink(ResultSink sink)
{
    m_sink = std::move(sink);
}

// @@ROWCOUNT is always updated; SET NOCOUNT ON only holds back the count message.
void EngineSession::rowCount(dbclient::BatchResult& out, qint64 n)
{
    m_rowCount = n;
    if (m_noCount)
        return;
    dbclient::ResultItem item;
    item.kind = dbclient::ResultItem::Kind::RowCount;
    item.count = n;
    deliver(out, std::move(item));
}

// ---- batches -----------------------------------------------------------------

dbclient::BatchResult EngineSession::parseOnly(const QString& sql)
{
    // A script may hold several batches, separated by GO on a line of its own, found
    // by the scanner that skips comments, strings and names; each is checked, none runs.
    dbclient::BatchResult out;
    const QChar* s = sql.constData();
    const qsizetype n = sql.size();
    // Only spaces and tabs count as blank around a GO.
    auto blank = [&](qsizetype k) { return s[k] == u' ' || s[k] == u'\t'; };
    std::vector<std::pair<qsizetype, qsizetype>> batches; // from, to
    qsizetype from = 0;
    // A GO token ends a batch only when alone on its line, with spaces or tabs around it and a
    // carriage return before the newline allowed. For SELECT 1, newline, GO, newline, SELECT 2,
    // the batches are the first nine characters and everything after the second newline.
    platform::scanSql(s, n, [&](qsizetype start, qsizetype length, qint16 kind) {
        if (!platform::isSqlGo(s, start, length, kind))
            return;
        qsizetype lineStart = start;
        while (lineStart > 0 && blank(lineStart - 1))
            --lineStart;
        qsizetype lineEnd = start + 2;
        while (lineEnd < n && blank(lineEnd))
            ++lineEnd;
        if (lineEnd < n && s[lineEnd] == u'\r')
            ++lineEnd;
        // GO with other text on its line is no separator.
        if ((lineStart > 0 && s[lineStart - 1] != u'\n') || (lineEnd < n && s[lineEnd] != u'\n'))
            return;
        // A batch ends where the GO line begins; the next starts after that line's newline, or at
        // the end of the text.
        batches.emplace_back(from, lineStart);
        from = lineEnd < n ? lineEnd + 1 : n;
    });
    // The text after the last GO is always one more batch, possibly empty.
    batches.emplace_back(from, n);
    // Each batch is only parsed; the first error is reported and the batches after it are not
    // checked.
    for (const auto& [first, last] : batches) {
        try {
            Parser(sql.mid(first, last - first), m_quotedIdentifier).parseBatch();
        } catch (const SqlError& e) {
            message(out, e);
            return out;
        }
    }
    return out;
}

namespace {

// The statement of this thread's batch that its binding's read runs on into (executeBatch).
thread_local const Stmt* t_readsRunOn = nullptr;

} // namespace

// Runs one batch and returns what it produced. It resets per-batch state, parses and binds the
// whole batch before any statement runs, so a syntax or binding error anywhere runs nothing, then
// executes the statements, turning a BatchAbort into its message and ending the connection for
// severity 20 and above.
dbclient::BatchResult EngineSession::executeBatch(const QString& sql)
{
    // A closed session refuses with the driver's connection-closed error rather than a server
    // message.
    if (m_closed)
        throw dbclient::Error(dbclient::kConnectionError, QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers"),
                              QStringLiteral("[Microsoft][ODBC SQL Server Driver]Connection is closed."),
                              QStringLiteral("08003"));
    dbclient::BatchResult out;
    // Locks an open transaction holds once the batch is over are shown to the other sessions.
    struct ShowLocks {
        EngineSession& s;
        // Runs on every way out: a wait still shown is ended, and write locks an open transaction
        // holds but has not yet published are shown to the other sessions.
        ~ShowLocks()
        {
            if (s.m_waitShown)
                s.endWait();
            if (s.m_tranCount > 0 && !s.m_locksShown && !s.m_writeLocks.empty())
                s.showLocks();
        }
    } showLocks{*this};
    const UserTypeScope userTypes([this](const QString& name) { return userType(name); });
    // Variables and control-flow state last one batch.
    m_variables.clear();
    m_returned = false;
    m_flow = Flow::Normal;
    m_cancel = false;
    m_storageFault = false;
    m_transactionLost = false;
    settleCommits();
    m_scopeIdentity.reset();
    // The session's DATEFORMAT and DATEFIRST are applied again for this batch.
    setDateFormat(m_dateFormat);
    setDateFirst(m_dateFirst);
    m_batchText = sql;
    m_scope = 0;
    QElapsedTimer compiled; // with SET STATISTICS TIME ON: reading and binding the batch
    // CPU time is read only with STATISTICS TIME on.
    const qint64 compiledCpu = m_statisticsTime ? threadCpu() : 0;
    if (m_statisticsTime)
        compiled.start();
    Batch batch;
    std::optional<Lookups> boundReads; // the binding's look-ups, in one read
    // A batch of one plain SELECT: the binding's read runs on into it, one transaction for both; only
    // where the statement would take a read alike, nothing run between them that may write or measure.
    const auto readsRunOn = [this](const Batch& b) {
        // The binding's read carries into the statement only for a batch of one SELECT without
        // INTO, on a read look-up, outside any transaction or function, and with no option in
        // force that opens transactions, measures or skips execution.
        if (b.statements.size() != 1 || m_lookups != Lookups::Kind::Read || m_tranCount != 0 || m_functionDepth != 0
            || m_implicitTransactions || m_fmtOnly || m_statisticsTime || m_statisticsIo || m_parseOnlyMode || m_noExec)
            return false;
        const Stmt& s = *b.statements.front();
        if (s.kind != Stmt::Kind::Select || !s.unsupported.isEmpty())
            return false;
        const auto& parts = static_cast<const SelectStatement&>(s).select->parts;
        return std::all_of(parts.begin(), parts.end(), [](const QuerySpec& q) { return q.into.empty(); });
    };
    // A long batch is read again statement by statement as it runs, so that its parsed
    // statements are not all held at once; one with GOTO is kept whole to jump in.
    std::optional<Parser> reader;
    NamedElsewhere named;
    std::vector<StmtPtr> kept; // the statements read that the session may still point to
    std::vector<bool> direct;  // of each statement of a long batch: read from its text alone
    try {
        // A long batch is checked whole first, each statement parsed and bound and then discarded;
        // then, unless it uses GOTO, a second parser reads it again statement by statement as it
        // runs.
        if (sql.size() > kStreamedBatch) {
            // A syntax error anywhere stops the batch before any of it runs.
            Parser check(sql, m_quotedIdentifier);
            check.checkBodiesOnly();
            check.stopWhen(&m_cancel);
            const std::shared_ptr<Binder> binder = batchBinder({});
            LiteralInsertText read;
            std::unique_ptr<InsertStatement> insert;
            for (;;) {
                // An INSERT of literals is read from its text as the parser reads it, without the parser.
                const Token& first = check.upcoming();
                // A literal INSERT is read straight from the text; direct records for each
                // statement whether it was read so, letting the second pass read it the same way.
                if (first.isWord("INSERT") && readLiteralInsert(sql, first.start, first.line, read)) {
                    if (m_cancel)
                        throw err::cancelled(first.line);
                    // The checking parser skips past the INSERT's text.
                    check.resumeAt(read.last, read.lastLine);
                    // Under PARSEONLY nothing is bound.
                    if (!m_parseOnlyMode) {
                        makeStatement(read, sql, insert);
                        bindBatch(*insert, *binder);
                    }
                    direct.push_back(true);
                    continue;
                }
                // No statement left ends the checking pass.
                const StmtPtr st = check.nextStatement();
                if (!st)
                    break;
                if (!m_parseOnlyMode)
                    bindBatch(*st, *binder);
                direct.push_back(false);
            }
            named = check.named();
            // With GOTO the reader stays unset, so the whole-batch path below parses the text
            // again and keeps every statement for jumps.
            if (!check.hasGoto()) {
                reader.emplace(sql, m_quotedIdentifier);
                reader->checkBodiesOnly();
                reader->stopWhen(&m_cancel);
            }
        }
        // A short batch, or one with GOTO, is parsed and held whole.
        if (!reader) {
            Parser whole(sql, m_quotedIdentifier);
            whole.checkBodiesOnly();
            whole.stopWhen(&m_cancel);
            batch = whole.parseBatch();
            named = std::move(batch.named);
            if (!m_parseOnlyMode) {
                const std::shared_ptr<Binder> binder = batchBinder(batch.statements);
                // The binding's look-ups run in one read, which the single SELECT may carry on
                // into.
                boundReads.emplace(*this, Lookups::Kind::Read);
                for (const StmtPtr& st : batch.statements)
                    bindBatch(*st, *binder);
                // Otherwise the read ends now, before any statement runs.
                if (readsRunOn(batch))
                    t_readsRunOn = batch.statements.front().get();
                else
                    boundReads.reset();
            }
        }
    } catch (const SqlError& e) {
        // A parse or bind error: the read ends and nothing runs. A cancel during parsing ends the
        // batch as cancelled; any other error is reported and sets @@ERROR.
        boundReads.reset();
        if (m_cancel) {
            m_line = e.line();
            endCancelledBatch(out);
            return out;
        }
        message(out, e);
        m_lastError = e.number();
        return out;
    } catch (const std::bad_alloc&) {
        boundReads.reset();
        // Running out of memory while parsing gives error 701, still before anything has run.
        message(out, SqlError(701, 19, 1, QStringLiteral("There is insufficient system memory to run this query.")));
        m_lastError = 701;
        return out;
    }
    // Parse and bind time in whole milliseconds, from thread CPU nanoseconds and elapsed
    // nanoseconds.
    if (compiled.isValid())
        info(out, QStringLiteral("SQL Server parse and compile time: \n   CPU time = %1 ms, elapsed time = %2 ms.")
                      .arg((threadCpu() - compiledCpu) / 1000000)
                      .arg(compiled.nsecsElapsed() / 1000000));
    // Under PARSEONLY or NOEXEC only SET statements run, so a SET PARSEONLY OFF or SET NOEXEC OFF
    // in the batch takes effect for the next one.
    if (m_parseOnlyMode || m_noExec) {
        // Only the switch itself is obeyed while nothing runs.
        auto obey = [&](const Stmt& s) {
            if (s.kind == Stmt::Kind::SetOption)
                executeSetOption(static_cast<const SetOptionStatement&>(s));
        };
        for (const StmtPtr& s : batch.statements)
            obey(*s);
        // The streamed reader is drained so its SET statements are obeyed too.
        while (reader)
            if (const StmtPtr s = reader->nextStatement())
                obey(*s);
            else
                reader.reset();
        return out;
    }
    // m_named points at the batch's named databases and procedures while it runs, then returns to
    // what it was.
    const Keep<const NamedElsewhere*> namedElsewhere(m_named, &named);
    try {
        // The read run on into the statement ends with it, before an error is handled.
        struct EndReads {
            std::optional<Lookups>& reads;
            ~EndReads()
            {
                // The thread's pointer is cleared too, so no later batch on this thread matches a
                // statement that is gone.
                reads.reset();
                t_readsRunOn = nullptr;
            }
        } endReads{boundReads};
        // A streamed batch is read as it runs; a whole one runs from its list.
        if (reader)
            runAsRead(*reader, sql, direct, kept, out);
        else
            runStatements(batch.statements, out);
    } catch (const BatchAbort& a) {
        // A cancelled batch ends as cancelled, whatever error the abort carried.
        if (m_cancel) {
            endCancelledBatch(out);
            return out;
        }
        // An abort with neither number nor text has nothing to report.
        if (a.error.number() != 0 || !a.error.text().isEmpty())
            message(out, a.error);
        m_lastError = a.error.number();
        // A transaction lost with the error adds 3998 after the error's own message.
        if (std::exchange(m_transactionLost, false))
            message(out, SqlError(3998, 16, a.error.line(),
                                  QStringLiteral("Uncommittable transaction is detected at the end of the batch. The "
                                                 "transaction is rolled back.")));
        // Severity 20 and above ends the connection itself.
        if (a.error.severity() >= 20) {
            endConnection();
            return out;
        }
    } catch (const EndOfBatch&) {
        // a ROLLBACK in a trigger: the batch ends without a message
    }
    // The batch's scope, level 0, ends after a normal end, an abort or a trigger's ROLLBACK alike.
    endScope(0, true);
    return out;
}

// Runs a long batch as its reader gives statements, holding each parsed statement only while it
// runs unless something may still point to it; it stops at the end of the text or once RETURN has
// run.
void EngineSession::runAsRead(Parser& reader, const QString& sql, const std::vector<bool>& direct,
                              std::vector<StmtPtr>& kept, dbclient::BatchResult& out)
{
    LiteralInsertText read;
    std::unique_ptr<InsertStatement> insert; // the last one read directly, made again for the next
    for (std::size_t index = 0; !m_returned; ++index) {
        StmtPtr parsed;
        const Stmt* s = nullptr;
        try {
            // A statement the check read directly is read so again; when its text no longer reads
            // as a literal INSERT, the parser takes it.
            if (index < direct.size() && direct[index]) {
                const Token& first = reader.upcoming();
                if (readLiteralInsert(sql, first.start, first.line, read)) {
                    reader.resumeAt(read.last, read.lastLine);
                    // The one insert object is remade for each literal INSERT, so only the latest
                    // is held.
                    makeStatement(read, sql, insert);
                    s = insert.get();
                }
            }
            if (!s) {
                parsed = reader.nextStatement();
                s = parsed.get();
            }
        } catch (const SqlError& e) {
            throw BatchAbort{e}; // not after a pass that found none
        }
        // No statement left ends the batch.
        if (!s)
            return;
        // SET PARSEONLY ON and SET NOEXEC ON hold from where they stand: what follows is only checked.
        if (!(m_parseOnlyMode || m_noExec) || s->kind == Stmt::Kind::SetOption)
            execute(*s, out);
        // The kind is read once the statement has run; the listed kinds are dropped, while the
        // others (DECLARE, control flow, cursors and the rest) stay in kept until the batch ends.
        switch (s->kind) {
        case Stmt::Kind::Select:
        case Stmt::Kind::Insert:
        case Stmt::Kind::Update:
        case Stmt::Kind::Delete:
        case Stmt::Kind::Print:
        case Stmt::Kind::SetOption:
        case Stmt::Kind::SetVariable:
        case Stmt::Kind::Exec:
        case Stmt::Kind::Use:
        case Stmt::Kind::BeginTran:
        case Stmt::Kind::CommitTran:
        case Stmt::Kind::RollbackTran:
        case Stmt::Kind::SaveTran:
        case Stmt::Kind::Raiserror:
            break; // nothing of these is looked at once they have run
        default:
            kept.push_back(std::move(parsed)); // DECLARE: variables and table variables name their declaration
        }
    }
}

// Ends a batch after a cancel: a transaction SQLite already undid is forgotten, every level is
// rolled back, and the statement's own transaction undone, SQLite errors along the way ignored.
// Then the caches are emptied, since interrupted statements may be mid-step, and the cancel
// message goes out with @@ERROR 0.
void EngineSession::endCancelledBatch(dbclient::BatchResult& out)
{
    // As an attention with XACT_ABORT: the open transaction is rolled back (SQLite has already
    // undone it when the interrupt hit a write).
    try {
        if (m_tranCount > 0 && !m_db.inTransaction())
            forgetTransaction();
        rollbackAll();
        if (m_db.inTransaction())
            undoWork(); // a statement's own transaction
    } catch (const sqlite::Error&) {
    }
    m_lookups.reset();
    m_pending.reset();
    m_statements.clear();
    m_busyStatements.clear();
    try {
        endScope(0, true);
    } catch (...) {
    }
    message(out, cancelled(m_line));
    m_lastError = 0;
    // The cancel flag is cleared only once everything above has run.
    m_cancel = false;
}

// Resets the session's record of a transaction SQLite no longer has, without asking SQLite to roll
// back: cursors closed at transaction end, the level count and savepoints cleared, pending
// identities and row versions dropped.
void EngineSession::forgetTransaction()
{
    if (m_tranCount > 0)
        closeCursorsAtTransactionEnd();
    m_tranCount = 0;
    m_savepoints.clear();
    m_identities.clear();
    m_rowVersions.clear();
    m_identityCatalog.clear();
    setDeferredIdentities({});
    m_bodies.clear();
    m_workSavepoint = false;
    m_cross->end();
    try {
        // Temporary tables the transaction dropped are brought back; if that fails, they are
        // forgotten.
        restoreDroppedTemps();
    } catch (const sqlite::Error&) {
        m_droppedTemps.clear();
    }
    // The identity values handed out stay given, as after any rollback.
    if (!m_handedIdentities.empty()) {
        try {
            // Written in a transaction of their own over the schemas involved, since the session
            // has none now; a failure is ignored.
            withTransaction([this] { keepHandedIdentities(); }, handedSchemas());
        } catch (const sqlite::Error&) {
        }
        m_handedIdentities.clear();
    }
}

// Every level rolled back; where SQLite refuses, its own transaction is rolled back and the session's forgotten.
void EngineSession::rollbackOrForget()
{
    try {
        rollbackAll();
    } catch (const sqlite::Error&) {
        // If rollbackAll failed part way, SQLite may still hold its transaction: it is rolled back
        // plainly, then the session's record reset.
        if (m_db.inTransaction()) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (const sqlite::Error&) {
            }
        }
        forgetTransaction();
    }
}

// Decides what a failed statement does to the open transaction. A deadlock victim always loses its
// transaction and its batch; otherwise the transaction goes on unless SQLite has already lost it
// or a storage fault hit, and then it is ended, the loss noted for message 3998, and the batch
// aborted.
void EngineSession::endFailedTransaction(const SqlError& e)
{
    // Consuming m_deadlocked here means only the error that set it takes this path.
    if (std::exchange(m_deadlocked, false) && e.number() == 1205) {
        // The victim's transaction is rolled back and its batch ends.
        m_storageFault = false;
        if (m_tranCount > 0 && !m_cancel) {
            if (!m_db.inTransaction())
                forgetTransaction();
            rollbackOrForget();
        }
        throw BatchAbort{e};
    }
    const bool fault = std::exchange(m_storageFault, false);
    // No transaction, or a cancel in progress, leaves the rest to the caller.
    if (m_tranCount == 0 || m_cancel)
        return;
    const bool lost = !m_db.inTransaction();
    // A duplicate key inside BEGIN TRAN, for example, leaves SQLite's transaction in place: the
    // statement fails alone and the batch goes on.
    if (!lost && !fault)
        return;
    if (lost) {
        forgetTransaction();
    } else {
        rollbackOrForget();
    }
    m_transactionLost = true;
    throw BatchAbort{e};
}

namespace {

// The statement whose times and reads SET STATISTICS TIME or IO measure, and the pages its connection had
// fetched (from its cache, from the file) when it began.
thread_local const Stmt* t_measured = nullptr;
// The cache hits and misses counted when the measured statement began, written just before
// statisticsAfter reads them.
thread_local int t_pagesBefore[2] = {0, 0};

// The calling thread's CPU time in nanoseconds.
qint64 threadCpu()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
}

// Pages the connection fetched so far: from its cache [0], from the file [1].
void pagesFetched(sqlite3* db, int (&pages)[2])
{
    // SQLite's counters accumulate over the connection's life because the reset flag is 0, so
    // callers take differences.
    int highwater = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &pages[0], &highwater, 0);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &pages[1], &highwater, 0);
}

// The tables a statement reads or writes, as named, each once.
class TablesNamed final : public TreeWalk {
public:
    // Table names in the order first met, without owner or database.
    QStringList names;

protected:
    // Table-valued function calls are no tables and are skipped.
    void named(const TableRef& r) override
    {
        if (!r.function)
            add(r.name);
    }
    void written(const MultiName& n) override { add(n); }

private:
    // dbo.orders and sales.Orders count once, by their last part in any case.
    void add(const MultiName& n)
    {
        if (n.parts.isEmpty())
            return;
        for (const QString& had : names)
            if (had.compare(n.last(), Qt::CaseInsensitive) == 0)
                return;
        names << n.last();
    }
};

} // namespace

// Writes the STATISTICS IO and TIME messages for a measured statement. Logical reads are all pages
// fetched from cache and file while it ran, physical reads those fetched from the file.
void EngineSession::statisticsAfter(const Stmt& s, qint64 elapsed, qint64 cpu, dbclient::BatchResult& out)
{
    if (m_statisticsIo) {
        // Scan count 1 for each table; the pages the connection fetched while the statement ran shared
        // out among them, those SQLite read from the file as the physical reads.
        TablesNamed tables;
        tables.statement(s);
        int after[2] = {0, 0};
        pagesFetched(m_db.handle(), after);
        const qint64 read = qint64(after[0] - t_pagesBefore[0]) + (after[1] - t_pagesBefore[1]);
        const qint64 physical = after[1] - t_pagesBefore[1];
        const qint64 n = tables.names.size();
        // Reads are shared with the remainder going to the first tables: 7 reads over 3 tables
        // give 3, 2 and 2. A statement naming no table writes no IO line.
        for (qint64 i = 0; i < n; ++i)
            info(out, QStringLiteral("Table '%1'. Scan count 1, logical reads %2, physical reads %3, read-ahead reads 0.")
                          .arg(tables.names[i])
                          .arg(std::max<qint64>(read / n + (i < read % n ? 1 : 0), 0))
                          .arg(std::max<qint64>(physical / n + (i < physical % n ? 1 : 0), 0)));
    }
    // Nanoseconds shown as whole milliseconds.
    if (m_statisticsTime)
        info(out, QStringLiteral("SQL Server Execution Times:\n   CPU time = %1 ms,  elapsed time = %2 ms.")
                      .arg(cpu / 1000000)
                      .arg(elapsed / 1000000));
}

// Runs one statement and handles its errors. Under STATISTICS TIME or IO a top-level SELECT,
// INSERT, UPDATE or DELETE is wrapped first: t_measured marks it so the inner call runs it
// plainly, and the times and page counts around that call feed statisticsAfter.
void EngineSession::execute(const Stmt& s, dbclient::BatchResult& out)
{
    if ((m_statisticsTime || m_statisticsIo) && t_measured != &s && m_functionDepth == 0
        && (s.kind == Stmt::Kind::Select || s.kind == Stmt::Kind::Insert || s.kind == Stmt::Kind::Update
            || s.kind == Stmt::Kind::Delete)) {
        const Keep<const Stmt*> measured(t_measured, &s);
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 cpu = threadCpu();
        int before[2] = {0, 0};
        pagesFetched(m_db.handle(), before);
        execute(s, out);
        // Set after the run, since statements run inside this one set their own starting counts.
        std::copy(std::begin(before), std::end(before), std::begin(t_pagesBefore)); // statements inside had theirs
        statisticsAfter(s, elapsed.nsecsElapsed(), threadCpu() - cpu, out);
        return;
    }
    // Errors report the statement's starting line.
    m_line = s.line;
    const Keep<const Stmt*> running(m_running, &s);
    // NUMERIC_ROUNDABORT off checks no rounding; on, it aborts with ARITHABORT on and gives NULL
    // with it off.
    setRoundAbort(!m_numericRoundAbort ? RoundAbort::Off : m_arithAbort ? RoundAbort::Abort : RoundAbort::Null);
    // Look-ups held from before end here, unless beforeWrite says this statement keeps them or
    // this is the SELECT the binding's read runs into.
    if (m_lookups && m_functionDepth == 0 && !beforeWrite(s) && &s != t_readsRunOn)
        endLookups();
    // A lock decision left from the previous statement is cleared.
    m_lockOutcome = LockOutcome::None;
    if (m_tranCount > 0 && !m_locksShown && !m_writeLocks.empty())
        showLocks(); // the statement before took them
    // The database this statement writes, restored when it ends; inside a function none is taken.
    const Keep<Catalog*> written(m_written, m_functionDepth == 0 ? writtenDatabase(s) : nullptr);
    try {
        if (m_cancel)
            throw cancelled(s.line);
        if (m_waitShown)
            endWait(); // a wait kept shown to keep its place in the queue
        if (m_tranCount > 0)
            readAfresh();
        // A construct parsed but not supported fails at its own line when it runs, not when
        // parsed.
        if (!s.unsupported.isEmpty())
            throw err::unsupported(s.unsupportedLine, s.unsupported);
        // Under FMTONLY walkedOnly may answer without running the statement.
        if (m_fmtOnly && m_functionDepth == 0 && walkedOnly(s, out))
            return;
        // With IMPLICIT_TRANSACTIONS on and no transaction open, openImplicitTransaction runs
        // before the statement.
        if (m_implicitTransactions && m_tranCount == 0 && m_functionDepth == 0)
            openImplicitTransaction(s);
        noteSchemaChange(s);
        // Within a transaction, the written database's lock is taken before the statement starts
        // unless look-ups are held; a busy lock maps to a timeout or deadlock error.
        if (m_written && m_tranCount > 0 && !m_lookups) {
            try {
                lockDatabase(*m_written);
            } catch (const sqlite::Error& e) {
                rethrow(e, s.line);
            }
        }
        if (m_tranCount > 0 && m_functionDepth == 0)
            lockReads(s);
        switch (s.kind) {
        case Stmt::Kind::Select: executeSelect(static_cast<const SelectStatement&>(s), out); break;
        case Stmt::Kind::Insert: executeInsert(static_cast<const InsertStatement&>(s), out); break;
        case Stmt::Kind::Update: executeUpdate(static_cast<const UpdateStatement&>(s), out); break;
        case Stmt::Kind::Delete: executeDelete(static_cast<const DeleteStatement&>(s), out); break;
        // CREATE TABLE writes several catalogue rows and the table, all in one atomic step.
        case Stmt::Kind::CreateTable: atomically([&] { executeCreateTable(static_cast<const CreateTableStatement&>(s)); }); break;
        case Stmt::Kind::DropTable: executeDropTable(static_cast<const DropTableStatement&>(s)); break;
        case Stmt::Kind::Use: executeUse(static_cast<const UseStatement&>(s)); break;
        // PRINT sends its value as a message of number 0 and severity 0: NULL prints an empty
        // line, money is formatted as text and a float goes through numberText.
        case Stmt::Kind::Print: {
            SqlType printedType;
            const QVariant v = moneyAsText(evaluate(*static_cast<const PrintStatement&>(s).value, &printedType),
                                           printedType, SqlType::of(QStringLiteral("varchar")));
            SqlError m(0, 0, s.line, v.isNull() ? QString() : (v.typeId() == QMetaType::Double ? numberText(v) : v.toString()));
            message(out, m);
            break;
        }
        case Stmt::Kind::SetOption: executeSetOption(static_cast<const SetOptionStatement&>(s)); break;
        case Stmt::Kind::Declare:
            // A declaration met again, as when a loop around it turns, is skipped; a second
            // declaration of the same name is error 134.
            for (const VariableDecl& d : static_cast<const DeclareStatement&>(s).variables) {
                if (redeclared(d))
                    continue;
                if (declared(d.name))
                    throw SqlError(134, 15, d.line,
                                   QStringLiteral("The variable name '%1' has already been declared. Variable names "
                                                  "must be unique within a query batch or stored procedure.")
                                       .arg(d.name),
                                   true, 1);
                declareVariable(d);
            }
            break;
        // SET @v: a cursor variable takes a cursor; otherwise a value computable as a whole number
        // without SQLite is stored directly where the variable's type allows, and anything else is
        // evaluated and converted. @@ROWCOUNT becomes 1.
        case Stmt::Kind::SetVariable: {
            const auto& sv = static_cast<const SetVariableStatement&>(s);
            Variable* v = variable(sv.variable);
            if (!v)
                throw err::mustDeclare(s.line, sv.variable);
            if (v->type.name == u"cursor") {
                assignCursor(*v, *sv.value, s.line);
                break;
            }
            SqlType from;
            QVariant value;
            if (qint64 n = 0; quickValue(*this, *sv.value, n, &from)) {
                if (assignWholeNumber(v->value, n, from, v->type)) {
                    m_rowCount = 1;
                    break;
                }
                value = QVariant(n);
            } else {
                value = evaluate(*sv.value, &from);
            }
            v->value = assignedValue(value, from, v->type, s.line);
            m_rowCount = 1;
            break;
        }
        // The condition's arithmetic warnings go out before the branch runs. The branch not taken
        // goes to declareSkipped, and the statement returns without the usual tail, so @@ERROR
        // keeps what the branch left.
        case Stmt::Kind::If: {
            const auto& i = static_cast<const IfStatement&>(s);
            const bool holds = condition(*i.condition);
            sendArithmeticWarnings(out);
            if (holds)
                execute(*i.then, out);
            else if (i.otherwise)
                execute(*i.otherwise, out);
            if (const Stmt* skipped = holds ? i.otherwise.get() : i.then.get())
                declareSkipped(*skipped);
            return;
        }
        // A block stops at RETURN or when BREAK, CONTINUE or GOTO has changed the flow, which the
        // enclosing statement then handles.
        case Stmt::Kind::Block:
            for (const StmtPtr& b : static_cast<const BlockStatement&>(s).body) {
                if (m_returned || m_flow != Flow::Normal)
                    break;
                execute(*b, out);
            }
            return;
        // Each turn re-tests the condition and checks for a cancel. BREAK ends the loop, CONTINUE
        // simply goes on to the next test, and GOTO ends the loop leaving the flow set for the
        // enclosing block.
        case Stmt::Kind::While: {
            const auto& w = static_cast<const WhileStatement&>(s);
            while (!m_returned && condition(*w.condition)) {
                sendArithmeticWarnings(out);
                if (m_cancel)
                    throw cancelled(s.line);
                execute(*w.body, out);
                const Flow flow = std::exchange(m_flow, Flow::Normal);
                if (flow == Flow::Break)
                    break;
                if (flow == Flow::Goto) {
                    m_flow = flow;
                    break;
                }
            }
            declareSkipped(*w.body);
            return;
        }
        case Stmt::Kind::Break: m_flow = Flow::Break; return;
        case Stmt::Kind::Continue: m_flow = Flow::Continue; return;
        case Stmt::Kind::BeginTran:
        case Stmt::Kind::CommitTran:
        case Stmt::Kind::SaveTran:
        case Stmt::Kind::RollbackTran: executeTran(s); break;
        // @@ERROR after EXEC comes up in m_scopeError; the statement returns without the tail so
        // that value is not overwritten.
        case Stmt::Kind::Exec:
            // @@ERROR after EXEC is the last statement's of the procedure or string (0 for a system procedure).
            m_lastError = 0;
            executeExec(static_cast<const ExecStatement&>(s), out);
            if (m_scopeError != 0)
                m_lastError = std::exchange(m_scopeError, 0);
            return;
        case Stmt::Kind::CreateModule:
            atomically([&] { executeCreateModule(static_cast<const CreateModuleStatement&>(s)); });
            break;
        case Stmt::Kind::DropModule: executeDropModule(static_cast<const DropModuleStatement&>(s)); break;
        case Stmt::Kind::Permission:
            atomically([&] { executePermission(static_cast<const PermissionStatement&>(s)); });
            break;
        case Stmt::Kind::Other: executeOther(s, out); break;
        case Stmt::Kind::Cursor: executeCursor(static_cast<const CursorStatement&>(s), out); break;
        case Stmt::Kind::Raiserror: executeRaiserror(static_cast<const RaiserrorStatement&>(s), out); return;
        // RETURN in a function sets its result, converted to the declared return type; in a
        // procedure a value becomes an int status, NULL giving 0; a bare RETURN reports
        // m_errorStatus, the status the last error set.
        case Stmt::Kind::Return: {
            const auto& r = static_cast<const ReturnStatement&>(s);
            if (r.value && m_functionDepth > 0) {
                SqlType from;
                const QVariant v = evaluate(*r.value, &from);
                m_functionResult = assignedValue(v, from, m_functionReturns, s.line);
            } else if (r.value) {
                SqlType from;
                const QVariant v = evaluate(*r.value, &from);
                m_returnStatus = v.isNull() ? 0 : convertValue(v, from.kind(), resolveType(TypeSpec{QStringLiteral("int")}), false, 0, s.line).toInt();
            } else {
                m_returnStatus = m_errorStatus;
            }
            m_returned = true;
            break;
        }
        }
        sendArithmeticWarnings(out);
        // @@ERROR becomes the error a statement noted without throwing, or 0.
        m_lastError = std::exchange(m_statementError, 0);
    } catch (const SqlError& raised) {
        // A server error: inside a function it goes up to the calling statement. Otherwise
        // endFailedTransaction may end the transaction and the batch; XACT_ABORT or a running
        // trigger turns a real error into the end of the batch and its transaction; anything else
        // is reported and the batch goes on.
        m_pending.reset();
        m_statementError = 0;
        // Errors of a running statement carry the line where the statement starts.
        SqlError e = raised;
        // An error that already names a procedure (a call's bad arguments) keeps its line.
        if (e.procedure().isEmpty()) {
            // The line becomes the statement's starting line.
            e.setLine(s.line);
            e.setProcedure(m_procedure);
        }
        if (m_functionDepth > 0)
            throw e; // an error ends the function and the statement that called it
        endFailedTransaction(e);
        // SET XACT_ABORT ON, and any trigger: an error (not one RAISERROR raises) ends the batch and its
        // transaction, so that no statement keeps rows its trigger failed on. A write to inserted or
        // deleted (286) is refused alone: the server finds it when the trigger is made, not as it runs.
        const bool abortsTransaction = m_xactAbort || (m_trigger && e.number() != 286);
        // Messages of severity 10 and below, and RAISERROR's own, never abort.
        const bool xactAbort = abortsTransaction && e.severity() > 10 && s.kind != Stmt::Kind::Raiserror;
        // Warnings owed by the failed statement are dropped with it.
        m_arithmeticWarnings = 0;
        takePrecisionLost();
        if (endsBatch(e) || xactAbort || e.severity() >= 20) {
            if (abortsTransaction)
                rollbackAll();
            throw BatchAbort{e};
        }
        message(out, e);
        m_lastError = e.number();
        // Errors that stop a statement partway (NULL into a NOT NULL column, duplicate keys,
        // overflows, division by zero and explicit identity values among them) add the terminated
        // message after their own.
        if (e.number() == 515 || e.number() == 517 || e.number() == 2627 || e.number() == 2601 || e.number() == 1505 || e.number() == 547 || e.number() == 8152 || e.number() == 220 || e.number() == 8115
            || e.number() == 8134 || e.number() == 544)
            message(out, SqlError(3621, 0, e.line(), QStringLiteral("The statement has been terminated.")));
    } catch (const sqlite::Error& e) {
        // A SQLite error is mapped through rethrow first, then takes the same path as a server
        // error, except that under XACT_ABORT or in a trigger every mapped error ends the batch,
        // whatever its severity.
        m_statementError = 0;
        try {
            rethrow(e, m_line);
        } catch (const SqlError& raised) {
            SqlError mapped = raised;
            mapped.setProcedure(m_procedure);
            if (m_functionDepth > 0)
                throw mapped;
            endFailedTransaction(mapped);
            m_arithmeticWarnings = 0;
            takePrecisionLost();
            if (endsBatch(mapped) || m_xactAbort || m_trigger) {
                if (m_xactAbort || m_trigger)
                    rollbackAll();
                throw BatchAbort{mapped};
            }
            message(out, mapped);
            m_lastError = mapped.number();
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as a storage fault: the transaction is ended and the batch
        // aborted.
        m_pending.reset();
        SqlError e(701, 19, s.line, QStringLiteral("There is insufficient system memory to run this query."), true, 1);
        e.setProcedure(m_procedure);
        m_storageFault = true;
        endFailedTransaction(e);
        throw BatchAbort{e};
    }
}

namespace {

// Division by zero and overflow, which SET ARITHABORT and ANSI_WARNINGS govern (an identity past its
// type's range is no expression's).
bool isArithmeticError(const SqlError& e)
{
    // Division by zero (8134) and overflows: 220, and 8115 unless its text names IDENTITY.
    return e.number() == 8134 || e.number() == 220
           || (e.number() == 8115 && !e.text().contains(QLatin1String("IDENTITY")));
}

} // namespace

// With both ANSI_WARNINGS and ARITHABORT off, an arithmetic error yields NULL instead, and a
// warning is owed unless ARITHIGNORE is on; returns whether the caller substitutes NULL.
bool EngineSession::arithmeticToNull(const SqlError& e)
{
    if (m_ansiWarnings || m_arithAbort || !isArithmeticError(e))
        return false;
    if (!m_arithIgnore)
        m_arithmeticWarnings |= e.number() == 8134 ? kDivisionOccurred : kOverflowOccurred;
    return true;
}

// An error ends the batch when it says so, or when it is arithmetic and ARITHABORT is on.
bool EngineSession::endsBatch(const SqlError& e) const
{
    return e.abortsBatch() || (m_arithAbort && isArithmeticError(e));
}

// Sends owed arithmetic warnings once, after the statement: lost precision counts as overflow
// unless ARITHIGNORE is on; division gives 3607 and overflow 3606, both severity 10.
void EngineSession::sendArithmeticWarnings(dbclient::BatchResult& out)
{
    if (takePrecisionLost() && !m_arithIgnore)
        m_arithmeticWarnings |= kOverflowOccurred;
    if (m_arithmeticWarnings == 0 || m_functionDepth > 0)
        return; // a function's go with the statement that called it
    const int owed = std::exchange(m_arithmeticWarnings, 0);
    if (owed & kDivisionOccurred)
        message(out, SqlError(3607, 10, m_line, QStringLiteral("Division by zero occurred.")));
    if (owed & kOverflowOccurred)
        message(out, SqlError(3606, 10, m_line, QStringLiteral("Arithmetic overflow occurred.")));
}

// Evaluates an expression once: a whole number computed without SQLite is returned as it is;
// anything else is translated to SELECT expr, its rights checked, and run through the statement
// cache, reset after its one row so it holds no read.
QVariant EngineSession::evaluate(const Expr& e, SqlType* type)
{
    if (qint64 v = 0; quickValue(*this, e, v, type))
        return QVariant(v);
    Translator t(*this);
    const TExpr x = t.expr(e, nullptr);
    checkAccesses(t);
    if (type)
        *type = x.type;
    sqlite::Statement& st = prepare(QStringLiteral("SELECT ") + x.sql);
    bindAll(st, t.params());
    try {
        const QVariant v = st.step() ? st.value(0) : QVariant();
        st.reset();
        return v;
    } catch (const sqlite::Error& err) {
        rethrow(err, e.line);
    }
}

bool EngineSession::condition(const Expr& e)
{
    // The quick path settles simple conditions without SQLite.
    if (bool quick = false; quickCondition(*this, e, quick))
        return quick;
    Translator t(*this);
    const TExpr x = t.expr(e, nullptr);
    checkAccesses(t);
    // Wrapped in CASE, so a NULL or unknown condition counts as false.
    sqlite::Statement& st = prepare(QStringLiteral("SELECT CASE WHEN ") + x.sql + QStringLiteral(" THEN 1 ELSE 0 END"));
    bindAll(st, t.params());
    try {
        const bool r = st.step() && st.int64(0) == 1;
        st.reset();
        return r;
    } catch (const sqlite::Error& err) {
        rethrow(err, e.line);
    }
}

// ---- SELECT -------------------------------------------------------------------

qint64 EngineSession::s_resultLimit = qint64(512) << 20;

// Sets the process-wide cap on the bytes one held result may take; it starts at 512 MB, 536870912
// bytes.
void EngineSession::setResultLimit(qint64 bytes)
{
    s_resultLimit = bytes;
}

namespace {

// A rough size of one held value: 32 bytes each, plus two per character of text or one per byte of
// binary, so abc counts 38.
qint64 heldSize(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return 32 + 2 * static_cast<const QString*>(v.constData())->size();
    case QMetaType::QByteArray: return 32 + static_cast<const QByteArray*>(v.constData())->size();
    default: return 32;
    }
}

// The texts a column gave lately, by their bytes: a text met again is the same string,
// shared, not made and freed once more. A column whose texts keep changing stops looking.
class RecentTexts {
public:
    // The string of `utf8`, made by `make` when it is not among the recent ones.
    template <class Make>
    QString get(std::string_view utf8, Make&& make)
    {
        // Texts over 40 bytes, or any once looking has stopped, are made afresh each time.
        if (!m_looking || utf8.size() > kLongest)
            return make(utf8);
        Slot& slot = m_slots[slotOf(utf8)];
        // A hit needs the same length and the same bytes, so two texts sharing a slot never pass
        // for each other.
        if (slot.size == utf8.size() && std::memcmp(slot.bytes, utf8.data(), utf8.size()) == 0) {
            ++m_found;
            return slot.text;
        }
        // After 512 misses with fewer than 64 hits the column stops looking and frees its slots
        // for good.
        if (++m_missed == kTrial && m_found < kTrial / 8) {
            m_looking = false;
            m_slots.reset();
        }
        QString made = make(utf8);
        if (m_looking) {
            // A miss takes over its slot, replacing the text that was there.
            std::memcpy(slot.bytes, utf8.data(), utf8.size());
            slot.size = utf8.size();
            slot.text = made;
        }
        return made;
    }

private:
    // At most 40 bytes per kept text, 64 slots, and a trial of 512 misses.
    static constexpr std::size_t kLongest = 40, kSlots = 64, kTrial = 512;
    struct Slot {
        // A size no kept text can have, so an empty slot never matches.
        std::size_t size = kLongest + 1; // no text yet
        char bytes[kLongest];
        QString text;
    };
    // The first eight bytes and, for longer texts, the last eight are each multiplied by a fixed
    // constant and mixed with the length; the top six bits choose one of the 64 slots.
    static std::size_t slotOf(std::string_view s)
    {
        quint64 head = 0, tail = 0;
        std::memcpy(&head, s.data(), std::min<std::size_t>(s.size(), 8));
        if (s.size() > 8)
            std::memcpy(&tail, s.data() + s.size() - 8, 8);
        const quint64 h = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ s.size();
        return std::size_t(h >> 58); // the top six bits: one of 64
    }
    std::unique_ptr<Slot[]> m_slots = std::make_unique<Slot[]>(kSlots);
    std::size_t m_found = 0, m_missed = 0;
    bool m_looking = true;
};

// A column of the current row as the client receives it (clientValue of its stored
// value), made in its place by put (QVariant's constructor arguments in, the value
// made out), its heldSize added to held: the usual stored forms are read from SQLite's
// own text, with no copy between.
// The column is taken once and its type and text read from it (the value is used at once).
template <class Put>
QVariant& putClientColumn(const sqlite::Statement& st, int i, const SqlType& type, ValueKind kind, Put&& put,
                          qint64& held, RecentTexts* recent)
{
    // Writes one column of the current row in its client form. Common stored forms are built
    // straight from SQLite's value: NULL; a 64-bit integer for int and bit; for text, a stored
    // date-time parsed to QDateTime (text that does not parse stays text), and decimal, string and
    // guid as strings from SQLite's UTF-8. Any other case goes through clientValue.
    sqlite3_value* const v = sqlite3_column_value(st.handle(), i);
    const auto text = [v] {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return t ? std::string_view(t, std::size_t(sqlite3_value_bytes(v))) : std::string_view();
    };
    // A text made in the value's own string, not copied into it.
    const auto putText = [&put, &held, recent](std::string_view utf8) -> QVariant& {
        // The QString is made empty inside the row's own QVariant and filled in place, so the text
        // is not copied into it afterwards.
        QVariant& value = put(QString());
        QString& made = *static_cast<QString*>(value.data());
        // A column with recent texts shares a string already made for the same bytes.
        made = recent ? recent->get(utf8, [](std::string_view t) { return sqlite::textOf(t); }) : sqlite::textOf(utf8);
        held += 32 + 2 * made.size();
        return value;
    };
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        held += 32;
        return put();
    case SQLITE_INTEGER:
        if (kind == ValueKind::Int || kind == ValueKind::Bit) {
            held += 32;
            return put(qint64(sqlite3_value_int64(v)));
        }
        break;
    case SQLITE_TEXT:
        switch (kind) {
        case ValueKind::DateTime: {
            const std::string_view utf8 = text();
            if (const QDateTime dt = parseStoredDateTime(utf8); dt.isValid()) {
                held += 32;
                return put(dt);
            }
            return putText(utf8);
        }
        case ValueKind::Decimal:
        case ValueKind::String:
        case ValueKind::Guid:
            return putText(text());
        default:
            break;
        }
        break;
    default:
        break;
    }
    QVariant& value = put(clientValue(st.value(i), type, kind));
    held += heldSize(value);
    return value;
}

} // namespace

// How much TEXTSIZE keeps of a value of this type, -1 for no cut: text and image keep textSize
// bytes, ntext half as many characters, so TEXTSIZE 4096 cuts ntext at 2048; a TEXTSIZE of
// 2147483647 or more cuts nothing.
qint64 EngineSession::textLimit(const SqlType& type) const
{
    if (m_options.textSize >= 2147483647)
        return -1;
    if (type.name == u"text" || type.name == u"image")
        return m_options.textSize;
    return type.name == u"ntext" ? m_options.textSize / 2 : -1; // two bytes a character
}

// Cuts text to limit characters or binary to limit bytes; values of other types are left alone.
void EngineSession::cutToTextSize(QVariant& value, qint64 limit)
{
    if (value.typeId() == QMetaType::QString) {
        if (const QString text = value.toString(); text.size() > limit)
            value = text.left(limit);
    } else if (value.typeId() == QMetaType::QByteArray) {
        if (const QByteArray bytes = value.toByteArray(); bytes.size() > limit)
            value = bytes.left(limit);
    }
}

// Runs a SELECT: translated once inside a read look-up, then assigned to variables row by row,
// captured, streamed to a row sink, or held whole and delivered as one result; @@ROWCOUNT is the
// number of rows read.
void EngineSession::executeSelect(const SelectStatement& s, dbclient::BatchResult& out)
{
    const bool describeOnly = m_fmtOnly && m_functionDepth == 0;
    // FMTONLY with INTO makes no table and sends nothing.
    if (describeOnly && !s.select->parts.front().into.empty())
        return; // no table is made
    if (!s.select->parts.front().into.empty()) {
        executeSelectInto(s, out);
        return;
    }
    // The look-ups of the translation and the query's rows in one read.
    const Lookups lookups(*this, Lookups::Kind::Read);
    Translator t(*this);
    t.bindNumbers();
    std::vector<OutColumn> cols;
    const bool xml = !s.select->forXml.isEmpty();
    std::vector<QString> xmlTables;
    if (xml)
        t.forXml(&s.select->parts.front(), &xmlTables);
    QString sql = t.select(*s.select, nullptr, cols);
    // SET ROWCOUNT 10 wraps the query as SELECT * FROM (query) LIMIT 10.
    if (m_rowLimit > 0)
        sql = QStringLiteral("SELECT * FROM (") + sql + u')' + rowLimit();
    checkAccesses(t);
    std::vector<QString> assign;
    bool anyAssign = false, anyPlain = false;
    for (const QuerySpec& q : s.select->parts)
        for (const SelectItem& item : q.items) {
            (item.assignTo.isEmpty() ? anyPlain : anyAssign) = true;
            assign.push_back(item.assignTo);
        }
    // A SELECT that assigns may neither return columns nor be part of a UNION: error 141.
    if (anyAssign && (anyPlain || s.select->parts.size() > 1))
        throw SqlError(141, 15, s.line,
                       QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                      "with data-retrieval operations."),
                       true, 1);
    // Every assigned variable must exist before any row is read.
    for (const QString& v : assign)
        if (!v.isEmpty() && !variable(v))
            throw err::mustDeclare(s.line, v);
    // FMTONLY: the column list goes out with no rows, shaped as the XML result would be under FOR
    // XML.
    if (describeOnly) {
        // The columns without rows; an assignment gives nothing.
        if (anyAssign)
            return;
        std::vector<dbclient::Column> columns;
        for (const OutColumn& c : cols)
            columns.push_back({c.name, c.type.name, c.scale});
        dbclient::ResultItem item;
        item.kind = dbclient::ResultItem::Kind::Rows;
        item.rows = xml ? xmlResult(*s.select, cols, xmlTables, dbclient::Recordset(std::move(columns), {}))
                        : dbclient::Recordset(std::move(columns), {});
        deliver(out, std::move(item));
        return;
    }
    sqlite::Statement& st = prepare(sql);
    bindAll(st, t.params());
    // captureRows may take the rows itself, in which case nothing is delivered here.
    if (!anyAssign && !xml && captureRows(st, cols, s.line))
        return;
    std::vector<dbclient::Column> columns;
    for (const OutColumn& c : cols)
        columns.push_back({c.name, c.type.name, c.scale});
    // Rows handed on one by one are never held: only the columns go ahead of them,
    // once the statement has given its first row or ended without an error.
    const bool streamed = m_sink.row && !anyAssign && !xml;
    bool headerSent = false;
    auto sendHeader = [&] {
        dbclient::ResultItem header;
        header.kind = dbclient::ResultItem::Kind::Rows;
        header.rows = dbclient::Recordset(columns, {});
        deliver(out, std::move(header));
        headerSent = true;
    };
    // Rows held for the result, row after row.
    dbclient::Recordset::Values values(columns.size());
    std::vector<ValueKind> kinds;
    kinds.reserve(cols.size());
    for (const auto& col : cols)
        kinds.push_back(col.type.kind());
    // Texts repeat in a column (a name, a code, an amount): each column of text keeps its recent ones,
    // from the second row on (a single row has nothing to share).
    std::vector<std::unique_ptr<RecentTexts>> recent;
    std::vector<qint64> textLimits; // empty where no value is cut
    // textLimits stays empty unless some column is cut, so the usual row costs one test; FOR XML
    // cuts nothing.
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (const qint64 limit = textLimit(cols[i].type); limit >= 0 && !xml) {
            textLimits.resize(cols.size(), -1);
            textLimits[i] = limit;
        }
    qint64 count = 0;
    qint64 held = 0;
    try {
        while (st.step()) {
            ++count;
            // Each row overwrites the variables, so they end with the last row's values; with no
            // row they keep what they had.
            if (anyAssign) {
                for (std::size_t i = 0; i < cols.size(); ++i) {
                    Variable* v = variable(assign[i]);
                    v->value = assignedValue(st.value(static_cast<int>(i)), cols[i].type, v->type, s.line);
                }
                continue;
            }
            // Recent-text tables start with the second row, and only for string and decimal
            // columns.
            if (count == 2) {
                recent.resize(cols.size());
                for (std::size_t i = 0; i < cols.size(); ++i)
                    if (kinds[i] == ValueKind::String || kinds[i] == ValueKind::Decimal)
                        recent[i] = std::make_unique<RecentTexts>();
            }
            QVariantList row;
            if (streamed)
                row.reserve(static_cast<int>(cols.size()));
            // A streamed row is built in its own list; a held one goes straight into the result's
            // column values.
            for (std::size_t i = 0; i < cols.size(); ++i) {
                const qint64 heldBefore = held;
                QVariant& value =
                    streamed ? putClientColumn(st, static_cast<int>(i), cols[i].type, kinds[i],
                                               [&row](auto&&... a) -> QVariant& {
                                                   return row.emplaceBack(std::forward<decltype(a)>(a)...);
                                               }, held, recent.empty() ? nullptr : recent[i].get())
                             : putClientColumn(st, static_cast<int>(i), cols[i].type, kinds[i],
                                               [&values](auto&&... a) -> QVariant& {
                                                   return values.emplace(std::forward<decltype(a)>(a)...);
                                               }, held, recent.empty() ? nullptr : recent[i].get());
                // A cut value's held size is counted again from its cut form.
                if (!textLimits.empty() && textLimits[i] >= 0) {
                    cutToTextSize(value, textLimits[i]);
                    held = heldBefore + heldSize(value);
                }
            }
            // A result is held whole until the batch ends (or kept by the receiver): past the limit it is
            // refused, not run out of memory.
            if ((!streamed || m_sinkKeepsRows) && held > s_resultLimit)
                throw SqlError(701, 19, s.line, QStringLiteral("There is insufficient system memory to run this query."),
                               false, 1);
            // The header goes just before the first row, so a statement that fails before any row
            // sends no empty result ahead of its error; a sink that asks to stop gets the
            // statement reset and the batch stopped through StopRequested.
            if (streamed) {
                if (!headerSent)
                    sendHeader();
                m_sink.row(row);
                if (m_sinkStopped && m_sinkStopped()) {
                    st.reset();
                    throw StopRequested{};
                }
                continue;
            }
        }
        // Reset after the last row so the read ends here.
        st.reset();
    } catch (const sqlite::Error& e) {
        rethrow(e, s.line);
    } catch (const SqlError&) {
        st.reset(); // a value that would not convert: the read ends here, its locks with it
        throw;
    }
    // An assigning SELECT sets @@ROWCOUNT without a count message.
    if (anyAssign) {
        m_rowCount = count;
        return;
    }
    // A streamed query with no rows still sends its columns.
    if (streamed && !headerSent)
        sendHeader();
    if (!streamed) {
        dbclient::ResultItem item;
        item.kind = dbclient::ResultItem::Kind::Rows;
        // The held values become one result of count rows.
        item.rows = dbclient::Recordset::fromValues(std::move(columns), std::move(values), std::size_t(count));
        if (xml)
            item.rows = xmlResult(*s.select, cols, xmlTables, item.rows);
        deliver(out, std::move(item));
    }
    rowCount(out, count);
}

// ---- INSERT, UPDATE, DELETE ------------------------------------------------------

namespace {

// Builds the SQL for a column's default from the table's catalogue; owner, the table's owner, is
// passed on to storedExpr.
struct DefaultValues {
    EngineSession& session;
    Catalog& catalog;
    int owner; // of the table
    // The SQL of a column's default, or NULL.
    QString sql(Translator& t, const ColumnRow& c, int line)
    {
        // No default, a default whose text is gone, or text that no longer parses all give NULL.
        if (c.defaultId == 0)
            return QStringLiteral("NULL");
        const QVariant text = catalog.defaultText(c.defaultId);
        if (text.isNull())
            return QStringLiteral("NULL");
        const ExprPtr e = storedValue(text.toString());
        // The default is converted to the column's type as an assigned value would be.
        return e ? t.converted(t.storedExpr(*e, nullptr, catalog, owner), c.type, true, line) : QStringLiteral("NULL");
    }
};

bool isRowVersion(const ColumnRow& c)
{
    return c.type.name == u"timestamp";
}

SqlError rowVersionWrite(int line)
{
    return SqlError(273, 16, line,
                    QStringLiteral("Cannot insert a non-null value into a timestamp column. Use INSERT with a column "
                                   "list or with a default of NULL for the timestamp column."),
                    false, 1);
}

// The first column matching by compareText; nullptr when none does.
const ColumnRow* findColumn(const TableTarget& t, const QString& name)
{
    for (const ColumnRow& c : t.columns)
        if (compareText(c.name, name) == 0)
            return &c;
    return nullptr;
}

// SQLite's constraint failures as the server words them.
[[noreturn]] void constraintError(const sqlite::Error& e, const TableTarget& target, int line, const char* verb)
{
    const QString msg = e.message();
    // Column ids come from SQLite's message, which names columns as table.c plus colid: NOT NULL
    // constraint failed: u12.c3 gives 3, and a two-column unique failure gives both ids in order.
    const QRegularExpression colsPattern(QStringLiteral("\\.c(\\d+)"));
    std::vector<int> colids;
    for (auto it = colsPattern.globalMatch(msg); it.hasNext();)
        colids.push_back(it.next().captured(1).toInt());
    // A NULL into a NOT NULL column is error 515 naming the first column found; the name is empty
    // if none matches.
    if (msg.contains(QLatin1String("NOT NULL"))) {
        QString col;
        for (const ColumnRow& c : target.columns)
            if (!colids.empty() && c.colid == colids.front())
                col = c.name;
        throw SqlError(515, 16, line,
                       QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.%3.%4'; column does not "
                                      "allow nulls. %5 fails.")
                           .arg(col, target.database, target.object.owner, target.object.name, QLatin1String(verb)),
                       false, 2);
    }
    const auto keys = target.catalog->keys(target.object.id);
    auto keyViolation = [&](const Catalog::Key& k) {
        return SqlError(2627, 14, line,
                        QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.")
                            .arg(k.kind == u"PK" ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"), k.name,
                                 target.object.name),
                        false, 1);
    };
    // A primary key or unique constraint whose columns are exactly those SQLite named reports
    // 2627.
    for (const Catalog::Key& k : keys)
        if (k.colids == colids)
            throw keyViolation(k);
    // A unique index: by its columns, or by its SQLite name when it has expressions.
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("index '\\w+_(\\d+)'")).match(msg);
    for (const Catalog::Index& ix : target.catalog->indexes(target.object.id)) {
        // When SQLite names the index, as it does for one on expressions, the number after its
        // last underscore is matched to indid; otherwise the index's columns are compared. An
        // index behind a constraint reports that constraint, a plain unique index 2601.
        if (!(ix.status & kIndexUnique) || !(named.hasMatch() ? named.captured(1).toInt() == ix.indid : ix.colids == colids))
            continue;
        for (const Catalog::Key& k : keys)
            if (ix.keyId != 0 && k.id == ix.keyId)
                throw keyViolation(k);
        if (ix.keyId == 0)
            throw SqlError(2601, 14, line,
                           QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                               .arg(target.object.name, ix.name),
                           false, 1);
    }
    // With nothing matched, a table with exactly one key reports it; otherwise the failure is
    // internal.
    if (keys.size() == 1)
        throw keyViolation(keys.front());
    throw err::internal(line);
}

// The table an UPDATE or DELETE changes: a table of its FROM clause named by
// alias or name, or else a table of its own joined to the others.
} // namespace

std::shared_ptr<const TableTarget> writeTarget(Translator& t, Scope& scope, const MultiName& name,
                                               const TableList& from, QString& fromSql, int line,
                                               int& index)
{
    index = -1;
    if (!from.empty()) {
        fromSql = t.from(from, scope);
        for (std::size_t i = 0; i < scope.sources.size(); ++i) {
            const Source& src = scope.sources[i];
            const bool match = name.parts.size() == 1
                                   ? compareText(src.alias.isEmpty() ? src.object : src.alias, name.last()) == 0
                                   : (src.alias.isEmpty() && compareText(src.object, name.last()) == 0
                                      && compareText(src.owner, name.part(1)) == 0);
            if (match) {
                index = static_cast<int>(i);
                break;
            }
        }
        // Named by the table's own name while the FROM clause gives it an alias: the clause's one
        // reference to the table is the target, not a second copy of it joined to the others.
        int aliased = 0;
        for (std::size_t i = 0; index < 0 && i < scope.sources.size(); ++i) {
            const Source& src = scope.sources[i];
            if (!src.alias.isEmpty() && compareText(src.object, name.last()) == 0
                && (name.parts.size() == 1 || compareText(src.owner, name.part(1)) == 0))
                aliased = aliased == 0 ? static_cast<int>(i) + 1 : -1;
        }
        if (index < 0 && aliased > 0)
            index = aliased - 1;
    }
    MultiName targetName = name;
    if (index >= 0) {
        const Source& src = scope.sources[static_cast<std::size_t>(index)];
        // inserted and deleted have no owner: they are found by their one-part name.
        targetName.parts = src.owner.isEmpty() && !src.object.isEmpty() ? QStringList{src.object}
                                                                         : QStringList{src.database, src.owner, src.object};
    }
    std::shared_ptr<const TableTarget> target = t.sharedTable(targetName, line);
    if (target->system)
        throw systemTableWrite(*target, line);
    if (index < 0) {
        TableList refs;
        auto ref = std::make_unique<TableRef>();
        ref->name = std::move(targetName); // not read again
        ref->line = line;
        refs.push_back(std::move(ref));
        const QString more = t.from(refs, scope);
        fromSql = fromSql.isEmpty() ? more : fromSql + QStringLiteral(", ") + more;
        index = static_cast<int>(scope.sources.size()) - 1;
    }
    return target;
}

qint64 EngineSession::change(const QString& sql, const std::vector<QVariant>& params, const TableTarget& target,
                             int line, const char* verb)
{
    qint64 changed = 0;
    // The rows of the session's own tempdb are noted nowhere unless a watcher asks for them: written
    // without SQLite's pre-update hook, which would build each row's record for nothing. The statement
    // is prepared while the hook is set, as all statements are.
    const bool unwatched = m_tempCatalog && target.catalog == m_tempCatalog && !m_cross->rowWatch();
    const auto write = [&] {
        sqlite::Statement& st = prepare(sql);
        bindAll(st, params);
        try {
            if (unwatched)
                m_cross->unwatched(m_db.handle(), [&] { st.exec(); });
            else
                st.exec();
        } catch (const sqlite::Error& e) {
            if (e.isConstraint() && !m_pending) {
                // SQLite checks keys row by row and has undone the statement: written again, they are
                // checked on the rows it leaves.
                if (m_keysAtEnd && *m_keysAtEnd->sql == sql
                    && (e.extendedCode() == SQLITE_CONSTRAINT_UNIQUE || e.extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY)) {
                    std::optional<qint64> n;
                    try {
                        n = updateKeysAtEnd(*m_keysAtEnd, params, target);
                    } catch (const sqlite::Error& again) {
                        if (again.isConstraint() && !m_pending)
                            constraintError(again, target, line, verb);
                        rethrow(again, line);
                    }
                    if (n) {
                        changed = *n;
                        return;
                    }
                }
                constraintError(e, target, line, verb);
            }
            rethrow(e, line);
        }
        changed = m_db.changes();
    };
    if (std::exchange(m_writeCovered, false))
        write();
    else
        atomically(write);
    return changed;
}

std::optional<qint64> EngineSession::updateKeysAtEnd(const KeysAtEnd& u, const std::vector<QVariant>& params,
                                                     const TableTarget& target)
{
    if (target.object.id <= 0 || target.view || !target.catalog)
        return std::nullopt;
    // The columns it sets that a unique index holds; a key that is the rowid moves the row.
    const int rowidColumn = target.catalog->rowidAlias(target.object.id);
    std::set<int> unique;
    for (const Catalog::Index& ix : target.catalog->indexes(target.object.id))
        if (ix.status & kIndexUnique)
            unique.insert(ix.colids.begin(), ix.colids.end());
    for (const Catalog::Key& k : target.catalog->keys(target.object.id))
        if (k.kind == u"PK" || k.kind == u"UQ")
            unique.insert(k.colids.begin(), k.colids.end());
    bool movesRowid = false;
    QStringList parked;
    for (const QString& set : *u.sets) {
        const int colid = set.mid(2, set.size() - 3).toInt();
        if (colid == rowidColumn) {
            movesRowid = true;
        } else if (unique.count(colid)) {
            // A value no row of the column holds: a blob beside text and numbers, text beside binary values.
            bool binary = false;
            for (const ColumnRow& c : target.columns)
                if (c.colid == colid)
                    binary = c.type.kind() == ValueKind::Binary;
            parked << set + (binary ? QStringLiteral(" = 'k' || \"q\".rowid") : QStringLiteral(" = CAST('k' || \"q\".rowid AS BLOB)"));
        }
    }
    if (!movesRowid && parked.isEmpty())
        return std::nullopt;
    QStringList columns{QStringLiteral("\"rid\"")}, assignments;
    for (qsizetype i = 0; i < u.sets->size(); ++i) {
        columns << QStringLiteral("\"v%1\"").arg(i + 1);
        assignments << (*u.sets)[i] + QStringLiteral(" = \"q\".\"v%1\"").arg(i + 1);
    }
    const QString rows = QStringLiteral("temp.\"t_update_keys\"");
    const auto run = [&](const QString& sql, const std::vector<QVariant>& values) {
        sqlite::Statement& st = prepare(sql);
        bindAll(st, values);
        st.exec();
    };
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + rows);
    m_db.exec(QStringLiteral("CREATE TEMP TABLE \"t_update_keys\" (%1)").arg(columns.join(u',')));
    const auto dropRows = [&] { m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + rows); };
    // The rows of the statement as the hook notes them (its trigger's inserted and deleted): none of those
    // it wrote before SQLite undid it.
    const auto forgetRowsNoted = [&] {
        if (m_cross->rowWatch() != &EngineSession::rowWritten)
            return;
        auto* noted = static_cast<StatementRows*>(m_cross->rowWatchContext());
        if (noted->op != SQLITE_UPDATE)
            return;
        noted->rows.clear();
        noted->moved.clear();
    };
    forgetRowsNoted();
    try {
        // The new rows, each worked out from the rows as they were; a row met twice through a join once.
        run(QStringLiteral("INSERT INTO %1 ").arg(rows) + u.newRows(), params);
        run(QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT min(rowid) FROM %1 GROUP BY \"rid\")").arg(rows), {});
        // The rows first moved out of the way of each other, to rowids past the table's (or below them).
        QString now = QStringLiteral("\"q\".\"rid\"");
        if (movesRowid) {
            const qint64 count = m_db.scalar(QStringLiteral("SELECT max(rowid) FROM ") + rows).toLongLong();
            const QVariant high = m_db.scalar(QStringLiteral("SELECT max(rowid) FROM ") + target.physical);
            const QVariant low = m_db.scalar(QStringLiteral("SELECT min(rowid) FROM ") + target.physical);
            if (high.isNull()) {
                dropRows();
                return std::nullopt;
            }
            if (high.toLongLong() <= std::numeric_limits<qint64>::max() - count)
                now = QStringLiteral("%1 + \"q\".rowid").arg(high.toLongLong());
            else if (low.toLongLong() >= std::numeric_limits<qint64>::min() + count + 1)
                now = QStringLiteral("%1 - \"q\".rowid").arg(low.toLongLong());
            else {
                dropRows();
                return std::nullopt;
            }
            parked.prepend(QStringLiteral("\"c%1\" = %2").arg(rowidColumn).arg(now));
        }
        try {
            run(QStringLiteral("UPDATE %1 AS \"tgt\" SET %2 FROM %3 AS \"q\" WHERE \"tgt\".rowid = \"q\".\"rid\"")
                    .arg(target.physical, parked.join(QStringLiteral(", ")), rows),
                {});
        } catch (const sqlite::Error&) {
            // Not to be moved aside (an index on an expression of the column): the first error stands.
            m_pending.reset();
            dropRows();
            return std::nullopt;
        }
        // The rows noted so far pair with those written next; where no rowid moved, they are the same rows.
        if (!movesRowid)
            forgetRowsNoted();
        run(QStringLiteral("UPDATE %1 AS \"tgt\" SET %2 FROM %3 AS \"q\" WHERE \"tgt\".rowid = %4")
                .arg(target.physical, assignments.join(QStringLiteral(", ")), rows, now),
            {});
        const qint64 n = m_db.changes();
        dropRows();
        return n;
    } catch (...) {
        dropRows();
        throw;
    }
}

namespace {

// A value of VALUES; a number written in the text is bound as a parameter as other literals
// are, so that one prepared statement serves every row of a script of the same shape.
TExpr insertedValue(Translator& t, const Expr& e)
{
    TExpr v = t.expr(e, nullptr);
    if (e.kind != Expr::Kind::Literal)
        return v;
    bool ok = false;
    if (e.literalType == u"int") {
        const qint64 n = v.sql.toLongLong(&ok);
        if (ok && QString::number(n) == v.sql)
            v.sql = t.param(n);
    } else if (e.literalType == u"float") {
        const double d = v.sql.toDouble(&ok);
        if (ok)
            v.sql = t.param(d);
    }
    return v;
}

// A literal's value converted to its column's type here, with the conversion the statement would
// call for each row (errors alike): the value as SQLite hands it to that call, the result bound
// as it would be stored. Values of other kinds, and types with more to them, are converted in the statement.
// Under ANSI_WARNINGS OFF the value goes the SQL way, where an arithmetic error can give NULL.
// `from`, when given, is set to the kind of a value converted here, and left Unknown otherwise.
QString insertedConverted(Translator& t, const Expr& e, const SqlType& to, int line, bool ansiWarnings,
                          ValueKind* directFrom = nullptr)
{
    TExpr v = insertedValue(t, e);
    const std::size_t n = t.params().size();
    const ValueKind from = v.type.kind();
    const ValueKind kind = to.kind();
    const bool number = from == ValueKind::Int || from == ValueKind::Float || from == ValueKind::Decimal;
    const bool direct = e.kind == Expr::Kind::Literal && n > 0
                        && ((number && (kind == ValueKind::Int || kind == ValueKind::Float || kind == ValueKind::Decimal
                                        || kind == ValueKind::Bit))
                            || (from == ValueKind::String
                                && (kind == ValueKind::String || kind == ValueKind::DateTime)));
    if (!direct || !ansiWarnings || v.sql != u'?' + QString::number(n))
        return t.converted(v, to, true, line);
    QVariant value = t.params().back();
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double: break;
    case QMetaType::QString:
        if (value.toString().isNull())
            value = QStringLiteral(""); // bound as empty text
        break;
    default: return t.converted(v, to, true, line);
    }
    t.setParam(n - 1, convertValue(value, from, SqlType::of(to.name, to.length, to.precision, to.scale), true, 0, line));
    if (directFrom)
        *directFrom = from;
    return v.sql;
}

// A literal's value as insertedConverted() converts it from `from` (its literal type's kind), or
// nothing where it goes another way.
std::optional<QVariant> literalValue(const Expr& e, ValueKind from)
{
    const QString text = e.value.toString();
    bool ok = false;
    switch (from) {
    case ValueKind::Int: {
        // Written as QString::number() writes it: no sign but a minus, no leading zero, no -0.
        const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
        const qsizetype digits = text.size() - sign;
        if (digits < 1 || digits > 18 || (text.at(sign) == u'0' && (digits > 1 || sign)))
            return std::nullopt;
        qint64 n = 0;
        for (qsizetype i = sign; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            n = n * 10 + (c - u'0');
        }
        return QVariant(sign ? -n : n);
    }
    case ValueKind::Float: {
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d))
            return QVariant(d);
        break;
    }
    case ValueKind::Decimal: {
        int digits = 0;
        bool significant = false;
        for (const QChar c : text) {
            significant = significant || (c >= u'1' && c <= u'9') || c == u'.';
            digits += significant && c.isDigit() ? 1 : 0;
        }
        if (const std::optional<Decimal> d = Decimal::parse(text); d && digits <= 38)
            return QVariant(d->toString());
        break;
    }
    case ValueKind::String: return QVariant(text.isNull() ? QStringLiteral("") : text);
    default: break;
    }
    return std::nullopt;
}

// Whether a write of `action` to a user table goes its own way, without an INSTEAD OF trigger taking it.
bool ownWrite(const TableTarget& target, int action)
{
    if (target.object.id <= 0 || target.view || target.system)
        return false;
    for (const Catalog::Trigger& r : target.catalog->triggers(target.object.id))
        if ((r.status & action) && (r.status & kTriggerInsteadOf))
            return false;
    return true;
}

bool plannedLiteral(const QString& type)
{
    return type == u"int" || type == u"float" || type == u"decimal" || type == u"varchar" || type == u"nvarchar";
}

} // namespace

bool EngineSession::insertByPlan(const InsertStatement& s, dbclient::BatchResult& out)
{
    if (m_insertPlans.empty() || s.rows.size() != 1 || s.select || s.defaultValues || m_functionDepth != 0 || m_trigger)
        return false;
    const auto& row = s.rows.front();
    Catalog& cat = catalog();
    const std::optional<quint64> generation = cat.keptGeneration();
    if (!generation)
        return false;
    const InsertPlan* plan = nullptr;
    for (const InsertPlan& p : m_insertPlans)
        if (p.catalog == &cat && p.generation == *generation && p.ansiWarnings == m_ansiWarnings
            && p.values.size() == row.size() && p.name == s.table.parts && p.columns == s.columns) {
            plan = &p;
            break;
        }
    if (!plan)
        return false;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (!row[i] || row[i]->kind != Expr::Kind::Literal || row[i]->literalType != plan->values[i].literalType)
            return false;
    const TableTarget& target = *plan->target;
    const bool identityInsert = m_identityInsert && m_identityInsert->dbid == cat.dbid()
                                && m_identityInsert->table == target.object.id;
    if (identityInsert != plan->identityInsert || uidIn(cat) != plan->uid)
        return false;
    // Every value is read before anything is done: one that goes another way takes the whole way.
    std::vector<QVariant> params = plan->params;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const InsertPlan::Value& v = plan->values[i];
        if (v.from == ValueKind::Unknown)
            continue; // NULL
        std::optional<QVariant> value = literalValue(*row[i], v.from);
        if (!value)
            return false;
        params[v.param] = std::move(*value);
    }
    checkObject(*target.catalog, target.object, QStringLiteral("INSERT"), std::nullopt, s.line);
    for (const InsertPlan::Value& v : plan->values)
        if (v.from != ValueKind::Unknown)
            params[v.param] = convertValue(params[v.param], v.from, v.to, true, 0, s.line);
    for (const std::size_t i : plan->lineParams)
        params[i] = s.line;
    if (plan->identity)
        m_identityCatalog[target.object.id] = target.catalog;
    if (!plainWrite(target, kTriggerInsert)) {
        // Its triggers and constraints are read afresh: an INSTEAD OF trigger made since takes the whole way.
        if (!ownWrite(target, kTriggerInsert))
            return false;
        Write w{&target, kTriggerInsert, s.line, "INSERT", plan->sql, &params, {}, {}, {}};
        rowCount(out, changeWithTriggers(w, out));
        return true;
    }
    checkComputedIndexWrite(target, "INSERT", s.line);
    m_dupKeysIgnored = 0;
    qint64 n = 0;
    if (m_tranCount > 0 && !plan->identity && m_db.inTransaction()) {
        // One row by one SQLite statement, no function in it: SQLite undoes the statement alone when it
        // fails, with no save point of its own.
        sqlite::Statement& st = prepare(plan->sql);
        bindAll(st, params);
        try {
            st.exec();
        } catch (const sqlite::Error& e) {
            if (e.isConstraint() && !m_pending)
                constraintError(e, target, s.line, "INSERT");
            rethrow(e, s.line);
        }
        n = m_db.changes();
    } else {
        n = change(plan->sql, params, target, s.line, "INSERT");
    }
    m_dupKeysIgnored = 0;
    rowCount(out, n);
    return true;
}

struct EngineSession::TriggerInsert {
    struct Settings {
        int uid = 0;
        bool ansiWarnings = true, ansiNulls = true, concatNull = true, arithAbort = false, arithIgnore = false;
        bool numericRoundAbort = false, ansiPadding = true, identityInsert = false;
        int dateFirst = 7;
        QString dateFormat;
        qint64 rowLimit = 0;
        bool operator==(const Settings&) const = default;
    };
    const InsertStatement* statement = nullptr;
    std::shared_ptr<const void> module; // holds the statement
    Catalog* catalog = nullptr;
    quint64 generation = 0;
    QString inserted, deleted; // the trigger's rows it was worked out for
    Settings settings;
    std::shared_ptr<const TableTarget> target;
    QString sql;
    std::vector<QVariant> params;
    std::vector<Access> accesses;
    QStringList names, values;
    QString fromSql;
    bool identity = false; // the table has an identity column
};

namespace {

// A query whose translation depends on nothing but the catalogue, the trigger's rows and the settings:
// no variable, function, temporary table, other database or locking hint.
struct KeepableQuery : TreeWalk {
    bool keepable = true;
    void node(const Expr& e) override
    {
        if (e.kind == Expr::Kind::Variable || e.kind == Expr::Kind::SysVar || e.kind == Expr::Kind::Func)
            keepable = false;
    }
    void named(const TableRef& r) override
    {
        if (r.function || r.lockingHint || r.name.parts.size() > 2 || r.name.last().startsWith(u'#')
            || r.name.tableVariable())
            keepable = false;
    }
};

bool keepableInsert(const InsertStatement& s, const CreateModuleStatement* module)
{
    if (!s.select || !s.rows.empty() || s.defaultValues || s.exec || !module || s.table.parts.isEmpty()
        || s.table.parts.size() > 2 || s.table.last().startsWith(u'#') || s.table.tableVariable()
        || !s.select->forXml.isEmpty())
        return false;
    bool own = false; // a statement of the trigger's body, not of a procedure or batch it runs
    for (const StmtPtr& b : module->body)
        own = own || b.get() == &s;
    if (!own)
        return false;
    KeepableQuery walk;
    walk.select(*s.select);
    return walk.keepable;
}

} // namespace

bool EngineSession::insertAsKept(const InsertStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const auto found = std::find_if(m_triggerInserts.begin(), m_triggerInserts.end(), [&](const auto& k) {
        return k->statement == &s && k->module == m_firing && k->catalog == &cat;
    });
    if (found == m_triggerInserts.end())
        return false;
    const std::shared_ptr<const TriggerInsert> kept = *found;
    const TableTarget& target = *kept->target;
    const std::optional<quint64> generation = cat.keptGeneration();
    const TriggerInsert::Settings settings{uidIn(cat), m_ansiWarnings, m_ansiNulls, m_concatNullYieldsNull,
                                           m_arithAbort, m_arithIgnore, m_numericRoundAbort, m_ansiPadding,
                                           m_identityInsert && m_identityInsert->dbid == target.catalog->dbid()
                                               && m_identityInsert->table == target.object.id,
                                           m_dateFirst, m_dateFormat, m_rowLimit};
    if (!generation || *generation != kept->generation || kept->inserted != m_trigger->inserted.physical
        || kept->deleted != m_trigger->deleted.physical || !(settings == kept->settings)) {
        m_triggerInserts.erase(found); // worked out again, and kept as it is now
        return false;
    }
    checkObject(*target.catalog, target.object, QStringLiteral("INSERT"), std::nullopt, s.line);
    checkAccesses(kept->accesses);
    if (kept->identity)
        m_identityCatalog[target.object.id] = target.catalog;
    auto sqlOn = [kept](const QString& table, const QString&) {
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + kept->names.join(u',')
               + QStringLiteral(") SELECT ") + kept->values.join(u',') + kept->fromSql;
    };
    Write w{&target, kTriggerInsert, s.line, "INSERT", kept->sql, &kept->params, {}, sqlOn, {}};
    rowCount(out, changeWithTriggers(w, out));
    return true;
}

void EngineSession::executeInsert(const InsertStatement& s, dbclient::BatchResult& out)
{
    if (s.exec) {
        insertFromExec(s, out);
        return;
    }
    const Lookups lookups(*this, Lookups::Kind::Write, m_written);
    if (insertByPlan(s, out))
        return;
    // A trigger's INSERT ... SELECT is kept worked out across firings, where it may be.
    const bool keep = m_trigger && m_firing && m_functionDepth == 0
                      && keepableInsert(s, static_cast<const Compiled*>(m_firing.get())->module);
    if (keep && insertAsKept(s, out))
        return;
    Catalog* keepIn = keep ? &catalog() : nullptr;
    const std::optional<quint64> keptNow = keep ? keepIn->keptGeneration() : std::nullopt;
    const bool keepable = keptNow.has_value();
    const quint64 keepGeneration = keptNow.value_or(0);
    bool defaulted = false; // a column left out takes a default or a row version
    // A plan for the statements of this shape is made as this one is worked out, where one serves.
    InsertPlan plan;
    bool plannable = s.rows.size() == 1 && !s.select && !s.defaultValues && m_functionDepth == 0 && !m_trigger
                     && !s.table.parts.isEmpty() && s.table.parts.size() <= 2 && !s.table.last().startsWith(u'#')
                     && !s.table.tableVariable();
    if (plannable) {
        plan.catalog = &catalog();
        const std::optional<quint64> generation = plan.catalog->keptGeneration();
        plannable = generation.has_value();
        plan.generation = generation.value_or(0);
    }
    Translator t(*this);
    TableTarget target = t.resolveTable(s.table, s.line);
    if (target.system)
        throw systemTableWrite(target, s.line);
    checkObject(*target.catalog, target.object, QStringLiteral("INSERT"), std::nullopt, s.line);
    // Through a view: its columns stand for the base table's.
    QStringList columnNames = s.columns;
    const bool listGiven = !s.columns.isEmpty();
    std::optional<ViewBase> through;
    if (target.view && !prepareWrite(target, kTriggerInsert, s.line)) {
        std::vector<int> written;
        for (const QString& name : s.columns) {
            int index = -1;
            for (std::size_t i = 0; i < target.sourceColumns.size() && index < 0; ++i)
                if (compareText(target.sourceColumns[i].name, name) == 0)
                    index = static_cast<int>(i);
            if (index < 0)
                throw err::invalidColumn(s.line, name);
            written.push_back(index);
        }
        if (s.columns.isEmpty() && !s.defaultValues)
            for (std::size_t i = 0; i < target.sourceColumns.size(); ++i)
                written.push_back(static_cast<int>(i));
        through = viewBase(t, target, written, kTriggerInsert, s.line);
        columnNames.clear();
        for (int i : written)
            for (const ColumnRow& c : through->base.columns)
                if (c.colid == through->colids[static_cast<std::size_t>(i)])
                    columnNames << c.name;
        checkViewBase(target, *through, QStringLiteral("INSERT"), std::nullopt, s.line);
        target = through->base;
    }
    DefaultValues defaults{*this, *target.catalog, target.object.uid};
    const ColumnRow* identity = nullptr;
    for (const ColumnRow& c : target.columns)
        if (c.identity)
            identity = &c;
    const bool identityInsert = identity && m_identityInsert && m_identityInsert->dbid == target.catalog->dbid()
                                && m_identityInsert->table == target.object.id;
    // Values for the identity column: under IDENTITY_INSERT ON, and then always, through a column list.
    auto explicitIdentity = [&] {
        return SqlError(8101, 16, s.line,
                        QStringLiteral("An explicit value for the identity column in table '%1' can only be specified "
                                       "when a column list is used and IDENTITY_INSERT is ON.")
                            .arg(target.object.name),
                        false, 1);
    };
    if (identityInsert && columnNames.isEmpty())
        throw explicitIdentity();
    std::vector<const ColumnRow*> listed;
    if (!columnNames.isEmpty()) {
        for (const QString& name : columnNames) {
            const ColumnRow* c = findColumn(target, name);
            if (!c)
                throw err::invalidColumn(s.line, name);
            if (!c->computed.isEmpty())
                throw computedWrite(c->name, s.line);
            for (const ColumnRow* l : listed)
                if (l == c)
                    throw SqlError(264, 16, s.line,
                                   QStringLiteral("Column name '%1' appears more than once in the result column list.")
                                       .arg(name),
                                   true, 1);
            if (c->identity && !identityInsert)
                throw SqlError(544, 16, s.line,
                               QStringLiteral("Cannot insert explicit value for identity column in table '%1' when "
                                              "IDENTITY_INSERT is set to OFF.")
                                   .arg(target.object.name),
                               false, 1);
            listed.push_back(c);
        }
        if (identityInsert && std::find(listed.begin(), listed.end(), identity) == listed.end())
            throw SqlError(545, 16, s.line,
                           QStringLiteral("Explicit value must be specified for identity column in table '%1' when "
                                          "IDENTITY_INSERT is set to ON.")
                               .arg(target.object.name),
                           false, 1);
    } else if (!s.defaultValues) {
        for (const ColumnRow& c : target.columns)
            if (!c.identity && c.computed.isEmpty())
                listed.push_back(&c);
    }
    QStringList names, values;
    QString fromSql;
    if (!s.rows.empty()) {
        const auto& row = s.rows.front();
        if (row.size() != listed.size()) {
            if (!listGiven && identity && row.size() == target.columns.size())
                throw explicitIdentity();
            if (!listGiven)
                throw SqlError(213, 16, s.line,
                               QStringLiteral("Insert Error: Column name or number of supplied values does not match "
                                              "table definition."),
                               true, 4);
            if (row.size() < listed.size())
                throw SqlError(109, 15, s.line,
                               QStringLiteral("There are more columns in the INSERT statement than values specified in "
                                              "the VALUES clause. The number of values in the VALUES clause must match "
                                              "the number of columns specified in the INSERT statement."),
                               true, 1);
            throw SqlError(110, 15, s.line,
                           QStringLiteral("There are fewer columns in the INSERT statement than values specified in the "
                                          "VALUES clause. The number of values in the VALUES clause must match the "
                                          "number of columns specified in the INSERT statement."),
                           true, 1);
        }
        for (std::size_t i = 0; i < listed.size(); ++i) {
            names << QStringLiteral("\"c") + QString::number(listed[i]->colid) + u'"';
            if (isRowVersion(*listed[i])) {
                if (row[i] && !(row[i]->kind == Expr::Kind::Literal && row[i]->literalType == u"null"))
                    throw rowVersionWrite(s.line);
                values << rowVersionSql(*target.catalog);
                continue;
            }
            const std::size_t before = t.params().size();
            ValueKind direct = ValueKind::Unknown;
            values << (row[i] ? insertedConverted(t, *row[i], listed[i]->type, s.line, m_ansiWarnings, &direct)
                              : defaults.sql(t, *listed[i], s.line));
            if (!plannable)
                continue;
            const SqlType& to = listed[i]->type;
            if (!row[i] || row[i]->kind != Expr::Kind::Literal) {
                plannable = false;
            } else if (row[i]->literalType == u"null") {
                plannable = t.params().size() == before;
                plan.values.push_back({row[i]->literalType, 0, ValueKind::Unknown, {}});
            } else {
                plannable = direct != ValueKind::Unknown && plannedLiteral(row[i]->literalType)
                            && t.params().size() == before + 1;
                plan.values.push_back({row[i]->literalType, before, direct,
                                       SqlType::of(to.name, to.length, to.precision, to.scale)});
            }
        }
    } else if (s.select) {
        std::vector<OutColumn> cols;
        const QString sub = t.select(*s.select, nullptr, cols);
        if (cols.size() != listed.size()) {
            if (!listGiven && identity && cols.size() == target.columns.size())
                throw explicitIdentity();
            if (!listGiven)
                throw SqlError(213, 16, s.line,
                               QStringLiteral("Insert Error: Column name or number of supplied values does not match "
                                              "table definition."),
                               true, 4);
            throw SqlError(cols.size() < listed.size() ? 120 : 121, 15, s.line,
                           cols.size() < listed.size()
                               ? QStringLiteral("The select list for the INSERT statement contains fewer items than the "
                                                "insert list. The number of SELECT values must match the number of "
                                                "INSERT columns.")
                               : QStringLiteral("The select list for the INSERT statement contains more items than the "
                                                "insert list. The number of SELECT values must match the number of "
                                                "INSERT columns."),
                           true, 1);
        }
        // A stored column of a user table holds only values of its type: copied into a column of the same
        // integer type, its values need no conversion.
        auto sameIntegerColumns = [this](const SelectStmt& q, const std::vector<const ColumnRow*>& into, int line) {
            std::vector<bool> same(into.size(), false);
            if (!singleTable(q))
                return same;
            const QuerySpec& p = q.parts.front();
            if (p.items.size() != into.size())
                return same;
            Translator probe(*this);
            const TableTarget source = probe.resolveTable(p.from.front()->name, line);
            if (source.view || source.system)
                return same;
            for (std::size_t i = 0; i < into.size(); ++i) {
                const SelectItem& item = p.items[i];
                const QString& to = into[i]->type.name;
                if (item.star || !item.expr || item.expr->kind != Expr::Kind::Column || !into[i]->computed.isEmpty()
                    || !(to == u"int" || to == u"bigint" || to == u"smallint" || to == u"tinyint"))
                    continue;
                for (const ColumnRow& c : source.columns)
                    if (compareText(c.name, item.expr->name.last()) == 0)
                        same[i] = c.computed.isEmpty() && c.type.name == to;
            }
            return same;
        };
        const std::vector<bool> same = sameIntegerColumns(*s.select, listed, s.line);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            names << QStringLiteral("\"c%1\"").arg(listed[i]->colid);
            if (isRowVersion(*listed[i])) {
                if (cols[i].type.name != u"null")
                    throw rowVersionWrite(s.line);
                values << rowVersionSql(*target.catalog);
                continue;
            }
            const QString from = QStringLiteral("\"src\".\"o%1\"").arg(i + 1);
            values << (same[i] ? from : t.converted({from, cols[i].type}, listed[i]->type, true, s.line));
        }
        fromSql = QStringLiteral(" FROM (") + sub + QStringLiteral(") AS \"src\"") + rowLimit();
    }
    for (int i = 0; identityInsert && i < values.size(); ++i)
        if (listed[static_cast<std::size_t>(i)] == identity) {
            values[i] = QStringLiteral("t_ident_given(%1, %2)").arg(target.object.id).arg(values[i]);
            m_identityCatalog[target.object.id] = target.catalog;
        }
    const std::vector<Catalog::IgnoredDupKey> ignored =
        target.object.id > 0 ? target.catalog->ignoredDupKeys(target.object.id) : std::vector<Catalog::IgnoredDupKey>{};
    const ColumnRow* key = integerKey(target, kTriggerInsert);
    for (const ColumnRow& c : target.columns) {
        if (std::find(listed.begin(), listed.end(), &c) != listed.end())
            continue;
        if (c.identity) {
            // Each row's value is still taken in turn; where it is the one SQLite picks for a NULL key,
            // the key is left NULL, so the row is appended without looking its key up first.
            const bool appends = s.select && !through && !keepable && ignored.empty() && key == &c
                                 && identityAppends(target, c);
            names << QStringLiteral("\"c%1\"").arg(c.colid);
            values << (appends ? QStringLiteral("t_ident_appended(%1, %2, %3)") : QStringLiteral("t_ident(%1, %2, %3)"))
                          .arg(target.object.id)
                          .arg(t.param(identityType(c.type)))
                          .arg(t.param(s.line));
            plan.lineParams.push_back(t.params().size() - 1);
            m_identityCatalog[target.object.id] = target.catalog;
        } else if (isRowVersion(c)) {
            names << QStringLiteral("\"c%1\"").arg(c.colid);
            values << rowVersionSql(*target.catalog);
            plannable = false;
            defaulted = true;
        } else if (c.defaultId) {
            names << QStringLiteral("\"c%1\"").arg(c.colid);
            values << defaults.sql(t, c, s.line);
            plannable = false;
            defaulted = true;
        }
    }
    // The integer key's NULL, given or left out, is refused as each row is made (an identity value is
    // never NULL).
    if (key && (!key->identity || identityInsert)) {
        const qsizetype at = names.indexOf(QStringLiteral("\"c%1\"").arg(key->colid));
        if (at < 0)
            names << QStringLiteral("\"c%1\"").arg(key->colid);
        std::size_t lineParam = 0;
        const QString checked = keyNotNull(t, at < 0 ? QStringLiteral("NULL") : values[at], target, *key, "INSERT",
                                           s.line, &lineParam);
        if (at < 0)
            values << checked;
        else
            values[at] = checked;
        plan.lineParams.push_back(lineParam);
    }
    auto sqlOn = [&](const QString& table, const QString&) {
        QString sql = QStringLiteral("INSERT INTO ") + table;
        if (names.isEmpty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql += QStringLiteral(" (") + names.join(u',') + QStringLiteral(") SELECT ") + values.join(u',') + fromSql;
        return sql;
    };
    checkAccesses(t);
    // A unique index WITH IGNORE_DUP_KEY leaves out the rows that repeat its key, in the table or
    // earlier in the statement; t_dupkey() counts them. Other constraints fail as ever.
    QString sql = sqlOn(target.physical, {});
    if (!ignored.empty()) {
        sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM (SELECT %3%4) WHERE true")
                  .arg(target.physical,
                       names.isEmpty() ? QStringLiteral("\"c%1\"").arg(ignored.front().colid) : names.join(u','),
                       values.isEmpty() ? QStringLiteral("NULL") : values.join(u','), fromSql);
        for (const Catalog::IgnoredDupKey& k : ignored)
            sql += QStringLiteral(" ON CONFLICT %1 DO UPDATE SET \"c%2\" = \"c%2\" WHERE t_dupkey()").arg(k.keys).arg(k.colid);
    }
    if (plannable && !through && ignored.empty() && target.catalog == plan.catalog) {
        for (const Access& a : t.accesses())
            plannable = plannable && a.writeTarget && a.columns.empty();
        if (plannable && ownWrite(target, kTriggerInsert)
            && plan.catalog->keptGeneration().value_or(0) == plan.generation) {
            plan.uid = uidIn(*target.catalog);
            plan.ansiWarnings = m_ansiWarnings;
            plan.identityInsert = identityInsert;
            plan.identity = identity != nullptr;
            plan.name = s.table.parts;
            plan.columns = s.columns;
            plan.params = t.params();
            plan.sql = sql;
            plan.target = std::make_shared<const TableTarget>(target);
            constexpr std::size_t kInsertPlans = 8;
            if (m_insertPlans.size() >= kInsertPlans)
                m_insertPlans.erase(m_insertPlans.begin());
            m_insertPlans.push_back(std::move(plan));
        }
    }
    if (keepable && !through && !defaulted && !names.isEmpty() && target.catalog == keepIn
        && keepIn->keptGeneration() == std::optional<quint64>(keepGeneration)) {
        bool own = true; // every table read is named by the statement in this database
        for (const Access& a : t.accesses())
            own = own && a.catalog == keepIn && a.viewDepth == 0 && !a.execute && !a.chainOwner;
        if (own) {
            auto k = std::make_shared<TriggerInsert>();
            k->statement = &s;
            k->module = m_firing;
            k->catalog = keepIn;
            k->generation = keepGeneration;
            k->inserted = m_trigger->inserted.physical;
            k->deleted = m_trigger->deleted.physical;
            k->settings = {uidIn(*keepIn), m_ansiWarnings, m_ansiNulls, m_concatNullYieldsNull, m_arithAbort,
                           m_arithIgnore, m_numericRoundAbort, m_ansiPadding, identityInsert,
                           m_dateFirst, m_dateFormat, m_rowLimit};
            k->target = std::make_shared<const TableTarget>(target);
            k->sql = sql;
            k->params = t.params();
            k->accesses = t.accesses();
            k->names = names;
            k->values = values;
            k->fromSql = fromSql;
            k->identity = identity != nullptr;
            constexpr std::size_t kTriggerInserts = 16;
            if (m_triggerInserts.size() >= kTriggerInserts)
                m_triggerInserts.erase(m_triggerInserts.begin());
            m_triggerInserts.push_back(std::move(k));
        }
    }
    Write w{&target, kTriggerInsert, s.line, "INSERT", sql, &t.params(), {}, sqlOn, {}};
    if (through)
        w.checkOption = through->checkOption;
    rowCount(out, changeWithTriggers(w, out));
}

namespace {

// The statement's own FROM clause names its target alone, and its values and condition read no table (no
// subquery, no user function): SQLite's own UPDATE or DELETE of the table then changes the same rows, each
// read before it is changed, without a list of them made first.
bool targetAlone(const QString& fromSql, const Source& target, const QString& valuesAndCondition)
{
    return fromSql == target.physical + QStringLiteral(" AS ") + sqlId(target.sqlAlias)
           && !valuesAndCondition.contains(QLatin1String("SELECT"), Qt::CaseInsensitive)
           && !valuesAndCondition.contains(QLatin1String("t_udf("));
}

bool isWholeType(const QString& name)
{
    return name == u"int" || name == u"bigint" || name == u"smallint" || name == u"tinyint";
}

// Whether `e` gives whole numbers only: int literals, stored whole-number columns of the one table
// read, and + - * / % over them (whose steps are checked against their whole-number result types).
bool wholeOnly(const Expr& e, const TableTarget& target, int depth = 0)
{
    switch (e.kind) {
    case Expr::Kind::Literal: return e.literalType == u"int";
    case Expr::Kind::Column: {
        const ColumnRow* c = findColumn(target, e.name.last());
        return c && c->computed.isEmpty() && isWholeType(c->type.name);
    }
    case Expr::Kind::Binary:
        return depth < 64 && e.args.size() == 2
               && (e.op == u"+" || e.op == u"-" || e.op == u"*" || e.op == u"/" || e.op == u"%")
               && wholeOnly(*e.args[0], target, depth + 1) && wholeOnly(*e.args[1], target, depth + 1);
    default: return false;
    }
}

// A value assigned to a column that needs no conversion: a whole number already of the column's type,
// in its range (a stored column of that type, an int literal into int, or checked arithmetic whose
// result type is the column's).
bool ofColumnType(const Expr& value, const TExpr& translated, const ColumnRow& to, const TableTarget& target)
{
    if (!isWholeType(to.type.name) || translated.type.name != to.type.name || !wholeOnly(value, target))
        return false;
    switch (value.kind) {
    case Expr::Kind::Column: return true;
    case Expr::Kind::Literal: return to.type.name == u"int";
    default: return translated.sql.startsWith(QLatin1String("t_steps("));
    }
}

// One checked int step over two whole-number operands as SQLite's own arithmetic where its result
// lies in int's range (two int operands cannot leave 64 bits); the checked call only for the rest,
// which gives its error or NULL (out of range, divided by zero, a NULL operand).
QString intStep(Translator& t, const Expr& value, const TExpr& translated, Scope& scope)
{
    if (value.kind != Expr::Kind::Binary || translated.type.name != u"int"
        || !translated.sql.startsWith(QLatin1String("t_steps("))
        || !translated.sql.contains(QStringLiteral(", '%1 int', ").arg(value.op))
        || translated.sql.count(u'\'') != 2)
        return translated.sql;
    for (const ExprPtr& operand : value.args)
        if (operand->kind != Expr::Kind::Column && operand->kind != Expr::Kind::Literal)
            return translated.sql;
    const QString step = QStringLiteral("(%1) %2 (%3)")
                             .arg(t.expr(*value.args[0], &scope).sql, value.op, t.expr(*value.args[1], &scope).sql);
    return QStringLiteral("(CASE WHEN %1 BETWEEN -2147483648 AND 2147483647 THEN %1 ELSE %2 END)")
        .arg(step, translated.sql);
}

} // namespace

void EngineSession::executeUpdate(const UpdateStatement& s, dbclient::BatchResult& out)
{
    const Lookups lookups(*this, Lookups::Kind::Write, m_written);
    Translator t(*this);
    t.bindNumbers();
    bool assignsVariables = false;
    for (const Assignment& a : s.assignments)
        assignsVariables = assignsVariables || !a.variable.isEmpty();
    std::vector<std::pair<std::size_t, QString>> variableParams;
    if (assignsVariables)
        t.trackVariables(&variableParams);
    Scope scope;
    QString fromSql;
    int targetIndex = -1;
    TableTarget target = *writeTarget(t, scope, s.table, s.from, fromSql, s.line, targetIndex);
    const bool insteadOf = prepareWrite(target, kTriggerUpdate, s.line);
    const Source& tsrc = scope.sources[static_cast<std::size_t>(targetIndex)];
    if (tsrc.access >= 0)
        t.accesses()[static_cast<std::size_t>(tsrc.access)].writeTarget = true;
    // Through a view: the base table's rows by the row ids the view is read with.
    std::optional<ViewBase> through;
    QString sourceRowid = sqlId(tsrc.sqlAlias) + QStringLiteral(".rowid");
    std::vector<int> viewColumns; // of each assignment
    if (target.view && !insteadOf) {
        std::vector<int> written;
        for (const Assignment& a : s.assignments) {
            if (a.column.parts.isEmpty()) { // SET @v = value
                viewColumns.push_back(-1);
                continue;
            }
            int index = -1;
            for (std::size_t i = 0; i < target.sourceColumns.size() && index < 0; ++i)
                if (compareText(target.sourceColumns[i].name, a.column.last()) == 0)
                    index = static_cast<int>(i);
            if (index < 0)
                throw err::invalidColumn(s.line, a.column.last());
            viewColumns.push_back(index);
            written.push_back(index);
        }
        through = viewBase(t, target, written, kTriggerUpdate, s.line);
        fromSql.replace(tsrc.physical + QStringLiteral(" AS ") + sqlId(tsrc.sqlAlias),
                        through->keyed + QStringLiteral(" AS ") + sqlId(tsrc.sqlAlias));
        sourceRowid = sqlId(tsrc.sqlAlias) + u'.' + through->rid;
        // The view's columns, for the rights on the view.
        for (std::size_t i = 0; i < target.sourceColumns.size(); ++i) {
            ColumnRow c;
            c.name = target.sourceColumns[i].name;
            c.colid = static_cast<int>(i + 1);
            target.columns.push_back(c);
        }
    }
    QStringList sets, values;
    std::set<int> changed;
    for (const Assignment& a : s.assignments) {
        if (!a.column.parts.isEmpty())
            if (const ColumnRow* c = findColumn(target, a.column.last()))
                changed.insert(c->colid);
    }
    checkObject(*target.catalog, target.object, QStringLiteral("UPDATE"), changed, s.line);
    if (through) {
        std::set<int> baseColumns;
        for (int i : viewColumns)
            if (i >= 0)
                baseColumns.insert(through->colids[static_cast<std::size_t>(i)]);
        checkViewBase(target, *through, QStringLiteral("UPDATE"), baseColumns, s.line);
        target = through->base;
        changed = baseColumns;
    }
    DefaultValues defaults{*this, *target.catalog, target.object.uid};
    // With variables, each assignment in turn on each row: its value, the column it sets, the variable it sets.
    std::vector<UpdateStep> steps;
    for (std::size_t n = 0; n < s.assignments.size(); ++n) {
        const Assignment& a = s.assignments[n];
        if (!a.variable.isEmpty() && !variable(a.variable))
            throw err::mustDeclare(s.line, a.variable);
        if (a.column.parts.isEmpty()) {
            const TExpr e = t.expr(*a.value, &scope);
            steps.push_back({e.sql, e.type, -1, a.variable});
            continue;
        }
        const ColumnRow* c = nullptr;
        if (through) {
            for (const ColumnRow& b : target.columns)
                if (b.colid == through->colids[static_cast<std::size_t>(viewColumns[n])])
                    c = &b;
        } else {
            c = findColumn(target, a.column.last());
        }
        if (!c)
            throw err::invalidColumn(s.line, a.column.last());
        if (!c->computed.isEmpty())
            throw computedWrite(c->name, s.line);
        if (c->identity)
            throw SqlError(8102, 16, s.line, QStringLiteral("Cannot update identity column '%1'.").arg(c->name), false, 1);
        if (isRowVersion(*c))
            throw SqlError(272, 16, s.line, QStringLiteral("Cannot update a timestamp column."), false, 1);
        sets << QStringLiteral("\"c%1\"").arg(c->colid);
        if (a.value) {
            const TExpr value = t.expr(*a.value, &scope);
            // Read from the target alone, a whole number of the column's type goes in as it is.
            const bool asItIs = !through && !target.view && scope.sources.size() == 1
                                && ofColumnType(*a.value, value, *c, target);
            values << (asItIs ? intStep(t, *a.value, value, scope) : t.converted(value, c->type, true, s.line));
        } else {
            values << defaults.sql(t, *c, s.line);
        }
        if (c == integerKey(target, kTriggerUpdate, c))
            values.back() = keyNotNull(t, values.back(), target, *c, "UPDATE", s.line);
        if (assignsVariables)
            steps.push_back({values.back(), c->type, static_cast<int>(sets.size() - 1), a.variable});
    }
    // Every row changed gets a new timestamp value.
    if (!target.view && !sets.isEmpty())
        for (const ColumnRow& c : target.columns)
            if (isRowVersion(c)) {
                sets << QStringLiteral("\"c%1\"").arg(c.colid);
                values << rowVersionSql(*target.catalog);
                if (assignsVariables)
                    steps.push_back({values.back(), c.type, static_cast<int>(sets.size() - 1), QString()});
            }
    const bool currentOf = !s.currentOf.cursor.isEmpty();
    const QString whereCore = currentOf ? currentOfWhere(t, s.currentOf, target, sourceRowid, s.line)
                                        : (s.where ? QStringLiteral(" WHERE ") + t.expr(*s.where, &scope).sql : QString());
    const QString where = whereCore + (currentOf ? QString() : rowLimit());
    if (assignsVariables) {
        updateByRow(t, target, tsrc, through ? &*through : nullptr, fromSql, whereCore,
                    currentOf ? QString() : rowLimit(), steps, sets, variableParams, changed, s.line, out);
        return;
    }
    QStringList assignments;
    for (int i = 0; i < sets.size(); ++i)
        assignments << sets[i] + QStringLiteral(" = \"q\".\"v%1\"").arg(i + 1);
    QStringList inner;
    for (int i = 0; i < values.size(); ++i)
        inner << values[i] + QStringLiteral(" AS \"v%1\"").arg(i + 1);
    auto sqlOn = [&](const QString& table, const QString& rowid) {
        return QStringLiteral("UPDATE %1 AS \"tgt\" SET %2 FROM (SELECT %3 AS \"rid\", %4 FROM %5%6) AS "
                              "\"q\" WHERE \"tgt\".%7 = \"q\".\"rid\"")
            .arg(table, assignments.join(QStringLiteral(", ")), sourceRowid, inner.join(QStringLiteral(", ")),
                 fromSql, where, rowid);
    };
    checkAccesses(t);
    QString sql;
    if (!through && !target.view && !currentOf && where == whereCore
        && targetAlone(fromSql, tsrc, values.join(u',') + where)) {
        QStringList direct;
        for (int i = 0; i < sets.size(); ++i)
            direct << sets[i] + QStringLiteral(" = ") + values[i];
        sql = QStringLiteral("UPDATE %1 SET %2%3").arg(fromSql, direct.join(QStringLiteral(", ")), where);
    } else {
        sql = sqlOn(target.physical, QStringLiteral("rowid"));
    }
    Write w{&target, kTriggerUpdate, s.line, "UPDATE", sql, &t.params(),
            QStringLiteral("SELECT %1 FROM %2%3").arg(sourceRowid, fromSql, where), sqlOn, changed};
    if (target.view)
        viewRows(w, tsrc, fromSql + where, sets, values);
    if (through)
        w.checkOption = through->checkOption;
    const KeysAtEnd keysAtEnd{&sql, &sets, [&] {
                                  return QStringLiteral("SELECT %1 AS \"rid\", %2 FROM %3%4")
                                      .arg(sourceRowid, inner.join(QStringLiteral(", ")), fromSql, where);
                              }};
    const Keep<const KeysAtEnd*> keep(m_keysAtEnd, target.view ? nullptr : &keysAtEnd);
    rowCount(out, changeWithTriggers(w, out));
}

void EngineSession::updateByRow(Translator& t, const TableTarget& target, const Source& tsrc, const ViewBase* through,
                                const QString& fromSql, const QString& where, const QString& limit, const std::vector<UpdateStep>& steps,
                                const QStringList& sets,
                                const std::vector<std::pair<std::size_t, QString>>& variableParams,
                                const std::set<int>& changed, int line, dbclient::BatchResult& out)
{
    if (target.view)
        throw err::unsupported(line, QStringLiteral("assignment of variables in an UPDATE of a view with an INSTEAD OF "
                                                    "trigger"));
    checkAccesses(t);
    const QString rid = sqlId(tsrc.sqlAlias) + u'.' + (through ? through->rid : QStringLiteral("rowid"));
    const std::size_t ridParam = t.params().size();
    const QString onRow = (where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND "))
                          + rid + QStringLiteral(" = ") + t.param(QVariant());
    const QString table = QStringLiteral("temp.\"t_update_rows\"");
    QStringList columns{QStringLiteral("\"rid\"")}, marks{QStringLiteral("?")}, assignments;
    for (int i = 0; i < sets.size(); ++i) {
        columns << QStringLiteral("\"v%1\"").arg(i + 1);
        marks << QStringLiteral("?");
        assignments << sets[i] + QStringLiteral(" = \"q\".\"v%1\"").arg(i + 1);
    }
    qint64 rows = 0;
    try {
        // The rows in the order of the table's clustered index, as the server takes them.
        QStringList order;
        sqlite::Statement& keys = prepare(QStringLiteral("SELECT colid FROM %1 WHERE id = ? AND indid = 1 ORDER BY keyno")
                                              .arg(target.catalog->table(QStringLiteral("sysindexkeys"))));
        keys.bind(1, target.object.id);
        // Through a view, as far as the view shows the index's columns.
        bool shown = true;
        while (shown && keys.step()) {
            const int colid = keys.int32(0);
            QString column = QStringLiteral("\"c%1\"").arg(colid);
            if (through) {
                const auto at = std::find(through->colids.begin(), through->colids.end(), colid);
                shown = at != through->colids.end();
                column = QStringLiteral("\"o%1\"").arg(at - through->colids.begin() + 1);
            }
            for (const ColumnRow& c : target.columns)
                if (shown && c.colid == colid)
                    order << Translator::sortKey(sqlId(tsrc.sqlAlias) + u'.' + column, c.type);
        }
        keys.reset();
        order << rid;
        std::vector<qint64> rowids;
        std::set<qint64> seen; // a row met again through a join is updated once
        sqlite::Statement& list = prepare(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4%5")
                                              .arg(rid, fromSql, where, order.join(QStringLiteral(", ")), limit));
        bindAll(list, t.params());
        while (list.step())
            if (seen.insert(list.int64(0)).second)
                rowids.push_back(list.int64(0));
        list.reset();
        rows = static_cast<qint64>(rowids.size());
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        if (!sets.isEmpty())
            m_db.exec(QStringLiteral("CREATE TEMP TABLE \"t_update_rows\" (%1)").arg(columns.join(u',')));
        for (const qint64 id : rowids) {
            t.setParam(ridParam, id);
            std::vector<QVariant> newValues(static_cast<std::size_t>(sets.size()));
            for (const UpdateStep& step : steps) {
                for (const auto& [param, name] : variableParams)
                    t.setParam(param, variable(name)->value);
                sqlite::Statement& st =
                    prepare(QStringLiteral("SELECT %1 FROM %2%3 LIMIT 1").arg(step.sql, fromSql, onRow));
                bindAll(st, t.params());
                const QVariant value = st.step() ? st.value(0) : QVariant();
                st.reset();
                if (step.set >= 0)
                    newValues[static_cast<std::size_t>(step.set)] = value;
                if (!step.variable.isEmpty()) {
                    Variable* v = variable(step.variable);
                    v->value = assignedValue(value, step.type, v->type, line);
                }
            }
            if (sets.isEmpty())
                continue;
            sqlite::Statement& put =
                prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(u',')));
            put.bind(1, id);
            for (std::size_t i = 0; i < newValues.size(); ++i)
                put.bind(static_cast<int>(i + 2), newValues[i]);
            put.exec();
        }
    } catch (const sqlite::Error& e) {
        rethrow(e, line);
    }
    if (sets.isEmpty()) {
        rowCount(out, rows);
        return;
    }
    auto sqlOn = [&](const QString& on, const QString& rowid) {
        return QStringLiteral("UPDATE %1 AS \"tgt\" SET %2 FROM %3 AS \"q\" WHERE \"tgt\".%4 = \"q\".\"rid\"")
            .arg(on, assignments.join(QStringLiteral(", ")), table, rowid);
    };
    // The statement's values: the check of a view WITH CHECK OPTION reads its own.
    Write w{&target, kTriggerUpdate, line, "UPDATE", sqlOn(target.physical, QStringLiteral("rowid")), &t.params(),
            QStringLiteral("SELECT \"rid\" FROM ") + table, sqlOn, changed};
    if (through)
        w.checkOption = through->checkOption;
    const KeysAtEnd keysAtEnd{&w.sql, &sets, [&] { return QStringLiteral("SELECT * FROM ") + table; }};
    const Keep<const KeysAtEnd*> keep(m_keysAtEnd, &keysAtEnd);
    const qint64 n = changeWithTriggers(w, out);
    m_db.exec(QStringLiteral("DROP TABLE ") + table);
    rowCount(out, n);
}

void EngineSession::executeDelete(const DeleteStatement& s, dbclient::BatchResult& out)
{
    const Lookups lookups(*this, Lookups::Kind::Write, m_written);
    Translator t(*this);
    t.bindNumbers();
    Scope scope;
    QString fromSql;
    int targetIndex = -1;
    TableTarget target = *writeTarget(t, scope, s.table, s.from, fromSql, s.line, targetIndex);
    const bool insteadOf = prepareWrite(target, kTriggerDelete, s.line);
    const Source& tsrc = scope.sources[static_cast<std::size_t>(targetIndex)];
    if (tsrc.access >= 0)
        t.accesses()[static_cast<std::size_t>(tsrc.access)].writeTarget = true;
    checkObject(*target.catalog, target.object, QStringLiteral("DELETE"), std::nullopt, s.line);
    // Through a view: the base table's rows by the row ids the view is read with.
    QString sourceRowid = sqlId(tsrc.sqlAlias) + QStringLiteral(".rowid");
    if (target.view && !insteadOf) {
        const ViewBase through = viewBase(t, target, {}, kTriggerDelete, s.line);
        fromSql.replace(tsrc.physical + QStringLiteral(" AS ") + sqlId(tsrc.sqlAlias),
                        through.keyed + QStringLiteral(" AS ") + sqlId(tsrc.sqlAlias));
        sourceRowid = sqlId(tsrc.sqlAlias) + u'.' + through.rid;
        checkViewBase(target, through, QStringLiteral("DELETE"), std::nullopt, s.line);
        target = through.base;
    }
    const bool currentOf = !s.currentOf.cursor.isEmpty();
    const QString limit = currentOf ? QString() : rowLimit();
    const QString condition = currentOf || !s.where ? QString() : t.expr(*s.where, &scope).sql;
    const QString where = currentOf ? currentOfWhere(t, s.currentOf, target, sourceRowid, s.line)
                                    : (s.where ? QStringLiteral(" WHERE ") + condition : QString()) + limit;
    const QString rows = QStringLiteral("SELECT %1 FROM %2%3").arg(sourceRowid, fromSql, where);
    checkAccesses(t);
    const bool direct = !target.view && sourceRowid == sqlId(tsrc.sqlAlias) + QStringLiteral(".rowid") && !currentOf
                        && limit.isEmpty() && targetAlone(fromSql, tsrc, where);
    Write w{&target, kTriggerDelete, s.line, "DELETE",
            direct ? QStringLiteral("DELETE FROM %1%2").arg(fromSql, where)
                   : QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(target.physical, rows),
            &t.params(), rows, {}, {}};
    if (direct) {
        w.ownFrom = fromSql;
        w.ownWhere = condition;
        w.ownAlias = sqlId(tsrc.sqlAlias);
    }
    if (target.view)
        viewRows(w, tsrc, fromSql + where, {}, {});
    rowCount(out, changeWithTriggers(w, out));
}

// ---- CREATE TABLE, DROP TABLE --------------------------------------------------------

bool EngineSession::nullableByDefault(const Catalog& cat, const SqlType& type)
{
    if (type.name == u"timestamp")
        return false;
    if (type.userType != 0) // as the type was added
        return !type.userNotNull;
    return defaultNullability(cat.name());
}

void EngineSession::executeCreateTable(const CreateTableStatement& s)
{
    const QString name = s.table.last();
    if (s.table.parts.size() > 3)
        throw err::unsupported(s.line, QStringLiteral("linked servers"));
    // #tables and table variables go to the session's tempdb, made by anyone.
    const bool temp = name.startsWith(u'#') || s.table.tableVariable();
    if (name.size() > 128)
        throw SqlError(103, 15, s.line,
                       QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.")
                           .arg(name.left(128)),
                       true, 1);
    Catalog& cat = temp ? tempCatalogFor(name, s.line) : s.table.part(2).isEmpty() ? catalog() : catalog(s.table.part(2), s.line);
    const int owner = temp ? kUidDbo : ownerFor(cat, s.table.part(1), s.line);
    const QString storedName = temp ? tempTableName(name, s.line) : name;
    if (!temp && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}) && !(owner == uidIn(cat) && hasStatementPermission(cat, 198)))
        throw SqlError(262, 14, s.line,
                       QStringLiteral("CREATE TABLE permission denied, database '%1', owner '%2'.")
                           .arg(cat.name(), cat.userByUid(owner)->name),
                       false, 1);
    if (!temp && cat.findObject(cat.userByUid(owner)->name, name, owner))
        throw err::alreadyExists(s.line, name);
    // Columns, their types and constraints, checked before anything is written.
    struct Col {
        const ColumnDef* def;
        SqlType type;
        bool nullable;
    };
    std::vector<Col> cols;
    int identities = 0;
    int primaryKeys = 0;
    for (const ColumnDef& c : s.columns) {
        for (const Col& other : cols)
            if (compareText(other.def->name, c.name) == 0)
                throw SqlError(2705, 16, c.line,
                               QStringLiteral("Column names in each table must be unique. Column name '%1' in table "
                                              "'%2' is specified more than once.")
                                   .arg(c.name, name),
                               false, 3);
        if (c.computed) {
            cols.push_back({&c, SqlType{}, true}); // typed below, from the other columns
            primaryKeys += c.primaryKey ? 1 : 0;
            continue;
        }
        SqlType type = resolveType(c.type);
        if (c.identity) {
            ++identities;
            const bool integral = type.kind() == ValueKind::Int
                                  || (type.kind() == ValueKind::Decimal && type.scale == 0 && !type.name.contains(u"money"));
            if (!integral || c.nullability == 1)
                throw SqlError(2749, 16, c.line,
                               QStringLiteral("Identity column '%1' must be of data type int, bigint, smallint, tinyint, "
                                              "or decimal or numeric with a scale of 0, and constrained to be "
                                              "nonnullable.")
                                   .arg(c.name),
                               false, 2);
        }
        if (c.primaryKey)
            ++primaryKeys;
        if (c.primaryKey && c.nullability == 1)
            throw SqlError(8111, 16, c.line,
                           QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column in table '%1'.")
                               .arg(name),
                           false, 1);
        if (type.name == u"timestamp")
            for (const Col& other : cols)
                if (other.type.name == u"timestamp")
                    throw rowVersionTwice(name, c.name, c.line);
        // A timestamp column takes NULL only where it says so.
        const bool nullable = c.nullability == -1 ? !(c.identity || c.primaryKey) && nullableByDefault(cat, type)
                                                  : c.nullability == 1;
        cols.push_back({&c, type, nullable});
    }
    if (cols.size() > 1024)
        throw SqlError(1702, 16, s.line,
                       QStringLiteral("CREATE TABLE failed because column '%1' in table '%2' exceeds the maximum of "
                                      "1024 columns.")
                           .arg(cols[1024].def->name, name),
                       false, 1);
    {
        // The part every row takes must fit a page's row.
        std::vector<SqlType> stored;
        for (const Col& c : cols)
            if (!c.def->computed)
                stored.push_back(c.type);
        const int size = fixedRowBytes(stored);
        if (size > kMaxRowSize)
            throw SqlError(1701, 16, s.line,
                           QStringLiteral("Creation of table '%1' failed because the row size would be %2, including "
                                          "internal overhead. This exceeds the maximum allowable table row size, %3.")
                               .arg(name)
                               .arg(size)
                               .arg(kMaxRowSize),
                           false, 1);
    }
    for (const TableConstraint& k : s.constraints) {
        if (k.type != TableConstraint::Type::Key)
            continue;
        if (k.primaryKey)
            ++primaryKeys;
        for (const QString& kc : k.columns) {
            auto it = std::find_if(cols.begin(), cols.end(), [&](const Col& c) { return compareText(c.def->name, kc) == 0; });
            if (it == cols.end())
                throw SqlError(1911, 16, k.line,
                               QStringLiteral("Column name '%1' does not exist in the target table.").arg(kc), false, 1);
            if (k.primaryKey) {
                if (it->def->nullability == 1)
                    throw SqlError(8111, 16, k.line,
                                   QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column in table "
                                                  "'%1'.")
                                       .arg(name),
                                   false, 1);
                if (!it->def->computed) // a computed column keeps no value of its own
                    it->nullable = false;
            }
        }
    }
    // No key is made on a large value.
    for (const Col& c : cols) {
        bool key = c.def->primaryKey || c.def->unique;
        for (const TableConstraint& k : s.constraints)
            key = key || (k.type == TableConstraint::Type::Key && k.columns.contains(c.def->name, Qt::CaseInsensitive));
        if (key && (c.type.name == u"text" || c.type.name == u"ntext" || c.type.name == u"image"))
            throw SqlError(1919, 16, c.def->line,
                           QStringLiteral("Column '%1' in table '%2' is of a type that is invalid for use as a key "
                                          "column in an index.")
                               .arg(c.def->name, name),
                           false, 1);
    }
    // Computed columns: typed by their expressions over the other columns. A key on one is an index on
    // its expression (see checkComputedKey); a foreign key may not use one.
    if (std::any_of(cols.begin(), cols.end(), [](const Col& c) { return c.def->computed != nullptr; })) {
        std::vector<ColumnRow> rows;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            ColumnRow r;
            r.name = cols[i].def->name;
            r.colid = static_cast<int>(i + 1);
            r.type = cols[i].type;
            r.nullable = cols[i].nullable;
            r.computed = cols[i].def->computedText;
            rows.push_back(r);
        }
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].def->computed)
                rows[i].type = cols[i].type = computedType(name, rows, *cols[i].def);
        for (const TableConstraint& k : s.constraints) {
            if (k.type == TableConstraint::Type::Check || k.type == TableConstraint::Type::Default)
                continue;
            for (const ColumnRow& r : rows)
                if (!r.computed.isEmpty() && k.columns.contains(r.name, Qt::CaseInsensitive))
                    checkComputedKey(cat, rows, r, k, name, nullptr);
        }
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].def->computed && (cols[i].def->primaryKey || cols[i].def->unique)) {
                TableConstraint k;
                k.primaryKey = cols[i].def->primaryKey;
                k.line = cols[i].def->line;
                checkComputedKey(cat, rows, rows[i], k, name, nullptr);
            }
    }
    if (identities > 1)
        throw SqlError(2744, 16, s.line,
                       QStringLiteral("Multiple identity columns specified for table '%1'. Only one identity column per "
                                      "table is allowed.")
                           .arg(name),
                       false, 1);
    if (primaryKeys > 1)
        throw SqlError(8110, 16, s.line,
                       QStringLiteral("Cannot add multiple PRIMARY KEY constraints to table '%1'.").arg(name), false, 1);

    // A primary key of one stored integer column is the rowid (see Catalog::rowidKey).
    int rowidKey = 0;
    if (integerKeyAsRowid()) {
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].def->primaryKey)
                rowidKey = static_cast<int>(i + 1);
        for (const TableConstraint& k : s.constraints)
            if (k.type == TableConstraint::Type::Key && k.primaryKey && k.columns.size() == 1)
                for (std::size_t i = 0; i < cols.size(); ++i)
                    if (compareText(cols[i].def->name, k.columns.front()) == 0)
                        rowidKey = static_cast<int>(i + 1);
        if (rowidKey != 0) {
            const Col& c = cols[static_cast<std::size_t>(rowidKey - 1)];
            const QString& type = c.type.name;
            if (c.def->computed || !(type == u"int" || type == u"bigint" || type == u"smallint" || type == u"tinyint"))
                rowidKey = 0;
        }
    }
    // The SQLite table's columns, "c<colid>".
    QStringList physical;
    for (const Col& c : cols)
        physical << physicalColumn(static_cast<int>(physical.size() + 1), c.type, c.nullable, physical.size() + 1 == rowidKey);
    const QString columns = physical.join(u',');
    // A #table or table variable takes the table a dropped one left, where one was kept.
    const bool poolable = temp && !name.startsWith(QLatin1String("##"));
    struct Taken {
        EngineSession& session;
        std::optional<PooledTemp> table;
        bool used = false;
        ~Taken()
        {
            if (table && !used) // left as it was, the statement having failed
                session.m_tempPool.push_back(*table);
        }
    } kept{*this, poolable ? takePooledTemp(cat, columns) : std::nullopt};
    qint64 id = 0;
    if (kept.table) {
        id = kept.table->id;
        cat.insertObjectAs(id, storedName, owner, QStringLiteral("U"));
    } else {
        id = cat.insertObject(storedName, owner, QStringLiteral("U"));
    }
    const QString shortName = name.left(8);
    auto constraintName = [&](const QString& prefix, qint64 cid) {
        return QStringLiteral("%1__%2__%3").arg(prefix, shortName, QStringLiteral("%1").arg(cid, 8, 16, QLatin1Char('0')).toUpper());
    };
    std::vector<std::pair<qint64, std::vector<int>>> keyIndexes;
    qint64 rowidKeyId = 0; // the key kept as the rowid, without an index of its own
    Translator t(*this);
    int colid = 0;
    for (const Col& c : cols) {
        ++colid;
        qint64 defaultId = 0;
        if (c.def->defaultValue) {
            if (c.def->identity)
                throw identityDefault(name, c.def->name, c.def->line);
            // A default must be a constant expression; it is stored as written, in one pair of parentheses.
            checkDefaultValue(*c.def->defaultValue, c.def->defaultText, c.def->line);
            defaultId = cat.insertObject(QString(), owner, QStringLiteral("D"), id);
            const QString dname = c.def->defaultName.isEmpty()
                                      ? QStringLiteral("DF__%1__%2__%3")
                                            .arg(shortName, c.def->name.left(5),
                                                 QStringLiteral("%1").arg(defaultId, 8, 16, QLatin1Char('0')).toUpper())
                                      : c.def->defaultName;
            if (!c.def->defaultName.isEmpty() && cat.findObject(cat.userByUid(owner)->name, dname, owner))
                throw err::alreadyExists(c.def->line, dname);
            db().scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ?").arg(cat.table(QStringLiteral("sysobjects"))),
                        dname, defaultId);
            cat.insertText(defaultId, storedDefault(c.def->defaultText));
            db().scalar(QStringLiteral("INSERT INTO %1(constid, id, colid, spare1, status, actions, error) VALUES (?, ?, ?, "
                                       "0, 21, 4096, 0)")
                            .arg(cat.table(QStringLiteral("sysconstraints"))),
                        defaultId, id, qint64(colid));
        }
        cat.insertTableColumn(id, c.def->name, colid, c.type, c.nullable, c.def->identity, defaultId,
                              c.def->computed ? u'(' + c.def->computedText + u')' : QString());
        if (c.def->identity)
            cat.setIdentity(id, Catalog::Identity{c.def->seed, c.def->increment, std::nullopt});
        if (c.def->primaryKey || c.def->unique) {
            const QString kind = c.def->primaryKey ? QStringLiteral("PK") : QStringLiteral("UQ");
            const qint64 kid = cat.insertObject(QString(), owner, kind, id);
            const QString kname = c.def->constraintName.isEmpty() ? constraintName(kind, kid) : c.def->constraintName;
            db().scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ?").arg(cat.table(QStringLiteral("sysobjects"))), kname, kid);
            cat.addKey(id, {kid, kind, kname, {colid}}, c.def->clustered);
            keyIndexes.push_back({kid, {colid}});
            if (c.def->primaryKey && colid == rowidKey)
                rowidKeyId = kid;
        }
    }
    for (const TableConstraint& k : s.constraints) {
        if (k.type != TableConstraint::Type::Key)
            continue;
        const QString kind = k.primaryKey ? QStringLiteral("PK") : QStringLiteral("UQ");
        std::vector<int> colids;
        for (const QString& kc : k.columns)
            for (std::size_t i = 0; i < cols.size(); ++i)
                if (compareText(cols[i].def->name, kc) == 0)
                    colids.push_back(static_cast<int>(i + 1));
        const qint64 kid = cat.insertObject(QString(), owner, kind, id);
        const QString kname = k.name.isEmpty() ? constraintName(kind, kid) : k.name;
        if (!k.name.isEmpty() && cat.findObject(cat.userByUid(owner)->name, k.name, owner))
            throw err::alreadyExists(k.line, k.name);
        db().scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ?").arg(cat.table(QStringLiteral("sysobjects"))), kname, kid);
        cat.addKey(id, {kid, kind, kname, colids}, k.clustered);
        keyIndexes.push_back({kid, colids});
        if (k.primaryKey && colids == std::vector<int>{rowidKey})
            rowidKeyId = kid;
    }
    QStringList made{QStringLiteral("CREATE TABLE ") + cat.userTable(id) + QStringLiteral(" (") + columns + u')'};
    for (const auto& [kid, colids] : keyIndexes)
        if (kid != rowidKeyId)
            made << keyIndexSql(cat, id, kid, colids);
    TempShape shape;
    if (kept.table && kept.table->shape.made == made) {
        shape = kept.table->shape; // emptied when its #table was dropped
    } else {
        if (kept.table) // made otherwise: made again
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + cat.userTable(id));
        for (const QString& sql : made)
            m_db.exec(sql);
        if (poolable)
            shape = {columns, made, tempSchema(id)};
    }
    if (temp)
        registerTemp(name, storedName, id, shape);
    if (std::any_of(s.constraints.begin(), s.constraints.end(),
                    [](const TableConstraint& k) { return k.type != TableConstraint::Type::Key; }))
        addConstraints(cat, *cat.objectById(id), s.constraints, false, temp, false, nullptr);
    kept.used = true;
}

void EngineSession::executeDropTable(const DropTableStatement& s)
{
    for (const MultiName& n : s.tables) {
        atomically([&] {
            if (dropTempTable(n, s.line))
                return;
            Catalog& cat = n.part(2).isEmpty() ? catalog() : catalog(n.part(2), s.line);
            const auto obj = cat.findObject(n.part(1), n.last(), uidIn(cat));
            if (!obj || obj->xtype != u"U")
                throw SqlError(3701, 11, s.line,
                               QStringLiteral("Cannot drop the table '%1', because it does not exist in the system "
                                              "catalog.")
                                   .arg(n.display()),
                               false, 5);
            if (obj->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
                throw SqlError(3704, 16, s.line,
                               QStringLiteral("User does not have permission to perform this operation on table '%1'.")
                                   .arg(n.last()),
                               false, 1);
            for (const Catalog::Constraint& c : cat.constraints(obj->id))
                if (c.kind == u"F" && c.refTableId == obj->id && c.tableId != obj->id)
                    throw SqlError(3726, 16, s.line,
                                   QStringLiteral("Could not drop object '%1' because it is referenced by a FOREIGN KEY "
                                                  "constraint.")
                                       .arg(n.display()),
                                   false, 1);
            cat.dropObject(obj->id);
            m_db.exec(QStringLiteral("DROP TABLE ") + cat.userTable(obj->id));
        });
    }
}

// ---- session statements ----------------------------------------------------------

void EngineSession::executeUse(const UseStatement& s)
{
    Catalog& c = catalog(s.database, s.line);
    uidIn(c);
    m_current = &c;
    m_setUser.clear(); // SETUSER lasts until USE
    sessionMoved(m_spid, c.name());
    m_waits.setDatabase(c.dbid());
    m_waits.publish(m_locksShown ? m_writeLocks : std::vector<FileId>{});
}

int EngineSession::optionBits() const
{
    // The bits of the 'user options' configuration; DISABLE_DEF_CNST_CHK (1) is never set.
    const std::pair<bool, int> bits[] = {
        {m_implicitTransactions, 2},  {m_options.cursorCloseOnCommit, 4}, {m_ansiWarnings, 8},
        {m_ansiPadding, 16},          {m_ansiNulls, 32},                  {m_arithAbort, 64},
        {m_arithIgnore, 128},         {m_quotedIdentifier, 256},          {m_noCount, 512},
        {m_options.nullDefaultOn, 1024}, {m_options.nullDefaultOff, 2048}, {m_concatNullYieldsNull, 4096},
        {m_numericRoundAbort, 8192},  {m_xactAbort, 16384}};
    int options = 0;
    for (const auto& [on, bit] : bits)
        if (on)
            options |= bit;
    return options;
}

QString EngineSession::rowLimit() const
{
    return m_rowLimit > 0 ? QStringLiteral(" LIMIT %1").arg(m_rowLimit) : QString();
}

std::optional<qint64> EngineSession::settingNumber(const SetOptionStatement& s)
{
    QVariant n = s.value;
    if (s.value.startsWith(u'@')) {
        const Variable* v = variable(s.value);
        if (!v)
            throw err::mustDeclare(s.line, s.value);
        n = v->value;
    }
    if (n.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 number = n.toLongLong(&ok);
    if (!ok)
        throw err::syntaxNear(s.line, s.value);
    return number;
}

void EngineSession::setRowLimit(const SetOptionStatement& s)
{
    m_rowLimit = std::max<qint64>(settingNumber(s).value_or(0), 0);
}

namespace {

// The day SET DATEFIRST names, 1 (Monday) to 7 (Sunday).
int firstDay(const SetOptionStatement& s, const QVariant& value)
{
    if (value.isNull()) // names no day: refused rather than guessed at
        throw err::unsupported(s.line, QStringLiteral("SET DATEFIRST %1").arg(s.value));
    const QString text = value.toString();
    bool ok = false;
    const qint64 day = text.toLongLong(&ok);
    if (!ok)
        throw err::syntaxNear(s.line, text);
    if (day < 1 || day > 7)
        throw SqlError(2742, 16, s.line, QStringLiteral("SET DATEFIRST %1 is out of range.").arg(day), false, 1);
    return static_cast<int>(day);
}

// A language SET LANGUAGE names that the server itself refuses (those this server does not follow are
// refused afterwards, as unsupported).
void checkLanguage(const QVariant& value, int line)
{
    const QString text = value.toString();
    // The names and aliases of the languages of the server's syslanguages.
    static const char16_t* languages[] = {
        u"us_english", u"English", u"Deutsch", u"German", u"Français", u"French", u"日本語", u"Japanese",
        u"Dansk", u"Danish", u"Español", u"Spanish", u"Italiano", u"Italian", u"Nederlands", u"Dutch", u"Norsk",
        u"Norwegian", u"Português", u"Portuguese", u"Suomi", u"Finnish", u"Svenska", u"Swedish", u"čeština",
        u"Czech", u"magyar", u"Hungarian", u"polski", u"Polish", u"română", u"Romanian", u"hrvatski", u"Croatian",
        u"slovenčina", u"Slovak", u"slovenski", u"Slovenian", u"ελληνικά", u"Greek", u"български", u"Bulgarian",
        u"русский", u"Russian", u"Türkçe", u"Turkish", u"British", u"British English", u"eesti", u"Estonian",
        u"latviešu", u"Latvian", u"lietuvių", u"Lithuanian", u"Português (Brasil)", u"Brazilian", u"繁體中文",
        u"Traditional Chinese", u"한국어", u"Korean", u"简体中文", u"Simplified Chinese", u"Arabic", u"ไทย", u"Thai"};
    for (const char16_t* l : languages)
        if (text.compare(QStringView(l), Qt::CaseInsensitive) == 0)
            return;
    throw SqlError(2740, 16, line,
                   QStringLiteral("SET LANGUAGE failed because '%1' is not an official language name or a language "
                                  "alias on this SQL Server.")
                       .arg(text),
                   false, 1);
}

} // namespace

QVariant EngineSession::settingValue(const SetOptionStatement& s)
{
    if (!s.value.startsWith(u'@'))
        return QVariant(s.value);
    const Variable* v = variable(s.value);
    if (!v)
        throw err::mustDeclare(s.line, s.value);
    return v->value;
}

void EngineSession::executeSetOption(const SetOptionStatement& s)
{
    const bool on = s.value == u"ON";
    QStringList options = s.options.isEmpty() ? QStringList{s.option} : s.options;
    // SET ANSI_DEFAULTS is the options it sets, each as it is set alone; refused whole where one of them is.
    for (qsizetype at; (at = options.indexOf(QStringLiteral("ANSI_DEFAULTS"))) >= 0;) {
        static const QStringList ansiDefaults = {
            QStringLiteral("ANSI_NULLS"),    QStringLiteral("ANSI_NULL_DFLT_ON"),      QStringLiteral("ANSI_PADDING"),
            QStringLiteral("ANSI_WARNINGS"), QStringLiteral("CURSOR_CLOSE_ON_COMMIT"), QStringLiteral("IMPLICIT_TRANSACTIONS"),
            QStringLiteral("QUOTED_IDENTIFIER")};
        if (!m_parseOnlyMode && !m_noExec)
            for (const QString& o : ansiDefaults)
                if (refusedSwitch(o, on))
                    throw err::unsupported(s.line, QStringLiteral("SET ANSI_DEFAULTS %1").arg(s.value));
        options.remove(at);
        for (qsizetype i = 0; i < ansiDefaults.size(); ++i)
            options.insert(at + i, ansiDefaults[i]);
    }
    for (const QString& o : options) {
        if (o == u"NOCOUNT")
            m_noCount = on;
        else if (o == u"PARSEONLY")
            m_parseOnlyMode = on;
        else if (o == u"NOEXEC")
            m_noExec = on;
        else if (o == u"XACT_ABORT")
            m_xactAbort = on;
        else if (o == u"IMPLICIT_TRANSACTIONS")
            m_implicitTransactions = on;
        else if (o == u"FMTONLY")
            m_fmtOnly = on;
        else if (o == u"STATISTICS TIME")
            m_statisticsTime = on;
        else if (o == u"STATISTICS IO")
            m_statisticsIo = on;
        else if (o == u"QUOTED_IDENTIFIER" || o == u"ANSI_NULLS") {
            if (!m_inModule) // a module keeps the settings it was created under
                (o == u"ANSI_NULLS" ? m_ansiNulls : m_quotedIdentifier) = on;
        }
        else if (o == u"CONCAT_NULL_YIELDS_NULL")
            m_concatNullYieldsNull = on;
        else if (o == u"ANSI_NULL_DFLT_ON" || o == u"ANSI_NULL_DFLT_OFF") {
            // At most one of the two is ON: setting one ON sets the other OFF.
            const bool dfltOn = o == u"ANSI_NULL_DFLT_ON";
            (dfltOn ? m_options.nullDefaultOn : m_options.nullDefaultOff) = on;
            if (on)
                (dfltOn ? m_options.nullDefaultOff : m_options.nullDefaultOn) = false;
        }
        else if (o == u"CURSOR_CLOSE_ON_COMMIT")
            m_options.cursorCloseOnCommit = on;
        else if (o == u"TEXTSIZE")
            setTextSize(s);
        else if (o == u"LOCK_TIMEOUT")
            setLockTimeout(s);
        else if (o == u"TRANSACTION ISOLATION LEVEL")
            setIsolation(s);
        else if (o == u"DEADLOCK_PRIORITY")
            setDeadlockPriority(s);
        else if (o == u"ANSI_WARNINGS")
            m_ansiWarnings = on;
        else if (o == u"ARITHABORT")
            m_arithAbort = on;
        else if (o == u"ARITHIGNORE")
            m_arithIgnore = on;
        else if (o == u"NUMERIC_ROUNDABORT")
            m_numericRoundAbort = on;
        else if (o == u"ANSI_PADDING")
            m_ansiPadding = on;
        else if (o == u"ROWCOUNT")
            setRowLimit(s);
        else if (o == u"IDENTITY_INSERT")
            setIdentityInsert(s);
        else if (o == u"DATEFORMAT") {
            const QString given = settingValue(s).toString();
            const QString f = QString(given).remove(u'\'').toLower();
            static const QStringList formats = {QStringLiteral("mdy"), QStringLiteral("dmy"), QStringLiteral("ymd"),
                                                QStringLiteral("ydm"), QStringLiteral("myd"), QStringLiteral("dym")};
            if (!formats.contains(f))
                throw SqlError(2741, 16, s.line,
                               QStringLiteral("SET DATEFORMAT date order '%1' is invalid.").arg(given), false, 1);
            m_dateFormat = f;
            setDateFormat(f);
        }
        else if (o == u"DATEFIRST" || o == u"LANGUAGE") {
            const QVariant value = settingValue(s);
            int day = 7; // a language brings its own first day of the week
            if (o == u"DATEFIRST") {
                day = firstDay(s, value);
            } else {
                checkLanguage(value, s.line);
                refuseSetting(s, o, on);
            }
            if (!m_parseOnlyMode && !m_noExec) {
                m_dateFirst = day;
                setDateFirst(day);
                if (o == u"LANGUAGE") { // and its order of dates
                    m_dateFormat = QStringLiteral("mdy");
                    setDateFormat(m_dateFormat);
                }
            }
        }
        else
            refuseSetting(s, o, on);
        // The other options have no effect on what this server does.
    }
}

bool EngineSession::refusedSwitch(const QString& o, bool on)
{
    // Options that would change what a statement does or returns, at a value this server does not follow.
    static const QStringList refusedOn = {QStringLiteral("SHOWPLAN_TEXT"), QStringLiteral("SHOWPLAN_ALL")};
    return on && refusedOn.contains(o);
}

void EngineSession::setTextSize(const SetOptionStatement& s)
{
    const std::optional<qint64> given = settingNumber(s);
    if (!given)
        throw err::syntaxNear(s.line, s.value);
    const qint64 size = *given;
    // 0 is the server's default of 4 KB; no more than an int, and less than nothing is no limit.
    m_options.textSize = size == 0 ? 4096 : size < 0 ? 2147483647 : std::min<qint64>(size, 2147483647);
}

void EngineSession::setLockTimeout(const SetOptionStatement& s)
{
    if (m_parseOnlyMode || m_noExec)
        return;
    const std::optional<qint64> given = settingNumber(s);
    if (!given)
        throw err::syntaxNear(s.line, s.value);
    // -1 waits for ever; what lies below it or past an int is refused rather than guessed at.
    if (*given < -1 || *given > 2147483647)
        throw err::unsupported(s.line, QStringLiteral("SET LOCK_TIMEOUT %1").arg(*given));
    m_options.lockTimeout = *given;
}

void EngineSession::refuseSetting(const SetOptionStatement& s, const QString& o, bool on)
{
    if (m_parseOnlyMode || m_noExec)
        return; // nothing runs
    if (s.options.isEmpty()) {
        // SET LANGUAGE us_english is what the server does here.
        if (o != u"LANGUAGE")
            return;
        QString value = s.value;
        if (value.startsWith(u'@')) {
            const Variable* v = variable(value);
            if (!v)
                throw err::mustDeclare(s.line, value);
            value = v->value.toString();
        }
        value = value.trimmed();
        const bool usual = value.compare(u"us_english", Qt::CaseInsensitive) == 0
                           || value.compare(u"English", Qt::CaseInsensitive) == 0;
        if (!usual)
            throw err::unsupported(s.line, QStringLiteral("SET %1 %2").arg(o, s.value));
        return;
    }
    if (refusedSwitch(o, on))
        throw err::unsupported(s.line, QStringLiteral("SET %1 %2").arg(o, s.value));
}

} // namespace dbserver
