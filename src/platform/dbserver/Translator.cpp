// Chains of + build their string in one allocation.
#define QT_USE_QSTRINGBUILDER

#include "platform/dbserver/Translator.h"

#include "platform/base/Clock.h"
#include "platform/dbserver/Builtins.h"
#include "platform/dbserver/Decimal.h"
#include "platform/dbserver/InformationSchema.h"
#include "platform/dbserver/Like.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/TreeWalk.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <functional>

namespace dbserver {

// Quotes a name as an SQL identifier in double quotes and doubles each double quote inside it, so
// a"b becomes "a""b" and Orders becomes "Orders". Every alias, column reference and split name
// this file writes goes through here, so a name taken from a script always stays one identifier in
// the SQL.
QString sqlId(const QString& name)
{
    // Most names hold no quote. The search then spares the copy and the replace pass that doubling
    // would cost.
    if (name.contains(u'"'))
        return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return u'"' + name + u'"';
}

namespace {

// A text as an SQL string literal.
QString sqlString(const QString& text)
{
    // Each single quote is doubled, so O'Brien becomes 'O''Brien'. This serves the texts of an IN
    // list, which are written into the SQL rather than bound.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// True only for text, ntext and image, with the names matched exactly as written in lowercase.
// Comparisons, ORDER BY, GROUP BY, DISTINCT, UNION and aggregates use it to refuse such values.
bool comparesNot(const SqlType& t)
{
    const QString& n = t.name;
    // The length test turns most type names away with one integer compare, before any text is
    // compared: only names of four or five characters can be one of the three.
    return (n.size() == 4 || n.size() == 5)
           && (n == QLatin1String("text") || n == QLatin1String("ntext") || n == QLatin1String("image"));
}

// The one error for a large type that meets a comparison or a sort. comparison, matchTypes,
// orderTerm and the GROUP BY of querySpec throw it with the line of the expression that failed.
SqlError notComparable(int line)
{
    return SqlError(306, 16, line,
                    QStringLiteral("The text, ntext, and image data types cannot be compared or sorted, except when "
                                   "using IS NULL or LIKE operator."),
                    true, 1);
}

namespace {

// sameName in place for this file's look-ups of columns and tables, the hot ones. Plain ASCII names of one
// length are alike where their letters are alike but for case; names mostly differ in their first
// letter. Others (trailing blanks, accents) are compared under the collation.
[[gnu::always_inline]] inline bool alike(const QString& a, const QString& b)
{
    // Names of the same length are walked character by character. Equal characters pass. Two ASCII
    // characters also pass when setting the 0x20 bit makes them equal and the result is a letter,
    // so 'A' (0x41) meets 'a' (0x61). The letter test stops '@' (0x40) from meeting '`' (0x60),
    // which differ only in that bit too.
    const qsizetype n = a.size();
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    if (n == b.size()) {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t p = x[i], q = y[i];
            // A character outside ASCII on either side hands the whole comparison to compareText,
            // because only the collation knows how accented letters compare.
            if ((p | q) >= 0x80)
                return compareText(a, b) == 0;
            if (p != q && !((p | 0x20) == (q | 0x20) && (p | 0x20) >= u'a' && (p | 0x20) <= u'z'))
                return false;
        }
        // Every character matched and none was outside ASCII, so the names are alike without
        // calling the collation.
        return true;
    }
    // Names of different lengths can still be alike under the collation, for example with a
    // trailing blank, so they normally go to compareText. When both first characters are ASCII and
    // still differ with case ignored, the names are taken as different at once and the collation
    // is never called.
    if (n != 0 && !b.isEmpty() && x[0] != y[0] && (x[0] | y[0]) < 0x80 && (x[0] | 0x20) != (y[0] | 0x20))
        return false;
    return compareText(a, b) == 0;
}

} // namespace

// The exported form of alike, for the other files that look names up by the same rule. This file
// calls alike directly so that its hot loops can inline it.
bool sameName(const QString& a, const QString& b)
{
    return alike(a, b);
}

namespace {

// The type of a condition, made in place (as SqlType::of makes it) for every comparison checked.
SqlType bitType()
{
    // A fresh bit type on each call. Every predicate this file writes (comparison, IN, BETWEEN,
    // LIKE, EXISTS, IS NULL, AND and OR) reports it as its result type.
    return SqlType{QStringLiteral("bit")};
}

bool isDecimal(const SqlType& t)
{
    // Decides by the type's kind, not its name. Callers that must tell money and smallmoney apart
    // test the name as well, as decimalName and the SUM and AVG branch do.
    return t.kind() == ValueKind::Decimal;
}

// A number's precision and scale where it meets a decimal (an int literal: its own digits).
DecimalType decimalOperand(const SqlType& t)
{
    // A decimal or numeric with no precision counts as 38 digits, and a negative scale counts as
    // 0.
    const QString& n = t.name;
    if (isWord(n, u"decimal") || isWord(n, u"numeric"))
        return {t.precision > 0 ? t.precision : 38, std::max(t.scale, 0)};
    if (isWord(n, u"money")) return {19, 4};
    if (isWord(n, u"smallmoney")) return {10, 4};
    if (isWord(n, u"bigint")) return {19, 0};
    // An int that carries a precision keeps that many digits, and a plain int counts ten. No
    // integer type has digits after the point.
    if (isWord(n, u"int")) return {t.precision > 0 ? t.precision : 10, 0};
    if (isWord(n, u"smallint")) return {5, 0};
    if (isWord(n, u"tinyint")) return {3, 0};
    if (isWord(n, u"bit")) return {1, 0};
    // Any other type, such as float, real or text, counts as decimal(38,0) where it meets a
    // decimal.
    return {38, 0};
}

// 1 for a smalldatetime, whose date arithmetic keeps to its own range.
int smallFlag(const SqlType& t)
{
    // This flag goes to t_dateadd, so day arithmetic on a smalldatetime is held to that type's
    // range instead of datetime's.
    return isWord(t.name, u"smalldatetime") ? 1 : 0;
}

// The name a decimal result is checked under: money and smallmoney keep theirs.
QString decimalName(const SqlType& t)
{
    // This is the name written into a decimal step and passed to t_dneg and t_dmath. Money and
    // smallmoney keep their own names, while decimal and numeric are both written as numeric.
    return isWord(t.name, u"money") || isWord(t.name, u"smallmoney") ? t.name : QStringLiteral("numeric");
}

SqlType decimalType(DecimalType d)
{
    // A decimal type of the given precision and scale with no length. It is named decimal, which
    // is the name arithmeticResult tests for.
    return SqlType::of(QStringLiteral("decimal"), -1, d.precision, d.scale);
}

// The type of two numbers brought together (CASE, +): the one of higher precedence; two decimals
// take room for the digits of both.
SqlType numericResult(const SqlType& a, const SqlType& b)
{
    // Ranks the numeric types by precedence, with float highest. Any other name ranks 0, so a bit
    // or a non-number loses to a real number type.
    auto rank = [](const SqlType& t) {
        const QString& n = t.name;
        if (isWord(n, u"float")) return 9;
        if (isWord(n, u"real")) return 8;
        if (isWord(n, u"decimal") || isWord(n, u"numeric")) return 7;
        if (isWord(n, u"money")) return 6;
        if (isWord(n, u"smallmoney")) return 5;
        if (isWord(n, u"bigint")) return 4;
        if (isWord(n, u"int")) return 3;
        if (isWord(n, u"smallint")) return 2;
        if (isWord(n, u"tinyint")) return 1;
        return 0;
    };
    // The higher-ranked operand's type wins, and a tie keeps the left one. So decimal(5,2) with
    // decimal(10,4) starts from decimal(5,2) before the digits below are worked out again.
    SqlType r = rank(a) >= rank(b) ? a : b;
    // Two bits, a type with no name, or a winner that is no number all give int, so the result is
    // always a numeric type.
    if (isWord(r.name, u"bit") || r.name.isEmpty() || !r.isNumeric())
        r = SqlType::of(QStringLiteral("int"));
    // An integer result drops any precision the operand carried, so only SqlType::of's plain type
    // goes on from here.
    if (r.kind() == ValueKind::Int)
        r = SqlType::of(r.name); // an int literal's digits stay with the literal
    // Example: decimal(5,2) with decimal(10,4) keeps scale 4 and max(3, 6) = 6 whole digits, which
    // gives decimal(10,4). Past 38 digits the scale gives way: decimal(38,10) with decimal(38,20)
    // needs 20 + 28 = 48 digits, so the result is decimal(38, 20 - 10) = decimal(38,10). The scale
    // never falls below 0.
    if (isWord(r.name, u"decimal") || isWord(r.name, u"numeric")) {
        const DecimalType x = decimalOperand(a), y = decimalOperand(b);
        const int scale = std::max(x.scale, y.scale);
        const int whole = std::max(x.precision - x.scale, y.precision - y.scale);
        r = decimalType({std::min(38, scale + whole), std::max(0, scale - std::max(0, scale + whole - 38))});
    }
    return r;
}

// The type of a op b of two numbers, decimals by the server's rules of precision and scale.
SqlType arithmeticResult(DecimalOp op, const SqlType& a, const SqlType& b)
{
    // numericResult names decimal and numeric results decimal, so only those are worked out again
    // by decimalResult for the operator. Money, integer and float results keep numericResult's
    // type.
    SqlType r = numericResult(a, b);
    if (isWord(r.name, u"decimal"))
        r = decimalType(decimalResult(op, decimalOperand(a), decimalOperand(b)));
    return r;
}

DecimalOp decimalOp(const QString& op)
{
    // Any operator not listed, % included, is taken as modulo. Every caller passes only the five
    // arithmetic operators.
    return isWord(op, u"+") ? DecimalOp::Add
           : isWord(op, u"-") ? DecimalOp::Subtract
           : isWord(op, u"*") ? DecimalOp::Multiply
           : isWord(op, u"/") ? DecimalOp::Divide
                        : DecimalOp::Modulo;
}

// An integer as the bytes of its type, high byte first (-1 as an int is 0xFFFFFFFF), cut or padded on the
// left to the binary type `to`; a text as its bytes (code page 1252, nvarchar two bytes a character, low
// byte first); others as they are.
TExpr integerBytes(const TExpr& value, const SqlType& to)
{
    // A string becomes its bytes through t_textbytes. The second argument says whether the text is
    // Unicode, and the result is typed varbinary(8000) whatever the text's length.
    if (value.type.kind() == ValueKind::String)
        return {QStringLiteral("t_textbytes(%1, %2)").arg(value.sql).arg(value.type.isUnicode() ? 1 : 0),
                SqlType::of(QStringLiteral("varbinary"), 8000)};
    // Types other than integers and bit pass through untouched, and the conversion that follows
    // deals with them.
    if (value.type.kind() != ValueKind::Int && !isWord(value.type.name, u"bit"))
        return value;
    // integerByteCounts gives the source integer's byte count and the width asked for. t_intbytes
    // writes the value into that many bytes, and the result is varbinary of that width.
    const auto [size, out] = integerByteCounts(value.type, to);
    return {QStringLiteral("t_intbytes(%1, %2, %3)").arg(value.sql).arg(size).arg(out),
            SqlType::of(QStringLiteral("varbinary"), out)};
}

// A decimal side of a comparison as text ordered under TDEC; a column's stored text as it is.
QString decimalText(const QString& sql, bool column)
{
    // A decimal column already holds its value as text in the order TDEC uses, so it is taken as
    // it is. Every other expression passes through t_dtext to become such text.
    return column ? sql : QStringLiteral("t_dtext(") + sql + u')';
}

bool textLike(const SqlType& t)
{
    // Text, unknown and uniqueidentifier values compare as text. Where this holds, sorting,
    // grouping and comparing add COLLATE TCI.
    const ValueKind k = t.kind();
    return k == ValueKind::String || k == ValueKind::Unknown || k == ValueKind::Guid;
}

void checkDistinct(const std::vector<OutColumn>& columns, int line)
{
    // Checked before any SQL is written: DISTINCT, or a UNION without ALL, over a text, ntext or
    // image column is error 8163.
    for (const OutColumn& c : columns)
        if (comparesNot(c.type))
            throw SqlError(8163, 16, line,
                           QStringLiteral("The text, ntext, or image data type cannot be selected as DISTINCT."), true,
                           3);
}

// Types that a string is converted to where it meets them.
bool outranksText(ValueKind k)
{
    // The kinds that win over a string where the two meet. The string is converted to them, never
    // the other way round.
    return k == ValueKind::Int || k == ValueKind::Bit || k == ValueKind::Float || k == ValueKind::Decimal
           || k == ValueKind::DateTime;
}

bool outranksText(const SqlType& t)
{
    return outranksText(t.kind());
}

// The type of values brought together as one (CASE's results, COALESCE's arguments, a column of a
// UNION): the one of higher precedence; a string takes a number's, a date's or a bit's.
void meetType(SqlType& type, const SqlType& t)
{
    // Example: a varchar met by an int becomes int, while an int met by a varchar stays int. Two
    // numbers meet through numericResult, so smallint then decimal(5,2) gives decimal(5,2). An
    // empty or null type takes whatever comes next. Any other pair, such as a datetime met by a
    // uniqueidentifier, keeps the first type.
    if (type.name.isEmpty() || isWord(type.name, u"null") || (type.kind() == ValueKind::String && outranksText(t)))
        type = t;
    else if (t.isNumeric() && type.isNumeric())
        type = numericResult(type, t);
}

int kindCode(const SqlType& t)
{
    // The kind's enumerator value, passed as a plain integer to t_conv and t_convs so they know
    // how to read the value they are given.
    return static_cast<int>(t.kind());
}

SqlError unknownFunction(const Expr& e)
{
    // Names the operator text when the node has one, and the function's own text otherwise.
    return SqlError(195, 15, e.line, QStringLiteral("'%1' is not a recognized function name.").arg(e.op.isEmpty() ? e.text : e.op),
                    true, 10);
}

SqlError wrongArgs(int line, const QString& f, int n)
{
    // The count in the message is whatever the caller passes. need() passes its lower bound, so
    // CHARINDEX called with four arguments reports that it requires 2.
    return SqlError(174, 15, line, QStringLiteral("The %1 function requires %2 arguments.").arg(f.toLower()).arg(n),
                    true);
}

// Whether `sql` is one whole call t_steps(line, 'op type:precision:scale', a, b) of a single decimal step:
// its arguments can go to a decimal aggregate as they are.
bool singleDecimalStep(const QString& sql)
{
    // Example: "t_steps(12, '+ numeric:10:2', a, b)" passes. After the head come the digits of the
    // line, then ", '", then exactly one step made of an operator, a blank and
    // type:precision:scale.
    static const QString head = QStringLiteral("t_steps(");
    if (!sql.startsWith(head) || !sql.endsWith(u')'))
        return false;
    qsizetype i = head.size();
    while (i < sql.size() && sql[i].isDigit())
        ++i;
    // At least one digit of the line must follow the head, and then the three characters that open
    // the quoted step.
    if (i == head.size() || !QStringView(sql).mid(i).startsWith(u", '"))
        return false;
    const qsizetype stepStart = i + 3;
    const qsizetype stepEnd = sql.indexOf(u'\'', stepStart);
    if (stepEnd < 0)
        return false;
    const QStringView step = QStringView(sql).mid(stepStart, stepEnd - stepStart);
    // A ';' would join a second step to the text, and the step needs exactly two colons, so
    // anything else is refused before the arguments are scanned.
    if (step.size() < 3 || step[1] != u' ' || !QStringView(u"+-*/%").contains(step[0]) || step.contains(u';')
        || step.count(u':') != 2)
        return false;
    // The rest: two arguments at the top level, the call closed by the last character.
    int depth = 1, commas = 0;
    QChar quote;
    // Depth starts at 1 for the call's own parenthesis. Quoted texts and bracketed names are
    // skipped whole, so a comma or parenthesis inside them is never counted.
    for (qsizetype k = stepEnd + 1; k < sql.size(); ++k) {
        const QChar c = sql[k];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        // A '[' opens a name that ends at ']'. A single or double quote ends at the same
        // character, and a doubled quote simply closes and reopens the text.
        if (c == u'\'' || c == u'"' || c == u'[')
            quote = c == u'[' ? QChar(u']') : c;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return k == sql.size() - 1 && commas == 2;
        else if (c == u',' && depth == 1)
            ++commas;
    }
    // The scan ran out before the call's parenthesis closed, so the text is not one whole call.
    return false;
}

} // namespace

// The session's ANSI_NULLS is copied rather than read each time, because viewQuery switches the
// copy to each view's own setting while the view is translated and restores it afterwards.
Translator::Translator(EngineSession& session) : m_session(session), m_ansiNulls(session.m_ansiNulls)
{
}

// Tables made for table-valued functions during translation (m_functionTables) go back to the
// session when the translator is destroyed, whether translation finished or threw.
Translator::~Translator()
{
    for (const QString& table : m_functionTables)
        m_session.releaseFunctionTable(table);
}

namespace {

// Appends the decimal digits of n, without a string of its own.
void appendNumber(QString& to, qint64 n)
{
    // Twenty-four characters hold the nineteen digits of any 64-bit value and its sign. The digits
    // are written from the end backward, so no reversal is needed.
    char16_t digits[24];
    char16_t* end = digits + 24;
    char16_t* p = end;
    const bool negative = n < 0;
    // The magnitude is taken in unsigned arithmetic, so the smallest 64-bit value, whose negation
    // does not fit a signed integer, is still written correctly.
    quint64 u = negative ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n);
    // Example: -105 writes '5', '0', '1' and then '-', leaving "-105" between p and the end. Zero
    // still writes one digit, because the loop tests only after its first pass.
    do {
        *--p = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative)
        *--p = u'-';
    to.append(QStringView(p, end - p));
}

// "<sql> AS "oN"": an item of a select list under its position.
QString asOutput(const QString& sql, std::size_t n)
{
    // Example: "a + 1" as item 3 gives a + 1 AS "o3". The reserve covers the fixed text ' AS "o'
    // and a few digits, so there is no second allocation.
    QString item;
    item.reserve(sql.size() + 10);
    item.append(sql).append(QLatin1String(" AS \"o"));
    appendNumber(item, static_cast<qint64>(n));
    item.append(u'"');
    return item;
}

} // namespace

// While only checking, nothing is bound and no text is returned, so parameters are never numbered
// for SQL that will not be written.
QString Translator::param(const QVariant& v)
{
    if (m_checking) // nothing is bound
        return {};
    QString sql;
    sql.reserve(8);
    appendParam(sql, v);
    return sql;
}

// Pushes the value and then writes its 1-based number, so the first bound value is ?1 and the
// tenth is ?10, in step with SQLite's numbered parameters.
void Translator::appendParam(QString& sql, const QVariant& v)
{
    m_params.push_back(v);
    sql.append(u'?');
    appendNumber(sql, static_cast<qint64>(m_params.size()));
}

// Gives ?N for an integer literal bound as a parameter. It gives an empty string when the literal
// must be written into the SQL as it stands, and expr then writes the literal's text.
QString Translator::numberParam(const QString& text)
{
    // SQLite looks each numbered value up among the others: a long text keeps its numbers written out.
    if (m_params.size() >= 100)
        return {};
    // Only an integer in its own printed form is bound. "007" reads as 7 but prints as "7", and a
    // number too big for 64 bits does not read at all, so both stay written out with their
    // spelling kept.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || QString::number(n) != text)
        return {};
    // The same value is the same parameter: an expression written twice (a select item and its GROUP BY
    // term) stays one text.
    for (const auto& [value, index] : m_numberParams)
        if (value == n)
            return u'?' + QString::number(index);
    // A new value is bound and remembered with its 1-based number, so the next literal of the same
    // value reuses it.
    m_params.push_back(n);
    m_numberParams.emplace_back(n, static_cast<int>(m_params.size()));
    return u'?' + QString::number(m_params.size());
}

void DeclaredVariables::declare(const QString& name, const SqlType& type)
{
    // Only names made of plain ASCII are kept. find compares by ASCII case folding, and a name
    // with any other character is left for the session to find under the collation.
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
        variables.emplace_back(name, type);
}

const SqlType* DeclaredVariables::find(const QString& name) const
{
    // Names alike but for the case of their letters, as lowerName tells them (the declared ones are plain
    // ASCII); a name with another character goes to the session once it is met.
    const char16_t* n = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype size = name.size();
    for (const auto& [declared, type] : variables) {
        if (declared.size() != size)
            continue;
        // Two names that share storage are the same text, and that answers the search without
        // comparing any character.
        if (declared.constData() == name.constData()) // one text: the lexer keeps a short name's characters
            return &type;
        const char16_t* d = reinterpret_cast<const char16_t*>(declared.constData());
        qsizetype i = 0;
        for (; i < size; ++i) {
            // A non-ASCII character in the name searched for can match no declared name, since all
            // of those are ASCII. The whole search ends with null, and the session then looks the
            // name up.
            if (n[i] >= 0x80)
                return nullptr;
            // The same folding as alike: the characters are equal, or they are equal once the 0x20
            // bit is set and the result is a letter.
            if (d[i] != n[i] && !((d[i] | 0x20) == (n[i] | 0x20) && (d[i] | 0x20) >= u'a' && (d[i] | 0x20) <= u'z'))
                break;
        }
        if (i == size)
            return &type;
    }
    return nullptr;
}

// ---- tables -------------------------------------------------------------------

TableTarget Translator::resolveTable(const MultiName& name, int line)
{
    // Goes through the shared look-up, which may return a target that m_found or the session's
    // kept tables also hold.
    std::shared_ptr<const TableTarget> t = sharedTable(name, line);
    // Made for this call and not kept: moved out (sharedTable makes its targets as non-const objects).
    if (t.use_count() == 1)
        return std::move(const_cast<TableTarget&>(*t));
    // Someone else holds the target too, so the caller gets a copy and the shared one stays as it
    // is.
    return *t;
}

std::shared_ptr<const TableTarget> Translator::sharedTable(const MultiName& name, int line)
{
    // Inside a view or a function the same name may be another table.
    const bool keep = m_found && !m_chainCatalog && m_session.m_viewDepth == 0;
    // A name found earlier in this translation, with the same parts spelt exactly the same, gets
    // the same target back with no catalogue look-up. dbo.T and dbo.t are looked up separately.
    if (keep)
        for (const auto& [parts, t] : m_found->tables)
            if (parts == name.parts)
                return t;
    // Not found in m_found, so it is looked up from the catalogue.
    std::shared_ptr<const TableTarget> t = findTable(name, line);
    // A view's target is never kept here, so each reading of a view translates its query again.
    if (keep && !t->view)
        m_found->tables.emplace_back(name.parts, t);
    return t;
}

std::shared_ptr<const TableTarget> Translator::findTable(const MultiName& name, int line)
{
    // A name of more than three parts (server, database, owner, object) names a linked server,
    // which is refused.
    if (name.parts.size() > 3)
        throw err::unsupported(line, QStringLiteral("linked servers"));
    const QString objectName = name.part(0);
    const QString owner = name.part(1);
    const QString database = name.part(2);
    // A one-part name may be a pseudo table that the session supplies. That is checked before
    // temporary and user objects.
    if (name.parts.size() == 1) {
        TableTarget pseudo;
        if (m_session.pseudoTable(objectName, pseudo))
            return std::make_shared<TableTarget>(std::move(pseudo));
    }
    // Temporary objects are asked for first, and one that is found brings its own catalogue.
    const std::optional<ObjectRow> temp = m_session.tempObject(name, line);
    // Inside a view or an inline function, a name without its database is one of the module's database.
    Catalog& cat = temp                 ? m_session.tempCatalogFor(objectName, line)
                   : !database.isEmpty() ? m_session.catalog(database, line)
                   : m_chainCatalog      ? *m_chainCatalog
                                         : m_session.catalog();
    // made is allocated early only for INFORMATION_SCHEMA. When the name turns out not to be such
    // a view, the same allocation is reused below.
    std::shared_ptr<TableTarget> made;
    if (!temp && sameName(owner, QStringLiteral("INFORMATION_SCHEMA"))) {
        made = std::make_shared<TableTarget>();
        if (informationSchemaView(cat, objectName, *made))
            return made;
    }
    // The user's id in this catalogue. It is part of the kept-table key and is passed to
    // findObject.
    const int uid = m_session.uidIn(cat);
    // A user table found before, while the catalogue's look-ups are still the same: a script
    // writing row after row to one table looks it up once.
    quint64 generation = 0;
    bool kept = false;
    // Temporary objects are never kept. For other objects, a catalogue that offers a generation
    // allows earlier look-ups to be reused for as long as that generation stays the same.
    if (!temp)
        if (const std::optional<quint64> g = cat.keptGeneration()) {
            kept = true;
            generation = *g;
        }
    auto& keptTables = m_session.m_keptTables;
    // A match needs the same catalogue, generation, user, owner and name. Owner and name are
    // compared exactly, so a different spelling looks the table up again.
    if (kept) {
        for (const EngineSession::KeptTable& k : keptTables)
            if (k.catalog == &cat && k.generation == generation && k.uid == uid && k.owner == owner
                && k.name == objectName) {
                // A kept target whose database name differs from the catalogue's present name is
                // copied under the present name, and the kept one is left unchanged.
                if (k.target->database == cat.name())
                    return k.target;
                auto renamed = std::make_shared<TableTarget>(*k.target);
                renamed->database = cat.name();
                return renamed;
            }
    }
    if (!made)
        made = std::make_shared<TableTarget>();
    TableTarget& t = *made;
    t.catalog = &cat;
    t.database = cat.name();
    // A catalogue table named alone or under dbo, looked up by dbo, needs no sysobjects look-up,
    // unless it is a master-only table outside master (dbid 1).
    const SystemTable* sys = findSystemTable(objectName);
    std::optional<ObjectRow> obj = temp;
    // A temporary object's row is already in obj.
    if (temp) {
    } else if (sys && (owner.isEmpty() || sameName(owner, QStringLiteral("dbo"))) && uid == kUidDbo
        && (!sys->masterOnly || cat.dbid() == 1)) {
        // Catalogue tables need no look-up when no user object can hide them.
        obj = ObjectRow{sys->id, QString::fromLatin1(sys->name), kUidDbo, QStringLiteral("dbo"),
                        QString(QLatin1Char(sys->xtype)), 0, 2, 0};
    } else {
        // A user object is found by owner, name and user. If that fails, a derived catalogue table
        // (isDerivedTable) is still found under the same owner and master conditions.
        obj = cat.findObject(owner, objectName, uid);
        // A catalogue table made when read has no sysobjects row to find.
        if (!obj && sys && isDerivedTable(sys->name) && (owner.isEmpty() || sameName(owner, QStringLiteral("dbo")))
            && (!sys->masterOnly || cat.dbid() == 1))
            obj = ObjectRow{sys->id, QString::fromLatin1(sys->name), kUidDbo, QStringLiteral("dbo"),
                            QString(QLatin1Char(sys->xtype)), 0, 2, 0};
    }
    // No row was found, so the error names the object as it was written.
    if (!obj)
        throw err::invalidObject(line, name.display());
    t.object = *obj;
    // A category 2 row whose id is a known catalogue table's own id is read from that table's
    // source, with that table's fixed columns. A row whose id differs goes on below like any other
    // object.
    const SystemTable* st = obj->category == 2 ? findSystemTable(obj->name) : nullptr;
    if (st && obj->id == st->id) {
        t.system = true;
        t.physical = m_session.systemTableSource(cat, *st);
        for (const SystemColumn& c : st->columns)
            t.sourceColumns.push_back({QString::fromLatin1(c.name), sqlId(QString::fromLatin1(c.name)),
                                       systemColumnType(c.type)});
        return made;
    }
    if (isWord(obj->xtype, u"V")) {
        // A view reads as its query, taken from the text it was created with.
        const std::shared_ptr<const Batch> b = viewDefinition(cat, *obj, line);
        const auto& m = static_cast<const CreateModuleStatement&>(*b->statements.front());
        std::vector<OutColumn> cols;
        // The view's query is translated now, under the view's catalogue and owner, and its output
        // columns come back in cols.
        t.physical = viewQuery(cat, *obj, *m.viewSelect, cols, line);
        t.view = true;
        // Each column takes its name from the view's column list when there is one, and from the
        // query otherwise. It is read as "oN" of the view's query, with N counting from 1.
        for (std::size_t i = 0; i < cols.size(); ++i)
            t.sourceColumns.push_back({i < static_cast<std::size_t>(m.viewColumns.size())
                                           ? m.viewColumns[static_cast<qsizetype>(i)]
                                           : cols[i].name,
                                       QStringLiteral("\"o%1\"").arg(i + 1), cols[i].type, static_cast<int>(i + 1)});
        return made;
    }
    // Anything other than a user table at this point, such as a procedure or a constraint, is not
    // a table.
    if (!isWord(obj->xtype, u"U"))
        throw err::invalidObject(line, name.display());
    t.physical = cat.userTable(obj->id);
    t.columns = cat.columns(obj->id);
    t.sourceColumns.reserve(t.columns.size());
    // Each column is read as "cN" by its colid whatever its name, so the column with colid 3 is
    // "c3".
    for (const ColumnRow& c : t.columns)
        t.sourceColumns.push_back(
            {c.name, QStringLiteral("\"c") + QString::number(c.colid) + u'"', c.type, c.colid, c.computed});
    // The target is kept only if the generation did not move during the look-up, so no change made
    // in the meantime is hidden by it.
    if (kept && cat.keptGeneration().value_or(0) == generation) {
        constexpr std::size_t kKeptTables = 8;
        EngineSession::KeptTable k{&cat, generation, uid, owner, objectName, made};
        // At most eight targets are kept. After that the slots are reused in turn: the ninth
        // replaces slot 0 and the tenth slot 1, by m_nextKeptTable counted modulo eight.
        if (keptTables.size() < kKeptTables)
            keptTables.push_back(std::move(k));
        else
            keptTables[m_session.m_nextKeptTable++ % kKeptTables] = std::move(k);
    }
    return made;
}

std::shared_ptr<const Batch> Translator::viewDefinition(Catalog& cat, const ObjectRow& view, int line)
{
    // The stored text is parsed again with QUOTED_IDENTIFIER as it was when the view was created:
    // on, unless the module's status holds the off bit. A cancel stops the parse.
    Parser parser(cat.text(view.id), !(view.status & kModuleQuotedIdentOff));
    parser.stopWhen(&m_session.m_cancel);
    // Shared, so that the parsed statements the caller reads live as long as the caller holds the
    // batch.
    auto b = std::make_shared<Batch>(parser.parseBatch());
    const auto* m = b->statements.empty() ? nullptr
                                          : dynamic_cast<const CreateModuleStatement*>(b->statements.front().get());
    // A text that parses to anything other than a CREATE VIEW with a query names an invalid
    // object.
    if (!m || !m->viewSelect)
        throw err::invalidObject(line, view.name);
    return b;
}

QString Translator::viewQuery(Catalog& cat, const ObjectRow& view, const SelectStmt& query,
                              std::vector<OutColumn>& columns, int line)
{
    // A view nested thirty-two deep raises error 217, the same as procedure nesting.
    if (m_session.m_viewDepth >= 32)
        throw SqlError(217, 16, line,
                       QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                      "(limit 32)."),
                       true, 1);
    ++m_session.m_viewDepth;
    // What the view reads is checked against the view's owner: an unbroken ownership chain needs no rights.
    Catalog* const outerCatalog = std::exchange(m_chainCatalog, &cat);
    const std::optional<int> outerOwner = std::exchange(m_chainOwner, view.uid);
    // The views a view reads become common table expressions of the outermost one, each
    // written once: SQLite's parser takes only about twenty queries nested in one another.
    QString ctes;
    // The first view reached owns the list of common table expressions, and every view read under
    // it appends to that list.
    const bool outermost = !m_viewCtes;
    if (outermost)
        m_viewCtes = &ctes;
    // The view's comparisons follow the ANSI_NULLS it was created under.
    const bool outerAnsiNulls = std::exchange(m_ansiNulls, !(view.status & kModuleAnsiNullsOff));
    // Depth, chain, ANSI_NULLS and the owner of the list are put back on every exit, including a
    // thrown error.
    const auto restore = qScopeGuard([&] {
        --m_session.m_viewDepth;
        m_chainCatalog = outerCatalog;
        m_chainOwner = outerOwner;
        m_ansiNulls = outerAnsiNulls;
        if (outermost)
            m_viewCtes = nullptr;
    });
    // Translated with no parent scope, so a view's query cannot name columns of the query that
    // reads it.
    const QString body = select(query, nullptr, columns);
    // Example: view A reads view B. B is not outermost, so it appends "vw1" AS (B's query) and
    // returns (SELECT * FROM "vw1"). A then returns (WITH "vw1" AS (...) A's query). A view
    // appends only after its own query is translated, so the views it reads are listed before it.
    if (outermost)
        return ctes.isEmpty() ? QString(u'(' + body + u')') : QString(QStringLiteral("(WITH ") + ctes + u' ' + body + u')');
    const QString cte = QStringLiteral("\"vw%1\"").arg(++m_viewNames);
    if (!m_viewCtes->isEmpty())
        m_viewCtes->append(QStringLiteral(", "));
    m_viewCtes->append(cte + QStringLiteral(" AS (") + body + u')');
    return QStringLiteral("(SELECT * FROM ") + cte + u')';
}

