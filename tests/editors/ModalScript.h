#pragma once

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

// Answers the modal dialogs that open while a test runs, in order: each step
// names the dialog it expects and acts on it. Every dialog shown is recorded
// by its name; one that was not expected, or that a step leaves open, is
// rejected, so no test can hang.
class ModalScript {
public:
    ModalScript()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    void then(const QString& name, std::function<void(QDialog&)> step) { m_steps.push_back({name, std::move(step)}); }
    std::size_t pending() const { return m_steps.size(); }

    QStringList shown;

private:
    struct Step {
        QString name;
        std::function<void(QDialog&)> act;
    };

    void poll()
    {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || d->property("scriptSeen").toBool())
            return;
        d->setProperty("scriptSeen", true);
        shown << d->objectName();
        if (!m_steps.empty() && m_steps.front().name == d->objectName()) {
            Step s = std::move(m_steps.front());
            m_steps.pop_front();
            s.act(*d);
        }
        if (d->isVisible())
            d->reject();
    }

    std::deque<Step> m_steps;
    QTimer m_timer;
};

// The control of a dialog by its name.
template <class W>
W* child(QWidget& d, const char* name)
{
    return d.findChild<W*>(QString::fromLatin1(name));
}
