#include "platform/dbclient/Backend.h"

#include <mutex>

namespace dbclient {

namespace {
std::mutex g_lock;
std::shared_ptr<SessionFactory> g_embedded;
} // namespace

void setEmbeddedFactory(std::shared_ptr<SessionFactory> f)
{
    std::lock_guard lock(g_lock);
    g_embedded = std::move(f);
}

std::shared_ptr<SessionFactory> embeddedFactory()
{
    std::lock_guard lock(g_lock);
    return g_embedded;
}

bool isEmbeddedServer(const QString& server)
{
    const QString s = server.trimmed();
    return s.compare(QLatin1String("embedded"), Qt::CaseInsensitive) == 0
           || s.startsWith(QLatin1String("embedded:"), Qt::CaseInsensitive);
}

} // namespace dbclient
