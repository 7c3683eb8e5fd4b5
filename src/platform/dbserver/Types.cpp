/*
 * Maps the server's type names to value kinds, catalogue storage and SQLite declarations, and
 * resolves declared types, including user types found through a per-thread lookup that
 * UserTypeScope installs and restores. Dates are read from many text forms under a per-thread date
 * order and kept as fixed 23-character text rounded to ticks of 1/300 s, with hand-written fast
 * paths for that stored form. Text is ordered by a two-step collation that ignores accents and
 * case, over both UTF-16 and UTF-8, and LIKE matching reuses it for set ranges and for a bounding
 * range of matches. convertValue routes each value by its target kind to the conversion helpers
 * and raises the server's errors. sql_variant values travel as tagged text
 * "type:length:precision:scale:value" that variantValue writes and variantParts, variantView and
 * clientValue read back. Per-thread settings (date format, first day, NUMERIC_ROUNDABORT mode and
 * a lost-precision flag) steer these conversions only on the thread that set them.
 */
#include "platform/dbserver/Types.h"
#include "platform/dbserver/Assignments.h"

#include "platform/dbserver/Decimal.h"
#include "platform/dbserver/Like.h"
#include "platform/dbserver/SqlError.h"
#include "platform/dbclient/Results.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace dbserver {

// Built once on first call; findType hands out pointers into this vector, so they stay valid for
// the rest of the program. columnStorage copies xtype, xusertype, length, xprec and xscale from a
// row and then overrides them for the sized types. sysname shares nvarchar's xtype but has its own
// xusertype, and timestamp's xusertype differs from its xtype, so the two columns cannot be
// merged.
const std::vector<TypeInfo>& builtinTypes()
{
    // name, xtype, xusertype, length, xprec, xscale, variable
    static const std::vector<TypeInfo> types = {
        {"image", 34, 34, 16, 0, 0, false},
        {"text", 35, 35, 16, 0, 0, false},
        {"uniqueidentifier", 36, 36, 16, 0, 0, false},
        {"tinyint", 48, 48, 1, 3, 0, false},
        {"smallint", 52, 52, 2, 5, 0, false},
        {"int", 56, 56, 4, 10, 0, false},
        {"smalldatetime", 58, 58, 4, 16, 0, false},
        {"real", 59, 59, 4, 24, 0, false},
        {"money", 60, 60, 8, 19, 4, false},
        {"datetime", 61, 61, 8, 23, 3, false},
        {"float", 62, 62, 8, 53, 0, false},
        {"sql_variant", 98, 98, 8016, 0, 0, false},
        {"ntext", 99, 99, 16, 0, 0, false},
        {"bit", 104, 104, 1, 1, 0, false},
        {"decimal", 106, 106, 17, 38, 38, false},
        {"numeric", 108, 108, 17, 38, 38, false},
        {"smallmoney", 122, 122, 4, 10, 4, false},
        {"bigint", 127, 127, 8, 19, 0, false},
        {"varbinary", 165, 165, 8000, 0, 0, true},
        {"varchar", 167, 167, 8000, 0, 0, true},
        {"binary", 173, 173, 8000, 0, 0, false},
        {"char", 175, 175, 8000, 0, 0, false},
        {"timestamp", 189, 80, 8, 0, 0, false},
        {"nvarchar", 231, 231, 8000, 0, 0, true},
        {"nchar", 239, 239, 8000, 0, 0, false},
        {"sysname", 231, 256, 256, 0, 0, true},
    };
    return types;
}

// Case-insensitive, and null for an empty or unknown name. A name with any character at or past
// 0x80 takes Qt's comparison against every row; the rest are compared by hand below, which avoids
// building a folded copy of the name.
const TypeInfo* findType(const QString& name)
{
    // Asked for every column and value: plain ASCII names are matched without Unicode case folding.
    const QChar* c = name.constData();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i)
        if (c[i].unicode() >= 0x80) {
            for (const TypeInfo& t : builtinTypes())
                if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
                    return &t;
            return nullptr;
        }
    // Each row is walked in step with the name until either one ends or a pair of characters fails
    // to match.
    for (const TypeInfo& t : builtinTypes()) {
        qsizetype i = 0;
        for (; i < n && t.name[i]; ++i) {
            const char16_t a = c[i].unicode();
            const char16_t b = static_cast<unsigned char>(t.name[i]);
            const char16_t lower = a | 0x20; // an ASCII letter in lower case
            // Equal characters pass; otherwise both must fold to the same letter a to z. The range
            // test matters: '[' (0x5B) or'd with 0x20 gives '{', which equals '{' or'd with 0x20,
            // yet neither is a letter, so the pair is rejected.
            if (a != b && (lower != (b | 0x20) || lower < u'a' || lower > u'z'))
                break;
        }
        // A match only when both end together: "in" stops short of "int" and "intx" runs past it,
        // so neither is taken.
        if (i == n && !t.name[i])
            return &t;
    }
    return nullptr;
}

namespace {

// Whether the name is `word`: its length first, with no count of the word's characters at run time.
template <std::size_t N>
bool named(const QString& name, const char16_t (&word)[N])
{
    // Compared here, letter by letter: the words are short and the call out to Qt's comparison costs more.
    return name.size() == qsizetype(N - 1) && std::equal(word, word + (N - 1), QStringView(name).utf16());
}

} // namespace

// Compares case-sensitively against lower-case names, the form resolveType writes from the table,
// so a name spelled in any other case is Unknown. "null" gives Null though no table row carries
// it; timestamp counts as Binary, money and smallmoney as Decimal, sysname as String.
ValueKind SqlType::kind() const
{
    // Asked for every value that is converted: the name is told apart by its first letter.
    const QString& n = name;
    // front() needs at least one character.
    if (n.isEmpty())
        return ValueKind::Unknown;
    switch (n.front().unicode()) {
    case u'b':
        if (named(n, u"bigint")) return ValueKind::Int;
        if (named(n, u"bit")) return ValueKind::Bit;
        if (named(n, u"binary")) return ValueKind::Binary;
        break;
    case u'c':
        if (named(n, u"char")) return ValueKind::String;
        break;
    case u'd':
        if (named(n, u"decimal")) return ValueKind::Decimal;
        if (named(n, u"datetime")) return ValueKind::DateTime;
        break;
    case u'f':
        if (named(n, u"float")) return ValueKind::Float;
        break;
    case u'i':
        if (named(n, u"int")) return ValueKind::Int;
        if (named(n, u"image")) return ValueKind::Binary;
        break;
    case u'm':
        if (named(n, u"money")) return ValueKind::Decimal;
        break;
    case u'n':
        if (named(n, u"null")) return ValueKind::Null;
        if (named(n, u"numeric")) return ValueKind::Decimal;
        if (named(n, u"nchar") || named(n, u"nvarchar") || named(n, u"ntext")) return ValueKind::String;
        break;
    case u'r':
        if (named(n, u"real")) return ValueKind::Float;
        break;
    case u's':
        if (named(n, u"smallint")) return ValueKind::Int;
        if (named(n, u"smallmoney")) return ValueKind::Decimal;
        if (named(n, u"smalldatetime")) return ValueKind::DateTime;
        if (named(n, u"sysname")) return ValueKind::String;
        if (named(n, u"sql_variant")) return ValueKind::Variant;
        break;
    case u't':
        if (named(n, u"tinyint")) return ValueKind::Int;
        if (named(n, u"timestamp")) return ValueKind::Binary;
        if (named(n, u"text")) return ValueKind::String;
        break;
    case u'u':
        if (named(n, u"uniqueidentifier")) return ValueKind::Guid;
        break;
    case u'v':
        if (named(n, u"varchar")) return ValueKind::String;
        if (named(n, u"varbinary")) return ValueKind::Binary;
        break;
    default: break;
    }
    return ValueKind::Unknown;
}

// bit counts as numeric along with the integer, float and decimal kinds, money included since it
// is Decimal.
bool SqlType::isNumeric() const
{
    const ValueKind k = kind();
    return k == ValueKind::Int || k == ValueKind::Bit || k == ValueKind::Float || k == ValueKind::Decimal;
}

// Exact lower-case names; sysname counts as Unicode, matching columnStorage's two bytes a
// character for it.
bool SqlType::isUnicode() const
{
    return name == u"nchar" || name == u"nvarchar" || name == u"ntext" || name == u"sysname";
}

// Builds the type exactly as given, with none of resolveType's defaults or range checks.
SqlType SqlType::of(const QString& name, int length, int precision, int scale)
{
    return SqlType{name, length, precision, scale};
}

namespace {

// Empty until a UserTypeScope is alive on this thread; while empty, resolveType goes straight from
// the system types to its errors.
thread_local UserTypeLookup t_userTypes;

} // namespace

// Swaps the new lookup in and keeps the one it replaced; the destructor puts that back, so scopes
// on one thread nest and unwind in reverse order.
UserTypeScope::UserTypeScope(UserTypeLookup lookup) : m_saved(std::exchange(t_userTypes, std::move(lookup)))
{
}

UserTypeScope::~UserTypeScope()
{
    t_userTypes = std::move(m_saved);
}

// Resolves a parsed type in order: system name, the synonyms integer, dec and character (compared
// as written), a user type, then an error. forCast picks the error and the default length of the
// sized types. A parenthesised argument shows as precision >= 0; a single one leaves scale < 0
// (hasLength), and its value is read from length for the sized types and float, from precision for
// decimal.
SqlType resolveType(const TypeSpec& spec, bool forCast)
{
    const TypeInfo* info = findType(spec.name);
    QString name = spec.name;
    if (!info) {
        if (name == u"integer")
            name = QStringLiteral("int");
        else if (name == u"dec")
            name = QStringLiteral("decimal");
        else if (name == u"character")
            name = QStringLiteral("char");
        info = findType(name);
    }
    if (!info && t_userTypes) {
        // A user type already fixes its length and precision, so any argument after its name is a
        // syntax error near '('.
        if (const std::optional<UserType> u = t_userTypes(spec.name)) {
            if (spec.precision >= 0)
                throw err::syntaxNear(spec.line, QStringLiteral("("));
            TypeSpec base = u->base;
            // The base carries the line of the use, so errors raised for it point to where the
            // user type is written.
            base.line = spec.line;
            SqlType t = resolveType(base, forCast); // a system type
            t.userType = u->xusertype;
            t.userNotNull = !u->allowsNull;
            return t;
        }
    }
    // Under CAST or CONVERT an unknown name is reported as no system type, in a declaration as a
    // data type not found.
    if (!info && forCast)
        throw SqlError(243, 16, spec.line, QStringLiteral("Type %1 is not a defined system type.").arg(spec.name),
                       true, 1);
    if (!info)
        throw SqlError(2715, 16, spec.line,
                       QStringLiteral("Column or parameter #1: Cannot find data type %1.").arg(spec.name), true, 7);
    // The table's spelling replaces the written one, so 'VarChar' becomes 'varchar', the form
    // kind() and the comparisons below expect.
    name = QString::fromLatin1(info->name);
    SqlType t;
    t.name = name;
    const bool hasLength = spec.precision >= 0 && spec.scale < 0;
    if (name == u"char" || name == u"varchar" || name == u"binary" || name == u"varbinary" || name == u"nchar"
        || name == u"nvarchar") {
        // nchar and nvarchar cap at 4000 characters, the others at 8000. Without an argument
        // CAST(x AS varchar) gets 30 and a declared varchar gets 1; two arguments, or a size of 0
        // or 8001, raise the size error carrying the computed length.
        const int max = (name == u"nchar" || name == u"nvarchar") ? 4000 : 8000;
        t.length = hasLength ? spec.length : (forCast ? 30 : 1);
        if (spec.scale >= 0 || t.length < 1 || t.length > max)
            throw SqlError(131, 15, spec.line,
                           QStringLiteral("The size (%1) given to the type '%2' exceeds the maximum allowed for any "
                                          "data type (%3).")
                               .arg(t.length)
                               .arg(name)
                               .arg(max),
                           true, 2);
    } else if (name == u"decimal" || name == u"numeric") {
        // Defaults of 18 and 0: decimal is decimal(18,0), decimal(10) is decimal(10,0). decimal(0)
        // and decimal(39) fail the precision check, decimal(5,6) the scale check.
        t.precision = spec.precision >= 0 ? spec.precision : 18;
        t.scale = spec.scale >= 0 ? spec.scale : 0;
        if (t.precision < 1 || t.precision > 38)
            throw SqlError(2750, 16, spec.line,
                           QStringLiteral("Column or parameter #1: Specified column precision %1 is greater than the "
                                          "maximum precision of 38.")
                               .arg(t.precision),
                           true);
        if (t.scale > t.precision)
            throw SqlError(2751, 16, spec.line,
                           QStringLiteral("Column or parameter #1: Specified column scale %1 is greater than the "
                                          "specified precision of %2.")
                               .arg(t.scale)
                               .arg(t.precision),
                           true);
    } else if (name == u"float") {
        // float(1) to float(24) become real, float(25) to float(53) stay float, and float without
        // an argument stays float. An argument outside 1..53 is reported as a precision error.
        if (hasLength && spec.length >= 1 && spec.length <= 24)
            t.name = QStringLiteral("real");
        else if (hasLength && (spec.length < 1 || spec.length > 53))
            throw SqlError(2750, 16, spec.line,
                           QStringLiteral("Column or parameter #1: Specified column precision %1 is greater than the "
                                          "maximum precision of 53.")
                               .arg(spec.length),
                           true);
    } else if (name == u"money") {
        // Fixed whatever was written; toDecimal rescales money values to this scale of 4.
        t.precision = 19;
        t.scale = 4;
    } else if (name == u"smallmoney") {
        t.precision = 10;
        t.scale = 4;
    } else if (name == u"sysname") {
        // 128 characters; columnStorage doubles it to 256 bytes, as for nvarchar.
        t.length = 128;
    } else if (name == u"timestamp") {
        t.length = 8; // binary(8)
    } else if (spec.precision >= 0) {
        throw err::syntaxNear(spec.line, QStringLiteral("("));
    }
    return t;
}

