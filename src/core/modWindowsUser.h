#pragma once

#include <QString>

namespace modWindowsUser {

// The login name of the process owner, whatever its length. It names the
// per-user folders, so it is never empty: without a passwd entry the
// environment's name is used, and failing that "uid" and the numeric id.
QString GetWindowsUserName();

} // namespace modWindowsUser
