#include "docgen/ObjectNameSearch.h"

#include "core/TAVRODBObject.h"
#include "core/TAVROError.h"
#include "core/modFSO.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace DocGenSearch {

namespace {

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

bool isAscii(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype n = bytes.size();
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

QByteArray readFileBytes(const QString& path)
{
    if (!modFSO::FileExists(path))
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // The same numbers as the shared file functions raise.
        long number = f.error() == QFileDevice::PermissionsError ? 70 : 75;
        throw TAVROError(number, QStringLiteral("modFSO"), QStringLiteral("%1: %2").arg(path, f.errorString()));
    }
    return f.readAll();
}

} // namespace

// ---- The Part's helpers ----------------------------------------------------------

std::array<QString, 6> ObjectNameSpellings(const QString& Name, const QString& Owner)
{
    const QString b = QLatin1Char('[') + Name + QLatin1Char(']');
    const QString ob = QLatin1Char('[') + Owner + QLatin1Char(']');
    return {Name, b, Owner + QLatin1Char('.') + Name, Owner + QLatin1Char('.') + b, ob + QLatin1Char('.') + Name,
            ob + QLatin1Char('.') + b};
}

bool IsBoundaryChar(QStringView c)
{
    return c.isEmpty() || boundaryUnit(c.front().unicode());
}

qint32 GetLineNumber(QStringView text)
{
    return static_cast<qint32>(text.count(QLatin1Char('\n'))) + 1;
}

QString GetContextSnippet(const QString& content, qint32 position, qint32 length, qint32* PositionStart)
{
    const bool cutBefore = position > kBeforeLimit;
    const qsizetype from = cutBefore ? position - 1 - kContext : 0;
    const qint32 before = cutBefore ? kContext + 3 : position - 1;
    const qsizetype snippetLength = (cutBefore ? 3 : 0) + (content.size() - from);
    const qsizetype end = before + length;
    QString snippet;
    if (cutBefore)
        snippet = QStringLiteral("...");
    if (snippetLength > end + kAfterLimit) {
        snippet += QStringView(content).mid(from, end + kContext - (cutBefore ? 3 : 0));
        snippet += QStringLiteral("...");
    } else {
        snippet += QStringView(content).mid(from);
    }
    if (PositionStart)
        *PositionStart = before;
    return snippet;
}

