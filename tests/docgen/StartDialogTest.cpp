/*
 * Drives the start dialog of document generation through its widgets, with message boxes, file
 * dialogs and the Word probe scripted, and checks what it shows and the settings file it writes on
 * close. The fixture points the XDG config and data locations into a temporary folder and names
 * the project, and tests read or write the settings file at the path DocGenProject gives for that
 * name. Writers registered with frmDocumentGenerationProgress let a test see the project a run
 * receives without producing a document.
 */
#include "ModalDriver.h"
#include "ScriptedFileDialogs.h"

#include "core/TAVROProject.h"
#include "database/TAVRODatabase.h"
#include "docgen/DocGenProject.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "docgen/frmDocumentGenerationStart.h"
#include "docgen/frmModuleMaint.h"
#include "docgen/frmModuleManager.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Start = frmDocumentGenerationStart;

class StartDialog : public ::testing::Test {
protected:
    StartDialog()
    {
        db.Project()->setName("Sales");
        // The Word probe is a shared hook; reading wordAvailable lets a test switch Word off
        // before opening the dialog.
        Start::WordProbe() = [this] { return wordAvailable; };
    }
    // The hook captures this, so it is replaced on teardown; a later test would otherwise call
    // into a destroyed fixture.
    ~StartDialog() override { Start::WordProbe() = [] { return false; }; }

    QString settingsPath() const { return DocGenProject::DocumentSettingsPath(TAVRODatabase::UserFolder(), "Sales"); }
    void writeSettings(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(settingsPath()).path());
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray settings() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Members are built in declaration order: dir must exist before the environment overrides use
    // its paths, and db is created after them and destroyed before they are undone.
    QTemporaryDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.filePath("data")};
    // boxes records each message box and hands out scripted answers; files does the same for file
    // and folder dialogs.
    ui::ScopedScriptedService boxes;
    ScopedFileDialogs files;
    TAVRODatabase db;
    bool wordAvailable = true;
};

TEST_F(StartDialog, OpensWithDefaultsAndWritesTheFileOnClose)
{
    {
        Start d(db);
        EXPECT_EQ(d.windowTitle(), "Automatic Documentation ...");
        EXPECT_EQ(d.cboType->currentText(), "HTML");
        EXPECT_EQ(d.cboType->count(), 2);
        EXPECT_FALSE(d.txtTemplate->isEnabled());
        EXPECT_EQ(d.cboModules->currentText(), "-- Select a Module --");
        EXPECT_TRUE(d.optComplete->isChecked());
        EXPECT_FALSE(d.chkObjectSummary->isEnabled());
        EXPECT_FALSE(d.chkEncapsulateOwner->isEnabled());
        EXPECT_TRUE(d.fraError->isHidden());
        d.cmdClose->click();
    }
    EXPECT_TRUE(settings().startsWith("<ModuleManager><Settings currmodule=\"\""));
    // Option 2 is the complete scope, which the dialog starts with when no settings file exists.
    EXPECT_TRUE(settings().contains("documentype=\"HTML\" option=\"2\""));
    EXPECT_TRUE(boxes->boxes.isEmpty());
}

TEST_F(StartDialog, WithoutWordOnlyHtmlIsOffered)
{
    wordAvailable = false;
    writeSettings("<ModuleManager><Settings documentype=\"WORD\" generatename=\"/d/x.doc\" "
                  "generatenamealt=\"/d/x.htm\"/></ModuleManager>");
    // Without Word only HTML remains, the error frame is shown and the stored name stays in the
    // name field.
    Start d(db);
    EXPECT_EQ(d.cboType->count(), 1);
    EXPECT_FALSE(d.fraError->isHidden());
    EXPECT_EQ(d.lblError->text(),
              "Microsoft Word object could not be created and thus no Microsoft Word Output is available!");
    EXPECT_EQ(d.txtDocumentName->text(), "/d/x.doc");
    d.cmdClose->click();
    // On close the type is saved as HTML and the alternate name is emptied.
    EXPECT_TRUE(settings().contains("generatename=\"/d/x.doc\" generatenamealt=\"\" documentype=\"HTML\""));
}

TEST_F(StartDialog, EachTypeRemembersItsFileName)
{
    // The stored type matches in any case, and each type keeps its own file name: generatename
    // belongs to the selected type, generatenamealt to the other.
    writeSettings("<ModuleManager><Settings documentype=\"word\" generatename=\"/d/x.doc\" "
                  "generatenamealt=\"/d/x.htm\" ownernames=\"no\" ownerowncol=\"yes\"/></ModuleManager>");
    Start d(db);
    EXPECT_EQ(d.cboType->currentText(), "Microsoft Word");
    EXPECT_EQ(d.txtDocumentName->text(), "/d/x.doc");
    EXPECT_TRUE(d.txtTemplate->isEnabled());
    // The own-column option is disabled while owner names are off, yet keeps its stored value and
    // saves it back.
    EXPECT_FALSE(d.chkOwnerInOwnColumn->isEnabled());
    EXPECT_TRUE(d.chkOwnerInOwnColumn->isChecked());
    d.cboType->setCurrentIndex(0);
    EXPECT_EQ(d.txtDocumentName->text(), "/d/x.htm");
    // Typed text is kept and saved exactly as typed, blanks included, across type switches and on
    // close.
    d.txtDocumentName->setText("  /d/typed.htm ");
    d.cboType->setCurrentIndex(1);
    EXPECT_EQ(d.txtDocumentName->text(), "/d/x.doc");
    d.cboType->setCurrentIndex(0);
    EXPECT_EQ(d.txtDocumentName->text(), "  /d/typed.htm ");
    d.cmdClose->click();
    EXPECT_TRUE(settings().contains("generatename=\"  /d/typed.htm \" generatenamealt=\"/d/x.doc\" documentype=\"HTML\""));
    EXPECT_TRUE(settings().contains("ownerowncol=\"yes\""));
}

