#pragma once

class QWidget;

namespace modWin32API {
// Nothing is painted between the two calls; resuming repaints the window once.
void SuspendRedraw(QWidget* Window);
void ResumeRedraw(QWidget* Window);
} // namespace modWin32API
