// Constraints and ALTER TABLE. PRIMARY KEY and UNIQUE constraints are unique
// SQLite indexes named after the constraint's id; FOREIGN KEY and CHECK
// constraints live in the catalogue (sysforeignkeys, sysconstraints and the
// CHECK's text in syscomments) and are checked after each INSERT, UPDATE and
// DELETE against the rows it wrote, before its triggers fire. A column change
// SQLite cannot make in place rebuilds the table under the same name, rowids
// and indexes, inside the statement's transaction.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/QueryRules.h"
#include "platform/dbserver/Routines.h"

#include <QRegularExpression>

namespace dbserver {

namespace {

QString hexId(qint64 id)
{
    // Formats the id as at least eight uppercase hex digits, padded with zeros: 255 gives
    // "000000FF". A wider id keeps all its digits, because the field width is only a minimum.
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

// The name the server gives a constraint that is given none: PK__Orders__1A2B3C4D, DF__Orders__Freig__...
QString systemName(const QString& prefix, const QString& table, const QString& column, qint64 id)
{
    // With no column the name is the prefix, the first eight characters of the table and the hex
    // id. For example, "PK", "Customers" and id 26 give "PK__Customer__0000001A".
    if (column.isEmpty())
        return QStringLiteral("%1__%2__%3").arg(prefix, table.left(8), hexId(id));
    // With a column: nine characters of the table, the column to fourteen in all.
    const QString t = table.left(9);
    // The table part has at most nine characters, so the column always gets at least five.
    // "Customers" with "Freight" gives "Customers__Freig"; "Orders" (six characters) leaves eight
    // for the column, giving "Freight" whole.
    return QStringLiteral("%1__%2__%3__%4").arg(prefix, t, column.left(14 - t.size()), hexId(id));
}

// Returns the first column whose name matches under compareText, or null when none does. The
// pointer points into cols, so it is valid only while that vector lives and is not resized.
const ColumnRow* columnNamed(const std::vector<ColumnRow>& cols, const QString& name)
{
    for (const ColumnRow& c : cols)
        if (compareText(c.name, name) == 0)
            return &c;
    return nullptr;
}

// The generic error thrown after a more specific error has been added to the batch as a message,
// or, for a default on an IDENTITY column, in place of that message.
SqlError constraintsFailed(int line)
{
    return SqlError(1750, 16, line, QStringLiteral("Could not create constraint. See previous errors."), false, 1);
}

} // namespace

// Returned rather than thrown, so addConstraints can either throw it directly or add it as a
// message and then throw constraintsFailed.
SqlError identityDefault(const QString& table, const QString& column, int line)
{
    return SqlError(1754, 16, line,
                    QStringLiteral("Defaults cannot be created on columns with an IDENTITY attribute. Table '%1', "
                                   "column '%2'.")
                        .arg(table, column),
                    false, 1);
}

// Linear search by colid that returns an empty string when no column has it. An empty column makes
// conflict() fall back to its TABLE wording with no column clause.
QString columnName(const std::vector<ColumnRow>& cols, int colid)
{
    for (const ColumnRow& c : cols)
        if (c.colid == colid)
            return c.name;
    return QString();
}

// Makes sure a default's text is stored wrapped in one outer pair of parentheses. "0" becomes
// "(0)", "(1)" stays "(1)", and "(1)+(2)" becomes "((1)+(2))" because its first parenthesis closes
// before the end.
QString storedDefault(const QString& text)
{
    // Kept as it is when its first parenthesis closes at its end; quoted names and strings hide theirs.
    const QString t = text.trimmed();
    // Text that does not open with a parenthesis is always wrapped.
    if (!t.startsWith(u'('))
        return u'(' + t + u')';
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        // Inside a quoted part only the closing character matters. A doubled quote such as 'it''s'
        // closes the quote and reopens it on the next character, so scanning stays in step.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"')
            quote = ch;
        else if (ch == u'[')
            quote = u']';
        else if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        // The first character is '(' so depth is 1 from the start; depth first reaches 0 exactly
        // where that parenthesis closes. Characters inside quotes skip this test through the
        // continue above.
        if (depth == 0)
            return i == t.size() - 1 ? t : u'(' + t + u')';
    }
    // Reached only when the opening parenthesis never closes (unbalanced text), which is then
    // wrapped as a whole.
    return u'(' + t + u')';
}

// The column names an expression uses, each once.
void usedColumns(const Expr& e, QStringList& out)
{
    // Only the last part of a multi-part name counts, so "t.a" and "a" are one column. Names are
    // compared with compareText and kept in order of first appearance.
    if (e.kind == Expr::Kind::Column) {
        bool seen = false;
        for (const QString& c : out)
            seen = seen || compareText(c, e.name.last()) == 0;
        if (!seen)
            out << e.name.last();
    }
    // Walks every argument recursively; null argument slots are skipped.
    for (const ExprPtr& a : e.args)
        if (a)
            usedColumns(*a, out);
}

// Translates the default with no scope, so any column reference fails. The column errors 207 and
// 107 become columnNotPermitted; any other error is rethrown unchanged. The translation result is
// discarded; only success matters.
void EngineSession::checkDefaultValue(const Expr& value, const QString& text, int line)
{
    refuseSubquery(value, line);
    Translator t(*this);
    try {
        t.expr(value, nullptr);
    } catch (const SqlError& e) {
        if (e.number() == 207 || e.number() == 107)
            throw columnNotPermitted(line, text);
        throw;
    }
}

// Builds error 547. A kind of "C" gives CHECK; otherwise referenced chooses REFERENCE (a parent
// row still in use) or FOREIGN KEY (a child row without a parent). An empty column switches the
// wording to TABLE and drops the column clause, e.g. "INSERT statement conflicted with COLUMN
// FOREIGN KEY constraint 'FK_x' ... table 'Customers', column 'Id'."
SqlError EngineSession::conflict(const char* verb, const Catalog::Constraint& c, const QString& database,
                                 const QString& table, const QString& column, int line, bool referenced)
{
    const char* kind = c.kind == u"C" ? "CHECK" : referenced ? "REFERENCE" : "FOREIGN KEY";
    return SqlError(547, 16, line,
                    QStringLiteral("%1 statement conflicted with %2 %3 constraint '%4'. The conflict occurred in "
                                   "database '%5', table '%6'%7.")
                        .arg(QLatin1String(verb), column.isEmpty() ? QStringLiteral("TABLE") : QStringLiteral("COLUMN"),
                             QLatin1String(kind), c.name, database, table,
                             column.isEmpty() ? QString() : QStringLiteral(", column '%1'").arg(column)),
                    false, 1);
}

// Returns the enabled constraints, plus column rules as kind "R", that the action can break. A
// null updated means every column counts (INSERT and DELETE); otherwise it holds the colids the
// UPDATE writes. Views, system tables and objects whose id is not positive give an empty list.
std::vector<Catalog::Constraint> EngineSession::constraintsToCheck(const TableTarget& target, int action,
                                                                   const std::set<int>* updated)
{
    std::vector<Catalog::Constraint> out;
    if (target.object.id <= 0 || target.view || target.system)
        return out;
    // True when no updated set was given, or when any of the listed colids is in it.
    auto touches = [&](const std::vector<int>& colids) {
        if (!updated)
            return true;
        for (int c : colids)
            if (updated->count(c))
                return true;
        return false;
    };
    // The list is a temporary that the loop owns, so moving its entries into out is allowed.
    for (Catalog::Constraint& c : target.catalog->constraints(target.object.id)) {
        if (!c.enabled)
            continue;
        const bool own = c.tableId == target.object.id;
        bool needed = false;
        // A CHECK is needed on INSERT and on any UPDATE of its own table, whichever columns are
        // written, and never on DELETE. A foreign key is checked on the child side for INSERT
        // always and for UPDATE only when its columns are written. On the parent side it is
        // checked for DELETE always and for UPDATE only when the referenced columns are written. A
        // self-referencing key can qualify both ways but is added once.
        if (c.kind == u"C")
            needed = action != kTriggerDelete && own;
        else
            needed = (own && action != kTriggerDelete && (action == kTriggerInsert || touches(c.colids)))
                     || (c.refTableId == target.object.id && action != kTriggerInsert
                         && (action == kTriggerDelete || touches(c.refColids)));
        if (needed)
            out.push_back(std::move(c));
    }
    // Rules bound to the columns written.
    if (action != kTriggerDelete)
        for (const ColumnRow& col : target.columns)
            if (col.ruleId != 0 && (!updated || updated->count(col.colid))) {
                Catalog::Constraint r;
                r.id = col.ruleId;
                r.kind = QStringLiteral("R");
                r.tableId = target.object.id;
                r.colids.push_back(col.colid);
                out.push_back(std::move(r));
            }
    return out;
}

// ins and del are SQL row sources holding the rows written and the rows removed. The first
// violation throws, so the order of list decides which error is reported. Rules and CHECKs test
// only ins.
void EngineSession::checkConstraints(const std::vector<Catalog::Constraint>& list, const TableTarget& target,
                                     int action, const QString& ins, const QString& del, int line, const char* verb)
{
    Catalog& cat = *target.catalog;
    const qint64 id = target.object.id;
    for (const Catalog::Constraint& c : list) {
        if (c.kind == u"R") {
            // Error 513 names the rule's single column, taken from colids.front().
            if (violatesRule(cat, c, id, ins, line))
                throw SqlError(513, 16, line,
                               QStringLiteral("A column insert or update conflicts with a rule imposed by a previous "
                                              "CREATE RULE statement. The statement was terminated. The conflict "
                                              "occurred in database '%1', table '%2', column '%3'.")
                                   .arg(cat.name(), target.object.name, columnName(cat.columns(id), c.colids.front())),
                               false, 1);
            continue;
        }
        if (c.kind == u"C") {
            if (!violatesCheck(cat, c, id, ins, line))
                continue;
            throw conflict(verb, c, cat.name(), target.object.name,
                           c.colids.empty() ? QString() : columnName(cat.columns(id), c.colids.front()), line);
        }
        // Child side: written rows must each find a parent. The error names the parent table and,
        // for a single-column key, the referenced column. An empty name is used if the parent
        // object is gone.
        if (c.tableId == id && action != kTriggerDelete && violatesReference(cat, c, ins, true)) {
            const auto parent = cat.objectById(c.refTableId);
            throw conflict(verb, c, cat.name(), parent ? parent->name : QString(),
                           c.refColids.size() == 1 ? columnName(cat.columns(c.refTableId), c.refColids.front()) : QString(),
                           line);
        }
        // Parent side: removed rows must leave no child behind. The error names the child table
        // with REFERENCE wording. For a self-referencing key both this test and the one above can
        // run on one UPDATE.
        if (c.refTableId == id && action != kTriggerInsert && violatesReference(cat, c, del, false)) {
            const auto child = cat.objectById(c.tableId);
            throw conflict(verb, c, cat.name(), child ? child->name : QString(),
                           c.colids.size() == 1 ? columnName(cat.columns(c.tableId), c.colids.front()) : QString(), line,
                           true);
        }
    }
}

// A check for a DELETE that runs before any row is removed. It returns false without checking
// anything unless every constraint in list is a non-cascading foreign key for which this table is
// only the parent. Otherwise it throws on the first key whose rows to be deleted still have a
// child row, and returns true. An empty list also returns true.
bool EngineSession::checkReferencedFirst(const std::vector<Catalog::Constraint>& list, const TableTarget& target,
                                         const QString& rowsSql, const std::vector<QVariant>& params, int line,
                                         const char* verb, const QString& own, const QString& ownWhere,
                                         const QString& ownAlias)
{
    const qint64 id = target.object.id;
    for (const Catalog::Constraint& c : list)
        if (c.kind != u"F" || c.refTableId != id || c.tableId == id || c.deleteCascade)
            return false;
    // A referred key is unique: a row deleted leaves no other with its key, so a row referring to it is
    // left without its parent.
    Catalog& cat = *target.catalog;
    // In the rowid form the rows are aliased "r"; with own given, ownAlias must be the name under
    // which own's columns can be reached.
    const QString row = own.isEmpty() ? QStringLiteral("r") : ownAlias;
    for (const Catalog::Constraint& c : list) {
        QStringList toChild;
        // Pairs colids with refColids by position; addForeignKey guarantees both lists have the
        // same length.
        for (std::size_t i = 0; i < c.colids.size(); ++i)
            toChild << QStringLiteral("ch.\"c%1\" = %2.\"c%3\"").arg(c.colids[i]).arg(row).arg(c.refColids[i]);
        const QString referred =
            QStringLiteral("EXISTS (SELECT 1 FROM %1 AS ch WHERE %2)")
                .arg(cat.userTable(c.tableId), toChild.join(QStringLiteral(" AND ")));
        // The rows come either from target.physical filtered by rowid IN rowsSql, or from the own
        // source with an optional ownWhere. params are bound the same way in all three forms.
        sqlite::Statement& st =
            prepare(own.isEmpty()
                        ? QStringLiteral("SELECT 1 FROM %1 AS r WHERE r.rowid IN (%2) AND %3 LIMIT 1")
                              .arg(target.physical, rowsSql, referred)
                        : ownWhere.isEmpty()
                        ? QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(own, referred)
                        : QStringLiteral("SELECT 1 FROM %1 WHERE (%2) AND %3 LIMIT 1").arg(own, ownWhere, referred));
        bindAll(st, params);
        bool found = false;
        // The statement is reset on both the success and the error path, so the prepared statement
        // can be reused. A SQLite error is rethrown carrying the statement's line.
        try {
            found = st.step();
            st.reset();
        } catch (const sqlite::Error& e) {
            st.reset();
            rethrow(e, line);
        }
        if (found) {
            const auto child = cat.objectById(c.tableId);
            throw conflict(verb, c, cat.name(), child ? child->name : QString(),
                           c.colids.size() == 1 ? columnName(cat.columns(c.tableId), c.colids.front()) : QString(), line,
                           true);
        }
    }
    return true;
}

// The stored CHECK text is parsed again on every call.
bool EngineSession::violatesCheck(Catalog& cat, const Catalog::Constraint& c, qint64 tableId, const QString& rows,
                                  int line)
{
    return violatesCondition(cat, *Parser::parseExpression(c.text), tableId, rows, line);
}

// Returns true when some row of rows makes the condition false. A NULL result is not caught,
// because NOT (NULL) selects nothing. Each column name is mapped to "ck"."c<colid>" on the row
// source, which must therefore use colid-named columns.
bool EngineSession::violatesCondition(Catalog& cat, const Expr& e, qint64 tableId, const QString& rows, int line)
{
    Translator t(*this);
    Scope scope;
    Source src;
    const auto obj = cat.objectById(tableId);
    src.object = obj ? obj->name : QString();
    src.sqlAlias = QStringLiteral("ck");
    src.physical = rows;
    bool computed = false;
    for (const ColumnRow& col : cat.columns(tableId)) {
        src.columns.push_back(
            {col.name, QStringLiteral("\"ck\".\"c%1\"").arg(col.colid), col.type, col.colid, col.computed});
        computed = computed || !col.computed.isEmpty();
    }
    // m_current points at cat while the condition is translated, and Keep restores the previous
    // value when the method returns or throws.
    Keep<Catalog*> current(m_current, &cat);
    // Stored expressions resolve under the table's owner, or dbo when the table object is missing.
    const int owner = obj ? obj->uid : kUidDbo;
    // Computed columns are translated into their expressions only when the table has any.
    if (computed)
        t.computedColumns(src, src.columns, cat, owner);
    scope.sources.push_back(src);
    const TExpr cond = t.storedExpr(e, &scope, cat, owner);
    checkAccesses(t);
    sqlite::Statement& st = prepare(QStringLiteral("SELECT 1 FROM %1 AS \"ck\" WHERE NOT (%2) LIMIT 1").arg(rows, cond.sql));
    bindAll(st, t.params());
    try {
        const bool found = st.step();
        st.reset();
        return found;
    } catch (const sqlite::Error& err) {
        st.reset();
        rethrow(err, line);
    }
}

// With child set, it finds a row of rows whose key has no NULL part and matches no parent row.
// Otherwise it finds a row of rows that some child still references while no row of the parent
// table holds its key, so a parent key that survives elsewhere (for example an UPDATE that keeps
// it) passes. Returns true on a violation.
bool EngineSession::violatesReference(Catalog& cat, const Catalog::Constraint& c, const QString& rows, bool child)
{
    // Each statement that writes rows checks them: the text is made once for what it is made of.
    struct ReferenceCheck {
        qint64 id = 0;
        bool child = false;
        QString rows, parent, table;
        std::vector<int> colids, refColids;
        QString sql;
    };
    // A per-thread list of the most recent SQL texts, matched on every input that shapes the text.
    // It is capped at kReferenceChecks; the oldest entry is dropped on insert, and a hit does not
    // move its entry.
    thread_local std::vector<ReferenceCheck> made;
    const QString parent = cat.userTable(c.refTableId);
    // The child table is only used on the parent side, so it is left empty for child checks to
    // keep cache keys equal.
    const QString table = child ? QString() : cat.userTable(c.tableId);
    for (const ReferenceCheck& k : made)
        if (k.id == c.id && k.child == child && k.colids == c.colids && k.refColids == c.refColids && k.rows == rows
            && k.parent == parent && k.table == table) {
            sqlite::Statement& st = prepare(k.sql);
            const bool found = st.step();
            st.reset();
            return found;
        }
    // One condition per column pair. With colids {3} and refColids {1} they are r."c3" IS NOT
    // NULL, p."c1" = r."c3", ch."c3" = r."c1" and p."c1" = r."c1".
    QStringList notNull, toParent, toChild, parentSame;
    for (std::size_t i = 0; i < c.colids.size(); ++i) {
        const QString fk = QStringLiteral("\"c%1\"").arg(c.colids[i]);
        const QString pk = QStringLiteral("\"c%1\"").arg(c.refColids[i]);
        notNull << QStringLiteral("r.") + fk + QStringLiteral(" IS NOT NULL");
        toParent << QStringLiteral("p.") + pk + QStringLiteral(" = r.") + fk;
        toChild << QStringLiteral("ch.") + fk + QStringLiteral(" = r.") + pk;
        parentSame << QStringLiteral("p.") + pk + QStringLiteral(" = r.") + pk;
    }
    QString sql;
    // A row without its parent: the join finds none (one cursor on the parent for all rows, where a
    // subquery opens one a row). A parent found has the row's key, no part of it NULL.
    if (child)
        sql = QStringLiteral("SELECT 1 FROM %1 AS r LEFT JOIN %2 AS p ON %3 WHERE %4 AND %5 LIMIT 1")
                  .arg(rows, parent, toParent.join(QStringLiteral(" AND ")), notNull.join(QStringLiteral(" AND ")),
                       c.refColids.empty() ? QStringLiteral("p.rowid IS NULL")
                                           : QStringLiteral("p.\"c%1\" IS NULL").arg(c.refColids.front()));
    else
        sql = QStringLiteral("SELECT 1 FROM %1 AS r WHERE EXISTS (SELECT 1 FROM %2 AS ch WHERE %3) AND NOT EXISTS "
                             "(SELECT 1 FROM %4 AS p WHERE %5) LIMIT 1")
                  .arg(rows, table, toChild.join(QStringLiteral(" AND ")), parent,
                       parentSame.join(QStringLiteral(" AND ")));
    constexpr std::size_t kReferenceChecks = 16;
    // Evicts the oldest entry so the list never exceeds sixteen texts.
    if (made.size() >= kReferenceChecks)
        made.erase(made.begin());
    made.push_back({c.id, child, rows, parent, table, c.colids, c.refColids, sql});
    sqlite::Statement& st = prepare(sql);
    const bool found = st.step();
    st.reset();
    return found;
}

// Runs the key's index SQL directly. SQLite errors propagate, and addConstraints turns a
// uniqueness failure into error 1505 and 1750.
void EngineSession::createKeyIndex(Catalog& cat, qint64 tableId, qint64 keyId, const std::vector<int>& colids)
{
    m_db.exec(keyIndexSql(cat, tableId, keyId, colids));
}

// Uses the index the catalogue already holds for keyId. When none exists, it describes a unique
// index over colids on the fly. computedKeys' map for these columns is passed to indexSql in both
// cases.
QString EngineSession::keyIndexSql(Catalog& cat, qint64 tableId, qint64 keyId, const std::vector<int>& colids)
{
    // The index the catalogue recorded for the key (see Catalog::addKey).
    const std::map<int, QString> computed = computedKeys(cat, tableId, colids);
    for (const Catalog::Index& ix : cat.indexes(tableId))
        if (ix.keyId == keyId)
            return cat.indexSql(tableId, ix, computed);
    Catalog::Index ix;
    ix.status = kIndexUnique;
    ix.keyId = keyId;
    ix.colids = colids;
    return cat.indexSql(tableId, ix, computed);
}

qint64 EngineSession::newConstraintObject(Catalog& cat, int owner, const QString& name, const QString& xtype,
                                          qint64 tableId, const QString& tableName, const QString& column, int line)
{
    // An explicit name already used by an object of the same owner is refused; an empty name is
    // never checked here.
    if (!name.isEmpty() && cat.findObject(cat.userByUid(owner)->name, name, owner))
        throw err::alreadyExists(line, name);
    // The object is inserted nameless first, because a system name needs the new id. The name is
    // set by the UPDATE below.
    const qint64 id = cat.insertObject(QString(), owner, xtype, tableId);
    // F maps to FK, C to CK and D to DF; PK and UQ are used as they are. For example, UQ on
    // "Orders" with id 0x1A2B3C4D becomes "UQ__Orders__1A2B3C4D".
    const QString prefix = xtype == u"F" ? QStringLiteral("FK") : xtype == u"C" ? QStringLiteral("CK") : xtype;
    m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ?").arg(cat.table(QStringLiteral("sysobjects"))),
                name.isEmpty() ? systemName(prefix == u"D" ? QStringLiteral("DF") : prefix, tableName, column, id) : name,
                id);
    return id;
}

