#include "widgets/PaneSplitter.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include <algorithm>

PaneSplitter::PaneSplitter(QObject* parent)
    : QObject(parent)
{
}

PaneSplitter::~PaneSplitter()
{
    Detach();
}

void PaneSplitter::Attach(QWidget* Pane)
{
    Detach();
    if (!Pane)
        return;
    m_pane = Pane;
    m_pane->setMouseTracking(true);
    m_pane->installEventFilter(this);
}

void PaneSplitter::Detach()
{
    if (m_pane) {
        m_pane->removeEventFilter(this);
        m_pane->unsetCursor();
    }
    m_pane = nullptr;
    m_dragging = false;
    delete m_line.data();
    m_line = nullptr;
}

bool PaneSplitter::onBar(int x) const
{
    return m_pane && x >= m_pane->width() - m_splitSize && x < m_pane->width();
}

int PaneSplitter::widthFor(int x) const
{
    int width = x + m_grabOffset;
    const QWidget* host = m_pane->parentWidget();
    const int most = host ? host->width() - m_splitSize : width;
    return std::clamp(width, m_splitSize, std::max(m_splitSize, most));
}

void PaneSplitter::showLine(int width)
{
    QWidget* host = m_pane->parentWidget() ? m_pane->parentWidget() : m_pane.data();
    if (!m_line)
        m_line = new QRubberBand(QRubberBand::Line, host);
    const QPoint topLeft = m_pane->mapTo(host, QPoint(width - m_splitSize, 0));
    m_line->setGeometry(topLeft.x(), topLeft.y(), m_splitSize, m_pane->height());
    m_line->show();
}

bool PaneSplitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pane)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const int x = int(e->position().x());
        if (e->button() != Qt::LeftButton || !onBar(x))
            return false;
        m_dragging = true;
        m_grabOffset = m_pane->width() - x;
        if (!m_fullDrag)
            showLine(m_pane->width());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const int x = int(e->position().x());
        if (!m_dragging) {
            if (onBar(x))
                m_pane->setCursor(Qt::SplitHCursor);
            else
                m_pane->unsetCursor();
            return false;
        }
        if (m_fullDrag)
            m_pane->setFixedWidth(widthFor(x));
        else
            showLine(widthFor(x));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_dragging || e->button() != Qt::LeftButton)
            return false;
        m_dragging = false;
        if (m_line)
            m_line->hide();
        m_pane->setFixedWidth(widthFor(int(e->position().x())));
        return true;
    }
    case QEvent::Leave:
        if (!m_dragging)
            m_pane->unsetCursor();
        return false;
    default:
        return false;
    }
}
