// The SQLite functions the translated statements call: conversions,
// arithmetic with the server's rules, text, date and catalogue functions.

#include "platform/dbserver/Session.h"

#include "platform/base/Clock.h"
#include "platform/dbclient/Results.h"
#include "platform/dbserver/Builtins.h"
#include "platform/dbserver/Decimal.h"
#include "platform/dbserver/InformationSchema.h"
#include "platform/dbserver/Like.h"
#include "platform/dbserver/Parser.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace dbserver {

namespace {

// One step of the checksums: what came before turned four bits to the left, the next part xor'ed in.
quint32 checksumStep(quint32 h, quint32 part)
{
    return (h << 4 | h >> 28) ^ part;
}

// A character's upper or lower case, one for one: a character with no case of its own in one character
// (ß, the ligatures) stays as it is.
char32_t caseOf(char32_t c, bool upper)
{
    if (upper) {
        // Greek with ypogegrammeni: the one-character mappings its full case mapping leaves aside.
        if ((c >= 0x1F80 && c <= 0x1F87) || (c >= 0x1F90 && c <= 0x1F97) || (c >= 0x1FA0 && c <= 0x1FA7))
            return c + 8;
        if (c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3)
            return c + 9;
        return QChar::toUpper(c);
    }
    return c == 0x130 ? U'i' : QChar::toLower(c);
}

// UPPER and LOWER: the text as long as it was.
QString caseMapped(const QString& s, bool upper)
{
    QString out = s;
    const auto* in = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    char16_t* w = nullptr; // written once something changes
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        char32_t code = c;
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1]);
        if (c < 0x80) {
            const bool other = upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z');
            if (!other)
                continue;
            code = c ^ 0x20;
        } else if (pair) {
            code = caseOf(QChar::surrogateToUcs4(c, in[i + 1]), upper);
        } else if (!QChar::isSurrogate(c)) {
            code = caseOf(c, upper);
            if (QChar::requiresSurrogates(code))
                code = c; // would take two
        }
        const bool same = pair ? code == QChar::surrogateToUcs4(c, in[i + 1]) : code == c;
        if (!same) {
            if (!w)
                w = reinterpret_cast<char16_t*>(out.data());
            if (pair) {
                w[i] = QChar::highSurrogate(code);
                w[i + 1] = QChar::lowSurrogate(code);
            } else {
                w[i] = char16_t(code);
            }
        }
        if (pair)
            ++i;
    }
    return out;
}

quint32 bytesChecksum(QByteArrayView bytes)
{
    quint32 h = 0;
    for (const char c : bytes)
        h = checksumStep(h, static_cast<unsigned char>(c));
    return h;
}

// One value's part of CHECKSUM or BINARY_CHECKSUM: an int is itself, a wider number its halves
// xor'ed, text and binary their bytes one by one.
quint32 valueChecksum(const QVariant& v, bool binary)
{
    if (v.isNull())
        return 0x7fffffff;
    switch (v.typeId()) {
    case QMetaType::LongLong: {
        const qint64 x = v.toLongLong();
        if (x == static_cast<qint32>(x))
            return static_cast<quint32>(x);
        return static_cast<quint32>(x) ^ static_cast<quint32>(static_cast<quint64>(x) >> 32);
    }
    case QMetaType::Double: {
        double d = v.toDouble();
        if (d == 0)
            d = 0; // -0 equals 0
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return static_cast<quint32>(bits) ^ static_cast<quint32>(bits >> 32);
    }
    case QMetaType::QByteArray: return bytesChecksum(v.toByteArray());
    default: return bytesChecksum(binary ? v.toString().toUtf8() : equalityKey(v.toString()));
    }
}

// A float with `dec` digits after the point, as STR writes it: from 17 significant digits on, zeros.
QString fixedText(double d, int dec)
{
    if (!std::isfinite(d))
        return QString::number(d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(d));
    QByteArray digits(buf, 1);
    digits.append(buf + 2, 16);
    int point = std::atoi(std::strchr(buf, 'e') + 1) + 1; // digits before the point
    if (point < 1) {
        digits.prepend(QByteArray(1 - point, '0'));
        point = 1;
    }
    const int keep = point + dec;
    if (digits.size() < keep) {
        digits.append(QByteArray(keep - digits.size(), '0'));
    } else if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.truncate(keep);
        for (int i = keep - 1; up && i >= 0; --i) {
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) {
                digits.prepend('1');
                ++point;
            }
        }
    }
    while (point > 1 && digits[0] == '0') {
        digits.remove(0, 1);
        --point;
    }
    QString s = QString::fromLatin1(digits);
    if (dec > 0)
        s.insert(point, u'.');
    return std::signbit(d) ? u'-' + s : s;
}

// t_cut(x, n): a text cut to its first n characters (UTF-16 units), as substr(x, 1, n) but
// over every byte of it: SQLite's own text functions stop at an embedded NUL.
void cutText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_bytes(argv[0]) <= limit) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const unsigned char* p = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    sqlite3_int64 units = 0;
    int i = 0;
    while (i < n) {
        const int width = p[i] >= 0xF0 ? 2 : 1;
        if (units + width > limit)
            break;
        units += width;
        ++i;
        while (i < n && (p[i] & 0xC0) == 0x80)
            ++i;
    }
    if (i == n)
        sqlite3_result_value(ctx, argv[0]);
    else
        sqlite3_result_text(ctx, reinterpret_cast<const char*>(p), i, SQLITE_TRANSIENT);
}

// The four-character sound code of a word: its first letter and the codes of the consonants after it.
QString soundex(const QString& text)
{
    static const char codes[] = "01230120022455012623010202"; // A..Z
    QString out;
    char last = 0;
    for (const QChar c : text) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') {
            if (out.isEmpty())
                continue;
            break;
        }
        const char code = codes[u - u'A'];
        if (out.isEmpty())
            out += QChar(u);
        else if (code != '0' && code != last)
            out += QLatin1Char(code);
        if (u != u'H' && u != u'W')
            last = code;
        if (out.size() == 4)
            break;
    }
    return out.isEmpty() ? QString() : out.leftJustified(4, u'0');
}

QString text(const sqlite::FunctionArgs& a, int i)
{
    const QVariant v = a.value(i);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return numberText(v);
    return v.toString();
}

bool isNumber(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
}

// t_like(text, pattern, escape): LIKE, NULL where the text or the pattern is. The pattern is read
// once for all the rows of a statement where it stays the same.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        const sqlite::FunctionArgs a(argc, argv);
        const QString esc = a.isNull(2) ? QString() : a.text(2);
        const QChar escape = esc.isEmpty() ? QChar() : esc[0];
        // SQLite keeps it only while the pattern stays the same; the escape is looked at each time.
        auto* kept = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 1));
        std::unique_ptr<LikePattern> made;
        if (!kept || kept->escape() != escape) {
            made = std::make_unique<LikePattern>(text(a, 1), escape);
            kept = made.get();
        }
        const bool match = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? kept->matchesUtf8(a.utf8(0))
                                                                      : kept->matches(text(a, 0));
        sqlite3_result_int(ctx, match ? 1 : 0);
        if (made)
            sqlite3_set_auxdata(ctx, 1, made.release(), [](void* p) { delete static_cast<LikePattern*>(p); });
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

QDateTime dateArg(const sqlite::FunctionArgs& a, int i)
{
    return parseStoredDateTime(a.text(i));
}

QString partName(const QString& p)
{
    const QString s = p.toLower();
    if (s == u"yy" || s == u"yyyy" || s == u"year") return QStringLiteral("year");
    if (s == u"qq" || s == u"q" || s == u"quarter") return QStringLiteral("quarter");
    if (s == u"mm" || s == u"m" || s == u"month") return QStringLiteral("month");
    if (s == u"dy" || s == u"y" || s == u"dayofyear") return QStringLiteral("dayofyear");
    if (s == u"dd" || s == u"d" || s == u"day") return QStringLiteral("day");
    if (s == u"wk" || s == u"ww" || s == u"week") return QStringLiteral("week");
    if (s == u"dw" || s == u"weekday") return QStringLiteral("weekday");
    if (s == u"hh" || s == u"hour") return QStringLiteral("hour");
    if (s == u"mi" || s == u"n" || s == u"minute") return QStringLiteral("minute");
    if (s == u"ss" || s == u"s" || s == u"second") return QStringLiteral("second");
    if (s == u"ms" || s == u"millisecond") return QStringLiteral("millisecond");
    return QString();
}

SqlError badPart(const QString& p)
{
    return SqlError(155, 15, 1, QStringLiteral("'%1' is not a recognized datepart option.").arg(p), true, 1);
}

qint64 datePart(const QString& part, const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (part == u"year") return d.year();
    if (part == u"quarter") return (d.month() - 1) / 3 + 1;
    if (part == u"month") return d.month();
    if (part == u"dayofyear") return d.dayOfYear();
    if (part == u"day") return d.day();
    if (part == u"week" || part == u"weekday") {
        // Counted from the session's first day of the week; week 1 is the one that holds January 1st.
        const int first = dateFirst();
        auto weekday = [first](const QDate& day) { return (day.dayOfWeek() - first + 7) % 7 + 1; };
        if (part == u"weekday")
            return weekday(d);
        return (d.dayOfYear() + weekday(QDate(d.year(), 1, 1)) - 2) / 7 + 1;
    }
    if (part == u"hour") return t.hour();
    if (part == u"minute") return t.minute();
    if (part == u"second") return t.second();
    return t.msec();
}

bool fitsInteger(qint64 n, const QString& type)
{
    return type == u"bigint"     ? true
           : type == u"smallint" ? n >= -32768 && n <= 32767
           : type == u"tinyint"  ? n >= 0 && n <= 255
                                 : n >= -2147483648LL && n <= 2147483647LL;
}

SqlError divideByZero(int line)
{
    return SqlError(8134, 16, line, QStringLiteral("Divide by zero error encountered."), false, 1);
}

// A decimal argument; text that is no number is the conversion error of the type.
std::optional<Decimal> decimalArg(const sqlite::FunctionArgs& a, int i, int line)
{
    switch (a.type(i)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return Decimal::fromInt(a.int64(i));
    case SQLITE_TEXT:
        // The stored text read where it lies; any other text the long way, as any other value.
        if (std::optional<Decimal> d = Decimal::parseAscii(a.utf8(i)))
            return d;
        break;
    default:
        break;
    }
    const QVariant v = a.value(i);
    std::optional<Decimal> d = decimalValue(v);
    if (!d)
        throw SqlError(8114, 16, line, QStringLiteral("Error converting data type varchar to numeric."), true, 5);
    return d;
}

DecimalOp decimalOp(QChar op)
{
    switch (op.unicode()) {
    case '+': return DecimalOp::Add;
    case '-': return DecimalOp::Subtract;
    case '*': return DecimalOp::Multiply;
    case '/': return DecimalOp::Divide;
    default: return DecimalOp::Modulo;
    }
}

// A decimal result checked against its type: "numeric" (precision and scale as given), "money" or "smallmoney".
const Decimal& checkedDecimal(const std::optional<Decimal>& d, const QString& type, int line)
{
    bool fits = d.has_value();
    if (fits && type == u"money")
        fits = d->units >= std::numeric_limits<qint64>::min() && d->units <= std::numeric_limits<qint64>::max();
    else if (fits && type == u"smallmoney")
        fits = d->units >= std::numeric_limits<qint32>::min() && d->units <= std::numeric_limits<qint32>::max();
    if (!fits)
        throw err::overflow(line, type);
    return *d;
}

QVariant decimalResultValue(const std::optional<Decimal>& d, const QString& type, int line)
{
    return QVariant(checkedDecimal(d, type, line).toString());
}

// One exact step of t_steps: "numeric" to its precision, money and smallmoney at 38 digits, their
// products and quotients cut to the scale. nullopt where a lost digit is NULL under the session's options.
std::optional<Decimal> decimalStep(QChar op, const Decimal& x, const Decimal& z, const QString& type, int precision,
                                   int scale, int line)
{
    const DecimalOp dop = decimalOp(op);
    if ((dop == DecimalOp::Divide || dop == DecimalOp::Modulo) && z.units == 0)
        throw divideByZero(line);
    const bool numeric = type == u"numeric";
    const DecimalType to{numeric ? precision : 38, scale};
    const bool cut = !numeric && (dop == DecimalOp::Multiply || dop == DecimalOp::Divide);
    const std::optional<Decimal> r = decimalArithmetic(dop, x, z, to, !cut);
    if (!cut && r && roundAbort() != RoundAbort::Off && decimalResultDropsDigits(dop, x, z, to.scale)
        && precisionLost(line))
        return std::nullopt;
    return checkedDecimal(r, type, line);
}

