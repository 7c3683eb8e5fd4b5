/*
 * Finds where database object names occur in client source files and records each occurrence for
 * the documentation. SearchFileForObject looks for one object's spellings in a whole decoded file.
 * FindObjectsInFiles instead builds an ObjectNameIndex of every object's spellings and scans files
 * on several threads with ScanFile, which reads each file block by block into a sliding Window,
 * scans pure ASCII as bytes and any other text case-folded, and starts over as Windows-1252 when a
 * file without byte-order mark is no valid UTF-8. The index is filled by AddType and frozen into a
 * hash table on the first scan. Results go into each DocGenFile and into a FoundObjectsTable of
 * the objects seen anywhere.
 */
#include "docgen/ObjectNameSearch.h"

#include "core/TAVRODBObject.h"
#include "core/TAVROError.h"
#include "core/modFSO.h"
#include "platform/base/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <latch>
#include <numeric>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace DocGenSearch {

namespace {

// The characters that delimit a name: an occurrence counts only when the character before it and
// the one after it are in this table or lie beyond the text's start or end.
constexpr std::array<bool, 256> makeBoundaryTable()
{
    std::array<bool, 256> t{};
    for (unsigned char c : {9, 10, 13, 32, 34, 39, 44, 59, 123, 125})
        t[c] = true;
    return t;
}
constexpr std::array<bool, 256> kBoundary = makeBoundaryTable();

inline bool boundaryUnit(char16_t u)
{
    // Only code units below 256 can be boundaries; everything else belongs to a name.
    return u < 256 && kBoundary[u];
}

// Characters of the snippet kept on each side, and the slack before "..." is used.
constexpr qint32 kContext = 20;
constexpr qint32 kBeforeLimit = 23;
constexpr qint32 kAfterLimit = 23;

// A fast 64-bit hash of a short byte string (keys and tokens are names).
inline std::uint64_t hashBytes(const unsigned char* p, std::size_t n)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xFF51AFD7ED558CCDULL);
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x9FB21C651E98DF25ULL;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x9FB21C651E98DF25ULL;
    return h ^ (h >> 32);
}

bool isAscii(const char* p, qsizetype n)
{
    // Eight bytes are tested at once: a high bit set in any of them means non-ASCII.
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL)
            return false;
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        if (static_cast<unsigned char>(*p++) & 0x80)
            return false;
    return true;
}

// Opens a file for reading; false for a missing one. A file that exists and
// cannot be opened raises the error the shared file functions raise.
bool openClientFile(QFile& f)
{
    if (!modFSO::FileExists(f.fileName()))
        return false;
    if (!f.open(QIODevice::ReadOnly)) {
        // A permissions failure raises number 70, any other open failure 75.
        long number = f.error() == QFileDevice::PermissionsError ? 70 : 75;
        throw TAVROError(number, QStringLiteral("modFSO"), QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()));
    }
    return true;
}

} // namespace

// ---- Helpers of the search ----------------------------------------------------------

std::array<QString, 6> ObjectNameSpellings(const QString& Name, const QString& Owner)
{
    // The six spellings in a fixed order, Name, [Name], Owner.Name, Owner.[Name], [Owner].Name,
    // [Owner].[Name]; the index in this array is the spelling number the index stores.
    const QString b = QLatin1Char('[') + Name + QLatin1Char(']');
    const QString ob = QLatin1Char('[') + Owner + QLatin1Char(']');
    return {Name, b, Owner + QLatin1Char('.') + Name, Owner + QLatin1Char('.') + b, ob + QLatin1Char('.') + Name,
            ob + QLatin1Char('.') + b};
}

bool IsBoundaryChar(QStringView c)
{
    // An empty view stands for the position before the text's start or after its end, which always
    // counts as a boundary.
    return c.isEmpty() || boundaryUnit(c.front().unicode());
}

qint32 GetLineNumber(QStringView text)
{
    // Callers pass the text up to and including the occurrence's first character, so this is the
    // 1-based line of the occurrence.
    return static_cast<qint32>(text.count(QLatin1Char('\n'))) + 1;
}

