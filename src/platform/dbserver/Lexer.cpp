#include "platform/dbserver/Lexer.h"

#include "platform/dbserver/SqlError.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace dbserver {

namespace {

bool identStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$';
}

// The ASCII characters by what they may be in a name, and the blanks (QChar::isSpace).
// kOp: an operator of one character whatever follows it. kCommentStart: - and /, which may open a
// comment; kLetterN: N and n, which may open N'...'.
constexpr unsigned char kNameStart = 1, kNamePart = 2, kBlank = 4, kOp = 8, kCommentStart = 16, kLetterN = 32;
constexpr std::array<unsigned char, 128> kAsciiClass = [] {
    std::array<unsigned char, 128> a{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || c == '_' || c == '#')
            a[c] |= kNameStart;
        if (letter || digit || c == '_' || c == '#' || c == '@' || c == '$')
            a[c] |= kNamePart;
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            a[c] |= kBlank;
        // Not a start of anything else, nor of a two-character operator.
        bool starts = letter || digit || (a[c] & kBlank) != 0;
        for (const char* o = "_#'\"[$@.-/<>!"; *o; ++o)
            starts = starts || c == *o;
        if (!starts)
            a[c] |= kOp;
        if (c == '-' || c == '/')
            a[c] |= kCommentStart;
        if (c == 'N' || c == 'n')
            a[c] |= kLetterN;
    }
    return a;
}();

// The same for any character: those past ASCII are none of these. Nor is 0, which ends the
// batch (and is read out of line within it).
constexpr std::array<unsigned char, 129> kCharClass = [] {
    std::array<unsigned char, 129> a{};
    for (std::size_t c = 1; c < 128; ++c)
        a[c] = kAsciiClass[c];
    return a;
}();

bool asciiNamePart(char16_t c)
{
    return c < 128 && (kAsciiClass[c] & kNamePart) != 0;
}

// The texts of the operators: static characters, so that a token's text needs no copy of the batch.
constexpr std::array<char16_t, 128> kAsciiChars = [] {
    std::array<char16_t, 128> a{};
    for (char16_t k = 0; k < 128; ++k)
        a[k] = k;
    return a;
}();
constexpr char16_t kTwoCharOps[][2] = {{u'<', u'>'}, {u'!', u'='}, {u'<', u'='},
                                       {u'>', u'='}, {u'!', u'<'}, {u'!', u'>'}};

// Each byte of `x` (ASCII characters, packedChars) with its lower-case letter upper-cased.
constexpr std::uint64_t upperAscii(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    // Bytes under 0x80: adding never carries into the next byte. The high bit marks a <= byte <= z.
    const std::uint64_t lower = (x + (0x80 - 'a') * ones) & ~(x + (0x80 - 'z' - 1) * ones) & (0x80 * ones);
    return x - (lower >> 2);
}
static_assert(upperAscii(packedChars("select_Az09#@$", 14, 0, false)) == packedChars("select_Az09#@$", 14, 0));
static_assert(upperAscii(packedChars("select_Az09#@$", 14, 1, false)) == packedChars("select_Az09#@$", 14, 1));
static_assert(upperAscii(packedChars("`az{AZ", 6, 0, false)) == packedChars("`AZ{AZ", 6, 0, false));

