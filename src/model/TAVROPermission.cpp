#include "model/TAVROPermission.h"

#include <algorithm>

bool TAVROPermission::HasAnyPermissionSet() const
{
    return std::any_of(m_privileges.begin(), m_privileges.end(),
                       [](const PrivilegeState& p) { return p.state != permNone; });
}

QList<Privilege> TAVROPermission::Privileges() const
{
    if (!m_kindPrivileges.isEmpty())
        return m_kindPrivileges;
    if (m_hasExecuteOnly)
        return {Privilege::Execute};
    if (m_hasExecAndRefOnly)
        return {Privilege::Execute, Privilege::References};
    return {Privilege::Select, Privilege::Insert, Privilege::Update, Privilege::Delete, Privilege::References};
}