QVariant decimalStepValue(QChar op, const Decimal& x, const Decimal& z, const QString& type, int precision, int scale,
                          int line)
{
    const std::optional<Decimal> r = decimalStep(op, x, z, type, precision, scale, line);
    return r ? QVariant(r->toString()) : QVariant();
}

// A single decimal step "op type:precision:scale" read without splitting; false when it is not one.
bool parseDecimalStep(std::string_view s, QChar& op, const QString*& type, int& precision, int& scale)
{
    static const QString numeric = QStringLiteral("numeric"), money = QStringLiteral("money"),
                         smallmoney = QStringLiteral("smallmoney");
    if (s.size() < 3 || s[1] != ' ' || s.find(';') != std::string_view::npos)
        return false;
    op = QChar::fromLatin1(s[0]);
    s.remove_prefix(2);
    const std::size_t c1 = s.find(':');
    if (c1 == std::string_view::npos)
        return false;
    const std::string_view name = s.substr(0, c1);
    type = name == "numeric" ? &numeric : name == "money" ? &money : name == "smallmoney" ? &smallmoney : nullptr;
    if (!type)
        return false;
    s.remove_prefix(c1 + 1);
    const std::size_t c2 = s.find(':');
    if (c2 == std::string_view::npos)
        return false;
    auto number = [](std::string_view d, int& n) {
        if (d.empty() || d.size() > 2)
            return false;
        n = 0;
        for (const char ch : d) {
            if (ch < '0' || ch > '9')
                return false;
            n = n * 10 + (ch - '0');
        }
        return true;
    };
    return number(s.substr(0, c2), precision) && number(s.substr(c2 + 1), scale);
}

// The value of (line, 'op type:precision:scale', a, b) as the one decimal step of t_steps gives it;
// nullopt for NULL.
std::optional<Decimal> stepOfSum(const sqlite::FunctionArgs& a)
{
    const int line = static_cast<int>(a.int64(0));
    QChar op;
    const QString* type = nullptr;
    int precision = 0, scale = 0;
    if (!parseDecimalStep(a.utf8(1), op, type, precision, scale))
        throw std::runtime_error("not a decimal step");
    if (a.type(2) == SQLITE_NULL || a.type(3) == SQLITE_NULL)
        return std::nullopt;
    const std::optional<Decimal> x = decimalArg(a, 2, line), z = decimalArg(a, 3, line);
    return decimalStep(op, *x, *z, *type, precision, scale, line);
}

// A whole-number or float step of t_steps, read from the step text where it lies.
struct NumberStep {
    char op;
    std::string_view type;
    qint64 low, high; // the range of a whole-number result
    bool real;        // float or real
    bool single;      // real
    // A decimal step: its type ("numeric", "money" or "smallmoney"), precision and scale.
    const QString* decimal;
    int precision, scale;
};

// An operand of a number step: NULL, a whole number or a float.
struct StepValue {
    enum Kind { Null, Whole, Float } kind = Null;
    qint64 n = 0;
    double d = 0;
    double toDouble() const { return kind == Whole ? static_cast<double>(n) : d; }
};

// The next step of "op type;op type;..." from s (taken off it); false where there is none left or the
// step is empty or of a form not read here.
bool nextNumberStep(std::string_view& s, bool& more, NumberStep& st)
{
    if (!more)
        return false;
    const std::size_t end = s.find(';');
    const std::string_view step = s.substr(0, end);
    more = end != std::string_view::npos;
    s.remove_prefix(more ? end + 1 : s.size());
    if (step.empty())
        return false;
    st.op = step[0];
    st.type = step.size() > 2 ? step.substr(2) : std::string_view();
    st.decimal = nullptr;
    if (st.type.find(':') != std::string_view::npos) {
        QChar op;
        return parseDecimalStep(step, op, st.decimal, st.precision, st.scale);
    }
    st.real = st.type == "float" || st.type == "real";
    st.single = st.type == "real";
    if (st.type == "bigint") {
        st.low = std::numeric_limits<qint64>::min();
        st.high = std::numeric_limits<qint64>::max();
    } else if (st.type == "smallint") {
        st.low = -32768;
        st.high = 32767;
    } else if (st.type == "tinyint") {
        st.low = 0;
        st.high = 255;
    } else {
        st.low = -2147483648LL;
        st.high = 2147483647LL;
    }
    return true;
}

bool readStepValue(const sqlite::FunctionArgs& a, int i, StepValue& v)
{
    switch (a.type(i)) {
    case SQLITE_NULL: v.kind = StepValue::Null; return true;
    case SQLITE_INTEGER: v.kind = StepValue::Whole; v.n = a.int64(i); return true;
    case SQLITE_FLOAT: v.kind = StepValue::Float; v.d = a.real(i); return true;
    default: return false;
    }
}

// A run of whole-number and float steps over numbers, with no text built and no value boxed per step;
// nullopt where a step is decimal or an operand is text, left to the general way.
// One whole-number step; true when it overflows 64 bits (x % -1 is 0).
bool wholeStep(char op, qint64 x, qint64 z, qint64& r)
{
    switch (op) {
    case '+': return __builtin_add_overflow(x, z, &r);
    case '-': return __builtin_sub_overflow(x, z, &r);
    case '*': return __builtin_mul_overflow(x, z, &r);
    case '/':
        if (z == -1 && x == std::numeric_limits<qint64>::min())
            return true;
        r = x / z;
        return false;
    default: r = z == -1 ? 0 : x % z; return false;
    }
}

std::optional<QVariant> numberSteps(const sqlite::FunctionArgs& a, std::string_view text, int line)
{
    bool more = true;
    auto overflow = [line](const NumberStep& st) {
        return err::overflow(line, QString::fromUtf8(st.type.data(), static_cast<qsizetype>(st.type.size())));
    };
    auto whole = [](const StepValue& v, qint64& n) {
        if (v.kind == StepValue::Whole) {
            n = v.n;
            return true;
        }
        const double d = v.d;
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
            return false;
        n = static_cast<qint64>(d);
        return true;
    };
    // A step that is not one of these, or an operand that is text, leaves the whole run to the general
    // way: the steps before it have no effect but an error, which that way raises as well.
    StepValue acc;
    if (!readStepValue(a, 2, acc))
        return std::nullopt;
    for (int i = 3; i < a.count() && more; ++i) {
        NumberStep st;
        if (!nextNumberStep(text, more, st))
            return std::nullopt;
        if (st.decimal) {
            // Exact from here on: taken only as the run's last step, its result being the run's; its
            // operand may be a decimal's text.
            if (more && i + 1 < a.count())
                return std::nullopt;
            if (acc.kind == StepValue::Null || a.type(i) == SQLITE_NULL)
                return QVariant();
            const std::optional<Decimal> x =
                decimalValue(acc.kind == StepValue::Whole ? QVariant(acc.n) : QVariant(acc.d));
            if (!x)
                throw SqlError(8114, 16, line, QStringLiteral("Error converting data type varchar to numeric."), true,
                               5);
            const std::optional<Decimal> z = decimalArg(a, i, line);
            return decimalStepValue(QChar::fromLatin1(st.op), *x, *z, *st.decimal, st.precision, st.scale, line);
        }
        StepValue y;
        if (!readStepValue(a, i, y))
            return std::nullopt;
        if (acc.kind == StepValue::Null || y.kind == StepValue::Null) {
            acc.kind = StepValue::Null;
            continue;
        }
        if ((st.op == '/' || st.op == '%') && y.toDouble() == 0)
            throw divideByZero(line);
        qint64 x = 0, z = 0, r = 0;
        if (!st.real && whole(acc, x) && whole(y, z)) {
            const bool over = wholeStep(st.op, x, z, r);
            if (over || r < st.low || r > st.high)
                throw overflow(st);
            acc.kind = StepValue::Whole;
            acc.n = r;
            continue;
        }
        double dx = acc.toDouble(), dy = y.toDouble();
        if (st.single) {
            dx = static_cast<float>(dx);
            dy = static_cast<float>(dy);
        }
        double d = st.op == '+' ? dx + dy : st.op == '-' ? dx - dy : st.op == '*' ? dx * dy : st.op == '/' ? dx / dy
                                                                                                  : std::fmod(dx, dy);
        if (!std::isfinite(d) || (st.single && std::fabs(d) > std::numeric_limits<float>::max()))
            throw overflow(st);
        if (st.single)
            d = static_cast<float>(d);
        if (!st.real) {
            const double t = std::trunc(d);
            if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
                throw overflow(st);
            const qint64 n = static_cast<qint64>(t);
            if (n < st.low || n > st.high)
                throw overflow(st);
            acc.kind = StepValue::Whole;
            acc.n = n;
            continue;
        }
        acc.kind = StepValue::Float;
        acc.d = d;
    }
    switch (acc.kind) {
    case StepValue::Whole: return QVariant(acc.n);
    case StepValue::Float: return QVariant(acc.d);
    default: return QVariant();
    }
}

// The range of an integer type named in ASCII; false for any other type.
bool integerTypeRange(std::string_view type, qint64& low, qint64& high)
{
    if (type == "int") {
        low = -2147483648LL;
        high = 2147483647LL;
    } else if (type == "bigint") {
        low = std::numeric_limits<qint64>::min();
        high = std::numeric_limits<qint64>::max();
    } else if (type == "smallint") {
        low = -32768;
        high = 32767;
    } else if (type == "tinyint") {
        low = 0;
        high = 255;
    } else {
        return false;
    }
    return true;
}

// The next step "op type" of a t_steps text (taken off it) when it is a whole-number one; false for any
// other (float, real, decimal) or a text of another form.
bool nextWholeStep(std::string_view& s, bool& more, char& op, qint64& low, qint64& high)
{
    if (s.size() < 3 || s[1] != ' ')
        return false;
    op = s[0];
    if (op != '+' && op != '-' && op != '*' && op != '/' && op != '%')
        return false;
    std::size_t end = 2;
    while (end < s.size() && s[end] != ';')
        ++end;
    if (!integerTypeRange(s.substr(2, end - 2), low, high))
        return false;
    more = end < s.size();
    s.remove_prefix(more ? end + 1 : end);
    return true;
}

// The next whole-number step of a t_steps text taken over operand v into acc (a NULL operand makes the
// result NULL); false where the general way must answer (another step, a non-integer operand, overflow,
// a zero divisor).
inline bool applyWholeStep(std::string_view& steps, bool& more, sqlite3_value* v, bool& null, qint64& acc)
{
    char op = 0;
    qint64 low = 0, high = 0;
    if (!nextWholeStep(steps, more, op, low, high))
        return false;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        null = true;
        return true;
    }
    if (type != SQLITE_INTEGER)
        return false;
    if (null)
        return true;
    const qint64 z = sqlite3_value_int64(v);
    qint64 r = 0;
    if (((op == '/' || op == '%') && z == 0) || wholeStep(op, acc, z, r) || r < low || r > high)
        return false;
    acc = r;
    return true;
}

// t_steps over whole numbers and NULLs whose steps are all whole-number ones, its result set in place
// without a value boxed. Anything else, and every error (overflow, division by zero), is left to the
// general way, which gives the same values and raises the errors.
bool wholeStepsShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 3 || sqlite3_value_type(argv[1]) != SQLITE_TEXT)
        return false;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    std::string_view steps(t, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    const int first = sqlite3_value_type(argv[2]);
    if (first != SQLITE_NULL && first != SQLITE_INTEGER)
        return false;
    bool null = first == SQLITE_NULL;
    qint64 acc = null ? 0 : sqlite3_value_int64(argv[2]);
    // As the general way: one step an operand, as far as both last.
    bool more = true;
    for (int i = 3; i < argc && more; ++i)
        if (!applyWholeStep(steps, more, argv[i], null, acc))
            return false;
    if (null)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, acc);
    return true;
}

