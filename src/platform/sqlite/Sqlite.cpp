/*
 * Wraps the SQLite C API in Qt types and turns every failed call into a thrown sqlite::Error
 * carrying the primary code, the extended code and, for I/O and open failures, errno. Database
 * owns a connection and a cache of prepared statements that scalar() borrows and gives back reset.
 * Statement owns one prepared statement. Transaction and Savepoint open on construction and roll
 * back from their destructors unless committed or released. Text is written with textBytes and
 * read back with textOf, which keep lone UTF-16 surrogates and a leading U+FEFF, so it returns
 * unchanged. Custom functions, aggregates and collations are heap-held callables passed to SQLite
 * as user data and reached through the trampolines below.
 */
#include "platform/sqlite/Sqlite.h"
#include "platform/sqlite/Threads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

#include <QHash>
#include <QStringView>

namespace sqlite {

namespace {

// Covers the whole range 0xD800–0xDFFF, high and low halves alike: 0xDC05 & 0xF800 gives 0xD800.
bool isSurrogate(char16_t c)
{
    return (c & 0xF800) == 0xD800;
}

// Appends UTF-8 that holds neither a surrogate's own bytes nor, at its start, U+FEFF dropped on the way.
void appendPlain(QString& out, const char* bytes, qsizetype size)
{
    // The leading EF BB BF becomes U+FEFF here, and only the bytes after it go to the decoder.
    // This also holds for a run that begins right after a surrogate.
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        out.append(QChar(0xFEFF));
        bytes += 3;
        size -= 3;
    }
    if (size > 0)
        out.append(QString::fromUtf8(bytes, size));
}

} // namespace

// Takes at most two passes. The plain toUtf8() result stands unless it holds a '?', and only then
// is the UTF-16 scanned for a surrogate without a partner. Well-formed pairs are always left to
// toUtf8().
QByteArray textBytes(QStringView text)
{
    QByteArray utf8 = text.toUtf8();
    // A lone surrogate comes out as '?': only then is the text looked at again.
    if (!std::memchr(utf8.constData(), '?', std::size_t(utf8.size())))
        return utf8;
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    // Finds the first lone surrogate. If the '?' found above was a real question mark, the scan
    // ends with lone == n and the first result is returned.
    qsizetype lone = 0;
    for (; lone < n; ++lone) {
        if (!isSurrogate(u[lone]))
            continue;
        // A high half (below 0xDC00) followed by a low half (0xDC00–0xDFFF) is a pair and is
        // stepped over as one. A low half first, or a high half at the end or before anything
        // else, is lone.
        if (u[lone] < 0xDC00 && lone + 1 < n && u[lone + 1] >= 0xDC00 && u[lone + 1] <= 0xDFFF)
            ++lone; // a pair
        else
            break;
    }
    if (lone == n)
        return utf8;
    utf8.clear();
    qsizetype start = 0;
    // Scanning resumes at the first lone surrogate, while start stays 0 so the run before it is
    // copied first.
    for (qsizetype i = lone; i < n; ++i) {
        if (!isSurrogate(u[i]))
            continue;
        if (u[i] < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        utf8.append(text.mid(start, i - start).toUtf8());
        // Each lone surrogate is written as the three-byte form of its value: U+D800 gives ED A0
        // 80, and U+DFFF gives ED BF BF.
        utf8.append(char(0xE0 | (u[i] >> 12)));
        utf8.append(char(0x80 | ((u[i] >> 6) & 0x3F)));
        utf8.append(char(0x80 | (u[i] & 0x3F)));
        start = i + 1;
    }
    // The run after the last lone surrogate; it is empty when the text ends with one.
    utf8.append(text.mid(start).toUtf8());
    return utf8;
}

// Reverses textBytes. A three-byte sequence ED A0..BF xx becomes the lone surrogate it encodes,
// and a leading EF BB BF becomes U+FEFF. Every other run goes through QString::fromUtf8.
QString textOf(const char* bytes, qsizetype size)
{
    // Short ASCII text, the usual value, is widened at once: no byte of it starts a
    // BOM, a surrogate or any other sequence to decode.
    if (size > 0 && size <= 256) {
        // OR-ing all bytes together tests them in one go: a high bit survives only if some byte is
        // 0x80 or above. Eight bytes are read per step through memcpy, which needs no alignment,
        // and the last up to seven bytes are read one at a time.
        quint64 high = 0;
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            std::memcpy(&word, bytes + i, 8);
            high |= word;
        }
        for (; i < size; ++i)
            high |= static_cast<unsigned char>(bytes[i]);
        if ((high & 0x8080808080808080ULL) == 0)
            return QString::fromLatin1(bytes, size); // ASCII reads the same as Latin-1
    }
    // A BOM or an 0xED byte sends the text down the slow path; without either, the whole text goes
    // to fromUtf8 in one call.
    const bool bom = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
    // A surrogate's own bytes start with 0xED.
    const void* high = size > 0 ? std::memchr(bytes, 0xED, std::size_t(size)) : nullptr;
    if (!bom && !high)
        return QString::fromUtf8(bytes, size);
    QString out;
    out.reserve(size);
    qsizetype start = 0;
    // The scan jumps from one 0xED to the next. It starts at size, so the loop is skipped, when
    // only a BOM was found. The test i + 2 < size keeps both following bytes in range.
    for (qsizetype i = high ? static_cast<const char*>(high) - bytes : size; i + 2 < size;) {
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]), b2 = static_cast<unsigned char>(bytes[i + 2]);
        // Only ED followed by A0–BF and a continuation byte is a surrogate. ED 80–9F is ordinary
        // UTF-8, such as ED 95 9C for U+D55C, and stays in the plain run.
        if (static_cast<unsigned char>(bytes[i]) == 0xED && b1 >= 0xA0 && b1 <= 0xBF && (b2 & 0xC0) == 0x80) {
            appendPlain(out, bytes + start, i - start);
            // 0xD000 plus both six-bit payloads: ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800.
            out.append(QChar(char16_t(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F))));
            start = i + 3;
            i = start;
            continue;
        }
        // Not a surrogate: the search goes on from the byte after this ED, which stays in the
        // plain run.
        const void* next = std::memchr(bytes + i + 1, 0xED, std::size_t(size - i - 1));
        i = next ? static_cast<const char*>(next) - bytes : size;
    }
    appendPlain(out, bytes + start, size - start);
    return out;
}