// Adds the constraints in list order; the first failure throws and leaves the earlier ones already
// added. checkRows tests existing rows against new CHECKs and foreign keys. temp skips foreign
// keys. withKeys false ignores PRIMARY KEY and UNIQUE entirely. A null out means errors are thrown
// without being added as messages.
void EngineSession::addConstraints(Catalog& cat, const ObjectRow& table, const std::vector<TableConstraint>& list,
                                   bool checkRows, bool temp, bool withKeys, dbclient::BatchResult* out)
{
    const int owner = table.uid;
    for (const TableConstraint& k : list) {
        // Columns are read again for each constraint, because an earlier one (a rebuilt table, a
        // bound default) changes the catalogue.
        const std::vector<ColumnRow> cols = cat.columns(table.id);
        std::vector<int> colids;
        for (const QString& name : k.columns) {
            const ColumnRow* c = columnNamed(cols, name);
            // An unknown column gets the foreign-key wording for a foreign key and the general
            // wording for every other kind.
            if (!c) {
                if (k.type == TableConstraint::Type::ForeignKey)
                    throw SqlError(1769, 16, k.line,
                                   QStringLiteral("Foreign key '%1' references invalid column '%2' in referencing table "
                                                  "'%3'.")
                                       .arg(k.name, name, table.name),
                                   false, 1);
                throw SqlError(1911, 16, k.line,
                               QStringLiteral("Column name '%1' does not exist in the target table.").arg(name), false, 1);
            }
            colids.push_back(c->colid);
        }
        // Computed columns used by a foreign key, or by a key that will be created, are validated
        // by checkComputedKey.
        if (k.type == TableConstraint::Type::ForeignKey || (k.type == TableConstraint::Type::Key && withKeys))
            for (int colid : colids)
                for (const ColumnRow& c : cols)
                    if (c.colid == colid && !c.computed.isEmpty())
                        checkComputedKey(cat, cols, c, k, table.name, out);
        switch (k.type) {
        case TableConstraint::Type::Key: {
            if (!withKeys)
                break;
            const QString kind = k.primaryKey ? QStringLiteral("PK") : QStringLiteral("UQ");
            // A second primary key is refused against the keys already recorded for the table.
            for (const Catalog::Key& other : cat.keys(table.id))
                if (k.primaryKey && other.kind == u"PK")
                    throw SqlError(1779, 16, k.line,
                                   QStringLiteral("Table '%1' already has a primary key defined on it.").arg(table.name),
                                   false, 1);
            // text, ntext and image columns cannot be key columns.
            for (int c : colids)
                for (const ColumnRow& col : cols)
                    if (col.colid == c
                        && (col.type.name == u"text" || col.type.name == u"ntext" || col.type.name == u"image"))
                        throw SqlError(1919, 16, k.line,
                                       QStringLiteral("Column '%1' in table '%2' is of a type that is invalid for use "
                                                      "as a key column in an index.")
                                           .arg(col.name, table.name),
                                       false, 1);
            // A nullable column cannot be in a primary key unless it is computed; computed columns
            // are not refused here.
            if (k.primaryKey)
                for (int c : colids)
                    for (const ColumnRow& col : cols)
                        if (col.colid == c && col.nullable && col.computed.isEmpty())
                            throw SqlError(8111, 16, k.line,
                                           QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column in "
                                                          "table '%1'.")
                                               .arg(table.name),
                                           false, 1);
            // The name is read back because it may be a system-made one.
            const qint64 kid = newConstraintObject(cat, owner, k.name, kind, table.id, table.name, QString(), k.line);
            const QString name = cat.objectById(kid)->name;
            const int indid = cat.addKey(table.id, {kid, kind, name, colids}, k.clustered);
            try {
                // A single-column primary key on the table's rowidKey column rebuilds the table
                // instead of creating an index. Any other key gets a unique index. A duplicate in
                // existing rows surfaces as a SQLite constraint error; other SQLite errors are
                // rethrown.
                if (k.primaryKey && colids.size() == 1 && cat.rowidKey(table.id) == colids.front())
                    cat.relayTable(table.id); // the key becomes the rowid
                else
                    createKeyIndex(cat, table.id, kid, colids);
            } catch (const sqlite::Error& e) {
                if (!e.isConstraint())
                    throw;
                if (out)
                    message(*out, SqlError(1505, 16, k.line,
                                           QStringLiteral("CREATE UNIQUE INDEX terminated because a duplicate key was "
                                                          "found for object name '%1.%2' and index name '%3'.")
                                               .arg(cat.userByUid(owner)->name, table.name, name),
                                           false, 1));
                throw constraintsFailed(k.line);
            }
            // When addKey reports index id 1, the table's other indexes are rebuilt through
            // rekeyIndexes.
            if (indid == 1)
                rekeyIndexes(*this, cat, table.id);
            break;
        }
        case TableConstraint::Type::Default: {
            // Uses the constraint's first column; the loop above has already rejected any unknown
            // name in k.columns.
            const ColumnRow* c = columnNamed(cols, k.columns.value(0));
            if (c->identity) {
                const SqlError refused = identityDefault(table.name, c->name, k.line);
                if (!out)
                    throw refused;
                message(*out, refused);
                throw constraintsFailed(k.line);
            }
            // Only one default may be bound to a column; a second one gives 1781 and then 1750.
            if (c->defaultId != 0) {
                if (out)
                    message(*out, SqlError(1781, 16, k.line, QStringLiteral("Column already has a DEFAULT bound to it."),
                                           false, 1));
                throw constraintsFailed(k.line);
            }
            // The value is validated before any catalogue row is written, so a refused default
            // leaves nothing behind.
            checkDefaultValue(*k.expr, k.text, k.line);
            const qint64 did = newConstraintObject(cat, owner, k.name, QStringLiteral("D"), table.id, table.name, c->name,
                                                   k.line);
            // The text is stored in its parenthesised form, and the column's cdefault is pointed
            // at the new default object.
            cat.insertText(did, storedDefault(k.text));
            m_db.scalar(QStringLiteral("UPDATE %1 SET cdefault = ? WHERE id = ? AND colid = ?")
                            .arg(cat.table(QStringLiteral("syscolumns"))),
                        did, table.id, qint64(c->colid));
            m_db.scalar(QStringLiteral("INSERT INTO %1(constid, id, colid, spare1, status, actions, error) VALUES (?, ?, "
                                       "?, 0, ?, 4096, 0)")
                            .arg(cat.table(QStringLiteral("sysconstraints"))),
                        did, table.id, qint64(c->colid), qint64(5 | 16));
            break;
        }
        case TableConstraint::Type::Check: {
            // The condition must name columns of the table only.
            refuseSubquery(*k.expr, k.line);
            QStringList used;
            usedColumns(*k.expr, used);
            for (const QString& u : used)
                if (!columnNamed(cols, u))
                    throw err::invalidColumn(k.line, u);
            // A condition that uses exactly one column is tied to that column (name, colid and
            // status), even when declared at table level. Zero or several columns make it
            // table-level.
            const ColumnRow* single = used.size() == 1 ? columnNamed(cols, used.front()) : nullptr;
            // A column-level CHECK that uses more than one column is refused with 8141; one that
            // uses none is accepted as table-level.
            if (k.columnLevel && !k.columns.isEmpty() && used.size() > 1)
                throw SqlError(8141, 16, k.line,
                               QStringLiteral("Column CHECK constraint for column '%1' references another column, table "
                                              "'%2'.")
                                   .arg(k.columns.front(), table.name),
                               false, 1);
            const qint64 cid = newConstraintObject(cat, owner, k.name, QStringLiteral("C"), table.id, table.name,
                                                   single ? single->name : QString(), k.line);
            // The text is always wrapped in one more pair of parentheses, unlike defaults, which
            // go through storedDefault.
            cat.insertText(cid, u'(' + k.text + u')');
            m_db.scalar(QStringLiteral("INSERT INTO %1(constid, id, colid, spare1, status, actions, error) VALUES (?, ?, "
                                       "?, 0, ?, 4096, 0)")
                            .arg(cat.table(QStringLiteral("sysconstraints"))),
                        cid, table.id, qint64(single ? single->colid : 0), qint64(4 | (single ? 16 : 32)));
            Catalog::Constraint made;
            made.id = cid;
            made.kind = QStringLiteral("C");
            made.name = cat.objectById(cid)->name;
            made.tableId = table.id;
            made.text = u'(' + k.text + u')';
            if (single)
                made.colids.push_back(single->colid);
            // The condition is translated once here, so that a bad one fails when it is made.
            const bool bad = violatesCheck(cat, made, table.id, cat.userTable(table.id), k.line);
            if (checkRows && bad)
                throw conflict("ALTER TABLE", made, cat.name(), table.name, single ? single->name : QString(), k.line);
            break;
        }
        case TableConstraint::Type::ForeignKey: {
            // Temporary tables skip foreign keys with a severity-0 message, or silently when there
            // is no out.
            if (temp) {
                if (out)
                    message(*out, SqlError(1750, 0, k.line,
                                           QStringLiteral("Skipping FOREIGN KEY constraint '%1' definition for temporary "
                                                          "table.")
                                               .arg(k.name),
                                           false, 1));
                break;
            }
            addForeignKey(cat, table, k, colids, checkRows);
            break;
        }
        }
    }
}

