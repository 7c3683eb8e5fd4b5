#include "widgets/SplitButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>

SplitButton::SplitButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SplitButton::setDirection(int Value)
{
    if (Value < 0 || Value > 3 || Value == m_direction)
        return;
    m_direction = Value;
    update();
}

QSize SplitButton::sizeHint() const
{
    // Long side along the strip it sits on.
    return m_direction <= 1 ? QSize(40, 10) : QSize(10, 40);
}

void SplitButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor face = palette().color(underMouse() ? QPalette::Midlight : QPalette::Button);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(isDown() ? face.darker(115) : face);
    p.drawRoundedRect(r, 2, 2);

    const QPointF c = r.center();
    const qreal s = std::min(r.width(), r.height()) * 0.3;
    QPolygonF arrow;
    switch (m_direction) {
    case 0:
        arrow << QPointF(c.x() - 2 * s, c.y() - s) << QPointF(c.x() + 2 * s, c.y() - s) << QPointF(c.x(), c.y() + s);
        break;
    case 1:
        arrow << QPointF(c.x() - 2 * s, c.y() + s) << QPointF(c.x() + 2 * s, c.y() + s) << QPointF(c.x(), c.y() - s);
        break;
    case 2:
        arrow << QPointF(c.x() + s, c.y() - 2 * s) << QPointF(c.x() + s, c.y() + 2 * s) << QPointF(c.x() - s, c.y());
        break;
    default:
        arrow << QPointF(c.x() - s, c.y() - 2 * s) << QPointF(c.x() - s, c.y() + 2 * s) << QPointF(c.x() + s, c.y());
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::ButtonText));
    p.drawPolygon(arrow);
}

void SplitButton::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(event->key(), event->modifiers());
    QAbstractButton::keyPressEvent(event);
}

void SplitButton::keyReleaseEvent(QKeyEvent* event)
{
    emit KeyUp(event->key(), event->modifiers());
    QAbstractButton::keyReleaseEvent(event);
}
