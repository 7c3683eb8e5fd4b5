/*
 * Tests the SQL and version-store log-in prompts by driving the real dialogs. prompt() queues a
 * zero-delay timer and then makes the blocking static GetUserNameAndPassword call, so the scripted
 * steps run against the modal window once its event loop is running. The steps must close the
 * window; if they don't, the failure is reported and the window is rejected so that the call
 * returns. The tests cover the layout, how user name and password pass in and out, the refusal of
 * an empty user name through a scripted message box, F1 help and installation into the Qt service.
 */
#include "core/HelpIntegration.h"
#include "core/widgets/frmSQLPassword.h"
#include "core/widgets/frmVSSPassword.h"
#include "platform/help/ScriptedHelpViewer.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/ui/qt/QtUiService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

enum class Which { Sql, Vss };

// Calls the prompt as a caller does and runs the steps against the window once
// it is up. Returns the prompt's result.
bool prompt(Which which, QString& user, QString& pwd, std::function<void(QDialog*)> steps)
{
    // The timer fires inside the modal event loop, because GetUserNameAndPassword does not return
    // until the window closes.
    QTimer::singleShot(0, [steps] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no prompt shown";
            return;
        }
        steps(d);
        // Rejecting a window that is still open lets the blocking call return, so a faulty step
        // fails the test instead of hanging it.
        if (d->isVisible()) {
            ADD_FAILURE() << "prompt still open";
            d->reject();
        }
    });
    if (which == Which::Sql)
        return frmSQLPassword::GetUserNameAndPassword("srv01", "pubs", user, pwd);
    return frmVSSPassword::GetUserNameAndPassword("/data/vs/srcsafe.ini", user, pwd);
}

QLineEdit* box(QDialog* d, const char* name)
{
    // This gives null when no line edit has that name, and the tests use that to check that a
    // field belongs to only one of the two forms.
    return d->findChild<QLineEdit*>(name);
}

void click(QDialog* d, const char* name)
{
    // The named button must exist, because the result is clicked without a check.
    d->findChild<QPushButton*>(name)->click();
}

} // namespace

TEST(LoginPrompt, ShowsTheTargetTheUserNameAndAnEmptyPasswordBox)
{
    // The scripted service records message boxes in s->boxes, where later tests read them.
    ui::ScopedScriptedService s;
    for (Which which : {Which::Sql, Which::Vss}) {
        // The password passed in is "secret", so the checks can confirm that the password box
        // starts empty and that the value shows in no tool tip and not in the title.
        QString user = "sa", pwd = "secret";
        QStringList labels;
        prompt(which, user, pwd, [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Connect to Database ...");
            EXPECT_EQ(box(d, "txtUserName")->text(), "sa");
            EXPECT_EQ(box(d, "txtPwd")->text(), "");
            EXPECT_EQ(box(d, "txtPwd")->echoMode(), QLineEdit::Password);
            if (which == Which::Sql) {
                EXPECT_EQ(box(d, "txtServer")->text(), "srv01");
                EXPECT_EQ(box(d, "txtDatabase")->text(), "pubs");
                EXPECT_EQ(box(d, "txtIniFile"), nullptr);
            } else {
                EXPECT_EQ(box(d, "txtIniFile")->text(), "/data/vs/srcsafe.ini");
                EXPECT_EQ(box(d, "txtServer"), nullptr);
            }
            for (QLabel* l : d->findChildren<QLabel*>()) {
                labels << l->text();
                // The buddies let the & shortcuts in the labels move focus to the matching boxes.
                if (l->text() == "&User Name:") {
                    EXPECT_EQ(l->buddy(), box(d, "txtUserName"));
                }
                if (l->text() == "&Password:") {
                    EXPECT_EQ(l->buddy(), box(d, "txtPwd"));
                }
            }
            EXPECT_EQ(d->findChild<QPushButton*>("cmdOK")->text(), "OK");
            EXPECT_EQ(d->findChild<QPushButton*>("cmdCancel")->text(), "Cancel");
            // Nothing of the password passed in shows anywhere in the window.
            for (QWidget* w : d->findChildren<QWidget*>())
                EXPECT_FALSE(w->toolTip().contains("secret"));
            EXPECT_FALSE(d->windowTitle().contains("secret"));
            // Cancelling closes the window, so prompt() does not report it as still open.
            click(d, "cmdCancel");
        });
        // The labels are sorted so that the comparison does not depend on the order in which
        // findChildren returns them.
        labels.sort();
        if (which == Which::Sql)
            EXPECT_EQ(labels, QStringList({"&Password:", "&User Name:", "Database:", "Server:"}));
        else
            EXPECT_EQ(labels, QStringList({"&Password:", "&User Name:", "Ini File:"}));
    }
}