bool SearchFileForObject(DocGenFile& file, const std::shared_ptr<TAVRODBObject>& obj)
{
    const QString content = modFSO::ReadTextFile(file.FileName());
    bool result = false;
    for (const QString& form : ObjectNameSpellings(obj->Name(), obj->Owner())) {
        if (form.isEmpty())
            continue;
        const qsizetype len = form.size();
        qsizetype p = content.indexOf(form, 0, Qt::CaseInsensitive);
        while (p >= 0) {
            const QStringView before = p == 0 ? QStringView() : QStringView(content).mid(p - 1, 1);
            const QStringView after = QStringView(content).mid(p + len, 1);
            if (IsBoundaryChar(before) && IsBoundaryChar(after)) {
                auto rec = file.AddFoundDetails();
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
            if (QChar::requiresSurrogates(f)) {
                o[i] = QChar::highSurrogate(f);
                o[i + 1] = QChar::lowSurrogate(f);
            } else {
                o[i] = u;
                o[i + 1] = p[i + 1];
            }
            ++i;
        } else if (QChar::isSurrogate(u)) {
            o[i] = u;
        } else {
            o[i] = QChar(u).toCaseFolded().unicode();
        }
    }
    return out;
}

// ---- ObjectNameIndex -------------------------------------------------------------

namespace {

struct Entry {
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
    std::uint32_t count = 0; // 0: empty slot
};

// A spelling that holds boundary characters, searched for as a whole.
struct Fallback {
    std::string utf8; // folded
    QString utf16;    // folded
    std::vector<Entry> entries;
};

} // namespace

struct ObjectNameIndex::Impl {
    std::vector<qint32> objectCounts;
    // Built while adding, frozen into the table on the first scan.
    std::unordered_map<std::string, std::vector<Entry>> tokens;
    std::unordered_map<std::string, std::size_t> fallbackByKey;
    std::vector<Fallback> fallbacks;

    std::vector<Slot> table;
    std::vector<Entry> entries;
    std::string keys;
    std::uint64_t mask = 0;
    std::size_t minBytes = SIZE_MAX, maxBytes = 0;
    qsizetype minUnits = std::numeric_limits<qsizetype>::max(), maxUnits = 0;
    std::once_flag frozen;

    void freeze()
    {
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
        tokens.clear();
    }

    const Slot* find(const unsigned char* key, std::size_t n) const
    {
        const std::uint64_t h = hashBytes(key, n);
        for (std::uint64_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = table[i];
            if (s.count == 0)
                return nullptr;
            if (s.hash == h && s.keyLength == n && std::memcmp(keys.data() + s.keyOffset, key, n) == 0)
                return &s;
        }
    }

    void addHits(const Slot& s, std::int32_t position, std::vector<Hit>& hits) const
    {
        for (std::uint32_t k = 0; k < s.count; ++k) {
            const Entry& e = entries[s.first + k];
            hits.push_back({e.type, e.object, e.spelling, position, e.length});
        }
    }

    void addHits(const Fallback& f, std::int32_t position, std::vector<Hit>& hits) const
    {
        for (const Entry& e : f.entries)
            hits.push_back({e.type, e.object, e.spelling, position, e.length});
    }

    void scanAscii(const QByteArray& bytes, std::vector<Hit>& hits) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        const std::size_t n = static_cast<std::size_t>(bytes.size());
        std::vector<unsigned char> buffer(maxBytes + 8);
        std::size_t i = 0;
        while (i < n) {
            while (i < n && kBoundary[p[i]])
                ++i;
            const std::size_t start = i;
            while (i < n && !kBoundary[p[i]])
                ++i;
            const std::size_t len = i - start;
            if (len < minBytes || len > maxBytes)
                continue;
            for (std::size_t k = 0; k < len; ++k) {
                const unsigned char c = p[start + k];
                buffer[k] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
            }
            if (const Slot* s = find(buffer.data(), len))
                addHits(*s, static_cast<std::int32_t>(start), hits);
        }
        if (fallbacks.empty())
            return;
        std::string lowered(reinterpret_cast<const char*>(p), n);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        for (const Fallback& f : fallbacks) {
            for (std::size_t at = lowered.find(f.utf8); at != std::string::npos; at = lowered.find(f.utf8, at + 1)) {
                const std::size_t after = at + f.utf8.size();
                if ((at == 0 || kBoundary[p[at - 1]]) && (after >= n || kBoundary[p[after]]))
                    addHits(f, static_cast<std::int32_t>(at), hits);
            }
        }
    }

    void scanUnicode(const QString& folded, std::vector<Hit>& hits) const
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(folded.utf16());
        const qsizetype n = folded.size();
        std::vector<unsigned char> buffer(maxBytes + 8);
        qsizetype i = 0;
        while (i < n) {
            while (i < n && boundaryUnit(p[i]))
                ++i;
            const qsizetype start = i;
            bool ascii = true;
            while (i < n && !boundaryUnit(p[i])) {
                ascii = ascii && p[i] < 0x80;
                ++i;
            }
            const qsizetype len = i - start;
            if (len < minUnits || len > maxUnits)
                continue;
            const Slot* s = nullptr;
            if (ascii) {
                if (static_cast<std::size_t>(len) > maxBytes)
                    continue;
                for (qsizetype k = 0; k < len; ++k)
                    buffer[k] = static_cast<unsigned char>(p[start + k]);
                s = find(buffer.data(), static_cast<std::size_t>(len));
            } else {
                const QByteArray key = QStringView(folded).mid(start, len).toUtf8();
                s = find(reinterpret_cast<const unsigned char*>(key.constData()), static_cast<std::size_t>(key.size()));
            }
            if (s)
                addHits(*s, static_cast<std::int32_t>(start), hits);
        }
        for (const Fallback& f : fallbacks) {
            const QStringView text(folded);
            for (qsizetype at = text.indexOf(f.utf16); at >= 0; at = text.indexOf(f.utf16, at + 1)) {
                const qsizetype after = at + f.utf16.size();
                if ((at == 0 || boundaryUnit(p[at - 1])) && (after >= n || boundaryUnit(p[after])))
                    addHits(f, static_cast<std::int32_t>(at), hits);
            }
        }
    }
};

ObjectNameIndex::ObjectNameIndex() : d(std::make_unique<Impl>()) {}
ObjectNameIndex::~ObjectNameIndex() = default;