namespace {

// The snippet of an occurrence in any view of the text (QStringView or
// QLatin1StringView): content[0] is the text's first character or lies more
// than kBeforeLimit characters before the occurrence.
template <typename View>
QString snippetOf(View content, qsizetype position, qint32 length, qint32* PositionStart)
{
    // position is 1-based. With position 50, length 6 and 100 characters: from 29, before 23,
    // snippetLength 74 and end 29; since 74 > 52 the snippet is "..." plus mid(29, 46), which
    // holds 20 characters, the match and 20 characters, then "...". With position 10 nothing is
    // cut before and before is 9.
    const bool cutBefore = position > kBeforeLimit;
    const qsizetype from = cutBefore ? position - 1 - kContext : 0;
    const qint32 before = cutBefore ? kContext + 3 : static_cast<qint32>(position - 1);
    const qsizetype snippetLength = (cutBefore ? 3 : 0) + (content.size() - from);
    const qsizetype end = before + length;
    QString snippet;
    if (cutBefore)
        snippet = QStringLiteral("...");
    // The trailing "..." is used only when more than kAfterLimit characters follow the match;
    // otherwise the rest of the text is kept.
    if (snippetLength > end + kAfterLimit) {
        snippet += content.mid(from, end + kContext - (cutBefore ? 3 : 0));
        snippet += QStringLiteral("...");
    } else {
        snippet += content.mid(from);
    }
    // The count of snippet characters before the match, "..." included.
    if (PositionStart)
        *PositionStart = before;
    return snippet;
}

} // namespace

QString GetContextSnippet(const QString& content, qint32 position, qint32 length, qint32* PositionStart)
{
    return snippetOf(QStringView(content), position, length, PositionStart);
}

bool SearchFileForObject(DocGenFile& file, const std::shared_ptr<TAVRODBObject>& obj)
{
    // A missing file reads as empty text, so nothing is found and the result is false.
    const QString content = ReadClientText(file.FileName());
    bool result = false;
    for (const QString& form : ObjectNameSpellings(obj->Name(), obj->Owner())) {
        if (form.isEmpty())
            continue;
        const qsizetype len = form.size();
        // Case-insensitive, and every start position is tried, since the next search begins one
        // character after the last hit, not after its end.
        qsizetype p = content.indexOf(form, 0, Qt::CaseInsensitive);
        while (p >= 0) {
            const QStringView before = p == 0 ? QStringView() : QStringView(content).mid(p - 1, 1);
            const QStringView after = QStringView(content).mid(p + len, 1);
            if (IsBoundaryChar(before) && IsBoundaryChar(after)) {
                auto rec = file.AddFoundDetails();
                // The line and the character position are 1-based; PositionEnd lies one past the
                // match within the snippet.
                rec->setFoundAt(GetLineNumber(QStringView(content).left(p + 1)));
                rec->setCharPosiInContent(static_cast<qint32>(p + 1));
                qint32 ps = 0;
                rec->setFoundString(GetContextSnippet(content, static_cast<qint32>(p + 1), static_cast<qint32>(len), &ps));
                rec->setPositionStart(ps);
                rec->setPositionEnd(ps + static_cast<qint32>(len) + 1);
                rec->setObjectFound(obj);
                file.AddFoundUnique(obj);
                result = true;
            }
            p = content.indexOf(form, p + 1, Qt::CaseInsensitive);
        }
    }
    return result;
}

// ---- FoundObjectsTable -----------------------------------------------------------

qint32 FoundObjectsTable::FoundObjectCount(int type) const
{
    // Types and slots are 1-based here; anything out of range gives 0, false or null, and Add
    // ignores it.
    if (type < 1 || type > TypeCount())
        return 0;
    return static_cast<qint32>(m_rows[type - 1].size());
}

bool FoundObjectsTable::IsObjectFound(int type, const std::shared_ptr<TAVRODBObject>& obj) const
{
    if (type < 1 || type > TypeCount())
        return false;
    return m_rows[type - 1].contains(obj);
}

std::shared_ptr<TAVRODBObject> FoundObjectsTable::Object(int type, qint32 slot) const
{
    if (slot < 1 || slot > FoundObjectCount(type))
        return nullptr;
    return m_rows[type - 1].at(slot - 1);
}

void FoundObjectsTable::Add(int type, std::shared_ptr<TAVRODBObject> obj)
{
    if (type >= 1 && type <= TypeCount())
        m_rows[type - 1].append(std::move(obj));
}

// ---- Case folding ----------------------------------------------------------------

QString FoldCase(QStringView s)
{
    // The output always has as many UTF-16 units as the input, so positions in folded text are
    // positions in the original text; the index and the scan depend on this.
    QString out(s.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            o[i] = (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(u, p[i + 1]));
            // A folded supplementary character is used only when it still needs a surrogate pair;
            // otherwise the pair is kept as it was, so the length stays the same.
            if (QChar::requiresSurrogates(f)) {
                o[i] = QChar::highSurrogate(f);
                o[i + 1] = QChar::lowSurrogate(f);
            } else {
                o[i] = u;
                o[i + 1] = p[i + 1];
            }
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate is copied unchanged.
            o[i] = u;
        } else {
            // A character of the Basic Multilingual Plane folds to a single unit.
            o[i] = QChar(u).toCaseFolded().unicode();
        }
    }
    return out;
}

// ---- Decoding client files ---------------------------------------------------------

namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

