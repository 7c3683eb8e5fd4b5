#pragma once

#include <QString>

#include <memory>

class TAVROVSS;

// One file of a version-store listing: its name and who has it checked out.
class TAVROVSSItem {
public:
    TAVROVSSItem() = default;
    TAVROVSSItem(QString name, QString checkedOutBy, std::shared_ptr<TAVROVSS> connection)
        : m_name(std::move(name)), m_checkedOutBy(std::move(checkedOutBy)), m_connection(std::move(connection))
    {
    }

    const QString& Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    // User name(s) holding the check-out, "" when nobody does.
    const QString& CheckedOutBy() const { return m_checkedOutBy; }
    void setCheckedOutBy(const QString& v) { m_checkedOutBy = v; }
    bool IsCheckedOut() const { return !m_checkedOutBy.isEmpty(); }
    const std::shared_ptr<TAVROVSS>& ActiveVSSConnection() const { return m_connection; }

private:
    QString m_name;
    QString m_checkedOutBy;
    std::shared_ptr<TAVROVSS> m_connection;
};
