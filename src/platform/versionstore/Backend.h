#pragma once

// The SQL engine under the store's object model: SQLite in a file beside the
// ini (one machine), or a PostgreSQL server (a team on several machines).
//
// Statements are written once for both: parameters as "?" or "?N", the column
// "user" in double quotes, new ids through INSERT ... RETURNING. Values are
// always bound, never put into the text. Every failure is thrown as
// versionstore::Error.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace versionstore {

// The rows of one statement; column indexes count from 0.
class Rows {
public:
    virtual ~Rows() = default;
    virtual bool step() = 0;
    virtual qint64 int64(int i) const = 0;
    int int32(int i) const { return static_cast<int>(int64(i)); }
    virtual QString text(int i) const = 0;
    virtual QByteArray blob(int i) const = 0; // an empty value is empty, never null
};

class Backend {
public:
    // Single: a read by one statement, which sees one committed state by itself;
    // a server runs it without a transaction of its own, in one exchange.
    enum class Transaction { Read, Write, Single };

    virtual ~Backend() = default;
    virtual bool isOpen() const = 0;
    virtual void close() noexcept = 0;

    virtual std::unique_ptr<Rows> run(const char* sql, const std::vector<QVariant>& params) = 0;
    // Runs one statement once per set of values, in order, handing each one's
    // rows to each (or stepping through them); a server takes many at once
    // instead of one per round trip.
    virtual void runMany(const char* sql, const std::vector<std::vector<QVariant>>& sets,
                         const std::function<void(Rows&)>& each = {})
    {
        for (const auto& params : sets) {
            const auto rows = run(sql, params);
            if (each)
                each(*rows);
            else
                while (rows->step()) { }
        }
    }

    // A read sees one committed state; writes are taken one at a time, so a
    // write sees every change committed before it started.
    virtual void begin(Transaction kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    virtual bool inTransaction() const = 0;

    // Outside a transaction: holds or lets go the copying of the log into the
    // data file (Database::holdCheckpoints); a server has nothing to hold.
    virtual void holdCheckpoints(bool) {}

    // Inside a write transaction: makes the tables of a new store. On a server
    // an existing store is refused (err::StoreExists) unless replace is set.
    virtual void createSchema(bool replace) = 0;
    // The engine's own checks for the integrity check, inside a read.
    virtual void checkIntegrity(QStringList& problems) = 0;

    // Inside a write: appends content-less records (actions) to an item's
    // history, numbered from after + 1, and makes the last the item's latest.
    virtual void appendRecords(qint64 item, int after, qint64 user, const QString& date, const QStringList& actions) = 0;

    // Inside a write, the names checked: adds files (name, bytes) to a project,
    // each an item with its first version "Created", and returns their ids in
    // order. By default each statement runs once per file, through runMany.
    using NewFile = std::pair<QString, QByteArray>;
    virtual std::vector<qint64> addFiles(qint64 project, const std::vector<NewFile>& files, qint64 user,
                                         const QString& date, const QString& comment);
};

// The data file; create makes a new one (in WAL mode).
std::unique_ptr<Backend> openFileBackend(const QString& dataPath, const QString& iniPath, bool create);

// A libpq connection string; the log-in comes from libpq's own places.
std::unique_ptr<Backend> openServerBackend(const QString& connInfo, const QString& iniPath);
// Removes the store a server database holds, with all its data.
void dropServerStore(const QString& connInfo, const QString& iniPath);
// How long a server store may leave an exchange unanswered before the operation
// fails as a lost connection (20 s, past its 15 s lock wait); 0 restores that.
void setServerAnswerTime(std::chrono::milliseconds wait);
// Refuses a connection string that holds a password (err::CannotOpen).
void checkServerConnInfo(const QString& connInfo);

// The ini's "Data" value naming a server store.
inline const QString kServerPrefix = QStringLiteral("postgresql:");

} // namespace versionstore