void EngineSession::addForeignKey(Catalog& cat, const ObjectRow& table, const TableConstraint& k,
                                  const std::vector<int>& colids, bool checkRows)
{
    const MultiName& r = k.refTable;
    // A database part naming anything other than the current database is refused with 1763.
    if (!r.part(2).isEmpty() && compareText(r.part(2), cat.name()) != 0)
        throw SqlError(1763, 16, k.line,
                       QStringLiteral("Cross-database foreign key references are not supported. Foreign key '%1'.")
                           .arg(r.display()),
                       false, 1);
    // A reference to the table's own name, with no owner or the table owner's name, resolves to
    // the table row itself. Every other name is looked up in the catalogue.
    const auto parent = compareText(r.last(), table.name) == 0 && (r.part(1).isEmpty()
                                                                  || compareText(r.part(1), cat.userByUid(table.uid)->name) == 0)
                            ? std::optional<ObjectRow>(table)
                            : cat.findObject(r.part(1), r.last(), uidIn(cat));
    const QString displayName = k.name.isEmpty() ? r.last() : k.name;
    // The parent must exist and be a user table (xtype U).
    if (!parent || parent->xtype != u"U")
        throw SqlError(1767, 16, k.line,
                       QStringLiteral("Foreign key '%1' references invalid table '%2'.").arg(displayName, r.display()),
                       false, 1);
    const std::vector<ColumnRow> parentCols = cat.columns(parent->id);
    std::vector<int> refColids;
    const std::vector<Catalog::Key> keys = cat.keys(parent->id);
    // With no referenced columns listed, the parent's primary key columns are used; a parent
    // without one gives 1773.
    if (k.refColumns.isEmpty()) {
        for (const Catalog::Key& key : keys)
            if (key.kind == u"PK")
                refColids = key.colids;
        if (refColids.empty())
            throw SqlError(1773, 16, k.line,
                           QStringLiteral("Foreign key '%1' has implicit reference to object '%2' which does not have "
                                          "a primary key defined on it.")
                               .arg(displayName, r.display()),
                           false, 1);
    } else {
        for (const QString& name : k.refColumns) {
            const ColumnRow* c = columnNamed(parentCols, name);
            if (!c)
                throw SqlError(1770, 16, k.line,
                               QStringLiteral("Foreign key '%1' references invalid column '%2' in referenced table "
                                              "'%3'.")
                                   .arg(displayName, name, parent->name),
                               false, 1);
            refColids.push_back(c->colid);
        }
    }
    // Referenced columns that are computed are refused.
    for (int colid : refColids)
        for (const ColumnRow& c : parentCols)
            if (c.colid == colid && !c.computed.isEmpty())
                throw err::unsupported(k.line, QStringLiteral("foreign keys that reference computed columns"));
    // REFERENCES is checked on exactly the referenced colids, with the ownership chain cleared by
    // Keep for the duration of the check.
    if (parent->uid != table.uid) {
        // A key to another owner's table tells which of its values exist and holds its rows
        // against deletes: it needs REFERENCES on the columns it names, never given by a chain.
        const Keep<Chain> noChain(m_chain, Chain{});
        checkObject(cat, *parent, QStringLiteral("REFERENCES"), std::set<int>(refColids.begin(), refColids.end()),
                    k.line);
    }
    // The column counts are compared only after the permission check, so 1770, 1773 and REFERENCES
    // errors take precedence.
    if (refColids.size() != colids.size())
        throw SqlError(8139, 16, k.line,
                       QStringLiteral("Number of referencing columns in foreign key differs from number of referenced "
                                      "columns, table '%1'.")
                           .arg(table.name),
                       false, 1);
    // The referenced columns must be those of a primary key or a UNIQUE constraint, in any order.
    std::vector<int> sortedRef = refColids;
    std::sort(sortedRef.begin(), sortedRef.end());
    // The key referenced: the primary key when its columns match, else the first UNIQUE constraint that does.
    const Catalog::Key* referenced = nullptr;
    for (const Catalog::Key& key : keys) {
        std::vector<int> kc = key.colids;
        std::sort(kc.begin(), kc.end());
        // The first key with the same column set is taken, unless a later primary key matches. For
        // example, UQ(2,1) followed by PK(1,2) with references (2,1): sortedRef is {1,2}, UQ
        // matches first and PK then replaces it.
        if (kc == sortedRef && (!referenced || (key.kind == u"PK" && referenced->kind != u"PK")))
            referenced = &key;
    }
    if (!referenced)
        throw SqlError(1776, 16, k.line,
                       QStringLiteral("There are no primary or candidate keys in the referenced table '%1' that match "
                                      "the referencing column list in the foreign key '%2'.")
                           .arg(parent->name, displayName),
                       false, 1);
    // Types are compared by name only, case-insensitively, pair by pair, so varchar(10) against
    // varchar(20) is accepted.
    const std::vector<ColumnRow> cols = cat.columns(table.id);
    for (std::size_t i = 0; i < colids.size(); ++i) {
        const ColumnRow* mine = nullptr;
        const ColumnRow* theirs = nullptr;
        for (const ColumnRow& c : cols)
            if (c.colid == colids[i])
                mine = &c;
        for (const ColumnRow& c : parentCols)
            if (c.colid == refColids[i])
                theirs = &c;
        if (mine && theirs && mine->type.name.compare(theirs->type.name, Qt::CaseInsensitive) != 0)
            throw SqlError(1778, 16, k.line,
                           QStringLiteral("Column '%1.%2' is not the same data type as referencing column '%3.%4' in "
                                          "foreign key '%5'.")
                               .arg(parent->name, theirs->name, table.name, mine->name, displayName),
                           false, 1);
    }
    // The system name includes a column only for a single-column key.
    const qint64 fid = newConstraintObject(cat, table.uid, k.name, QStringLiteral("F"), table.id, table.name,
                                           colids.size() == 1 ? columnName(cols, colids.front()) : QString(), k.line);
    // checkCascade validates the cascade before the cascade bits are ORed into the object's
    // status.
    if (k.deleteCascade || k.updateCascade) {
        checkCascade(cat, table, parent->id, k, cat.objectById(fid)->name);
        m_db.scalar(QStringLiteral("UPDATE %1 SET status = status | ? WHERE id = ?").arg(cat.table(QStringLiteral("sysobjects"))),
                    qint64((k.deleteCascade ? kConstraintDeleteCascade : 0) | (k.updateCascade ? kConstraintUpdateCascade : 0)),
                    fid);
    }
    // One sysforeignkeys row per column pair, with keyno counting from 1.
    for (std::size_t i = 0; i < colids.size(); ++i)
        m_db.scalar(QStringLiteral("INSERT INTO %1(constid, fkeyid, rkeyid, fkey, rkey, keyno) VALUES (?, ?, ?, ?, ?, ?)")
                        .arg(cat.table(QStringLiteral("sysforeignkeys"))),
                    fid, table.id, parent->id, qint64(colids[i]), qint64(refColids[i]), qint64(i + 1));
    // sysreferences gets fixed columns plus fkeyN/rkeyN pairs for at most sixteen columns, while
    // keycnt holds the full count. Every value is a number, so they are placed in the SQL text
    // unquoted.
    QStringList names = {QStringLiteral("constid"), QStringLiteral("fkeyid"), QStringLiteral("rkeyid"),
                         QStringLiteral("rkeyindid"), QStringLiteral("keycnt"), QStringLiteral("fkeydbid"),
                         QStringLiteral("rkeydbid")};
    // rkeyindid: the index that enforces the referenced key.
    int rkeyindid = 1;
    for (const Catalog::Index& ix : cat.indexes(parent->id))
        if (ix.keyId == referenced->id)
            rkeyindid = ix.indid;
    QStringList values = {QString::number(fid), QString::number(table.id), QString::number(parent->id),
                          QString::number(rkeyindid), QString::number(colids.size()), QStringLiteral("0"),
                          QStringLiteral("0")};
    for (std::size_t i = 0; i < colids.size() && i < 16; ++i) {
        names << QStringLiteral("fkey%1").arg(i + 1) << QStringLiteral("rkey%1").arg(i + 1);
        values << QString::number(colids[i]) << QString::number(refColids[i]);
    }
    m_db.exec(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                  .arg(cat.table(QStringLiteral("sysreferences")), names.join(u','), values.join(u',')));
    // A multi-column key is recorded with colid 0.
    m_db.scalar(QStringLiteral("INSERT INTO %1(constid, id, colid, spare1, status, actions, error) VALUES (?, ?, ?, 0, ?, "
                               "4096, 0)")
                    .arg(cat.table(QStringLiteral("sysconstraints"))),
                fid, table.id, qint64(colids.size() == 1 ? colids.front() : 0),
                qint64(3 | (colids.size() == 1 ? 16 : 32)));
    // Existing child rows are checked against the parent, using the whole user table as the row
    // source.
    if (checkRows) {
        Catalog::Constraint made;
        made.id = fid;
        made.kind = QStringLiteral("F");
        made.name = cat.objectById(fid)->name;
        made.tableId = table.id;
        made.refTableId = parent->id;
        made.colids = colids;
        made.refColids = refColids;
        if (violatesReference(cat, made, cat.userTable(table.id), true))
            throw conflict("ALTER TABLE", made, cat.name(), parent->name,
                           refColids.size() == 1 ? columnName(parentCols, refColids.front()) : QString(), k.line);
    }
}