// The encoding a byte-order mark names, and the mark's length; UTF-8 without
// a mark when there is none.
std::pair<Encoding, int> byteOrderMark(QByteArrayView b)
{
    // The standard marks of UTF-8, UTF-16 little-endian and UTF-16 big-endian, in that order.
    if (b.size() >= 3 && b.startsWith("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (b.size() >= 2 && b.startsWith("\xFF\xFE"))
        return {Encoding::Utf16LE, 2};
    if (b.size() >= 2 && b.startsWith("\xFE\xFF"))
        return {Encoding::Utf16BE, 2};
    return {Encoding::Utf8, 0};
}

// Appends the decoded bytes to out. False when the bytes are no valid UTF-8
// (the text is then wrong and is read again as Windows-1252).
bool decodeInto(QString& out, QByteArrayView bytes, Encoding enc)
{
    const qsizetype at = out.size();
    // One character per byte, through the platform's code page table; this never fails.
    if (enc == Encoding::Windows1252) {
        out.resize(at + bytes.size());
        char16_t* o = reinterpret_cast<char16_t*>(out.data()) + at;
        for (const char c : bytes)
            *o++ = platform::windows1252ToUnicode(static_cast<unsigned char>(c));
        return true;
    }
    // Stateless: every call decodes its bytes alone, so a block must not end inside a character
    // (see unfinishedTail). A mark inside the bytes is kept as a character, because the file's own
    // mark is removed before this is called.
    const QStringConverter::Flags flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(enc == Encoding::Utf8 ? QStringConverter::Utf8
                                                 : enc == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                            : QStringConverter::Utf16BE,
                           flags);
    // requiredSpace is an upper bound; the text is cut back to what was actually written.
    out.resize(at + decoder.requiredSpace(bytes.size()));
    const QChar* end = decoder.appendToBuffer(out.data() + at, bytes);
    out.truncate(end - out.constData());
    return !decoder.hasError();
}

// The bytes at the end of a block that start a character the next block
// completes: an unfinished UTF-8 sequence, an odd byte or a high surrogate.
qsizetype unfinishedTail(QByteArrayView b, Encoding enc)
{
    const qsizetype n = b.size();
    if (enc == Encoding::Windows1252 || n == 0)
        return 0;
    if (enc == Encoding::Utf8) {
        // A three-byte lead followed by one continuation byte gives 2: both bytes wait for the
        // next block. A complete three-byte sequence gives 0.
        for (qsizetype k = 1; k <= std::min<qsizetype>(4, n); ++k) {
            const auto c = static_cast<unsigned char>(b[n - k]);
            if ((c & 0xC0) == 0x80)
                continue; // a continuation byte: look further back
            const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return need > k ? k : 0;
        }
        return 0;
    }
    // An odd byte is held back, and so is a last full unit that is a high surrogate. Its high byte
    // is the second byte in little-endian order and the first in big-endian; with 7 bytes in
    // little-endian, b[5] is tested.
    qsizetype tail = n % 2;
    if (n - tail >= 2) {
        const auto hi = static_cast<unsigned char>(b[n - tail - (enc == Encoding::Utf16LE ? 1 : 2)]);
        if (hi >= 0xD8 && hi <= 0xDB)
            tail += 2;
    }
    return tail;
}

} // namespace

QString DecodeClientText(const QByteArray& bytes)
{
    const auto [enc, mark] = byteOrderMark(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark);
    QString text;
    // The Windows-1252 retry happens only when there is no mark; text with a mark keeps its
    // decoding even when it holds errors.
    if (!decodeInto(text, body, enc) && mark == 0) {
        text.clear();
        decodeInto(text, body, Encoding::Windows1252);
    }
    return text;
}

QString ReadClientText(const QString& path)
{
    QFile f(path);
    return openClientFile(f) ? DecodeClientText(f.readAll()) : QString();
}

// ---- ObjectNameIndex -------------------------------------------------------------

namespace {

struct Entry {
    // The type in AddType call order (from 0), the object's index within that type, the spelling's
    // index in ObjectNameSpellings and the spelling's length.
    std::uint32_t type;
    std::uint32_t object;
    std::uint32_t spelling;
    std::uint32_t length; // UTF-16 units
};

struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t keyOffset = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t first = 0;
    // freeze never stores a slot with a count of 0, since each token has at least one entry.
    std::uint32_t count = 0; // 0: empty slot
};

// A spelling that holds boundary characters, searched for as a whole.
struct Fallback {
    std::string utf8; // folded
    QString utf16;    // folded
    std::vector<Entry> entries;
};

// Characters kept before the part of a block whose occurrences are taken:
// the character before an occurrence and the context of its snippet.
constexpr qsizetype kKeepBefore = kContext + 12;

} // namespace

