// Cursors: DECLARE, OPEN, FETCH, CLOSE, DEALLOCATE and WHERE CURRENT OF.
// OPEN runs the query once and keeps its rows; a fetch only moves along them.
// A keyset cursor over one table keeps the table's row ids instead and reads
// the row again at each fetch, so that it sees changes, finds deleted rows
// missing (@@FETCH_STATUS -2) and can be updated where it stands. A dynamic
// one (also one declared without a type or SCROLL) keeps nothing: each fetch
// reads the row after or before the one it stands on, so rows inserted,
// changed or deleted since OPEN are seen as they are. With ORDER BY or TOP it
// is a keyset cursor, as the server turns it into one. Over a join, a view or
// a derived table, a keyset or dynamic cursor keeps the row ids of the base
// tables each row is made from, and works as a keyset cursor. The variables of
// its query keep the values they had at DECLARE, at every OPEN and fetch.

#include "platform/dbserver/Assignments.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"


#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace dbserver {

namespace {

SqlError notOpen(int line)
{
    return SqlError(16917, 16, line, QStringLiteral("Cursor is not open."), false, 1);
}

// A cursor that reads its tables again at each fetch finds them gone or changed when they were
// dropped or altered after OPEN.
void schemaChanged(const sqlite::Error& e, int line)
{
    const QString m = e.message();
    if (m.startsWith(QLatin1String("no such table")) || m.startsWith(QLatin1String("no such column")))
        throw SqlError(16943, 16, line,
                       QStringLiteral("Could not complete cursor operation because the table schema changed after the "
                                      "cursor was declared."),
                       false, 4);
}

// A statement over the cursor's tables, prepared again if SQLite dropped it.
template <typename Prepare>
sqlite::Statement& prepared(int line, Prepare prepare)
{
    try {
        return prepare();
    } catch (const sqlite::Error& e) {
        schemaChanged(e, line);
        throw;
    }
}

// A key of an outer join's NULL-extended side: no row.
constexpr qint64 noRow = std::numeric_limits<qint64>::min();

// One row of a keyed query, read from its tables by their row ids (parameters from `first` on, in key
// order): each table is joined to a single row by its row id, so a table whose row is gone, or a key of
// no row, gives NULLs, and the key column of a row gone is NULL. The query's WHERE and ON conditions
// are not checked again: the rows of a keyset are those of its OPEN.
// Nested queries (views) are common table expressions in `ctes`, each written once: SQLite's
// parser takes only about twenty queries nested in one another.
QString rereadOf(const KeyedQuery& k, int first, QString& ctes, int& names)
{
    QString sql = QStringLiteral("SELECT ") + k.items + QStringLiteral(" FROM (SELECT 1) AS \"k\"");
    for (const KeyedQuery::Table& t : k.tables) {
        const QString alias = sqlId(t.alias);
        if (t.nested) {
            const QString nested = rereadOf(*t.nested, first, ctes, names);
            const QString cte = QStringLiteral("\"r%1\"").arg(++names);
            if (!ctes.isEmpty())
                ctes += QStringLiteral(", ");
            ctes += cte + QStringLiteral(" AS (") + nested + u')';
            sql += QStringLiteral(" CROSS JOIN ") + cte + QStringLiteral(" AS ") + alias;
        } else {
            sql += QStringLiteral(" LEFT JOIN ") + t.physical + QStringLiteral(" AS ") + alias + QStringLiteral(" ON ")
                   + alias + QStringLiteral(".rowid = ?%1").arg(first + t.key);
        }
    }
    return sql;
}

QString rereadOf(const KeyedQuery& k, int first)
{
    QString ctes;
    int names = 0;
    const QString sql = rereadOf(k, first, ctes, names);
    return ctes.isEmpty() ? sql : QStringLiteral("WITH ") + ctes + u' ' + sql;
}

} // namespace

