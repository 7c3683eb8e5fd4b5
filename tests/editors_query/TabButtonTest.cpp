/*
 * Drives a tabButton with synthetic mouse and key events and checks its state and how often it
 * emits Pressed. Each test gets a fresh button captioned "Results", sized 80x24, with a spy on
 * Pressed. The press and release helpers send an event straight to the widget at a local point,
 * (2,2) by default, with the global point mapped from it. The tests cover the left-button state
 * table, other buttons pressed mid-click, a click on the caption, Enter with modifiers, and the
 * direct methods and edge styles.
 */
#include "editors/tabButton.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TabButtonTest : ::testing::Test {
    TabButtonTest()
    {
        b.setCaption(QStringLiteral("Results"));
        // The size keeps the default point (2,2) inside the button, so the release at (500,500) in
        // the first test is clearly outside it.
        b.resize(80, 24);
    }
    // held is the button mask after the event: a left press passes LeftButton and its release
    // passes NoButton. Keyboard modifiers are always empty.
    void press(Qt::MouseButton button, Qt::MouseButtons held, QPoint at = {2, 2})
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, b.mapToGlobal(at), button, held, {});
        QCoreApplication::sendEvent(&b, &e);
    }
    void release(Qt::MouseButton button, Qt::MouseButtons held, QPoint at = {2, 2})
    {
        QMouseEvent e(QEvent::MouseButtonRelease, at, b.mapToGlobal(at), button, held, {});
        QCoreApplication::sendEvent(&b, &e);
    }
    tabButton b;
    // Declared after b, so it is built after b and can connect to the live button.
    QSignalSpy spy{&b, &tabButton::Pressed};
};

TEST_F(TabButtonTest, LeftPressAndReleaseFollowTheStateTable)
{
    // A left press only shows the pressed look. The spy stays at 0 until the release.
    press(Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b.state(), tabButton::NormalPressed);
    EXPECT_EQ(spy.count(), 0);
    // Released off the control: still selects it.
    release(Qt::LeftButton, Qt::NoButton, QPoint(500, 500));
    EXPECT_EQ(b.state(), tabButton::Selected);
    EXPECT_EQ(spy.count(), 1);
    // On a selected button: selected-pressed, then selected again with another event.
    press(Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b.state(), tabButton::SelectedPressed);
    release(Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(b.state(), tabButton::Selected);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TabButtonTest, OtherButtonsRestoreTheLookWithoutEvent)
{
    press(Qt::LeftButton, Qt::LeftButton);
    // A right press while left is held drops the look back to Normal. Neither the right release
    // nor anything before it emits; the later left release still selects and emits once.
    press(Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(b.state(), tabButton::Normal);
    release(Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(b.state(), tabButton::Normal);
    EXPECT_EQ(spy.count(), 0);
    release(Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(b.state(), tabButton::Selected);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(TabButtonTest, ClickOnCaptionRaisesTwice)
{
    // A click at the caption's centre is expected to emit twice, where the first test's clicks
    // away from the caption emit once per release.
    const QPoint c = b.captionRect().center();
    press(Qt::LeftButton, Qt::LeftButton, c);
    release(Qt::LeftButton, Qt::NoButton, c);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TabButtonTest, OnlyPlainEnterActsOnTheKeyboard)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int events;
    } cases[] = {{Qt::Key_Return, Qt::NoModifier, 1}, {Qt::Key_Return, Qt::ShiftModifier, 0},
                 {Qt::Key_Return, Qt::ControlModifier, 0}, {Qt::Key_Return, Qt::AltModifier, 0},
                 {Qt::Key_Space, Qt::NoModifier, 0}};
    for (const auto& c : cases) {
        // Each case starts from Normal with a cleared spy, so counts and states belong to that key
        // alone. Only plain Return emits and selects; Shift, Ctrl or Alt with Return, and Space,
        // leave it Normal.
        b.NotPressed();
        spy.clear();
        QTest::keyRelease(&b, c.key, c.mods);
        EXPECT_EQ(spy.count(), c.events) << c.key << " " << c.mods;
        EXPECT_EQ(b.state(), c.events ? tabButton::Selected : tabButton::Normal);
    }
}

TEST_F(TabButtonTest, MethodsAndStyles)
{
    // IsPressed(false) selects without emitting, while IsPressed(true) emits.
    b.IsPressed(false);
    EXPECT_EQ(b.state(), tabButton::Selected);
    EXPECT_EQ(spy.count(), 0);
    b.IsPressed(true);
    EXPECT_EQ(spy.count(), 1);
    b.NotPressed();
    EXPECT_EQ(b.state(), tabButton::Normal);
    EXPECT_EQ(spy.count(), 1);

    const struct {
        int style;
        bool top, bottom;
    } styles[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, true, true}, {-1, true, true}};
    for (const auto& s : styles) {
        b.setButtonStyle(s.style);
        EXPECT_EQ(b.hasTopEdge(), s.top) << s.style;
        EXPECT_EQ(b.hasBottomEdge(), s.bottom) << s.style;
    }
    // No top edge: the caption moves up.
    b.setButtonStyle(0);
    // The caption's top under style 0, which has both edges, is the baseline for style 2.
    const int full = b.captionRect().top();
    b.setButtonStyle(2);
    EXPECT_LT(b.captionRect().top(), full);
    EXPECT_EQ(b.Caption(), "Results");
}

} // namespace
