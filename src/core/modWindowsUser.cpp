/*
 * Finds the name of the effective user from the passwd database, then from USER and LOGNAME, and
 * otherwise builds one from the numeric id.
 */
#include "core/modWindowsUser.h"

#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace modWindowsUser {

QString GetWindowsUserName()
{
    const uid_t uid = geteuid();
    // sysconf may answer -1 when it sets no limit; anything under 1024 is replaced by 16384 so the
    // lookup still gets a workable buffer.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd pw{};
    passwd* found = nullptr;
    // A failed lookup, or an entry with an empty name, falls through to the environment.
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(var);
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("uid%1").arg(uid);
}

} // namespace modWindowsUser
