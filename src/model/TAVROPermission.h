#pragma once

#include <QList>
#include <QString>

#include <array>

// State of one privilege of one principal.
enum PermissionCodes : qint32 { permNone = 0, permGranted = 1, permDenied = 2 };

// The six object privileges, in the order of their state fields.
enum class Privilege { Select, Insert, Update, Delete, References, Execute };

// The permissions of one principal (database user or role) on one object.
//
// Besides the six states it keeps, per privilege, two facts the states cannot
// express, so that writing the states back never changes what they do not show:
// - WithGrantOption: the grant was read as grantable (WITH GRANT OPTION). A
//   granted state is written back grantable; a revoke or deny of it cascades.
// - HasColumnPermissions: the privilege has column-level grants or denies. No
//   statement is ever made for it, since an object-wide one would widen them.
class TAVROPermission {
public:
    QString Name() const { return m_name; }
    bool IsRole() const { return m_isRole; }
    // The object's owner: never given a statement.
    bool IsOwner() const { return m_isOwner; }
    bool HasExecuteOnly() const { return m_hasExecuteOnly; }
    bool HasExecAndRefOnly() const { return m_hasExecAndRefOnly; }
    // The privileges that apply to the object, in statement order: those of its
    // kind when known, else those the mode flags give.
    QList<Privilege> Privileges() const;
    void setPrivileges(const QList<Privilege>& v) { m_kindPrivileges = v; }
    // Any of the six states is set, whatever the mode flags say.
    bool HasAnyPermissionSet() const;
    qint32 HasSelect() const { return State(Privilege::Select); }
    qint32 HasInsert() const { return State(Privilege::Insert); }
    qint32 HasUpdate() const { return State(Privilege::Update); }
    qint32 HasDelete() const { return State(Privilege::Delete); }
    qint32 HasReferences() const { return State(Privilege::References); }
    qint32 HasExecute() const { return State(Privilege::Execute); }

    void setName(const QString& v) { m_name = v; }
    void setIsRole(bool v) { m_isRole = v; }
    void setIsOwner(bool v) { m_isOwner = v; }
    void setHasExecuteOnly(bool v) { m_hasExecuteOnly = v; }
    void setHasExecAndRefOnly(bool v) { m_hasExecAndRefOnly = v; }
    void setHasSelect(qint32 v) { setState(Privilege::Select, v); }
    void setHasInsert(qint32 v) { setState(Privilege::Insert, v); }
    void setHasUpdate(qint32 v) { setState(Privilege::Update, v); }
    void setHasDelete(qint32 v) { setState(Privilege::Delete, v); }
    void setHasReferences(qint32 v) { setState(Privilege::References, v); }
    void setHasExecute(qint32 v) { setState(Privilege::Execute, v); }

    qint32 State(Privilege p) const { return m_privileges[index(p)].state; }
    void setState(Privilege p, qint32 v) { m_privileges[index(p)].state = v; }
    bool WithGrantOption(Privilege p) const { return m_privileges[index(p)].withGrantOption; }
    void setWithGrantOption(Privilege p, bool v) { m_privileges[index(p)].withGrantOption = v; }
    bool HasColumnPermissions(Privilege p) const { return m_privileges[index(p)].columnLevel; }
    void setHasColumnPermissions(Privilege p, bool v) { m_privileges[index(p)].columnLevel = v; }

private:
    struct PrivilegeState {
        qint32 state = permNone;
        bool withGrantOption = false;
        bool columnLevel = false;
    };
    static std::size_t index(Privilege p) { return static_cast<std::size_t>(p); }

    QString m_name;
    bool m_isRole = false;
    bool m_isOwner = false;
    bool m_hasExecuteOnly = false;
    bool m_hasExecAndRefOnly = false;
    std::array<PrivilegeState, 6> m_privileges{};
    QList<Privilege> m_kindPrivileges;
};
