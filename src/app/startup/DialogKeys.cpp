#include "app/startup/DialogKeys.h"

#include "core/HelpIntegration.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modGlobal.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

DialogKeys::DialogKeys(QDialog* dialog, int HelpTopic) : QObject(dialog), m_dialog(dialog), m_topic(HelpTopic)
{
    dialog->installEventFilter(this);
}

void DialogKeys::watch(QWidget* w)
{
    w->installEventFilter(this);
    // An editable list's text box is where the focus really goes.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        if (key->key() == Qt::Key_F1 && !key->isAutoRepeat() && !(key->modifiers() & held)) {
            guarded([&] {
                if (gHelp)
                    gHelp->ShowHelp(quintptr(m_dialog->winId()), m_topic);
            });
            return true;
        }
    } else if (e->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            // After the focus has arrived, so that the click that gave it does not undo the selection.
            QTimer::singleShot(0, box, [box] { modGlobal::SelectAllText(box); });
        }
    }
    return QObject::eventFilter(watched, e);
}

namespace {
const char* const kBusyDepth = "busyDepth";
}

WindowBusy::WindowBusy(QWidget* w) : m_widget(w)
{
    const int depth = w->property(kBusyDepth).toInt();
    if (depth == 0)
        w->setCursor(Qt::WaitCursor);
    w->setProperty(kBusyDepth, depth + 1);
}

WindowBusy::~WindowBusy()
{
    if (!m_widget)
        return;
    const int depth = m_widget->property(kBusyDepth).toInt() - 1;
    m_widget->setProperty(kBusyDepth, depth);
    if (depth <= 0)
        m_widget->unsetCursor();
}
