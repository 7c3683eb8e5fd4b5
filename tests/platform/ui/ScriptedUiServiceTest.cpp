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

TEST(ScriptedUi, LoginPromptsAnswerFromTheirQueueAndCancelWhenItRunsOut)
{
    ui::ScopedScriptedService s;
    s->answerLogin({true, "joe", "secret"});
    s->answerLogin({false, "ignored", "ignored"});

    QString user = "sa", pwd = "old";
    EXPECT_TRUE(ui::promptSqlLogin("srv", "pubs", user, pwd));
    EXPECT_EQ(user, "joe");
    EXPECT_EQ(pwd, "secret");

    // A cancel, answered or from the empty queue, leaves both values alone.
    for (int i = 0; i < 2; ++i) {
        user = "ann";
        pwd = "kept";
        EXPECT_FALSE(ui::promptVersionStoreLogin("/data/vs/srcsafe.ini", user, pwd));
        EXPECT_EQ(user, "ann");
        EXPECT_EQ(pwd, "kept");
    }
    EXPECT_EQ(s->pendingLoginAnswers(), 0u);

    ASSERT_EQ(s->loginPrompts.size(), 3);
    const ui::LoginPromptRecord& sql = s->loginPrompts[0];
    EXPECT_EQ(sql.request.prompt, ui::LoginPrompt::SqlServer);
    EXPECT_EQ(sql.request.server, "srv");
    EXPECT_EQ(sql.request.database, "pubs");
    EXPECT_EQ(sql.userNameIn, "sa");
    const ui::LoginPromptRecord& vss = s->loginPrompts[2];
    EXPECT_EQ(vss.request.prompt, ui::LoginPrompt::VersionStore);
    EXPECT_EQ(vss.request.iniFile, "/data/vs/srcsafe.ini");
    EXPECT_EQ(vss.userNameIn, "ann");
    EXPECT_TRUE(s->boxes.isEmpty());
}
