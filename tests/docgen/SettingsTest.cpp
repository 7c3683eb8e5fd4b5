/*
 * Checks how a DocGenProject saves its document settings as XML and loads them back: the exact
 * text written, how each value is read on load, and what a damaged, unreadable or unwritable file
 * does to the project. A damaged file is set aside under a fresh name before the next save, and
 * the settings file name is formed from a project name reduced to a plain file name. Each test
 * works on a file in its own temporary folder.
 */
#include "core/TAVROError.h"
#include "docgen/DocGenProject.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The exact text of one saved project: attributes in a fixed order, flags as yes or no, unset text
// as empty values or empty elements, and the description's CR LF written as is.
const QByteArray kGolden =
    "<ModuleManager><Settings currmodule=\"Billing\" templatename=\"\" generatename=\"/docs/billing.htm\" "
    "generatenamealt=\"/docs/billing.doc\" documentype=\"HTML\" option=\"1\" showsummary=\"yes\" "
    "showsummaryperfile=\"no\" ownernames=\"yes\" encapsulateowner=\"no\" encapsulateobject=\"no\" "
    "ownerowncol=\"no\"/><Modules><Module name=\"Billing\" project=\"ERP\" createdby=\"J. Doe\" createdon=\"\">"
    "<Description>Invoices\r\nand credit notes</Description><DevelopedBy/><PrimaryPath>/src/billing/</PrimaryPath>"
    "<File>/src/billing/forms/frmInvoice.frm</File><File>/shared/util.bas</File></Module></Modules></ModuleManager>";

// Sets only the values kGolden expects; every other attribute there comes from a new project's
// defaults.
void fillGolden(DocGenProject& p)
{
    p.setCurrentModule("Billing");
    p.setGenerateName("/docs/billing.htm");
    p.setGenerateNameAlt("/docs/billing.doc");
    p.setDocumentType("HTML");
    p.setOptionSelected(1);
    p.setIncludeModuleSummay(true);
    p.setIncludeOwnerNames(true);
    auto m = p.Modules().Add();
    m->setName("Billing");
    m->setProject("ERP");
    m->setCreatedBy("J. Doe");
    m->setDescription("Invoices\r\nand credit notes");
    m->setPath("/src/billing/");
    m->Files().Add("/src/billing/forms/frmInvoice.frm");
    m->Files().Add("/shared/util.bas");
}