// A name not in the table gives a default ColumnStorage. The row supplies the fixed types' values;
// char and binary types store their declared length in bytes, Unicode types twice it, and decimal
// its own precision and scale with a byte length by band: 1-9 gives 5, 10-19 gives 9, 20-28 gives
// 13, 29-38 gives 17, so decimal(12,2) takes 9. A user type's id replaces the system xusertype.
ColumnStorage columnStorage(const SqlType& t)
{
    ColumnStorage s;
    const TypeInfo* info = findType(t.name);
    if (!info)
        return s;
    s.xtype = info->xtype;
    s.xusertype = t.userType > 0 ? t.userType : info->xusertype;
    s.length = info->length;
    s.xprec = info->xprec;
    s.xscale = info->xscale;
    const QString& n = t.name;
    if (n == u"char" || n == u"varchar" || n == u"binary" || n == u"varbinary")
        s.length = t.length;
    else if (n == u"nchar" || n == u"nvarchar" || n == u"sysname")
        s.length = 2 * t.length;
    else if (n == u"decimal" || n == u"numeric") {
        s.xprec = t.precision;
        s.xscale = t.scale;
        s.length = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
    }
    return s;
}

// Wider than the table's variable flag: text, ntext, image and sql_variant also count here, so
// fixedRowBytes leaves them out of the fixed part.
bool variableLength(const SqlType& t)
{
    const QString& n = t.name;
    return n == u"varchar" || n == u"nvarchar" || n == u"sysname" || n == u"varbinary" || n == u"text" || n == u"ntext"
           || n == u"image" || n == u"sql_variant";
}

// Adds 4, the storage length of each fixed column, one byte per eight bit columns, 2, and one bit
// per column rounded up to bytes. For int, bit, bit, varchar(10): 4 + 4 + 1 + 2 + 1 = 12, the
// varchar adding nothing.
int fixedRowBytes(const std::vector<SqlType>& stored)
{
    int fixed = 0, bits = 0;
    for (const SqlType& t : stored) {
        if (t.name == u"bit")
            ++bits;
        else if (!variableLength(t))
            fixed += columnStorage(t).length;
    }
    const int columns = static_cast<int>(stored.size());
    return 4 + fixed + (bits + 7) / 8 + 2 + (columns + 7) / 8;
}

QString sqliteDeclaration(const SqlType& t)
{
    // Integers and bit map to SQLite's INTEGER, floats to REAL, binary to BLOB; decimal and
    // sql_variant values are text under their own named collations, and every other kind (strings,
    // dates, guids, unknown) is text under TCI.
    switch (t.kind()) {
    case ValueKind::Int:
    case ValueKind::Bit: return QStringLiteral("INTEGER");
    case ValueKind::Float: return QStringLiteral("REAL");
    case ValueKind::Decimal: return QStringLiteral("TEXT COLLATE TDEC");
    case ValueKind::Variant: return QStringLiteral("TEXT COLLATE TVAR");
    case ValueKind::Binary: return QStringLiteral("BLOB");
    default: return QStringLiteral("TEXT COLLATE TCI");
    }
}

QString physicalColumn(int colid, const SqlType& t, bool nullable, bool rowid)
{
    // Physical columns are named c followed by the colid, quoted.
    QString decl = QStringLiteral("\"c%1\" ").arg(colid);
    if (rowid) {
        decl += QStringLiteral("INTEGER PRIMARY KEY"); // never DESC: that would not be the rowid
    } else {
        decl += sqliteDeclaration(t);
        // SQLite makes a column the rowid's alias only when it is declared exactly INTEGER PRIMARY
        // KEY; INT keeps the integer affinity while a primary key on such a column stays an
        // ordinary column.
        if (decl.contains(QLatin1String("INTEGER")))
            decl.replace(QLatin1String("INTEGER"), QLatin1String("INT")); // never an alias of the rowid
    }
    if (!nullable)
        decl += QStringLiteral(" NOT NULL");
    return decl;
}

// ---- dates ------------------------------------------------------------------

namespace {

// Per thread: a value set on one thread is not seen by another. dateOrderOfStyle falls back to
// t_dateFormat for styles it does not list.
thread_local QString t_dateFormat = QStringLiteral("mdy");
thread_local int t_dateFirst = 7;

// A two-digit year: up to 49 in this century, from 50 in the last.
int fullYear(int y, qsizetype digits)
{
    // Three or more digits keep the year as written, so '049' is year 49, which the 1753 floor
    // later rejects. Two digits: 49 gives 2049, 50 gives 1950.
    if (digits > 2)
        return y;
    return y <= 49 ? 2000 + y : 1900 + y;
}

// Returns 1-12, or 0. Takes the three-letter abbreviation or any prefix of at least three letters
// of the C locale's English month name, case ignored: 'sept' and 'SEPTEMBER' give 9, 'mar' and
// 'marc' give 3, 'ma' is too short and gives 0. Months are tried from January on, so the first
// that fits wins.
int monthOf(QStringView word)
{
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const QString full = QLocale::c().monthName(m + 1).toLower();
        if (word.compare(QLatin1String(names[m]), Qt::CaseInsensitive) == 0
            || (full.startsWith(word.toString().toLower())))
            return m + 1;
    }
    return 0;
}

// "hh:mm[:ss[.fff|:fff]][AM|PM]", "2PM"; false for anything else.
bool parseTime(QString t, QTime& out)
{
    // Trimmed and upper-cased first so 'am', ' pm' and '2pm' read alike. add is 12 after PM, 0
    // after AM and -1 without either.
    t = t.trimmed().toUpper();
    int add = -1;
    if (t.endsWith(QLatin1String("AM")) || t.endsWith(QLatin1String("PM"))) {
        add = t.endsWith(QLatin1String("PM")) ? 12 : 0;
        t.chop(2);
        t = t.trimmed();
    }
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2})(?::(\d{1,2})(?::(\d{1,2})(?:([.:])(\d{0,9}))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(t);
    // An hour alone is a time only with AM or PM: '2PM' passes, '2' does not.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && add < 0))
        return false;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt(), sec = m.captured(3).toInt();
    QString frac = m.captured(5);
    int ms = 0;
    // After a point the digits are a fraction padded or cut to three: '.5' is 500 ms, '.1234' is
    // 123 ms, an empty fraction 0. After a colon, ':5' is 5 ms, and a value above 999 fails below.
    if (m.captured(4) == u":")
        ms = frac.toInt(); // hh:mm:ss:mmm counts milliseconds
    else
        ms = (frac + QStringLiteral("000")).left(3).toInt();
    if (add >= 0) {
        // A 12-hour clock reads only 1-12: 12AM becomes 0, 12PM stays 12, 2PM becomes 14.
        if (h < 1 || h > 12)
            return false;
        h = h % 12 + add;
    }
    if (h > 23 || mi > 59 || sec > 59 || ms > 999)
        return false;
    out = QTime(h, mi, sec, ms);
    return true;
}

// The date part: digits alone (yyyymmdd, yymmdd, yyyy), numbers with / - . in `order` ("mdy", "dmy", ...),
// or a month's name with a day and a year.
// False for text that is no date; `outOfRange` tells a date written as one that does not exist (Feb 30).
bool parseDate(const QString& text, const QString& order, QDate& out, bool& outOfRange)
{
    // Every parse that reaches a date ends here: outOfRange is set exactly when the fields form no
    // real date, so the caller can report an out-of-range value instead of a syntax error.
    auto valid = [&] {
        outOfRange = !out.isValid();
        return out.isValid();
    };
    static const QRegularExpression digits(QStringLiteral(R"(^\d+$)"));
    if (digits.match(text).hasMatch()) {
        // Only lengths 8 (yyyymmdd), 6 (yymmdd) and 4 (a year, read as January 1) are dates:
        // '240315' and '20240315' are both 2024-03-15, '12345' is no date.
        if (text.size() == 8)
            out = QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
        else if (text.size() == 6)
            out = QDate(fullYear(text.left(2).toInt(), 2), text.mid(2, 2).toInt(), text.mid(4, 2).toInt());
        else if (text.size() == 4)
            out = QDate(text.toInt(), 1, 1);
        else
            return false;
        return valid();
    }
    // The backreference demands the same separator twice: '3/12/2024' and '3-12-2024' match,
    // '3/12-2024' does not.
    static const QRegularExpression numeric(QStringLiteral(R"(^(\d{1,4})([/.-])(\d{1,4})\2(\d{1,4})$)"));
    const QRegularExpressionMatch m = numeric.match(text);
    if (m.hasMatch()) {
        const QString p[3] = {m.captured(1), m.captured(3), m.captured(4)};
        int y = 0, mo = 0, d = 0;
        qsizetype yDigits = 4;
        auto take = [&](QChar c, const QString& v) {
            if (c == u'y') {
                y = v.toInt();
                yDigits = v.size();
            } else if (c == u'm') {
                mo = v.toInt();
            } else {
                d = v.toInt();
            }
        };
        // A number of more than two digits is the year wherever it stands; the other two are the month and
        // the day in the order the date format gives them ('2024-01-02' is February 1 under dmy).
        QString read = order;
        // Only the first long number is placed; the order's month and day keep their relative
        // order around it. Under mdy, '2024/3/12' reads as y, m, d, so March 12; with no long
        // number the order is used whole, so '3/12/24' is March 12, 2024.
        for (int i = 0; i < 3; ++i) {
            if (p[i].size() <= 2)
                continue;
            read = order.indexOf(u'm') < order.indexOf(u'd') ? QStringLiteral("md") : QStringLiteral("dm");
            read.insert(i, u'y');
            break;
        }
        for (int i = 0; i < 3; ++i) {
            // A second long number elsewhere fails: '2024/01/2024' is read as ymd and its third
            // part cannot be a day.
            if (p[i].size() > 2 && read[i] != u'y')
                return false;
            take(read[i], p[i]);
        }
        out = QDate(fullYear(y, yDigits), mo, d);
        return valid();
    }
    // With a month's name: the other numbers are the day and the year (four digits, or the last).
    const QStringList words = QString(text).replace(u',', u' ').split(u' ', Qt::SkipEmptyParts);
    int month = 0;
    QStringList numbers;
    for (const QString& w : words) {
        if (digits.match(w).hasMatch())
            numbers << w;
        else if (month == 0 && (month = monthOf(w)) != 0)
            continue;
        else
            return false;
    }
    if (month == 0 || numbers.isEmpty() || numbers.size() > 2)
        return false;
    QString year, day;
    // A lone number must be a four-digit year and the day is 1: 'March 2024' is 2024-03-01. Two
    // numbers are year then day when the first has four digits ('2024 March 15'), otherwise day
    // then year ('15 March 2024', 'March 15, 2024', and 'Mar 15 24', which gives 2024).
    if (numbers.size() == 1) {
        if (numbers[0].size() != 4)
            return false;
        year = numbers[0];
        day = QStringLiteral("1");
    } else if (numbers[0].size() == 4) {
        year = numbers[0];
        day = numbers[1];
    } else {
        day = numbers[0];
        year = numbers[1];
    }
    // A three-digit day fails; the range of years is left to dateTimeText.
    if (day.size() > 2)
        return false;
    out = QDate(fullYear(year.toInt(), year.size()), month, day.toInt());
    return valid();
}

} // namespace

void setDateFormat(const QString& format)
{
    // Stored lower-cased and unchecked; parseDate looks up 'm' and 'd' in it and reads it letter
    // by letter.
    t_dateFormat = format.toLower();
}

QString dateFormat()
{
    return t_dateFormat;
}

void setDateFirst(int day)
{
    // Kept as given, with no range check.
    t_dateFirst = day;
}

int dateFirst()
{
    return t_dateFirst;
}

namespace {
// Per thread, so one thread's NUMERIC_ROUNDABORT mode and lost-precision flag do not reach another
// thread's conversions.
thread_local RoundAbort t_roundAbort = RoundAbort::Off;
thread_local bool t_precisionLost = false;
} // namespace

void setRoundAbort(RoundAbort mode)
{
    t_roundAbort = mode;
}

RoundAbort roundAbort()
{
    return t_roundAbort;
}

// toDecimal calls this only when the mode is not Off and dropsDigits reports a loss. Under Abort
// it throws; under any other mode it records the loss for takePrecisionLost and returns true, and
// toDecimal then gives NULL.
bool precisionLost(int line)
{
    if (t_roundAbort == RoundAbort::Abort)
        throw SqlError(8115, 16, line,
                       QStringLiteral("Arithmetic overflow error converting numeric to data type numeric."), false, 1);
    t_precisionLost = true;
    return true;
}

bool takePrecisionLost()
{
    // Reads and clears in one step, so each loss is reported once.
    return std::exchange(t_precisionLost, false);
}

QDateTime wallClock(QDate date, QTime time)
{
    // UTC has no daylight-saving gaps or repeats, so every date and time is one instant and adding
    // milliseconds never moves the wall clock by an hour.
    return QDateTime(date, time, Qt::UTC);
}

QDateTime roundedToTicks(const QDateTime& dt)
{
    // The server keeps 1/300 s: .998 reads .997, .999 the next second.
    const QTime t = dt.time();
    // Milliseconds become ticks rounded half up, then milliseconds again: 5 ms is 2 ticks, read
    // back as 7 ms. A count of 300 ticks gives 1000 ms, which addMSecs carries into the next
    // second and, if need be, the next day.
    const int ticks = (t.msec() * 3 + 5) / 10;
    const int ms = (ticks * 10 + 1) / 3;
    return wallClock(dt.date(), QTime(t.hour(), t.minute(), t.second())).addMSecs(ms);
}

