#pragma once

// The engine's T-SQL tokenizer: one pass over a batch, comments dropped,
// every token with its place in the batch so that statement texts can be cut
// out again exactly as they were sent.

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <span>
#include <utility>
#include <vector>

namespace dbserver {

enum class Tok {
    End,
    Ident,       // plain identifier or keyword; text as written
    QuotedIdent, // [name] or "name"; text without the quotes, ]] and "" undone
    String,      // '...', or "..." under QUOTED_IDENTIFIER OFF; text without the quotes, '' undone
    NString,     // N'...'
    Integer,
    Decimal,     // digits with a point
    Float,       // with an exponent
    Binary,      // 0x...
    Money,       // $12.50, $-3: text is the number without the sign $
    Variable,    // @name (text with the @)
    SysVariable, // @@name
    Op,          // punctuation and operators: ( ) , . ; = <> != < > <= >= !< !> + - * / % & | ^ ~
};

// Up to 16 ASCII characters packed eight to a word, for comparing a token with a word or an
// operator in two integer compares. Letters upper-cased when `upper`.
constexpr std::uint64_t packedChars(const char* w, std::size_t n, std::size_t part, bool upper = true)
{
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 8 && part * 8 + i < n; ++i) {
        std::uint64_t c = static_cast<unsigned char>(w[part * 8 + i]);
        if (upper && c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        k |= c << (8 * i);
    }
    return k;
}

// The words the engine asks tokens about (keywords, options, hints), numbered from 1 in this
// order: a word read is numbered once, and asking a token whether it is one compares numbers.
// A word not listed is compared by its characters.
namespace keywords {
inline constexpr const char* kWords[] = {
        "ABSOLUTE", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "AND", "ANY", "APPEND", "AS", "ASC", "ATTACH",
        "AUTHORIZATION", "BACKUP", "BASE64", "BEGIN", "BETWEEN", "BREAK", "BROWSE", "BULK", "BY", "CASCADE",
        "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COALESCE", "COLLATE", "COLUMN", "COMMIT",
        "COMMITTED", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE", "CONTINUE", "CONVERT", "CREATE",
        "CROSS", "CUBE", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_USER", "CURSOR", "DATABASE",
        "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELAY", "DELETE", "DENY", "DESC", "DISABLE", "DISK",
        "DISTINCT", "DISTRIBUTED", "DOUBLE", "DROP", "DROP_EXISTING", "DUMMY", "DUMP", "DYNAMIC", "ELSE",
        "ENABLE", "ENCRYPTION", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT",
        "FASTFIRSTROW", "FAST_FORWARD", "FETCH", "FILE", "FILEGROUP", "FILLFACTOR", "FIRST", "FOR", "FOREIGN",
        "FORWARD_ONLY", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FULLSCAN", "FUNCTION", "GLOBAL", "GOTO",
        "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITYCOL", "IDENTITY_INSERT", "IF",
        "IGNORE_DUP_KEY", "IMMEDIATE", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT", "INSTEAD", "INTERSECT",
        "INTO", "IS", "ISOLATION", "JOIN", "KEY", "KEYSET", "KILL", "LAST", "LEFT", "LEVEL", "LIKE", "LINENO",
        "LOAD", "LOCAL", "LOG", "MODIFY", "NATIONAL", "NEXT", "NO", "NOCHECK", "NOCOUNT", "NOEXPAND", "NOLOCK",
        "NONCLUSTERED", "NORECOMPUTE", "NORESET", "NOT", "NOWAIT", "NO_WAIT", "NULL", "NULLIF", "OF", "OFF",
        "OFFSETS", "ON", "ONLY", "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTIMISTIC",
        "OPTION", "OR", "ORDER", "OUT", "OUTER", "OUTPUT", "OVER", "OVERRIDE", "PAD_INDEX", "PAGLOCK",
        "PERCENT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PRIOR", "PRIVILEGES", "PROC", "PROCEDURE",
        "PUBLIC", "RAISERROR", "READ", "READCOMMITTED", "READPAST", "READTEXT", "READUNCOMMITTED", "READ_ONLY",
        "RECOMPILE", "RECONFIGURE", "REFERENCES", "RELATIVE", "REPEATABLE", "REPEATABLEREAD", "REPLICATION",
        "RESTORE", "RESTRICT", "RETURN", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROLLUP", "ROWCOUNT",
        "ROWGUIDCOL", "ROWLOCK", "ROWS", "RULE", "SAMPLE", "SAVE", "SCHEMA", "SCHEMABINDING", "SCROLL",
        "SCROLL_LOCKS", "SECONDS", "SELECT", "SERIALIZABLE", "SESSION_USER", "SET", "SETERROR", "SETUSER",
        "SHUTDOWN", "SOME", "SORT_IN_TEMPDB", "STATIC", "STATISTICS", "SYSTEM_USER", "TABLE", "TABLOCK",
        "TABLOCKX", "TEXTIMAGE_ON", "TEXTSIZE", "THEN", "TIES", "TIME", "TO", "TOP", "TRAN", "TRANSACTION",
        "TRIGGER", "TRUNCATE", "TSEQUAL", "UNCOMMITTED", "UNION", "UNIQUE", "UPDATE", "UPDATETEXT", "UPDLOCK",
        "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WORK",
        "WRITETEXT", "XLOCK", "XML",
};
constexpr std::size_t kCount = std::size(kWords);
static_assert(kCount < 512);
struct Key {
    std::uint64_t k[2];
};
inline constexpr auto kKeys = [] {
    std::array<Key, kCount> a{};
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::size_t n = std::char_traits<char>::length(kWords[i]);
        a[i] = Key{{packedChars(kWords[i], n, 0), packedChars(kWords[i], n, 1)}};
    }
    return a;
}();
// The number of the word packed upper-cased in `k0` and `k1`; 0 when it is none of them.
consteval std::uint16_t numberWhenCompiled(std::uint64_t k0, std::uint64_t k1)
{
    for (std::size_t i = 0; i < kCount; ++i)
        if (kKeys[i].k[0] == k0 && kKeys[i].k[1] == k1)
            return static_cast<std::uint16_t>(i + 1);
    return 0;
}
std::uint16_t number(const std::uint64_t key[2]); // the same while the program runs
// A bit for each number: set for the words T-SQL reserves (isReserved).
extern const std::array<std::uint64_t, 8> kReservedBits;
} // namespace keywords

