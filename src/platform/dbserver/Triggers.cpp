// Triggers: AFTER (FOR) triggers fire once per INSERT, UPDATE or DELETE,
// also when it changes no row, with the rows before and after in `deleted`
// and `inserted`; an INSTEAD OF trigger runs in place of the statement.
// The statement and its triggers run in one transaction: a ROLLBACK in a
// trigger undoes the statement and the open transaction and ends the batch.

#include "platform/dbserver/Routines.h"

#include <sqlite3.h>

namespace dbserver {

namespace {

using TriggerRow = Catalog::Trigger;

// The bytes a row takes on a page: its header, fixed columns (bits eight to a byte) and null bitmap,
// then the offsets and values of the variable columns up to the last that is not NULL (text, ntext and
// image by a pointer of 16 bytes).
struct RowLayout {
    int fixed = 0;
    int most = 0; // with every variable column full
    std::vector<const ColumnRow*> variable;
};

RowLayout rowLayout(const std::vector<ColumnRow>& columns)
{
    RowLayout r;
    std::vector<SqlType> stored;
    for (const ColumnRow& c : columns) {
        if (!c.computed.isEmpty())
            continue;
        stored.push_back(c.type);
        if (variableLength(c.type))
            r.variable.push_back(&c);
    }
    r.fixed = fixedRowBytes(stored);
    r.most = r.fixed + (r.variable.empty() ? 0 : 2 + 2 * static_cast<int>(r.variable.size()));
    for (const ColumnRow* c : r.variable)
        r.most += comparesNot(c->type) ? 16 : c->type.name == u"sql_variant" ? 8016 : columnStorage(c->type).length;
    return r;
}

// The largest row of `rows` (a table of "cN" columns) as the page would hold it.
QString largestRowSql(const RowLayout& r, const QString& rows)
{
    QStringList last{QStringLiteral("0")}, bytes{QStringLiteral("0")};
    for (std::size_t i = 0; i < r.variable.size(); ++i) {
        const ColumnRow& c = *r.variable[i];
        const QString col = QStringLiteral("\"c%1\"").arg(c.colid);
        last << QStringLiteral("CASE WHEN %1 IS NULL THEN 0 ELSE %2 END").arg(col).arg(i + 1);
        bytes << (comparesNot(c.type)              ? QStringLiteral("CASE WHEN %1 IS NULL THEN 0 ELSE 16 END").arg(col)
                  : c.type.isUnicode()             ? QStringLiteral("ifnull(2 * length(%1), 0)").arg(col)
                  : c.type.name == u"sql_variant" ? QStringLiteral("ifnull(length(CAST(%1 AS BLOB)), 0)").arg(col)
                                                   : QStringLiteral("ifnull(length(%1), 0)").arg(col));
    }
    return QStringLiteral("SELECT max(%1 + CASE WHEN k = 0 THEN 0 ELSE 2 + 2 * k + b END) FROM "
                          "(SELECT max(%2) AS k, %3 AS b FROM %4)")
        .arg(r.fixed)
        .arg(last.join(QStringLiteral(", ")), bytes.join(QStringLiteral(" + ")), rows);
}

} // namespace

void EngineSession::bindAll(sqlite::Statement& st, const std::vector<QVariant>& params)
{
    // A statement made of a part of another reads some of its values only.
    const int count = std::min(static_cast<int>(params.size()), st.parameterCount());
    for (int i = 0; i < count; ++i)
        st.bind(i + 1, params[static_cast<std::size_t>(i)]);
}

bool EngineSession::prepareWrite(TableTarget& target, int action, int line)
{
    (void)line;
    if (!target.view)
        return false;
    // Inside a view's INSTEAD OF trigger, a write to the view goes to its base table.
    if (m_trigger && m_trigger->tableId == target.object.id && m_trigger->insteadOf)
        return false;
    const QVariant found = m_db.scalar(
        QStringLiteral("SELECT 1 FROM %1 WHERE parent_obj = ? AND xtype = 'TR' AND (status & ?) = ? AND (status & ?) <> 0")
            .arg(target.catalog->table(QStringLiteral("sysobjects"))),
        target.object.id, qint64(kTriggerInsteadOf), qint64(kTriggerInsteadOf), qint64(action));
    if (found.isNull())
        return false;
    // The view's columns, as the trigger's inserted and deleted show them.
    target.columns.clear();
    for (std::size_t i = 0; i < target.sourceColumns.size(); ++i) {
        ColumnRow c;
        c.name = target.sourceColumns[i].name;
        c.colid = static_cast<int>(i + 1);
        c.type = target.sourceColumns[i].type;
        target.columns.push_back(c);
    }
    return true;
}

int EngineSession::largestRow(const TableTarget& target)
{
    // Kept for a user table of a database while the catalogue's kept look-ups are the same.
    const std::optional<quint64> generation = target.object.id > 0 && target.catalog && target.catalog != m_tempCatalog
                                                  ? target.catalog->keptGeneration()
                                                  : std::nullopt;
    if (generation)
        for (const RowSize& r : m_rowSizes)
            if (r.catalog == target.catalog && r.generation == *generation && r.table == target.object.id
                && r.columns == target.columns.size())
                return r.most;
    const int most = rowLayout(target.columns).most;
    if (generation) {
        constexpr std::size_t kRowSizes = 8;
        if (m_rowSizes.size() >= kRowSizes)
            m_rowSizes.erase(m_rowSizes.begin());
        m_rowSizes.push_back({target.catalog, *generation, target.object.id, target.columns.size(), most});
    }
    return most;
}

bool EngineSession::plainWrite(const TableTarget& target, int action)
{
    if (target.object.id <= 0 || target.view || target.system)
        return false;
    for (const Catalog::Trigger& r : target.catalog->triggers(target.object.id))
        if (r.status & action)
            return false;
    if (!constraintsToCheck(target, action, nullptr).empty())
        return false;
    return action == kTriggerDelete || largestRow(target) <= kMaxRowSize;
}

std::shared_ptr<const EngineSession::TriggerTables> EngineSession::triggerTables(const TableTarget& target)
{
    const auto same = [&](const TriggerTables& t) {
        if (t.table != target.object.id || t.level != m_nestLevel || t.colids.size() != target.columns.size()
            || t.physical != target.physical)
            return false;
        for (std::size_t i = 0; i < t.colids.size(); ++i)
            if (t.colids[i] != target.columns[i].colid)
                return false;
        return true;
    };
    for (const std::shared_ptr<const TriggerTables>& t : m_triggerNames)
        if (same(*t))
            return t;
    auto t = std::make_shared<TriggerTables>();
    t->table = target.object.id;
    t->level = m_nestLevel;
    t->physical = target.physical;
    QStringList columns;
    for (const ColumnRow& c : target.columns) {
        t->colids.push_back(c.colid);
        t->refs.push_back(QStringLiteral("\"c%1\"").arg(c.colid));
        columns << t->refs.back();
    }
    t->list = columns.join(u',');
    // The columns' count and last colid are in the name: ALTER TABLE may change the columns.
    const QString base = QStringLiteral("temp.\"tr%1_%2_%3_%4_")
                             .arg(target.object.id)
                             .arg(m_nestLevel)
                             .arg(target.columns.size())
                             .arg(target.columns.empty() ? 0 : target.columns.back().colid);
    t->ins = base + QStringLiteral("i\"");
    t->del = base + QStringLiteral("d\"");
    const QString* tables[2] = {&t->ins, &t->del};
    for (int i = 0; i < 2; ++i) {
        t->create[i] = QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (\"rid\",%2)").arg(*tables[i], t->list);
        t->clear[i] = QStringLiteral("DELETE FROM %1").arg(*tables[i]);
    }
    constexpr std::size_t kTriggerTables = 16;
    if (m_triggerNames.size() >= kTriggerTables)
        m_triggerNames.erase(m_triggerNames.begin());
    m_triggerNames.push_back(t);
    return t;
}

qint64 EngineSession::changeWithTriggers(const Write& w, dbclient::BatchResult& out)
{
    const TableTarget& target = *w.target;
    if (target.object.id <= 0) // a function's own table
        return change(w.sql, *w.params, target, w.line, w.verb);

    // The triggers of the table for this action. Inside a trigger, the table's own
    // triggers do not fire again (no direct recursion), except that the statement of
    // an INSTEAD OF trigger fires the AFTER ones.
    std::vector<TriggerRow> after;
    std::optional<TriggerRow> insteadOf;
    for (const Catalog::Trigger& r : target.catalog->triggers(target.object.id)) {
        if (!(r.status & w.action))
            continue;
        if (r.status & kTriggerInsteadOf)
            insteadOf = r;
        else
            after.push_back(r);
    }
    if (m_trigger && m_trigger->tableId == target.object.id) {
        insteadOf.reset();
        if (!m_trigger->insteadOf)
            after.clear();
    }
    if (target.view && !insteadOf) // its own INSTEAD OF trigger writing to the view
        throw err::unsupported(w.line, QStringLiteral("changes through views"));
    if (!insteadOf)
        checkComputedIndexWrite(target, w.verb, w.line);
    // FOREIGN KEY and CHECK constraints are checked on the rows written, before AFTER triggers fire.
    std::vector<Catalog::Constraint> constraints =
        insteadOf ? std::vector<Catalog::Constraint>{}
                  : constraintsToCheck(target, w.action, w.action == kTriggerUpdate ? &w.updated : nullptr);
    // A DELETE of rows only other tables refer to, firing no trigger: checked first, with no copy of its rows.
    if (w.action == kTriggerDelete && after.empty() && !insteadOf && !target.view && w.checkOption.isEmpty()
        && !constraints.empty() && checkReferencedFirst(constraints, target, w.rowsSql, *w.params, w.line, w.verb,
                                                   w.ownFrom, w.ownWhere, w.ownAlias))
        constraints.clear();
    // Rows an INSERT left out for an index WITH IGNORE_DUP_KEY: the server says so once, goes on, and
    // @@ERROR is 3604 after the statement.
    // The message goes once the rows are written and checked, before any trigger fires.
    qint64 ignoredRows = 0;
    bool covered = false; // written inside the savepoint of its checks
    auto write = [&] {
        m_dupKeysIgnored = 0;
        const Keep<bool> inSavepoint(m_writeCovered, covered);
        const qint64 n = change(w.sql, *w.params, target, w.line, w.verb);
        ignoredRows = std::exchange(m_dupKeysIgnored, 0);
        return n;
    };
    auto sayIgnored = [&] {
        if (ignoredRows > 0)
            message(out, SqlError(3604, 16, w.line, QStringLiteral("Duplicate key was ignored."), false, 1));
    };
    // A table whose variable columns may make a row outgrow its page has the rows written measured.
    const bool measured = !insteadOf && !target.view && w.action != kTriggerDelete && largestRow(target) > kMaxRowSize;
    const RowLayout layout = measured ? rowLayout(target.columns) : RowLayout{};
    const bool mayOutgrow = measured;
    if (!insteadOf && after.empty() && constraints.empty() && w.checkOption.isEmpty() && !mayOutgrow) {
        const qint64 n = write();
        sayIgnored();
        if (ignoredRows > 0)
            m_statementError = 3604;
        return n;
    }

    if (m_nestLevel >= 32)
        throw nestingTooDeep(w.line);

    // inserted and deleted: tables of the connection, one pair per table and level.
    const std::shared_ptr<const TriggerTables> names = triggerTables(target);
    const QString& list = names->list;
    const QString& ins = names->ins;
    const QString& del = names->del;
    auto run = [&](const QString& sql, const std::vector<QVariant>& params) {
        sqlite::Statement& st = prepare(sql);
        bindAll(st, params);
        st.exec();
        return static_cast<qint64>(m_db.changes());
    };
    auto pseudo = [&](const QString& physical, const char* name) {
        TableTarget t;
        t.catalog = target.catalog;
        t.database = target.database;
        t.object.name = QString::fromLatin1(name);
        t.object.uid = target.object.uid; // its computed columns are the table's
        t.object.xtype = QStringLiteral("U");
        t.system = true; // read only
        t.physical = physical;
        t.columns = target.columns;
        t.sourceColumns.reserve(target.columns.size());
        for (std::size_t i = 0; i < target.columns.size(); ++i) {
            const ColumnRow& c = target.columns[i];
            t.sourceColumns.push_back({c.name, names->refs[i], c.type, c.colid, c.computed});
        }
        return t;
    };

    // The rows an INSERT or UPDATE writes are those the hook passes while it runs.
    std::optional<RowsOf> rows;
    if (!insteadOf && w.action != kTriggerDelete)
        rows.emplace(*this, target.physical, w.action == kTriggerInsert ? SQLITE_INSERT : SQLITE_UPDATE);
    // An INSERT that fires no trigger has its new rows checked where they are written, without a copy,
    // in the shape of the copy.
    const bool inPlace = !insteadOf && after.empty() && w.action == kTriggerInsert && w.checkOption.isEmpty()
                         && !mayOutgrow;
    const QString checked = inPlace ? rows->rowsSql(list, false) : ins;

    const bool implicit = m_tranCount == 0;
    try {
        if (implicit) {
            beginWork();
            m_tranCount = 1;
            m_savepoints = QStringList{QString()};
        }
        for (int t = 0; t < 2 && !inPlace; ++t) {
            run(names->create[t], {});
            run(names->clear[t], {});
        }
        // An INSERT has no rows before it.
        const QString capture =
            w.action == kTriggerInsert
                ? QString()
                : QStringLiteral("INSERT INTO %1 SELECT rowid,%2 FROM %3 WHERE rowid IN (%4)").arg(del, list, target.physical, w.rowsSql);
        qint64 n = 0;
        if (insteadOf) {
            // The rows the statement would write, and nothing written.
            if (target.view && w.action != kTriggerInsert) {
                n = run(QStringLiteral("INSERT INTO %1 ").arg(del) + w.viewRows, *w.params);
                if (w.action == kTriggerUpdate)
                    run(QStringLiteral("INSERT INTO %1 ").arg(ins) + w.viewRowsAfter, *w.params);
            } else if (w.action == kTriggerInsert) {
                n = change(w.sqlOn(ins, QStringLiteral("\"rid\"")), *w.params, target, w.line, w.verb);
            } else {
                n = run(capture, *w.params);
                if (w.action == kTriggerUpdate) {
                    run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(ins, del), {});
                    change(w.sqlOn(ins, QStringLiteral("\"rid\"")), *w.params, target, w.line, w.verb);
                }
            }
        } else {
            auto writeAll = [&] {
                if (w.action != kTriggerInsert)
                    run(capture, *w.params);
                if (rows) {
                    rows->reset();
                    n = rows->collect(write);
                } else {
                    n = write();
                }
                // An updated row keeps the rowid it had in deleted: old and new rows pair by it.
                if (w.action == kTriggerInsert && !inPlace)
                    run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(ins, rows->rowsSql(list, false)), {});
                else if (w.action == kTriggerUpdate)
                    run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2 ORDER BY 1").arg(ins, rows->rowsSql(list, true)), {});
                if (mayOutgrow) {
                    const qint64 size = m_db.scalar(largestRowSql(layout, ins)).toLongLong();
                    if (size > kMaxRowSize)
                        throw SqlError(511, 16, w.line,
                                       QStringLiteral("Cannot create a row of size %1 which is greater than the "
                                                      "allowable maximum of %2.")
                                           .arg(size)
                                           .arg(kMaxRowSize),
                                       false, 1);
                }
                if (!constraints.empty()) {
                    cascade(constraints, target, w.action, checked, del, w.line, out);
                    checkConstraints(constraints, target, w.action, checked, del, w.line, w.verb);
                }
                if (!w.checkOption.isEmpty()) {
                    sqlite::Statement& st = prepare(QStringLiteral("SELECT 1 FROM t_rows(%1) WHERE row_now NOT IN (%2) LIMIT 1")
                                                        .arg(QString::number(rows->level()), w.checkOption));
                    bindAll(st, *w.params);
                    const bool outside = st.step();
                    st.reset();
                    if (outside)
                        throw SqlError(550, 16, w.line,
                                       QStringLiteral("The attempted insert or update failed because the target view "
                                                      "either specifies WITH CHECK OPTION or spans a view that specifies "
                                                      "WITH CHECK OPTION and one or more rows resulting from the "
                                                      "operation did not qualify under the CHECK OPTION constraint."),
                                       false, 1);
                }
            };
            // A broken constraint takes back the statement only, not the transaction around it.
            if (constraints.empty() && w.checkOption.isEmpty() && !mayOutgrow) {
                writeAll();
            } else {
                covered = true;
                atomically(writeAll);
            }
            sayIgnored();
        }

