/*
 * Drives an ExplorerBar with synthetic mouse, enter and leave events and checks how it keeps bars
 * and items, toggles bars from their titles, reports link clicks, wraps text, switches redraw and
 * applies the style helpers. The fixture shows the widget at 240 by 400 and records every
 * itemClick and barStateChanged signal in order. After recording, it calls an optional per-test
 * hook, so a test can act from inside the signal, for instance by removing the sender. The tests
 * that remove bars or items flush deferred deletes before ending, and QPointer checks are made
 * only after that flush.
 */
#include "widgets/ExplorerBar.h"
#include "widgets/ExplorerBarStyle.h"

#include "core/TAVROError.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bar = ExplorerBar::Bar;
using Item = ExplorerBar::Item;

// A press and release at the middle of the widget, as a user's click arrives.
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    // QRectF keeps the middle exact: a 240 by 400 widget is pressed at 120,200.
    const QPointF local = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    // The release carries NoButton as the held buttons, because none remain pressed after it.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so any signal the widget emits has fired before click returns.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void runDeferredDeletes()
{
    // A null receiver flushes deleteLater requests for every object; without this, QPointer checks
    // would still see removed bars and items alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keys in display order, so a whole layout is compared in one assertion.
QStringList barKeys(const ExplorerBar& eb)
{
    QStringList keys;
    for (Bar* b : eb.bars())
        keys << b->key();
    return keys;
}

QStringList itemKeys(const Bar& bar)
{
    QStringList keys;
    for (Item* i : bar.items())
        keys << i->key();
    return keys;
}

struct ItemClick {
    Bar* bar;
    Item* item;
};
struct StateChange {
    Bar* bar;
    int state;
};

class ExplorerBarTest : public ::testing::Test {
protected:
    ExplorerBarTest()
    {
        // Shown, because isVisible on an item is false under a hidden parent whatever the bar's
        // state.
        eb.resize(240, 400);
        eb.show();
        QObject::connect(&eb, &ExplorerBar::itemClick, [this](Bar* b, Item* i) {
            // Recorded before the hook runs, so the record survives a hook that removes the bar or
            // item or throws.
            clicks.push_back({b, i});
            if (onItemClick)
                onItemClick(b, i);
        });
        QObject::connect(&eb, &ExplorerBar::barStateChanged, [this](Bar* b, int state) {
            states.push_back({b, state});
            if (onStateChange)
                onStateChange(b, state);
        });
    }

    ExplorerBar eb;
    QList<ItemClick> clicks;
    QList<StateChange> states;
    // Empty unless a test assigns it.
    std::function<void(Bar*, Item*)> onItemClick;
    std::function<void(Bar*, int)> onStateChange;
};

} // namespace

