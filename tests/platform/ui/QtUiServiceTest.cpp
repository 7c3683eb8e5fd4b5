#include "platform/ui/qt/QtUiService.h"
#include "platform/ui/qt/Twips.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Clicks the button with the given text on the next modal box, and remembers what the box showed.
struct BoxClicker {
    QString title, text, buttons, defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    void arm(const QString& click)
    {
        QTimer::singleShot(0, [this, click] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QStringList names;
            for (QAbstractButton* b : box->buttons())
                names << b->text().remove('&');
            names.sort();
            buttons = names.join(',');
            if (box->defaultButton())
                defaultButton = box->defaultButton()->text().remove('&');
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == click)
                    b->click();
        });
    }
};

} // namespace

TEST(QtUi, MessageBoxShowsThePartsAndReturnsTheClickedAnswer)
{
    ui::QtService svc;
    BoxClicker clicker;
    clicker.arm("No");
    const ui::Answer a = svc.message(
        {ui::Icon::Question, "Delete Item", "Delete it?\r\nReally?", ui::Buttons::YesNo, 2});
    EXPECT_EQ(a, ui::Answer::No);
    EXPECT_EQ(clicker.title, "Delete Item");
    EXPECT_EQ(clicker.text, "Delete it?\nReally?");
    EXPECT_EQ(clicker.icon, QMessageBox::Question);
    EXPECT_EQ(clicker.buttons, "No,Yes");
    EXPECT_EQ(clicker.defaultButton, "No");

    clicker.arm("Retry");
    EXPECT_EQ(svc.message({ui::Icon::Exclamation, "T", "x", ui::Buttons::AbortRetryIgnore, 1}), ui::Answer::Retry);
    EXPECT_EQ(clicker.icon, QMessageBox::Warning);
}

TEST(QtUi, BusyCursorAndClipboard)
{
    ui::QtService svc;
    svc.beginBusy();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    svc.endBusy();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    svc.endBusy(); // unbalanced end does no harm

    svc.setClipboardText("SELECT 1");
    EXPECT_TRUE(svc.clipboardHasText());
    EXPECT_EQ(svc.clipboardText(), "SELECT 1");
}

TEST(QtUi, Twips)
{
    const double perPixel = ui::twipsPerPixel();
    EXPECT_GT(perPixel, 0.0);
    EXPECT_EQ(ui::twipsToPixels(perPixel * 10), 10);
    EXPECT_DOUBLE_EQ(ui::pixelsToTwips(4), perPixel * 4);
}

TEST(QtUi, ScreenSizeIsThePrimaryScreenInTwips)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const ui::ScreenSize s = ui::QtService().screenSize();
    EXPECT_DOUBLE_EQ(s.twipsPerPixelY, ui::twipsPerPixel());
    EXPECT_DOUBLE_EQ(s.widthPixels(), screen->geometry().width());
    EXPECT_DOUBLE_EQ(s.heightPixels(), screen->geometry().height());
}

TEST(QtUi, LoginPromptGoesToTheInstalledHandlerAndCancelsWithoutOne)
{
    ui::QtService svc;
    QString user = "sa", pwd = "x";
    ui::QtService::setLoginPromptHandler({});
    EXPECT_FALSE(svc.promptLogin({ui::LoginPrompt::SqlServer, "srv", "db", {}}, user, pwd));
    EXPECT_EQ(user, "sa");

    ui::LoginRequest seen;
    ui::QtService::setLoginPromptHandler([&](const ui::LoginRequest& r, QString& u, QString& p) {
        seen = r;
        u = "joe";
        p = "pw";
        return true;
    });
    EXPECT_TRUE(svc.promptLogin({ui::LoginPrompt::VersionStore, {}, {}, "/vs/srcsafe.ini"}, user, pwd));
    ui::QtService::setLoginPromptHandler({});
    EXPECT_EQ(seen.prompt, ui::LoginPrompt::VersionStore);
    EXPECT_EQ(seen.iniFile, "/vs/srcsafe.ini");
    EXPECT_EQ(user, "joe");
    EXPECT_EQ(pwd, "pw");
}
