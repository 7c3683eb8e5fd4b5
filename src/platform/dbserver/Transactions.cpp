// Transactions counted as the server counts them: BEGIN TRAN adds one, COMMIT
// takes one off and commits at zero, ROLLBACK undoes everything (or back to a
// SAVE TRAN point). The one SQLite transaction of the session holds the work;
// save points are SQLite savepoints named by their place in the list.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Control.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/TreeWalk.h"

#include <sqlite3.h>

namespace dbserver {

namespace {

QString savepoint(qsizetype index)
{
    return QStringLiteral("\"u%1\"").arg(index);
}

bool readsTable(const SelectStmt& select)
{
    for (const QuerySpec& q : select.parts)
        if (!q.from.empty() || !q.into.empty() || (q.nested && readsTable(*q.nested)))
            return true;
    return false;
}

// The statements SET IMPLICIT_TRANSACTIONS ON opens a transaction for, when none is open.
bool opensImplicitTransaction(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Select: return readsTable(*static_cast<const SelectStatement&>(s).select);
    case Stmt::Kind::Insert:
    case Stmt::Kind::Update:
    case Stmt::Kind::Delete:
    case Stmt::Kind::CreateTable:
    case Stmt::Kind::DropTable:
    case Stmt::Kind::DropModule: return true;
    case Stmt::Kind::CreateModule: return !static_cast<const CreateModuleStatement&>(s).alter;
    case Stmt::Kind::Permission: return static_cast<const PermissionStatement&>(s).verb != u"DENY";
    case Stmt::Kind::Cursor: {
        const auto op = static_cast<const CursorStatement&>(s).op;
        return op == CursorStatement::Op::Open || op == CursorStatement::Op::Fetch;
    }
    case Stmt::Kind::Other:
        return dynamic_cast<const TruncateStatement*>(&s) || dynamic_cast<const CreateIndexStatement*>(&s)
               || dynamic_cast<const DropIndexStatement*>(&s) || dynamic_cast<const AlterTableStatement*>(&s);
    default: return false;
    }
}

} // namespace

QString EngineSession::transactionName(const TranStatement& s)
{
    if (!s.nameVariable)
        return s.name;
    const Variable* v = variable(s.name);
    if (!v)
        throw err::mustDeclare(s.line, s.name);
    if (!v->type.isText())
        throw err::unsupported(s.line, QStringLiteral("transaction names in %1 variables").arg(v->type.name));
    // The server takes the first 32 characters of the value; NULL names nothing.
    return v->value.isNull() ? QString() : v->value.toString().left(32);
}

void EngineSession::openImplicitTransaction(const Stmt& s)
{
    // Inside the transaction of a statement that runs others (a trigger's, INSERT ... EXEC's) the work is
    // that statement's.
    if (!opensImplicitTransaction(s) || (m_db.inTransaction() && !m_lookups))
        return;
    try {
        beginWork();
    } catch (const sqlite::Error& e) {
        rethrow(e, s.line);
    }
    m_savepoints = QStringList{QString()};
    m_tranCount = 1;
}

void EngineSession::rollbackAll()
{
    if (m_tranCount == 0)
        return;
    closeCursorsAtTransactionEnd();
    m_tranCount = 0;
    m_savepoints.clear();
    m_identities.clear();
    m_rowVersions.clear();
    m_identityCatalog.clear();
    m_bodies.clear(); // a procedure made or changed in the transaction may be gone
    if (m_db.inTransaction())
        keepingTableVariables([this] { undoWork(); }); // the counters kept for the commit go with it
    else
        setDeferredIdentities({});
}

void EngineSession::executeTran(const Stmt& s)
{
    try {
        const QString name = transactionName(static_cast<const TranStatement&>(s));
        switch (s.kind) {
        case Stmt::Kind::BeginTran:
            // Only the outermost BEGIN TRAN's name counts.
            if (m_tranCount == 0) {
                beginWork();
                m_savepoints = QStringList{name};
            }
            ++m_tranCount;
            break;
        case Stmt::Kind::SaveTran:
            if (m_tranCount == 0)
                throw SqlError(628, 16, s.line,
                               QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."),
                               false, 1);
            writeDeferredIdentities(); // a rollback to the point sets the counters back to here
            m_db.exec(QStringLiteral("SAVEPOINT ") + savepoint(m_savepoints.size()));
            m_savepoints << name;
            break;
        case Stmt::Kind::CommitTran:
            if (m_tranCount == 0)
                throw SqlError(3902, 16, s.line,
                               QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                               false, 1);
            if (m_tranCount == 1) {
                commitWork();
                m_savepoints.clear();
                closeCursorsAtTransactionEnd();
            }
            --m_tranCount;
            break;
        default:
            if (m_tranCount == 0)
                throw SqlError(3903, 16, s.line,
                               QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN "
                                              "TRANSACTION."),
                               false, 1);
            if (!name.isEmpty() && m_savepoints.first() != name) {
                // Back to the latest save point of that name (names are case sensitive); the count stays.
                qsizetype i = m_savepoints.size() - 1;
                while (i > 0 && m_savepoints[i] != name)
                    --i;
                if (i <= 0)
                    throw SqlError(6401, 16, s.line,
                                   QStringLiteral("Cannot roll back %1. No transaction or savepoint of that name was "
                                                  "found.")
                                       .arg(name),
                                   false, 1);
                keepingTableVariables([&] {
                    m_db.exec(QStringLiteral("ROLLBACK TO ") + savepoint(i));
                    restoreDroppedTemps();
                    setDeferredIdentities({}); // all moved since the point
                    keepHandedIdentities();
                });
                m_bodies.clear();
                m_savepoints.resize(i + 1);
                break;
            }
            rollbackAll();
            break;
        }
    } catch (const sqlite::Error& e) {
        rethrow(e, s.line);
    }
}

