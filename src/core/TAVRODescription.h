#pragma once

#include <QString>

#include <memory>

class TAVROVSS;

// An object's description: the version-store file named after the object's file
// with ".desc" appended. An empty description is stored as " "; a text of only
// spaces reads back as "".
class TAVRODescription {
public:
    void setVSSItemName(const QString& v) { m_vssItemName = v; }
    const std::shared_ptr<TAVROVSS>& ActiveVSSConnection() const { return m_connection; }
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS> v) { m_connection = std::move(v); }

    // "" without a name, without a live description file, or when it cannot be read. Shows nothing.
    QString Description() const;
    // True when the text is stored (or there is nothing to store). False when the
    // description file is checked out by another user or the store refused; a
    // check-out the user already holds is checked in with the new text.
    bool setDescription(const QString& v);

    // Renames the description file with its object; false when there is none
    // or it is checked out, and VSSItemName stays.
    bool Rename(const QString& NewItemName);

    // A stored description text as shown: "" when it holds only spaces.
    static QString Shown(const QString& stored);

private:
    QString descName() const { return m_vssItemName + QStringLiteral(".desc"); }

    std::shared_ptr<TAVROVSS> m_connection;
    QString m_vssItemName;
};
