// The permissions editor against the demo database on the embedded server:
// the grid per object type, cycling cells with undo and redo, saving, and the
// decision when a changed window closes.
#include "DemoFixture.h"

#include "editors/ChildWindowHost.h"
#include "editors/dialogs/frmEditObjectPermissions.h"
#include "model/TAVROPermissions.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>

using demotest::DemoTest;
using Cell = frmEditObjectPermissions::PermissionCellState;

namespace {

// Fixture helpers address the grid as the editor's CellState and CycleCellState do, with 1-based
// rows and columns, and convert to the 0-based indexes QTableWidget uses wherever they touch the
// widget.
class PermissionsEditor : public DemoTest {
protected:
    // When the demo object is not found, this records a failure and returns the editor without
    // calling EditObjectPermissions, so the test goes on to report its other mismatches.
    std::unique_ptr<frmEditObjectPermissions> open(const QString& typeCode, const QString& qualified)
    {
        auto w = std::make_unique<frmEditObjectPermissions>();
        const auto o = object(typeCode, qualified);
        EXPECT_TRUE(o) << qualified.toStdString();
        if (o)
            w->EditObjectPermissions(*db, o);
        return w;
    }

    // Returns the 1-based row of the principal, or 0 when no row names it, so callers test "> 0".
    // For example, a name in widget row 3 gives 4.
    static int row(const frmEditObjectPermissions& w, const QString& principal)
    {
        for (int r = 0; r < w.grdPermission->rowCount(); ++r)
            if (w.grdPermission->item(r, 0)->text() == principal)
                return r + 1;
        return 0;
    }

    // Each entry is the header's UserRole data, "=", and its caption. Column 0 gives
    // "Name=Role/User Name" and an execute column gives "EXECUTE=Execute".
    static QStringList headers(const frmEditObjectPermissions& w)
    {
        QStringList out;
        for (int c = 0; c < w.grdPermission->columnCount(); ++c)
            out << w.grdPermission->horizontalHeaderItem(c)->data(Qt::UserRole).toString() + "="
                       + w.grdPermission->horizontalHeaderItem(c)->text();
        return out;
    }

    // The states of a principal's row, "-" when the row is missing.
    static QString states(const frmEditObjectPermissions& w, const QString& principal)
    {
        const int r = row(w, principal);
        if (r == 0)
            return "-";
        QString out;
        // Column 1 is the name, so the privilege cells run from 2 through columnCount inclusive. A
        // view's six columns give five digits, one PermissionCellState number per privilege: 0
        // none, 1 granted, 2 denied, 3 owner, as the tests below use them.
        for (int c = 2; c <= w.grdPermission->columnCount(); ++c)
            out += QString::number(w.CellState(r, c));
        return out;
    }

