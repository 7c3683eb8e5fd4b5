#pragma once

// A small RAII wrapper of the SQLite C API shared by the embedded stores.
// Errors are thrown as sqlite::Error; every handle closes itself.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace sqlite {

// Text as it is stored: UTF-8 in which a leading U+FEFF is a character like any other and a surrogate
// without its partner keeps its own three bytes, so that every UTF-16 text comes back as it was written.
QByteArray textBytes(QStringView text);
QString textOf(const char* bytes, qsizetype size);
inline QString textOf(std::string_view bytes)
{
    return textOf(bytes.data(), qsizetype(bytes.size()));
}

class Error : public std::runtime_error {
public:
    Error(int code, int extendedCode, const QString& message, int systemErrno = 0);
    int code() const { return m_code; }
    int extendedCode() const { return m_extended; }
    // The errno of the system call that failed under an I/O error (ENOSPC), or 0.
    int systemErrno() const { return m_errno; }
    QString message() const { return QString::fromUtf8(what()); }
    bool isBusy() const; // SQLITE_BUSY or SQLITE_LOCKED
    bool isConstraint() const;

private:
    int m_code;
    int m_extended;
    int m_errno;
};

class Database;

// A prepared statement. Bind indexes count from 1, column indexes from 0.
class Statement {
public:
    Statement() = default;
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    Statement& bind(int index, const QByteArray& blob);
    Statement& bind(int index, const QVariant& value);
    Statement& bind(const char* name, const QVariant& value);
    int parameterCount() const;

    // Binds all values in order, from index 1.
    template <class... Args>
    Statement& bindAll(const Args&... args)
    {
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    // True while a row is available.
    bool step();
    // Runs to the end; for statements without rows.
    void exec();
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int i) const;
    // The declared type of a result column ("" for expressions).
    QString columnDeclType(int i) const;
    bool isNull(int i) const;
    int columnType(int i) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    qint64 int64(int i) const;
    int int32(int i) const { return static_cast<int>(int64(i)); }
    double real(int i) const;
    QString text(int i) const;
    // The column's text as SQLite holds it (UTF-8), not copied: valid until the
    // statement steps or resets, or the column is read as another type.
    std::string_view utf8(int i) const;
    QByteArray blob(int i) const;
    QVariant value(int i) const; // null QVariant for NULL

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    void check(int rc) const;
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
};

// The value handed to custom functions.
class FunctionArgs {
public:
    FunctionArgs(int argc, sqlite3_value** argv) : m_argc(argc), m_argv(argv) {}
    int count() const { return m_argc; }
    bool isNull(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QVariant value(int i) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(int i) const;
    // The argument's text as SQLite holds it (UTF-8), not copied: valid while the call lasts.
    std::string_view utf8(int i) const;

private:
    int m_argc;
    sqlite3_value** m_argv;
};

class Database {
public:
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };

    Database() = default;
    explicit Database(const QString& path, Mode mode = Mode::ReadWriteCreate);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // vfs: a registered SQLite VFS by name, nullptr for the default one.
    void open(const QString& path, Mode mode = Mode::ReadWriteCreate, const char* vfs = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    void setBusyTimeout(int milliseconds);
    // Runs one or more statements without results.
    void exec(const QString& sql);
    Statement prepare(const QString& sql) { return Statement(*this, sql); }

    // Runs a statement with values bound in order and returns the first column
    // of its first row, or a null QVariant when there is no row. The statement
    // stays prepared for the next call with the same text.
    template <class... Args>
    QVariant scalar(const QString& sql, const Args&... args)
    {
        Borrowed st(*this, sql);
        st.statement.bindAll(args...);
        return st.statement.step() ? st.statement.value(0) : QVariant();
    }

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // A scalar function; a thrown std::exception becomes the SQL error of the call.
    using Function = std::function<QVariant(const FunctionArgs&)>;
    void createFunction(const QString& name, int argCount, Function f, bool deterministic = true);
    // The same with a shortcut tried first: it sets the call's result itself and returns true, or
    // returns false without touching the result, and `f` answers the call.
    using Shortcut = bool (*)(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    void createFunction(const QString& name, int argCount, Shortcut shortcut, Function f, bool deterministic = true);
    // An aggregate: `step` takes each row's arguments into the state (empty at the first row),
    // `final` gives the result from it (still empty when there was no row).
    using AggregateStep = std::function<void(std::any& state, const FunctionArgs&)>;
    using AggregateFinal = std::function<QVariant(std::any& state)>;
    void createAggregate(const QString& name, int argCount, AggregateStep step, AggregateFinal final);
    // A collation: negative, zero or positive as a orders before, with or after b.
    // It is handed the texts as SQLite keeps them (UTF-8) and widens them itself,
    // without a heap copy when they are short and ASCII.
    using Collation = std::function<int(QStringView a, QStringView b)>;
    void createCollation(const QString& name, Collation c);
    // The same over the UTF-8 bytes themselves.
    using Utf8Collation = int (*)(std::string_view a, std::string_view b);
    void createCollation(const QString& name, Utf8Collation c);

    bool integrityCheck(QString* report = nullptr);

    sqlite3* handle() const { return m_db; }
    [[noreturn]] void raise(int rc) const;

private:
    // A statement's text with its hash, worked out once per call.
    struct CacheKey {
        QString sql;
        size_t hash;
        friend bool operator==(const CacheKey& x, const CacheKey& y) { return x.hash == y.hash && x.sql == y.sql; }
    };
    struct KeyHash {
        size_t operator()(const CacheKey& k) const noexcept { return k.hash; }
    };
    using Cache = std::unordered_map<CacheKey, Statement, KeyHash>;
    // A statement taken out of the cache (or newly prepared) for one call; it goes
    // back reset, so a call nested inside another (a custom function running a
    // scalar) never shares a statement that is still stepping.
    struct Borrowed {
        Borrowed(Database& db, const QString& sql);
        ~Borrowed();
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        Database& db;
        Cache::node_type node; // the cache's entry while borrowed, put back as it is
        size_t hash;
        QString sql; // the text of a statement not yet cached
        Statement statement;
    };

    sqlite3* m_db = nullptr;
    QString m_path;
    Cache m_cache;
};

// BEGIN IMMEDIATE (or DEFERRED) on construction; rolls back unless committed.
class Transaction {
public:
    enum class Kind { Deferred, Immediate, Exclusive };
    explicit Transaction(Database& db, Kind kind = Kind::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Database& m_db;
    bool m_open = false;
};

// A nestable savepoint: released on commit, rolled back otherwise.
class Savepoint {
public:
    Savepoint(Database& db, const QString& name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release();
    void rollback();

private:
    Database& m_db;
    QString m_name;
    bool m_open = false;
};

} // namespace sqlite
