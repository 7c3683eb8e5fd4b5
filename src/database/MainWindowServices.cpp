/*
 * Keeps the program's one main window: setMainWindowProvider stores the factory and drops any
 * cached window, and mainWindow builds the window on first use, caches it, and raises when there
 * is no provider or it returns null.
 */
#include "database/MainWindowServices.h"

#include "core/TAVROError.h"

namespace {

MainWindowProvider& provider()
{
    static MainWindowProvider p;
    return p;
}

std::shared_ptr<MainWindowServices>& instance()
{
    static std::shared_ptr<MainWindowServices> w;
    return w;
}

} // namespace

void setMainWindowProvider(MainWindowProvider p)
{
    provider() = std::move(p);
    instance().reset();
}

std::shared_ptr<MainWindowServices> mainWindow()
{
    if (!instance()) {
        if (!provider())
            throw TAVROError(91, QStringLiteral("mdiMain"), QStringLiteral("There is no main window"));
        instance() = provider()();
        if (!instance())
            throw TAVROError(91, QStringLiteral("mdiMain"), QStringLiteral("There is no main window"));
    }
    return instance();
}
