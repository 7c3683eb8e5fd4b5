#pragma once

// The engine's T-SQL tokenizer: one pass over a batch, comments dropped,
// every token with its place in the batch so that statement texts can be cut
// out again exactly as they were sent.

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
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

// A word as the parser asks for it, packed when the text is compiled.
struct WordChars {
    const char* text;
    std::uint64_t key[2];
    bool keyed; // at most 16 characters

    template <std::size_t N>
    consteval WordChars(const char (&w)[N])
        : text(w), key{packedChars(w, N - 1, 0), packedChars(w, N - 1, 1)}, keyed(N - 1 <= 16)
    {
    }
    // A word not known before the program runs.
    static WordChars of(const char* w)
    {
        const std::size_t n = std::strlen(w);
        return WordChars(w, packedChars(w, n, 0), packedChars(w, n, 1), n <= 16);
    }

private:
    WordChars(const char* w, std::uint64_t k0, std::uint64_t k1, bool isShort) : text(w), key{k0, k1}, keyed(isShort) {}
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
    bool isWord(WordChars word) const
    {
        if (kind != Tok::Ident)
            return false;
        if (keyed)
            return word.keyed && key[0] == word.key[0] && key[1] == word.key[1];
        return wordCaseFolded(word.text);
    }
    bool matchesWord(const char* word) const { return isWord(WordChars::of(word)); }
    bool isName() const { return kind == Tok::Ident || kind == Tok::QuotedIdent; }
    // The text is a word T-SQL reserves (isReserved).
    bool reserved() const;

private:
    // Compared letter by letter, with Unicode case folding for a word not keyed.
    bool wordCaseFolded(const char* word) const;
    // The text compared with an operator: a token not read by the Lexer.
    bool opCompared(const char* op) const;

    const char16_t* m_chars = nullptr;
    int m_size = 0;
    QString m_value; // null unless the text is not as written
};

// A fixed set of words, for asking whether a token is one of them.
class WordSet {
public:
    explicit WordSet(std::span<const char* const> words);
    // A plain identifier equal to one of the words, ignoring case (as Token::isWord).
    bool contains(const Token& t) const;

private:
    bool containsKey(const std::uint64_t key[2]) const;
    std::span<const char* const> m_words;
    std::vector<std::array<std::uint64_t, 2>> m_slots; // open addressing; {0, 0} is free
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
    Token& back() { return at(m_end - 1); }
    const Token& back() const { return at(m_end - 1); }
    void push_back(Token t) { emplace_back() = std::move(t); }
    // A new last token, empty but for what a token read once left there.
    Token& emplace_back()
    {
        if (m_end == m_blocks.size() * kBlock)
            grow();
        Token& t = at(m_end++);
        t.keyed = false;
        t.key[0] = t.key[1] = 0;
        return t;
    }
    void pop_back() { at(--m_end).clearText(); }
    // Drops the first `count` tokens held.
    void drop_front(std::size_t count)
    {
        for (std::size_t i = m_begin; i < m_begin + count; ++i)
            at(i).clearText(); // the rest is overwritten when the place is used again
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
        at(m_begin++).clearText(); // the rest is overwritten when the place is used again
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
    void grow(); // one block more
    Token& at(std::size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
    const Token& at(std::size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
    std::vector<std::unique_ptr<Token[]>> m_blocks;
    std::size_t m_begin = 0, m_end = 0; // of the tokens held, counted from the first block's start
};

// Reads a batch a token at a time, for a reader that keeps only the tokens it still needs.
// A SET QUOTED_IDENTIFIER switches it for the text after it, as tokenize() does: the
// tokens of that SET statement must still be in `out` when its last word is read.
class Lexer {
public:
    explicit Lexer(const QString& batch, bool quotedIdentifier = true);
    // Appends the next token to `out`; false once it appended Tok::End. Throws SqlError
    // as tokenize() does.
    template <class Tokens>
    bool next(Tokens& out);
    // Reads on from `offset`, which is on `line`, with the QUOTED_IDENTIFIER setting it reads under.
    void moveTo(int offset, int line)
    {
        m_i = offset;
        m_line = line;
    }

private:
    // Everything but a word of ASCII letters after blanks: comments, quotes, numbers, operators.
    template <class Tokens>
    bool nextOther(Tokens& out);

    QString m_batch;
    const char16_t* m_chars; // m_batch's
    int m_n;
    int m_i = 0;
    int m_line = 1;
    bool m_quotedIdentifier;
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
