/*
 * Drives a multiGrid against the embedded Query database: each test runs SQL through ExecuteQuery
 * or ParseQuery, waits until the run has ended, then checks the grids, their cells, the messages
 * text and the Results and Messages tabs. Every result set with rows gets its own grid whose
 * column 0 holds the row number, so data columns start at 1. Runs end after ExecuteQuery returns,
 * so all execution goes through exec, which blocks in waitForRun before anything is read. Tests
 * that create tables or procedures drop them again at the end.
 */
#include "QueryFixture.h"

#include "editors/multiGrid.h"
#include "editors/tabButton.h"
#include "support/QtPrinters.h"

#include <QAbstractItemModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

using qtest::QueryServerTest;

class MultiGridTest : public QueryServerTest {
protected:
    void SetUp() override
    {
        QueryServerTest::SetUp();
        // A fresh grid for each test, sized 600 by 400 so the checks on heights and positions have
        // a fixed pane to fill.
        grid = std::make_unique<multiGrid>();
        grid->resize(600, 400);
        // The fixture keeps owning the TAVROSQL; the grid is handed only its raw pointer, so the
        // fixture must outlive the grid's use of it.
        grid->setSQLConnection(sql.get());
    }
    // Column 0 is the row-number column, so its header comes first in the list and is empty in the
    // tests below.
    QStringList headers(int g) const
    {
        QStringList out;
        QAbstractItemModel* m = grid->Grid(g)->model();
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Reads the display text of one cell; column 0 is the row number, the query's first column is
    // 1.
    QString cell(int g, int r, int c) const { return grid->Grid(g)->model()->index(r, c).data().toString(); }
    // ExecuteQuery returns while the server still works, so the wait is needed before any grid or
    // message is read; an empty connection is the default.
    void exec(const QString& sql, const QString& connection = QString())
    {
        grid->ExecuteQuery(sql, connection);
        waitForRun(*grid);
    }

    std::unique_ptr<multiGrid> grid;
};

TEST_F(MultiGridTest, EveryResultSetGetsItsOwnGridAndCount)
{
    // Three statements in one batch giving one row, five rows and none; the empty result gets no
    // grid but still its count line, so there are two grids and three counts.
    exec(QStringLiteral("select 1 as a\r\nselect 2 as a union all select 3 union all select 4 union all "
                                      "select 5 union all select 6\r\nselect 7 as a where 1 = 0"));
    ASSERT_EQ(grid->GridCount(), 2);
    EXPECT_EQ(grid->Grid(0)->model()->rowCount(), 1);
    EXPECT_EQ(grid->Grid(1)->model()->rowCount(), 5);
    // Each count line follows a blank line, and a zero count reads "0 row" in the singular.
    EXPECT_EQ(grid->MessagesText(),
              QStringLiteral("\n(1 row affected)\n\n(5 rows affected)\n\n(0 row affected)\n"))
        << grid->MessagesText().toStdString();
    // With rows to show the Results tab is the selected one and the messages stay hidden.
    EXPECT_FALSE(grid->MessagesShown());
    EXPECT_EQ(grid->ResultsTab()->state(), tabButton::Selected);
    EXPECT_EQ(grid->MessagesTab()->state(), tabButton::Normal);
    EXPECT_LT(grid->ResultsTab()->x(), grid->MessagesTab()->x());
    // Several grids: from two to eight rows high, stacked.
    EXPECT_LT(grid->Grid(0)->height(), grid->Grid(1)->height());
    EXPECT_LT(grid->Grid(0)->y(), grid->Grid(1)->y());
}

TEST_F(MultiGridTest, CellsShowNullUnnamedColumnsAndRowNumbers)
{
    // Four query columns plus the row-number column: a named one, an unnamed null, an unnamed
    // literal and a named datetime; unnamed columns get "(No column name)".
    exec(QStringLiteral("select 'x' as a, null, 5, convert(datetime, '2024-01-02 03:04:05') as d"));
    ASSERT_EQ(grid->GridCount(), 1);
    EXPECT_EQ(headers(0), (QStringList{"", "a", "(No column name)", "(No column name)", "d"}));
    // A datetime shows its milliseconds too, here as ".000".
    EXPECT_EQ(cell(0, 0, 4), "2024-01-02 03:04:05.000");
    EXPECT_EQ(cell(0, 0, 0), "1");
    EXPECT_EQ(cell(0, 0, 1), "x");
    // A NULL value is shown as the text "(null)", not as an empty cell.
    EXPECT_EQ(cell(0, 0, 2), "(null)");
    EXPECT_EQ(cell(0, 0, 3), "5");
    // A single grid fills the pane.
    EXPECT_GT(grid->Grid(0)->height(), 300);
}

TEST_F(MultiGridTest, MoneyAndDecimalCellsKeepTheirScale)
{
    // Money and smallmoney show four decimals and decimal(10, 2) its two, so 7.9 reads "7.9000"
    // and -1234.5 reads "-1234.5000"; float shows only the digits it needs.
    exec(QStringLiteral("select convert(money, 7.9) as m, convert(decimal(10, 2), 5) as d, "
                                      "convert(smallmoney, -1234.5) as s, convert(float, 2.5) as f"));
    ASSERT_EQ(grid->GridCount(), 1);
    EXPECT_EQ(cell(0, 0, 1), "7.9000");
    EXPECT_EQ(cell(0, 0, 2), "5.00");
    EXPECT_EQ(cell(0, 0, 3), "-1234.5000");
    EXPECT_EQ(cell(0, 0, 4), "2.5");
}

TEST_F(MultiGridTest, ValuesWithTheOldDelimitersStayInTheirCells)
{
    // The value and a header hold delimiter-like runs such as "#<|>#" and "%<>|%" as plain data;
    // each must come through whole in one cell and one header.
    exec(QStringLiteral("select 'a#<|>#b' as [x%<>|%y], 'c' as z"));
    ASSERT_EQ(grid->GridCount(), 1);
    EXPECT_EQ(headers(0), (QStringList{"", "x%<>|%y", "z"}));
    EXPECT_EQ(cell(0, 0, 1), "a#<|>#b");
    EXPECT_EQ(cell(0, 0, 2), "c");
}

TEST_F(MultiGridTest, BlankTextRunsNothing)
{
    // A null text, whitespace only, and GO separators with nothing between them all count as
    // blank: no grid, the Results tab hidden and only the completion line in the messages.
    for (const QString& text : {QString(), QStringLiteral("   \t\r\n  "), QStringLiteral("GO\r\n  \r\nGO")}) {
        exec(text);
        EXPECT_EQ(grid->MessagesText(), "The command(s) completed successfully.") << text.toStdString();
        EXPECT_EQ(grid->GridCount(), 0);
        EXPECT_TRUE(grid->MessagesShown());
        EXPECT_FALSE(grid->ResultsTab()->isVisibleTo(grid.get()));
    }
}

// Batches go unchanged: DDL and DML give what the server gives, and an error
// of one batch does not stop the next.
TEST_F(MultiGridTest, BatchesRunUnchangedInOrder)
{
    // Three batches: a create, two inserts and a print, then a select and a drop; the create and
    // drop give no count line and the printed text lands between the counts in order.
    exec(QStringLiteral("create table t1 (id int, name varchar(10))\r\nGO\r\n"
                                      "insert into t1 values (1, 'a')\r\ninsert into t1 values (2, null)\r\n"
                                      "print 'done'\r\nGO\r\nselect name from t1 order by id\r\ndrop table t1"));
    EXPECT_EQ(grid->MessagesText(), QStringLiteral("\n(1 row affected)\n\n(1 row affected)\ndone\n\n(2 rows affected)\n"))
        << grid->MessagesText().toStdString();
    ASSERT_EQ(grid->GridCount(), 1);
    // Row 1 is id 2, whose name is the null shown in column 1.
    EXPECT_EQ(cell(0, 1, 1), "(null)");
}

TEST_F(MultiGridTest, CreateProcedureBatchIsNotPrefixed)
{
    // A create procedure must be the first statement of its batch, so anything put before it would
    // fail with a line-numbered error; the count of 1 then shows the procedure exists.
    exec(QStringLiteral("create procedure dbo.qp_one as select 1\r\nGO\r\n"
                                      "select count(*) from sysobjects where name = 'qp_one'\r\nGO\r\n"
                                      "drop procedure dbo.qp_one"));
    EXPECT_FALSE(grid->MessagesText().contains("Line")) << grid->MessagesText().toStdString();
    ASSERT_EQ(grid->GridCount(), 1);
    EXPECT_EQ(cell(0, 0, 1), "1");
}

TEST_F(MultiGridTest, ErrorsNameTheBatchAndEditorLine)
{
    struct Case {
        const char* sql;
        const char* expected;
        int grids;
    };
    const Case cases[] = {
        // A syntax error on the only line of batch 1; batch 2 still runs.
        {"selec 1 from\r\nGO\r\nselect 2", "Line 1: ", 1},
        // Lines A, B, GO, X, Y, Z: the error in Z is line 4 of batch 2, line 6 of the editor.
        // A compile error aborts its whole batch.
        {"select 1\r\nselect 2\r\nGO\r\nselect 3\r\nselect 4\r\nselect from", "Line 4: ", 2},
        // Errors the server locates get the line form too.
        {"\r\nselect * from no_such_table", "Line 2: Invalid object name 'no_such_table'.\n(Line 2 in editor)", 0},
    };
    // Every case also checks that no bracketed driver prefix reaches the messages and that the
    // messages pane is shown after an error.
    for (const Case& c : cases) {
        exec(QString::fromUtf8(c.sql));
        const QString m = grid->MessagesText();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.expected))) << c.sql << "\n" << m.toStdString();
        EXPECT_FALSE(m.contains("[Microsoft]")) << m.toStdString();
        EXPECT_EQ(grid->GridCount(), c.grids) << c.sql;
        EXPECT_TRUE(grid->MessagesShown()) << c.sql;
    }
    exec(QStringLiteral("select 1\r\nselect 2\r\nGO\r\nselect 3\r\nselect 4\r\nselect from"));
    EXPECT_TRUE(grid->MessagesText().contains("(Line 6 in editor)")) << grid->MessagesText().toStdString();
}