// Translates an expression stored with an object of cat under that object's catalogue and owner,
// as if it were read from inside the object. The outer chain is restored afterwards, even when an
// error is thrown.
TExpr Translator::storedExpr(const Expr& e, Scope* scope, Catalog& cat, int owner)
{
    Catalog* const outerCatalog = std::exchange(m_chainCatalog, &cat);
    const std::optional<int> outerOwner = std::exchange(m_chainOwner, owner);
    const auto restore = qScopeGuard([&] {
        m_chainCatalog = outerCatalog;
        m_chainOwner = outerOwner;
    });
    return expr(e, scope);
}

inline void Translator::stopIfCancelled(int line) const
{
    // A relaxed read is enough. The flag is polled at every expression and table, so a cancel
    // noticed one step late costs only that step.
    if (m_session.m_cancel.load(std::memory_order_relaxed))
        throw err::cancelled(line);
}

// Turns one FROM item into sources in the order written, the left side of a join before its right
// side. This order is the order of scope.sources, which index and splitFrom rely on.
void Translator::addSources(const TableRef& ref, Scope& scope, std::map<const TableRef*, int>& index)
{
    switch (ref.kind) {
    case TableRef::Kind::Join:
        addSources(*ref.left, scope, index);
        addSources(*ref.right, scope, index);
        return;
    case TableRef::Kind::Named: {
        // Each one counts before it is expanded, so that views reading views twice over are refused
        // when they pass the bound, not after their whole tree has been built.
        constexpr int kMaxTables = 256;
        // The count belongs to the translator and covers every FROM clause and view it expands.
        // Passing 256 is refused only while inside a view.
        if (++m_tables > kMaxTables && m_session.m_viewDepth > 0)
            throw err::tooManyTables(ref.line);
        stopIfCancelled(ref.line);
        // A view read by a keyed query keys itself in `nested`.
        auto nested = m_keying ? std::make_unique<KeyedQuery>() : nullptr;
        m_keyed = nested.get();
        const auto unkeyed = qScopeGuard([this] { m_keyed = nullptr; });
        const std::shared_ptr<const TableTarget> found =
            ref.function ? std::make_shared<const TableTarget>(functionTable(ref)) : sharedTable(ref.name, ref.line);
        const TableTarget& t = *found;
        // Made in its place in the scope (from() makes room for all of a clause's sources).
        if (!m_checking) // only the SQL of the FROM clause reads it
            index[&ref] = static_cast<int>(scope.sources.size());
        // Names copied in place (a copy made, then moved), not assigned over the empty ones.
        Source& s = scope.sources.emplace_back();
        s.alias = QString(ref.alias);
        s.object = QString(t.object.name);
        s.owner = QString(t.object.owner);
        s.database = QString(t.database);
        s.physical = QString(t.physical);
        // Every source takes the next number (t1, t2, ...), unique across the whole translation.
        // The counter advances even while only checking.
        ++m_aliases;
        if (!m_checking) { // only the SQL names a source by it
            s.sqlAlias.reserve(8);
            s.sqlAlias.append(u't');
            appendNumber(s.sqlAlias, m_aliases);
        }
        // The row source of sysobjects, the catalogue table with id 1, lets OBJECTPROPERTY read
        // the object's row in place instead of through a subquery.
        s.isSysobjects = t.system && t.object.id == 1;
        // Only a user table gets keys of its own. A view passes on the keys its query built in
        // nested.
        if (nested)
            keySource(ref.function || t.system || t.view ? nullptr : &t, s.sqlAlias,
                      t.view && !ref.function ? std::move(nested) : nullptr);
        const bool computed = std::any_of(t.sourceColumns.begin(), t.sourceColumns.end(),
                                          [](const SourceColumn& c) { return !c.computed.isEmpty(); });
        if (m_checking && !computed) {
            // Only checking, a column is told by its source and its table's SQL for it (checkGrouping):
            // the table's own list serves every source of it.
            s.shared = found;
        } else {
            // References get the source's alias as a prefix, so column c3 of source t7 becomes
            // "t7"."c3". While checking, the bare reference is kept.
            const QString prefix = m_checking ? QString() : u'"' + s.sqlAlias + QLatin1String("\".");
            s.columns.reserve(t.sourceColumns.size());
            for (const SourceColumn& c : t.sourceColumns)
                s.columns.push_back({c.name, m_checking ? c.ref : prefix + c.ref, c.type, c.colid});
            if (computed)
                computedColumns(s, t.sourceColumns, *t.catalog, t.object.uid);
        }
        if (!t.system && !m_checking) { // rights are checked when the statement runs
            Access a;
            a.catalog = t.catalog;
            a.object = t.object;
            a.chainOwner = m_chainOwner;
            a.chainCatalog = m_chainCatalog;
            a.line = ref.line;
            a.viewDepth = m_session.m_viewDepth;
            // The source remembers where its access entry sits, so that column() and a * can
            // record which columns the statement reads.
            s.access = static_cast<int>(m_accesses.size());
            m_accesses.push_back(std::move(a));
        }
        return;
    }
    // A derived table takes its columns from its query, and each column is read as "oN" of the
    // derived table's alias.
    case TableRef::Kind::Derived: {
        std::vector<OutColumn> cols;
        Source s;
        s.alias = ref.alias;
        s.sqlAlias = QStringLiteral("t%1").arg(++m_aliases);
        auto nested = m_keying ? std::make_unique<KeyedQuery>() : nullptr;
        m_keyed = nested.get();
        const auto unkeyed = qScopeGuard([this] { m_keyed = nullptr; });
        // The query is translated with no parent scope, so it cannot name columns of the query
        // around it.
        s.physical = u'(' + select(*ref.derived, nullptr, cols) + u')';
        if (nested)
            keySource(nullptr, s.sqlAlias, std::move(nested));
        // A column list renames the query's columns and must have the same count. A shorter list
        // is 8158 (the table has more columns than specified), and a longer one is 8159.
        if (!ref.columnNames.isEmpty()) {
            const auto given = static_cast<std::size_t>(ref.columnNames.size());
            if (given != cols.size())
                throw SqlError(given < cols.size() ? 8158 : 8159, 16, ref.line,
                               QStringLiteral("'%1' has %2 columns than were specified in the column list.")
                                   .arg(ref.alias,
                                        given < cols.size() ? QStringLiteral("more") : QStringLiteral("fewer")),
                               true, 1);
            for (std::size_t i = 0; i < cols.size(); ++i)
                cols[i].name = ref.columnNames[static_cast<qsizetype>(i)];
        }
        // Every column needs a name and no two may be alike. An unnamed expression, such as SELECT
        // 1, is 8155, and a repeated name is 8156.
        for (std::size_t i = 0; i < cols.size(); ++i) {
            if (cols[i].name.isEmpty())
                throw SqlError(8155, 16, ref.line,
                               QStringLiteral("No column was specified for column %1 of '%2'.").arg(i + 1).arg(ref.alias),
                               true, 2);
            for (std::size_t k = 0; k < i; ++k)
                if (sameName(cols[k].name, cols[i].name))
                    throw SqlError(8156, 16, ref.line,
                                   QStringLiteral("The column '%1' was specified multiple times for '%2'.")
                                       .arg(cols[i].name, ref.alias),
                                   true, 1);
            s.columns.push_back({cols[i].name, sqlId(s.sqlAlias) + QStringLiteral(".\"o%1\"").arg(i + 1), cols[i].type});
        }
        // Derived tables are not counted against the 256-table bound; only named tables are.
        index[&ref] = static_cast<int>(scope.sources.size());
        scope.sources.push_back(std::move(s));
        return;
    }
    }
}

namespace {

// The most tables splitFrom allows in one query of its own; a larger FROM is split into levels.
constexpr std::size_t kJoinedTables = 64; // SQLite joins at most this many tables in one query

// " JOIN ", " LEFT OUTER JOIN ", ... for a join of the FROM clause.
QString joinWord(const TableRef& join)
{
    // Example: INNER gives " JOIN ", CROSS gives " CROSS JOIN ", and LEFT gives " LEFT OUTER JOIN
    // ". Any other type word is written before OUTER JOIN.
    return isWord(join.joinType, u"INNER")   ? QStringLiteral(" JOIN ")
           : isWord(join.joinType, u"CROSS") ? QStringLiteral(" CROSS JOIN ")
                                             : u' ' + join.joinType + QStringLiteral(" OUTER JOIN ");
}

std::size_t tablesOf(const TableRef& r)
{
    // Counts the leaves, so a JOIN b JOIN c is three tables.
    return r.kind == TableRef::Kind::Join ? tablesOf(*r.left) + tablesOf(*r.right) : 1;
}

// "a, b FULL JOIN c" joins b and c first; SQLite reads a comma as a join of the same rank.
bool outerRightOrFull(const TableRef& r)
{
    // True when the item holds a RIGHT or FULL join anywhere in it.
    return r.kind == TableRef::Kind::Join
           && (isWord(r.joinType, u"RIGHT") || isWord(r.joinType, u"FULL") || outerRightOrFull(*r.left)
               || outerRightOrFull(*r.right));
}

} // namespace

// Writes one FROM item from the sources that addSources placed. While checking it returns nothing,
// but it still translates each ON condition.
QString Translator::emitFrom(const TableRef& ref, Scope& scope, const std::map<const TableRef*, int>& index)
{
    if (ref.kind == TableRef::Kind::Join) {
        // A chain of joins is written flat (a JOIN b ON .. JOIN c ON ..), as SQLite reads it left to right.
        QString sql = emitFrom(*ref.left, scope, index);
        const QString right = emitFrom(*ref.right, scope, index);
        // The ON condition is translated against the scope of the whole clause, even while only
        // checking, so its names and types are checked.
        const TExpr on = ref.on ? expr(*ref.on, &scope) : TExpr{};
        if (m_checking)
            return {};
        // A join on the right side is put in parentheses so that SQLite joins it first, as in a
        // JOIN (b JOIN c ON ..) ON ...
        sql += joinWord(ref) + (ref.right->kind == TableRef::Kind::Join ? u'(' + right + u')' : right);
        if (ref.on)
            sql += QStringLiteral(" ON ") + on.sql;
        return sql;
    }
    if (m_checking)
        return {};
    // The source that addSources placed for this reference, found through index.
    const Source& s = scope.sources[static_cast<std::size_t>(index.at(&ref))];
    QString sql;
    sql.reserve(s.physical.size() + s.sqlAlias.size() + 6);
    sql.append(s.physical).append(QLatin1String(" AS ")).append(sqlId(s.sqlAlias));
    return sql;
}

// Places the sources of every item in scope, checks that exposed names are unique, and then writes
// the clause. It writes it flat, split into levels, or not at all while checking.
QString Translator::from(const TableList& refs, Scope& scope)
{
    // Set by querySpec where its FROM may be split (see splitFrom); what is split is told back in it.
    std::optional<SplitJoin> split = std::exchange(m_split, std::nullopt);
    std::map<const TableRef*, int> index;
    // Room is made for every source at once: each item's leaf count is added to the sources
    // already in the scope.
    std::size_t sources = scope.sources.size();
    const std::size_t before = sources;
    for (const TableRefPtr& r : refs)
        sources += tablesOf(*r);
    scope.sources.reserve(sources);
    for (const TableRefPtr& r : refs)
        addSources(*r, scope, index);
    // Alias names must be unique within one FROM clause.
    for (std::size_t i = 0; i < scope.sources.size(); ++i)
        for (std::size_t j = i + 1; j < scope.sources.size(); ++j) {
            const Source& a = scope.sources[i];
            const Source& b = scope.sources[j];
            const QString& na = a.alias.isEmpty() ? a.object : a.alias;
            const QString& nb = b.alias.isEmpty() ? b.object : b.alias;
            // Example: FROM t x, u x is 1011, two identical aliases. FROM t, t is 1013, the same
            // exposed name with the same owner. dbo.t and other.t are allowed, because neither is
            // aliased and their owners differ.
            if (!a.alias.isEmpty() && !b.alias.isEmpty() && alike(na, nb))
                throw SqlError(1011, 15, refs.front()->line,
                               QStringLiteral("The correlation name '%1' is specified multiple times in a FROM clause.")
                                   .arg(nb),
                               true, 1);
            if (alike(na, nb) && (!a.alias.isEmpty() || !b.alias.isEmpty() || alike(a.owner, b.owner)))
                throw SqlError(1013, 15, refs.front()->line,
                               QStringLiteral("Tables or functions '%1' and '%2' have the same exposed names. Use "
                                              "correlation names to distinguish them.")
                                   .arg(na, nb),
                               true, 1);
        }
    if (m_checking) { // the ON conditions checked, no SQL written
        for (const TableRefPtr& r : refs)
            emitFrom(*r, scope, index);
        return {};
    }
    // The clause is split only when it holds more than 64 tables and querySpec asked for a split.
    // What was split goes back through m_split.
    if (split && sources - before > kJoinedTables) {
        const QString sql = splitFrom(refs, scope, index, *split);
        m_split = std::move(split);
        return sql;
    }
    // A later comma item that holds RIGHT or FULL goes in parentheses, so SQLite joins it on its
    // own before applying the comma.
    QStringList parts;
    for (const TableRefPtr& r : refs) {
        const QString sql = emitFrom(*r, scope, index);
        parts << (!parts.isEmpty() && outerRightOrFull(*r) ? u'(' + sql + u')' : sql);
    }
    return parts.join(QStringLiteral(", "));
}

// Fills in the placeholders splitFrom left, now that the whole query is written and the columns it
// reads are known.
QString Translator::filledSplit(const SplitJoin& split, const QString& sql)
{
    // The columns read through the derived tables, as "tN.cK" (a level's own list is "*level").
    const QString marker = sqlId(split.alias) + QStringLiteral(".\"");
    // Example: with split alias tj9, the reference "tj9"."t3.c2" adds t3.c2 to the used set.
    // Placeholders such as "tj9"."*0" are skipped because of their star.
    std::set<QString> used;
    for (qsizetype at = sql.indexOf(marker); at >= 0; at = sql.indexOf(marker, at)) {
        at += marker.size();
        const qsizetype end = sql.indexOf(u'"', at);
        if (end < 0)
            break;
        if (sql[at] != u'*')
            used.insert(sql.mid(at, end - at));
        at = end;
    }
    // Maps each source alias to the level at which it was joined.
    std::map<QString, std::size_t> levelOf;
    for (std::size_t g = 0; g < split.groups.size(); ++g)
        for (const QString& t : split.groups[g])
            levelOf[t] = g;
    QString out = sql;
    // For each level g, the placeholder "*g" becomes the used columns of tables at level g or
    // earlier. A table of level g is read directly, as "t3"."c2" AS "t3.c2". An earlier table is
    // read through the inner derived table, as "tj9"."t3.c2" AS "t3.c2". Columns of later levels
    // are left out.
    for (std::size_t g = 0; g < split.groups.size(); ++g) {
        QStringList items;
        for (const QString& name : used) {
            const auto found = levelOf.find(name.left(name.indexOf(u'.')));
            if (found == levelOf.end() || found->second > g)
                continue;
            const QString as = QStringLiteral(" AS ") + sqlId(name);
            if (found->second == g)
                items << sqlId(found->first) + u'.' + sqlId(name.mid(name.indexOf(u'.') + 1)) + as;
            else
                items << marker.chopped(1) + sqlId(name) + as;
        }
        // A level that no column is read from still needs one item, or its SELECT would have an
        // empty list.
        if (items.isEmpty())
            items << QStringLiteral("1 AS \"n\"");
        out.replace(marker + u'*' + QString::number(g) + u'"', items.join(QStringLiteral(", ")));
    }
    return out;
}

namespace {

bool isOldOuterJoin(const Expr& e)
{
    return e.kind == Expr::Kind::Binary && (isWord(e.op, u"*=") || isWord(e.op, u"=*"));
}

// Whether a condition holds an old outer join anywhere but in its subqueries.
bool hasOldOuterJoin(const Expr* root)
{
    return anyExpr(root, isOldOuterJoin);
}

// Example: a AND (b AND c) gives a, b, c in that order. An OR is not split and stays one term.
void conjuncts(const Expr& e, std::vector<const Expr*>& out)
{
    if (e.kind == Expr::Kind::Binary && isWord(e.op, u"AND")) {
        conjuncts(*e.args[0], out);
        conjuncts(*e.args[1], out);
    } else {
        out.push_back(&e);
    }
}

QString exposedName(const Source& s)
{
    return s.alias.isEmpty() ? s.object : s.alias;
}

// The sources of `scope` a condition names. A name qualified by one of them is placed inside its
// subqueries too; an unqualified one only outside them (inside, it is taken as the subquery's own).
// `unplaced`: a column of this query's tables named where it cannot be told which.
void namedSources(const Expr* root, const Scope& scope, std::set<int>& out, bool& unplaced)
{
    // Walks the expressions with an explicit stack instead of recursion. Each item remembers
    // whether it lies inside a subquery, derived table or join below the condition.
    struct Item {
        const Expr* e;
        bool inSubquery;
    };
    std::vector<Item> todo;
    if (root)
        todo.push_back({root, false});
    auto place = [&](const Expr& c, bool inSubquery) {
        // A qualified name is compared, case ignored, with the exposed name of each source. It is
        // placed whether or not it sits inside a subquery.
        if (c.name.parts.size() >= 2) {
            const QString qualifier = c.name.part(1);
            for (std::size_t i = 0; i < scope.sources.size(); ++i)
                if (QString::compare(exposedName(scope.sources[i]), qualifier, Qt::CaseInsensitive) == 0)
                    out.insert(static_cast<int>(i));
            return;
        }
        if (inSubquery)
            return;
        // An unqualified name outside subqueries is placed at the source that has a column of that
        // name. Columns of that name in two sources set unplaced, and the last one found is still
        // counted.
        int found = -1;
        for (std::size_t i = 0; i < scope.sources.size(); ++i)
            for (const SourceColumn& col : scope.sources[i].cols())
                if (QString::compare(col.name, c.name.last(), Qt::CaseInsensitive) == 0) {
                    if (found >= 0 && found != static_cast<int>(i))
                        unplaced = true;
                    found = static_cast<int>(i);
                }
        if (found >= 0)
            out.insert(found);
    };
    std::function<void(const SelectStmt&)> inSelect;
    // Inside a subquery, a join's ON condition and a table function's arguments count as nested,
    // like the rest of the subquery.
    std::function<void(const TableRef&)> inTable = [&](const TableRef& r) {
        if (r.kind == TableRef::Kind::Derived) {
            inSelect(*r.derived);
        } else if (r.kind == TableRef::Kind::Join) {
            inTable(*r.left);
            inTable(*r.right);
            if (r.on)
                todo.push_back({r.on.get(), true});
        }
        for (const ExprPtr& a : r.args)
            todo.push_back({a.get(), true});
    };
    inSelect = [&](const SelectStmt& s) {
        for (const QuerySpec& q : s.parts) {
            if (q.nested) {
                inSelect(*q.nested);
                continue;
            }
            for (const SelectItem& i : q.items)
                if (i.expr)
                    todo.push_back({i.expr.get(), true});
            for (const TableRefPtr& t : q.from)
                inTable(*t);
            for (const Expr* e : {q.where.get(), q.having.get()})
                if (e)
                    todo.push_back({e, true});
            for (const ExprPtr& g : q.groupBy)
                todo.push_back({g.get(), true});
        }
    };
    // Each expression reached is checked for a column, then its subquery and its arguments are
    // queued with its own nesting flag.
    while (!todo.empty()) {
        const Item it = todo.back();
        todo.pop_back();
        if (it.e->kind == Expr::Kind::Column)
            place(*it.e, it.inSubquery);
        if (it.e->select)
            inSelect(*it.e->select);
        for (const ExprPtr& a : it.e->args)
            if (a)
                todo.push_back({a.get(), it.inSubquery});
    }
}

// An aggregate whose arguments name columns, none of them of the query `scope` is of.
bool outerAggregate(const Expr& e, const Scope& scope)
{
    // First looks for any column at all under the arguments. COUNT(*) or SUM(1) names none and
    // belongs to the query it stands in.
    bool column = false;
    std::vector<const Expr*> todo;
    for (const ExprPtr& a : e.args)
        if (a)
            todo.push_back(a.get());
    while (!todo.empty() && !column) {
        const Expr* x = todo.back();
        todo.pop_back();
        column = x->kind == Expr::Kind::Column;
        for (const ExprPtr& a : x->args)
            if (a)
                todo.push_back(a.get());
    }
    if (!column)
        return false;
    std::set<int> named;
    bool unplaced = false;
    for (const ExprPtr& a : e.args)
        namedSources(a.get(), scope, named, unplaced);
    // Example: in a subquery's WHERE, SUM(o.qty), with o an alias of the outer query, names no
    // source of this scope and is outer. SUM(qty), where qty is a column here, is not. Only this
    // scope's own sources are looked at.
    return named.empty() && !unplaced;
}

} // namespace

