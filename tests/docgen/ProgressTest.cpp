#include "FakeObject.h"
#include "RunFixture.h"

#include "core/TAVROError.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using P = frmDocumentGenerationProgress;

using Progress = RunTest;

TEST_F(Progress, StepRowsOfBothScopes)
{
    {
        P w(db, project, nullptr);
        w.PrepareSteps(true);
        const QStringList rows = w.StepRows();
        ASSERT_EQ(rows.size(), 2 * w.Types().size() + 2);
        EXPECT_EQ(rows.first(), "GETOBJECTS-StoredProcedures|Step 1 - Find all Stored Procedures|Not Started|0");
        EXPECT_EQ(rows[w.Types().size()],
                  QStringLiteral("START|Step %1 - Initialise Document|Not Started|0").arg(w.Types().size() + 1));
        EXPECT_TRUE(rows[w.Types().size() + 1].startsWith("ADDOBJECTS-StoredProcedures|"));
        EXPECT_TRUE(rows[w.Types().size() + 1].contains("Generate documentation for all Stored Procedures|"));
        EXPECT_TRUE(rows.last().startsWith("END|"));
        EXPECT_TRUE(rows.last().contains("Save Document"));
    }
    for (bool summary : {false, true}) {
        project->setIncludeModuleSummay(summary);
        P w(db, project, std::make_shared<DocGenModule>());
        w.PrepareSteps(false);
        const qsizetype t = w.Types().size();
        const QStringList rows = w.StepRows();
        ASSERT_EQ(rows.size(), 2 * t + 3 + (summary ? t : 0));
        EXPECT_EQ(rows[t], QStringLiteral("FINDOBJECTS-StoredProcedures|Step %1 - Find all Stored Procedures used in "
                                          "Module |Not Started|0")
                               .arg(t + 1));
        if (summary) {
            EXPECT_TRUE(rows[2 * t + 1].contains("Generate summary for all Stored Procedures"));
        }
        EXPECT_TRUE(rows[rows.size() - 2].startsWith("FILES|"));
        EXPECT_TRUE(rows[rows.size() - 2].contains("Document all objects found in module"));
    }
}

TEST_F(Progress, PercentagesAndBarText)
{
    P w(db, project, nullptr);
    w.PrepareSteps(true);
    w.NextStep();
    struct Case {
        qint64 max, value;
        QString text, bar, status;
        qint64 barValue;
    } cases[] = {
        {0, 0, "", "0%", "Progress: 0%", 0},
        {0, 5, "", "0%", "Progress: 0%", 0},
        {10, 0, "", "0%", "Progress: 0%", 0},
        {10, 5, "T", "T: 50%", "Progress: 50%", 5},
        {10, 15, "", "150%", "Progress: 150%", 0},
        {8, 1, "", "13%", "Progress: 13%", 1},
        {3, 2, "", "67%", "Progress: 67%", 2},
        // files times objects beyond 32 bits
        {20'000LL * 300'000LL, 3'000'000'000LL, "", "50%", "Progress: 50%", 3'000'000'000LL},
    };
    for (const Case& c : cases) {
        w.SetProgressMax(c.max);
        w.UpdateProgress(c.value, c.text);
        EXPECT_EQ(w.BarText(), c.bar) << c.max << "/" << c.value;
        EXPECT_TRUE(w.StepRows().first().contains("|" + c.status + "|")) << qPrintable(w.StepRows().first());
        EXPECT_EQ(w.ProgressValue(), c.barValue) << c.max << "/" << c.value;
    }
}

// The row itself (not only StepRows) holds the last percentage once a step's
// end is reached, however many updates came before.
TEST_F(Progress, TheRowShowsTheLastPercentageAtTheStepsEnd)
{
    P w(db, project, nullptr);
    w.PrepareSteps(true);
    const qint64 maxima[] = {3, 8, 500};
    for (int step = 0; step < 3; ++step) {
        w.NextStep();
        w.SetProgressMax(maxima[step]);
        for (qint64 value = 0; value <= maxima[step]; ++value)
            w.UpdateProgress(value);
        EXPECT_EQ(w.lvwSteps->topLevelItem(step)->text(2), "Progress: 100%") << maxima[step];
    }
    w.NextStep();
    EXPECT_EQ(w.lvwSteps->topLevelItem(2)->text(2), "Completed");
}

