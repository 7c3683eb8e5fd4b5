#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QScrollArea>
#include <QString>

class QLabel;
class QVBoxLayout;

// Colours are written 0x00BBGGRR by the callers (red in the low byte).
QColor bgrToColor(quint32 bgr);

// A vertical stack of collapsible bars over a gradient background. Each bar
// has a title (with an optional image from the title image list) and a list
// of items; an item is a clickable link or plain, word-wrapped text.
//
// Keys of bars, and of items within a bar, are compared without regard to
// case. Positions are 0-based. Removed bars and items are hidden at once and
// deleted from the event loop, so a handler of itemClick or barStateChanged
// may remove the very object it was told about.
class ExplorerBar : public QScrollArea {
    Q_OBJECT
public:
    // Bar states as the bar reports them. setState takes 0 as collapsed and
    // any other number as expanded (kept as 1).
    enum BarState { Collapsed = 0, Expanded = 1 };
    enum ItemType { Link = 0, Text = 1 };
    // Directions of the background gradient from the start to the end colour.
    enum GradientDirection { Vertical = 0, Horizontal = 1 };

    class Bar;

    class Item : public QWidget {
    public:
        const QString& key() const { return m_key; }
        const QString& text() const { return m_text; }
        void setText(const QString& text);
        // Into the explorer bar's item images; -1 (or any index out of range) shows none.
        int iconIndex() const { return m_iconIndex; }
        void setIconIndex(int index);
        // Link (0) or Text (1); any other number counts as text.
        int type() const { return m_type; }
        void setType(int type);
        qint32 itemData() const { return m_itemData; }
        void setItemData(qint32 data) { m_itemData = data; }
        quint32 textColor() const { return m_textColor; }
        void setTextColor(quint32 bgr);
        quint32 textHotColor() const { return m_textHotColor; }
        void setTextHotColor(quint32 bgr);
        // The bar that holds the item; null once the item is removed.
        Bar* bar() const { return m_bar; }
        // Whether the mouse is over a link.
        bool isHot() const { return m_hot; }

    protected:
        void enterEvent(QEnterEvent* e) override;
        void leaveEvent(QEvent* e) override;
        void mousePressEvent(QMouseEvent* e) override;
        void mouseReleaseEvent(QMouseEvent* e) override;

    private:
        friend class Bar;
        friend class ExplorerBar;
        Item(Bar* bar, const QString& key, const QString& text, int iconIndex, int type, qint32 itemData);
        void refreshLook();
        void refreshIcon();

        Bar* m_bar;
        QString m_key;
        QString m_text;
        int m_iconIndex;
        int m_type;
        qint32 m_itemData;
        quint32 m_textColor;
        quint32 m_textHotColor;
        bool m_hot = false;
        bool m_pressed = false;
        QLabel* m_icon;
        QLabel* m_label;
    };

    class Bar : public QWidget {
    public:
        const QString& key() const { return m_key; }
        const QString& title() const { return m_title; }
        void setTitle(const QString& title);
        // Into the explorer bar's title images; -1 shows none.
        int titleImage() const { return m_titleImage; }
        void setTitleImage(int index);
        int state() const { return m_state; }
        // Emits nothing: only a click on the title reports a state change.
        void setState(int state);
        bool isExpanded() const { return m_state == Expanded; }
        // A flag for the bar's owner (the style picks its colour set by it).
        bool special() const { return m_special; }
        void setSpecial(bool on) { m_special = on; }

        quint32 titleBackLight() const { return m_titleBackLight; }
        void setTitleBackLight(quint32 bgr);
        quint32 titleBackDark() const { return m_titleBackDark; }
        void setTitleBackDark(quint32 bgr);
        quint32 background() const { return m_background; }
        void setBackground(quint32 bgr);
        quint32 titleText() const { return m_titleText; }
        void setTitleText(quint32 bgr);
        quint32 titleTextHot() const { return m_titleTextHot; }
        void setTitleTextHot(quint32 bgr);
        // The colours a new item starts with; items keep their own afterwards.
        quint32 itemText() const { return m_itemText; }
        void setItemText(quint32 bgr);
        quint32 itemTextHot() const { return m_itemTextHot; }
        void setItemTextHot(quint32 bgr);
        // Drawn at the bottom right of the item area, behind the items.
        const QPixmap& backgroundPicture() const { return m_backgroundPicture; }
        void setBackgroundPicture(const QPixmap& picture);