namespace {

// How a QVariant is stored in SQLite.
enum class Storage { Null, Integer, Real, Blob, Text };

// A null variant of any type is Null. The listed integer and bool types are Integer, and double
// and float are Real. Every type not listed, QString included, falls to Text and is stored through
// toString().
Storage storageOf(const QVariant& v)
{
    if (v.isNull())
        return Storage::Null;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return Storage::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Storage::Real;
    case QMetaType::QByteArray:
        return Storage::Blob;
    default:
        return Storage::Text;
    }
}

// Without a connection, as when opening failed before a handle existed, only the generic text for
// the code is available.
QString errorText(sqlite3* db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

// code is the primary result code (callers pass rc & 0xff) and extendedCode the full one: 19 and
// 2067 for a UNIQUE violation.
Error::Error(int code, int extendedCode, const QString& message, int systemErrno)
    : std::runtime_error(message.toStdString()), m_code(code), m_extended(extendedCode),
      // SQLite keeps the errno of the last I/O error only: under any other code it is an old one.
      m_errno(code == SQLITE_IOERR || code == SQLITE_CANTOPEN ? systemErrno : 0)
{
}

// Compares primary codes only, so every extended variant also counts as busy when code was built
// as rc & 0xff.
bool Error::isBusy() const
{
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

bool Error::isConstraint() const
{
    return m_code == SQLITE_CONSTRAINT;
}

// ---- Database ---------------------------------------------------------------

Database::Database(const QString& path, Mode mode)
{
    open(path, mode);
}

Database::~Database()
{
    close();
}

// The moved-from object keeps a null handle, so its destructor's close() closes no connection.
Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)), m_cache(std::move(other.m_cache))
{
}

// The current connection and its cached statements are closed before the other's handle is taken
// over.
Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_cache = std::move(other.m_cache);
    }
    return *this;
}

namespace {
// Per-thread flag read by Database::open. While it is set on the opening thread, the connection is
// opened without SQLite's own mutex.
thread_local bool t_oneThreadAtATime = false;
} // namespace

// The earlier value is saved so that guards nest: only the outermost destructor restores false.
OneThreadAtATime::OneThreadAtATime() : m_before(std::exchange(t_oneThreadAtATime, true)) {}

