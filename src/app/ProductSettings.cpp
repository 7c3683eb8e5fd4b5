#include "app/ProductSettings.h"

#include "core/Registry.h"

namespace ProductSettings {
namespace {

QString setting(const QString& name, const QString& fallback)
{
    const QString value =
        Registry().GetValue(Registry::HKEY_CURRENT_USER, QStringLiteral("Software\\Kolmstead"), name);
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString WebSiteName()
{
    return setting(QStringLiteral("WebSiteName"), QStringLiteral("the Drevix Web Site"));
}

QString WebSiteAddress()
{
    return setting(QStringLiteral("WebSiteAddress"), QStringLiteral("https://drevix.example.org/"));
}

QString FeedbackAddress()
{
    return setting(QStringLiteral("FeedbackAddress"), QStringLiteral("feedback@drevix.example.org"));
}

} // namespace ProductSettings
