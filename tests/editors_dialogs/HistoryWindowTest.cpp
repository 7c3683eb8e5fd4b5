// The history window on the demo: versions and labels, the bars that follow
// the selection, and rollback with its refusals and errors.
#include "DemoFixture.h"
#include "ModalDriver.h"

#include "widgets/ExplorerBar.h"
#include "editors/dialogs/frmItemHistory.h"
#include "platform/versionstore/VersionStore.h"

#include <QTest>
#include <QTreeWidget>

using demotest::DemoTest;

namespace {

class HistoryWindow : public DemoTest {
protected:
    // The store as the current user sees it, bypassing the workbench.
    versionstore::Item storeFile(const QString& file)
    {
        if (!store.isOpen())
            store.open(project->VSS()->IniFile(), project->VSS()->UserName(), demotest::kPassword);
        return store.item("$/Demo/" + file);
    }

    // A new version of the file in the store only.
    void storeVersion(const QString& file, const QString& text, const QString& comment)
    {
        versionstore::Item item = storeFile(file);
        const QString local = home.filePath("version.tmp");
        item.checkOut(QString(), local);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        item.checkIn(comment, local);
    }

    static QStringList rows(const frmItemHistory& w)
    {
        QStringList out;
        for (int i = 0; i < w.lvwHistory->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = w.lvwHistory->topLevelItem(i);
            out << r->text(0) + (r->icon(0).isNull() ? "" : "[label]") + "|" + r->text(4)
                       + (r->isSelected() ? "|selected" : "");
        }
        return out;
    }

    static QStringList tools(const frmItemHistory& w)
    {
        QStringList out;
        for (const ExplorerBar::Item* i : w.ebcHistory->bar("Tools")->items())
            out << i->key() + ":" + i->text();
        return out;
    }

    // "title|text|state" of the comment bar, or "none".
    static QString commentBar(const frmItemHistory& w)
    {
        const ExplorerBar::Bar* b = w.ebcHistory->bar("Comment");
        if (!b)
            return "none";
        return b->title() + "|" + b->item("CommentText")->text() + "|" + QString::number(b->state());
    }

    static void select(frmItemHistory& w, int row)
    {
        w.lvwHistory->setCurrentItem(w.lvwHistory->topLevelItem(row));
    }

    versionstore::Database store;
};

TEST_F(HistoryWindow, ListsVersionsAndLabelsNewestFirstAndHidesLabelsOnRequest)
{
    const auto o = object("StoredProcedures", "dbo.usp_GetCustomer");
    ASSERT_TRUE(o);
    storeFile(o->DBID() + ".sp").label("Release 1", "First release to the shop");

    frmItemHistory w;
    w.Prepare(*o);
    EXPECT_EQ(w.windowTitle(), "History ...");
    QStringList headers;
    for (int c = 0; c < w.lvwHistory->columnCount(); ++c)
        headers << w.lvwHistory->headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({"Version", "User", "Action", "Date", "Comment"}));
    EXPECT_EQ(rows(w), QStringList({"[label]||selected", "2|Shows when the customer was created", "1|Demo set-up"}));
    EXPECT_EQ(w.lvwHistory->topLevelItem(1)->text(1), project->VSS()->UserName());
    // The first row cannot be rolled back to; a label shows its own comment.
    EXPECT_EQ(tools(w), QStringList({"Label:Hide labeled versions", "Close:Close history window"}));
    EXPECT_EQ(commentBar(w), "Label Comment|First release to the shop|1");
    EXPECT_EQ(w.ebcHistory->bar("Tools")->title(), "Options");

    select(w, 2);
    EXPECT_EQ(tools(w), QStringList({"Rollback:Rollback to selected object", "Label:Hide labeled versions",
                                     "Close:Close history window"}));
    EXPECT_EQ(commentBar(w), "Comment|Demo set-up|1");

    w.ItemClick("LABEL");
    EXPECT_EQ(rows(w), QStringList({"2|Shows when the customer was created", "1|Demo set-up|selected"}));
    EXPECT_EQ(tools(w).at(1), "Label:Show labeled versions");
    w.ItemClick("Label");
    EXPECT_EQ(rows(w).size(), 3);
    EXPECT_TRUE(rows(w).at(2).endsWith("|selected"));
    EXPECT_EQ(ui->busyDepth, 0);
}