OneThreadAtATime::~OneThreadAtATime()
{
    t_oneThreadAtATime = m_before;
}

void Database::open(const QString& path, Mode mode, const char* vfs)
{
    // A reopen drops the old connection and its cache first, so a failed open leaves the object
    // closed.
    close();
    // NOMUTEX leaves it to the caller to serialise calls, as promised by an active
    // OneThreadAtATime. FULLMUTEX lets any thread call in.
    int flags = t_oneThreadAtATime ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    const QByteArray file = path.toUtf8();
    // Worked out before opening: an empty path and ":memory:" make no file of their own, and an
    // existing file keeps its mode.
    const bool fresh = mode == Mode::ReadWriteCreate && !path.isEmpty() && path != QLatin1String(":memory:")
        && ::access(file.constData(), F_OK) != 0;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, vfs);
    // Even on failure SQLite may return a handle that carries the message. It must still be
    // closed; a null handle is harmless to sqlite3_close_v2.
    if (rc != SQLITE_OK) {
        const QString msg = errorText(db, rc);
        sqlite3_close_v2(db);
        throw Error(rc, rc, QStringLiteral("%1: %2").arg(path, msg));
    }
    // A new database file is its owner's only (SQLite makes it 0644); its journal and WAL
    // files take the same mode from it. By its name: a descriptor of the file opened and
    // closed here would drop the POSIX locks SQLite holds on it.
    if (fresh && ::chmod(file.constData(), 0600) != 0 && errno != ENOENT) {
        // errno is read into the message before sqlite3_close_v2 can change it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        sqlite3_close_v2(db);
        throw Error(SQLITE_CANTOPEN, SQLITE_CANTOPEN, QStringLiteral("%1: %2").arg(path, reason));
    }
    // With extended codes on, results report SQLITE_IOERR_WRITE and the like; the primary code is
    // still recovered as rc & 0xff.
    sqlite3_extended_result_codes(db, 1);
    // The handle is stored only after every check has passed, so any throw above leaves m_db null.
    m_db = db;
    m_path = path;
}

void Database::close()
{
    // Cached statements are finalised first; sqlite3_close_v2 otherwise defers the real close
    // until they are. Live statements from prepare() defer it the same way.
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

namespace {
// Distinct statement texts kept prepared per connection; past this the cache starts afresh.
constexpr std::size_t kCachedStatements = 256;
} // namespace

// The hash is computed once and reused on return. A hit is extracted rather than looked up, so the
// entry leaves the map while in use and a nested borrow of the same text prepares its own
// statement. A failed prepare throws from here with nothing borrowed.
Database::Borrowed::Borrowed(Database& d, const QString& text) : db(d), hash(qHash(text))
{
    const auto it = db.m_cache.find(CacheKey{text, hash});
    if (it != db.m_cache.end()) {
        node = db.m_cache.extract(it);
        statement = std::move(node.mapped());
    } else {
        // The text is copied only for a new statement; a reused one carries its key inside node.
        sql = text;
        statement = Statement(db, text);
    }
}

Database::Borrowed::~Borrowed()
{
    sqlite3_stmt* st = statement.handle();
    // With no statement, or with the connection closed while borrowed, nothing goes back; the
    // member destructor finalises the statement.
    if (!st || !db.m_db)
        return;
    // The next borrower starts at the first row with every parameter NULL, and a half-stepped
    // statement stops counting as running.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    try {
        // At 256 entries the whole cache is dropped, and this statement becomes the first entry
        // again.
        if (db.m_cache.size() >= kCachedStatements)
            db.m_cache.clear();
        // If a nested call has already put back a statement with the same text, insert and
        // try_emplace leave the map unchanged. This statement is then finalised along with the
        // discarded node or the member.
        if (node) {
            node.mapped() = std::move(statement);
            db.m_cache.insert(std::move(node));
        } else {
            db.m_cache.try_emplace(CacheKey{std::move(sql), hash}, std::move(statement));
        }
    } catch (...) {
        // Out of memory: the statement is finalised instead of kept.
    }
}

