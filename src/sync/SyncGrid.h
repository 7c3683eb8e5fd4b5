#pragma once

#include <QColor>
#include <QStringList>
#include <QTableWidget>

// The grid of the synchronisation results: keyed columns (some fixed in
// width), rows of 20 pixels with a 32-bit item data each, per-cell text, text
// colour and back colour, a redraw switch and scroll offsets that are 0 while
// not scrolled and negative by the scrolled distance otherwise. Rows and
// columns are numbered from 1.
//
// Column resizes are reported before they happen (a handler may refuse them)
// and while they happen; scrolling is reported after it happened (0 the
// horizontal bar, 1 the vertical one). A fixed column cannot be dragged.
class SyncGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit SyncGrid(QWidget* parent = nullptr);

    void AddColumn(const QString& key, const QString& header, int widthPixels, bool fixed = false);
    int ColumnIndex(const QString& key) const; // 1-based; 0 when absent
    int ColumnWidth(int column) const;
    // Widens the columns (1-based) alike, to the widest cell text among them,
    // when that text does not fit; never narrows one.
    void WidenToContents(const QList<int>& columns);
    int HeaderHeight() const;
    void setRowHeightPixels(int pixels);
    void setGridColours(const QColor& back, const QColor& lines);

    int Rows() const { return rowCount(); }
    // Appends a row of empty cells; returns its number.
    int AddRow();
    void RemoveRow(int row);
    // Rows row .. row + count - 1 at once.
    void RemoveRows(int row, int count);
    qint32 RowData(int row) const;
    void setRowData(int row, qint32 value);
    QString CellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    QColor CellForeColor(int row, int column) const;
    void setCellForeColor(int row, int column, const QColor& colour);
    QColor CellBackColor(int row, int column) const;
    void setCellBackColor(int row, int column, const QColor& colour);

    void setRedraw(bool on) { setUpdatesEnabled(on); }
    bool Redraw() const { return updatesEnabled(); }
    bool HorizontalScrollBarShown() const;
    bool VerticalScrollBarShown() const;
    int ScrollOffsetX() const;
    int ScrollOffsetY() const;

signals:
    void BeforeColumnResize(int column, bool& cancel);
    void ColumnResizing(int column, int newWidth, bool& cancel);
    void Scrolled(int bar);
    // A mouse button released over a cell (row and column from 1).
    void CellMouseUp(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTableWidgetItem* cell(int row, int column) const;
    void onSectionResized(int logical, int oldSize, int newSize);

    QStringList m_keys;
    QList<bool> m_fixed;
    bool m_restoring = false;
};
