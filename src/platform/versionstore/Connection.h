#pragma once

// The state behind one open Database: the SQLite connection, the logged-in user
// and the current project. Items and versions share it; close() leaves it empty
// so that their later calls fail with err::NotOpen.

#include "platform/sqlite/Sqlite.h"
#include "platform/versionstore/VersionStore.h"

#include <map>
#include <memory>

namespace versionstore {

// A cached statement that is reset on scope exit, so that no read snapshot
// outlives the call that took it.
class Query {
public:
    explicit Query(sqlite::Statement& st) : m_st(st) {}
    ~Query()
    {
        m_st.reset();
        m_st.clearBindings();
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    template <class... Args>
    Query& bind(const Args&... args)
    {
        m_st.bindAll(args...);
        return *this;
    }
    bool step() { return m_st.step(); }
    void exec() { while (m_st.step()) { } }
    sqlite::Statement* operator->() { return &m_st; }
    sqlite::Statement& statement() { return m_st; }

private:
    sqlite::Statement& m_st;
};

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
    sqlite::Database db;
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
    // The live child of that name, or 0.
    qint64 liveChild(qint64 parent, const QString& name);
    qint64 resolve(const QString& spec, bool deleted);

    Item makeItem(qint64 id, ItemType type);
    Version makeVersion(sqlite::Statement& st, qint64 itemId);

    // Appends a record to an item's history and returns its number.
    int addRecord(qint64 item, const QString& action, const QString& comment, qint64 contentId,
                  const QString& label = {}, const QString& labelComment = {});
    qint64 storeContent(const QByteArray& bytes);
    QByteArray content(qint64 contentId);
    qint64 latestContentId(qint64 item);

    // Runs f inside one immediate transaction and turns SQLite failures into
    // store errors.
    template <class F>
    auto write(F&& f) -> decltype(f())
    {
        ensureOpen();
        return translate([&] {
            sqlite::Transaction t(db, sqlite::Transaction::Kind::Immediate);
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                t.commit();
            } else {
                auto r = f();
                t.commit();
                return r;
            }
        });
    }
    // Runs f in one read transaction, so that its several statements see one
    // committed state.
    template <class F>
    auto read(F&& f) -> decltype(f())
    {
        ensureOpen();
        return translate([&] {
            if (db.inTransaction())
                return f();
            query("BEGIN DEFERRED").exec();
            struct End {
                Connection& c;
                ~End() { c.endRead(); }
            } end{*this};
            return f();
        });
    }
    void endRead() noexcept;

private:
    template <class F>
    auto translate(F&& f) -> decltype(f())
    {
        try {
            return f();
        } catch (const sqlite::Error& e) {
            raiseFor(e);
        }
    }
    [[noreturn]] void raiseFor(const sqlite::Error& e);

    std::map<const char*, std::unique_ptr<sqlite::Statement>> m_statements;
};

[[noreturn]] void raise(quint32 number, const QString& description);

// The open connection behind a database, item or version; err::NotOpen once closed.
Connection& connectionOf(const std::shared_ptr<Connection>& c);

// Local files: exact bytes in, exact bytes out.
QByteArray readLocal(const QString& path);
void writeLocal(const QString& path, const QByteArray& bytes, bool readOnly);

QString dateText(const QDateTime& t);
QDateTime parseDate(const QString& text);

} // namespace versionstore
