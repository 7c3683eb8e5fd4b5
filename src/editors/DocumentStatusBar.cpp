#include "editors/DocumentStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSizeGrip>

DocumentStatusBar::DocumentStatusBar(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_grip(new QSizeGrip(this))
{
    setObjectName(QStringLiteral("picStatusBar"));
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(2);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->addWidget(m_grip, 0, Qt::AlignBottom | Qt::AlignRight);
}

QSize DocumentStatusBar::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

QLabel* DocumentStatusBar::AddPanel(const QString& Key, const QString& Text, int MinWidth, bool Spring,
                                    const QString& BeforeKey)
{
    auto* label = new QLabel(Text, this);
    label->setObjectName(Key);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(MinWidth);
    label->setIndent(2);
    label->setSizePolicy(Spring ? QSizePolicy::Ignored : QSizePolicy::Minimum, QSizePolicy::Preferred);
    qsizetype at = m_panels.size();
    for (qsizetype i = 0; i < m_panels.size(); ++i)
        if (!BeforeKey.isEmpty() && m_panels[i].first == BeforeKey)
            at = i;
    m_layout->insertWidget(int(at), label, Spring ? 1 : 0);
    m_panels.insert(at, {Key, label});
    return label;
}

void DocumentStatusBar::RemovePanel(const QString& Key)
{
    for (qsizetype i = 0; i < m_panels.size(); ++i) {
        if (m_panels[i].first == Key) {
            QLabel* label = m_panels[i].second;
            m_panels.removeAt(i);
            m_layout->removeWidget(label);
            delete label;
            return;
        }
    }
}

QLabel* DocumentStatusBar::Panel(const QString& Key) const
{
    for (const auto& p : m_panels)
        if (p.first == Key)
            return p.second;
    return nullptr;
}

bool DocumentStatusBar::SetPanelText(const QString& Key, const QString& Text)
{
    QLabel* label = Panel(Key);
    if (!label)
        return false;
    if (label->text() != Text)
        label->setText(Text);
    return true;
}

bool DocumentStatusBar::SetPanelMinWidth(const QString& Key, int MinWidth)
{
    QLabel* label = Panel(Key);
    if (!label)
        return false;
    if (label->minimumWidth() != MinWidth)
        label->setMinimumWidth(MinWidth);
    return true;
}

QString DocumentStatusBar::PanelText(const QString& Key) const
{
    const QLabel* label = Panel(Key);
    return label ? label->text() : QString();
}

QStringList DocumentStatusBar::Keys() const
{
    QStringList out;
    for (const auto& p : m_panels)
        out << p.first;
    return out;
}

void DocumentStatusBar::setSizeGripEnabled(bool On)
{
    m_gripOn = On;
    m_grip->setVisible(On);
}
