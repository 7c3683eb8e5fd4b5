// ALTER TABLE: ADD columns and constraints, DROP CONSTRAINT and COLUMN, ALTER
// COLUMN, and NOCHECK / CHECK CONSTRAINT. Column changes rebuild the table's
// SQLite table (same name, rowids and indexes); the catalogue keeps the
// object id, so that triggers, rights, identity counters and views stay.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Routines.h"

#include <QRegularExpression>

namespace dbserver {

void EngineSession::rebuildTable(Catalog& cat, const ObjectRow& table, Translator& t,
                                 const std::function<QString(const ColumnRow&)>& value, int line)
{
    const std::vector<ColumnRow> after = cat.columns(table.id);
    const QString schema = u'"' + QString(cat.schema()).replace(u'"', QStringLiteral("\"\"")) + u'"';
    // The table's indexes, made again on the new table; a key kept as the rowid has none.
    const int rowidKey = cat.rowidKey(table.id);
    QStringList keyIndexes;
    if (rowidKey != 0)
        for (const Catalog::Index& ix : cat.indexes(table.id))
            if (ix.status & kIndexPrimaryKey)
                keyIndexes << cat.indexName(table.id, ix.indid);
    QStringList indexes;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE type = 'index' AND "
                                                  "tbl_name = ? AND sql IS NOT NULL")
                                       .arg(schema));
        st.bind(1, QStringLiteral("u%1").arg(table.id));
        while (st.step())
            if (!keyIndexes.contains(st.text(0)))
                indexes << st.text(1);
    }
    QStringList decls, names, values;
    for (const ColumnRow& c : after) {
        decls << physicalColumn(c.colid, c.type, c.nullable, c.colid == rowidKey);
        names << QStringLiteral("\"c%1\"").arg(c.colid);
        values << value(c);
    }
    checkAccesses(t); // what a new column's default names
    const QString fresh = QStringLiteral("%1.\"u%2_new\"").arg(schema).arg(table.id);
    m_db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(fresh, decls.join(u',')));
    try {
        sqlite::Statement& st = prepare(QStringLiteral("INSERT INTO %1(rowid,%2) SELECT rowid,%3 FROM %4")
                                            .arg(fresh, names.join(u','), values.join(u','), cat.userTable(table.id)));
        bindAll(st, t.params());
        st.exec();
    } catch (const sqlite::Error& e) {
        if (e.isConstraint() && e.message().contains(QLatin1String("NOT NULL"))) {
            static const QRegularExpression col(QStringLiteral("\\.c(\\d+)"));
            const int colid = col.match(e.message()).captured(1).toInt();
            QString name;
            for (const ColumnRow& c : after)
                if (c.colid == colid)
                    name = c.name;
            throw SqlError(515, 16, line,
                           QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.%3.%4'; column does "
                                          "not allow nulls. UPDATE fails.")
                               .arg(name, cat.name(), cat.userByUid(table.uid)->name, table.name),
                           false, 2);
        }
        rethrow(e, line);
    }
    m_db.exec(QStringLiteral("DROP TABLE %1").arg(cat.userTable(table.id)));
    m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO \"u%2\"").arg(fresh).arg(table.id));
    for (const QString& sql : indexes) {
        // CREATE [UNIQUE] INDEX name ON table(...): made in the table's own schema.
        QString s = sql;
        const int at = s.indexOf(QLatin1String("INDEX "), 0, Qt::CaseInsensitive) + 6;
        s.insert(at, schema + u'.');
        m_db.exec(s);
    }
}