// bgrToColor reads the value as 0x00BBGGRR: 0xA28964 gives red 0x64, green 0x89, blue 0xA2.
TEST(ExplorerBarColour, BgrValuesTakeRedFromTheLowByte)
{
    EXPECT_EQ(bgrToColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(bgrToColor(0x00FF00), QColor(0, 255, 0));
    EXPECT_EQ(bgrToColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(bgrToColor(0xA28964), QColor(0x64, 0x89, 0xA2));
}

TEST_F(ExplorerBarTest, BarsAndItemsGoWhereTheirPositionSaysAndKeysStayUnique)
{
    Bar* tools = eb.addBar("Tools", "Functions Available");
    // Position is an insertion index: 0 puts Item ahead of Tools, and 7, past the end, appends.
    Bar* item = eb.addBar("Item", "Selected Item", 0);
    eb.addBar("Description", "Description", 7); // past the end: appended
    EXPECT_EQ(barKeys(eb), QStringList({"Item", "Tools", "Description"}));
    // Keys compare without case; a duplicate key returns the existing bar and keeps its first
    // title.
    EXPECT_EQ(eb.addBar("TOOLS", "another title"), tools);
    EXPECT_EQ(tools->title(), "Functions Available");
    EXPECT_EQ(eb.bar("item"), item);
    // Bar indexes are zero-based here: Item, Tools, Description are 0, 1, 2, and 3 is out of
    // range.
    EXPECT_EQ(eb.bar(1), tools);
    EXPECT_EQ(eb.bar(3), nullptr);
    EXPECT_EQ(eb.bar("Nope"), nullptr);
    EXPECT_EQ(eb.indexOf("Description"), 2);

    item->addItem("RefreshNode", "Refresh from here", 58, ExplorerBar::Link, 15);
    item->addItem("mnuPopupCheckIn", "Check In", 61, ExplorerBar::Link, 7, item->indexOf("RefreshNode"));
    item->addItem("mnuPopupEditItem", "Edit x", 82, ExplorerBar::Link, 2, 0);
    // Traced: Refresh; CheckIn at Refresh's index 0 goes before it; EditItem at 0 goes first;
    // Refresh now sits at 2, so Permissions lands just before it.
    item->addItem("mnuPopupEditPermission", "Permissions", 51, ExplorerBar::Link, 33, item->indexOf("RefreshNode"));
    EXPECT_EQ(itemKeys(*item),
              QStringList({"mnuPopupEditItem", "mnuPopupCheckIn", "mnuPopupEditPermission", "RefreshNode"}));
    Item* refresh = item->item("refreshnode");
    ASSERT_NE(refresh, nullptr);
    // A duplicate item key returns the existing item with its text, data and type untouched.
    EXPECT_EQ(item->addItem("RefreshNode", "other", 1, ExplorerBar::Text, 99), refresh);
    EXPECT_EQ(refresh->text(), "Refresh from here");
    EXPECT_EQ(refresh->itemData(), 15);
    EXPECT_EQ(refresh->type(), ExplorerBar::Link);
    EXPECT_EQ(item->item(1)->key(), "mnuPopupCheckIn");
    EXPECT_EQ(item->item(4), nullptr);
    EXPECT_EQ(item->item(-1), nullptr);
    EXPECT_EQ(item->indexOf("Nope"), -1);

    // After CheckIn goes by key, index 0 is EditItem; the second call for CheckIn and index 5 both
    // find nothing.
    EXPECT_TRUE(item->removeItem("MNUPOPUPCHECKIN"));
    EXPECT_TRUE(item->removeItem(0));
    EXPECT_FALSE(item->removeItem("mnuPopupCheckIn"));
    EXPECT_FALSE(item->removeItem(5));
    EXPECT_EQ(itemKeys(*item), QStringList({"mnuPopupEditPermission", "RefreshNode"}));

    EXPECT_TRUE(eb.removeBar("tools"));
    EXPECT_FALSE(eb.removeBar("Tools"));
    // With Tools gone the bars are Item and Description, so index 1 removes Description.
    EXPECT_TRUE(eb.removeBar(1));
    EXPECT_EQ(barKeys(eb), QStringList({"Item"}));
    // A removed bar is detached at once, though the object is still reachable until deferred
    // deletes run.
    EXPECT_EQ(tools->explorerBar(), nullptr);
    eb.clear();
    EXPECT_EQ(eb.barCount(), 0);
    EXPECT_EQ(eb.bar("Item"), nullptr);
    runDeferredDeletes();
}

TEST_F(ExplorerBarTest, ATitleClickTogglesTheBarAndReportsTheNewStateButCodeDoesNot)
{
    Bar* bar = eb.addBar("Description", "Description");
    bar->addItem("DescriptionText", "Some words", -1, ExplorerBar::Text);
    Item* text = bar->item(0);
    EXPECT_EQ(bar->state(), ExplorerBar::Expanded);
    EXPECT_TRUE(text->isVisible());

    click(bar->titleWidget());
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0].bar, bar);
    EXPECT_EQ(states[0].state, ExplorerBar::Collapsed);
    EXPECT_EQ(bar->state(), ExplorerBar::Collapsed);
    EXPECT_FALSE(text->isVisible());

    click(bar->titleWidget());
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[1].state, ExplorerBar::Expanded);
    EXPECT_TRUE(text->isVisible());

    // A right click does not toggle, and setState changes the bar without emitting
    // barStateChanged, which the final count of two confirms.
    click(bar->titleWidget(), Qt::RightButton);
    bar->setState(ExplorerBar::Collapsed);
    EXPECT_FALSE(text->isVisible());
    // setState also takes a plain int; 1 shows the text again here.
    bar->setState(1);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(states.size(), 2);
}