// The lower-case letters of up to 16 ASCII characters packed as written: bit i for character i.
constexpr std::uint16_t lowerCaseOf(const std::uint64_t raw[2])
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::uint16_t mask = 0;
    for (int part = 0; part < 2; ++part) {
        const std::uint64_t x = raw[part];
        const std::uint64_t small = (x + (0x80 - 'a') * ones) & ~(x + (0x80 - 'z' - 1) * ones) & (0x80 * ones);
        // The high bit of byte i to bit i: each lands alone in the top byte, no carries.
        mask |= static_cast<std::uint16_t>((((small >> 7) * 0x0102040810204080ull) >> 56) << (8 * part));
    }
    return mask;
}
static_assert([] {
    const std::uint64_t raw[2] = {packedChars("aB_cdEfG", 8, 0, false), packedChars("hij`{Z", 6, 0, false)};
    return lowerCaseOf(raw);
}() == 0b0000'0111'0101'1001);

// The keywords by their packed characters, built when the program is compiled: each one at the
// place its hash names or the next, so that a look-up compares two entries and never loops.
struct KeywordTable {
    static constexpr std::size_t kSize = 1024;
    struct Entry {
        std::uint64_t k[2]; // {0, 0} is free
        std::uint16_t number;
    };
    std::array<Entry, kSize + 1> entries{}; // the last for a word whose place is the one before
    static constexpr std::size_t slot(const std::uint64_t k[2])
    {
        // The multiplier is chosen so that no three words share a place or a run of places.
        return static_cast<std::size_t>(((k[0] * 0x68CD19F8EE332BB9ull) ^ (k[1] * 0xC2B2AE3D27D4EB4Full)) >> 54);
    }
    constexpr std::uint16_t find(const std::uint64_t k[2]) const
    {
        const Entry* e = &entries[slot(k)];
        if (((e[0].k[0] ^ k[0]) | (e[0].k[1] ^ k[1])) == 0)
            return e[0].number;
        if (((e[1].k[0] ^ k[0]) | (e[1].k[1] ^ k[1])) == 0)
            return e[1].number;
        return 0;
    }
};
constexpr KeywordTable kKeywordTable = [] {
    KeywordTable t;
    for (std::size_t w = 0; w < keywords::kCount; ++w) {
        const std::size_t home = KeywordTable::slot(keywords::kKeys[w].k);
        std::size_t i = home;
        while (t.entries[i].k[0] != 0)
            ++i;
        if (i > home + 1)
            throw "a keyword two places past its own: choose another multiplier";
        t.entries[i].k[0] = keywords::kKeys[w].k[0];
        t.entries[i].k[1] = keywords::kKeys[w].k[1];
        t.entries[i].number = static_cast<std::uint16_t>(w + 1);
    }
    return t;
}();

bool namePart(char16_t c)
{
    return c < 128 ? (kAsciiClass[c] & kNamePart) != 0 : identPart(QChar(c));
}

// The text of a name read: one copy shared by its repetitions in this batch and the batches
// after it on this thread (a key is a view of its own value).
QString sharedWord(QStringView word)
{
    thread_local QHash<QStringView, QString> words;
    if (const auto known = words.constFind(word); known != words.constEnd())
        return *known;
    QString text = word.toString();
    if (words.size() < 4096)
        words.insert(QStringView(text), text);
    return text;
}

// The same for a word of at most 16 ASCII characters, by its characters packed as written
// (packedChars): a table of the last words seen at each place, no hashing of the text.
QString recentShortWord(const std::uint64_t raw[2], QStringView word)
{
    struct Entry {
        std::uint64_t raw[2] = {0, 0};
        QString text;
    };
    constexpr std::size_t kSize = 2048;
    thread_local std::unique_ptr<Entry[]> table(new Entry[kSize]);
    const std::uint64_t h = (raw[0] * 0x9E3779B97F4A7C15ull) ^ (raw[1] * 0xC2B2AE3D27D4EB4Full);
    Entry& e = table[(h ^ (h >> 29)) & (kSize - 1)];
    if (e.raw[0] == raw[0] && e.raw[1] == raw[1] && !e.text.isNull())
        return e.text;
    e.raw[0] = raw[0];
    e.raw[1] = raw[1];
    e.text = word.toString();
    return e.text;
}

// Characters of short words kept for the life of the process, up to a bound: a string over them
// is copied and freed without a count of its users (as a literal is), on any thread.
namespace keptwords {
constexpr std::size_t kChunk = 1024;            // characters: a thread takes what it uses, a little at a time
constexpr std::size_t kBound = 4096 * kChunk;  // over the life of the process: 8 MB
std::atomic<std::size_t> taken{0};
std::mutex guard;
std::vector<char16_t*>* chunks = new std::vector<char16_t*>; // never freed, as what they hold

// Room for `n` characters that stay, or null once the bound is reached.
char16_t* room(std::size_t n)
{
    thread_local char16_t* next = nullptr;
    thread_local std::size_t left = 0;
    if (left < n) {
        if (taken.fetch_add(kChunk, std::memory_order_relaxed) + kChunk > kBound)
            return nullptr;
        auto* chunk = new char16_t[kChunk];
        {
            const std::lock_guard<std::mutex> lock(guard);
            chunks->push_back(chunk);
        }
        next = chunk;
        left = kChunk;
    }
    char16_t* at = next;
    next += n;
    left -= n;
    return at;
}
} // namespace keptwords

// A string over characters that outlive it, made in place as a literal is.
inline QString overKept(const char16_t* chars, qsizetype size)
{
    return QString(QStringPrivate(nullptr, const_cast<char16_t*>(chars), size));
}

// A word of at most 16 ASCII characters by its key and lower-case letters (as a keyed Ident's),
// as a string over characters kept for good: each word is kept once per thread, up to a bound.
// A null string past it.
QString keptWord(const std::uint64_t key[2], std::uint16_t lower, QStringView word)
{
    struct Slot {
        std::uint64_t key[2];
        const char16_t* chars; // null: free
        std::uint16_t lower;
        std::uint16_t size;
    };
    constexpr std::size_t kSize = 4096; // 2^12: the top 12 bits of a hash
    constexpr std::size_t kMost = kSize / 2; // probes stay short
    struct Table {
        std::unique_ptr<Slot[]> entries{new Slot[kSize]()};
        std::size_t used = 0;
    };
    thread_local Table table;
    // The high bits of the products: they depend on every character.
    const std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ull + (key[1] ^ lower) * 0xC2B2AE3D27D4EB4Full;
    for (std::size_t i = h >> 52;; i = (i + 1) & (kSize - 1)) {
        Slot& s = table.entries[i];
        if (!s.chars) {
            if (table.used >= kMost)
                return QString();
            char16_t* chars = keptwords::room(static_cast<std::size_t>(word.size()));
            if (!chars)
                return QString();
            std::copy(word.utf16(), word.utf16() + word.size(), chars);
            s.key[0] = key[0];
            s.key[1] = key[1];
            s.lower = lower;
            s.size = static_cast<std::uint16_t>(word.size());
            s.chars = chars;
            ++table.used;
            return overKept(chars, word.size());
        }
        if (s.key[0] == key[0] && s.key[1] == key[1] && s.lower == lower && s.size == word.size())
            return overKept(s.chars, s.size);
    }
}

// A word of at most 16 ASCII characters packed as written (`raw`): kept, or else shared with its
// recent repetitions.
QString sharedShortWord(const std::uint64_t raw[2], QStringView word)
{
    const std::uint64_t key[2] = {upperAscii(raw[0]), upperAscii(raw[1])};
    QString kept = keptWord(key, lowerCaseOf(raw), word);
    return kept.isNull() ? recentShortWord(raw, word) : kept;
}

// A variable's name: shared as the words are.
QString sharedName(QStringView name)
{
    if (name.size() > 16)
        return sharedWord(name);
    std::uint64_t raw[2] = {0, 0};
    for (qsizetype k = 0; k < name.size(); ++k) {
        const char16_t c = name[k].unicode();
        if (c >= 128)
            return sharedWord(name);
        raw[k >> 3] |= std::uint64_t(c) << (8 * (k & 7));
    }
    return sharedShortWord(raw, name);
}

// The quoted token at `i` whose quote is at `open` (after the N of N'...'); `i` and `line` move past it.
// Out of the lexer's loop, as readWord: a token of another kind pays nothing for it.
void readQuoted(const QString& batch, Token& t, int& i, int& line, int open, char16_t close, Tok kind)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(batch.constData());
    const int n = static_cast<int>(batch.size());
    int k = open + 1;
    int found = static_cast<int>(batch.indexOf(QChar(close), k));
    if (found < 0)
        throw err::unclosedQuote(t.line, batch.mid(open + 1));
    if (found + 1 >= n || chars[found + 1] != close) {
        // Nothing doubled: the text is the batch's.
        int size = found - k;
        if (kind == Tok::QuotedIdent)
            while (size > 1 && chars[k + size - 1] == u' ')
                --size; // as delimitedName
        t.setView(chars + k, size);
        k = found + 1;
    } else {
        QString value;
        for (;;) {
            value += QStringView(chars + k, found - k);
            k = found + 1;
            if (k >= n || chars[k] != close)
                break;
            value += QChar(close); // doubled: one of it
            ++k;
            found = static_cast<int>(batch.indexOf(QChar(close), k));
            if (found < 0)
                throw err::unclosedQuote(t.line, batch.mid(open + 1));
        }
        t.setText(kind == Tok::QuotedIdent ? delimitedName(value) : value);
    }
    for (int c = open; c < k; ++c)
        if (chars[c] == u'\n')
            ++line;
    t.kind = kind;
    t.length = k - i;
    i = k;
}

