// The undelete dialog on the demo: the deleted objects of every type, and the
// one message of each undelete pass.
#include "DemoFixture.h"
#include "ModalDriver.h"

#include "editors/dialogs/frmUndelete.h"

#include <QPushButton>
#include <QTreeWidget>

using demotest::DemoTest;

namespace {

// Fixture on the demo database whose helpers read and change the dialog's tree directly, so a test
// can drive a frmUndelete built on the stack without going through the modal loop.
class UndeleteDialog : public DemoTest {
protected:
    // Deletes "owner.name" of the type through the database object.
    void remove(const QString& typeCode, const QString& qualified)
    {
        const auto o = object(typeCode, qualified);
        ASSERT_TRUE(o) << qualified.toStdString();
        // The database deletes by object type and an ID made of "I" followed by the object's DBID;
        // a failed assertion here returns from this helper only, so the calling test goes on
        // unless it checks for a fatal failure.
        ASSERT_TRUE(db->DeleteItem(o->ObjectType(), "I" + o->DBID())) << qualified.toStdString();
    }

    // Flattens each top-level row into "name|type", adding "|ticked" when column 0 is checked, so
    // a whole list compares as one QStringList in display order.
    static QStringList rows(const frmUndelete& d)
    {
        QStringList out;
        for (int i = 0; i < d.lvwDeletedItems->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = d.lvwDeletedItems->topLevelItem(i);
            out << r->text(0) + "|" + r->text(1) + (r->checkState(0) == Qt::Checked ? "|ticked" : "");
        }
        return out;
    }

    // Checks every row whose column 0 equals the name; a name that is not listed is passed over
    // without any failure.
    static void tick(frmUndelete& d, const QString& name)
    {
        for (int i = 0; i < d.lvwDeletedItems->topLevelItemCount(); ++i)
            if (d.lvwDeletedItems->topLevelItem(i)->text(0) == name)
                d.lvwDeletedItems->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }

    // An object counts as present when the server returns a non-empty ID for the name under that
    // owner.
    bool onServer(const QString& owner, const QString& name) { return !sql().GetObjectID(name, owner).isEmpty(); }

