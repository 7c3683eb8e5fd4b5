#include "admin/AdminCommands.h"

namespace admin {

int runStore(const QStringList&)
{
    fail(QStringLiteral("the version store is not built yet"));
    return 2;
}

} // namespace admin
