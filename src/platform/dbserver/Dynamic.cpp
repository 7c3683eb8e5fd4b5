// Dynamic SQL: EXEC (string) and sp_executesql run a batch of their own in a
// scope of their own. The caller's variables are not seen there, its #tables
// are; what the batch makes (#tables, table variables, local cursors, SET
// options, USE) ends with it.

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

SqlError notUnicode(int line, const char* parameter)
{
    return SqlError(214, 16, line,
                    QStringLiteral("Procedure expects parameter '%1' of type 'ntext/nchar/nvarchar'.")
                        .arg(QLatin1String(parameter)),
                    false, 2);
}

void plusParts(const Expr& e, std::vector<const Expr*>& parts)
{
    if (e.kind == Expr::Kind::Binary && e.op == u"+") {
        plusParts(*e.args[0], parts);
        plusParts(*e.args[1], parts);
    } else {
        parts.push_back(&e);
    }
}

} // namespace

QVariant EngineSession::statementText(const Expr& e, SqlType* type)
{
    std::vector<const Expr*> parts;
    plusParts(e, parts);
    if (parts.size() == 1)
        return evaluate(e, type);
    QString text;
    bool unicode = false;
    bool null = false;
    for (const Expr* part : parts) {
        SqlType t;
        const QVariant v = evaluate(*part, &t);
        if (t.kind() != ValueKind::String && t.kind() != ValueKind::Null)
            return evaluate(e, type); // numbers among the parts: the expression's own rules
        unicode = unicode || t.isUnicode();
        null = null || v.isNull();
        if (!null)
            text += v.toString();
    }
    if (type)
        *type = SqlType::of(unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar"));
    return null ? QVariant() : QVariant(text);
}

void EngineSession::executeDynamic(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QVariant text = statementText(*s.dynamicSql, nullptr);
    runDynamic(text.isNull() ? QString() : text.toString(), {}, s, out, nullptr);
}

void EngineSession::runDynamic(const QString& text, VariableTable variables, const ExecStatement& s,
                               dbclient::BatchResult& out, VariableTable* result)
{
    if (m_nestLevel >= 32)
        throw SqlError(217, 16, s.line,
                       QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                      "(limit 32)."),
                       true, 1);
    // What the caller had comes back however the batch ends.
    struct Restore {
        EngineSession& s;
        VariableTable variables;
        Catalog* current;
        QString procedure;
        QString batchText;
        bool noCount;
        bool implicitTransactions;
        bool fmtOnly;
        Chain chain;
        ~Restore()
        {
            s.m_chain = chain;
            s.m_variables = std::move(variables);
            s.m_current = current;
            s.m_procedure = std::move(procedure);
            s.m_batchText = std::move(batchText);
            s.m_noCount = noCount;
            s.m_implicitTransactions = implicitTransactions;
            s.m_fmtOnly = fmtOnly;
            s.m_returned = false;
            s.m_flow = Flow::Normal;
            --s.m_nestLevel;
        }
    };
    Batch batch;
    try {
        batch = Parser(text, m_quotedIdentifier).parseBatch();
        QSet<QString> temporary;
        for (const StmtPtr& st : batch.statements)
            bindBatch(*st, temporary);
    } catch (const SqlError& e) {
        // A batch that does not compile fails alone: the caller goes on.
        const QString caller = std::exchange(m_procedure, QString()); // the text is no procedure's
        message(out, e);
        m_procedure = caller;
        m_lastError = e.number();
        return;
    }
    ++m_nestLevel;
    Restore restore{*this, std::exchange(m_variables, std::move(variables)), m_current, std::exchange(m_procedure, QString()),
                    std::exchange(m_batchText, text), m_noCount, m_implicitTransactions, m_fmtOnly,
                    std::exchange(m_chain, Chain{})}; // rights inside are the caller's own
    const ScopeFrame scope(*this);
    // Its SET options end with it, as in a procedure.
    Keep<bool> inModule(m_inModule, false);
    const Keep<const NamedElsewhere*> named(m_named, &batch.named);
    Keep<bool> ansiNulls(m_ansiNulls, m_ansiNulls);
    const KeptSettings settings(*this);
    m_flow = Flow::Normal;
    try {
        runStatements(batch.statements, out);
    } catch (const BatchAbort& a) {
        // What the server finds when it compiles a statement of the string ends the string's batch only:
        // the caller goes on, its transaction as it was. An error that ended the transaction (XACT_ABORT,
        // a lost one), a cancel and a batch-ending error at run time end the caller's batch too.
        if (m_xactAbort || m_cancel || m_transactionLost || !endsScopeOnly(a.error))
            throw;
        message(out, a.error);
        m_lastError = a.error.number();
    }
    if (result)
        *result = m_variables;
}

