#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <initializer_list>
#include <vector>

namespace modParser {

// The kinds of platform::scanSql, the scanner under Tokenize and SplitBatches.
enum SQLTokenKind : qint16 {
    tkCode = 0,
    tkBlockComment = 1,
    tkLineComment = 2,
    tkBracketedName = 3, // [name], "]]" inside it included, or "name"
    tkString = 4,
};

// One token. `start` counts from 1 in the whole text, also after comments were
// dropped from the list; its characters are SQLTokenList::text(token).
struct SQLToken {
    qint32 start = 1;
    qint32 length = 0;
    qint16 kind = tkCode;

    qint32 end() const { return start + length; } // position just after the token
};

// Tokens in text order. The list keeps the text its tokens view, so it may be
// copied and moved freely. Indexes here count from 0.
class SQLTokenList {
public:
    SQLTokenList() = default;
    SQLTokenList(QString text, QVariant tag) : m_text(std::move(text)), m_tag(std::move(tag)) {}

    int Count() const { return static_cast<int>(m_tokens.size()); }
    const SQLToken& operator[](int i) const { return m_tokens[static_cast<std::size_t>(i)]; }
    auto begin() const { return m_tokens.begin(); }
    auto end() const { return m_tokens.end(); }
    const QString& text() const { return m_text; }
    QStringView text(const SQLToken& t) const { return QStringView(m_text).mid(t.start - 1, t.length); }
    QStringView text(int i) const { return text((*this)[i]); }
    // The caller's value carried by every token of the list.
    const QVariant& tag() const { return m_tag; }

    static bool adjacent(const SQLToken& first, const SQLToken& second) { return second.start == first.end(); }

private:
    friend SQLTokenList Tokenize(const QString&, bool, const QVariant&);
    QString m_text;
    QVariant m_tag;
    std::vector<SQLToken> m_tokens;
};

// Keyword patterns of an object type: word(position, alternative), both from 1.
// Every alternative has Positions() words; a missing word matches no token.
class ObjectKeywordPatterns {
public:
    ObjectKeywordPatterns() = default;
    ObjectKeywordPatterns(int positions, int alternatives);
    // One list of words per alternative, e.g. {{"CREATE","PROC"},{"CREATE","PROCEDURE"}}.
    ObjectKeywordPatterns(std::initializer_list<QStringList> alternatives);

    int Positions() const { return m_positions; }
    int Alternatives() const { return m_alternatives; }
    QString word(int position, int alternative) const;
    void setWord(int position, int alternative, const QString& word);

private:
    int m_positions = 0;
    int m_alternatives = 0;
    std::vector<QString> m_words; // upper case, row by alternative
};

SQLTokenList Tokenize(const QString& text, bool KeepComments, const QVariant& tag = 0);
// The tokens of text into out, which is cleared first and keeps its capacity:
// a caller scanning many texts reuses one buffer.
void Tokenize(QStringView text, bool KeepComments, std::vector<SQLToken>& out);

QString FindObjectName(const ObjectKeywordPatterns& patterns, const QString& text);
QString ReplaceObjectName(const ObjectKeywordPatterns& patterns, const QString& text, const QString& newName,
                          QString& oldName);
QString ReplaceFirstKeyword(const QString& text, const QString& keyword, const QString& replacement);

// Entry 0 is an empty text and no batch; the batches follow from entry 1.
QStringList SplitBatches(const QString& text);

// Where one batch of a text lies (from counts from 0).
struct BatchRange {
    qsizetype from = 0;
    qsizetype length = 0;
};
// The batches of text as ranges into it, in order and without SplitBatches'
// empty entry 0; out is cleared first and keeps its capacity.
void SplitBatches(QStringView text, std::vector<BatchRange>& out);

bool IsBlankSQL(const QString& text);
bool SQLTextEquals(const QString& text1, const QString& text2, bool trimStart, bool trimEnd);
QString TrimLeadingBlanks(const QString& text);
QString TrimTrailingBlanks(const QString& text);

} // namespace modParser

namespace modSQLQuery {
QStringList SplitSQLBatches(const QString& text);
}