    // Converts the 1-based cell to a model index and clicks the centre of its rectangle in the
    // viewport, which drives the editor's own mouse handling. The test that clicks resizes and
    // shows the editor first.
    static void click(frmEditObjectPermissions& w, int r, int c)
    {
        const QRect rect = w.grdPermission->visualRect(w.grdPermission->model()->index(r - 1, c - 1));
        QTest::mouseClick(w.grdPermission->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // What the server holds for the principal, read afresh: the execute state.
    qint32 serverExecute(const QString& qualified, const QString& principal)
    {
        // The result is returned as a qint32 so it compares with the cell numbers. The save test
        // expects 1 after a grant and 2 after a deny. Item(principal) is dereferenced unchecked,
        // so the principal must exist on the server.
        const auto perms = object("StoredProcedures", qualified)->GetPermissions(false, 0);
        return perms->Item(principal)->HasExecute();
    }

    // The server's rows for the object and principal, "type|action|column", sorted.
    QStringList protects(const QString& qualified, const QString& principal)
    {
        QStringList out;
        // The three fields are trimmed and the list sorted so it can be compared with fixed
        // expectations whatever the padding or row order of sp_helprotect.
        auto rs = sql().OpenRecordset("EXECUTE sp_helprotect " + TAVROSQL::sqlFMTOUT(qualified, sqlText, true)
                                      + TAVROSQL::sqlFMTOUT(principal, sqlText));
        for (; rs && !rs->Eof(); rs->MoveNext())
            out << rs->Fields("ProtectType").toString().trimmed() + "|" + rs->Fields("Action").toString().trimmed()
                       + "|" + rs->Fields("Column").toString().trimmed();
        out.sort();
        return out;
    }
};

// Each case opens a fresh editor. It checks that the headers follow the object type, that the
// principal's cells follow the server, that the first two columns have fixed widths of 215 and 55,
// and that a freshly loaded editor has nothing to save, undo or redo.
TEST_F(PermissionsEditor, ColumnsFollowTheObjectTypeAndCellsTheServer)
{
    struct Case {
        const char* type;
        const char* object;
        QStringList headers;
        const char* principal;
        const char* states;
    };
    const QString name = "Name=Role/User Name";
    const Case cases[] = {
        {"StoredProcedures", "dbo.usp_PurgeAuditLog", {name, "EXECUTE=Execute"}, "SalesClerks", "2"},
        {"StoredProcedures", "sales.usp_CreateInvoice", {name, "EXECUTE=Execute"}, "ann", "1"},
        {"UserDefinedFunctions", "dbo.fn_NetPrice", {name, "EXECUTE=Execute", "REFERENCE=DRI"}, "public", "11"},
        // Table-valued functions take the rights the server allows them, as views do.
        {"UserDefinedFunctions", "dbo.fn_ProductsBelowReorder",
         {name, "SELECT=Select", "INSERT=Insert", "UPDATE=Update", "DELETE=Delete", "REFERENCE=DRI"},
         "StockKeepers", "10000"},
        {"UserDefinedFunctions", "sales.fn_OrderTotals", {name, "SELECT=Select", "REFERENCE=DRI"}, "public", "00"},
        // dbo is never a grantee, whoever owns the object.
        {"StoredProcedures", "sales.usp_CreateInvoice", {name, "EXECUTE=Execute"}, "dbo", "3"},
        {"Views", "dbo.vw_CustomerList",
         {name, "SELECT=Select", "INSERT=Insert", "UPDATE=Update", "DELETE=Delete", "REFERENCE=DRI"},
         "SalesClerks", "10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const auto w = open(c.type, c.object);
        EXPECT_EQ(headers(*w), c.headers);
        EXPECT_EQ(states(*w, c.principal), c.states);
        EXPECT_EQ(w->grdPermission->columnWidth(0), 215);
        EXPECT_EQ(w->grdPermission->columnWidth(1), 55);
        EXPECT_FALSE(w->CanSaveFile());
        EXPECT_FALSE(w->CanUndo());
        EXPECT_FALSE(w->CanRedo());
    }

    // Every role and user is listed; the owner's cells are all "owner".
    const auto w = open("Views", "dbo.vw_CustomerList");
    // The owner gets state 3 on all five privileges of the view, so every cell in the row is
    // owner-only.
    EXPECT_EQ(states(*w, "dbo"), "33333");
    EXPECT_EQ(states(*w, "StockKeepers"), "00000");
    EXPECT_GT(row(*w, "bob"), 0);
    EXPECT_GT(row(*w, "public"), 0);
    EXPECT_EQ(w->windowTitle(), "vw_CustomerList (View) - Permissions");
    EXPECT_EQ(w->FormType(), 2);
    EXPECT_EQ(w->ObjectTag(), "View");
    // The key is "I" followed by the object's DBID.
    EXPECT_EQ(w->ObjectKey(), "I" + object("Views", "dbo.vw_CustomerList")->DBID());
    EXPECT_EQ(w->property("Tag").toString(), "ALLOWEDIT");
    EXPECT_EQ(w->SaveFileText(), "Save Permissions");

    // After the owner-name setting changes, the caption is rebuilt only by RefreshCaption, which
    // then gives the qualified name.
    db->setShowOwnerNameInName(true);
    w->RefreshCaption();
    EXPECT_EQ(w->windowTitle(), "dbo.vw_CustomerList (View) - Permissions");
}

TEST_F(PermissionsEditor, TheListFilterChoosesRolesUsersOrBoth)
{
    // The expectations fix the filter's meaning: 0 lists roles and users, 1 only roles
    // (SalesClerks but not bob), and 2 only users (bob but not SalesClerks).
    for (qint16 filter : {qint16(0), qint16(1), qint16(2)}) {
        db->setShowPermissionsInEditor(filter);
        const auto w = open("StoredProcedures", "dbo.usp_PurgeAuditLog");
        EXPECT_EQ(row(*w, "SalesClerks") > 0, filter != 2) << filter;
        EXPECT_EQ(row(*w, "bob") > 0, filter != 1) << filter;
    }
}

TEST_F(PermissionsEditor, CellsCycleAndEveryChangeCanBeUndoneAndRedone)
{
    const auto w = open("Views", "dbo.vw_CustomerList");
    // The editor is given a size and shown so that visualRect gives real cell rectangles for
    // click.
    w->resize(600, 400);
    w->show();
    const int clerks = row(*w, "SalesClerks");
    const int owner = row(*w, "dbo");

    // Clicks on the name column and on the owner's cells change nothing.
    click(*w, clerks, 1);
    click(*w, owner, 3);
    EXPECT_EQ(w->ChangeCount(), 0);
    EXPECT_FALSE(w->CanSaveFile());
    EXPECT_EQ(states(*w, "dbo"), "33333");

    // Insert: none -> granted -> denied -> none.
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        click(*w, clerks, 3);
        seen << QString::number(w->CellState(clerks, 3));
    }
    // Every click counts as one change, so three clicks on the same cell give ChangeCount 3 even
    // though the cell ends where it began.
    EXPECT_EQ(seen, QStringList({"1", "2", "0"}));
    EXPECT_EQ(w->ChangeCount(), 3);
    EXPECT_TRUE(w->CanUndo());
    EXPECT_FALSE(w->CanRedo());

    // Each Undo steps back one click: denied, then granted, then none.
    w->Undo();
    EXPECT_EQ(w->CellState(clerks, 3), Cell::CellDenied);
    w->Undo();
    w->Undo();
    EXPECT_EQ(w->CellState(clerks, 3), Cell::CellNone);
    EXPECT_FALSE(w->CanUndo());
    EXPECT_TRUE(w->CanSaveFile()); // undoing does not make it clean
    w->Redo();
    EXPECT_EQ(w->CellState(clerks, 3), Cell::CellGranted);

    // A new change drops what could still be redone; Space and Enter cycle too.
    w->grdPermission->setFocus();
    // setCurrentCell is 0-based, so column 4 is the 1-based column 5, Update. After one Redo the
    // history holds one change. The key press adds a second, which makes ChangeCount 2, and drops
    // the two undone clicks that could still have been redone.
    w->grdPermission->setCurrentCell(clerks - 1, 4);
    QTest::keyClick(w->grdPermission, Qt::Key_Space);
    EXPECT_EQ(w->CellState(clerks, 5), Cell::CellGranted);
    EXPECT_EQ(w->ChangeCount(), 2);
    EXPECT_FALSE(w->CanRedo());
    QTest::keyClick(w->grdPermission, Qt::Key_Return);
    EXPECT_EQ(w->CellState(clerks, 5), Cell::CellDenied);

    // Reloading drops the changes without a question.
    EXPECT_TRUE(w->GetLatestVersion());
    // "10000" is the server's state, the same as the grid showed when first opened.
    EXPECT_EQ(states(*w, "SalesClerks"), "10000");
    EXPECT_FALSE(w->CanSaveFile());
    EXPECT_FALSE(w->CanUndo());
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PermissionsEditor, CopyTakesThePrincipalsNameFromTheNameColumn)
{
    const auto w = open("StoredProcedures", "dbo.usp_PurgeAuditLog");
    const int clerks = row(*w, "SalesClerks");
    // Column index 1 is the Execute cell, where copying is not offered. Only the name column at
    // index 0 allows it.
    w->grdPermission->setCurrentCell(clerks - 1, 1);
    EXPECT_FALSE(w->CanCopy());
    w->grdPermission->setCurrentCell(clerks - 1, 0);
    EXPECT_TRUE(w->CanCopy());
    w->CopyText();
    EXPECT_EQ(ui->clipboard, "SalesClerks");
}

TEST_F(PermissionsEditor, SavingWritesTheGridToTheServerAndReloads)
{
    const auto w = open("StoredProcedures", "dbo.usp_PurgeAuditLog");
    const int clerks = row(*w, "SalesClerks");
    const int bob = row(*w, "bob");
    w->CycleCellState(clerks, 2); // denied -> none
    w->CycleCellState(clerks, 2); // none -> granted
    w->CycleCellState(bob, 2);    // none -> granted
    w->CycleCellState(bob, 2);    // granted -> denied

    // A successful save shows one information box, reloads the grid, and leaves nothing to save or
    // undo.
    ASSERT_TRUE(w->SaveText());
    EXPECT_EQ(boxes(), QStringList{"information|Permissions Saved|Permissions successfully saved!"});
    EXPECT_FALSE(w->CanSaveFile());
    EXPECT_FALSE(w->CanUndo());
    EXPECT_EQ(serverExecute("dbo.usp_PurgeAuditLog", "SalesClerks"), 1);
    EXPECT_EQ(serverExecute("dbo.usp_PurgeAuditLog", "bob"), 2);
    EXPECT_EQ(serverExecute("dbo.usp_PurgeAuditLog", "StockKeepers"), 2); // untouched
    EXPECT_EQ(states(*w, "SalesClerks"), "1");
    EXPECT_EQ(states(*w, "bob"), "2");

    // Gone from the server meanwhile: nothing is saved and the changes stay.
    ui->boxes.clear();
    // One more change gives the editor something to save once the procedure is gone.
    w->CycleCellState(clerks, 2);
    sql().ExecuteSQL("DROP PROCEDURE dbo.usp_PurgeAuditLog");
    // The failed save shows no box and keeps both the dirty state and the undo history.
    EXPECT_FALSE(w->SaveText());
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_TRUE(w->CanSaveFile());
    EXPECT_TRUE(w->CanUndo());
}

TEST_F(PermissionsEditor, ClosingAChangedWindowFollowsTheSaveSetting)
{
    struct Case {
        qint16 setting;
        std::optional<ui::Answer> answer;
        bool closes;
        qint32 savedState; // SalesClerks' execute on the server afterwards
        int boxes;
    };
    // With setting 0 the editor asks. Yes saves "none" (server 0), No discards (the server stays
    // denied, 2), and Cancel keeps the window open. Setting 1 closes without asking and discards.
    // Setting 2 closes without asking and saves.
    const Case cases[] = {
        {0, ui::Answer::Yes, true, 0, 1},    {0, ui::Answer::No, true, 2, 1}, {0, ui::Answer::Cancel, false, 2, 1},
        {1, std::nullopt, true, 2, 0},       {2, std::nullopt, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        SCOPED_TRACE(c.answer ? ui::answerName(*c.answer).toStdString() : "no question");
        // Denying again resets the server, since an earlier case may have saved the cell as none.
        sql().ExecuteSQL("DENY EXECUTE ON dbo.usp_PurgeAuditLog TO SalesClerks");
        db->setShowSaveChangesPermission(c.setting);
        // The editor is released from the unique_ptr because WA_DeleteOnClose makes it delete
        // itself. The QPointer shows whether that happened.
        auto* w = open("StoredProcedures", "dbo.usp_PurgeAuditLog").release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<frmEditObjectPermissions> alive(w);
        w->CycleCellState(row(*w, "SalesClerks"), 2); // denied -> none
        ui->boxes.clear();
        if (c.answer)
            ui->answer(*c.answer);
        EXPECT_EQ(w->CloseItem(), c.closes);
        // Deletion through deleteLater happens only when DeferredDelete events are delivered, so
        // they are delivered here before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alive.isNull(), c.closes);
        EXPECT_EQ(ui->boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes().first(), "question|Save Changes to Permissions?|Would you like to save the changes made?");
        }
        EXPECT_EQ(serverExecute("dbo.usp_PurgeAuditLog", "SalesClerks"), c.savedState);
        if (alive) {
            // The window's own close box asks again; a forced close does not.
            ui->boxes.clear();
            ui->answer(ui::Answer::Cancel);
            // close() goes through the close event, which asks the save question again. Cancel
            // keeps the window open.
            w->close();
            EXPECT_FALSE(alive.isNull());
            EXPECT_EQ(ui->boxes.size(), 1);
            // CloseItem(true) closes without asking.
            EXPECT_TRUE(w->CloseItem(true));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(alive.isNull());
        }
    }
}

TEST_F(PermissionsEditor, ColumnRightsAreShownKeptAndReplacedOnlyWhenTheUserChangesTheirCell)
{
    const QString view = "dbo.vw_CustomerList";
    // bob gets Select on two columns and is denied Update on CreditLimit. StockKeepers is granted
    // Update on Balance and CreditLimit, and the revoke leaves only Balance.
    sql().ExecuteSQL("GRANT SELECT ON dbo.vw_CustomerList (Name, Country) TO bob");
    sql().ExecuteSQL("DENY UPDATE ON dbo.vw_CustomerList (CreditLimit) TO bob");
    sql().ExecuteSQL("GRANT UPDATE ON dbo.vw_CustomerList (Balance, CreditLimit) TO StockKeepers");
    sql().ExecuteSQL("REVOKE UPDATE ON dbo.vw_CustomerList (CreditLimit) TO StockKeepers");
    const QStringList bobBefore = {"Deny|Update|CreditLimit", "Grant|Select|Country", "Grant|Select|Name"};
    const QStringList keepersBefore = {"Grant|Update|Balance"};
    ASSERT_EQ(protects(view, "bob"), bobBefore);
    ASSERT_EQ(protects(view, "StockKeepers"), keepersBefore);

    // Select Insert Update Delete DRI, as the column rows give them.
    const auto w = open("Views", view);
    const int bob = row(*w, "bob");
    const int keepers = row(*w, "StockKeepers");
    // bob's Select cell shows granted because of his column grants, and his Update cell shows
    // denied because of the column deny. StockKeepers shows Update granted from the one column it
    // holds.
    EXPECT_EQ(states(*w, "bob"), "10200");
    EXPECT_EQ(states(*w, "StockKeepers"), "00100");

    // Saving another principal's change leaves every column right as it was.
    w->CycleCellState(row(*w, "SalesClerks"), 5); // delete: none -> granted
    // The test ends expecting no message boxes, so saves made with SaveText(false) show none.
    ASSERT_TRUE(w->SaveText(false));
    EXPECT_EQ(protects(view, "bob"), bobBefore);
    EXPECT_EQ(protects(view, "StockKeepers"), keepersBefore);
    EXPECT_EQ(protects(view, "SalesClerks"), QStringList({"Grant|Delete|.", "Grant|Select|(All+New)"}));

    // A cell the user changes becomes an object-wide right, which replaces the
    // privilege's column rights; the other privileges keep theirs.
    struct Case {
        int row;
        int column;
        int clicks;
        const char* principal;
        QStringList after;
        const char* states;
    };
    // The cases run in order on one editor, so each starts from what the earlier ones saved. The
    // second case clicks bob's Update cell once more, denied to none, and leaves the Select deny
    // from the first case in place.
    const Case cases[] = {
        // bob's Select: granted on two columns -> denied everywhere
        {bob, 2, 1, "bob", {"Deny|Select|(All+New)", "Deny|Update|CreditLimit"}, "20200"},
        // bob's Update: denied on one column -> revoked
        {bob, 4, 1, "bob", {"Deny|Select|(All+New)"}, "20000"},
        // StockKeepers' Update: granted on one column -> denied everywhere
        {keepers, 4, 1, "StockKeepers", {"Deny|Update|(All+New)"}, "00200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.principal);
        for (int i = 0; i < c.clicks; ++i)
            w->CycleCellState(c.row, c.column);
        ASSERT_TRUE(w->SaveText(false));
        EXPECT_EQ(protects(view, c.principal), c.after);
        // Reloading makes the states reflect the server rather than the clicked grid.
        w->GetLatestVersion();
        EXPECT_EQ(states(*w, c.principal), c.states);
    }
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PermissionsEditor, AnObjectWithoutPermissionsShowsNoRows)
{
    // A trigger still gets a six-column grid, but no principal rows.
    const auto w = open("Triggers", "dbo.trg_Customers_Audit");
    EXPECT_EQ(w->grdPermission->rowCount(), 0);
    EXPECT_EQ(w->grdPermission->columnCount(), 6);
}

// A host with a document area that records the current child.
class AreaHost : public ChildWindowHost {
public:
    EditableChildWindow* CurrentChild() const override { return current; }
    void setCurrentChild(EditableChildWindow* w) override { current = w; }
    // The const_cast lets this const accessor return the member area as a mutable widget.
    QWidget* DocumentArea() const override { return const_cast<QMdiArea*>(&area); }
    QMdiArea area;
    EditableChildWindow* current = nullptr;
};

TEST_F(PermissionsEditor, InTheDocumentAreaOnlyItsOwnFrameMakesItCurrent)
{
    AreaHost host;
    setChildWindowHost(&host);
    host.area.show();
    frmEditObjectPermissions* w =
        frmEditObjectPermissions::Open(*db, object("StoredProcedures", "dbo.usp_PurgeAuditLog"));
    QMdiSubWindow* other = host.area.addSubWindow(new QWidget);
    other->show();
    host.area.setActiveSubWindow(other);
    // current is reset after Open so the check below sees only what the activate event does.
    host.current = nullptr;

    // Activating the main window sends WindowActivate to every child.
    QEvent activate(QEvent::WindowActivate);
    // Another subwindow is active, so this event alone must not make the editor current.
    QCoreApplication::sendEvent(w, &activate);
    EXPECT_EQ(host.current, nullptr);

    // Open put the editor inside a QMdiSubWindow of the host's area, and activating that frame is
    // what makes it current.
    host.area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    EXPECT_EQ(host.current, w);

    // A forced close clears current.
    w->CloseItem(true);
    EXPECT_EQ(host.current, nullptr);
    // The host is a local variable, so it is unregistered before it goes out of scope.
    setChildWindowHost(nullptr);
}

} // namespace