QString Translator::splitFrom(const TableList& refs, Scope& scope, const std::map<const TableRef*, int>& index,
                              SplitJoin& split)
{
    // The clause as a chain read left to right: each step a table, or a join in parentheses, with the
    // join (its type and ON) or the comma that brings it. Joined so, a prefix of the chain is a query.
    struct Step {
        const TableRef* ref;
        const TableRef* join; // the join whose right side `ref` is; null for the first and after a comma
    };
    std::vector<Step> steps;
    // Example: a JOIN b ON x JOIN c ON y becomes the steps a, b (with the first join) and c (with
    // the second). A join that is itself the right side of another join stays one step and is
    // written in parentheses.
    auto chain = [&](const TableRef& r, const auto& self) -> void {
        if (r.kind == TableRef::Kind::Join) {
            self(*r.left, self);
            steps.push_back({r.right.get(), &r});
        } else {
            steps.push_back({&r, nullptr});
        }
    };
    // A comma item that holds RIGHT or FULL is kept whole as a single step, just as from() would
    // put it in parentheses.
    for (const TableRefPtr& r : refs) {
        if (!steps.empty() && outerRightOrFull(*r))
            steps.push_back({r.get(), nullptr});
        else
            chain(*r, chain);
    }
    // All levels share one alias, so each level reads the derived table of the level inside it
    // under the same name.
    split.alias = QStringLiteral("tj%1").arg(++m_aliases);
    const QString alias = sqlId(split.alias);
    constexpr std::size_t kPerLevel = kJoinedTables - 8; // room for the derived table and views SQLite unfolds
    // The tables of a step, by their place in the scope.
    auto leaves = [&](const TableRef& r, std::vector<int>& out, const auto& self) -> void {
        if (r.kind == TableRef::Kind::Join) {
            self(*r.left, out, self);
            self(*r.right, out, self);
        } else {
            out.push_back(index.at(&r));
        }
    };
    // The level of each step, and of each table.
    std::vector<std::size_t> stepLevel(steps.size());
    std::vector<std::size_t> sourceLevel(scope.sources.size());
    bool rightOrFull = false;
    // Example: 130 single tables put steps 0 to 55 at level 0, 56 to 111 at level 1, and the last
    // 18 at level 2. A first step of more than 56 tables still starts at level 0, since it cannot
    // be cut.
    for (std::size_t i = 0, level = 0, inLevel = 0; i < steps.size(); ++i) {
        const std::size_t tables = tablesOf(*steps[i].ref);
        if (i > 0 && inLevel + tables > kPerLevel) {
            ++level;
            inLevel = 0;
        }
        inLevel += tables;
        stepLevel[i] = level;
        std::vector<int> found;
        leaves(*steps[i].ref, found, leaves);
        for (int k : found)
            sourceLevel[static_cast<std::size_t>(k)] = level;
        const TableRef* j = steps[i].join;
        // Any RIGHT or FULL join stops WHERE terms from being pushed into the levels.
        rightOrFull = rightOrFull || (j && (isWord(j->joinType, u"RIGHT") || isWord(j->joinType, u"FULL")));
    }
    // A term of the WHERE that names only tables of the first levels filters the level that ends with
    // the last of them, as it would the whole (tables joined later can only keep or repeat its rows).
    // Not past a RIGHT or FULL join, nor in a query that may read one around it, nor a term with a
    // subquery (a name there may be of a table of any level).
    std::vector<std::vector<const Expr*>> levelTerms(stepLevel.back() + 1);
    // A GROUP BY ALL query passes no WHERE here, because querySpec leaves split.where unset for
    // it.
    if (split.where && !rightOrFull && !scope.parent) {
        std::vector<const Expr*> terms;
        conjuncts(*split.where, terms);
        for (const Expr* t : terms) {
            if (anyExpr(t, [](const Expr& e) { return e.select != nullptr; }))
                continue;
            std::set<int> named;
            bool unplaced = false;
            namedSources(t, scope, named, unplaced);
            // A term that names no table, or a column whose source cannot be told, stays in the
            // outer WHERE.
            if (unplaced || named.empty())
                continue;
            std::size_t level = 0;
            for (int k : named)
                level = std::max(level, sourceLevel[static_cast<std::size_t>(k)]);
            // The last level is the outer query itself, so terms that reach it stay in the outer
            // WHERE.
            if (level < stepLevel.back())
                levelTerms[level].push_back(t);
        }
    }
    QString sql;
    std::vector<int> levelSources;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        // When the level changes, the previous level is closed: its terms are written and
        // remembered in placed, its columns are pointed at the derived table, and its SQL is
        // wrapped as that derived table.
        if (i > 0 && stepLevel[i] != stepLevel[i - 1]) {
            QStringList where;
            // The terms are translated now, while this level's own columns still have their direct
            // references.
            for (const Expr* t : levelTerms[stepLevel[i - 1]]) {
                where << u'(' + expr(*t, &scope).sql + u')';
                split.placed.push_back(t);
            }
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            // The level so far becomes a derived table; its tables are read through it from now on.
            QStringList names;
            for (int k : levelSources) {
                Source& s = scope.sources[static_cast<std::size_t>(k)];
                names << s.sqlAlias;
                // Example: column "t3"."c2" of a wrapped table becomes "tj9"."t3.c2", which is the
                // name filledSplit gives it in the derived table's list.
                const QString from = sqlId(s.sqlAlias) + QStringLiteral(".\"");
                const QString to = alias + QStringLiteral(".\"") + s.sqlAlias + u'.';
                for (SourceColumn& c : s.columns)
                    c.ref.replace(from, to);
            }
            // The select list is a placeholder "*g" that names the level. filledSplit replaces it
            // once the whole query is written. LIMIT -1 sets no bound in SQLite.
            sql = QStringLiteral("(SELECT %1.\"*%2\" FROM %3 LIMIT -1) AS %1")
                      .arg(alias)
                      .arg(split.groups.size())
                      .arg(sql);
            split.groups.push_back(std::move(names));
            levelSources.clear();
        }
        QString part = emitFrom(*st.ref, scope, index);
        if (st.ref->kind == TableRef::Kind::Join)
            part = u'(' + part + u')';
        if (i > 0)
            sql += st.join ? joinWord(*st.join) : QStringLiteral(", ");
        sql += part;
        // An ON condition is translated after the earlier levels were wrapped, so its names of
        // earlier tables read through the derived table.
        if (st.join && st.join->on)
            sql += QStringLiteral(" ON ") + expr(*st.join->on, &scope).sql;
        // The step's tables join this level's list, so they are pointed at the derived table at
        // the next wrap.
        leaves(*st.ref, levelSources, leaves);
    }
    return sql;
}

// Rewrites *= and =* in the WHERE as LEFT OUTER JOINs. FROM a, b WHERE a.x *= b.y AND b.z = 1 AND
// a.w = 2 becomes FROM a LEFT OUTER JOIN b ON (a.x = b.y) AND (b.z = 1) WHERE a.w = 2. When the
// WHERE holds neither, it returns false and leaves fromSql and whereSql unchanged.
bool Translator::oldOuterJoins(const QuerySpec& q, Scope& scope, QString& fromSql, QString& whereSql)
{
    if (!hasOldOuterJoin(q.where.get()))
        return false;
    auto refuse = [&](const char* what) {
        return err::unsupported(q.line, QStringLiteral("*= and =* %1").arg(QLatin1String(what)));
    };
    // Each table of the FROM stands alone, one source each.
    if (q.groupByAll)
        throw refuse("with GROUP BY ALL");
    for (const TableRefPtr& r : q.from)
        if (r->kind == TableRef::Kind::Join)
            throw refuse("in a query with JOIN");
    // Each FROM item must have given exactly one source.
    if (scope.sources.size() != q.from.size())
        throw refuse("in this FROM");
    std::vector<const Expr*> terms;
    conjuncts(*q.where, terms);
    const std::size_t n = scope.sources.size();
    std::vector<int> outerOf(n, -1); // the table each inner table keeps rows of
    std::vector<std::vector<const Expr*>> on(n);
    std::vector<bool> joinTerm(terms.size(), false);
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const Expr& t = *terms[k];
        // A term that is not itself *= or =* must hold neither deeper down, for instance under OR
        // or NOT.
        if (!isOldOuterJoin(t)) {
            if (hasOldOuterJoin(&t))
                throw refuse("beside OR or NOT");
            continue;
        }
        std::set<int> left, right;
        bool unplaced = false;
        namedSources(t.args[0].get(), scope, left, unplaced);
        namedSources(t.args[1].get(), scope, right, unplaced);
        // Each side must name exactly one table, and the two tables must differ, so a.x *= a.y is
        // refused.
        if (unplaced || left.size() != 1 || right.size() != 1 || *left.begin() == *right.begin())
            throw refuse("between other than a column of one table and a column of another");
        // *= keeps every row of the left table, so the left is outer and the right inner; =* is
        // the reverse.
        const int outer = isWord(t.op, u"*=") ? *left.begin() : *right.begin();
        const int inner = isWord(t.op, u"*=") ? *right.begin() : *left.begin();
        // A table may be inner to only one outer table, though several terms may join the same
        // pair of tables.
        if (outerOf[static_cast<std::size_t>(inner)] >= 0 && outerOf[static_cast<std::size_t>(inner)] != outer)
            throw refuse("with a table inner to two tables");
        outerOf[static_cast<std::size_t>(inner)] = outer;
        on[static_cast<std::size_t>(inner)].push_back(&t);
        joinTerm[k] = true;
    }
    // The other conditions: one naming an inner table only goes to its join; one naming it beside
    // another table is a regular join of an inner table, which the server refuses.
    QStringList rest;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (joinTerm[k])
            continue;
        std::set<int> named;
        bool unplaced = false;
        namedSources(terms[k], scope, named, unplaced);
        int inner = -1;
        for (int i : named)
            if (outerOf[static_cast<std::size_t>(i)] >= 0)
                inner = i;
        if (inner >= 0 && (named.size() > 1 || unplaced))
            throw SqlError(303, 16, terms[k]->line,
                           QStringLiteral("The table '%1' is an inner member of an outer-join clause. This is not "
                                          "allowed if the table also participates in a regular join clause.")
                               .arg(exposedName(scope.sources[static_cast<std::size_t>(inner)])),
                           true, 1);
        // A term that names an inner table alone goes into that table's ON. Every other term goes
        // into the WHERE.
        if (inner >= 0)
            on[static_cast<std::size_t>(inner)].push_back(terms[k]);
        else
            rest << expr(*terms[k], &scope).sql;
    }
    // The tables kept whole first, then each inner table once the table it joins is written.
    auto tableSql = [&](std::size_t i) -> QString {
        return scope.sources[i].physical + QStringLiteral(" AS ") + sqlId(scope.sources[i].sqlAlias);
    };
    std::vector<bool> written(n, false);
    QStringList plain;
    // Tables that are inner to no other table are written first, separated by commas.
    for (std::size_t i = 0; i < n; ++i)
        if (outerOf[i] < 0) {
            plain << tableSql(i);
            written[i] = true;
        }
    QString sql = plain.join(QStringLiteral(", "));
    // Inner tables are added in passes, each once the table it joins has been written, until a
    // pass adds none. With a *= b and b *= c, b follows a and c follows b.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (written[i] || !written[static_cast<std::size_t>(outerOf[i])])
                continue;
            QStringList conditions;
            for (const Expr* c : on[i])
                conditions << (isOldOuterJoin(*c) ? comparison(QStringLiteral("="), *c->args[0], *c->args[1], &scope)
                                                  : expr(*c, &scope))
                                  .sql;
            sql += QStringLiteral(" LEFT OUTER JOIN ") + tableSql(i) + QStringLiteral(" ON ")
                   + conditions.join(QStringLiteral(" AND "));
            written[i] = progress = true;
        }
    }
    // No plain table, or a table never written, means the outer joins form a circle.
    if (plain.isEmpty() || std::find(written.begin(), written.end(), false) != written.end())
        throw refuse("joining tables in a circle");
    fromSql = QStringLiteral(" FROM ") + sql;
    whereSql = rest.isEmpty() ? QString() : QStringLiteral(" WHERE ") + rest.join(QStringLiteral(" AND "));
    return true;
}

// ---- queries ------------------------------------------------------------------

QString Translator::subquery(const SelectStmt& s, Scope* scope, std::vector<OutColumn>& columns)
{
    // While only checking, a subquery is translated in place, with no bookkeeping of common table
    // expressions.
    if (m_checking)
        return select(s, scope, columns);
    constexpr std::size_t kWrittenInPlace = 4; // levels of subqueries written where they stand
    // Each subquery being written is pushed with the scope around it. column() marks it correlated
    // when one of its names resolves in that scope or further out.
    m_subqueries.push_back({scope, false});
    const std::size_t depth = m_subqueries.size();
    const auto pop = qScopeGuard([&] {
        m_subqueries.pop_back();
        if (depth == 1)
            m_subqueryCtes.clear();
    });
    const QString sql = select(s, scope, columns);
    // The outermost subquery carries the common table expressions that its deeper subqueries were
    // moved into.
    if (depth == 1)
        return m_subqueryCtes.isEmpty() ? sql : QStringLiteral("WITH ") + m_subqueryCtes + u' ' + sql;
    // The first four levels, and any correlated subquery, are written where they stand. A deeper
    // subquery that reads nothing outside itself becomes "sqN" in the outermost subquery's WITH
    // and is read as SELECT * FROM "sqN".
    if (depth <= kWrittenInPlace || m_subqueries.back().correlated)
        return sql;
    const QString name = QStringLiteral("\"sq%1\"").arg(++m_subqueryNames);
    if (!m_subqueryCtes.isEmpty())
        m_subqueryCtes.append(QStringLiteral(", "));
    m_subqueryCtes.append(name + QStringLiteral(" AS (") + sql + u')');
    return QStringLiteral("SELECT * FROM ") + name;
}

QString Translator::select(const SelectStmt& s, Scope* parent, std::vector<OutColumn>& columns)
{
    // A query of its own (a statement's, a derived table's, a view's or a function's) starts its
    // subqueries afresh: their common table expressions stay inside it.
    std::vector<Subquery> outerSubqueries;
    QString outerCtes;
    if (!parent && !m_subqueries.empty()) {
        outerSubqueries = std::exchange(m_subqueries, {});
        outerCtes = std::exchange(m_subqueryCtes, {});
    }
    const auto restoreSubqueries = qScopeGuard([&] {
        if (!outerSubqueries.empty()) {
            m_subqueries = std::move(outerSubqueries);
            m_subqueryCtes = std::move(outerCtes);
        }
    });
    // FOR XML is accepted only on the query set as m_xmlQuery; on any other query it is refused.
    if (!s.forXml.isEmpty() && (s.parts.empty() || &s.parts.front() != m_xmlQuery))
        throw err::unsupported(s.line, QStringLiteral("FOR XML in a subquery, view, cursor or INSERT"));
    if (s.parts.size() == 1)
        return querySpec(s.parts.front(), parent, columns, &s.orderBy);
    m_keyed = nullptr; // a UNION has no keys
    std::vector<QString> partSql;
    std::vector<std::vector<OutColumn>> partColumns;
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        std::vector<OutColumn> cols;
        QString part = querySpec(s.parts[i], parent, cols, nullptr);
        // A part with TOP is wrapped so that its LIMIT applies to that part alone and not to the
        // whole compound.
        if (s.parts[i].top)
            part = QStringLiteral("SELECT * FROM (") + part + u')';
        if (i == 0) {
            columns = cols;
        } else {
            if (cols.size() != columns.size())
                throw SqlError(205, 16, s.parts[i].line,
                               QStringLiteral("All queries in an SQL statement containing a UNION operator must have an "
                                              "equal number of expressions in their target lists."),
                               true, 1);
            // A column that is NULL in the first query takes its type from the next that has one; a
            // number, date or bit in any query makes the column one (strings are converted to it).
            for (std::size_t k = 0; k < cols.size(); ++k) {
                const SqlType before = columns[k].type;
                meetType(columns[k].type, cols[k].type);
                // When the column's type comes from this part, the shown scale comes from it as
                // well.
                if (columns[k].type.name != before.name && columns[k].type.name == cols[k].type.name)
                    columns[k].scale = cols[k].scale;
            }
        }
        partSql.push_back(std::move(part));
        partColumns.push_back(std::move(cols));
    }
    // Only a UNION without ALL compares rows, so only it refuses large types. The check uses the
    // column types after they met.
    for (std::size_t i = 0; i + 1 < s.parts.size(); ++i)
        if (isWord(s.unions[i], u"UNION"))
            checkDistinct(columns, s.parts[i + 1].line);
    QString sql;
    for (std::size_t i = 0; i < partSql.size(); ++i) {
        // Each query's strings become the column's type, as the server converts each row it unites.
        QStringList items;
        bool convertedAny = false;
        // Example: a first part giving an int and a second giving '7' as varchar make the column
        // int. The second part is then wrapped in a SELECT that converts its "o1" to int.
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const QString name = QStringLiteral("\"o%1\"").arg(k + 1);
            const SqlType& from = partColumns[i][k].type;
            if (from.kind() == ValueKind::String && outranksText(columns[k].type)) {
                items << converted({name, from}, columns[k].type, false, s.parts[i].line) + QStringLiteral(" AS ") + name;
                convertedAny = true;
            } else {
                items << name;
            }
        }
        QString part = std::move(partSql[i]);
        if (convertedAny)
            part = QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + part + u')';
        if (i > 0) {
            // SQLite takes a few hundred terms in one compound; longer ones go on from a query of the first.
            if (i % 250 == 0)
                sql = QStringLiteral("SELECT * FROM (") + sql + u')';
            sql += u' ' + s.unions[i - 1] + u' ';
        }
        sql += part;
    }
    // The compound's ORDER BY may name only its output columns, either by position or by name.
    if (!s.orderBy.empty()) {
        QStringList terms;
        for (const OrderItem& o : s.orderBy)
            terms << orderTerm(o, columns, nullptr, true);
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    return sql;
}

// Each type sorts and compares under its own collation: texts under TCI, decimals under TDEC,
// sql_variant under TVAR. All other types use SQLite's own order.
QString Translator::sortKey(const QString& sql, const SqlType& type)
{
    if (textLike(type))
        return sql + QStringLiteral(" COLLATE TCI");
    if (isDecimal(type))
        return sql + QStringLiteral(" COLLATE TDEC");
    if (type.kind() == ValueKind::Variant)
        return sql + QStringLiteral(" COLLATE TVAR");
    return sql;
}

QString Translator::orderTerm(const OrderItem& o, const std::vector<OutColumn>& columns, Scope* scope, bool compound,
                              const QStringList* itemSql)
{
    // With itemSql, which WITH TIES passes, a position or name is written as the select item's own
    // expression in parentheses. Otherwise it is written as the output name "oN".
    auto item = [&](int k) { // 1-based
        return itemSql ? u'(' + (*itemSql)[k - 1] + u')' : QStringLiteral("\"o%1\"").arg(k);
    };
    const Expr& e = *o.expr;
    QString sql;
    SqlType type;
    // Example: ORDER BY 2 sorts by "o2" with the second column's type. A position of 0, or one
    // past the end of the list, is error 108.
    if (e.kind == Expr::Kind::Literal && isWord(e.literalType, u"int")) {
        const int k = e.value.toInt();
        if (k < 1 || k > static_cast<int>(columns.size()))
            throw SqlError(108, 15, e.line,
                           QStringLiteral("The ORDER BY position number %1 is out of range of the number of items in "
                                          "the select list.")
                               .arg(k),
                           true, 1);
        sql = item(k);
        type = columns[static_cast<std::size_t>(k - 1)].type;
    } else {
        int found = -1;
        // A one-part name equal to an output name sorts by that output column, so a query can sort
        // by an alias.
        if (e.kind == Expr::Kind::Column && e.name.parts.size() == 1)
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (!columns[i].name.isEmpty() && sameName(columns[i].name, e.name.last())) {
                    found = static_cast<int>(i);
                    break;
                }
        if (found >= 0) {
            sql = item(found + 1);
            type = columns[static_cast<std::size_t>(found)].type;
        } else if (compound) {
            throw SqlError(104, 15, e.line,
                           QStringLiteral("ORDER BY items must appear in the select list if the statement contains a "
                                          "UNION operator."),
                           true, 1);
        } else {
            // Otherwise the term is an expression of the query's own scope.
            const TExpr t = expr(e, scope);
            sql = t.sql;
            type = t.type;
        }
    }
    if (comparesNot(type))
        throw notComparable(e.line);
    sql = sortKey(sql, type);
    if (o.desc)
        sql += QStringLiteral(" DESC");
    return sql;
}

QStringList Translator::selectItems(const QuerySpec& q, Scope& scope, std::vector<OutColumn>& columns)
{
    QStringList items; // left empty when only checking
    columns.clear();
    for (const SelectItem& item : q.items) {
        // * expands every source. With a qualifier, it expands only the sources whose alias, or
        // whose object name when there is no alias, matches the qualifier's last part.
        if (item.star) {
            if (q.from.empty())
                throw SqlError(263, 16, q.line, QStringLiteral("Must specify table to select from."), true, 1);
            bool matched = false;
            for (const Source& s : scope.sources) {
                if (!item.starOf.empty()) {
                    const QString qual = item.starOf.last();
                    const bool ok = s.alias.isEmpty() ? sameName(qual, s.object) : sameName(qual, s.alias);
                    if (!ok)
                        continue;
                }
                matched = true;
                // Reading every column is recorded, so the rights check covers each column of the
                // source.
                if (s.access >= 0)
                    m_accesses[static_cast<std::size_t>(s.access)].allColumns = true;
                const std::vector<SourceColumn>& cols = s.cols();
                columns.reserve(columns.size() + cols.size());
                // A physical name that starts with '(' is a view or a derived query. shownScale is
                // told whether the column is a table's own.
                const bool exact = !s.physical.startsWith(u'(');
                for (const SourceColumn& c : cols) {
                    if (&q == m_xmlQuery && m_xmlTables)
                        m_xmlTables->push_back(s.alias.isEmpty() ? s.object : s.alias);
                    columns.push_back({c.name, c.type, shownScale(c.type, exact)});
                    if (!m_checking)
                        items << asOutput(c.ref, columns.size());
                }
            }
            if (!matched)
                throw err::badColumnPrefix(q.line, item.starOf.display());
            continue;
        }
        // IDENTITY() of SELECT INTO: the new table numbers its rows (executeSelectInto).
        if (!q.into.empty() && item.expr->kind == Expr::Kind::Func && isWord(item.expr->text, u"IDENTITY")) {
            columns.push_back({item.hasAlias ? item.alias : QString(), resolveType(item.expr->type), -1});
            items << QStringLiteral("NULL AS \"o%1\"").arg(columns.size());
            continue;
        }
        // exprWithScale also reports the scale to show, or -1 when there is none.
        int scale = -1;
        const TExpr t = exprWithScale(*item.expr, &scope, scale);
        // An unaliased item that is not a column has no name.
        QString name;
        if (item.hasAlias)
            name = item.alias;
        else if (item.expr->kind == Expr::Kind::Column)
            name = item.expr->name.last();
        columns.push_back({name, t.type, scale});
        if (&q == m_xmlQuery && m_xmlTables) {
            const Source* source = nullptr;
            if (item.expr->kind == Expr::Kind::Column)
                column(*item.expr, &scope, &source);
            m_xmlTables->push_back(source ? (source->alias.isEmpty() ? source->object : source->alias) : QString());
        }
        if (m_checking)
            continue;
        // HAVING without GROUP BY makes the rows one group, even where the select list has no aggregate.
        const bool oneGroup = items.isEmpty() && q.having && q.groupBy.empty() && !aggregates(*item.expr);
        // Example: SELECT 1 FROM t HAVING count(*) > 0 writes its first item as CASE WHEN count(*)
        // >= 0 THEN 1 END. The aggregate makes SQLite treat all rows as one group, and one item is
        // enough, which items.isEmpty() picks out.
        QString sql = oneGroup ? QStringLiteral("CASE WHEN count(*) >= 0 THEN %1 END").arg(t.sql) : t.sql;
        // Text other than a column's carries the collation too: DISTINCT, UNION and the
        // queries around a derived table compare by it.
        if (item.expr->kind != Expr::Kind::Column && textLike(t.type))
            sql += QStringLiteral(" COLLATE TCI");
        items << asOutput(sql, columns.size());
    }
    return items;
}

