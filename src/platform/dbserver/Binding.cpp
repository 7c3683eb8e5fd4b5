// Names bound between parsing and running, as the server binds them when it compiles.
//
// A procedure, function or trigger is bound when it is created or altered: every variable its body
// names must be declared before (137), once (134); every statement whose tables all exist is translated
// against the catalogue, its parameters and variables, so that a misspelt column, an ambiguous one, a
// grouping error, a built-in called wrongly or an unknown function is refused then, not when it runs.
// Table variables and table-valued functions are read as the tables they declare; an UPDATE or DELETE
// may name its target by an alias of its FROM clause. A statement naming a table that does not exist
// yet or a #table is bound when it runs (deferred name resolution), its columns with it. An inline
// function's tables are found when it is created, as a view's are. A batch is bound for its temporary
// tables: one made twice (in both branches of an IF too) is refused before anything runs (2714). A batch
// the client sends is bound as a body is, before any of it runs; past a USE its statements are bound
// when they run, the database they name being another.
//
// Binding reads the catalogue only: nothing runs, nothing is written. Modules already stored are never
// bound again: they run as they did.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Control.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/TreeWalk.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <vector>

namespace dbserver {

namespace {

// What the binding of a module refuses: the errors the server finds when it compiles. Anything else a
// translation meets (a value that will not convert, a right) is left for the statement to meet when it runs.
bool compileError(int number)
{
    switch (number) {
    case 104: // ORDER BY of a UNION
    case 107: // column prefix
    case 108: // ORDER BY ordinal
    case 109: // more columns than values
    case 110: // fewer columns than values
    case 116: // a subquery of many columns
    case 120: // select list shorter than the insert list
    case 121: // select list longer than the insert list
    case 131: // length
    case 137: // variable
    case 141: // assignment beside retrieval
    case 155: // date part
    case 174: // argument count
    case 195: // function
    case 205: // UNION of other column counts
    case 206: // operand type clash
    case 207: // column
    case 209: // ambiguous column
    case 213: // values for the table's columns
    case 243: // type of CAST or CONVERT
    case 264: // column named twice
    case 306: // text compared or sorted
    case 311: // text of inserted or deleted
    case 313: // too few arguments
    case 1062: // WITH TIES
    case 2715: // type
    case 4506: // a function's column named twice
    case 8102: // identity column updated
    case 8144: // too many arguments
        return true;
    default: return number >= 8118 && number <= 8127; // grouping
    }
}

// INSERTs of rows of literals found sound, whatever batch bound them: the database (its catalogue and the
// version of its SQLite schema, which every change of a table's columns moves), the user and the
// statement's shape. A script sent in many batches inserts into the same few tables again and again.
struct SoundInsert {
    const Catalog* catalog = nullptr;
    QString database;
    qint64 schemaVersion = 0;
    int uid = 0;
    NameParts table;
    QStringList columns;
    std::size_t width = 0;
};
thread_local std::vector<SoundInsert> t_soundInserts; // the last few, the latest at the back
constexpr std::size_t kSoundInserts = 16;

// Whether the name's last part starts with the character (a variable, a temporary table).
bool startsWith(const MultiName& name, char16_t c)
{
    return !name.parts.isEmpty() && !name.parts.last().isEmpty() && name.parts.last().front() == c;
}

// In place of a column of inserted or deleted that an AFTER trigger may not read: found in the SQL of a
// statement translated, never run.
const QString kLargeOfTrigger = QStringLiteral("\"large311_");

// The variables and tables a statement names, its own statements aside (those of IF, WHILE, a block).
struct Names {
    std::vector<std::pair<const QString*, int>> variables; // as written (in the tree), line
    std::vector<const MultiName*> tables;
    std::vector<const TableRef*> functions; // table-valued functions
    const MultiName* target = nullptr;      // of an UPDATE or DELETE
    std::vector<const QString*> aliases;    // of the tables named in FROM clauses

    // Emptied for the next statement, the room kept.
    Names& cleared()
    {
        variables.clear();
        tables.clear();
        functions.clear();
        target = nullptr;
        aliases.clear();
        return *this;
    }
};

class NameWalk final : public TreeWalk {
public:
    explicit NameWalk(Names& n) : m_names(n) {}

protected:
    void variable(const QString& name, int line) override
    {
        // @name, not @@name.
        if (name.size() >= 1 && name.front() == u'@' && (name.size() == 1 || name[1] != u'@'))
            m_names.variables.emplace_back(&name, line);
    }

