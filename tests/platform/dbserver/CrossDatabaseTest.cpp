// Statements on the tables of another database (rows moved to an archive
// database in one transaction), and changes through views.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// Each test gets a fresh set of tables in two databases. The fixture's own database holds ToMove
// (ids 1 to 4) and a Moved table with the single row (50, 'here'). Archive holds an empty Moved
// with a primary key, and MovedView over it. The Archive and Scratch databases themselves are made
// only once per suite.
class CrossDatabase : public StatementCases {
public:
    // The base suite setup runs first. The databases are created here, not per test, so SetUp only
    // drops and recreates the objects inside them.
    static void SetUpTestSuite()
    {
        EngineTest::SetUpTestSuite();
        Server(folder()).createDatabase(QStringLiteral("Archive"));
        Server(folder()).createDatabase(QStringLiteral("Scratch"));
    }

protected:
    // Every object is dropped if present and then recreated. Each test therefore starts from the
    // same rows, whatever an earlier test in the suite committed.
    void SetUp() override
    {
        StatementCases::SetUp();
        auto archive = open(QStringLiteral("Archive"));
        // These batches run through a session of Archive itself. That session is released when
        // SetUp returns, so it holds nothing open during the test.
        for (const char* sql : {"IF USER_ID('joe') IS NULL EXEC sp_grantdbaccess 'joe'",
                                "IF OBJECT_ID('dbo.Moved') IS NOT NULL DROP TABLE dbo.Moved",
                                "CREATE TABLE dbo.Moved (id int PRIMARY KEY, v varchar(10))",
                                "IF OBJECT_ID('dbo.MovedView') IS NOT NULL DROP VIEW dbo.MovedView",
                                "CREATE VIEW dbo.MovedView AS SELECT id, v FROM Moved"})
            ASSERT_FALSE(archive->executeBatch(QString::fromUtf8(sql)).hasError()) << sql;
        // A table of the same name as the archive's.
        for (const char* sql : {"IF OBJECT_ID('dbo.Moved') IS NOT NULL DROP TABLE dbo.Moved",
                                "CREATE TABLE dbo.Moved (id int, v varchar(10)) INSERT dbo.Moved VALUES (50, 'here')",
                                "IF OBJECT_ID('dbo.ToMove') IS NOT NULL DROP TABLE dbo.ToMove",
                                "CREATE TABLE dbo.ToMove (id int PRIMARY KEY, v varchar(10))\n"
                                "INSERT dbo.ToMove VALUES (1, 'a') INSERT dbo.ToMove VALUES (2, 'b')\n"
                                "INSERT dbo.ToMove VALUES (3, 'c') INSERT dbo.ToMove VALUES (4, 'd')"})
            ASSERT_EQ(error(QString::fromUtf8(sql)), QString()) << sql;
        // The batches above ran in the old session. Replacing it means the test's own statements
        // are the first in this session to name Archive, which the first-use cases rely on.
        m_session = open(); // Archive not used yet
    }

    // Each batch in a new session, to which Archive is new; `before` runs first in it.
    struct FirstUse {
        // Batch run in the new session before sql. An empty string skips it.
        const char* before;
        // Batch whose outcome is compared.
        const char* sql;
        // Outcome text: rows split by "/" and columns by "|", as in "0|3|1". An error is written
        // as number, severity, state, then the statement's line in the batch and the message, as
        // in "911,16,1:2:...".
        const char* expected;
    };
    // A new session per case drops whatever the previous case left open, such as a transaction or
    // a SET option. Committed row changes carry over from case to case, so the expected counts
    // depend on the order of the cases.
    void checkFirstUse(const std::vector<FirstUse>& cases)
    {
        for (const FirstUse& c : cases) {
            m_session = open();
            // An empty before string means nothing runs ahead of the checked batch.
            if (*c.before)
                run(QString::fromUtf8(c.before));
            // On failure both batches are printed, so the failing case can be found among many.
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.before << " / " << c.sql;
        }
    }
};