QString Translator::limited(const QuerySpec& q, QString sql)
{
    if (q.top)
        sql += QStringLiteral(" LIMIT ") + topCount(q, sql);
    return sql;
}

QString Translator::topCount(const QuerySpec& q, const QString& sql)
{
    // A plain TOP writes its count as a number.
    if (!q.topPercent)
        return QString::number(q.top->value.toLongLong());
    const double pct = q.top->value.toDouble();
    if (pct < 0 || pct > 100)
        throw SqlError(1031, 15, q.line, QStringLiteral("Percent values must be between 0 and 100."), true, 1);
    // The share of the rows the query gives, counted by running it once more without a limit.
    return QStringLiteral("(SELECT CAST((count(*) * %1 + 99.9999999) / 100 AS INTEGER) FROM (%2))")
        .arg(QString::number(pct, 'g', 17), sql);
}

QString Translator::querySpec(const QuerySpec& q, Scope* parent, std::vector<OutColumn>& columns,
                              const std::vector<OrderItem>* orderBy)
{
    // A parenthesised query is read as a query of its own inside SELECT * FROM (...), and it has
    // no keys.
    if (q.nested) {
        m_keyed = nullptr;
        return QStringLiteral("SELECT * FROM (") + select(*q.nested, parent, columns) + u')';
    }
    // The levels of ROLLUP and CUBE tell the columns they roll up by their SQL: written out.
    const bool checking = m_checking && q.withGroups.isEmpty();
    // Checking is switched off for ROLLUP and CUBE, and the outer setting is restored on exit.
    const auto restoreChecking = qScopeGuard([this, outer = std::exchange(m_checking, checking)] { m_checking = outer; });
    Scope scope;
    scope.parent = parent;
    // keyed is taken from the caller. m_keying carries it to the FROM's sources and is restored
    // when this query ends.
    KeyedQuery* const keyed = std::exchange(m_keyed, nullptr);
    const auto restore = qScopeGuard([this, outer = std::exchange(m_keying, keyed)] { m_keying = outer; });
    QString fromSql;
    std::optional<SplitJoin> split;
    if (!q.from.empty()) {
        // A FROM of many tables may be split (not for a cursor's keys, nor beside *= and =*).
        std::size_t tables = 0;
        for (const TableRefPtr& r : q.from)
            tables += tablesOf(*r);
        if (tables > kJoinedTables && !keyed && !m_checking && !hasOldOuterJoin(q.where.get())) {
            m_split.emplace();
            // GROUP BY ALL keeps its WHERE whole for the aggregates, so none of its terms is
            // pushed into the levels.
            if (!q.groupByAll)
                m_split->where = q.where.get();
        }
        const QString sql = from(q.from, scope);
        // The split description comes back from from() with the WHERE terms that were placed into
        // levels.
        split = std::exchange(m_split, std::nullopt);
        if (!m_checking)
            fromSql = QStringLiteral(" FROM ") + sql;
    }
    // Every finished text passes through filled, which fills in the split's placeholders when
    // there is a split.
    auto filled = [&split](QString sql) { return split ? filledSplit(*split, sql) : sql; };
    QString outerJoinWhere;
    const bool oldJoins = oldOuterJoins(q, scope, fromSql, outerJoinWhere);
    if (q.withTies && (!orderBy || orderBy->empty()))
        throw SqlError(1062, 16, q.line,
                       QStringLiteral("The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY "
                                      "clause."),
                       true, 1);
    if (q.groupByAll && !q.withGroups.isEmpty())
        throw err::unsupported(q.line, QStringLiteral("GROUP BY ALL with ROLLUP or CUBE"));
    // GROUP BY ALL: the groups of all rows, each aggregate over the rows the WHERE keeps.
    const bool groupAll = q.groupByAll && q.where;
    // Set for this query's aggregates only: the outer query's filter back when it ends.
    QString outerFilter;
    const Scope* outerFilterScope = nullptr;
    const auto restoreFilter = qScopeGuard([&] {
        if (groupAll) {
            m_groupAllFilter = std::move(outerFilter);
            m_groupAllScope = outerFilterScope;
        }
    });
    // Example: SELECT k, count(*) FROM t WHERE v > 0 GROUP BY ALL k writes no WHERE, so every k
    // has a group, and its count covers only the rows v > 0 keeps. The outer query's filter is
    // saved and restored at the end.
    if (groupAll) {
        outerFilter = m_groupAllFilter;
        outerFilterScope = m_groupAllScope;
        m_groupAllFilter = expr(*q.where, &scope).sql;
        m_groupAllScope = &scope;
    }
    if (q.withTies && (q.distinct || !q.withGroups.isEmpty()))
        throw err::unsupported(q.line, q.distinct ? QStringLiteral("TOP WITH TIES with DISTINCT")
                                                  : QStringLiteral("TOP WITH TIES with ROLLUP or CUBE"));
    // ROLLUP or CUBE goes to groupingLevels, which writes the whole query. Its keys get no
    // columns.
    if (!q.withGroups.isEmpty() && !q.groupBy.empty()) {
        if (keyed) {
            QStringList none;
            keyColumns(*keyed, q, none);
        }
        return filled(groupingLevels(q, scope, fromSql, columns, orderBy));
    }
    QStringList items = selectItems(q, scope, columns);
    if (m_checking && (keyed || q.withTies)) // one (empty) item a column, as where written out
        items.resize(static_cast<qsizetype>(columns.size()));
    if (keyed)
        keyColumns(*keyed, q, items);
    // WITH TIES: the rows ranked by the ORDER BY, written with the select list's expressions for its names.
    QStringList itemNames;
    QString rank;
    if (q.withTies) {
        QStringList itemSql;
        for (const QString& item : items) {
            // Example: the item a + 1 AS "o2" splits into a + 1 and "o2". The outer query selects
            // the names, and RANK() uses the expressions.
            const qsizetype as = item.lastIndexOf(QLatin1String(" AS \""));
            itemSql << item.left(as);
            itemNames << item.mid(as + 4);
        }
        QStringList terms;
        for (const OrderItem& o : *orderBy)
            terms << orderTerm(o, columns, &scope, false, &itemSql);
        rank = QStringLiteral(", RANK() OVER (ORDER BY %1) AS \"t_rank\"").arg(terms.join(QStringLiteral(", ")));
    }
    if (q.distinct)
        checkDistinct(columns, q.line);
    QString sql;
    if (!m_checking) {
        sql = QStringLiteral("SELECT ");
        if (q.distinct)
            sql += QStringLiteral("DISTINCT ");
        sql += items.join(QStringLiteral(", "));
        sql += rank;
        sql += fromSql;
        if (oldJoins)
            sql += outerJoinWhere;
    }
    if (q.where && !groupAll && !oldJoins && split && !split->placed.empty()) {
        // The terms no level of a split FROM took.
        std::vector<const Expr*> terms;
        conjuncts(*q.where, terms);
        QStringList rest;
        for (const Expr* t : terms)
            if (std::find(split->placed.begin(), split->placed.end(), t) == split->placed.end())
                rest << u'(' + expr(*t, &scope).sql + u')';
        if (!rest.isEmpty())
            sql += QStringLiteral(" WHERE ") + rest.join(QStringLiteral(" AND "));
    } else if (q.where && !groupAll && !oldJoins) {
        const TExpr where = expr(*q.where, &scope);
        if (!m_checking)
            sql += QStringLiteral(" WHERE ") + where.sql;
    }
    if (!q.groupBy.empty()) {
        QStringList g;
        for (const ExprPtr& e : q.groupBy) {
            TExpr t = expr(*e, &scope);
            if (comparesNot(t.type))
                throw notComparable(e->line);
            if (m_checking)
                continue;
            // Group keys compare as sorts do: texts under TCI and sql_variant under TVAR. Other
            // types keep their own order.
            g << (textLike(t.type)                         ? t.sql + QStringLiteral(" COLLATE TCI")
                  : t.type.kind() == ValueKind::Variant ? t.sql + QStringLiteral(" COLLATE TVAR")
                                                        : t.sql);
        }
        if (!m_checking)
            sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
    }
    if (q.having) {
        const TExpr having = expr(*q.having, &scope);
        if (!m_checking)
            sql += QStringLiteral(" HAVING ") + having.sql;
    }
    // checkGrouping runs after every clause is translated, so it sees the query's whole select
    // list and scope.
    checkGrouping(q, scope, orderBy, columns);
    if (orderBy && !orderBy->empty()) {
        QStringList terms;
        for (const OrderItem& o : *orderBy)
            terms << orderTerm(o, columns, &scope, false);
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    // Example: TOP 2 WITH TIES over ranks 1, 2, 2, 4 keeps the three rows ranked 2 or lower, in
    // rank order.
    if (q.withTies)
        return filled(QStringLiteral("SELECT %1 FROM (%2) WHERE \"t_rank\" <= %3 ORDER BY \"t_rank\"")
                          .arg(itemNames.join(QStringLiteral(", ")), sql, topCount(q, sql)));
    return filled(limited(q, sql));
}

// ---- expressions ---------------------------------------------------------------

TExpr Translator::column(const Expr& e, Scope* scope, const Source** sourceOut)
{
    const NameParts& parts = e.name.parts;
    const QString& col = parts.last();
    const qsizetype qual = parts.size() - 1; // the parts before the column's name
    // Example: dbo.t.c has two qualifier parts, so t must be the source's object and dbo its
    // owner. An aliased source is reached only by its alias alone, so t.c fails for FROM t AS x.
    // Empty parts, as in db..t.c, are not compared.
    auto qualifies = [&](const Source& s) {
        if (qual == 0)
            return true;
        if (!s.alias.isEmpty())
            return qual == 1 && alike(parts[0], s.alias);
        if (!alike(parts[qual - 1], s.object))
            return false;
        if (qual >= 2 && !parts[qual - 2].isEmpty() && !alike(parts[qual - 2], s.owner))
            return false;
        if (qual >= 3 && !parts[qual - 3].isEmpty() && !alike(parts[qual - 3], s.database))
            return false;
        return true;
    };
    bool prefixSeen = false;
    // Scopes are searched from the innermost outward. Two matches within one scope are ambiguous,
    // and the first scope with a match wins.
    for (Scope* sc = scope; sc; sc = sc->parent) {
        const Source* foundSource = nullptr;
        const SourceColumn* found = nullptr;
        for (const Source& s : sc->sources) {
            if (!qualifies(s))
                continue;
            prefixSeen = true;
            for (const SourceColumn& c : s.cols()) {
                if (alike(c.name, col)) {
                    if (found)
                        throw err::ambiguousColumn(e.line, col);
                    found = &c;
                    foundSource = &s;
                }
            }
        }
        if (found) {
            // Each subquery being translated that `sc` stands outside of reads the query around it.
            for (auto f = m_subqueries.rbegin(); f != m_subqueries.rend(); ++f) {
                Scope* x = f->outer;
                while (x && x != sc)
                    x = x->parent;
                // A subquery whose outer chain does not reach sc contains sc, and so does every
                // subquery around it, so the walk stops there.
                if (!x)
                    break;
                f->correlated = true;
            }
            if (sourceOut)
                *sourceOut = foundSource;
            // The column's id is recorded for the rights check of its table.
            if (foundSource->access >= 0)
                m_accesses[static_cast<std::size_t>(foundSource->access)].columns.insert(found->colid);
            return {found->ref, found->type};
        }
        // A qualified name whose prefix matched in this scope but which has no such column is
        // invalid. Outer scopes are not tried.
        if (qual > 0 && prefixSeen)
            throw err::invalidColumn(e.line, col);
    }
    // The prefix matched nowhere, so the error names the prefix rather than the column.
    if (qual > 0)
        throw err::badColumnPrefix(e.line, parts.mid(0, qual).join(u'.'));
    throw err::invalidColumn(e.line, col);
}

namespace {

// An expression whose value stays the same for all the rows of a statement: literals and variables.
bool fixedForStatement(const Expr& e)
{
    switch (e.kind) {
    case Expr::Kind::Literal:
    case Expr::Kind::Variable: return true;
    case Expr::Kind::Unary:
    case Expr::Kind::Binary:
    case Expr::Kind::Cast:
        // A unary, binary or cast expression counts only when all its operands are fixed too.
        return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& x) { return x && fixedForStatement(*x); });
    default: return false;
    }
}

// An operand that SET ANSI_NULLS OFF compares NULL with as a value: a variable or a NULL literal.
bool comparesAsValue(const Expr& e)
{
    return e.kind == Expr::Kind::Variable || (e.kind == Expr::Kind::Literal && isWord(e.literalType, u"null"));
}

} // namespace

TExpr Translator::comparison(const QString& op, const Expr& a, const Expr& b, Scope* scope)
{
    TExpr l = expr(a, scope);
    // ALL, ANY or SOME puts its word in the subquery's op. A plain comparison with a subquery has
    // none.
    const bool quantified = b.kind == Expr::Kind::Subquery && !b.op.isEmpty();
    QString subquery, row;
    TExpr r;
    if (quantified) {
        // x op ALL|ANY (query): each row of the query compared with x, as three-valued logic combines them.
        std::vector<OutColumn> cols;
        subquery = this->subquery(*b.select, scope, cols);
        if (cols.size() != 1)
            throw SqlError(116, 16, b.line,
                           QStringLiteral("Only one expression can be specified in the select list when the subquery "
                                          "is not introduced with EXISTS."),
                           true, 1);
        // The subquery's rows are read under the alias tN, and its one column as "o1".
        ++m_aliases;
        if (!m_checking)
            row = QStringLiteral("t%1").arg(m_aliases);
        r = {m_checking ? QString() : sqlId(row) + QStringLiteral(".\"o1\""), cols[0].type};
    } else {
        r = expr(b, scope);
    }
    // Each side's kind told once: a date literal and matchTypes give a side the other's type, and so its kind.
    ValueKind lk = l.type.kind(), rk = r.type.kind();
    // A text literal compared with a date is read as a date once, here.
    auto dateLiteral = [&](const Expr& lit, TExpr& t, ValueKind& kind, const TExpr& other, ValueKind otherKind) {
        // A varchar or nvarchar literal beside a datetime is converted now and bound with the
        // other side's type, so a bad date fails at translation.
        if (lit.kind == Expr::Kind::Literal && otherKind == ValueKind::DateTime
            && (isWord(lit.literalType, u"varchar") || isWord(lit.literalType, u"nvarchar"))) {
            const QVariant v = convertValue(lit.value, ValueKind::String, SqlType::of(QStringLiteral("datetime")),
                                            false, 0, lit.line);
            t = {param(v), other.type};
            kind = otherKind;
        }
    };
    dateLiteral(a, l, lk, r, rk);
    dateLiteral(b, r, rk, l, lk);
    // text, ntext and image are of these two kinds.
    auto large = [](const SqlType& t, ValueKind k) {
        return (k == ValueKind::String || k == ValueKind::Binary) && comparesNot(t);
    };
    if (large(l.type, lk) || large(r.type, rk))
        throw notComparable(a.line);
    // Example: int_col = '12' converts '12' to int on the string side, so the comparison is
    // numeric. A number is never converted to a string.
    if (lk == ValueKind::String && outranksText(rk)) {
        l = {converted(l, r.type, false, a.line), r.type};
        lk = rk;
    } else if (rk == ValueKind::String && outranksText(lk)) {
        r = {converted(r, l.type, false, a.line), l.type};
        rk = lk;
    }
    const bool variant = lk == ValueKind::Variant || rk == ValueKind::Variant;
    // While checking, a comparison without sql_variant ends here. With sql_variant it goes on, so
    // toVariant can check the base types.
    if (m_checking && !variant)
        return {QString(), bitType()};
    QString sqlOp = op;
    // !=, !< and !> become SQLite's <>, >= and <=.
    if (isWord(op, u"!="))
        sqlOp = QStringLiteral("<>");
    else if (isWord(op, u"!<"))
        sqlOp = QStringLiteral(">=");
    else if (isWord(op, u"!>"))
        sqlOp = QStringLiteral("<=");
    // Under ANSI_NULLS OFF, = and <> with a variable or a NULL literal take NULL as a value; between
    // columns and other expressions they stay three-valued.
    if (!m_ansiNulls && (isWord(sqlOp, u"=") || isWord(sqlOp, u"<>")) && (comparesAsValue(a) || comparesAsValue(b)))
        sqlOp = isWord(sqlOp, u"=") ? QStringLiteral("IS") : QStringLiteral("IS NOT");
    QString right = r.sql;
    if (variant) {
        // The other side becomes a sql_variant: families first, then values.
        l.sql = u'(' + toVariant(l, false, a.line) + QStringLiteral(" COLLATE TVAR)");
        right = toVariant(r, false, b.line);
    } else if (textLike(l.type) && textLike(r.type))
        right += QStringLiteral(" COLLATE TCI");
    else if (isDecimal(l.type) || isDecimal(r.type))
        decimalComparison(l, a, r, b, right);
    if (m_checking)
        return {QString(), bitType()};
    const QString compared = u'(' + l.sql + u' ' + sqlOp + u' ' + right + u')';
    if (!quantified)
        return {compared, bitType()};
    // Example for x > ALL (q): CASE WHEN EXISTS(a row where NOT (x > r)) THEN 0 WHEN EXISTS(a row
    // where (x > r) IS NULL) THEN NULL ELSE 1 END. An empty query gives 1 for ALL and 0 for ANY.
    const QString rows = QStringLiteral("EXISTS (SELECT 1 FROM (%1) AS %2 WHERE ").arg(subquery, sqlId(row));
    const bool all = isWord(b.op, u"ALL");
    // ALL: false where one row compares false; ANY: true where one compares true; else unknown where one is.
    return {QStringLiteral("(CASE WHEN %1%2%3) THEN %4 WHEN %1%3 IS NULL) THEN NULL ELSE %5 END)")
                .arg(rows, all ? QStringLiteral("NOT ") : QString(), compared, all ? QStringLiteral("0") : QStringLiteral("1"),
                     all ? QStringLiteral("1") : QStringLiteral("0")),
            bitType()};
}

// A value that is already sql_variant passes as it is. Any other value goes through t_tovar with
// its type's name bound and its length, precision and scale written out.
QString Translator::toVariant(const TExpr& value, bool explicitCast, int line)
{
    if (value.type.kind() == ValueKind::Variant)
        return value.sql;
    // checkVariantBase refuses types a sql_variant cannot hold before any SQL is written.
    checkVariantBase(value.type, explicitCast, line);
    QString sql = QLatin1String("t_tovar(") + value.sql + u',';
    appendParam(sql, value.type.name);
    sql.append(u',');
    appendNumber(sql, value.type.length);
    sql.append(u',');
    appendNumber(sql, value.type.precision);
    sql.append(u',');
    appendNumber(sql, value.type.scale);
    sql.append(u')');
    return sql;
}

void Translator::matchTypes(TExpr& a, TExpr& b, int line)
{
    if (comparesNot(a.type) || comparesNot(b.type))
        throw notComparable(line);
    // A value that does not convert is the conversion's error (245, 8114, 241), not a row less.
    const ValueKind ak = a.type.kind(), bk = b.type.kind();
    // Only the string side is ever converted. Any other pair is left as it is.
    if (ak == ValueKind::String && outranksText(bk))
        a = {converted(a, b.type, false, line), b.type};
    else if (bk == ValueKind::String && outranksText(ak))
        b = {converted(b, a.type, false, line), a.type};
}

void Translator::decimalComparison(TExpr& l, const Expr& a, TExpr& r, const Expr& b, QString& right)
{
    // A decimal meets a float as a float, anything else as a decimal compared by value.
    const SqlType& other = isDecimal(l.type) ? r.type : l.type;
    if (other.kind() == ValueKind::Float) {
        // A real brings the decimal to single precision (a real column = 0.15 holds where it was stored from 0.15).
        if (isWord(other.name, u"real")) {
            TExpr& d = isDecimal(l.type) ? l : r;
            d.sql = converted(d, other, false, a.line);
            d.type = other;
        }
        // Both sides are cast to SQLite REAL for the comparison.
        l.sql = QStringLiteral("CAST(%1 AS REAL)").arg(l.sql);
        right = QStringLiteral("CAST(%1 AS REAL)").arg(r.sql);
        return;
    }
    // A decimal beside a date or binary value is left to SQLite as it is.
    if (other.kind() == ValueKind::DateTime || other.kind() == ValueKind::Binary)
        return;
    // Example: dec_col = 1.5 keeps dec_col's stored text on the left and writes t_dtext(?n)
    // COLLATE TDEC on the right, so the two compare by value under TDEC.
    l.sql = decimalText(l.sql, isDecimal(l.type) && a.kind == Expr::Kind::Column);
    right = decimalText(r.sql, isDecimal(r.type) && b.kind == Expr::Kind::Column) + QStringLiteral(" COLLATE TDEC");
}

