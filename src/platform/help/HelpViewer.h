#pragma once

#include <QString>

#include <memory>

namespace help {

// Shows pages of the compiled help file. The program installs the Qt viewer;
// tests install a scripted one.
class Viewer {
public:
    virtual ~Viewer() = default;

    // Shows a page of the help file in a help window that has no owner window. An
    // empty page, or one the file does not hold, shows the file's default page;
    // "Page.htm#Anchor" opens the page at that anchor. Returns a number above 0
    // that stands for the window shown, 0 when nothing could be shown.
    virtual qint64 display(const QString& helpFile, const QString& page) = 0;

    // Closes every help window this viewer has opened.
    virtual void closeAll() = 0;
};

// The installed viewer; without one, a scripted viewer that opens nothing real.
Viewer& viewer();
std::shared_ptr<Viewer> setViewer(std::shared_ptr<Viewer> v);

// The page a help file opens when no page is named: its contents.
inline constexpr const char* DefaultPage = "index.htm";

} // namespace help
