#pragma once

#include <QString>

#include <memory>

class TAVROContextMenu;
class TAVRODBTItem;
class TAVRODBTItems;
class TAVROFields;
class TAVROPermissions;
class TAVROSQL;
class TAVROVSS;

// What every database object answers, tables included. The database object and
// the windows hold objects only through this interface (and, for the versioned
// types, TAVROVersionedObject) and tell a table apart by IsEditable.
//
// A table takes fewer arguments than the versioned types: it ignores the
// bGetDefaultIcon of IconToUse, the bIncludeNullable of GetFields, the
// bOnlyFields and bIncludeNullable of GetItemInfo and the bShowOwnerInName of
// GetContextMenu. Overrides repeat the defaults below: a default argument is
// taken from the static type of the call.
class TAVRODBObject {
public:
    virtual ~TAVRODBObject() = default;

    // True only for the four versioned types.
    virtual bool IsEditable() const = 0;
    virtual bool HasPermissions() const = 0;
    // Item type code: "StoredProcedure", "Trigger", "UserDefinedFunction", "View", "Table".
    virtual QString ObjectType() const = 0;
    virtual QString ObjectDisplayName() const = 0;
    // Without owner.
    virtual QString Name() const = 0;
    virtual QString Owner() const = 0;
    // The object id in decimal digits; "" for an object never stored.
    virtual QString DBID() const = 0;
    // The icon key of the object's state; with bGetDefaultIcon the bare type word.
    virtual QString IconToUse(bool bGetDefaultIcon = false) const = 0;
    virtual std::shared_ptr<TAVROSQL> ActiveDBConnection() const = 0;
    virtual std::shared_ptr<TAVROVSS> ActiveVSSConnection() const = 0;

    virtual std::shared_ptr<TAVROFields> GetFields(bool bIncludeNullable = true) = 0;
    // The children of the object's tree node; with bOnlyFields only its fields.
    virtual std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false, bool bOnlyFields = false,
                                                       bool bIncludeNullable = true) = 0;
    virtual std::shared_ptr<TAVROContextMenu> GetContextMenu(bool bShowOwnerInName = false) = 0;
    // Reloads the state and returns the object's own node. RemoveItem asks the
    // caller to drop the object from its collection; a non-empty KeyChanged is
    // the id under which the collection still holds it (the node's Key carries
    // the new one).
    virtual std::shared_ptr<TAVRODBTItem> Refresh(bool bShowOwnerInName = false) = 0;
    // ListFilter: 0 roles and users, 1 roles only, 2 users only. A type without
    // permissions gives an empty, unread list.
    virtual std::shared_ptr<TAVROPermissions> GetPermissions(bool bOnlyShowSetPermissions = true,
                                                             qint32 ListFilter = 0) = 0;

protected:
    TAVRODBObject() = default;
    TAVRODBObject(const TAVRODBObject&) = default;
    TAVRODBObject& operator=(const TAVRODBObject&) = default;
};