struct ObjectNameIndex::Impl {
    // The number of objects per type, indexed by type from 0.
    std::vector<qint32> objectCounts;
    // Built while adding, frozen into the table on the first scan.
    std::unordered_map<std::string, std::vector<Entry>> tokens;
    // Spellings with boundary characters shared by several objects map to a single Fallback.
    std::unordered_map<std::string, std::size_t> fallbackByKey;
    std::vector<Fallback> fallbacks;

    // The open-addressing table: its size is a power of two and mask is that size minus 1.
    std::vector<Slot> table;
    std::vector<Entry> entries;
    // All token keys laid end to end; slots refer to their key by offset and length.
    std::string keys;
    std::uint64_t mask = 0;
    // Token lengths in bytes and in UTF-16 units; a run outside these bounds is never looked up.
    std::size_t minBytes = SIZE_MAX, maxBytes = 0;
    qsizetype minUnits = std::numeric_limits<qsizetype>::max(), maxUnits = 0;
    // The longest spelling of all, in UTF-16 units (each is as long in folded form).
    qsizetype longest = 0;
    // Makes freeze run once, even when many threads call ScanFile at the same time.
    std::once_flag frozen;

    void freeze()
    {
        // At least twice the number of tokens, so the table is at most half full and every probe
        // reaches an empty slot. With 20 tokens cap becomes 64.
        std::size_t cap = 16;
        while (cap < tokens.size() * 2)
            cap *= 2;
        table.assign(cap, Slot{});
        mask = cap - 1;
        for (auto& [key, list] : tokens) {
            Slot s;
            s.hash = hashBytes(reinterpret_cast<const unsigned char*>(key.data()), key.size());
            s.keyOffset = static_cast<std::uint32_t>(keys.size());
            s.keyLength = static_cast<std::uint32_t>(key.size());
            keys += key;
            // Each token's entries are sorted by type, object and spelling, so their hits come in
            // that order.
            std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
                return std::tie(a.type, a.object, a.spelling) < std::tie(b.type, b.object, b.spelling);
            });
            s.first = static_cast<std::uint32_t>(entries.size());
            s.count = static_cast<std::uint32_t>(list.size());
            entries.insert(entries.end(), list.begin(), list.end());
            std::uint64_t i = s.hash & mask;
            while (table[i].count != 0)
                i = (i + 1) & mask;
            table[i] = s;
        }
        // Tokens added after this point never reach the table, so every AddType call must come
        // before the first ScanFile.
        tokens.clear();
    }

    const Slot* find(const unsigned char* key, std::size_t n) const
    {
        const std::uint64_t h = hashBytes(key, n);
        // Linear probing: an empty slot ends the search and means the key is absent.
        for (std::uint64_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = table[i];
            if (s.count == 0)
                return nullptr;
            if (s.hash == h && s.keyLength == n && std::memcmp(keys.data() + s.keyOffset, key, n) == 0)
                return &s;
        }
    }

    // A token may be the spelling of several objects, such as the bare name of two objects with
    // different owners, so each of its entries becomes a hit at the same position.
    void addHits(const Slot& s, qsizetype position, std::vector<Hit>& hits) const
    {
        for (std::uint32_t k = 0; k < s.count; ++k) {
            const Entry& e = entries[s.first + k];
            hits.push_back({e.type, e.object, e.spelling, static_cast<std::int32_t>(position), e.length});
        }
    }

    void addHits(const Fallback& f, qsizetype position, std::vector<Hit>& hits) const
    {
        for (const Entry& e : f.entries)
            hits.push_back({e.type, e.object, e.spelling, static_cast<std::int32_t>(position), e.length});
    }

    // The occurrences that start at from..to-1 of an ASCII window. Positions
    // are of the window; the window's first character is a boundary of the
    // text or lies before from.
    void scanAscii(QByteArrayView window, qsizetype from, qsizetype to, std::vector<Hit>& hits) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(window.data());
        const auto n = static_cast<std::size_t>(window.size());
        std::vector<unsigned char> buffer(maxBytes + 8);
        std::size_t i = 0;
        while (i < n) {
            // The window is split into runs of non-boundary bytes; a token can only match a whole
            // run, which already checks both boundaries.
            while (i < n && kBoundary[p[i]])
                ++i;
            const std::size_t start = i;
            // A run starting at or after to is left to the next window.
            if (start >= static_cast<std::size_t>(to))
                break;
            while (i < n && !kBoundary[p[i]])
                ++i;
            const std::size_t len = i - start;
            // A run starting before from was taken by the previous window; i has already moved
            // past it.
            if (start < static_cast<std::size_t>(from) || len < minBytes || len > maxBytes)
                continue;
            for (std::size_t k = 0; k < len; ++k) {
                const unsigned char c = p[start + k];
                // ASCII lowering gives the same result as FoldCase on ASCII, so the buffer matches
                // the keys.
                buffer[k] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
            }
            if (const Slot* s = find(buffer.data(), len))
                addHits(*s, static_cast<qsizetype>(start), hits);
        }
        if (fallbacks.empty())
            return;
        // Fallback spellings contain boundary characters and can never match a single run, so they
        // are found as substrings of a lowered copy, then checked for a boundary on both sides. A
        // fallback with non-ASCII bytes cannot occur in an ASCII window.
        std::string lowered(reinterpret_cast<const char*>(p), n);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        for (const Fallback& f : fallbacks) {
            for (std::size_t at = lowered.find(f.utf8, static_cast<std::size_t>(from));
                 at != std::string::npos && at < static_cast<std::size_t>(to); at = lowered.find(f.utf8, at + 1)) {
                const std::size_t after = at + f.utf8.size();
                if ((at == 0 || kBoundary[p[at - 1]]) && (after >= n || kBoundary[p[after]]))
                    addHits(f, static_cast<qsizetype>(at), hits);
            }
        }
    }

    // The same on a case-folded window of any text.
    void scanUnicode(QStringView folded, qsizetype from, qsizetype to, std::vector<Hit>& hits) const
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(folded.utf16());
        const qsizetype n = folded.size();
        std::vector<unsigned char> buffer(maxBytes + 8);
        qsizetype i = 0;
        while (i < n) {
            // The same run splitting as in scanAscii. Positions are valid in the original text
            // too, because folding keeps the length.
            while (i < n && boundaryUnit(p[i]))
                ++i;
            const qsizetype start = i;
            if (start >= to)
                break;
            bool ascii = true;
            while (i < n && !boundaryUnit(p[i])) {
                ascii = ascii && p[i] < 0x80;
                ++i;
            }
            const qsizetype len = i - start;
            // The bounds here are in UTF-16 units; a run outside them cannot be a token.
            if (start < from || len < minUnits || len > maxUnits)
                continue;
            const Slot* s = nullptr;
            // Folded ASCII is already lower case and is its own UTF-8, so it is copied without
            // conversion; other runs are converted to UTF-8, the form the keys are stored in.
            if (ascii) {
                // An ASCII run has as many bytes as units, so one longer than maxBytes cannot be a
                // key.
                if (static_cast<std::size_t>(len) > maxBytes)
                    continue;
                for (qsizetype k = 0; k < len; ++k)
                    buffer[k] = static_cast<unsigned char>(p[start + k]);
                s = find(buffer.data(), static_cast<std::size_t>(len));
            } else {
                const QByteArray key = folded.mid(start, len).toUtf8();
                s = find(reinterpret_cast<const unsigned char*>(key.constData()), static_cast<std::size_t>(key.size()));
            }
            if (s)
                addHits(*s, start, hits);
        }
        for (const Fallback& f : fallbacks) {
            for (qsizetype at = folded.indexOf(f.utf16, from); at >= 0 && at < to; at = folded.indexOf(f.utf16, at + 1)) {
                const qsizetype after = at + f.utf16.size();
                if ((at == 0 || boundaryUnit(p[at - 1])) && (after >= n || boundaryUnit(p[after])))
                    addHits(f, at, hits);
            }
        }
    }
};