void EngineSession::Cursor::Rows::append(const sqlite::Statement& st)
{
    // Each column's value taken once; its type and contents are read from it.
    sqlite3_stmt* const h = st.handle();
    for (std::size_t i = 0; i < width; ++i) {
        sqlite3_value* const v = sqlite3_column_value(h, static_cast<int>(i));
        Cell cell;
        cell.type = sqlite3_value_type(v);
        switch (cell.type) {
        case SQLITE_INTEGER: cell.number = sqlite3_value_int64(v); break;
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            std::memcpy(&cell.number, &d, sizeof d);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const char* data = nullptr;
            if (cell.type == SQLITE_TEXT) {
                data = reinterpret_cast<const char*>(sqlite3_value_text(v));
                cell.size = data ? sqlite3_value_bytes(v) : 0;
                if (!data) // as a text read by the statement would be
                    cell.type = SQLITE_NULL;
            } else {
                data = static_cast<const char*>(sqlite3_value_blob(v));
                cell.size = data ? sqlite3_value_bytes(v) : 0;
            }
            cell.number = static_cast<qint64>(bytes.size());
            if (cell.size > 0)
                bytes.append(data, static_cast<std::size_t>(cell.size));
            break;
        }
        default: cell.type = SQLITE_NULL; break;
        }
        cells.push_back(cell);
    }
    ++count;
}

QVariant EngineSession::Cursor::Rows::value(std::size_t row, std::size_t column) const
{
    const Cell& cell = cells[row * width + column];
    switch (cell.type) {
    case SQLITE_INTEGER: return QVariant(cell.number);
    case SQLITE_FLOAT: {
        double d = 0;
        std::memcpy(&d, &cell.number, sizeof d);
        return QVariant(d);
    }
    case SQLITE_TEXT: return QVariant(sqlite::textOf(bytes.data() + cell.number, cell.size));
    case SQLITE_BLOB:
        return QVariant(cell.size > 0 ? QByteArray(bytes.data() + cell.number, cell.size) : QByteArray());
    default: return QVariant();
    }
}

bool EngineSession::singleTable(const SelectStmt& q)
{
    if (q.parts.size() != 1)
        return false;
    const QuerySpec& p = q.parts.front();
    if (p.distinct || !p.groupBy.empty() || p.having || p.from.size() != 1
        || p.from.front()->kind != TableRef::Kind::Named || p.from.front()->function)
        return false;
    for (const SelectItem& item : p.items)
        if (item.expr && aggregates(*item.expr))
            return false;
    return true;
}

EngineSession::Cursor* EngineSession::findCursor(const QString& name, bool global, int line)
{
    if (name.startsWith(u'@'))
        return cursorOfVariable(name, line);
    // A local cursor of the running batch or procedure hides a global one of the same name.
    if (!global)
        for (const auto& c : m_cursors)
            if (!c->global && c->scope == m_scope && (c->name == name || compareText(c->name, name) == 0))
                return c.get();
    for (const auto& c : m_cursors)
        if (c->global && (c->name == name || compareText(c->name, name) == 0))
            return c.get();
    throw SqlError(16916, 16, line, QStringLiteral("A cursor with the name '%1' does not exist.").arg(name), false, 1);
}

void EngineSession::executeCursor(const CursorStatement& s, dbclient::BatchResult& out)
{
    switch (s.op) {
    case CursorStatement::Op::Declare: {
        // Cursors are global unless declared LOCAL, as with the server's default settings.
        const bool global = !s.local;
        const bool variable = s.name.startsWith(u'@'); // SET @c = CURSOR ...
        for (const auto& c : m_cursors)
            if (!variable && c->global == global && (global || c->scope == m_scope) && compareText(c->name, s.name) == 0)
                throw SqlError(16915, 16, s.line,
                               QStringLiteral("A cursor with the name '%1' already exists.").arg(s.name), false, 1);
        auto c = std::make_unique<Cursor>();
        c->name = s.name;
        c->global = global;
        c->scope = m_scope;
        c->type = s.type;
        const bool staticLike = s.type == u"STATIC" || s.type == u"INSENSITIVE" || s.type == u"FAST_FORWARD";
        c->scroll = s.scroll
                    || ((s.type == u"STATIC" || s.type == u"KEYSET" || s.type == u"DYNAMIC") && !s.forwardOnly);
        c->updatable = !s.readOnly && !staticLike;
        if (s.forUpdate && !c->updatable)
            throw SqlError(16957, 16, s.line, QStringLiteral("FOR UPDATE cannot be specified on a READ ONLY cursor."),
                           false, 4);
        c->query = Parser(s.selectText, s.quotedIdentifier).parseBatch();
        if (c->query.statements.size() != 1 || c->query.statements.front()->kind != Stmt::Kind::Select)
            throw err::internal(s.line);
        c->declaredWith = m_variables;
        if (variable)
            setCursorVariable(s.name, std::move(c), s.line);
        else
            m_cursors.push_back(std::move(c));
        return;
    }
    case CursorStatement::Op::Open: {
        Cursor* c = findCursor(s.name, s.global, s.line);
        if (c->open)
            throw SqlError(16905, 16, s.line, QStringLiteral("The cursor is already open."), false, 1);
        openCursor(*c, s.line);
        return;
    }
    case CursorStatement::Op::Fetch: fetch(*findCursor(s.name, s.global, s.line), s, out); return;
    case CursorStatement::Op::Close: {
        Cursor* c = findCursor(s.name, s.global, s.line);
        if (!c->open)
            throw notOpen(s.line);
        c->open = false;
        c->rows = {};
        c->rowids = {};
        return;
    }
    case CursorStatement::Op::Deallocate: {
        if (s.name.startsWith(u'@')) {
            cursorOfVariable(s.name, s.line);
            releaseCursor(cursorVariable(s.name, s.line));
            return;
        }
        Cursor* c = findCursor(s.name, s.global, s.line);
        std::erase_if(m_cursors, [&](const std::unique_ptr<Cursor>& x) { return x.get() == c; });
        return;
    }
    }
}

