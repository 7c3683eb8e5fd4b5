#include "platform/ui/ScriptedUiService.h"

#include <gtest/gtest.h>

TEST(ScriptedUi, RecordsBoxesAndAnswersFromTheQueue)
{
    ui::ScopedScriptedService s;
    s->answer(ui::Answer::No);
    EXPECT_EQ(ui::msgBox("Delete?", ui::Icon::Question, ui::Buttons::YesNo, "Delete Item"), ui::Answer::No);
    // An empty queue gives the default button.
    EXPECT_EQ(ui::msgBox("Delete?", ui::Icon::Question, ui::Buttons::YesNo, "Delete Item", 2), ui::Answer::No);
    EXPECT_EQ(ui::msgBox("Go on?", ui::Icon::Question, ui::Buttons::YesNoCancel, "T"), ui::Answer::Yes);
    EXPECT_EQ(ui::msgBox("x", ui::Icon::Critical, ui::Buttons::OK, "Connection Error", 9), ui::Answer::OK);
    ASSERT_EQ(s->boxes.size(), 4);
    EXPECT_EQ(s->boxes[0].title, "Delete Item");
    EXPECT_EQ(s->boxes[3].icon, ui::Icon::Critical);
    EXPECT_EQ(s->pendingAnswers(), 0u);
}

TEST(ScriptedUi, BusyCursorNests)
{
    ui::ScopedScriptedService s;
    {
        ui::BusyCursor a;
        {
            ui::BusyCursor b;
            EXPECT_EQ(s->busyDepth, 2);
        }
        EXPECT_EQ(s->busyDepth, 1);
    }
    EXPECT_EQ(s->busyDepth, 0);
    EXPECT_EQ(s->busyPeak, 2);
}

TEST(ScriptedUi, ScopeRestoresThePreviousService)
{
    ui::ScopedScriptedService outer;
    {
        ui::ScopedScriptedService inner;
        ui::msgBox("inner", ui::Icon::None, ui::Buttons::OK, "");
        EXPECT_EQ(inner->boxes.size(), 1);
    }
    ui::msgBox("outer", ui::Icon::None, ui::Buttons::OK, "");
    ASSERT_EQ(outer->boxes.size(), 1);
    EXPECT_EQ(outer->boxes[0].text, "outer");
}
