// A statement's catalogue look-ups and its write share one SQLite transaction:
// each transaction of a WAL database costs lock calls on its shared memory, more
// than most look-ups themselves.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Control.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"
#include "platform/dbserver/Translator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace dbserver {

EngineSession::Lookups::Lookups(EngineSession& s, Kind kind, Catalog* written) : m_session(s)
{
    // Inside a user transaction, a trigger or a function everything already runs in one transaction.
    if (s.m_tranCount != 0 || s.m_functionDepth != 0 || s.m_lookups || s.m_db.inTransaction())
        return;
    try {
        s.m_db.scalar(QStringLiteral("BEGIN"));
    } catch (const sqlite::Error& e) {
        s.rethrow(e, s.m_line);
    }
    s.m_lookups = kind;
    s.m_lookupsWrite = kind == Kind::Write ? written : nullptr;
    m_began = true;
    if (!s.m_lookupsWrite)
        return;
    try {
        s.lockDatabase(*s.m_lookupsWrite);
    } catch (const sqlite::Error& e) {
        s.endLookups();
        s.rethrow(e, s.m_line);
    }
}

EngineSession::Lookups::~Lookups()
{
    if (m_began)
        m_session.endLookups();
}

void EngineSession::endLookups()
{
    if (!std::exchange(m_lookups, std::nullopt) || m_tranCount != 0 || !m_db.inTransaction())
        return;
    // Nothing of the user's was written yet (a function's table at most).
    try {
        m_db.scalar(QStringLiteral("COMMIT"));
    } catch (const sqlite::Error&) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const sqlite::Error&) {
        }
    }
    ++m_transactions; // a transaction that only read has no commit hook
}

void EngineSession::beginWrite()
{
    if (m_lookups == Lookups::Kind::Write && m_db.inTransaction()) {
        m_lookups.reset(); // the write's own from here on
        return;
    }
    endLookups();
}

// ---- write locks ----------------------------------------------------------------------------

namespace {

// How often a session that waits for a write lock looks for sessions waiting on each other.
constexpr auto kFirstWaitCheck = std::chrono::milliseconds(20);
constexpr auto kWaitCheck = std::chrono::milliseconds(200);
// How often a waiter looks whether its turn has come, and how often the first in line tries the lock.
constexpr auto kTurnCheck = std::chrono::milliseconds(5);
constexpr auto kFirstTry = std::chrono::milliseconds(1);

// The session of this thread that is first in line for the lock it waits for: it need not look again.
thread_local const EngineSession* t_firstInLine = nullptr;

} // namespace

void EngineSession::lockSchema(const QString& schema)
{
    if (!m_db.inTransaction())
        return;
    const auto it = m_files.find(schema);
    if (it != m_files.end() && std::find(m_writeLocks.begin(), m_writeLocks.end(), it->second) != m_writeLocks.end())
        return;
    // A write that writes nothing: SQLite takes the file's write lock for it.
    auto text = m_lockTexts.find(schema);
    if (text == m_lockTexts.end())
        text = m_lockTexts.emplace(schema, QStringLiteral("DELETE FROM %1.sysobjects WHERE 0").arg(sqlId(schema))).first;
    prepare(text->second).exec();
}

void EngineSession::lockDatabase(Catalog& c)
{
    if (&c != m_tempCatalog)
        lockSchema(c.schema());
}

