/*
 * Wraps a QTableWidget so callers use 1-based rows and columns and string column keys, and each
 * accessor converts to Qt's 0-based indices. AddColumn records each column's key and fixed flag in
 * two lists indexed by the 0-based column. m_restoring marks the resizes the grid makes itself, so
 * onSectionResized lets them through. A resize by the user goes to BeforeColumnResize and
 * ColumnResizing, and either can cancel it and bring back the old width. Scrolling and mouse
 * releases are passed on as signals, with cells numbered from 1.
 */
#include "sync/SyncGrid.h"

#include "core/widgets/EventGuard.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

SyncGrid::SyncGrid(QWidget* parent) : QTableWidget(parent)
{
    // No selection, editing or focus, so the grid only displays. Per-pixel scrolling makes the
    // ScrollOffset values pixels. Scrolled reports 0 for the horizontal bar and 1 for the vertical
    // one.
    setObjectName(QStringLiteral("grd"));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &SyncGrid::onSectionResized);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit Scrolled(0); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit Scrolled(1); });
}

void SyncGrid::AddColumn(const QString& key, const QString& header, int widthPixels, bool fixed)
{
    const int c = columnCount();
    // Rows added before this column get no item in it, so the cell accessors return their defaults
    // there.
    setColumnCount(c + 1);
    auto* item = new QTableWidgetItem(header);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(c, item);
    m_keys << key;
    m_fixed << fixed;
    // The key and fixed flag are already recorded, so without this flag the resize handler would
    // undo a fixed column's first width.
    m_restoring = true;
    // A header text wider than its column widens it.
    horizontalHeader()->resizeSection(c, fixed ? widthPixels
                                               : std::max(widthPixels, horizontalHeader()->sectionSizeHint(c)));
    m_restoring = false;
    horizontalHeader()->setSectionResizeMode(c, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
}

int SyncGrid::ColumnIndex(const QString& key) const
{
    // A missing key gives -1 + 1 = 0, so 0 means there is no such column.
    return int(m_keys.indexOf(key)) + 1;
}

int SyncGrid::ColumnWidth(int column) const
{
    return columnWidth(column - 1);
}

// Takes 1-based columns and brings each one up to the widest content hint among them, never
// narrowing any. Hints of 40 and 70 with widths of 50 and 60 make both columns 70.
void SyncGrid::WidenToContents(const QList<int>& columns)
{
    int need = 0;
    for (int c : columns)
        need = std::max(need, sizeHintForColumn(c - 1));
    m_restoring = true;
    for (int c : columns)
        if (columnWidth(c - 1) < need)
            horizontalHeader()->resizeSection(c - 1, need);
    m_restoring = false;
}

int SyncGrid::HeaderHeight() const
{
    return horizontalHeader()->height();
}

void SyncGrid::setRowHeightPixels(int pixels)
{
    // A minimum of 1 lets small heights take effect. Fixed mode stops the user from resizing rows.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(pixels);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void SyncGrid::setGridColours(const QColor& back, const QColor& lines)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    setPalette(pal);
    // Setting this style sheet replaces any style sheet the grid had before.
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: %1; }").arg(lines.name()));
}

int SyncGrid::AddRow()
{
    // Every cell of the new row gets an item, so cell never returns null on it. On an empty grid
    // this returns 1.
    const int r = rowCount();
    insertRow(r);
    for (int c = 0; c < columnCount(); ++c)
        setItem(r, c, new QTableWidgetItem());
    return r + 1;
}

void SyncGrid::RemoveRow(int row)
{
    removeRow(row - 1);
}

void SyncGrid::RemoveRows(int row, int count)
{
    model()->removeRows(row - 1, count);
}

QTableWidgetItem* SyncGrid::cell(int row, int column) const
{
    return item(row - 1, column - 1);
}

qint32 SyncGrid::RowData(int row) const
{
    const QTableWidgetItem* c = cell(row, 1);
    // Row data lives in the UserRole of the row's first cell; a missing cell reads as 0.
    return c ? c->data(Qt::UserRole).toInt() : 0;
}

void SyncGrid::setRowData(int row, qint32 value)
{
    if (QTableWidgetItem* c = cell(row, 1))
        c->setData(Qt::UserRole, value);
}

QString SyncGrid::CellText(int row, int column) const
{
    const QTableWidgetItem* c = cell(row, column);
    return c ? c->text() : QString();
}

void SyncGrid::setCellText(int row, int column, const QString& text)
{
    // The text is written only when it differs, and the same holds for the foreground; the
    // background setter always writes.
    if (QTableWidgetItem* c = cell(row, column); c && c->text() != text)
        c->setText(text);
}

QColor SyncGrid::CellForeColor(int row, int column) const
{
    const QTableWidgetItem* c = cell(row, column);
    return c ? c->foreground().color() : QColor();
}

void SyncGrid::setCellForeColor(int row, int column, const QColor& colour)
{
    if (QTableWidgetItem* c = cell(row, column); c && c->foreground().color() != colour)
        c->setForeground(colour);
}

QColor SyncGrid::CellBackColor(int row, int column) const
{
    const QTableWidgetItem* c = cell(row, column);
    return c ? c->background().color() : QColor();
}

void SyncGrid::setCellBackColor(int row, int column, const QColor& colour)
{
    if (QTableWidgetItem* c = cell(row, column))
        c->setBackground(colour);
}

bool SyncGrid::HorizontalScrollBarShown() const
{
    return horizontalScrollBar()->isVisible();
}

bool SyncGrid::VerticalScrollBarShown() const
{
    return verticalScrollBar()->isVisible();
}

int SyncGrid::ScrollOffsetX() const
{
    // Negated so that scrolling 30 pixels right gives -30, the content's shift against the view.
    return -horizontalScrollBar()->value();
}

int SyncGrid::ScrollOffsetY() const
{
    return -verticalScrollBar()->value();
}

// Fixed columns are cancelled without asking anyone. Otherwise each signal can set cancel through
// its reference, which reaches back here only over a direct connection. A cancel restores the old
// size under m_restoring so this handler does not run again. A column with no recorded flag counts
// as not fixed.
void SyncGrid::onSectionResized(int logical, int oldSize, int newSize)
{
    if (m_restoring)
        return;
    guarded([&] {
        const int column = logical + 1;
        bool cancel = m_fixed.value(logical);
        if (!cancel)
            emit BeforeColumnResize(column, cancel);
        if (!cancel)
            emit ColumnResizing(column, newSize, cancel);
        if (cancel) {
            m_restoring = true;
            horizontalHeader()->resizeSection(logical, oldSize);
            m_restoring = false;
        }
    });
}

void SyncGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    // Runs after the base class handling. A release outside any cell is ignored, and row and
    // column go out 1-based.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    guarded([&] { emit CellMouseUp(index.row() + 1, index.column() + 1, event->button(), event->modifiers()); });
}
