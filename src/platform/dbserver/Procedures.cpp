// Calls of user stored procedures: the arguments are bound to the parameters
// in the caller's scope, the body runs statement by statement in a frame of
// its own, OUTPUT parameters and the return status go back to the caller.

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"
#include "platform/dbserver/Types.h"

namespace dbserver {

namespace {
// Errors of the call itself: the server gives them the procedure's name and line 0.
SqlError callError(long number, int state, const QString& text, const QString& procedure)
{
    SqlError e(number, 16, 0, text, false, state);
    e.setProcedure(procedure);
    return e;
}

// Puts the caller's frame back however the body ends.
struct Frame {
    EngineSession& session;
    EngineSession::VariableTable& variables;
    EngineSession::VariableTable saved;
    Catalog*& current;
    Catalog* savedCurrent;
    QString& procedure;
    QString savedProcedure;
    int& nestLevel;
    bool& returned;
    bool& noCount;
    bool savedNoCount;
    bool& xactAbort;
    bool savedXactAbort;
    bool& implicitTransactions;
    bool savedImplicitTransactions;
    bool& fmtOnly;
    bool savedFmtOnly;
    std::optional<qint64>& scopeIdentity;
    std::optional<qint64> savedScopeIdentity;
    EngineSession::Chain& chain;
    EngineSession::Chain savedChain;
    ~Frame()
    {
        noCount = savedNoCount; // SET options of a procedure end with it
        xactAbort = savedXactAbort;
        implicitTransactions = savedImplicitTransactions;
        fmtOnly = savedFmtOnly;
        scopeIdentity = savedScopeIdentity;
        chain = savedChain;
        variables = std::move(saved);
        current = savedCurrent;
        procedure = std::move(savedProcedure);
        --nestLevel;
        returned = false;
    }
};
} // namespace

void EngineSession::runProcedure(Catalog& cat, const ObjectRow& obj, const ExecStatement& s, const MultiName& called,
                                 dbclient::BatchResult& out)
{
    if (m_nestLevel >= 32)
        throw SqlError(217, 16, s.line,
                       QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                      "(limit 32)."),
                       true, 1);
    const std::shared_ptr<const Batch> body = procedureBody(cat, obj, s.line);
    const auto& module = static_cast<const CreateModuleStatement&>(*body->statements.front());

    // Arguments, evaluated where the caller stands.
    const std::size_t count = module.parameters.size();
    std::vector<std::optional<QVariant>> values(count);
    std::vector<SqlType> types(count);
    std::vector<QString> outputTo(count);
    bool named = false;
    for (std::size_t i = 0; i < s.args.size(); ++i) {
        const ExecArg& a = s.args[i];
        std::size_t k = i;
        if (a.parameter.isEmpty()) {
            if (named)
                throw SqlError(119, 15, s.line,
                               QStringLiteral("Must pass parameter number %1 and subsequent parameters as '@name = "
                                              "value'. After the form '@name = value' has been used, all subsequent "
                                              "parameters must be passed in the form '@name = value'.")
                                   .arg(i + 1),
                               false, 1);
            if (i >= count)
                throw callError(8144, 2,
                                QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(obj.name),
                                obj.name);
        } else {
            named = true;
            k = count;
            for (std::size_t j = 0; j < count; ++j)
                if (compareText(module.parameters[j].name, a.parameter) == 0)
                    k = j;
            if (k == count)
                throw callError(8145, 2, QStringLiteral("%1 is not a parameter for procedure %2.").arg(a.parameter, obj.name),
                                obj.name);
        }
        if (isCursorParameter(module.parameters[k])) {
            checkCursorArgument(a, s.line);
            values[k] = QVariant();
            if (a.output)
                outputTo[k] = a.value->text;
            continue;
        }
        if (!a.value)
            continue; // DEFAULT: the parameter's default, as if it were left out
        SqlType from;
        values[k] = evaluate(*a.value, &from);
        types[k] = from;
        if (a.output && module.parameters[k].output && a.value && a.value->kind == Expr::Kind::Variable)
            outputTo[k] = a.value->text;
    }
    QHash<QString, Variable> frame;
    for (std::size_t k = 0; k < count; ++k) {
        const Parameter& p = module.parameters[k];
        const SqlType type = isCursorParameter(p) ? SqlType::of(QStringLiteral("cursor")) : resolveType(p.type);
        if (!values[k]) {
            if (!p.hasDefault)
                throw callError(201, 4,
                                QStringLiteral("Procedure '%1' expects parameter '%2', which was not supplied.")
                                    .arg(obj.name, p.name),
                                obj.name);
            values[k] = p.defaultValue ? evaluate(*p.defaultValue, &types[k]) : QVariant();
        }
        frame.insert(p.name.toLower(), Variable{type, isCursorParameter(p)
                                                          ? QVariant()
                                                          : assignedValue(*values[k], types[k], type, p.line)});
    }

