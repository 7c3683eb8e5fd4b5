#pragma once

// The one T-SQL scanner: the query window, scripts, the parse-only check of the
// embedded server and tavro-admin find their GO separators with it. It knows
// comments, '...' strings and delimited names ([...] with "]]" inside, "...")
// so that nothing in them is taken for code.

#include <QChar>
#include <QStringView>

namespace platform {

enum SqlTokenKind : qint16 {
    kSqlCode = 0,
    kSqlBlockComment = 1,
    kSqlLineComment = 2,
    kSqlDelimitedName = 3,
    kSqlString = 4,
};

namespace detail {

// Characters that end or interrupt a run of plain code characters.
struct CodeStops {
    bool stop[128] = {};
    constexpr CodeStops()
    {
        for (char c : {'/', '-', '\'', '"', '[', ' ', '\t', '\n', '\r', '('})
            stop[static_cast<unsigned char>(c)] = true;
    }
};
inline constexpr CodeStops kStops;

inline qsizetype findChar(const QChar* s, qsizetype from, qsizetype n, char16_t c)
{
    const qsizetype at = QStringView(s + from, n - from).indexOf(QChar(c));
    return at < 0 ? n : from + at;
}

} // namespace detail

// The scanner's state machine. Calls sink(start0, length, kind) for every
// finished token that is not empty, in text order (start0 counts from 0).
// Comment, string and bracket bodies are skipped with a search for their end;
// the token's kind is set once a character after its opener has been read, so
// an opener at the very end of the text stays a code token.
template <class Sink>
void scanSql(const QChar* s, qsizetype n, Sink&& sink)
{
    qsizetype i = 0;
    qsizetype tokStart = 0;
    qsizetype tokLen = 0;

    auto finish = [&](qsizetype nextStart, qint16 kind) {
        if (tokLen > 0)
            sink(tokStart, tokLen, kind);
        tokStart = nextStart;
        tokLen = 0;
    };

    while (i < n) {
        const char16_t c = s[i].unicode();
        if (c >= 128 || !detail::kStops.stop[c]) {
            // A run of plain code characters.
            qsizetype j = i + 1;
            while (j < n) {
                const char16_t d = s[j].unicode();
                if (d < 128 && detail::kStops.stop[d])
                    break;
                ++j;
            }
            tokLen += j - i;
            i = j;
            continue;
        }
        const char16_t next = i + 1 < n ? s[i + 1].unicode() : 0;
        switch (c) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            finish(i + 1, kSqlCode);
            ++i;
            continue;
        case u'(':
            finish(i, kSqlCode);
            tokLen = 1;
            ++i;
            continue;
        case u'/':
            if (next == u'*') {
                finish(i, kSqlCode);
                tokLen = 2;
                i += 2;
                if (i >= n)
                    break;
                // The first "*/" whose "*" comes after the opener ends the comment.
                qsizetype j = i;
                qsizetype close = n;
                while (j < n) {
                    j = detail::findChar(s, j, n, u'*');
                    if (j + 1 < n && s[j + 1].unicode() == u'/') {
                        close = j + 2;
                        break;
                    }
                    ++j;
                }
                tokLen += close - i;
                i = close;
                finish(i, kSqlBlockComment);
                continue;
            }
            ++tokLen;
            ++i;
            continue;
        case u'-':
            if (next == u'-') {
                finish(i, kSqlCode);
                tokLen = 2;
                i += 2;
                if (i >= n)
                    break;
                const qsizetype lf = detail::findChar(s, i, n, u'\n');
                tokLen += lf - i;
                finish(lf + 1, kSqlLineComment);
                i = lf + 1;
                continue;
            }
            ++tokLen;
            ++i;
            continue;
        case u'\'':
        case u'"':
        case u'[': {
            finish(i, kSqlCode);
            tokLen = 1;
            ++i;
            if (i >= n)
                break;
            // A doubled quote closes the token and opens the next one; a doubled "]" is
            // part of the name, and only a single one ends it.
            const char16_t closer = c == u'[' ? u']' : c;
            qsizetype at = detail::findChar(s, i, n, closer);
            while (c == u'[' && at + 1 < n && s[at + 1].unicode() == u']')
                at = detail::findChar(s, at + 2, n, u']');
            const qsizetype end = at < n ? at + 1 : n;
            tokLen += end - i;
            i = end;
            finish(i, c == u'\'' ? kSqlString : kSqlDelimitedName);
            continue;
        }
        default:
            ++tokLen;
            ++i;
            continue;
        }
    }
    // Only an opener at the very end breaks out of the switch: it stays code.
    if (tokLen > 0)
        sink(tokStart, tokLen, kSqlCode);
}

// A token of scanSql that is the batch separator: the code word GO in any letter case.
inline bool isSqlGo(const QChar* s, qsizetype start, qsizetype length, qint16 kind)
{
    return kind == kSqlCode && length == 2 && (s[start].unicode() | 0x20) == u'g'
           && (s[start + 1].unicode() | 0x20) == u'o';
}

} // namespace platform
