#pragma once

// Which databases of a server folder are in use, across sessions and processes.
//
// A session marks every database it has attached with a shared lock on one byte
// (the database id) of a file of its own, `inuse.lock`; DROP DATABASE asks for an
// exclusive lock on that byte and is refused while anyone holds it. The locks are
// open-file-description locks, so two sessions of one process see each other.
// The database files themselves are never opened here: closing any descriptor of
// a file drops every POSIX lock the process holds on it, SQLite's included.

#include <QString>

#include <set>

namespace dbserver {

class UseMarks {
public:
    explicit UseMarks(QString folder) : m_folder(std::move(folder)) {}
    ~UseMarks() { releaseAll(); }
    UseMarks(const UseMarks&) = delete;
    UseMarks& operator=(const UseMarks&) = delete;

    // Marks the database as used by this session; false while it is being dropped.
    bool hold(int dbid);
    void release(int dbid);
    void releaseAll();

    // Held while a database is dropped: nobody else can mark it meanwhile.
    class Exclusive {
    public:
        Exclusive(const QString& folder, int dbid);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        // False when another session, of any process, uses the database.
        bool held() const { return m_held; }

    private:
        int m_fd = -1;
        bool m_held = false;
    };

    static QString path(const QString& folder);

private:
    QString m_folder;
    int m_fd = -1;
    std::set<int> m_held;
};

} // namespace dbserver
