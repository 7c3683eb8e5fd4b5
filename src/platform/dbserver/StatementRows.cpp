// The rows an INSERT or UPDATE writes, as SQLite's pre-update hook passes them, and t_rows(level):
// a table of them for the statements that read them back (the trigger's inserted, checks, cascades).
// Whatever the rowids are, the rows are the statement's own: a row inserted below the largest rowid,
// or an updated row whose rowid changes, is found as well.

#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Translator.h"

#include <sqlite3.h>

#include <cstring>

namespace dbserver {

namespace {

// One name of `physical` ("schema"."table" or schema."table"), unquoted, from `at`; past it in `at`.
std::string unquotedPart(const QString& physical, qsizetype& at)
{
    std::string part;
    if (at < physical.size() && physical[at] == u'"') {
        QString s;
        for (++at; at < physical.size(); ++at) {
            if (physical[at] == u'"') {
                if (at + 1 < physical.size() && physical[at + 1] == u'"') {
                    s += u'"';
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            s += physical[at];
        }
        return s.toStdString();
    }
    const qsizetype start = at;
    while (at < physical.size() && physical[at] != u'.')
        ++at;
    return physical.mid(start, at - start).toStdString();
}

// t_rows(level): the rows of a level of the session's statement rows, (row_now, row_before).
struct RowsTable {
    sqlite3_vtab base;
    EngineSession* session;
};

struct RowsCursor {
    sqlite3_vtab_cursor base;
    const EngineSession::StatementRows* rows = nullptr;
    std::size_t at = 0;
};

int rowsConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(row_now INTEGER, row_before INTEGER, level HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto* t = new RowsTable{};
    t->session = static_cast<EngineSession*>(aux);
    *out = &t->base;
    return SQLITE_OK;
}

int rowsDisconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<RowsTable*>(vtab);
    return SQLITE_OK;
}

int rowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == 2 && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.usable) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 10;
            info->estimatedRows = 10;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT; // the level is needed
}

int rowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = &(new RowsCursor{})->base;
    return SQLITE_OK;
}

int rowsClose(sqlite3_vtab_cursor* cur)
{
    delete reinterpret_cast<RowsCursor*>(cur);
    return SQLITE_OK;
}

int rowsFilter(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv)
{
    auto* c = reinterpret_cast<RowsCursor*>(cur);
    const auto& levels = reinterpret_cast<RowsTable*>(cur->pVtab)->session->m_statementRows;
    const sqlite3_int64 level = argc > 0 ? sqlite3_value_int64(argv[0]) : -1;
    c->rows = level >= 0 && static_cast<std::size_t>(level) < levels.size() ? levels[static_cast<std::size_t>(level)].get()
                                                                             : nullptr;
    c->at = 0;
    return SQLITE_OK;
}

int rowsNext(sqlite3_vtab_cursor* cur)
{
    ++reinterpret_cast<RowsCursor*>(cur)->at;
    return SQLITE_OK;
}

int rowsEof(sqlite3_vtab_cursor* cur)
{
    const auto* c = reinterpret_cast<RowsCursor*>(cur);
    return !c->rows || c->at >= c->rows->rows.size();
}

int rowsColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int column)
{
    const auto* c = reinterpret_cast<RowsCursor*>(cur);
    const std::pair<qint64, qint64>& r = c->rows->rows[c->at];
    sqlite3_result_int64(ctx, column == 1 ? r.first : r.second);
    return SQLITE_OK;
}

int rowsRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<RowsCursor*>(cur)->at);
    return SQLITE_OK;
}

// Eponymous only (no xCreate), read only.
const sqlite3_module& rowsModule()
{
    static const sqlite3_module m = [] {
        sqlite3_module r{};
        r.xConnect = rowsConnect;
        r.xBestIndex = rowsBestIndex;
        r.xDisconnect = rowsDisconnect;
        r.xOpen = rowsOpen;
        r.xClose = rowsClose;
        r.xFilter = rowsFilter;
        r.xNext = rowsNext;
        r.xEof = rowsEof;
        r.xColumn = rowsColumn;
        r.xRowid = rowsRowid;
        return r;
    }();
    return m;
}

} // namespace