void EngineSession::spExecutesql(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_executesql [@statement =] stmt [, [@parameters =] N'@p type [OUTPUT], ...' [, @p = value ...]]
    const ExecArg* statement = nullptr;
    const ExecArg* declarations = nullptr;
    std::size_t first = 0;
    for (; first < s.args.size() && first < 2; ++first) {
        const ExecArg& a = s.args[first];
        const QString p = a.parameter.toLower();
        if (first == 0 && (p.isEmpty() || p == u"@statement" || p == u"@stmt"))
            statement = &a;
        else if (first == 1 && (p.isEmpty() || p == u"@parameters" || p == u"@params"))
            declarations = &a;
        else
            break;
    }
    if (!statement)
        throw SqlError(201, 16, s.line,
                       QStringLiteral("Procedure 'sp_executesql' expects parameter '@statement', which was not "
                                      "supplied."),
                       false, 4);
    SqlType type;
    const QVariant text = statement->value ? statementText(*statement->value, &type) : QVariant();
    if (!type.isUnicode() && !type.name.isEmpty() && type.kind() != ValueKind::Null)
        throw notUnicode(s.line, "@statement");
    QString declared;
    if (declarations && declarations->value) {
        const QVariant d = evaluate(*declarations->value, &type);
        if (!type.isUnicode() && !type.name.isEmpty() && type.kind() != ValueKind::Null)
            throw notUnicode(s.line, "@parameters");
        declared = d.toString();
    }
    // The declarations read as a procedure's parameters.
    std::vector<Parameter> parameters;
    if (!declared.trimmed().isEmpty()) {
        Batch b = Parser(QStringLiteral("CREATE PROCEDURE p ") + declared + QStringLiteral("\nAS RETURN")).parseBatch();
        auto& module = static_cast<CreateModuleStatement&>(*b.statements.front());
        parameters = std::move(module.parameters);
    }
    const QString prepared = u'(' + declared + u')' + text.toString();
    std::vector<std::optional<QVariant>> values(parameters.size());
    std::vector<SqlType> types(parameters.size());
    std::vector<QString> outputTo(parameters.size());
    for (std::size_t i = first; i < s.args.size(); ++i) {
        const ExecArg& a = s.args[i];
        std::size_t k = i - first;
        if (!a.parameter.isEmpty()) {
            k = parameters.size();
            for (std::size_t j = 0; j < parameters.size(); ++j)
                if (compareText(parameters[j].name, a.parameter) == 0)
                    k = j;
            if (k == parameters.size())
                throw SqlError(8145, 16, s.line,
                               QStringLiteral("%1 is not a parameter for procedure sp_executesql.").arg(a.parameter),
                               false, 2);
        } else if (k >= parameters.size()) {
            throw SqlError(8144, 16, s.line,
                           QStringLiteral("Procedure or function sp_executesql has too many arguments specified."),
                           false, 2);
        }
        SqlType from;
        values[k] = a.value ? evaluate(*a.value, &from) : QVariant();
        types[k] = from;
        if (a.output && parameters[k].output && a.value && a.value->kind == Expr::Kind::Variable)
            outputTo[k] = a.value->text;
    }
    QHash<QString, Variable> frame;
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const Parameter& p = parameters[k];
        const SqlType to = resolveType(p.type);
        if (!values[k])
            throw SqlError(8178, 16, s.line,
                           QStringLiteral("Prepared statement '%1' expects parameter %2, which was not supplied.")
                               .arg(prepared, p.name),
                           false, 1);
        frame.insert(p.name.toLower(), Variable{to, assignedValue(*values[k], types[k], to, s.line)});
    }
    VariableTable after;
    runDynamic(text.toString(), std::move(frame), s, out, &after);
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        if (outputTo[k].isEmpty())
            continue;
        const Variable v = after.value(parameters[k].name.toLower());
        Variable* target = variable(outputTo[k]);
        if (!target)
            throw err::mustDeclare(s.line, outputTo[k]);
        target->value = assignedValue(v.value, v.type, target->type, s.line);
    }
}

} // namespace dbserver