// The first of `a`, `b` and `c` in `chars` from `k` on, before `n`; `n` when there is none.
// Eight characters compared at a time: comment bodies and strings are long runs of neither.
inline int findAny(const char16_t* chars, int k, int n, char16_t a, char16_t b, char16_t c)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    for (; k + 8 <= n; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + k));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
                                         _mm_cmpeq_epi16(v, vc));
        if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return k + std::countr_zero(bits) / 2;
    }
#endif
    while (k < n && chars[k] != a && chars[k] != b && chars[k] != c)
        ++k;
    return k;
}

// The quote `close` that ends a text opened before `k`, and the newlines before it; `n` when
// there is none.
inline int findClose(const char16_t* chars, int k, int n, char16_t close, int& newlines)
{
    for (;;) {
        k = findAny(chars, k, n, close, u'\n', u'\n');
        if (k == n || chars[k] == close)
            return k;
        ++newlines;
        ++k;
    }
}

// The end of the comment "/* */" at `i` (they nest), `line` moved past its newlines; -1 when
// it is not closed.
inline int blockCommentEnd(const char16_t* chars, int n, int i, int& line)
{
    int depth = 0;
    int k = i;
    while (k < n) {
        k = findAny(chars, k, n, u'/', u'*', u'\n');
        if (k == n)
            break;
        const char16_t next = k + 1 < n ? chars[k + 1] : u'\0';
        if (chars[k] == u'/' && next == u'*') {
            ++depth;
            k += 2;
        } else if (chars[k] == u'*' && next == u'/') {
            k += 2;
            if (--depth == 0)
                return k;
        } else {
            if (chars[k] == u'\n')
                ++line;
            ++k;
        }
    }
    return -1;
}

#if defined(__SSE2__) && defined(__x86_64__)
// Sixteen bytes from 16 - n on: n of 0xFF, then none.
constexpr std::array<unsigned char, 32> kFirstBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// The ASCII name parts from `i` on, at most 16 (stops at `n`), packed upper-cased (packedChars):
// a keyed word's key; `lower` marks its lower-case letters (Token::lowerCase).
inline int asciiNameKey(const char16_t* chars, int n, int i, std::uint64_t key[2], std::uint16_t& lower)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if (n - i >= 16) {
        // Sixteen units packed to bytes at once: a unit past 255 becomes 0xFF, which is no ASCII name part.
        const __m128i b = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i + 8)));
        // lo <= x <= hi: x - lo + 0x80 as a signed byte below hi - lo + 1 - 0x80.
        const auto inRange = [](__m128i x, char lo, char hi) {
            return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo))),
                                  _mm_set1_epi8(static_cast<char>(hi - lo + 1 - 0x80)));
        };
        const __m128i small = inRange(b, 'a', 'z');
        // @ and the capitals, # and $, the digits, _.
        const __m128i parts = _mm_or_si128(_mm_or_si128(small, inRange(b, '@', 'Z')),
                                           _mm_or_si128(_mm_or_si128(inRange(b, '#', '$'), inRange(b, '0', '9')),
                                                        _mm_cmpeq_epi8(b, _mm_set1_epi8('_'))));
        const int run = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(parts)));
        // Upper-cased, and nothing after the run.
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes.data() + 16 - run));
        const __m128i upper = _mm_and_si128(_mm_sub_epi8(b, _mm_and_si128(small, _mm_set1_epi8(0x20))), kept);
        key[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(upper));
        key[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(upper, upper)));
        lower = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_and_si128(small, kept)));
        return run;
    }
