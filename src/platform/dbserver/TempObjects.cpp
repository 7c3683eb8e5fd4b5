// Temporary tables and table variables, kept in the session's own tempdb (the
// connection's SQLite temp schema, which no other session sees and which ends
// with the connection); SELECT INTO a new table and INSERT ... EXEC.

#include "platform/dbserver/CrossCommit.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

#include <algorithm>
#include <atomic>

namespace dbserver {

namespace {

// Numbers the #tables of the process, as the server numbers them in tempdb's names.
std::atomic<qint64> s_tempNumber{0};

bool isTempName(const QString& name)
{
    return name.startsWith(u'#') || name.startsWith(u'@');
}

// The declaration of a column that holds values of the type.
TypeSpec specOf(const SqlType& type)
{
    TypeSpec spec;
    spec.name = type.name.isEmpty() || type.name == u"null" ? QStringLiteral("int") : type.name;
    const ValueKind kind = type.kind();
    if (kind == ValueKind::Decimal && (type.name == u"decimal" || type.name == u"numeric")) {
        spec.precision = type.precision > 0 ? type.precision : 18;
        spec.scale = type.scale;
    } else if ((kind == ValueKind::String || kind == ValueKind::Binary) && type.name != u"text"
               && type.name != u"ntext" && type.name != u"image") {
        const int most = type.isUnicode() ? 4000 : 8000;
        spec.length = spec.precision = type.length > 0 ? std::min(type.length, most) : most;
    }
    return spec;
}

} // namespace

struct EngineSession::Capture {
    struct Set {
        std::vector<SqlType> types;
        std::vector<QVariantList> rows;
    };
    std::vector<Set> sets;
};

Catalog& EngineSession::tempCatalog()
{
    if (!m_tempCatalog) {
        m_db.exec(QStringLiteral("BEGIN"));
        try {
            Catalog::create(m_db, QStringLiteral("temp"), false, m_login.sid);
            m_db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            m_db.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        // Everyone may make and use #tables: the session is dbo of its tempdb.
        m_attached[QStringLiteral("tempdb")] =
            Attached{std::make_unique<Catalog>(m_db, QStringLiteral("temp"), 2, QStringLiteral("tempdb")), kUidDbo};
        m_tempCatalog = m_attached[QStringLiteral("tempdb")].catalog.get();
    }
    return *m_tempCatalog;
}

std::optional<ObjectRow> EngineSession::tempObject(const MultiName& name, int line)
{
    const QString n = name.last();
    if (!isTempName(n) || name.quotedAt)
        return std::nullopt;
    if (n.startsWith(QLatin1String("##"))) {
        if (auto row = globalTempObject(n, line))
            return row;
        throw err::invalidObject(line, name.display());
    }
    const bool variable = n.startsWith(u'@');
    for (std::size_t i = m_temps.size(); i-- > 0;) {
        const TempObject& o = m_temps[i];
        if (compareText(o.name, n) != 0 || (variable && o.scope != m_scope))
            continue;
        auto row = tempRow(o);
        if (!row) { // gone with a rolled-back transaction
            m_temps.erase(m_temps.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        row->name = n;
        return row;
    }
    if (variable)
        throw err::mustDeclare(line, n);
    throw err::invalidObject(line, name.display());
}

std::optional<QVariant> EngineSession::tempObjectId(const MultiName& name)
{
    if (name.empty() || !name.last().startsWith(u'#'))
        return std::nullopt;
    // As on the server, a #table has an id only when the name says tempdb or tempdb is the current database.
    const QString database = name.part(2).isEmpty() ? currentDatabase() : name.part(2);
    if (compareText(database, QStringLiteral("tempdb")) != 0)
        return QVariant();
    if (name.last().startsWith(QLatin1String("##"))) { // a table or a procedure
        const auto row = m_globalTemp ? m_globalTemp->findObject(QString(), name.last(), kUidDbo) : std::nullopt;
        return row ? QVariant(row->id) : QVariant();
    }
    for (std::size_t i = m_temps.size(); i-- > 0;)
        if (compareText(m_temps[i].name, name.last()) == 0 && tempRow(m_temps[i]))
            return QVariant(m_temps[i].id);
    if (m_tempCatalog) // a #procedure
        if (const auto row = m_tempCatalog->findObject(QString(), name.last(), kUidDbo))
            return QVariant(row->id);
    return QVariant();
}

QString EngineSession::tempTableName(const QString& name, int line)
{
    // A table variable is declared where DECLARE checked its name; a #table may hide one of a caller.
    if (name.startsWith(u'@'))
        return QStringLiteral("#%1").arg(++s_tempNumber, 8, 16, QLatin1Char('0')).toUpper();
    if (name.startsWith(QLatin1String("##"))) { // shared by all sessions, under its own name
        if (tempCatalogFor(name, line).findObject(QString(), name, kUidDbo)) // a table or a procedure
            throw err::alreadyExists(line, name);
        return name;
    }
    for (const TempObject& o : m_temps)
        if (o.scope == m_scope && compareText(o.name, name) == 0 && tempRow(o))
            throw err::alreadyExists(line, name);
    if (name.size() > 116)
        throw SqlError(193, 15, line,
                       QStringLiteral("The object or column name starting with '%1' is too long. The maximum length is "
                                      "116 characters.")
                           .arg(name.left(116)),
                       true, 1);
    return name.leftJustified(116, u'_') + QStringLiteral("%1").arg(++s_tempNumber, 12, 16, QLatin1Char('0')).toUpper();
}

bool EngineSession::declared(const QString& name)
{
    if (variable(name))
        return true;
    for (const TempObject& o : m_temps)
        if (o.scope == m_scope && compareText(o.name, name) == 0)
            return true;
    return false;
}

bool EngineSession::redeclared(const VariableDecl& d)
{
    if (const Variable* v = variable(d.name))
        return v->declaredBy == &d;
    for (const TempObject& o : m_temps)
        if (o.scope == m_scope && o.declaredBy == &d)
            return true;
    return false;
}

void EngineSession::declareTable(const VariableDecl& d)
{
    atomically([&] { executeCreateTable(*d.table); });
    m_temps.back().declaredBy = &d;
}

void EngineSession::registerTemp(const QString& name, const QString& stored, qint64 id, TempShape shape)
{
    if (name.startsWith(QLatin1String("##"))) {
        registerGlobalTemp(id);
        return;
    }
    m_temps.push_back({name, stored, id, m_scope, nullptr, std::move(shape)});
}

QString EngineSession::tempSchema(qint64 id)
{
    sqlite::Statement& st = prepare(QStringLiteral("SELECT type, name, sql FROM temp.sqlite_master WHERE tbl_name = ? "
                                                   "ORDER BY type, name"));
    st.bind(1, QStringLiteral("u%1").arg(id));
    QString out;
    while (st.step())
        out += st.text(0) + u' ' + st.text(1) + u' ' + st.text(2) + u'\n';
    st.reset();
    return out;
}

std::optional<EngineSession::PooledTemp> EngineSession::takePooledTemp(Catalog& cat, const QString& columns)
{
    for (std::size_t i = m_tempPool.size(); i-- > 0;) {
        if (m_tempPool[i].undoable || m_tempPool[i].shape.columns != columns)
            continue;
        PooledTemp taken = std::move(m_tempPool[i]);
        m_tempPool.erase(m_tempPool.begin() + static_cast<std::ptrdiff_t>(i));
        // Given back to its #table by a rollback, or gone with the transaction that made it.
        if (cat.objectById(taken.id))
            continue;
        const QString schema = tempSchema(taken.id);
        if (schema.isEmpty())
            continue;
        if (schema != taken.shape.schema) // changed by ALTER TABLE or CREATE INDEX: made again
            taken.shape.made.clear();
        return taken;
    }
    return std::nullopt;
}

void EngineSession::poolTemp(const TempObject& o)
{
    constexpr std::size_t kKept = 8;
    std::erase_if(m_tempPool, [&](const PooledTemp& p) { return p.id == o.id; });
    m_tempPool.push_back({o.id, o.shape, m_tranCount > 0});
    if (m_tempPool.size() <= kKept)
        return;
    const qint64 oldest = m_tempPool.front().id;
    m_tempPool.erase(m_tempPool.begin());
    try {
        Catalog& cat = tempCatalog();
        if (!cat.objectById(oldest))
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + cat.userTable(oldest));
    } catch (const sqlite::Error&) {
        // Left in the temp schema, which ends with the connection.
    }
}

std::optional<ObjectRow> EngineSession::tempRow(const TempObject& o)
{
    // An id taken in a transaction rolled back may be given again.
    auto row = tempCatalog().objectById(o.id);
    if (row && row->name != o.stored)
        return std::nullopt;
    return row;
}

void EngineSession::dropTemp(std::size_t index)
{
    const TempObject o = m_temps[index];
    const qint64 id = o.id;
    m_temps.erase(m_temps.begin() + static_cast<std::ptrdiff_t>(index));
    // A statement left unfinished by an error would keep the table from being dropped.
    for (auto& [sql, st] : m_statements)
        st->reset();
    try {
        Catalog& cat = tempCatalog();
        if (!tempRow(o))
            return;
        const QString physical = cat.userTable(id);
        cat.dropObject(id);
        if (o.shape.made.isEmpty()) {
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + physical);
            return;
        }
        // Prepared without the pre-update hook (which notes nothing of tempdb), the DELETE clears
        // the table whole rather than row by row; its own text keeps it apart from a user's DELETE.
        m_cross->unwatched(m_db.handle(),
                           [&] { prepare(QStringLiteral("DELETE FROM ") + physical + QStringLiteral(" -- whole")).exec(); });
        poolTemp(o);
    } catch (const sqlite::Error&) {
        // Left in the temp schema, which ends with the connection.
    }
}

bool EngineSession::dropTempTable(const MultiName& name, int line)
{
    const QString n = name.last();
    if (!n.startsWith(u'#'))
        return false;
    if (n.startsWith(QLatin1String("##"))) {
        const auto row = globalTempObject(n, line);
        if (row)
            dropGlobalTemp(row->id);
        return row.has_value();
    }
    for (std::size_t i = m_temps.size(); i-- > 0;)
        if (compareText(m_temps[i].name, n) == 0 && tempRow(m_temps[i])) {
            if (m_tranCount > 0) // back if the transaction is rolled back
                m_droppedTemps.push_back(m_temps[i]);
            dropTemp(i);
            return true;
        }
    return false; // not found: refused as any missing table
}

void EngineSession::restoreDroppedTemps()
{
    // The kept tables that #tables made in what was undone took are free again.
    for (TempObject& o : m_temps)
        if (!o.shape.made.isEmpty() && !tempRow(o)) {
            poolTemp(o);
            o.shape = {};
        }
    std::erase_if(m_droppedTemps, [this](const TempObject& o) {
        if (!tempRow(o))
            return false;
        m_temps.push_back(o);
        return true;
    });
    if (m_tranCount == 0) {
        m_droppedTemps.clear();
        for (PooledTemp& p : m_tempPool)
            p.undoable = false;
    }
}

void EngineSession::endScope(int scope, bool batchEnd)
{
    // A procedure's #tables end with it, whatever becomes of the transaction.
    if (!batchEnd)
        std::erase_if(m_droppedTemps, [scope](const TempObject& o) { return o.scope == scope; });
    // A batch keeps its #tables for the session; its table variables and local cursors end with it.
    for (std::size_t i = m_temps.size(); i-- > 0;)
        if (m_temps[i].scope == scope && (!batchEnd || m_temps[i].name.startsWith(u'@')))
            dropTemp(i);
    std::erase_if(m_cursors, [&](const std::unique_ptr<Cursor>& c) { return !c->global && c->scope == scope; });
}

EngineSession::ScopeFrame::ScopeFrame(EngineSession& s) : m_session(s), m_saved(s.m_scope)
{
    s.m_scope = ++s.m_scopes;
}

EngineSession::ScopeFrame::~ScopeFrame()
{
    try {
        m_session.endScope(m_session.m_scope, false);
    } catch (...) {
    }
    m_session.m_scope = m_saved;
}

// ---- SELECT INTO ----------------------------------------------------------------------

void EngineSession::executeSelectInto(const SelectStatement& s, dbclient::BatchResult& out)
{
    const QuerySpec& first = s.select->parts.front();
    for (const SelectItem& item : first.items)
        if (!item.assignTo.isEmpty())
            throw err::syntaxNearKeyword(first.into.line, QStringLiteral("INTO"));
    Translator t(*this);
    std::vector<OutColumn> cols;
    const QString sql = t.select(*s.select, nullptr, cols);
    checkAccesses(t);
    // Columns copied as they are from one table keep NOT NULL and IDENTITY, as on the server.
    std::vector<const ColumnRow*> copied(cols.size(), nullptr);
    TableTarget source;
    if (singleTable(*s.select)) {
        Translator probe(*this);
        source = probe.resolveTable(first.from.front()->name, s.line);
        std::size_t at = 0;
        for (const SelectItem& item : first.items) {
            if (item.star) {
                for (const ColumnRow& c : source.columns)
                    if (at < copied.size())
                        copied[at++] = &c;
                continue;
            }
            if (item.expr && item.expr->kind == Expr::Kind::Column && at < copied.size())
                for (const ColumnRow& c : source.columns)
                    if (compareText(c.name, item.expr->name.last()) == 0)
                        copied[at] = &c;
            ++at;
        }
    }
    const ColumnRow* identity = nullptr; // carried only when copied once
    int identities = 0;
    for (const ColumnRow* c : copied)
        if (c && c->identity) {
            identity = c;
            ++identities;
        }
    if (identities != 1)
        identity = nullptr;
    // IDENTITY(type [, seed, increment]) in the select list: a new identity column, numbered as the rows come.
    std::optional<std::size_t> numbered;
    qint64 seed = 1;
    qint64 increment = 1;
    {
        const auto stars = std::count_if(first.items.begin(), first.items.end(), [](const SelectItem& i) { return i.star; });
        // With one *, the columns it stands for are those the other items leave.
        const std::size_t starWidth = stars == 1 ? cols.size() + 1 - first.items.size() : 0;
        std::size_t at = 0;
        int seen = 0;
        for (const SelectItem& item : first.items) {
            if (item.star) {
                at += starWidth;
                continue;
            }
            if (item.expr->kind == Expr::Kind::Func && item.expr->text == u"IDENTITY") {
                if (++seen > 1 || identity)
                    throw SqlError(2744, 16, s.line,
                                   QStringLiteral("Multiple identity columns specified for table '%1'. Only one identity "
                                                  "column per table is allowed.")
                                       .arg(first.into.last()),
                                   false, 1);
                if (stars > 1)
                    throw err::unsupported(s.line, QStringLiteral("IDENTITY() beside more than one *"));
                numbered = at;
                if (item.expr->args.size() == 2) {
                    seed = evaluate(*item.expr->args[0]).toLongLong();
                    increment = evaluate(*item.expr->args[1]).toLongLong();
                }
            }
            ++at;
        }
    }
    CreateTableStatement create;
    create.line = s.line;
    create.table = first.into;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].name.isEmpty())
            throw SqlError(8155, 16, s.line,
                           QStringLiteral("No column was specified for column %1 of '%2'.").arg(i + 1).arg(first.into.last()),
                           false, 1);
        ColumnDef c;
        c.name = cols[i].name;
        c.type = specOf(cols[i].type);
        c.nullability = copied[i] && !copied[i]->nullable ? 0 : 1;
        c.line = s.line;
        if (identity && copied[i] == identity) {
            const auto id = source.catalog->identity(source.object.id);
            c.identity = true;
            c.seed = id ? id->seed : 1;
            c.increment = id ? id->increment : 1;
            c.nullability = 0;
        }
        if (numbered == i) {
            c.identity = true;
            c.seed = seed;
            c.increment = increment;
            c.nullability = 0;
        }
        create.columns.push_back(std::move(c));
    }
    const std::size_t temps = m_temps.size();
    qint64 count = 0;
    try {
        atomically([&] {
            executeCreateTable(create);
            Translator target(*this);
            const TableTarget made = target.resolveTable(first.into, s.line);
            QStringList names, values;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                names << QStringLiteral("\"c%1\"").arg(i + 1);
                values << (numbered == i ? QStringLiteral("%1 + (row_number() OVER () - 1) * %2").arg(seed).arg(increment)
                                         : QStringLiteral("\"src\".\"o%1\"").arg(i + 1));
            }
            sqlite::Statement& st = prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (%4) AS \"src\"")
                                                .arg(made.physical, names.join(u','), values.join(u','), sql));
            bindAll(st, t.params());
            try {
                // A #table's rows are noted nowhere: written without the pre-update hook (see change()).
                if (m_tempCatalog && made.catalog == m_tempCatalog && !m_cross->rowWatch())
                    m_cross->unwatched(m_db.handle(), [&] { st.exec(); });
                else
                    st.exec();
            } catch (const sqlite::Error& e) {
                rethrow(e, s.line);
            }
            count = m_db.changes();
            for (std::size_t i = 0; (identity || numbered) && i < copied.size(); ++i)
                if ((identity && copied[i] == identity) || numbered == i) {
                    // The new table goes on from the highest value it was given.
                    auto id = made.catalog->identity(made.object.id).value_or(Catalog::Identity{});
                    const QVariant top = m_db.scalar(QStringLiteral("SELECT max(\"c%1\") FROM %2").arg(i + 1).arg(made.physical));
                    if (!top.isNull())
                        id.current = top.toLongLong();
                    made.catalog->setIdentity(made.object.id, id);
                }
        });
    } catch (...) {
        // The table went with the statement; a kept one it took is free again.
        for (std::size_t i = temps; i < m_temps.size(); ++i)
            if (!m_temps[i].shape.made.isEmpty() && !tempRow(m_temps[i]))
                poolTemp(m_temps[i]);
        m_temps.resize(temps);
        throw;
    }
    rowCount(out, count);
}