void EngineSession::closeCursorsAtTransactionEnd()
{
    if (!m_options.cursorCloseOnCommit)
        return;
    for (const auto& c : m_cursors) {
        c->open = false;
        c->rows = {};
        c->rowids = {};
    }
}

void EngineSession::openCursor(Cursor& c, int line)
{
    // The query's variables as they were at DECLARE (a procedure's, too, once it has returned).
    const Keep<VariableTable> declared(m_variables, c.declaredWith);
    const SelectStmt& q = *static_cast<const SelectStatement&>(*c.query.statements.front()).select;
    if (!q.parts.front().into.empty())
        throw err::syntaxNearKeyword(q.parts.front().into.line, QStringLiteral("INTO"));
    const bool sensitive = c.type != u"STATIC" && c.type != u"INSENSITIVE" && c.type != u"FAST_FORWARD";
    Translator t(*this);
    KeyedQuery keyed;
    if (sensitive)
        t.keyRows(&keyed);
    std::vector<OutColumn> cols;
    QString sql = t.select(q, nullptr, cols);
    checkAccesses(t);
    c.keyed = false;
    c.dynamic = false;
    c.keys = 1;
    c.tables.clear();
    int keyColumn = 0; // of the first key in the rows of `sql`
    if (sensitive && singleTable(q)) {
        Translator probe(*this);
        const TableTarget table = probe.resolveTable(q.parts.front().from.front()->name, line);
        // The first table of a query is "t1": its row id goes ahead of the query's columns.
        const QString marker = QStringLiteral(" FROM ") + table.physical + QStringLiteral(" AS \"t1\"");
        const qsizetype at = sql.indexOf(marker);
        if (!table.view && !table.system && at > 0 && sql.startsWith(QLatin1String("SELECT "))) {
            c.keyed = true;
            c.tables = {table.object.id};
            c.reread = sql.left(at + marker.size())
                       + QStringLiteral(" WHERE \"t1\".rowid = ?%1").arg(t.params().size() + 1);
            sql = QStringLiteral("SELECT \"t1\".rowid AS \"tavro rowid\", ") + sql.mid(7);
            // A cursor of no type is dynamic, unless it scrolls (SCROLL CURSOR offers ABSOLUTE: a keyset one).
            c.dynamic = (c.type == u"DYNAMIC" || (c.type.isEmpty() && !c.scroll)) && q.orderBy.empty()
                        && !q.parts.front().top;
            if (c.dynamic) {
                const int key = static_cast<int>(t.params().size()) + 1;
                const QString seek = QStringLiteral("SELECT * FROM (%1) WHERE \"tavro rowid\" %2 ?%3 "
                                                    "ORDER BY \"tavro rowid\"%4 LIMIT 1 OFFSET ?%5");
                c.forward = seek.arg(sql, QStringLiteral(">")).arg(key).arg(QString()).arg(key + 1);
                c.backward = seek.arg(sql, QStringLiteral("<")).arg(key).arg(QStringLiteral(" DESC")).arg(key + 1);
            }
        }
    }
    // Over joins, views and derived tables: the keys of each row (a dynamic cursor too: no seek
    // over several tables' row ids costs one look-up, so it is served as a keyset cursor).
    bool keysInOrder = true;
    for (std::size_t i = 0; i < keyed.keys.size(); ++i)
        keysInOrder = keysInOrder && keyed.keys[i].first == static_cast<int>(i);
    if (sensitive && !c.keyed && keyed.filled && keyed.keyable && !keyed.keys.empty() && keysInOrder) {
        c.keyed = true;
        c.keys = static_cast<int>(keyed.keys.size());
        for (const auto& key : keyed.keys)
            c.tables.push_back(key.second);
        c.reread = rereadOf(keyed, static_cast<int>(t.params().size()) + 1);
        keyColumn = static_cast<int>(cols.size());
    }
    c.names.clear();
    c.types.clear();
    c.kinds.clear();
    for (const OutColumn& o : cols) {
        c.names.push_back(o.name);
        c.types.push_back(o.type);
        c.kinds.push_back(o.type.kind());
    }
    c.params = t.params();
    c.rows = {};
    c.rows.width = cols.size();
    c.rowids.clear();
    c.position = -1;
    if (c.dynamic) {
        c.open = true;
        m_cursorRows = -1;
        return;
    }
    sqlite::Statement& st = prepare(sql);
    bindAll(st, c.params);
    try {
        while (st.step()) {
            if (c.keyed) {
                for (int k = 0; k < c.keys; ++k)
                    c.rowids.push_back(st.isNull(keyColumn + k) ? noRow : st.int64(keyColumn + k));
                continue;
            }
            c.rows.append(st);
        }
        st.reset();
    } catch (const sqlite::Error& e) {
        st.reset();
        rethrow(e, line);
    }
    c.open = true;
    c.position = -1;
    const bool counted = c.type == u"STATIC" || c.type == u"INSENSITIVE" || c.type == u"KEYSET";
    m_cursorRows = counted ? static_cast<qint64>(c.keyed ? c.rowids.size() / c.keys : c.rows.size()) : -1;
}