// A decimal operand of t_steps or t_conv read where it lies: a whole number, or ASCII text of a number.
// false for anything else (NULL included), left to the general way.
bool decimalOperand(sqlite3_value* v, Decimal& d)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        d = Decimal::fromInt(sqlite3_value_int64(v));
        return true;
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const std::optional<Decimal> p =
            Decimal::parseAscii(std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v))));
        if (!p)
            return false;
        d = *p;
        return true;
    }
    default:
        return false;
    }
}

// The text of a decimal result, handed over with its terminator so that SQLite marks it terminated: the
// next function reading it as text then needs no copy of it.
void setDecimalResult(sqlite3_context* ctx, const Decimal& d)
{
    char buf[48];
    const std::string_view text = d.toChars(buf);
    char out[49];
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    sqlite3_result_text(ctx, out, -1, SQLITE_TRANSIENT);
}

// Whether a value fits money (64-bit units) or smallmoney (32-bit units).
bool fitsMoney(const Decimal& d, bool small)
{
    return small ? d.units >= std::numeric_limits<qint32>::min() && d.units <= std::numeric_limits<qint32>::max()
                 : d.units >= std::numeric_limits<qint64>::min() && d.units <= std::numeric_limits<qint64>::max();
}

// t_steps whose last step is a decimal one and whose steps before it are whole-number ones over whole
// numbers (with none before it, the first operand may be a decimal's text): the general way's value, its
// text set in place. Division by zero, overflow, NUMERIC_ROUNDABORT on and every other form are left to
// the general way, which raises the errors.
bool decimalStepsShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 4 || sqlite3_value_type(argv[1]) != SQLITE_TEXT)
        return false;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    std::string_view steps(t, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    bool null = false;
    Decimal x;
    if (argc == 4) {
        null = sqlite3_value_type(argv[2]) == SQLITE_NULL;
        if (!null && !decimalOperand(argv[2], x))
            return false;
    } else {
        const int first = sqlite3_value_type(argv[2]);
        if (first != SQLITE_NULL && first != SQLITE_INTEGER)
            return false;
        null = first == SQLITE_NULL;
        qint64 acc = null ? 0 : sqlite3_value_int64(argv[2]);
        for (int i = 3; i < argc - 1; ++i) {
            bool more = false;
            if (!applyWholeStep(steps, more, argv[i], null, acc) || !more)
                return false;
        }
        x = Decimal::fromInt(acc);
    }
    QChar op;
    const QString* type = nullptr;
    int precision = 0, scale = 0;
    if (!parseDecimalStep(steps, op, type, precision, scale))
        return false;
    if (null || sqlite3_value_type(argv[argc - 1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return true;
    }
    Decimal z;
    if (!decimalOperand(argv[argc - 1], z))
        return false;
    // As decimalStep, a lost digit's check left to the general way.
    const DecimalOp dop = decimalOp(op);
    if ((dop == DecimalOp::Divide || dop == DecimalOp::Modulo) && z.units == 0)
        return false;
    const bool numeric = type->size() == 7; // "numeric", not "money" or "smallmoney"
    const bool cut = !numeric && (dop == DecimalOp::Multiply || dop == DecimalOp::Divide);
    if (!cut && roundAbort() != RoundAbort::Off)
        return false;
    const std::optional<Decimal> r = decimalArithmetic(dop, x, z, DecimalType{numeric ? precision : 38, scale}, !cut);
    if (!r || (!numeric && !fitsMoney(*r, type->size() == 10)))
        return false;
    setDecimalResult(ctx, *r);
    return true;
}

// t_steps: whole-number runs, then runs ending in a decimal step, each by its own shortcut.
bool stepsShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    return wholeStepsShortcut(ctx, argc, argv) || decimalStepsShortcut(ctx, argc, argv);
}

// The milliseconds of one unit of a DATEADD part that moves a date by a fixed time; 0 for the others
// (year, quarter, month) and for a word that names none.
qint64 fixedPartUnit(std::string_view p)
{
    char w[12] = {};
    if (p.empty() || p.size() >= sizeof w)
        return 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        w[i] = p[i] >= 'A' && p[i] <= 'Z' ? char(p[i] - 'A' + 'a') : p[i];
    const std::string_view s(w, p.size());
    if (s == "day" || s == "dd" || s == "d" || s == "dayofyear" || s == "dy" || s == "y" || s == "weekday" || s == "dw")
        return 86400000;
    if (s == "week" || s == "wk" || s == "ww")
        return 7 * qint64(86400000);
    if (s == "hour" || s == "hh")
        return 3600000;
    if (s == "minute" || s == "mi" || s == "n")
        return 60000;
    if (s == "second" || s == "ss" || s == "s")
        return 1000;
    if (s == "millisecond" || s == "ms")
        return 1;
    return 0;
}

// t_dateadd(part, number, date, small, line) of an int of days, weeks, hours, minutes, seconds or
// milliseconds to a datetime in its stored form: the sum by integer arithmetic. A smalldatetime, the
// other parts, a number of another type, and a sum outside the type's dates (517) are left to the
// general way.
bool dateAddShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 5 || sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_INTEGER
        || sqlite3_value_type(argv[2]) != SQLITE_TEXT || sqlite3_value_type(argv[3]) != SQLITE_INTEGER
        || sqlite3_value_int64(argv[3]) != 0)
        return false;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const qint64 unit = fixedPartUnit(std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (unit == 0 || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    const auto* d = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    char out[23];
    if (!shiftedStoredDateTime(std::string_view(d, static_cast<std::size_t>(sqlite3_value_bytes(argv[2]))), n * unit, out))
        return false;
    sqlite3_result_text(ctx, out, sizeof out, SQLITE_TRANSIENT);
    return true;
}

// t_conv(value, kind, type, ...) of a whole number or NULL to an integer type it fits: the value itself.
// Anything else, and a value past the type's range, is left to the general way.
bool integerConversionShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 9 || sqlite3_value_int64(argv[1]) == static_cast<int>(ValueKind::Variant))
        return false;
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return true;
    }
    if (type != SQLITE_INTEGER || sqlite3_value_type(argv[2]) != SQLITE_TEXT)
        return false;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const std::string_view name(t, static_cast<std::size_t>(sqlite3_value_bytes(argv[2])));
    qint64 low = 0, high = 0;
    if (!integerTypeRange(name, low, high))
        return false;
    const qint64 v = sqlite3_value_int64(argv[0]);
    if (v < low || v > high)
        return false;
    sqlite3_result_int64(ctx, v);
    return true;
}

// t_conv of a whole number, or of a decimal's text, to decimal, numeric, money or smallmoney: the general
// way's value, its text set in place. A value that does not fit, a lost digit under NUMERIC_ROUNDABORT, and
// every other source or type are left to the general way.
bool decimalConversionShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 9 || sqlite3_value_type(argv[2]) != SQLITE_TEXT)
        return false;
    const auto from = static_cast<ValueKind>(sqlite3_value_int64(argv[1]));
    const int valueType = sqlite3_value_type(argv[0]);
    if (from == ValueKind::Variant || (valueType == SQLITE_TEXT && from != ValueKind::Decimal))
        return false;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const std::string_view name(t, static_cast<std::size_t>(sqlite3_value_bytes(argv[2])));
    const bool money = name == "money", small = name == "smallmoney";
    if (!money && !small && name != "decimal" && name != "numeric")
        return false;
    const qint64 precision = sqlite3_value_int64(argv[4]), scale = sqlite3_value_int64(argv[5]);
    if (scale < 0 || scale > 38 || (!money && !small && (precision < 1 || precision > 38)))
        return false;
    Decimal d;
    if (!decimalOperand(argv[0], d))
        return false;
    const int to = static_cast<int>(scale);
    if (d.scale > to && !money && !small && roundAbort() != RoundAbort::Off)
        return false;
    const std::optional<Decimal> r = d.rescaled(to);
    if (!r || !(money || small ? fitsMoney(*r, small) : r->fits(static_cast<int>(precision))))
        return false;
    setDecimalResult(ctx, *r);
    return true;
}

// t_conv: to an integer type or to an exact decimal type, each by its own shortcut.
bool conversionShortcut(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    return integerConversionShortcut(ctx, argc, argv) || decimalConversionShortcut(ctx, argc, argv);
}

struct DecimalSum {
    Decimal total;
    qint64 count = 0;
};

// Whole-number arithmetic of the math functions, in the argument's own type.
qint64 checkedInteger(Int128 v, const QString& type, int line)
{
    if (v < std::numeric_limits<qint64>::min() || v > std::numeric_limits<qint64>::max()
        || !fitsIntegerType(static_cast<qint64>(v), type))
        throw err::overflow(line, type);
    return static_cast<qint64>(v);
}


QVariant dateDifference(const sqlite::FunctionArgs& a)
{
    const QString part = partName(a.text(0));
    const QDateTime x = dateArg(a, 1), y = dateArg(a, 2);
    const qint64 days = x.date().daysTo(y.date());
    if (part == u"year") return QVariant(qint64(y.date().year() - x.date().year()));
    if (part == u"quarter")
        return QVariant(qint64((y.date().year() - x.date().year()) * 4 + (y.date().month() - 1) / 3
                               - (x.date().month() - 1) / 3));
    if (part == u"month")
        return QVariant(qint64((y.date().year() - x.date().year()) * 12 + y.date().month() - x.date().month()));
    if (part == u"day" || part == u"dayofyear" || part == u"weekday") return QVariant(days);
    if (part == u"week") {
        auto sunday = [](const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        return QVariant(qint64(sunday(x.date()).daysTo(sunday(y.date())) / 7));
    }
    if (part == u"hour") return QVariant(days * 24 + y.time().hour() - x.time().hour());
    if (part == u"minute")
        return QVariant((days * 24 + y.time().hour() - x.time().hour()) * 60 + y.time().minute() - x.time().minute());
    if (part == u"second") return QVariant(x.secsTo(y) + (x.time().msec() > 0 && y.time().msec() == 0 ? 0 : 0));
    if (part == u"millisecond") return QVariant(x.msecsTo(y));
    throw badPart(a.text(0));
}

// TYPEPROPERTY and COLUMNPROPERTY of a type: Precision (digits, or characters of a character type),
// Scale (of the numeric types), AllowsNull and UsesAnsiTrim (character and binary types).
QVariant typeProperty(const SqlType& t, const QString& property, bool ofType)
{
    const QString p = property.toLower();
    const ValueKind k = t.kind();
    const TypeInfo* info = findType(t.name);
    const bool numeric = t.isNumeric() || k == ValueKind::Bit;
    if (p == u"precision") {
        if (t.name == u"text" || t.name == u"image")
            return qint64(2147483647);
        if (t.name == u"ntext")
            return qint64(1073741823);
        if (k == ValueKind::String || k == ValueKind::Binary) {
            const int bytes = !ofType && t.length > 0 ? t.length * (t.isUnicode() ? 2 : 1) : info ? info->length : 0;
            return qint64(t.isUnicode() ? bytes / 2 : bytes);
        }
        if (k == ValueKind::Decimal && (t.name == u"decimal" || t.name == u"numeric") && !ofType)
            return qint64(t.precision > 0 ? t.precision : 18);
        return info ? QVariant(qint64(info->xprec)) : QVariant();
    }
    if (p == u"scale") {
        if (!numeric)
            return QVariant();
        if ((t.name == u"decimal" || t.name == u"numeric") && !ofType)
            return qint64(std::max(t.scale, 0));
        return info ? QVariant(qint64(info->xscale)) : QVariant();
    }
    if (p == u"allowsnull" && ofType)
        return qint64(1);
    if (p == u"usesansitrim")
        return k == ValueKind::String || k == ValueKind::Binary ? QVariant(qint64(1)) : QVariant();
    return QVariant();
}

} // namespace