// CONVERT whose style is an expression: the style is worked out with the value, row by row. Only
// where the engine follows every style (datetime and money to text, text to datetime) or none matters;
// a float to text would come out in style 0, so that is refused.
TExpr Translator::convertedWithStyle(const Expr& e, TExpr a, int fromScale, const SqlType& to, Scope* scope)
{
    const ValueKind from = a.type.kind();
    const bool toText = to.kind() == ValueKind::String;
    if (((from == ValueKind::Float || from == ValueKind::Variant) && toText) || to.kind() == ValueKind::Variant)
        throw err::unsupported(e.line, QStringLiteral("CONVERT from %1 to %2 with a style that is neither a number nor "
                                                      "a variable")
                                           .arg(a.type.name, to.name));
    // text and ntext convert only to character types. Any other target is error 529.
    if ((isWord(a.type.name, u"text") || isWord(a.type.name, u"ntext")) && !toText)
        throw SqlError(529, 16, e.line,
                       QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.").arg(a.type.name, to.name),
                       true, 2);
    const bool money = isWord(a.type.name, u"money") || isWord(a.type.name, u"smallmoney");
    // A scaled value that is neither money nor decimal is turned into its style-0 text first.
    // Money keeps its value, and its digits are chosen by the style at run time (check 2).
    if (toText && fromScale >= 0 && !money && !(isWord(a.type.name, u"decimal") || isWord(a.type.name, u"numeric")))
        a = scaledToText(a, 0);
    const TExpr style = expr(*e.args[1], scope);
    // A NULL value gives NULL. The style's SQL stays in the text, unread, so its bound parameters
    // still appear in it.
    if (isWord(a.type.name, u"null"))
        return {QStringLiteral("(CASE WHEN 1 THEN NULL ELSE %1 END)").arg(style.sql), to};
    if (to.kind() == ValueKind::Binary)
        a = integerBytes(a, to);
    // 1: a datetime's style is checked (Msg 281); 2: money's style gives its digits.
    const int checks = (from == ValueKind::DateTime && toText ? 1 : 0) | (money && toText ? 2 : 0);
    // The arguments are the value, its kind, the target's bound name, length, precision and scale,
    // the style converted to int, the source type's bound name, the checks, and the bound line.
    return {QStringLiteral("t_convs(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
                .arg(a.sql)
                .arg(kindCode(a.type))
                .arg(param(to.name))
                .arg(to.length)
                .arg(to.precision)
                .arg(to.scale)
                .arg(converted(style, SqlType::of(QStringLiteral("int")), true, e.line))
                .arg(param(a.type.name))
                .arg(checks)
                .arg(param(e.line)),
            to};
}

QString Translator::converted(const TExpr& value, const SqlType& to, bool strict, int line)
{
    // A NULL-typed value is the literal NULL, whatever the target type.
    if (isWord(value.type.name, u"null"))
        return QStringLiteral("NULL");
    if (to.kind() == ValueKind::Variant)
        return toVariant(value, false, line);
    // Money and other values with a shown scale become their text first, and that text is then
    // converted again.
    if (to.kind() == ValueKind::String && shownScale(value.type, false) >= 0)
        return converted(scaledToText(value, 0), to, strict, line); // money: "7.90"
    // Integers and texts go to binary through their bytes first.
    if (to.kind() == ValueKind::Binary && (value.type.kind() == ValueKind::Int || value.type.kind() == ValueKind::String))
        return converted(integerBytes(value, to), to, strict, line);
    // Put together in one go (a chain of arg() reads the growing text once per argument); the line
    // is bound so that statements alike but for their line share one prepared statement.
    QString sql;
    sql.reserve(value.sql.size() + 48);
    sql.append(QLatin1String("t_conv(")).append(value.sql).append(u',');
    appendNumber(sql, kindCode(value.type));
    sql.append(u',');
    appendParam(sql, to.name);
    sql.append(u',');
    appendNumber(sql, to.length);
    sql.append(u',');
    appendNumber(sql, to.precision);
    sql.append(u',');
    appendNumber(sql, to.scale);
    // ANSI_WARNINGS OFF: a write cuts what is too long for its column.
    sql.append(strict && m_session.m_ansiWarnings ? QLatin1String(",1,0,") : QLatin1String(",0,0,"));
    appendParam(sql, line);
    sql.append(u')');
    return sql;
}

namespace {

// & | and ^ chain at one level with + and -, so a + b & c is taken as one run of steps.
bool isAdditive(const QString& op)
{
    return isWord(op, u"+") || isWord(op, u"-") || isWord(op, u"&") || isWord(op, u"|") || isWord(op, u"^");
}

bool isMultiplicative(const QString& op)
{
    return isWord(op, u"*") || isWord(op, u"/") || isWord(op, u"%");
}

// The operands of a left-leaning chain of operators of one level, walked in a
// loop: "a + b - c" gives a, then (+, b), (-, c).
const Expr& chain(const Expr& e, bool (*sameLevel)(const QString&), std::vector<const Expr*>& rights)
{
    // Example: a + b - c parses as ((a + b) - c). The walk goes down the left arguments, collects
    // the - node and then the + node, stops at a, and reverses them, so the right operands come
    // out as b and then c.
    const Expr* at = &e;
    while (at->kind == Expr::Kind::Binary && sameLevel(at->op)) {
        rights.push_back(at);
        at = at->args[0].get();
    }
    std::reverse(rights.begin(), rights.end());
    return *at;
}

bool isLargeObject(const SqlType& t)
{
    return isWord(t.name, u"text") || isWord(t.name, u"ntext") || isWord(t.name, u"image");
}

QString operatorName(const QString& op)
{
    // The operator's name as it appears in the 403 and 8117 messages.
    return isWord(op, u"+")   ? QStringLiteral("add")
           : isWord(op, u"-") ? QStringLiteral("subtract")
           : isWord(op, u"*") ? QStringLiteral("multiply")
           : isWord(op, u"/") ? QStringLiteral("divide")
                        : QStringLiteral("modulo");
}

bool sameLogical(const Expr& e, const QString& op)
{
    // The operator text must be exactly equal, which is how logical tells one chain of AND or OR
    // apart from the other.
    return e.kind == Expr::Kind::Binary && e.op == op;
}

// =, <>, !=, <, >, <=, >=, !< and !>.
bool isComparison(const QString& op)
{
    // One character: =, < or >. Two characters: <>, !=, <=, >=, !< or !>. Anything else is not a
    // comparison.
    if (op.size() == 1)
        return op[0] == u'=' || op[0] == u'<' || op[0] == u'>';
    if (op.size() != 2)
        return false;
    const char16_t a = op[0].unicode();
    const char16_t b = op[1].unicode();
    return (a == u'<' && b == u'>') || ((a == u'!' || a == u'<' || a == u'>') && b == u'=')
           || (a == u'!' && (b == u'<' || b == u'>'));
}

} // namespace

// The integer and float types whose results t_chk and t_steps check against the type's range.
bool Translator::checkable(const SqlType& type)
{
    const QString& n = type.name;
    return isWord(n, u"int") || isWord(n, u"bigint") || isWord(n, u"smallint") || isWord(n, u"tinyint")
           || isWord(n, u"float") || isWord(n, u"real");
}

QString Translator::checked(const QString& sql, const SqlType& type, int line)
{
    // Results of integer and float arithmetic are checked against their type, as the server does.
    if (checkable(type))
        return QStringLiteral("t_chk(%1, %2, %3)").arg(sql, param(type.name)).arg(line);
    return sql;
}

TExpr Translator::logical(const Expr& e, Scope* scope)
{
    // AND and OR chains of any length: the operands in a loop, written as a
    // balanced tree so that SQLite's depth stays small.
    // Each operand translated as the walk reaches it, from left to right.
    QVarLengthArray<const Expr*, 16> todo{&e};
    QVarLengthArray<const Expr*, 16> operands; // a condition's few, in place
    // Example: (a AND b) AND c pops the top node, pushes c and then (a AND b), then pops that and
    // pushes b and then a. The operands come out as a, b, c.
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (sameLogical(*x, e.op)) {
            todo.push_back(x->args[1].get());
            todo.push_back(x->args[0].get());
            continue;
        }
        operands.push_back(x);
    }
    // Many ORed `column = literal` of one column are that column IN (the literals), as SQLite would
    // otherwise compare each literal with all those before it; written where the first of them was.
    constexpr std::size_t kListed = 32;
    std::vector<std::vector<const Expr*>> lists;
    QVarLengthArray<int, 16> listOf(operands.size(), -1);
    // Example: forty ORed terms id = 1 OR id = 2 ... become one id IN (1, 2, ...), written where
    // id = 1 stood. The '#' or '$' in the key keeps numbers and texts of one column in separate
    // lists, and lowerName makes ID and id one key.
    if (isWord(e.op, u"OR") && static_cast<std::size_t>(operands.size()) >= kListed) {
        QHash<QString, int> byColumn;
        for (qsizetype i = 0; i < operands.size(); ++i) {
            const Expr& x = *operands[i];
            if (x.kind != Expr::Kind::Binary || !isWord(x.op, u"=") || x.args[0]->kind != Expr::Kind::Column
                || x.args[1]->kind != Expr::Kind::Literal)
                continue;
            const QString& type = x.args[1]->literalType;
            const bool number = isWord(type, u"int");
            if (!number && !isWord(type, u"varchar") && !isWord(type, u"nvarchar"))
                continue;
            const QString key = (number ? u'#' : u'$') + lowerName(x.args[0]->name.parts.join(u'.'));
            auto at = byColumn.find(key);
            if (at == byColumn.end()) {
                at = byColumn.insert(key, static_cast<int>(lists.size()));
                lists.emplace_back();
            }
            lists[static_cast<std::size_t>(*at)].push_back(&x);
            listOf[i] = *at;
        }
        // Only a column of the literals' kind: an int column with numbers, a text column with texts.
        for (std::size_t k = 0; k < lists.size(); ++k) {
            const Expr& first = *lists[k].front();
            // The column is translated to learn its kind. A list shorter than 32, or whose column
            // does not match its literals, is emptied, and its terms are then written one by one.
            const ValueKind kind = expr(*first.args[0], scope).type.kind();
            const bool number = isWord(first.args[1]->literalType, u"int");
            if (lists[k].size() < kListed || kind != (number ? ValueKind::Int : ValueKind::String))
                lists[k].clear();
        }
    }
    QStringList sql;
    for (qsizetype i = 0; i < operands.size(); ++i) {
        const int list = listOf[i];
        if (list >= 0 && !lists[static_cast<std::size_t>(list)].empty()) {
            std::vector<const Expr*>& members = lists[static_cast<std::size_t>(list)];
            // Later members of a list write nothing, because the IN written at the first member
            // already holds them.
            if (members.front() != operands[i])
                continue;
            // An IN node over the operands' own column and literals, handed back to them after.
            Expr in;
            in.kind = Expr::Kind::InList;
            in.line = members.front()->line;
            const auto handBack = qScopeGuard([&in] {
                for (ExprPtr& arg : in.args)
                    (void)arg.release();
            });
            in.args.reserve(members.size() + 1);
            // The IN node borrows the column and literal nodes. The guard releases them before the
            // node is destroyed, so they remain owned by the original terms.
            in.args.push_back(ExprPtr(members.front()->args[0].get()));
            for (const Expr* m : members)
                in.args.push_back(ExprPtr(m->args[1].get()));
            TExpr t = expr(in, scope);
            if (!m_checking)
                sql << std::move(t.sql);
            continue;
        }
        TExpr t = expr(*operands[i], scope);
        if (!m_checking)
            sql << std::move(t.sql);
    }
    if (m_checking)
        return {QString(), bitType()};
    const QString glue = u' ' + e.op + u' ';
    // Example: five operands a to e become (a OR b), (c OR d), e; then ((a OR b) OR (c OR d)), e;
    // then one term. The nesting grows with the base-2 logarithm of the count.
    while (sql.size() > 1) {
        QStringList next;
        for (qsizetype i = 0; i < sql.size(); i += 2)
            next << (i + 1 < sql.size() ? u'(' + sql[i] + glue + sql[i + 1] + u')' : sql[i]);
        sql = next;
    }
    return {sql.front(), bitType()};
}

TExpr Translator::arithmetic(const Expr& e, Scope* scope)
{
    std::vector<const Expr*> steps;
    const Expr& first = chain(e, isAdditive(e.op) ? isAdditive : isMultiplicative, steps);
    // Chains are written so that SQLite's depth grows slowly with their length (runs of steps in one
    // call, concatenations as a balanced tree); a chain longer than this is refused before any work.
    if (steps.size() >= 4000)
        throw err::nestedTooDeeply(e.line);
    TExpr acc = expr(first, scope);
    // The SQL operator acc ends with at its top ("" when acc is one term), so
    // that a run of the same operator is written flat: a + b + c, not ((a + b) + c).
    QString top;
    // Set once a step other than a concatenation is written. The result then needs the final
    // check, unless its last step was already a checked one.
    bool arithmeticDone = false;
    bool concatenated = false;
    // Integer and float steps are checked one by one, as the server does: a run of
    // them goes into one t_steps call (a bounded number per call), never a call per step.
    QString runBase;
    QStringList runArgs;
    QStringList runSteps; // "op type" of each step of the run
    bool lastChecked = false;
    // The operands of the run of || that acc ends with, written as a balanced tree.
    QStringList concatTerms;
    for (const Expr* step : steps) {
        const QString& op = step->op;
        const int line = step->line;
        TExpr b = expr(*step->args[1], scope);
        // sql_variant in any step is 8117, named after that step's operator.
        if (acc.type.kind() == ValueKind::Variant || b.type.kind() == ValueKind::Variant)
            throw SqlError(8117, 16, line,
                           QStringLiteral("Operand data type sql_variant is invalid for %1 operator.")
                               .arg(isWord(op, u"&")   ? QStringLiteral("boolean AND")
                                    : isWord(op, u"|") ? QStringLiteral("boolean OR")
                                    : isWord(op, u"^") ? QStringLiteral("boolean XOR")
                                                 : operatorName(op)),
                           true, 1);
        auto flat = [&](const QString& sqlOp, const QString& right, const SqlType& type) {
            runArgs.clear();
            lastChecked = false;
            // A concatenation keeps all the terms of its run and rebuilds a balanced tree of ||
            // after each one, so a long chain of text + stays shallow for SQLite.
            if (isWord(sqlOp, u"||")) {
                if (top != sqlOp)
                    concatTerms = {top.isEmpty() ? acc.sql : u'(' + acc.sql + u')'};
                concatTerms << right;
                QStringList tree = concatTerms;
                while (tree.size() > 1) {
                    QStringList up;
                    for (qsizetype i = 0; i < tree.size(); i += 2)
                        up << (i + 1 < tree.size() ? u'(' + tree[i] + QStringLiteral(" || ") + tree[i + 1] + u')'
                                                   : tree[i]);
                    tree = up;
                }
                acc = {tree.front(), type};
                top = sqlOp;
                return;
            }
            // A run of one level stays flat: a + b - c is written without parentheses, since -
            // shares + as its level. An accumulated text whose top operator is of another level is
            // wrapped in parentheses first.
            const QString level = isWord(sqlOp, u"-") ? QStringLiteral("+") : sqlOp;
            if (!top.isEmpty() && top != level)
                acc.sql = u'(' + acc.sql + u')';
            acc.sql += u' ' + sqlOp + u' ' + right;
            acc.type = type;
            top = level;
        };
        auto call = [&](const QString& sql, const SqlType& type) {
            runArgs.clear();
            lastChecked = false;
            if (!top.isEmpty())
                acc.sql = u'(' + acc.sql + u')';
            acc = {sql, type};
            top.clear();
        };
        // The accumulated text in parentheses when it ends in an operator, so it can stand as one
        // argument.
        auto closed = [&]() { return top.isEmpty() ? acc.sql : u'(' + acc.sql + u')'; };
        // One step of a run: t_steps(line, 'op type;op type;...', a, b1, b2, ...), up to the number of
        // arguments SQLite takes in one call; a longer run nests calls.
        auto runStep = [&](const QString& spec, const QString& left, const QString& right, const SqlType& type) {
            constexpr qsizetype kStepsPerCall = 120;
            // Example: for ints, a + b starts a run, t_steps(L, '+ int', a, b). Then - c joins it,
            // t_steps(L, '+ int;- int', a, b, c). After 120 operands the next step starts a new
            // run on the call so far, nesting one call inside the next.
            if (!lastChecked || runArgs.size() >= kStepsPerCall) {
                runBase = left;
                runArgs.clear();
                runSteps.clear();
            }
            runSteps << spec;
            runArgs << right;
            acc = {QStringLiteral("t_steps(%1, '%2', %3, %4)")
                       .arg(line)
                       .arg(runSteps.join(u';'), runBase, runArgs.join(QStringLiteral(", "))),
                   type};
            top.clear();
            lastChecked = true;
        };
        auto checkedStep = [&](const QString& sqlOp, const QString& left, const QString& right, const SqlType& type) {
            if (!checkable(type))
                return false;
            runStep(sqlOp + u' ' + type.name, left, right, type);
            return true;
        };
        // Decimal, numeric, money and smallmoney results, exactly: a step "op type:precision:scale".
        auto decimalStep = [&](const QString& sqlOp, const QString& left, const QString& right, const SqlType& ta,
                               const SqlType& tb) {
            // Used only when arithmeticResult gives a type of decimal kind. Its precision and
            // scale are written into the step, so t_steps computes in exactly that type.
            const SqlType t = arithmeticResult(decimalOp(sqlOp), ta, tb);
            if (!isDecimal(t))
                return false;
            runStep(QStringLiteral("%1 %2:%3:%4").arg(sqlOp, decimalName(t)).arg(t.precision).arg(t.scale), left,
                    right, t);
            return true;
        };
        // Example: 'a' + NULL gives coalesce('a', '', NULL), which is 'a'. A text operand that is
        // NULL at run time gives ''.
        if (!m_session.m_concatNullYieldsNull && isWord(op, u"+")
            && (isWord(acc.type.name, u"null")) != (isWord(b.type.name, u"null"))
            && (isWord(acc.type.name, u"null") ? b : acc).type.kind() == ValueKind::String) {
            // CONCAT_NULL_YIELDS_NULL OFF: the text alone, the NULL kept in the text unread.
            const bool nullFirst = isWord(acc.type.name, u"null");
            acc = {QStringLiteral("coalesce(%1, '', %2)").arg(nullFirst ? b.sql : closed(), nullFirst ? closed() : b.sql),
                   nullFirst ? b.type : acc.type};
            top.clear();
            runArgs.clear();
            lastChecked = false;
            continue;
        }
        if (isWord(acc.type.name, u"null") || isWord(b.type.name, u"null")) {
            // NULL, with the operands kept in the text unread: the values bound for them stay bound.
            acc = {QStringLiteral("(CASE WHEN 0 THEN coalesce(%1, %2) END)").arg(closed(), b.sql),
                   isWord(acc.type.name, u"null") ? b.type : acc.type};
            top.clear();
            runArgs.clear();
            lastChecked = false;
            continue;
        }
        // Operators no operand of the type takes: text, ntext and image in any arithmetic, two
        // character or two binary values in anything but +.
        {
            const ValueKind ka = acc.type.kind(), kb = b.type.kind();
            const SqlType* bad = isLargeObject(acc.type) ? &acc.type : isLargeObject(b.type) ? &b.type : nullptr;
            if (!bad && !isWord(op, u"+") && ka == kb && (ka == ValueKind::String || ka == ValueKind::Binary))
                bad = b.type.isUnicode() && !acc.type.isUnicode() ? &b.type : &acc.type;
            if (bad && (isWord(op, u"+") || isWord(op, u"-") || isWord(op, u"*") || isWord(op, u"/") || isWord(op, u"%")))
                throw SqlError(403, 16, line,
                               QStringLiteral("Invalid operator for data type. Operator equals %1, type equals %2.")
                                   .arg(operatorName(op), bad->name),
                               true);
        }
        // Binary meets a number as an integer of the number's type (123 - 0x42 is 57).
        if (acc.type.kind() == ValueKind::Binary && b.type.kind() == ValueKind::Int) {
            acc = {converted({closed(), acc.type}, SqlType::of(b.type.name), false, line), SqlType::of(b.type.name)};
            top.clear();
        }
        // The other order: an integer on the left turns a binary right side into an integer of the
        // left's type.
        if (b.type.kind() == ValueKind::Binary && acc.type.kind() == ValueKind::Int)
            b = {converted(b, SqlType::of(acc.type.name), false, line), SqlType::of(acc.type.name)};
        const ValueKind ka = acc.type.kind();
        const ValueKind kb = b.type.kind();
        if (isWord(op, u"+")) {
            // Example: varchar(10) + nvarchar(20) is nvarchar(30). Lengths stop at 8000, and an
            // unknown length gives -1.
            if (ka == ValueKind::String && kb == ValueKind::String) {
                SqlType t = acc.type.isUnicode() || b.type.isUnicode() ? SqlType::of(QStringLiteral("nvarchar"))
                                                                       : SqlType::of(QStringLiteral("varchar"));
                t.length = (acc.type.length > 0 && b.type.length > 0) ? std::min(8000, acc.type.length + b.type.length)
                                                                      : -1;
                if (!m_session.m_concatNullYieldsNull) { // a NULL string is read as ''
                    if (!isWord(top, u"||")) {
                        acc.sql = QStringLiteral("coalesce(%1, '')").arg(closed());
                        top.clear();
                    }
                    b.sql = QStringLiteral("coalesce(%1, '')").arg(b.sql);
                }
                flat(QStringLiteral("||"), b.sql, t);
                concatenated = true;
                continue;
            }
            arithmeticDone = true;
            if (acc.type.isNumeric() && b.type.isNumeric()) {
                // A decimal step is tried first, then a checked step, and otherwise a flat +.
                if (decimalStep(QStringLiteral("+"), closed(), b.sql, acc.type, b.type))
                    continue;
                const SqlType t = numericResult(acc.type, b.type);
                if (!checkedStep(QStringLiteral("+"), closed(), b.sql, t))
                    flat(QStringLiteral("+"), b.sql, t);
                continue;
            }
            // Example: a datetime + 2 adds two days through t_dateadd, and the result keeps the
            // date's type.
            if (ka == ValueKind::DateTime && b.type.isNumeric()) {
                call(QStringLiteral("t_dateadd('day', %1, %2, %3, %4)").arg(b.sql, closed()).arg(smallFlag(acc.type)).arg(line),
                     acc.type);
                continue;
            }
            if (kb == ValueKind::DateTime && acc.type.isNumeric()) {
                call(QStringLiteral("t_dateadd('day', %1, %2, %3, %4)").arg(closed(), b.sql).arg(smallFlag(b.type)).arg(line),
                     b.type);
                continue;
            }
            // One side numeric: the text is converted to the number, as the server does.
            if (acc.type.isNumeric() && kb == ValueKind::String) {
                const QString right = converted(b, acc.type, false, line);
                if (decimalStep(QStringLiteral("+"), closed(), right, acc.type, acc.type))
                    continue;
                if (!checkedStep(QStringLiteral("+"), closed(), right, acc.type))
                    flat(QStringLiteral("+"), right, acc.type);
                continue;
            }
            // Text on the left is converted to the number's type. When neither a decimal nor a
            // checked step applies, the sum is a plain SQL + in parentheses.
            if (b.type.isNumeric() && ka == ValueKind::String) {
                if (decimalStep(QStringLiteral("+"), converted({closed(), acc.type}, b.type, false, line), b.sql,
                                b.type, b.type))
                    continue;
                if (checkedStep(QStringLiteral("+"), converted({closed(), acc.type}, b.type, false, line), b.sql,
                                b.type))
                    continue;
                call(u'(' + converted({closed(), acc.type}, b.type, false, line) + QStringLiteral(" + ") + b.sql + u')',
                     b.type);
                continue;
            }
            // Any other pair, such as text with a date, goes to t_add. The type is the string
            // side's when there is one, and empty otherwise.
            call(QStringLiteral("t_add(%1, %2, %3)").arg(closed(), b.sql).arg(line),
                 ka == ValueKind::String ? acc.type : kb == ValueKind::String ? b.type : SqlType());
            continue;
        }
        arithmeticDone = true;
        // A datetime minus a number subtracts that many days.
        if (isWord(op, u"-") && ka == ValueKind::DateTime && b.type.isNumeric()) {
            call(QStringLiteral("t_dateadd('day', -(%1), %2, %3, %4)").arg(b.sql, closed()).arg(smallFlag(acc.type)).arg(line),
                 acc.type);
            continue;
        }
        // A text operand is converted to the other side's numeric type, or to float when the other
        // side is not a number.
        auto numericSide = [&](const TExpr& x, const TExpr& other) {
            if (x.type.kind() == ValueKind::String)
                return converted(x, other.type.isNumeric() ? other.type : SqlType::of(QStringLiteral("float")), false,
                                 line);
            return x.sql;
        };
        const SqlType t = numericResult(acc.type, b.type);
        const QString sb = numericSide(b, acc);
        // For a string operand, the decimal result is worked out with the other side's numeric
        // type in its place.
        if ((isWord(op, u"-") || isWord(op, u"*") || isWord(op, u"/") || isWord(op, u"%"))
            && decimalStep(op, numericSide({closed(), acc.type}, b), sb,
                           ka == ValueKind::String && b.type.isNumeric() ? b.type : acc.type,
                           kb == ValueKind::String && acc.type.isNumeric() ? acc.type : b.type))
            continue;
        if ((isWord(op, u"-") || isWord(op, u"*") || isWord(op, u"/") || isWord(op, u"%"))
            && checkedStep(op, numericSide({closed(), acc.type}, b), sb, t))
            continue;
        // - and * that were not written as a checked step are written flat, or as a call when the
        // left side is converted text.
        if (isWord(op, u"-") || isWord(op, u"*")) {
            if (ka == ValueKind::String)
                call(u'(' + numericSide({closed(), acc.type}, b) + u' ' + op + u' ' + sb + u')', t);
            else
                flat(op, sb, t);
            continue;
        }
        const QString sa = numericSide({closed(), acc.type}, b);
        // / and % go to t_div and t_mod with the line. ^ is built from | and &, so 6 ^ 3 is (7) -
        // (2) = 5. & and | are written as they are.
        if (isWord(op, u"/"))
            call(QStringLiteral("t_div(%1, %2, %3)").arg(sa, sb).arg(line), t);
        else if (isWord(op, u"%"))
            call(QStringLiteral("t_mod(%1, %2, %3)").arg(sa, sb).arg(line), t);
        else if (isWord(op, u"^"))
            call(QStringLiteral("((%1 | %2) - (%1 & %2))").arg(sa, sb), t);
        else
            call(u'(' + sa + u' ' + op + u' ' + sb + u')', t);
    }
    // The final t_chk applies only when arithmetic was written and the last step was not a checked
    // run. A concatenated text is cut to 8000 bytes, or to 4000 characters for Unicode.
    QString sql = top.isEmpty() ? acc.sql : u'(' + acc.sql + u')';
    if (arithmeticDone && !lastChecked)
        sql = checked(sql, acc.type, e.line);
    if (concatenated && acc.type.kind() == ValueKind::String)
        sql = QStringLiteral("t_cut(%1, %2)").arg(sql).arg(acc.type.isUnicode() ? 4000 : 8000); // the longest text
    return {sql, acc.type};
}