// ---- INSERT ... EXEC ------------------------------------------------------------------

bool EngineSession::captureRows(sqlite::Statement& st, const std::vector<OutColumn>& cols, int line)
{
    if (!m_capture)
        return false;
    Capture::Set set;
    for (const OutColumn& c : cols)
        set.types.push_back(c.type);
    try {
        while (st.step()) {
            QVariantList row;
            row.reserve(static_cast<int>(cols.size()));
            for (std::size_t i = 0; i < cols.size(); ++i)
                row.push_back(st.value(static_cast<int>(i)));
            set.rows.push_back(std::move(row));
        }
        st.reset();
    } catch (const sqlite::Error& e) {
        rethrow(e, line);
    }
    m_rowCount = static_cast<qint64>(set.rows.size());
    m_capture->sets.push_back(std::move(set));
    return true;
}

bool EngineSession::captureResult(const std::vector<dbclient::Column>& columns, std::vector<QVariantList>& data)
{
    if (!m_capture)
        return false;
    Capture::Set set;
    // A fixed-length column's values come padded already.
    for (const dbclient::Column& c : columns)
        set.types.push_back(SqlType::of(c.type == u"char"    ? QStringLiteral("varchar")
                                        : c.type == u"nchar" ? QStringLiteral("nvarchar")
                                                             : c.type));
    m_rowCount = static_cast<qint64>(data.size());
    set.rows = std::move(data);
    m_capture->sets.push_back(std::move(set));
    return true;
}

