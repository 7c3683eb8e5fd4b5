/*
 * Cuts T-SQL text into tokens with the platform scanner, keeping token starts 1-based. It then
 * finds or replaces an object name after a run of keyword patterns, replaces the first code
 * keyword, splits text into batches at GO, and compares texts without their leading or trailing
 * blanks. ObjectKeywordPatterns holds upper-case words in a grid of positions by alternatives.
 * FindObjectName and ReplaceObjectName share one search, locateName, which tokenises without
 * comments and gives a 0-based span.
 */
#include "core/modParser.h"

#include "platform/base/SqlScanner.h"

// The kinds are the scanner's own codes, so each kind the scanner reports is stored in an SQLToken
// unchanged.
static_assert(int(modParser::tkCode) == platform::kSqlCode && int(modParser::tkBlockComment) == platform::kSqlBlockComment
              && int(modParser::tkLineComment) == platform::kSqlLineComment
              && int(modParser::tkBracketedName) == platform::kSqlDelimitedName
              && int(modParser::tkString) == platform::kSqlString);

namespace modParser {

namespace {

inline bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
}

// Compares a token with a word that is already upper-case, ignoring the token's case; an empty
// word matches no token.
bool equalsUpper(QStringView token, const QString& upperWord)
{
    if (upperWord.isEmpty())
        return false;
    // Plain ASCII needs no case table; anything else goes the long way.
    if (token.size() == upperWord.size()) {
        bool ascii = true;
        for (qsizetype i = 0; i < token.size(); ++i) {
            char16_t c = token[i].unicode();
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            // ASCII lowercase is raised by subtracting 32, for example 'a' (0x61) becomes 'A'
            // (0x41).
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
            if (c != upperWord[i].unicode())
                return false;
        }
        if (ascii)
            return true;
    }
    // Full Unicode upper-casing can change the length ("ß" becomes "SS"), which is why tokens of a
    // different size also end up here.
    return token.toString().toUpper() == upperWord;
}

struct NameSpan {
    // -1 means that no name was found.
    qsizetype from = -1; // 0-based index into the text
    qsizetype length = 0;
};

// Steps 1 to 4 of the name search: the match of the patterns and the run of
// adjacent tokens after it.
NameSpan locateName(const ObjectKeywordPatterns& patterns, const QString& text)
{
    // Comments are left out, so a comment between the keywords does not stop a match.
    const SQLTokenList tokens = Tokenize(text, false, 0);
    const int p = patterns.Positions();
    const int n = tokens.Count();
    if (p <= 0)
        return {};
    // The bound keeps all p pattern words inside the list; only the first token's kind is checked.
    for (int t = 0; t + p - 1 < n; ++t) {
        if (tokens[t].kind != tkCode)
            continue;
        bool matched = false;
        // Alternatives are tried in order, and the first one whose every position matches is used.
        for (int a = 1; a <= patterns.Alternatives() && !matched; ++a) {
            matched = true;
            for (int k = 1; k <= p; ++k) {
                if (!equalsUpper(tokens.text(t + k - 1), patterns.word(k, a))) {
                    matched = false;
                    break;
                }
            }
        }
        if (!matched)
            continue;
        const int first = t + p;
        // Patterns at the very end of the text leave no name.
        if (first >= n)
            return {};
        int last = first;
        // Touching tokens are joined so that a name spread over several of them is taken whole; a
        // token starting with "(" ends the name.
        while (last + 1 < n && SQLTokenList::adjacent(tokens[last], tokens[last + 1])
               && !tokens.text(last + 1).startsWith(u'('))
            ++last;
        // Token starts are 1-based: a first token starting at 18 with the last ending at 27 gives
        // from 17, length 9.
        return {tokens[first].start - 1, tokens[last].end() - tokens[first].start};
    }
    return {};
}

} // namespace

// Negative sizes become 0; every word starts empty, stored one alternative after another.
ObjectKeywordPatterns::ObjectKeywordPatterns(int positions, int alternatives)
    : m_positions(std::max(0, positions)), m_alternatives(std::max(0, alternatives)),
      m_words(static_cast<std::size_t>(m_positions) * static_cast<std::size_t>(m_alternatives))
{
}

ObjectKeywordPatterns::ObjectKeywordPatterns(std::initializer_list<QStringList> alternatives)
{
    // Positions is the length of the longest alternative; a shorter one keeps empty words at its
    // later positions.
    int positions = 0;
    for (const QStringList& alt : alternatives)
        positions = std::max(positions, static_cast<int>(alt.size()));
    *this = ObjectKeywordPatterns(positions, static_cast<int>(alternatives.size()));
    int a = 1;
    for (const QStringList& alt : alternatives) {
        for (int k = 1; k <= alt.size(); ++k)
            setWord(k, a, alt[k - 1]);
        ++a;
    }
}

QString ObjectKeywordPatterns::word(int position, int alternative) const
{
    // An index outside the grid gives an empty word.
    if (position < 1 || position > m_positions || alternative < 1 || alternative > m_alternatives)
        return {};
    return m_words[static_cast<std::size_t>((alternative - 1) * m_positions + (position - 1))];
}

