/*
 * Keeps the process-wide help viewer under one mutex: viewer() installs a scripted viewer when
 * none is set, and setViewer swaps in another and returns the previous one.
 */
#include "platform/help/HelpViewer.h"

#include "platform/help/ScriptedHelpViewer.h"

#include <mutex>

namespace help {

namespace {
std::mutex g_lock;
std::shared_ptr<Viewer> g_viewer;
} // namespace

Viewer& viewer()
{
    std::lock_guard lock(g_lock);
    if (!g_viewer)
        g_viewer = std::make_shared<ScriptedViewer>();
    return *g_viewer;
}

std::shared_ptr<Viewer> setViewer(std::shared_ptr<Viewer> v)
{
    std::lock_guard lock(g_lock);
    auto old = std::move(g_viewer);
    g_viewer = std::move(v);
    return old;
}

} // namespace help