Catalog* EngineSession::writtenDatabase(const Stmt& s)
{
    const MultiName* name = nullptr;
    switch (s.kind) {
    case Stmt::Kind::Insert: name = &static_cast<const InsertStatement&>(s).table; break;
    case Stmt::Kind::Update: name = &static_cast<const UpdateStatement&>(s).table; break;
    case Stmt::Kind::Delete: name = &static_cast<const DeleteStatement&>(s).table; break;
    case Stmt::Kind::CreateTable: name = &static_cast<const CreateTableStatement&>(s).table; break;
    case Stmt::Kind::DropTable: {
        const auto& tables = static_cast<const DropTableStatement&>(s).tables;
        if (!tables.empty())
            name = &tables.front();
        break;
    }
    case Stmt::Kind::Select:
        for (const QuerySpec& q : static_cast<const SelectStatement&>(s).select->parts)
            if (!q.into.empty())
                name = &q.into;
        if (!name)
            return nullptr;
        break;
    case Stmt::Kind::CreateModule:
    case Stmt::Kind::DropModule:
    case Stmt::Kind::Permission: break;
    case Stmt::Kind::Other:
        if (const auto* t = dynamic_cast<const TruncateStatement*>(&s))
            name = &t->table;
        else if (const auto* i = dynamic_cast<const CreateIndexStatement*>(&s))
            name = &i->table;
        else if (const auto* a = dynamic_cast<const AlterTableStatement*>(&s))
            name = &a->table;
        else if (const auto* d = dynamic_cast<const DropIndexStatement*>(&s); d && !d->indexes.empty())
            name = &d->indexes.front();
        else
            return nullptr;
        break;
    default: return nullptr;
    }
    if (!name)
        return m_current;
    // DROP INDEX names table.index: its table and database stand one place further.
    const int shift = s.kind == Stmt::Kind::Other && dynamic_cast<const DropIndexStatement*>(&s) ? 1 : 0;
    const QString object = name->part(shift);
    if (object.startsWith(u'#') || (object.startsWith(u'@') && !(shift == 0 && name->quotedAt)))
        return nullptr;
    const QString database = name->part(2 + shift);
    if (database.isEmpty())
        return m_current;
    const auto it = m_attached.find(database.toLower());
    return it == m_attached.end() || it->second.catalog.get() == m_tempCatalog ? nullptr : it->second.catalog.get();
}

bool EngineSession::keepWaiting(const FileId& file, int attempt)
{
    // SET LOCK_TIMEOUT's wait (-1: for ever, 0: none), which a cancel ends at once; meanwhile the
    // session shows what it waits for, and gives way when it closes a cycle of waits.
    // The wait is written down at once, so that waiters are served in the order they came: one tries
    // again only when no earlier live waiter for the file still waits. A wait that got the lock stays
    // written down until the statement is over, keeping its place should SQLite give the lock back
    // to begin again on a newer snapshot.
    if (m_closed)
        return false; // closing holds the wait's mutex
    auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        if (m_waitShown && m_waitFile != file)
            endWait();
        if (!m_waitShown && t_firstInLine == this)
            t_firstInLine = nullptr;
        if (!m_waitShown)
            m_lockWaitSince = now;
        m_nextWaitCheck = now;
        m_waitFile = file;
    }
    const qint64 limit = m_ownWork ? 10000 : m_options.lockTimeout;
    for (;;) {
        if (m_cancel) {
            endWait();
            return false;
        }
        if (limit >= 0 && now - m_lockWaitSince >= std::chrono::milliseconds(limit)) {
            m_lockOutcome = LockOutcome::TimedOut;
            endWait();
            return false;
        }
        if (now >= m_nextWaitCheck) {
            m_nextWaitCheck = now + (m_waitShown ? kWaitCheck : kFirstWaitCheck);
            const LockWaits::Check c = m_waits.waiting(file, m_writeLocks, runningCommand());
            m_waitShown = true;
            sessionBlocked(m_spid, c.blocker >= 0 ? LockWaits::kFirstSpid + c.blocker : 0, runningCommand());
            if (c.victim) {
                m_lockOutcome = LockOutcome::Victim;
                endWait();
                return false;
            }
        }
        const bool first = t_firstInLine == this;
        {
            std::unique_lock<std::mutex> lock(m_waitMutex);
            m_wait.wait_for(lock, first ? kFirstTry : kTurnCheck, [this] { return m_cancel.load(); });
        }
        if (m_cancel) {
            endWait();
            return false;
        }
        if (first || m_waits.firstInLine(file)) {
            t_firstInLine = this; // later waiters came later
            return true;
        }
        now = std::chrono::steady_clock::now();
    }
}

QString EngineSession::runningCommand() const
{
    switch (m_running ? m_running->kind : Stmt::Kind::Select) {
    case Stmt::Kind::Insert: return QStringLiteral("INSERT");
    case Stmt::Kind::Update: return QStringLiteral("UPDATE");
    case Stmt::Kind::Delete: return QStringLiteral("DELETE");
    case Stmt::Kind::CreateTable: return QStringLiteral("CREATE TABLE");
    case Stmt::Kind::DropTable: return QStringLiteral("DROP TABLE");
    case Stmt::Kind::If:
    case Stmt::Kind::While: return QStringLiteral("COND");
    case Stmt::Kind::Exec: return QStringLiteral("EXECUTE");
    default: return QStringLiteral("SELECT");
    }
}

