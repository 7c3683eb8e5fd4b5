/*
 * Answers metric indexes from the primary screen and the application's style, with border widths
 * fixed at 1 pixel.
 */
#include "core/widgets/GetSystemMetrics.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace GetSystemMetrics {

int GetSystemMetricsValue(int Index)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    switch (Index) {
    // Without a primary screen, as with no display, both screen sizes are 0.
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SM_CXVSCROLL:
    // Both indexes share the style's scroll-bar extent: the vertical bar's width and the
    // horizontal bar's height.
    case SM_CYHSCROLL: return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYDLGFRAME: return QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    default: return 0;
    }
}

} // namespace GetSystemMetrics