void EngineSession::insertFromExec(const InsertStatement& s, dbclient::BatchResult& out)
{
    if (m_capture)
        throw SqlError(8164, 16, s.line, QStringLiteral("An INSERT EXEC statement cannot be nested."), false, 1);
    std::size_t expected = 0;
    {
        Translator t(*this);
        const TableTarget target = t.resolveTable(s.table, s.line);
        expected = static_cast<std::size_t>(s.columns.size());
        if (s.columns.isEmpty())
            for (const ColumnRow& c : target.columns)
                expected += c.identity ? 0 : 1;
    }
    // The result sets of the procedure or the string become rows of a scratch #table, then are
    // inserted as INSERT ... SELECT would insert them.
    Capture capture;
    struct Release {
        Capture*& slot;
        ~Release() { slot = nullptr; }
    } release{m_capture};
    m_capture = &capture;
    executeExec(static_cast<const ExecStatement&>(*s.exec), out);
    m_capture = nullptr;
    for (const Capture::Set& set : capture.sets)
        if (set.types.size() != expected)
            throw SqlError(213, 16, s.line,
                           QStringLiteral("Insert Error: Column name or number of supplied values does not match "
                                          "table definition."),
                           false, 4);
    if (capture.sets.empty()) {
        rowCount(out, 0);
        return;
    }
    const QString scratch = QStringLiteral("#insert exec %1").arg(m_scopes + 1);
    CreateTableStatement create;
    create.line = s.line;
    create.table.parts << scratch;
    for (std::size_t i = 0; i < expected; ++i) {
        ColumnDef c;
        c.name = QStringLiteral("c%1").arg(i + 1);
        c.type = specOf(capture.sets.front().types[i]);
        c.nullability = 1;
        create.columns.push_back(std::move(c));
    }
    // The scratch table ends with the statement, however it ends.
    struct Scratch {
        EngineSession& session;
        QString name;
        ~Scratch()
        {
            for (std::size_t i = session.m_temps.size(); i-- > 0;)
                if (session.m_temps[i].name == name) {
                    session.dropTemp(i);
                    break;
                }
        }
    } dropScratch{*this, scratch};
    atomically([&] { executeCreateTable(create); });
    {
        Translator t(*this);
        const TableTarget made = t.resolveTable(create.table, s.line);
        QStringList marks;
        for (std::size_t i = 0; i < expected; ++i)
            marks << QStringLiteral("?%1").arg(i + 1);
        atomically([&] {
            sqlite::Statement& st = prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(made.physical, marks.join(u',')));
            try {
                for (const Capture::Set& set : capture.sets)
                    for (const QVariantList& row : set.rows) {
                        st.reset();
                        for (std::size_t i = 0; i < expected; ++i)
                            st.bind(static_cast<int>(i + 1), row[static_cast<int>(i)]);
                        st.exec();
                    }
                st.reset();
            } catch (const sqlite::Error& e) {
                rethrow(e, s.line);
            }
        });
    }
    InsertStatement insert;
    insert.line = s.line;
    insert.table = s.table;
    insert.columns = s.columns;
    insert.select = std::make_unique<SelectStmt>();
    insert.select->line = s.line;
    QuerySpec q;
    q.line = s.line;
    SelectItem all;
    all.star = true;
    q.items.push_back(std::move(all));
    auto ref = std::make_unique<TableRef>();
    ref->line = s.line;
    ref->name.parts << scratch;
    q.from.push_back(std::move(ref));
    insert.select->parts.push_back(std::move(q));
    executeInsert(insert, out);
}

} // namespace dbserver
