/*
 * A do-nothing implementation of TAVROObjectTypeCollection for test stubs. Every member answers
 * with a constant: null pointers, empty strings, zero or false, except that IsRootNode and
 * IsEditable return true and ObjectType returns "StoredProcedures". Setters and the event and
 * refresh members ignore their input. A stub derives from it and overrides only the members whose
 * calls it records.
 */
#pragma once

// A collection that does nothing: test stubs derive from it and override only
// what they record.

#include "core/TAVROObjectTypeCollection.h"

#include <QList>
#include <QString>

#include <memory>

// Because every pure member is overridden here, a derived stub can be instantiated after
// overriding only what it needs.
class NullCollection : public TAVROObjectTypeCollection {
public:
    bool IsRootNode() const override { return true; }
    bool CheckSQLOnly() const override { return false; }
    void setCheckSQLOnly(bool) override {}
    QString ObjectType() const override { return "StoredProcedures"; }
    QString ObjectDisplayName() const override { return {}; }
    bool IsEditable() const override { return true; }
    QString SubObjectType() const override { return {}; }
    QString SubObjectDisplayName() const override { return {}; }
    // These defaults apply only when a call's static type is NullCollection or a class derived
    // from it. Calls through the interface use the interface's own defaults.
    std::shared_ptr<TAVRODBObject> Item(const QString&, bool = false, bool = false) override { return nullptr; }
    qint32 Count(bool = false) const override { return 0; }
    QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override { return {}; }
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const override { return nullptr; }
    void setActiveDBConnection(std::shared_ptr<TAVROSQL>) override {}
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const override { return nullptr; }
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS>) override {}
    TAVRODatabase* Database() const override { return nullptr; }
    void setDatabase(TAVRODatabase*) override {}
    void setIcons(std::shared_ptr<TAVROIcons>) override {}
    void setStatusChangeEvents(StatusChangeEvents*) override {}
    QString IconToUse() const override { return {}; }
    // The cancel flag is left as the caller set it.
    void RefreshList(bool&) override {}
    void RemoveItem(const QString&, bool = false) override {}
    void ChangeKey(const QString&, qint32 = 0) override {}
    // No key is ever recognised as belonging to this collection.
    bool ObjectIsOfThisType(const QString&) override { return false; }
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool = false, const std::shared_ptr<TAVRODBObject>& = {}) override
    {
        return nullptr;
    }
    std::shared_ptr<TAVROContextMenu> GetContextMenu() override { return nullptr; }
    std::shared_ptr<TAVROVersionedObject> newItem() override { return nullptr; }
    void ItemAdded_Event(TAVROVersionedObject&) override {}
    void LoadIcons() override {}
    bool RenameItem(const QString&, const QString&) override { return false; }
    bool DeleteItem(const QString&) override { return false; }
    std::shared_ptr<TAVRODBTItems> GetDeletedItems(bool = false) override { return nullptr; }
    bool UnDeleteObject(const QString&) override { return false; }
};