    void node(const Expr& e) override
    {
        if (e.kind == Expr::Kind::Variable)
            variable(e.text, e.line);
    }

    void named(const TableRef& r) override
    {
        if (!r.alias.isEmpty())
            m_names.aliases.push_back(&r.alias);
        if (r.function)
            m_names.functions.push_back(&r);
        else
            table(r.name);
    }

    void written(const MultiName& name) override
    {
        m_names.target = &name;
        table(name);
    }

private:
    void table(const MultiName& name)
    {
        if (name.parts.size() == 1 && !name.quotedAt && !name.parts.last().isEmpty() && name.parts.last().front() == u'@')
            variable(name.parts.last(), name.line);
        m_names.tables.push_back(&name);
    }

    Names& m_names;
};

} // namespace

class EngineSession::Binder {
public:
    Binder(EngineSession& session, const CreateModuleStatement* module) : m_session(session), m_module(module) {}

    void statements(const std::vector<StmtPtr>& body)
    {
        for (const StmtPtr& s : body)
            statement(*s);
    }

    void declare(const QString& name, const SqlType& type)
    {
        m_session.m_variables.insert(lowerName(name), Variable{type, QVariant(), nullptr});
        m_declared.declare(name, type);
    }

    void tableVariable(const QString& name) { m_tableVariables.insert(lowerName(name)); }

    // A table variable read as a table of its columns while the body is bound; one with computed
    // columns is bound when it runs.
    void tableVariable(const QString& name, const std::vector<ColumnDef>& definitions)
    {
        tableVariable(name);
        auto t = std::make_shared<TableTarget>();
        t->catalog = &m_session.catalog();
        t->database = QStringLiteral("tempdb");
        t->object.name = name;
        t->object.uid = kUidDbo;
        t->object.xtype = QStringLiteral("U");
        t->physical = QStringLiteral("temp.\"bound_variable\"");
        int colid = 0;
        for (const ColumnDef& c : definitions) {
            if (c.computed)
                return;
            ColumnRow row;
            row.name = c.name;
            row.colid = ++colid;
            try {
                row.type = resolveType(c.type);
            } catch (const SqlError& e) {
                if (compileError(e.number()) && !m_afterUse) // past a USE, types are another database's
                    throw named(e);
                return;
            }
            row.identity = c.identity;
            row.nullable = c.nullability != 0 && !c.primaryKey && !c.identity;
            t->sourceColumns.push_back({c.name, QStringLiteral("\"c%1\"").arg(colid), row.type, colid});
            t->columns.push_back(std::move(row));
        }
        m_boundTables.insert(lowerName(name), std::move(t));
    }

    // Tables the body makes or changes: statements naming them are bound when they run.
    void madeHere(const std::vector<StmtPtr>& body)
    {
        for (const StmtPtr& s : body)
            madeBy(*s);
    }

    void statement(const Stmt& s)
    {
        switch (s.kind) {
        case Stmt::Kind::CreateTable: {
            const MultiName& t = static_cast<const CreateTableStatement&>(s).table;
            if (startsWith(t, u'#'))
                temporaryTable(t.last(), s.line);
            break;
        }
        case Stmt::Kind::Select: {
            const SelectStmt& q = *static_cast<const SelectStatement&>(s).select;
            if (!q.parts.empty() && startsWith(q.parts.front().into, u'#'))
                temporaryTable(q.parts.front().into.last(), s.line);
            break;
        }
        case Stmt::Kind::Declare:
            if (m_module || m_batch)
                for (const VariableDecl& d : static_cast<const DeclareStatement&>(s).variables)
                    declaration(d);
            return;
        case Stmt::Kind::If: {
            const auto& i = static_cast<const IfStatement&>(s);
            names(s);
            statement(*i.then);
            if (i.otherwise)
                statement(*i.otherwise);
            return;
        }
        case Stmt::Kind::While:
            names(s);
            statement(*static_cast<const WhileStatement&>(s).body);
            return;
        case Stmt::Kind::Block: statements(static_cast<const BlockStatement&>(s).body); return;
        case Stmt::Kind::Other: statements(static_cast<const OtherStatement&>(s).body); return;
        case Stmt::Kind::Use:
            if (m_module && m_module->type != ModuleType::Function)
                throw named(SqlError(154, 15, s.line,
                                     QStringLiteral("a USE database statement is not allowed in a procedure, function "
                                                    "or trigger."),
                                     true, 1));
            m_afterUse = m_batch;
            return;
        case Stmt::Kind::SetOption: {
            // SET ROWCOUNT @n, SET TEXTSIZE @n: a variable of the body.
            const QString& value = static_cast<const SetOptionStatement&>(s).value;
            if ((m_module || m_batch) && value.startsWith(u'@') && !value.startsWith(QLatin1String("@@"))
                && !m_session.m_variables.contains(lowerName(value)))
                throw named(err::mustDeclare(s.line, value));
            return;
        }
        default: break;
        }
        names(s);
    }