TEST_F(HistoryWindow, CommentBarKeepsTheStateTheUserGaveIt)
{
    const auto o = object("StoredProcedures", "dbo.usp_GetProduct");
    ASSERT_TRUE(o);
    const QString file = o->DBID() + ".sp";
    const QString text = o->GetContent(SyncSideVSS);
    storeVersion(file, text + "\r\n", "   ");
    storeVersion(file, text, "Back as it was");

    frmItemHistory w;
    w.Prepare(*o);
    w.show();
    EXPECT_EQ(commentBar(w), "Comment|Back as it was|1");
    // The user collapses the bar by its title.
    QTest::mouseClick(w.ebcHistory->bar("Comment")->titleWidget(), Qt::LeftButton);
    EXPECT_EQ(w.CommentBarState(), 0);
    select(w, 1); // a comment of blanks only
    EXPECT_EQ(commentBar(w), "none");
    select(w, 2);
    EXPECT_EQ(commentBar(w), "Comment|Demo set-up|0");
}

TEST_F(HistoryWindow, RollsBackAfterAskingAndRefusesTheCurrentVersion)
{
    const auto o = object("StoredProcedures", "dbo.usp_GetCustomer");
    ASSERT_TRUE(o);
    const QString first = o->GetContent(SyncSideVSS, 1);
    frmItemHistory w;
    w.Prepare(*o);

    w.ItemClick("rollback"); // the first row
    EXPECT_EQ(boxes(), QStringList{"information|Cannot Rollback|Cannot Rollback to the current version!"});

    ui->boxes.clear();
    select(w, 1);
    ui->answer(ui::Answer::No);
    w.ItemClick("Rollback");
    EXPECT_EQ(boxes(), QStringList{"question|Are you sure?|Are you sure that you would like to Rollback to Version 1?"});
    EXPECT_EQ(rows(w).size(), 2);
    EXPECT_FALSE(w.RolledBack());

    ui->boxes.clear();
    ui->answer(ui::Answer::Yes);
    w.ItemClick("Rollback");
    EXPECT_EQ(boxes(), QStringList({"question|Are you sure?|Are you sure that you would like to Rollback to Version 1?",
                                    "information|Rollback Successful|Rollback was successful!"}));
    EXPECT_TRUE(w.RolledBack());
    EXPECT_EQ(rows(w), QStringList({"3|Rollback to version: 1", "2|Shows when the customer was created",
                                    "1|Demo set-up|selected"}));
    EXPECT_EQ(o->GetContent(SyncSideSQL), first);
    EXPECT_EQ(ui->busyDepth, 0);
}

TEST_F(HistoryWindow, AnErrorOfTheRollbackIsShownAndTheListRefilled)
{
    const auto o = object("Views", "dbo.vw_ProductCatalog");
    ASSERT_TRUE(o);
    const QString file = o->DBID() + ".vw";
    const QString current = o->GetContent(SyncSideVSS);
    storeVersion(file, "CREATE VIEW dbo.vw_ProductCatalog\r\nAS\r\nSELECT a FROM dbo.NoSuchTable\r\n", "Broken");
    storeVersion(file, current, "Repaired");

    ModalDriver<frmItemHistory> driver([&](frmItemHistory& w) {
        select(w, 1);
        ui->answer(ui::Answer::Yes);
        w.ItemClick("Rollback");
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(rows(w).size(), 3);
        w.ItemClick("Close");
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_FALSE(frmItemHistory::ShowHistory(*o));
    EXPECT_EQ(driver.shown, 1);
    ASSERT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(ui->boxes[1].title, "Could not Rollback Item");
    EXPECT_EQ(ui->boxes[1].icon, ui::Icon::Critical);
    EXPECT_TRUE(ui->boxes[1].text.contains("NoSuchTable")) << ui->boxes[1].text.toStdString();
    EXPECT_FALSE(ui->boxes[1].text.startsWith("["));
    EXPECT_EQ(ui->busyDepth, 0);
    // Nothing changed on either side.
    EXPECT_FALSE(o->IsCheckedOut());
    EXPECT_EQ(o->GetContent(SyncSideSQL), current);
}

TEST_F(HistoryWindow, AnObjectWithoutHistoryShowsNothingToSelect)
{
    const auto o = object("StoredProcedures", "dbo.usp_Sandbox"); // only on the server
    ASSERT_TRUE(o);
    frmItemHistory w;
    w.Prepare(*o);
    EXPECT_EQ(w.lvwHistory->topLevelItemCount(), 0);
    EXPECT_EQ(tools(w), QStringList({"Label:Hide labeled versions", "Close:Close history window"}));
    EXPECT_EQ(commentBar(w), "none");
    w.ItemClick("Rollback");
    EXPECT_TRUE(ui->boxes.isEmpty());
}

} // namespace
