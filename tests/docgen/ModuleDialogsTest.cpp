#include "ModalDriver.h"
#include "ScriptedFileDialogs.h"

#include "docgen/DocGenProject.h"
#include "docgen/frmModuleMaint.h"
#include "docgen/frmModuleManager.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class ModuleDialogs : public ::testing::Test {
protected:
    ModuleDialogs()
    {
        QDir(dir.path()).mkdir("src");
        for (const char* n : {"src/a.bas", "src/b.frm"}) {
            QFile f(dir.filePath(n));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString src() const { return dir.filePath("src") + "/"; }

    // Fills a new module with a name, the folder and one existing file.
    void fill(frmModuleMaint& w, const QString& name)
    {
        w.txtName->setText(name);
        files->answers << dir.filePath("src");
        w.cmdBrowse->click();
        files->fileLists << QStringList{src() + "a.bas"};
        w.cmdAdd->click();
    }

    QTemporaryDir dir;
    ui::ScopedScriptedService boxes;
    ScopedFileDialogs files;
    DocGenProject project;
};

TEST_F(ModuleDialogs, ManagerAddsEditsAndRemoves)
{
    {
        frmModuleManager m(project);
        m.cmdEdit->click(); // nothing selected: nothing happens
        m.cmdRemove->click();
        ModalDriver<frmModuleMaint> drive({[&](frmModuleMaint& w) {
            EXPECT_EQ(w.windowTitle(), "New Module ...");
            fill(w, "Billing");
            EXPECT_EQ(w.txtPath->text(), src());
            w.cmdSave->click();
        }});
        m.cmdAdd->click();
        EXPECT_EQ(drive.shown, 1);
        EXPECT_EQ(m.RememberedName(), "Billing");
        EXPECT_EQ(m.lstModules->currentItem()->text(), "Billing");
        EXPECT_TRUE(boxes->boxes.isEmpty());
    }
    ASSERT_EQ(project.Modules().Count(), 1);
    auto billing = project.Modules().Item(1);
    EXPECT_EQ(billing->Path(), src());
    ASSERT_EQ(billing->Files().Count(), 1);
    project.Modules().Add()->setName("Stock");
    project.Modules().Add()->setName("Billing"); // names need not be unique

    frmModuleManager m(project);
    m.lstModules->setCurrentRow(1);
    ModalDriver<frmModuleMaint> drive({[&](frmModuleMaint& w) {
        EXPECT_EQ(w.windowTitle(), "Edit Module ...");
        EXPECT_EQ(w.txtName->text(), "Stock");
        w.txtName->setText("Stock2");
        files->answers << dir.filePath("src");
        w.cmdBrowse->click();
        files->fileLists << QStringList{src() + "b.frm"};
        w.cmdAdd->click();
        w.cmdSave->click();
    }});
    m.cmdEdit->click();
    EXPECT_EQ(m.RememberedName(), "Stock2");
    EXPECT_EQ(m.lstModules->currentRow(), 1);
    m.lstModules->setCurrentRow(0);
    m.cmdRemove->click();
    EXPECT_EQ(m.RememberedName(), "");
    ASSERT_EQ(project.Modules().Count(), 2);
    EXPECT_EQ(project.Modules().Item(1)->Name(), "Stock2");
    EXPECT_EQ(project.Modules().Item(2)->Index(), 2);
    EXPECT_EQ(m.lstModules->count(), 2);
    EXPECT_TRUE(boxes->boxes.isEmpty()); // removing asks nothing
}

TEST_F(ModuleDialogs, OkChecksRunInOrder)
{
    struct Case {
        QString name, path;
        bool withFile;
        QString message;
    } cases[] = {
        {"   ", src(), true, "Module Name is missing!"},
        {"x", "", true, "Primary module path is missing!"},
        {"x", dir.filePath("nowhere/"), true, "The specified Primary module path does not exist!"},
        {"x", src(), false, "At least one File must be specified!"},
    };
    for (const Case& c : cases) {
        boxes->boxes.clear();
        frmModuleMaint w(project, -1);
        w.txtName->setText(c.name);
        w.txtPath->setText(c.path);
        if (c.withFile) {
            files->fileLists << QStringList{src() + "a.bas"};
            w.cmdAdd->click();
        }
        w.cmdSave->click();
        ASSERT_EQ(boxes->boxes.size(), 1) << qPrintable(c.message);
        EXPECT_EQ(boxes->boxes[0].text, c.message);
        EXPECT_EQ(boxes->boxes[0].title, "Invalid Data");
        EXPECT_EQ(project.Modules().Count(), 0);
    }
}

TEST_F(ModuleDialogs, MissingFilesAreMarkedAndAskedAbout)
{
    auto m = project.Modules().Add();
    m->setName("m");
    m->setPath(src());
    m->Files().Add(src() + "gone1.bas");
    m->Files().Add(src() + "a.bas");
    m->Files().Add(src() + "gone2.bas");

    frmModuleMaint w(project, 1);
    EXPECT_FALSE(w.fraError->isHidden());
    EXPECT_EQ(w.lblError->text(), "Some of the files listed do not exist!");
    EXPECT_EQ(w.MissingRows(), (QList<int>{0, 2}));
    boxes->answer(ui::Answer::No);
    w.cmdSave->click();
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].title, "Save Anyway?");
    EXPECT_EQ(boxes->boxes[0].text,
              "Some of the files listed do not exist! Would you like to save the modules details anyway?");
    QList<int> selected;
    for (int i = 0; i < w.lvwFiles->topLevelItemCount(); ++i)
        if (w.lvwFiles->topLevelItem(i)->isSelected())
            selected << i;
    EXPECT_EQ(selected, (QList<int>{0, 2}));
    w.cmdRemove->click();
    EXPECT_TRUE(w.fraError->isHidden());
    EXPECT_EQ(w.FileRows(), QStringList{src() + "a.bas"});
    w.cmdSave->click();
    EXPECT_EQ(m->Files().Count(), 1);
}