    // Deletes two procedures and a view, makes the procedures named again
    // outside (their undelete is then refused by the server), and runs one
    // pass over all three ticked.
    void undeleteThreeWithRecreated(frmUndelete& d, const QStringList& recreated)
    {
        remove("StoredProcedures", "dbo.usp_GetProduct");
        remove("StoredProcedures", "dbo.usp_SetProductPrice");
        remove("Views", "dbo.vw_ProductCatalog");
        // Each name given is created again as a one-line procedure, so the stored copy of it later
        // meets an existing object of the same name.
        for (const QString& name : recreated)
            sql().ExecuteSQL("CREATE PROCEDURE dbo." + name + " AS SELECT 1");
        // Prepare fills the list only after the deletes and the re-creation; ticking before this
        // call would find no rows to check.
        d.Prepare();
        for (const char* name : {"usp_GetProduct", "usp_SetProductPrice", "vw_ProductCatalog"})
            tick(d, name);
        d.cmdUndelete->click();
    }
};

TEST_F(UndeleteDialog, NothingDeletedShowsAnEmptyListAndUndeletesNothing)
{
    // The driver runs this callback on the shown dialog: Undelete with an empty list leaves it
    // open, and only Close ends the modal run.
    ModalDriver<frmUndelete> driver([&](frmUndelete& d) {
        EXPECT_EQ(d.windowTitle(), "Select Items to be Undeleted");
        EXPECT_EQ(d.lvwDeletedItems->headerItem()->text(0), "Item Name");
        EXPECT_EQ(d.lvwDeletedItems->headerItem()->text(1), "Item Type");
        EXPECT_EQ(d.lvwDeletedItems->topLevelItemCount(), 0);
        d.cmdUndelete->click();
        EXPECT_TRUE(d.isVisible());
        d.cmdClose->click();
    });
    // With nothing restored ShowDeletedItems answers false; the driver saw one showing, nothing
    // was left open and no message box came up.
    EXPECT_FALSE(frmUndelete::ShowDeletedItems(*db));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_FALSE(driver.leftOpen);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(UndeleteDialog, UndeletesTheTickedObjectsAndListsTheRestAgain)
{
    remove("StoredProcedures", "dbo.usp_GetProduct");
    remove("StoredProcedures", "dbo.usp_SetProductPrice");
    remove("Views", "dbo.vw_ProductCatalog");

    // Built directly rather than through ShowDeletedItems, so the test reaches the list and
    // buttons without a modal loop.
    frmUndelete d(*db);
    d.Prepare();
    // Within a type the store lists the latest deleted first; the deletes may straddle a second.
    QStringList listed = rows(d);
    listed.sort();
    EXPECT_EQ(listed, QStringList({"usp_GetProduct|Stored Procedure", "usp_SetProductPrice|Stored Procedure",
                                   "vw_ProductCatalog|View"}));
    // The unsorted list also ends with the view, so the stored procedures' group is listed before
    // the views' group whatever order the two procedures take.
    EXPECT_EQ(listed.last(), rows(d).last());

    // Nothing ticked: no message, the list comes again.
    d.cmdUndelete->click();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(rows(d).size(), 3);

    // Two of three ticked: one information box reports full success, and the pass lists only the
    // unticked procedure again.
    tick(d, "usp_SetProductPrice");
    tick(d, "vw_ProductCatalog");
    d.cmdUndelete->click();
    EXPECT_EQ(boxes(), QStringList{"information|Undeletion Successful|All selected objects have been successfully "
                                   "undeleted."});
    EXPECT_EQ(rows(d), QStringList{"usp_GetProduct|Stored Procedure"});
    // Undeleted reports that at least one object was restored by the dialog.
    EXPECT_TRUE(d.Undeleted());
    EXPECT_TRUE(onServer("dbo", "vw_ProductCatalog"));
    EXPECT_TRUE(onServer("dbo", "usp_SetProductPrice"));
    // A busy depth of zero means every busy state the pass entered was left again.
    EXPECT_EQ(ui->busyDepth, 0);
}

TEST_F(UndeleteDialog, TellsHowManyCouldNotBeUndeleted)
{
    frmUndelete d(*db);
    // Only usp_GetProduct is recreated, so of three ticked objects two come back and one fails;
    // the counts 3, 2 and 1 go into the exclamation box.
    undeleteThreeWithRecreated(d, {"usp_GetProduct"});
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(boxes().last(), "exclamation|Undeletion Partly Successful|Not all selected objects could be successfully "
                              "undeleted! Of the 3 selected objects, 2 were successfully undeleted and 1 could not "
                              "be undeleted!");
    EXPECT_EQ(rows(d), QStringList{"usp_GetProduct|Stored Procedure"});

    // A later pass where everything fails keeps the earlier success as the answer.
    ui->boxes.clear();
    // Only the failed row is ticked again; it fails once more, so this pass gives the critical box
    // while Undeleted still holds the earlier pass's success.
    tick(d, "usp_GetProduct");
    d.cmdUndelete->click();
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(boxes().last(), "critical|Undeletion Unsuccessful|Non of the selected objects could be successfully "
                              "undeleted!");
    EXPECT_EQ(rows(d), QStringList{"usp_GetProduct|Stored Procedure"});
    EXPECT_TRUE(d.Undeleted());
}

TEST_F(UndeleteDialog, OneSuccessAmongFailuresIsWrittenWithWas)
{
    frmUndelete d(*db);
    // With two recreated only the view comes back, so the count of one takes the singular form
    // checked at the end of the message.
    undeleteThreeWithRecreated(d, {"usp_GetProduct", "usp_SetProductPrice"});
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_TRUE(boxes().last().endsWith("Of the 3 selected objects, 1 was successfully undeleted and 2 could not be "
                                        "undeleted!"))
        << boxes().last().toStdString();
}

} // namespace
