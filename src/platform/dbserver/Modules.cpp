// Procedures, views, functions and triggers: created, altered and dropped with
// their text kept exactly as sent, their parameters and columns in syscolumns.
// Their bodies are parsed, never run.

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"
#include "platform/dbserver/TreeWalk.h"

#include <functional>

namespace dbserver {

namespace {

QString typeWord(ModuleType t)
{
    switch (t) {
    case ModuleType::Procedure: return QStringLiteral("procedure");
    case ModuleType::View: return QStringLiteral("view");
    case ModuleType::Function: return QStringLiteral("function");
    case ModuleType::Trigger: return QStringLiteral("trigger");
    case ModuleType::Rule: return QStringLiteral("rule");
    case ModuleType::Default: return QStringLiteral("default");
    }
    return {};
}

bool fits(ModuleType t, const QString& xtype)
{
    switch (t) {
    case ModuleType::Procedure: return xtype == u"P";
    case ModuleType::View: return xtype == u"V";
    case ModuleType::Function: return xtype == u"FN" || xtype == u"IF" || xtype == u"TF";
    case ModuleType::Trigger: return xtype == u"TR";
    case ModuleType::Rule: return xtype == u"R";
    case ModuleType::Default: return xtype == u"D";
    }
    return false;
}

QString actionWord(int status)
{
    return (status & kTriggerInsert) ? QStringLiteral("INSERT")
           : (status & kTriggerUpdate) ? QStringLiteral("UPDATE")
                                       : QStringLiteral("DELETE");
}

// The query parts whose rows a view or an inline function returns: each of a UNION, parenthesised ones opened.
void outerParts(const SelectStmt& s, std::vector<const QuerySpec*>& out)
{
    for (const QuerySpec& q : s.parts) {
        if (q.nested)
            outerParts(*q.nested, out);
        else
            out.push_back(&q);
    }
}

// The tables and functions a query names, in its subqueries and derived tables too.
void namedTables(const SelectStmt& s, std::vector<const TableRef*>& out)
{
    struct Named : TreeWalk {
        explicit Named(std::vector<const TableRef*>& o) : out(o) {}
        void named(const TableRef& r) override { out.push_back(&r); }
        std::vector<const TableRef*>& out;
    } walk(out);
    walk.select(s);
}

// WITH SCHEMABINDING: no * in the rows returned, and every object named with its owner.
void checkSchemaBinding(const CreateModuleStatement& s, const QString& name)
{
    if (!s.schemaBound || !s.viewSelect)
        return;
    std::vector<const QuerySpec*> parts;
    outerParts(*s.viewSelect, parts);
    for (const QuerySpec* q : parts)
        for (const SelectItem& i : q->items)
            if (i.star)
                throw SqlError(1054, 15, q->line, QStringLiteral("Syntax '*' is not allowed in schema-bound objects."),
                               true, 1);
    std::vector<const TableRef*> tables;
    namedTables(*s.viewSelect, tables);
    for (const TableRef* t : tables)
        if (t->name.parts.size() == 1 && !t->name.last().startsWith(u'@'))
            throw SqlError(4512, 16, t->line,
                           QStringLiteral("Cannot schema bind %1 '%2' because name '%3' is invalid for schema binding. "
                                          "Names must be in two-part format and an object cannot reference itself.")
                               .arg(typeWord(s.type), name, t->name.last()),
                           true, 1);
}

// An inline function's columns are named by the query: a value that is no column needs an alias.
void checkInlineColumnNames(const CreateModuleStatement& s)
{
    if (s.functionKind != u"IF" || !s.viewSelect)
        return;
    std::vector<const QuerySpec*> parts;
    outerParts(*s.viewSelect, parts);
    if (parts.empty())
        return;
    int column = 0;
    for (const SelectItem& i : parts.front()->items) {
        if (i.star) // how many columns a * stands for is known only with the tables
            return;
        ++column;
        if (!i.hasAlias && i.alias.isEmpty() && i.expr && i.expr->kind != Expr::Kind::Column)
            throw SqlError(4511, 16, s.line,
                           QStringLiteral("Create View or Function failed because no column name was specified for "
                                          "column %1.")
                               .arg(column),
                           true, 1);
    }
}


// The view's columns that are NOT NULL: a plain reference to a NOT NULL column of a table or view
// of this database keeps it, unless an outer join may leave it empty; every other column is nullable.
// Empty when the select list cannot be matched to its columns (a UNION, a * over a derived table).
std::vector<bool> viewNotNull(Catalog& cat, const SelectStmt& select, int uid)
{
    if (select.parts.size() != 1 || select.parts.front().nested)
        return {};
    const QuerySpec& q = select.parts.front();
    struct Named {
        QString alias, object;
        std::vector<ColumnRow> columns;
        bool outer = false; // on the side an outer join fills with NULL
    };
    std::vector<Named> sources;
    bool known = true;
    std::function<void(const TableRef&, bool)> walk = [&](const TableRef& r, bool outer) {
        if (r.kind == TableRef::Kind::Join) {
            const QString j = r.joinType.toUpper();
            walk(*r.left, outer || j == u"RIGHT" || j == u"FULL");
            walk(*r.right, outer || j == u"LEFT" || j == u"FULL");
            return;
        }
        if (r.kind != TableRef::Kind::Named || r.function || !r.name.part(2).isEmpty()) {
            known = false;
            sources.push_back({r.alias, QString(), {}, true});
            return;
        }
        const std::optional<ObjectRow> o = cat.findObject(r.name.part(1), r.name.last(), uid);
        if (!o) {
            known = false;
            sources.push_back({r.alias, r.name.last(), {}, true});
            return;
        }
        sources.push_back({r.alias, o->name, cat.columns(o->id), outer});
    };
    for (const TableRefPtr& r : q.from)
        walk(*r, false);
    auto named = [](const Named& n, const QString& qualifier) {
        return compareText(n.alias.isEmpty() ? n.object : n.alias, qualifier) == 0;
    };
    std::vector<bool> notNull;
    for (const SelectItem& item : q.items) {
        if (item.star) {
            for (const Named& n : sources) {
                if (!item.starOf.empty() && !named(n, item.starOf.last()))
                    continue;
                if (n.columns.empty())
                    return {};
                for (const ColumnRow& c : n.columns)
                    notNull.push_back(!c.nullable && !n.outer);
            }
            continue;
        }
        bool fixed = false;
        if (item.expr && item.expr->kind == Expr::Kind::Column && item.expr->name.parts.size() <= 2) {
            const QString qualifier = item.expr->name.part(1);
            int found = 0;
            for (const Named& n : sources) {
                if (!qualifier.isEmpty() && !named(n, qualifier))
                    continue;
                for (const ColumnRow& c : n.columns)
                    if (compareText(c.name, item.expr->name.last()) == 0) {
                        ++found;
                        fixed = !c.nullable && !n.outer;
                    }
            }
            fixed = fixed && found == 1 && (known || !qualifier.isEmpty());
        }
        notNull.push_back(fixed);
    }
    return notNull;
}

} // namespace

void markViewColumnsNotNull(sqlite::Database& db, Catalog& cat)
{
    std::vector<ObjectRow> views;
    {
        sqlite::Statement st(db,
                             QStringLiteral("SELECT id FROM %1 WHERE xtype = 'V ' AND category & 2 = 0")
                                 .arg(cat.table(QStringLiteral("sysobjects"))));
        while (st.step())
            if (const std::optional<ObjectRow> v = cat.objectById(st.int64(0)))
                views.push_back(*v);
    }
    for (const ObjectRow& v : views) {
        std::vector<bool> notNull;
        try {
            const Batch b = Parser(cat.text(v.id), !(v.status & kModuleQuotedIdentOff)).parseBatch();
            const auto* m = b.statements.empty() ? nullptr
                                                 : dynamic_cast<const CreateModuleStatement*>(b.statements.front().get());
            if (!m || m->type != ModuleType::View || !m->viewSelect)
                continue;
            notNull = viewNotNull(cat, *m->viewSelect, v.uid);
        } catch (const SqlError&) {
            continue;
        }
        const std::vector<ColumnRow> cols = cat.columns(v.id);
        if (notNull.size() != cols.size())
            continue;
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (notNull[i])
                db.scalar(QStringLiteral("UPDATE %1 SET status = status & ~8, isnullable = 0 WHERE id = ? AND colid = ? "
                                         "AND number = 0")
                              .arg(cat.table(QStringLiteral("syscolumns"))),
                          v.id, qint64(cols[i].colid));
    }
}

int EngineSession::ownerFor(Catalog& c, const QString& owner, int line)
{
    const int me = uidIn(c);
    if (owner.isEmpty())
        return me;
    const auto u = c.userByName(owner);
    if (!u || u->isRole || (u->uid != me && !hasRole(c, {kUidDbOwnerRole, kUidDdlAdminRole})))
        throw SqlError(2760, 16, line,
                       QStringLiteral("Specified owner name '%1' either does not exist or you do not have permission "
                                      "to use it.")
                           .arg(owner),
                       false, 1);
    return u->uid;
}

void EngineSession::executeCreateModule(const CreateModuleStatement& s)
{
    if (s.type == ModuleType::Rule || s.type == ModuleType::Default) {
        createRuleOrDefault(s);
        return;
    }
    // A #procedure is the session's, kept in its tempdb until it ends; a ##procedure is every
    // session's, kept with the ##tables until the session that made it ends.
    const bool temporary = s.type == ModuleType::Procedure && s.name.last().startsWith(u'#');
    const bool global = temporary && s.name.last().startsWith(QLatin1String("##"));
    Catalog& cat = temporary ? tempCatalogFor(s.name.last(), s.line) : catalog();
    const QString kind = typeWord(s.type).toUpper();
    if (s.type == ModuleType::Function && cat.option(QStringLiteral("functions")) == u"off")
        throw err::syntaxNear(s.line, QStringLiteral("FUNCTION"));
    if (s.type == ModuleType::Function)
        checkFunctionBody(s);
    const int me = uidIn(cat);
    const QString name = s.name.last();
    if (name.size() > 128)
        throw SqlError(103, 15, s.line,
                       QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.")
                           .arg(name.left(128)),
                       true, 1);
    if (name.startsWith(u'#') && !temporary)
        throw err::unsupported(s.line, QStringLiteral("temporary ") + typeWord(s.type) + u's');

    // The table of a trigger; the trigger belongs to the table's owner.
    std::optional<ObjectRow> table;
    if (s.type == ModuleType::Trigger) {
        if (!s.table.part(2).isEmpty() && compareText(s.table.part(2), cat.name()) != 0)
            throw SqlError(2108, 15, s.line,
                           QStringLiteral("Cannot create trigger on table '%1' in a different database.")
                               .arg(s.table.display()),
                           true, 1);
        table = cat.findObject(s.table.part(1), s.table.last(), me);
        const bool viewOk = (s.triggerStatus & kTriggerInsteadOf) != 0;
        if (!table || !(table->xtype == u"U" || (viewOk && table->xtype == u"V")))
            throw err::invalidObject(s.line, s.table.display());
    }

    const int owner = !s.name.part(1).isEmpty() ? ownerFor(cat, s.name.part(1), s.line) : table ? table->uid : me;
    const QString ownerName = cat.userByUid(owner)->name;

    // Who may create: dbo, db_owner and db_ddladmin members, holders of the
    // statement permission; a trigger needs the table's owner.
    if (!hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole})) {
        bool allowed = false;
        if (s.type == ModuleType::Trigger) {
            allowed = table->uid == me;
        } else if (s.alter) {
            const auto o = cat.findObject(ownerName, name, me);
            allowed = o && o->uid == me;
        } else {
            const int action = s.type == ModuleType::Procedure ? 222 : s.type == ModuleType::View ? 207 : 178;
            allowed = owner == me && hasStatementPermission(cat, action);
        }
        if (!allowed)
            throw SqlError(262, 14, s.line,
                           QStringLiteral("%1 %2 permission denied, database '%3', owner '%4'.")
                               .arg(s.alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), kind, cat.name(),
                                    ownerName),
                           false, 1);
    }

    QString xtype;
    switch (s.type) {
    case ModuleType::Procedure: xtype = QStringLiteral("P"); break;
    case ModuleType::View: xtype = QStringLiteral("V"); break;
    case ModuleType::Function: xtype = s.functionKind; break;
    case ModuleType::Trigger: xtype = QStringLiteral("TR"); break;
    case ModuleType::Rule: xtype = QStringLiteral("R"); break;
    case ModuleType::Default: xtype = QStringLiteral("D"); break;
    }

    std::optional<ObjectRow> existing = cat.findObject(ownerName, name, me);
    if (s.alter) {
        if (!existing)
            throw err::invalidObject(s.line, s.name.display());
        if (!fits(s.type, existing->xtype) || (s.type == ModuleType::Function && existing->xtype != xtype))
            throw SqlError(2010, 16, s.line,
                           QStringLiteral("Cannot perform alter on '%1' because it is an incompatible object type.")
                               .arg(name),
                           false, 1);
    } else if (existing) {
        throw err::alreadyExists(s.line, name);
    }

    if (table && (s.triggerStatus & kTriggerInsteadOf)) {
        sqlite::Statement st(m_db, QStringLiteral("SELECT status FROM %1 WHERE parent_obj = ? AND xtype = 'TR' AND id <> ?")
                                       .arg(cat.table(QStringLiteral("sysobjects"))));
        st.bind(1, table->id);
        st.bind(2, existing ? existing->id : qint64(0));
        while (st.step()) {
            const int other = st.int32(0);
            const int clash = other & s.triggerStatus & (kTriggerInsert | kTriggerUpdate | kTriggerDelete);
            if ((other & kTriggerInsteadOf) && clash)
                throw SqlError(2111, 16, s.line,
                               QStringLiteral("Cannot %1 trigger '%2' on table '%3' because an INSTEAD OF %4 trigger "
                                              "already exists on this object.")
                                   .arg(s.alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), name,
                                        table->name, actionWord(clash)),
                               false, 1);
        }
        // The rows a cascade changes are the key's to change, not a trigger's.
        for (const Catalog::Constraint& c : cat.constraints(table->id))
            if (c.kind == u"F" && c.tableId == table->id
                && ((c.deleteCascade && (s.triggerStatus & kTriggerDelete))
                    || (c.updateCascade && (s.triggerStatus & kTriggerUpdate))))
                throw SqlError(2113, 16, s.line,
                               QStringLiteral("Cannot %1 INSTEAD OF DELETE or INSTEAD OF UPDATE TRIGGER '%2' on table "
                                              "'%3'. This is because the table has a FOREIGN KEY with cascading DELETE or UPDATE.")
                                   .arg(s.alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), name, table->name),
                               false, 1);
    }

    checkSchemaBinding(s, name);
    checkInlineColumnNames(s);

    // Views name their tables and columns now; the other kinds resolve names when they run.
    std::vector<OutColumn> viewColumns;
    if (s.type == ModuleType::View) {
        Translator t(*this);
        t.select(*s.viewSelect, nullptr, viewColumns);
        for (const Access& a : t.accesses())
            if (a.object.name.startsWith(u'#'))
                throw SqlError(4508, 16, s.line,
                               QStringLiteral("Views or functions are not allowed on temporary tables. Table names "
                                              "that begin with '#' denote temporary tables."),
                               true, 1);
        if (!s.viewColumns.isEmpty()) {
            if (s.viewColumns.size() != static_cast<qsizetype>(viewColumns.size()))
                throw SqlError(s.viewColumns.size() < static_cast<qsizetype>(viewColumns.size()) ? 8158 : 8159, 16,
                               s.line,
                               QStringLiteral("'%1' has %2 columns than were specified in the column list.")
                                   .arg(name,
                                        s.viewColumns.size() < static_cast<qsizetype>(viewColumns.size())
                                            ? QStringLiteral("more")
                                            : QStringLiteral("fewer")),
                               true, 1);
            for (std::size_t i = 0; i < viewColumns.size(); ++i)
                viewColumns[i].name = s.viewColumns[static_cast<qsizetype>(i)];
        }
        for (std::size_t i = 0; i < viewColumns.size(); ++i) {
            if (viewColumns[i].name.isEmpty())
                throw SqlError(4511, 16, s.line,
                               QStringLiteral("Create View or Function failed because no column name was specified "
                                              "for column %1.")
                                   .arg(i + 1),
                               true, 1);
            for (std::size_t k = 0; k < i; ++k)
                if (compareText(viewColumns[k].name, viewColumns[i].name) == 0)
                    throw SqlError(4506, 16, s.line,
                                   QStringLiteral("Column names in each view or function must be unique. Column name "
                                                  "'%1' in view or function '%2' is specified more than once.")
                                       .arg(viewColumns[i].name, name),
                                   true, 1);
        }
    }
    std::vector<SqlType> parameterTypes;
    for (std::size_t i = 0; i < s.parameters.size(); ++i) {
        const Parameter& p = s.parameters[i];
        for (std::size_t k = 0; k < i; ++k)
            if (compareText(s.parameters[k].name, p.name) == 0)
                throw SqlError(134, 15, p.line,
                               QStringLiteral("The variable name '%1' has already been declared. Variable names must "
                                              "be unique within a query batch or stored procedure.")
                                   .arg(p.name),
                               true, 1);
        checkCursorParameter(p);
        parameterTypes.push_back(p.type.name == u"cursor" ? SqlType::of(QStringLiteral("int")) : resolveType(p.type));
    }
    const SqlType returns = s.functionKind == u"FN" ? resolveType(s.returns) : SqlType();
    // The body's names, bound as the server binds them when it compiles the module.
    if (s.type == ModuleType::Procedure || s.type == ModuleType::Function || s.type == ModuleType::Trigger)
        bindModule(s, parameterTypes, table);

    // The batch as sent; an ALTER is kept in its CREATE form.
    QString text = m_batchText;
    if (s.alter)
        text = text.left(s.keywordStart) + QStringLiteral("CREATE") + text.mid(s.keywordStart + 5);

    const int status =
        s.triggerStatus | (m_quotedIdentifier ? 0 : kModuleQuotedIdentOff) | (m_ansiNulls ? 0 : kModuleAnsiNullsOff)
        | (s.schemaBound ? kModuleSchemaBound : 0);
    // A trigger's rows change what its table's look-ups give, a #procedure's the session's: those
    // forget every look-up kept, as other writes do.
    std::optional<Catalog::ModuleWrites> writes;
    if (!table && !temporary)
        writes.emplace(cat, name, existing ? existing->id : 0);
    qint64 id = 0;
    if (existing) {
        id = existing->id;
        for (const char* t : {"syscomments", "syscolumns"})
            m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(cat.table(QString::fromLatin1(t))), id);
        m_db.scalar(QStringLiteral("UPDATE %1 SET status = ?, parent_obj = ?, schema_ver = schema_ver + 16 WHERE id = ?")
                        .arg(cat.table(QStringLiteral("sysobjects"))),
                    qint64(status), table ? table->id : qint64(0), id);
    } else {
        id = cat.insertObject(name, owner, xtype, table ? table->id : 0, 0, status);
        if (global)
            registerGlobalTemp(id);
    }
    cat.insertText(id, text, 0, s.encrypted);
    int colid = 0;
    if (s.functionKind == u"FN")
        cat.insertColumn(id, QString(), 0, returns, true, true);
    for (std::size_t i = 0; i < s.parameters.size(); ++i)
        cat.insertColumn(id, s.parameters[i].name, ++colid, parameterTypes[i], true, s.parameters[i].output,
                         s.type == ModuleType::Procedure ? 1 : 0);
    const std::vector<bool> notNull =
        viewColumns.empty() ? std::vector<bool>() : viewNotNull(cat, *s.viewSelect, uidIn(cat));
    for (std::size_t i = 0; i < viewColumns.size(); ++i) {
        const OutColumn& c = viewColumns[i];
        cat.insertColumn(id, c.name, ++colid, c.type.name.isEmpty() ? SqlType::of(QStringLiteral("int")) : c.type,
                         notNull.size() != viewColumns.size() || !notNull[i], false);
    }
}

