/*
 * Applies display settings to a QTreeWidget. Check boxes and single expand are stored as dynamic
 * properties on the view and kept up by one Follower child per view, which reacts to inserted rows
 * and current-item changes and reads the property each time, so turning a setting off needs no
 * disconnecting. Branches are drawn by shared proxy styles, grid lines by a delegate, the hidden
 * selection by palette colours and flat scroll bars by a style sheet on each bar.
 */
#include "core/widgets/ItemViewSettings.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace itemviews {

namespace {

// Property names on the view: setCheckboxes and setSingleExpand write them, the Follower's
// handlers read them.
const char* const kCheckboxes = "tavroCheckboxes";
const char* const kSingleExpand = "tavroSingleExpand";

// Follows a view's model and selection for the settings that concern items
// added or selected later; one per view, reading the view's settings each time.
class Follower : public QObject {
public:
    // The view is the parent, so the Follower is deleted with it and its connections end then.
    explicit Follower(QTreeWidget* view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("tavroItemViewFollower"));
        connect(view->model(), &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    // With boxes off, inserted items are left as they come.
                    if (!m_view->property(kCheckboxes).toBool())
                        return;
                    // Each inserted row under parent is marked with markTree, which also covers
                    // children that arrived with it.
                    for (int row = first; row <= last; ++row)
                        if (QTreeWidgetItem* item = m_view->itemFromIndex(m_view->model()->index(row, 0, parent)))
                            markTree(item, true);
                });
        connect(view, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                    if (!m_view->property(kSingleExpand).toBool())
                        return;
                    // The newly selected node opens even when nothing was selected before.
                    if (current)
                        current->setExpanded(true);
                    // The node left collapses unless the new one lies inside it.
                    for (QTreeWidgetItem* up = current; up && previous; up = up->parent())
                        if (up == previous)
                            return;
                    if (previous)
                        previous->setExpanded(false);
                });
    }

    static void ensure(QTreeWidget* view)
    {
        // The lookup by object name keeps one Follower per view however often a setting changes; a
        // second one would run every handler twice.
        if (!view->findChild<Follower*>(QStringLiteral("tavroItemViewFollower"), Qt::FindDirectChildrenOnly))
            new Follower(view);
    }

    // The check box of an item and its descendants.
    static void markTree(QTreeWidgetItem* item, bool on)
    {
        if (on) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An item that already has a check state keeps it; only items without one start
            // unchecked.
            if (!item->data(0, Qt::CheckStateRole).isValid())
                item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the role removes the drawn box, not just the ability to toggle it.
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
        for (int i = 0; i < item->childCount(); ++i)
            markTree(item->child(i), on);
    }

private:
    QTreeWidget* m_view;
};

// Draws the branch area itself: dotted lines and boxed plus and minus signs,
// each only when asked for; everything else is the application's style.
class BranchStyle : public QProxyStyle {
public:
    BranchStyle(bool lines, bool plusMinus) : m_lines(lines), m_plusMinus(plusMinus) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Everything but the branch indicator is left to the application's style.
        if (element != PE_IndicatorBranch) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect;
        const QPoint mid = r.center();
        // save and restore keep the pen and brush changes from reaching whatever is painted next.
        painter->save();
        if (m_lines) {
            QPen pen(option->palette.color(QPalette::Mid), 1, Qt::DotLine);
            painter->setPen(pen);
            // State_Sibling means another sibling follows, so the vertical line runs the full
            // height; for the last item it stops at the middle, making an L with the horizontal
            // line.
            if (option->state & (State_Item | State_Sibling))
                painter->drawLine(mid.x(), r.top(), mid.x(), option->state & State_Sibling ? r.bottom() : mid.y());
            if (option->state & State_Item)
                painter->drawLine(mid.x(), mid.y(), r.right(), mid.y());
        }
        if (m_plusMinus && (option->state & State_Children)) {
            // An 8 by 8 box centred on the branch area; the inner strokes stay 2 pixels inside it.
            const QRect box(mid.x() - 4, mid.y() - 4, 8, 8);
            painter->setPen(option->palette.color(QPalette::Dark));
            painter->setBrush(option->palette.color(QPalette::Base));
            painter->drawRect(box);
            painter->setPen(option->palette.color(QPalette::Text));
            painter->drawLine(box.left() + 2, mid.y(), box.right() - 2, mid.y());
            // The vertical stroke that turns the minus into a plus is drawn only on a collapsed
            // node.
            if (!(option->state & State_Open))
                painter->drawLine(mid.x(), box.top() + 2, mid.x(), box.bottom() - 2);
        }
        painter->restore();
    }

private:
    bool m_lines;
    bool m_plusMinus;
};

// Paints the item as usual, then a line along the bottom and right edge of each cell, so
// neighbouring cells together form a grid.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

void setCheckboxes(QTreeWidget* view, bool on)
{
    // The property is set before marking so rows inserted afterwards follow the same setting;
    // existing items and all their descendants are marked now.
    view->setProperty(kCheckboxes, on);
    Follower::ensure(view);
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        Follower::markTree(view->topLevelItem(i), on);
}

void setHideSelection(QTreeWidget* view, bool on)
{
    QPalette p = view->palette();
    if (on) {
        // The inactive highlight takes the inactive background and text colours, so selected rows
        // look unselected while the view lacks focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    } else {
        // Off copies the active highlight colours into the inactive group, so the selection looks
        // the same with or without focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    }
    view->setPalette(p);
}

void setBranches(QTreeWidget* view, bool lines, bool plusMinus)
{
    // One style per kind of branch, kept by the application: a view does not own its style.
    static BranchStyle* styles[2][2] = {};
    // Chosen by the two flags: lines off and plus-minus on uses styles[0][1]; at most four styles
    // exist, each created on first use.
    BranchStyle*& style = styles[lines ? 1 : 0][plusMinus ? 1 : 0];
    if (!style) {
        style = new BranchStyle(lines, plusMinus);
        // The application owns the styles, so they outlive any view that uses them.
        style->setParent(QCoreApplication::instance());
    }
    view->setStyle(style);
}

void setGridLines(QTreeWidget* view, bool on)
{
    QAbstractItemDelegate* old = view->itemDelegate();
    // Nothing changes when the delegate already matches: a GridDelegate with on, or any other
    // delegate with off.
    if (on == (dynamic_cast<GridDelegate*>(old) != nullptr))
        return;
    view->setItemDelegate(on ? static_cast<QAbstractItemDelegate*>(new GridDelegate(view))
                             : new QStyledItemDelegate(view));
    // The old delegate is deleted only when the view owns it, and later, after control returns to
    // the event loop, instead of at once.
    if (old && old->parent() == view)
        old->deleteLater();
}

void setFlatScrollBars(QTreeWidget* view, bool on)
{
    // The add-line and sub-line buttons get zero size, which removes the arrows; palette() refers
    // to the bar's own palette.
    const QString flat = QStringLiteral(
        "QScrollBar { background: palette(window); border: none; margin: 0; }"
        "QScrollBar:vertical { width: 14px; } QScrollBar:horizontal { height: 14px; }"
        "QScrollBar::handle { background: palette(mid); border: none; }"
        "QScrollBar::handle:vertical { min-height: 20px; } QScrollBar::handle:horizontal { min-width: 20px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
        bar->setStyleSheet(on ? flat : QString());
}

void setSingleExpand(QTreeWidget* view, bool on)
{
    // Only the property and the Follower are set; the effect begins with the next change of the
    // current item.
    view->setProperty(kSingleExpand, on);
    Follower::ensure(view);
}

} // namespace itemviews
