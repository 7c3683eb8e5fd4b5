#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// What the project dialogs share: F1 (released, without Shift, Ctrl or Alt)
// opens the dialog's help topic whichever control has the focus, and every
// text box selects its whole text when it gets the focus. Watch each child
// that takes the focus; the dialog itself is watched from the start.
class DialogKeys : public QObject {
    Q_OBJECT
public:
    DialogKeys(QDialog* dialog, int HelpTopic);
    void watch(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QDialog* m_dialog;
    int m_topic;
};

// The hourglass over one window (and its controls) for as long as the guard
// lives; other windows, such as the boxes it may show, keep their pointer.
// Guards nest: the pointer comes back with the outermost one.
class WindowBusy {
public:
    explicit WindowBusy(QWidget* w);
    ~WindowBusy();
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;

private:
    QPointer<QWidget> m_widget;
};
