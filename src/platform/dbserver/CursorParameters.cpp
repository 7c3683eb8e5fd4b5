// CURSOR parameters of procedures: `@c CURSOR VARYING OUTPUT` only, and the
// caller passes a cursor variable with no cursor yet as `@x OUTPUT`. The
// cursor the procedure set in its parameter (open or not) goes back to the
// caller's variable and from then on lasts as long as the caller's scope; one
// not yet open is opened (and opened again) with the procedure's variables as
// they were when it was set (see openCursor).

#include "platform/dbserver/Session.h"

namespace dbserver {

bool isCursorParameter(const Parameter& p)
{
    return p.type.name == u"cursor";
}

void checkCursorParameter(const Parameter& p)
{
    if (isCursorParameter(p) && !p.output)
        throw SqlError(2766, 16, p.line,
                       QStringLiteral("The cursor parameter '%1' is missing the OUTPUT option.").arg(p.name), true,
                       1);
}

void EngineSession::checkCursorArgument(const ExecArg& a, int line)
{
    if (!a.value || a.value->kind != Expr::Kind::Variable) {
        SqlType type;
        if (a.value)
            evaluate(*a.value, &type);
        throw SqlError(206, 16, line,
                       QStringLiteral("Operand type clash: %1 is incompatible with cursor")
                           .arg(a.value ? type.name : QStringLiteral("void type")),
                       false, 2);
    }
    const Variable* v = variable(a.value->text);
    if (!v)
        throw err::mustDeclare(line, a.value->text);
    if (v->type.name != u"cursor")
        throw SqlError(206, 16, line,
                       QStringLiteral("Operand type clash: %1 is incompatible with cursor").arg(v->type.name), false,
                       2);
    if (!v->value.isNull())
        for (const auto& c : m_cursors)
            if (c->handle == v->value.toLongLong())
                throw SqlError(16951, 16, line,
                               QStringLiteral("The variable '%1' cannot be used as a parameter because a CURSOR "
                                              "OUTPUT parameter must not have a cursor allocated to it before "
                                              "execution of the procedure.")
                                   .arg(a.value->text),
                               false, 1);
}

void EngineSession::returnCursor(const Variable& from, Variable& to, int callerScope)
{
    releaseCursor(to);
    if (from.value.isNull())
        return;
    for (const auto& c : m_cursors)
        if (c->handle == from.value.toLongLong()) {
            // The procedure's variables end with it: the caller's is the one reference left.
            c->scope = callerScope;
            c->references = 1;
            to.value = from.value;
        }
}

} // namespace dbserver
