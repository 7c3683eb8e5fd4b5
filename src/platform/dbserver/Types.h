#pragma once

// SQL Server 2000's data types: what the catalogue says about them, how their
// values are stored in SQLite, and the conversions between them.

#include "platform/dbserver/Ast.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace dbserver {

enum class ValueKind { Unknown, Null, Int, Bit, Float, Decimal, DateTime, String, Binary, Guid, Variant };

// A type of a column, variable or expression.
struct SqlType {
    QString name;      // "int", "nvarchar", ... ("" when not known)
    int length = -1;   // declared characters or bytes for character and binary types
    int precision = 0; // decimal and numeric
    int scale = 0;
    int userType = 0;         // xusertype of the user-defined type it was declared as; 0 for a system type
    bool userNotNull = false; // that type's columns are NOT NULL unless the column says otherwise

    ValueKind kind() const;
    bool isText() const { return kind() == ValueKind::String; }
    bool isNumeric() const;
    bool isUnicode() const;
    static SqlType of(const QString& name, int length = -1, int precision = 0, int scale = 0);
};

// One row of systypes.
struct TypeInfo {
    const char* name;
    int xtype;
    int xusertype;
    int length; // bytes
    int xprec;
    int xscale;
    bool variable;
};
const std::vector<TypeInfo>& builtinTypes();
const TypeInfo* findType(const QString& name);

// The type a declaration names, with SQL Server's defaults (char → char(1),
// decimal → decimal(18,0), float(24) → real). `forCast` gives the defaults of
// CAST and CONVERT (varchar → varchar(30)). Throws SqlError for an unknown type
// or a length out of range.
SqlType resolveType(const TypeSpec& spec, bool forCast = false);

// A user-defined type (sp_addtype) of the database a batch runs in.
struct UserType {
    TypeSpec base; // the system type with its length, precision and scale
    int xusertype = 0;
    bool allowsNull = true;
};
using UserTypeLookup = std::function<std::optional<UserType>(const QString& name)>;
// While it lives, resolveType on this thread finds user-defined types through the lookup.
class UserTypeScope {
public:
    explicit UserTypeScope(UserTypeLookup lookup);
    ~UserTypeScope();
    UserTypeScope(const UserTypeScope&) = delete;
    UserTypeScope& operator=(const UserTypeScope&) = delete;

private:
    UserTypeLookup m_saved;
};

// What syscolumns reports for a column of the type.
struct ColumnStorage {
    int xtype = 0;
    int xusertype = 0;
    int length = 0; // bytes
    int xprec = 0;
    int xscale = 0;
};
ColumnStorage columnStorage(const SqlType& t);
// Types whose values take as many bytes in a row as they hold (varchar, text, sql_variant, ...).
bool variableLength(const SqlType& t);
// The most a row takes on a page, its header and bitmaps included.
constexpr int kMaxRowSize = 8060;
// The bytes every row of a table takes whatever its values: its header, fixed-length columns (bits
// eight to a byte) and null bitmap, given the types of its stored columns.
int fixedRowBytes(const std::vector<SqlType>& stored);

// The SQLite column declaration of the type.
QString sqliteDeclaration(const SqlType& t);
// A user table's SQLite column "c<colid>"; `rowid`: the column is the rowid's alias.
QString physicalColumn(int colid, const SqlType& t, bool nullable, bool rowid);

// Converts a stored value to the type. `from` is the value's own type when
// known (a datetime is stored as text). `strict` makes truncation of text an
// error, as assignment to a column does; CAST truncates silently. Throws SqlError.
QVariant convertValue(const QVariant& v, ValueKind from, const SqlType& to, bool strict, int style, int line);
// A text as char, varchar and text hold it, in code page 1252: each character the code page does not
// have is '?'. (U+0080 to U+009F stay, as the bytes 0x80 to 0x9F.)
QString inCodePage1252(QString s);
// A character's byte in code page 1252 ('?' for one it does not have), and a byte's character.
int codePage1252Byte(char16_t c);
char16_t codePage1252Char(int byte);