TEST_F(StartDialog, GenerateChecksRunInOrder)
{
    writeSettings("<ModuleManager><Settings option=\"1\"/><Modules><Module name=\"Billing\"><PrimaryPath>/x/"
                  "</PrimaryPath><File>/x/gone.bas</File></Module></Modules></ModuleManager>");
    QFile existing(dir.filePath("out.htm"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    Start d(db);
    // Option 1 selects the module scope, which enables the summary option.
    EXPECT_TRUE(d.optModule->isChecked());
    EXPECT_TRUE(d.chkObjectSummary->isEnabled());
    // Choosing a module chooses the module scope.
    d.optComplete->setChecked(true);
    EXPECT_FALSE(d.chkObjectSummary->isEnabled());
    d.cboModules->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is sent by hand to act as a user's
    // choice.
    emit d.cboModules->activated(1);
    EXPECT_TRUE(d.optModule->isChecked());
    // Each Generate click below fails one check and stops there, giving exactly one box: no module
    // chosen, index 0 being the placeholder; a name of blanks only; an existing file whose
    // overwrite is declined; a missing Word template; a module file that no longer exists,
    // declined.
    d.cboModules->setCurrentIndex(0);
    d.cmdGenerate->click();
    d.cboModules->setCurrentIndex(1);
    d.txtDocumentName->setText("   ");
    d.cmdGenerate->click();
    d.txtDocumentName->setText(dir.filePath("out.htm"));
    boxes->answer(ui::Answer::No);
    d.cmdGenerate->click();
    d.cboType->setCurrentIndex(1);
    d.txtDocumentName->setText(dir.filePath("new.doc"));
    d.txtTemplate->setText(dir.filePath("none.dot"));
    d.cmdGenerate->click();
    d.txtTemplate->setText(" ");
    boxes->answer(ui::Answer::No);
    d.cmdGenerate->click();
    QStringList seen;
    for (const auto& b : boxes->boxes)
        seen << b.title + ": " + b.text;
    EXPECT_EQ(seen, (QStringList{
                        "Invalid Data: No Module has been selected!",
                        "Invalid Data: No File Name has been specified!",
                        "Overwrite File?: The specified File Name already exists. Would you like to Overwrite the "
                        "file?",
                        "Invalid Data: The Word Template file specified does not exist!",
                        "Continue Anyway?: WARNING: Some of the files assigned to this module no longer exist! Are you "
                        "sure you would like to continue?",
                    }));
}

TEST_F(StartDialog, GenerateStartsTheRunWithTheStoredSettings)
{
    QString seenType;
    qint32 seenOption = 0;
    // The writer registered for the complete scope in HTML runs instead of producing output and
    // records the type and option the run receives.
    frmDocumentGenerationProgress::RegisterWriter(frmDocumentGenerationProgress::Scope::Complete, "HTML",
                                                  [&](frmDocumentGenerationProgress& w) {
                                                      seenType = w.Project().DocumentType();
                                                      seenOption = w.Project().OptionSelected();
                                                  });
    Start d(db);
    d.txtDocumentName->setText(dir.filePath("all.htm"));
    d.cmdGenerate->click();
    EXPECT_EQ(seenType, "HTML");
    EXPECT_EQ(seenOption, 2);
    // A successful run shows one box and leaves the dialog result at 0.
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].title, "Document Generated");
    EXPECT_EQ(d.result(), 0);
}

// Paths as typed in a shell: "~/" is the home folder, for the document and the template.
TEST_F(StartDialog, AHomeFolderTildeIsExpandedInTheTypedPaths)
{
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    // HOME points into the temporary folder so the expansion has a known result.
    ScopedEnv homeEnv{"HOME", home};
    QString seenName;
    frmDocumentGenerationProgress::RegisterWriter(frmDocumentGenerationProgress::Scope::Complete, "HTML",
                                                  [&](frmDocumentGenerationProgress& w) {
                                                      seenName = w.Project().GenerateName();
                                                  });
    Start d(db);
    d.cboType->setCurrentIndex(1);
    d.txtDocumentName->setText("~/all.docx");
    d.txtTemplate->setText("~/none.dotx");
    d.cmdGenerate->click();
    // Both fields are rewritten with the expanded paths even though the run stops at the missing
    // template.
    EXPECT_EQ(d.txtDocumentName->text(), home + "/all.docx");
    EXPECT_EQ(d.txtTemplate->text(), home + "/none.dotx");
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].text, "The Word Template file specified does not exist!");

    d.cboType->setCurrentIndex(0);
    d.txtDocumentName->setText("~/all.htm");
    d.cmdGenerate->click();
    // The expanded name is what reaches the writer.
    EXPECT_EQ(seenName, home + "/all.htm");
}