ObjectNameIndex::ObjectNameIndex() : d(std::make_unique<Impl>()) {}
ObjectNameIndex::~ObjectNameIndex() = default;

void ObjectNameIndex::AddType(const QList<std::pair<QString, QString>>& objects)
{
    // Types are numbered by call order from 0, and objects by their order in the list.
    const auto type = static_cast<std::uint32_t>(d->objectCounts.size());
    d->objectCounts.push_back(static_cast<qint32>(objects.size()));
    std::uint32_t object = 0;
    for (const auto& [name, owner] : objects) {
        const auto forms = ObjectNameSpellings(name, owner);
        for (std::uint32_t s = 0; s < forms.size(); ++s) {
            // Empty spellings are not indexed.
            if (forms[s].isEmpty())
                continue;
            const QString folded = FoldCase(forms[s]);
            const QByteArray utf8 = folded.toUtf8();
            std::string key(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            const Entry e{type, object, s, static_cast<std::uint32_t>(forms[s].size())};
            d->longest = std::max(d->longest, folded.size());
            // A spelling without boundary characters is a token looked up by whole runs; any other
            // becomes a fallback searched as a substring. Only tokens count toward the min and max
            // lengths.
            const bool whole = std::none_of(folded.cbegin(), folded.cend(), [](QChar c) { return boundaryUnit(c.unicode()); });
            if (whole) {
                d->tokens[key].push_back(e);
                d->minBytes = std::min(d->minBytes, key.size());
                d->maxBytes = std::max(d->maxBytes, key.size());
                d->minUnits = std::min(d->minUnits, folded.size());
                d->maxUnits = std::max(d->maxUnits, folded.size());
            } else {
                auto [it, added] = d->fallbackByKey.try_emplace(key, d->fallbacks.size());
                if (added)
                    d->fallbacks.push_back({key, folded, {}});
                d->fallbacks[it->second].entries.push_back(e);
            }
        }
        ++object;
    }
}

int ObjectNameIndex::TypeCount() const
{
    return static_cast<int>(d->objectCounts.size());
}

qint32 ObjectNameIndex::ObjectCount(int type) const
{
    // Types are 0-based here, unlike FoundObjectsTable.
    return type >= 0 && type < TypeCount() ? d->objectCounts[type] : 0;
}

namespace {

// The text of a file as it is scanned: a window of decoded text, moved along
// the file block by block. Each window takes the occurrences that start in
// its part from `committed` on, up to where the text still to come could
// change one (an unfinished name, the snippet's characters after it); the
// characters the next window needs before that point are carried over.
class Window {
public:
    // The window as bytes while all of it is ASCII (the common case, scanned
    // without decoding), else as text.
    QByteArray bytes;
    QString text;
    bool ascii = true;
    // linesBefore counts the line feeds of the text already dropped, so line numbers stay those of
    // the whole file.
    qint64 start = 0; // position in the file text of the window's first character
    qint32 linesBefore = 0;

    qsizetype size() const { return ascii ? bytes.size() : text.size(); }

    // Adds a block's bytes.
    bool append(const QByteArray& block, Encoding enc)
    {
        // Only UTF-8 and Windows-1252 map ASCII bytes to the same characters; UTF-16 text always
        // goes through the decoder.
        const bool identity = enc == Encoding::Utf8 || enc == Encoding::Windows1252;
        if (ascii && identity && isAscii(block.constData(), block.size())) {
            if (bytes.isEmpty())
                bytes = block; // shared, no copy
            else
                bytes.append(block);
            return true;
        }
        if (ascii) {
            // The kept bytes are ASCII at this point, so Latin-1 gives the same characters;
            // afterwards the window stays text until dropBefore turns it back into bytes.
            text = QString::fromLatin1(bytes);
            bytes.clear();
            ascii = false;
        }
        // The result is false only when the decoder reports an error.
        return decodeInto(text, block, enc);
    }

    // Drops the characters before keepFrom (window position), counting their line feeds.
    void dropBefore(qsizetype keepFrom)
    {
        if (ascii) {
            linesBefore += static_cast<qint32>(std::count(bytes.cbegin(), bytes.cbegin() + keepFrom, '\n'));
            bytes = bytes.mid(keepFrom);
        } else {
            linesBefore += static_cast<qint32>(QStringView(text).left(keepFrom).count(QLatin1Char('\n')));
            text = text.mid(keepFrom);
            // Back to bytes when what is kept is plain ASCII.
            if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
                bytes = text.toLatin1();
                text.clear();
                ascii = true;
            }
        }
        start += keepFrom;
    }
};

} // namespace

