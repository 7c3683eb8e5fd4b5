#pragma once

#include <QString>
#include <QWidget>

// A push button drawn as a tab. Four looks: 0 normal, 1 normal pressed,
// 2 selected, 3 selected pressed. A completed left press selects it and
// raises Pressed; the button knows nothing of its neighbours.
class tabButton : public QWidget {
    Q_OBJECT
public:
    enum State { Normal = 0, NormalPressed = 1, Selected = 2, SelectedPressed = 3 };

    explicit tabButton(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& Caption);
    // 0 full frame, 1 no bottom edge, 2 no top edge; anything else a full frame.
    qint32 ButtonStyle() const { return m_style; }
    void setButtonStyle(qint32 Style);

    // Selects the button; raises Pressed when raiseEvent is true.
    void IsPressed(bool raiseEvent);
    // Back to the normal look, without an event.
    void NotPressed();

    qint32 state() const { return m_state; }
    // The caption's rectangle: a click inside it raises Pressed a second time.
    QRect captionRect() const;
    // Whether the top or bottom edge is drawn in the current style.
    bool hasTopEdge() const { return m_style != 2; }
    bool hasBottomEdge() const { return m_style != 1; }

    QSize sizeHint() const override;

signals:
    void Pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void setState(qint32 s);

    QString m_caption;
    qint32 m_style = 0;
    qint32 m_state = Normal;
    // Set while a left press started on the caption: its release is a click on it too.
    bool m_captionDown = false;
};
