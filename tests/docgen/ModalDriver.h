#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Waits for a modal window of type W and hands it to the test, once per
// window shown, up to the number of steps given. A window the step leaves
// open is closed, so no run can hang.
template <class W>
class ModalDriver {
public:
    explicit ModalDriver(QList<std::function<void(W&)>> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            if (w == nullptr || w == m_last || m_steps.isEmpty())
                return;
            m_last = w;
            auto step = m_steps.takeFirst();
            ++shown;
            step(*w);
            if (w->isVisible())
                w->reject();
        });
        m_timer.start();
    }

    int shown = 0;

private:
    QList<std::function<void(W&)>> m_steps;
    W* m_last = nullptr;
    QTimer m_timer;
};