// rc & 0xff is the primary code (2067 & 0xff = 19, SQLITE_CONSTRAINT); the extended code and errno
// come from the connection when there is one.
void Database::raise(int rc) const
{
    throw Error(rc & 0xff, m_db ? sqlite3_extended_errcode(m_db) : rc, errorText(m_db, rc),
                m_db ? sqlite3_system_errno(m_db) : 0);
}

void Database::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

void Database::exec(const QString& sql)
{
    char* err = nullptr;
    // Runs each statement in the text in turn and stops at the first failure; statements before it
    // stay done.
    const int rc = sqlite3_exec(m_db, textBytes(sql).constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // SQLite's own message is preferred when given, and it must be released with sqlite3_free.
        const QString msg = err ? QString::fromUtf8(err) : errorText(m_db, rc);
        sqlite3_free(err);
        throw Error(rc & 0xff, sqlite3_extended_errcode(m_db), msg, sqlite3_system_errno(m_db));
    }
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

bool Database::inTransaction() const
{
    // Autocommit is off while a BEGIN, or a SAVEPOINT opened outside one, is active; a closed
    // Database reports false.
    return m_db && !sqlite3_get_autocommit(m_db);
}

namespace {

// Turns a callback's QVariant into the SQL result. A qlonglong is read straight from the variant's
// storage, and other types go by storageOf. Every copy is SQLITE_TRANSIENT, so SQLite keeps its
// own bytes.
void setResult(sqlite3_context* ctx, const QVariant& v)
{
    if (v.typeId() == QMetaType::LongLong && !v.isNull()) {
        sqlite3_result_int64(ctx, *static_cast<const qlonglong*>(v.constData()));
        return;
    }
    switch (storageOf(v)) {
    case Storage::Null:
        sqlite3_result_null(ctx);
        break;
    case Storage::Integer:
        sqlite3_result_int64(ctx, v.toLongLong());
        break;
    case Storage::Real:
        sqlite3_result_double(ctx, v.toDouble());
        break;
    case Storage::Blob: {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob64(ctx, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case Storage::Text: {
        if (v.typeId() == QMetaType::QString) {
            // Short ASCII text, the usual result, narrowed in place: its UTF-8 is its own letters.
            const QString& s = *static_cast<const QString*>(v.constData());
            const qsizetype n = s.size();
            char buffer[256];
            if (n <= qsizetype(sizeof buffer)) {
                const QChar* u = s.constData();
                char16_t high = 0;
                // Each unit is narrowed to its low byte while all units are OR-ed together. A
                // total below 0x80 means every unit was ASCII and the buffer is exact UTF-8;
                // otherwise the buffer is dropped.
                for (qsizetype i = 0; i < n; ++i) {
                    high |= u[i].unicode();
                    buffer[i] = char(u[i].unicode());
                }
                if (high < 0x80) {
                    sqlite3_result_text64(ctx, buffer, static_cast<sqlite3_uint64>(n), SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                }
            }
        }
        // Longer or non-ASCII text, and a non-QString variant through toString(), keeps its lone
        // surrogates via textBytes.
        const QByteArray t = textBytes(v.toString());
        sqlite3_result_text64(ctx, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
        break;
    }
    }
}

void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The user data is the Function allocated by createFunction. A std::exception's what() becomes
    // the call's error, and -1 means the message runs to its NUL.
    auto* f = static_cast<Database::Function*>(sqlite3_user_data(ctx));
    try {
        setResult(ctx, (*f)(FunctionArgs(argc, argv)));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

struct ShortcutFunction {
    Database::Shortcut shortcut;
    Database::Function f;
};

void callShortcutFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* s = static_cast<ShortcutFunction*>(sqlite3_user_data(ctx));
    // True means the shortcut has set the result; false leaves the call to f.
    if (s->shortcut(ctx, argc, argv))
        return;
    try {
        setResult(ctx, s->f(FunctionArgs(argc, argv)));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void destroyShortcutFunction(void* p)
{
    delete static_cast<ShortcutFunction*>(p);
}

struct Aggregate {
    Database::AggregateStep step;
    Database::AggregateFinal final;
};

// The state of one group, made at its first row and ended by the final call.
std::any* aggregateState(sqlite3_context* ctx, bool make)
{
    // The memory is zero-filled and made once per group, so it holds only a pointer, and the
    // std::any is built on the heap while that pointer is still null. With size 0, as in the final
    // call, nothing is allocated and null comes back if no row was stepped.
    auto** slot = static_cast<std::any**>(sqlite3_aggregate_context(ctx, make ? sizeof(std::any*) : 0));
    if (!slot)
        return nullptr;
    if (!*slot && make)
        *slot = new std::any;
    return *slot;
}

void aggregateStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* a = static_cast<Aggregate*>(sqlite3_user_data(ctx));
    std::any* state = aggregateState(ctx, true);
    // A null state here means SQLite could not allocate the slot.
    if (!state) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    try {
        a->step(*state, FunctionArgs(argc, argv));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void aggregateFinal(sqlite3_context* ctx)
{
    auto* a = static_cast<Aggregate*>(sqlite3_user_data(ctx));
    std::any* state = aggregateState(ctx, false);
    std::any none;
    try {
        // With no row stepped there is no slot, so final gets an empty local std::any.
        setResult(ctx, a->final(state ? *state : none));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
    // Freed even if final threw; deleting null, for an empty group, does nothing.
    delete state;
}

void destroyAggregate(void* p)
{
    delete static_cast<Aggregate*>(p);
}

void destroyFunction(void* p)
{
    delete static_cast<Database::Function*>(p);
}

// UTF-8 text as UTF-16: widened into `buffer` when ASCII and short, else decoded into `heap`.
template <std::size_t N>
QStringView widened(const void* p, int n, char16_t (&buffer)[N], QString& heap)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    // The buffer is filled while the bytes are tested, so ASCII text needs no second pass. Other
    // text goes through textOf into heap, and the returned view then points there.
    if (std::size_t(n) <= N) {
        unsigned char high = 0;
        for (int i = 0; i < n; ++i) {
            high |= bytes[i];
            buffer[i] = bytes[i];
        }
        if (high < 0x80)
            return QStringView(buffer, n);
    }
    heap = textOf(reinterpret_cast<const char*>(bytes), n);
    return heap;
}

int callCollation(void* p, int na, const void* a, int nb, const void* b)
{
    auto* c = static_cast<Database::Collation*>(p);
    char16_t bufferA[128], bufferB[128];
    QString heapA, heapB;
    // Both views point into this frame's buffers or strings, so they last for exactly this
    // comparison.
    return (*c)(widened(a, na, bufferA, heapA), widened(b, nb, bufferB, heapB));
}

int callUtf8Collation(void* p, int na, const void* a, int nb, const void* b)
{
    // The function pointer itself is the user data, so nothing is allocated and no destructor is
    // registered.
    auto c = reinterpret_cast<Database::Utf8Collation>(p);
    return c(std::string_view(static_cast<const char*>(a), std::size_t(na)),
             std::string_view(static_cast<const char*>(b), std::size_t(nb)));
}

void destroyCollation(void* p)
{
    delete static_cast<Database::Collation*>(p);
}

} // namespace

void Database::createFunction(const QString& name, int argCount, Function f, bool deterministic)
{
    // Ownership of holder passes to SQLite, which deletes it through destroyFunction when the
    // function is replaced, the connection closes or registration fails. SQLITE_DETERMINISTIC
    // tells SQLite that equal arguments give equal results.
    auto* holder = new Function(std::move(f));
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function_v2(m_db, name.toUtf8().constData(), argCount, flags, holder,
                                              callFunction, nullptr, nullptr, destroyFunction);
    if (rc != SQLITE_OK)
        raise(rc);
}

void Database::createFunction(const QString& name, int argCount, Shortcut shortcut, Function f, bool deterministic)
{
    // Same ownership as above, with the shortcut and f kept together in one ShortcutFunction.
    auto* holder = new ShortcutFunction{shortcut, std::move(f)};
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function_v2(m_db, name.toUtf8().constData(), argCount, flags, holder,
                                              callShortcutFunction, nullptr, nullptr, destroyShortcutFunction);
    if (rc != SQLITE_OK)
        raise(rc);
}

void Database::createAggregate(const QString& name, int argCount, AggregateStep step, AggregateFinal final)
{
    auto* holder = new Aggregate{std::move(step), std::move(final)};
    // Passing a null scalar callback with step and final callbacks makes SQLite treat the name as
    // an aggregate.
    const int rc = sqlite3_create_function_v2(m_db, name.toUtf8().constData(), argCount, SQLITE_UTF8, holder, nullptr,
                                              aggregateStep, aggregateFinal, destroyAggregate);
    if (rc != SQLITE_OK)
        raise(rc);
}

void Database::createCollation(const QString& name, Collation c)
{
    auto* holder = new Collation(std::move(c));
    const int rc = sqlite3_create_collation_v2(m_db, name.toUtf8().constData(), SQLITE_UTF8, holder, callCollation,
                                               destroyCollation);
    if (rc != SQLITE_OK)
        raise(rc);
}

void Database::createCollation(const QString& name, Utf8Collation c)
{
    const int rc = sqlite3_create_collation_v2(m_db, name.toUtf8().constData(), SQLITE_UTF8,
                                               reinterpret_cast<void*>(c), callUtf8Collation, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
}

bool Database::integrityCheck(QString* report)
{
    Statement st(*this, QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    while (st.step())
        lines << st.text(0);
    if (report)
        *report = lines.join(u'\n');
    return lines == QStringList{QStringLiteral("ok")};
}

// ---- Statement --------------------------------------------------------------

Statement::Statement(Database& db, const QString& sql) : m_db(db.handle())
{
    const QByteArray utf8 = textBytes(sql);
    // Only the first statement in sql is compiled; the tail is not asked for, so any text after it
    // is ignored.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        throw Error(rc & 0xff, sqlite3_extended_errcode(m_db),
                    QStringLiteral("%1 [%2]").arg(errorText(m_db, rc), sql), sqlite3_system_errno(m_db));
}

Statement::~Statement()
{
    // Finalising a null handle, as after a move or for a default Statement, does nothing.
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(std::exchange(other.m_db, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw Error(rc & 0xff, sqlite3_extended_errcode(m_db), errorText(m_db, rc), sqlite3_system_errno(m_db));
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement& Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    // A null QString is bound as empty text, never as SQL NULL; bind nullptr for that.
    if (value.isNull())
        return bind(index, QStringLiteral(""));
    const QByteArray t = textBytes(value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes before t goes out of scope.
    check(sqlite3_bind_text64(m_stmt, index, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    check(sqlite3_bind_blob64(m_stmt, index, blob.constData(), static_cast<sqlite3_uint64>(blob.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value)
{
    switch (storageOf(value)) {
    case Storage::Null: return bind(index, nullptr);
    case Storage::Integer: return bind(index, value.toLongLong());
    case Storage::Real: return bind(index, value.toDouble());
    case Storage::Blob: return bind(index, value.toByteArray());
    case Storage::Text: break;
    }
    return bind(index, value.toString());
}

Statement& Statement::bind(const char* name, const QVariant& value)
{
    // The name includes its prefix, as in ":id"; 0 means no such parameter.
    const int index = sqlite3_bind_parameter_index(m_stmt, name);
    if (index == 0)
        throw Error(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no parameter %1").arg(QString::fromUtf8(name)));
    return bind(index, value);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

bool Statement::step()
{
    // Any code other than ROW or DONE is an error. The extended code, errno and message are read
    // before sqlite3_reset, which can set the connection's error again. The reset leaves the
    // statement ready to run anew.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int extended = sqlite3_extended_errcode(m_db);
    const int systemErrno = sqlite3_system_errno(m_db);
    const QString msg = errorText(m_db, rc);
    sqlite3_reset(m_stmt);
    throw Error(rc & 0xff, extended, msg, systemErrno);
}

void Statement::exec()
{
    // Steps past any rows, then resets so the statement can be rebound and run again; a failing
    // step has already reset it.
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString Statement::columnDeclType(int i) const
{
    const char* t = sqlite3_column_decltype(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

bool Statement::isNull(int i) const
{
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

int Statement::columnType(int i) const
{
    return sqlite3_column_type(m_stmt, i);
}

qint64 Statement::int64(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

double Statement::real(int i) const
{
    return sqlite3_column_double(m_stmt, i);
}

QString Statement::text(int i) const
{
    // The text is fetched before its byte count, because the count measures the UTF-8 form that
    // sqlite3_column_text produced. A NULL column gives a null QString.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return t ? textOf(t, sqlite3_column_bytes(m_stmt, i)) : QString();
}

std::string_view Statement::utf8(int i) const
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return t ? std::string_view(t, std::size_t(sqlite3_column_bytes(m_stmt, i))) : std::string_view();
}

QByteArray Statement::blob(int i) const
{
    // A zero-length blob and a NULL both give a null pointer here, so both come back as an empty
    // QByteArray.
    const void* b = sqlite3_column_blob(m_stmt, i);
    return b ? QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(m_stmt, i)) : QByteArray();
}

QVariant Statement::value(int i) const
{
    // INTEGER comes back as a qint64 variant; NULL gives an invalid QVariant.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return QVariant(int64(i));
    case SQLITE_FLOAT: return QVariant(real(i));
    case SQLITE_TEXT: return QVariant(text(i));
    case SQLITE_BLOB: return QVariant(blob(i));
    default: return QVariant();
    }
}

// ---- FunctionArgs -----------------------------------------------------------

bool FunctionArgs::isNull(int i) const
{
    // Each accessor indexes m_argv directly, so i must lie in 0..count() - 1.
    return sqlite3_value_type(m_argv[i]) == SQLITE_NULL;
}

qint64 FunctionArgs::int64(int i) const
{
    return sqlite3_value_int64(m_argv[i]);
}

double FunctionArgs::real(int i) const
{
    return sqlite3_value_double(m_argv[i]);
}

QString FunctionArgs::text(int i) const
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(m_argv[i]));
    // As in Statement::text, the text is fetched before its byte count.
    return t ? textOf(t, sqlite3_value_bytes(m_argv[i])) : QString();
}

int FunctionArgs::type(int i) const
{
    return sqlite3_value_type(m_argv[i]);
}

std::string_view FunctionArgs::utf8(int i) const
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(m_argv[i]));
    return t ? std::string_view(t, std::size_t(sqlite3_value_bytes(m_argv[i]))) : std::string_view();
}

QVariant FunctionArgs::value(int i) const
{
    switch (sqlite3_value_type(m_argv[i])) {
    case SQLITE_INTEGER: return QVariant(int64(i));
    case SQLITE_FLOAT: return QVariant(real(i));
    case SQLITE_TEXT: return QVariant(text(i));
    case SQLITE_BLOB: {
        const void* b = sqlite3_value_blob(m_argv[i]);
        return QVariant(b ? QByteArray(static_cast<const char*>(b), sqlite3_value_bytes(m_argv[i])) : QByteArray());
    }
    default: return QVariant();
    }
}

// ---- Transaction / Savepoint ------------------------------------------------

Transaction::Transaction(Database& db, Kind kind) : m_db(db)
{
    // A failing BEGIN throws before m_open is set.
    switch (kind) {
    case Kind::Deferred: m_db.exec(QStringLiteral("BEGIN DEFERRED")); break;
    case Kind::Immediate: m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); break;
    case Kind::Exclusive: m_db.exec(QStringLiteral("BEGIN EXCLUSIVE")); break;
    }
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            // Errors are swallowed so that the destructor cannot throw, even during unwinding.
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_open)
        return;
    // m_open is cleared only after COMMIT succeeds. If COMMIT throws, say with SQLITE_BUSY, the
    // object stays open for a retry or for the destructor's rollback.
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    // Cleared before ROLLBACK runs, so the destructor does not retry a rollback that failed.
    m_open = false;
    m_db.exec(QStringLiteral("ROLLBACK"));
}

namespace {
QString quoted(const QString& name)
{
    // Quotes any name as an identifier by doubling its inner quotes: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}
} // namespace

Savepoint::Savepoint(Database& db, const QString& name) : m_db(db), m_name(name)
{
    m_db.exec(QStringLiteral("SAVEPOINT ") + quoted(m_name));
    m_open = true;
}

Savepoint::~Savepoint()
{
    if (m_open) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Savepoint::release()
{
    if (!m_open)
        return;
    // RELEASE folds the savepoint's changes into the enclosing transaction, or commits them when
    // it is the outermost savepoint.
    m_db.exec(QStringLiteral("RELEASE ") + quoted(m_name));
    m_open = false;
}

void Savepoint::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; the RELEASE after it
    // removes the savepoint.
    m_db.exec(QStringLiteral("ROLLBACK TO ") + quoted(m_name));
    m_db.exec(QStringLiteral("RELEASE ") + quoted(m_name));
}

} // namespace sqlite