TEST_F(ExplorerBarTest, OnlyLinksReportClicksAndLightUpUnderTheMouse)
{
    Bar* bar = eb.addBar("Tools", "Options");
    Item* link = bar->addItem("Close", "Close history window", 0, ExplorerBar::Link, 4);
    Item* text = bar->addItem("CommentText", "a comment", -1, ExplorerBar::Text);

    // A text item and a right click on a link report nothing; only a left click on a link does.
    click(text);
    click(link, Qt::RightButton);
    EXPECT_TRUE(clicks.isEmpty());
    click(link);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].bar, bar);
    EXPECT_EQ(clicks[0].item, link);

    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(text->cursor().shape(), Qt::PointingHandCursor);
    for (Item* i : {link, text}) {
        // Enter is sent to both items, but only the link turns hot; a Leave clears it.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), i->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(i, &enter);
    }
    EXPECT_TRUE(link->isHot());
    EXPECT_FALSE(text->isHot());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->isHot());
}

TEST_F(ExplorerBarTest, LongTextWrapsAndItsBarGrowsToHoldIt)
{
    eb.resize(160, 400);
    Bar* bar = eb.addBar("Description", "Description");
    // The long first word is wider than the panel: it may not widen the panel.
    Item* text = bar->addItem("DescriptionText",
                              "dbo.usp_CustomersOfOneRegion returns the customers of one region, with their "
                              "open orders and the date of the last delivery.",
                              -1, ExplorerBar::Text);
    // Lets queued layout requests run, so the geometry below reflects the wrapped text.
    QApplication::processEvents();
    // The long first word must not raise the content's minimum width past the 160 px panel.
    EXPECT_LE(eb.widget()->minimumSizeHint().width(), 160);
    // More than three lines' height shows the text wrapped to the narrow width.
    EXPECT_GT(text->height(), 3 * text->fontMetrics().height());
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    // The bar grew to hold the text: the text item's bottom edge stays inside it.
    EXPECT_LE(text->geometry().bottom(), text->parentWidget()->height());
}

