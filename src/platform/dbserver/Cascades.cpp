// FOREIGN KEY ... ON DELETE CASCADE / ON UPDATE CASCADE. A DELETE or UPDATE
// of the referenced table changes the referencing rows within the same
// statement, before its constraints are checked; each child table's change is
// a statement of its own for constraints, further cascades and AFTER triggers,
// so that the deepest table's triggers fire first and the first table's last.

#include "platform/dbserver/Routines.h"

#include <map>

namespace dbserver {

namespace {

SqlError cascadePaths(const QString& name, const QString& table, int line)
{
    return SqlError(1785, 16, line,
                    QStringLiteral("Introducing FOREIGN KEY constraint '%1' on table '%2' may cause cycles or multiple "
                                   "cascade paths. Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other "
                                   "FOREIGN KEY constraints.")
                        .arg(name, table),
                    false, 1);
}

} // namespace

void EngineSession::checkCascade(Catalog& cat, const ObjectRow& table, qint64 parentId, const TableConstraint& k,
                                 const QString& name)
{
    for (const Catalog::Trigger& tr : cat.triggers(table.id))
        if ((tr.status & kTriggerInsteadOf)
            && ((k.deleteCascade && (tr.status & kTriggerDelete)) || (k.updateCascade && (tr.status & kTriggerUpdate))))
            throw SqlError(1787, 16, k.line,
                           QStringLiteral("Cannot define foreign key constraint '%1' with cascaded DELETE or UPDATE on "
                                          "table '%2' because the table has an INSTEAD OF DELETE or UPDATE TRIGGER "
                                          "defined on it.")
                               .arg(name, table.name),
                           false, 1);
    for (const int bit : {kConstraintDeleteCascade, kConstraintUpdateCascade}) {
        if (!((bit == kConstraintDeleteCascade && k.deleteCascade) || (bit == kConstraintUpdateCascade && k.updateCascade)))
            continue;
        if (parentId == table.id)
            throw cascadePaths(name, table.name, k.line);
        // The cascades there are, parent to children.
        std::multimap<qint64, qint64> children;
        {
            sqlite::Statement st(m_db, QStringLiteral("SELECT r.rkeyid, r.fkeyid FROM %1 r JOIN %2 o ON o.id = r.constid "
                                                      "WHERE (o.status & ?) <> 0")
                                           .arg(cat.table(QStringLiteral("sysreferences")),
                                                cat.table(QStringLiteral("sysobjects"))));
            st.bind(1, qint64(bit));
            while (st.step())
                children.emplace(st.int64(0), st.int64(1));
        }
        auto below = [&](qint64 from) {
            std::set<qint64> seen;
            std::vector<qint64> todo{from};
            while (!todo.empty()) {
                const qint64 t = todo.back();
                todo.pop_back();
                auto [lo, hi] = children.equal_range(t);
                for (; lo != hi; ++lo)
                    if (seen.insert(lo->second).second)
                        todo.push_back(lo->second);
            }
            return seen;
        };
        // The table and what already cascades from it must be reached from no table that reaches the parent.
        std::set<qint64> reached = below(table.id);
        reached.insert(table.id);
        for (const auto& [from, to] : children) {
            (void)to;
            if (from != parentId && !below(from).count(parentId))
                continue;
            for (const qint64 t : below(from))
                if (reached.count(t))
                    throw cascadePaths(name, table.name, k.line);
        }
        if (reached.count(parentId))
            throw cascadePaths(name, table.name, k.line);
    }
}

void EngineSession::cascade(const std::vector<Catalog::Constraint>& list, const TableTarget& parent, int action,
                            const QString& ins, const QString& del, int line, dbclient::BatchResult& out)
{
    static const std::vector<QVariant> none;
    for (const Catalog::Constraint& c : list) {
        if (c.kind != u"F" || c.refTableId != parent.object.id
            || !(action == kTriggerDelete ? c.deleteCascade : action == kTriggerUpdate && c.updateCascade))
            continue;
        Catalog& cat = *parent.catalog;
        const std::optional<ObjectRow> childObject = cat.objectById(c.tableId);
        if (!childObject)
            continue;
        Translator t(*this);
        const TableTarget child =
            t.resolveTable(MultiName{{cat.name(), childObject->owner, childObject->name}, line}, line);
        QStringList match, changed, sets, values;
        for (std::size_t i = 0; i < c.colids.size(); ++i) {
            match << QStringLiteral("\"pd\".\"c%1\" = \"ch\".\"c%2\"").arg(c.refColids[i]).arg(c.colids[i]);
            changed << QStringLiteral("\"pi\".\"c%1\" IS NOT \"pd\".\"c%1\"").arg(c.refColids[i]);
            sets << QStringLiteral("\"c%1\" = \"q\".\"v%2\"").arg(c.colids[i]).arg(i + 1);
            values << QStringLiteral("\"pi\".\"c%1\" AS \"v%2\"").arg(c.refColids[i]).arg(i + 1);
        }
        if (action == kTriggerUpdate)
            for (const ColumnRow& col : child.columns)
                if (col.type.name == u"timestamp") // a row the cascade changes gets a new version
                    sets << QStringLiteral("\"c%1\" = %2").arg(col.colid).arg(rowVersionSql(cat));
        Write w;
        w.target = &child;
        w.line = line;
        w.params = &none;
        if (action == kTriggerDelete) {
            w.action = kTriggerDelete;
            w.verb = "DELETE";
            w.rowsSql = QStringLiteral("SELECT \"ch\".rowid FROM %1 AS \"ch\" WHERE EXISTS (SELECT 1 FROM %2 AS \"pd\" "
                                       "WHERE %3)")
                            .arg(child.physical, del, match.join(QStringLiteral(" AND ")));
            w.sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(child.physical, w.rowsSql);
        } else {
            // Old and new values of a parent row are paired by its row id.
            const QString rows = QStringLiteral("FROM %1 AS \"ch\" JOIN %2 AS \"pd\" ON %3 JOIN %4 AS \"pi\" ON "
                                                "\"pi\".\"rid\" = \"pd\".\"rid\" WHERE %5")
                                     .arg(child.physical, del, match.join(QStringLiteral(" AND ")), ins,
                                          changed.join(QStringLiteral(" OR ")));
            w.action = kTriggerUpdate;
            w.verb = "UPDATE";
            w.rowsSql = QStringLiteral("SELECT \"ch\".rowid ") + rows;
            w.sqlOn = [=](const QString& table, const QString& rowid) {
                return QStringLiteral("UPDATE %1 AS \"tgt\" SET %2 FROM (SELECT \"ch\".rowid AS \"rid\", %3 %4) AS \"q\" "
                                      "WHERE \"tgt\".%5 = \"q\".\"rid\"")
                    .arg(table, sets.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), rows, rowid);
            };
            w.sql = w.sqlOn(child.physical, QStringLiteral("rowid"));
            w.updated = std::set<int>(c.colids.begin(), c.colids.end());
        }
        // A table the cascade leaves as it is has no triggers fired.
        sqlite::Statement& any = prepare(QStringLiteral("SELECT 1 FROM (%1) LIMIT 1").arg(w.rowsSql));
        const bool affected = any.step();
        any.reset();
        if (affected)
            changeWithTriggers(w, out);
    }
}

} // namespace dbserver
