#include "platform/dbserver/LiteralInserts.h"

#include "platform/dbserver/Lexer.h"

namespace dbserver {

namespace {

using Value = LiteralInsertText::Value;

class Reader {
public:
    Reader(const QString& text, int at, int line, std::vector<QString>& plainNames)
        : m_s(reinterpret_cast<const char16_t*>(text.constData())), m_n(static_cast<int>(text.size())), m_i(at),
          m_line(line), m_plainNames(plainNames)
    {
    }

    // Blanks and line breaks; false at anything else that is no token (a comment).
    bool blanks()
    {
        while (m_i < m_n) {
            const char16_t c = m_s[m_i];
            if (c == u'\n')
                ++m_line;
            else if (c != u' ' && c != u'\t' && c != u'\r')
                return !(c == u'-' && m_i + 1 < m_n && m_s[m_i + 1] == u'-')
                       && !(c == u'/' && m_i + 1 < m_n && m_s[m_i + 1] == u'*');
            ++m_i;
        }
        return true;
    }

    static bool letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
    static bool wordChar(char16_t c) { return letter(c) || digit(c) || c == u'@' || c == u'#' || c == u'$'; }
    // A character that may go on a word or a number, or that this reader does not know.
    bool joins(int k) const
    {
        if (k >= m_n)
            return false;
        const char16_t c = m_s[k];
        return wordChar(c) || c == u'.' || c >= 0x80;
    }

    // A plain word of ASCII letters, digits, _, @, # and $.
    bool word(QStringView& out)
    {
        if (!blanks() || m_i >= m_n || !letter(m_s[m_i]))
            return false;
        const int from = m_i;
        while (m_i < m_n && wordChar(m_s[m_i]))
            ++m_i;
        if (m_i < m_n && m_s[m_i] >= 0x80)
            return false;
        out = QStringView(m_s + from, m_i - from);
        return true;
    }

    // The word `w` (upper case ASCII) in any case; nothing read otherwise.
    bool keyword(const char* w)
    {
        if (!blanks())
            return false;
        int k = m_i;
        for (; *w; ++w, ++k) {
            if (k >= m_n)
                return false;
            char16_t c = m_s[k];
            if (c >= u'a' && c <= u'z')
                c -= u'a' - u'A';
            if (c != static_cast<char16_t>(*w))
                return false;
        }
        if (k < m_n && (wordChar(m_s[k]) || m_s[k] >= 0x80))
            return false;
        m_i = k;
        return true;
    }

    bool op(char16_t c)
    {
        if (!blanks() || m_i >= m_n || m_s[m_i] != c)
            return false;
        m_start = m_i++;
        m_opLine = m_line;
        return true;
    }

    // A name: a plain word T-SQL does not reserve, or one in brackets of letters and digits only;
    // a name is at most 128 characters.
    bool name(QStringView& out)
    {
        if (!blanks() || m_i >= m_n)
            return false;
        if (m_s[m_i] != u'[') {
            if (!word(out) || out.size() > kLongestName)
                return false;
            // Most statements name what the one before named, in the same order.
            const std::size_t at = m_names++;
            if (at < m_plainNames.size() && m_plainNames[at] == out)
                return true;
            QString word = out.toString();
            if (isReserved(word))
                return false;
            if (at >= m_plainNames.size())
                m_plainNames.resize(at + 1);
            m_plainNames[at] = std::move(word);
            return true;
        }
        const int from = m_i + 1;
        int k = from;
        while (k < m_n && (letter(m_s[k]) || digit(m_s[k])))
            ++k;
        if (k == from || k - from > kLongestName || k >= m_n || m_s[k] != u']')
            return false;
        out = QStringView(m_s + from, k - from);
        m_i = k + 1;
        return true;
    }

    // A literal: NULL, a number without exponent (a minus written right before it), '...', N'...'.
    bool literal(Value& v)
    {
        if (!blanks() || m_i >= m_n)
            return false;
        v = Value();
        v.line = m_line;
        v.start = m_i;
        const char16_t c = m_s[m_i];
        if (c == u'-' || digit(c)) {
            v.minus = c == u'-';
            v.from = m_i + (v.minus ? 1 : 0);
            int k = v.from;
            while (k < m_n && digit(m_s[k]))
                ++k;
            if (k == v.from)
                return false;
            v.kind = Value::Kind::Int;
            if (k < m_n && m_s[k] == u'.') {
                v.kind = Value::Kind::Decimal;
                const int fraction = ++k;
                while (k < m_n && digit(m_s[k]))
                    ++k;
                if (k == fraction)
                    return false;
            }
            if (joins(k))
                return false; // an exponent, a word, a second point
            // Beyond int: decimal, as the parser types it.
            const int digits = k - v.from;
            if (v.kind == Value::Kind::Int && digits >= 10) {
                int first = v.from;
                while (first < k - 1 && m_s[first] == u'0')
                    ++first;
                qint64 n = 0;
                for (int d = first; d < k && n <= 2147483647LL; ++d)
                    n = n * 10 + (m_s[d] - u'0');
                if (n > 2147483647LL)
                    v.kind = Value::Kind::Decimal;
            }
            v.to = k;
            m_i = k;
        } else if (c == u'\'' || ((c == u'N' || c == u'n') && m_i + 1 < m_n && m_s[m_i + 1] == u'\'')) {
            v.kind = c == u'\'' ? Value::Kind::Varchar : Value::Kind::Nvarchar;
            int k = m_i + (c == u'\'' ? 1 : 2);
            v.from = k;
            for (;;) {
                if (k >= m_n)
                    return false;
                if (m_s[k] == u'\'') {
                    if (k + 1 < m_n && m_s[k + 1] == u'\'') {
                        v.quotes = true;
                        k += 2;
                        continue;
                    }
                    break;
                }
                if (m_s[k] == u'\n')
                    ++m_line;
                ++k;
            }
            v.to = k;
            m_i = k + 1;
        } else if (keyword("NULL")) {
            v.kind = Value::Kind::Null;
        } else {
            return false;
        }
        v.end = m_i;
        return true;
    }