std::vector<Occurrence> ObjectNameIndex::ScanFile(const QString& path, const ScanLimits& limits,
                                                  const std::function<void(qint64)>& bytesRead) const
{
    std::call_once(d->frozen, [this] { d->freeze(); });
    std::vector<Occurrence> found;
    QFile f(path);
    if (!openClientFile(f))
        return found;
    const qint64 blockBytes = std::max<qint64>(limits.blockBytes, 16);
    // Blocks are never larger than the file, with 4096 bytes as the least. With 1 MiB blocks a
    // 1000-byte file is read in 4096-byte chunks and a 10 MiB file in 1 MiB chunks.
    const qint64 chunk = std::min(blockBytes, std::max<qint64>(f.size(), 4096));
    // Characters an occurrence needs after its start: the name, the one
    // after it and the snippet's characters after that.
    const qsizetype reach = d->longest + kAfterLimit + 1;

    Encoding enc = Encoding::Utf8;
    bool guessed = true; // no byte-order mark: UTF-8 until proved otherwise
    qint64 counted = 0;
    // At most two passes: the second runs as Windows-1252 with guessed false, and a restart needs
    // guessed to be true.
    for (;;) {
        Window w;
        QByteArray block, pending;
        qint64 committed = 0; // occurrences starting before this place are taken
        bool first = true, restart = false;
        std::vector<Hit> hits;
        while (!restart) {
            block.resize(chunk);
            const qint64 n = f.read(block.data(), chunk);
            if (n < 0)
                throw TAVROError(75, QStringLiteral("modFSO"), QStringLiteral("%1: %2").arg(path, f.errorString()));
            block.truncate(n);
            // A read of 0 bytes also ends the file, so the loop cannot run forever.
            const bool last = f.atEnd() || n == 0;
            if (bytesRead)
                bytesRead(n);
            counted += n;
            // The unfinished character held back from the previous block is completed by this one.
            if (!pending.isEmpty())
                block.prepend(pending);
            pending.clear();
            if (first) {
                first = false;
                const auto [bomEnc, mark] = byteOrderMark(block);
                // A mark fixes the encoding only on the first pass; a file with a mark is never
                // restarted.
                if (mark > 0 && guessed) {
                    enc = bomEnc;
                    guessed = false;
                }
                // On the second pass enc is Windows-1252, which matches no mark, so nothing is
                // removed.
                if (mark > 0 && enc == bomEnc)
                    block.remove(0, mark);
            }
            // The last block is decoded whole; earlier blocks hold back an unfinished character.
            if (!last) {
                const qsizetype tail = unfinishedTail(block, enc);
                pending = block.right(tail);
                block.chop(tail);
            }
            // Decoding errors lead to a restart only while the encoding is guessed; with a mark
            // they are accepted.
            if (!w.append(block, enc) && guessed) {
                restart = true; // not UTF-8: the whole file again as 8-bit text
                break;
            }
            const qsizetype size = w.size();
            const qsizetype from = committed - w.start;
            // to never falls below from, so an ever shorter window cannot move committed
            // backwards.
            const qsizetype to = last ? size : std::max<qsizetype>(from, size - reach);
            hits.clear();
            QString folded;
            if (w.ascii) {
                d->scanAscii(w.bytes, from, to, hits);
            } else {
                folded = FoldCase(w.text);
                d->scanUnicode(folded, from, to, hits);
            }
            folded.clear();
            // Sorted by position so the line feeds are counted in a single forward pass over the
            // window.
            std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.position < b.position; });
            qsizetype counter = 0;
            qint32 lines = w.linesBefore;
            for (const Hit& h : hits) {
                // Line feeds up to and including the occurrence's first character.
                const qsizetype upTo = h.position + 1;
                // Counting starts where the previous hit stopped, so each line feed is counted
                // once; hits at the same position add nothing.
                lines += static_cast<qint32>(w.ascii ? std::count(w.bytes.cbegin() + counter, w.bytes.cbegin() + upTo, '\n')
                                                     : QStringView(w.text).mid(counter, upTo - counter).count(QLatin1Char('\n')));
                counter = upTo;
                // The line is 1-based; the stored position is moved from the window into the whole
                // text and stays 0-based.
                Occurrence o{h, lines + 1, 0, {}};
                o.hit.position = static_cast<std::int32_t>(w.start + h.position);
                const auto length = static_cast<qint32>(h.length);
                // The snippet can be cut from the window alone: kKeepBefore keeps its characters
                // before, and reach keeps its characters after.
                o.snippet = w.ascii ? snippetOf(QLatin1StringView(w.bytes), h.position + 1, length, &o.positionStart)
                                    : snippetOf(QStringView(w.text), h.position + 1, length, &o.positionStart);
                found.push_back(std::move(o));
            }
            // Occurrences before this file position are final; the next window only takes those
            // from here on.
            committed = w.start + to;
            if (last)
                break;
            // The window keeps kKeepBefore characters before to, so the next window starts from
            // position kKeepBefore.
            w.dropBefore(std::max<qsizetype>(0, to - kKeepBefore));
        }
        if (!restart)
            break;
        // The bytes of the failed pass are taken back from the progress, so the second reading is
        // not counted twice.
        if (bytesRead)
            bytesRead(-counted);
        counted = 0;
        enc = Encoding::Windows1252;
        guessed = false;
        found.clear();
        f.seek(0);
    }
    // The occurrences end up in the order Hit's comparison gives.
    std::sort(found.begin(), found.end(), [](const Occurrence& a, const Occurrence& b) { return a.hit < b.hit; });
    return found;
}

