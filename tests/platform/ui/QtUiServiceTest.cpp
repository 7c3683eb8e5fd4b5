/*
 * Tests the Qt user interface service and the mail-handler lookup: message boxes with their parts
 * and answers, the busy cursor, the clipboard, conversions between twips and pixels, the screen
 * size, login prompts routed to an installed handler, and finding a mail program from desktop
 * association files. Modal boxes are answered by a zero-delay timer that runs inside the box's own
 * event loop. For mail lookup, a helper points every XDG folder variable at a temporary folder and
 * restores the old values when it goes away.
 */
#include "platform/ui/MailHandler.h"
#include "platform/ui/qt/QtUiService.h"
#include "platform/ui/qt/Twips.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Clicks the button with the given text on the next modal box, and remembers what the box showed.
struct BoxClicker {
    // What the last box showed, with '&' shortcut markers taken out and button names sorted and
    // joined by commas.
    QString title, text, buttons, defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    // Must be armed before the call that shows the box; the timer fires once the modal loop runs.
    // The lambda captures this, so the clicker must outlive the box.
    void arm(const QString& click)
    {
        QTimer::singleShot(0, [this, click] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // An ASSERT here only leaves the lambda; the test then blocks on the unanswered box.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QStringList names;
            for (QAbstractButton* b : box->buttons())
                names << b->text().remove('&');
            // Sorted so the check does not depend on the order the buttons are laid out in.
            names.sort();
            buttons = names.join(',');
            if (box->defaultButton())
                defaultButton = box->defaultButton()->text().remove('&');
            // Clicking the matching button closes the box and ends the message call.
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
    // With YesNo, the 2 here makes No the default button, as checked below.
    const ui::Answer a = svc.message(
        {ui::Icon::Question, "Delete Item", "Delete it?\r\nReally?", ui::Buttons::YesNo, 2});
    EXPECT_EQ(a, ui::Answer::No);
    EXPECT_EQ(clicker.title, "Delete Item");
    // The box shows "\r\n" as "\n".
    EXPECT_EQ(clicker.text, "Delete it?\nReally?");
    EXPECT_EQ(clicker.icon, QMessageBox::Question);
    EXPECT_EQ(clicker.buttons, "No,Yes");
    EXPECT_EQ(clicker.defaultButton, "No");

    clicker.arm("Retry");
    EXPECT_EQ(svc.message({ui::Icon::Exclamation, "T", "x", ui::Buttons::AbortRetryIgnore, 1}), ui::Answer::Retry);
    // Exclamation becomes QMessageBox::Warning.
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
    // A second endBusy with no begin left must not fail.
    svc.endBusy(); // unbalanced end does no harm

    svc.setClipboardText("SELECT 1");
    EXPECT_TRUE(svc.clipboardHasText());
    EXPECT_EQ(svc.clipboardText(), "SELECT 1");
}

TEST(QtUi, Twips)
{
    const double perPixel = ui::twipsPerPixel();
    EXPECT_GT(perPixel, 0.0);
    // perPixel * 10 twips convert back to exactly 10 pixels.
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
    // The handler is static and shared by every QtService; with none installed the prompt cancels
    // and leaves user untouched.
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
    // Cleared before the checks so a failing check cannot leave the handler installed for later
    // tests.
    ui::QtService::setLoginPromptHandler({});
    EXPECT_EQ(seen.prompt, ui::LoginPrompt::VersionStore);
    EXPECT_EQ(seen.iniFile, "/vs/srcsafe.ini");
    EXPECT_EQ(user, "joe");
    EXPECT_EQ(pwd, "pw");
}

namespace {

// The freedesktop folders pointed at one temporary folder for the test's life.
class XdgFolders {
public:
    // Saves each variable's value and whether it was set, then gives it its own subfolder with an
    // applications folder inside.
    XdgFolders()
    {
        for (const char* name : kNames) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            const QString folder = m_root.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder + "/applications");
            qputenv(name, folder.toUtf8());
        }
    }
    ~XdgFolders()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // Writes a file relative to one variable's folder; the ASSERT can be used because the function
    // returns void.
    void write(const char* variable, const QString& relative, const QByteArray& text)
    {
        QFile f(m_root.filePath(QString::fromLatin1(variable)) + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private:
    // The _DIRS variables normally hold lists of folders; here each names a single one.
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir m_root;
    QList<Saved> m_saved;
};

} // namespace

TEST(MailHandler, AMailProgramIsFoundWhereTheDesktopAssociatesMailLinks)
{
    struct Case {
        const char* name;
        const char* variable;
        const char* file;
        const char* text;
        bool found;
    };
    // The mail scheme counts when set as the user default, listed in the application cache or
    // declared by an application; another scheme or a removed association does not.
    const Case cases[] = {
        {"nothing set up", "XDG_CONFIG_HOME", "other.txt", "", false},
        {"user default", "XDG_CONFIG_HOME", "mimeapps.list",
         "[Default Applications]\nx-scheme-handler/mailto=mail.desktop;\n", true},
        {"other scheme only", "XDG_CONFIG_HOME", "mimeapps.list",
         "[Default Applications]\nx-scheme-handler/http=web.desktop;\n", false},
        {"removed association", "XDG_CONFIG_HOME", "mimeapps.list",
         "[Removed Associations]\nx-scheme-handler/mailto=mail.desktop;\n", false},
        {"application cache", "XDG_DATA_DIRS", "applications/mimeinfo.cache",
         "[MIME Cache]\nx-scheme-handler/mailto=mail.desktop;\n", true},
        {"declaring application", "XDG_DATA_HOME", "applications/mail.desktop",
         "[Desktop Entry]\nName=Mail\nMimeType=text/plain;x-scheme-handler/mailto;\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set of folders for each case so files from one case never reach the next.
        XdgFolders xdg;
        xdg.write(c.variable, c.file, c.text);
        EXPECT_EQ(ui::desktopMailHandlerAvailable(), c.found);
        // With no probe installed, the overall check agrees with the desktop lookup.
        EXPECT_EQ(ui::mailHandlerAvailable(), c.found);
    }
    // An installed probe overrides the lookup; it is cleared again so later tests see the desktop
    // lookup.
    ui::setMailHandlerProbe([] { return true; });
    EXPECT_TRUE(ui::mailHandlerAvailable());
    ui::setMailHandlerProbe({});
}