#endif
    std::uint64_t raw[2] = {0, 0};
    int k = i;
    for (int part = 0; part < 2 && k == i + 8 * part; ++part) {
        const int end = std::min(n, k + 8);
        for (unsigned shift = 0; k < end && asciiNamePart(chars[k]); ++k, shift += 8)
            raw[part] |= std::uint64_t(chars[k]) << shift;
    }
    key[0] = upperAscii(raw[0]);
    key[1] = upperAscii(raw[1]);
    lower = lowerCaseOf(raw);
    return k - i;
}

// The word at `i`; `i` moves past it. One of at most 16 ASCII characters is keyed: packed and
// upper-cased.
inline void readWord(const char16_t* chars, int n, Token& t, int& i)
{
    int k = i + asciiNameKey(chars, n, i, t.key, t.lowerCase);
    t.keyed = k == n || !namePart(chars[k]);
    if (t.keyed) {
        t.word = kKeywordTable.find(t.key);
    } else {
        t.key[0] = t.key[1] = 0;
        while (k < n && namePart(chars[k]))
            ++k;
    }
    t.kind = Tok::Ident;
    t.length = k - i;
    t.setView(chars + i, k - i);
    i = k;
}

// A new last token whose every field the reader sets, but for a text of its own.
inline Token& appendToken(std::vector<Token>& out)
{
    return out.emplace_back();
}
inline Token& appendToken(TokenQueue& out)
{
    return out.append();
}

// An operator of one or two characters at `i` of `text` (not a comment's start), followed by
// `after` (0 at the end), in `t`; `i` moves past it.
inline void readOperator(const char16_t* text, char16_t after, Token& t, int& i)
{
    // Texts over static characters: no copy of the batch for each comma and parenthesis.
    const char16_t u = text[i];
    t.kind = Tok::Op;
    t.length = 1;
    t.keyed = u < 128; // the two-character operators are ASCII
    if (u == u'<' || u == u'>' || u == u'!') {
        for (const auto& op : kTwoCharOps) {
            if (u == op[0] && after == op[1]) {
                t.length = 2;
                t.key[0] = u | std::uint64_t(after) << 8;
                t.setView(op, 2);
                break;
            }
        }
    }
    if (t.length == 1) {
        t.key[0] = u;
        t.setView(u < 128 ? &kAsciiChars[u] : text + i, 1);
    }
    i += t.length;
}

// Digits alone, or a point, comparison, minus or slash that starts no number or comment: the token at `i`
// appended, `i` moved past it. False (nothing read) for any other text. `chars` are followed
// by a 0; the token points into `text`, the same characters.
template <class Tokens>
inline bool readNumberOrOperator(Tokens& out, const char16_t* chars, const char16_t* text, int& i, int line)
{
    const char16_t u = chars[i];
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (digit(u)) {
        if (u == u'0' && (chars[i + 1] | 0x20) == u'x')
            return false; // binary
        int k = i + 1;
        while (digit(chars[k]))
            ++k;
        if (chars[k] == u'.' || (chars[k] | 0x20) == u'e')
            return false; // with a point or an exponent
        Token& t = appendToken(out);
        t.kind = Tok::Integer;
        t.keyed = false;
        t.word = 0;
        t.key[0] = t.key[1] = 0;
        t.start = i;
        t.length = k - i;
        t.line = line;
        t.setView(text + i, k - i);
        i = k;
        return true;
    }
    if (!(u == u'<' || u == u'>' || u == u'!' || (u == u'.' && !QChar::isDigit(chars[i + 1]))
          || (u == u'-' && chars[i + 1] != u'-') || (u == u'/' && chars[i + 1] != u'*')))
        return false;
    Token& t = appendToken(out);
    t.word = 0;
    t.key[1] = 0;
    t.start = i;
    t.line = line;
    readOperator(text, chars[i + 1], t, i);
    return true;
}

// A quoted token at `i` whose quote is at `open`, closed by `close` and read as written: the
// token appended, `i` and `line` moved past it. False (nothing read) for one with its quote
// doubled, unclosed, or a name too long: readQuoted reads those.
template <class Tokens>
inline bool readPlainQuoted(Tokens& out, const char16_t* chars, const char16_t* text, int n, int& i, int& line,
                            int open, char16_t close, Tok kind)
{
    int newlines = 0;
    const int found = findClose(chars, open + 1, n, close, newlines);
    if (found == n || chars[found + 1] == close)
        return false;
    int size = found - open - 1;
    if (kind == Tok::QuotedIdent) {
        while (size > 1 && chars[open + size] == u' ')
            --size; // as delimitedName
        if (size > 128)
            return false;
    }
    Token& t = appendToken(out);
    t.kind = kind;
    t.keyed = false;
    t.word = 0;
    t.key[0] = t.key[1] = 0;
    t.start = i;
    t.length = found + 1 - i;
    t.line = line;
    t.setView(text + open + 1, size);
    i = found + 1;
    line += newlines;
    return true;
}

