#include "platform/dbserver/QuickEval.h"

#include <limits>

namespace dbserver {

namespace {

constexpr int kMaxDepth = 8;

// An int operand: a literal, a variable of type int holding a value or a counter of the session.
bool intOperand(EngineSession& session, const Expr& e, qint64& value, int depth);

bool isArithmetic(const Expr& e)
{
    return e.kind == Expr::Kind::Binary && (e.op == u"+" || e.op == u"-" || e.op == u"*");
}

// a + b, a - b or a * b of int operands.
bool arithmetic(EngineSession& session, const Expr& e, qint64& value, int depth)
{
    qint64 a = 0, b = 0;
    if (depth >= kMaxDepth || !intOperand(session, *e.args[0], a, depth + 1)
        || !intOperand(session, *e.args[1], b, depth + 1))
        return false;
    const qint64 r = e.op == u"+" ? a + b : e.op == u"-" ? a - b : a * b; // both fit in 32 bits
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        return false; // the overflow error comes from the general way
    value = r;
    return true;
}

bool intOperand(EngineSession& session, const Expr& e, qint64& value, int depth)
{
    switch (e.kind) {
    case Expr::Kind::Literal:
        if (e.literalType != u"int" || e.value.isNull())
            return false;
        value = e.value.toLongLong();
        return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    case Expr::Kind::Variable: {
        const EngineSession::Variable* v = session.variable(e.text);
        if (!v || v->type.name != u"int" || v->value.typeId() != QMetaType::LongLong)
            return false;
        value = v->value.toLongLong();
        return true;
    }
    case Expr::Kind::SysVar: {
        // The counters a loop tests (WHILE @@FETCH_STATUS = 0); they are read without side effects.
        const QString& n = e.text;
        if (n.compare(QLatin1String("@@FETCH_STATUS"), Qt::CaseInsensitive) != 0
            && n.compare(QLatin1String("@@ROWCOUNT"), Qt::CaseInsensitive) != 0
            && n.compare(QLatin1String("@@ERROR"), Qt::CaseInsensitive) != 0
            && n.compare(QLatin1String("@@TRANCOUNT"), Qt::CaseInsensitive) != 0)
            return false;
        SqlType type;
        const QVariant v = session.systemVariable(n, type, e.line);
        if (type.name != u"int" || v.typeId() != QMetaType::LongLong)
            return false;
        value = v.toLongLong();
        return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    }
    case Expr::Kind::Binary: return isArithmetic(e) && arithmetic(session, e, value, depth);
    default: return false;
    }
}

} // namespace

bool quickValue(EngineSession& session, const Expr& e, qint64& value, SqlType* type)
{
    if (e.kind == Expr::Kind::Binary) {
        const QString& op = e.op;
        if (op == u"<" || op == u">" || op == u"<=" || op == u">=" || op == u"=" || op == u"<>" || op == u"!=") {
            qint64 a = 0, b = 0;
            if (!intOperand(session, *e.args[0], a, 1) || !intOperand(session, *e.args[1], b, 1))
                return false;
            const bool r = op == u"<"    ? a < b
                           : op == u">"  ? a > b
                           : op == u"<=" ? a <= b
                           : op == u">=" ? a >= b
                           : op == u"="  ? a == b
                                         : a != b;
            value = r ? 1 : 0;
            if (type)
                *type = SqlType::of(QStringLiteral("bit"));
            return true;
        }
    }
    if (!intOperand(session, e, value, 0))
        return false;
    if (type)
        *type = SqlType::of(QStringLiteral("int"));
    return true;
}

} // namespace dbserver
