// Identity values are never given back: a ROLLBACK, or a statement that fails,
// undoes the rows but not the counters. The values handed out in the open
// transaction are remembered and written back after the undo, while the write
// lock is still held (an outer savepoint keeps the transaction open), so no
// other session can take one of them in between.

#include "platform/dbserver/CrossCommit.h"
#include "platform/dbserver/Session.h"

namespace dbserver {

namespace {

const QString kWork = QStringLiteral("\"tavro_work\"");

} // namespace

void EngineSession::beginWork()
{
    attachNamed(); // SQLite attaches none inside the transaction
    beginWrite(); // takes over a statement's look-ups begun as a write
    // Begun by the savepoint itself where no transaction is open: a statement's own savepoint is then the
    // outermost, and SQLite drops its journal of pages at each release instead of keeping it to the end.
    m_db.scalar(QStringLiteral("SAVEPOINT ") + kWork); // kept prepared
    m_workSavepoint = true;
    m_cross->begin();
    // A statement's own transaction writes where the statement does; BEGIN TRAN locks nothing yet.
    if (m_written)
        lockDatabase(*m_written);
}

void EngineSession::commitWork()
{
    writeDeferredIdentities(); // with the rows they numbered, in the same commit
    const QString refused = m_cross->refusal([this](const QString& schema) {
        for (const auto& [name, attached] : m_attached)
            if (attached.catalog->schema() == schema)
                return attached.catalog->name();
        return schema;
    });
    if (!refused.isEmpty()) {
        // Rows can be set back across files, tables and indexes cannot: nothing of it is kept.
        rollbackAll();
        if (m_db.inTransaction())
            undoWork();
        throw err::unsupported(m_line, refused);
    }
    try {
        m_cross->commit(m_db, m_spid);
    } catch (...) {
        m_cross->end();
        throw;
    }
    m_cross->end();
    m_handedIdentities.clear();
    m_workSavepoint = false;
    if (m_tranCount > 0) { // the user's transaction: what it dropped stays dropped
        m_droppedTemps.clear();
        for (PooledTemp& p : m_tempPool)
            p.undoable = false;
    }
    if (m_waitShown)
        endWait(); // the next waiter's turn
}

void EngineSession::undoWork()
{
    struct Restore {
        EngineSession& session;
        ~Restore()
        {
            try {
                session.restoreDroppedTemps();
            } catch (const sqlite::Error&) {
                session.m_droppedTemps.clear(); // left in the temp schema, which ends with the connection
            }
        }
    } restore{*this};
    if (m_waitShown)
        endWait();
    const bool savepoint = std::exchange(m_workSavepoint, false);
    m_cross->end();
    setDeferredIdentities({}); // undone with the rows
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
        withTransaction([this] { keepHandedIdentities(); }, handedSchemas());
    }
    m_handedIdentities.clear();
}

QStringList EngineSession::handedSchemas() const
{
    QStringList schemas;
    for (const auto& [id, handed] : m_handedIdentities)
        if (handed.first && !schemas.contains(handed.first->schema()))
            schemas << handed.first->schema();
    return schemas;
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

void EngineSession::givenIdentity(qint64 tableId, qint64 value)
{
    auto it = m_identities.find(tableId);
    if (it == m_identities.end()) {
        Catalog* owner = m_identityCatalog.count(tableId) ? m_identityCatalog[tableId] : &catalog();
        const auto id = owner->identity(tableId);
        it = m_identities.emplace(tableId, id ? *id : Catalog::Identity{}).first;
    }
    Catalog::Identity& i = it->second;
    // The counter stands at the last value handed out; before the first, one step short of the seed.
    const qint64 last = i.current ? *i.current : i.seed - i.increment;
    if (i.increment >= 0 ? value > last : value < last)
        i.current = value;
    m_lastIdentity = value;
    m_scopeIdentity = value;
}

namespace {

// A timestamp value as the server shows it: binary(8), high byte first.
QByteArray rowVersionBytes(qint64 value)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[7 - i] = static_cast<char>((static_cast<quint64>(value) >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

// Timestamp values come from one counter a database, kept in its catalogue. Like identity values
// they are counted in the session during a statement and written back at its end, while the
// statement still holds the database's write lock.
QString EngineSession::rowVersionSql(Catalog& cat)
{
    QString name = cat.name();
    return QStringLiteral("t_rowver(%1, '%2')").arg(cat.dbid()).arg(name.replace(u'\'', QStringLiteral("''")));
}

QByteArray EngineSession::nextRowVersion(int dbid, const QString& database)
{
    auto it = m_rowVersions.find(dbid);
    if (it == m_rowVersions.end())
        it = m_rowVersions.emplace(dbid, std::make_pair(&catalog(database, m_line), std::nullopt)).first;
    auto& [owner, last] = it->second;
    last = (last ? *last : owner->rowVersion()) + 1;
    return rowVersionBytes(*last);
}

SqlError EngineSession::rowVersionTwice(const QString& table, const QString& column, int line)
{
    return SqlError(2738, 16, line,
                    QStringLiteral("A table can only have one timestamp column. Because table '%1' already has one, the "
                                   "column '%2' cannot be added.")
                        .arg(table, column),
                    false, 2);
}

QByteArray EngineSession::lastRowVersion()
{
    const auto it = m_rowVersions.find(catalog().dbid());
    return rowVersionBytes(it != m_rowVersions.end() && it->second.second ? *it->second.second : catalog().rowVersion());
}

void EngineSession::setIdentityInsert(const SetOptionStatement& s)
{
    const MultiName& n = s.table;
    // Named, not bound: lambdas below capture them.
    const std::pair<Catalog*, ObjectRow> target = alterableTable(n, s.line);
    Catalog* const cat = target.first;
    const ObjectRow& table = target.second;
    if (!cat->identity(table.id))
        throw SqlError(8106, 16, s.line,
                       QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.")
                           .arg(n.last()),
                       false, 1);
    const bool same = m_identityInsert && m_identityInsert->dbid == cat->dbid() && m_identityInsert->table == table.id;
    if (s.value != u"ON") {
        if (same)
            m_identityInsert.reset();
        return;
    }
    if (m_identityInsert && !same)
        throw SqlError(8107, 16, s.line,
                       QStringLiteral("IDENTITY_INSERT is already ON for table '%1'. Cannot perform SET operation for "
                                      "table '%2'.")
                           .arg(m_identityInsert->display, n.last()),
                       false, 1);
    m_identityInsert = IdentityInsert{cat->dbid(), table.id, cat->name() + u'.' + table.owner + u'.' + table.name};
}

void EngineSession::endConnection()
{
    m_tranCount = 0;
    m_savepoints.clear();
    close();
}

} // namespace dbserver