        // before: the position to insert in front of; -1 or past the end appends.
        // An item with the same key is returned as it is.
        Item* addItem(const QString& key, const QString& text, int iconIndex = -1, int type = Link,
                      qint32 itemData = 0, int before = -1);
        Item* item(const QString& key) const;
        Item* item(int position) const;
        int itemCount() const { return int(m_items.size()); }
        int indexOf(const QString& key) const;
        bool removeItem(const QString& key);
        bool removeItem(int position);
        const QList<Item*>& items() const { return m_items; }

        // The explorer bar that holds the bar; null once the bar is removed.
        ExplorerBar* explorerBar() const { return m_owner; }
        // The clickable title strip.
        QWidget* titleWidget() const { return m_titleWidget; }
        // Whether the mouse is over the title.
        bool isTitleHot() const;
        // Whether the title text shows whole.
        bool TitleFits() const;

    private:
        friend class ExplorerBar;
        friend class Item;
        Bar(ExplorerBar* owner, const QString& key, const QString& title);
        void toggleByUser();
        void refreshLook();
        void refreshIcons();
        QPixmap titlePixmap() const;
        void drawTitle(QPainter& p, const QRect& r, bool hot) const;
        int titleTextLeft() const;
        int titleTextWidth(int stripWidth) const;
        int titleOverhang() const;
        int titleBandHeight(int stripWidth) const;
        int titleFlags(int stripWidth) const;
        QRect titleTextRect(int stripWidth) const;
        QFont titleFont() const;
        void drawBody(QPainter& p, const QRect& r) const;

        ExplorerBar* m_owner;
        QString m_key;
        QString m_title;
        int m_titleImage = -1;
        int m_state = Expanded;
        bool m_special = false;
        quint32 m_titleBackLight = 0xFFFFFF;
        quint32 m_titleBackDark = 0xE0C6B5;
        quint32 m_background = 0xF7DFD6;
        quint32 m_titleText = 0x8E3D21;
        quint32 m_titleTextHot = 0xFF8E42;
        quint32 m_itemText = 0x8E3D21;
        quint32 m_itemTextHot = 0xFF8E42;
        QPixmap m_backgroundPicture;
        QList<Item*> m_items;
        QWidget* m_titleWidget;
        QWidget* m_body;
        QVBoxLayout* m_bodyLayout;

        class TitleStrip;
        class Body;
    };

    explicit ExplorerBar(QWidget* parent = nullptr);
    ~ExplorerBar() override;

    // before: the position to insert in front of; -1 or past the end appends.
    // A bar with the same key is returned as it is.
    Bar* addBar(const QString& key, const QString& title, int before = -1);
    Bar* bar(const QString& key) const;
    Bar* bar(int position) const;
    int barCount() const { return int(m_bars.size()); }
    int indexOf(const QString& key) const;
    const QList<Bar*>& bars() const { return m_bars; }
    bool removeBar(const QString& key);
    bool removeBar(int position);
    void clear();

    void setItemImages(QList<QIcon> images);
    const QList<QIcon>& itemImages() const { return m_itemImages; }
    void setTitleImages(QList<QIcon> images);
    const QList<QIcon>& titleImages() const { return m_titleImages; }

    // The background gradient runs from the start to the end colour.
    void setBackColours(quint32 startBgr, quint32 endBgr);
    quint32 backColourStart() const { return m_backStart; }
    quint32 backColourEnd() const { return m_backEnd; }
    // GradientDirection; any other number counts as Vertical.
    void setBackGradientDirection(int direction);
    int backGradientDirection() const { return m_direction; }
    // On: the whole bar draws in the application palette's colours and the set
    // colours are kept but not shown.
    void setUseThemeColours(bool on);
    bool useThemeColours() const { return m_themed; }

    // Off: nothing is painted until it is switched on again, which repaints once.
    void setRedraw(bool on);
    bool redraw() const { return m_redraw; }

signals:
    // Links only: a text item never reports a click.
    void itemClick(ExplorerBar::Bar* bar, ExplorerBar::Item* item);
    // Only when the user toggles a bar by its title; state is the new one.
    void barStateChanged(ExplorerBar::Bar* bar, int state);

private:
    friend class Bar;
    friend class Item;
    class Canvas;
    void refreshAll();
    void detach(Bar* bar);

    Canvas* m_canvas;
    QVBoxLayout* m_layout;
    QList<Bar*> m_bars;
    QList<QIcon> m_itemImages;
    QList<QIcon> m_titleImages;
    quint32 m_backStart = 0xE6A27B;
    quint32 m_backEnd = 0xD26F63;
    int m_direction = Vertical;
    bool m_themed = false;
    bool m_redraw = true;
};