// The constraints of a table and the foreign keys that reference it, as sp_helpconstraint and
// sp_help show them.
void EngineSession::constraintReport(Catalog& cat, const ObjectRow& table, dbclient::BatchResult& out)
{
    // Gathers keys, CHECKs, defaults and the foreign keys this table owns into one result set.
    // Foreign keys that point at this table go into a second result set. A self-referencing key
    // appears in both.
    const std::vector<ColumnRow> cols = cat.columns(table.id);
    // Joins column names by colid; an unknown colid contributes an empty name.
    auto keyList = [&](const std::vector<ColumnRow>& from, const std::vector<int>& colids) {
        QStringList names;
        for (int c : colids)
            names << columnName(from, c);
        return names.join(QStringLiteral(", "));
    };
    const QString na = QStringLiteral("(n/a)");
    // Each constraint is its rows (a foreign key has a second one naming what it references),
    // sorted by type and name.
    std::vector<std::pair<QString, std::vector<QVariantList>>> list;
    const std::vector<Catalog::Index> indexes = cat.indexes(table.id);
    for (const Catalog::Key& k : cat.keys(table.id)) {
        // A key counts as clustered when any index carrying its id has the clustered status bit.
        bool clustered = false;
        for (const Catalog::Index& ix : indexes)
            clustered = clustered || (ix.keyId == k.id && (ix.status & kIndexClustered));
        const QString type = (k.kind == u"PK" ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"))
                             + (clustered ? QStringLiteral(" (clustered)") : QStringLiteral(" (non-clustered)"));
        // The sort key is the type and name joined by a newline, so entries sort by type first and
        // then by name.
        list.push_back({type + u'\n' + k.name, {{type, k.name, na, na, na, na, keyList(cols, k.colids)}}});
    }
    std::vector<QVariantList> referencing;
    for (const Catalog::Constraint& c : cat.constraints(table.id)) {
        const QString enabled = c.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
        if (c.kind == u"C") {
            const QString type = c.colids.empty()
                                     ? QStringLiteral("CHECK Table Level")
                                     : QStringLiteral("CHECK on column ") + columnName(cols, c.colids.front());
            list.push_back({type + u'\n' + c.name,
                            {{type, c.name, na, na, enabled, QStringLiteral("Is_For_Replication"), c.text}}});
        } else if (c.kind == u"F" && c.tableId == table.id) {
            const ObjectRow parent = *cat.objectById(c.refTableId);
            const QString type = QStringLiteral("FOREIGN KEY");
            const QString blank = QStringLiteral(" ");
            // A foreign key adds a second row of blanks whose last column reads "REFERENCES
            // database.owner.table (columns)".
            list.push_back({type + u'\n' + c.name,
                            {{type, c.name, c.deleteCascade ? QStringLiteral("Cascade") : QStringLiteral("No Action"),
                              c.updateCascade ? QStringLiteral("Cascade") : QStringLiteral("No Action"), enabled,
                              QStringLiteral("Is_For_Replication"), keyList(cols, c.colids)},
                             {blank, blank, blank, blank, blank, blank,
                              QStringLiteral("REFERENCES %1.%2.%3 (%4)")
                                  .arg(cat.name(), parent.owner, parent.name,
                                       keyList(cat.columns(parent.id), c.refColids))}}});
        }
        if (c.kind == u"F" && c.refTableId == table.id) {
            const ObjectRow child = *cat.objectById(c.tableId);
            referencing.push_back({QStringLiteral("%1.%2.%3: %4").arg(cat.name(), child.owner, child.name, c.name)});
        }
    }
    for (const ColumnRow& c : cols) {
        const auto d = c.defaultId ? cat.objectById(c.defaultId) : std::nullopt;
        // Only default objects (xtype D) with a parent table are listed; a default id pointing at
        // anything else is skipped.
        if (!d || d->xtype != u"D" || d->parent == 0)
            continue;
        const QString type = QStringLiteral("DEFAULT on column ") + c.name;
        list.push_back({type + u'\n' + d->name, {{type, d->name, na, na, na, na, cat.text(d->id)}}});
    }
    // With nothing to list, an info message replaces the result set; the referencing part below is
    // reported either way.
    if (list.empty()) {
        info(out, QStringLiteral("No constraints have been defined for this object."));
    } else {
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
        std::vector<QVariantList> data;
        // Rows are moved out of their entries in sorted order, so a foreign key's two rows stay
        // adjacent.
        for (auto& entry : list)
            for (QVariantList& r : entry.second)
                data.push_back(std::move(r));
        auto col = [](const char* n) { return dbclient::Column{QString::fromLatin1(n), QStringLiteral("nvarchar")}; };
        rows(out,
             {col("constraint_type"), col("constraint_name"), col("delete_action"), col("update_action"),
              col("status_enabled"), col("status_for_replication"), col("constraint_keys")},
             std::move(data));
    }
    if (referencing.empty()) {
        info(out, QStringLiteral("No foreign keys reference this table."));
        return;
    }
    // Referencing keys are sorted by their "database.owner.table: name" text.
    std::sort(referencing.begin(), referencing.end(), [](const QVariantList& a, const QVariantList& b) {
        return compareText(a[0].toString(), b[0].toString()) < 0;
    });
    rows(out, {{QStringLiteral("Table is referenced by foreign key"), QStringLiteral("nvarchar")}},
         std::move(referencing));
}

} // namespace dbserver