    SqlError named(SqlError e) const
    {
        if (m_module)
            e.setProcedure(m_module->name.last());
        return e;
    }

    void temporaryTable(const QString& name, int line)
    {
        if (m_temporary.contains(lowerName(name)))
            throw named(err::alreadyExists(line, name));
        m_temporary.insert(lowerName(name));
    }

    void declaration(const VariableDecl& d)
    {
        const QString key = lowerName(d.name);
        if (m_session.m_variables.contains(key) || m_tableVariables.contains(key))
            throw named(SqlError(134, 15, d.line,
                                 QStringLiteral("The variable name '%1' has already been declared. Variable names "
                                                "must be unique within a query batch or stored procedure.")
                                     .arg(d.name),
                                 true, 1));
        if (d.table) {
            tableVariable(d.name, d.table->columns);
            return;
        }
        SqlType type = SqlType::of(QStringLiteral("cursor"));
        if (!d.cursor) {
            try {
                type = resolveType(d.type);
            } catch (const SqlError& e) {
                if (compileError(e.number()) && !m_afterUse) // past a USE, types are another database's
                    throw named(e);
                type = SqlType::of(QStringLiteral("sql_variant")); // refused, if at all, when it runs
            }
        }
        declare(d.name, type);
    }

    void madeBy(const Stmt& s)
    {
        switch (s.kind) {
        case Stmt::Kind::CreateTable: m_made.insert(lowerName(static_cast<const CreateTableStatement&>(s).table.last())); return;
        case Stmt::Kind::Select: {
            const SelectStmt& q = *static_cast<const SelectStatement&>(s).select;
            if (!q.parts.empty() && !q.parts.front().into.empty())
                m_made.insert(lowerName(q.parts.front().into.last()));
            return;
        }
        case Stmt::Kind::If: {
            const auto& i = static_cast<const IfStatement&>(s);
            madeBy(*i.then);
            if (i.otherwise)
                madeBy(*i.otherwise);
            return;
        }
        case Stmt::Kind::While: madeBy(*static_cast<const WhileStatement&>(s).body); return;
        case Stmt::Kind::Block: madeHere(static_cast<const BlockStatement&>(s).body); return;
        case Stmt::Kind::Other:
            if (const auto* a = dynamic_cast<const AlterTableStatement*>(&s))
                m_made.insert(lowerName(a->table.last()));
            madeHere(static_cast<const OtherStatement&>(s).body);
            return;
        default: return;
        }
    }

    // Two parts of names alike but for case; plain ASCII without the Unicode tables.
    static bool samePart(const QString& x, const QString& y)
    {
        if (x.size() != y.size())
            return false;
        if (x.constData() == y.constData())
            return true;
        for (qsizetype i = 0; i < x.size(); ++i) {
            const char16_t a = x[i].unicode(), b = y[i].unicode();
            if ((a | b) >= 0x80)
                return x.compare(y, Qt::CaseInsensitive) == 0;
            if (a != b && !((a | 0x20) == (b | 0x20) && (a | 0x20) >= u'a' && (a | 0x20) <= u'z'))
                return false;
        }
        return true;
    }

    // A table the statement may be bound against now; a body names the same tables again and again.
    bool bindable(const MultiName& n)
    {
        for (const auto& [parts, b] : m_bindable)
            if (std::equal(parts.begin(), parts.end(), n.parts.begin(), n.parts.end(), samePart))
                return b;
        const bool b = existing(n);
        m_bindable.emplace_back(n.parts, b);
        return b;
    }