void EngineSession::fetch(Cursor& c, const CursorStatement& s, dbclient::BatchResult& out)
{
    if (!c.open)
        throw notOpen(s.line);
    const QString& o = s.orientation;
    const bool next = o.size() == 4 && o[0] == u'N' && o[1] == u'E' && o[2] == u'X' && o[3] == u'T';
    if (!c.scroll && !next)
        throw SqlError(16911, 16, s.line,
                       QStringLiteral("fetch: The fetch type %1 cannot be used with forward only cursors.")
                           .arg(s.orientation),
                       false, 1);
    if (!s.into.isEmpty() && s.into.size() != static_cast<qsizetype>(c.names.size()))
        throw SqlError(16924, 16, s.line,
                       QStringLiteral("Cursorfetch: The number of variables declared in the INTO list must match that "
                                      "of selected columns."),
                       false, 1);
    // The variables to fill: a few held in place, so that a fetch allocates nothing for them.
    const std::size_t into = static_cast<std::size_t>(s.into.size());
    std::array<Variable*, 8> few{};
    std::vector<Variable*> many(into > few.size() ? into : 0);
    Variable** const targets = into > few.size() ? many.data() : few.data();
    std::array<ValueKind, 8> fewKinds{};
    std::vector<ValueKind> manyKinds(into > fewKinds.size() ? into : 0);
    ValueKind* const targetKinds = into > fewKinds.size() ? manyKinds.data() : fewKinds.data();
    std::size_t filled = 0;
    for (const QString& v : s.into) {
        Variable* target = variable(v);
        if (!target)
            throw err::mustDeclare(s.line, v);
        const ValueKind kind = target->type.kind();
        if (kind == ValueKind::String || kind == ValueKind::Binary) { // text, ntext and image among them
            const QString& type = target->type.name;
            if (type == QLatin1StringView("text") || type == QLatin1StringView("ntext")
                || type == QLatin1StringView("image"))
                throw SqlError(16927, 16, s.line,
                               QStringLiteral("Cannot fetch into text, ntext, and image variables."), false, 1);
        }
        targetKinds[filled] = kind;
        targets[filled++] = target;
    }
    QVariantList reread;
    const QVariantList* values = nullptr; // a row read again; a kept row is `kept`
    qint64 kept = -1;
    qint64 status = -1;
    if (c.dynamic) {
        status = fetchDynamic(c, s, reread);
        if (status == 0)
            values = &reread;
    }
    const qint64 count = static_cast<qint64>(c.keyed ? c.rowids.size() / c.keys : c.rows.size());
    qint64 at = c.position;
    if (c.dynamic) {
        // fetched above
    } else if (next) {
        at = std::min(at + 1, count);
    } else if (o == u"PRIOR") {
        at = std::max<qint64>(at - 1, -1);
    } else if (o == u"FIRST") {
        at = count > 0 ? 0 : -1;
    } else if (o == u"LAST") {
        at = count - 1;
    } else {
        const QVariant v = evaluate(*s.offset);
        if (v.isNull())
            throw SqlError(16902, 16, s.line,
                           QStringLiteral("fetch: The %1 row number must be an integer.").arg(o.toLower()), false, 1);
        const qint64 k = v.toLongLong();
        if (o == u"ABSOLUTE")
            at = k > 0 ? k - 1 : k < 0 ? count + k : -1;
        else
            at = c.position + k;
        if (at < -1)
            at = -1;
        if (at > count)
            at = count;
    }
    if (!c.dynamic)
        c.position = at;
    if (!c.dynamic && at >= 0 && at < count) {
        if (!c.keyed) {
            kept = at;
            status = 0;
        } else {
            sqlite::Statement& st = prepared(s.line, [&]() -> sqlite::Statement& { return prepare(c.reread); });
            for (std::size_t i = 0; i < c.params.size(); ++i)
                st.bind(static_cast<int>(i + 1), c.params[i]);
            const auto key = c.rowids.begin() + at * c.keys;
            for (int k = 0; k < c.keys; ++k)
                st.bind(static_cast<int>(c.params.size()) + 1 + k, key[k] == noRow ? QVariant() : QVariant(key[k]));
            try {
                const int n = static_cast<int>(c.names.size());
                bool found = st.step();
                for (int k = 0; found && k < c.keys; ++k)
                    found = key[k] == noRow || !st.isNull(n + k);
                if (found) {
                    for (int i = 0; i < n; ++i)
                        reread.push_back(st.value(i));
                    values = &reread;
                    status = 0;
                } else {
                    status = -2; // deleted since OPEN (a row of one of its tables)
                }
                st.reset();
            } catch (const sqlite::Error& e) {
                st.reset();
                schemaChanged(e, s.line);
                rethrow(e, s.line);
            }
        }
    }
    m_fetchStatus = status;
    const bool found = values || kept >= 0;
    const auto valueAt = [&](std::size_t i) {
        return values ? (*values)[static_cast<qsizetype>(i)] : c.rows.value(static_cast<std::size_t>(kept), i);
    };
    if (!s.into.isEmpty()) {
        if (found)
            for (std::size_t i = 0; i < into; ++i) {
                // A kept whole number or datetime goes in without a value made for it.
                if (kept >= 0) {
                    const Cursor::Rows::Cell& cell = c.rows.cells[static_cast<std::size_t>(kept) * c.rows.width + i];
                    if (cell.type == SQLITE_INTEGER
                        && assignWholeNumber(targets[i]->value, cell.number, c.kinds[i], targetKinds[i],
                                             targets[i]->type))
                        continue;
                    if (cell.type == SQLITE_TEXT
                        && assignStoredDateTime(targets[i]->value,
                                                std::string_view(c.rows.bytes.data() + cell.number,
                                                                 static_cast<std::size_t>(cell.size)),
                                                c.kinds[i], targetKinds[i], targets[i]->type))
                        continue;
                }
                targets[i]->value = assignedValue(valueAt(i), c.types[i], targets[i]->type, s.line);
            }
        m_rowCount = found ? 1 : 0;
        return;
    }
    std::vector<dbclient::Column> columns;
    for (std::size_t i = 0; i < c.names.size(); ++i)
        columns.push_back({c.names[i], c.types[i].name, shownScale(c.types[i], false)});
    std::vector<QVariantList> data;
    if (found) {
        QVariantList row;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            row.push_back(clientValue(valueAt(i), c.types[i]));
            if (const qint64 limit = textLimit(c.types[i]); limit >= 0)
                cutToTextSize(row.back(), limit);
        }
        data.push_back(std::move(row));
    }
    rows(out, std::move(columns), std::move(data));
}