    // The body's statements run in transactions of their own, unless its first write takes over the look-ups'.
    if (!keepsWriteLookups(cat, *body, called))
        endLookups();
    m_returnStatus = 0;
    struct KeepStatus { // an error in the caller's scope is not the procedure's
        int& status;
        int saved;
        ~KeepStatus() { status = saved; }
    } keepStatus{m_errorStatus, std::exchange(m_errorStatus, 0)};
    const int tranCount = m_tranCount;
    bool ended = false; // by an error that ends the procedure only
    const int callerScope = m_scope;
    {
        ++m_nestLevel;
        const ScopeFrame scope(*this);
        Keep<qint64> procId(m_procId, obj.id);
        Frame restore{*this, m_variables, std::exchange(m_variables, std::move(frame)), m_current, m_current,
                      m_procedure, m_procedure, m_nestLevel, m_returned, m_noCount, m_noCount, m_xactAbort,
                      m_xactAbort, m_implicitTransactions, m_implicitTransactions, m_fmtOnly, m_fmtOnly,
                      m_scopeIdentity, std::exchange(m_scopeIdentity, std::nullopt), m_chain, m_chain};
        // A #procedure runs in the caller's database, with the caller's rights.
        if (!obj.name.startsWith(u'#')) {
            m_current = &cat;
            // Objects of the procedure's owner need no rights of the caller (an ownership chain).
            m_chain = Chain{&cat, obj.uid};
        }
        m_procedure = obj.name;
        const Keep<bool> ansiNulls(m_ansiNulls, !(obj.status & kModuleAnsiNullsOff)); // as it was created
        const Keep<bool> inModule(m_inModule, true);
        const Keep<const NamedElsewhere*> namedElsewhere(m_named, &body->named);
        const KeptSettings settings(*this);
        try {
            runStatements(module.body, out);
            if (!m_returned)
                m_returnStatus = m_errorStatus; // an error without RETURN of a value gives 10 - its severity
        } catch (const BatchAbort& a) {
            // A name that cannot be resolved when the statement runs ends the procedure, not the
            // caller's batch, as the server's deferred name resolution does (unless XACT_ABORT is on).
            if (m_xactAbort || m_cancel || m_transactionLost || !endsScopeOnly(a.error))
                throw;
            message(out, a.error);
            m_scopeError = a.error.number();
            ended = true;
        }
        // A transaction its statements opened under IMPLICIT_TRANSACTIONS is the caller's to end.
        const bool implicitlyOpened = tranCount == 0 && m_tranCount == 1
                                      && (m_implicitTransactions || restore.savedImplicitTransactions);
        if (m_tranCount != tranCount && !implicitlyOpened) {
            message(out, callError(266, 2,
                                   QStringLiteral("Transaction count after EXECUTE indicates that a COMMIT or ROLLBACK "
                                                  "TRANSACTION statement is missing. Previous count = %1, current "
                                                  "count = %2.")
                                       .arg(tranCount)
                                       .arg(m_tranCount),
                                   obj.name));
            m_scopeError = 266;
        }
        if (ended)
            return;
        // OUTPUT parameters back to the caller's variables.
        for (std::size_t k = 0; k < count; ++k) {
            if (outputTo[k].isEmpty())
                continue;
            const Variable v = m_variables.value(module.parameters[k].name.toLower());
            Variable* target = restore.saved.find(outputTo[k].toLower());
            if (!target)
                throw err::mustDeclare(s.line, outputTo[k]);
            if (isCursorParameter(module.parameters[k]))
                returnCursor(v, *target, callerScope);
            else
                target->value = assignedValue(v.value, v.type, target->type, s.line);
        }
    }
    setReturnStatus(s, m_returnStatus);
}

void EngineSession::setReturnStatus(const ExecStatement& s, int status)
{
    if (s.returnVariable.isEmpty())
        return;
    Variable* v = variable(s.returnVariable);
    if (!v)
        throw err::mustDeclare(s.line, s.returnVariable);
    v->value = convertValue(QVariant(qint64(status)), ValueKind::Int, v->type, false, 0, s.line);
}

std::shared_ptr<const Batch> EngineSession::procedureBody(Catalog& cat, const ObjectRow& obj, int line)
{
    // ALTER and sp_recompile change the object's schema_ver; object ids are never used twice.
    const qint64 version = cat.schemaVersion(obj.id);
    const std::pair<int, qint64> key{cat.dbid(), obj.id};
    const auto it = m_bodies.find(key);
    if (it != m_bodies.end() && it->second.version == version)
        return it->second.batch;
    Parser parser(cat.text(obj.id), !(obj.status & kModuleQuotedIdentOff));
    parser.stopWhen(&m_cancel);
    auto body = std::make_shared<Batch>(parser.parseBatch());
    if (body->statements.empty() || body->statements.front()->kind != Stmt::Kind::CreateModule)
        throw err::internal(line);
    if (m_bodies.size() >= 500)
        m_bodies.clear();
    m_bodies[key] = CachedBody{version, body};
    return body;
}

void EngineSession::spRecompile(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant arg = procArgument(s, 0, "@objname");
    const QString given = arg.isNull() ? QStringLiteral("(null)") : arg.toString();
    const MultiName n = arg.isNull() ? MultiName() : Parser::parseObjectName(given);
    const auto obj = n.empty() || n.parts.size() > 3 || (!n.part(2).isEmpty() && compareText(n.part(2), cat.name()) != 0)
                         ? std::nullopt
                         : cat.findObject(n.part(1), n.last(), uidIn(cat));
    if (!obj || (obj->xtype != u"P" && obj->xtype != u"TR" && obj->xtype != u"U"))
        throw SqlError(15009, 16, s.line,
                       QStringLiteral("The object '%1' does not exist in database '%2'.").arg(given, cat.name()), false,
                       1);
    if (obj->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    // A table marks every procedure and trigger of the database: which of them use it is not kept.
    const QString objects = cat.table(QStringLiteral("sysobjects"));
    if (obj->xtype == u"U")
        m_db.scalar(QStringLiteral("UPDATE %1 SET schema_ver = schema_ver + 16 WHERE xtype IN ('P ', 'TR')").arg(objects));
    else
        m_db.scalar(QStringLiteral("UPDATE %1 SET schema_ver = schema_ver + 16 WHERE id = ?").arg(objects), obj->id);
    info(out, QStringLiteral("Object '%1' was successfully marked for recompilation.").arg(given));
}

} // namespace dbserver
