#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

// Drives the modal windows a test opens, one step per window in the order
// they come up: each step waits for its window type to be the active modal
// window, then runs once from a fresh event (so a window it opens can be
// driven by the next step). A window a step leaves open is rejected once the
// step has run, so no test can hang on a modal loop.
class ModalScript {
public:
    ModalScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    template <class Window>
    ModalScript& then(std::function<void(Window&)> step)
    {
        m_steps.push_back({[](QWidget* w) { return qobject_cast<Window*>(w) != nullptr; },
                           [step](QWidget* w) { step(*qobject_cast<Window*>(w)); }});
        return *this;
    }

    // Steps that have run.
    int done() const { return m_next; }
    bool finished() const { return m_next == int(m_steps.size()); }

private:
    struct Step {
        std::function<bool(QWidget*)> fits;
        std::function<void(QWidget*)> run;
    };

    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == m_handled || m_next >= int(m_steps.size()) || !m_steps[m_next].fits(w))
            return;
        m_handled = w;
        const Step step = m_steps[m_next++];
        QPointer<QWidget> window(w);
        QTimer::singleShot(0, w, [step, window] {
            if (!window)
                return;
            step.run(window);
            if (window && window->isVisible())
                if (auto* d = qobject_cast<QDialog*>(window.data()))
                    QTimer::singleShot(0, d, [d] { d->isVisible() ? d->QDialog::reject() : void(); });
        });
    }

    std::vector<Step> m_steps;
    int m_next = 0;
    QPointer<QWidget> m_handled;
    QTimer m_timer;
};
