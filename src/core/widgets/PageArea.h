#pragma once

#include <QList>
#include <QWidget>

// Pages shown one at a time in the same place (the frames of a wizard or of
// an options dialog): each page fills the area, and the area asks for the
// room of its largest page whichever page is showing, so that switching
// pages never cuts one off.
class PageArea : public QWidget {
public:
    explicit PageArea(QWidget* parent = nullptr);

    // The page becomes a child of the area; its visibility stays its own.
    void addPage(QWidget* page);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_pages;
};