TExpr Translator::expr(const Expr& e, Scope* scope)
{
    stopIfCancelled(e.line);
    // While a ROLLUP or CUBE level is being written (m_level), rolledUp may answer for the
    // expression before the switch below.
    if (m_level)
        if (std::optional<TExpr> rolled = rolledUp(e, scope))
            return *rolled;
    switch (e.kind) {
    case Expr::Kind::Literal: {
        const QString& t = e.literalType;
        if (isWord(t, u"null"))
            return {QStringLiteral("NULL"), SqlType::of(QStringLiteral("null"))};
        if (isWord(t, u"int")) { // an int, decimal(10,0) where it meets a decimal (1.0 / 3 is 0.333333333333)
            if (m_checking)
                return {QString(), SqlType::of(QStringLiteral("int"))};
            // The integer is bound through numberParam when m_bindNumbers allows it and the
            // literal qualifies. Otherwise its text is written into the SQL.
            QString sql = m_bindNumbers ? numberParam(e.value.toString()) : QString();
            return {sql.isEmpty() ? e.value.toString() : std::move(sql), SqlType::of(QStringLiteral("int"))};
        }
        if (isWord(t, u"decimal")) {
            // A decimal of the digits written: 9.99 is decimal(3,2).
            const QString text = e.value.toString();
            int digits = 0;
            bool significant = false;
            for (const QChar c : text) {
                significant = significant || (c >= u'1' && c <= u'9') || c == u'.';
                digits += significant && c.isDigit() ? 1 : 0;
            }
            const std::optional<Decimal> d = Decimal::parse(text);
            if (!d || digits > 38)
                throw SqlError(1007, 15, e.line,
                               QStringLiteral("The number '%1' is out of the range for numeric representation "
                                              "(maximum precision 38).")
                                   .arg(text.startsWith(u'-') ? text.mid(1) : text),
                               true, 1);
            // A literal's type is numeric (it shows in a sql_variant and in SELECT INTO).
            SqlType type = decimalType({std::max({1, digits, d->scale}), d->scale});
            type.name = QStringLiteral("numeric");
            return {param(d->toString()), type};
        }
        if (isWord(t, u"money")) {
            // A money literal is converted now, bound, and typed money(19,4).
            const SqlType money = SqlType::of(QStringLiteral("money"), -1, 19, 4);
            return {param(convertValue(e.value, ValueKind::String, money, false, 0, e.line)), money};
        }
        if (isWord(t, u"float")) {
            bool ok = false;
            // A float literal is written as its own text, but only when it reads as a finite
            // number. Anything else is an overflow.
            const double d = e.value.toString().toDouble(&ok);
            if (!ok || !std::isfinite(d))
                throw err::overflow(e.line, QStringLiteral("float"));
            return {e.value.toString(), SqlType::of(QStringLiteral("float"))};
        }
        // A binary literal is bound, with its byte count as its length.
        if (isWord(t, u"varbinary"))
            return {param(e.value), SqlType::of(QStringLiteral("varbinary"), static_cast<int>(e.value.toByteArray().size()))};
        if (isWord(t, u"datepart"))
            throw err::syntaxNear(e.line, e.value.toString());
        // Any other literal is bound as text. Its length is at least 1, so '' is typed with length
        // 1.
        const QString text = e.value.toString();
        const int length = std::max(1, static_cast<int>(text.size()));
        return {param(text), SqlType::of(t, length)};
    }
    case Expr::Kind::Column:
        return column(e, scope);
    case Expr::Kind::Variable: {
        // Only checking, no value is bound: the type is all a variable gives. Inside a view or a function
        // the names are the function's.
        if (m_checking && m_declared && !m_variableParams && !m_chainCatalog && m_session.m_viewDepth == 0)
            if (const SqlType* type = m_declared->find(e.text))
                return {QString(), *type};
        EngineSession::Variable* v = m_session.variable(e.text);
        if (!v)
            throw err::mustDeclare(e.line, e.text);
        // m_variableParams records the zero-based index of the parameter about to be bound,
        // together with the variable's name.
        if (m_variableParams)
            m_variableParams->emplace_back(m_params.size(), e.text);
        return {param(v->value), v->type};
    }
    case Expr::Kind::SysVar: {
        SqlType type;
        const QVariant v = m_session.systemVariable(e.text, type, e.line);
        return {param(v), type};
    }
    case Expr::Kind::Unary: {
        const TExpr a = expr(*e.args[0], scope);
        // NOT wraps its operand. While checking, only the bit type is reported.
        if (isWord(e.op, u"NOT"))
            return {m_checking ? QString() : QStringLiteral("(NOT ") + a.sql + u')', bitType()};
        if (isWord(e.op, u"-") && a.type.kind() == ValueKind::Variant)
            throw SqlError(8117, 16, e.line, QStringLiteral("Operand data type sql_variant is invalid for minus operator."),
                           true, 1);
        if (isWord(e.op, u"+"))
            return a;
        if (isWord(e.op, u"-") && isDecimal(a.type))
            return {QStringLiteral("t_dneg(%1, '%2', %3)").arg(a.sql, decimalName(a.type)).arg(e.line), a.type};
        // Integer and float negation is checked against its type, like any other arithmetic.
        return {checked(u'(' + e.op + a.sql + u')', a.type, e.line), a.type};
    }
    case Expr::Kind::Binary: {
        const QString& op = e.op;
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return logical(e, scope);
        if (isComparison(op))
            return comparison(op, *e.args[0], *e.args[1], scope);
        if (isWord(op, u"*=") || isWord(op, u"=*")) // among the ANDed conditions of a SELECT's WHERE only
            throw err::unsupported(e.line, QStringLiteral("*= and =* outside the WHERE of a SELECT"));
        return arithmetic(e, scope);
    }
    case Expr::Kind::Func:
        // An aggregate of the query that a ROLLUP or CUBE level is writing is marked inAggregate
        // while it is translated.
        if (m_level && scope == m_level->scope && isAggregate(e.text) && !isWord(e.text, u"GROUPING")) {
            const auto restore = qScopeGuard([this, outer = std::exchange(m_level->inAggregate, true)] {
                m_level->inAggregate = outer;
            });
            return function(e, scope);
        }
        if (scope && scope->parent && isAggregate(e.text) && !isWord(e.text, u"GROUPING") && outerAggregate(e, *scope)) {
            // An aggregate of an outer query's rows, in a subquery's WHERE: SQLite takes it as the outer
            // query's where it stands in a select list, here of a query of its own.
            TExpr t = function(e, scope);
            t.sql = QStringLiteral("(SELECT ") + t.sql + u')';
            return t;
        }
        return function(e, scope);
    case Expr::Kind::Case: {
        std::size_t i = 0;
        std::optional<TExpr> op;
        // A simple CASE's operand is translated once and met with each WHEN value.
        if (e.hasOperand) {
            op = expr(*e.args[0], scope);
            i = 1;
        }
        // The result has the type of highest precedence among the results; strings take a number's.
        SqlType type;
        auto meet = [&](const SqlType& t) { meetType(type, t); };
        const std::size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
        std::vector<std::pair<TExpr, TExpr>> pairs; // kept for the SQL only
        for (; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2) {
            TExpr w = expr(*e.args[i], scope);
            if (op)
                matchTypes(*op, w, e.line);
            TExpr then = expr(*e.args[i + 1], scope);
            meet(then.type);
            if (!m_checking)
                pairs.emplace_back(std::move(w), std::move(then));
        }
        std::optional<TExpr> otherwise;
        if (e.hasElse) {
            otherwise = expr(*e.args.back(), scope);
            meet(otherwise->type);
        }
        // Example: CASE WHEN c THEN 1 ELSE '2' END has type int, so '2' is converted to int.
        auto result = [&](const TExpr& t) {
            return t.type.kind() == ValueKind::String && outranksText(type) ? converted(t, type, false, e.line) : t.sql;
        };
        // Under ANSI_NULLS OFF, WHEN NULL (or a variable) meets a NULL operand as = does there.
        bool nullEqual = false;
        // Example: CASE @v WHEN NULL THEN 1 END under ANSI_NULLS OFF is written CASE WHEN (@v IS
        // NULL) THEN 1 END. One such WHEN turns every WHEN into IS.
        if (!m_ansiNulls && op) {
            nullEqual = comparesAsValue(*e.args[0]);
            for (std::size_t k = 1; k + 1 < pairsEnd + 1 && k < pairsEnd; k += 2)
                nullEqual = nullEqual || comparesAsValue(*e.args[k]);
        }
        if (m_checking)
            return {QString(), type};
        QString sql = QStringLiteral("CASE");
        // A text operand compares with its WHEN values under TCI.
        const QString collation = op && textLike(op->type) ? QStringLiteral(" COLLATE TCI") : QString();
        if (op && !nullEqual)
            sql += u' ' + op->sql + collation;
        for (const auto& [w, t] : pairs)
            sql += QStringLiteral(" WHEN ")
                   + (nullEqual ? u'(' + op->sql + QStringLiteral(" IS ") + w.sql + collation + u')' : w.sql)
                   + QStringLiteral(" THEN ") + result(t);
        if (otherwise)
            sql += QStringLiteral(" ELSE ") + result(*otherwise);
        return {sql + QStringLiteral(" END"), type};
    }
    case Expr::Kind::Cast: {
        int fromScale = -1;
        TExpr a = exprWithScale(*e.args[0], scope, fromScale);
        const SqlType to = resolveType(e.type, true);
        int style = 0;
        if (e.args.size() > 1) {
            const Expr& s = *e.args[1];
            if (s.kind == Expr::Kind::Variable) {
                // A variable's value is the statement's constant, as every variable here is.
                const EngineSession::Variable* v = m_session.variable(s.text);
                if (!v)
                    throw err::mustDeclare(s.line, s.text);
                if (v->value.isNull()) // the value's SQL stays: its parameters are bound all the same
                    return {QStringLiteral("(CASE WHEN 1 THEN NULL ELSE %1 END)").arg(a.sql), to};
                bool ok = false;
                style = v->value.toString().trimmed().toInt(&ok);
                if (!ok)
                    throw err::conversion(e.line, v->value.toString(), QStringLiteral("int"));
            } else if (s.kind == Expr::Kind::Literal && isWord(s.literalType, u"int")) {
                // A literal int style is used as it is.
                style = s.value.toInt();
            } else {
                // Any other expression as the style is worked out row by row by
                // convertedWithStyle.
                return convertedWithStyle(e, a, fromScale, to, scope);
            }
        }
        if ((isWord(a.type.name, u"text") || isWord(a.type.name, u"ntext")) && to.kind() != ValueKind::String)
            throw SqlError(529, 16, e.line,
                           QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.")
                               .arg(a.type.name, to.name),
                           true, 2);
        checkGuidSource(a.type, to, true, e.line);
        if (hijriConversion(a.type.kind(), to.kind(), style))
            throw hijriRefused(e.line, a.type.kind(), to, style);
        // The server's one text for a style it does not know names datetime, whichever way the value goes.
        if (((a.type.kind() == ValueKind::DateTime && to.kind() == ValueKind::String)
             || (a.type.kind() == ValueKind::String && to.kind() == ValueKind::DateTime))
            && !validDateStyle(style))
            throw SqlError(281, 16, e.line,
                           QStringLiteral("%1 is not a valid style number when converting from %2 to a character "
                                          "string.")
                               .arg(style)
                               .arg(a.type.kind() == ValueKind::DateTime ? a.type.name : to.name),
                           true, 1);
        if (to.kind() == ValueKind::String && fromScale >= 0 && !(isWord(a.type.name, u"decimal") || isWord(a.type.name, u"numeric")))
            a = scaledToText(a, style); // money; a decimal's text has its scale already
        if (isWord(a.type.name, u"null"))
            return {QStringLiteral("NULL"), to};
        if (to.kind() == ValueKind::Variant)
            return {toVariant(a, true, e.line), to};
        if (to.kind() == ValueKind::Binary)
            a = integerBytes(a, to);
        // The arguments to t_conv are the value, its kind, the target's bound name, length,
        // precision and scale, strict flag 0, the style, and the line written as a number.
        return {QStringLiteral("t_conv(%1, %2, %3, %4, %5, %6, 0, %7, %8)")
                    .arg(a.sql)
                    .arg(kindCode(a.type))
                    .arg(param(to.name))
                    .arg(to.length)
                    .arg(to.precision)
                    .arg(to.scale)
                    .arg(style)
                    .arg(e.line),
                to};
    }
    case Expr::Kind::Subquery: {
        std::vector<OutColumn> cols;
        const QString sql = subquery(*e.select, scope, cols);
        // A scalar subquery must give exactly one column, or it is error 116.
        if (cols.size() != 1)
            throw SqlError(116, 16, e.line,
                           QStringLiteral("Only one expression can be specified in the select list when the subquery "
                                          "is not introduced with EXISTS."),
                           true, 1);
        return {m_checking ? QString() : u'(' + sql + u')', cols[0].type};
    }
    case Expr::Kind::Exists: {
        std::vector<OutColumn> cols;
        const QString sql = subquery(*e.select, scope, cols);
        return {m_checking ? QString() : QStringLiteral("EXISTS (") + sql + u')', bitType()};
    }
    case Expr::Kind::InList: {
        TExpr a = expr(*e.args[0], scope);
        QStringList items;
        std::vector<TExpr> values;
        values.reserve(e.args.size() - 1);
        // The list's numbers are written out too, as its texts are below.
        const bool binding = std::exchange(m_bindNumbers, false);
        const auto restore = qScopeGuard([&] { m_bindNumbers = binding; });
        for (std::size_t i = 1; i < e.args.size(); ++i) {
            // A text written out is written into the SQL as it is: SQLite looks each numbered value up
            // among all the others, which a long list would pay for with the square of its length.
            const Expr& x = *e.args[i];
            if (x.kind == Expr::Kind::Literal && (isWord(x.literalType, u"varchar") || isWord(x.literalType, u"nvarchar"))) {
                const QString text = x.value.toString();
                // A text holding a NUL or a surrogate character is bound like any other expression
                // instead of written out.
                if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isNull() || c.isSurrogate(); })) {
                    stopIfCancelled(x.line);
                    values.push_back({m_checking ? QString() : sqlString(text),
                                      SqlType::of(x.literalType, std::max(1, static_cast<int>(text.size())))});
                    continue;
                }
            }
            values.push_back(expr(x, scope));
        }
        // Each value is met with the left side, so a string beside a number is converted to the
        // number's type.
        for (TExpr& v : values)
            matchTypes(a, v, e.line);
        // Texts compare under TCI only when every value is text. One decimal makes them all
        // compare as decimal text, and one sql_variant makes them all variants.
        bool text = textLike(a.type);
        bool decimal = isDecimal(a.type);
        bool variant = a.type.kind() == ValueKind::Variant;
        for (const TExpr& v : values) {
            text = text && textLike(v.type);
            decimal = decimal || isDecimal(v.type);
            variant = variant || v.type.kind() == ValueKind::Variant;
        }
        if (variant) {
            for (std::size_t i = 0; i < values.size(); ++i)
                items << toVariant(values[i], false, e.args[i + 1]->line);
            return {QStringLiteral("((%1 COLLATE TVAR)%2%3))")
                        .arg(toVariant(a, false, e.line), e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN ("),
                             items.join(QStringLiteral(", "))),
                    bitType()};
        }
        for (const TExpr& t : values)
            items << (decimal ? decimalText(t.sql, false) : t.sql);
        QString left = text ? u'(' + a.sql + QStringLiteral(" COLLATE TCI)") : a.sql;
        if (decimal)
            left = u'(' + decimalText(a.sql, isDecimal(a.type) && e.args[0]->kind == Expr::Kind::Column)
                   + QStringLiteral(" COLLATE TDEC)");
        if (!m_ansiNulls) {
            // IN is = to each value: under ANSI_NULLS OFF a variable or NULL among them takes NULL as a value.
            const bool leftAsValue = comparesAsValue(*e.args[0]);
            bool any = leftAsValue;
            for (std::size_t i = 1; i < e.args.size(); ++i)
                any = any || comparesAsValue(*e.args[i]);
            if (any) {
                QStringList terms;
                for (qsizetype i = 0; i < items.size(); ++i)
                    terms << left + (leftAsValue || comparesAsValue(*e.args[static_cast<std::size_t>(i) + 1])
                                         ? QStringLiteral(" IS ")
                                         : QStringLiteral(" = "))
                                 + items[i];
                return {(e.negated ? QStringLiteral("(NOT (") : QStringLiteral("((")) + terms.join(QStringLiteral(" OR "))
                            + QStringLiteral("))"),
                        bitType()};
            }
        }
        return {u'(' + left + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                    items.join(QStringLiteral(", ")) + QStringLiteral("))"),
                bitType()};
    }
    case Expr::Kind::InSelect: {
        TExpr a = expr(*e.args[0], scope);
        std::vector<OutColumn> cols;
        QString sub = subquery(*e.select, scope, cols);
        if (cols.size() != 1)
            throw SqlError(116, 16, e.line,
                           QStringLiteral("Only one expression can be specified in the select list when the subquery "
                                          "is not introduced with EXISTS."),
                           true, 1);
        // inner stands for the subquery's "o1", and matchTypes may convert it.
        TExpr inner{QStringLiteral("\"o1\""), cols[0].type};
        matchTypes(a, inner, e.line);
        // When the subquery's column was converted, the subquery is wrapped so that it selects the
        // converted value.
        if (inner.type.name != cols[0].type.name) {
            sub = QStringLiteral("SELECT ") + inner.sql + QStringLiteral(" FROM (") + sub + u')';
            cols[0].type = inner.type;
        }
        QString left =
            textLike(a.type) && textLike(cols[0].type) ? u'(' + a.sql + QStringLiteral(" COLLATE TCI)") : a.sql;
        if (cols[0].type.kind() == ValueKind::Variant)
            left = u'(' + toVariant(a, false, e.line) + QStringLiteral(" COLLATE TVAR)");
        return {u'(' + left + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + sub +
                    QStringLiteral("))"),
                bitType()};
    }
    case Expr::Kind::Between: {
        TExpr a = expr(*e.args[0], scope);
        TExpr lo = expr(*e.args[1], scope);
        TExpr hi = expr(*e.args[2], scope);
        // Varchar literal bounds of a BETWEEN on a datetime are converted to its type now and
        // bound.
        if (a.type.kind() == ValueKind::DateTime) {
            for (auto [x, t] : {std::pair{e.args[1].get(), &lo}, std::pair{e.args[2].get(), &hi}})
                if (x->kind == Expr::Kind::Literal && (isWord(x->literalType, u"varchar") || isWord(x->literalType, u"nvarchar")))
                    *t = {param(convertValue(x->value, ValueKind::String, a.type, false, 0, x->line)), a.type};
        }
        matchTypes(a, lo, e.line);
        matchTypes(a, hi, e.line);
        QString left = textLike(a.type) ? u'(' + a.sql + QStringLiteral(" COLLATE TCI)") : a.sql;
        if (a.type.kind() == ValueKind::Variant || lo.type.kind() == ValueKind::Variant
            || hi.type.kind() == ValueKind::Variant) {
            left = u'(' + toVariant(a, false, e.line) + QStringLiteral(" COLLATE TVAR)");
            lo.sql = toVariant(lo, false, e.line);
            hi.sql = toVariant(hi, false, e.line);
        } else if (isDecimal(a.type) || isDecimal(lo.type) || isDecimal(hi.type)) {
            // A decimal column uses its stored text. Every other side goes through t_dtext.
            const bool column = isDecimal(a.type) && e.args[0]->kind == Expr::Kind::Column;
            left = u'(' + decimalText(a.sql, column) + QStringLiteral(" COLLATE TDEC)");
            lo.sql = decimalText(lo.sql, false);
            hi.sql = decimalText(hi.sql, false);
        }
        return {u'(' + left + (e.negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) + lo.sql +
                    QStringLiteral(" AND ") + hi.sql + u')',
                bitType()};
    }
    case Expr::Kind::Like: {
        const TExpr a = expr(*e.args[0], scope);
        const TExpr p = expr(*e.args[1], scope);
        // sql_variant on either side is 8116, naming argument 1 or 2.
        for (int i = 0; i < 2; ++i)
            if ((i ? p : a).type.kind() == ValueKind::Variant)
                throw SqlError(8116, 16, e.line,
                               QStringLiteral("Argument data type sql_variant is invalid for argument %1 of like "
                                              "function.")
                                   .arg(i + 1),
                               true, 1);
        QString esc = QStringLiteral("NULL");
        bool literalEscape = true; // none, or written out
        if (e.args.size() > 2) {
            const Expr& x = *e.args[2];
            // The escape is one character, neither none nor more.
            if (x.kind == Expr::Kind::Literal && !x.value.isNull() && x.value.toString().size() != 1)
                throw SqlError(506, 16, e.line,
                               QStringLiteral("The invalid escape character \"%1\" was specified in a LIKE predicate.")
                                   .arg(x.value.toString()),
                               false, 1);
            // Only a literal escape, or none at all, lets the range of a literal pattern be worked
            // out now.
            literalEscape = x.kind == Expr::Kind::Literal;
            const TExpr escape = expr(x, scope);
            if (!m_checking)
                esc = QStringLiteral("t_escape(%1, %2)").arg(escape.sql).arg(e.line);
        }
        if (m_checking)
            return {QString(), bitType()};
        const QString call = QStringLiteral("t_like(%1, %2, %3)").arg(a.sql, p.sql, esc);
        if (e.negated)
            return {QStringLiteral("(NOT ") + call + u')', bitType()};
        // A column's text is also held between the bounds of the pattern's fixed start, which an index
        // on it can seek; the bounds let through every text the pattern matches, so the answer is the
        // call's, NULL included.
        const Expr& pattern = *e.args[1];
        if (e.args[0]->kind != Expr::Kind::Column || a.type.kind() != ValueKind::String || !fixedForStatement(pattern))
            return {call, bitType()};
        const QString column = u'(' + a.sql + QStringLiteral(" COLLATE TCI)");
        if (pattern.kind == Expr::Kind::Literal && literalEscape) {
            if (!isWord(pattern.literalType, u"varchar") && !isWord(pattern.literalType, u"nvarchar"))
                return {call, bitType()};
            QChar escape;
            if (e.args.size() > 2 && !e.args[2]->value.isNull())
                escape = e.args[2]->value.toString().at(0);
            // Example: col LIKE 'ab%' is written as col >= low AND col < high AND t_like(...),
            // with low and high taken from likeRange. With no upper bound only the lower bound is
            // written, and a pattern likeRange cannot bound uses the call alone.
            const std::optional<LikeRange> r = likeRange(pattern.value.toString(), escape);
            if (!r)
                return {call, bitType()};
            QString sql = u'(' + column + QStringLiteral(" >= ") + param(r->low);
            if (r->high)
                sql += QStringLiteral(" AND ") + column + QStringLiteral(" < ") + param(*r->high);
            return {sql + QStringLiteral(" AND ") + call + u')', bitType()};
        }
        // A variable pattern, or a non-literal escape, has its bounds computed at run time by
        // t_like_low and t_like_high.
        return {QStringLiteral("(%1 >= t_like_low(%2, %3) AND %1 < t_like_high(%2, %3) AND %4)").arg(column, p.sql, esc, call),
                bitType()};
    }
    case Expr::Kind::IsNull: {
        const TExpr a = expr(*e.args[0], scope);
        if (m_checking)
            return {QString(), bitType()};
        return {u'(' + a.sql + (e.negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)")),
                bitType()};
    }
    }
    // An expression kind not handled above is a syntax error with no text to name.
    throw err::syntaxNear(e.line, QString());
}

