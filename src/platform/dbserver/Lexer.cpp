#include "platform/dbserver/Lexer.h"

#include "platform/dbserver/SqlError.h"

#include <QScopeGuard>
#include <QSet>

#include <array>
#include <cstring>
#include <new>
#include <vector>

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

// The ASCII characters by what they may be in a name.
constexpr unsigned char kNameStart = 1, kNamePart = 2;
constexpr std::array<unsigned char, 128> kAsciiClass = [] {
    std::array<unsigned char, 128> a{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || c == '_' || c == '#')
            a[c] |= kNameStart;
        if (letter || digit || c == '_' || c == '#' || c == '@' || c == '$')
            a[c] |= kNamePart;
    }
    return a;
}();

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
QString sharedShortWord(const std::uint64_t raw[2], QStringView word)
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
void readQuoted(const QString& batch, Token& t, int& i, int& line, int open, QChar close, Tok kind)
{
    const int n = static_cast<int>(batch.size());
    auto at = [&](int k) { return k < n ? batch[k] : QChar(); };
    QString value;
    int k = open + 1;
    for (;;) {
        const int found = static_cast<int>(batch.indexOf(close, k));
        if (found < 0) {
            const int startLine = t.line;
            throw err::unclosedQuote(startLine, batch.mid(open + 1));
        }
        if (k == open + 1 && at(found + 1) != close) {
            value = batch.mid(k, found - k); // nothing doubled: one copy of the right size
            k = found + 1;
            break;
        }
        value += QStringView(batch).mid(k, found - k);
        k = found + 1;
        if (at(k) != close)
            break;
        value += close; // doubled: one of it
        ++k;
    }
    for (int c = open; c < k; ++c)
        if (batch[c] == u'\n')
            ++line;
    if (kind == Tok::QuotedIdent)
        value = delimitedName(value);
    t.kind = kind;
    t.text = value;
    t.length = k - i;
    i = k;
}

// The word at `i`; `i` moves past it. One of at most 16 ASCII characters is packed as written, and
// upper-cased from that.
void readWord(const QString& batch, Token& t, int& i)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(batch.constData());
    const int n = static_cast<int>(batch.size());
    std::uint64_t raw[2] = {0, 0};
    int k = i;
    for (; k < n && k - i < 16; ++k) {
        const char16_t w = chars[k];
        if (w >= 128 || !(kAsciiClass[w] & kNamePart))
            break;
        raw[(k - i) >> 3] |= std::uint64_t(w) << (8 * ((k - i) & 7));
    }
    t.keyed = k == n || !namePart(chars[k]);
    while (k < n && namePart(chars[k]))
        ++k;
    t.kind = Tok::Ident;
    t.length = k - i;
    if (t.keyed) {
        t.key[0] = upperAscii(raw[0]);
        t.key[1] = upperAscii(raw[1]);
        t.text = sharedShortWord(raw, QStringView(chars + i, t.length));
    } else {
        t.text = sharedWord(QStringView(batch).mid(i, k - i));
    }
    i = k;
}

// After "SET QUOTED_IDENTIFIER ON|OFF" (alone or in a list of options) at the end of `out`:
// the setting for the text after it, as the server switches while it reads the batch.
template <class Tokens>
void quotedIdentifierSwitch(const Tokens& out, bool& quotedIdentifier)
{
    const Token& value = out.back();
    const bool on = value.isWord("ON");
    if (!on && !value.isWord("OFF"))
        return;
    bool named = false;
    for (std::size_t k = out.size() - 1; k-- > 0;) {
        const Token& option = out[k];
        if (option.kind != Tok::Ident)
            return;
        if (option.isWord("SET")) {
            if (named)
                quotedIdentifier = on;
            return;
        }
        named = named || option.isWord("QUOTED_IDENTIFIER");
        if (k > 0 && out[k - 1].isOp(","))
            --k;
    }
}

} // namespace

