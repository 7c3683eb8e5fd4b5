// Calls of user stored procedures: the arguments are bound to the parameters
// in the caller's scope, the body runs statement by statement in a frame of
// its own, OUTPUT parameters and the return status go back to the caller.

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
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
    QHash<QString, EngineSession::Variable>& variables;
    QHash<QString, EngineSession::Variable> saved;
    Catalog*& current;
    Catalog* savedCurrent;
    QString& procedure;
    QString savedProcedure;
    int& nestLevel;
    bool& returned;
    bool& noCount;
    bool savedNoCount;
    ~Frame()
    {
        noCount = savedNoCount; // SET options of a procedure end with it
        variables = std::move(saved);
        current = savedCurrent;
        procedure = std::move(savedProcedure);
        --nestLevel;
        returned = false;
    }
};
} // namespace

void EngineSession::runProcedure(Catalog& cat, const ObjectRow& obj, const ExecStatement& s, dbclient::BatchResult& out)
{
    if (m_nestLevel >= 32)
        throw SqlError(217, 16, s.line,
                       QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                      "(limit 32)."),
                       true, 1);
    Batch body = Parser(cat.text(obj.id)).parseBatch();
    if (body.statements.empty() || body.statements.front()->kind != Stmt::Kind::CreateModule)
        throw err::internal(s.line);
    const auto& module = static_cast<const CreateModuleStatement&>(*body.statements.front());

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
        SqlType from;
        values[k] = a.value ? evaluate(*a.value, &from) : QVariant();
        types[k] = from;
        if (a.output && module.parameters[k].output && a.value && a.value->kind == Expr::Kind::Variable)
            outputTo[k] = a.value->text;
    }
    QHash<QString, Variable> frame;
    for (std::size_t k = 0; k < count; ++k) {
        const Parameter& p = module.parameters[k];
        const SqlType type = resolveType(p.type);
        if (!values[k]) {
            if (!p.hasDefault)
                throw callError(201, 4,
                                QStringLiteral("Procedure '%1' expects parameter '%2', which was not supplied.")
                                    .arg(obj.name, p.name),
                                obj.name);
            values[k] = p.defaultValue ? evaluate(*p.defaultValue, &types[k]) : QVariant();
        }
        frame.insert(p.name.toLower(),
                     Variable{type, convertValue(*values[k], types[k].kind(), type, false, 0, p.line)});
    }

    m_returnStatus = 0;
    {
        ++m_nestLevel;
        const ScopeFrame scope(*this);
        Frame restore{*this, m_variables, std::exchange(m_variables, std::move(frame)), m_current, m_current,
                      m_procedure, m_procedure, m_nestLevel, m_returned, m_noCount, m_noCount};
        m_current = &cat;
        m_procedure = obj.name;
        for (std::size_t i = 0; i < module.body.size() && !m_returned; ++i)
            execute(*module.body[i], out);
        // OUTPUT parameters back to the caller's variables.
        for (std::size_t k = 0; k < count; ++k) {
            if (outputTo[k].isEmpty())
                continue;
            const Variable v = m_variables.value(module.parameters[k].name.toLower());
            Variable* target = restore.saved.contains(outputTo[k].toLower()) ? &restore.saved[outputTo[k].toLower()]
                                                                           : nullptr;
            if (!target)
                throw err::mustDeclare(s.line, outputTo[k]);
            target->value = convertValue(v.value, v.type.kind(), target->type, false, 0, s.line);
        }
    }
    if (!s.returnVariable.isEmpty()) {
        Variable* v = variable(s.returnVariable);
        if (!v)
            throw err::mustDeclare(s.line, s.returnVariable);
        v->value = convertValue(QVariant(qint64(m_returnStatus)), ValueKind::Int, v->type, false, 0, s.line);
    }
}

} // namespace dbserver
