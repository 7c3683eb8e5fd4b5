// User-defined functions: scalar functions called from any expression
// (owner.f(...)), inline and multi-statement table-valued functions in FROM.
// A body is parsed once and kept until the function is altered or dropped;
// it runs in a frame of its own, sends nothing to the client, and ends with
// the first error, which becomes the calling statement's.

#include "platform/dbserver/Control.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/TreeWalk.h"

namespace dbserver {

namespace {

SqlError tooFewArguments(int line, const QString& name)
{
    return SqlError(313, 16, line,
                    QStringLiteral("An insufficient number of arguments were supplied for the procedure or function "
                                   "%1.")
                        .arg(name),
                    true, 3);
}

SqlError tooManyArguments(int line, const QString& name)
{
    return SqlError(8144, 16, line,
                    QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(name), true, 2);
}

// DEFAULT in place of an argument stands for the parameter's default (nullptr: NULL).
const Expr* argumentOrDefault(const Expr& arg, const Parameter& p, const QString& function)
{
    if (arg.kind != Expr::Kind::Literal || arg.literalType != u"default")
        return &arg;
    if (!p.hasDefault)
        throw tooFewArguments(arg.line, function);
    return p.defaultValue.get();
}

SqlError sideEffect(int line, const QString& what, const QString& function)
{
    SqlError e(443, 16, line, QStringLiteral("Invalid use of '%1' within a function.").arg(what), true, 1);
    e.setProcedure(function);
    return e;
}

// What a function body may not do, found before the function is created.
class SideEffects : public TreeWalk {
public:
    SideEffects(const QString& function, const QString& returnTable) : m_function(function), m_returnTable(returnTable)
    {
    }

    void body(const Stmt& s)
    {
        // The function's own tables, which it may change: the one it returns and the table variables it
        // declares.
        auto own = [&](const MultiName& table) {
            if (table.parts.size() != 1)
                return false;
            const QString& name = table.last();
            return (!m_returnTable.isEmpty() && name.compare(m_returnTable, Qt::CaseInsensitive) == 0)
                   || m_tableVariables.contains(name, Qt::CaseInsensitive);
        };
        switch (s.kind) {
        case Stmt::Kind::Declare:
            for (const VariableDecl& d : static_cast<const DeclareStatement&>(s).variables)
                if (d.table)
                    m_tableVariables << d.name;
            return;
        case Stmt::Kind::Select: {
            const auto& sel = static_cast<const SelectStatement&>(s);
            for (const QuerySpec& q : sel.select->parts) {
                bool returnsRows = q.nested != nullptr;
                for (const SelectItem& item : q.items)
                    returnsRows = returnsRows || item.assignTo.isEmpty();
                if (returnsRows) {
                    SqlError e(444, 16, s.line,
                               QStringLiteral("Select statements included within a function cannot return data "
                                              "to a client."),
                               true, 1);
                    e.setProcedure(m_function);
                    throw e;
                }
            }
            statement(s);
            return;
        }
        case Stmt::Kind::Insert:
            if (!own(static_cast<const InsertStatement&>(s).table))
                throw sideEffect(s.line, QStringLiteral("INSERT"), m_function);
            statement(s);
            return;
        case Stmt::Kind::Update:
            if (!own(static_cast<const UpdateStatement&>(s).table))
                throw sideEffect(s.line, QStringLiteral("UPDATE"), m_function);
            statement(s);
            return;
        case Stmt::Kind::Delete:
            if (!own(static_cast<const DeleteStatement&>(s).table))
                throw sideEffect(s.line, QStringLiteral("DELETE"), m_function);
            statement(s);
            return;
        case Stmt::Kind::Exec: throw sideEffect(s.line, QStringLiteral("EXECUTE"), m_function);
        case Stmt::Kind::Print: throw sideEffect(s.line, QStringLiteral("PRINT"), m_function);
        case Stmt::Kind::Raiserror: throw sideEffect(s.line, QStringLiteral("RAISERROR"), m_function);
        case Stmt::Kind::BeginTran: throw sideEffect(s.line, QStringLiteral("BEGIN TRANSACTION"), m_function);
        case Stmt::Kind::CommitTran: throw sideEffect(s.line, QStringLiteral("COMMIT TRANSACTION"), m_function);
        case Stmt::Kind::RollbackTran: throw sideEffect(s.line, QStringLiteral("ROLLBACK TRANSACTION"), m_function);
        case Stmt::Kind::SaveTran: throw sideEffect(s.line, QStringLiteral("SAVE TRANSACTION"), m_function);
        case Stmt::Kind::CreateTable: throw sideEffect(s.line, QStringLiteral("CREATE TABLE"), m_function);
        case Stmt::Kind::DropTable: throw sideEffect(s.line, QStringLiteral("DROP TABLE"), m_function);
        case Stmt::Kind::Use: throw sideEffect(s.line, QStringLiteral("USE"), m_function);
        case Stmt::Kind::Other:
            if (dynamic_cast<const TruncateStatement*>(&s))
                throw sideEffect(s.line, QStringLiteral("TRUNCATE TABLE"), m_function);
            if (dynamic_cast<const WaitforStatement*>(&s))
                throw sideEffect(s.line, QStringLiteral("WAITFOR"), m_function);
            return;
        case Stmt::Kind::Permission:
            throw sideEffect(s.line, static_cast<const PermissionStatement&>(s).verb, m_function);
        case Stmt::Kind::SetVariable:
        case Stmt::Kind::Return: statement(s); return;
        case Stmt::Kind::If: {
            const auto& i = static_cast<const IfStatement&>(s);
            statement(s);
            body(*i.then);
            if (i.otherwise)
                body(*i.otherwise);
            return;
        }
        case Stmt::Kind::While:
            statement(s);
            body(*static_cast<const WhileStatement&>(s).body);
            return;
        case Stmt::Kind::Block:
            for (const StmtPtr& b : static_cast<const BlockStatement&>(s).body)
                body(*b);
            return;
        default: return;
        }
    }

protected:
    void named(const TableRef& r) override
    {
        if (r.name.last().startsWith(u'#')) {
            SqlError e(2772, 16, r.line, QStringLiteral("Cannot access temporary tables from within a function."),
                       true, 1);
            e.setProcedure(m_function);
            throw e;
        }
    }