namespace {

const char* const kReserved[] = {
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

std::span<const char* const> reservedWords()
{
    return kReserved;
}

bool isReserved(const QString& word)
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
            return words.contains(word.toUpper()); // a letter that may upper-case into ASCII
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

bool WordSet::contains(const Token& t) const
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

bool Token::reserved() const
{
    static const WordSet words(kReserved);
    if (kind == Tok::Ident && keyed)
        return words.contains(*this);
    return isReserved(text);
}

bool Token::opCompared(const char* op) const
{
    return text == QLatin1String(op);
}

bool Token::wordCaseFolded(const char* word) const
{
    const QChar* c = text.constData();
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

TokenQueue::~TokenQueue()
{
    if (spareTokensGone)
        return;
    for (std::size_t i = m_begin; i < m_end; ++i)
        at(i).text = QString(); // a spare block holds no text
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
    : m_batch(batch), m_n(static_cast<int>(batch.size())), m_quotedIdentifier(quotedIdentifier)
{
}

template <class Tokens>
bool Lexer::next(Tokens& out)
{
    const QString& batch = m_batch;
    const int n = m_n;
    int& i = m_i;
    int& line = m_line;
    bool& quotedIdentifier = m_quotedIdentifier;
    auto at = [&](int k) { return k < n ? batch[k] : QChar(); };

    const char16_t* chars = reinterpret_cast<const char16_t*>(batch.constData());
    while (i < n) {
        const char16_t u = chars[i];
        if (u == u' ' || u == u'\t' || u == u'\r') {
            ++i;
            continue;
        }
        if (u == u'\n') {
            ++line;
            ++i;
            continue;
        }
        const QChar c(u);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Comments: "--" to the end of the line; "/* */" nests as in T-SQL.
        if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && batch[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            const int startLine = line;
            int depth = 0;
            int k = i;
            while (k < n) {
                if (batch[k] == u'/' && at(k + 1) == u'*') {
                    ++depth;
                    k += 2;
                } else if (batch[k] == u'*' && at(k + 1) == u'/') {
                    k += 2;
                    if (--depth == 0)
                        break;
                } else {
                    if (batch[k] == u'\n')
                        ++line;
                    ++k;
                }
            }
            if (depth != 0)
                throw err::missingEndComment(startLine);
            i = k;
            continue;
        }

        // Read in place; taken back if the text is no token.
        Token& t = out.emplace_back();
        auto undo = qScopeGuard([&out] { out.pop_back(); });
        t.start = i;
        t.line = line;

        // Words first: most tokens are. N'...' is a string.
        if (u < 128 && (kAsciiClass[u] & kNameStart) != 0 && !((u | 0x20) == u'n' && at(i + 1) == u'\'')) {
            readWord(batch, t, i);
        } else if (c == u'\'') {
            readQuoted(batch, t, i, line, i, u'\'', Tok::String);
        } else if ((c == u'N' || c == u'n') && at(i + 1) == u'\'') {
            readQuoted(batch, t, i, line, i + 1, u'\'', Tok::NString);
        } else if (c == u'[') {
            readQuoted(batch, t, i, line, i, u']', Tok::QuotedIdent);
        } else if (c == u'"') {
            readQuoted(batch, t, i, line, i, u'"', quotedIdentifier ? Tok::QuotedIdent : Tok::String);
        } else if (c == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
            int k = i + 2;
            while (k < n && isxdigit(batch[k].toLatin1()) && batch[k].unicode() < 128)
                ++k;
            t.kind = Tok::Binary;
            t.text = batch.mid(i + 2, k - i - 2);
            t.length = k - i;
            i = k;
        } else if (c == u'$') {
            // A money constant: $, an optional sign, digits with an optional point ($ alone is 0).
            int k = i + 1;
            if (at(k) == u'-' || at(k) == u'+')
                ++k;
            const int digits = k;
            while (k < n && batch[k].unicode() < 128 && (batch[k].isDigit() || batch[k] == u'.'))
                ++k;
            const QString number = batch.mid(digits, k - digits);
            if (number.count(u'.') > 1)
                throw err::syntaxNear(line, batch.mid(i, k - i));
            t.kind = Tok::Money;
            t.text = (at(i + 1) == u'-' ? QStringLiteral("-") : QString())
                     + (number.isEmpty() || number == u"." ? QStringLiteral("0") : number);
            t.length = k - i;
            i = k;
        } else if ((c.isDigit() && c.unicode() < 128) || (c == u'.' && at(i + 1).isDigit())) {
            int k = i;
            bool point = false;
            bool exponent = false;
            while (k < n && batch[k].unicode() < 128 && batch[k].isDigit())
                ++k;
            if (at(k) == u'.') {
                point = true;
                ++k;
                while (k < n && batch[k].unicode() < 128 && batch[k].isDigit())
                    ++k;
            }
            // The exponent's sign and digits may be missing: 2e, .2E+ and 5.e- are floats.
            if (at(k) == u'e' || at(k) == u'E') {
                exponent = true;
                ++k;
                if (at(k) == u'+' || at(k) == u'-')
                    ++k;
                while (k < n && batch[k].unicode() < 128 && batch[k].isDigit())
                    ++k;
            }
            t.kind = exponent ? Tok::Float : point ? Tok::Decimal : Tok::Integer;
            t.text = batch.mid(i, k - i);
            t.length = k - i;
            i = k;
        } else if (c == u'@') {
            int k = i + 1;
            const bool system = at(k) == u'@';
            if (system)
                ++k;
            while (k < n && namePart(chars[k]))
                ++k;
            t.kind = system ? Tok::SysVariable : Tok::Variable;
            t.text = sharedName(QStringView(chars + i, k - i));
            t.length = k - i;
            i = k;
        } else if (u < 128 ? (kAsciiClass[u] & kNameStart) != 0 : identStart(c)) {
            readWord(batch, t, i);
        } else {
            // Texts over static characters: no allocation and no reference count for each
            // comma and parenthesis.
            static const char16_t twoChar[][2] = {{u'<', u'>'}, {u'!', u'='}, {u'<', u'='},
                                                  {u'>', u'='}, {u'!', u'<'}, {u'!', u'>'}};
            static const std::array<char16_t, 128> ascii = [] {
                std::array<char16_t, 128> a{};
                for (char16_t k = 0; k < 128; ++k)
                    a[k] = k;
                return a;
            }();
            t.kind = Tok::Op;
            t.length = 1;
            t.keyed = u < 128; // the two-character operators are ASCII
            const char16_t after = i + 1 < n ? chars[i + 1] : u'\0';
            for (const auto& op : twoChar) {
                if (u == op[0] && after == op[1]) {
                    t.length = 2;
                    t.key[0] = u | std::uint64_t(after) << 8;
                    t.text = QString::fromRawData(reinterpret_cast<const QChar*>(op), 2);
                    break;
                }
            }
            if (t.length == 1) {
                t.key[0] = u;
                t.text = u < 128 ? QString::fromRawData(reinterpret_cast<const QChar*>(&ascii[u]), 1)
                                 : batch.mid(i, 1);
            }
            i += t.length;
        }
        // Names and variables are sysnames: at most 128 characters (the @ of a variable included).
        if ((t.kind == Tok::Ident || t.kind == Tok::QuotedIdent || t.kind == Tok::Variable) && t.text.size() > 128)
            throw err::identifierTooLong(t.line, t.text);
        undo.dismiss();
        if (out.back().kind == Tok::Ident)
            quotedIdentifierSwitch(out, quotedIdentifier);
        return true;
    }
    Token end;
    end.kind = Tok::End;
    end.start = n;
    end.line = line;
    out.push_back(end);
    return false;
}

template bool Lexer::next(std::vector<Token>&);
template bool Lexer::next(TokenQueue&);

std::vector<Token> tokenize(const QString& batch, bool quotedIdentifier)
{
    std::vector<Token> out;
    // About one token per four characters in real code: one allocation instead of a
    // dozen growing copies for a long procedure.
    out.reserve(static_cast<std::size_t>(batch.size() / 4 + 16));
    Lexer lexer(batch, quotedIdentifier);
    while (lexer.next(out)) {
    }
    return out;
}

} // namespace dbserver