        TriggerContext context;
        context.tableId = target.object.id;
        context.insteadOf = insteadOf.has_value();
        context.action = w.action;
        context.rowCount = n;
        context.inserted = pseudo(ins, "inserted");
        context.deleted = pseudo(del, "deleted");
        context.columns = target.columns;
        if (w.action == kTriggerInsert)
            for (const ColumnRow& c : target.columns)
                context.updated.insert(c.colid);
        else if (w.action == kTriggerUpdate)
            context.updated = w.updated;
        std::vector<TriggerRow> fire = insteadOf ? std::vector<TriggerRow>{*insteadOf} : after;
        for (const TriggerRow& r : fire) {
            fireTrigger(*target.catalog, r.id, r.name, context, out);
            if (m_tranCount == 0)
                throw EndOfBatch{}; // rolled back inside the trigger
        }
        if (implicit) {
            if (m_tranCount == 1) {
                commitWork();
                m_savepoints.clear();
            }
            --m_tranCount;
        }
        if (ignoredRows > 0)
            m_statementError = 3604;
        return n;
    } catch (...) {
        // A failed statement or trigger takes back the transaction begun for it.
        if (implicit && m_tranCount > 0) {
            m_tranCount = 0;
            m_savepoints.clear();
            try {
                undoWork();
            } catch (const sqlite::Error&) {
            }
        }
        try {
            throw;
        } catch (const sqlite::Error& e) {
            rethrow(e, w.line);
        }
    }
}