// A word as the parser asks for it, packed when the text is compiled.
struct WordChars {
    const char* text;
    std::uint64_t key[2];
    // Before `keyed`: clang 14 builds a consteval-made constant wrongly when a member
    // follows a bool across padding.
    std::uint16_t number; // in keywords::kWords, or 0
    bool keyed; // at most 16 characters

    template <std::size_t N>
    consteval WordChars(const char (&w)[N])
        : text(w), key{packedChars(w, N - 1, 0), packedChars(w, N - 1, 1)}, number(N - 1 <= 16 ? keywords::numberWhenCompiled(key[0], key[1]) : 0),
          keyed(N - 1 <= 16)
    {
    }
    // A word not known before the program runs.
    static WordChars of(const char* w)
    {
        const std::size_t n = std::strlen(w);
        return WordChars(w, packedChars(w, n, 0), packedChars(w, n, 1), n <= 16);
    }

private:
    WordChars(const char* w, std::uint64_t k0, std::uint64_t k1, bool isShort)
        : text(w), key{k0, k1}, number(isShort ? keywords::number(key) : 0), keyed(isShort)
    {
    }
};

// An operator of one or two ASCII characters, packed when the text is compiled.
struct OpChars {
    const char* text;
    std::uint64_t key;

    template <std::size_t N>
    consteval OpChars(const char (&op)[N]) : text(op), key(packedChars(op, N - 1, 0, false))
    {
        static_assert(N >= 2 && N <= 3);
    }
    static OpChars of(const char* op) { return OpChars(op, packedChars(op, std::strlen(op), 0, false)); }

private:
    OpChars(const char* op, std::uint64_t k) : text(op), key(k) {}
};

// A token read points into the batch it was read from (the Lexer's, or the text given to
// tokenize()): it must not outlive that text. Only a text that differs from what is written
// (quotes undone, a money's sign) is a string of the token's own.
struct Token {
    Tok kind = Tok::End;
    bool keyed = false; // read by the Lexer: an Ident of at most 16 ASCII characters, or an ASCII Op
    std::uint16_t word = 0; // a keyed Ident's number in keywords::kWords, or 0
    int start = 0;  // offset in the batch, from 0
    int length = 0; // characters in the batch, quotes included
    int line = 1;   // from 1
    std::uint64_t key[2] = {0, 0}; // Ident: the word upper-cased; Op: its characters (packedChars)