void EngineSession::executeDropModule(const DropModuleStatement& s)
{
    for (const MultiName& n : s.names) {
        atomically([&] {
            const bool temporary = s.type == ModuleType::Procedure && n.last().startsWith(u'#');
            Catalog& cat = temporary ? tempCatalogFor(n.last(), s.line)
                           : n.part(2).isEmpty() ? catalog()
                                                 : catalog(n.part(2), s.line);
            if (s.type == ModuleType::Function && cat.option(QStringLiteral("functions")) == u"off")
                throw err::syntaxNear(s.line, QStringLiteral("FUNCTION"));
            const auto obj = cat.findObject(n.part(1), n.last(), uidIn(cat));
            if (!obj || !fits(s.type, obj->xtype))
                throw SqlError(3701, 11, s.line,
                               QStringLiteral("Cannot drop the %1 '%2', because it does not exist in the system "
                                              "catalog.")
                                   .arg(typeWord(s.type), n.display()),
                               false, 5);
            if (obj->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
                throw SqlError(3704, 16, s.line,
                               QStringLiteral("User does not have permission to perform this operation on %1 '%2'.")
                                   .arg(typeWord(s.type), n.last()),
                               false, 1);
            if (s.type == ModuleType::Rule || s.type == ModuleType::Default)
                checkUnbound(cat, *obj, s.type == ModuleType::Rule, s.line);
            if (temporary && n.last().startsWith(QLatin1String("##")))
                dropGlobalTemp(obj->id);
            else
                cat.dropObject(obj->id);
        });
    }
}

void EngineSession::executeExec(const ExecStatement& s, dbclient::BatchResult& out)
{
    if (s.dynamicSql) {
        executeDynamic(s, out);
        return;
    }
    MultiName named;
    if (!s.procedureVariable.isEmpty()) {
        const Variable* v = variable(s.procedureVariable);
        if (!v)
            throw err::mustDeclare(s.line, s.procedureVariable);
        const QString text = v->value.toString();
        named = Parser::parseObjectName(text);
        if (named.parts.isEmpty())
            throw SqlError(2812, 16, s.line, QStringLiteral("Could not find stored procedure '%1'.").arg(text), false,
                           62);
    }
    const MultiName& p = s.procedureVariable.isEmpty() ? s.procedure : named;
    const QString name = p.last();
    if ((name.startsWith(QLatin1String("sp_"), Qt::CaseInsensitive)
         || name.startsWith(QLatin1String("xp_"), Qt::CaseInsensitive))
        && (p.part(1).isEmpty() || compareText(p.part(1), QStringLiteral("dbo")) == 0)) {
        if ((p.part(2).isEmpty() || compareText(p.part(2), catalog().name()) == 0
             || compareText(p.part(2), QStringLiteral("master")) == 0)
            && systemProcedure(name, s, out))
            return;
        // database..sp_name runs in that database, as if after USE (tempdb..sp_help '#t').
        if (!p.part(2).isEmpty() && p.parts.size() == 3 && isSystemProcedureName(name)) {
            Catalog& there = catalog(p.part(2), s.line);
            const Keep<Catalog*> in(m_current, &there);
            systemProcedure(name, s, out);
            return;
        }
    }
    Catalog& cat = name.startsWith(u'#') ? tempCatalogFor(name, s.line)
                   : p.part(2).isEmpty() ? catalog()
                                         : catalog(p.part(2), s.line);
    const Lookups lookups(*this, execLookups(cat, p), &cat); // up to the procedure's first statement
    const auto obj = cat.findObject(p.part(1), name, uidIn(cat));
    if (obj && obj->xtype == u"P") {
        checkObject(cat, *obj, QStringLiteral("EXECUTE"), std::nullopt, s.line);
        runProcedure(cat, *obj, s, p, out);
        return;
    }
    throw SqlError(2812, 16, s.line, QStringLiteral("Could not find stored procedure '%1'.").arg(p.display()), false, 62);
}

} // namespace dbserver
