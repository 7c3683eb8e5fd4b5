/*
 * Stacks pages at the full size of the area and sizes the area by its largest page. Each added
 * page is watched for layout requests, so a page whose contents change makes the area recompute
 * its hints, and resizeEvent keeps every page on the area's whole rectangle.
 */
#include "core/widgets/PageArea.h"

#include <QEvent>

#include <algorithm>

PageArea::PageArea(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PageArea::addPage(QWidget* page)
{
    // Read before setParent, because reparenting hides a widget; the old visibility is restored
    // right after.
    const bool shown = !page->isHidden();
    page->setParent(this);
    page->setVisible(shown);
    // Fits the page to the current size; later sizes come through resizeEvent.
    page->setGeometry(rect());
    page->installEventFilter(this);
    m_pages << page;
    updateGeometry();
}

QSize PageArea::sizeHint() const
{
    QSize most;
    for (const QWidget* p : m_pages)
        most = most.expandedTo(p->sizeHint());
    // The height is at least what the pages need at the widest hint's width, for pages that grow
    // taller as they narrow.
    most.setHeight(std::max(most.height(), heightForWidth(most.width())));
    return most.expandedTo(minimumSizeHint());
}

QSize PageArea::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget* p : m_pages)
        width = std::max(width, p->minimumSizeHint().width());
    // The minimum height is the tallest page at the widest minimum width.
    return {width, heightForWidth(width)};
}

int PageArea::heightForWidth(int width) const
{
    int height = 0;
    for (const QWidget* p : m_pages)
        height = std::max(height, p->hasHeightForWidth() ? p->heightForWidth(width) : p->minimumSizeHint().height());
    return height;
}

bool PageArea::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed; the page still handles its own layout request.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void PageArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* p : m_pages)
        p->setGeometry(rect());
}