QString Translator::tableProperty(const QString& o, const QString& p)
{
    // The properties of tables, constraints and modules read from the rest of the catalogue; NULL for an
    // object of another kind, as for a name that is no property.
    Catalog& cat = m_session.catalog();
    // xtype is compared after trimming. o is the SQL name of the sysobjects row being asked about.
    const QString x = QStringLiteral("rtrim(%1.\"xtype\")").arg(o), id = o + QStringLiteral(".\"id\""),
                  st = o + QStringLiteral(".\"status\"");
    const QString objects = cat.table(QStringLiteral("sysobjects")), indexes = cat.table(QStringLiteral("tavro_indexes"));
    auto of = [&](const char* types, const QString& value) {
        // Gives the value for the listed object types and NULL for any other type.
        return QStringLiteral("(CASE WHEN %1 IN (%2) THEN %3 END)").arg(x, QLatin1String(types), value);
    };
    auto exists = [](const QString& query) { return QStringLiteral("(CASE WHEN EXISTS (%1) THEN 1 ELSE 0 END)").arg(query); };
    // Compares xtype as stored, which is why one-letter types are given here with a trailing
    // blank, such as 'C '.
    auto child = [&](const char* xtype) {
        return exists(QStringLiteral("SELECT 1 FROM %1 k WHERE k.parent_obj = %2 AND k.xtype = '%3'")
                          .arg(objects, id, QLatin1String(xtype)));
    };
    auto column = [&](const QString& condition) {
        return exists(QStringLiteral("SELECT 1 FROM %1 c WHERE c.id = %2 AND c.number = 0 AND %3")
                          .arg(cat.table(QStringLiteral("syscolumns")), id, condition));
    };
    // Real indexes, not statistics: 1 the clustered one, 2 and up the others.
    auto index = [&](const QString& condition) {
        // Index rows that carry the statistics bit are not counted.
        return exists(QStringLiteral("SELECT 1 FROM %1 i WHERE i.id = %2 AND (i.status & %3) = 0 AND %4")
                          .arg(indexes, id, QString::number(kIndexStatistics), condition));
    };
    // The table's trigger rows whose status holds the action's bit.
    auto triggers = [&](int bit, const char* what) {
        return QStringLiteral("(SELECT %1 FROM %2 t WHERE t.parent_obj = %3 AND t.xtype = 'TR' AND (t.status & %4) <> 0)")
            .arg(QLatin1String(what), objects, id)
            .arg(bit);
    };
    const char* const table = "'U', 'S'";
    const char* const constraint = "'C', 'D', 'F', 'PK', 'UQ'";
    if (isWord(p, u"ischeckcnst")) return QStringLiteral("(CASE WHEN %1 = 'C' THEN 1 ELSE 0 END)").arg(x);
    // Only a function or view bound to its schema can be deterministic or indexed: neither is here.
    if (isWord(p, u"isdeterministic")) return of("'FN', 'IF', 'TF', 'V'", QStringLiteral("0"));
    if (isWord(p, u"isindexed")) return of("'U', 'S', 'V'", QStringLiteral("(CASE WHEN %1 = 'V' THEN 0 ELSE %2 END)")
                                                         .arg(x, index(QStringLiteral("i.indid BETWEEN 1 AND 250"))));
    if (isWord(p, u"isindexable")) return of("'U', 'S', 'V'", QStringLiteral("(CASE WHEN %1 = 'V' THEN 0 ELSE 1 END)").arg(x));
    if (isWord(p, u"isschemabound"))
        return of("'V', 'FN', 'IF', 'TF'", QStringLiteral("(CASE WHEN (%1 & %2) <> 0 THEN 1 ELSE 0 END)")
                                               .arg(st)
                                               .arg(kModuleSchemaBound));
    // A PK or UQ constraint is clustered when an index keyed by it has the clustered bit.
    // cnstisnonclustkey asks for the bit to be clear.
    if (isWord(p, u"cnstisclustkey") || isWord(p, u"cnstisnonclustkey")) {
        const bool clustered = isWord(p, u"cnstisclustkey");
        return of(constraint, QStringLiteral("(CASE WHEN %1 IN ('PK', 'UQ') THEN %2 ELSE 0 END)")
                                  .arg(x, exists(QStringLiteral("SELECT 1 FROM %1 i WHERE i.keyid = %2 AND (i.status & %3) %4 0")
                                                     .arg(indexes, id, QString::number(kIndexClustered),
                                                          clustered ? QStringLiteral("<>") : QStringLiteral("=")))));
    }
    // D gives 1. C gives 1 when a sysconstraints row for it names a column. F gives 1 when it has
    // exactly one foreign key row. PK and UQ give 0.
    if (isWord(p, u"cnstiscolumn"))
        return of(constraint,
                  QStringLiteral("(CASE %1 WHEN 'D' THEN 1 WHEN 'C' THEN (CASE WHEN EXISTS (SELECT 1 FROM %2 s WHERE "
                                 "s.constid = %3 AND s.colid <> 0) THEN 1 ELSE 0 END) WHEN 'F' THEN (CASE WHEN (SELECT "
                                 "count(*) FROM %4 f WHERE f.constid = %3) = 1 THEN 1 ELSE 0 END) ELSE 0 END)")
                      .arg(x, cat.table(QStringLiteral("sysconstraints")), id, cat.table(QStringLiteral("sysforeignkeys"))));
    // A constraint turned off is neither enabled nor trusted; one added WITH NOCHECK is not told apart here.
    if (isWord(p, u"cnstisdisabled") || isWord(p, u"cnstisnottrusted"))
        return of(constraint, QStringLiteral("(CASE WHEN %1 IN ('C', 'F') AND (%2 & %3) <> 0 THEN 1 ELSE 0 END)")
                                  .arg(x, st)
                                  .arg(kConstraintDisabled));
    if (isWord(p, u"cnstisnotrepl")) return of(constraint, QStringLiteral("0"));
    // No trigger order is set and none is turned off; no procedure runs at start-up.
    if (isWord(p, u"execisfirstinserttrigger") || isWord(p, u"execisfirstupdatetrigger") || isWord(p, u"execisfirstdeletetrigger")
        || isWord(p, u"execislastinserttrigger") || isWord(p, u"execislastupdatetrigger") || isWord(p, u"execislastdeletetrigger")
        || isWord(p, u"execistriggerdisabled"))
        return of("'TR'", QStringLiteral("0"));
    if (isWord(p, u"execisstartup")) return of("'P'", QStringLiteral("0"));
    if (isWord(p, u"tablehasidentity")) return of(table, column(QStringLiteral("(c.status & 128) <> 0")));
    if (isWord(p, u"tablehasprimarykey")) return of(table, child("PK"));
    if (isWord(p, u"tablehasuniquecnst")) return of(table, child("UQ"));
    if (isWord(p, u"tablehascheckcnst")) return of(table, child("C "));
    if (isWord(p, u"tablehasdefaultcnst")) return of(table, child("D "));
    if (isWord(p, u"tablehasforeignkey")) return of(table, child("F "));
    if (isWord(p, u"tablehasforeignref"))
        return of(table, exists(QStringLiteral("SELECT 1 FROM %1 r WHERE r.rkeyid = %2")
                                    .arg(cat.table(QStringLiteral("sysreferences")), id)));
    if (isWord(p, u"tablehasindex")) return of(table, index(QStringLiteral("i.indid BETWEEN 1 AND 250")));
    if (isWord(p, u"tablehasclustindex")) return of(table, index(QStringLiteral("i.indid = 1")));
    if (isWord(p, u"tablehasnonclustindex")) return of(table, index(QStringLiteral("i.indid BETWEEN 2 AND 250")));
    if (isWord(p, u"tablehastextimage")) return of(table, column(QStringLiteral("c.xtype IN (34, 35, 99)")));
    if (isWord(p, u"tablehastimestamp")) return of(table, column(QStringLiteral("c.xtype = 189")));
    const std::pair<const char*, int> actions[] = {{"insert", kTriggerInsert}, {"update", kTriggerUpdate},
                                                   {"delete", kTriggerDelete}};
    // Example: "tableinserttrigger" matches the third test for insert and gives the smallest id
    // among triggers with the insert bit, or 0. p always arrives lowercased, so exact comparison
    // is enough.
    for (const auto& [action, bit] : actions) {
        const QString a = QLatin1String(action);
        if (p == QStringLiteral("tablehas%1trigger").arg(a))
            return of(table, QStringLiteral("(CASE WHEN %1 > 0 THEN 1 ELSE 0 END)").arg(triggers(bit, "count(*)")));
        if (p == QStringLiteral("table%1triggercount").arg(a)) return of(table, triggers(bit, "count(*)"));
        // The first trigger made, 0 when there is none.
        if (p == QStringLiteral("table%1trigger").arg(a))
            return of(table, QStringLiteral("coalesce(%1, 0)").arg(triggers(bit, "min(t.id)")));
    }
    // No ROWGUIDCOL column is kept, no table is built on the fly and none is indexed for full-text search.
    if (isWord(p, u"tablehasrowguidcol") || isWord(p, u"tableisfake") || isWord(p, u"tablehasactivefulltextindex")
        || isWord(p, u"tablefulltextcatalogid") || isWord(p, u"tablefulltextkeycolumn") || isWord(p, u"tablefulltextpopulatestatus")
        || isWord(p, u"tablefulltextbackgroundupdateindexon") || isWord(p, u"tablefulltextchangetrackingon"))
        return of(table, QStringLiteral("0"));
    // Not a property this code knows, so the answer is NULL.
    return QStringLiteral("NULL");
}

TExpr Translator::objectProperty(const Expr& e, Scope* scope)
{
    // OBJECTPROPERTY takes exactly two arguments, the id and the property.
    if (e.args.size() != 2)
        throw wrongArgs(e.line, e.text, 2);
    const Expr& prop = *e.args[1];
    const bool literal =
        prop.kind == Expr::Kind::Literal && (isWord(prop.literalType, u"varchar") || isWord(prop.literalType, u"nvarchar"));
    // Gives the SQL for a property named in lowercase, over the row alias o. Names it does not
    // handle go on to tableProperty.
    auto known = [&](const QString& o, const QString& p) -> QString {
        const QString x = o + QStringLiteral(".\"xtype\"");
        const QString st = o + QStringLiteral(".\"status\"");
        auto isType = [&](std::initializer_list<const char*> types) {
            QStringList l;
            for (const char* t : types)
                l << QStringLiteral("'%1'").arg(QLatin1String(t));
            return QStringLiteral("(CASE WHEN rtrim(%1) IN (%2) THEN 1 ELSE 0 END)").arg(x, l.join(u','));
        };
        auto trigger = [&](int bit) {
            return QStringLiteral("(CASE WHEN rtrim(%1) = 'TR' AND (%2 & %3) <> 0 THEN 1 ELSE 0 END)").arg(x, st).arg(bit);
        };
        if (isWord(p, u"isprocedure")) return isType({"P"});
        if (isWord(p, u"istrigger")) return isType({"TR"});
        if (isWord(p, u"isview")) return isType({"V"});
        if (isWord(p, u"isusertable")) return isType({"U"});
        if (isWord(p, u"issystemtable")) return isType({"S"});
        if (isWord(p, u"istable")) return isType({"U", "S"});
        if (isWord(p, u"isscalarfunction")) return isType({"FN"});
        if (isWord(p, u"istablefunction")) return isType({"IF", "TF"});
        if (isWord(p, u"isinlinefunction")) return isType({"IF"});
        if (isWord(p, u"isprimarykey")) return isType({"PK"});
        // isdefault asks for a D row whose parent_obj is 0, and isdefaultcnst for one whose
        // parent_obj is not 0.
        if (isWord(p, u"isdefaultcnst") || isWord(p, u"isdefault"))
            return QStringLiteral("(CASE WHEN rtrim(%1) = 'D' AND %2.\"parent_obj\" %3 0 THEN 1 ELSE 0 END)")
                .arg(x, o, isWord(p, u"isdefault") ? QStringLiteral("=") : QStringLiteral("<>"));
        if (isWord(p, u"isrule")) return isType({"R"});
        if (isWord(p, u"isconstraint"))
            return QStringLiteral("(CASE WHEN rtrim(%1) IN ('C', 'D', 'F', 'PK', 'UQ') AND %2.\"parent_obj\" <> 0 THEN 1 "
                                  "ELSE 0 END)")
                .arg(x, o);
        if (isWord(p, u"isuniquecnst")) return isType({"UQ"});
        if (isWord(p, u"isforeignkey")) return isType({"F"});
        if (isWord(p, u"cnstisdeletecascade") || isWord(p, u"cnstisupdatecascade"))
            return QStringLiteral("(CASE WHEN rtrim(%1) = 'F' AND (%2 & %3) <> 0 THEN 1 ELSE 0 END)")
                .arg(x, st)
                .arg(isWord(p, u"cnstisdeletecascade") ? kConstraintDeleteCascade : kConstraintUpdateCascade);
        if (isWord(p, u"isextendedproc")) return isType({"X"});
        if (isWord(p, u"isreplproc")) return QStringLiteral("0");
        if (isWord(p, u"ismsshipped")) return QStringLiteral("(CASE WHEN (%1.\"category\" & 2) <> 0 THEN 1 ELSE 0 END)").arg(o);
        if (isWord(p, u"ownerid")) return o + QStringLiteral(".\"uid\"");
        // The options sp_tableoption sets, of user tables only.
        if (isWord(p, u"tabletextinrowlimit") || isWord(p, u"tableispinned") || isWord(p, u"tablelockonbulkload"))
            return QStringLiteral("(CASE WHEN rtrim(%1) = 'U' THEN %2 END)")
                .arg(x, isWord(p, u"tabletextinrowlimit") ? o + QStringLiteral(".\"userstat\"")
                                                    : QStringLiteral("(CASE WHEN (%1 & %2) <> 0 THEN 1 ELSE 0 END)")
                                                          .arg(st)
                                                          .arg(isWord(p, u"tableispinned") ? kTablePinned
                                                                                     : kTableLockOnBulkLoad));
        if (isWord(p, u"execisinserttrigger")) return trigger(kTriggerInsert);
        if (isWord(p, u"execisupdatetrigger")) return trigger(kTriggerUpdate);
        if (isWord(p, u"execisdeletetrigger")) return trigger(kTriggerDelete);
        if (isWord(p, u"execisinsteadoftrigger")) return trigger(kTriggerInsteadOf);
        if (isWord(p, u"execisaftertrigger"))
            return QStringLiteral("(CASE WHEN rtrim(%1) = 'TR' AND (%2 & %3) = 0 THEN 1 ELSE 0 END)")
                .arg(x, st)
                .arg(kTriggerInsteadOf);
        // The settings a module was created under (a row without the bit was made under ON).
        auto setting = [&](int offBit, const char* types, const char* otherwise) {
            return QStringLiteral("(CASE WHEN rtrim(%1) IN (%2) THEN (CASE WHEN (%3 & %4) = 0 THEN 1 ELSE 0 END) ELSE %5 END)")
                .arg(x, QLatin1String(types), st)
                .arg(offBit)
                .arg(QLatin1String(otherwise));
        };
        // For modules these give 1 or 0. For other objects the is... forms give 0 and the
        // execis... forms give NULL.
        if (isWord(p, u"isquotedidenton") || isWord(p, u"isansinullson"))
            return setting(isWord(p, u"isquotedidenton") ? kModuleQuotedIdentOff : kModuleAnsiNullsOff,
                           "'P','V','FN','IF','TF','TR'", "0");
        if (isWord(p, u"execisquotedidenton") || isWord(p, u"execisansinullson"))
            return setting(isWord(p, u"execisquotedidenton") ? kModuleQuotedIdentOff : kModuleAnsiNullsOff,
                           "'P','V','FN','IF','TF','TR'", "NULL");
        if (isWord(p, u"isencrypted"))
            return QStringLiteral("(CASE WHEN EXISTS (SELECT 1 FROM %1 k WHERE k.id = %2.\"id\" AND k.encrypted = 1) "
                                  "THEN 1 ELSE 0 END)")
                .arg(m_session.catalog().table(QStringLiteral("syscomments")), o);
        if (isWord(p, u"isexecuted"))
            return isType({"P", "V", "FN", "IF", "TF", "TR"});
        return tableProperty(o, p);
    };
    // A property given as an expression is looked up row by row among the known ones.
    static const char* const kProperties[] = {
        "isprocedure", "istrigger", "isview", "isusertable", "issystemtable", "istable", "isscalarfunction",
        "istablefunction", "isinlinefunction", "isprimarykey", "isdefaultcnst", "isdefault", "isrule",
        "isconstraint", "isuniquecnst", "isforeignkey", "cnstisdeletecascade", "cnstisupdatecascade",
        "isextendedproc", "isreplproc", "ismsshipped", "ownerid", "tabletextinrowlimit", "tableispinned",
        "tablelockonbulkload", "execisinserttrigger", "execisupdatetrigger", "execisdeletetrigger",
        "execisinsteadoftrigger", "execisaftertrigger", "isquotedidenton", "isansinullson", "execisquotedidenton",
        "execisansinullson", "isencrypted", "isexecuted", "isschemabound", "ischeckcnst", "isdeterministic", "isindexed",
        "isindexable", "cnstisclustkey", "cnstisnonclustkey", "cnstiscolumn", "cnstisdisabled", "cnstisnotrepl",
        "cnstisnottrusted", "execisfirstinserttrigger", "execisfirstupdatetrigger", "execisfirstdeletetrigger",
        "execislastinserttrigger", "execislastupdatetrigger", "execislastdeletetrigger", "execistriggerdisabled",
        "execisstartup", "tablehasidentity", "tablehasprimarykey", "tablehasuniquecnst", "tablehascheckcnst",
        "tablehasdefaultcnst", "tablehasforeignkey", "tablehasforeignref", "tablehasindex", "tablehasclustindex",
        "tablehasnonclustindex", "tablehastextimage", "tablehastimestamp", "tablehasrowguidcol",
        "tablehasinserttrigger", "tablehasupdatetrigger", "tablehasdeletetrigger", "tableinserttrigger",
        "tableupdatetrigger", "tabledeletetrigger", "tableinserttriggercount", "tableupdatetriggercount",
        "tabledeletetriggercount", "tableisfake", "tablehasactivefulltextindex", "tablefulltextcatalogid",
        "tablefulltextkeycolumn", "tablefulltextpopulatestatus", "tablefulltextbackgroundupdateindexon",
        "tablefulltextchangetrackingon"};
    // A property given by an expression is converted to nvarchar(128) when it is not text, then
    // trimmed on the right and lowercased. At run time it is matched in a CASE over every listed
    // name, and an unlisted name gives NULL.
    QString named;
    if (!literal) {
        TExpr v = expr(prop, scope);
        if (!v.type.isText())
            v.sql = converted(v, SqlType::of(QStringLiteral("nvarchar"), 128), false, e.line);
        named = QStringLiteral("lower(rtrim(%1))").arg(v.sql);
    }
    auto property = [&](const QString& o) -> QString {
        if (literal)
            return known(o, prop.value.toString().toLower());
        QString sql = QStringLiteral("(CASE ") + named;
        for (const char* name : kProperties)
            sql += QStringLiteral(" WHEN '%1' THEN %2").arg(QLatin1String(name), known(o, QLatin1String(name)));
        return sql + QStringLiteral(" END)");
    };
    const Expr& idArg = *e.args[0];
    // Example: OBJECTPROPERTY(id, 'IsView') over FROM sysobjects reads that row's own xtype in
    // place. Any other id argument looks up its row through a subquery, which gives NULL when no
    // object has that id.
    if (idArg.kind == Expr::Kind::Column && idArg.name.last().compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
        const Source* source = nullptr;
        const TExpr id = column(idArg, scope, &source);
        if (source && source->isSysobjects)
            return {property(sqlId(source->sqlAlias)), SqlType::of(QStringLiteral("int"))};
        return {QStringLiteral("(SELECT %1 FROM %2 AS \"p\" WHERE \"p\".\"id\" = %3)")
                    .arg(property(QStringLiteral("\"p\"")), m_session.catalog().table(QStringLiteral("sysobjects")),
                         id.sql),
                SqlType::of(QStringLiteral("int"))};
    }
    const TExpr id = expr(idArg, scope);
    return {QStringLiteral("(SELECT %1 FROM %2 AS \"p\" WHERE \"p\".\"id\" = %3)")
                .arg(property(QStringLiteral("\"p\"")), m_session.catalog().table(QStringLiteral("sysobjects")), id.sql),
            SqlType::of(QStringLiteral("int"))};
}

