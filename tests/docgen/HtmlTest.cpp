#include "FakeObject.h"
#include "FakeVersionedObject.h"
#include "objects/NullCollection.h"

#include "core/TAVROError.h"
#include "database/TAVRODatabase.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenNaming.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "platform/base/FileAttributes.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocGenHtml;
using P = frmDocumentGenerationProgress;

namespace {

TEST(Naming, ObjectAndOwnerNamesFollowTheOptions)
{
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
    for (const Case& c : cases) {
        QString note;
        EXPECT_EQ(DocGenNaming::GetFileDisplayName(c.path, c.file, note), c.expected) << qPrintable(c.file);
        EXPECT_EQ(note, c.outside ? DocGenNaming::kOutsideNote : QString()) << qPrintable(c.file);
    }
}

TEST(Html, LinesAndEncoding)
{
    QString html;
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTMLEncode(c.in, c.nbsp), c.out) << qPrintable(c.in);
    EXPECT_EQ(PageBytes(QString::fromUtf8("a\u00e9\U0001F600")), "a&#233;&#128512;");
}

// A collection holding given objects under a display name.
class ListCollection : public NullCollection {
public:
    ListCollection(QString name, QList<std::shared_ptr<TAVRODBObject>> objects)
        : m_name(std::move(name)), m_objects(std::move(objects))
    {
    }
    QString ObjectDisplayName() const override { return m_name; }
    qint32 Count(bool = false) const override { return static_cast<qint32>(m_objects.size()); }
    QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override { return m_objects; }

private:
    QString m_name;
    QList<std::shared_ptr<TAVRODBObject>> m_objects;
};

class Complete : public ::testing::Test {
protected:
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QList<std::shared_ptr<TAVROObjectTypeCollection>> fixture()
    {
        using F = FakeVersionedObject;
        auto sp = std::make_shared<F>("Stored Procedure", "usp_GetInvoice", "dbo",
                                      "Reads one invoice.\r\nUsed by <Billing> & \"Print\".",
                                      QList<F::Field>{{"@ID", "int"}, {"@Note", "varchar(50)"}});
        auto trg = std::make_shared<F>("Trigger", "trg_Inv_Ins", "dbo", "", QList<F::Field>{{"INSERT", ""}, {"UPDATE", ""}});
        return {std::make_shared<ListCollection>("Stored Procedures", QList<std::shared_ptr<TAVRODBObject>>{sp}),
                std::make_shared<ListCollection>("User Defined Functions", QList<std::shared_ptr<TAVRODBObject>>{}),
                std::make_shared<ListCollection>("Views", QList<std::shared_ptr<TAVRODBObject>>{}),
                std::make_shared<ListCollection>("Triggers", QList<std::shared_ptr<TAVRODBObject>>{trg})};
    }

    QTemporaryDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.filePath("data")};
    ui::ScopedScriptedService boxes;
    TAVRODatabase db;
    std::shared_ptr<DocGenProject> project = std::make_shared<DocGenProject>();
};

TEST_F(Complete, PageMatchesTheGoldenFileAndReplacesAReadOnlyFile)
{
    const QString out = dir.filePath("all.htm");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    platform::setReadOnly(out, true);
    project->setGenerateName(out);
    P w(db, project, nullptr);
    w.PrepareSteps(true);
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

TEST_F(Complete, AFailedRunLeavesTheOldFile)
{
    const QString out = dir.filePath("all.htm");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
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
    P::RegisterWriter(P::Scope::Complete, "HTML", [&](P& w) {
        w.setCurrentStep(4);
        WriteCompleteDocumentation(w, {std::make_shared<Failing>()});
    });
    P::GenerateAll(db, project);
    EXPECT_EQ(read(out), "old");
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].text, "An error occured: Connection is not open\r\n\r\nDocument could not be generated!");
}

} // namespace