    // The text (see Tok): for comparing and reading, no copy made.
    QStringView view() const { return m_value.isNull() ? QStringView(m_chars, m_size) : QStringView(m_value); }
    // The text as a string, for keeping: a word or variable shared with its repetitions, an
    // operator over static characters, anything else copied from the batch.
    QString text() const;
    // The text is `chars`, which outlive the token (the batch, or static characters).
    void setView(const char16_t* chars, int size)
    {
        m_chars = chars;
        m_size = size;
    }
    // The text is a string of its own (a token not read as written).
    void setText(QString text) { m_value = std::move(text); }
    // Drops a text of its own, if any.
    void clearText() { m_value.clear(); }

    // `op` is ASCII, e.g. "<>".
    bool isOp(OpChars op) const
    {
        if (kind != Tok::Op)
            return false;
        return keyed ? key[0] == op.key : opCompared(op.text);
    }
    bool matchesOp(const char* op) const { return isOp(OpChars::of(op)); }
    // A plain identifier equal to the word, ignoring case (never a quoted one). `word` is ASCII.
    [[gnu::always_inline]] bool isWord(WordChars word) const
    {
        if (word.number != 0 && keyed)
            return this->word == word.number; // an Op's is 0
        return isUnnumberedWord(word);
    }
    bool matchesWord(const char* word) const { return isWord(WordChars::of(word)); }
    bool isName() const { return kind == Tok::Ident || kind == Tok::QuotedIdent; }
    // The text is a word T-SQL reserves (isReserved).
    bool reserved() const
    {
        if (word != 0)
            return (keywords::kReservedBits[word >> 6] >> (word & 63)) & 1;
        return reservedUnnumbered();
    }

private:
    bool reservedUnnumbered() const;
    // isWord for a word not numbered, or a token not keyed.
    bool isUnnumberedWord(const WordChars& word) const
    {
        if (kind != Tok::Ident)
            return false;
        if (keyed)
            return word.keyed && key[0] == word.key[0] && key[1] == word.key[1];
        return wordCaseFolded(word.text);
    }
    // Compared letter by letter, with Unicode case folding for a word not keyed.
    bool wordCaseFolded(const char* word) const;
    // The text compared with an operator: a token not read by the Lexer.
    bool opCompared(const char* op) const;

    const char16_t* m_chars = nullptr;
    int m_size = 0;

public:
    // A keyed Ident's letters as written: bit i is set where its character i is a lower-case letter.
    // With the key it is the text, without reading the characters.
    std::uint16_t lowerCase = 0;

private:
    QString m_value; // null unless the text is not as written
};

// A fixed set of words, for asking whether a token is one of them.
class WordSet {
public:
    explicit WordSet(std::span<const char* const> words);
    // A plain identifier equal to one of the words, ignoring case (as Token::isWord).
    bool contains(const Token& t) const
    {
        if (t.word != 0)
            return (m_numbered[t.word >> 6] >> (t.word & 63)) & 1;
        return containsUnnumbered(t);
    }

private:
    bool containsUnnumbered(const Token& t) const;
    bool containsKey(const std::uint64_t key[2]) const;
    std::span<const char* const> m_words;
    std::uint64_t m_numbered[8] = {}; // a bit for the number of each word in keywords::kWords
    std::vector<std::array<std::uint64_t, 2>> m_slots; // the other words of 16 characters at most; {0, 0} is free
};

// A delimited name as it names: trailing blanks are no part of it ("[int ]" is int); one of
// nothing but blanks keeps a single blank.
QString delimitedName(const QString& written);