// The word ON or OFF, or one not keyed (which may be either in other letters).
inline bool mayEndQuotedIdentifierSwitch(const Token& t)
{
    constexpr WordChars on("ON"), off("OFF");
    return !t.keyed || (t.key[1] == 0 && (t.key[0] == on.key[0] || t.key[0] == off.key[0]));
}

// After "SET QUOTED_IDENTIFIER ON|OFF" (alone or in a list of options) at the end of `out`:
// the setting for the text after it (1 ON, 0 OFF), as the server switches while it reads the
// batch; -1 for any other text.
template <class Tokens>
int quotedIdentifierSwitch(const Tokens& out)
{
    const Token& value = out.back();
    const bool on = value.isWord("ON");
    if (!on && !value.isWord("OFF"))
        return -1;
    bool named = false;
    for (std::size_t k = out.size() - 1; k-- > 0;) {
        const Token& option = out[k];
        if (option.kind != Tok::Ident)
            return -1;
        if (option.isWord("SET"))
            return named ? int(on) : -1;
        named = named || option.isWord("QUOTED_IDENTIFIER");
        if (k > 0 && out[k - 1].isOp(","))
            --k;
    }
    return -1;
}

} // namespace

namespace {

constexpr const char* kReserved[] = {
        "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN",
        "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED",
        "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE",
        "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
        "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE",
        "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT", "DISTRIBUTED", "DOUBLE", "DROP", "DUMMY",
        "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT", "FETCH",
        "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION",
        "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF",
        "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE",
        "LINENO", "LOAD", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF",
        "OFFSETS", "ON", "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR",
        "ORDER", "OUTER", "OVER", "PERCENT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE",
        "PUBLIC", "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE",
        "RESTRICT", "RETURN", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE",
        "SCHEMA", "SELECT", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS",
        "SYSTEM_USER", "TABLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN", "TRANSACTION", "TRIGGER",
        "TRUNCATE", "TSEQUAL", "UNION", "UNIQUE", "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES",
        "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WRITETEXT"};

} // namespace

std::uint16_t keywords::number(const std::uint64_t key[2])
{
    return kKeywordTable.find(key);
}

constexpr std::array<std::uint64_t, 8> keywords::kReservedBits = [] {
    std::array<std::uint64_t, 8> bits{};
    for (const char* w : kReserved) {
        const std::size_t n = std::char_traits<char>::length(w);
        if (n > 16)
            continue; // never keyed, so never numbered
        const std::uint64_t k[2] = {packedChars(w, n, 0), packedChars(w, n, 1)};
        const std::uint16_t number = kKeywordTable.find(k);
        if (number == 0)
            throw "a reserved word missing from keywords::kWords";
        bits[number >> 6] |= std::uint64_t(1) << (number & 63);
    }
    return bits;
}();

std::span<const char* const> reservedWords()
{
    return kReserved;
}

bool isReserved(QStringView word)
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : kReserved)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    // Most words asked about are plain ASCII: upper-cased on the stack, no allocation, and
    // compared only with the reserved words of their first letter and length.
    constexpr qsizetype kLongest = 17; // CURRENT_TIMESTAMP
    using Bucket = std::vector<const char*>;
    static const std::array<Bucket, 26 * (kLongest + 1)> buckets = [] {
        std::array<Bucket, 26 * (kLongest + 1)> b;
        for (const char* w : kReserved)
            b[static_cast<std::size_t>((w[0] - 'A') * (kLongest + 1)) + std::strlen(w)].push_back(w);
        return b;
    }();
    const qsizetype n = word.size();
    if (n == 0 || n > kLongest)
        return false;
    char upper[kLongest];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 0x80)
            return words.contains(word.toString().toUpper()); // a letter that may upper-case into ASCII
        upper[i] = c >= u'a' && c <= u'z' ? static_cast<char>(c - (u'a' - u'A')) : static_cast<char>(c);
    }
    if (upper[0] < 'A' || upper[0] > 'Z')
        return false;
    for (const char* w : buckets[static_cast<std::size_t>((upper[0] - 'A') * (kLongest + 1) + n)])
        if (std::memcmp(w, upper, static_cast<std::size_t>(n)) == 0)
            return true;
    return false;
}

WordSet::WordSet(std::span<const char* const> words) : m_words(words)
{
    std::size_t size = 16;
    while (size < words.size() * 4)
        size *= 2;
    m_slots.assign(size, {0, 0});
    for (const char* w : words) {
        const WordChars word = WordChars::of(w);
        if (word.number != 0) {
            m_numbered[word.number >> 6] |= std::uint64_t(1) << (word.number & 63);
            continue;
        }
        if (!word.keyed)
            continue;
        std::size_t i = (word.key[0] * 0x9E3779B97F4A7C15ull ^ word.key[1]) >> 40;
        while (m_slots[i & (size - 1)][0] != 0)
            ++i;
        m_slots[i & (size - 1)] = {word.key[0], word.key[1]};
    }
}

bool WordSet::containsKey(const std::uint64_t key[2]) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = (key[0] * 0x9E3779B97F4A7C15ull ^ key[1]) >> 40;; ++i) {
        const auto& slot = m_slots[i & mask];
        if (slot[0] == key[0] && slot[1] == key[1])
            return true;
        if (slot[0] == 0)
            return false;
    }
}