void ObjectNameIndex::AddType(const QList<std::pair<QString, QString>>& objects)
{
    const auto type = static_cast<std::uint32_t>(d->objectCounts.size());
    d->objectCounts.push_back(static_cast<qint32>(objects.size()));
    std::uint32_t object = 0;
    for (const auto& [name, owner] : objects) {
        const auto forms = ObjectNameSpellings(name, owner);
        for (std::uint32_t s = 0; s < forms.size(); ++s) {
            if (forms[s].isEmpty())
                continue;
            const QString folded = FoldCase(forms[s]);
            const QByteArray utf8 = folded.toUtf8();
            std::string key(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            const Entry e{type, object, s, static_cast<std::uint32_t>(forms[s].size())};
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
    return type >= 0 && type < TypeCount() ? d->objectCounts[type] : 0;
}

ObjectNameIndex::Result ObjectNameIndex::Scan(const QByteArray& utf8) const
{
    std::call_once(d->frozen, [this] { d->freeze(); });
    Result r;
    if (utf8.isEmpty())
        return r;
    if (isAscii(utf8)) {
        d->scanAscii(utf8, r.hits);
        if (!r.hits.empty())
            r.text = QString::fromLatin1(utf8);
    } else {
        QString text = QString::fromUtf8(utf8);
        d->scanUnicode(FoldCase(text), r.hits);
        if (!r.hits.empty())
            r.text = std::move(text);
    }
    std::sort(r.hits.begin(), r.hits.end());
    return r;
}

// ---- The search phase ------------------------------------------------------------

namespace {

// Fills one file's results from its hits, in the order the hits are sorted.
void record(DocGenFile& file, const ObjectNameIndex::Result& scan,
            const QList<QList<std::shared_ptr<TAVRODBObject>>>& types)
{
    if (scan.hits.empty())
        return;
    std::vector<qsizetype> lineFeeds;
    for (qsizetype at = scan.text.indexOf(QLatin1Char('\n')); at >= 0; at = scan.text.indexOf(QLatin1Char('\n'), at + 1))
        lineFeeds.push_back(at);
    const Hit* previous = nullptr;
    for (const Hit& h : scan.hits) {
        const auto& obj = types[h.type][h.object];
        const auto length = static_cast<qint32>(h.length);
        auto rec = file.AddFoundDetails();
        const auto linesBefore = std::upper_bound(lineFeeds.begin(), lineFeeds.end(), h.position) - lineFeeds.begin();
        rec->setFoundAt(static_cast<qint32>(linesBefore) + 1);
        rec->setCharPosiInContent(h.position + 1);
        qint32 ps = 0;
        rec->setFoundString(GetContextSnippet(scan.text, h.position + 1, length, &ps));
        rec->setPositionStart(ps);
        rec->setPositionEnd(ps + length + 1);
        rec->setObjectFound(obj);
        if (!previous || previous->type != h.type || previous->object != h.object)
            file.AddFoundUnique(obj);
        previous = &h;
    }
}

} // namespace

FoundObjectsTable FindObjectsInFiles(const QList<std::shared_ptr<DocGenFile>>& files,
                                     const QList<QList<std::shared_ptr<TAVRODBObject>>>& types,
                                     const std::function<void(qint64)>& progress, int threads)
{
    ObjectNameIndex index;
    for (const auto& objects : types) {
        QList<std::pair<QString, QString>> names;
        names.reserve(objects.size());
        for (const auto& o : objects)
            names.append({o->Name(), o->Owner()});
        index.AddType(names);
    }
    for (const auto& f : files)
        f->FoundClear();

    const qsizetype n = files.size();
    // found[type][object]: seen in any file.
    std::vector<std::vector<char>> found(types.size());
    for (qsizetype t = 0; t < types.size(); ++t)
        found[t].assign(types[t].size(), 0);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> perFile(n);
    std::vector<std::exception_ptr> errors(n);
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};

    auto processFile = [&](qsizetype i) {
        try {
            const auto scan = index.Scan(readFileBytes(files[i]->FileName()));
            record(*files[i], scan, types);
            for (const Hit& h : scan.hits)
                if (perFile[i].empty() || perFile[i].back() != std::pair{h.type, h.object})
                    perFile[i].push_back({h.type, h.object});
        } catch (...) {
            errors[i] = std::current_exception();
        }
        ++done;
    };

    using clock = std::chrono::steady_clock;
    constexpr auto kInterval = std::chrono::milliseconds(50);
    auto last = clock::now();
    auto report = [&] {
        if (progress && clock::now() - last >= kInterval) {
            last = clock::now();
            progress(done);
        }
    };
    int count = threads > 0 ? threads : static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    count = static_cast<int>(std::min<qsizetype>(count, n));
    if (count <= 1) {
        for (qsizetype i = 0; i < n; ++i) {
            processFile(i);
            report();
        }
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < count; ++t)
            pool.emplace_back([&] {
                for (qsizetype i = next++; i < n; i = next++)
                    processFile(i);
            });
        while (done < n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            report();
        }
        for (auto& t : pool)
            t.join();
    }
    if (progress)
        progress(n);

    for (const auto& e : errors)
        if (e)
            std::rethrow_exception(e);

    for (const auto& list : perFile)
        for (const auto& [t, o] : list)
            found[t][o] = 1;
    FoundObjectsTable table(static_cast<int>(types.size()));
    for (qsizetype t = 0; t < types.size(); ++t)
        for (qsizetype o = 0; o < types[t].size(); ++o)
            if (found[t][o])
                table.Add(static_cast<int>(t + 1), types[t][o]);
    return table;
}

} // namespace DocGenSearch