qint64 EngineSession::fetchDynamic(Cursor& c, const CursorStatement& s, QVariantList& values)
{
    const QString& o = s.orientation;
    if (o == u"ABSOLUTE")
        throw SqlError(16911, 16, s.line,
                       QStringLiteral("fetch: The fetch type %1 cannot be used with dynamic cursors.").arg(o), false, 1);
    constexpr qint64 before = std::numeric_limits<qint64>::min();
    constexpr qint64 after = std::numeric_limits<qint64>::max();
    // Where to look from (a rowid), which way, and how many rows to pass over on the way.
    qint64 from = c.position == 0 ? c.current : c.position < 0 ? before : after;
    bool forward = true;
    qint64 skip = 0;
    bool again = false; // RELATIVE 0: the row it stands on (-2 when it is gone)
    if (o == u"NEXT") {
        if (c.position > 0)
            return -1;
    } else if (o == u"PRIOR") {
        if (c.position < 0)
            return -1;
        forward = false;
    } else if (o == u"FIRST") {
        from = before;
    } else if (o == u"LAST") {
        from = after;
        forward = false;
    } else { // RELATIVE
        const QVariant v = evaluate(*s.offset);
        if (v.isNull())
            throw SqlError(16902, 16, s.line, QStringLiteral("fetch: The relative row number must be an integer."),
                           false, 1);
        const qint64 k = v.toLongLong();
        forward = k >= 0;
        skip = k > 0 ? k - 1 : k < 0 ? -k - 1 : 0;
        again = k == 0 && c.position == 0;
        if (again)
            from = c.current - 1;
        else if (k == 0 || (forward && c.position > 0) || (!forward && c.position < 0))
            return -1;
    }
    sqlite::Statement& st =
        prepared(s.line, [&]() -> sqlite::Statement& { return prepare(forward ? c.forward : c.backward); });
    for (std::size_t i = 0; i < c.params.size(); ++i)
        st.bind(static_cast<int>(i + 1), c.params[i]);
    st.bind(static_cast<int>(c.params.size() + 1), from);
    st.bind(static_cast<int>(c.params.size() + 2), skip);
    try {
        const bool found = st.step();
        if (again && (!found || st.int64(0) != c.current)) {
            st.reset();
            return -2;
        }
        if (!found) {
            st.reset();
            c.position = forward ? 1 : -1;
            return -1;
        }
        c.position = 0;
        c.current = st.int64(0);
        const int n = static_cast<int>(c.names.size());
        values.reserve(n);
        for (int i = 1; i <= n; ++i)
            values.push_back(st.value(i));
        st.reset();
    } catch (const sqlite::Error& e) {
        st.reset();
        schemaChanged(e, s.line);
        rethrow(e, s.line);
    }
    return 0;
}

