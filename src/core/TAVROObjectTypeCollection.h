#pragma once

#include <QList>
#include <QString>

#include <memory>

class StatusChangeEvents;
class TAVROContextMenu;
class TAVRODBObject;
class TAVRODBTItems;
class TAVRODatabase;
class TAVROIcons;
class TAVROSQL;
class TAVROVSS;
class TAVROVersionedObject;

// What the five object-type collections answer; the database object keeps them
// in one list by type code and calls them only through this interface.
//
// Keys: an object id, or a tree key ("I", "T", "P" and the id). A lookup tries
// the key as given and then without its first character.
//
// The table collection answers the reading part: it ignores bDeleted and
// lOldIndex, takes no ParentTable, and is never asked (IsEditable False) for
// newItem, ItemAdded_Event, RenameItem, DeleteItem, GetDeletedItems or
// UnDeleteObject, which it answers by raising. Besides these members each class
// has its own type test (IsStoredProcedure, IsTrigger, IsUserDefinedFunction,
// IsView, IsTable), the same as ObjectIsOfThisType.
class TAVROObjectTypeCollection {
public:
    virtual ~TAVROObjectTypeCollection() = default;

    // The type's node is a root node of the database tree.
    virtual bool IsRootNode() const = 0;
    // Reads SQL Server alone (a collection bound to a second database).
    virtual bool CheckSQLOnly() const = 0;
    virtual void setCheckSQLOnly(bool Value) = 0;
    // Collection type code ("StoredProcedures", "Tables", ...).
    virtual QString ObjectType() const = 0;
    virtual QString ObjectDisplayName() const = 0;
    // Objects of the type are edited as text (the versioned types).
    virtual bool IsEditable() const = 0;
    // Item type code and display name of the type's objects.
    virtual QString SubObjectType() const = 0;
    virtual QString SubObjectDisplayName() const = 0;

    // The object under ObjectID in the live list, or in the deleted list with
    // bDeleted. Not found: nullptr with bHideError, else the list's TAVROError.
    virtual std::shared_ptr<TAVRODBObject> Item(const QString& ObjectID, bool bDeleted = false,
                                                bool bHideError = false) = 0;
    virtual qint32 Count(bool bDeleted = false) const = 0;
    // The live list in list order, as it stands; nothing is refreshed.
    virtual QList<std::shared_ptr<TAVRODBObject>> NewEnum() const = 0;

    virtual std::shared_ptr<TAVROSQL> ActiveDBConnection() const = 0;
    virtual void setActiveDBConnection(std::shared_ptr<TAVROSQL> value) = 0;
    virtual std::shared_ptr<TAVROVSS> ActiveVSSConnection() const = 0;
    virtual void setActiveVSSConnection(std::shared_ptr<TAVROVSS> value) = 0;
    // The owning database object; not owned.
    virtual TAVRODatabase* Database() const = 0;
    virtual void setDatabase(TAVRODatabase* value) = 0;
    virtual void setIcons(std::shared_ptr<TAVROIcons> value) = 0;
    // The listener of the progress events (the database object); not owned.
    virtual void setStatusChangeEvents(StatusChangeEvents* listener) = 0;
    // Icon key of the type's tree node.
    virtual QString IconToUse() const = 0;

    // Brings the live list into line with SQL Server and the version store.
    // bCancel is True on return when a listener cancelled.
    virtual void RefreshList(bool& bCancel) = 0;
    // Removes the entry (a tree key loses its prefix; a key of digits never
    // does). An absent key raises.
    virtual void RemoveItem(const QString& ObjectID, bool bDeleted = false) = 0;
    // Re-files the item held under OldObjectID under the DBID it has now, before
    // position lOldIndex (from 1) when that lies in the list, else at the end.
    virtual void ChangeKey(const QString& OldObjectID, qint32 lOldIndex = 0) = 0;
    // Never raises.
    virtual bool ObjectIsOfThisType(const QString& ObjectID) = 0;
    // The type node's children; ParentTable (a table) limits triggers to that
    // table's. Cancelled: an empty list.
    virtual std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bShowOwnerInName = false,
                                                       const std::shared_ptr<TAVRODBObject>& ParentTable = {}) = 0;
    // The type node's menu: every command off.
    virtual std::shared_ptr<TAVROContextMenu> GetContextMenu() = 0;
    // A new, unsaved object; it joins the live list at its first check-in.
    virtual std::shared_ptr<TAVROVersionedObject> newItem() = 0;
    // Called by a pending object after its first check-in; others are ignored.
    virtual void ItemAdded_Event(TAVROVersionedObject& objAdded) = 0;
    // Registers the type's icon keys in the icon registry.
    virtual void LoadIcons() = 0;
    virtual bool RenameItem(const QString& ObjectID, const QString& NewName) = 0;
    virtual bool DeleteItem(const QString& ObjectID) = 0;
    // The objects deleted in the version store; nullptr when cancelled.
    virtual std::shared_ptr<TAVRODBTItems> GetDeletedItems(bool bShowOwnerInName = false) = 0;
    // The entry leaves the deleted list whatever the outcome.
    virtual bool UnDeleteObject(const QString& ObjectID) = 0;

protected:
    TAVROObjectTypeCollection() = default;
    TAVROObjectTypeCollection(const TAVROObjectTypeCollection&) = default;
    TAVROObjectTypeCollection& operator=(const TAVROObjectTypeCollection&) = default;
};
