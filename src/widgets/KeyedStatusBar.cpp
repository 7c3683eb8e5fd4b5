#include "widgets/KeyedStatusBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace {

// Narrowest a "fit" panel becomes when the bar is short of room.
constexpr int kShrunkWidth = 40;

// A panel that asks for its minimum width or its text's, whichever is more,
// and, given less, shows its text shortened in the middle with the whole
// text as tooltip.
class PanelLabel final : public QLabel {
public:
    PanelLabel(const QString& text, int minWidth, int shrunkWidth, QWidget* parent)
        : QLabel(text, parent), m_minWidth(minWidth), m_shrunkWidth(shrunkWidth)
    {
    }

    int minWidth() const { return m_minWidth; }
    // The width that shows the whole text, frame and margins included.
    int textWidth() const
    {
        const QMargins m = contentsMargins();
        return fontMetrics().horizontalAdvance(text()) + 2 * margin() + std::max(0, indent()) + 2 * frameWidth()
               + m.left() + m.right() + 4;
    }

    QSize sizeHint() const override
    {
        return {std::max(m_minWidth, textWidth()), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        const QSize hint = QLabel::minimumSizeHint();
        return {std::min(m_minWidth, m_shrunkWidth), hint.height()};
    }

protected:
    int room() const { return contentsRect().width() - 2 * margin() - std::max(0, indent()); }
    bool cut() const { return fontMetrics().horizontalAdvance(text()) > room(); }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setToolTip(cut() ? text() : QString());
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The text may have changed since the last resize.
        setToolTip(cut() ? text() : QString());
        if (!cut()) {
            QLabel::paintEvent(event);
            return;
        }
        QFrame::paintEvent(event);
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect().adjusted(margin(), 0, -margin(), 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, room()));
    }

private:
    int m_minWidth;
    int m_shrunkWidth;
};

} // namespace

KeyedStatusBar::KeyedStatusBar(QWidget* Host)
    : QWidget(Host)
    , m_strip(new QWidget(this))
    , m_layout(new QHBoxLayout(m_strip))
    , m_grip(new QSizeGrip(this))
{
    // The panels live on a strip as wide as the bar less the grip.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(2);
    m_grip->setFixedSize(m_grip->sizeHint());
    m_strip->installEventFilter(this);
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
    sizePanels(room);
    m_strip->setGeometry(0, 0, std::max(room, m_layout->minimumSize().width()), height());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

void KeyedStatusBar::sizePanels(int room)
{
    const qsizetype n = m_panels.size();
    if (n == 0)
        return;
    const QMargins margins = m_layout->contentsMargins();
    const int avail = std::max(0, room - margins.left() - margins.right() - m_layout->spacing() * int(n - 1));
    // What each panel wants (its minimum width, or its text when wider), what it
    // needs to show its text whole, and its text's width.
    const auto count = static_cast<std::size_t>(n);
    std::vector<int> want(count), need(count), text(count);
    int wantSum = 0, needSum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Entry& e = m_panels.at(i);
        const auto k = std::size_t(i);
        text[k] = e.label->text().isEmpty() ? 0 : static_cast<PanelLabel*>(e.label)->textWidth();
        const int min = static_cast<PanelLabel*>(e.label)->minWidth();
        switch (e.sizing) {
        case Sizing::Fixed:
            // An empty fixed panel lends its room while the others are short of it.
            want[k] = min;
            need[k] = text[k] == 0 ? 0 : min;
            break;
        case Sizing::Fit:
            want[k] = std::max(min, text[k]);
            need[k] = text[k];
            break;
        case Sizing::Spring:
            want[k] = min;
            need[k] = 0;
            break;
        }
        wantSum += want[k];
        needSum += need[k];
    }
    std::vector<int> widths = want;
    if (wantSum <= avail) {
        for (qsizetype i = 0; i < n; ++i)
            if (m_panels.at(i).sizing == Sizing::Spring)
                widths[std::size_t(i)] += avail - wantSum;
    } else if (needSum <= avail) {
        // Room for every text: the room beyond them goes by what each wants more.
        const double share = double(avail - needSum) / double(wantSum - needSum);
        for (std::size_t k = 0; k < widths.size(); ++k)
            widths[k] = need[k] + int((want[k] - need[k]) * share);
    } else {
        // Too little even for the texts: the widest text is shortened first,
        // then the next, so that short ones stay whole.
        std::vector<std::size_t> fits;
        int sum = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const auto k = std::size_t(i);
            widths[k] = m_panels.at(i).sizing == Sizing::Fit ? text[k] : need[k];
            sum += widths[k];
            if (m_panels.at(i).sizing == Sizing::Fit)
                fits.push_back(k);
        }
        std::stable_sort(fits.begin(), fits.end(), [&](std::size_t a, std::size_t b) { return text[a] > text[b]; });
        for (const std::size_t k : fits) {
            if (sum <= avail)
                break;
            const int give = std::min(sum - avail, std::max(0, widths[k] - kShrunkWidth));
            widths[k] -= give;
            sum -= give;
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        QLabel* label = m_panels.at(i).label;
        if (label->minimumWidth() != widths[std::size_t(i)] || label->maximumWidth() != widths[std::size_t(i)])
            label->setFixedWidth(widths[std::size_t(i)]);
    }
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
    const int shrunk = sizing == Sizing::Fit ? kShrunkWidth : sizing == Sizing::Spring ? 0 : MinWidth;
    auto* label = new PanelLabel(Text, MinWidth, shrunk, m_strip);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(Key);
    QSizePolicy policy = label->sizePolicy();
    // The bar gives every panel its width itself (sizePanels).
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    label->setSizePolicy(policy);
    label->setFixedWidth(MinWidth);
    m_layout->addWidget(label, sizing == Sizing::Spring ? 1 : 0);
    m_panels.append({label, Key, sizing});
    label->show();
    layoutStrip();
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