bool WordSet::containsUnnumbered(const Token& t) const
{
    if (t.kind != Tok::Ident)
        return false;
    if (t.keyed)
        return containsKey(t.key);
    for (const char* w : m_words)
        if (t.matchesWord(w))
            return true;
    return false;
}

bool Token::reservedUnnumbered() const
{
    if (kind == Tok::Ident && keyed)
        return false; // every reserved word of 16 characters at most is numbered
    return isReserved(view());
}

QString Token::text() const
{
    if (!m_value.isNull())
        return m_value;
    switch (kind) {
    case Tok::Ident:
        if (keyed) {
            QString kept = keptWord(key, lowerCase, view());
            if (!kept.isNull())
                return kept;
        }
        return sharedName(view());
    case Tok::Variable:
    case Tok::SysVariable:
        return sharedName(view());
    case Tok::Op:
        if (keyed) // static characters
            return QString::fromRawData(reinterpret_cast<const QChar*>(m_chars), m_size);
        break;
    default:
        break;
    }
    return view().toString();
}

bool Token::opCompared(const char* op) const
{
    return view() == QLatin1String(op);
}

bool Token::wordCaseFolded(const char* word) const
{
    const QStringView text = view();
    const QChar* c = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; word[i]; ++i) {
        if (i == n)
            return false;
        const char16_t a = c[i].unicode();
        if (a >= 0x80)
            return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; // Unicode case folding
        const char16_t b = static_cast<unsigned char>(word[i]);
        const char16_t lower = a | 0x20; // an ASCII letter in lower case
        if (a != b && (lower != (b | 0x20) || lower < u'a' || lower > u'z'))
            return false;
    }
    if (i == n)
        return true;
    for (; i < n; ++i)
        if (c[i].unicode() >= 0x80)
            return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    return false;
}

QString delimitedName(const QString& written)
{
    qsizetype end = written.size();
    while (end > 1 && written[end - 1] == u' ')
        --end;
    return end == written.size() ? written : written.left(end);
}

namespace {

// Blocks of tokens freed on this thread, kept for the next reader up to a bound.
thread_local bool spareTokensGone = false; // blocks freed after the thread's spares went are freed at once

struct SpareTokenBlocks {
    static constexpr std::size_t kKept = 16;
    std::vector<std::unique_ptr<Token[]>> blocks;
    SpareTokenBlocks() { blocks.reserve(kKept); }
    ~SpareTokenBlocks() { spareTokensGone = true; }
};

SpareTokenBlocks& spareTokenBlocks()
{
    thread_local SpareTokenBlocks spares;
    return spares;
}

} // namespace

std::unique_ptr<Token[]> TokenQueue::newBlock()
{
    if (!spareTokensGone) {
        auto& spares = spareTokenBlocks().blocks;
        if (!spares.empty()) {
            std::unique_ptr<Token[]> b = std::move(spares.back());
            spares.pop_back();
            return b;
        }
    }
    return std::make_unique<Token[]>(kBlock);
}

void TokenQueue::nextSlots()
{
    if (m_end == m_blocks.size() * kBlock)
        m_blocks.push_back(newBlock());
    m_next = &at(m_end);
    m_limit = m_blocks[m_end / kBlock].get() + kBlock;
}

TokenQueue::~TokenQueue()
{
    if (spareTokensGone)
        return;
    // A spare block holds no text: of the tokens held, nor of those dropped before.
    for (std::unique_ptr<Token[]>& b : m_blocks)
        for (std::size_t i = 0; i < kBlock; ++i)
            b[i].clearText();
    try {
        auto& spares = spareTokenBlocks().blocks; // reserved: the pushes below allocate nothing
        for (std::unique_ptr<Token[]>& b : m_blocks) {
            if (spares.size() >= SpareTokenBlocks::kKept)
                break;
            spares.push_back(std::move(b));
        }
    } catch (const std::bad_alloc&) {
    }
}

Lexer::Lexer(const QString& batch, bool quotedIdentifier)
    : m_batch(batch), m_scanned(batch), m_text(reinterpret_cast<const char16_t*>(m_batch.constData())),
      m_chars(reinterpret_cast<const char16_t*>(m_scanned.utf16())),
      m_n(static_cast<int>(batch.size())), m_quotedIdentifier(quotedIdentifier)
{
}

template <class Tokens>
void Lexer::switchQuotedIdentifier(const Tokens& out, int at)
{
    if (!m_optionNamed)
        return; // no SET of it before
    const int on = quotedIdentifierSwitch(out);
    if (on < 0 || bool(on) == m_quotedIdentifier)
        return;
    m_switches.emplace_back(at, m_quotedIdentifier);
    m_quotedIdentifier = on;
}

void Lexer::noteOption(const Token& word)
{
    m_optionNamed = m_optionNamed || word.isWord("QUOTED_IDENTIFIER");
}

void Lexer::moveTo(int offset, int line)
{
    // A switch read ahead of the place is taken back: it is read again when the text after it is.
    while (!m_switches.empty() && m_switches.back().first > offset) {
        m_quotedIdentifier = m_switches.back().second;
        m_switches.pop_back();
    }
    m_i = offset;
    m_line = line;
}

