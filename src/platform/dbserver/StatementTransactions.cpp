// A statement's catalogue look-ups and its write share one SQLite transaction:
// each transaction of a WAL database costs lock calls on its shared memory, more
// than most look-ups themselves.

#include "platform/dbserver/Session.h"

#include <sqlite3.h>

#include <cstring>

namespace dbserver {

EngineSession::Lookups::Lookups(EngineSession& s, Kind kind) : m_session(s)
{
    // Inside a user transaction, a trigger or a function everything already runs in one transaction.
    if (s.m_tranCount != 0 || s.m_functionDepth != 0 || s.m_lookups || s.m_db.inTransaction())
        return;
    try {
        s.m_db.scalar(kind == Kind::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } catch (const sqlite::Error& e) {
        s.rethrow(e, s.m_line);
    }
    s.m_lookups = kind;
    m_began = true;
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
    m_db.scalar(QStringLiteral("BEGIN IMMEDIATE"));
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
    // tables are let through at the first letters.
    sqlite3_update_hook(
        db,
        [](void* session, int, const char* schema, const char* table, sqlite3_int64) {
            const bool catalogue =
                std::strncmp(table, "sys", 3) == 0
                || (std::strncmp(table, "tavro_", 6) == 0 && std::strcmp(table, "tavro_identity") != 0);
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
