// The rename dialog: its labels, the checks of the new name in their order,
// and what it answers for each way out.
#include "ModalDriver.h"

#include "database/TAVRODatabase.h"
#include "editors/dialogs/frmRenameObject.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// XDG_CONFIG_HOME points into a temporary directory for each test, and the scripted service
// records message boxes instead of showing them.
class RenameDialog : public ::testing::Test {
protected:
    QTemporaryDir home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.filePath("config")};
    ui::ScopedScriptedService ui;
};

TEST_F(RenameDialog, ShowsTheOldNameAndStartsWithItAllSelected)
{
    frmRenameObject dialog;
    dialog.Prepare("usp_GetCustomer", "sales");
    EXPECT_EQ(dialog.windowTitle(), "Rename Item ...");
    EXPECT_EQ(dialog.lblOldName->text(), "[sales].[usp_GetCustomer]");
    // The owner label carries "[owner].[" and the closing label carries "]", so the box holds only
    // the bare name.
    EXPECT_EQ(dialog.lblOwner->text(), "[sales].[");
    EXPECT_EQ(dialog.lblOwnerClose->text(), "]");
    EXPECT_EQ(dialog.txtNewName->text(), "usp_GetCustomer");
    // The box follows the owner label, the closing bracket follows the box, and
    // Cancel ends where the bracket ends.
    EXPECT_GT(dialog.txtNewName->x(), dialog.lblOwner->x() + dialog.lblOwner->width());
    EXPECT_GT(dialog.lblOwnerClose->x(), dialog.txtNewName->x() + dialog.txtNewName->width());
    EXPECT_EQ(dialog.cmdCancel->x() + dialog.cmdCancel->width(),
              dialog.lblOwnerClose->x() + dialog.lblOwnerClose->width());
    EXPECT_LT(dialog.cmdRename->x() + dialog.cmdRename->width(), dialog.cmdCancel->x());
    EXPECT_TRUE(dialog.cmdRename->isDefault());

    dialog.show();
    // The dialog must be shown and active before the focus change selects the text. processEvents
    // delivers the pending events.
    QApplication::setActiveWindow(&dialog);
    dialog.txtNewName->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog.txtNewName->selectedText(), "usp_GetCustomer");
}

TEST_F(RenameDialog, ChecksTheTrimmedNameInOrder)
{
    struct Case {
        const char* typed;
        const char* refusal; // "" when accepted
        const char* left;    // the box's text afterwards
    };
    // The text is trimmed first, then checked for being empty, then for matching the old name
    // ignoring case, then for brackets. The box keeps the trimmed text even when the name is
    // refused. Dots and spaces are accepted.
    const Case cases[] = {
        {"   ", "New Name is missing!", ""},
        {"", "New Name is missing!", ""},
        {"  USP_OLD ", "New Name is the same as the Old Name!", "USP_OLD"},
        {"usp_[x", "New Name is invalid!", "usp_[x"},
        {" x] ", "New Name is invalid!", "x]"},
        {"  usp.new name  ", "", "usp.new name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        frmRenameObject dialog;
        dialog.Prepare("usp_old", "dbo");
        ui->boxes.clear();
        dialog.txtNewName->setText(QString::fromUtf8(c.typed));
        dialog.cmdRename->click();
        EXPECT_EQ(dialog.txtNewName->text(), QString::fromUtf8(c.left));
        if (*c.refusal) {
            ASSERT_EQ(ui->boxes.size(), 1);
            EXPECT_EQ(ui->boxes[0].title, "Invalid Data");
            EXPECT_EQ(ui->boxes[0].icon, ui::Icon::Exclamation);
            EXPECT_EQ(ui->boxes[0].text, QString::fromUtf8(c.refusal));
            EXPECT_EQ(dialog.NewName(), "");
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(ui->boxes.isEmpty());
            EXPECT_EQ(dialog.NewName(), QString::fromUtf8(c.left));
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST_F(RenameDialog, AnswersTheNameOnlyWhenRenameSucceeded)
{
    TAVRODatabase db;
    enum class Way { Rename, RefusedThenCancel, Escape, CloseBox };
    // Only the Rename way answers the typed name. A refusal followed by Cancel, Escape and the
    // close box each answer "", and the driver sees the dialog closed every time.
    for (Way way : {Way::Rename, Way::RefusedThenCancel, Way::Escape, Way::CloseBox}) {
        ModalDriver<frmRenameObject> driver([way](frmRenameObject& d) {
            switch (way) {
            case Way::Rename:
                d.txtNewName->setText("usp_renamed");
                QTest::keyClick(d.txtNewName, Qt::Key_Return);
                break;
            case Way::RefusedThenCancel:
                d.txtNewName->setText("usp_[bad]");
                d.cmdRename->click();
                d.cmdCancel->click();
                break;
            case Way::Escape:
                d.txtNewName->setText("usp_typed");
                QTest::keyClick(d.txtNewName, Qt::Key_Escape);
                break;
            case Way::CloseBox:
                d.txtNewName->setText("usp_typed");
                d.close();
                break;
            }
        });
        const QString answer = frmRenameObject::RenameItem(db, "usp_old", "dbo");
        EXPECT_EQ(driver.shown, 1);
        EXPECT_FALSE(driver.leftOpen);
        EXPECT_EQ(answer, way == Way::Rename ? "usp_renamed" : "") << int(way);
    }
}

} // namespace