void ObjectKeywordPatterns::setWord(int position, int alternative, const QString& word)
{
    if (position < 1 || position > m_positions || alternative < 1 || alternative > m_alternatives)
        return;
    // Words are stored upper-case, so matching only has to raise the token's case.
    m_words[static_cast<std::size_t>((alternative - 1) * m_positions + (position - 1))] = word.toUpper();
}

void Tokenize(QStringView text, bool KeepComments, std::vector<SQLToken>& out)
{
    // The vector is cleared and refilled, so its storage can be reused from call to call.
    out.clear();
    platform::scanSql(text.data(), text.size(), [&](qsizetype start, qsizetype length, qint16 kind) {
        if (KeepComments || (kind != tkBlockComment && kind != tkLineComment))
            out.push_back(SQLToken{static_cast<qint32>(start + 1), static_cast<qint32>(length), kind});
    });
}

SQLTokenList Tokenize(const QString& text, bool KeepComments, const QVariant& tag)
{
    // The tokens are taken from the list's own text, so their positions refer to the text the list
    // holds.
    SQLTokenList list(text, tag);
    Tokenize(QStringView(list.m_text), KeepComments, list.m_tokens);
    return list;
}

QString FindObjectName(const ObjectKeywordPatterns& patterns, const QString& text)
{
    const NameSpan name = locateName(patterns, text);
    // No match gives an empty string.
    return name.from < 0 ? QString() : text.mid(name.from, name.length);
}

QString ReplaceObjectName(const ObjectKeywordPatterns& patterns, const QString& text, const QString& newName,
                          QString& oldName)
{
    const NameSpan name = locateName(patterns, text);
    if (name.from < 0) {
        // On no match both the result and oldName are empty.
        oldName.clear();
        return {};
    }
    oldName = text.mid(name.from, name.length);
    // Everything outside the name, comments included, is kept unchanged.
    return text.left(name.from) + newName + text.mid(name.from + name.length);
}

QString ReplaceFirstKeyword(const QString& text, const QString& keyword, const QString& replacement)
{
    const QString upper = keyword.toUpper();
    const SQLTokenList tokens = Tokenize(text, false, 0);
    // Only code tokens are compared, so the word inside a comment, string or bracketed name is
    // never replaced.
    for (const SQLToken& t : tokens) {
        if (t.kind == tkCode && equalsUpper(tokens.text(t), upper))
            return text.left(t.start - 1) + replacement + text.mid(t.end() - 1);
    }
    // An empty result means no code token was that keyword.
    return {};
}

void SplitBatches(QStringView text, std::vector<BatchRange>& out)
{
    out.clear();
    qsizetype batchStart = 0;
    const QChar* s = text.data();
    platform::scanSql(s, text.size(), [&](qsizetype start, qsizetype length, qint16 kind) {
        // Each GO that isSqlGo accepts closes a batch that excludes it; the next batch starts two
        // characters later.
        if (!platform::isSqlGo(s, start, length, kind))
            return;
        out.push_back({batchStart, start - batchStart});
        batchStart = start + 2;
    });
    // The part after the last GO, or the whole text when there is none, is always added, even when
    // empty: "A\nGO\nB" gives "A\n" and "\nB".
    out.push_back({batchStart, text.size() - batchStart});
}

QStringList SplitBatches(const QString& text)
{
    std::vector<BatchRange> ranges;
    SplitBatches(QStringView(text), ranges);
    QStringList batches;
    batches.reserve(static_cast<qsizetype>(ranges.size()) + 1);
    // Entry 0 stays empty, so the batches are numbered from 1.
    batches.append(QString());
    for (const BatchRange& r : ranges)
        batches.append(text.mid(r.from, r.length));
    return batches;
}

// Only spaces, tabs and CR-LF pairs count as blank: a lone CR or LF makes the text non-blank,
// while an empty text counts as blank.
bool IsBlankSQL(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ' || c == u'\t')
            continue;
        if (c == u'\r' && i + 1 < n && text[i + 1].unicode() == u'\n') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

QString TrimLeadingBlanks(const QString& text)
{
    qsizetype i = 0;
    // Unlike IsBlankSQL, a lone CR or LF counts as blank here.
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.mid(i);
}

QString TrimTrailingBlanks(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && isBlank(text[n - 1]))
        --n;
    return text.left(n);
}

bool SQLTextEquals(const QString& text1, const QString& text2, bool trimStart, bool trimEnd)
{
    QString a = text1;
    QString b = text2;
    if (trimStart) {
        a = TrimLeadingBlanks(a);
        b = TrimLeadingBlanks(b);
    }
    if (trimEnd) {
        a = TrimTrailingBlanks(a);
        b = TrimTrailingBlanks(b);
    }
    // After the trimming, the comparison is exact and case-sensitive.
    return a == b;
}

} // namespace modParser

namespace modSQLQuery {

QStringList SplitSQLBatches(const QString& text)
{
    // Same batches as modParser::SplitBatches, with entry 0 empty.
    return modParser::SplitBatches(text);
}

} // namespace modSQLQuery
