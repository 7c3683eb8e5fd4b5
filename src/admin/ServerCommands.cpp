#include "admin/AdminCommands.h"

namespace admin {

int runServer(const QStringList&)
{
    fail(QStringLiteral("the embedded server is not built yet"));
    return 2;
}

int runSql(const QStringList&)
{
    fail(QStringLiteral("the embedded server is not built yet"));
    return 2;
}

} // namespace admin