template <class Tokens>
bool Lexer::read(Tokens& out, std::size_t count)
{
    // Blanks, then a word, a variable, a plain string or name in quotes, digits or an operator:
    // most tokens are. The rest (comments, doubled quotes, other numbers, faults) is read out of
    // line. The place and line stay in registers from token to token; the 0 after the batch
    // ends every run of blanks and words.
    const char16_t* const chars = m_chars;
    const char16_t* const text = m_text;
    const int n = m_n;
    int i = m_i;
    int line = m_line;
    bool optionNamed = m_optionNamed; // before it, no word can end a switch
    for (; count != 0; --count) {
        char16_t u;
        unsigned char cls;
        for (;;) {
            u = chars[i];
            while (u == u' ')
                u = chars[++i];
            cls = kCharClass[std::min<unsigned>(u, 128)];
            while (cls & kBlank) {
                line += u == u'\n';
                u = chars[++i];
                cls = kCharClass[std::min<unsigned>(u, 128)];
            }
            if (cls & kCommentStart) [[unlikely]] {
                if (u == u'-' && chars[i + 1] == u'-') {
                    i = findAny(chars, i + 2, n, u'\n', u'\n', u'\n');
                    continue;
                }
                if (u == u'/' && chars[i + 1] == u'*') {
                    int after = line;
                    const int end = blockCommentEnd(chars, n, i, after);
                    if (end >= 0) {
                        i = end;
                        line = after;
                        continue;
                    }
                }
            }
            break;
        }
        if (cls & kOp) {
            Token& t = appendToken(out);
            t.kind = Tok::Op;
            t.keyed = true;
            t.word = 0;
            t.start = i;
            t.length = 1;
            t.line = line;
            t.key[0] = u;
            t.key[1] = 0;
            t.setView(&kAsciiChars[u], 1);
            ++i;
            continue;
        }
        // A word, or a variable: not N'...' nor @@name.
        bool variable = false;
        bool other;
        if (cls & kNameStart) {
            if ((cls & kLetterN) && chars[i + 1] == u'\'') {
                if (readPlainQuoted(out, chars, text, n, i, line, i + 1, u'\'', Tok::NString))
                    continue;
                other = true;
            } else {
                other = false;
            }
        } else if (u == u'@') {
            variable = chars[i + 1] != u'@';
            other = !variable;
        } else {
            if (u == u'\'') {
                if (readPlainQuoted(out, chars, text, n, i, line, i, u'\'', Tok::String))
                    continue;
            } else if (u == u'[') {
                if (readPlainQuoted(out, chars, text, n, i, line, i, u']', Tok::QuotedIdent))
                    continue;
            } else if (u == u'"') {
                if (readPlainQuoted(out, chars, text, n, i, line, i, u'"',
                                    m_quotedIdentifier ? Tok::QuotedIdent : Tok::String))
                    continue;
            } else if (readNumberOrOperator(out, chars, text, i, line)) {
                continue;
            }
            other = true;
        }
        std::uint64_t key[2];
        std::uint16_t lower;
        int k = i + variable;
        bool keyed = false;
        if (!other) {
            k += asciiNameKey(chars, n, k, key, lower);
            keyed = !namePart(chars[k]);
            if (!keyed) {
                // Longer than 16 characters, or with letters of other scripts.
                do
                    ++k;
                while (namePart(chars[k]));
                other = k - i > 128; // a sysname at most: the full path reports it
            }
        }
        if (other) {
            m_i = i;
            m_line = line;
            if (!nextOther(out))
                return false;
            i = m_i;
            line = m_line;
            optionNamed = m_optionNamed;
            continue;
        }
        Token& t = appendToken(out);
        t.start = i;
        t.length = k - i;
        t.line = line;
        t.setView(text + i, k - i);
        i = k;
        if (variable) {
            t.kind = Tok::Variable;
            t.keyed = false;
            t.word = 0;
            t.key[0] = t.key[1] = 0;
            continue;
        }
        t.kind = Tok::Ident;
        t.keyed = keyed;
        t.lowerCase = lower;
        if (keyed) {
            t.key[0] = key[0];
            t.key[1] = key[1];
            t.word = kKeywordTable.find(key);
            if (optionNamed && mayEndQuotedIdentifierSwitch(t))
                switchQuotedIdentifier(out, i);
        } else {
            t.key[0] = t.key[1] = 0;
            t.word = 0;
            noteOption(t);
            optionNamed = m_optionNamed;
            switchQuotedIdentifier(out, i);
        }
    }
    m_i = i;
    m_line = line;
    return true;
}

