#include "platform/dbserver/QuickEval.h"

#include <limits>

namespace dbserver {

namespace {

constexpr int kMaxDepth = 8;

// An operator or type name told apart letter by letter: these run for every turn of a loop.
bool isWord(const QString& s, QLatin1StringView word)
{
    if (s.size() != word.size())
        return false;
    const QChar* const c = s.constData();
    for (qsizetype i = 0; i < word.size(); ++i)
        if (c[i].unicode() != static_cast<unsigned char>(word[i].toLatin1()))
            return false;
    return true;
}

// A counter's name in any case: compared only when the lengths agree.
bool isCounter(const QString& s, QLatin1StringView name)
{
    return s.size() == name.size() && s.compare(name, Qt::CaseInsensitive) == 0;
}

// A whole number held as one, read without a conversion.
qint64 wholeNumber(const QVariant& v)
{
    const int id = v.typeId();
    if (id == QMetaType::LongLong)
        return *static_cast<const qint64*>(v.constData());
    if (id == QMetaType::Int)
        return *static_cast<const int*>(v.constData());
    if (id == QMetaType::QString) {
        // An integer literal keeps its digits.
        const QString& digits = *static_cast<const QString*>(v.constData());
        qint64 n = 0;
        bool plain = !digits.isEmpty() && digits.size() <= 18;
        for (qsizetype i = 0; plain && i < digits.size(); ++i) {
            const char16_t c = digits[i].unicode();
            plain = c >= u'0' && c <= u'9';
            n = n * 10 + (c - u'0');
        }
        if (plain)
            return n;
    }
    return v.toLongLong();
}

bool isOp(const QString& op, char16_t c)
{
    return op.size() == 1 && op.front().unicode() == c;
}

// An int operand: a literal, a variable of type int holding a value or a counter of the session.
bool intOperand(EngineSession& session, const Expr& e, qint64& value, int depth);

bool isArithmetic(const Expr& e)
{
    return e.kind == Expr::Kind::Binary && (isOp(e.op, u'+') || isOp(e.op, u'-') || isOp(e.op, u'*'));
}

// a + b, a - b or a * b of int operands.
bool arithmetic(EngineSession& session, const Expr& e, qint64& value, int depth)
{
    qint64 a = 0, b = 0;
    if (depth >= kMaxDepth || !intOperand(session, *e.args[0], a, depth + 1)
        || !intOperand(session, *e.args[1], b, depth + 1))
        return false;
    const qint64 r = isOp(e.op, u'+') ? a + b : isOp(e.op, u'-') ? a - b : a * b; // both fit in 32 bits
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        return false; // the overflow error comes from the general way
    value = r;
    return true;
}

bool intOperand(EngineSession& session, const Expr& e, qint64& value, int depth)
{
    switch (e.kind) {
    case Expr::Kind::Literal:
        if (!isWord(e.literalType, QLatin1StringView("int")) || e.value.isNull())
            return false;
        value = wholeNumber(e.value);
        return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    case Expr::Kind::Variable: {
        const EngineSession::Variable* v = session.variable(e.text);
        if (!v || !isWord(v->type.name, QLatin1StringView("int")) || v->value.typeId() != QMetaType::LongLong)
            return false;
        value = wholeNumber(v->value);
        return true;
    }
    case Expr::Kind::SysVar: {
        // The counters a loop tests (WHILE @@FETCH_STATUS = 0); they are read without side effects.
        const QString& n = e.text;
        if (session.counterValue(n, value))
            return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
        if (!isCounter(n, QLatin1StringView("@@FETCH_STATUS")) && !isCounter(n, QLatin1StringView("@@ROWCOUNT"))
            && !isCounter(n, QLatin1StringView("@@ERROR")) && !isCounter(n, QLatin1StringView("@@TRANCOUNT")))
            return false;
        SqlType type;
        const QVariant v = session.systemVariable(n, type, e.line);
        if (!isWord(type.name, QLatin1StringView("int")) || v.typeId() != QMetaType::LongLong)
            return false;
        value = wholeNumber(v);
        return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    }
    case Expr::Kind::Binary: return isArithmetic(e) && arithmetic(session, e, value, depth);
    default: return false;
    }
}

// A comparison of int operands: 1 or 0 in `value`; false when it is not one or takes the general way.
bool quickComparison(EngineSession& session, const Expr& e, qint64& value)
{
    if (e.kind != Expr::Kind::Binary)
        return false;
    const QString& op = e.op;
    enum class Cmp { None, Lt, Gt, Le, Ge, Eq, Ne } cmp = Cmp::None;
    if (op.size() == 1) {
        const char16_t c = op.front().unicode();
        cmp = c == u'<' ? Cmp::Lt : c == u'>' ? Cmp::Gt : c == u'=' ? Cmp::Eq : Cmp::None;
    } else if (op.size() == 2 && op.back() == u'=') {
        const char16_t c = op.front().unicode();
        cmp = c == u'<' ? Cmp::Le : c == u'>' ? Cmp::Ge : c == u'!' ? Cmp::Ne : Cmp::None;
    } else if (op.size() == 2 && op.front() == u'<' && op.back() == u'>') {
        cmp = Cmp::Ne;
    }
    if (cmp == Cmp::None)
        return false;
    qint64 a = 0, b = 0;
    if (!intOperand(session, *e.args[0], a, 1) || !intOperand(session, *e.args[1], b, 1))
        return false;
    const bool r = cmp == Cmp::Lt   ? a < b
                   : cmp == Cmp::Gt ? a > b
                   : cmp == Cmp::Le ? a <= b
                   : cmp == Cmp::Ge ? a >= b
                   : cmp == Cmp::Eq ? a == b
                                    : a != b;
    value = r ? 1 : 0;
    return true;
}

} // namespace

bool quickValue(EngineSession& session, const Expr& e, qint64& value, SqlType* type)
{
    if (e.kind == Expr::Kind::Binary && quickComparison(session, e, value)) {
        if (type)
            *type = SqlType::of(QStringLiteral("bit"));
        return true;
    }
    if (!intOperand(session, e, value, 0))
        return false;
    if (type)
        *type = SqlType::of(QStringLiteral("int"));
    return true;
}

bool quickCondition(EngineSession& session, const Expr& e, bool& result)
{
    qint64 value = 0;
    if (!quickComparison(session, e, value))
        return false;
    result = value == 1;
    return true;
}

} // namespace dbserver