// Appended as its own last statement, giving one row: the open transaction count, the rows left in
// ToMove, and the rows in Archive's Moved. For example, "0|3|1" means no transaction is open and
// one row has moved.
constexpr const char* kCounts =
    "\nSELECT @@TRANCOUNT, (SELECT count(*) FROM dbo.ToMove), (SELECT count(*) FROM Archive.dbo.Moved)";

// Callers keep the returned string in a named variable, or use it within the same full expression,
// because FirstUse holds only a pointer into it.
std::string withCounts(const char* sql)
{
    return std::string(sql) + kCounts;
}

} // namespace

TEST_F(CrossDatabase, RowsMoveToAnotherDatabaseInOneTransaction)
{
    // Moves the rows with id up to @upTo inside the procedure's own transaction, and keeps the
    // move only when @keep is 1.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.MoveRows @upTo int, @keep bit AS\n"
                                   "SET NOCOUNT ON\n"
                                   "BEGIN TRAN\n"
                                   "INSERT Archive.dbo.Moved SELECT id, v FROM dbo.ToMove WHERE id <= @upTo\n"
                                   "DELETE dbo.ToMove WHERE id <= @upTo\n"
                                   "IF @keep = 1 COMMIT TRAN ELSE ROLLBACK TRAN")),
              QString());
    // Procedures the caller's transaction runs, one calling the other.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.ArchiveRows @upTo int AS\n"
                                   "INSERT Archive..Moved SELECT id, v FROM dbo.ToMove WHERE id <= @upTo\n"
                                   "DELETE dbo.ToMove WHERE id <= @upTo")),
              QString());
    // Archive is reached here two procedure calls away from the batch, through ArchiveRows.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.ArchiveThree AS EXEC ArchiveRows 3")), QString());
    // Commits the move of row 1: 3 rows stay in ToMove and 1 is archived.
    const std::string committed = withCounts("BEGIN TRAN\nINSERT Archive.dbo.Moved SELECT id, v FROM dbo.ToMove "
                                             "WHERE id = 1\nDELETE dbo.ToMove WHERE id = 1\nCOMMIT");
    // A named transaction, using the Archive..Moved form with an empty schema. Its rollback leaves
    // the counts at 0|3|1.
    const std::string rolledBack = withCounts("BEGIN TRANSACTION move\nINSERT INTO Archive..Moved (id, v) SELECT id, v "
                                              "FROM dbo.ToMove WHERE id = 2\nDELETE dbo.ToMove WHERE id = 2\n"
                                              "ROLLBACK TRANSACTION move");
    // The procedure rolls back its own transaction, so the counts stay at 0|3|1.
    const std::string inProcedure = withCounts("EXEC dbo.MoveRows 3, 0");
    // Commits the move of row 2, the only id up to 2 still in ToMove, giving 0|2|2.
    const std::string procedureCommits = withCounts("EXEC dbo.MoveRows 2, 1");
    // After USE Archive, dbo.Moved names Archive's table. The rollback removes row 9 again.
    const std::string used = withCounts("BEGIN TRAN\nUSE Archive\nINSERT dbo.Moved VALUES (9, 'z')\nUSE Fixture\n"
                                        "ROLLBACK");
    // The UPDATE opens the transaction implicitly. ROLLBACK then undoes both the update and the
    // deletion of row 4, so the counts stay at 0|2|2.
    const std::string implicit = withCounts("SET IMPLICIT_TRANSACTIONS ON\nUPDATE Archive.dbo.Moved SET v = 'x'\n"
                                            "DELETE dbo.ToMove WHERE id = 4\nROLLBACK\nSET IMPLICIT_TRANSACTIONS OFF");
    // A long batch, read statement by statement as it runs.
    const std::string streamed = withCounts(("BEGIN TRAN" + std::string(70000, ' ')
                                             + "\nINSERT Archive.dbo.Moved VALUES (20, 't')\nROLLBACK")
                                                .c_str());
    // Trace of the counts: row 1 is committed, then row 2, and every other change is rolled back.
    // The "1|1|3" case moves row 3 and leaves its transaction open. The next cases still count 2
    // archived rows, so that open transaction left no rows once its session was replaced.
    checkFirstUse({
        {"", committed.c_str(), "0|3|1"},
        {"", rolledBack.c_str(), "0|3|1"},
        // Named by none of the batch's own statements.
        {"", "BEGIN TRAN\nEXEC dbo.ArchiveRows 3\nSELECT count(*) FROM dbo.ToMove\nROLLBACK", "1"},
        {"", "BEGIN TRAN\nEXECUTE dbo.ArchiveThree\nSELECT count(*) FROM dbo.ToMove\nROLLBACK", "1"},
        {"", inProcedure.c_str(), "0|3|1"},
        {"", procedureCommits.c_str(), "0|2|2"},
        {"", used.c_str(), "0|2|2"},
        {"", implicit.c_str(), "0|2|2"},
        {"", streamed.c_str(), "0|2|2"},
        // A statement that runs in a transaction of its own and resolves its names in it.
        {"", "CREATE VIEW dbo.FirstView AS SELECT id FROM Archive.dbo.Moved", ""},
        // The name is not reached, or names no database.
        {"", "BEGIN TRAN\nIF 1 = 0 SELECT * FROM NoSuchDb.dbo.t\nCOMMIT\nSELECT @@TRANCOUNT", "0"},
        {"", "BEGIN TRAN\nSELECT * FROM NoSuchDb.dbo.t",
         "911,16,1:2:Could not locate entry in sysdatabases for database 'NoSuchDb'. No entry found with that name. "
         "Make sure that the name is entered correctly."},
        // Names known only when the transaction runs, or a transaction begun by an earlier batch: used while
        // the transaction has written nothing.
        {"", "BEGIN TRAN\nEXEC ('SELECT count(*) FROM Archive.dbo.Moved')", "2"},
        {"", withCounts("DECLARE @p sysname\nSET @p = 'dbo.ArchiveRows'\nBEGIN TRAN\nEXEC @p 3").c_str(), "1|1|3"},
        {"BEGIN TRAN", "SELECT count(*) FROM Archive.dbo.Moved", "2"},
        {"BEGIN TRAN SELECT count(*) FROM dbo.ToMove", "SELECT count(*) FROM Archive.dbo.Moved", "2"},
        // Once it has written, SQLite cannot attach a database inside it.
        {"", "BEGIN TRAN\nDELETE dbo.ToMove WHERE id = 4\nEXEC ('SELECT count(*) FROM Archive.dbo.Moved')",
         "40000,16,1:1:'first use of another database inside a transaction' is not supported by the embedded "
         "server."},
        {"BEGIN TRAN DELETE dbo.ToMove WHERE id = 4", "SELECT count(*) FROM Archive.dbo.Moved",
         "40000,16,1:1:'first use of another database inside a transaction' is not supported by the embedded "
         "server."},
    });
}