template <class Tokens>
bool Lexer::nextOther(Tokens& out)
{
    const QString& batch = m_batch;
    const int n = m_n;
    // In registers while the token is written: written back when it is read.
    int i = m_i;
    int line = m_line;
    const char16_t* chars = m_text;
    auto at = [&](int k) { return k < n ? chars[k] : u'\0'; };

    while (i < n) {
        const char16_t u = chars[i];
        const unsigned char cls = u < 128 ? kAsciiClass[u] : 0;
        if (cls & kBlank) {
            line += u == u'\n';
            ++i;
            continue;
        }
        if (u >= 128 && QChar::isSpace(u)) {
            ++i;
            continue;
        }
        // Comments: "--" to the end of the line; "/* */" nests as in T-SQL.
        if (u == u'-' && at(i + 1) == u'-') {
            i = findAny(chars, i + 2, n, u'\n', u'\n', u'\n');
            continue;
        }
        if (u == u'/' && at(i + 1) == u'*') {
            const int startLine = line;
            const int end = blockCommentEnd(chars, n, i, line);
            if (end < 0)
                throw err::missingEndComment(startLine);
            i = end;
            continue;
        }

        // Read in place; taken back if the text is no token.
        Token& t = out.emplace_back();
        auto undo = qScopeGuard([&out] { out.pop_back(); });
        t.start = i;
        t.line = line;

        // Words first: most tokens are. N'...' is a string.
        if ((cls & kNameStart) != 0 && !((u | 0x20) == u'n' && at(i + 1) == u'\'')) {
            readWord(chars, n, t, i);
            if (t.length > 128)
                throw err::identifierTooLong(t.line, t.view().toString());
            undo.dismiss();
            m_i = i;
            m_line = line;
            if (!t.keyed)
                noteOption(t);
            if (mayEndQuotedIdentifierSwitch(t))
                switchQuotedIdentifier(out, i);
            return true;
        }
        if (u == u'\'') {
            readQuoted(batch, t, i, line, i, u'\'', Tok::String);
        } else if ((u == u'N' || u == u'n') && at(i + 1) == u'\'') {
            readQuoted(batch, t, i, line, i + 1, u'\'', Tok::NString);
        } else if (u == u'[') {
            readQuoted(batch, t, i, line, i, u']', Tok::QuotedIdent);
        } else if (u == u'"') {
            readQuoted(batch, t, i, line, i, u'"', m_quotedIdentifier ? Tok::QuotedIdent : Tok::String);
        } else if (u == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
            int k = i + 2;
            while (k < n && chars[k] < 128 && isxdigit(chars[k]))
                ++k;
            t.kind = Tok::Binary;
            t.setView(chars + i + 2, k - i - 2);
            t.length = k - i;
            i = k;
        } else if (u == u'$') {
            // A money constant: $, an optional sign, digits with an optional point ($ alone is 0).
            int k = i + 1;
            if (at(k) == u'-' || at(k) == u'+')
                ++k;
            const int digits = k;
            while (k < n && ((chars[k] >= u'0' && chars[k] <= u'9') || chars[k] == u'.'))
                ++k;
            const QString number = batch.mid(digits, k - digits);
            if (number.count(u'.') > 1)
                throw err::syntaxNear(line, batch.mid(i, k - i));
            t.kind = Tok::Money;
            t.setText((at(i + 1) == u'-' ? QStringLiteral("-") : QString())
                      + (number.isEmpty() || number == u"." ? QStringLiteral("0") : number));
            t.length = k - i;
            i = k;
        } else if ((u >= u'0' && u <= u'9') || (u == u'.' && QChar::isDigit(at(i + 1)))) {
            auto digit = [&](int k) { return k < n && chars[k] >= u'0' && chars[k] <= u'9'; };
            int k = i;
            bool point = false;
            bool exponent = false;
            while (digit(k))
                ++k;
            if (at(k) == u'.') {
                point = true;
                ++k;
                while (digit(k))
                    ++k;
            }
            // The exponent's sign and digits may be missing: 2e, .2E+ and 5.e- are floats.
            if (at(k) == u'e' || at(k) == u'E') {
                exponent = true;
                ++k;
                if (at(k) == u'+' || at(k) == u'-')
                    ++k;
                while (digit(k))
                    ++k;
            }
            t.kind = exponent ? Tok::Float : point ? Tok::Decimal : Tok::Integer;
            t.setView(chars + i, k - i);
            t.length = k - i;
            i = k;
        } else if (u == u'@') {
            int k = i + 1;
            const bool system = at(k) == u'@';
            if (system)
                ++k;
            std::uint64_t key[2];
            std::uint16_t lower;
            k += asciiNameKey(chars, n, k, key, lower);
            while (k < n && namePart(chars[k]))
                ++k;
            t.kind = system ? Tok::SysVariable : Tok::Variable;
            t.setView(chars + i, k - i);
            t.length = k - i;
            i = k;
        } else if (u >= 128 && identStart(QChar(u))) {
            readWord(chars, n, t, i);
        } else {
            readOperator(chars, at(i + 1), t, i);
        }
        // Names and variables are sysnames: at most 128 characters (the @ of a variable included).
        if ((t.kind == Tok::Ident || t.kind == Tok::QuotedIdent || t.kind == Tok::Variable) && t.view().size() > 128)
            throw err::identifierTooLong(t.line, t.view().toString());
        undo.dismiss();
        m_i = i;
        m_line = line;
        if (t.kind == Tok::Ident && !t.keyed)
            noteOption(t);
        if (t.kind == Tok::Ident && mayEndQuotedIdentifierSwitch(t))
            switchQuotedIdentifier(out, i);
        return true;
    }
    m_i = i;
    m_line = line;
    Token& end = out.emplace_back();
    end.kind = Tok::End;
    end.start = n;
    end.length = 0;
    end.line = line;
    end.setView(nullptr, 0);
    return false;
}

template bool Lexer::read(std::vector<Token>&, std::size_t);
template bool Lexer::read(TokenQueue&, std::size_t);

std::vector<Token> tokenize(const QString& batch, bool quotedIdentifier)
{
    std::vector<Token> out;
    // About one token per four characters in real code: one allocation instead of a
    // dozen growing copies for a long procedure.
    out.reserve(static_cast<std::size_t>(batch.size() / 4 + 16));
    Lexer lexer(batch, quotedIdentifier);
    while (lexer.read(out, SIZE_MAX)) {
    }
    return out;
}

} // namespace dbserver