    void node(const Expr& e) override
    {
        if (e.kind == Expr::Kind::Func && e.name.empty()) {
            const QString& f = e.text;
            if (f == u"GETDATE" || f == u"GETUTCDATE" || f == u"NEWID" || f == u"RAND" || f == u"CURRENT_TIMESTAMP")
                throw sideEffect(e.line, f == u"CURRENT_TIMESTAMP" ? QStringLiteral("getdate") : f.toLower(),
                                 m_function);
        } else if (e.kind == Expr::Kind::SysVar) {
            // The system's statistics: another answer at each call.
            static const char* const statistics[] = {"@@CONNECTIONS", "@@CPU_BUSY",    "@@IDLE",
                                                     "@@IO_BUSY",     "@@PACK_RECEIVED", "@@PACK_SENT",
                                                     "@@PACKET_ERRORS", "@@TIMETICKS", "@@TOTAL_ERRORS",
                                                     "@@TOTAL_READ",  "@@TOTAL_WRITE"};
            for (const char* name : statistics)
                if (e.text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    throw sideEffect(e.line, e.text.toLower(), m_function);
        }
    }

private:
    QString m_function;
    QString m_returnTable;
    QStringList m_tableVariables; // declared so far
};

} // namespace

void EngineSession::checkFunctionBody(const CreateModuleStatement& s)
{
    SideEffects check(s.name.last(), s.returnTableName);
    if (s.viewSelect)
        check.select(*s.viewSelect);
    for (const StmtPtr& b : s.body)
        check.body(*b);
}

std::shared_ptr<const EngineSession::Compiled> EngineSession::compiled(Catalog& c, qint64 id, int line)
{
    const qint64 version = c.schemaVersion(id);
    const QString key = QStringLiteral("%1:%2").arg(c.dbid()).arg(id);
    if (const auto it = m_compiled.constFind(key); it != m_compiled.constEnd() && (*it)->schemaVersion == version)
        return *it;
    auto f = std::make_shared<Compiled>();
    const auto obj = c.objectById(id);
    if (!obj)
        throw err::internal(line);
    f->catalog = &c;
    f->object = *obj;
    f->schemaVersion = version;
    Parser parser(c.text(id), !(obj->status & kModuleQuotedIdentOff));
    parser.stopWhen(&m_cancel);
    f->batch = parser.parseBatch();
    if (f->batch.statements.empty() || f->batch.statements.front()->kind != Stmt::Kind::CreateModule)
        throw err::internal(line);
    f->module = static_cast<const CreateModuleStatement*>(f->batch.statements.front().get());
    for (const Parameter& p : f->module->parameters)
        f->parameterTypes.push_back(resolveType(p.type));
    if (f->module->functionKind == u"FN")
        f->returns = resolveType(f->module->returns);
    if (m_compiled.size() > 500)
        m_compiled.clear();
    m_compiled.insert(key, f);
    return f;
}

EngineSession::VariableTable EngineSession::functionFrame(const Compiled& f, const std::vector<QVariant>& args)
{
    QHash<QString, Variable> frame;
    for (std::size_t i = 0; i < f.parameterTypes.size(); ++i)
        frame.insert(f.module->parameters[i].name.toLower(), Variable{f.parameterTypes[i], args[i]});
    return frame;
}

void EngineSession::registerUserFunctions()
{
    m_db.createFunction(
        QStringLiteral("t_udf"), -1,
        [this](const sqlite::FunctionArgs& a) -> QVariant {
            try {
                return callScalarFunction(a);
            } catch (const SqlError& e) {
                m_pending = e;
                throw std::runtime_error(e.what());
            }
        },
        false);
}

QVariant EngineSession::callScalarFunction(const sqlite::FunctionArgs& a)
{
    const auto it = m_compiled.constFind(a.text(0));
    if (it == m_compiled.constEnd())
        throw err::internal(m_line);
    const std::shared_ptr<const Compiled> f = *it; // held while it runs
    if (m_nestLevel >= 32)
        throw nestingTooDeep(m_line);
    std::vector<QVariant> args;
    for (int i = 1; i < a.count(); ++i)
        args.push_back(a.value(i));
    Keep<std::optional<QVariant>> result(m_functionResult, std::nullopt);
    Keep<SqlType> returns(m_functionReturns, f->returns);
    runFunctionBody(*f, args, nullptr);
    return m_functionResult.value_or(QVariant());
}

void EngineSession::runFunctionBody(const Compiled& f, const std::vector<QVariant>& args,
                                    std::shared_ptr<FunctionTable> table)
{
    Keep<VariableTable> variables(m_variables, functionFrame(f, args));
    Keep<Catalog*> current(m_current, f.catalog);
    Keep<QString> procedure(m_procedure, f.object.name);
    Keep<qint64> procId(m_procId, f.object.id);
    Keep<int> nest(m_nestLevel, m_nestLevel + 1);
    Keep<int> depth(m_functionDepth, m_functionDepth + 1);
    Keep<bool> returned(m_returned, false);
    Keep<Flow> flow(m_flow, Flow::Normal);
    Keep<qint64> rowCount(m_rowCount, m_rowCount);
    Keep<std::shared_ptr<FunctionTable>> returnTable(m_returnTable, std::move(table));
    Keep<const TriggerContext*> trigger(m_trigger, nullptr);
    Keep<bool> ansiNulls(m_ansiNulls, !(f.object.status & kModuleAnsiNullsOff)); // as it was created
    Keep<bool> inModule(m_inModule, true);
    const KeepDateFirst dateFirst(m_dateFirst);
    Keep<Chain> chain(m_chain, Chain{f.catalog, f.object.uid}); // the owner's objects need no rights of the caller
    dbclient::BatchResult out;
    runStatements(f.module->body, out);
}

QString EngineSession::fillFunctionTable(const std::shared_ptr<const Compiled>& f, const std::vector<QVariant>& args,
                                         std::vector<SourceColumn>& columns)
{
    if (m_nestLevel >= 32)
        throw nestingTooDeep(m_line);
    auto table = std::make_shared<FunctionTable>();
    table->variable = f->module->returnTableName;
    TableTarget& t = table->target;
    // Kept in the session's tempdb (where its identity counter lives), named as the function's.
    t.catalog = &tempCatalog();
    t.database = f->catalog->name();
    t.object.name = table->variable;
    t.object.uid = kUidDbo;
    t.object.owner = userName(*f->catalog);
    t.object.xtype = QStringLiteral("U");
    QStringList layout;
    int colid = 0;
    for (const ColumnDef& c : f->module->returnTable) {
        ColumnRow col;
        col.name = c.name;
        col.colid = ++colid;
        col.type = resolveType(c.type);
        col.identity = c.identity;
        col.nullable = c.nullability != 0 && !c.primaryKey && !c.identity;
        t.columns.push_back(col);
        t.sourceColumns.push_back({c.name, QStringLiteral("\"c%1\"").arg(colid), col.type, 0});
        layout << QStringLiteral("\"c%1\" %2%3").arg(colid).arg(sqliteDeclaration(col.type),
                                                            col.nullable ? QString() : QStringLiteral(" NOT NULL"));
    }
    const QString layoutKey = layout.join(u',');
    SessionTable* slot = nullptr;
    for (SessionTable& st : m_tables)
        if (!st.busy && st.layout == layoutKey) {
            slot = &st;
            break;
        }
    if (!slot) {
        m_tables.push_back({layoutKey, QStringLiteral("temp.\"tf%1\"").arg(m_tables.size() + 1)});
        slot = &m_tables.back();
    }
    const QString name = slot->name;
    try {
        // A rolled back transaction may have taken the table with it.
        m_db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2)").arg(name, layoutKey));
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(name));
    } catch (const sqlite::Error& e) {
        rethrow(e, m_line);
    }
    slot->busy = true;
    t.physical = name;
    // Each table of the session has its own id below zero, for its identity column.
    t.object.id = -static_cast<qint64>(slot - m_tables.data()) - 1;
    for (const ColumnDef& c : f->module->returnTable)
        if (c.identity)
            t.catalog->setIdentity(t.object.id, Catalog::Identity{c.seed, c.increment, std::nullopt});
    columns = t.sourceColumns;