TEST_F(ModuleDialogs, AddingAListedFileChangesNothing)
{
    auto m = project.Modules().Add();
    m->setName("m");
    m->setPath(src());
    m->Files().Add(src() + "a.bas");
    frmModuleMaint w(project, 1);
    files->fileLists << QStringList{src() + "A.BAS"};
    w.cmdAdd->click();
    EXPECT_EQ(w.FileRows().size(), 1);
    EXPECT_FALSE(w.Changed());
    files->fileLists << QStringList{}; // cancelled
    w.cmdAdd->click();
    EXPECT_FALSE(w.Changed());
    w.cmdCancel->click();
    EXPECT_TRUE(boxes->boxes.isEmpty()); // nothing changed, nothing asked
}

TEST_F(ModuleDialogs, DiscardQuestionOnlyAfterChanges)
{
    auto m = project.Modules().Add();
    m->setName("m");
    m->setDescription("one\ntwo\r\nthree");
    frmModuleMaint w(project, 1);
    EXPECT_EQ(w.txtDescription->toPlainText(), "one\ntwo\nthree");
    EXPECT_FALSE(w.Changed());
    w.txtProject->setText("p");
    boxes->answer(ui::Answer::No);
    w.cmdCancel->click();
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].title, "Discard Changes?");
    EXPECT_EQ(boxes->boxes[0].text, "Changes have been made! Would you like to discard these changes?");
    EXPECT_EQ(w.txtProject->text(), "p"); // still open with the edit
    boxes->answer(ui::Answer::Yes);
    w.cmdCancel->click();
    EXPECT_EQ(m->Project(), "");
}

TEST_F(ModuleDialogs, SavedTextsKeepLineBreakPairsAndTheLimit)
{
    frmModuleMaint w(project, -1);
    fill(w, "  lead");
    w.txtDescription->setPlainText("a\nb");
    w.txtDevelopedBy->setPlainText(QString(600, 'x'));
    EXPECT_EQ(w.txtDevelopedBy->toPlainText().size(), frmModuleMaint::kMaxText);
    w.cmdSave->click();
    ASSERT_EQ(project.Modules().Count(), 1);
    EXPECT_EQ(project.Modules().Item(1)->Name(), "  lead");
    EXPECT_EQ(project.Modules().Item(1)->Description(), "a\r\nb");
}

} // namespace
