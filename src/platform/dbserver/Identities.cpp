// Identity values are never given back: a ROLLBACK, or a statement that fails,
// undoes the rows but not the counters. The values handed out in the open
// transaction are remembered and written back after the undo, while the write
// lock is still held (an outer savepoint keeps the transaction open), so no
// other session can take one of them in between.

#include "platform/dbserver/Session.h"

namespace dbserver {

namespace {

const QString kWork = QStringLiteral("\"tavro_work\"");

} // namespace

void EngineSession::beginWork()
{
    beginWrite(); // takes over a statement's look-ups begun as a write
    m_db.exec(QStringLiteral("SAVEPOINT ") + kWork);
    m_workSavepoint = true;
}

void EngineSession::commitWork()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_handedIdentities.clear();
    m_workSavepoint = false;
}

void EngineSession::undoWork()
{
    const bool savepoint = std::exchange(m_workSavepoint, false);
    if (!m_db.inTransaction()) {
        m_handedIdentities.clear();
        return;
    }
    if (m_handedIdentities.empty()) {
        m_db.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    if (savepoint) {
        m_db.exec(QStringLiteral("ROLLBACK TO ") + kWork);
        keepHandedIdentities();
        m_db.exec(QStringLiteral("COMMIT"));
    } else {
        m_db.exec(QStringLiteral("ROLLBACK"));
        withTransaction([this] { keepHandedIdentities(); });
    }
    m_handedIdentities.clear();
}

void EngineSession::keepHandedIdentities()
{
    for (const auto& [id, handed] : m_handedIdentities) {
        const auto& [owner, value] = handed;
        if (!owner)
            continue;
        std::optional<Catalog::Identity> now = owner->identity(id);
        if (!now || !value.current)
            continue; // the table went with the rollback
        const bool behind = !now->current || (value.increment >= 0 ? *now->current < *value.current
                                                                    : *now->current > *value.current);
        if (!behind)
            continue;
        now->current = value.current;
        owner->setIdentity(id, *now);
    }
}

void EngineSession::endConnection()
{
    m_tranCount = 0;
    m_savepoints.clear();
    close();
}

} // namespace dbserver