    try {
        runFunctionBody(*f, args, table);
    } catch (...) {
        releaseFunctionTable(name);
        throw;
    }
    return name;
}

void EngineSession::releaseFunctionTable(const QString& table)
{
    for (SessionTable& st : m_tables)
        if (st.name == table)
            st.busy = false;
}

bool EngineSession::pseudoTable(const QString& name, TableTarget& out)
{
    if (m_returnTable && name.compare(m_returnTable->variable, Qt::CaseInsensitive) == 0) {
        out = m_returnTable->target;
        return true;
    }
    if (m_boundTables && name.startsWith(u'@'))
        if (const auto it = m_boundTables->constFind(lowerName(name)); it != m_boundTables->constEnd()) {
            out = **it;
            return true;
        }
    if (m_trigger) {
        if (name.compare(QLatin1String("inserted"), Qt::CaseInsensitive) == 0) {
            out = m_trigger->inserted;
            return true;
        }
        if (name.compare(QLatin1String("deleted"), Qt::CaseInsensitive) == 0) {
            out = m_trigger->deleted;
            return true;
        }
    }
    return false;
}

// ---- translation ---------------------------------------------------------------

TExpr Translator::userFunction(const Expr& e, Scope* scope)
{
    const MultiName& n = e.name;
    if (n.parts.size() > 3)
        throw err::unsupported(e.line, QStringLiteral("linked servers"));
    Catalog& cat = n.part(2).isEmpty() ? m_session.catalog() : m_session.catalog(n.part(2), e.line);
    const auto obj = cat.findObject(n.part(1), n.last(), m_session.uidIn(cat));
    if (!obj || obj->xtype != u"FN")
        throw err::invalidObject(e.line, n.display());
    const auto f = m_session.compiled(cat, obj->id, e.line);
    const std::size_t count = f->parameterTypes.size();
    if (e.args.size() < count)
        throw tooFewArguments(e.line, n.display());
    if (e.args.size() > count)
        throw tooManyArguments(e.line, n.display());
    Access a;
    a.catalog = &cat;
    a.object = *obj;
    a.execute = true;
    a.chainOwner = m_chainOwner;
    a.chainCatalog = m_chainCatalog;
    a.line = e.line;
    m_accesses.push_back(std::move(a));
    QString sql = QStringLiteral("t_udf(") + param(QStringLiteral("%1:%2").arg(cat.dbid()).arg(obj->id));
    for (std::size_t i = 0; i < count; ++i) {
        const Expr* arg = argumentOrDefault(*e.args[i], f->module->parameters[i], n.display());
        const TExpr value = arg ? expr(*arg, scope) : TExpr{QStringLiteral("NULL"), SqlType::of(QStringLiteral("null"))};
        sql += QStringLiteral(", ") + converted(value, f->parameterTypes[i], false, e.line);
    }
    return {sql + u')', f->returns};
}