void EngineSession::fireTrigger(Catalog& c, qint64 id, const QString& name, const TriggerContext& context,
                                dbclient::BatchResult& out)
{
    if (m_nestLevel >= 32)
        throw nestingTooDeep(m_line);
    const std::shared_ptr<const Compiled> f = compiled(c, id, m_line);
    Keep<VariableTable> variables(m_variables, {});
    Keep<Catalog*> current(m_current, &c);
    Keep<QString> procedure(m_procedure, name);
    Keep<qint64> procId(m_procId, id);
    Keep<int> nest(m_nestLevel, m_nestLevel + 1);
    Keep<bool> returned(m_returned, false);
    Keep<Flow> flow(m_flow, Flow::Normal);
    Keep<bool> noCount(m_noCount, m_noCount); // SET options of a trigger end with it
    Keep<bool> implicitTransactions(m_implicitTransactions, m_implicitTransactions);
    Keep<bool> fmtOnly(m_fmtOnly, m_fmtOnly);
    Keep<std::optional<qint64>> scopeIdentity(m_scopeIdentity, std::nullopt);
    Keep<const TriggerContext*> trigger(m_trigger, &context);
    Keep<std::shared_ptr<const void>> firing(m_firing, f);
    Keep<bool> ansiNulls(m_ansiNulls, !(f->object.status & kModuleAnsiNullsOff)); // as it was created
    Keep<bool> inModule(m_inModule, true);
    const KeptSettings settings(*this);
    Keep<Chain> chain(m_chain, Chain{&c, f->object.uid}); // the owner's objects need no rights of the caller
    m_rowCount = context.rowCount;
    runStatements(f->module->body, out);
}

