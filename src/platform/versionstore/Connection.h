#pragma once

// The state behind one open Database: the back end's connection, the logged-in
// user and the current project. Items and versions share it; close() leaves it
// empty so that their later calls fail with err::NotOpen.

#include "platform/versionstore/Backend.h"
#include "platform/versionstore/VersionStore.h"

#include <QDir>

#include <atomic>
#include <memory>
#include <thread>

namespace versionstore {

// One statement with its values; it runs on the first step and lets go of its
// rows on scope exit, so that no read snapshot outlives the call that took it.
class Query {
public:
    Query(Backend& backend, const char* sql) : m_backend(backend), m_sql(sql) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query(Query&&) = default;
    template <class... Args>
    Query& bind(const Args&... args)
    {
        (m_params.push_back(value(args)), ...);
        return *this;
    }
    bool step()
    {
        if (!m_rows)
            m_rows = m_backend.run(m_sql, m_params);
        return m_rows->step();
    }
    void exec() { while (step()) { } }
    Rows* operator->() { return m_rows.get(); }
    Rows& rows() { return *m_rows; }

    // A value as it is bound: a null text is an empty one, numbers are 64 bits.
    template <class T>
    static QVariant value(const T& v) { return QVariant(v); }
    static QVariant value(const QString& v) { return QVariant(v.isNull() ? QStringLiteral("") : v); }
    static QVariant value(int v) { return QVariant(static_cast<qint64>(v)); }
    // An empty QByteArray may carry no data pointer; it is an empty content, not NULL.
    static QVariant value(const QByteArray& v) { return QVariant(v.isNull() ? QByteArray("", 0) : v); }

private:
    Backend& m_backend;
    const char* m_sql;
    std::vector<QVariant> m_params;
    std::unique_ptr<Rows> m_rows;
};

// One set of values for Backend::runMany.
template <class... Args>
std::vector<QVariant> values(const Args&... args)
{
    return {Query::value(args)...};
}

struct ItemRow {
    qint64 id = 0;
    qint64 parent = 0; // 0 for the root
    QString name;
    ItemType type = ItemType::Project;
    qint64 deleted = 0; // 0 live, else the deletion's sequence number
    int latestVersion = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    std::unique_ptr<Backend> backend;
    QString iniPath;
    qint64 userId = 0;
    QString userName;
    bool admin = false;
    qint64 currentProject = 0;

    void ensureOpen() const;
    Query query(const char* sql);

    ItemRow row(qint64 id);
    QString specOf(qint64 id);
    qint64 rootId();
    // The live child of that name and its type; id 0 when there is none.
    std::pair<qint64, ItemType> liveChild(qint64 parent, const QString& name);
    // The item a spec names, with its type.
    std::pair<qint64, ItemType> resolve(const QString& spec, bool deleted);
    // Whether resolve takes one statement for it (two live names, or one deleted).
    static bool resolvesAtOnce(const QString& spec, bool deleted);

    Item makeItem(qint64 id, ItemType type);
    Version makeVersion(Rows& row, qint64 itemId);

    // An item's latest version number and the date for its next record.
    std::pair<int, QString> nextRecord(qint64 item);
    // Appends a record to an item's history and returns its number.
    int addRecord(qint64 item, const QString& action, const QString& comment, qint64 contentId,
                  const QString& label = {}, const QString& labelComment = {});
    // Appends several content-less records to one item's history, numbered in
    // order, as the back end does it best.
    void addRecords(qint64 item, const QStringList& actions);
    qint64 storeContent(const QByteArray& bytes);
    QByteArray content(qint64 contentId);
    qint64 latestContentId(qint64 item);

    // Runs f inside one write transaction; nothing of it stays on a failure.
    template <class F>
    auto write(F&& f) -> decltype(f())
    {
        ensureOpen();
        backend->begin(Backend::Transaction::Write);
        Ender ender{*backend};
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            backend->commit();
        } else {
            auto r = f();
            backend->commit();
            return r;
        }
    }
    // Runs f in one read transaction, so that its several statements see one
    // committed state.
    template <class F>
    auto read(F&& f, Backend::Transaction kind = Backend::Transaction::Read) -> decltype(f())
    {
        ensureOpen();
        if (backend->inTransaction())
            return f();
        backend->begin(kind);
        // A read changes nothing, so ending it by a rollback cannot lose work.
        Ender ender{*backend};
        return f();
    }

    // Runs f, which reads by one statement (any other only words an error).
    template <class F>
    auto readOne(F&& f) -> decltype(f())
    {
        return read(std::forward<F>(f), Backend::Transaction::Single);
    }

private:
    struct Ender {
        Backend& b;
        ~Ender() { b.rollback(); }
    };
};

[[noreturn]] void raise(quint32 number, const QString& description);

// The open connection behind a database, item or version; err::NotOpen once closed.
Connection& connectionOf(const std::shared_ptr<Connection>& c);

// Local files: exact bytes in, exact bytes out.
QByteArray readLocal(const QString& path);
void writeLocal(const QString& path, const QByteArray& bytes, bool readOnly);
// Many new files (name, bytes) into one folder, each as writeLocal writes it:
// writeAhead writes the first ones on a thread of their own as unnamed files
// of the folder (none shows, and none is left when the object goes unnamed),
// so that they are written while the store's transaction runs; name names them
// in order and writes the rest; the first that cannot be written ends it with
// its error. The files are kept by reference.
class NewLocalFiles {
public:
    NewLocalFiles(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files, bool readOnly);
    ~NewLocalFiles();
    NewLocalFiles(const NewLocalFiles&) = delete;
    NewLocalFiles& operator=(const NewLocalFiles&) = delete;
    void writeAhead();
    void name();

private:
    int unnamedFile(const QByteArray& bytes) const; // the open file; -1 none made, -2 not written
    void stopAhead() noexcept;
    bool linkUnnamed(int fd, const QByteArray& target); // false with errno set

    QDir m_dir;
    const std::vector<std::pair<QString, QByteArray>>& m_files;
    const unsigned m_mode;
    const bool m_readOnly;
    int m_dirFd = -1;
    bool m_unnamed = false;
    bool m_linkEmptyPath = true; // until the system refuses it
    std::vector<int> m_ready;     // by position, the unnamed files written ahead
    std::size_t m_readyCount = 0; // read once the thread has ended
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QString dateText(const QDateTime& t);
QDateTime parseDate(const QString& text);

} // namespace versionstore
