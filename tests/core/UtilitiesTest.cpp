/*
 * Checks small helpers of the core: shortcut key texts, turning value lists into text lists,
 * opening a link or reporting a missing browser, whether the clipboard holds text, and the current
 * user's name. Tests that touch the user interface set up a scripted service for their scope. It
 * records opened links and message boxes and supplies the clipboard.
 */
#include "core/modClipboard.h"
#include "core/modGeneral.h"
#include "core/modShortcutKeys.h"
#include "core/modURLAndMail.h"
#include "core/modWindowsUser.h"
#include "platform/ui/ScriptedUiService.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ShortcutText, KeyTexts)
{
    struct Case {
        int key;
        int shift;
        const char* text;
    };
    // The shift value combines bits 1, 2 and 4 into Shift, Ctrl and Alt, written in that order, so
    // 7 gives all three. Codes 112 to 123 give F1 to F12, digits and capital letters give
    // themselves, and codes such as 111, 124, 97 and 64 give an empty text.
    const Case cases[] = {
        {83, 2, "Ctrl+S"}, {83, 3, "Shift+Ctrl+S"}, {116, 0, "F5"},  {9, 4, "Alt+Tab"},
        {46, 2, "Ctrl+"},  {46, 0, ""},             {48, 0, "0"},    {57, 1, "Shift+9"},
        {65, 0, "A"},      {90, 6, "Ctrl+Alt+Z"},   {112, 0, "F1"},  {123, 7, "Shift+Ctrl+Alt+F12"},
        {111, 0, ""},      {124, 0, ""},            {97, 0, ""},     {64, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modShortcutKeys::ShortcutText(c.key, c.shift), c.text) << c.key << "/" << c.shift;
}

TEST(ValueArrayToTextArray, IndexZeroStaysEmpty)
{
    // Element 0 becomes empty whatever it holds, 42 included; booleans are written True and False.
    const QStringList one = modGeneral::ValueArrayToTextArray(QVariantList{42, "a", 3.5, true});
    EXPECT_EQ(one, (QStringList{"", "a", "3.5", "True"}));

    // In the two-level form the first element of every row is emptied, and an invalid QVariant
    // becomes an empty text.
    const QList<QVariantList> values{{"x", "x", "x"}, {"x", 1, QVariant()}, {"x", false, "b"}};
    const QList<QStringList> two = modGeneral::ValueArrayToTextArray(values);
    ASSERT_EQ(two.size(), 3);
    EXPECT_EQ(two[0], (QStringList{"", "", ""}));
    EXPECT_EQ(two[1], (QStringList{"", "1", ""}));
    EXPECT_EQ(two[2], (QStringList{"", "False", "b"}));
}

TEST(OpenURL, OpensOrSaysThereIsNoBrowser)
{
    ui::ScopedScriptedService ui;
    modURLAndMail::OpenURL(nullptr, "mailto:support@example.org?Subject=Bug", 1);
    EXPECT_EQ(ui->openedUrls, QStringList{"mailto:support@example.org?Subject=Bug"});
    EXPECT_TRUE(ui->boxes.isEmpty());

    // Without a browser the link is not opened, so the list still holds one entry, and a single OK
    // box with an exclamation icon appears instead.
    ui->browserAvailable = false;
    EXPECT_FALSE(modURLAndMail::BrowserAvailable());
    modURLAndMail::OpenURL(nullptr, "https://example.org/", 1);
    EXPECT_EQ(ui->openedUrls.size(), 1);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(ui->boxes[0].buttons, ui::Buttons::OK);
    EXPECT_EQ(ui->boxes[0].title, "Browser Not Found");
    EXPECT_EQ(ui->boxes[0].text, "Could not find associated Browser");
}

TEST(ClipboardHasText, AsksTheService)
{
    ui::ScopedScriptedService ui;
    EXPECT_FALSE(modClipboard::ClipboardHasText());
    ui->setClipboardText("x");
    EXPECT_TRUE(modClipboard::ClipboardHasText());
}

TEST(GetWindowsUserName, NeverEmptyAndNotCut)
{
    const QString name = modWindowsUser::GetWindowsUserName();
    EXPECT_FALSE(name.isEmpty());
    // The name is checked for a '/' and for a NUL character.
    EXPECT_FALSE(name.contains('/'));
    EXPECT_FALSE(name.contains(QChar(0)));
}