TExpr Translator::triggerFunction(const Expr& e)
{
    const EngineSession::TriggerContext* context = m_session.m_trigger;
    if (!context)
        throw err::syntaxNearKeyword(e.line, e.text);
    if (e.text == u"COLUMNS_UPDATED") {
        if (!e.args.empty())
            throw SqlError(174, 15, e.line, QStringLiteral("The columns_updated function requires 0 arguments."), true);
        QByteArray bits((static_cast<int>(context->columns.size()) + 7) / 8, '\0');
        for (int colid : context->updated)
            bits[(colid - 1) / 8] = static_cast<char>(bits[(colid - 1) / 8] | (1 << ((colid - 1) % 8)));
        return {param(bits), SqlType::of(QStringLiteral("varbinary"), static_cast<int>(bits.size()))};
    }
    if (e.args.size() != 1 || e.args[0]->kind != Expr::Kind::Column)
        throw err::syntaxNearKeyword(e.line, QStringLiteral("UPDATE"));
    const QString column = e.args[0]->name.last();
    for (const ColumnRow& c : context->columns)
        if (compareText(c.name, column) == 0)
            return {param(qint64(context->updated.count(c.colid) ? 1 : 0)), SqlType::of(QStringLiteral("bit"))};
    throw err::invalidColumn(e.line, column);
}

} // namespace dbserver
