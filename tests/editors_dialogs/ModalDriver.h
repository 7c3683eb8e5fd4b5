#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Waits for a dialog of type D to run modally, then hands it to the test once.
// What the test leaves open is closed, so no run can hang.
template <class D>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(D&)> drive) : m_drive(std::move(drive))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            m_timer.stop();
            ++shown;
            m_drive(*dialog);
            leftOpen = dialog->isVisible();
            if (leftOpen)
                dialog->done(QDialog::Rejected);
        });
        m_timer.start();
    }

    int shown = 0;
    bool leftOpen = false;

private:
    std::function<void(D&)> m_drive;
    QTimer m_timer;
};
