#include "editors/ChildWindowHost.h"

#include "core/modShortcutKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
class NullHost final : public ChildWindowHost {};

NullHost& nullHost() {
    static NullHost host;
    return host;
}

ChildWindowHost* installed = nullptr;
}  // namespace

ChildWindowHost& childWindowHost() {
    return installed ? *installed : nullHost();
}

void setChildWindowHost(ChildWindowHost* host) {
    installed = host;
}

bool PreviewKey(QKeyEvent* event, qint32 HelpContextId)
{
    return PreviewKey(event, HelpContextId, childWindowHost());
}

bool PreviewKey(QKeyEvent* event, qint32 HelpContextId, ChildWindowHost& host)
{
    if (!event || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    const bool down = event->type() == QEvent::KeyPress;
    if (!down && event->isAutoRepeat())
        return false;
    qint32 keyCode = modShortcutKeys::VirtualKeyCode(event->key());
    if (keyCode == 0)
        return false;
    host.KeyPreview(down, keyCode, modShortcutKeys::ShiftState(event->modifiers()), HelpContextId);
    if (keyCode != 0)
        return false;
    event->accept();
    return true;
}

WindowKeyPreview::WindowKeyPreview(QWidget* Window, QWidget* Except, Preview OnKey)
    : QObject(Window)
    , m_window(Window)
    , m_except(Except)
    , m_preview(std::move(OnKey))
{
    qApp->installEventFilter(this);
}

bool WindowKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver != m_window && !m_window->isAncestorOf(receiver))
        return false;
    if (m_except && (receiver == m_except || m_except->isAncestorOf(receiver)))
        return false;
    // A key the receiver ignored goes on to its parents as the same event.
    if (event == m_lastEvent && m_lastReceiver && receiver != m_lastReceiver && receiver->isAncestorOf(m_lastReceiver))
        return false;
    m_lastEvent = event;
    m_lastReceiver = receiver;

    auto* key = static_cast<QKeyEvent*>(event);
    const bool down = event->type() == QEvent::KeyPress;
    if (!down && key->isAutoRepeat())
        return false;
    qint32 code = modShortcutKeys::VirtualKeyCode(key->key());
    if (code == 0 || !m_preview)
        return false;
    m_preview(down, code, modShortcutKeys::ShiftState(key->modifiers()));
    if (code != 0)
        return false;
    key->accept();
    return true;
}