void EngineSession::executeAlterTable(const AlterTableStatement& s, dbclient::BatchResult& out)
{
    const MultiName& n = s.table;
    const NamedObject named = namedObject(n, s.line);
    Catalog& cat = *named.cat;
    const std::optional<ObjectRow>& found = named.obj;
    const bool temp = named.temp;
    if (!found || found->xtype != u"U")
        throw SqlError(4902, 16, s.line,
                       QStringLiteral("Cannot alter table '%1' because this table does not exist in database '%2'.")
                           .arg(n.display(), cat.name()),
                       false, 1);
    const ObjectRow table = *found;
    if (!temp && table.uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(3704, 16, s.line,
                       QStringLiteral("User does not have permission to perform this operation on table '%1'.")
                           .arg(table.name),
                       false, 1);
    using Action = AlterTableStatement::Action;
    atomically([&] {
        switch (s.action) {
        case Action::CheckConstraints:
        case Action::NoCheckConstraints: setConstraintsEnabled(cat, table, s); break;
        case Action::DropConstraint: dropConstraints(cat, table, s, out); break;
        case Action::Add: addToTable(cat, table, s, temp, out); break;
        case Action::DropColumn:
        case Action::AlterColumn: changeColumn(cat, table, s, out); break;
        }
    });
}

void EngineSession::setConstraintsEnabled(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s)
{
    const bool enable = s.action == AlterTableStatement::Action::CheckConstraints;
    std::vector<Catalog::Constraint> chosen;
    for (const Catalog::Constraint& c : cat.constraints(table.id))
        if (c.tableId == table.id && (s.all || std::any_of(s.names.begin(), s.names.end(), [&](const QString& x) {
                                          return compareText(x, c.name) == 0;
                                      })))
            chosen.push_back(c);
    for (const QString& name : s.names)
        if (std::none_of(chosen.begin(), chosen.end(), [&](const Catalog::Constraint& c) { return compareText(name, c.name) == 0; }))
            throw SqlError(4917, 16, s.line, QStringLiteral("Constraint '%1' does not exist.").arg(name), false, 1);
    for (const Catalog::Constraint& c : chosen) {
        if (enable && s.withCheck == 1) {
            bool bad = false;
            QString table2, column;
            if (c.kind == u"C") {
                bad = violatesCheck(cat, c, table.id, cat.userTable(table.id), s.line);
                table2 = table.name;
                if (!c.colids.empty())
                    for (const ColumnRow& col : cat.columns(table.id))
                        if (col.colid == c.colids.front())
                            column = col.name;
            } else {
                bad = violatesReference(cat, c, cat.userTable(table.id), true);
                const auto parent = cat.objectById(c.refTableId);
                table2 = parent ? parent->name : QString();
                if (c.refColids.size() == 1)
                    for (const ColumnRow& col : cat.columns(c.refTableId))
                        if (col.colid == c.refColids.front())
                            column = col.name;
            }
            if (bad)
                throw conflict("ALTER TABLE", c, cat.name(), table2, column, s.line);
        }
        m_db.scalar(QStringLiteral("UPDATE %1 SET status = CASE WHEN ? THEN status & ~? ELSE status | ? END WHERE id = ?")
                        .arg(cat.table(QStringLiteral("sysobjects"))),
                    qint64(enable ? 1 : 0), qint64(kConstraintDisabled), qint64(kConstraintDisabled), c.id);
    }
}

void EngineSession::dropConstraints(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s,
                                    dbclient::BatchResult& out)
{
    for (const QString& name : s.names) {
        std::optional<ObjectRow> c = cat.findObject(cat.userByUid(table.uid)->name, name, table.uid);
        static const QStringList kinds = {QStringLiteral("PK"), QStringLiteral("UQ"), QStringLiteral("F"),
                                          QStringLiteral("C"), QStringLiteral("D")};
        if (!c || c->parent != table.id || !kinds.contains(c->xtype)) {
            message(out, SqlError(3728, 16, s.line, QStringLiteral("'%1' is not a constraint.").arg(name), false, 1));
            throw SqlError(3727, 16, s.line, QStringLiteral("Could not drop constraint. See previous errors."), false, 1);
        }
        if (c->xtype == u"PK" || c->xtype == u"UQ") {
            // A key a foreign key references stays.
            std::vector<int> keyCols;
            for (const Catalog::Key& k : cat.keys(table.id))
                if (k.id == c->id)
                    keyCols = k.colids;
            std::sort(keyCols.begin(), keyCols.end());
            for (const Catalog::Constraint& f : cat.constraints(table.id)) {
                std::vector<int> ref = f.refColids;
                std::sort(ref.begin(), ref.end());
                if (f.kind == u"F" && f.refTableId == table.id && ref == keyCols) {
                    const auto child = cat.objectById(f.tableId);
                    message(out, SqlError(3725, 16, s.line,
                                          QStringLiteral("The constraint '%1' is being referenced by table '%2', foreign "
                                                         "key constraint '%3'.")
                                              .arg(c->name, child ? child->name : QString(), f.name),
                                          false, 1));
                    throw SqlError(3727, 16, s.line, QStringLiteral("Could not drop constraint. See previous errors."),
                                   false, 1);
                }
            }
            for (const Catalog::Index& ix : cat.indexes(table.id))
                if (ix.keyId == c->id) {
                    m_db.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2")
                                  .arg(u'"' + QString(cat.schema()).replace(u'"', QStringLiteral("\"\"")) + u'"',
                                       cat.indexName(table.id, ix.indid)));
                    cat.removeIndex(table.id, ix.indid);
                    if (ix.indid == 1)
                        rekeyIndexes(*this, cat, table.id);
                }
        }
        if (c->xtype == u"D")
            m_db.scalar(QStringLiteral("UPDATE %1 SET cdefault = 0 WHERE id = ? AND cdefault = ?")
                            .arg(cat.table(QStringLiteral("syscolumns"))),
                        table.id, c->id);
        cat.dropObject(c->id);
        if (c->xtype == u"PK" && cat.rowidAlias(table.id) != 0)
            cat.relayTable(table.id); // the key was the rowid
    }
}