TEST_F(Progress, RowsGoThroughTheirStates)
{
    P w(db, project, nullptr);
    w.PrepareSteps(true);
    w.NextStep();
    EXPECT_TRUE(w.StepRows()[0].endsWith("|Initialising|0"));
    w.SetProgressMax(4);
    EXPECT_TRUE(w.StepRows()[0].endsWith("|Initialising|1"));
    bool cancel = false;
    w.RetrieveStatusChange("x", "y", 0, 0, cancel);
    EXPECT_EQ(w.ProgressMax(), 0);
    EXPECT_EQ(w.BarText(), "0%");
    EXPECT_FALSE(cancel);
    w.NextStep();
    EXPECT_TRUE(w.StepRows()[0].endsWith("|Completed|2"));
    EXPECT_TRUE(w.StepRows()[1].endsWith("|Initialising|0"));
    EXPECT_EQ(w.BarText(), "");
}

TEST_F(Progress, RunEndsWithOneBox)
{
    const QString ok = "Document has been successfully generated!";
    P::RegisterWriter(P::Scope::Complete, "HTML", [](P& w) {
        for (int i = 0; i < w.StepRows().size(); ++i)
            w.NextStep();
    });
    project->setDocumentType("HTML");
    P::GenerateAll(db, project);
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].text, ok);
    EXPECT_EQ(boxes->boxes[0].title, "Document Generated");

    P::RegisterWriter(P::Scope::Complete, "HTML", [](P& w) {
        w.NextStep();
        throw TAVROError(75, "x", "Path/File access error");
    });
    P::GenerateAll(db, project);
    ASSERT_EQ(boxes->boxes.size(), 2);
    EXPECT_EQ(boxes->boxes[1].text, "An error occured: Path/File access error\r\n\r\nDocument could not be generated!");
    EXPECT_EQ(boxes->boxes[1].title, "Document Generation Aborted");
    EXPECT_EQ(boxes->boxes[1].icon, ui::Icon::Critical);

    // Document types are matched exactly.
    project->setDocumentType("html");
    P::GenerateAll(db, project);
    ASSERT_EQ(boxes->boxes.size(), 3);
    EXPECT_EQ(boxes->boxes[2].title, "Document Generation Aborted");
}

TEST_F(Progress, ARunCannotBeClosed)
{
    bool visibleAfterClose = false;
    P::RegisterWriter(P::Scope::Module, "HTML", [&](P& w) {
        w.reject();
        w.close();
        visibleAfterClose = w.isVisible();
    });
    project->setDocumentType("HTML");
    P::GenerateModule(db, project, std::make_shared<DocGenModule>());
    EXPECT_TRUE(visibleAfterClose);
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_EQ(boxes->boxes[0].title, "Document Generated");
}

TEST_F(Progress, FindObjectsRowsReachTheirMaxima)
{
    auto module = std::make_shared<DocGenModule>();
    for (const char* name : {"a.bas", "b.bas", "missing.bas"}) {
        QFile f(dir.filePath(name));
        if (QString(name) != "missing.bas" && f.open(QIODevice::WriteOnly))
            f.write("call usp_a\n");
        module->Files().Add(dir.filePath(name));
    }
    auto a = FakeObject::make("usp_a");
    const QList<std::shared_ptr<TAVROObjectTypeCollection>> collections = {
        std::make_shared<ListCollection>("Stored Procedures", QList<std::shared_ptr<TAVRODBObject>>{a, FakeObject::make("usp_b")}),
        std::make_shared<ListCollection>("Views", QList<std::shared_ptr<TAVRODBObject>>{}),
        nullptr,
    };
    P w(db, project, module);
    w.PrepareSteps(false);
    w.setCurrentStep(w.Types().size());
    const auto table = w.FindObjectsInModule(collections);
    EXPECT_EQ(w.ProgressMax(), 1); // the last row's type has no objects
    EXPECT_EQ(table.FoundObjectCount(1), 1);
    EXPECT_EQ(table.Object(1, 1), a);
    EXPECT_EQ(module->Files().Item(1)->FoundCount(), 1);
    EXPECT_EQ(module->Files().Item(3)->FoundCount(), 0);
    const QStringList rows = w.StepRows();
    EXPECT_TRUE(rows[w.Types().size()].contains("|Completed|2"));
    EXPECT_TRUE(rows[w.Types().size() + 2].contains("|Progress: 100%|1"));
}

} // namespace
