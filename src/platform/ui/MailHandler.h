#pragma once

#include <functional>

namespace ui {

// Whether a program is set up to take mail links: the freedesktop
// associations xdg-open follows (the mimeapps lists, the applications' cache
// and the applications that declare the mailto scheme). Without one a mail
// link opens nothing.
bool mailHandlerAvailable();
// The answer from the desktop's files, whatever a probe says.
bool desktopMailHandlerAvailable();
// Tests and runs without a desktop: Probe answers instead; empty restores the desktop.
void setMailHandlerProbe(std::function<bool()> Probe);

} // namespace ui
