#pragma once

#include "core/TAVROKeyedList.h"
#include "model/TAVROPermission.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

class TAVROSQL;

namespace dbclient {
class Recordset;
}

// The permissions of one database object: one entry per database user or role,
// read from the server, changed by the caller, then scripted or saved as
// GRANT, DENY and REVOKE statements.
//
// Calling order: set ActiveDBConnection, DatabaseID, the mode flags, QuickList
// and Show, then GetItemPermissions. DatabaseID may be changed after reading:
// CreateScript (without names) and Save then name that object, which is how
// permissions are carried over to an object created anew.
//
// Errors of the server (and a closed connection) reach the caller as TAVROError,
// except those of the permission procedure, which read as "no permissions".
class TAVROPermissions {
public:
    using Items = TAVROKeyedList<TAVROPermission>::Items;

    TAVROPermissions();

    std::shared_ptr<TAVROSQL> ActiveDBConnection() const { return m_connection; }
    void setActiveDBConnection(std::shared_ptr<TAVROSQL> v) { m_connection = std::move(v); }

    // Raises the keyed list's error for a name that is not listed.
    std::shared_ptr<TAVROPermission> Item(const QString& Name) const { return m_list.item(Name); }

    // Stored procedures: EXECUTE is the only privilege.
    bool HasExecuteOnly() const { return m_hasExecuteOnly; }
    void setHasExecuteOnly(bool v) { m_hasExecuteOnly = v; }
    // User-defined functions: EXECUTE and REFERENCES are the only privileges.
    bool HasExecAndRefOnly() const { return m_hasExecAndRefOnly; }
    void setHasExecAndRefOnly(bool v) { m_hasExecAndRefOnly = v; }
    // The privileges that apply, in statement order: after reading, those the
    // server takes for the object's kind; before, those of the mode flags.
    QList<Privilege> Privileges() const;
    // 0 roles and users, 1 roles only, 2 users only.
    qint32 Show() const { return m_show; }
    void setShow(qint32 v) { m_show = v; }
    QString DatabaseID() const { return m_databaseId; }
    void setDatabaseID(const QString& v) { m_databaseId = v; }
    // True: only the principals that hold a permission on the object.
    bool QuickList() const { return m_quickList; }
    void setQuickList(bool v) { m_quickList = v; }

    qint32 Count() const { return m_list.count(); }
    // The entries in list order.
    const Items& NewEnum() const { return m_list.items(); }
    Items::const_iterator begin() const { return m_list.items().cbegin(); }
    Items::const_iterator end() const { return m_list.items().cend(); }

    void GetItemPermissions();
    // GetItemPermissions of many objects, the full list of roles and users
    // (QuickList off, Show 0), each as that call would read it: the roles,
    // users and permission rows read once for all of them. By object id; an
    // id of no object has an empty list.
    static QHash<QString, std::shared_ptr<TAVROPermissions>> ReadMany(const std::shared_ptr<TAVROSQL>& connection,
                                                                      const QStringList& ids, bool executeOnly,
                                                                      bool execAndRefOnly);
    // The objects of one ReadMany call.
    struct ManyRequest {
        QStringList ids;
        bool executeOnly;
        bool execAndRefOnly;
    };
    // ReadMany of several lists on one connection, the names, roles, users
    // and permission rows read once for all of them; one result per request.
    static QList<QHash<QString, std::shared_ptr<TAVROPermissions>>>
    ReadMany(const std::shared_ptr<TAVROSQL>& connection, const QList<ManyRequest>& requests);

    // The objects of one ScriptMany call and the names their statements give
    // them, as CreateScript(names[i], owners[i]) takes them for objects.ids[i].
    struct ScriptRequest {
        ManyRequest objects;
        QStringList names;
        QStringList owners;
    };
    // For each object of each request, what CreateScript(name, owner) gives on
    // the list ReadMany reads for it, written straight from the rows read once
    // for all of them. One list per request, in the order of its ids.
    static QList<QStringList> ScriptMany(const std::shared_ptr<TAVROSQL>& connection,
                                         const QList<ScriptRequest>& requests);

    // One row of sp_helprotect, as the entries take it.
    struct ProtectRow {
        QString type;   // ProtectType, trimmed, in capitals
        QString action; // Action, trimmed, in capitals
        bool objectWide = true;
    };
    // The statements, each followed by CR LF; "" when there is none or the object
    // is gone. With both names given the database is not touched.
    QString CreateScript(const QString& strObjectName = {}, const QString& strOwnerName = {});
    // Executes the statements one by one; False (nothing run) when the object is
    // gone. The first statement the server refuses is raised; those before it stay.
    bool Save();

private:
    struct ObjectNames {
        QString owner;
        QString twoPartName; // [owner].[name], brackets escaped
        QString kind;        // the catalogue type, e.g. "FN", "IF", "TF"
    };

    TAVROSQL& connection() const;
    dbclient::Recordset query(const QString& sql) const;
    std::optional<dbclient::Recordset> queryIgnoringErrors(const QString& sql) const;
    std::optional<ObjectNames> readObjectNames() const;
    struct Principal {
        QString name;
        bool isRole = false;
    };
    static ProtectRow protectRowOf(const dbclient::Recordset& rs);
    // The privileges of the object's kind.
    void takeKind(const ObjectNames& names);
    // Roles (true) and users (false) as Show asks for them, in that order.
    QList<bool> principalKinds() const;
    // The roles (sp_helprole, without the fixed ones) or the users (sp_helpuser).
    QList<Principal> readPrincipals(bool roles) const;
    // One entry per principal, with the rows rowsOf gives for it.
    void fillFullList(const ObjectNames& names, const QList<Principal>& principals,
                      const std::function<QList<ProtectRow>(const QString&)>& rowsOf);
    std::shared_ptr<TAVROPermission> newEntry(const QString& name, bool isRole, const QString& owner) const;
    void initEntry(TAVROPermission& entry, const QString& name, bool isRole, const QString& owner) const;
    // What ReadMany reads once for all its objects.
    struct Bulk {
        QHash<QString, ObjectNames> names;            // by object id
        QList<Principal> principals;                  // roles, then users
        QHash<QString, QHash<QString, QList<ProtectRow>>> rows; // by [owner].[name], then grantee
    };
    static Bulk readBulk(const std::shared_ptr<TAVROSQL>& connection, const QList<ManyRequest>& requests);
    // The entry's statements appended to script, each ended by CR LF; grantee
    // is the entry's quoted name, made on first need when null.
    static void appendStatements(QString& script, const TAVROPermission& entry, const QString& objectName,
                                 QString& grantee);
    void readQuickList(const ObjectNames& names);
    // The entry's statements in privilege order; none for the owner.
    static QStringList statementsFor(const TAVROPermission& entry, const QString& objectName);
    static QString GetPermissionStatement(const QString& privilege, qint32 state, const QString& objectName,
                                          const QString& grantee, bool withGrantOption);

    TAVROKeyedList<TAVROPermission> m_list;
    std::shared_ptr<TAVROSQL> m_connection;
    QString m_databaseId;
    bool m_hasExecuteOnly = false;
    bool m_hasExecAndRefOnly = false;
    QList<Privilege> m_kindPrivileges;
    qint32 m_show = 0;
    bool m_quickList = false;
};