// DATABASEPROPERTY and DATABASEPROPERTYEX: a new database's settings, which no statement here changes.
QVariant databaseProperty(int dbid, const QString& property, bool ex)
{
    const QString p = property.toLower();
    const bool system = dbid <= 4; // master, tempdb, model, msdb
    if (p == u"version")
        return qint64(539);
    if (p == u"isautocreatestatistics" || p == u"isautoupdatestatistics" || (ex && p == u"istornpagedetectionenabled"))
        return qint64(1);
    if (p == u"istrunclog")
        return qint64(dbid == 1 || dbid == 2 ? 1 : 0);
    static const char* const off[] = {
        "isansinulldefault", "isansinullsenabled", "isansipaddingenabled", "isansiwarningsenabled",
        "isarithmeticabortenabled", "isautoclose", "isautoshrink", "isbulkcopy", "isclosecursorsoncommitenabled",
        "isdboonly", "isdetached", "isemergencymode", "isfulltextenabled", "isinload", "isinrecovery", "isinstandby",
        "islocalcursorsdefault", "isnotrecovered", "isnullconcat", "isoffline", "isquotedidentifiersenabled",
        "isreadonly", "isrecursivetriggersenabled", "isshutdown", "issingleuser", "issuspect"};
    for (const char* name : off)
        if (p == QLatin1String(name))
            return qint64(0);
    if (!ex)
        return QVariant();
    if (p == u"ispublished" || p == u"issubscribed" || p == u"ismergepublished" || p == u"issyncwithbackup"
        || p == u"isnumericroundabortenabled")
        return qint64(0);
    if (p == u"collation")
        return QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
    if (p == u"sqlsortorder")
        return qint64(52);
    // The collation's locale and its comparison: case, accent-, kana- and width-insensitive bits.
    if (p == u"lcid")
        return qint64(1033);
    if (p == u"comparisonstyle")
        return qint64(196609);
    if (p == u"recovery")
        return system && dbid != 4 ? QStringLiteral("SIMPLE") : QStringLiteral("FULL");
    if (p == u"status")
        return QStringLiteral("ONLINE");
    if (p == u"updateability")
        return QStringLiteral("READ_WRITE");
    if (p == u"useraccess")
        return QStringLiteral("MULTI_USER");
    return QVariant();
}

namespace {

// The type named by a call's arguments at `at` (name, length, precision, scale), kept from the calls
// before: a statement converts to the same few types row after row.
SqlType conversionType(const sqlite::FunctionArgs& a, int at)
{
    struct Kept {
        std::string name;
        int length = 0, precision = 0, scale = 0;
        SqlType type;
    };
    constexpr std::size_t kKept = 8;
    thread_local std::vector<Kept> kept;
    thread_local std::size_t next = 0;
    const std::string_view name = a.utf8(at);
    const int length = static_cast<int>(a.int64(at + 1)), precision = static_cast<int>(a.int64(at + 2)),
              scale = static_cast<int>(a.int64(at + 3));
    for (const Kept& k : kept)
        if (k.length == length && k.precision == precision && k.scale == scale && k.name == name)
            return k.type;
    Kept k{std::string(name), length, precision, scale, SqlType::of(a.text(at), length, precision, scale)};
    if (kept.size() < kKept) {
        kept.push_back(std::move(k));
        return kept.back().type;
    }
    Kept& slot = kept[next++ % kKept];
    slot = std::move(k);
    return slot.type;
}


// Whether a computed column's expression gives the same value for the same row: no clock, random
// value, new id, system variable or user-defined function.
bool deterministic(const QString& expression)
{
    ExprPtr e;
    try {
        e = Parser::parseExpression(expression);
    } catch (const SqlError&) {
        return false;
    }
    std::vector<const Expr*> open{e.get()};
    while (!open.empty()) {
        const Expr* x = open.back();
        open.pop_back();
        if (!x)
            continue;
        if (x->kind == Expr::Kind::SysVar)
            return false;
        if (x->kind == Expr::Kind::Func
            && (x->text == u"GETDATE" || x->text == u"GETUTCDATE" || x->text == u"CURRENT_TIMESTAMP" || x->text == u"RAND"
                || x->text == u"NEWID" || !findBuiltinFunction(x->text)))
            return false;
        for (const ExprPtr& arg : x->args)
            open.push_back(arg.get());
    }
    return true;
}

// The column ids of a table's index by its index id (sysindexes' indid), empty when there is none.
std::vector<int> indexKeys(Catalog& catalog, qint64 tableId, int indid)
{
    for (const Catalog::Index& ix : catalog.indexes(tableId))
        if (ix.indid == indid)
            return ix.colids;
    return {};
}

} // namespace