TEST_F(MultiGridTest, FormatBatchErrorMapsLines)
{
    const QStringList batches{QString(), "A\r\nB\r\n", "\r\nX\r\nY\r\nZ"};
    EXPECT_EQ(multiGrid::FormatBatchError(dbclient::kServerPrefix + "Line 4: Incorrect syntax near 'Z'.", 2, batches),
              "Line 4: Incorrect syntax near 'Z'.\n(Line 6 in editor)");
    EXPECT_EQ(multiGrid::FormatBatchError("line 2: x", 1, batches), "Line 2: x\n(Line 2 in editor)");
    // "Lines" is not the line form, so the text comes back unchanged with no editor line.
    EXPECT_EQ(multiGrid::FormatBatchError("Lines 2: x", 1, batches), "Lines 2: x");
    // A message with no line part is returned as it is.
    EXPECT_EQ(multiGrid::FormatBatchError("Invalid object name 'x'.", 2, batches), "Invalid object name 'x'.");
}

TEST_F(MultiGridTest, ParseNeverRuns)
{
    // Parse checks the text without running it: the insert and the drop never happen, so p1 is
    // still there and empty afterwards.
    exec(QStringLiteral("create table p1 (id int)"));
    grid->ParseQuery(QStringLiteral("insert into p1 values (1)\r\nGO\r\ndrop table p1"));
    EXPECT_EQ(grid->MessagesText(), "The command(s) completed successfully.");
    EXPECT_TRUE(grid->MessagesShown());
    exec(QStringLiteral("select count(*) from p1"));
    ASSERT_EQ(grid->GridCount(), 1);
    EXPECT_EQ(cell(0, 0, 1), "0");

    // A parse error shows the server's message alone and leaves no grid.
    grid->ParseQuery(QStringLiteral("selec 1 from"));
    EXPECT_EQ(grid->MessagesText(), "Incorrect syntax near the keyword 'from'.");
    EXPECT_EQ(grid->GridCount(), 0);
    exec(QStringLiteral("drop table p1"));
}