    int at() const { return m_i; }
    int line() const { return m_line; }
    int opStart() const { return m_start; } // of the last operator read
    int opLine() const { return m_opLine; }

private:
    static constexpr qsizetype kLongestName = 128;
    const char16_t* m_s;
    int m_n;
    int m_i;
    int m_line;
    int m_start = 0;
    int m_opLine = 1;
    std::vector<QString>& m_plainNames;
    std::size_t m_names = 0; // plain names read
};

const QString& typeName(Value::Kind k)
{
    static const QString names[] = {QStringLiteral("int"), QStringLiteral("decimal"), QStringLiteral("varchar"),
                                    QStringLiteral("nvarchar"), QStringLiteral("null")};
    return names[static_cast<int>(k)];
}

// The literal's value as the parser keeps it: the text of a number (a minus before it), a string
// with '' undone; nothing for NULL.
QVariant valueOf(const Value& v, const QString& text)
{
    if (v.kind == Value::Kind::Null)
        return QVariant();
    const QStringView chars = QStringView(text).mid(v.from, v.to - v.from);
    if (v.minus)
        return QVariant(QStringLiteral("-") + chars.toString());
    if (!v.quotes)
        return QVariant(chars.toString());
    QString s = chars.toString();
    s.replace(QStringLiteral("''"), QStringLiteral("'"));
    return QVariant(s);
}

} // namespace

bool readLiteralInsert(const QString& text, int start, int line, LiteralInsertText& out)
{
    Reader r(text, start, line, out.plainNames);
    out.start = start;
    out.line = line;
    out.table.clear();
    out.columns.clear();
    out.values.clear();
    if (!r.keyword("INSERT"))
        return false;
    r.keyword("INTO");
    QStringView part;
    if (!r.blanks())
        return false;
    out.tableLine = r.line();
    if (!r.name(part))
        return false;
    out.table.push_back(part);
    if (r.op(u'.')) {
        if (!r.name(part))
            return false;
        out.table.push_back(part);
    }
    if (r.op(u'(')) {
        do {
            if (!r.name(part))
                return false;
            out.columns.push_back(part);
        } while (r.op(u','));
        if (!r.op(u')'))
            return false;
    }
    if (!r.keyword("VALUES") || !r.op(u'('))
        return false;
    do {
        Value& v = out.values.emplace_back();
        if (!r.literal(v))
            return false;
    } while (r.op(u','));
    if (!r.op(u')'))
        return false;
    out.end = r.at();
    out.last = r.opStart();
    out.lastLine = r.opLine();
    return true;
}

void makeStatement(const LiteralInsertText& read, const QString& text, std::unique_ptr<InsertStatement>& into)
{
    if (!into)
        into = std::make_unique<InsertStatement>();
    InsertStatement& s = *into;
    s.line = read.line;
    s.start = read.start;
    s.end = read.end;
    s.table.line = read.tableLine;
    // Names as the statement before had them are kept.
    auto names = [](auto& list, const std::vector<QStringView>& written) {
        if (list.size() != static_cast<qsizetype>(written.size()))
            list.resize(static_cast<qsizetype>(written.size()));
        for (std::size_t i = 0; i < written.size(); ++i) {
            // Compared on the list as it stands, so that a list shared with another is not copied for nothing.
            if (std::as_const(list)[static_cast<qsizetype>(i)] != written[i])
                list[static_cast<qsizetype>(i)] = written[i].toString();
        }
    };
    names(s.table.parts, read.table);
    names(s.columns, read.columns);
    if (s.rows.size() != 1)
        s.rows.resize(1);
    std::vector<ExprPtr>& row = s.rows.front();
    row.resize(read.values.size());
    for (std::size_t i = 0; i < read.values.size(); ++i) {
        const Value& v = read.values[i];
        if (!row[i])
            row[i] = std::make_unique<Expr>();
        Expr& e = *row[i];
        e.kind = Expr::Kind::Literal;
        e.line = v.line;
        e.start = v.start;
        e.end = v.end;
        e.literalType = typeName(v.kind);
        e.value = valueOf(v, text);
    }
}

} // namespace dbserver
