// Table variables are not part of the user's transaction: a ROLLBACK leaves
// their rows (and their identity counters) as they were. They live in the
// connection's temp schema, which SQLite rolls back with everything else, so
// their contents are read before the rollback and written back after it.

#include "platform/dbserver/Session.h"

namespace dbserver {

namespace {

// Wraps a name in double quotes and doubles any quote inside, so a column named a"b becomes "a""b"
// in the INSERT column list.
QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

} // namespace

// Copies out the rows and identity of each table variable before running `rollback`, then writes
// them back in one transaction. Each restored table is emptied first, so the saved copy replaces
// whatever the rollback left.
void EngineSession::keepingTableVariables(const std::function<void()>& rollback)
{
    struct Kept {
        std::size_t index;
        std::optional<Catalog::Identity> identity;
        QStringList columns;
        std::vector<std::vector<QVariant>> rows;
    };
    std::vector<Kept> kept;
    Catalog& temp = tempCatalog();
    for (std::size_t i = 0; i < m_temps.size(); ++i) {
        const TempObject& o = m_temps[i];
        // Only @-named objects that have a declaring statement and a temp catalog row are kept.
        if (!o.name.startsWith(u'@') || !o.declaredBy || !tempRow(o))
            continue;
        Kept k{i, temp.identity(o.id), {}, {}};
        sqlite::Statement st(m_db, QStringLiteral("SELECT rowid, * FROM ") + temp.userTable(o.id));
        for (int c = 0; c < st.columnCount(); ++c)
            k.columns << (c == 0 ? QStringLiteral("rowid") : quoted(st.columnName(c)));
        while (st.step()) {
            std::vector<QVariant>& row = k.rows.emplace_back();
            for (int c = 0; c < st.columnCount(); ++c)
                row.push_back(st.value(c));
        }
        kept.push_back(std::move(k));
    }
    rollback();
    if (kept.empty())
        return;
    for (auto& [sql, st] : m_statements)
        st->reset();
    withTransaction([&] {
        for (const Kept& k : kept) {
            TempObject& o = m_temps[k.index];
            // No catalog row after the rollback means the variable was declared inside the
            // rolled-back transaction.
            if (!tempRow(o)) {
                // Declared inside the transaction: made again, in the scope that declared it.
                const int scope = std::exchange(m_scope, o.scope);
                const std::size_t before = m_temps.size();
                try {
                    executeCreateTable(*o.declaredBy->table);
                } catch (...) {
                    m_scope = scope;
                    throw;
                }
                m_scope = scope;
                // executeCreateTable appends a new entry. Its id, stored and shape move into the
                // old entry and the new one is dropped, so k.index stays valid. If nothing was
                // appended, the variable is skipped.
                if (m_temps.size() == before)
                    continue;
                m_temps[k.index].id = m_temps.back().id;
                m_temps[k.index].stored = m_temps.back().stored;
                m_temps[k.index].shape = m_temps.back().shape;
                m_temps.pop_back();
            }
            const qint64 id = m_temps[k.index].id;
            const QString table = temp.userTable(id);
            m_db.exec(QStringLiteral("DELETE FROM ") + table);
            if (k.identity)
                temp.setIdentity(id, *k.identity);
            if (k.rows.empty())
                continue;
            QStringList marks;
            for (qsizetype c = 0; c < k.columns.size(); ++c)
                marks << QStringLiteral("?");
            sqlite::Statement insert(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(table, k.columns.join(u','), marks.join(u',')));
            for (const std::vector<QVariant>& row : k.rows) {
                for (std::size_t c = 0; c < row.size(); ++c)
                    insert.bind(static_cast<int>(c) + 1, row[c]);
                insert.exec();
            }
        }
    });
}

// Begins a transaction only when none is open and locks each schema in `writes` before running f.
// It commits or rolls back only the transaction it began, and rethrows any exception, so a nested
// call leaves the outer transaction to its caller.
void EngineSession::withTransaction(const std::function<void()>& f, const QStringList& writes)
{
    const bool own = !m_db.inTransaction();
    if (own)
        m_db.exec(QStringLiteral("BEGIN"));
    try {
        for (const QString& schema : writes)
            lockSchema(schema);
        f();
        if (own)
            m_db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own && m_db.inTransaction())
            m_db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace dbserver
