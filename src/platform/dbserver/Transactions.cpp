// Transactions counted as the server counts them: BEGIN TRAN adds one, COMMIT
// takes one off and commits at zero, ROLLBACK undoes everything (or back to a
// SAVE TRAN point). The one SQLite transaction of the session holds the work;
// save points are SQLite savepoints named by their place in the list.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Control.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Session.h"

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
    m_tranCount = 0;
    m_savepoints.clear();
    m_identities.clear();
    m_rowVersions.clear();
    m_identityCatalog.clear();
    m_bodies.clear(); // a procedure made or changed in the transaction may be gone
    if (m_db.inTransaction())
        keepingTableVariables([this] { undoWork(); });
}

void EngineSession::executeTran(const Stmt& s)
{
    try {
        const QString name = static_cast<const TranStatement&>(s).name;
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

} // namespace dbserver