TEST(LoginPrompt, AnswersAndInOutValues)
{
    const struct {
        const char* what;
        const char* typedUser; // nullptr keeps the user name passed in
        const char* typedPwd;
        const char* close;     // cmdOK, cmdCancel or "close box"
        bool accepted;
        const char* userAfter;
        const char* pwdAfter;
    } rows[] = {
        {"OK with the user name passed in", nullptr, "pw", "cmdOK", true, "sa", "pw"},
        {"OK with a changed user name", "joe", "pw2", "cmdOK", true, "joe", "pw2"},
        {"empty password is accepted", "joe", "", "cmdOK", true, "joe", ""},
        {"blanks are a user name", "  ", "pw", "cmdOK", true, "  ", "pw"},
        {"cancel leaves both alone", "joe", "pw", "cmdCancel", false, "sa", "old"},
        {"close box is cancel", "joe", "pw", "close box", false, "sa", "old"},
    };
    ui::ScopedScriptedService s;
    for (Which which : {Which::Sql, Which::Vss}) {
        for (const auto& r : rows) {
            // The starting values "sa" and "old" let the cancel rows prove that both are left
            // alone, and let the first row prove that "sa" is carried through untouched.
            QString user = "sa", pwd = "old";
            const bool result = prompt(which, user, pwd, [&](QDialog* d) {
                if (r.typedUser)
                    box(d, "txtUserName")->setText(r.typedUser);
                box(d, "txtPwd")->setText(r.typedPwd);
                // Closing the window itself gives the same result as Cancel, per the last row.
                if (QString(r.close) == "close box")
                    d->close();
                else
                    click(d, r.close);
            });
            EXPECT_EQ(result, r.accepted) << r.what;
            EXPECT_EQ(user, r.userAfter) << r.what;
            EXPECT_EQ(pwd, r.pwdAfter) << r.what;
        }
    }
    // No row raises a message box, so an empty password and a user name of blanks both pass
    // validation.
    EXPECT_TRUE(s->boxes.isEmpty());
}

TEST(LoginPrompt, EmptyUserNameIsRefusedAndTheWindowStaysOpen)
{
    ui::ScopedScriptedService s;
    QString user = "sa", pwd = "old";
    const bool result = prompt(Which::Sql, user, pwd, [&](QDialog* d) {
        box(d, "txtUserName")->clear();
        box(d, "txtPwd")->setText("pw");
        // OK with an empty user name keeps the window open, moves focus back to the user box and
        // shows exactly one exclamation box.
        click(d, "cmdOK");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), box(d, "txtUserName"));
        ASSERT_EQ(s->boxes.size(), 1);
        EXPECT_EQ(s->boxes[0].text, "User Name is missing");
        EXPECT_EQ(s->boxes[0].title, "Invalid Data");
        EXPECT_EQ(s->boxes[0].icon, ui::Icon::Exclamation);
        EXPECT_EQ(s->boxes[0].buttons, ui::Buttons::OK);
        box(d, "txtUserName")->setText("joe");
        // Once a user name is typed, the same OK closes the window and the box count stays at one.
        click(d, "cmdOK");
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(user, "joe");
    EXPECT_EQ(pwd, "pw");
    EXPECT_EQ(s->boxes.size(), 1);
}

TEST(LoginPrompt, F1WithoutModifiersOpensTheLogInHelpTopic)
{
    ui::ScopedScriptedService s;
    help::ScopedScriptedViewer viewer;
    QTemporaryDir dir;
    const QString file = dir.filePath("TavroHelp.rcc");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The help integration is installed through the global gHelp, where the prompts find it; an
    // empty help file is enough for it to be built.
    gHelp = std::make_unique<HelpIntegration>(file, 0ms);

    frmSQLPassword sql("srv", "db", "sa");
    frmVSSPassword vss("/vs/srcsafe.ini", "sa");
    for (frmLoginPrompt* w : {static_cast<frmLoginPrompt*>(&sql), static_cast<frmLoginPrompt*>(&vss)}) {
        w->show();
        // Each window gets four F1 releases and only one of them is without modifiers, so two
        // windows must give exactly two pages shown.
        for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::NoModifier}) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, m);
            // The key release goes straight to txtPwd, a member that both forms share through
            // frmLoginPrompt.
            QApplication::sendEvent(w->txtPwd, &release);
        }
        w->hide();
    }
    gHelp.reset();
    ASSERT_EQ(viewer->shown.size(), 2);
    for (const auto& r : viewer->shown)
        EXPECT_EQ(r.page, "GettingStarted_Step2.htm#OpenProject");
}

TEST(LoginPrompt, QtServiceShowsThePromptsOnceInstalled)
{
    // The installed handler is cleared again after the call, so later tests see the QtService
    // without it.
    frmLoginPrompt::InstallLoginPrompts();
    ui::QtService svc;
    QString user = "ann", pwd;
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->objectName(), "frmVSSPassword");
        EXPECT_EQ(d->findChild<QLineEdit*>("txtIniFile")->text(), "/vs/srcsafe.ini");
        d->findChild<QLineEdit*>("txtPwd")->setText("pw");
        d->findChild<QPushButton*>("cmdOK")->click();
    });
    // A VersionStore request with the ini path shows frmVSSPassword; the user name "ann" comes
    // back unchanged because only the password was typed.
    EXPECT_TRUE(svc.promptLogin({ui::LoginPrompt::VersionStore, {}, {}, "/vs/srcsafe.ini"}, user, pwd));
    ui::QtService::setLoginPromptHandler({});
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(pwd, "pw");
}
