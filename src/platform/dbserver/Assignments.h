#pragma once

// Values stored into a variable without a value made for them: a fetch's and a loop's counter's way.

#include "platform/dbserver/Types.h"

#include <QVariant>

#include <string_view>

namespace dbserver {

// A whole number of type `from` stored into `target`, a variable's value of type `to`, as assignedValue stores
// it where it fits a whole-number type: written over the number the variable holds. False, with `target`
// untouched, where it takes the general way.
bool assignWholeNumber(QVariant& target, qint64 n, const SqlType& from, const SqlType& to);
// A datetime's stored text (UTF-8, as SQLite holds it) of type `from` stored into `target`, a variable's
// value of type `to`, where convertValue keeps the text as it is: written over the text the variable holds.
// False, with `target` untouched, where the value takes the general way.
bool assignStoredDateTime(QVariant& target, std::string_view text, const SqlType& from, const SqlType& to);
// The same with the kinds of `from` and `to` worked out by the caller.
bool assignWholeNumber(QVariant& target, qint64 n, ValueKind from, ValueKind toKind, const SqlType& to);
bool assignStoredDateTime(QVariant& target, std::string_view text, ValueKind from, ValueKind toKind,
                          const SqlType& to);

} // namespace dbserver