TEST_F(StartDialog, WordFileTypesMatchTheWriterAndAnOldTemplateIsRefusedBeforeTheRun)
{
    bool ran = false;
    frmDocumentGenerationProgress::RegisterWriter(frmDocumentGenerationProgress::Scope::Complete, "WORD",
                                                  [&](frmDocumentGenerationProgress&) { ran = true; });
    Start d(db);
    d.cboType->setCurrentIndex(1);
    // Answers go to the dialogs in order, document first, then template; asked records the title
    // and filter text of each dialog.
    files->answers = {dir.filePath("out.docx"), dir.filePath("old.dot")};
    d.cmdBrowse->click();
    d.cmdBrowseTemplate->click();
    EXPECT_EQ(files->asked, (QStringList{
                                "Save Document As ...|Microsoft Word Files (*.docx)|*.docx|All Files (*.*)|*.*|",
                                "Select a Template ...|Microsoft Word Template Files (*.dotx, *.docx)|*.dotx;*.docx|"
                                "All Files (*.*)|*.*|",
                            }));
    QFile old(dir.filePath("old.dot"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); // a binary template of old
    old.close();
    // The template is refused before the writer runs, so no output file is created.
    d.cmdGenerate->click();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFile::exists(dir.filePath("out.docx")));
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].title, "Invalid Data");
    EXPECT_TRUE(boxes->boxes[0].text.startsWith("The Word Template file specified cannot be used:\r\n\r\nThe template '"
                                                + dir.filePath("old.dot") + "' is not a Word document package"))
        << qPrintable(boxes->boxes[0].text);
}

TEST_F(StartDialog, ModuleManagerResultSelectsTheModule)
{
    Start d(db);
    // ModalDriver runs its script when its dialog is shown modally: the manager's script adds a
    // module through a nested editor script, then closes.
    ModalDriver<frmModuleManager> manager({[&](frmModuleManager& m) {
        QDir(dir.path()).mkdir("src");
        QFile f(dir.filePath("src/a.bas"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ModalDriver<frmModuleMaint> editor({[&](frmModuleMaint& w) {
            w.txtName->setText("Billing");
            // The browse answer picks the module folder, and the file list answers the add dialog
            // with the file just created.
            files->answers << dir.filePath("src");
            w.cmdBrowse->click();
            files->fileLists << QStringList{dir.filePath("src/a.bas")};
            w.cmdAdd->click();
            w.cmdSave->click();
        }});
        m.cmdAdd->click();
        m.cmdClose->click();
    }});
    d.cmdOpen->click();
    EXPECT_EQ(manager.shown, 1);
    // After the manager closes, the dialog selects the module that was added.
    EXPECT_EQ(d.cboModules->currentText(), "Billing");
    d.cmdClose->click();
    EXPECT_TRUE(settings().contains("currmodule=\"Billing\""));
    EXPECT_TRUE(settings().contains("<File>" + dir.filePath("src/a.bas").toUtf8() + "</File>"));
}

TEST_F(StartDialog, DamagedSettingsAreReportedAndKeptAside)
{
    // Settings cut off inside a module are damaged; the dialog reports this on opening, naming the
    // path the file will be set aside under.
    writeSettings("<ModuleManager><Modules><Module name=\"Billing\">");
    {
        Start d(db);
        ASSERT_EQ(boxes->boxes.size(), 1);
        EXPECT_EQ(boxes->boxes[0].title, "Documentation Settings");
        EXPECT_TRUE(boxes->boxes[0].text.contains(settingsPath() + ".damaged"));
        d.cmdClose->click();
    }
    // The close click saved the settings, which moved the damaged text aside and wrote a file with
    // no modules.
    QFile aside(settingsPath() + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "<ModuleManager><Modules><Module name=\"Billing\">");
    EXPECT_TRUE(settings().endsWith("<Modules/></ModuleManager>"));
}

TEST_F(StartDialog, SettingsThatCannotBeWrittenAreReportedAndTheDialogCloses)
{
    // A folder where the settings file belongs cannot be replaced by a file.
    QDir().mkpath(settingsPath());
    Start d(db);
    d.show();
    d.cmdClose->click();
    // A failed save still closes the dialog, and the last box reports the failure.
    EXPECT_FALSE(d.isVisible());
    ASSERT_FALSE(boxes->boxes.isEmpty());
    EXPECT_EQ(boxes->boxes.last().title, "Documentation Settings");
    EXPECT_TRUE(boxes->boxes.last().text.startsWith("The documentation settings could not be saved:"));
}

} // namespace