QString storeDateTime(const QDateTime& dt)
{
    const QDateTime r = roundedToTicks(dt);
    const QDate d = r.date();
    const QTime t = r.time();
    // A year outside 1-9999 does not fit the four fixed digits below, so it goes through
    // QDateTime's own formatting.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return r.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // "yyyy-MM-dd HH:mm:ss.zzz", its digits written by hand (a formatted print costs far more).
    char buf[23];
    // Writes value right to left into count digits, so 7 in two digits is '07'.
    auto digits = [&buf](int at, int value, int count) {
        for (int i = at + count - 1; i >= at; --i, value /= 10)
            buf[i] = char('0' + value % 10);
    };
    digits(0, d.year(), 4);
    buf[4] = '-';
    digits(5, d.month(), 2);
    buf[7] = '-';
    digits(8, d.day(), 2);
    buf[10] = ' ';
    digits(11, t.hour(), 2);
    buf[13] = ':';
    digits(14, t.minute(), 2);
    buf[16] = ':';
    digits(17, t.second(), 2);
    buf[19] = '.';
    digits(20, t.msec(), 3);
    return QString::fromLatin1(buf, 23);
}

namespace {

// The two overloads let digitsAt, storedForm and storedOnTick read a QStringView or a
// std::string_view alike; a byte goes through unsigned char so one past 0x7F is not negative.
char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// The digits of s[at, at + n) as a number; -1 when one is not a digit.
template <class Text>
int digitsAt(const Text& s, std::size_t at, int n)
{
    // Read whole, without a branch a digit: a character that is none wraps past 9.
    unsigned v = 0, bad = 0;
    for (int i = 0; i < n; ++i) {
        // '07' gives 7; '1a' sets bad, since 'a' - '0' is 49, and gives -1, which every caller's
        // range checks reject.
        const unsigned d = unsigned(unit(s[at + i])) - u'0';
        bad |= unsigned(d > 9);
        v = v * 10 + d;
    }
    return bad ? -1 : int(v);
}

int daysInMonth(int y, int m)
{
    // m must be 1 to 12: each caller tests the month's range first, and the && order keeps the
    // index from being used otherwise.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Days from 1970-01-01 to a date of the Gregorian calendar (year 1 on).
qint64 daysFromEpoch(int y, int m, int d)
{
    // Years count from March so that February, with its leap day, ends the year; an era is 400
    // years of 146097 days. doy is (153 * months since March + 2) / 5 plus the day, and 719468 is
    // the day count of 1970-01-01 from 0000-03-01. For 1970-01-01: y 1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0. Division truncates toward zero, hence
    // the year-1 floor.
    y -= m <= 2;
    const qint64 era = y / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The stored form, "yyyy-MM-dd HH:mm:ss.zzz", read by hand; invalid for anything else.
template <class Text>
QDateTime storedForm(const Text& s)
{
    // Only the exact 23-character layout with its separators is read; the checks below reject the
    // -1 of a non-digit as well as dates that do not exist, so 2023-02-29 gives an invalid result.
    if (s.size() == 23 && unit(s[4]) == u'-' && unit(s[7]) == u'-' && unit(s[10]) == u' ' && unit(s[13]) == u':'
        && unit(s[16]) == u':' && unit(s[19]) == u'.') {
        const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
        const int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2), ms = digitsAt(s, 20, 3);
        // The instant from the fields themselves: what wallClock gives for them, without a
        // QDate and QTime to build and check first.
        if (y > 0 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 && h < 24 && mi >= 0
            && mi < 60 && sec >= 0 && sec < 60 && ms >= 0)
            return QDateTime::fromMSecsSinceEpoch(
                ((daysFromEpoch(y, mo, d) * 24 + h) * 60 + mi) * qint64(60000) + sec * 1000 + ms, Qt::UTC);
    }
    return {};
}

// A value in the stored form that storing again gives unchanged: a valid instant on a tick of 1/300 s.
template <class Text>
bool storedOnTick(const Text& s)
{
    // The same checks as storedForm plus one: the milliseconds must survive rounding to a tick and
    // back. 997 gives 299 ticks and 997 again and passes; 998 becomes 997 and 999 becomes 1000,
    // and both fail. convertValue and assignStoredDateTime keep such text unchanged.
    if (s.size() != 23 || unit(s[4]) != u'-' || unit(s[7]) != u'-' || unit(s[10]) != u' ' || unit(s[13]) != u':'
        || unit(s[16]) != u':' || unit(s[19]) != u'.')
        return false;
    const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    const int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2), ms = digitsAt(s, 20, 3);
    return y > 0 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 && h < 24 && mi >= 0 && mi < 60
           && sec >= 0 && sec < 60 && ms >= 0 && ((ms * 3 + 5) / 10 * 10 + 1) / 3 == ms;
}

} // namespace

// Adds msecs to a stored datetime text and writes the result, rounded to a tick as storing would
// round it, into out without allocating. False for text not in the stored form, for a result
// outside 1753-01-01 to 9999-12-31, or when rounding carries past the end; out is written only on
// success.
bool shiftedStoredDateTime(std::string_view s, qint64 msecs, char (&out)[23])
{
    if (s.size() != 23 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return false;
    const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    const int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2), ms = digitsAt(s, 20, 3);
    if (!(y > 0 && mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h >= 0 && h < 24 && mi >= 0 && mi < 60
          && sec >= 0 && sec < 60 && ms >= 0))
        return false;
    constexpr qint64 kDay = 86400000;
    // Computed once: the first millisecond of 1753-01-01 and the one just past 9999-12-31, the
    // range datetime holds.
    static const qint64 first = daysFromEpoch(1753, 1, 1) * kDay;
    static const qint64 end = (daysFromEpoch(9999, 12, 31) + 1) * kDay;
    const qint64 from = ((daysFromEpoch(y, mo, d) * 24 + h) * 60 + mi) * qint64(60000) + sec * 1000 + ms;
    // |msecs| stays far below 2^62 (an int of weeks), and so does the sum.
    qint64 t = from + msecs;
    if (t < first || t >= end)
        return false;
    // To the tick of 1/300 s, as storing rounds it (never below its second).
    const qint64 part = ((t % 1000) + 1000) % 1000;
    // part becomes its tick value: 5 gives 7, 998 gives 997, 999 gives 1000, the last carrying
    // into the next second.
    t += ((part * 3 + 5) / 10 * 10 + 1) / 3 - part;
    if (t >= end)
        return false;
    // The civil date of the day count (before 1970 it is negative; counted from 0000-03-01 it is not).
    qint64 days = t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay);
    const qint64 inDay = t - days * kDay;
    // The inverse of daysFromEpoch: shifted to count from 0000-03-01, split into 400-year eras,
    // then the year of the era, the March-based day of year, its month mp (0 for March), and back
    // to a January-based month and year.
    days += 719468;
    const qint64 era = days / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2));
    auto digits = [&out](int at, int value, int count) {
        for (int i = at + count - 1; i >= at; --i, value /= 10)
            out[i] = char('0' + value % 10);
    };
    digits(0, year, 4);
    out[4] = '-';
    digits(5, month, 2);
    out[7] = '-';
    digits(8, day, 2);
    out[10] = ' ';
    digits(11, int(inDay / 3600000), 2);
    out[13] = ':';
    digits(14, int(inDay / 60000 % 60), 2);
    out[16] = ':';
    digits(17, int(inDay / 1000 % 60), 2);
    out[19] = '.';
    digits(20, int(inDay % 1000), 3);
    return true;
}

QDateTime parseStoredDateTime(const QString& text)
{
    // Anything but the stored form as a literal.
    const QDateTime dt = storedForm(QStringView(text));
    return dt.isValid() ? dt : parseDateTimeText(text);
}

// The UTF-8 bytes are read in place; only text that is not the stored form is decoded to a QString
// for the general reading.
QDateTime parseStoredDateTime(std::string_view utf8)
{
    const QDateTime dt = storedForm(utf8);
    return dt.isValid() ? dt : parseDateTimeText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

namespace {

// "yyyymmdd", alone or with " hh:mm[:ss[.f[f[f]]]]": read by hand, whatever the date format. Invalid for
// anything else and for a value out of range, which the general reading then answers.
QDateTime unseparatedForm(QStringView s)
{
    // Accepted lengths: 8 for the date alone, 14 with hh:mm, 17 with :ss, and 19 to 21 with one to
    // three fraction digits; any other length or a misplaced separator gives an invalid result.
    const qsizetype n = s.size();
    if (n != 8 && n != 14 && n != 17 && (n < 19 || n > 21))
        return {};
    const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 4, 2), d = digitsAt(s, 6, 2);
    // A year before 1753 is left to the general reading, which reports it as out of range.
    if (y < 1753 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo))
        return {};
    int h = 0, mi = 0, sec = 0, ms = 0;
    if (n > 8) {
        if (s[8] != u' ' || s[11] != u':')
            return {};
        h = digitsAt(s, 9, 2);
        mi = digitsAt(s, 12, 2);
        if (n > 14) {
            if (s[14] != u':')
                return {};
            sec = digitsAt(s, 15, 2);
            if (n > 17) {
                if (s[17] != u'.')
                    return {};
                const int f = int(n - 18);
                ms = digitsAt(s, 18, f);
                // The fraction as milliseconds: '.5' is 500, '.05' is 50, '.123' is 123.
                ms *= f == 1 ? 100 : f == 2 ? 10 : 1;
            }
        }
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59 || ms < 0)
            return {};
    }
    return QDateTime::fromMSecsSinceEpoch(((daysFromEpoch(y, mo, d) * 24 + h) * 60 + mi) * qint64(60000) + sec * 1000 + ms,
                                          Qt::UTC);
}

QDateTime dateTimeText(const QString& input, const QString& order, bool& beyond)
{
    // simplified() trims and collapses whitespace runs to one blank, so the loop below sees at
    // most one blank on each side of a separator. An empty or all-blank text is 1900-01-01 00:00.
    QString text = input.simplified();
    if (text.isEmpty())
        return wallClock(QDate(1900, 1, 1), QTime(0, 0));
    // Blanks around a separator go: '3 - 12 - 2024 10 : 30' is '3-12-2024 10:30'.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'-' && c != u'/' && c != u'.' && c != u':')
            continue;
        if (i + 1 < text.size() && text[i + 1] == u' ')
            text.remove(i + 1, 1);
        // Stepping back after removing the blank before it keeps i on the separator.
        if (i > 0 && text[i - 1] == u' ') {
            text.remove(i - 1, 1);
            --i;
        }
    }
    // ISO 8601: yyyy-mm-ddThh:mm:ss[.mmm]
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}:\d{2}:\d{2}(?:\.\d{1,3})?)$)"));
    // The date must exist and be 1753 or later, else beyond is set and the caller reports an
    // out-of-range value; a bad time is a plain failure.
    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QTime t;
        beyond = !d.isValid() || d.year() < 1753;
        if (beyond || !parseTime(m.captured(4), t))
            return {};
        return wallClock(d, t);
    }
    // A date, a time, or a date followed by a time (whose first part has a colon or AM/PM).
    QDate date(1900, 1, 1);
    QTime time(0, 0);
    const QStringList words = text.split(u' ');
    qsizetype timeAt = words.size();
    // The first word holding a colon, or starting with a digit and ending in AM or PM with
    // something between ('2PM', '10:30PM'), starts the time; every word before it is the date.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString w = words[i].toUpper();
        const bool ampm = (w.endsWith(QLatin1String("AM")) || w.endsWith(QLatin1String("PM"))) && w.size() > 2
                          && w[0].isDigit();
        if (w.contains(u':') || ampm) {
            timeAt = i;
            break;
        }
    }
    const QString datePart = QStringList(words.mid(0, timeAt)).join(u' ');
    const QString timePart = QStringList(words.mid(timeAt)).join(u' ');
    if (!datePart.isEmpty() && !parseDate(datePart, order, date, beyond))
        return {};
    if (!timePart.isEmpty() && !parseTime(timePart, time))
        return {};
    // Also catches a date that parsed but lies outside datetime's years, such as '1700-01-01'.
    if (date.year() < 1753 || date.year() > 9999) {
        beyond = true;
        return {};
    }
    return wallClock(date, time);
}

} // namespace

// Maps a CONVERT style to the order its numbers are read in: 1 and 101 read mdy, 3 and 103 dmy,
// 112 and 120 ymd.
QString dateOrderOfStyle(int style)
{
    static const int monthFirst[] = {1, 7, 10, 22, 101, 107, 110};
    static const int dayFirst[] = {3, 4, 5, 6, 13, 103, 104, 105, 106, 113};
    static const int yearFirst[] = {2, 11, 12, 20, 21, 23, 25, 102, 111, 112, 120, 121, 126};
    auto among = [style](const auto& styles) {
        return std::find(std::begin(styles), std::end(styles), style) != std::end(styles);
    };
    if (among(monthFirst))
        return QStringLiteral("mdy");
    if (among(dayFirst))
        return QStringLiteral("dmy");
    if (among(yearFirst))
        return QStringLiteral("ymd");
    return t_dateFormat; // the default styles, the times of day and styles CONVERT does not know
}

SqlError hijriRefused(int line, ValueKind from, const SqlType& to, int style)
{
    // Names the source as a character string or a date and the target by its name, or as a
    // character string, in the message err::unsupported builds.
    return err::unsupported(line, QStringLiteral("CONVERT from %1 to %2 in style %3 (Hijri)")
                                      .arg(from == ValueKind::String ? QStringLiteral("a character string")
                                                                     : QStringLiteral("a date"),
                                           to.kind() == ValueKind::String ? QStringLiteral("a character string")
                                                                          : to.name)
                                      .arg(style));
}

