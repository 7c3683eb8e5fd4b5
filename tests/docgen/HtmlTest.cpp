/*
 * Tests the HTML documentation writer and the naming helpers it uses. Table-driven cases cover
 * object and owner name formatting, file display names relative to a module path, line
 * indentation, text encoding and the HTML rows written for one object. Fixture tests write whole
 * pages from fake objects and compare them with golden files. They also check the step rows the
 * progress window is left with, and that a run whose collection throws leaves the older output
 * file in place and shows one error box.
 */
#include "FakeObject.h"
#include "FakeVersionedObject.h"
#include "DocFixtures.h"

#include "core/TAVROError.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenNaming.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "platform/base/FileAttributes.h"
#include "platform/docx/Docx.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace DocGenHtml;
using P = frmDocumentGenerationProgress;

namespace {

TEST(Naming, ObjectAndOwnerNamesFollowTheOptions)
{
    // The flags, in order: include owners, put the owner in its own column, bracket owners,
    // bracket objects, and format for a table cell.
    struct Case {
        bool owner, ownCol, encOwner, encObject, inTable;
        QString expected;
    } cases[] = {
        {false, false, false, false, true, "N"},     {false, false, true, true, true, "[N]"},
        {true, false, false, false, true, "O.N"},    {true, false, false, true, true, "O.[N]"},
        {true, false, true, false, true, "[O].N"},   {true, false, true, true, true, "[O].[N]"},
        {true, true, true, true, true, "[N]"},       {true, true, false, false, false, "O.N"},
        {false, true, true, false, true, "N"},
    };
    // With owners in their own column and table formatting, the owner leaves the name ([N]), but
    // outside a table it stays (O.N). Bracketing the owner changes nothing when owners aren't
    // included.
    for (const Case& c : cases) {
        DocGenProject p;
        p.setIncludeOwnerNames(c.owner);
        p.setOwnerInOwnCol(c.ownCol);
        p.setEncapsOwnerNames(c.encOwner);
        p.setEncapsObjects(c.encObject);
        EXPECT_EQ(DocGenNaming::FormatObjectName(p, FakeObject("N", "O"), c.inTable), c.expected) << qPrintable(c.expected);
    }
    DocGenProject p;
    p.setEncapsOwnerNames(true);
    // Here the owner is bracketed from the bracket option alone, on a project where no other
    // option is set.
    EXPECT_EQ(DocGenNaming::FormatOwnerName(p, "dbo"), "[dbo]");
}

TEST(Naming, FileDisplayNames)
{
    struct Case {
        QString path, file, expected;
        bool outside;
    } cases[] = {
        {"/src/app", "/src/app/forms/main.txt", ":forms:main.txt:", false},
        {"/src/app/", "/src/app/forms/main.txt", "forms:main.txt:", false},
        {"/src/app", "/shared/util.txt", "@util.txt:", true},
        {"/src/App/", "/src/app/main.txt", "@main.txt:", true},
        // the path must lead the name, not merely stand in it
        {"/src/", "/backup/src/main.txt", "@main.txt:", true},
        {"", "/src/main.txt", "/src/main.txt", false},
    };
    // Inside the path, the remainder is shown with each '/' turned into ':' and a ':' added at the
    // end, and with a leading ':' when the path has no trailing slash. Outside the path, the
    // result is '@', the bare file name and ':', plus the outside note. The match is
    // case-sensitive, and an empty path returns the file path unchanged.
    for (const Case& c : cases) {
        QString note;
        EXPECT_EQ(DocGenNaming::GetFileDisplayName(c.path, c.file, note), c.expected) << qPrintable(c.file);
        EXPECT_EQ(note, c.outside ? DocGenNaming::kOutsideNote : QString()) << qPrintable(c.file);
    }
}

TEST(Html, LinesAndEncoding)
{
    QString html;
    // The number is how many tabs go before the text; 0 and negative both give none, and each line
    // ends in CRLF.
    AppendLine(html, "x", 0);
    AppendLine(html, "y", 3);
    AppendLine(html, "z", -1);
    EXPECT_EQ(html, "x\r\n\t\t\ty\r\nz\r\n");
    StartHTML(html, "T");
    EXPECT_TRUE(html.startsWith("<!DOCTYPE"));
    EXPECT_EQ(html.count("\r\n"), 37);

    struct Case {
        QString in;
        bool nbsp;
        QString out;
    } cases[] = {
        {"", true, "&nbsp;"},          {"", false, ""},       {" ", true, " "},
        {"a<b & \"c\"", true, "a&lt;b &amp; &quot;c&quot;"}, {"&lt;", true, "&amp;lt;"},
        {"x\r\ny", true, "x<br>y"},    {"x\ny", true, "x<br>y"}, {"x\ry", true, "x\ry"},
        {"'", true, "'"},
        // Control characters are left out.
        {QString::fromUtf16(u"a\u0001b\u001fc\td\u007f\u0085e\ufffff\u000c"), true, "abc\tdef"},
        {QString::fromUtf16(u"\u0002"), true, "&nbsp;"},
    };
    // Empty text gives &nbsp; only when asked, and a single space doesn't count as empty. CRLF and
    // LF both become <br>, but a lone CR stays. Apostrophes are not escaped, and text already
    // encoded is encoded again. Tab is kept while the other control characters and U+FFFF are
    // dropped, so text made only of dropped characters counts as empty.
    for (const Case& c : cases)
        EXPECT_EQ(HTMLEncode(c.in, c.nbsp), c.out) << qPrintable(c.in);
    // The Word writer leaves out the same ones.
    EXPECT_EQ(docx::XmlText(QString::fromUtf16(u"a\u0001b\u001fc\td\u007f\u0085e\ufffff\u000c")), "abc\tdef");
    // Each non-ASCII character becomes a decimal reference to its whole code point. U+1F600 gives
    // one reference, &#128512;, and not two references for its surrogate halves. PageBytes leaves
    // '<' as it is.
    EXPECT_EQ(PageBytes(QString::fromUtf8("a\u00e9\U0001F600")), "a&#233;&#128512;");
    EXPECT_EQ(PageBytes(QString::fromUtf8("ab\u00e9cd\u20ac\u20acx<\U0001F600")), "ab&#233;cd&#8364;&#8364;x<&#128512;");
    EXPECT_EQ(PageBytes(QString()), "");
}

TEST_F(Complete, PageMatchesTheGoldenFileAndReplacesAReadOnlyFile)
{
    const QString out = dir.filePath("all.htm");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The old file is read-only, and the run must still replace it.
    platform::setReadOnly(out, true);
    project->setGenerateName(out);
    P w(db, project, nullptr);
    w.PrepareSteps(true);
    // Starting at step 4 leaves rows 4 to 8 for the writer to complete, with row 9 being END.
    w.setCurrentStep(4);
    WriteCompleteDocumentation(w, fixture());
    EXPECT_EQ(read(out), read(TAVRO_DOCGEN_GOLDEN_DIR "/complete.htm"));
    // Every row up to "END" is completed, and "END" has reached its end.
    const QStringList rows = w.StepRows();
    ASSERT_EQ(rows.size(), 10);
    for (int i = 4; i < 9; ++i)
        EXPECT_TRUE(rows[i].endsWith("|Completed|2")) << qPrintable(rows[i]);
    EXPECT_TRUE(rows[9].startsWith("END|"));
    EXPECT_TRUE(rows[9].contains("|Progress: 100%|"));
}

TEST_F(Complete, RowsAdvanceTheCounterAndTheLayoutFollowsTheOwnerOptions)
{
    using F = FakeVersionedObject;
    F obj("View", "v", "o", "", {});
    struct Case {
        bool owner, ownCol, deps;
        QStringList widths;
    } cases[] = {
        {true, true, true, {"30%", "8%", "25%", "37%"}},
        {true, true, false, {"39%", "12%", "49%"}},
        {false, true, true, {"35%", "25%", "40%"}},
        {true, false, false, {"45%", "55%"}},
    };
    // Owner column plus dependencies gives four columns. Dropping either the dependencies or the
    // owner gives three. Owners kept in the name with no dependencies leaves two.
    for (const Case& c : cases) {
        project->setIncludeOwnerNames(c.owner);
        project->setOwnerInOwnCol(c.ownCol);
        P w(db, project, nullptr);
        w.PrepareSteps(true);
        w.NextStep();
        w.SetProgressMax(10);
        QString html;
        qint32 counter = 0;
        bool header = true;
        for (int i = 0; i < 3; ++i)
            WriteObjectRowHTML(w, html, obj, counter, header, c.deps);
        // After three calls with header set, the counter and progress both reach 4, which matches
        // the four <tr> rows, one of them the header.
        EXPECT_EQ(counter, 4);
        EXPECT_EQ(w.ProgressValue(), 4);
        QStringList widths;
        for (const QString& line : html.split("\r\n"))
            if (line.startsWith("\t<th width=\""))
                widths << line.section('"', 1, 1);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(html.count("<th"), c.widths.size());
        EXPECT_EQ(html.count("<tr>"), 4);
    }
    // Without progress the counter stays.
    P w(db, project, nullptr);
    QString html;
    qint32 counter = -1;
    bool header = true;
    WriteObjectRowHTML(w, html, obj, counter, header, true);
    EXPECT_EQ(counter, -1);
    EXPECT_TRUE(html.contains("\t<td>\r\n\t\t&nbsp;\r\n\r\n\t</td>\r\n"));
}

// Each cell of a data row is its text encoded, "&nbsp;" when empty: names,
// fields, types and descriptions alike.
TEST_F(Complete, RowCellsAreEncodedAndNeverEmpty)
{
    using F = FakeVersionedObject;
    // Without owners, each data row is made of the name, fields and description cells, as in the
    // expected text.
    project->setIncludeOwnerNames(false);
    const struct {
        const char* name;
        QList<F::Field> fields;
        const char* description;
        const char* expected; // the data row
    } cases[] = {
        {"plain", {{"@id", "int"}}, "Reads.",
         "<tr>\r\n\t<td>plain</td>\r\n\t<td>\r\n"
         "\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"frameless\">\r\n"
         "\t\t<tr>\r\n\t\t\t<td width=\"65%\">@id</td>\r\n\t\t\t<td width=\"35%\">int</td>\r\n\t\t</tr>\r\n"
         "\t\t</table>\r\n\r\n\t</td>\r\n\t<td>Reads.</td>\r\n</tr>\r\n"},
        {"a<b>", {{"[x&y]", ""}, {"\x01", "char(\"1\")"}}, "",
         "<tr>\r\n\t<td>a&lt;b&gt;</td>\r\n\t<td>\r\n"
         "\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"frameless\">\r\n"
         "\t\t<tr>\r\n\t\t\t<td width=\"65%\">[x&amp;y]</td>\r\n\t\t\t<td width=\"35%\">&nbsp;</td>\r\n\t\t</tr>\r\n"
         "\t\t<tr>\r\n\t\t\t<td width=\"65%\">&nbsp;</td>\r\n\t\t\t<td width=\"35%\">char(&quot;1&quot;)</td>\r\n\t\t</tr>\r\n"
         "\t\t</table>\r\n\r\n\t</td>\r\n\t<td>&nbsp;</td>\r\n</tr>\r\n"},
        {"v", {}, "One\r\ntwo\n\x02",
         "<tr>\r\n\t<td>v</td>\r\n\t<td>\r\n\t\t&nbsp;\r\n\r\n\t</td>\r\n\t<td>One<br>two<br></td>\r\n</tr>\r\n"},
    };
    // In the second case, a field name made only of a dropped control character and an empty type
    // both become &nbsp;. In the third, a last line made only of a dropped character still leaves
    // the trailing <br>.
    for (const auto& c : cases) {
        F obj("View", c.name, "dbo", c.description, c.fields);
        P w(db, project, nullptr);
        QString html;
        qint32 counter = -1;
        bool header = false;
        WriteObjectRowHTML(w, html, obj, counter, header, true);
        EXPECT_EQ(html, QString(c.expected)) << c.name;
    }
}

TEST_F(Complete, AFailedRunLeavesTheOldFile)
{
    const QString out = dir.filePath("all.htm");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // NewEnum throws a connection error when the writer lists the views.
    class Failing : public ListCollection {
    public:
        Failing() : ListCollection("Views", {}) {}
        QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override
        {
            throw TAVROError(3, "x", "Connection is not open");
        }
    };
    project->setGenerateName(out);
    project->setDocumentType("HTML");
    // Registered for the project's document type and the Complete scope, so GenerateAll runs this
    // writer, starting at step 4.
    P::RegisterWriter(P::Scope::Complete, "HTML", [&](P& w) {
        w.setCurrentStep(4);
        WriteCompleteDocumentation(w, {std::make_shared<Failing>()});
    });
    P::GenerateAll(db, project);
    // The failed run leaves the old bytes untouched and reports through exactly one message box.
    EXPECT_EQ(read(out), "old");
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].text, "An error occured: Connection is not open\r\n\r\nDocument could not be generated!");
}

