#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class TAVRODatabase;

// The hourglass over one window only, as long as the guard lives.
class WindowBusy {
public:
    explicit WindowBusy(QWidget* w, Qt::CursorShape shape = Qt::WaitCursor) : m_w(w) { m_w->setCursor(shape); }
    ~WindowBusy()
    {
        if (m_w)
            m_w->unsetCursor();
    }
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;

private:
    QPointer<QWidget> m_w;
};

// Places a document window in the main window's document area, in a frame
// marked as a document window that runs OnActivate when it is activated; the
// window shows on its own when there is no document area.
void showDocumentWindow(QWidget* Window, std::function<void()> OnActivate);
// Gives the window (its frame) the stored size and then the stored state of document windows.
void restoreDocumentWindowSize(QWidget* Outer, const TAVRODatabase& Database);
// Stores the window's state and, in the normal state, its size as those of
// the next document window.
void storeDocumentWindowSize(QWidget* Outer, TAVRODatabase& Database);
