#pragma once

#include <QString>

#include <memory>

class TAVROSQL;
class TAVROVSS;

// One project: its name, its place in the recent-project order, whether start-up
// opens it, its two connections, and its synchronisation log "SyncHistory" in
// the version store (newest line first).
class TAVROProject {
public:
    TAVROProject();
    ~TAVROProject();
    TAVROProject(const TAVROProject&) = delete;
    TAVROProject& operator=(const TAVROProject&) = delete;

    const QString& Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    // 1 is the project opened last; -1 while not stored.
    qint32 Sequence() const { return m_sequence; }
    void setSequence(qint32 v) { m_sequence = v; }
    bool Default() const { return m_default; }
    void setDefault(bool v) { m_default = v; }

    // True unless the store is open and "SyncHistory" holds some text.
    bool IsFirstUserToConnect();
    // Puts "<strComment>: dd.mm.yyyy hh:nn:ss - <user>" CR LF on top of the log.
    // When the line cannot be stored (the log is checked out by another user,
    // the store refuses) a warning says so.
    void ProjectWasSyncronized(const QString& strComment = QStringLiteral("Synchronization"));

    const std::shared_ptr<TAVROVSS>& VSS() const { return m_vss; }
    void setVSS(std::shared_ptr<TAVROVSS> v) { m_vss = std::move(v); }
    const std::shared_ptr<TAVROSQL>& SQL() const { return m_sql; }
    void setSQL(std::shared_ptr<TAVROSQL> v) { m_sql = std::move(v); }

    static QString SyncHistoryFile() { return QStringLiteral("SyncHistory"); }

private:
    QString m_name;
    qint32 m_sequence = 0;
    bool m_default = false;
    std::shared_ptr<TAVROVSS> m_vss;
    std::shared_ptr<TAVROSQL> m_sql;
};
