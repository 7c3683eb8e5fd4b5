#include "editors/tabButton.h"

#include "core/widgets/EventGuard.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The edge pictures are 60 twips square: 4 pixels at 96 dpi.
constexpr int kEdge = 4;
} // namespace

tabButton::tabButton(QWidget* parent) : QWidget(parent)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    setCaption(objectName());
}

void tabButton::setCaption(const QString& Caption)
{
    m_caption = Caption;
    updateGeometry();
    update();
}

void tabButton::setButtonStyle(qint32 Style)
{
    m_style = Style;
    update();
}

void tabButton::IsPressed(bool raiseEvent)
{
    setState(Selected);
    if (raiseEvent)
        emit Pressed();
}

void tabButton::NotPressed() { setState(Normal); }

void tabButton::setState(qint32 s)
{
    m_state = s;
    update();
}

QRect tabButton::captionRect() const
{
    const int t = hasTopEdge() ? kEdge : 0;
    const int b = hasBottomEdge() ? kEdge : 0;
    const int inner = std::max(0, height() - t - b);
    const QFontMetrics fm(font());
    const int h = std::min(inner, fm.height());
    const int w = std::min(std::max(0, width() - 2 * kEdge), fm.horizontalAdvance(m_caption));
    return {(width() - w) / 2, t + (inner - h) / 2, w, h};
}

QSize tabButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_caption) + 4 * kEdge + 16, fm.height() + 2 * kEdge + 6};
}

void tabButton::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->buttons() == Qt::LeftButton && event->button() == Qt::LeftButton) {
            m_captionDown = captionRect().contains(event->position().toPoint());
            setState(m_state >= Selected ? SelectedPressed : NormalPressed);
        } else {
            // Another button during or instead of a left press: back to the look before it.
            m_captionDown = false;
            setState(m_state >= Selected ? Selected : Normal);
        }
    });
}

void tabButton::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() == Qt::LeftButton && event->buttons() == Qt::NoButton) {
            const bool onCaption = m_captionDown && captionRect().contains(event->position().toPoint());
            m_captionDown = false;
            setState(Selected);
            emit Pressed();
            if (onCaption)
                emit Pressed();
        } else {
            setState(m_state >= Selected ? Selected : Normal);
        }
    });
}

void tabButton::keyReleaseEvent(QKeyEvent* event)
{
    guarded([&] {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            setState(Selected);
            emit Pressed();
            return;
        }
        QWidget::keyReleaseEvent(event);
    });
}

void tabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const bool selected = m_state >= Selected;
    const bool down = m_state == NormalPressed || m_state == SelectedPressed;
    p.fillRect(rect(), selected ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
    const QColor light = down ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
    const QColor dark = down ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
    const int w = width() - 1;
    const int h = height() - 1;
    p.setPen(light);
    p.drawLine(0, 0, 0, h);
    if (hasTopEdge())
        p.drawLine(0, 0, w, 0);
    p.setPen(dark);
    p.drawLine(w, 0, w, h);
    if (hasBottomEdge())
        p.drawLine(0, h, w, h);
    p.setPen(pal.color(QPalette::ButtonText));
    p.setFont(font());
    p.drawText(captionRect(), Qt::AlignCenter, m_caption);
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Mid), 1, Qt::DotLine));
        p.drawRect(captionRect().adjusted(-2, -1, 1, 0));
    }
}