void EngineSession::addToTable(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s, bool temp,
                               dbclient::BatchResult& out)
{
    // New constraints check the rows there are unless WITH NOCHECK says otherwise.
    const bool checkRows = s.withCheck != 0;
    if (!s.columns.empty()) {
        const std::vector<ColumnRow> before = cat.columns(table.id);
        int colid = 0;
        for (const ColumnRow& c : before)
            colid = std::max(colid, c.colid);
        const bool hasRows = !m_db.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(cat.userTable(table.id))).isNull();
        std::vector<TableConstraint> columnKeys;
        QString numbering; // the new identity column's values for the rows there are
        for (const ColumnDef& d : s.columns) {
            for (const ColumnRow& c : cat.columns(table.id))
                if (compareText(c.name, d.name) == 0)
                    throw SqlError(2705, 16, d.line,
                                   QStringLiteral("Column names in each table must be unique. Column name '%1' in table "
                                                  "'%2' is specified more than once.")
                                       .arg(d.name, table.name),
                                   false, 4);
            const SqlType type = d.computed ? computedType(table.name, before, d) : resolveType(d.type);
            const bool rowVersion = type.name == u"timestamp";
            if (rowVersion)
                for (const ColumnRow& c : cat.columns(table.id))
                    if (c.type.name == u"timestamp")
                        throw rowVersionTwice(table.name, d.name, d.line);
            const bool nullable =
                d.computed
                || (d.nullability == -1 ? !(d.identity || d.primaryKey) && nullableByDefault(cat, type) : d.nullability == 1);
            if (!nullable && !d.defaultValue && !d.identity && !rowVersion)
                throw SqlError(4901, 16, d.line,
                               QStringLiteral("ALTER TABLE only allows columns to be added that can contain nulls or "
                                              "have a DEFAULT definition specified. Column '%1' cannot be added to table "
                                              "'%2' because it does not allow nulls and does not specify a DEFAULT "
                                              "definition.")
                                   .arg(d.name, table.name),
                               false, 1);
            if (d.identity) {
                if (cat.identity(table.id))
                    throw SqlError(2744, 16, d.line,
                                   QStringLiteral("Multiple identity columns specified for table '%1'. Only one "
                                                  "identity column per table is allowed.")
                                       .arg(table.name),
                                   false, 1);
                Catalog::Identity identity{d.seed, d.increment, std::nullopt};
                if (hasRows) {
                    // The rows are numbered from the seed; the counter stands at the last value given.
                    const qint64 rows =
                        m_db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(cat.userTable(table.id))).toLongLong();
                    const QString kind = identityType(type);
                    qint64 steps = 0, last = 0;
                    if (__builtin_mul_overflow(rows - 1, d.increment, &steps)
                        || __builtin_add_overflow(d.seed, steps, &last) || !identityFits(d.seed, kind)
                        || !identityFits(last, kind))
                        throw identityOverflow(kind, d.line);
                    identity.current = last;
                    QStringList order;
                    for (const Catalog::Index& ix : cat.indexes(table.id))
                        if (ix.status & kIndexClustered)
                            for (std::size_t k = 0; k < ix.colids.size(); ++k)
                                order << QStringLiteral("\"c%1\"%2").arg(ix.colids[k]).arg(
                                    k < ix.descending.size() && ix.descending[k] ? QStringLiteral(" DESC") : QString());
                    order << QStringLiteral("rowid");
                    numbering = QStringLiteral("%1 + (ROW_NUMBER() OVER (ORDER BY %2) - 1) * %3")
                                    .arg(d.seed)
                                    .arg(order.join(u','))
                                    .arg(d.increment);
                }
                cat.setIdentity(table.id, identity);
            }
            ++colid;
            cat.insertTableColumn(table.id, d.name, colid, type, nullable, d.identity, 0,
                                  d.computed ? u'(' + d.computedText + u')' : QString());
            if (d.defaultValue) {
                TableConstraint def;
                def.type = TableConstraint::Type::Default;
                def.name = d.defaultName;
                def.columns << d.name;
                def.line = d.line;
                def.text = d.defaultText;
                def.expr = Parser::parseExpression(d.defaultText);
                std::vector<TableConstraint> one;
                one.push_back(std::move(def));
                addConstraints(cat, table, one, false, temp, true, &out);
            }
            if (d.primaryKey || d.unique) {
                TableConstraint k;
                k.primaryKey = d.primaryKey;
                k.name = d.constraintName;
                k.columns << d.name;
                k.line = d.line;
                columnKeys.push_back(std::move(k));
            }
        }
        // The new columns: NULL, or the default where the column takes no NULL.
        Translator t(*this);
        rebuildTable(cat, table, t,
                     [&](const ColumnRow& c) -> QString {
                         for (const ColumnRow& b : before)
                             if (b.colid == c.colid)
                                 return QStringLiteral("\"c%1\"").arg(c.colid);
                         if (c.type.name == u"timestamp")
                             return rowVersionSql(cat); // a value for each row there is
                         if (c.identity)
                             return numbering.isEmpty() ? QStringLiteral("NULL") : numbering;
                         if (c.nullable || c.defaultId == 0)
                             return QStringLiteral("NULL");
                         const ExprPtr e = storedValue(cat.text(c.defaultId));
                         return e ? t.converted(t.storedExpr(*e, nullptr, cat, table.uid), c.type, true, s.line)
                                  : QStringLiteral("NULL");
                     },
                     s.line);
        addConstraints(cat, table, columnKeys, checkRows, temp, true, &out);
    }
    addConstraints(cat, table, s.constraints, checkRows, temp, true, &out);
}

