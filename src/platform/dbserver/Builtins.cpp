#include "platform/dbserver/Builtins.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace dbserver {

namespace {

constexpr int kAny = BuiltinFunction::kAny;

// name, fewest and most arguments, aggregate, niladic, trigger only
const BuiltinFunction kFunctions[] = {
    {"ABS", 1, 1},
    {"ACOS", 1, 1},
    {"APP_NAME", 0, 0},
    {"ASCII", 1, 1},
    {"ASIN", 1, 1},
    {"ATAN", 1, 1},
    {"ATN2", 2, 2},
    {"AVG", 1, 1, true},
    {"BINARY_CHECKSUM", 1, kAny},
    {"CEILING", 1, 1},
    {"CHAR", 1, 1},
    {"CHARINDEX", 2, 3},
    {"CHECKSUM", 1, kAny},
    {"CHECKSUM_AGG", 1, 1, true},
    {"COALESCE", 2, kAny},
    {"COL_LENGTH", 2, 2},
    {"COL_NAME", 2, 2},
    {"COLUMNPROPERTY", 3, 3},
    {"COLUMNS_UPDATED", 0, 0, false, false, true},
    {"COS", 1, 1},
    {"COT", 1, 1},
    {"COUNT", 1, 1, true},
    {"COUNT_BIG", 1, 1, true},
    {"CURRENT_TIMESTAMP", 0, 0, false, true},
    {"CURRENT_USER", 0, 0, false, true},
    {"CURSOR_STATUS", 2, 2},
    {"DATABASEPROPERTY", 2, 2},
    {"DATABASEPROPERTYEX", 2, 2},
    {"DATALENGTH", 1, 1},
    {"DATEADD", 3, 3},
    {"DATEDIFF", 3, 3},
    {"DATENAME", 2, 2},
    {"DATEPART", 2, 2},
    {"DAY", 1, 1},
    {"DB_ID", 0, 1},
    {"DB_NAME", 0, 1},
    {"DEGREES", 1, 1},
    {"DIFFERENCE", 2, 2},
    {"EXP", 1, 1},
    {"FILEPROPERTY", 2, 2},
    {"FLOOR", 1, 1},
    {"FORMATMESSAGE", 1, 21},
    {"GETANSINULL", 0, 1},
    {"GETDATE", 0, 0},
    {"GETUTCDATE", 0, 0},
    {"GROUPING", 1, 1, true},
    {"HAS_DBACCESS", 1, 1},
    {"HOST_ID", 0, 0},
    {"HOST_NAME", 0, 0},
    {"IDENT_CURRENT", 1, 1},
    {"IDENT_INCR", 1, 1},
    {"IDENT_SEED", 1, 1},
    {"INDEX_COL", 3, 3},
    {"INDEXPROPERTY", 3, 3},
    {"ISDATE", 1, 1},
    {"ISNULL", 2, 2},
    {"ISNUMERIC", 1, 1},
    {"IS_MEMBER", 1, 1},
    {"IS_SRVROLEMEMBER", 1, 2},
    {"LEFT", 2, 2},
    {"LEN", 1, 1},
    {"LOG", 1, 1},
    {"LOG10", 1, 1},
    {"LOWER", 1, 1},
    {"LTRIM", 1, 1},
    {"MAX", 1, 1, true},
    {"MIN", 1, 1, true},
    {"MONTH", 1, 1},
    {"NCHAR", 1, 1},
    {"NEWID", 0, 0},
    {"NULLIF", 2, 2},
    {"OBJECT_ID", 1, 1},
    {"OBJECT_NAME", 1, 1},
    {"OBJECTPROPERTY", 2, 2},
    {"PARSENAME", 2, 2},
    {"PATINDEX", 2, 2},
    {"PERMISSIONS", 0, 2},
    {"PI", 0, 0},
    {"POWER", 2, 2},
    {"QUOTENAME", 1, 2},
    {"RADIANS", 1, 1},
    {"RAND", 0, 1},
    {"REPLACE", 3, 3},
    {"REPLICATE", 2, 2},
    {"REVERSE", 1, 1},
    {"RIGHT", 2, 2},
    {"ROUND", 2, 3},
    {"RTRIM", 1, 1},
    {"SCOPE_IDENTITY", 0, 0},
    {"SERVERPROPERTY", 1, 1},
    {"SESSION_USER", 0, 0, false, true},
    {"SIGN", 1, 1},
    {"SIN", 1, 1},
    {"SOUNDEX", 1, 1},
    {"SPACE", 1, 1},
    {"SQL_VARIANT_PROPERTY", 2, 2},
    {"SQRT", 1, 1},
    {"SQUARE", 1, 1},
    {"STATS_DATE", 2, 2},
    {"STDEV", 1, 1, true},
    {"STDEVP", 1, 1, true},
    {"STR", 1, 3},
    {"STUFF", 4, 4},
    {"SUBSTRING", 3, 3},
    {"SUM", 1, 1, true},
    {"SUSER_ID", 0, 1},
    {"SUSER_NAME", 0, 1},
    {"SUSER_SID", 0, 1},
    {"SUSER_SNAME", 0, 1},
    {"SYSTEM_USER", 0, 0, false, true},
    {"TAN", 1, 1},
    {"TYPEPROPERTY", 2, 2},
    {"UNICODE", 1, 1},
    {"UPDATE", 1, 1, false, false, true},
    {"UPPER", 1, 1},
    {"USER", 0, 0, false, true},
    {"USER_ID", 0, 1},
    {"USER_NAME", 0, 1},
    {"VAR", 1, 1, true},
    {"VARP", 1, 1, true},
    {"YEAR", 1, 1},
};

const std::string_view kSystemVariables[] = {
    "@@CURSOR_ROWS", "@@DATEFIRST", "@@DBTS", "@@ERROR",      "@@FETCH_STATUS", "@@IDENTITY",   "@@LANGUAGE", "@@LOCK_TIMEOUT", "@@MAX_PRECISION",
    "@@MICROSOFTVERSION", "@@NESTLEVEL",   "@@OPTIONS",   "@@ROWCOUNT",  "@@SERVERNAME", "@@SERVICENAME",  "@@SPID",       "@@TEXTSIZE", "@@TRANCOUNT", "@@VERSION",
    "@@PROCID", "@@LANGID", "@@REMSERVER", "@@MAX_CONNECTIONS", "@@CONNECTIONS", "@@CPU_BUSY", "@@IDLE", "@@IO_BUSY",
    "@@PACK_RECEIVED", "@@PACK_SENT", "@@PACKET_ERRORS", "@@TIMETICKS", "@@TOTAL_ERRORS", "@@TOTAL_READ", "@@TOTAL_WRITE",
};

const std::string_view kDateparts[] = {
    "year", "yy", "yyyy", "quarter", "qq", "q", "month", "mm", "m", "dayofyear", "dy", "y", "day", "dd", "d", "week",
    "wk", "ww", "weekday", "dw", "hour", "hh", "minute", "mi", "n", "second", "ss", "s", "millisecond", "ms",
};

} // namespace

std::span<const BuiltinFunction> builtinFunctions()
{
    return kFunctions;
}

const BuiltinFunction* findBuiltinFunction(const QString& upperName)
{
    static const QHash<QString, const BuiltinFunction*> byName = [] {
        QHash<QString, const BuiltinFunction*> h;
        for (const BuiltinFunction& f : kFunctions)
            h.insert(QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size())), &f);
        return h;
    }();
    return byName.value(upperName);
}

std::span<const std::string_view> systemVariableNames()
{
    return kSystemVariables;
}

bool isSystemVariable(const QString& upperName)
{
    return std::any_of(std::begin(kSystemVariables), std::end(kSystemVariables),
                       [&](std::string_view v) { return upperName == QLatin1String(v.data(), static_cast<qsizetype>(v.size())); });
}

std::span<const std::string_view> datepartNames()
{
    return kDateparts;
}

} // namespace dbserver
