/*
 * A minimal database object for the naming tests. It reports the name and owner it was given and a
 * fixed stored-procedure type, and it answers every other query with an empty string, false or
 * null. make wraps construction in a shared pointer and uses dbo as the owner when none is passed.
 */
#pragma once

#include "core/TAVRODBObject.h"

#include <QString>

#include <memory>

// A database object that answers its name and owner and nothing else.
class FakeObject : public TAVRODBObject {
public:
    FakeObject(QString name, QString owner) : m_name(std::move(name)), m_owner(std::move(owner)) {}

    static std::shared_ptr<TAVRODBObject> make(const QString& name, const QString& owner = QStringLiteral("dbo"))
    {
        return std::make_shared<FakeObject>(name, owner);
    }

    bool IsEditable() const override { return true; }
    bool HasPermissions() const override { return false; }
    // The type and its display name are the same for every instance, whatever name it is given.
    QString ObjectType() const override { return QStringLiteral("StoredProcedure"); }
    QString ObjectDisplayName() const override { return QStringLiteral("Stored Procedure"); }
    QString Name() const override { return m_name; }
    QString Owner() const override { return m_owner; }
    QString DBID() const override { return {}; }
    QString IconToUse(bool = false) const override { return {}; }
    // Every object-returning query answers null, so only code that reads the name, owner and type
    // can be tried with this object.
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override { return nullptr; }
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override { return nullptr; }
    std::shared_ptr<TAVROFields> GetFields(bool = true) override { return nullptr; }
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool = false, bool = false, bool = true) override { return nullptr; }
    std::shared_ptr<TAVROContextMenu> GetContextMenu(bool = false) override { return nullptr; }
    std::shared_ptr<TAVRODBTItem> Refresh(bool = false) override { return nullptr; }
    std::shared_ptr<TAVROPermissions> GetPermissions(bool = true, qint32 = 0) override { return nullptr; }

private:
    QString m_name;
    QString m_owner;
};
