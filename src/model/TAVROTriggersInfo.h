#pragma once

#include <QString>

class TAVROObjectTypeCollection;

// How every table of a collection shows the node of its triggers: the trigger
// collection's type code (the node's tag), display name and icon. One object
// is shared by all tables of a table collection.
class TAVROTriggersInfo {
public:
    QString ObjectType() const { return m_objectType; }
    QString ObjectDisplayName() const { return m_objectDisplayName; }
    // Used as the node's image name as it is, not looked up in the icon registry.
    QString Icon() const { return m_icon; }

    // Set by the database object.
    void setObjectType(const QString& v) { m_objectType = v; }
    void setObjectDisplayName(const QString& v) { m_objectDisplayName = v; }
    void setIcon(const QString& v) { m_icon = v; }
    // Takes the three texts from the trigger collection.
    void Fill(const TAVROObjectTypeCollection& triggers);

private:
    QString m_objectType;
    QString m_objectDisplayName;
    QString m_icon;
};
