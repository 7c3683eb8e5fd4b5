/*
 * A status bar of labelled panels, each found by 1-based position or by a case-insensitive key.
 * The panels sit in a horizontal layout on an inner strip that is placed by hand. layoutStrip
 * makes the strip the bar's width less the size grip, or what the panels need when that is wider,
 * and pins the grip to the bottom-right corner. It runs on resize, when the grip is toggled, when
 * a panel is added and when the strip's layout asks for a new layout.
 */
#include "app/widgets/KeyedStatusBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizeGrip>

#include <algorithm>

KeyedStatusBar::KeyedStatusBar(QWidget* Host)
    : QWidget(Host)
    , m_strip(new QWidget(this))
    , m_layout(new QHBoxLayout(m_strip))
    , m_grip(new QSizeGrip(this))
{
    // The panels live on a strip at least as wide as they need, cut off by the bar.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The layout must not resize the strip itself, because layoutStrip decides the strip's width.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(2);
    m_grip->setFixedSize(m_grip->sizeHint());
    m_strip->installEventFilter(this);
    // With a host, the bar fills it through a layout with no margins.
    if (Host) {
        auto* hostLayout = new QHBoxLayout(Host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->addWidget(this);
    }
}

void KeyedStatusBar::setSizeGrip(bool On)
{
    m_grip->setVisible(On);
    layoutStrip();
}

void KeyedStatusBar::layoutStrip()
{
    const int grip = m_grip->isHidden() ? 0 : m_grip->width();
    const int room = std::max(0, width() - grip);
    // With a bar 300 wide and a grip 16 wide, panels needing 200 get a strip of 284. Panels
    // needing 350 get a strip of 350, and the part past the bar's edge is cut off.
    m_strip->setGeometry(0, 0, std::max(room, m_layout->sizeHint().width()), height());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    // Keeps the grip drawn above the strip where the two overlap.
    m_grip->raise();
}

void KeyedStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutStrip();
}

bool KeyedStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // A panel's text grew or shrank: the strip takes its new width.
    if (watched == m_strip && event->type() == QEvent::LayoutRequest)
        layoutStrip();
    return QWidget::eventFilter(watched, event);
}

bool KeyedStatusBar::SizeGrip() const
{
    return !m_grip->isHidden();
}

QLabel* KeyedStatusBar::AddPanel(const QString& Text, int MinWidth, Sizing sizing, const QString& Key)
{
    auto* label = new QLabel(Text, m_strip);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(MinWidth);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(Key);
    QSizePolicy policy = label->sizePolicy();
    switch (sizing) {
    case Sizing::Fixed:
        label->setFixedWidth(MinWidth);
        break;
    case Sizing::Fit:
        policy.setHorizontalPolicy(QSizePolicy::Minimum);
        label->setSizePolicy(policy);
        break;
    case Sizing::Spring:
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        label->setSizePolicy(policy);
        break;
    }
    // Only Spring panels get a stretch factor, so they share any width the others leave.
    m_layout->addWidget(label, sizing == Sizing::Spring ? 1 : 0);
    m_panels.append({label, Key, sizing});
    label->show();
    layoutStrip();
    return label;
}

QLabel* KeyedStatusBar::Panel(int Index) const
{
    // Index 1 is the first panel. 0 or a number past the count gives null.
    if (Index < 1 || Index > m_panels.size())
        return nullptr;
    return m_panels.at(Index - 1).label;
}

QLabel* KeyedStatusBar::Panel(const QString& Key) const
{
    // An empty key never matches, not even a panel that was added with an empty key.
    if (Key.isEmpty())
        return nullptr;
    // When keys repeat, the panel added first wins.
    for (const Entry& e : m_panels)
        if (e.key.compare(Key, Qt::CaseInsensitive) == 0)
            return e.label;
    return nullptr;
}

bool KeyedStatusBar::SetPanelText(const QString& Key, const QString& Text)
{
    QLabel* label = Panel(Key);
    if (!label)
        return false;
    label->setText(Text);
    return true;
}

void KeyedStatusBar::ClearPanels()
{
    for (const Entry& e : m_panels)
        delete e.label;
    m_panels.clear();
}

void KeyedStatusBar::Redraw()
{
    update();
}
