/*
 * Writes version dates in one fixed 24-hour form and reads that form back, falling back to two
 * date-only forms.
 */
#include "core/modDateText.h"

namespace modDateText {

QString GeneralDate(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QDateTime ParseGeneralDate(const QString& text)
{
    const QString s = text.trimmed();
    QDateTime t = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (t.isValid())
        return t;
    // A date alone, in either order, is read as midnight of that day.
    for (const QString& format : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("yyyy.MM.dd")}) {
        const QDate d = QDate::fromString(s, format);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return {};
}

} // namespace modDateText