// The tokens a reader still needs, in blocks: a token keeps its place in memory while
// tokens are added behind it and dropped before it, and indexing is a shift and a mask.
class TokenQueue {
public:
    TokenQueue() = default;
    // The blocks go back to this thread's spares: a reader per batch takes none from the heap.
    ~TokenQueue();
    TokenQueue(const TokenQueue&) = delete;
    TokenQueue& operator=(const TokenQueue&) = delete;
    std::size_t size() const { return m_end - m_begin; }
    Token& operator[](std::size_t i) { return at(m_begin + i); }
    const Token& operator[](std::size_t i) const { return at(m_begin + i); }
    // Whether the token at `i` is the first of its block (the one before it is elsewhere).
    bool startsBlock(std::size_t i) const { return (m_begin + i) % kBlock == 0; }
    Token& back() { return at(m_end - 1); }
    const Token& back() const { return at(m_end - 1); }
    void push_back(Token t) { emplace_back() = std::move(t); }
    // A new last token, empty but for what a token read once left there.
    Token& emplace_back()
    {
        Token& t = append();
        t.keyed = false;
        t.word = 0;
        t.key[0] = t.key[1] = 0;
        return t;
    }
    // A new last token as a token read once left it, but for its text of its own, dropped.
    Token& append()
    {
        if (m_next == m_limit)
            nextSlots();
        ++m_end;
        Token& t = *m_next++;
        t.clearText(); // of a token dropped before
        return t;
    }
    void pop_back()
    {
        Token& t = at(--m_end);
        t.clearText();
        m_next = &t;
        m_limit = m_blocks[m_end / kBlock].get() + kBlock;
    }
    // Drops the first `count` tokens held; what they hold goes when their place is used again.
    void drop_front(std::size_t count)
    {
        m_begin += count;
        while (m_begin >= kBlock) {
            // The first block is used up: it goes to the back for reuse.
            std::unique_ptr<Token[]> used = std::move(m_blocks.front());
            m_blocks.erase(m_blocks.begin());
            m_blocks.push_back(std::move(used));
            m_begin -= kBlock;
            m_end -= kBlock;
        }
    }
    void pop_front()
    {
        ++m_begin;
        if (m_begin == kBlock) {
            // The first block is used up: it goes to the back for reuse.
            std::unique_ptr<Token[]> used = std::move(m_blocks.front());
            m_blocks.erase(m_blocks.begin());
            m_blocks.push_back(std::move(used));
            m_begin -= kBlock;
            m_end -= kBlock;
        }
    }

private:
    static constexpr std::size_t kBlock = 64;
    static std::unique_ptr<Token[]> newBlock();
    void nextSlots(); // m_next and m_limit for the token at m_end, a block added when all are used
    Token& at(std::size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
    const Token& at(std::size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
    std::vector<std::unique_ptr<Token[]>> m_blocks;
    std::size_t m_begin = 0, m_end = 0; // of the tokens held, counted from the first block's start
    // The place of the token at m_end and the end of its block; equal when not known. The blocks
    // keep their places in memory as they move in m_blocks.
    Token* m_next = nullptr;
    Token* m_limit = nullptr;
};

// Reads a batch some tokens at a time, for a reader that keeps only the tokens it still needs.
// A SET QUOTED_IDENTIFIER switches it for the text after it, as tokenize() does: the
// tokens of that SET statement must still be in `out` when its last word is read.
class Lexer {
public:
    explicit Lexer(const QString& batch, bool quotedIdentifier = true);
    // Appends up to `count` tokens to `out`; false once it appended Tok::End.
    // Throws SqlError as tokenize() does, the tokens before the faulty one appended.
    template <class Tokens>
    bool read(Tokens& out, std::size_t count);
    // Reads on from `offset`, which is on `line`, with the QUOTED_IDENTIFIER setting the text
    // there is read under (a switch read beyond it is undone).
    void moveTo(int offset, int line);

private:
    // Everything but a word of ASCII letters after blanks: comments, quotes, numbers, operators.
    template <class Tokens>
    bool nextOther(Tokens& out);
    // After a word ending at `at` that may end a SET QUOTED_IDENTIFIER: the setting from there on.
    template <class Tokens>
    void switchQuotedIdentifier(const Tokens& out, int at);
    // After a word not keyed (QUOTED_IDENTIFIER is too long to be): whether it names the option.
    void noteOption(const Token& word);

    QString m_batch;
    QString m_scanned; // m_batch, copied only when its characters are not its own (not followed by a 0)
    const char16_t* m_text;  // m_batch's characters, which tokens point into
    const char16_t* m_chars; // the same followed by a 0: m_scanned's
    int m_n;
    int m_i = 0;
    int m_line = 1;
    bool m_quotedIdentifier;
    bool m_optionNamed = false; // a word QUOTED_IDENTIFIER read: the only one a switch names
    std::vector<std::pair<int, bool>> m_switches; // where the setting changed, and what it was before
};

// Splits a batch into tokens ending with one Tok::End, which point into `batch`. Throws SqlError
// for an unclosed quote, bracket or comment. `quotedIdentifier` is the session's
// QUOTED_IDENTIFIER; a SET of it in the batch changes it for the text after it.
std::vector<Token> tokenize(const QString& batch, bool quotedIdentifier = true);

// True for the words T-SQL reserves (they cannot be bare names or aliases).
bool isReserved(QStringView word);
// The reserved words, upper case.
std::span<const char* const> reservedWords();

} // namespace dbserver
