// The recompile dialog on the demo: which objects are recompiled, which of
// the failing ones are checked out, the progress and the summary.
#include "DemoFixture.h"
#include "ModalDriver.h"

#include "editors/dialogs/frmRecompile.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

using demotest::DemoTest;

namespace {

class RecompileDialog : public DemoTest {
protected:
    // Two views that no longer compile: one in the store too, one only on the server.
    void breakTwoViews()
    {
        // The views are altered while dbo.Gone exists, so the ALTERs succeed. Dropping the table
        // afterwards leaves both views referring to a missing table.
        sql().ExecuteSQL("CREATE TABLE dbo.Gone (a int)");
        sql().ExecuteSQL("ALTER VIEW dbo.vw_ProductCatalog AS SELECT a FROM dbo.Gone");
        sql().ExecuteSQL("ALTER VIEW dbo.vw_Scratch AS SELECT a FROM dbo.Gone");
        sql().ExecuteSQL("DROP TABLE dbo.Gone");
    }

    // The sum over the given type codes is the count the progress bar's maximum is expected to
    // reach.
    qint32 objectCount(const QStringList& typeCodes)
    {
        qint32 n = 0;
        for (const QString& code : typeCodes)
            n += db->GetObjectObjects(code)->Count();
        return n;
    }

    static void choose(frmRecompile& d, const QString& text)
    {
        // findText gives -1 for text that is not listed, which clears the selection. The assertion
        // catches that case.
        d.cboObjects->setCurrentIndex(d.cboObjects->findText(text));
        ASSERT_GE(d.cboObjects->currentIndex(), 0) << text.toStdString();
    }
};

TEST_F(RecompileDialog, ListsAllObjectsThenEveryType)
{
    // The combo holds "-- All objects --" at index 0, then one line per synchronisation type: five
    // lines, so four types. Before a run the bar stands at 0 of 1 and both Cancel and the bar are
    // hidden.
    frmRecompile d(*db);
    d.FillObjectTypes();
    QStringList lines;
    for (int i = 0; i < d.cboObjects->count(); ++i)
        lines << d.cboObjects->itemText(i);
    QStringList expected{"-- All objects --"};
    const auto types = db->GetItemsForSyncronisation();
    for (const auto& t : *types)
        expected << t->Text();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.size(), 5);
    EXPECT_EQ(d.cboObjects->currentIndex(), 0);
    EXPECT_EQ(d.windowTitle(), "Recompile objects ...");
    EXPECT_FALSE(d.cmdCancel->isVisibleTo(&d));
    EXPECT_FALSE(d.pbr->isVisibleTo(&d));
    EXPECT_EQ(d.pbr->maximum(), 1);
    EXPECT_EQ(d.pbr->value(), 0);
}

TEST_F(RecompileDialog, FailuresOfServerObjectsAreCountedAndOnlyStoredOnesCheckedOut)
{
    breakTwoViews();
    const qint32 total = objectCount({"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"});
    // The driver runs this while the dialog is shown modally. The click runs the whole recompile
    // before it returns, so the bar is already full and the dialog hidden.
    ModalDriver<frmRecompile> driver([&](frmRecompile& d) {
        d.cmdStart->click();
        EXPECT_EQ(d.pbr->maximum(), total);
        EXPECT_EQ(d.pbr->value(), total);
        EXPECT_EQ(d.pbr->text(), "100%");
        EXPECT_FALSE(d.cmdStart->isEnabled());
        EXPECT_FALSE(d.cmdCancel->isVisibleTo(&d));
        EXPECT_FALSE(d.isVisible());
    });
    // The demo's objects only in the store are passed over, not failed.
    EXPECT_TRUE(frmRecompile::StartRecompile(*db));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(boxes(), QStringList{"exclamation|Recompile Complete|Recompile complete. 2 object(s) reported errors "
                                   "during the recompile and have been checked out (where possible)\r\n\r\n2 "
                                   "object(s) exist only in VSS and were not recompiled: dbo.usp_OldPriceList, "
                                   "dbo.fn_LegacyTax"});
    // Only vw_ProductCatalog can be checked out. vw_Scratch is not in VSS, yet both count among
    // the two failures.
    EXPECT_TRUE(object("Views", "dbo.vw_ProductCatalog")->IsCheckedOutByMe());
    const auto scratch = object("Views", "dbo.vw_Scratch");
    EXPECT_FALSE(scratch->InVSS());
    EXPECT_TRUE(object("StoredProcedures", "dbo.usp_OldPriceList")->InVSS());
    // A busy depth of 0 shows each busy state begun during the run was ended.
    EXPECT_EQ(ui->busyDepth, 0);
}

