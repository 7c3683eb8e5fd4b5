#pragma once

#include <QString>

#include <memory>

namespace dbclient {
class Recordset;
}

class TAVROContextMenu;
class TAVRODBTItem;
class TAVRODBTItems;
class TAVROFields;
class TAVROIcons;
class TAVROPermissions;
class TAVROSQL;
class TAVROVSS;

// The engine of an object that lives only in SQL Server (a table): a generic
// object configured by a few labels and query fragments. It reads its columns,
// builds the children of its tree node, reads itself again from the catalogue
// and hands out its permissions. Nothing is cached: every member that needs
// the catalogue asks it again.
//
// The query fragments end (or start) with a blank, and the literals that
// sqlFMTOUT appends start with one of their own, so the texts sent read
// "so.id =  42"; the column query takes the bare id and reads "c.id = 42".
//
// No member catches errors: a failing query reaches the caller as the
// connection raises it, and a closed connection (or none) raises
// TAVROError 1000 "Connection is not open" when a member needs rows.
class TAVROObjectNonVSS {
public:
    TAVROObjectNonVSS();
    ~TAVROObjectNonVSS();
    TAVROObjectNonVSS(const TAVROObjectNonVSS&) = delete;
    TAVROObjectNonVSS& operator=(const TAVROObjectNonVSS&) = delete;

    bool IsEditable() const { return false; }
    bool HasPermissions() const { return m_hasPermissions; }
    QString ObjectType() const { return m_objectType; }
    void setObjectType(const QString& v) { m_objectType = v; }
    QString ObjectDisplayName() const { return m_objectDisplayName; }
    void setObjectDisplayName(const QString& v) { m_objectDisplayName = v; }
    // Column query: the part before and after the object id.
    QString ParameterQuery1() const { return m_parameterQuery1; }
    QString ParameterQuery2() const { return m_parameterQuery2; }
    // Look-up by id, up to the id literal.
    QString DBQuery() const { return m_dbQuery; }
    // The name shown for a column row whose name is empty ("": such rows are skipped).
    QString BlankFieldDisplayName() const { return m_blankFieldDisplayName; }
    // Look-up by name, up to the name literal; the owner condition, up to the owner literal.
    QString DBQueryByName() const { return m_dbQueryByName; }
    QString DBQueryByOwner() const { return m_dbQueryByOwner; }
    QString Name() const { return m_name; }
    QString Owner() const { return m_owner; }
    QString DBID() const { return m_dbid; }
    std::shared_ptr<TAVROSQL> ActiveDBConnection() const { return m_sql; }
    // Held and handed out; never used here.
    std::shared_ptr<TAVROVSS> ActiveVSSConnection() const { return m_vss; }
    std::shared_ptr<TAVROIcons> Icons() const { return m_icons; }
    QString IconToUse() const { return m_iconToUse; }
    void setIconToUse(const QString& v) { m_iconToUse = v; }
    bool ObjectPermissionExecuteOnly() const { return m_permissionMode == 1; }
    bool ObjectPermissionExecAndRefOnly() const { return m_permissionMode == 2; }

    // The columns in column order, each with its type line and, unless its
    // name was blank, its nullability line.
    std::shared_ptr<TAVROFields> GetFields();
    // The children of the object's node: the owner (when asked), the columns
    // with their detail lines, and the permissions node.
    std::shared_ptr<TAVRODBTItems> GetItemInfo(bool bDisplayOwner = false);
    // Reads the object again, by id and then by name (and owner), and returns
    // its own node. Found by name under another id: KeyChanged is the old id and
    // DBID the new one. Found neither way: RemoveItem, the fields unchanged.
    std::shared_ptr<TAVRODBTItem> Refresh(bool bShowOwnerInName = false);
    // Only the permissions command applies.
    std::shared_ptr<TAVROContextMenu> GetContextMenu();
    // Read from the server unless the object has no permissions (then empty, unread).
    std::shared_ptr<TAVROPermissions> GetPermissions(bool bOnlyShowSetPermissions = true, qint32 ListFilter = 0);

    // Set only by the model's item and collection classes.
    void setHasPermissions(bool v) { m_hasPermissions = v; }
    void setParameterQuery1(const QString& v) { m_parameterQuery1 = v; }
    void setParameterQuery2(const QString& v) { m_parameterQuery2 = v; }
    void setDBQuery(const QString& v) { m_dbQuery = v; }
    void setBlankFieldDisplayName(const QString& v) { m_blankFieldDisplayName = v; }
    void setDBQueryByName(const QString& v) { m_dbQueryByName = v; }
    void setDBQueryByOwner(const QString& v) { m_dbQueryByOwner = v; }
    void setName(const QString& v) { m_name = v; }
    void setOwner(const QString& v) { m_owner = v; }
    void setDBID(const QString& v) { m_dbid = v; }
    void setActiveDBConnection(std::shared_ptr<TAVROSQL> v) { m_sql = std::move(v); }
    void setActiveVSSConnection(std::shared_ptr<TAVROVSS> v) { m_vss = std::move(v); }
    void setIcons(std::shared_ptr<TAVROIcons> v) { m_icons = std::move(v); }
    // True stores the mode, False stores 0 (all privileges).
    void setObjectPermissionExecuteOnly(bool v) { m_permissionMode = v ? 1 : 0; }
    void setObjectPermissionExecAndRefOnly(bool v) { m_permissionMode = v ? 2 : 0; }

private:
    // The rows of a query; a closed connection (or none) raises.
    dbclient::Recordset query(const QString& sql) const;
    const TAVROIcons& icons() const;

    QString m_name;
    QString m_owner;
    QString m_dbid;
    std::shared_ptr<TAVROSQL> m_sql;
    std::shared_ptr<TAVROVSS> m_vss;
    std::shared_ptr<TAVROIcons> m_icons;
    QString m_objectType;
    QString m_objectDisplayName;
    QString m_iconToUse;
    QString m_blankFieldDisplayName;
    QString m_parameterQuery1;
    QString m_parameterQuery2;
    QString m_dbQuery;
    QString m_dbQueryByName;
    QString m_dbQueryByOwner;
    qint16 m_permissionMode = 0;
    bool m_hasPermissions = true;
};