QString EngineSession::currentOfWhere(Translator& t, const CurrentOf& current, const TableTarget& target,
                                      const QString& rowidSql, int line)
{
    Cursor* c = findCursor(current.cursor, current.global, line);
    if (!c->open)
        throw notOpen(line);
    if (!c->keyed || !c->updatable)
        throw SqlError(16929, 16, line, QStringLiteral("The cursor is READ ONLY."), false, 1);
    // Over a join: the row of the table the statement names (its first occurrence).
    const auto table = std::find(c->tables.begin(), c->tables.end(), target.object.id);
    if (table == c->tables.end())
        throw err::unsupported(line, QStringLiteral("WHERE CURRENT OF a table the cursor does not read"));
    const qint64 rows = c->dynamic ? 1 : static_cast<qint64>(c->rowids.size()) / c->keys;
    const qint64 rowid = c->position < 0 || c->position >= rows ? noRow
                         : c->dynamic ? c->current
                                      : c->rowids[static_cast<std::size_t>(c->position * c->keys
                                                                           + (table - c->tables.begin()))];
    if (rowid == noRow) // also the NULL side of an outer join
        throw SqlError(16930, 16, line, QStringLiteral("The requested row is not in the fetch buffer."), false, 1);
    return QStringLiteral(" WHERE ") + rowidSql + QStringLiteral(" = ") + t.param(QVariant(rowid));
}

} // namespace dbserver
