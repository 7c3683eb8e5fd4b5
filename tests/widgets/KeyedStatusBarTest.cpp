/*
 * Checks KeyedStatusBar: panels numbered from 1, found by key without regard to case, and laid out
 * inside the host's width. When the bar is too narrow, an empty fixed panel lends its room and
 * short texts give up their minimum widths before the widest text is cut. A cut panel keeps its
 * whole text and shows it as a tooltip, so an empty tooltip means a panel's text is whole.
 */
#include "widgets/KeyedStatusBar.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

TEST(KeyedStatusBar, PanelsAreFoundByNumberAndByKeyAndKeepTheirMinimumWidth)
{
    QWidget host;
    KeyedStatusBar bar(&host);
    // The width is exact for a Fixed panel and a floor for Fit and Spring panels; the last
    // argument is the lookup key.
    bar.AddPanel("", 300, KeyedStatusBar::Sizing::Fixed, "DBT:STATUS");
    bar.AddPanel("a rather long project name", 100, KeyedStatusBar::Sizing::Fit);
    bar.AddPanel("", 64, KeyedStatusBar::Sizing::Spring);
    host.resize(900, 20);
    host.show();

    ASSERT_EQ(bar.PanelCount(), 3);
    // Numbering starts at 1, so 0 and 4 are out of range for three panels.
    EXPECT_EQ(bar.Panel(0), nullptr);
    EXPECT_EQ(bar.Panel(4), nullptr);
    EXPECT_EQ(bar.Panel("dbt:status"), bar.Panel(1));
    // An empty key finds nothing, although two panels were added without a key.
    EXPECT_EQ(bar.Panel(""), nullptr);
    EXPECT_TRUE(bar.SetPanelText("DBT:STATUS", "Getting - Views: 50%"));
    EXPECT_EQ(bar.Panel(1)->text(), "Getting - Views: 50%");
    EXPECT_FALSE(bar.SetPanelText("NOPE", "x"));
    EXPECT_EQ(bar.Panel(1)->width(), 300);
    // A Fit panel is at least as wide as its text asks.
    EXPECT_GE(bar.Panel(2)->width(), bar.Panel(2)->sizeHint().width());
    EXPECT_GE(bar.Panel(3)->width(), 64);

    bar.setSizeGrip(false);
    EXPECT_FALSE(bar.SizeGrip());
    bar.setSizeGrip(true);
    EXPECT_TRUE(bar.SizeGrip());

    // Clearing drops the keys as well as the panels.
    bar.ClearPanels();
    EXPECT_EQ(bar.PanelCount(), 0);
    EXPECT_EQ(bar.Panel("DBT:STATUS"), nullptr);
}

TEST(KeyedStatusBar, ABarTooNarrowShrinksItsPanelsWithinItsEdgeAndTellsTheirWholeTexts)
{
    QWidget host;
    KeyedStatusBar bar(&host);
    bar.AddPanel("", 300, KeyedStatusBar::Sizing::Fixed, "DBT:STATUS");
    const QString server = "embedded:/home/someone/.local/share/Kolmstead/demo/server";
    for (const QString& text : {QString("Demo"), server, QString("Demo"), QString("dbo")})
        bar.AddPanel(text, 125, KeyedStatusBar::Sizing::Fit);
    bar.AddPanel("", 64, KeyedStatusBar::Sizing::Spring);
    // 400 px cannot hold 300 + 4 × 125 + 64 = 864 px of panel widths.
    host.resize(400, 20);
    host.show();
    QApplication::processEvents();

    for (int i = 1; i <= bar.PanelCount(); ++i) {
        const QLabel* panel = bar.Panel(i);
        SCOPED_TRACE(i);
        // The panel's right edge is mapped into host coordinates to check that it stays inside the
        // bar.
        EXPECT_LE(panel->mapTo(&host, QPoint(panel->width(), 0)).x(), host.width()) << "inside the bar";
    }
    EXPECT_LT(bar.Panel(1)->width(), 300) << "an empty fixed panel lends its room";
    // Panels 2, 4 and 5 hold the short texts.
    for (const int shortText : {2, 4, 5})
        EXPECT_EQ(bar.Panel(shortText)->toolTip(), QString()) << "short texts stay whole " << shortText;
    const QLabel* cut = bar.Panel(3);
    EXPECT_EQ(cut->text(), server) << "the panel keeps its whole text";
    // The panel is narrower than its text needs, so the text is shown cut.
    EXPECT_LT(cut->width(), cut->fontMetrics().horizontalAdvance(server));
    EXPECT_EQ(cut->toolTip(), server);

    host.resize(1400, 20);
    QApplication::processEvents();
    EXPECT_GE(cut->width(), cut->fontMetrics().horizontalAdvance(server)) << "room again: the whole text";
    EXPECT_EQ(cut->toolTip(), QString());
    EXPECT_GE(bar.Panel(2)->width(), 125) << "a short text keeps the minimum width";
}

TEST(KeyedStatusBar, ShortTextsGiveUpTheirMinimumWidthsBeforeALongTextIsShortened)
{
    // The main window's panels.
    QWidget host;
    KeyedStatusBar bar(&host);
    bar.AddPanel("", 300, KeyedStatusBar::Sizing::Fixed, "DBT:STATUS");
    const QString texts[] = {"Demo", "embedded:/home/someone/.local/share/Kolmstead/demo/server", "Demo",
                             "(Windows authentication) (dbo)"};
    bar.AddPanel(texts[0], 100, KeyedStatusBar::Sizing::Fit);
    for (int i = 1; i < 4; ++i)
        bar.AddPanel(texts[i], 125, KeyedStatusBar::Sizing::Fit);
    // Nine panels in all, so Panel(9) is the trailing Spring.
    bar.AddPanel("", 15, KeyedStatusBar::Sizing::Fixed);
    bar.AddPanel("$/Demo", 125, KeyedStatusBar::Sizing::Fit);
    bar.AddPanel("someone", 125, KeyedStatusBar::Sizing::Fit);
    bar.AddPanel("", 64, KeyedStatusBar::Sizing::Spring);
    host.show();
    const auto whole = [&](int i) { return bar.Panel(i)->toolTip().isEmpty(); };

    // At both widths every text fits whole once the short texts give up their minimum widths.
    for (const int width : {1270, 1000}) {
        host.resize(width, 20);
        QApplication::processEvents();
        for (int i = 1; i <= bar.PanelCount(); ++i)
            EXPECT_TRUE(whole(i)) << "panel " << i << " at " << width << " px";
        EXPECT_LE(bar.Panel(9)->geometry().right(), host.width());
    }
    // The progress text takes its panel's width again.
    bar.SetPanelText("DBT:STATUS", "Getting - Stored Procedures: 25%");
    QApplication::processEvents();
    EXPECT_EQ(bar.Panel(1)->width(), 300);

    // The main window's first size: only the widest text is shortened.
    bar.SetPanelText("DBT:STATUS", "");
    // Emptying the status panel and narrowing to 688 px leaves panel 3, the longest text, as the
    // only one cut.
    host.resize(688, 20);
    QApplication::processEvents();
    for (int i = 1; i <= bar.PanelCount(); ++i) {
        if (i != 3) {
            EXPECT_TRUE(whole(i)) << "panel " << i;
        }
    }
    EXPECT_EQ(bar.Panel(3)->toolTip(), texts[1]);
    EXPECT_LE(bar.Panel(9)->geometry().right(), host.width());
}