void EngineSession::changeColumn(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s,
                                 dbclient::BatchResult& out)
{
    const bool drop = s.action == AlterTableStatement::Action::DropColumn;
    const QStringList names = drop ? s.names : QStringList{s.columns.front().name};
    const std::vector<ColumnRow> before = cat.columns(table.id);
    std::set<int> changed;
    for (const QString& name : names) {
        const ColumnRow* col = nullptr;
        for (const ColumnRow& c : before)
            if (compareText(c.name, name) == 0)
                col = &c;
        if (!col)
            throw SqlError(4924, 16, s.line,
                           QStringLiteral("ALTER TABLE %1 failed because column '%2' does not exist in table '%3'.")
                               .arg(drop ? QStringLiteral("DROP COLUMN") : QStringLiteral("ALTER COLUMN"), name, table.name),
                           false, 1);
        // Keys, foreign keys, CHECK constraints, defaults and indexes on the column keep it as it is.
        QStringList dependents;
        if (drop && col->defaultId != 0)
            if (const auto d = cat.objectById(col->defaultId); d && d->xtype == u"D" && d->parent != 0)
                dependents << d->name;
        for (const Catalog::Key& k : cat.keys(table.id))
            if (std::find(k.colids.begin(), k.colids.end(), col->colid) != k.colids.end())
                dependents << k.name;
        for (const Catalog::Constraint& c : cat.constraints(table.id)) {
            const bool uses = (c.tableId == table.id
                               && (std::find(c.colids.begin(), c.colids.end(), col->colid) != c.colids.end()
                                   || (c.kind == u"C" && c.colids.empty() && c.text.contains(name, Qt::CaseInsensitive))))
                              || (c.refTableId == table.id
                                  && std::find(c.refColids.begin(), c.refColids.end(), col->colid) != c.refColids.end());
            if (uses)
                dependents << c.name;
        }
        // Indexes and statistics on it, by their own names (those of keys are the keys').
        QStringList indexes, statistics;
        for (const Catalog::Index& ix : cat.indexes(table.id))
            if (ix.keyId == 0 && std::find(ix.colids.begin(), ix.colids.end(), col->colid) != ix.colids.end())
                ((ix.status & kIndexStatistics) ? statistics : indexes) << ix.name;
        QStringList computed; // computed columns that use it
        for (const ColumnRow& c : before)
            if (!c.computed.isEmpty() && computedUses(c.computed).contains(col->name, Qt::CaseInsensitive))
                computed << c.name;
        if (!dependents.isEmpty() || !indexes.isEmpty() || !statistics.isEmpty() || !computed.isEmpty()) {
            auto dependent = [&](const char* kind, const QStringList& which) {
                for (const QString& d : which)
                    message(out, SqlError(5074, 16, s.line,
                                          QStringLiteral("The %1 '%2' is dependent on column '%3'.")
                                              .arg(QLatin1String(kind), d, col->name),
                                          false, 1));
            };
            dependent("object", dependents);
            dependent("index", indexes);
            dependent("statistics", statistics);
            dependent("column", computed);
            throw SqlError(4922, 16, s.line,
                           QStringLiteral("ALTER TABLE %1 %2 failed because one or more objects access this column.")
                               .arg(drop ? QStringLiteral("DROP COLUMN") : QStringLiteral("ALTER COLUMN"), col->name),
                           false, 1);
        }
        changed.insert(col->colid);
        if (drop && changed.size() == before.size())
            throw SqlError(4923, 16, s.line,
                           QStringLiteral("ALTER TABLE DROP COLUMN failed because '%1' is the only data column in table "
                                          "'%2'. A table must have at least one data column.")
                               .arg(col->name, table.name),
                           false, 1);
    }
    std::map<int, SqlType> oldTypes;
    for (const ColumnRow& c : before)
        oldTypes[c.colid] = c.type;
    if (drop) {
        for (int colid : changed) {
            if (const ColumnRow* c = &*std::find_if(before.begin(), before.end(), [&](const ColumnRow& r) { return r.colid == colid; });
                c->identity)
                cat.dropIdentity(table.id);
            m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND colid = ?").arg(cat.table(QStringLiteral("syscolumns"))),
                        table.id, qint64(colid));
            m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND number = ?").arg(cat.table(QStringLiteral("syscomments"))),
                        table.id, qint64(colid));
        }
    } else {
        const ColumnDef& d = s.columns.front();
        const int colid = *changed.begin();
        const ColumnRow& old = *std::find_if(before.begin(), before.end(), [&](const ColumnRow& r) { return r.colid == colid; });
        if (old.identity || !old.computed.isEmpty())
            throw SqlError(4928, 16, s.line,
                           QStringLiteral("Cannot alter column '%1' because it is '%2'.")
                               .arg(old.name, old.identity ? QStringLiteral("IDENTITY") : QStringLiteral("COMPUTED")),
                           false, 1);
        const SqlType type = resolveType(d.type);
        const bool nullable = d.nullability == -1 ? nullableByDefault(cat, type) : d.nullability == 1;
        const ColumnStorage st = columnStorage(type);
        const bool text = type.isText();
        m_db.scalar(QStringLiteral("UPDATE %1 SET xtype = ?, xusertype = ?, length = ?, xprec = ?, xscale = ?, status = ?, "
                                   "type = ?, usertype = ?, prec = ?, scale = ?, isnullable = ?, collationid = ?, "
                                   "collation = ? WHERE id = ? AND colid = ?")
                        .arg(cat.table(QStringLiteral("syscolumns"))),
                    qint64(st.xtype), qint64(st.xusertype), qint64(st.length), qint64(st.xprec), qint64(st.xscale),
                    qint64(nullable ? 8 : 0), qint64(st.xtype), qint64(st.xusertype),
                    qint64(type.kind() == ValueKind::Decimal ? type.precision
                           : type.length > 0                 ? type.length
                                                             : st.xprec),
                    type.kind() == ValueKind::String || type.kind() == ValueKind::Binary ? QVariant()
                                                                                         : QVariant(qint64(st.xscale)),
                    qint64(nullable ? 1 : 0), text ? QVariant(qint64(872468488)) : QVariant(),
                    text ? QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QVariant(), table.id, qint64(colid));
    }
    Translator t(*this);
    rebuildTable(cat, table, t,
                 [&](const ColumnRow& c) {
                     const QString ref = QStringLiteral("\"c%1\"").arg(c.colid);
                     if (!changed.count(c.colid))
                         return ref;
                     return t.converted(TExpr{ref, oldTypes[c.colid]}, c.type, true, s.line);
                 },
                 s.line);
}

} // namespace dbserver