TEST_F(CrossDatabase, ADatabaseAttachedForATransactionIsInUse)
{
    // The table in Scratch is made through a session of Scratch, which is released before the
    // test's own session first names Scratch.
    auto scratch = open(QStringLiteral("Scratch"));
    ASSERT_FALSE(scratch->executeBatch(QStringLiteral("CREATE TABLE dbo.s (a int)")).hasError());
    scratch.reset();
    // The rollback leaves no row, but the transaction still attached Scratch to this session.
    check({
        {"BEGIN TRAN\nINSERT Scratch.dbo.s VALUES (1)\nROLLBACK\nSELECT count(*) FROM Scratch.dbo.s", "0"},
    });
    // A second session of the fixture database, which has never named Scratch.
    auto other = open();
    const auto refused = other->executeBatch(QStringLiteral("DROP DATABASE Scratch"));
    ASSERT_NE(refused.firstError(), nullptr);
    // The drop is refused with 3702 while m_session still has Scratch in use.
    EXPECT_EQ(refused.firstError()->number, 3702);
    // Closing the session that attached Scratch lets the drop go through. Scratch is not made
    // again in this suite, since only SetUpTestSuite creates it.
    m_session.reset();
    EXPECT_FALSE(other->executeBatch(QStringLiteral("DROP DATABASE Scratch")).hasError());
}

} // namespace dbserver::test