// ---- The search phase ------------------------------------------------------------

namespace {

// Fills one file's results from its occurrences, in their order.
void record(DocGenFile& file, const std::vector<Occurrence>& found,
            const QList<QList<std::shared_ptr<TAVRODBObject>>>& types)
{
    const Hit* previous = nullptr;
    for (const Occurrence& o : found) {
        const Hit& h = o.hit;
        // Types and objects are 0-based indexes into the lists the index was built from.
        const auto& obj = types[h.type][h.object];
        auto rec = file.AddFoundDetails();
        rec->setFoundAt(o.line);
        rec->setCharPosiInContent(h.position + 1);
        rec->setFoundString(o.snippet);
        rec->setPositionStart(o.positionStart);
        rec->setPositionEnd(o.positionStart + static_cast<qint32>(h.length) + 1);
        rec->setObjectFound(obj);
        // An object is passed to AddFoundUnique only when it differs from the object of the
        // previous occurrence.
        if (!previous || previous->type != h.type || previous->object != h.object)
            file.AddFoundUnique(obj);
        previous = &h;
    }
}

// The bytes of blocks being scanned at once, over all threads.
class ByteBudget {
public:
    explicit ByteBudget(qint64 bytes) : m_free(bytes) {}
    void take(qint64 n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_free >= n; });
        m_free -= n;
    }
    void give(qint64 n)
    {
        {
            std::lock_guard lock(m_mutex);
            m_free += n;
        }
        // Waiters are woken after the lock is released.
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_free;
};

} // namespace