TEST_F(MultiGridTest, UnreachableServerEndsInMessages)
{
    // The connection string passed points at a folder holding no server; the run must end with an
    // error in the messages rather than the completion line or a grid.
    exec(QStringLiteral("select 1"), QStringLiteral("Server=embedded:/nonexistent/place;Database=Query;"
                                                                  "Trusted_Connection=yes;"));
    EXPECT_EQ(grid->GridCount(), 0);
    EXPECT_TRUE(grid->MessagesShown());
    EXPECT_FALSE(grid->MessagesText().isEmpty());
    EXPECT_NE(grid->MessagesText(), "The command(s) completed successfully.");
}

TEST_F(MultiGridTest, TabsSwitchAndManyGridsScroll)
{
    QString text;
    // Six three-row result sets, more than the 400-pixel pane can stack, so the scroll bar
    // appears.
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("select 1 as a union all select 2 union all select 3\r\n");
    // Shown first, because isVisible stays false for widgets whose window was never shown.
    grid->show();
    exec(text);
    ASSERT_EQ(grid->GridCount(), 6);
    EXPECT_TRUE(grid->ScrollBar()->isVisible());
    // Scrolling to the end moves the first grid's container above the top of the pane.
    grid->ScrollBar()->setValue(grid->ScrollBar()->maximum());
    EXPECT_LT(grid->Grid(0)->parentWidget()->y(), 0);

    // Clicking the Messages tab hides the grids and with them the scroll bar.
    QTest::mouseClick(grid->MessagesTab(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(grid->MessagesShown());
    EXPECT_FALSE(grid->ScrollBar()->isVisible());
    // The resize lays the pane out again, and the Messages tab must stay the selected one through
    // it.
    grid->resize(500, 300);
    EXPECT_TRUE(grid->MessagesShown());
    EXPECT_EQ(grid->MessagesTab()->state(), tabButton::Selected);
    EXPECT_EQ(grid->ResultsTab()->state(), tabButton::Normal);
    QTest::mouseClick(grid->ResultsTab(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(grid->MessagesShown());
    EXPECT_EQ(grid->MessagesTab()->state(), tabButton::Normal);
}

// Procedures and loops of the user: every row set in its own grid, PRINT and
// counts in order, an error inside a procedure named by procedure and line.
TEST_F(MultiGridTest, ProceduresAndLoopsShowEveryResult)
{
    // Two procedures created in two batches; the second has a print after a divide by zero.
    // Creating them gives only the completion line.
    exec(QStringLiteral("create procedure dbo.qp_two as\r\nprint 'first'\r\nselect 1 as a union all select 2\r\n"
                                      "print 'second'\r\nselect 'x' as b\r\nGO\r\n"
                                      "create procedure dbo.qp_err as\r\nselect 1 as a\r\nselect 1/0\r\nprint 'after'\r\n"));
    ASSERT_EQ(grid->MessagesText(), "The command(s) completed successfully.");
    struct Case {
        const char* sql;
        std::vector<int> rows; // of each grid
        const char* messages;
    };
    const Case cases[] = {
        {"exec dbo.qp_two", {2, 1}, "first\n\n(2 rows affected)\nsecond\n\n(1 row affected)\n"},
        {"declare @i int\r\nset @i = 1\r\nwhile @i <= 3\r\nbegin\r\n  select @i as i\r\n"
         "  print 'pass ' + convert(varchar(5), @i)\r\n  set @i = @i + 1\r\nend",
         {1, 1, 1}, "\n(1 row affected)\npass 1\n\n(1 row affected)\npass 2\n\n(1 row affected)\npass 3\n"},
        // Line 4 of the procedure's batch (it starts with the rest of the GO line), whatever the editor's
        // lines; the procedure and the batch go on.
        {"select 0 as z\r\nGO\r\nexec dbo.qp_err\r\nprint 'end'", {1, 1},
         "\n(1 row affected)\n\n(1 row affected)\n\nProcedure qp_err, Line 4: Divide by zero error encountered.\n"
         "The statement has been terminated.\nafter\nend\n"},
    };
    // Each case compares the full messages text and the row count of every grid in order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        exec(QString::fromUtf8(c.sql));
        EXPECT_EQ(grid->MessagesText(), QString::fromUtf8(c.messages)) << grid->MessagesText().toStdString();
        ASSERT_EQ(grid->GridCount(), static_cast<int>(c.rows.size()));
        for (int g = 0; g < grid->GridCount(); ++g)
            EXPECT_EQ(grid->Grid(g)->model()->rowCount(), c.rows[static_cast<std::size_t>(g)]) << g;
    }
    // In the last case grid 1 is the procedure's "select 1 as a", its value in column 1.
    EXPECT_EQ(cell(1, 0, 1), "1");
    exec(QStringLiteral("drop procedure dbo.qp_two\r\ndrop procedure dbo.qp_err"));
}

// A large result: the grid shows its first rows while the server still reads
// the rest, and in the end holds every row in order.
TEST_F(MultiGridTest, RowsAppearWhileTheRestArrive)
{
    // dbo.d10 holds the digits 0 to 9; crossing it five times makes every number from 0 to 99999,
    // cut below to the first 30000.
    exec(QStringLiteral(
        "create table dbo.d10 (d int)\r\ninsert into dbo.d10 select 0 union all select 1 union all select 2 union all "
        "select 3 union all select 4 union all select 5 union all select 6 union all select 7 union all select 8 "
        "union all select 9"));
    const int total = 30000;
    int seenWhileRunning = -1;
    QTimer poll;
    // The timer fires from the processEvents loop inside waitForRun; it records the first row
    // count seen while the run goes on and exactly one grid exists.
    QObject::connect(&poll, &QTimer::timeout, grid.get(), [&] {
        if (seenWhileRunning < 0 && grid->IsRunning() && grid->GridCount() == 1)
            seenWhileRunning = grid->Grid(0)->model()->rowCount();
    });
    // Started before exec, which blocks until the run ends.
    poll.start(1);
    grid->show();
    exec(QStringLiteral("select a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d as n from dbo.d10 a, "
                                      "dbo.d10 b, dbo.d10 c, dbo.d10 e, dbo.d10 f "
                                      "where a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d < %1 order by n")
                           .arg(total));
    poll.stop();
    EXPECT_GT(seenWhileRunning, 0);
    // A count above zero and below the total shows that rows were on screen before the last ones
    // arrived.
    EXPECT_LT(seenWhileRunning, total);
    ASSERT_EQ(grid->GridCount(), 1);
    EXPECT_EQ(grid->Grid(0)->model()->rowCount(), total);
    // The last row carries row number 30000 in column 0 and the value 29999 in column 1, so no row
    // is missing or out of order.
    EXPECT_EQ(cell(0, total - 1, 0), QString::number(total));
    EXPECT_EQ(cell(0, total - 1, 1), QString::number(total - 1));
    EXPECT_EQ(grid->MessagesText(), QStringLiteral("\n(%1 rows affected)\n").arg(total));
    // The results have rows, so the messages stay hidden although they hold the count.
    EXPECT_FALSE(grid->MessagesShown());
    exec(QStringLiteral("drop table dbo.d10"));
}

} // namespace
