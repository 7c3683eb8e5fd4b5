#pragma once

#include "app/startup/frmSystem.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Waits for the system requirements dialog to run modally, then hands it to
// the test once. What the test leaves open is closed, so no run can hang.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(frmSystem&)> drive) : m_drive(std::move(drive))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<frmSystem*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            m_timer.stop();
            ++shown;
            m_drive(*dialog);
            leftOpen = dialog->isVisible();
            if (leftOpen)
                dialog->reject();
        });
        m_timer.start();
    }

    int shown = 0;
    bool leftOpen = false;

private:
    std::function<void(frmSystem&)> m_drive;
    QTimer m_timer;
};