TEST_F(ExplorerBarTest, HandlersMayRemoveWhatTheyWereToldAbout)
{
    Bar* tools = eb.addBar("Tools", "Options");
    Item* rollback = tools->addItem("Rollback", "Rollback to selected object");
    tools->addItem("Close", "Close history window");
    Bar* comment = eb.addBar("Comment", "Comment");
    comment->addItem("CommentText", "text", -1, ExplorerBar::Text);

    // Removes the clicked item from inside its own itemClick; the item is detached at once, and
    // its QPointer turns null once deferred deletes run.
    onItemClick = [](Bar* b, Item* i) { b->removeItem(i->key()); };
    QPointer<Item> watched(rollback);
    click(rollback);
    EXPECT_EQ(itemKeys(*tools), QStringList({"Close"}));
    EXPECT_EQ(rollback->bar(), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(watched.isNull());

    // Removing everything from a click, then from a title toggle.
    onItemClick = [this](Bar*, Item*) { eb.clear(); };
    // Item 0 is now Close; clearing from inside its click removes both bars.
    click(tools->item(0));
    EXPECT_EQ(eb.barCount(), 0);
    runDeferredDeletes();

    comment = eb.addBar("Comment", "Comment");
    QPointer<Bar> watchedBar(comment);
    // Removes the bar from inside its own state-change signal, sent by the title click.
    onStateChange = [this](Bar* b, int) { eb.removeBar(b->key()); };
    click(comment->titleWidget());
    EXPECT_EQ(eb.barCount(), 0);
    runDeferredDeletes();
    EXPECT_TRUE(watchedBar.isNull());
}

TEST_F(ExplorerBarTest, AnErrorThrownByAHandlerIsShownAndGoesNoFurther)
{
    // Records message boxes instead of showing them.
    ui::ScopedScriptedService service;
    Bar* bar = eb.addBar("Tools", "Options");
    Item* link = bar->addItem("Label", "Hide labeled versions");
    onItemClick = [](Bar*, Item*) { throw TAVROError(5, "frmItemHistory", "It went wrong"); };
    // If the thrown TAVROError left the signal, the test would end with an uncaught exception;
    // instead it becomes one critical box showing its message text.
    click(link);
    ASSERT_EQ(service->boxes.size(), 1);
    EXPECT_EQ(service->boxes[0].icon, ui::Icon::Critical);
    EXPECT_EQ(service->boxes[0].text, "It went wrong");
}

TEST_F(ExplorerBarTest, RedrawCanBeSwitchedOffAroundChanges)
{
    // Switching redraw off reaches the viewport and bars added meanwhile; switching it back on
    // re-enables the bars as well.
    eb.setRedraw(false);
    EXPECT_FALSE(eb.viewport()->updatesEnabled());
    Bar* bar = eb.addBar("Comment", "Comment");
    EXPECT_FALSE(bar->updatesEnabled());
    eb.setRedraw(true);
    EXPECT_TRUE(eb.redraw());
    EXPECT_TRUE(bar->updatesEnabled());
}

TEST(ExplorerBarStyle, InitSetsTheWholeBarLook)
{
    ExplorerBar eb;
    eb.setUseThemeColours(true);
    eb.setBackGradientDirection(ExplorerBar::Horizontal);
    // InitEBARStyle overrides earlier settings: the direction returns to Vertical and theme
    // colours are turned off.
    InitEBARStyle(eb);
    EXPECT_EQ(eb.backColourStart(), 0xA28964u);
    EXPECT_EQ(eb.backColourEnd(), 0x514532u);
    EXPECT_EQ(eb.backGradientDirection(), ExplorerBar::Vertical);
    EXPECT_FALSE(eb.useThemeColours());
}

TEST(ExplorerBarStyle, TheSpecialFlagPicksTheColourSetForTheBarAndEachItem)
{
    struct Case {
        const char* setting;
        // A const getter of Bar, called below as (bar->*c.get)().
        quint32 (Bar::*get)() const;
        quint32 plain;
        quint32 special;
    };
    const Case cases[] = {
        {"title background, light", &Bar::titleBackLight, 0xCFCFCF, 0xFFE1C8},
        {"title background, dark", &Bar::titleBackDark, 0x9F9F9F, 0xFFC594},
        {"bar background", &Bar::background, 0xDFDFDF, 0xFFFFFF},
        {"title text", &Bar::titleText, 0xFFFFFF, 0x572100},
        {"title text under the mouse", &Bar::titleTextHot, 0xFFE1C8, 0x7F7F7F},
        {"item text", &Bar::itemText, 0x2A1900, 0x523100},
        {"item text under the mouse", &Bar::itemTextHot, 0xD99837, 0xFFB341},
    };
    for (bool special : {false, true}) {
        ExplorerBar eb;
        Bar* bar = eb.addBar("Tools", "Options");
        // Set before ApplyEBARStyle, which chooses the colour set from it.
        bar->setSpecial(special);
        Item* link = bar->addItem("Label", "Labels", 1);
        Item* text = bar->addItem("Note", "a note", -1, ExplorerBar::Text);
        ApplyEBARStyle(*bar);
        for (const Case& c : cases)
            EXPECT_EQ((bar->*c.get)(), special ? c.special : c.plain) << c.setting << ", special " << special;
        // The same values as the item text rows in the table; link and text items both receive
        // them.
        const quint32 itemText = special ? 0x523100 : 0x2A1900;
        const quint32 itemHot = special ? 0xFFB341 : 0xD99837;
        for (Item* i : {link, text}) {
            EXPECT_EQ(i->textColor(), itemText) << i->key().toStdString();
            EXPECT_EQ(i->textHotColor(), itemHot) << i->key().toStdString();
        }
        // An item added after the style starts with the bar's item colours.
        Item* later = bar->addItem("Rollback", "Rollback to selected object", 2, ExplorerBar::Link, 0, 0);
        EXPECT_EQ(later->textColor(), itemText);
        EXPECT_EQ(later->textHotColor(), itemHot);
    }
}