TableTarget Translator::functionTable(const TableRef& ref)
{
    const MultiName& n = ref.name;
    if (n.parts.size() > 3)
        throw err::unsupported(ref.line, QStringLiteral("linked servers"));
    Catalog& cat = n.part(2).isEmpty() ? m_session.catalog() : m_session.catalog(n.part(2), ref.line);
    const auto obj = cat.findObject(n.part(1), n.last(), m_session.uidIn(cat));
    if (!obj || (obj->xtype != u"IF" && obj->xtype != u"TF"))
        throw err::invalidObject(ref.line, n.display());
    const auto f = m_session.compiled(cat, obj->id, ref.line);
    const std::size_t count = f->parameterTypes.size();
    if (ref.args.size() < count)
        throw tooFewArguments(ref.line, n.display());
    if (ref.args.size() > count)
        throw tooManyArguments(ref.line, n.display());
    // The arguments are values known before the query runs.
    std::vector<QVariant> args;
    for (std::size_t i = 0; i < count; ++i) {
        SqlType from;
        const Expr* a = argumentOrDefault(*ref.args[i], f->module->parameters[i], n.display());
        if (m_checking) { // only checked: the values are the call's when it runs
            args.emplace_back();
            continue;
        }
        const QVariant v = a ? m_session.evaluate(*a, &from) : QVariant();
        args.push_back(assignedValue(v, from, f->parameterTypes[i], ref.line));
    }
    TableTarget t;
    t.catalog = &cat;
    t.database = cat.name();
    t.object = *obj;
    if (obj->xtype == u"TF" && m_checking) { // its table's columns, the function not run
        t.physical = QStringLiteral("temp.\"bound_function\"");
        int colid = 0;
        for (const ColumnDef& c : f->module->returnTable) {
            const SqlType type = resolveType(c.type);
            t.sourceColumns.push_back({c.name, QStringLiteral("\"c%1\"").arg(++colid), type, 0});
        }
        return t;
    }
    if (obj->xtype == u"TF") {
        std::vector<SourceColumn> columns;
        t.physical = m_session.fillFunctionTable(f, args, columns);
        m_functionTables.push_back(t.physical);
        t.sourceColumns = std::move(columns);
        return t;
    }
    // An inline function reads as its query, with its parameters as values.
    if (m_session.m_viewDepth >= 32)
        throw nestingTooDeep(ref.line);
    std::vector<OutColumn> cols;
    {
        Keep<EngineSession::VariableTable> variables(m_session.m_variables, m_session.functionFrame(*f, args));
        Keep<int> depth(m_session.m_viewDepth, m_session.m_viewDepth + 1);
        // What the function reads is checked against its owner, as for a view.
        Keep<Catalog*> chainCatalog(m_chainCatalog, &cat);
        Keep<std::optional<int>> chainOwner(m_chainOwner, obj->uid);
        Keep<bool> ansiNulls(m_ansiNulls, !(obj->status & kModuleAnsiNullsOff)); // as it was created
        t.physical = u'(' + select(*f->module->viewSelect, nullptr, cols) + u')';
    }
    for (std::size_t i = 0; i < cols.size(); ++i)
        t.sourceColumns.push_back({cols[i].name, QStringLiteral("\"o%1\"").arg(i + 1), cols[i].type, 0});
    return t;
}

} // namespace dbserver
