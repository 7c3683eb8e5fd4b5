#include "editors/DialogSupport.h"

#include "core/HelpIntegration.h"
#include "core/widgets/EventGuard.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

namespace {

class HelpKeyFilter final : public QObject {
public:
    HelpKeyFilter(QWidget* dialog, int topic) : QObject(dialog), m_dialog(dialog), m_topic(topic)
    {
        qApp->installEventFilter(this);
    }
    ~HelpKeyFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyRelease || !watched->isWidgetType()
            || static_cast<QWidget*>(watched)->window() != m_dialog)
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        if (ke->key() != Qt::Key_F1 || ke->isAutoRepeat() || (ke->modifiers() & held))
            return false;
        guarded([this] {
            if (gHelp)
                gHelp->ShowHelp(static_cast<quintptr>(m_dialog->winId()), m_topic);
        });
        return true;
    }

private:
    QWidget* m_dialog;
    int m_topic;
};

} // namespace

void installHelpKey(QWidget* dialog, int topic) { new HelpKeyFilter(dialog, topic); }

void centreOnScreen(QWidget* dialog)
{
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = dialog->frameGeometry().size();
    dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void useWindowFont(QWidget* window)
{
    QFont f = window->font();
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    window->setFont(f);
}

void initDialog(QDialog* dialog, const QString& name, const QString& title)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setModal(true);
    useWindowFont(dialog);
}
