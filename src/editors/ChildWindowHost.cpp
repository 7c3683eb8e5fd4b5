#include "editors/ChildWindowHost.h"

#include "core/modShortcutKeys.h"

#include <QKeyEvent>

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
