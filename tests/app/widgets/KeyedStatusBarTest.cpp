/*
 * Builds a status bar in a shown host with three panels sized fixed, fit to text and spring, then
 * checks how panels are found by number and by key, that text set by key reaches its panel, the
 * widths each panel keeps, the size grip switch, and that clearing removes every panel and key.
 */
#include "app/widgets/KeyedStatusBar.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(KeyedStatusBar, PanelsAreFoundByNumberAndByKeyAndKeepTheirMinimumWidth)
{
    QWidget host;
    KeyedStatusBar bar(&host);
    bar.AddPanel("", 300, KeyedStatusBar::Sizing::Fixed, "DBT:STATUS");
    bar.AddPanel("a rather long project name", 100, KeyedStatusBar::Sizing::Fit);
    bar.AddPanel("", 64, KeyedStatusBar::Sizing::Spring);
    // The host is resized and shown before any width is read, so the layout has given each panel
    // its real width.
    host.resize(900, 20);
    host.show();

    ASSERT_EQ(bar.PanelCount(), 3);
    // Panels are numbered from 1, so with three panels both 0 and 4 fall outside and give null.
    EXPECT_EQ(bar.Panel(0), nullptr);
    EXPECT_EQ(bar.Panel(4), nullptr);
    // The key is matched without regard to letter case.
    EXPECT_EQ(bar.Panel("dbt:status"), bar.Panel(1));
    // An empty key finds nothing, even though the second and third panels were added without a
    // key.
    EXPECT_EQ(bar.Panel(""), nullptr);
    EXPECT_TRUE(bar.SetPanelText("DBT:STATUS", "Getting - Views: 50%"));
    EXPECT_EQ(bar.Panel(1)->text(), "Getting - Views: 50%");
    EXPECT_FALSE(bar.SetPanelText("NOPE", "x"));
    EXPECT_EQ(bar.Panel(1)->width(), 300);
    EXPECT_GE(bar.Panel(2)->width(), bar.Panel(2)->sizeHint().width());
    EXPECT_GE(bar.Panel(3)->width(), 64);

    bar.setSizeGrip(false);
    EXPECT_FALSE(bar.SizeGrip());
    bar.setSizeGrip(true);
    EXPECT_TRUE(bar.SizeGrip());

    bar.ClearPanels();
    EXPECT_EQ(bar.PanelCount(), 0);
    EXPECT_EQ(bar.Panel("DBT:STATUS"), nullptr);
}