class Settings : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("Sales_documents.xml"); }
    void write(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns a marker text when the file cannot be opened, so a missing file never matches an
    // expected empty text.
    QByteArray read(const QString& p) const
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

TEST_F(Settings, SavesTheExactTextAndReadsItBack)
{
    DocGenProject p;
    fillGolden(p);
    p.SaveDocumentSettings(path());
    EXPECT_EQ(read(path()), kGolden);

    DocGenProject q;
    // A clean reload of kGolden leaves the damaged mark off.
    q.LoadDocumentSettings(path());
    EXPECT_FALSE(q.DamagedFile());
    EXPECT_EQ(q.CurrentModule(), "Billing");
    EXPECT_EQ(q.GenerateNameAlt(), "/docs/billing.doc");
    EXPECT_EQ(q.OptionSelected(), 1);
    EXPECT_TRUE(q.IncludeModuleSummay());
    EXPECT_TRUE(q.IncludeOwnerNames());
    EXPECT_FALSE(q.OwnerInOwnCol());
    ASSERT_EQ(q.Modules().Count(), 1);
    auto m = q.Modules().Item(1);
    EXPECT_EQ(m->Name(), "Billing");
    EXPECT_EQ(m->CreatedBy(), "J. Doe");
    // Line ends come back as line feeds.
    EXPECT_EQ(m->Description(), "Invoices\nand credit notes");
    EXPECT_EQ(m->Path(), "/src/billing/");
    ASSERT_EQ(m->Files().Count(), 2);
    EXPECT_EQ(m->Files().Item(2)->FileName(), "/shared/util.bas");
}

TEST_F(Settings, EmptyCatalogueAndMarkupInValues)
{
    DocGenProject p;
    p.setCurrentModule("a<b & \"c\"");
    p.SaveDocumentSettings(path());
    // Markup in a value must be escaped, since the reload below returns it unchanged; a project
    // without modules writes an empty Modules element.
    EXPECT_TRUE(read(path()).endsWith("ownerowncol=\"no\"/><Modules/></ModuleManager>"));
    DocGenProject q;
    q.LoadDocumentSettings(path());
    EXPECT_EQ(q.CurrentModule(), "a<b & \"c\"");
}

TEST_F(Settings, LoadCases)
{
    const QByteArray head = "<ModuleManager><Settings ";
    // Each case loads one file into a new project and judges it with its check; a null text means
    // no file is written. Only yes, in any case, sets a flag; attribute names match in any case
    // and a later duplicate overrides an earlier one; an option other than 1 falls back to 2, yet
    // 1.4 reads as 1.
    struct Case {
        const char* name;
        QByteArray text;
        std::function<bool(const DocGenProject&)> check;
    } cases[] = {
        {"no file", {}, [](const DocGenProject& p) {
             return p.OptionSelected() == 2 && p.CurrentModule().isEmpty() && !p.IncludeModuleSummay()
                 && p.Modules().Count() == 0;
         }},
        {"YES", head + "showsummary=\"YES\"/></ModuleManager>", [](auto& p) { return p.IncludeModuleSummay(); }},
        {"true", head + "showsummary=\"true\"/></ModuleManager>", [](auto& p) { return !p.IncludeModuleSummay(); }},
        {"1", head + "showsummary=\"1\"/></ModuleManager>", [](auto& p) { return !p.IncludeModuleSummay(); }},
        {"attribute case", head + "CurrModule=\"x\"/></ModuleManager>", [](auto& p) { return p.CurrentModule() == "x"; }},
        {"later duplicate wins", head + "currmodule=\"x\" CURRMODULE=\"y\"/></ModuleManager>",
         [](auto& p) { return p.CurrentModule() == "y"; }},
        {"option 1", head + "option=\"1\"/></ModuleManager>", [](auto& p) { return p.OptionSelected() == 1; }},
        {"option 3", head + "option=\"3\"/></ModuleManager>", [](auto& p) { return p.OptionSelected() == 2; }},
        {"option 0", head + "option=\"0\"/></ModuleManager>", [](auto& p) { return p.OptionSelected() == 2; }},
        {"option empty", head + "option=\"\"/></ModuleManager>", [](auto& p) { return p.OptionSelected() == 2; }},
        {"option word", head + "option=\"abc\"/></ModuleManager>", [](auto& p) { return p.OptionSelected() == 2; }},
        {"option 1.4", head + "option=\"1.4\"/></ModuleManager>", [](auto& p) { return p.OptionSelected() == 1; }},
        {"root in other case", "<modulemanager><Settings currmodule=\"x\"/></modulemanager>",
         [](auto& p) { return p.CurrentModule().isEmpty() && p.DamagedFile(); }},
        {"files differing in case", "<ModuleManager><Modules><Module><File>/a/B.txt</File><File>/A/b.TXT</File>"
                                    "<File>/a/c.txt</File></Module></Modules></ModuleManager>",
         [](auto& p) {
             // Files differing only in case count once, keeping the first spelling: three entries
             // give two.
             return p.Modules().Count() == 1 && p.Modules().Item(1)->Files().Count() == 2
                 && p.Modules().Item(1)->Files().Item(1)->FileName() == "/a/B.txt";
         }},
        {"empty module", "<ModuleManager><Modules><Module/></Modules></ModuleManager>",
         [](auto& p) { return p.Modules().Count() == 1 && p.Modules().Item(1)->Name().isEmpty(); }},
        {"module outside Modules ignored", "<ModuleManager><Module name=\"x\"/></ModuleManager>",
         [](auto& p) { return p.Modules().Count() == 0 && !p.DamagedFile(); }},
        {"truncated", kGolden.left(200), [](auto& p) {
             return p.CurrentModule().isEmpty() && p.Modules().Count() == 0 && p.DamagedFile();
         }},
    };
    for (const Case& c : cases) {
        // Removing the file first gives the no-file case a truly absent file and keeps each case
        // from seeing the last one's text.
        QFile::remove(path());
        if (!c.text.isNull())
            write(c.text);
        DocGenProject p;
        p.LoadDocumentSettings(path());
        EXPECT_TRUE(c.check(p)) << c.name;
    }
}

TEST_F(Settings, ModuleListIsReplacedWheneverTheRootIsFound)
{
    write("<ModuleManager><Settings option=\"1\"/></ModuleManager>");
    DocGenProject p;
    p.Modules().Add();
    // Finding the root clears modules already in the project even when the file lists none.
    p.LoadDocumentSettings(path());
    EXPECT_EQ(p.Modules().Count(), 0);
}

TEST_F(Settings, ADamagedFileIsKeptAsideBeforeTheNextSave)
{
    const QByteArray damaged = kGolden.left(kGolden.size() - 20);
    write(damaged);
    QFile::copy(path(), path() + ".damaged"); // an earlier one is kept as well
    DocGenProject p;
    p.LoadDocumentSettings(path());
    ASSERT_TRUE(p.DamagedFile());
    // The set-aside name is chosen at load as the first suffix not yet taken, here .damaged2
    // because .damaged exists; the file itself is moved only by the save.
    EXPECT_EQ(p.SetAsideName(), path() + ".damaged2");
    p.SaveDocumentSettings(path());
    EXPECT_EQ(read(path() + ".damaged2"), damaged);
    EXPECT_TRUE(read(path()).startsWith("<ModuleManager>"));
    // A successful save clears the damaged mark, so a second save sets nothing aside.
    EXPECT_FALSE(p.DamagedFile());
    // Saved again: nothing more is set aside.
    p.SaveDocumentSettings(path());
    EXPECT_FALSE(QFile::exists(path() + ".damaged3"));
}

TEST_F(Settings, UnreadableFileRaisesAndIsKeptAside)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    write(kGolden);
    // With only the owner's write bit the file exists but cannot be read; loading throws and still
    // marks the project damaged.
    QFile(path()).setPermissions(QFileDevice::WriteOwner);
    DocGenProject p;
    EXPECT_THROW(p.LoadDocumentSettings(path()), TAVROError);
    EXPECT_TRUE(p.DamagedFile());
}

TEST_F(Settings, UnwritableFileRaisesAndKeepsTheProject)
{
    DocGenProject p;
    fillGolden(p);
    // The throw leaves the modules in memory as they were.
    EXPECT_THROW(p.SaveDocumentSettings(dir.filePath("missing/folder/x_documents.xml")), TAVROError);
    EXPECT_EQ(p.Modules().Count(), 1);
}

TEST(SettingsPath, ProjectNameIsAFileNameOnly)
{
    EXPECT_EQ(DocGenProject::DocumentSettingsPath("/u/me/", "Sales"), "/u/me/Sales_documents.xml");
    // The project name serves as a file name only: slashes and backslashes become underscores, so
    // the file lands directly in the given folder, which may come with or without a trailing
    // slash.
    EXPECT_EQ(DocGenProject::DocumentSettingsPath("/u/me", "../x\\y"), "/u/me/.._x_y_documents.xml");
}

} // namespace