namespace dbserver::test {

TEST_F(CrossDatabase, ChangesThroughAViewOfAnotherDatabasesTable)
{
    // Archive is named in this session, outside any transaction, before the view over its table is
    // created.
    ASSERT_EQ(error(QStringLiteral("SELECT count(*) FROM Archive.dbo.Moved")), QString());
    // Because of WHERE id < 100 and CHECK OPTION, a row with id 150 is refused with error 550 in
    // the cases below.
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.Archived AS SELECT id, v FROM Archive.dbo.Moved WHERE id < 100\n"
                                   "WITH CHECK OPTION")),
              QString());
    // Archive's Moved starts empty here. The inserts give rows 1 and 2, the first insert lists its
    // values in view order and the second names the columns in another order. The rolled-back
    // delete keeps 2 rows, and the last delete leaves only row 1.
    check({
        {"INSERT dbo.Archived VALUES (1, 'x') INSERT dbo.Archived (v, id) VALUES ('w', 2)\n"
         "SELECT id, v FROM Archive.dbo.Moved ORDER BY id",
         "1|x/2|w"},
        {"UPDATE dbo.Archived SET v = v + '!' WHERE id = 1 SELECT @@ROWCOUNT, v FROM Archive.dbo.Moved WHERE id = 1",
         "1|x!"},
        {"INSERT dbo.Archived VALUES (150, 'z')",
         "550,16,1:1:The attempted insert or update failed because the target view either specifies WITH CHECK OPTION "
         "or spans a view that specifies WITH CHECK OPTION and one or more rows resulting from the operation did not "
         "qualify under the CHECK OPTION constraint."},
        {"BEGIN TRAN DELETE dbo.Archived WHERE id = 2 ROLLBACK SELECT count(*) FROM Archive.dbo.Moved", "2"},
        {"DELETE dbo.Archived WHERE id = 2 SELECT count(*) FROM Archive.dbo.Moved", "1"},
    });
    // A view of the other database reads and writes that database's table of its names.
    check({
        {"INSERT Archive.dbo.MovedView VALUES (3, 'v') SELECT id, v FROM Archive.dbo.MovedView ORDER BY id",
         "1|x!/3|v"},
        {"UPDATE Archive.dbo.MovedView SET v = 'u' WHERE id = 3 DELETE Archive.dbo.MovedView WHERE id = 1\n"
         "SELECT id, v FROM Archive.dbo.Moved UNION ALL SELECT id, v FROM dbo.Moved",
         "3|u/50|here"},
    });
    // Rights on the view do not reach into the other database: its own rights count there.
    ASSERT_EQ(error(QStringLiteral("GRANT SELECT, UPDATE ON dbo.Archived TO joe")), QString());
    // The earlier GRANT covers only the view in the fixture database, not Archive's table.
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    const auto refused = joe->executeBatch(QStringLiteral("UPDATE dbo.Archived SET v = 'j'"));
    ASSERT_NE(refused.firstError(), nullptr);
    // Error 229, and the message names Archive's Moved, the table under the view, rather than the
    // view.
    EXPECT_EQ(refused.firstError()->number, 229);
    EXPECT_EQ(refused.firstError()->text,
              QStringLiteral("UPDATE permission denied on object 'Moved', database 'Archive', owner 'dbo'."));
    // The right is granted in Archive, on the table itself, through a session of that database.
    auto archive = open(QStringLiteral("Archive"));
    ASSERT_FALSE(archive->executeBatch(QStringLiteral("GRANT SELECT, UPDATE ON dbo.Moved TO joe")).hasError());
    EXPECT_FALSE(joe->executeBatch(QStringLiteral("UPDATE dbo.Archived SET v = 'j'")).hasError());
    // Only row 3 is left in Archive's Moved after the deletes above, so the single row reads "j".
    check({{"SELECT v FROM Archive.dbo.Moved", "j"}});
}