void EngineSession::registerStatementRows()
{
    if (const int rc = sqlite3_create_module(m_db.handle(), "t_rows", &rowsModule(), this); rc != SQLITE_OK)
        m_db.raise(rc);
    // A NULL for an integer key, refused before the row is written.
    m_db.createFunction(
        QStringLiteral("t_nullkey"), 2,
        [this](const sqlite::FunctionArgs& a) -> QVariant {
            const SqlError e(515, 16, static_cast<int>(a.int64(1)), a.text(0), false, 2);
            m_pending = e;
            throw std::runtime_error(e.what());
        },
        false);
}

void EngineSession::rowWritten(void* self, int op, const char* schema, const char* table, long long oldKey,
                               long long newKey)
{
    auto* r = static_cast<StatementRows*>(self);
    if (op != r->op || r->table != table || r->schema != schema)
        return;
    if (op == SQLITE_INSERT) {
        r->rows.emplace_back(newKey, newKey);
        return;
    }
    // An update: a row already moved is the same row (a statement may move a row twice on its way).
    if (!r->moved.empty()) {
        const auto found = r->moved.find(oldKey);
        if (found != r->moved.end()) {
            const std::size_t i = found->second;
            r->moved.erase(found);
            r->rows[i].second = newKey;
            r->moved.emplace(newKey, i);
            return;
        }
    }
    r->rows.emplace_back(oldKey, newKey);
    if (newKey != oldKey)
        r->moved.emplace(newKey, r->rows.size() - 1);
}

const ColumnRow* EngineSession::integerKey(const TableTarget& target, int action)
{
    if (target.object.id <= 0 || target.view || target.system || !target.catalog)
        return nullptr;
    if (!(m_trigger && m_trigger->tableId == target.object.id))
        for (const Catalog::Trigger& r : target.catalog->triggers(target.object.id))
            if ((r.status & kTriggerInsteadOf) && (r.status & action))
                return nullptr;
    for (const Catalog::Key& k : target.catalog->keys(target.object.id)) {
        if (k.kind != u"PK" || k.colids.size() != 1)
            continue;
        for (const ColumnRow& c : target.columns)
            if (c.colid == k.colids.front() && c.computed.isEmpty()
                && (c.type.name == u"int" || c.type.name == u"bigint" || c.type.name == u"smallint"
                    || c.type.name == u"tinyint"))
                return &c;
        return nullptr;
    }
    return nullptr;
}

QString EngineSession::keyNotNull(Translator& t, const QString& value, const TableTarget& target, const ColumnRow& c,
                                  const char* verb, int line, std::size_t* lineParam)
{
    const QString text = QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.%3.%4'; column does "
                                        "not allow nulls. %5 fails.")
                             .arg(c.name, target.database, target.object.owner, target.object.name, QLatin1String(verb));
    const QString message = t.param(text);
    const QString at = t.param(qint64(line));
    if (lineParam)
        *lineParam = t.params().size() - 1;
    return QStringLiteral("coalesce(%1, t_nullkey(%2, %3))").arg(value, message, at);
}

EngineSession::RowsOf::RowsOf(EngineSession& session, const QString& physical, int op)
    : m_session(session), m_level(session.m_statementRows.size()), m_physical(physical)
{
    auto r = std::make_unique<StatementRows>();
    r->op = op;
    qsizetype at = 0;
    std::string first = unquotedPart(physical, at);
    if (at < physical.size() && physical[at] == u'.') {
        ++at;
        r->schema = std::move(first);
        r->table = unquotedPart(physical, at);
    } else {
        r->schema = "main";
        r->table = std::move(first);
    }
    session.m_statementRows.push_back(std::move(r));
}

EngineSession::RowsOf::~RowsOf()
{
    m_session.m_statementRows.resize(m_level);
}

QString EngineSession::RowsOf::rowsSql(const QString& columns, bool before) const
{
    return QStringLiteral("(SELECT \"w\".%1 AS \"rid\",%2 FROM t_rows(%3) AS \"w\" CROSS JOIN %4 ON %4.rowid = \"w\".row_now)")
        .arg(before ? QStringLiteral("row_before") : QStringLiteral("row_now"), columns, QString::number(m_level),
             m_physical);
}

} // namespace dbserver
