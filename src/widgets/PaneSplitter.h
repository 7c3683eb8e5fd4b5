#pragma once

#include <QObject>
#include <QPointer>

class QRubberBand;
class QWidget;

// The bar along the right edge of a left-aligned pane: dragging it changes the
// pane's width. The bar is the pane's own rightmost SplitSize pixels, so
// whatever the pane shows there (a split button) stays reachable. Without full
// drag a line follows the mouse and the width changes on release.
class PaneSplitter : public QObject {
    Q_OBJECT
public:
    explicit PaneSplitter(QObject* parent = nullptr);
    ~PaneSplitter() override;

    bool FullDrag() const { return m_fullDrag; }
    void setFullDrag(bool Value) { m_fullDrag = Value; }
    int SplitSize() const { return m_splitSize; }
    void setSplitSize(int Value) { m_splitSize = Value; }

    void Attach(QWidget* Pane);
    void Detach();
    QWidget* Pane() const { return m_pane; }
    bool Dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onBar(int x) const;
    // The pane width for a bar whose grab point is at x, kept inside the pane's parent.
    int widthFor(int x) const;
    void showLine(int width);

    QPointer<QWidget> m_pane;
    QPointer<QRubberBand> m_line;
    bool m_fullDrag = false;
    bool m_dragging = false;
    int m_splitSize = 10;
    int m_grabOffset = 0;
};