// Datetime values are stored as "yyyy-MM-dd hh:mm:ss.zzz", at the server's 1/300 s.
// A datetime has no zone: the engine and its clients hold it as a UTC QDateTime,
// so that no value goes through the local time zone (its gaps and its cost).
QDateTime wallClock(QDate date, QTime time);
QDateTime roundedToTicks(const QDateTime& dt);
// The order of day, month and year in dates written with numbers (SET DATEFORMAT: "mdy", "dmy", ...),
// for the session running on this thread.
void setDateFormat(const QString& format);
QString dateFormat();
// The first day of the week (SET DATEFIRST: 1 Monday ... 7 Sunday), for the session running on this thread.
void setDateFirst(int day);
int dateFirst();
// SET NUMERIC_ROUNDABORT ON for the statement running on this thread: a decimal value rounded to fewer
// digits is Msg 8115 under ARITHABORT ON (Abort), NULL with a warning owed under ARITHABORT OFF (Null).
enum class RoundAbort : unsigned char { Off, Abort, Null };
struct Decimal;
void setRoundAbort(RoundAbort mode);
RoundAbort roundAbort();
// A value that loses digits under it: Msg 8115 under Abort; under Null, true with the warning owed.
bool precisionLost(int line);
// Whether a value was made NULL for its lost digits since the last call.
bool takePrecisionLost();
QString storeDateTime(const QDateTime& dt);
QDateTime parseStoredDateTime(const QString& text);
// The same from the UTF-8 text SQLite holds.
QDateTime parseStoredDateTime(std::string_view utf8);
// A datetime in the stored form moved by `msecs` and rounded to its tick, in the stored form, as adding to
// the value and storing it gives; false for any other text, a result before 1753-01-01 or one after
// 9999-12-31 before or after rounding.
bool shiftedStoredDateTime(std::string_view stored, qint64 msecs, char (&out)[23]);
// Parses the text forms SQL Server accepts for a datetime; invalid on failure, with `outOfRange` set
// when the text has a date's form but names no day the type holds ('19980230', '17000101').
// Numbers are read in the order of CONVERT's `style` (103 day, month, year); style 0 and the styles
// naming no order follow SET DATEFORMAT.
QDateTime parseDateTimeText(const QString& text, bool* outOfRange = nullptr, int style = 0);
// The order of day, month and year CONVERT's style reads from a character string ("dmy" for 103).
QString dateOrderOfStyle(int style);
// The Hijri styles, in which the engine neither reads nor writes a date: Msg 40000 naming the conversion
// from character string to datetime or back in one of them.
class SqlError;
inline bool hijriConversion(ValueKind from, ValueKind to, int style)
{
    return (style == 130 || style == 131)
           && ((from == ValueKind::String && to == ValueKind::DateTime)
               || (from == ValueKind::DateTime && to == ValueKind::String));
}
SqlError hijriRefused(int line, ValueKind from, const SqlType& to, int style);
// Whether a style is one CONVERT takes for a datetime to a character string.
bool validDateStyle(int style);
// CONVERT(varchar, datetime, style); style 0 is the default of CAST.
QString formatDateTime(const QDateTime& dt, int style);

// Whether the text is the word, as == would tell, without measuring the word each time.
template <std::size_t N>
inline bool isWord(QStringView text, const char16_t (&word)[N])
{
    return text.size() == qsizetype(N - 1) && std::equal(word, word + (N - 1), text.utf16());
}

// The name in lower case, as QString::toLower gives it; plain ASCII, as names mostly are, without the
// Unicode tables, and not copied when it is in lower case already.
QString lowerName(const QString& s);

// Text comparison of the server's collation: case ignored, trailing blanks ignored, letters with
// accents next to their base letter (after it where all else is alike).
int compareText(QStringView a, QStringView b);
// The same on UTF-8 text, as SQLite holds it.
int compareTextUtf8(std::string_view a, std::string_view b);
// A text's case-folded characters without trailing blanks, as UTF-8: two texts compare equal
// under the collation exactly when their keys are the same bytes.
QByteArray equalityKey(QStringView text);
// T-SQL LIKE (%, _, [set], [^set]) with the collation's case rule.
bool likeMatch(QStringView text, QStringView pattern, QChar escape);

// sql_variant keeps its base type with the value, as text "\1type:length:precision:scale:value",
// which a column compares under the collation TVAR.
// The stored value of the base type as a sql_variant; a base without a name is taken from the value.
QVariant variantValue(const QVariant& stored, const SqlType& base);
struct VariantParts {
    QVariant value; // stored as a value of `type` is
    SqlType type;
};
// An integer as `out` bytes, high byte first, of the `size` bytes of its type: cut or zero-padded on the left.
QByteArray integerBytes(qint64 n, int size, int out);
// The bytes of an integer of type `from` (bit, tinyint ... bigint) and how many a conversion to `to` gives.
std::pair<int, int> integerByteCounts(const SqlType& from, const SqlType& to);
// The parts of a sql_variant; nullopt for NULL or a value that carries no type.
std::optional<VariantParts> variantParts(const QVariant& v);
// Refuses a base type a sql_variant cannot hold (text, ntext, image, timestamp): by CAST or CONVERT
// (`explicitCast`) with Msg 529, by assignment with Msg 206.
void checkVariantBase(const SqlType& from, bool explicitCast, int line);
// Refuses a number or a date made a uniqueidentifier, whatever its value: by CAST or CONVERT with
// Msg 529, by assignment with Msg 206.
void checkGuidSource(const SqlType& from, const SqlType& to, bool explicitCast, int line);
// Orders two sql_variant values: by the family of their base types, then within it by value.
int compareVariantUtf8(std::string_view a, std::string_view b);
// SQL_VARIANT_PROPERTY: BaseType, Precision, Scale, TotalBytes, Collation or MaxLength, as a sql_variant.
QVariant variantProperty(const QVariant& v, const QString& property);

// The value as the client receives it.
QVariant clientValue(const QVariant& stored, const SqlType& t);
// The same with the type's kind known (a column's, taken once for all its rows).
QVariant clientValue(const QVariant& stored, const SqlType& t, ValueKind kind);

struct Decimal;
// A stored number (integer, decimal text, or a float of an older version) as an exact decimal; nullopt for others.
std::optional<Decimal> decimalValue(const QVariant& v);
// Whether an integer fits the range of the integer type (int, smallint, tinyint, bigint).
bool fitsIntegerType(qint64 n, const QString& type);

// A number printed as SQL Server prints it in text.
QString numberText(const QVariant& v);
// A float or real as it converts to a character string in style 0 ("12.345", "1.23457e+006").
QString floatText(double d);

} // namespace dbserver
