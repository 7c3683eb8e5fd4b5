/*
 * Pauses painting of a widget and resumes it with one scheduled repaint; both calls ignore a null
 * widget.
 */
#include "core/widgets/modWin32API.h"

#include <QWidget>

namespace modWin32API {

void SuspendRedraw(QWidget* Window)
{
    if (Window)
        Window->setUpdatesEnabled(false);
}

void ResumeRedraw(QWidget* Window)
{
    if (!Window)
        return;
    Window->setUpdatesEnabled(true);
    Window->update();
}

} // namespace modWin32API