void EngineSession::endWait()
{
    if (t_firstInLine == this)
        t_firstInLine = nullptr;
    if (!std::exchange(m_waitShown, false))
        return;
    m_waits.stopWaiting(m_locksShown ? m_writeLocks : std::vector<FileId>{});
    sessionBlocked(m_spid, 0);
}

void EngineSession::writeLocked(const FileId& file, bool held)
{
    const auto it = std::find(m_writeLocks.begin(), m_writeLocks.end(), file);
    if (held) {
        if (it == m_writeLocks.end())
            m_writeLocks.push_back(file);
        if (m_waitShown)
            sessionBlocked(m_spid, 0); // the wait stays written down until the statement is over
        else if (m_locksShown)
            showLocks();
        return;
    }
    if (it != m_writeLocks.end())
        m_writeLocks.erase(it);
    if (m_locksShown && !m_waitShown)
        showLocks();
}

void EngineSession::showLocks()
{
    m_waits.publish(m_writeLocks);
    m_locksShown = !m_writeLocks.empty();
}

namespace {

QString calledAs(const Catalog& c, const MultiName& called)
{
    return QString::number(c.dbid()) + u':' + called.part(1).toLower() + u'.' + called.last().toLower();
}

} // namespace

EngineSession::Lookups::Kind EngineSession::execLookups(const Catalog& c, const MultiName& called) const
{
    return m_writesFirst.value(calledAs(c, called)) ? Lookups::Kind::Write : Lookups::Kind::Read;
}

bool EngineSession::beforeWrite(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Insert: return !static_cast<const InsertStatement&>(s).exec;
    case Stmt::Kind::Update:
    case Stmt::Kind::Delete:
    case Stmt::Kind::SetOption: return true;
    case Stmt::Kind::Declare:
        for (const VariableDecl& d : static_cast<const DeclareStatement&>(s).variables)
            if (d.table)
                return false;
        return true;
    default: return false;
    }
}

bool EngineSession::keepsWriteLookups(const Catalog& c, const Batch& body, const MultiName& called)
{
    const auto& module = static_cast<const CreateModuleStatement&>(*body.statements.front());
    bool writesFirst = false;
    for (const StmtPtr& b : module.body) {
        if (!beforeWrite(*b))
            break;
        if (b->kind == Stmt::Kind::Insert || b->kind == Stmt::Kind::Update || b->kind == Stmt::Kind::Delete) {
            writesFirst = true;
            break;
        }
    }
    if (m_writesFirst.size() >= 1000)
        m_writesFirst.clear();
    m_writesFirst.insert(calledAs(c, called), writesFirst);
    return writesFirst && m_lookups == Lookups::Kind::Write;
}

void EngineSession::watchCatalogues()
{
    sqlite3* db = m_db.handle();
    sqlite3_commit_hook(
        db,
        [](void* session) {
            ++static_cast<EngineSession*>(session)->m_transactions;
            return 0;
        },
        this);
    sqlite3_rollback_hook(db, [](void* session) { ++static_cast<EngineSession*>(session)->m_transactions; }, this);
    // Every row this connection writes passes here: user tables ("u<id>") and the session's own
    // tables are let through at the first letters. A cross-database commit's marker row
    // (tavro_commits) is read by no look-up: it leaves the kept ones in place.
    sqlite3_update_hook(
        db,
        [](void* session, int, const char* schema, const char* table, sqlite3_int64) {
            const bool catalogue =
                std::strncmp(table, "sys", 3) == 0
                || (std::strncmp(table, "tavro_", 6) == 0 && std::strcmp(table + 6, "identity") != 0
                    && std::strcmp(table + 6, "commits") != 0);
            if (!catalogue)
                return;
            for (auto& [name, attached] : static_cast<EngineSession*>(session)->m_attached)
                if (attached.catalog->schema() == QLatin1String(schema))
                    attached.catalog->forgetLookups();
        },
        this);
    for (auto& [name, attached] : m_attached)
        attached.catalog->keepLookups(&m_transactions);
}

} // namespace dbserver
