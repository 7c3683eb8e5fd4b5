// The options dialog: what a profile shows, how the option groups map to the
// stored values, the default texts per type, the dirty flag and the closing
// question, the dialog's keys and the editor's temporary file.
#include "DemoFixture.h"
#include "ModalDriver.h"

#include "editors/SQLTextEditor.h"
#include "editors/dialogs/frmOptions.h"
#include "platform/registry/RegistryFile.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using demotest::DemoTest;

namespace {

class OptionsDialog : public DemoTest {
protected:
    std::unique_ptr<frmOptions> open()
    {
        auto d = std::make_unique<frmOptions>(*db, [this](bool on) { statusBar << on; });
        d->Prepare();
        return d;
    }

    // The option stored in the registry as text; "<missing>" when it is not.
    static QString stored(const QString& name)
    {
        for (const registry::Value& v : registry::File().values("Software\\Kolmstead").value_or(QList<registry::Value>{}))
            if (v.name == name)
                return QString::fromUtf8(v.data.chopped(v.data.endsWith('\0') ? 1 : 0));
        return "<missing>";
    }

    static int checkedIndex(const QList<QRadioButton*>& group)
    {
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
                return i;
        return -1;
    }

    static QString visiblePage(const frmOptions& d)
    {
        QStringList out;
        for (const QGroupBox* f : d.fraOptions)
            if (f->isVisibleTo(&d))
                out << f->property("Tag").toString();
        return out.join(",");
    }

    static void chooseType(frmOptions& d, int index)
    {
        d.cboDefaultText->setCurrentIndex(index);
        emit d.cboDefaultText->activated(index);
    }

    QList<bool> statusBar;
};

TEST_F(OptionsDialog, AFreshProfileShowsTheDefaultsOnTheGeneralPage)
{
    const auto d = open();
    EXPECT_EQ(d->windowTitle(), "Options ...");
    EXPECT_TRUE(d->chkShowProjectBrowser->isChecked());
    EXPECT_TRUE(d->chkMainToolbar->isChecked());
    EXPECT_TRUE(d->chkShowComment->isChecked());
    EXPECT_FALSE(d->chkShowInName->isChecked());
    EXPECT_FALSE(d->chkUseDefaultNew->isChecked());
    EXPECT_FALSE(d->chkUseDefaultEdit->isChecked());
    EXPECT_EQ(checkedIndex(d->optNew), -1);
    EXPECT_EQ(checkedIndex(d->optEdit), -1);
    EXPECT_EQ(checkedIndex(d->optPermission), 0);
    EXPECT_EQ(d->optPermission[0]->text(), "Always Prompt me that there are unsaved changes");
    EXPECT_EQ(checkedIndex(d->optDBTPermission), 0);
    EXPECT_EQ(checkedIndex(d->optEditorPermission), 0);
    EXPECT_EQ(visiblePage(*d), "GENERAL");
    EXPECT_EQ(d->HelpTopic(), 24);
    EXPECT_FALSE(d->cmdApply->isEnabled());
    EXPECT_FALSE(d->Dirty());

    QStringList types;
    for (int i = 0; i < d->cboDefaultText->count(); ++i)
        types << d->cboDefaultText->itemData(i).toString();
    EXPECT_EQ(types, QStringList({"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"}));
    EXPECT_FALSE(d->cboDefaultText->itemIcon(0).isNull());
    ASSERT_EQ(d->lvwTags->topLevelItemCount(), 7);
    EXPECT_EQ(d->lvwTags->topLevelItem(5)->text(0), "<TABLE> - Table Name (Triggers Only)");
    // A dragged tag carries the bare placeholder.
    const QModelIndex table = d->lvwTags->model()->index(5, 0);
    std::unique_ptr<QMimeData> drag(d->lvwTags->model()->mimeData({table}));
    EXPECT_EQ(drag->text(), "<TABLE>");

    // Nine category nodes; "Changes Made" shows the New Objects page with its own help topic.
    int nodes = 0;
    QTreeWidgetItem* changesMade = nullptr;
    for (QTreeWidgetItemIterator it(d->tvwCaterogies); *it; ++it, ++nodes)
        if ((*it)->text(0) == "Changes Made")
            changesMade = *it;
    EXPECT_EQ(nodes, 9);
    ASSERT_TRUE(changesMade);
    d->tvwCaterogies->setCurrentItem(changesMade);
    EXPECT_EQ(visiblePage(*d), "EDITOR:CHANGESMADE:NEW");
    EXPECT_EQ(d->HelpTopic(), 29);
}

TEST_F(OptionsDialog, OptionGroupsMapToTheStoredValues)
{
    struct Case {
        qint32 newDefault, editDefault;
        qint16 permission;
        int newButton, editButton; // -1: none selected
        qint32 newSaved, editSaved;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0, 1, 1},
        {3, 5, 1, 2, 2, 3, 5},
        {2, 4, 2, 1, 3, 2, 4},
        {0, 3, 0, -1, -1, 0, 0}, // no button stands for 3: written back as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editDefault);
        db->setSaveChangesNewDefault(c.newDefault);
        db->setSaveChangesEditDefault(c.editDefault);
        db->setShowSaveChangesPermission(c.permission);
        db->setShowPermissionsInEditor(2);
        db->setOpenMostRecent(true);
        const auto d = open();
        EXPECT_EQ(checkedIndex(d->optNew), c.newButton);
        EXPECT_EQ(checkedIndex(d->optEdit), c.editButton);
        EXPECT_EQ(checkedIndex(d->optPermission), c.permission);
        EXPECT_EQ(checkedIndex(d->optEditorPermission), 2);
        EXPECT_FALSE(d->chkShowProjectBrowser->isChecked());
        ASSERT_TRUE(d->SaveOptions());
        EXPECT_EQ(db->SaveChangesNewDefault(), c.newSaved);
        EXPECT_EQ(db->SaveChangesEditDefault(), c.editSaved);
        EXPECT_EQ(db->ShowSaveChangesPermission(), c.permission);
        EXPECT_TRUE(db->OpenMostRecent());
    }
}