QDateTime parseDateTimeText(const QString& text, bool* outOfRange, int style)
{
    // The unseparated form is read whatever the style or date format, and it clears outOfRange.
    if (QDateTime dt = unseparatedForm(QStringView(text)); dt.isValid()) {
        if (outOfRange)
            *outOfRange = false;
        return dt;
    }
    bool beyond = false;
    const QDateTime dt = dateTimeText(text, dateOrderOfStyle(style), beyond);
    if (outOfRange)
        *outOfRange = beyond;
    return dt;
}

bool validDateStyle(int style)
{
    // Accepts 0-14, 100-114, and 20, 21, 120, 121, 126, 130 and 131.
    return (style >= 0 && style <= 14) || (style >= 100 && style <= 114) || style == 20 || style == 21 || style == 120
           || style == 121 || style == 126 || style == 130 || style == 131;
}

QString formatDateTime(const QDateTime& dt, int style)
{
    // The C locale keeps month abbreviations in English whatever the system locale.
    const QLocale c = QLocale::c();
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The hour on a 12-hour clock padded with a blank, minutes with a zero: 14:07 gives ' 2:07PM',
    // 00:05 gives '12:05AM'.
    auto ampm = [&]() {
        int h = t.hour() % 12;
        if (h == 0)
            h = 12;
        return QStringLiteral("%1:%2%3")
            .arg(h, 2, 10, QLatin1Char(' '))
            .arg(t.minute(), 2, 10, QLatin1Char('0'))
            .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    };
    switch (style) {
    case 101: return c.toString(d, QStringLiteral("MM/dd/yyyy"));
    case 1: return c.toString(d, QStringLiteral("MM/dd/yy"));
    case 102: return c.toString(d, QStringLiteral("yyyy.MM.dd"));
    case 103: return c.toString(d, QStringLiteral("dd/MM/yyyy"));
    case 3: return c.toString(d, QStringLiteral("dd/MM/yy"));
    case 104: return c.toString(d, QStringLiteral("dd.MM.yyyy"));
    case 4: return c.toString(d, QStringLiteral("dd.MM.yy"));
    case 105: return c.toString(d, QStringLiteral("dd-MM-yyyy"));
    case 106: return c.toString(d, QStringLiteral("dd MMM yyyy"));
    case 107: return c.toString(d, QStringLiteral("MMM dd, yyyy"));
    case 108:
    case 8: return c.toString(t, QStringLiteral("HH:mm:ss"));
    case 110: return c.toString(d, QStringLiteral("MM-dd-yyyy"));
    case 111: return c.toString(d, QStringLiteral("yyyy/MM/dd"));
    case 112: return c.toString(d, QStringLiteral("yyyyMMdd"));
    case 120:
    case 20: return c.toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case 121:
    case 21:
    case 126: return c.toString(dt, style == 126 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                 : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case 13:
    case 113: return c.toString(dt, QStringLiteral("dd MMM yyyy HH:mm:ss:zzz"));
    case 14:
    case 114: return c.toString(t, QStringLiteral("HH:mm:ss:zzz"));
    case 9:
    case 109:
        // Like the default but with seconds and milliseconds: 'Mar  5 2024  2:07:09:003PM'.
        return c.toString(d, QStringLiteral("MMM ")) + QStringLiteral("%1 ").arg(d.day(), 2, 10, QLatin1Char(' '))
               + c.toString(d, QStringLiteral("yyyy "))
               + QStringLiteral("%1:%2:%3:%4%5")
                     .arg(t.hour() % 12 == 0 ? 12 : t.hour() % 12, 2, 10, QLatin1Char(' '))
                     .arg(t.minute(), 2, 10, QLatin1Char('0'))
                     .arg(t.second(), 2, 10, QLatin1Char('0'))
                     .arg(t.msec(), 3, 10, QLatin1Char('0'))
                     .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    default:
        // Styles 0 and 100 and every style not listed above: 'Mar  5 2024  2:07PM', the day padded
        // with a blank.
        return c.toString(d, QStringLiteral("MMM ")) + QStringLiteral("%1 ").arg(d.day(), 2, 10, QLatin1Char(' '))
               + c.toString(d, QStringLiteral("yyyy ")) + ampm();
    }
}

// ---- text -------------------------------------------------------------------

namespace {

// The order of the server's collation in two steps, as a dictionary orders:
// first by letters alone, a letter with an accent as its base letter (Å as a,
// æ as ae), case ignored; texts alike in that order are then ordered by their
// case-folded characters, so that equal means what it meant before: the same
// text but for case. ASCII is its own first step (by its lower case).
//
// The first step's weights of the Latin letters past ASCII, by case-folded
// code point: up to two ASCII letters (two for æ, œ, ß, þ, ĳ), none for a
// combining mark, the code point itself for anything else.
constexpr char32_t kLatinEnd = 0x250;
constexpr char32_t kExtendedFirst = 0x1E00, kExtendedEnd = 0x1F00;

// The first-step weight of a Latin code point: 0 when it has none of its own (its code point then
// serves), one ASCII letter, or two packed low byte first. A canonical decomposition yields its
// first character, case-folded, and if that is still past ASCII its own weight is taken, so a
// letter with two accents reaches its base in two steps. À decomposes to A and a grave accent, and
// weighs 'a'.
std::uint16_t baseLetters(char32_t c)
{
    // two('a', 'e') is 'a' | 'e' << 8; PrimaryWeights yields the low byte first, so æ weighs 'a'
    // then 'e'.
    auto two = [](char x, char y) { return static_cast<std::uint16_t>(x | y << 8); };
    switch (c) {
    case 0xDF: return two('s', 's');
    case 0xE6: return two('a', 'e');
    case 0x153: return two('o', 'e');
    case 0xFE: return two('t', 'h');
    case 0x133: return two('i', 'j');
    case 0xF8: return 'o';
    case 0xF0:
    case 0x111: return 'd';
    case 0x127: return 'h';
    case 0x131: return 'i';
    case 0x142: return 'l';
    case 0x167: return 't';
    default: break;
    }
    // A character with no decomposition, or only a compatibility one, gets 0.
    if (QChar::decompositionTag(c) != QChar::Canonical)
        return 0;
    const QString d = QChar::decomposition(c);
    const char32_t base = QChar::toCaseFolded(d.isEmpty() ? c : char32_t(d.at(0).unicode()));
    return base < 0x80 ? static_cast<std::uint16_t>(base) : baseLetters(base);
}

// Both tables are filled once, on first use through latinWeights, for 0x80-0x24F and
// 0x1E00-0x1EFF; outside them PrimaryWeights uses the code point itself.
struct LatinWeights {
    std::uint16_t latin[kLatinEnd - 0x80];
    std::uint16_t extended[kExtendedEnd - kExtendedFirst];
    LatinWeights()
    {
        for (char32_t c = 0x80; c < kLatinEnd; ++c)
            latin[c - 0x80] = baseLetters(c);
        for (char32_t c = kExtendedFirst; c < kExtendedEnd; ++c)
            extended[c - kExtendedFirst] = baseLetters(c);
    }
};

const LatinWeights& latinWeights()
{
    // Initialised once even when threads race to it, as C++ guarantees for a function-local
    // static.
    static const LatinWeights w;
    return w;
}

int foldAscii(int c)
{
    // Lowers A-Z only; every other value, -1 included, passes through.
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// The case-folded code points of a text, one at a time; -1 at its end.
class Utf16Points {
public:
    // Holds a view and a position, so the text must outlive it; copying the object copies the
    // position, which lets collateRest read a text twice.
    explicit Utf16Points(QStringView s) : m_s(s) {}
    int next()
    {
        if (m_i >= m_s.size())
            return -1;
        char32_t c = m_s[m_i++].unicode();
        if (c < 0x80)
            return foldAscii(int(c));
        // A surrogate pair is joined into one code point; a lone surrogate is returned as its own
        // value.
        if (QChar::isHighSurrogate(c) && m_i < m_s.size() && m_s[m_i].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), m_s[m_i++].unicode());
        return int(QChar::toCaseFolded(c));
    }

private:
    QStringView m_s;
    qsizetype m_i = 0;
};

// The same over UTF-8, read in place; a byte that starts no character stands for itself.
class Utf8Points {
public:
    // The same contract as Utf16Points over bytes: copying it copies the position.
    explicit Utf8Points(std::string_view s) : m_s(s) {}
    int next()
    {
        if (m_i >= m_s.size())
            return -1;
        const auto lead = static_cast<unsigned char>(m_s[m_i]);
        if (lead < 0x80) {
            ++m_i;
            return foldAscii(lead);
        }
        // The sequence length comes from the lead byte; a continuation byte (0x80-0xBF) as lead
        // gives 0 and fails.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        char32_t c = lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        bool ok = length > 0 && m_i + length <= m_s.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(m_s[m_i + k]);
            ok = (b & 0xC0) == 0x80;
            c = c << 6 | (b & 0x3F);
        }
        // An invalid or cut-off sequence advances one byte and returns 0xDC00 plus that byte, so
        // the bytes after it are read afresh.
        if (!ok) {
            ++m_i;
            return 0xDC00 + lead;
        }
        m_i += length;
        return int(QChar::toCaseFolded(c));
    }

private:
    std::string_view m_s;
    std::size_t m_i = 0;
};

// The first step's weights of a text, one at a time; -1 at its end.
template <class Points>
class PrimaryWeights {
public:
    explicit PrimaryWeights(Points p) : m_p(p) {}
    int next()
    {
        if (m_pending >= 0)
            return std::exchange(m_pending, -1);
        for (;;) {
            const int c = m_p.next();
            // ASCII and the end marker -1 come out unchanged, already folded by the Points reader.
            if (c < 0x80)
                return c;
            if (c >= 0x300 && c < 0x370)
                continue; // a combining accent: only the second step sees it
            std::uint16_t w = 0;
            if (char32_t(c) < kLatinEnd)
                w = m_weights.latin[c - 0x80];
            else if (char32_t(c) >= kExtendedFirst && char32_t(c) < kExtendedEnd)
                w = m_weights.extended[c - kExtendedFirst];
            // No table weight (Greek, Cyrillic, CJK, or a Latin letter without one): the folded
            // code point itself, which sorts after all ASCII.
            if (w == 0)
                return c;
            // A two-letter weight returns its first letter now and the second on the next call: ß
            // gives 's', 's', so 'straße' and 'strasse' are alike in the first step.
            if (w > 0xFF)
                m_pending = w >> 8;
            return w & 0xFF;
        }
    }

private:
    // Bound once per object to the shared tables.
    const LatinWeights& m_weights = latinWeights();
    Points m_p;
    int m_pending = -1;
};

// The rest of two texts from their first character past ASCII, without trailing blanks.
template <class Points>
int collateRest(Points a, Points b)
{
    // pa and pb work on copies, so a and b still stand at their starts for the second step.
    // 'resume' and 'résumé' weigh alike, then differ at 'e' (0x65) against 'é' (0xE9), so 'resume'
    // sorts first.
    PrimaryWeights<Points> pa(a), pb(b);
    for (;;) {
        const int x = pa.next(), y = pb.next();
        if (x != y)
            return x < y ? -1 : 1;
        if (x < 0)
            break;
    }
    // Alike by letters: by the case-folded characters.
    for (;;) {
        const int x = a.next(), y = b.next();
        if (x != y)
            return x < y ? -1 : 1;
        if (x < 0)
            return 0;
    }
}

} // namespace