// ---- read committed ----------------------------------------------------------------------------

bool EngineSession::onlyRead()
{
    // Not inside a statement's own savepoint, a function or a cursor's query still stepping.
    if (m_tranCount == 0 || m_functionDepth != 0 || m_inStatement != 0 || !m_workSavepoint
        || m_isolation >= Isolation::RepeatableRead || !m_db.inTransaction())
        return false;
    sqlite3* db = m_db.handle();
    if (sqlite3_txn_state(db, nullptr) == SQLITE_TXN_WRITE)
        return false;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
        if (sqlite3_stmt_busy(st))
            return false;
    return true;
}

void EngineSession::readAfresh()
{
    if (!m_db.inTransaction() || sqlite3_txn_state(m_db.handle(), nullptr) != SQLITE_TXN_READ || !onlyRead())
        return; // nothing read since, or written
    try {
        m_db.exec(QStringLiteral("COMMIT")); // nothing written: gives up the snapshot only
        beginAgain();
    } catch (const sqlite::Error& e) {
        rethrow(e, m_line);
    }
}

void EngineSession::beginAgain()
{
    ++m_transactions; // a transaction that only read has no commit hook
    m_db.exec(QStringLiteral("SAVEPOINT \"tavro_work\"")); // begins the transaction, as beginWork's
    for (qsizetype i = 1; i < m_savepoints.size(); ++i)
        m_db.exec(QStringLiteral("SAVEPOINT ") + savepoint(i));
}

namespace {

// The tables a statement reads under a locking hint (or all it reads).
class LockedReads : public TreeWalk {
public:
    explicit LockedReads(bool all) : m_all(all) {}
    std::vector<const MultiName*> names;

protected:
    void named(const TableRef& r) override
    {
        if ((m_all || r.lockingHint) && !r.function)
            names.push_back(&r.name);
    }

private:
    bool m_all;
};

} // namespace

void EngineSession::lockReads(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Block:
    case Stmt::Kind::BeginTran:
    case Stmt::Kind::CommitTran:
    case Stmt::Kind::RollbackTran:
    case Stmt::Kind::SaveTran:
    case Stmt::Kind::CreateModule: return;
    default: break;
    }
    LockedReads reads(m_isolation >= Isolation::RepeatableRead);
    reads.statement(s);
    for (const MultiName* name : reads.names) {
        const QString object = name->last();
        if (object.startsWith(u'#') || object.startsWith(u'@'))
            continue;
        const QString database = name->part(2);
        Catalog* c = m_current;
        if (!database.isEmpty()) {
            const std::optional<Catalog*> found = findCatalog(database);
            if (!found || !*found)
                continue; // refused where it is read
            c = *found;
        }
        try {
            lockDatabase(*c);
        } catch (const sqlite::Error& e) {
            rethrow(e, s.line);
        }
    }
}

void EngineSession::setIsolation(const SetOptionStatement& s)
{
    if (m_parseOnlyMode || m_noExec)
        return;
    if (s.value == u"REPEATABLE READ")
        m_isolation = Isolation::RepeatableRead;
    else if (s.value == u"SERIALIZABLE")
        m_isolation = Isolation::Serializable;
    else if (s.value == u"READ UNCOMMITTED")
        m_isolation = Isolation::ReadUncommitted;
    else
        m_isolation = Isolation::ReadCommitted;
}

void EngineSession::setDeadlockPriority(const SetOptionStatement& s)
{
    if (m_parseOnlyMode || m_noExec)
        return;
    // LOW or NORMAL, or a character variable holding one of them.
    QString value = s.value;
    if (value.startsWith(u'@')) {
        const Variable* v = variable(value);
        if (!v)
            throw err::mustDeclare(s.line, value);
        value = v->type.isText() ? v->value.toString() : QString();
    }
    value = value.trimmed();
    if (compareText(value, u"LOW") == 0)
        m_waits.setPriority(-5);
    else if (compareText(value, u"NORMAL") == 0)
        m_waits.setPriority(0);
    else
        throw err::unsupported(s.line, QStringLiteral("SET DEADLOCK_PRIORITY %1").arg(s.value));
}

} // namespace dbserver