TEST_F(CrossDatabase, ChangesThroughAViewWithTopChangeTheRowsItShows)
{
    // LastTwo shows ids 4 and 3. HalfByV shows 2 of the 4 rows, those first by v.
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.LastTwo AS SELECT TOP 2 id, v FROM dbo.ToMove ORDER BY id DESC")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.HalfByV AS SELECT TOP 50 PERCENT id, v FROM dbo.ToMove ORDER BY v")),
              QString());
    // HalfByV trace: v is then a, b, w and d!, so the rows first by v are ids 1 and 2, and only
    // they are uppercased. The inserts into LastTwo are kept even though id 0 is not among the
    // rows it shows. Its select then shows 9 and 2. In the last case, v orders ids 1 and 2 first
    // ('A', 'B'), so only id 1 goes.
    check({
        {"UPDATE dbo.LastTwo SET v = v + '!' SELECT @@ROWCOUNT", "2"},
        {"SELECT id, v FROM dbo.ToMove ORDER BY id", "1|a/2|b/3|c!/4|d!"},
        // The WHERE clause picks among the rows the view shows; 1 is not one of them.
        {"UPDATE dbo.LastTwo SET v = 'w' WHERE id IN (1, 3) SELECT id, v FROM dbo.ToMove ORDER BY id",
         "1|a/2|b/3|w/4|d!"},
        // A key changed: the rows are those the view showed before.
        {"UPDATE dbo.LastTwo SET id = id + 10 SELECT id FROM dbo.ToMove ORDER BY id", "1/2/13/14"},
        {"UPDATE dbo.HalfByV SET v = UPPER(v) SELECT id, v FROM dbo.ToMove ORDER BY id", "1|A/2|B/13|w/14|d!"},
        {"DELETE dbo.LastTwo SELECT id FROM dbo.ToMove ORDER BY id", "1/2"},
        {"INSERT dbo.LastTwo VALUES (0, 'z') INSERT dbo.LastTwo (id, v) VALUES (9, 'y') SELECT id FROM dbo.LastTwo",
         "9/2"},
        {"DELETE dbo.HalfByV WHERE id <> 2 SELECT id FROM dbo.ToMove ORDER BY id", "0/2/9"},
    });
}

TEST_F(CrossDatabase, AnUpdateThroughAViewSetsVariables)
{
    // OddRows shows ids 1 and 3 and lists v before id.
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.OddRows AS SELECT v, id FROM dbo.ToMove WHERE id % 2 = 1")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.Small AS SELECT id, v FROM dbo.ToMove WHERE id < 10\n"
                                   "WITH CHECK OPTION")),
              QString());
    // Row 1 is updated before row 3, so @x ends as "c+". In the counter case, each row's v takes
    // @n after its increment in the same row, giving '1' and '2'. The refused update through Small
    // changes no row. The last update sets both id and @i to 9, the new value.
    check({
        // Row after row in the order of the table's key.
        {"DECLARE @x varchar(10)\nUPDATE dbo.OddRows SET @x = v = v + '+'\nSELECT @x, @@ROWCOUNT", "c+|2"},
        {"DECLARE @n int\nSET @n = 0\nUPDATE dbo.OddRows SET @n = @n + 1, v = CAST(@n AS varchar(10))\nSELECT @n",
         "2"},
        {"SELECT id, v FROM dbo.ToMove ORDER BY id", "1|1/2|b/3|2/4|d"},
        {"DECLARE @n int\nUPDATE dbo.OddRows SET @n = id WHERE id > 1\nSELECT @n, @@ROWCOUNT", "3|1"},
        {"DECLARE @x int\nUPDATE dbo.OddRows SET @x = nope = 1", "207,16,3:2:Invalid column name 'nope'."},
        {"DECLARE @i int\nUPDATE dbo.Small SET @i = id = id + 10",
         "550,16,1:2:The attempted insert or update failed because the target view either specifies WITH CHECK OPTION "
         "or spans a view that specifies WITH CHECK OPTION and one or more rows resulting from the operation did not "
         "qualify under the CHECK OPTION constraint."},
        {"DECLARE @i int\nUPDATE dbo.Small SET @i = id = id + 5 WHERE id = 4\nSELECT @i, id FROM dbo.ToMove ORDER BY id",
         "9|1/9|2/9|3/9|9"},
    });
}

} // namespace dbserver::test
