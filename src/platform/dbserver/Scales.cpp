// The digits after the point of money and decimal values: the client is told
// them with each column, and a conversion to text writes them, as the server
// does ("7.9000" for money, "5.00" for a decimal(10,2), "7.90" for money
// converted to varchar in style 0). Decimal values carry their scale in their
// text already (see Decimal.h); the scale told with a column is where it is
// known from the declaration.

#include "platform/dbserver/Translator.h"
#include "platform/dbserver/Assignments.h"

#include "platform/dbclient/Results.h"

namespace dbserver {

int shownScale(const SqlType& t, bool exact)
{
    if (isWord(t.name, u"money") || isWord(t.name, u"smallmoney"))
        return 4;
    if (exact && (isWord(t.name, u"decimal") || isWord(t.name, u"numeric")))
        return t.scale;
    return -1;
}

QVariant moneyAsText(const QVariant& value, const SqlType& from, const SqlType& to)
{
    if (value.isNull() || to.kind() != ValueKind::String || shownScale(from, false) < 0)
        return value;
    bool number = false;
    const double d = value.toString().trimmed().toDouble(&number);
    return number ? QVariant(dbclient::scaledText(d, 2)) : value;
}

QVariant assignedValue(const QVariant& value, const SqlType& from, const SqlType& to, int line)
{
    const ValueKind toKind = to.kind();
    // A whole number into a whole-number type it fits (a fetch, a loop's counter): kept as it is.
    if (value.typeId() == QMetaType::LongLong && toKind == ValueKind::Int && from.kind() == ValueKind::Int
        && fitsIntegerType(*static_cast<const qint64*>(value.constData()), to.name))
        return value;
    if (toKind == ValueKind::Guid)
        checkGuidSource(from, to, false, line);
    if (toKind == ValueKind::Variant && from.kind() != ValueKind::Variant) {
        checkVariantBase(from, false, line);
        return variantValue(value, from);
    }
    if (toKind == ValueKind::Binary && (from.kind() == ValueKind::Int || isWord(from.name, u"bit")) && !value.isNull()) {
        // An integer goes in as the bytes of its type, as CAST does.
        const auto [size, out] = integerByteCounts(from, to);
        return QVariant(integerBytes(value.toLongLong(), size, out));
    }
    // Money is shown as text only when it goes into a text.
    if (toKind != ValueKind::String)
        return convertValue(value, from.kind(), to, false, 0, line);
    return convertValue(moneyAsText(value, from, to), from.kind(), to, false, 0, line);
}

bool assignWholeNumber(QVariant& target, qint64 n, const SqlType& from, const SqlType& to)
{
    return assignWholeNumber(target, n, from.kind(), to.kind(), to);
}

bool assignWholeNumber(QVariant& target, qint64 n, ValueKind from, ValueKind toKind, const SqlType& to)
{
    if (toKind != ValueKind::Int || from != ValueKind::Int || !fitsIntegerType(n, to.name))
        return false;
    if (target.typeId() == QMetaType::LongLong) // written in place, as QVariant::setValue does when unshared
        *static_cast<qint64*>(target.isDetached() ? const_cast<void*>(target.constData()) : target.data()) = n;
    else
        target = QVariant(n);
    return true;
}

TExpr Translator::exprWithScale(const Expr& e, Scope* scope, int& scale)
{
    if (m_level)
        if (std::optional<TExpr> rolled = rolledUp(e, scope))
            return *rolled; // NULL on a level that rolls the column up
    if (e.kind == Expr::Kind::Column) {
        const Source* source = nullptr;
        TExpr t = column(e, scope, &source);
        // A column of a table; one of a view or derived table has the type of its expression.
        scale = shownScale(t.type, source && !source->physical.startsWith(u'('));
        return t;
    }
    TExpr t = expr(e, scope);
    scale = shownScale(t.type, e.kind == Expr::Kind::Literal || e.kind == Expr::Kind::Variable
                                   || e.kind == Expr::Kind::Cast);
    return t;
}

TExpr Translator::scaledToText(const TExpr& value, int style)
{
    const bool money = isWord(value.type.name, u"money") || isWord(value.type.name, u"smallmoney");
    // Money: style 0 two digits, 1 two digits with thousands separators, 2 four digits.
    const int digits = money ? (style == 2 ? 4 : 2) : value.type.scale;
    const bool grouped = money && style == 1;
    return {QStringLiteral("t_scaled(%1, %2, %3)").arg(value.sql).arg(digits).arg(grouped ? 1 : 0),
            SqlType::of(QStringLiteral("varchar"), 64)};
}

} // namespace dbserver
