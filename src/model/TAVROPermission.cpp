/*
 * Answers two questions about one principal's permissions. The first is whether any of the six
 * states differs from permNone. The second is which privileges apply: the kind list when one is
 * set, else a fixed list chosen by the mode flags.
 */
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
    // Shared lists: a copy of one costs no allocation.
    static const QList<Privilege> executeOnly{Privilege::Execute};
    static const QList<Privilege> execAndRefOnly{Privilege::Execute, Privilege::References};
    static const QList<Privilege> all{Privilege::Select, Privilege::Insert, Privilege::Update, Privilege::Delete,
                                      Privilege::References};
    // With both flags set, execute-only wins because it is checked first.
    if (m_hasExecuteOnly)
        return executeOnly;
    if (m_hasExecAndRefOnly)
        return execAndRefOnly;
    return all;
}