TEST_F(OptionsDialog, OkWithoutChangesWritesEverySettingAndTemplateAndSwitchesTheStatusBarAtOnce)
{
    ModalDriver<frmOptions> driver([](frmOptions& d) {
        d.ShowPage("VIEW");
        d.chkMainToolbar->click();
        d.cmdApply->click();
        d.cmdOK->click();
    });
    frmOptions::ShowOptions(*db, [this](bool on) { statusBar << on; });
    EXPECT_EQ(driver.shown, 1);
    EXPECT_FALSE(driver.leftOpen);
    EXPECT_EQ(statusBar, QList<bool>({false, false}));
    for (const char* name : {"ShowMainStatusBar", "ShowDescriptionPrompt", "ShowPermissionsOnNewObjectCreate",
                             "ShowCommentPrompt", "ShowDescriptionInDBT", "ItemOwnerName", "ItemPropOwnerName",
                             "ProjectToOpen", "ShowSaveChangesPromptEdit", "ShowSaveChangesPromptNew",
                             "ShowSaveChangesPermission", "ShowPermissionsInDBT", "ShowPermissionsInEditor",
                             "SaveChangesNewDefault", "SaveChangesEditDefault"})
        EXPECT_NE(stored(name), "<missing>") << name;
    EXPECT_EQ(stored("ShowMainStatusBar"), "0");
    for (const char* type : {"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"})
        EXPECT_TRUE(QFile::exists(TAVRODatabase::UserFolder() + type + ".default")) << type;
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(OptionsDialog, EachTypeKeepsItsTextUntilSavedAndCancelAsks)
{
    db->SetDefaultText("Views", "CREATE VIEW <TABLE>\r\n");
    const auto d = open();
    chooseType(*d, 2);
    EXPECT_EQ(d->txtDefaultText->Text(), "CREATE VIEW <TABLE>\r\n");
    QTest::qWait(150);
    EXPECT_FALSE(d->Dirty()); // showing a type's text is no change

    d->txtDefaultText->setText("-- view\r\n");
    chooseType(*d, 0);
    EXPECT_TRUE(d->Dirty());
    d->txtDefaultText->setText("-- procedure\r\n");
    chooseType(*d, 2);
    EXPECT_EQ(d->txtDefaultText->Text(), "-- view\r\n");
    EXPECT_EQ(db->GetDefaultText("Views"), "CREATE VIEW <TABLE>\r\n"); // nothing written yet

    // Cancel: the question; Cancel keeps the dialog, No leaves without saving.
    ModalDriver<frmOptions> driver([&](frmOptions&) {});
    d->show();
    ui->answer(ui::Answer::Cancel);
    d->cmdCancel->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(boxes(), QStringList{"question|Save changes made?|Would you like to save the changes made?"});
    ui->answer(ui::Answer::Yes);
    d->cmdCancel->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(db->GetDefaultText("Views"), "-- view\r\n");
    EXPECT_EQ(db->GetDefaultText("StoredProcedures"), "-- procedure\r\n");
}

TEST_F(OptionsDialog, TypingIsNoticedByTheTimerAndNoLeavesEverythingAsItWas)
{
    const auto d = open();
    d->show();
    d->ShowPage("DEFAULTTEXT");
    QApplication::setActiveWindow(d.get());
    d->txtDefaultText->setFocus();
    QTest::keyClicks(d->txtDefaultText->ctrlHWnd(), "abc");
    QTest::qWait(250);
    EXPECT_EQ(d->txtDefaultText->Text(), "abc");
    EXPECT_TRUE(d->Dirty());
    EXPECT_TRUE(d->cmdApply->isEnabled());
    ui->answer(ui::Answer::No);
    d->close();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(db->GetDefaultText("StoredProcedures"), "");
    EXPECT_EQ(stored("ShowMainStatusBar"), "<missing>");
    EXPECT_TRUE(statusBar.isEmpty());
}

TEST_F(OptionsDialog, KeysInTheEditorActOnceAndDoNotCloseTheDialog)
{
    ModalDriver<frmOptions> driver([&](frmOptions& d) {
        QWidget* editor = d.txtDefaultText->ctrlHWnd();
        d.ShowPage("DEFAULTTEXT");
        d.txtDefaultText->setFocus();
        QApplication::processEvents();
        QApplication::clipboard()->setText("X");
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.txtDefaultText->Text(), "X");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.txtDefaultText->Text(), "X\r\n");
        // From another control the dialog's key reaches the editor.
        d.tvwCaterogies->setFocus();
        QApplication::processEvents();
        QTest::keyClick(d.tvwCaterogies, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.txtDefaultText->Text(), "X\r\nX");
        ui->answer(ui::Answer::No);
        d.cmdCancel->click();
    });
    frmOptions::ShowOptions(*db);
    EXPECT_EQ(driver.shown, 1);
    EXPECT_FALSE(driver.leftOpen);
}

TEST_F(OptionsDialog, TheEditorsFileIsPrivateToTheDialog)
{
    const auto first = open();
    const auto second = open();
    const QString path = first->TemporaryFile();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_NE(path, second->TemporaryFile());
    EXPECT_FALSE(path.endsWith("/defaulttext.sql"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile(path).permissions() & others, QFile::Permissions());
}

} // namespace
