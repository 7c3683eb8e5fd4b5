#pragma once

#include <QDateTime>
#include <QString>

// The one text form of version dates: "dd.mm.yyyy hh:nn:ss" on the 24-hour clock.
namespace modDateText {

QString GeneralDate(const QDateTime& t);
// Reads GeneralDate's form, a date alone ("dd.mm.yyyy") and the range ends
// "yyyy.mm.dd"; an invalid QDateTime for anything else.
QDateTime ParseGeneralDate(const QString& text);

} // namespace modDateText