TEST_F(RecompileDialog, OneTypeOnlyAndNoFailures)
{
    frmRecompile d(*db);
    d.FillObjectTypes();
    choose(d, db->GetObjectObjects("Triggers")->ObjectDisplayName());
    d.cmdStart->click();
    EXPECT_EQ(d.pbr->maximum(), objectCount({"Triggers"}));
    EXPECT_FALSE(d.AnyFailed());
    EXPECT_EQ(boxes(), QStringList{"information|Recompile Complete|Recompile complete. All objects recompile without "
                                   "reporting any errors."});
}

TEST_F(RecompileDialog, ObjectsOnlyInTheStoreAreNamedNotCountedAsRecompiled)
{
    frmRecompile d(*db);
    d.FillObjectTypes();
    d.cmdStart->click();
    EXPECT_FALSE(d.AnyFailed());
    EXPECT_EQ(d.StoreOnly(), QStringList({"dbo.usp_OldPriceList", "dbo.fn_LegacyTax"}));
    EXPECT_EQ(boxes(), QStringList{"exclamation|Recompile Complete|Recompile complete. All objects in SQL Server "
                                   "recompile without reporting any errors.\r\n\r\n2 object(s) exist only in VSS "
                                   "and were not recompiled: dbo.usp_OldPriceList, dbo.fn_LegacyTax"});

    // A long list names ten.
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many << QString("dbo.p%1").arg(i);
    // Twelve names give the first ten and "and 2 more". An empty list gives no note at all.
    EXPECT_TRUE(frmRecompile::StoreOnlyNote(many).endsWith(": dbo.p1, dbo.p2, dbo.p3, dbo.p4, dbo.p5, dbo.p6, dbo.p7, "
                                                           "dbo.p8, dbo.p9, dbo.p10 and 2 more"));
    EXPECT_EQ(frmRecompile::StoreOnlyNote({}), "");
}

// Clicks Cancel at the first time the run lets events through.
struct CancellingService : ui::ScriptedService {
    frmRecompile* dialog = nullptr;
    // Clicks Cancel each time the run pumps events, right after the base service has counted and
    // handled the pump.
    void processEvents() override
    {
        ScriptedService::processEvents();
        if (dialog)
            dialog->cmdCancel->click();
    }
};

TEST_F(RecompileDialog, CancelEndsTheRunAtTheNextFifthStep)
{
    breakTwoViews();
    auto service = std::make_shared<CancellingService>();
    // The previous service is kept so it can be restored once the run is over.
    const auto previous = ui::setService(service);
    frmRecompile d(*db);
    service->dialog = &d;
    d.FillObjectTypes();
    choose(d, db->GetObjectObjects("Views")->ObjectDisplayName());
    d.cmdStart->click();
    ui::setService(previous);

    // A bar value of 5 after a single pump shows the run let events through once, at its fifth
    // object, and stopped there after the Cancel.
    EXPECT_EQ(d.pbr->value(), 5);
    EXPECT_EQ(service->eventPumps, 1);
    ASSERT_EQ(service->boxes.size(), 1);
    const ui::MessageBox& box = service->boxes[0];
    EXPECT_EQ(box.title, "Recompile Aborted");
    EXPECT_EQ(box.icon, ui::Icon::Exclamation);
    // The text depends on whether the two broken views were among the first five objects
    // processed, so it is built from FailedCount.
    if (d.FailedCount() > 0) {
        EXPECT_EQ(box.text, QString("Recompile cancelled by user! %1 of the processed object(s) reported errors during "
                                    "the recompile and have been checked out (where possible)")
                                .arg(d.FailedCount()));
    } else {
        EXPECT_EQ(box.text, "Recompile cancelled by user! All objects, that were processed, recompile without "
                            "reporting any errors.");
    }
}

TEST_F(RecompileDialog, ClosedBeforeStartAnswersFalse)
{
    ModalDriver<frmRecompile> driver([](frmRecompile& d) { d.close(); });
    EXPECT_FALSE(frmRecompile::StartRecompile(*db));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST(RecompileProgress, PercentRoundsHalvesToEven)
{
    struct Case {
        qint32 value, maximum;
        const char* text;
    };
    // Halves go to the even neighbour: 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38, 1/200 = 0.5 gives
    // 0, and 3/200 = 1.5 gives 2.
    for (const Case& c : {Case{1, 8, "12%"}, Case{3, 8, "38%"}, Case{1, 3, "33%"}, Case{2, 3, "67%"},
                          Case{1, 200, "0%"}, Case{3, 200, "2%"}, Case{5, 5, "100%"}, Case{0, 7, "0%"}})
        EXPECT_EQ(frmRecompile::ProgressText(c.value, c.maximum), c.text) << c.value << "/" << c.maximum;
}

} // namespace
