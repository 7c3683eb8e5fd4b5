#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSizeGrip;

// A status bar of panels drawn into a host widget. Panels are added left to
// right; a panel with a key can have its text set by that key. A panel is at
// least its minimum width; a "fit" panel grows to its text, the one spring
// panel takes the width that is left. When the bar is narrower than that, the
// panels first give up their room beyond their texts (an empty fixed panel all
// of it); then the widest texts are shortened in the middle, the whole text as
// tooltip. Panels never run past the bar's edge nor hold the window wider.
class KeyedStatusBar : public QWidget {
    Q_OBJECT
public:
    enum class Sizing { Fixed, Fit, Spring };

    // Creates the bar filling Host (which keeps it at its own size).
    explicit KeyedStatusBar(QWidget* Host);

    void setSizeGrip(bool On);
    bool SizeGrip() const;

    // Style, icon and item data of the original component are not kept: every
    // panel of this program has the standard style, no icon and item data 0.
    QLabel* AddPanel(const QString& Text, int MinWidth, Sizing Sizing, const QString& Key = {});
    int PanelCount() const { return int(m_panels.size()); }
    // 1-based, as panels are numbered.
    QLabel* Panel(int Index) const;
    QLabel* Panel(const QString& Key) const;
    // False when no panel has that key.
    bool SetPanelText(const QString& Key, const QString& Text);
    void ClearPanels();
    void Redraw();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutStrip();
    // Gives each panel its width within Room pixels.
    void sizePanels(int Room);

    struct Entry {
        QLabel* label;
        QString key;
        Sizing sizing;
    };
    QWidget* m_strip;
    QHBoxLayout* m_layout;
    QSizeGrip* m_grip;
    QList<Entry> m_panels;
};