FoundObjectsTable FindObjectsInFiles(const QList<std::shared_ptr<DocGenFile>>& files,
                                     const QList<QList<std::shared_ptr<TAVRODBObject>>>& types,
                                     const std::function<void(qint64, qint64)>& progress, int threads,
                                     const ScanLimits& limits)
{
    ObjectNameIndex index;
    // Types are indexed in list order, so index type t is types[t].
    for (const auto& objects : types) {
        QList<std::pair<QString, QString>> names;
        names.reserve(objects.size());
        for (const auto& o : objects)
            names.append({o->Name(), o->Owner()});
        index.AddType(names);
    }
    // Earlier results of the files are cleared, so each file holds only this search's findings.
    for (const auto& f : files)
        f->FoundClear();

    const qsizetype n = files.size();
    // The sizes, looked up by the threads first, give the progress its total.
    std::vector<qint64> sizes(n);
    // Two shared counters hand out work: nextSize for the size lookups, next for the scans.
    std::atomic<qsizetype> nextSize{0};
    const qint64 blockBytes = std::max<qint64>(limits.blockBytes, 16);
    ByteBudget budget(std::max(limits.bytesInFlight, blockBytes));

    // found[type][object]: seen in any file.
    std::vector<std::vector<char>> found(types.size());
    for (qsizetype t = 0; t < types.size(); ++t)
        found[t].assign(types[t].size(), 0);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> perFile(n);
    std::vector<std::exception_ptr> errors(n);
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::atomic<qint64> bytesDone{0};

    auto processFile = [&](qsizetype i) {
        // An empty file still takes 1 byte, and the budget holds at least blockBytes, so every
        // share fits and take cannot wait forever.
        const qint64 share = std::clamp<qint64>(sizes[i], 1, blockBytes);
        budget.take(share);
        try {
            const auto occurrences =
                index.ScanFile(files[i]->FileName(), limits, [&](qint64 bytes) { bytesDone += bytes; });
            record(*files[i], occurrences, types);
            for (const Occurrence& o : occurrences)
                if (perFile[i].empty() || perFile[i].back() != std::pair{o.hit.type, o.hit.object})
                    perFile[i].push_back({o.hit.type, o.hit.object});
        } catch (...) {
            errors[i] = std::current_exception();
        }
        budget.give(share);
        ++done;
    };

    using clock = std::chrono::steady_clock;
    constexpr auto kInterval = std::chrono::milliseconds(50);
    auto last = clock::now();
    // Without a given count: the hardware concurrency, kept between 1 and 8. It is then capped to
    // the number of files, with at least 1: 3 files on 16 cores run on 3 threads.
    int count = threads > 0 ? threads : static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    count = static_cast<int>(std::clamp<qsizetype>(count, 1, std::max<qsizetype>(n, 1)));
    // Each thread arrives once; the main thread only waits, so the total below is taken once every
    // size is known.
    std::latch sized(count);
    std::vector<std::thread> pool;
    for (int t = 0; t < count; ++t)
        pool.emplace_back([&] {
            for (qsizetype i = nextSize++; i < n; i = nextSize++)
                sizes[i] = QFileInfo(files[i]->FileName()).size();
            sized.arrive_and_wait();
            for (qsizetype i = next++; i < n; i = next++)
                processFile(i);
        });
    sized.wait();
    const qint64 total = std::accumulate(sizes.cbegin(), sizes.cend(), qint64(0));
    // The main thread polls every 5 ms and reports at most once every 50 ms.
    while (done < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (progress && clock::now() - last >= kInterval) {
            last = clock::now();
            // The bytes read are capped at the total of the sizes looked up.
            progress(std::min<qint64>(bytesDone, total), total);
        }
    }
    for (auto& t : pool)
        t.join();
    if (progress)
        progress(total, total);

    // After all threads are joined, the first error in file order is raised; the other files keep
    // what was recorded for them.
    for (const auto& e : errors)
        if (e)
            std::rethrow_exception(e);

    for (const auto& list : perFile)
        for (const auto& [t, o] : list)
            found[t][o] = 1;
    // The table is 1-based and lists the found objects of each type in their order within types.
    FoundObjectsTable table(static_cast<int>(types.size()));
    for (qsizetype t = 0; t < types.size(); ++t)
        for (qsizetype o = 0; o < types[t].size(); ++o)
            if (found[t][o])
                table.Add(static_cast<int>(t + 1), types[t][o]);
    return table;
}

} // namespace DocGenSearch
