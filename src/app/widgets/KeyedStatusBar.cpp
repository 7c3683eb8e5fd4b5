#include "app/widgets/KeyedStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSizeGrip>

KeyedStatusBar::KeyedStatusBar(QWidget* Host)
    : QWidget(Host)
    , m_layout(new QHBoxLayout(this))
    , m_grip(new QSizeGrip(this))
{
    // Panels that do not fit are cut off at the right; they never hold the
    // window wider than the user makes it.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(2);
    m_layout->addWidget(m_grip, 0, Qt::AlignBottom | Qt::AlignRight);
    if (Host) {
        auto* hostLayout = new QHBoxLayout(Host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->addWidget(this);
    }
}

void KeyedStatusBar::setSizeGrip(bool On)
{
    m_grip->setVisible(On);
}

bool KeyedStatusBar::SizeGrip() const
{
    return !m_grip->isHidden();
}

QLabel* KeyedStatusBar::AddPanel(const QString& Text, int MinWidth, Sizing sizing, const QString& Key)
{
    auto* label = new QLabel(Text, this);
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
    // Before the grip, which stays last.
    m_layout->insertWidget(m_layout->count() - 1, label, sizing == Sizing::Spring ? 1 : 0);
    m_panels.append({label, Key, sizing});
    return label;
}

QLabel* KeyedStatusBar::Panel(int Index) const
{
    if (Index < 1 || Index > m_panels.size())
        return nullptr;
    return m_panels.at(Index - 1).label;
}

QLabel* KeyedStatusBar::Panel(const QString& Key) const
{
    if (Key.isEmpty())
        return nullptr;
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