TEST_F(ModulePage, PageMatchesTheGoldenFile)
{
    P w(db, project, module);
    w.PrepareSteps(false);
    w.setCurrentStep(4);
    WriteModuleDocumentation(w, collections());
    // The golden page holds @ROOT@ wherever the temporary folder's path appears.
    const QByteArray expected = read(TAVRO_DOCGEN_GOLDEN_DIR "/module.htm").replace("@ROOT@", dir.path().toUtf8());
    EXPECT_EQ(read(project->GenerateName()), expected);
    const QStringList rows = w.StepRows();
    // PrepareSteps(false) gives 15 rows; rows 4 to 13 must be completed by the module writer, and
    // row 14 is END.
    ASSERT_EQ(rows.size(), 15);
    EXPECT_TRUE(rows[14].startsWith("END|"));
    EXPECT_TRUE(rows[14].contains("|Progress: 100%|"));
    for (int i = 4; i < 14; ++i)
        EXPECT_TRUE(rows[i].endsWith("|Completed|2")) << qPrintable(rows[i]);
}

TEST_F(ModulePage, SameSpotMixedTypesAndOwnerColumn)
{
    using F = FakeVersionedObject;
    // The single line "call x" names both a procedure and a view called x with different owners,
    // so that line lists two objects.
    write("shared/two.bas", "call x\r\n");
    module->Files().Clear();
    module->Files().Add(dir.filePath("shared/two.bas"));
    project->setIncludeOwnerNames(true);
    project->setOwnerInOwnCol(true);
    const QList<std::shared_ptr<TAVROObjectTypeCollection>> types = {
        std::make_shared<ListCollection>("Stored Procedures",
                                         QList<std::shared_ptr<TAVRODBObject>>{std::make_shared<F>("Stored Procedure", "x", "dbo", "", QList<F::Field>{})}),
        std::make_shared<ListCollection>("Views",
                                         QList<std::shared_ptr<TAVRODBObject>>{std::make_shared<F>("View", "x", "sales", "", QList<F::Field>{})}),
    };
    P w(db, project, module);
    w.PrepareSteps(false);
    w.setCurrentStep(4);
    WriteModuleDocumentation(w, types);
    const QString page = QString::fromUtf8(read(project->GenerateName()));
    // Both objects named at one place are listed, each with its owner.
    EXPECT_EQ(page.count("<td class=\"line\">1</td>"), 2);
    EXPECT_TRUE(page.contains("\t<td>dbo</td>\r\n"));
    EXPECT_TRUE(page.contains("\t<td>sales</td>\r\n"));
    // With the owner in its own column, the object column is 23% wide. The per-file summary then
    // titles its 39% column "Object Name" because two types are present.
    EXPECT_TRUE(page.contains("<th width=\"23%\">Object</th>"));
    // The per-file summary of two types has a neutral heading.
    EXPECT_TRUE(page.contains("<th width=\"39%\">Object Name</th>"));
}

} // namespace
