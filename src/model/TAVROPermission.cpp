#include "model/TAVROPermission.h"

#include <algorithm>

bool TAVROPermission::HasAnyPermissionSet() const
{
    return std::any_of(m_privileges.begin(), m_privileges.end(),
                       [](const PrivilegeState& p) { return p.state != permNone; });
}