TExpr Translator::function(const Expr& e, Scope* scope)
{
    const QString& f = e.text;
    const int n = static_cast<int>(e.args.size());
    // An aggregate of a GROUP BY ALL query counts the rows its WHERE keeps only.
    const QString* kept = !m_groupAllFilter.isEmpty() && scope == m_groupAllScope && isAggregate(f) && !isWord(f, u"GROUPING")
                              ? &m_groupAllFilter
                              : nullptr;
    auto arg = [&](int i) {
        TExpr t = expr(*e.args[static_cast<std::size_t>(i)], scope);
        if (kept)
            t.sql = QStringLiteral("(CASE WHEN %1 THEN %2 END)").arg(*kept, t.sql);
        return t;
    };
    auto countStar = [&] {
        return kept ? QStringLiteral("count(CASE WHEN %1 THEN 1 END)").arg(*kept) : QStringLiteral("count(*)");
    };
    // A count outside [lo, hi] is an error that names lo as the required count.
    auto need = [&](int lo, int hi) {
        if (n < lo || n > hi)
            throw wrongArgs(e.line, f, lo);
    };
    // Made once: their names are the program's own text, shared by every thread without counting.
    static const SqlType intType = SqlType::of(QStringLiteral("int"));
    static const SqlType nvarchar = SqlType::of(QStringLiteral("nvarchar"), 128);
    static const SqlType varchar = SqlType::of(QStringLiteral("varchar"), 8000);
    // A function named with an owner or database is a user function.
    if (e.name.parts.size() >= 2)
        return userFunction(e, scope);
    if (isWord(f, u"IDENTITY"))
        throw SqlError(177, 15, e.line,
                       QStringLiteral("The IDENTITY function can only be used when the SELECT statement has an INTO "
                                      "clause."),
                       true, 1);
    // Text pointers: the server keeps text, ntext and image values in their rows.
    if (isWord(f, u"TEXTPTR") || isWord(f, u"TEXTVALID"))
        throw err::unsupported(e.line, f);
    // Only the listed names are built-ins: the list is what tests and the fuzz dictionary go through.
    if (!findBuiltinFunction(f))
        throw unknownFunction(e);
    if (isWord(f, u"UPDATE") || isWord(f, u"COLUMNS_UPDATED"))
        return triggerFunction(e);
    if (isWord(f, u"CURSOR_STATUS"))
        return cursorStatus(e);
    // Each argument is translated in order through arg, so the GROUP BY ALL filter applies to each
    // one.
    auto call = [&](const char* name, const SqlType& type) {
        QStringList a;
        for (int i = 0; i < n; ++i)
            a << arg(i).sql;
        return TExpr{QString::fromLatin1(name) + u'(' + a.join(QStringLiteral(", ")) + u')', type};
    };

    // Aggregates.
    if (isWord(f, u"COUNT")) {
        // COUNT(*) becomes count(*), or the filtered count under GROUP BY ALL.
        if (e.star)
            return {countStar(), intType};
        need(1, 1);
        if (!e.distinct)
            return {QStringLiteral("count(") + arg(0).sql + u')', intType};
        const TExpr a = arg(0);
        return {QStringLiteral("count(DISTINCT ") + sortKey(a.sql, a.type) + u')', intType};
    }
    if (isWord(f, u"SUM") || isWord(f, u"AVG") || isWord(f, u"MIN") || isWord(f, u"MAX")) {
        need(1, 1);
        const TExpr a = arg(0);
        // Large types in SUM, AVG, MIN or MAX are error 279.
        if (comparesNot(a.type))
            throw SqlError(279, 16, e.line,
                           QStringLiteral("The text, ntext, and image data types are invalid in this subquery or "
                                          "aggregate expression."),
                           true, 1);
        const ValueKind kind = a.type.kind();
        // SUM and AVG of texts, dates, binary or uniqueidentifier values are error 409.
        if ((isWord(f, u"SUM") || isWord(f, u"AVG"))
            && (kind == ValueKind::String || kind == ValueKind::DateTime || kind == ValueKind::Binary
                || kind == ValueKind::Guid))
            throw SqlError(409, 16, e.line,
                           QStringLiteral("The sum or average aggregate operation cannot take a %1 data type as an "
                                          "argument.")
                               .arg(a.type.name),
                           true, 1);
        QString inner = (e.distinct ? QStringLiteral("DISTINCT ") : QString()) + a.sql;
        if ((isWord(f, u"MIN") || isWord(f, u"MAX")) && textLike(a.type))
            inner += QStringLiteral(" COLLATE TCI");
        if ((isWord(f, u"MIN") || isWord(f, u"MAX")) && isDecimal(a.type))
            inner += QStringLiteral(" COLLATE TDEC");
        if (a.type.kind() == ValueKind::Variant) {
            if (isWord(f, u"SUM") || isWord(f, u"AVG"))
                throw SqlError(8117, 16, e.line,
                               QStringLiteral("Operand data type sql_variant is invalid for %1 operator.")
                                   .arg(isWord(f, u"SUM") ? QStringLiteral("sum") : QStringLiteral("avg")),
                               true, 1);
            inner += QStringLiteral(" COLLATE TVAR");
        }
        if ((isWord(f, u"SUM") || isWord(f, u"AVG")) && isDecimal(a.type)) {
            // Exact sums: decimal(38, s), an average with at least six digits after the point; money stays money.
            const bool money = isWord(a.type.name, u"money") || isWord(a.type.name, u"smallmoney");
            // The sum of one decimal step per row takes the step's arguments, not its text per row.
            const QString args = !e.distinct && singleDecimalStep(a.sql) ? a.sql.mid(8, a.sql.size() - 9) : inner;
            const QString sql = QStringLiteral("t_%1%2(%3)").arg(money ? QStringLiteral("m") : QStringLiteral("d"), f.toLower(), args);
            if (money)
                return {sql, SqlType::of(QStringLiteral("money"), -1, 19, 4)};
            const int scale = decimalOperand(a.type).scale;
            // Example: SUM over decimal(10,2) is decimal(38,2), and AVG over it is decimal(38,6).
            // AVG over decimal(10,8) keeps scale 8.
            return {sql, decimalType({38, isWord(f, u"AVG") ? std::max(6, scale) : scale})};
        }
        QString sql = f.toLower() + u'(' + inner + u')';
        SqlType t = a.type;
        // smallint, tinyint and bit sum as int, and real sums as float.
        if ((isWord(f, u"SUM") || isWord(f, u"AVG"))
            && (isWord(t.name, u"smallint") || isWord(t.name, u"tinyint") || isWord(t.name, u"bit")))
            t = intType;
        if ((isWord(f, u"SUM") || isWord(f, u"AVG")) && isWord(t.name, u"real"))
            t = SqlType::of(QStringLiteral("float")); // summed in double precision
        // Example: AVG over 1 and 2 in an int column is 3 / 2, which SQLite's integer division
        // cuts to 1.
        if (isWord(f, u"AVG") && (t.kind() == ValueKind::Int || t.kind() == ValueKind::Bit)) {
            // The sum is kept in the result's type, which it must not leave; the average is cut toward zero.
            sql = QStringLiteral("(%1 / count(%2))").arg(checked(QStringLiteral("sum(") + inner + u')', t, e.line), inner);
        } else if (isWord(f, u"SUM")) {
            // A SUM is checked against its result type.
            sql = checked(sql, t, e.line);
        }
        return {sql, t};
    }

    if (isWord(f, u"ISNULL")) {
        need(2, 2);
        const TExpr a = arg(0);
        const TExpr b = arg(1);
        // Example: ISNULL(NULL, 5) takes int from its second argument. ISNULL(int_col, '7')
        // converts '7' to int.
        const SqlType& type = a.type.name.isEmpty() || isWord(a.type.name, u"null") ? b.type : a.type;
        return {QStringLiteral("ifnull(%1, %2)").arg(a.sql, converted(b, type, false, e.line)), type};
    }
    if (isWord(f, u"COALESCE")) {
        if (n < 2)
            throw wrongArgs(e.line, f, 2);
        // Each argument translated once: a second translation would add its parameters again.
        std::vector<TExpr> args;
        SqlType type;
        // Each argument is translated once, and the result type is met in argument order.
        for (int i = 0; i < n; ++i) {
            args.push_back(arg(i));
            meetType(type, args.back().type);
        }
        // Strings become the result's type, as each is when it is the one taken.
        QStringList sql;
        for (const TExpr& a : args)
            sql << (a.type.kind() == ValueKind::String && outranksText(type) ? converted(a, type, false, e.line) : a.sql);
        return {QStringLiteral("coalesce(") + sql.join(QStringLiteral(", ")) + u')', type};
    }
    if (isWord(f, u"NULLIF")) {
        need(2, 2);
        const TExpr a = arg(0);
        const TExpr b = arg(1);
        // NULLIF compares texts under TCI, and its result has the first argument's type.
        return {QStringLiteral("nullif(%1, %2%3)").arg(a.sql, b.sql,
                                                     textLike(a.type) ? QStringLiteral(" COLLATE TCI") : QString()),
                a.type};
    }
    if (isWord(f, u"OBJECTPROPERTY"))
        return objectProperty(e, scope);
    if (isWord(f, u"LEN")) {
        need(1, 1);
        return {QStringLiteral("t_len(%1)").arg(arg(0).sql), intType};
    }
    if (isWord(f, u"DATALENGTH")) {
        need(1, 1);
        const TExpr a = arg(0);
        return {QStringLiteral("t_datalength(%1, %2)").arg(a.sql).arg(a.type.isUnicode() ? 2 : 1), intType};
    }
    if (isWord(f, u"LOWER") || isWord(f, u"UPPER") || isWord(f, u"LTRIM") || isWord(f, u"RTRIM") || isWord(f, u"REVERSE")) {
        need(1, 1);
        const TExpr a = arg(0);
        // A non-text argument gives varchar(8000).
        const SqlType t = a.type.isText() ? a.type : varchar;
        return {QStringLiteral("t_%1(%2)").arg(f.toLower(), a.sql), t};
    }
    if (isWord(f, u"SUBSTRING")) {
        need(3, 3);
        const TExpr a = arg(0);
        return {QStringLiteral("t_substring(%1, %2, %3)").arg(a.sql, arg(1).sql, arg(2).sql),
                a.type.isText() ? a.type : varchar};
    }
    if (isWord(f, u"LEFT") || isWord(f, u"RIGHT")) {
        need(2, 2);
        const TExpr a = arg(0);
        return {QStringLiteral("t_%1(%2, %3)").arg(f.toLower(), a.sql, arg(1).sql), a.type.isText() ? a.type : varchar};
    }
    if (isWord(f, u"CHARINDEX")) {
        need(2, 3);
        // CHARINDEX without a start position begins at 1.
        return {QStringLiteral("t_charindex(%1, %2, %3)").arg(arg(0).sql, arg(1).sql, n > 2 ? arg(2).sql : QStringLiteral("1")),
                intType};
    }
    if (isWord(f, u"PATINDEX")) {
        need(2, 2);
        return call("t_patindex", intType);
    }
    // Results that may grow stop at the longest text of their type: 8000 bytes, or 4000 characters of nvarchar.
    auto cut = [](const QString& sql, const SqlType& type) {
        return QStringLiteral("t_cut(%1, %2)").arg(sql).arg(type.isUnicode() ? 4000 : 8000);
    };
    if (isWord(f, u"REPLACE")) {
        need(3, 3);
        const TExpr a = arg(0);
        const SqlType type = a.type.isText() ? a.type : varchar;
        return {cut(QStringLiteral("t_replace(%1, %2, %3)").arg(a.sql, arg(1).sql, arg(2).sql), type), type};
    }
    if (isWord(f, u"REPLICATE")) {
        need(2, 2);
        const TExpr a = arg(0);
        const SqlType type = a.type.isText() ? a.type : varchar;
        return {cut(QStringLiteral("t_replicate(%1, %2)").arg(a.sql, arg(1).sql), type), type};
    }
    if (isWord(f, u"SPACE")) {
        need(1, 1);
        return call("t_space", varchar);
    }
    if (isWord(f, u"STUFF")) {
        need(4, 4);
        const TExpr a = arg(0);
        const SqlType type = a.type.isText() ? a.type : varchar;
        return {cut(QStringLiteral("t_stuff(%1, %2, %3, %4)").arg(a.sql, arg(1).sql, arg(2).sql, arg(3).sql), type),
                type};
    }
    if (isWord(f, u"ASCII") || isWord(f, u"UNICODE")) {
        need(1, 1);
        return {QStringLiteral("t_%1(%2)").arg(isWord(f, u"ASCII") ? QStringLiteral("ascii") : QStringLiteral("unicode"),
                                               arg(0).sql),
                intType};
    }
    if (isWord(f, u"CHAR") || isWord(f, u"NCHAR")) {
        need(1, 1);
        // t_char is given 255 as CHAR's upper bound and 65535 as NCHAR's, and the result is one
        // character.
        return {QStringLiteral("t_char(%1, %2)").arg(arg(0).sql).arg(isWord(f, u"CHAR") ? 255 : 65535),
                SqlType::of(isWord(f, u"CHAR") ? QStringLiteral("char") : QStringLiteral("nchar"), 1)};
    }
    if (isWord(f, u"STR")) {
        need(1, 3);
        // STR defaults to length 10 and 0 decimals, and its result is typed char(10).
        return {QStringLiteral("t_str(%1, %2, %3)").arg(arg(0).sql, n > 1 ? arg(1).sql : QStringLiteral("10"),
                                                       n > 2 ? arg(2).sql : QStringLiteral("0")),
                SqlType::of(QStringLiteral("char"), 10)};
    }
    // The math functions compute in their argument's type (text is a float, bit an int).
    auto mathType = [&](const SqlType& t) {
        // Text counts as float and bit as int. An integer literal's precision is dropped.
        if (!t.isNumeric())
            return SqlType::of(QStringLiteral("float"));
        if (isWord(t.name, u"bit"))
            return intType;
        return t.kind() == ValueKind::Int ? SqlType::of(t.name) : t;
    };
    auto mathCall = [&](const QString& name, const TExpr& a, const SqlType& t, const QString& digits,
                        const QString& truncate) {
        // The arguments are the function's name, the value, its type name, its precision, the
        // digits, the truncate flag and the line.
        return QStringLiteral("t_dmath('%1', %2, '%3', %4, %5, %6, %7)")
            .arg(name, a.sql, isDecimal(t) ? decimalName(t) : t.name)
            .arg(decimalOperand(t).precision)
            .arg(digits, truncate)
            .arg(e.line);
    };
    // Text goes into the math functions as a float, with the conversion's error when it is no number;
    // binary as an int, as in arithmetic.
    auto mathArg = [&](int i) {
        const TExpr a = arg(i);
        if (a.type.kind() != ValueKind::String && a.type.kind() != ValueKind::Binary)
            return a;
        const SqlType to = SqlType::of(a.type.kind() == ValueKind::Binary ? QStringLiteral("int") : QStringLiteral("float"));
        return TExpr{converted(a, to, false, e.line), to};
    };
    if (isWord(f, u"ABS") || isWord(f, u"FLOOR") || isWord(f, u"CEILING") || isWord(f, u"SIGN")) {
        need(1, 1);
        const TExpr a = mathArg(0);
        SqlType t = mathType(a.type);
        const QString sql = mathCall(f.toLower(), a, t, QStringLiteral("0"), QStringLiteral("0"));
        // FLOOR and CEILING of a decimal keep its precision with scale 0, so decimal(10,3) gives
        // decimal(10,0).
        if ((isWord(f, u"FLOOR") || isWord(f, u"CEILING")) && (isWord(t.name, u"decimal") || isWord(t.name, u"numeric")))
            t = decimalType({t.precision, 0});
        return {sql, t};
    }
    if (isWord(f, u"ROUND")) {
        need(2, 3);
        const TExpr a = mathArg(0);
        const SqlType t = mathType(a.type);
        // ROUND's third argument, the truncate flag, defaults to 0.
        return {mathCall(QStringLiteral("round"), a, t, arg(1).sql, n > 2 ? arg(2).sql : QStringLiteral("0")), t};
    }
    if (isWord(f, u"POWER")) {
        need(2, 2);
        const TExpr a = mathArg(0);
        SqlType t = mathType(a.type);
        // POWER of a decimal is decimal(38, s), where s is the argument's scale.
        if (isWord(t.name, u"decimal") || isWord(t.name, u"numeric"))
            t = decimalType({38, t.scale});
        return {QStringLiteral("t_power(%1, %2, '%3', %4, %5)")
                    .arg(a.sql, arg(1).sql, isDecimal(t) ? decimalName(t) : t.name)
                    .arg(t.scale)
                    .arg(e.line),
                t};
    }
    if (isWord(f, u"SQRT")) {
        need(1, 1);
        return call("t_sqrt", SqlType::of(QStringLiteral("float")));
    }
    if (isWord(f, u"PI")) {
        need(0, 0);
        return {QStringLiteral("3.14159265358979"), SqlType::of(QStringLiteral("float"))};
    }
    if (isWord(f, u"GETDATE") || isWord(f, u"CURRENT_TIMESTAMP") || isWord(f, u"GETUTCDATE")) {
        need(0, 0);
        // Read once per statement, as the server does: every row sees the same time.
        const QDateTime now = platform::clock().now();
        // The time is read when the statement is translated and bound, so every row sees the same
        // value.
        return {param(storeDateTime(isWord(f, u"GETUTCDATE") ? now.toUTC() : now)), SqlType::of(QStringLiteral("datetime"))};
    }
    if (isWord(f, u"DATEADD") || isWord(f, u"DATEDIFF") || isWord(f, u"DATEPART") || isWord(f, u"DATENAME")) {
        need(isWord(f, u"DATEPART") || isWord(f, u"DATENAME") ? 2 : 3, isWord(f, u"DATEPART") || isWord(f, u"DATENAME") ? 2 : 3);
        // The part is a word the statement is compiled with, known before any row.
        const QString written = e.args[0]->value.toString();
        const QByteArray word = written.toLower().toLatin1();
        const auto parts = datepartNames();
        // The word is lowercased and must be among datepartNames, or the error is 155. The
        // spelling as written is what gets bound.
        if (std::find(parts.begin(), parts.end(), std::string_view(word.constData(), word.size())) == parts.end())
            throw SqlError(155, 15, e.line, QStringLiteral("'%1' is not a recognized datepart option.").arg(written),
                           true, 1);
        const QString part = param(written);
        auto dateArg = [&](int i) {
            const Expr& x = *e.args[static_cast<std::size_t>(i)];
            const TExpr t = arg(i);
            if (t.type.kind() == ValueKind::DateTime)
                return t.sql;
            return converted(t, SqlType::of(QStringLiteral("datetime")), false, x.line);
        };
        if (isWord(f, u"DATEADD")) {
            // A smalldatetime gives a smalldatetime, anything else a datetime.
            const TExpr date = arg(2);
            // A smalldatetime goes in and a smalldatetime comes out. A value that is not a date is
            // converted to the result type.
            const SqlType type = SqlType::of(isWord(date.type.name, u"smalldatetime") ? QStringLiteral("smalldatetime")
                                                                                : QStringLiteral("datetime"));
            const QString dateSql = date.type.kind() == ValueKind::DateTime
                                        ? date.sql
                                        : converted(date, type, false, e.args[2]->line);
            return {QStringLiteral("t_dateadd(%1, %2, %3, %4, %5)")
                        .arg(part, arg(1).sql, dateSql)
                        .arg(smallFlag(type))
                        .arg(e.line),
                    type};
        }
        if (isWord(f, u"DATEDIFF"))
            return {QStringLiteral("t_datediff(%1, %2, %3)").arg(part, dateArg(1), dateArg(2)), intType};
        if (isWord(f, u"DATENAME"))
            return {QStringLiteral("t_datename(%1, %2)").arg(part, dateArg(1)), nvarchar};
        return {QStringLiteral("t_datepart(%1, %2)").arg(part, dateArg(1)), intType};
    }
    if (isWord(f, u"YEAR") || isWord(f, u"MONTH") || isWord(f, u"DAY")) {
        need(1, 1);
        const TExpr a = arg(0);
        const QString d = a.type.kind() == ValueKind::DateTime ? a.sql : converted(a, SqlType::of(QStringLiteral("datetime")), false, e.line);
        // YEAR, MONTH and DAY are DATEPART, with the part's word written into the SQL.
        return {QStringLiteral("t_datepart('%1', %2)").arg(f.toLower(), d), intType};
    }
    if (isWord(f, u"ISDATE") || isWord(f, u"ISNUMERIC")) {
        need(1, 1);
        return {QStringLiteral("t_%1(%2)").arg(f.toLower(), arg(0).sql), intType};
    }
    if (isWord(f, u"NEWID")) {
        need(0, 0);
        return {QStringLiteral("t_newid()"), SqlType::of(QStringLiteral("uniqueidentifier"))};
    }
    if (isWord(f, u"OBJECT_ID")) {
        need(1, 1);
        return {QStringLiteral("t_object_id(%1)").arg(arg(0).sql), intType};
    }
    if (isWord(f, u"OBJECT_NAME")) {
        need(1, 1);
        return {QStringLiteral("t_object_name(%1)").arg(arg(0).sql), nvarchar};
    }
    if (isWord(f, u"USER_NAME")) {
        need(0, 1);
        return {QStringLiteral("t_user_name(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")), nvarchar};
    }
    if (isWord(f, u"CURRENT_USER") || isWord(f, u"USER") || isWord(f, u"SESSION_USER"))
        return {QStringLiteral("t_user_name(NULL)"), nvarchar};
    if (isWord(f, u"USER_ID")) {
        need(0, 1);
        return {QStringLiteral("t_user_id(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")), intType};
    }
    if (isWord(f, u"IS_MEMBER")) {
        need(1, 1);
        return {QStringLiteral("t_is_member(%1)").arg(arg(0).sql), intType};
    }
    if (isWord(f, u"IS_SRVROLEMEMBER")) {
        need(1, 2);
        return {QStringLiteral("t_is_srvrolemember(%1, %2)").arg(arg(0).sql, n > 1 ? arg(1).sql : QStringLiteral("NULL")),
                intType};
    }
    if (isWord(f, u"SUSER_SNAME") || isWord(f, u"SUSER_NAME") || isWord(f, u"SYSTEM_USER")) {
        need(0, 1);
        return {QStringLiteral("t_suser_sname(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")), nvarchar};
    }
    if (isWord(f, u"SUSER_ID")) { // the server no longer numbers its logins: always NULL
        need(0, 1);
        if (n)
            (void)arg(0);
        return {QStringLiteral("CAST(NULL AS INTEGER)"), intType};
    }
    if (isWord(f, u"HAS_DBACCESS")) {
        need(1, 1);
        return {QStringLiteral("t_has_dbaccess(%1)").arg(arg(0).sql), intType};
    }
    if (isWord(f, u"SUSER_SID")) {
        need(0, 1);
        return {QStringLiteral("t_suser_sid(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")),
                SqlType::of(QStringLiteral("varbinary"), 85)};
    }
    if (isWord(f, u"DB_NAME")) {
        need(0, 1);
        return {QStringLiteral("t_db_name(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")), nvarchar};
    }
    if (isWord(f, u"DB_ID")) {
        need(0, 1);
        return {QStringLiteral("t_db_id(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")), SqlType::of(QStringLiteral("smallint"))};
    }
    if (isWord(f, u"SERVERPROPERTY")) {
        need(1, 1);
        return {QStringLiteral("t_serverproperty(%1)").arg(arg(0).sql), SqlType::of(QStringLiteral("sql_variant"))};
    }
    if (isWord(f, u"SCOPE_IDENTITY"))
        return {param(m_session.scopeIdentity()), SqlType::of(QStringLiteral("numeric"), -1, 38, 0)};
    if (isWord(f, u"IDENT_CURRENT") || isWord(f, u"IDENT_SEED") || isWord(f, u"IDENT_INCR")) {
        need(1, 1);
        return {QStringLiteral("t_ident(%1, '%2')")
                    .arg(arg(0).sql, isWord(f, u"IDENT_SEED") ? QStringLiteral("seed")
                                     : isWord(f, u"IDENT_INCR") ? QStringLiteral("incr")
                                                          : QStringLiteral("current")),
                SqlType::of(QStringLiteral("numeric"), -1, 38, 0)};
    }
    if (isWord(f, u"COL_NAME")) {
        need(2, 2);
        return {QStringLiteral("t_col_name(%1, %2)").arg(arg(0).sql, arg(1).sql), nvarchar};
    }
    if (isWord(f, u"COL_LENGTH")) {
        need(2, 2);
        return {QStringLiteral("t_col_length(%1, %2)").arg(arg(0).sql, arg(1).sql), intType};
    }
    if (isWord(f, u"HOST_NAME") || isWord(f, u"APP_NAME")) {
        need(0, 0);
        // APP_NAME is always the empty text here.
        return {param(isWord(f, u"HOST_NAME") ? QSysInfo::machineHostName() : QString()), nvarchar};
    }
    const SqlType floatType = SqlType::of(QStringLiteral("float"));
    // The argument is converted to float, raising the conversion's error when it is not a number.
    auto real = [&](int i) { return converted(arg(i), floatType, false, e.line); };
    if (isWord(f, u"ACOS") || isWord(f, u"ASIN") || isWord(f, u"ATAN") || isWord(f, u"COS") || isWord(f, u"COT") || isWord(f, u"EXP") || isWord(f, u"LOG")
        || isWord(f, u"LOG10") || isWord(f, u"SIN") || isWord(f, u"TAN")) {
        need(1, 1);
        // The function's name is bound for t_fmath.
        return {QStringLiteral("t_fmath(%1, %2)").arg(param(f), real(0)), floatType};
    }
    if (isWord(f, u"ATN2")) {
        need(2, 2);
        return {QStringLiteral("t_atn2(%1, %2)").arg(real(0), real(1)), floatType};
    }
    if (isWord(f, u"SQUARE")) { // as POWER(x, 2) in float: past its range, an overflow
        need(1, 1);
        return {QStringLiteral("t_power(%1, 2, 'float', 0, %2)").arg(real(0)).arg(e.line), floatType};
    }
    // DEGREES and RADIANS compute in float and give their argument's type back (RADIANS(1) is 0).
    if (isWord(f, u"DEGREES") || isWord(f, u"RADIANS")) {
        need(1, 1);
        const TExpr a = mathArg(0);
        SqlType t = mathType(a.type);
        if (isWord(t.name, u"decimal") || isWord(t.name, u"numeric"))
            t = decimalType({38, t.scale});
        // The product is worked out in float and then converted back to the argument's type,
        // unless that type is float.
        const TExpr r{QStringLiteral("(%1 * %2)").arg(converted(a, floatType, false, e.line), isWord(f, u"DEGREES") ? QStringLiteral("(180.0 / 3.14159265358979)")
                                                                             : QStringLiteral("(3.14159265358979 / 180.0)")),
                      floatType};
        if (isWord(t.name, u"float"))
            return r;
        return {converted(r, t, false, e.line), t};
    }
    if (isWord(f, u"RAND")) {
        need(0, 1);
        return {QStringLiteral("t_rand(%1)").arg(n ? arg(0).sql : QStringLiteral("NULL")), floatType};
    }
    if (isWord(f, u"QUOTENAME")) {
        need(1, 2);
        // QUOTENAME's quote character defaults to a bound '['.
        return {QStringLiteral("t_quotename(%1, %2)").arg(arg(0).sql, n > 1 ? arg(1).sql : param(QStringLiteral("["))),
                SqlType::of(QStringLiteral("nvarchar"), 258)};
    }
    if (isWord(f, u"SOUNDEX")) {
        need(1, 1);
        return {QStringLiteral("t_soundex(%1)").arg(arg(0).sql), SqlType::of(QStringLiteral("varchar"), 4)};
    }
    if (isWord(f, u"DIFFERENCE")) {
        need(2, 2);
        return {QStringLiteral("t_difference(%1, %2)").arg(arg(0).sql, arg(1).sql), intType};
    }
    if (isWord(f, u"PARSENAME")) {
        need(2, 2);
        return {QStringLiteral("t_parsename(%1, %2)").arg(arg(0).sql, arg(1).sql), nvarchar};
    }
    if (isWord(f, u"CHECKSUM") || isWord(f, u"BINARY_CHECKSUM")) {
        const char* hash = isWord(f, u"CHECKSUM") ? "t_checksum" : "t_binary_checksum";
        if (!e.star) {
            if (n == 0)
                throw err::unsupported(e.line, f + QStringLiteral("()"));
            return call(hash, intType);
        }
        // (*): every column of the query's tables, those of types that do not compare (text, image) aside.
        if (!scope || scope->sources.empty())
            throw SqlError(263, 16, e.line, QStringLiteral("Must specify table to select from."), true, 1);
        QStringList columns;
        for (const Source& s : scope->sources) {
            if (s.access >= 0)
                m_accesses[static_cast<std::size_t>(s.access)].allColumns = true;
            for (const SourceColumn& c : s.cols())
                if (!isWord(c.type.name, u"text") && !isWord(c.type.name, u"ntext") && !isWord(c.type.name, u"image"))
                    columns << c.ref;
        }
        return {QString::fromLatin1(hash) + u'(' + columns.join(QStringLiteral(", ")) + u')', intType};
    }
    if (isWord(f, u"COUNT_BIG")) {
        if (e.star)
            return {countStar(), SqlType::of(QStringLiteral("bigint"))};
        need(1, 1);
        if (!e.distinct)
            return {QStringLiteral("count(") + arg(0).sql + u')', SqlType::of(QStringLiteral("bigint"))};
        const TExpr a = arg(0);
        return {QStringLiteral("count(DISTINCT ") + sortKey(a.sql, a.type) + u')', SqlType::of(QStringLiteral("bigint"))};
    }
    if (isWord(f, u"VAR") || isWord(f, u"VARP") || isWord(f, u"STDEV") || isWord(f, u"STDEVP")) {
        need(1, 1);
        const QString x = real(0);
        const QString d = e.distinct ? QStringLiteral("DISTINCT ") : QString();
        const bool sample = isWord(f, u"VAR") || isWord(f, u"STDEV");
        // Sum of squares about the mean, over n - 1 (sample) or n values; NULL below two values for a sample.
        QString v = QStringLiteral("((sum(%1%2 * %2) - sum(%1%2) * sum(%1%2) / count(%1%2)) / NULLIF(count(%1%2)%3, 0))")
                        .arg(d, x, sample ? QStringLiteral(" - 1") : QString());
        // SQLite's max of several arguments is NULL when one of them is NULL, so a NULL variance
        // stays NULL, while a negative result becomes 0.0 before t_sqrt.
        v = QStringLiteral("max(%1, 0.0)").arg(v);
        if (f.startsWith(u"STDEV"))
            v = QStringLiteral("t_sqrt(%1)").arg(v);
        return {v, floatType};
    }
    if (isWord(f, u"GETANSINULL")) {
        need(0, 1);
        // The session's SET ANSI_NULL_DFLT_ON or OFF; where it sets neither, the database's 'ANSI null default'
        // (the bit 16384 of status2), NULL for a database there is not.
        const EngineSession::Options& o = m_session.m_options;
        // With no argument, or with a session option set, the answer is worked out now for the
        // current database and bound. Otherwise it is read from sysdatabases at run time by name,
        // with case ignored.
        if (n == 0 || o.nullDefaultOn || o.nullDefaultOff)
            return {param(qint64(m_session.defaultNullability(m_session.catalog().name()) ? 1 : 0)), intType};
        return {QStringLiteral("(SELECT (status2 & 16384) <> 0 FROM main.sysdatabases WHERE name = %1 COLLATE NOCASE)")
                    .arg(converted(arg(0), nvarchar, false, e.line)),
                intType};
    }
    if (isWord(f, u"HOST_ID")) {
        need(0, 0);
        // The process id is bound as text, typed char(10).
        return {param(QString::number(QCoreApplication::applicationPid())), SqlType::of(QStringLiteral("char"), 10)};
    }
    if (isWord(f, u"CHECKSUM_AGG")) {
        need(1, 1);
        // The argument is converted to int first.
        return {QStringLiteral("t_checksum_agg(%1%2)").arg(e.distinct ? QStringLiteral("DISTINCT ") : QString(),
                                                            converted(arg(0), intType, false, e.line)),
                intType};
    }
    // Statistics are never kept, and no message is added by sp_addmessage: NULL, as the server gives
    // for a table without statistics and a message it does not have.
    if (isWord(f, u"STATS_DATE") || isWord(f, u"FORMATMESSAGE")) {
        // FORMATMESSAGE takes one to twenty-one arguments.
        if (isWord(f, u"STATS_DATE"))
            need(2, 2);
        else if (n < 1 || n > 21)
            throw wrongArgs(e.line, f, 2);
        QStringList a;
        for (int i = 0; i < n; ++i)
            a << arg(i).sql;
        // The arguments are still translated and kept in the text, so their checks run and their
        // bound values appear, though the result is always NULL.
        return {QStringLiteral("(CASE WHEN 0 THEN coalesce(%1, NULL) END)").arg(a.join(QStringLiteral(", "))),
                isWord(f, u"STATS_DATE") ? SqlType::of(QStringLiteral("datetime")) : SqlType::of(QStringLiteral("nvarchar"), 2047)};
    }
    if (isWord(f, u"TYPEPROPERTY")) {
        need(2, 2);
        return call("t_typeproperty", intType);
    }
    if (isWord(f, u"COLUMNPROPERTY")) {
        need(3, 3);
        return call("t_columnproperty", intType);
    }
    if (isWord(f, u"DATABASEPROPERTY") || isWord(f, u"DATABASEPROPERTYEX")) {
        need(2, 2);
        const bool ex = isWord(f, u"DATABASEPROPERTYEX");
        const QString sql = QStringLiteral("t_databaseproperty(%1, %2, %3)").arg(arg(0).sql, arg(1).sql).arg(ex ? 1 : 0);
        // DATABASEPROPERTYEX answers a sql_variant whose base type is the value's own.
        return {ex ? QStringLiteral("t_tovar(%1, '', 0, 0, 0)").arg(sql) : sql,
                ex ? SqlType::of(QStringLiteral("sql_variant")) : intType};
    }
    if (isWord(f, u"SQL_VARIANT_PROPERTY")) {
        need(2, 2);
        // The value is made a sql_variant first, and the property is passed as given.
        return {QStringLiteral("t_varprop(%1, %2)").arg(toVariant(arg(0), false, e.line), arg(1).sql),
                SqlType::of(QStringLiteral("sql_variant"))};
    }
    if (isWord(f, u"INDEX_COL")) {
        need(3, 3);
        return call("t_index_col", nvarchar);
    }
    if (isWord(f, u"INDEXPROPERTY")) {
        need(3, 3);
        return call("t_indexproperty", intType);
    }
    if (isWord(f, u"FILEPROPERTY")) {
        need(2, 2);
        return call("t_fileproperty", intType);
    }
    if (isWord(f, u"PERMISSIONS")) {
        need(0, 2);
        // PERMISSIONS passes its argument count, so t_permissions can tell whether none, one or
        // two arguments were given.
        return {QStringLiteral("t_permissions(%1, %2, %3)")
                    .arg(n)
                    .arg(n > 0 ? arg(0).sql : QStringLiteral("NULL"), n > 1 ? arg(1).sql : QStringLiteral("NULL")),
                intType};
    }
    if (isWord(f, u"GROUPING"))
        return groupingFunction(e, scope);
    // A name findBuiltinFunction knows but no branch above handles is treated as an unknown
    // function.
    throw unknownFunction(e);
}

} // namespace dbserver