void EngineSession::registerFunctions()
{
    m_db.createCollation(QStringLiteral("TCI"), compareTextUtf8);
    m_db.createCollation(QStringLiteral("TDEC"), compareDecimalText);
    m_db.createCollation(QStringLiteral("TVAR"), compareVariantUtf8);
    if (const int rc = sqlite3_create_function_v2(m_db.handle(), "t_cut", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, cutText, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        m_db.raise(rc);
    if (const int rc = sqlite3_create_function_v2(m_db.handle(), "t_like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, likeFunction, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        m_db.raise(rc);

    // Errors raised inside a function are kept whole; SQLite only carries a text.
    auto kept = [this](auto body) {
        return [this, body](const sqlite::FunctionArgs& a) -> QVariant {
            try {
                return body(a);
            } catch (const SqlError& e) {
                if (arithmeticToNull(e))
                    return QVariant();
                m_pending = e;
                throw std::runtime_error(e.what());
            }
        };
    };
    auto fn = [this, kept](const char* name, int argc, auto body, bool deterministic = true) {
        m_db.createFunction(QString::fromLatin1(name), argc, kept(body), deterministic);
    };

    m_db.createFunction(QStringLiteral("t_conv"), 9, conversionShortcut,
                        kept([](const sqlite::FunctionArgs& a) {
                            return convertValue(a.value(0), static_cast<ValueKind>(a.int64(1)), conversionType(a, 2),
                                                a.int64(6) != 0, static_cast<int>(a.int64(7)),
                                                static_cast<int>(a.int64(8)));
                        }));
    // t_convs(value, kind, type, length, precision, scale, style, from type, checks, line): CONVERT with a
    // style worked out per row; NULL for a NULL style. Checks: 1 the style of a datetime, 2 money's digits.
    fn("t_convs", 10, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(6))
            return QVariant();
        const int style = static_cast<int>(a.int64(6));
        const int checks = static_cast<int>(a.int64(8));
        const int line = static_cast<int>(a.int64(9));
        const SqlType to = conversionType(a, 2);
        if ((checks & 1) && !validDateStyle(style))
            throw SqlError(281, 16, line,
                           QStringLiteral("%1 is not a valid style number when converting from %2 to a character "
                                          "string.")
                               .arg(style)
                               .arg(a.text(7)),
                           true, 1);
        if ((checks & 2) && !a.isNull(0)) {
            // As money converts: two digits (style 1 with thousands separators), four with style 2.
            const std::optional<Decimal> d = decimalValue(a.value(0));
            if (const std::optional<Decimal> r = d ? d->rescaled(style == 2 ? 4 : 2) : std::nullopt) {
                QString text = r->toString();
                if (style == 1)
                    dbclient::groupThousands(text);
                return convertValue(QVariant(text), ValueKind::String, to, false, 0, line);
            }
        }
        return convertValue(a.value(0), static_cast<ValueKind>(a.int64(1)), to, false, style, line);
    });
    // t_tovar(value, type, length, precision, scale): the value as a sql_variant of that base type.
    fn("t_tovar", 5, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        return variantValue(a.value(0), SqlType::of(a.text(1), static_cast<int>(a.int64(2)),
                                                    static_cast<int>(a.int64(3)), static_cast<int>(a.int64(4))));
    });
    fn("t_varprop", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        return a.isNull(0) || a.isNull(1) ? QVariant() : variantProperty(a.value(0), a.text(1));
    });
    fn("t_scaled", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QVariant v = a.value(0);
        const std::optional<Decimal> d = decimalValue(v);
        const std::optional<Decimal> r = d ? d->rescaled(static_cast<int>(a.int64(1))) : std::nullopt;
        if (!r)
            return v;
        QString text = r->toString();
        if (a.int64(2) != 0)
            dbclient::groupThousands(text);
        return QVariant(text);
    });
    // Decimal values: as text for comparison under TDEC, and arithmetic with the result's
    // precision and scale: t_dop(op, a, b, precision, scale, type, line), type "numeric", "money" or "smallmoney".
    // t_intbytes(n, type's bytes, bytes wanted): high byte first, zeros before the type's bytes.
    fn("t_intbytes", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        return QVariant(integerBytes(a.int64(0), static_cast<int>(a.int64(1)), static_cast<int>(a.int64(2))));
    });
    fn("t_dtext", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const QVariant v = a.value(0);
        const std::optional<Decimal> d = decimalValue(v);
        return d ? QVariant(d->toString()) : v;
    });
    // t_dneg(x, type, line): -x in its type ("numeric", "money" or "smallmoney"), whose range it may leave.
    fn("t_dneg", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        const int line = static_cast<int>(a.int64(2));
        const std::optional<Decimal> x = decimalArg(a, 0, line);
        if (!x)
            return QVariant();
        return decimalResultValue(Decimal{-x->units, x->scale}, a.text(1), line);
    });
    // t_dmath(function, x, type, precision, digits, truncate, line): ABS, FLOOR, CEILING, SIGN and ROUND in
    // the argument's type ("int", "bigint", ... "numeric" of the precision, "money", "float"); digits and
    // truncate for ROUND.
    fn("t_dmath", 7, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(1) || a.isNull(4))
            return QVariant();
        const QString f = a.text(0);
        const QString type = a.text(2);
        const int line = static_cast<int>(a.int64(6));
        if (type == u"float" || type == u"real") {
            const double d = a.real(1);
            double r = d;
            if (f == u"abs") r = std::fabs(d);
            else if (f == u"floor") r = std::floor(d);
            else if (f == u"ceiling") r = std::ceil(d);
            else if (f == u"sign") r = d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
            else {
                const double factor = std::pow(10.0, static_cast<double>(a.int64(4)));
                r = a.int64(5) != 0 ? std::trunc(d * factor) / factor : std::round(d * factor) / factor;
                if (!std::isfinite(r))
                    r = d;
            }
            return QVariant(type == u"real" ? static_cast<double>(static_cast<float>(r)) : r);
        }
        const std::optional<Decimal> x = decimalArg(a, 1, line);
        const bool integer = type != u"numeric" && type != u"money" && type != u"smallmoney";
        Decimal r = *x;
        const Int128 one = [&] {
            Int128 p = 1;
            for (int i = 0; i < x->scale; ++i)
                p *= 10;
            return p;
        }();
        if (f == u"abs") {
            r.units = x->units < 0 ? -x->units : x->units;
        } else if (f == u"sign") {
            r.units = x->units > 0 ? one : x->units < 0 ? -one : 0;
        } else if (f == u"floor" || f == u"ceiling") {
            const std::optional<Decimal> whole = x->rescaled(0, false);
            r = *whole;
            const bool inexact = whole->units * one != x->units;
            if (inexact && f == u"floor" && x->units < 0)
                --r.units;
            if (inexact && f == u"ceiling" && x->units > 0)
                ++r.units;
            if (!integer && type != u"numeric")
                r = *r.rescaled(x->scale); // money keeps its four digits
        } else {
            // ROUND(x, n[, truncate]) keeps the type and its scale; rounding past its digits overflows.
            const bool truncate = a.int64(5) != 0;
            const int at = static_cast<int>(std::clamp<qint64>(a.int64(4), -38, x->scale));
            const std::optional<Decimal> cut = at >= 0 ? x->rescaled(at, !truncate) : std::nullopt;
            if (at >= 0) {
                const std::optional<Decimal> back = cut ? cut->rescaled(x->scale) : std::nullopt;
                if (!back)
                    throw err::overflow(line, type == u"money" || type == u"smallmoney" ? type : QStringLiteral("numeric"));
                r = *back;
            } else {
                Int128 unit = 1;
                for (int i = 0; i < -at; ++i)
                    unit *= 10;
                const Decimal whole = *x->rescaled(0, false);
                Int128 q = whole.units / unit;
                const Int128 rest = whole.units % unit;
                const Int128 left = rest < 0 ? -rest : rest;
                if (!truncate && left >= unit - left) // half or more, without doubling past 128 bits
                    q += whole.units < 0 ? -1 : 1;
                const std::optional<Decimal> rounded = Decimal{q * unit, 0}.rescaled(x->scale);
                if (!rounded || !rounded->fits(38))
                    throw err::overflow(line, type == u"money" || type == u"smallmoney" ? type : QStringLiteral("numeric"));
                r = *rounded;
            }
        }
        if (integer)
            return QVariant(checkedInteger(r.units, type, line));
        if (type == u"numeric" && !r.fits(static_cast<int>(a.int64(3))))
            throw err::overflow(line, QStringLiteral("numeric"));
        return decimalResultValue(r, type, line);
    });
    // Sums in numeric(38) or, for money, in money: a step past the type's range is its overflow.
    // With four arguments, (line, 'op type:precision:scale', a, b): the sum of one decimal step of t_steps
    // per row, worked out in place; an error of the step is the step's, a NULL skipped.
    auto decimalAggregate = [this](const char* name, bool average, bool money) {
        for (const int argc : {1, 4}) {
            m_db.createAggregate(
                QString::fromLatin1(name), argc,
                [this, money](std::any& state, const sqlite::FunctionArgs& a) {
                    try {
                        std::optional<Decimal> x;
                        if (a.count() == 1) {
                            x = decimalArg(a, 0, 1);
                        } else {
                            try {
                                x = stepOfSum(a);
                            } catch (const SqlError& e) {
                                if (!arithmeticToNull(e))
                                    throw;
                            }
                        }
                        if (!x)
                            return;
                        if (!state.has_value())
                            state = DecimalSum{Decimal{0, x->scale}, 0};
                        auto& sum = std::any_cast<DecimalSum&>(state);
                        const DecimalType to{38, std::max(sum.total.scale, x->scale)};
                        const std::optional<Decimal> r = decimalArithmetic(DecimalOp::Add, sum.total, *x, to);
                        if (!r)
                            throw err::overflow(1, QStringLiteral("numeric"));
                        if (money) {
                            const std::optional<Decimal> m = r->scale == 4 ? r : r->rescaled(4);
                            if (!m || m->units < std::numeric_limits<qint64>::min()
                                || m->units > std::numeric_limits<qint64>::max())
                                throw err::overflow(1, QStringLiteral("money"));
                        }
                        sum.total = *r;
                        ++sum.count;
                    } catch (const SqlError& e) {
                        m_pending = e;
                        throw std::runtime_error(e.what());
                    }
                },
                [average, money](std::any& state) -> QVariant {
                    if (!state.has_value())
                        return QVariant();
                    const auto& sum = std::any_cast<DecimalSum&>(state);
                    if (!average)
                        return QVariant(sum.total.toString());
                    // At least six digits after the point; money's average has four, cut.
                    const DecimalType to{38, money ? 4 : std::max(6, sum.total.scale)};
                    const std::optional<Decimal> r =
                        decimalArithmetic(DecimalOp::Divide, sum.total, Decimal::fromInt(sum.count), to, !money);
                    return r ? QVariant(r->toString()) : QVariant();
                });
        }
    };
    // CHECKSUM_AGG: the values' bits exclusive-or'ed together, NULLs skipped.
    m_db.createAggregate(
        QStringLiteral("t_checksum_agg"), 1,
        [](std::any& state, const sqlite::FunctionArgs& a) {
            if (a.isNull(0))
                return;
            const qint32 x = static_cast<qint32>(a.int64(0));
            state = state.has_value() ? std::any_cast<qint32>(state) ^ x : x;
        },
        [](std::any& state) -> QVariant {
            return state.has_value() ? QVariant(qint64(std::any_cast<qint32>(state))) : QVariant();
        });
    decimalAggregate("t_dsum", false, false);
    decimalAggregate("t_davg", true, false);
    decimalAggregate("t_msum", false, true);
    decimalAggregate("t_mavg", true, true);
    fn("t_add", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QVariant x = a.value(0), y = a.value(1);
        if (x.isNull() || y.isNull())
            return QVariant();
        if (!isNumber(x) && !isNumber(y))
            return QVariant(x.toString() + y.toString());
        auto num = [&](const QVariant& v) {
            if (isNumber(v))
                return v;
            return convertValue(v, ValueKind::String, SqlType::of(QStringLiteral("float")), false, 0,
                                static_cast<int>(a.int64(2)));
        };
        const QVariant nx = num(x), ny = num(y);
        if (nx.typeId() == QMetaType::LongLong && ny.typeId() == QMetaType::LongLong)
            return QVariant(nx.toLongLong() + ny.toLongLong());
        return QVariant(nx.toDouble() + ny.toDouble());
    });
    auto divide = [](bool modulo) {
        return [modulo](const sqlite::FunctionArgs& a) -> QVariant {
            const QVariant x = a.value(0), y = a.value(1);
            if (x.isNull() || y.isNull())
                return QVariant();
            if (y.toDouble() == 0)
                throw SqlError(8134, 16, static_cast<int>(a.int64(2)),
                               QStringLiteral("Divide by zero error encountered."), false, 1);
            if (x.typeId() == QMetaType::LongLong && y.typeId() == QMetaType::LongLong) {
                const qint64 n = x.toLongLong(), d = y.toLongLong();
                // The smallest bigint divided by -1 has no bigint result (and traps the processor).
                if (d == -1) {
                    if (modulo)
                        return QVariant(qint64(0));
                    if (n == std::numeric_limits<qint64>::min())
                        throw err::overflow(static_cast<int>(a.int64(2)), QStringLiteral("bigint"));
                    return QVariant(-n);
                }
                return QVariant(modulo ? n % d : n / d);
            }
            return QVariant(modulo ? std::fmod(x.toDouble(), y.toDouble()) : x.toDouble() / y.toDouble());
        };
    };
    fn("t_chk", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QVariant v = a.value(0);
        if (v.isNull())
            return v;
        const QString type = a.text(1);
        const int line = static_cast<int>(a.int64(2));
        if (type == u"float" || type == u"real") {
            if (v.typeId() == QMetaType::Double && !std::isfinite(v.toDouble()))
                throw err::overflow(line, type);
            if (type == u"real" && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)) {
                const double d = v.toDouble();
                if (std::fabs(d) > std::numeric_limits<float>::max())
                    throw err::overflow(line, type);
                return QVariant(static_cast<double>(static_cast<float>(d)));
            }
            return v;
        }
        // Integer arithmetic beyond 64 bits turns into a float in SQLite: that is an overflow too.
        qint64 n = 0;
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
                throw err::overflow(line, type);
            n = static_cast<qint64>(d);
        } else if (v.typeId() == QMetaType::LongLong) {
            n = v.toLongLong();
        } else {
            return v;
        }
        if (!fitsInteger(n, type))
            throw err::overflow(line, type);
        return QVariant(n);
    });
    // A run of arithmetic steps, each checked against its own result type as the server does:
    // t_steps(line, 'op type;op type;...', a, b1, b2, ...). The type of a decimal step is
    // "numeric:precision:scale" (or money, smallmoney), computed exactly.
    m_db.createFunction(QStringLiteral("t_steps"), -1, stepsShortcut,
                        kept([](const sqlite::FunctionArgs& a) -> QVariant {
        const int line = static_cast<int>(a.int64(0));
        const std::string_view stepText = a.utf8(1);
        if (a.count() == 4 && stepText.find(':') != std::string_view::npos) {
            // One decimal step (a product or sum per row): the operands read where they lie.
            QChar op;
            const QString* type = nullptr;
            int precision = 0, scale = 0;
            if (parseDecimalStep(stepText, op, type, precision, scale)) {
                if (a.type(2) == SQLITE_NULL || a.type(3) == SQLITE_NULL)
                    return QVariant();
                const std::optional<Decimal> x = decimalArg(a, 2, line), z = decimalArg(a, 3, line);
                return decimalStepValue(op, *x, *z, *type, precision, scale, line);
            }
        }
        if (std::optional<QVariant> r = numberSteps(a, stepText, line))
            return *std::move(r);
        const QStringList steps = a.text(1).split(u';');
        QVariant acc = a.value(2);
        for (int i = 3; i < a.count() && i - 3 < steps.size(); ++i) {
            const QVariant y = a.value(i);
            if (acc.isNull() || y.isNull()) {
                acc = QVariant();
                continue;
            }
            const QString& step = steps[i - 3];
            const QChar op = step.at(0);
            const QString type = step.mid(2);
            if (type.contains(u':')) {
                const QStringList t = type.split(u':');
                const std::optional<Decimal> x = decimalValue(acc), z = decimalValue(y);
                if (!x || !z)
                    throw SqlError(8114, 16, line, QStringLiteral("Error converting data type varchar to numeric."),
                                   true, 5);
                acc = decimalStepValue(op, *x, *z, t[0], t[1].toInt(), t[2].toInt(), line);
                continue;
            }
            if ((op == u'/' || op == u'%') && y.toDouble() == 0)
                throw SqlError(8134, 16, line, QStringLiteral("Divide by zero error encountered."), false, 1);
            const bool real = type == u"float" || type == u"real";
            auto whole = [](const QVariant& v, qint64& n) {
                if (v.typeId() == QMetaType::LongLong) {
                    n = v.toLongLong();
                    return true;
                }
                const double d = v.toDouble();
                if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
                    return false;
                n = static_cast<qint64>(d);
                return true;
            };
            qint64 x = 0, z = 0, r = 0;
            if (!real && whole(acc, x) && whole(y, z)) {
                const bool over = wholeStep(static_cast<char>(op.unicode()), x, z, r);
                if (over || !fitsInteger(r, type))
                    throw err::overflow(line, type);
                acc = QVariant(r);
                continue;
            }
            double dx = acc.toDouble(), dy = y.toDouble();
            // real is single precision: its operands are brought to it and so is each result (one rounding
            // of the double result is the single-precision operation's).
            const bool single = type == u"real";
            if (single) {
                dx = static_cast<float>(dx);
                dy = static_cast<float>(dy);
            }
            double d = op == u'+' ? dx + dy : op == u'-' ? dx - dy : op == u'*' ? dx * dy : op == u'/' ? dx / dy
                                                                                                    : std::fmod(dx, dy);
            if (!std::isfinite(d) || (single && std::fabs(d) > std::numeric_limits<float>::max()))
                throw err::overflow(line, type);
            if (single)
                d = static_cast<float>(d);
            if (!real) {
                // Whole-number types keep whole numbers, cut toward zero.
                const double t = std::trunc(d);
                if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
                    throw err::overflow(line, type);
                const qint64 n = static_cast<qint64>(t);
                if (!fitsInteger(n, type))
                    throw err::overflow(line, type);
                acc = QVariant(n);
                continue;
            }
            acc = QVariant(d);
        }
        return acc;
    }));
    fn("t_div", 3, divide(false));
    fn("t_mod", 3, divide(true));
    // The bounds of the texts LIKE's pattern lets through, for an index to seek: '' and a blob (after
    // all text) where its start is not fixed; NULL for a NULL pattern.
    auto likeBound = [](bool high) {
        return [high](const sqlite::FunctionArgs& a) -> QVariant {
            if (a.isNull(0))
                return QVariant();
            const QString esc = a.isNull(1) ? QString() : a.text(1);
            const std::optional<LikeRange> r = likeRange(text(a, 0), esc.isEmpty() ? QChar() : esc[0]);
            if (!high)
                return QVariant(r ? r->low : QStringLiteral(""));
            return r && r->high ? QVariant(*r->high) : QVariant(QByteArray(""));
        };
    };
    fn("t_like_low", 2, likeBound(false));
    fn("t_like_high", 2, likeBound(true));
    fn("t_escape", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QVariant v = a.value(0);
        if (!v.isNull() && text(a, 0).size() != 1)
            throw SqlError(506, 16, static_cast<int>(a.int64(1)),
                           QStringLiteral("The invalid escape character \"%1\" was specified in a LIKE predicate.")
                               .arg(text(a, 0)),
                           false, 1);
        return v;
    });
    fn("t_len", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const QString value = text(a, 0);
        QStringView s = value;
        while (!s.isEmpty() && s.back() == u' ')
            s.chop(1);
        return QVariant(qint64(s.size()));
    });
    fn("t_datalength", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QVariant v = a.value(0);
        if (v.isNull())
            return QVariant();
        if (v.typeId() == QMetaType::QByteArray)
            return QVariant(qint64(v.toByteArray().size()));
        if (v.typeId() == QMetaType::LongLong)
            return QVariant(qint64(4));
        if (v.typeId() == QMetaType::Double)
            return QVariant(qint64(8));
        return QVariant(qint64(v.toString().size() * a.int64(1)));
    });
    auto unary = [&](const char* name, QString (*f)(const QString&)) {
        fn(name, 1, [f](const sqlite::FunctionArgs& a) -> QVariant {
            return a.isNull(0) ? QVariant() : QVariant(f(text(a, 0)));
        });
    };
    unary("t_lower", [](const QString& s) { return caseMapped(s, false); });
    unary("t_upper", [](const QString& s) { return caseMapped(s, true); });
    unary("t_ltrim", [](const QString& s) {
        qsizetype i = 0;
        while (i < s.size() && s[i] == u' ')
            ++i;
        return s.mid(i);
    });
    unary("t_rtrim", [](const QString& s) {
        qsizetype n = s.size();
        while (n > 0 && s[n - 1] == u' ')
            --n;
        return s.left(n);
    });
    unary("t_reverse", [](const QString& s) {
        QString r(s);
        std::reverse(r.begin(), r.end());
        return r;
    });
    fn("t_substring", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            return QVariant();
        const QString s = text(a, 0);
        qint64 start = a.int64(1);
        qint64 len = a.int64(2);
        if (len < 0)
            throw SqlError(536, 16, 1, QStringLiteral("Invalid length parameter passed to the substring function."),
                           false, 1);
        // Positions before the first character still count against the length.
        qint64 end = 0;
        if (__builtin_add_overflow(start, len, &end))
            end = std::numeric_limits<qint64>::max(); // past any text
        start = std::max<qint64>(start, 1);
        if (end <= start)
            return QVariant(QString());
        return QVariant(s.mid(start - 1, end - start));
    });
    fn("t_left", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        if (a.int64(1) < 0)
            throw SqlError(536, 16, 1, QStringLiteral("Invalid length parameter passed to the left function."), false);
        return QVariant(text(a, 0).left(a.int64(1)));
    });
    fn("t_right", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        if (a.int64(1) < 0)
            throw SqlError(536, 16, 1, QStringLiteral("Invalid length parameter passed to the right function."), false);
        return QVariant(text(a, 0).right(a.int64(1)));
    });
    fn("t_charindex", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const qint64 start = a.isNull(2) ? 1 : std::max<qint64>(1, a.int64(2));
        const QString needle = text(a, 0);
        if (needle.isEmpty())
            return QVariant(qint64(0));
        return QVariant(qint64(text(a, 1).indexOf(needle, start - 1, Qt::CaseInsensitive) + 1));
    });
    fn("t_patindex", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const QString p = text(a, 0);
        const QString s = text(a, 1);
        QString inner = p;
        if (inner.startsWith(u'%'))
            inner.remove(0, 1);
        for (qsizetype i = 0; i <= s.size(); ++i)
            if (likeMatch(QStringView(s).mid(i), inner, QChar()))
                return QVariant(qint64(i + 1));
        return QVariant(qint64(0));
    });
    fn("t_replace", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            return QVariant();
        const QString find = text(a, 1);
        if (find.isEmpty())
            return QVariant(text(a, 0));
        return QVariant(QString(text(a, 0)).replace(find, text(a, 2), Qt::CaseInsensitive));
    });
    fn("t_replicate", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.int64(1) < 0)
            return QVariant();
        // The result is a varchar: at most 8000 characters.
        const QString unit = text(a, 0);
        const qint64 times = std::min<qint64>(a.int64(1), unit.isEmpty() ? 0 : 8000 / unit.size() + 1);
        return QVariant(unit.repeated(times).left(8000));
    });
    fn("t_space", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.int64(0) < 0)
            return QVariant();
        return QVariant(QString(std::min<qint64>(a.int64(0), 8000), u' '));
    });
    fn("t_stuff", 4, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            return QVariant();
        QString s = text(a, 0);
        const qint64 start = a.int64(1), len = a.int64(2);
        if (start < 1 || start > s.size() || len < 0)
            return QVariant();
        s.replace(start - 1, len, a.isNull(3) ? QString() : text(a, 3));
        return QVariant(s);
    });
    fn("t_unicode", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QString s = text(a, 0);
        return a.isNull(0) || s.isEmpty() ? QVariant() : QVariant(qint64(s[0].unicode()));
    });
    // t_textbytes(text, unicode): the bytes of a varchar (code page 1252) or of an nvarchar (two a character,
    // low byte first).
    fn("t_textbytes", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const QString s = text(a, 0);
        QByteArray bytes;
        if (a.int64(1) != 0) {
            bytes.resize(s.size() * 2);
            for (qsizetype i = 0; i < s.size(); ++i) {
                bytes[2 * i] = char(s[i].unicode() & 0xFF);
                bytes[2 * i + 1] = char(s[i].unicode() >> 8);
            }
        } else {
            bytes.resize(s.size());
            for (qsizetype i = 0; i < s.size(); ++i)
                bytes[i] = char(codePage1252Byte(s[i].unicode()));
        }
        return QVariant(bytes);
    });
    // ASCII: the first character's byte in code page 1252, as a varchar holds it.
    fn("t_ascii", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QString s = text(a, 0);
        return a.isNull(0) || s.isEmpty() ? QVariant() : QVariant(qint64(codePage1252Byte(s[0].unicode())));
    });
    // t_char(code, highest): CHAR takes the bytes 0 to 255 of code page 1252, NCHAR 0 to 65535; any other
    // code is NULL.
    fn("t_char", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.int64(0) < 0 || a.int64(0) > a.int64(1))
            return QVariant();
        const int code = static_cast<int>(a.int64(0));
        return QVariant(QString(QChar(a.int64(1) == 255 ? codePage1252Char(code) : static_cast<char16_t>(code))));
    });
    fn("t_str", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        if (a.int64(1) < 1 || a.int64(1) > 8000)
            return QVariant();
        const int len = static_cast<int>(a.int64(1));
        int dec = static_cast<int>(std::clamp<qint64>(a.int64(2), 0, 16));
        const double d = a.real(0);
        QString s = fixedText(d, dec);
        // Digits after the point give way first; a whole part too wide is all *.
        if (s.size() > len) {
            const QString whole = fixedText(d, 0);
            if (whole.size() > len)
                return QVariant(QString(len, u'*'));
            dec = std::max(0, len - static_cast<int>(whole.size()) - 1);
            s = fixedText(d, dec);
            if (s.size() > len)
                s = whole;
        }
        return QVariant(s.rightJustified(len, u' '));
    });
    // Float functions of one or two values; a result outside the real numbers is the server's domain error.
    auto domain = [](double r) -> QVariant {
        if (std::isnan(r) || std::isinf(r))
            throw SqlError(3623, 16, 1, QStringLiteral("A domain error occurred."), false, 1);
        return r;
    };
    fn("t_fmath", 2, [domain](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(1))
            return QVariant();
        const QString f = a.text(0);
        const double x = a.real(1);
        if (f == u"ACOS" || f == u"ASIN")
            return domain(x < -1 || x > 1 ? std::nan("") : f == u"ACOS" ? std::acos(x) : std::asin(x));
        if (f == u"LOG" || f == u"LOG10")
            return domain(x <= 0 ? std::nan("") : f == u"LOG" ? std::log(x) : std::log10(x));
        if (f == u"COT")
            return domain(1.0 / std::tan(x));
        if (f == u"ATAN")
            return domain(std::atan(x));
        if (f == u"COS")
            return domain(std::cos(x));
        if (f == u"SIN")
            return domain(std::sin(x));
        if (f == u"TAN")
            return domain(std::tan(x));
        return domain(std::exp(x)); // EXP
    });
    // The angle of the point (0, 0) is none: a domain error, where the C library says 0.
    fn("t_atn2", 2, [domain](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const double y = a.real(0), x = a.real(1);
        return domain(y == 0 && x == 0 ? std::nan("") : std::atan2(y, x));
    });
    fn(
        "t_rand", 1,
        [this](const sqlite::FunctionArgs& a) -> QVariant {
            if (!a.isNull(0))
                m_random.seed(static_cast<quint32>(a.int64(0)));
            return m_random.generateDouble();
        },
        false);
    fn("t_quotename", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const QString s = a.text(0);
        const QString q = a.text(1);
        if (s.size() > 128 || q.size() != 1)
            return QVariant();
        QChar open = q[0], close = q[0];
        if (open == u'[' || open == u']') {
            open = u'[';
            close = u']';
        } else if (open != u'"' && open != u'\'') {
            return QVariant();
        }
        return QString(open) + QString(s).replace(close, QString(2, close)) + close;
    });
    fn("t_soundex", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        return a.isNull(0) ? QVariant() : QVariant(soundex(a.text(0)));
    });
    fn("t_difference", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        // A text without letters has an empty code, which matches nothing.
        const QString x = soundex(a.text(0)), y = soundex(a.text(1));
        qint64 same = 0;
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
            same += x[i] == y[i];
        return same;
    });
    fn("t_parsename", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const MultiName n = Parser::parseObjectName(a.text(0));
        const qint64 part = a.int64(1);
        if (n.empty() || part < 1 || part > 4 || part > n.parts.size())
            return QVariant();
        const QString p = n.part(static_cast<int>(part - 1));
        return p.isEmpty() ? QVariant() : QVariant(p);
    });
    // A hash of the values, equal for equal values: CHECKSUM's text as the collation compares (case and
    // trailing blanks ignored), BINARY_CHECKSUM's as stored. The same in every process, machine and build,
    // so that a value kept in a table or an index still matches later.
    auto checksum = [](bool binary) {
        return [binary](const sqlite::FunctionArgs& a) -> QVariant {
            quint32 h = 0;
            for (int i = 0; i < a.count(); ++i)
                h = checksumStep(h, valueChecksum(a.value(i), binary));
            return static_cast<qint64>(static_cast<qint32>(h));
        };
    };
    fn("t_checksum", -1, checksum(false));
    fn("t_binary_checksum", -1, checksum(true));
    fn("t_sqrt", 1, [domain](const sqlite::FunctionArgs& a) -> QVariant {
        return a.isNull(0) ? QVariant() : domain(std::sqrt(a.real(0)));
    });
    // t_power(x, y, type, scale, line): the result has the type of x.
    fn("t_power", 5, [domain](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const QString type = a.text(2);
        const int line = static_cast<int>(a.int64(4));
        const bool integer = type != u"numeric" && type != u"money" && type != u"smallmoney" && type != u"float"
                             && type != u"real";
        if (integer && a.value(0).typeId() == QMetaType::LongLong && a.value(1).typeId() == QMetaType::LongLong
            && a.int64(1) >= 0) {
            // Exactly, step by step, within the type.
            const Int128 base = a.int64(0);
            const qint64 exponent = a.int64(1);
            Int128 r = 1;
            if (base == 0 || base == 1)
                r = exponent == 0 ? 1 : base;
            else if (base == -1)
                r = exponent % 2 == 0 ? 1 : -1;
            else
                for (qint64 i = 0; i < exponent; ++i)
                    checkedInteger(r *= base, type, line); // at most 63 steps before it overflows
            return QVariant(checkedInteger(r, type, line));
        }
        const double r = std::pow(a.real(0), a.real(1));
        if (std::isnan(r)) // a negative number to a fraction
            return domain(r);
        if (!std::isfinite(r) || (type == u"real" && std::fabs(r) > std::numeric_limits<float>::max()))
            throw err::overflow(line, type == u"real" ? type : QStringLiteral("float"));
        if (integer)
            return QVariant(checkedInteger(static_cast<Int128>(std::fabs(r) < 1e38 ? std::trunc(r) : 1e38), type, line));
        if (type == u"float" || type == u"real")
            return QVariant(r);
        return decimalResultValue(Decimal::fromDouble(r, static_cast<int>(a.int64(3))), type, line);
    });
    fn("t_getdate", 0, [](const sqlite::FunctionArgs&) { return QVariant(storeDateTime(platform::clock().now())); },
       false);
    fn("t_getutcdate", 0,
       [](const sqlite::FunctionArgs&) { return QVariant(storeDateTime(platform::clock().now().toUTC())); }, false);
    // t_dateadd(part, number, date, small, line): small 1 when the date is a smalldatetime, which
    // the result is too.
    m_db.createFunction(QStringLiteral("t_dateadd"), 5, dateAddShortcut, kept([](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(1) || a.isNull(2))
            return QVariant();
        const QString part = partName(a.text(0));
        const bool small = a.int64(3) != 0;
        const int line = static_cast<int>(a.int64(4));
        // The number is an int; the result must stay within the dates of its type.
        const double number = std::trunc(a.real(1));
        if (!(number >= -2147483648.0 && number <= 2147483647.0))
            throw err::overflow(line, QStringLiteral("int"));
        const qint64 n = static_cast<qint64>(number);
        QDateTime d = dateArg(a, 2);
        // A count past 10,000 years leaves datetime's range whatever the date; held there, Qt's year and
        // month arithmetic cannot overflow.
        auto within = [](qint64 v, qint64 bound) { return static_cast<int>(std::clamp(v, -bound, bound)); };
        if (part == u"year") d = d.addYears(within(n, 10000));
        else if (part == u"quarter") d = d.addMonths(within(3 * n, 120000));
        else if (part == u"month") d = d.addMonths(within(n, 120000));
        else if (part == u"day" || part == u"dayofyear" || part == u"weekday") d = d.addDays(n);
        else if (part == u"week") d = d.addDays(7 * n);
        else if (part == u"hour") d = d.addSecs(3600 * n);
        else if (part == u"minute") d = d.addSecs(60 * n);
        else if (part == u"second") d = d.addSecs(n);
        else if (part == u"millisecond") d = d.addMSecs(n);
        else throw badPart(a.text(0));
        if (small && d.isValid()) {
            // To the nearest minute, as a smalldatetime holds it.
            d = d.addMSecs(30000);
            d.setTime(QTime(d.time().hour(), d.time().minute()));
        } else if (d.isValid() && d.date().year() == 9999) {
            d = roundedToTicks(d); // as stored: .999 of the last day is the day after it
        }
        const QDate first = small ? QDate(1900, 1, 1) : QDate(1753, 1, 1);
        const QDate last = small ? QDate(2079, 6, 6) : QDate(9999, 12, 31);
        if (!d.isValid() || d.date() < first || d.date() > last)
            throw SqlError(517, 16, line,
                           QStringLiteral("Adding a value to a '%1' column caused overflow.")
                               .arg(small ? QStringLiteral("smalldatetime") : QStringLiteral("datetime")),
                           false, 1);
        return QVariant(storeDateTime(d));
    }));
    fn("t_datediff", 3, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(1) || a.isNull(2))
            return QVariant();
        // The difference is an int, as the server's.
        const QVariant r = dateDifference(a);
        if (r.toLongLong() < std::numeric_limits<qint32>::min() || r.toLongLong() > std::numeric_limits<qint32>::max())
            throw SqlError(535, 16, 1, QStringLiteral("Difference of two datetime columns caused overflow at runtime."),
                           false, 0);
        return r;
    });
    fn("t_datepart", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(1))
            return QVariant();
        const QString part = partName(a.text(0));
        if (part.isEmpty())
            throw badPart(a.text(0));
        return QVariant(datePart(part, dateArg(a, 1)));
    });
    fn("t_datename", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(1))
            return QVariant();
        const QString part = partName(a.text(0));
        const QDateTime d = dateArg(a, 1);
        if (part == u"month")
            return QVariant(QLocale::c().monthName(d.date().month()));
        if (part == u"weekday")
            return QVariant(QLocale::c().dayName(d.date().dayOfWeek()));
        if (part.isEmpty())
            throw badPart(a.text(0));
        return QVariant(QString::number(datePart(part, d)));
    });
    // An empty text converts to 1 January 1900 but is no date.
    fn("t_isdate", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QString s = a.isNull(0) ? QString() : text(a, 0);
        return QVariant(qint64(!s.trimmed().isEmpty() && parseDateTimeText(s).isValid() ? 1 : 0));
    });
    fn("t_isnumeric", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QVariant v = a.value(0);
        if (isNumber(v))
            return QVariant(qint64(1));
        // What converts to some number type: signs, a currency sign, thousands separators, an exponent.
        static const QRegularExpression number(
            QStringLiteral(R"(^[+-]?\$?[+-]?(\d[\d,]*)?\.?\d*([eEdD][+-]?\d+)?$|^[+-]?\$?[+-]?[.,]?$)"));
        const QString s = v.toString().trimmed();
        return QVariant(qint64(!s.isEmpty() && number.match(s).hasMatch() ? 1 : 0));
    });
    fn("t_newid", 0,
       [](const sqlite::FunctionArgs&) { return QVariant(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()); },
       false);

    // ---- catalogue functions ----
    // The user table or view a name stands for in the current database, as OBJECT_ID finds it.
    auto tableOf = [this](const QString& name) -> std::optional<ObjectRow> {
        const MultiName n = Parser::parseObjectName(name);
        if (n.empty() || n.parts.size() > 2)
            return std::nullopt;
        return catalog().findObject(n.part(1), n.last(), uidIn(catalog()));
    };
    fn("t_col_name", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        for (const ColumnRow& c : catalog().columns(a.int64(0)))
            if (c.colid == a.int64(1))
                return c.name;
        return QVariant();
    });
    fn("t_col_length", 2, [this, tableOf](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const auto o = tableOf(a.text(0));
        if (!o)
            return QVariant();
        for (const ColumnRow& c : catalog().columns(o->id))
            if (compareText(c.name, a.text(1)) == 0)
                return qint64(columnStorage(c.type).length);
        return QVariant();
    });
    // IDENT_SEED, IDENT_INCR and IDENT_CURRENT of a table ("seed", "incr", "current"); NULL without identity.
    fn("t_ident", 2, [this, tableOf](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const auto o = tableOf(a.text(0));
        const auto id = o ? catalog().identity(o->id) : std::nullopt;
        if (!id)
            return QVariant();
        const QString what = a.text(1);
        if (what == u"seed")
            return id->seed;
        if (what == u"incr")
            return id->increment;
        return id->current ? QVariant(*id->current) : QVariant(id->seed);
    });
    fn("t_object_id", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const MultiName n = Parser::parseObjectName(a.text(0));
        if (const auto temp = tempObjectId(n))
            return *temp;
        if (n.empty() || n.parts.size() > 3 || n.last().startsWith(u'#'))
            return QVariant();
        Catalog* cat = &catalog();
        if (!n.part(2).isEmpty()) {
            const auto c = findCatalog(n.part(2));
            if (!c)
                return QVariant();
            cat = *c;
        }
        const SystemTable* sys = findSystemTable(n.last());
        if (sys && (!sys->masterOnly || cat->dbid() == 1) && (n.part(1).isEmpty() || n.part(1).compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0))
            return QVariant(qint64(sys->id));
        const auto o = cat->findObject(n.part(1), n.last(), uidIn(*cat));
        return o ? QVariant(o->id) : QVariant();
    });
    fn("t_object_name", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const auto o = catalog().objectById(a.int64(0));
        return o ? QVariant(o->name) : QVariant();
    });
    fn("t_user_name", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant(userName(catalog()));
        const auto u = catalog().userByUid(static_cast<int>(a.int64(0)));
        return u ? QVariant(u->name) : QVariant();
    });
    fn("t_user_id", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant(qint64(uidIn(catalog())));
        const auto u = catalog().userByName(a.text(0));
        return u ? QVariant(qint64(u->uid)) : QVariant();
    });
    // IS_MEMBER(role): whether the user is in the role; NULL for a name that is no role here.
    fn("t_is_member", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        Catalog& c = catalog();
        const auto role = c.userByName(a.text(0));
        if (!role || !role->isRole)
            return QVariant();
        const bool member = (role->uid == kUidDbOwnerRole && uidIn(c) == kUidDbo) || principals(c).count(role->uid) > 0;
        return QVariant(qint64(member ? 1 : 0));
    });
    // IS_SRVROLEMEMBER(role [, login]): NULL for a name that is no fixed server role, or no login.
    fn("t_is_srvrolemember", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        static const QStringList roles = {QStringLiteral("sysadmin"),     QStringLiteral("securityadmin"),
                                          QStringLiteral("serveradmin"),  QStringLiteral("setupadmin"),
                                          QStringLiteral("processadmin"), QStringLiteral("diskadmin"),
                                          QStringLiteral("dbcreator"),    QStringLiteral("bulkadmin")};
        if (a.isNull(0) || !roles.contains(a.text(0).trimmed().toLower()))
            return QVariant();
        if (a.isNull(1))
            return QVariant(qint64(inServerRole(a.text(0).trimmed()) ? 1 : 0));
        // The column is one of the names above, never the caller's text.
        const QString role = roles.at(roles.indexOf(a.text(0).trimmed().toLower()));
        sqlite::Statement st(m_db, QStringLiteral("SELECT sysadmin, %1 FROM main.syslogins WHERE name = ?").arg(role));
        st.bind(1, a.text(1));
        if (!st.step())
            return QVariant();
        return QVariant(qint64(st.int32(0) == 1 || st.int32(1) == 1 ? 1 : 0));
    });
    fn("t_suser_sname", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant(m_login.name);
        return m_db.scalar(QStringLiteral("SELECT name FROM main.syslogins WHERE sid = ?"), a.value(0));
    });
    fn("t_suser_sid", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant(m_login.sid);
        return m_db.scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = ?"), a.text(0));
    });
    fn("t_db_name", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant(catalog().name());
        const QVariant name = m_db.scalar(QStringLiteral("SELECT name FROM main.sysdatabases WHERE dbid = ?"), a.int64(0));
        if (name.isNull() && !systemDatabaseName(static_cast<int>(a.int64(0))).isEmpty())
            return systemDatabaseName(static_cast<int>(a.int64(0))); // tempdb (each session's own), model, msdb
        return name;
    });
    fn("t_db_id", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant(qint64(catalog().dbid()));
        const QVariant id = m_db.scalar(QStringLiteral("SELECT dbid FROM main.sysdatabases WHERE name = ?"), a.text(0));
        if (id.isNull())
            if (const std::optional<int> sys = systemDatabaseId(a.text(0)))
                return qint64(*sys);
        return id;
    });
    // SERVERPROPERTY answers a sql_variant of each property's own base type; NULL for a name it does not know.
    fn("t_serverproperty", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QString p = a.text(0).toLower();
        const SqlType name = SqlType::of(QStringLiteral("nvarchar"), 128);
        const SqlType number = SqlType::of(QStringLiteral("int"));
        auto text = [&](const QString& v) { return variantValue(v, name); };
        auto integer = [&](qint64 v) { return variantValue(v, number); };
        if (p == u"productversion") return variantValue(QStringLiteral("8.00.2039"), SqlType::of(QStringLiteral("varchar"), 128));
        if (p == u"productlevel") return text(QStringLiteral("SP4"));
        if (p == u"edition") return text(QStringLiteral("Desktop Engine"));
        if (p == u"engineedition") return integer(1);
        if (p == u"machinename" || p == u"servername") return text(QSysInfo::machineHostName());
        if (p == u"collation") return text(QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
        if (p == u"isintegratedsecurityonly" || p == u"isclustered" || p == u"isfulltextinstalled"
            || p == u"issingleuser" || p == u"issyncwithbackup")
            return integer(0);
        // The engine is licensed by no seat or processor count.
        if (p == u"licensetype") return text(QStringLiteral("DISABLED"));
        if (p == u"processid") return integer(QCoreApplication::applicationPid());
        return QVariant();
    });
    // t_permissions(whether an object is named, object id, column).
    fn("t_permissions", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.int64(0) == 0)
            return permissionBits(QVariant(), QVariant());
        return a.isNull(1) ? QVariant() : permissionBits(a.value(1), a.value(2));
    });
    // What the INFORMATION_SCHEMA views show (InformationSchema.cpp).
    fn("t_visible", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        return qint64(!a.isNull(1) && metadataVisible(a.text(0), a.int64(1), a.value(2)) ? 1 : 0);
    });
    fn("t_grant_seen", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        return qint64(grantSeen(a.text(0), static_cast<int>(a.int64(1)), static_cast<int>(a.int64(2))) ? 1 : 0);
    });
    // HAS_DBACCESS(name): 1 when the user may use the database, 0 when not, NULL for no database.
    fn("t_has_dbaccess", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return QVariant();
        const QString name = a.text(0).trimmed();
        const QVariant real = m_db.scalar(QStringLiteral("SELECT name FROM main.sysdatabases WHERE name = ?"), name);
        if (real.isNull())
            return systemDatabaseId(name) ? QVariant(qint64(1)) : QVariant(); // tempdb, model, msdb take guests
        return qint64(databaseAccess(real.toString()) ? 1 : 0);
    }, false);
    fn("t_db_access", 1, [this](const sqlite::FunctionArgs& a) -> QVariant {
        return qint64(databaseAccess(a.text(0)) ? 1 : 0);
    });
    fn("t_view_uses", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        return viewUses(a.text(0), a.int64(1), a.int64(2) != 0);
    });
    fn("t_function_columns", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        return functionColumns(a.text(0), a.int64(1));
    });
    fn("t_check_option", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        return qint64(viewCheckOption(a.text(0), a.int64(1)) ? 1 : 0);
    });
    fn("t_check_uses", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        return qint64(!a.isNull(0) && checkUses(a.text(0), a.text(1)) ? 1 : 0);
    });
    // A column grant's bitmap: bit colid for each column it names.
    fn("t_has_column", 2, [](const sqlite::FunctionArgs& a) -> QVariant {
        const QByteArray bits = a.value(0).toByteArray();
        const qint64 colid = a.int64(1);
        const qint64 byte = colid / 8;
        return qint64(byte < bits.size() && (static_cast<unsigned char>(bits[byte]) & (1u << (colid % 8))) != 0 ? 1 : 0);
    });
    fn("t_typeproperty", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        if (const TypeInfo* t = findType(a.text(0)); t && t->xusertype <= 256)
            return compareText(a.text(1), QStringLiteral("AllowsNull")) == 0 && QByteArrayView(t->name) == "sysname"
                       ? QVariant(qint64(0))
                       : typeProperty(SqlType::of(QString::fromLatin1(t->name)), a.text(1), true);
        // A user-defined type: its base type at its own length, precision and scale, its own nullability.
        sqlite::Statement st(m_db, QStringLiteral("SELECT b.name, u.prec, u.scale, u.allownulls FROM %1 u JOIN %1 b ON "
                                                  "b.xtype = u.xtype AND b.xusertype < 256 WHERE u.xusertype > 256 AND "
                                                  "u.name = ?")
                                       .arg(catalog().table(QStringLiteral("systypes"))));
        st.bind(1, a.text(0));
        if (!st.step())
            return QVariant();
        if (compareText(a.text(1), QStringLiteral("AllowsNull")) == 0)
            return qint64(st.int32(3) != 0 ? 1 : 0);
        SqlType type = SqlType::of(st.text(0));
        if (type.kind() == ValueKind::Decimal) {
            type.precision = st.int32(1);
            type.scale = st.int32(2);
        } else {
            type.length = st.int32(1);
        }
        return typeProperty(type, a.text(1), false);
    });
    fn("t_columnproperty", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            return QVariant();
        for (const ColumnRow& c : catalog().columns(a.int64(0))) {
            if (compareText(c.name, a.text(1)) != 0)
                continue;
            const QString p = a.text(2).toLower();
            if (p == u"allowsnull") return qint64(c.nullable ? 1 : 0);
            if (p == u"isidentity") return qint64(c.identity ? 1 : 0);
            if (p == u"iscomputed")
                return qint64(c.computed.isEmpty() ? 0 : 1);
            if (p == u"isrowguidcol" || p == u"isfulltextindexed" || p == u"isidnotforrepl")
                return qint64(0);
            // A table's column is no parameter; a computed one is exact unless it gives float or real.
            if (p == u"isoutparam" || p == u"iscursortype")
                return qint64(0);
            const bool floating = c.type.name == u"float" || c.type.name == u"real";
            if (p == u"isdeterministic" || p == u"isprecise")
                return c.computed.isEmpty() ? QVariant()
                                            : QVariant(qint64(p == u"isprecise" ? !floating : deterministic(c.computed)));
            if (p == u"isindexable") {
                if (!c.computed.isEmpty())
                    return qint64(deterministic(c.computed) && !floating ? 1 : 0);
                return qint64(c.type.name == u"text" || c.type.name == u"ntext" || c.type.name == u"image" ? 0 : 1);
            }
            return typeProperty(c.type, a.text(2), false);
        }
        // A parameter of a procedure or function.
        sqlite::Statement st(m_db, QStringLiteral("SELECT c.xtype, c.length, c.xprec, c.xscale, c.isoutparam, "
                                                  "c.xusertype, b.name FROM %1 c LEFT JOIN %2 b ON b.xusertype = c.xtype "
                                                  "WHERE c.id = ? AND c.name = ? AND c.colid > 0")
                                       .arg(catalog().table(QStringLiteral("syscolumns")),
                                            catalog().table(QStringLiteral("systypes"))));
        st.bind(1, a.int64(0));
        st.bind(2, a.text(1));
        if (!st.step())
            return QVariant();
        const QString p = a.text(2).toLower();
        if (p == u"isoutparam")
            return qint64(st.int32(4) != 0 ? 1 : 0);
        if (p == u"allowsnull")
            return qint64(1);
        if (p == u"iscursortype" || p == u"isidentity" || p == u"iscomputed" || p == u"isrowguidcol"
            || p == u"isfulltextindexed" || p == u"isidnotforrepl")
            return qint64(0);
        if ((p == u"precision" || p == u"scale") && !st.isNull(6)) {
            // The parameter's base type, as a column of it would answer.
            const QString base = st.text(6);
            const bool wide = base == u"nchar" || base == u"nvarchar";
            return typeProperty(SqlType::of(base, wide ? st.int32(1) / 2 : st.int32(1), st.int32(2), st.int32(3)),
                                a.text(2), false);
        }
        return QVariant();
    });
    // INDEXPROPERTY(table id, index or statistics name, property); NULL for what is not there.
    fn("t_indexproperty", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            return QVariant();
        for (const Catalog::Index& ix : catalog().indexes(a.int64(0))) {
            if (compareText(ix.name, a.text(1)) != 0)
                continue;
            const QString p = a.text(2).toLower();
            auto bit = [&](int b) { return qint64((ix.status & b) ? 1 : 0); };
            if (p == u"isclustered") return bit(kIndexClustered);
            if (p == u"isunique") return bit(kIndexUnique);
            if (p == u"isstatistics") return bit(kIndexStatistics);
            if (p == u"isautostatistics") return bit(kIndexAutoStatistics);
            if (p == u"indexfillfactor") return qint64(ix.fillFactor);
            if (p == u"indexid") return qint64(ix.indid);
            // Options the server has that no index here takes: padding, lock granularity, full-text keys.
            if (p == u"ispadindex" || p == u"ispagelockdisallowed" || p == u"isrowlockdisallowed"
                || p == u"isfulltextkey" || p == u"ishypothetical")
                return qint64(0);
            // The levels of the index's tree are SQLite's own and not told; a statistics row has none.
            if (p == u"indexdepth")
                return (ix.status & kIndexStatistics) ? QVariant() : QVariant(qint64(1));
            return QVariant();
        }
        return QVariant();
    });
    // FILEPROPERTY(logical name, property): each database has one data file named after it and one
    // log file named <database>_log, as CREATE DATABASE without file names makes them.
    fn("t_fileproperty", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const QString name = a.text(0).trimmed(), p = a.text(1).toLower();
        const bool data = compareText(name, catalog().name()) == 0;
        if (!data && compareText(name, catalog().name() + QStringLiteral("_log")) != 0)
            return QVariant();
        if (p == u"isreadonly") return qint64(0);
        if (p == u"isprimaryfile") return qint64(data ? 1 : 0);
        if (p == u"islogfile") return qint64(data ? 0 : 1);
        if (p == u"spaceused") {
            if (!data)
                return qint64(0); // nothing is kept for the log beyond the open transaction
            const QString s = u'"' + QString(catalog().schema()).replace(u'"', QStringLiteral("\"\"")) + u'"';
            const qint64 pages = m_db.scalar(QStringLiteral("PRAGMA %1.page_count").arg(s)).toLongLong()
                                 - m_db.scalar(QStringLiteral("PRAGMA %1.freelist_count").arg(s)).toLongLong();
            const qint64 size = m_db.scalar(QStringLiteral("PRAGMA %1.page_size").arg(s)).toLongLong();
            return qint64((pages * size + 8191) / 8192); // in pages of 8 KB
        }
        return QVariant();
    });
    fn("t_databaseproperty", 3, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return QVariant();
        const QVariant dbid = m_db.scalar(QStringLiteral("SELECT dbid FROM main.sysdatabases WHERE name = ?"), a.text(0));
        if (dbid.isNull())
            return QVariant();
        return databaseProperty(dbid.toInt(), a.text(1), a.int64(2) != 0);
    });
    fn("t_index_col", 3, [this, tableOf](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            return QVariant();
        const auto o = tableOf(a.text(0));
        if (!o || o->xtype != u"U")
            return QVariant();
        const std::vector<int> keys = indexKeys(catalog(), o->id, static_cast<int>(a.int64(1)));
        const qint64 key = a.int64(2);
        if (key < 1 || key > static_cast<qint64>(keys.size()))
            return QVariant();
        for (const ColumnRow& c : catalog().columns(o->id))
            if (c.colid == keys[static_cast<std::size_t>(key - 1)])
                return c.name;
        return QVariant();
    });
    // t_table_rows(schema, table id): the rows of a user table, 0 for an id that has none.
    fn("t_table_rows", 2, [this](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0) || a.isNull(1))
            return qint64(0);
        const QString s = u'"' + a.text(0).replace(u'"', QStringLiteral("\"\"")) + u'"';
        const QString table = u'u' + QString::number(a.int64(1));
        if (m_db.scalar(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?").arg(s), table)
                .isNull())
            return qint64(0);
        return m_db.scalar(QStringLiteral("SELECT count(*) FROM %1.\"%2\"").arg(s, table));
    }, false);
    // t_ident(table id, type, line): the table's next identity value. Called for every row written, so
    // without the QVariant of the functions above; its errors are kept as theirs are. The type's name is
    // the same for every row of a statement: made a QString, and its range worked out, once.
    struct IdentityType {
        EngineSession* session;
        std::string utf8;
        QString name;
        std::pair<qint64, qint64> range;
        bool appended = false; // t_ident_appended: the value taken, NULL given (SQLite's own next rowid)
    };
    const auto ident = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        auto* type = static_cast<IdentityType*>(sqlite3_user_data(ctx));
        EngineSession& session = *type->session;
        try {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
            const std::string_view name = text ? std::string_view(text, std::size_t(sqlite3_value_bytes(argv[1])))
                                               : std::string_view();
            if (name != type->utf8 || type->name.isNull()) {
                type->utf8.assign(name);
                type->name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
                type->range = identityRange(type->name);
            }
            const qint64 value = session.nextIdentity(sqlite3_value_int64(argv[0]), type->name,
                                                      static_cast<int>(sqlite3_value_int64(argv[2])), type->range);
            if (type->appended)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_int64(ctx, value);
        } catch (const SqlError& e) {
            if (session.arithmeticToNull(e)) {
                sqlite3_result_null(ctx);
                return;
            }
            session.m_pending = e;
            sqlite3_result_error(ctx, e.what(), -1);
        } catch (const std::exception& e) {
            sqlite3_result_error(ctx, e.what(), -1);
        }
    };
    for (const bool appended : {false, true})
        if (const int rc = sqlite3_create_function_v2(m_db.handle(), appended ? "t_ident_appended" : "t_ident", 3,
                                                      SQLITE_UTF8, new IdentityType{this, {}, {}, {}, appended}, ident,
                                                      nullptr, nullptr,
                                                      [](void* p) { delete static_cast<IdentityType*>(p); });
            rc != SQLITE_OK)
            m_db.raise(rc);
    fn("t_rowver", 2, [this](const sqlite::FunctionArgs& a) {
        return QVariant(nextRowVersion(static_cast<int>(a.int64(0)), a.text(1)));
    }, false);
    // A row an INSERT leaves out for repeating the key of a unique index WITH IGNORE_DUP_KEY: counted, never updated.
    fn("t_dupkey", 0, [this](const sqlite::FunctionArgs&) {
        ++m_dupKeysIgnored;
        return QVariant(qint64(0));
    }, false);
    // A value given for an identity column under IDENTITY_INSERT ON, passed through.
    fn("t_ident_given", 2, [this](const sqlite::FunctionArgs& a) {
        if (!a.isNull(1))
            givenIdentity(a.int64(0), a.value(1).toLongLong());
        return a.value(1);
    }, false);
}

} // namespace dbserver
