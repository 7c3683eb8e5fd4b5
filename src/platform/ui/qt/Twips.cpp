#include "platform/ui/qt/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace ui {

double twipsPerPixel(const QWidget* w)
{
    const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int twipsToPixels(double twips, const QWidget* w)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel(w)));
}

double pixelsToTwips(int pixels, const QWidget* w)
{
    return pixels * twipsPerPixel(w);
}

} // namespace ui