// Returns s itself, sharing its data, when it has no A-Z; one character past ASCII hands the whole
// text to QString::toLower. Otherwise only a copy from the first capital on is lowered: 'Orders'
// gives 'orders'.
QString lowerName(const QString& s)
{
    qsizetype upper = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80)
            return s.toLower();
        if (upper < 0 && c >= u'A' && c <= u'Z')
            upper = i;
    }
    if (upper < 0)
        return s;
    QString out = s;
    for (qsizetype i = upper; i < out.size(); ++i) {
        QChar& c = out[i];
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

int compareText(QStringView a, QStringView b)
{
    // Only U+0020 counts as trailing: 'abc' and 'abc  ' compare equal, while a trailing tab stays.
    while (!a.isEmpty() && a.back() == u' ')
        a.chop(1);
    while (!b.isEmpty() && b.back() == u' ')
        b.chop(1);
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        // From the first position where either side is past ASCII, the rest of both goes to
        // collateRest; the part before it is already equal once folded, so starting there gives
        // the whole text's order.
        if ((x | y) >= 0x80)
            return collateRest(Utf16Points(a.mid(i)), Utf16Points(b.mid(i)));
        if (x == y)
            continue;
        // Compared by lower case, so '_' (0x5F) sorts before both 'a' and 'A'.
        const int fx = foldAscii(x), fy = foldAscii(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // A shared start puts the shorter text first, 'ab' before 'abc'.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Trailing blanks dropped, then each character case-folded the way compareText's second step reads
// it, so texts compareText holds equal get the same bytes and can be hashed or grouped by them.
QByteArray equalityKey(QStringView text)
{
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    QString folded;
    folded.reserve(text.size());
    Utf16Points points(text);
    for (int c = points.next(); c >= 0; c = points.next()) {
        const char32_t point = char32_t(c);
        folded.append(QStringView(QChar::fromUcs4(point)));
    }
    return folded.toUtf8();
}

int compareTextUtf8(std::string_view a, std::string_view b)
{
    while (!a.empty() && a.back() == ' ')
        a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ')
        b.remove_suffix(1);
    // ASCII compares by its lower case here; from the first character that is
    // not ASCII on, the rest is compared as text.
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // A shared ASCII start is passed eight bytes at a time; the first word that differs
    // or holds a byte past ASCII is looked at byte by byte.
    for (; i + 8 <= n; i += 8) {
        quint64 x, y;
        // memcpy reads eight bytes at any alignment; since x equals y when the mask is tested, its
        // high bits find a byte past ASCII in either word.
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y || (x & 0x8080808080808080ULL) != 0)
            break;
    }
    // Resumes at the start of the word that stopped the loop, or at a tail shorter than eight
    // bytes.
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // As in compareText, the rest from here is decoded in place by Utf8Points.
        if ((x | y) >= 0x80)
            return collateRest(Utf8Points(a.substr(i)), Utf8Points(b.substr(i)));
        if (x == y)
            continue;
        const int fx = foldAscii(x), fy = foldAscii(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

namespace {

bool sameChar(QChar a, QChar b)
{
    // Case-insensitive but not accent-insensitive: a plain 'a' in a pattern does not match 'á',
    // while a range such as [a-c] does, being compared through compareText.
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// One element of a LIKE pattern: a character, _, %, or a [set].
struct LikeElement {
    enum class Kind { Char, One, Any, Set } kind = Kind::Char;
    QChar c;
    // A view into the pattern text, so the pattern must outlive the elements; LikePattern keeps
    // its own copy for that.
    QStringView set;
    bool negate = false;
};

// The escape character makes the next one literal; as the last character it is literal itself.
// Consecutive % collapse into one, leaving walkLike fewer states. '[' opens a set only if a ']'
// follows with at least one character between; otherwise, as in '[]' or an unclosed '[', it is
// literal.
std::vector<LikeElement> likePattern(QStringView p, QChar escape)
{
    std::vector<LikeElement> out;
    for (qsizetype pi = 0; pi < p.size(); ++pi) {
        const QChar pc = p[pi];
        LikeElement e;
        if (!escape.isNull() && pc == escape && pi + 1 < p.size()) {
            e.c = p[++pi];
        } else if (pc == u'%') {
            if (!out.empty() && out.back().kind == LikeElement::Kind::Any)
                continue;
            e.kind = LikeElement::Kind::Any;
        } else if (pc == u'_') {
            e.kind = LikeElement::Kind::One;
        } else if (pc == u'[' && p.indexOf(u']', pi + 1) > pi + 1) {
            const qsizetype close = p.indexOf(u']', pi + 1);
            e.kind = LikeElement::Kind::Set;
            e.set = p.mid(pi + 1, close - pi - 1);
            if (e.set.startsWith(u'^')) {
                e.negate = true;
                e.set = e.set.mid(1);
            }
            pi = close;
        } else {
            e.c = pc;
        }
        out.push_back(e);
    }
    return out;
}

// Any never reaches here: walkLike advances it itself.
bool likeElementMatches(const LikeElement& e, QChar ch)
{
    switch (e.kind) {
    case LikeElement::Kind::One: return true;
    case LikeElement::Kind::Char: return sameChar(ch, e.c);
    case LikeElement::Kind::Set: {
        bool found = false;
        const QStringView c(&ch, 1);
        for (qsizetype k = 0; k < e.set.size(); ++k) {
            // A range needs a character on each side of '-': in '[a-]' the '-' is a member, while
            // '[a-c]' spans a to c.
            if (k + 2 < e.set.size() && e.set[k + 1] == u'-') {
                // A range in the collation's order: [a-c] holds á and Ä.
                if (compareText(c, e.set.mid(k, 1)) >= 0 && compareText(c, e.set.mid(k + 2, 1)) <= 0)
                    found = true;
                k += 2;
            } else if (sameChar(ch, e.set[k])) {
                found = true;
            }
        }
        // negate flips the outcome: '[^]' holds nothing and so matches every character.
        return found != e.negate;
    }
    case LikeElement::Kind::Any: return false;
    }
    return false;
}

} // namespace

namespace {

bool walkLike(const std::vector<LikeElement>& p, QStringView text)
{
    // The pattern as a set of states walked over the text once: time grows with
    // text times pattern, never exponentially with the number of %.
    const std::size_t m = p.size();
    // cur[k] is set when the first k elements can have matched the text read so far; cur[m] means
    // the whole pattern has.
    std::vector<char> cur(m + 1, 0), nxt(m + 1, 0);
    // A % may match nothing, so a state standing before one also stands after it.
    auto close = [&](std::vector<char>& states) {
        for (std::size_t k = 0; k < m; ++k)
            if (states[k] && p[k].kind == LikeElement::Kind::Any)
                states[k + 1] = 1;
    };
    cur[0] = 1;
    close(cur);
    // Trailing blanks of the text do not stop a match, as with = .
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Once only trailing blanks remain, a complete match wins: 'abc' matches 'abc  ' at the
        // first blank.
        if (i >= end && cur[m])
            return true;
        std::fill(nxt.begin(), nxt.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k < m; ++k) {
            if (!cur[k])
                continue;
            // A % state stays where it is and takes the character; any other element moves one on
            // when it matches.
            if (p[k].kind == LikeElement::Kind::Any) {
                nxt[k] = 1;
                any = true;
            } else if (likeElementMatches(p[k], text[i])) {
                nxt[k + 1] = 1;
                any = true;
            }
        }
        // When no state survives, no later character can revive one.
        if (!any)
            return false;
        close(nxt);
        std::swap(cur, nxt);
    }
    // An empty pattern matches only empty or all-blank text: cur[0] is cur[m] from the start, and
    // any other character leaves no state.
    return cur[m] != 0;
}

// Whether ASCII text at `at` is the pattern's ASCII part (held in lower case), case ignored.
bool asciiAt(std::string_view text, std::size_t at, const std::string& part)
{
    // The caller keeps at + part.size() within text.
    for (std::size_t k = 0; k < part.size(); ++k)
        if (foldAscii(static_cast<unsigned char>(text[at + k])) != static_cast<unsigned char>(part[k]))
            return false;
    return true;
}

bool allAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

struct LikePattern::Data {
    // Plain: the pattern is `part` after a % (Suffix), before one (Prefix) or between two (Contains).
    enum class Shape { General, Prefix, Suffix, Contains };
    // Owned here so the elements' views into it stay valid; Data lives on the heap behind d, so
    // its address stays put for the object's life.
    QString pattern;
    QChar escape;
    std::vector<LikeElement> elements; // views into `pattern`
    // Left General for any pattern that is not one of the three plain shapes; matchesUtf8 then
    // takes the general walk.
    Shape shape = Shape::General;
    std::string part; // ASCII, in lower case
};

// Classifies the pattern once: 'abc%' is Prefix, '%abc' Suffix and '%abc%' Contains, each with
// part 'abc'. A pattern without %, or one holding _, a set or a character past ASCII, stays
// General, as does a lone '%', which trailing (needing two elements) does not count twice and
// which leaves nothing between.
LikePattern::LikePattern(const QString& pattern, QChar escape) : d(std::make_unique<Data>())
{
    d->pattern = pattern;
    d->escape = escape;
    d->elements = likePattern(d->pattern, escape);
    const std::vector<LikeElement>& e = d->elements;
    const bool leading = !e.empty() && e.front().kind == LikeElement::Kind::Any;
    const bool trailing = e.size() > 1 && e.back().kind == LikeElement::Kind::Any;
    const std::size_t first = leading ? 1 : 0, last = e.size() - (trailing ? 1 : 0);
    if ((!leading && !trailing) || first >= last)
        return;
    for (std::size_t k = first; k < last; ++k) {
        if (e[k].kind != LikeElement::Kind::Char || e[k].c.unicode() >= 0x80)
            return;
        // Letters are folded to lower case, the form asciiAt compares with.
        d->part.push_back(static_cast<char>(foldAscii(e[k].c.unicode())));
    }
    d->shape = leading && trailing ? Data::Shape::Contains : leading ? Data::Shape::Suffix : Data::Shape::Prefix;
}

LikePattern::~LikePattern() = default;

QChar LikePattern::escape() const
{
    return d->escape;
}

bool LikePattern::matches(QStringView text) const
{
    return walkLike(d->elements, text);
}

bool LikePattern::matchesUtf8(std::string_view text) const
{
    // The plain shapes on ASCII text: a character past ASCII may fold to an ASCII one (K, the
    // Kelvin sign, is k), so such text takes the general walk.
    const std::string& part = d->part;
    const std::size_t m = part.size();
    switch (d->shape) {
    case Data::Shape::General: break;
    case Data::Shape::Prefix:
        // Text shorter than the part fails; at the first byte past ASCII within the part, the
        // whole text goes to the general walk, which folds it properly.
        for (std::size_t i = 0; i < m; ++i) {
            if (i >= text.size())
                return false;
            const auto b = static_cast<unsigned char>(text[i]);
            if (b >= 0x80)
                return matches(QString::fromUtf8(text.data(), qsizetype(text.size())));
            if (foldAscii(b) != static_cast<unsigned char>(part[i]))
                return false;
        }
        return true;
    case Data::Shape::Contains:
        if (!allAscii(text))
            break;
        // Tries every start; the text is all ASCII, so byte positions are character positions.
        for (std::size_t at = 0; at + m <= text.size(); ++at)
            if (asciiAt(text, at, part))
                return true;
        return false;
    case Data::Shape::Suffix: {
        if (!allAscii(text))
            break;
        // It may end before the text's trailing blanks, or take some of them.
        std::size_t end = text.size();
        while (end > 0 && text[end - 1] == ' ')
            --end;
        // k is where the part ends, from the end of the non-blank text to the end of the text:
        // part 'ab' finds 'xab  ' at k 3, part 'b ' finds 'ab  ' at k 3. max keeps k - m from
        // going below zero.
        for (std::size_t k = std::max(end, m); k <= text.size(); ++k)
            if (asciiAt(text, k - m, part))
                return true;
        return false;
    }
    }
    // General shapes, and plain ones on text past ASCII, are decoded and walked.
    return matches(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

bool likeMatch(QStringView text, QStringView pattern, QChar escape)
{
    // Parses the pattern on every call; LikePattern keeps the parsed elements for a pattern used
    // many times.
    return walkLike(likePattern(pattern, escape), text);
}

// Returns start as the lower bound and, when one can be made, high as the bound described below; a
// pattern opening with %, _ or a set, or with only blanks before them, has no start and gives
// nullopt.
std::optional<LikeRange> likeRange(QStringView pattern, QChar escape)
{
    // The fixed start, as the pattern's leading plain characters, up to a surrogate (its pair may
    // be made with what follows) and without trailing blanks (the collation ignores them).
    QString start;
    for (const LikeElement& e : likePattern(pattern, escape)) {
        if (e.kind != LikeElement::Kind::Char || e.c.isSurrogate())
            break;
        start.append(e.c);
    }
    while (!start.isEmpty() && start.back() == u' ')
        start.chop(1);
    if (start.isEmpty())
        return std::nullopt;
    // A matching text is the start in some case, then anything: its first-step weights begin with
    // the start's. It comes before the start cut at its last character of one weight w below DEL,
    // that character made w + 1 (not a blank, which the collation would drop).
    LikeRange r{start, std::nullopt};
    // From the last character back: 'abc' gives high 'abd'; 'abé' gives 'abf', é weighing 'e';
    // 'ab' followed by DEL skips DEL, as 0x80 is past ASCII, and gives 'ac'. A character with two
    // weights or weighing its own code point is skipped too, and when none fits, high stays unset.
    for (qsizetype i = start.size() - 1; i >= 0; --i) {
        PrimaryWeights<Utf16Points> weights{Utf16Points(QStringView(start).mid(i, 1))};
        const int w = weights.next();
        // A second next() of -1 shows the character has a single weight.
        if (w < 0 || w + 1 >= 0x80 || w + 1 == ' ' || weights.next() >= 0)
            continue;
        r.high = start.left(i) + QChar(char16_t(w + 1));
        break;
    }
    return r;
}

std::optional<Decimal> decimalValue(const QVariant& v)
{
    // Integers and bool convert exactly, text goes through Decimal::parse, and any other type
    // gives nullopt.
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool: return Decimal::fromInt(v.toLongLong());
    case QMetaType::Double: {
        // A float as it prints: 15 digits, as the server converts a float to decimal.
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // Decimal places are 15 minus int(log10(|d| + 1)): 123.456 prints with 13 places, 0.5 with
        // 15; NaN and infinities have no decimal.
        std::optional<Decimal> r = Decimal::parse(QString::number(d, 'f', 15 - std::min(15, int(std::log10(std::fabs(d) + 1)))));
        return r ? r->rescaled(std::min(r->scale, 15)) : r;
    }
    case QMetaType::QString: return Decimal::parse(v.toString());
    default: return std::nullopt;
    }
}

QString numberText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole double below 1e15 prints as an integer, 3.0 as '3'; others take 15 significant
        // digits, 0.1 as '0.1' and 1e20 as '1e+20'.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

// ---- conversions -------------------------------------------------------------

namespace {

// The smallest and largest value of an integer type.
std::pair<qint64, qint64> integerRange(const QString& type)
{
    // Any name not listed gets int's range; tinyint alone is unsigned.
    if (type == QLatin1StringView("smallint"))
        return {-32768, 32767};
    if (type == QLatin1StringView("tinyint"))
        return {0, 255};
    if (type == QLatin1StringView("bigint"))
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    return {-2147483648LL, 2147483647LL};
}

} // namespace

bool fitsIntegerType(qint64 n, const QString& type)
{
    const auto [lo, hi] = integerRange(type);
    return n >= lo && n <= hi;
}

QString floatText(double d)
{
    // At most six significant digits, in scientific notation past them, with a three-digit exponent.
    char buf[32];
    // %.6g, then the exponent widened to three digits: 1234567 prints '1.23457e+06' and one '0'
    // goes after the sign, giving '1.23457e+006'. 0.5 has no exponent and stays '0.5'.
    std::snprintf(buf, sizeof buf, "%.6g", d);
    QString text = QString::fromLatin1(buf);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0 && text.size() - e - 2 < 3)
        text.insert(e + 2, QString(3 - (text.size() - e - 2), u'0'));
    return text;
}

namespace {

// The characters of code page 1252's bytes 0x80 to 0x9F; the five bytes it has none for stand for themselves.
constexpr char16_t kCodePage1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

int codePage1252Byte(char16_t c)
{
    // Code points up to 0xFF are their own byte; others are looked up in the 0x80-0x9F table and
    // give 0x80 plus their place there, or '?' when absent.
    if (c <= 0xFF)
        return c;
    const auto* at = std::find(std::begin(kCodePage1252High), std::end(kCodePage1252High), c);
    return at == std::end(kCodePage1252High) ? '?' : int(0x80 + (at - std::begin(kCodePage1252High)));
}

char16_t codePage1252Char(int byte)
{
    // Only bytes 0x80-0x9F are read through the table; every other byte is its own code point.
    return byte >= 0x80 && byte <= 0x9F ? kCodePage1252High[byte - 0x80] : char16_t(byte);
}

QString inCodePage1252(QString s)
{
    // Replaces each character that no byte stands for with '?'; taking the text by value lets a
    // caller's moved-in string be reused.
    auto missing = [](QChar c) { return c.unicode() > 0xFF && codePage1252Byte(c.unicode()) == '?'; };
    // Read before written: most texts have nothing to change and keep their shared data.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (missing(std::as_const(s)[i]))
            s[i] = u'?';
    return s;
}

namespace {

QString typeLabel(const SqlType& t)
{
    return t.name;
}

SqlError conversionFailed(const QString& from, const SqlType& to, int line)
{
    // typeLabel gives the name alone, so the message names 'numeric' or 'int' without length or
    // precision.
    return SqlError(8114, 16, line, QStringLiteral("Error converting data type %1 to %2.").arg(from, typeLabel(to)),
                    true, 5);
}

// Bytes as nvarchar holds them: two a character, low byte first; an odd last byte is dropped.
QString unicodeOfBytes(const QByteArray& bytes)
{
    // Bytes 0x41 0x00 0x42 0x00 give 'AB'; five bytes give two characters.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(static_cast<unsigned char>(bytes[2 * i])
                                 | static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

QString valueText(const QVariant& v, ValueKind from)
{
    // A datetime reads as style 0, 'Mar  5 2024  2:07PM', wherever valueText supplies text.
    if (from == ValueKind::DateTime)
        return formatDateTime(parseStoredDateTime(v.toString()), 0);
    // Numbers go through numberText, a byte array reads as code page 1252 text, and anything else
    // takes QVariant's own conversion.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return numberText(v);
    if (v.typeId() == QMetaType::QByteArray) {
        // Each byte a character of code page 1252, as CHAR gives it.
        const QByteArray bytes = v.toByteArray();
        QString text(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            text[i] = QChar(codePage1252Char(static_cast<unsigned char>(bytes[i])));
        return text;
    }
    return v.toString();
}

// text, ntext and image hold up to 2 GB; their catalogue length is that of the pointer to the data.
bool isLargeObject(const SqlType& t)
{
    return t.name == u"text" || t.name == u"ntext" || t.name == u"image";
}

bool isIntegral(const QVariant& v)
{
    // bool counts with the integers, so true converts as 1.
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool;
}

// Reaches an integer from each kind of source, then checks the target's range, except for bytes,
// whose result already fits.
QVariant toInteger(const QVariant& v, ValueKind from, const SqlType& to, int line)
{
    qint64 n = 0;
    if (v.typeId() == QMetaType::QByteArray) {
        // The rightmost bytes of the type's size, high byte first; fewer are padded on the left.
        const QByteArray b = v.toByteArray();
        // bigint, int, smallint and tinyint take 8, 4, 2 and 1 bytes.
        const int size = to.name == u"tinyint" ? 1 : to.name == u"smallint" ? 2 : to.name == u"int" ? 4 : 8;
        quint64 bits = 0;
        for (qsizetype i = std::max<qsizetype>(0, b.size() - size); i < b.size(); ++i)
            bits = (bits << 8) | static_cast<unsigned char>(b[i]);
        // Shifting up and back sign-extends from the type's top byte: 0xFF 0xFF to smallint is -1,
        // 0x00 0x00 0x01 0x00 to int is 256, 0xFF to tinyint is 255. The result always lies within
        // the type, so it returns before the range check.
        const int shift = 64 - 8 * size;
        n = to.name == u"tinyint" ? static_cast<qint64>(bits)
                                  : static_cast<qint64>(bits << shift) >> shift; // sign from the high byte
        return QVariant(n);
    } else if (isIntegral(v)) {
        n = v.toLongLong();
    } else if (v.typeId() == QMetaType::Double) {
        // Truncated toward zero, 3.9 to 3 and -3.9 to -3, then tested against the qint64 range
        // before the cast, which outside it would be undefined; NaN fails the test too.
        const double d = std::trunc(v.toDouble());
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw SqlError(8115, 16, line,
                           QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                               .arg(to.name),
                           false);
        n = static_cast<qint64>(d);
    } else if (from == ValueKind::DateTime) {
        // The days since 1900-01-01, rounded: from noon on, the next day.
        const QDateTime dt = parseStoredDateTime(v.toString());
        if (!dt.isValid())
            throw conversionFailed(QStringLiteral("datetime"), to, line);
        // 1900-01-02 12:00 gives 1 + 1 = 2, 1900-01-02 11:59 gives 1; earlier dates count back,
        // 1899-12-31 06:00 giving -1.
        n = QDate(1900, 1, 1).daysTo(dt.date()) + (dt.time().msecsSinceStartOfDay() >= 43200000 ? 1 : 0);
        if (!fitsIntegerType(n, to.name))
            throw SqlError(8115, 16, line,
                           QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(to.name),
                           false, 2);
    } else if (from == ValueKind::Decimal) {
        // Digits after the point are cut off; what does not fit the type overflows.
        const std::optional<Decimal> d = decimalValue(v);
        const std::optional<Decimal> whole = d ? d->rescaled(0, false) : std::nullopt;
        // units is checked against qint64 before narrowing, then against the target: 300.9 into
        // tinyint is cut to 300 and overflows.
        if (!whole || whole->units < std::numeric_limits<qint64>::min()
            || whole->units > std::numeric_limits<qint64>::max() || !fitsIntegerType(qint64(whole->units), to.name))
            throw SqlError(8115, 16, line,
                           QStringLiteral("Arithmetic overflow error converting numeric to data type %1.").arg(to.name),
                           false, 8);
        n = static_cast<qint64>(whole->units);
    } else {
        const QString s = valueText(v, from).trimmed();
        // Blank text is 0; '1.5' or '12abc' is no integer and raises the conversion error.
        if (s.isEmpty()) {
            n = 0;
        } else {
            bool ok = false;
            n = s.toLongLong(&ok);
            if (!ok)
                throw err::conversion(line, valueText(v, from), to.name);
        }
    }
    // 300 into tinyint or 40000 into smallint overflows, with the value in the message.
    if (!fitsIntegerType(n, to.name))
        throw SqlError(220, 16, line,
                       QStringLiteral("Arithmetic overflow error for data type %1, value = %2.").arg(to.name).arg(n),
                       false, 1);
    return QVariant(n);
}

// Builds a Decimal from the source, applies NUMERIC_ROUNDABORT, rescales to the target's scale and
// checks that it fits, returning its text; fromName only fills the overflow message.
QVariant toDecimal(const QVariant& v, ValueKind from, const SqlType& to, int line)
{
    std::optional<Decimal> d;
    QString fromName = QStringLiteral("expression");
    if (isIntegral(v)) {
        d = Decimal::fromInt(v.toLongLong());
        fromName = QStringLiteral("int");
    } else if (v.typeId() == QMetaType::Double) {
        // Under NUMERIC_ROUNDABORT, the float's own digits, to tell whether the scale loses some.
        d = t_roundAbort == RoundAbort::Off ? Decimal::fromDouble(v.toDouble(), to.scale) : decimalValue(v);
        fromName = QStringLiteral("float");
    } else if (from == ValueKind::DateTime) {
        const QDateTime dt = parseStoredDateTime(v.toString());
        // A datetime as fractional days since 1900-01-01: 1900-01-02 18:00 is 1.75.
        d = Decimal::fromDouble(wallClock(QDate(1900, 1, 1), QTime(0, 0)).msecsTo(dt) / 86400000.0, to.scale);
    } else {
        QString s = valueText(v, from).trimmed();
        const bool money = to.name == u"money" || to.name == u"smallmoney";
        // '-$1,234.5' becomes '-1234.5'; commas are removed wherever they stand.
        if (money && from != ValueKind::Decimal) {
            // Money takes a currency sign, after or before the number's sign, and thousands separators.
            const QString sign = s.startsWith(u'-') || s.startsWith(u'+') ? s.left(1) : QString();
            if (s.mid(sign.size()).startsWith(u'$'))
                s = sign + s.mid(sign.size() + 1);
            s.remove(u',');
        }
        d = Decimal::parse(s);
        if (!d && from == ValueKind::Decimal) {
            // A value stored as a float by an older version.
            bool ok = false;
            const double x = s.toDouble(&ok);
            if (ok)
                d = Decimal::fromDouble(x, to.scale);
        }
        if (!d) {
            // Binary that does not parse becomes 0 for every decimal target.
            if ((s.isEmpty() && money) || from == ValueKind::Binary)
                d = Decimal{}; // money takes '' as 0, a number does not
            else if (money)
                throw SqlError(235, 16, line,
                               QStringLiteral("Cannot convert a char value to money. The char value has incorrect "
                                              "syntax."),
                               true, 1);
            else
                throw conversionFailed(from == ValueKind::String && !to.isUnicode() ? QStringLiteral("varchar")
                                                                                    : QStringLiteral("nvarchar"),
                                       money ? to : SqlType::of(QStringLiteral("numeric")), line);
        }
        fromName = from == ValueKind::Decimal ? QStringLiteral("numeric") : QStringLiteral("varchar");
    }
    if (d) {
        // Dropped digits count only when the target's scale is smaller, the mode is not Off, the
        // target is not money or smallmoney, and dropsDigits reports a loss: 1.25 into
        // decimal(5,1) then throws under Abort and gives NULL under another mode.
        if (d->scale > to.scale && t_roundAbort != RoundAbort::Off && to.name != u"money"
            && to.name != u"smallmoney" && d->dropsDigits(to.scale) && precisionLost(line))
            return QVariant();
        d = d->rescaled(to.scale);
    }
    bool fits = d.has_value();
    if (fits && (to.name == u"money" || to.name == u"smallmoney")) {
        // With scale 4, as resolveType sets, units are ten-thousandths: money must fit bigint and
        // smallmoney int, so smallmoney's largest is 214748.3647.
        const auto [lo, hi] = integerRange(to.name == u"money" ? QStringLiteral("bigint") : QStringLiteral("int"));
        fits = d->units >= lo && d->units <= hi;
    } else if (fits) {
        // A type without precision is held to 38 digits.
        fits = d->fits(to.precision > 0 ? to.precision : 38);
    }
    if (!fits)
        throw SqlError(8115, 16, line,
                       QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                           .arg(fromName, to.name == u"money" || to.name == u"smallmoney" ? to.name
                                                                                          : QStringLiteral("numeric")),
                       false, 8);
    return QVariant(d->toString());
}

QVariant toReal(const QVariant& v, ValueKind from, const SqlType& to, int line)
{
    double d = 0;
    if (isIntegral(v) || v.typeId() == QMetaType::Double) {
        d = v.toDouble();
    } else if (from == ValueKind::DateTime) {
        const QDateTime dt = parseStoredDateTime(v.toString());
        d = wallClock(QDate(1900, 1, 1), QTime(0, 0)).msecsTo(dt) / 86400000.0;
    } else {
        const QString s = valueText(v, from).trimmed();
        bool ok = s.isEmpty() && to.kind() != ValueKind::Decimal; // blanks are 0, as for the integers
        d = ok ? 0.0 : s.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw conversionFailed(from == ValueKind::Unknown || from == ValueKind::String
                                       ? QStringLiteral("varchar")
                                       : QStringLiteral("nvarchar"),
                                   to.name == u"decimal" || to.name == u"numeric" ? SqlType::of(QStringLiteral("numeric"))
                                                                                    : to,
                                   line);
    }
    if (to.kind() == ValueKind::Decimal) {
        const double factor = std::pow(10.0, to.scale);
        d = std::round(d * factor) / factor;
        if (to.precision > 0 && std::fabs(d) >= std::pow(10.0, to.precision - to.scale))
            throw SqlError(8115, 16, line,
                           QStringLiteral("Arithmetic overflow error converting %1 to data type numeric.")
                               .arg(from == ValueKind::Int ? QStringLiteral("int") : QStringLiteral("expression")),
                           false, 8);
    } else if (to.name == u"real" && std::fabs(d) > std::numeric_limits<float>::max()) {
        throw SqlError(8115, 16, line, QStringLiteral("Arithmetic overflow error converting float to data type real."),
                       false, 8);
    } else if (to.name == u"real") {
        // real keeps only float precision: 0.1 becomes 0.100000001490116...
        d = static_cast<float>(d);
    }
    return QVariant(d);
}

} // namespace

namespace {
// Declared here for convertValue; defined with the sql_variant helpers.
SqlType inferredBase(const QVariant& v, ValueKind from);
} // namespace

namespace {

// A uniqueidentifier's 16 bytes: its first three groups low byte first, the last two as written.
constexpr int kGuidByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// Reorders the 16 bytes by kGuidByteOrder, then prints them as upper-case hex in groups of 8, 4,
// 4, 4 and 12.
QString guidOfBytes(const QByteArray& b)
{
    QByteArray ordered(16, '\0');
    for (int i = 0; i < 16; ++i)
        ordered[i] = b[kGuidByteOrder[i]];
    const QByteArray hex = ordered.toHex().toUpper();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

// The inverse of guidOfBytes: each written byte goes back to the place guidOfBytes took it from.
// Text that gives other than 16 bytes is kept as its UTF-8 bytes.
QByteArray bytesOfGuid(const QString& guid)
{
    const QByteArray written = QByteArray::fromHex(guid.toLatin1()); // the hyphens are skipped
    if (written.size() != 16)
        return guid.toUtf8();
    QByteArray b(16, '\0');
    for (int i = 0; i < 16; ++i)
        b[kGuidByteOrder[i]] = written[i];
    return b;
}

} // namespace

bool assignStoredDateTime(QVariant& target, std::string_view text, const SqlType& from, const SqlType& to)
{
    return assignStoredDateTime(target, text, from.kind(), to.kind(), to);
}

// Writes a stored datetime text into target without the general conversion, for datetime to
// datetime only. False, with target untouched, for any other pair, for smalldatetime, and for text
// off the stored form or off a tick, where convertValue's rounding could change it.
bool assignStoredDateTime(QVariant& target, std::string_view text, ValueKind from, ValueKind toKind,
                          const SqlType& to)
{
    constexpr qsizetype kStored = 23; // yyyy-mm-dd hh:mi:ss.mmm
    if (static_cast<qsizetype>(text.size()) != kStored || from != ValueKind::DateTime || toKind != ValueKind::DateTime
        || to.name == QLatin1StringView("smalldatetime"))
        return false;
    // Checked on its bytes (digits and separators only, so ASCII), then widened once into the target.
    if (!storedOnTick(text))
        return false;
    // Unshared, the text is written in place, as QVariant::setValue does.
    QString* held = target.typeId() != QMetaType::QString ? nullptr
                    : static_cast<QString*>(target.isDetached() ? const_cast<void*>(target.constData()) : target.data());
    // A target already holding a 23-character QString is written into; otherwise a new QString of
    // that size is put in.
    if (!held || held->size() != kStored) {
        target = QVariant(QString(kStored, Qt::Uninitialized));
        held = static_cast<QString*>(target.data());
    }
    char16_t* const out = reinterpret_cast<char16_t*>(held->data()); // a text shared with another value is copied first
    // Every byte is ASCII after storedOnTick, so widening each one to a UTF-16 unit gives the same
    // text.
    for (qsizetype i = 0; i < kStored; ++i)
        out[i] = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    return true;
}

// NULL stays NULL for every target. sql_variant is unwrapped or wrapped first; after the Hijri
// check each target kind has its own path, and strict turns silent truncation of strings and
// binaries into an error.
QVariant convertValue(const QVariant& v, ValueKind from, const SqlType& to, bool strict, int style, int line)
{
    if (v.isNull())
        return QVariant();
    const ValueKind toKind = to.kind();
    if (from == ValueKind::Variant) {
        if (toKind == ValueKind::Variant)
            return v;
        // The stored variant is converted from its own base type, so a variant holding int reaches
        // toInteger as an int.
        if (const std::optional<VariantParts> p = variantParts(v)) {
            const bool money = p->type.name == u"money" || p->type.name == u"smallmoney";
            if (money && toKind == ValueKind::String) {
                // As money converts: two digits (style 1 with thousands separators), four with style 2.
                const std::optional<Decimal> d = decimalValue(p->value);
                // 1234.5 gives '1234.50', with style 1 '1,234.50' and with style 2 '1234.5000';
                // the text then converts as a string.
                if (const std::optional<Decimal> r = d ? d->rescaled(style == 2 ? 4 : 2) : std::nullopt) {
                    QString text = r->toString();
                    if (style == 1)
                        dbclient::groupThousands(text);
                    return convertValue(QVariant(text), ValueKind::String, to, strict, 0, line);
                }
            }
            return convertValue(p->value, p->type.kind(), to, strict, style, line);
        }
    } else if (toKind == ValueKind::Variant) {
        // A value without a variant tag is wrapped with the type inferredBase derives from it.
        return variantValue(v, inferredBase(v, from));
    }
    if (hijriConversion(from, toKind, style))
        throw hijriRefused(line, from, to, style);
    switch (toKind) {
    case ValueKind::Int:
        return toInteger(v, from, to, line);
    case ValueKind::Bit: {
        // Any nonzero number is 1, so 0.1 gives 1.
        if (isIntegral(v) || v.typeId() == QMetaType::Double)
            return QVariant(qint64(v.toDouble() != 0 ? 1 : 0));
        const QString s = valueText(v, from).trimmed();
        // 'true' and 'false' in any case, else a number: '0.0' is 0, '2' is 1, 'abc' fails.
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QVariant(qint64(1));
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QVariant(qint64(0));
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok)
            throw err::conversion(line, s, QStringLiteral("bit"));
        return QVariant(qint64(d != 0 ? 1 : 0));
    }
    case ValueKind::Float:
        return toReal(v, from, to, line);
    case ValueKind::Decimal:
        return toDecimal(v, from, to, line);
    case ValueKind::DateTime: {
        // datetime holds 1753-01-01 to 9999-12-31 in 1/300 s, smalldatetime 1900-01-01 to 2079-06-06 in minutes.
        const bool small = to.name == QLatin1StringView("smalldatetime");
        // A datetime read from a column into a datetime (a fetch, an assignment) keeps its text.
        if (!small && from == ValueKind::DateTime && v.typeId() == QMetaType::QString
            && storedOnTick(QStringView(*static_cast<const QString*>(v.constData()))))
            return v;
        QDateTime dt;
        if (from == ValueKind::DateTime) {
            dt = parseStoredDateTime(v.toString());
        } else if (isIntegral(v) || v.typeId() == QMetaType::Double || from == ValueKind::Decimal) {
            const double days = v.toDouble();
            // Numbers are days since 1900-01-01, fractions included: 1.5 is 1900-01-02 12:00. The
            // day count must lie within the target's range, which for datetime reaches back below
            // zero.
            if (!(days >= (small ? 0.0 : -53690.0) && days < (small ? 65381.0 : 2958464.0)))
                throw err::overflow(line, to.name);
            dt = wallClock(QDate(1900, 1, 1), QTime(0, 0)).addMSecs(qint64(std::llround(days * 86400000.0)));
        } else {
            bool outOfRange = false;
            dt = parseDateTimeText(valueText(v, from), &outOfRange, style);
            // A date that exists but lies out of range gets the out-of-range error; anything else
            // unreadable gets the syntax error.
            if (!dt.isValid() && outOfRange)
                throw small ? SqlError(296, 16, line,
                                       QStringLiteral("The conversion of char data type to smalldatetime data type "
                                                      "resulted in an out-of-range smalldatetime value."),
                                       false, 3)
                            : SqlError(242, 16, line,
                                       QStringLiteral("The conversion of a char data type to a datetime data type "
                                                      "resulted in an out-of-range datetime value."),
                                       false, 3);
            if (!dt.isValid())
                throw SqlError(241, 16, line, QStringLiteral("Syntax error converting datetime from character string."),
                               true, 1);
        }
        // Rounded to ticks first; smalldatetime then rounds to the minute by adding 30 seconds and
        // dropping the seconds: 10:29:29.998 becomes 29.997 and stays 10:29, while 10:29:30.000
        // becomes 10:30.
        dt = roundedToTicks(dt);
        if (small) {
            dt = dt.addMSecs(30000);
            dt.setTime(QTime(dt.time().hour(), dt.time().minute()));
            if (dt.date() < QDate(1900, 1, 1) || dt.date() > QDate(2079, 6, 6))
                throw from == ValueKind::DateTime
                    ? SqlError(298, 16, line,
                               QStringLiteral("The conversion from datetime data type to smalldatetime data type "
                                              "resulted in a smalldatetime overflow error."),
                               false, 1)
                    : SqlError(296, 16, line,
                               QStringLiteral("The conversion of char data type to smalldatetime data type resulted "
                                              "in an out-of-range smalldatetime value."),
                               false, 3);
        } else if (dt.date().year() > 9999) {
            // Rounding can carry 9999-12-31 23:59:59.999 into the year 10000.
            throw SqlError(242, 16, line,
                           QStringLiteral("The conversion of a char data type to a datetime data type resulted in an "
                                          "out-of-range datetime value."),
                           false, 3);
        }
        return QVariant(storeDateTime(dt));
    }
    case ValueKind::Guid: {
        if (v.typeId() == QMetaType::QByteArray && from == ValueKind::Binary) {
            // 16 bytes, short ones padded with zeros; the first three groups are stored low byte first.
            QByteArray b = v.toByteArray().left(16);
            // Short input is zero-padded to 16 bytes; longer input keeps its first 16.
            b.append(QByteArray(16 - b.size(), '\0'));
            return QVariant(guidOfBytes(b));
        }
        const QString s = valueText(v, from).trimmed();
        const QUuid u(s);
        if (u.isNull() && s != u"00000000-0000-0000-0000-000000000000")
            throw SqlError(8169, 16, line,
                           QStringLiteral("Syntax error converting from a character string to uniqueidentifier."),
                           true, 2);
        // Upper case without braces, the form guidOfBytes also gives.
        return QVariant(u.toString(QUuid::WithoutBraces).toUpper());
    }
    case ValueKind::Binary: {
        // Bytes as held, a uniqueidentifier in its stored byte order, anything else as its text's
        // UTF-8.
        QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                       : from == ValueKind::Guid          ? bytesOfGuid(v.toString())
                                                          : valueText(v, from).toUtf8();
        // text, ntext and image are never cut; other values longer than the target are cut, or
        // raise an error under strict.
        if (to.length > 0 && b.size() > to.length && !isLargeObject(to)) {
            if (strict)
                throw SqlError(8152, 16, line, QStringLiteral("String or binary data would be truncated."), false, 9);
            b.truncate(to.length);
        }
        // binary and timestamp are fixed length and padded with zero bytes; varbinary keeps its
        // length.
        if ((to.name == u"binary" || to.name == u"timestamp") && to.length > 0 && b.size() < to.length)
            b.append(QByteArray(to.length - b.size(), '\0'));
        return QVariant(b);
    }
    case ValueKind::String: {
        const bool number = v.typeId() == QMetaType::Double || isIntegral(v);
        // Style-0 floats get six significant digits, 3.14159265 giving '3.14159'; binary into a
        // Unicode type reads byte pairs; datetimes follow the style.
        QString s = from == ValueKind::DateTime              ? formatDateTime(parseStoredDateTime(v.toString()), style)
                    : from == ValueKind::Float && number && style == 0 ? floatText(v.toDouble())
                    : from == ValueKind::Binary && to.isUnicode() && v.typeId() == QMetaType::QByteArray
                        ? unicodeOfBytes(v.toByteArray())
                                                                     : valueText(v, from);
        // A target that is not Unicode holds only code page 1252 characters; the others become
        // '?'.
        if (!to.isUnicode())
            s = inCodePage1252(std::move(s));
        // CAST(123456 AS varchar(3)) gives '*'; into nvarchar(3), or any decimal too long for the
        // target, the overflow error.
        if ((from == ValueKind::Int || from == ValueKind::Decimal) && to.length > 0 && s.size() > to.length
            && !isLargeObject(to)) {
            // A number is never cut: an int becomes "*" in varchar, otherwise it overflows.
            if (from == ValueKind::Int && !to.isUnicode())
                return QVariant(QStringLiteral("*"));
            throw SqlError(8115, 16, line,
                           QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                               .arg(from == ValueKind::Int ? QStringLiteral("expression") : QStringLiteral("numeric"),
                                    to.name),
                           false, 1);
        }
        if (to.length > 0 && s.size() > to.length && !isLargeObject(to)) {
            // Blanks beyond the length are dropped silently, as the server does.
            if (strict && !QStringView(s).mid(to.length).trimmed().isEmpty())
                throw SqlError(8152, 16, line, QStringLiteral("String or binary data would be truncated."), false, 9);
            s.truncate(to.length);
        }
        // char and nchar are padded with blanks: 'ab' into char(4) is 'ab  '.
        if ((to.name == u"char" || to.name == u"nchar") && to.length > 0 && s.size() < to.length)
            s += QString(to.length - s.size(), u' ');
        return QVariant(s);
    }
    default:
        // Null, Unknown and any other kind keep the value as it came.
        return v;
    }
}

// ---- sql_variant ----------------------------------------------------------------

namespace {

// The type of a value that came without one.
SqlType inferredBase(const QVariant& v, ValueKind from)
{
    // Integers in int's range are int, others bigint; a byte array is varbinary of its size, at
    // least 1. The kind decides next, and any other value is nvarchar of its length, at least 1.
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool: {
        const qint64 n = v.toLongLong();
        return SqlType::of(n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()
                               ? QStringLiteral("int")
                               : QStringLiteral("bigint"));
    }
    case QMetaType::Double: return SqlType::of(QStringLiteral("float"));
    case QMetaType::QByteArray:
        return SqlType::of(QStringLiteral("varbinary"), std::max<int>(1, static_cast<int>(v.toByteArray().size())));
    default: break;
    }
    if (from == ValueKind::DateTime)
        return SqlType::of(QStringLiteral("datetime"));
    if (from == ValueKind::Guid)
        return SqlType::of(QStringLiteral("uniqueidentifier"));
    if (from == ValueKind::Decimal) {
        // Precision is the integer digits plus the scale, at least 1.
        if (const std::optional<Decimal> d = decimalValue(v))
            return SqlType::of(QStringLiteral("numeric"), -1, std::max(d->integerDigits() + d->scale, 1), d->scale);
    }
    return SqlType::of(QStringLiteral("nvarchar"), std::max<int>(1, static_cast<int>(v.toString().size())));
}

// The order of the families of base types, highest first: date and time, approximate
// numeric, exact numeric, character, binary, uniqueidentifier.
int variantFamily(std::string_view type)
{
    // compareVariantUtf8 orders by this first; every name not listed, the character types among
    // them, falls in family 3.
    if (type == "datetime" || type == "smalldatetime")
        return 6;
    if (type == "float" || type == "real")
        return 5;
    if (type == "decimal" || type == "numeric" || type == "money" || type == "smallmoney" || type == "bigint"
        || type == "int" || type == "smallint" || type == "tinyint" || type == "bit")
        return 4;
    if (type == "varbinary" || type == "binary")
        return 2;
    if (type == "uniqueidentifier")
        return 1;
    return 3;
}

// Both views point into the stored text and last only as long as it does.
struct VariantView {
    std::string_view type;
    std::string_view value;
};

// The type and value of a stored sql_variant; text without the tag is an nvarchar.
VariantView variantView(std::string_view s)
{
    // Tagged text is a byte 1, the type, then length, precision, scale and value, each after a
    // colon; untagged text is an nvarchar as it stands.
    if (s.empty() || s[0] != '\1')
        return {"nvarchar", s};
    std::size_t at = 1;
    std::size_t colon = s.find(':', at);
    const std::string_view type = s.substr(at, colon == std::string_view::npos ? 0 : colon - at);
    // Steps past the three numeric fields to the value; at i == 3 colon gets a marker that is not
    // npos. Byte 1 then 'int:4:10:0:42' gives type 'int' and value '42'; with a colon missing, the
    // value is empty.
    for (int i = 0; i < 4 && colon != std::string_view::npos; ++i) {
        at = colon + 1;
        colon = i < 3 ? s.find(':', at) : at - 1;
    }
    return {type, colon == std::string_view::npos ? std::string_view() : s.substr(at)};
}

} // namespace

// text, ntext, image and timestamp cannot go into sql_variant: an explicit conversion raises 529,
// an implicit one 206, and every other type passes.
void checkVariantBase(const SqlType& from, bool explicitCast, int line)
{
    const QString& n = from.name;
    if (n != u"text" && n != u"ntext" && n != u"image" && n != u"timestamp")
        return;
    if (explicitCast)
        throw SqlError(529, 16, line,
                       QStringLiteral("Explicit conversion from data type %1 to sql_variant is not allowed.").arg(n), true,
                       2);
    throw SqlError(206, 16, line, QStringLiteral("Operand type clash: %1 is incompatible with sql_variant").arg(n), true,
                   2);
}

// Only a uniqueidentifier target is checked, and only numbers, bit and datetimes are refused;
// strings and binary pass.
void checkGuidSource(const SqlType& from, const SqlType& to, bool explicitCast, int line)
{
    if (to.kind() != ValueKind::Guid)
        return;
    switch (from.kind()) {
    case ValueKind::Int:
    case ValueKind::Bit:
    case ValueKind::Float:
    case ValueKind::Decimal:
    case ValueKind::DateTime: break;
    default: return;
    }
    if (explicitCast)
        throw SqlError(529, 16, line,
                       QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.")
                           .arg(from.name, to.name),
                       true, 2);
    throw SqlError(206, 16, line,
                   QStringLiteral("Operand type clash: %1 is incompatible with %2").arg(from.name, to.name), true, 2);
}

// Encodes a value as tagged variant text. An empty or unknown base is inferred from the value; a
// variant base returns the value unchanged, so variants are not nested.
QVariant variantValue(const QVariant& stored, const SqlType& base)
{
    if (stored.isNull())
        return QVariant();
    const SqlType t = base.name.isEmpty() || base.kind() == ValueKind::Unknown ? inferredBase(stored, ValueKind::Unknown)
                                                                                : base;
    const ValueKind kind = t.kind();
    if (kind == ValueKind::Variant)
        return stored;
    QString payload;
    switch (kind) {
    case ValueKind::Int:
    // Numbers go through clientValue, so a stored string or double first becomes the base type's
    // value.
    case ValueKind::Bit: payload = QString::number(clientValue(stored, t, kind).toLongLong()); break;
    // 17 significant digits give the double back exactly when read.
    case ValueKind::Float: payload = QString::number(clientValue(stored, t, kind).toDouble(), 'g', 17); break;
    case ValueKind::Decimal: payload = clientValue(stored, t, kind).toString(); break;
    case ValueKind::Binary: payload = QString::fromLatin1(stored.toByteArray().toHex()); break;
    default:
        payload = stored.typeId() == QMetaType::QByteArray ? QString::fromUtf8(stored.toByteArray())
                  : stored.typeId() == QMetaType::Double    ? numberText(stored)
                                                            : stored.toString();
        break;
    }
    int length = t.length;
    // A string or binary base without a length takes the payload's: 'abc' gives 3, hex 'abcd'
    // gives 2 bytes.
    if (kind == ValueKind::String && length < 1)
        length = std::max<int>(1, static_cast<int>(payload.size()));
    else if (kind == ValueKind::Binary && length < 1)
        length = std::max<int>(1, static_cast<int>(payload.size() / 2));
    QString out;
    out.reserve(payload.size() + t.name.size() + 16);
    // Byte 1, name, length, precision, scale and payload joined by colons, as variantView and
    // variantParts read them.
    out.append(QChar(1)).append(t.name).append(u':');
    out.append(QString::number(length)).append(u':').append(QString::number(t.precision)).append(u':');
    out.append(QString::number(t.scale)).append(u':').append(payload);
    return QVariant(out);
}

// Writes out bytes high first, from the value's lowest min(size, 8) bytes, padding on the left
// with zeros: 258 with size 4 and out 6 gives 00 00 00 00 01 02; -1 with size 2 and out 4 gives 00
// 00 FF FF.
QByteArray integerBytes(qint64 n, int size, int out)
{
    const quint64 bits = static_cast<quint64>(n);
    QByteArray bytes;
    bytes.reserve(out);
    for (int i = out - 1; i >= 0; --i)
        bytes.append(i < size && i < 8 ? static_cast<char>((bits >> (8 * i)) & 0xFF) : '\0');
    return bytes;
}

// The source's size by name (1 for tinyint and any unlisted name) and the count of output bytes:
// the target length when it is shorter or the target is binary or timestamp, else the source size.
// int to binary(2) is (4, 2), to varbinary(10) (4, 4), to binary(6) (4, 6).
std::pair<int, int> integerByteCounts(const SqlType& from, const SqlType& to)
{
    const QString& n = from.name;
    const int size = n == u"bigint" ? 8 : n == u"smallint" ? 2 : n == u"int" ? 4 : 1;
    const bool fixed = to.name == u"binary" || to.name == u"timestamp";
    return {size, to.length > 0 && (to.length < size || fixed) ? to.length : size};
}

// Reads tagged variant text back: nullopt for anything else or for fewer than four colons. The
// value takes the base kind's form: integers, doubles, bytes from hex, text otherwise.
std::optional<VariantParts> variantParts(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString s = v.toString();
    if (s.isEmpty() || s[0] != QChar(1))
        return std::nullopt;
    const QStringView all(s);
    qsizetype at = 1;
    QStringView fields[4];
    for (QStringView& f : fields) {
        const qsizetype colon = s.indexOf(u':', at);
        if (colon < 0)
            return std::nullopt;
        f = all.mid(at, colon - at);
        at = colon + 1;
    }
    VariantParts p;
    p.type = SqlType::of(fields[0].toString(), fields[1].toInt(), fields[2].toInt(), fields[3].toInt());
    const QString value = s.mid(at);
    switch (p.type.kind()) {
    case ValueKind::Int:
    case ValueKind::Bit: p.value = QVariant(value.toLongLong()); break;
    case ValueKind::Float: p.value = QVariant(value.toDouble()); break;
    case ValueKind::Binary: p.value = QVariant(QByteArray::fromHex(value.toLatin1())); break;
    default: p.value = QVariant(value); break;
    }
    return p;
}

int compareVariantUtf8(std::string_view a, std::string_view b)
{
    // A lower family sorts first. Within family 5 values are read as doubles, within 4 as decimal
    // text, within 3 by the collation; binary, guid and datetime compare their stored text
    // bytewise, which for the fixed-width datetime form is time order.
    const VariantView x = variantView(a), y = variantView(b);
    const int fx = variantFamily(x.type), fy = variantFamily(y.type);
    if (fx != fy)
        return fx < fy ? -1 : 1;
    switch (fx) {
    case 5: {
        double dx = 0, dy = 0; // from_chars: the locale's decimal point does not count
        // A value that does not parse leaves 0.
        std::from_chars(x.value.data(), x.value.data() + x.value.size(), dx);
        std::from_chars(y.value.data(), y.value.data() + y.value.size(), dy);
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    case 4:
        return compareDecimalText(QString::fromLatin1(x.value.data(), qsizetype(x.value.size())),
                                  QString::fromLatin1(y.value.data(), qsizetype(y.value.size())));
    case 3: return compareTextUtf8(x.value, y.value);
    default: {
        const int c = x.value.compare(y.value);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
}

// The property name is matched case-insensitively, and the results are variants themselves: names
// as nvarchar(128), numbers as int. Input that is no variant, or an unknown property, gives NULL.
QVariant variantProperty(const QVariant& v, const QString& property)
{
    const std::optional<VariantParts> p = variantParts(v);
    if (!p)
        return QVariant();
    const SqlType& t = p->type;
    const QString& n = t.name;
    const ValueKind kind = t.kind();
    const SqlType intType = SqlType::of(QStringLiteral("int"));
    auto number = [&](qint64 x) { return variantValue(QVariant(x), intType); };
    if (property.compare(QLatin1String("BaseType"), Qt::CaseInsensitive) == 0)
        return variantValue(QVariant(n), SqlType::of(QStringLiteral("nvarchar"), 128));
    if (property.compare(QLatin1String("Precision"), Qt::CaseInsensitive) == 0) {
        if (kind == ValueKind::String || kind == ValueKind::Binary || kind == ValueKind::Guid)
            return number(0);
        const TypeInfo* info = findType(n);
        // decimal and numeric report their own precision, other types the table's: int gives 10,
        // datetime 23.
        return number(n == u"decimal" || n == u"numeric" ? t.precision : info ? info->xprec : 0);
    }
    if (property.compare(QLatin1String("Scale"), Qt::CaseInsensitive) == 0) {
        const TypeInfo* info = findType(n);
        return number(n == u"decimal" || n == u"numeric" ? t.scale : info ? info->xscale : 0);
    }
    if (property.compare(QLatin1String("MaxLength"), Qt::CaseInsensitive) == 0)
        return number(columnStorage(t).length);
    if (property.compare(QLatin1String("TotalBytes"), Qt::CaseInsensitive) == 0) {
        // The base type's header, then its data: strings carry their collation, binaries their length.
        if (kind == ValueKind::String) {
            const qint64 chars = p->value.toString().size();
            return number(8 + (t.isUnicode() ? 2 * chars : chars));
        }
        if (kind == ValueKind::Binary)
            return number(4 + p->value.toByteArray().size());
        if (n == u"decimal" || n == u"numeric")
            return number(4 + columnStorage(t).length);
        return number(2 + columnStorage(t).length);
    }
    if (property.compare(QLatin1String("Collation"), Qt::CaseInsensitive) == 0)
        return kind == ValueKind::String
                   ? variantValue(QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")),
                                  SqlType::of(QStringLiteral("nvarchar"), 128))
                   : QVariant();
    return QVariant();
}

QVariant clientValue(const QVariant& stored, const SqlType& t)
{
    return clientValue(stored, t, t.kind());
}

// Turns a stored value into what a client receives for type t, keeping the stored value when it
// cannot be read. Integers: doubles truncate, text parses. Decimal text stays, numbers are
// rescaled to text; float text parses; datetime text becomes a QDateTime; variants unwrap and
// recurse on their base; strings and guids turn numbers into text and bytes into UTF-8 text.
QVariant clientValue(const QVariant& stored, const SqlType& t, ValueKind kind)
{
    if (stored.isNull())
        return QVariant();
    switch (kind) {
    case ValueKind::Int:
    case ValueKind::Bit:
        if (stored.typeId() == QMetaType::Double)
            return QVariant(static_cast<qint64>(stored.toDouble()));
        if (stored.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = stored.toString().toLongLong(&ok);
            return ok ? QVariant(n) : stored;
        }
        return stored;
    case ValueKind::Decimal: {
        if (stored.typeId() == QMetaType::QString)
            return stored;
        // An integer (an identity value) or a float kept by an older version: its text at the type's scale.
        const std::optional<Decimal> d = decimalValue(stored);
        const std::optional<Decimal> r = d ? d->rescaled(std::max(t.scale, 0)) : std::nullopt;
        return r ? QVariant(r->toString()) : stored;
    }
    case ValueKind::Float:
        if (stored.typeId() == QMetaType::QString) {
            bool ok = false;
            const double d = stored.toString().toDouble(&ok);
            return ok ? QVariant(d) : stored;
        }
        return QVariant(stored.toDouble());
    case ValueKind::DateTime: {
        const QDateTime dt = parseStoredDateTime(stored.toString());
        return dt.isValid() ? QVariant(dt) : stored;
    }
    case ValueKind::Variant: {
        const std::optional<VariantParts> p = variantParts(stored);
        return p ? clientValue(p->value, p->type) : stored;
    }
    case ValueKind::String:
    case ValueKind::Guid:
        if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong)
            return QVariant(numberText(stored));
        return stored.typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(stored.toByteArray()))
                                                        : stored;
    default:
        return stored;
    }
}

} // namespace dbserver