    bool existing(const MultiName& n)
    {
        if (n.parts.size() > 3 || n.parts.isEmpty())
            return false;
        const QString name = n.last();
        if (n.tableVariable())
            return n.parts.size() == 1 && m_boundTables.contains(lowerName(name));
        if (name.startsWith(u'#') || m_made.contains(lowerName(name)))
            return false;
        Catalog& cat = m_session.catalog();
        if (!n.part(2).isEmpty() && compareText(n.part(2), cat.name()) != 0)
            return false;
        if (n.parts.size() == 1
            && (name.compare(QLatin1String("inserted"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("deleted"), Qt::CaseInsensitive) == 0))
            return m_session.m_trigger != nullptr;
        const QString owner = n.part(1);
        if (compareText(owner, QStringLiteral("INFORMATION_SCHEMA")) == 0)
            return false;
        if (findSystemTable(name) && (owner.isEmpty() || compareText(owner, QStringLiteral("dbo")) == 0))
            return true;
        const auto o = cat.findObject(owner, name, m_session.uidIn(cat));
        return o && (o->xtype == u"U" || o->xtype == u"V");
    }

    void names(const Stmt& s)
    {
        if (!m_module && !m_batch)
            return;
        // A script inserts rows of literals into the same table again and again: one such INSERT after
        // another of the same table, columns and width is not bound again.
        const auto* literal = s.kind == Stmt::Kind::Insert ? static_cast<const InsertStatement*>(&s) : nullptr;
        if (literal && !literalRows(*literal))
            literal = nullptr;
        if (literal && m_literalShape.same(*literal))
            return;
        if (literal && knownSound(*literal)) {
            m_literalShape = {literal->table.parts, literal->columns, literal->rows.front().size(),
                              literal->table.quotedAt, true};
            return;
        }
        m_translated = false;
        Names& n = m_names.cleared();
        NameWalk(n).statement(s);
        if (s.kind != Stmt::Kind::Update && s.kind != Stmt::Kind::Delete)
            n.target = nullptr;
        bound(n, s.line, [&] { translate(s); });
        if (literal) {
            m_literalShape = {literal->table.parts, literal->columns, literal->rows.front().size(),
                              literal->table.quotedAt, true};
            Catalog& cat = m_session.catalog();
            const qint64 version = m_translated && !m_afterUse && m_batch && m_made.isEmpty() ? schemaVersion(cat) : -1;
            if (version >= 0) {
                if (t_soundInserts.size() == kSoundInserts)
                    t_soundInserts.erase(t_soundInserts.begin());
                t_soundInserts.push_back({&cat, cat.name(), version, m_session.uidIn(cat), literal->table.parts,
                                          literal->columns, literal->rows.front().size()});
            }
        }
    }

    // An INSERT of literals of the shape of one found sound while the catalogue stayed as it is.
    bool knownSound(const InsertStatement& i)
    {
        if (t_soundInserts.empty() || !m_batch || m_afterUse || !m_made.isEmpty())
            return false;
        Catalog& cat = m_session.catalog();
        const auto same = [&](const SoundInsert& k) {
            return k.catalog == &cat && k.width == i.rows.front().size() && k.columns == i.columns
                   && std::equal(k.table.begin(), k.table.end(), i.table.parts.begin(), i.table.parts.end())
                   && k.database == cat.name();
        };
        if (std::none_of(t_soundInserts.begin(), t_soundInserts.end(), same))
            return false;
        const qint64 version = schemaVersion(cat);
        if (version < 0)
            return false;
        const int uid = m_session.uidIn(cat);
        return std::any_of(t_soundInserts.begin(), t_soundInserts.end(), [&](const SoundInsert& k) {
            return same(k) && k.schemaVersion == version && k.uid == uid;
        });
    }

    // The version of the database's SQLite schema; -1 when it cannot be read now.
    qint64 schemaVersion(const Catalog& cat)
    {
        const QString schema = u'"' + QString(cat.schema()).replace(u'"', QStringLiteral("\"\"")) + u'"';
        try {
            return m_session.m_db.scalar(QStringLiteral("PRAGMA %1.schema_version").arg(schema)).toLongLong();
        } catch (const sqlite::Error&) {
            return -1;
        }
    }

    // An INSERT of rows of literals only, each row as wide as the first.
    static bool literalRows(const InsertStatement& i)
    {
        if (i.rows.empty() || i.select || i.exec || i.defaultValues || i.table.quotedAt || startsWith(i.table, u'@')
            || startsWith(i.table, u'#'))
            return false;
        const std::size_t width = i.rows.front().size();
        for (const auto& row : i.rows) {
            if (row.size() != width)
                return false;
            for (const ExprPtr& v : row)
                if (v && v->kind != Expr::Kind::Literal)
                    return false;
        }
        return true;
    }

    // The last INSERT of literals bound: its table, columns and width as written.
    struct LiteralShape {
        NameParts table;
        QStringList columns;
        std::size_t width = 0;
        bool quotedAt = false;
        bool set = false;

        bool same(const InsertStatement& i) const
        {
            return set && width == i.rows.front().size() && quotedAt == i.table.quotedAt && columns == i.columns
                   && std::equal(table.begin(), table.end(), i.table.parts.begin(), i.table.parts.end());
        }
    };

    // An inline function's query.
    void query(const SelectStmt& q, int line)
    {
        Names& n = m_names.cleared();
        NameWalk(n).select(q);
        // Its tables are found now, as a view's are.
        for (const MultiName* t : n.tables)
            if (missing(*t))
                throw named(err::invalidObject(line, t->display()));
        bound(n, line, [&] {
            Translator t(m_session);
            t.checkOnly();
            t.keepFound(&m_found);
            t.keepDeclared(&m_declared);
            std::vector<OutColumn> columns;
            t.select(q, nullptr, columns);
            for (std::size_t i = 0; i < columns.size(); ++i)
                for (std::size_t k = 0; k < i; ++k)
                    if (compareText(columns[k].name, columns[i].name) == 0)
                        throw SqlError(4506, 16, line,
                                       QStringLiteral("Column names in each view or function must be unique. Column "
                                                      "name '%1' in view or function '%2' is specified more than once.")
                                           .arg(columns[i].name, m_module->name.last()),
                                       true, 1);
        });
    }

    // A table of this database named that is not there (not a #table, a table variable, one made here).
    bool missing(const MultiName& n)
    {
        if (n.parts.isEmpty() || n.parts.size() > 2 || startsWith(n, u'#') || n.tableVariable())
            return false;
        if (compareText(n.part(1), QStringLiteral("INFORMATION_SCHEMA")) == 0 || m_made.contains(lowerName(n.last())))
            return false;
        return !bindable(n);
    }

    // A table-valued function of this database that is there.
    bool function(const MultiName& n)
    {
        if (n.parts.isEmpty() || n.parts.size() > 3)
            return false;
        Catalog& cat = m_session.catalog();
        if (!n.part(2).isEmpty() && compareText(n.part(2), cat.name()) != 0)
            return false;
        const auto o = cat.findObject(n.part(1), n.last(), m_session.uidIn(cat));
        return o && (o->xtype == u"IF" || o->xtype == u"TF");
    }

    // The target of an UPDATE or DELETE named by an alias its FROM clause gives.
    static bool alias(const Names& n, const MultiName* t)
    {
        if (t != n.target || t->parts.size() != 1)
            return false;
        return std::any_of(n.aliases.begin(), n.aliases.end(), [&](const QString* a) { return samePart(*a, t->last()); });
    }

    // The variables named declared; the statement translated when every table it names exists.
    template <class Translate>
    void bound(const Names& n, int line, const Translate& translated)
    {
        for (const auto& v : n.variables) {
            const QString& name = *v.first;
            // Names read alike mostly share their text.
            const auto seen = [&](const QString& d) {
                return d.size() == name.size() && (d.constData() == name.constData() || d == name);
            };
            if (std::any_of(m_declaredSeen.begin(), m_declaredSeen.end(), seen))
                continue;
            const QString key = lowerName(name);
            if (!m_session.m_variables.contains(key) && !m_tableVariables.contains(key))
                throw named(err::mustDeclare(line, name));
            if (m_declaredSeen.size() < kDeclaredSeen)
                m_declaredSeen.push_back(name);
        }
        if (m_afterUse)
            return;
        for (const MultiName* t : n.tables)
            if (!alias(n, t) && !bindable(*t))
                return;
        for (const TableRef* f : n.functions)
            if (!function(f->name))
                return;
        try {
            translated();
            m_translated = true;
        } catch (const SqlError& e) {
            if (!compileError(e.number()))
                return;
            SqlError at = e;
            at.setLine(line);
            throw named(at);
        }
    }

    static bool hasColumn(const TableTarget& t, const QString& name)
    {
        for (const SourceColumn& c : t.sourceColumns)
            if (sameName(c.name, name))
                return true;
        for (const ColumnRow& c : t.columns)
            if (sameName(c.name, name))
                return true;
        return false;
    }

    // A variable's type: the body's declared ones found without the session's table.
    const SqlType* variableType(const QString& name)
    {
        if (const SqlType* t = m_declared.find(name))
            return t;
        const Variable* v = m_session.variable(name);
        return v ? &v->type : nullptr;
    }

    // An INSERT's values as many as the columns they fill: with a list, one for each column named; without,
    // one for each column but the identity and computed ones.
    static void insertCounts(const InsertStatement& i, const TableTarget& target, std::size_t selected)
    {
        if (i.exec || i.defaultValues || target.view || target.columns.empty())
            return;
        const bool listed = !i.columns.isEmpty();
        std::size_t count = static_cast<std::size_t>(i.columns.size());
        bool identity = false;
        if (!listed)
            for (const ColumnRow& c : target.columns) {
                identity = identity || c.identity;
                if (!c.identity && c.computed.isEmpty())
                    ++count;
            }
        std::size_t given = 0;
        if (!i.rows.empty()) {
            given = i.rows.front().size();
        } else if (i.select) {
            given = selected;
        } else {
            return;
        }
        if (given == count || (!listed && identity && given == target.columns.size())) // the latter: 8101 when run
            return;
        if (!listed)
            throw SqlError(213, 16, i.line,
                           QStringLiteral("Insert Error: Column name or number of supplied values does not match table "
                                          "definition."),
                           true, 4);
        if (!i.rows.empty())
            throw given < count ? SqlError(109, 15, i.line,
                                           QStringLiteral("There are more columns in the INSERT statement than values "
                                                          "specified in the VALUES clause. The number of values in the "
                                                          "VALUES clause must match the number of columns specified in "
                                                          "the INSERT statement."),
                                           true, 1)
                                : SqlError(110, 15, i.line,
                                           QStringLiteral("There are fewer columns in the INSERT statement than values "
                                                          "specified in the VALUES clause. The number of values in the "
                                                          "VALUES clause must match the number of columns specified in "
                                                          "the INSERT statement."),
                                           true, 1);
        throw SqlError(given < count ? 120 : 121, 15, i.line,
                       QStringLiteral("The select list for the INSERT statement contains %1 items than the insert list. "
                                      "The number of SELECT values must match the number of INSERT columns.")
                           .arg(given < count ? QStringLiteral("fewer") : QStringLiteral("more")),
                       true, 1);
    }

    // The statement resolved and checked as it would be translated to run; its SQL is not written, but
    // where the 311 check below reads it.
    void translate(const Stmt& s)
    {
        Translator t(m_session);
        if (!m_largeOfTrigger)
            t.checkOnly();
        t.keepFound(&m_found);
        t.keepDeclared(&m_declared);
        QString sql;
        std::vector<OutColumn> columns;
        switch (s.kind) {
        case Stmt::Kind::Select: {
            const SelectStmt& q = *static_cast<const SelectStatement&>(s).select;
            std::vector<QString> xmlTables;
            if (!q.forXml.isEmpty())
                t.forXml(&q.parts.front(), &xmlTables);
            sql = t.select(q, nullptr, columns);
            // A value set to a variable of a type it never converts to by itself.
            const auto& items = q.parts.front().items;
            if (q.parts.size() == 1 && items.size() == columns.size())
                for (std::size_t k = 0; k < items.size(); ++k)
                    if (!items[k].assignTo.isEmpty())
                        if (const SqlType* to = variableType(items[k].assignTo))
                            checkGuidSource(columns[k].type, *to, false, s.line);
            break;
        }
        case Stmt::Kind::Insert: {
            const auto& i = static_cast<const InsertStatement&>(s);
            const std::shared_ptr<const TableTarget> target = t.sharedTable(i.table, s.line);
            for (qsizetype k = 0; k < i.columns.size(); ++k) {
                const QString& c = i.columns[k];
                if (!hasColumn(*target, c))
                    throw err::invalidColumn(s.line, c);
                for (qsizetype j = 0; j < k; ++j)
                    if (sameName(i.columns[j], c))
                        throw SqlError(264, 16, s.line,
                                       QStringLiteral("Column name '%1' appears more than once in the result column "
                                                      "list.")
                                           .arg(c),
                                       true, 1);
            }
            for (const auto& row : i.rows)
                for (const ExprPtr& v : row)
                    if (v && v->kind != Expr::Kind::Literal) // a literal is met when it runs
                        sql += t.expr(*v, nullptr).sql;
            if (i.select)
                sql += t.select(*i.select, nullptr, columns);
            insertCounts(i, *target, columns.size());
            break;
        }
        case Stmt::Kind::Update: {
            const auto& u = static_cast<const UpdateStatement&>(s);
            if (!u.currentOf.cursor.isEmpty())
                return;
            Scope scope;
            int index = -1;
            const std::shared_ptr<const TableTarget> target =
                writeTarget(t, scope, u.table, u.from, sql, s.line, index);
            for (const Assignment& a : u.assignments) {
                if (!a.column.parts.isEmpty() && !hasColumn(*target, a.column.parts.last()))
                    throw err::invalidColumn(s.line, a.column.last());
                if (!a.column.parts.isEmpty() && !target->view)
                    for (const ColumnRow& c : target->columns)
                        if (c.identity && sameName(c.name, a.column.last()))
                            throw SqlError(8102, 16, s.line,
                                           QStringLiteral("Cannot update identity column '%1'.").arg(c.name), false, 1);
                if (a.value)
                    sql += t.expr(*a.value, &scope).sql;
            }
            if (u.where)
                sql += t.expr(*u.where, &scope).sql;
            break;
        }
        case Stmt::Kind::Delete: {
            const auto& d = static_cast<const DeleteStatement&>(s);
            if (!d.currentOf.cursor.isEmpty())
                return;
            Scope scope;
            int index = -1;
            writeTarget(t, scope, d.table, d.from, sql, s.line, index);
            if (d.where)
                sql += t.expr(*d.where, &scope).sql;
            break;
        }
        case Stmt::Kind::SetVariable: {
            const auto& v = static_cast<const SetVariableStatement&>(s);
            const Variable* target = m_session.variable(v.variable);
            if (target && target->type.name == u"cursor")
                return;
            const TExpr value = t.expr(*v.value, nullptr);
            if (target)
                checkGuidSource(value.type, target->type, false, s.line);
            sql = value.sql;
            break;
        }
        case Stmt::Kind::If: sql = t.expr(*static_cast<const IfStatement&>(s).condition, nullptr).sql; break;
        case Stmt::Kind::While: sql = t.expr(*static_cast<const WhileStatement&>(s).condition, nullptr).sql; break;
        case Stmt::Kind::Print: sql = t.expr(*static_cast<const PrintStatement&>(s).value, nullptr).sql; break;
        case Stmt::Kind::Return:
            if (const auto& r = static_cast<const ReturnStatement&>(s); r.value)
                sql = t.expr(*r.value, nullptr).sql;
            break;
        default: return;
        }
        if (m_largeOfTrigger && sql.contains(kLargeOfTrigger))
            throw SqlError(311, 16, s.line,
                           QStringLiteral("Cannot use text, ntext, or image columns in the 'inserted' and 'deleted' "
                                          "tables."),
                           true, 1);
    }

    EngineSession& m_session;
    const CreateModuleStatement* m_module; // null for a batch
    bool m_batch = false;                  // a batch bound as a body
    bool m_afterUse = false;               // a USE passed: its tables are another database's
    VariableTable m_variables;             // a batch's, declared so far
    LiteralShape m_literalShape;           // of the last INSERT of literals found sound
    bool m_translated = false;             // the statement being bound was translated
    QSet<QString> m_tableVariables;        // declared so far, lower case
    QSet<QString> m_temporary;             // #tables made so far
    QSet<QString> m_made;                  // tables the body makes or alters
    std::vector<std::pair<NameParts, bool>> m_bindable; // by name as written, parts without case
    QHash<QString, std::shared_ptr<const TableTarget>> m_boundTables; // table variables, lower case
    bool m_largeOfTrigger = false;         // inserted or deleted has columns the trigger may not read
    FoundTables m_found;                   // tables looked up by the statements bound so far
    DeclaredVariables m_declared;          // the body's variables declared so far
    // Variables as written that were found declared: nothing undeclares one while a body is bound, and a
    // body names the same few again and again.
    static constexpr std::size_t kDeclaredSeen = 16;
    std::vector<QString> m_declaredSeen;
    Names m_names;                         // of the statement being bound
};

void EngineSession::bindModule(const CreateModuleStatement& s, const std::vector<SqlType>& parameterTypes,
                               const std::optional<ObjectRow>& table)
{
    // The body's variables only: the session's are out of its reach.
    const Keep<VariableTable> variables(m_variables, {});
    Binder b(*this, &s);
    for (std::size_t i = 0; i < s.parameters.size(); ++i)
        b.declare(s.parameters[i].name, parameterTypes[i]);
    if (!s.returnTableName.isEmpty())
        b.tableVariable(s.returnTableName, s.returnTable);
    const Keep<const QHash<QString, std::shared_ptr<const TableTarget>>*> boundTables(m_boundTables, &b.m_boundTables);
    b.madeHere(s.body);

    // A trigger's inserted and deleted: its table's columns, never read here. An AFTER trigger may not
    // read their text, ntext and image columns.
    TriggerContext context;
    const bool onTable = table && table->xtype == u"U";
    if (onTable) {
        Translator t(*this);
        const TableTarget target = t.resolveTable(s.table, s.line);
        const bool after = (s.triggerStatus & kTriggerInsteadOf) == 0;
        auto pseudo = [&](const char* name) {
            TableTarget p;
            p.catalog = target.catalog;
            p.database = target.database;
            p.object.name = QString::fromLatin1(name);
            p.object.uid = target.object.uid;
            p.object.xtype = QStringLiteral("U");
            p.system = true;
            p.physical = QStringLiteral("temp.\"bound_%1\"").arg(QLatin1String(name));
            p.columns = target.columns;
            for (const ColumnRow& c : target.columns) {
                const bool large = after && (c.type.name == u"text" || c.type.name == u"ntext" || c.type.name == u"image");
                b.m_largeOfTrigger = b.m_largeOfTrigger || large;
                p.sourceColumns.push_back({c.name,
                                           (large ? kLargeOfTrigger : QStringLiteral("\"c"))
                                               + QString::number(c.colid) + u'"',
                                           c.type, c.colid, c.computed});
            }
            return p;
        };
        context.tableId = target.object.id;
        context.insteadOf = !after;
        context.action = s.triggerStatus & (kTriggerInsert | kTriggerUpdate | kTriggerDelete);
        context.inserted = pseudo("inserted");
        context.deleted = pseudo("deleted");
        context.columns = target.columns;
        for (const ColumnRow& c : target.columns)
            context.updated.insert(c.colid);
    }
    const Keep<const TriggerContext*> trigger(m_trigger, onTable ? &context : nullptr);
    if (s.viewSelect && s.type == ModuleType::Function)
        b.query(*s.viewSelect, s.line);
    b.statements(s.body);
}

void EngineSession::bindBatch(const Stmt& s, QSet<QString>& temporary)
{
    Binder b(*this, nullptr);
    b.m_temporary.swap(temporary);
    const auto back = qScopeGuard([&] { b.m_temporary.swap(temporary); });
    b.statement(s);
}

std::shared_ptr<EngineSession::Binder> EngineSession::batchBinder(const std::vector<StmtPtr>& body)
{
    auto b = std::make_shared<Binder>(*this, nullptr);
    b->m_batch = true;
    b->madeHere(body);
    return b;
}

void EngineSession::bindBatch(const Stmt& s, Binder& b)
{
    // The batch's variables only, as for a body.
    std::swap(m_variables, b.m_variables);
    const auto back = qScopeGuard([&] { std::swap(m_variables, b.m_variables); });
    const Keep<const QHash<QString, std::shared_ptr<const TableTarget>>*> boundTables(m_boundTables, &b.m_boundTables);
    b.madeBy(s);
    b.statement(s);
}

} // namespace dbserver
