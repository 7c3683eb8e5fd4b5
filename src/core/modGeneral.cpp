/*
 * Turns variant values, singly or in one- and two-dimensional arrays, into their text forms,
 * leaving index 0 of each dimension empty whatever it held.
 */
#include "core/modGeneral.h"

namespace modGeneral {

QString ValueText(const QVariant& v)
{
    if (v.isNull())
        return {};
    // Flags are caught before toString, which would give lowercase "true" or "false".
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

QStringList ValueArrayToTextArray(const QVariantList& Values)
{
    QStringList out;
    out.reserve(Values.size());
    for (qsizetype i = 0; i < Values.size(); ++i)
        out.append(i == 0 ? QString() : ValueText(Values[i]));
    return out;
}

QList<QStringList> ValueArrayToTextArray(const QList<QVariantList>& Values)
{
    QList<QStringList> out;
    out.reserve(Values.size());
    for (qsizetype r = 0; r < Values.size(); ++r) {
        QStringList row;
        row.reserve(Values[r].size());
        for (qsizetype c = 0; c < Values[r].size(); ++c)
            row.append(r == 0 || c == 0 ? QString() : ValueText(Values[r][c]));
        out.append(row);
    }
    return out;
}

} // namespace modGeneral
