#pragma once

#include <QAbstractButton>

// A small button on a splitter strip that shows or hides a pane. Its arrow
// points by Direction: 0 down, 1 up, 2 left, 3 right. Key presses and
// releases are reported so the window can treat them as its own.
class SplitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SplitButton(QWidget* parent = nullptr);

    int Direction() const { return m_direction; }
    void setDirection(int Value);

    QSize sizeHint() const override;

signals:
    void KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void KeyUp(int Key, Qt::KeyboardModifiers Shift);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int m_direction = 0;
};
