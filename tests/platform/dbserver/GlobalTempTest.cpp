// ##tables: every session sees and writes them; they end with the session that
// made them, or with the next session to open once that session's process died.
// #tables: a transaction undone takes back their DROP and CREATE; one made like one dropped
// before takes its SQLite table.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// Gives "number:line:text" of the batch's first error, or an empty string when the batch ran
// without one.
QString firstError(EngineSession& s, const QString& sql)
{
    const auto r = s.executeBatch(sql);
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text) : QString();
}

// The first error of the last batch as "Msg n", else the rows of its first row set joined by "/".
QString lastOutcome(EngineSession& s, const std::vector<const char*>& batches)
{
    // With no batches the result stays default-constructed, so the outcome comes from an empty
    // result.
    dbclient::BatchResult r;
    // Each batch's result replaces the one before, so errors in earlier batches are not looked at.
    for (const char* b : batches)
        r = s.executeBatch(QString::fromUtf8(b));
    if (const auto* e = r.firstError())
        return QStringLiteral("Msg %1").arg(e->number);
    const dbclient::Recordset* rs = r.firstRecordset();
    // As the expected strings show, the columns of a row come joined by "|"; with no row set the
    // outcome is empty.
    return rs ? rowTexts(*rs).join(u'/') : QString();
}

} // namespace

// Each case runs on a fresh session whose first batch makes #t with the single row 1, so cases
// cannot see each other's tables.
TEST_F(EngineTest, TemporaryTablesFollowTheTransactionsThatDropAndMakeThem)
{
    const char* made = "CREATE TABLE #t (a int) INSERT #t VALUES (1)";
    struct Case {
        const char* name;
        std::vector<const char*> batches; // on a session of its own, after `made`
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"dropped, rolled back", {"BEGIN TRAN DROP TABLE #t ROLLBACK SELECT a FROM #t"}, "1"},
        {"dropped again after", {"BEGIN TRAN DROP TABLE #t ROLLBACK", "DROP TABLE #t SELECT OBJECT_ID('tempdb..#t')"},
         "NULL"},
        {"dropped, committed", {"BEGIN TRAN DROP TABLE #t COMMIT SELECT a FROM #t"}, "Msg 208"},
        {"dropped, committed, dropped again", {"BEGIN TRAN DROP TABLE #t COMMIT", "DROP TABLE #t"}, "Msg 3701"},
        {"read after the drop, then rolled back",
         {"BEGIN TRAN DROP TABLE #t SELECT a FROM #t", "ROLLBACK SELECT a FROM #t"}, "1"},
        {"made again after the drop, rolled back",
         {"BEGIN TRAN DROP TABLE #t CREATE TABLE #t (b varchar(5)) INSERT #t VALUES ('new') ROLLBACK SELECT * FROM #t"},
         "1"},
        {"made again after the drop, committed",
         {"BEGIN TRAN DROP TABLE #t CREATE TABLE #t (b varchar(5)) INSERT #t VALUES ('new') COMMIT SELECT * FROM #t"},
         "new"},
        {"rolled back by a nested procedure",
         {"CREATE PROCEDURE #undo AS DROP TABLE #t ROLLBACK", "CREATE PROCEDURE #outer AS EXEC #undo",
          "BEGIN TRAN EXEC #outer", "SELECT a, @@TRANCOUNT FROM #t"},
         "1|0"},
        {"back to a save point before the drop",
         {"BEGIN TRAN SAVE TRAN s DROP TABLE #t ROLLBACK TRAN s SELECT a, @@TRANCOUNT FROM #t"}, "1|1"},
        {"back to a save point after the drop",
         {"BEGIN TRAN DROP TABLE #t SAVE TRAN s ROLLBACK TRAN s COMMIT SELECT a FROM #t"}, "Msg 208"},
        {"rolled back by an error under XACT_ABORT",
         {"SET XACT_ABORT ON BEGIN TRAN DROP TABLE #t SELECT 1/0", "SELECT a, @@TRANCOUNT FROM #t"}, "1|0"},
        {"table variables keep their rows",
         {"DECLARE @v TABLE (a int) INSERT @v VALUES (1) BEGIN TRAN INSERT @v VALUES (2) DROP TABLE #t ROLLBACK "
          "SELECT (SELECT COUNT(*) FROM @v), a FROM #t"},
         "2|1"},
        {"made in a transaction rolled back", {"BEGIN TRAN CREATE TABLE #n (a int) ROLLBACK SELECT a FROM #n"},
         "Msg 208"},
        {"made in a transaction rolled back, made again",
         {"BEGIN TRAN CREATE TABLE #n (a int) ROLLBACK", "CREATE TABLE #n (b int) INSERT #n VALUES (2) SELECT b FROM #n"},
         "2"},
        {"made in a transaction rolled back, another made after",
         {"BEGIN TRAN CREATE TABLE #n (a int) ROLLBACK", "CREATE TABLE #m (b int) INSERT #m VALUES (2) SELECT * FROM #n"},
         "Msg 208"},
    };
    // A failing case is reported with its name, and the loop goes on to the next case.
    for (const Case& c : cases) {
        auto s = open();
        // `made` goes first, so every case starts with #t holding one row.
        std::vector<const char*> batches{made};
        batches.insert(batches.end(), c.batches.begin(), c.batches.end());
        EXPECT_EQ(lastOutcome(*s, batches), QString::fromUtf8(c.expected)) << c.name;
    }
}

// A dropped #table's SQLite table is kept, empty, for the next one made alike: what the next one
// shows must be its own, whatever was done to the one before.
TEST_F(EngineTest, TemporaryTablesMadeLikeOnesDroppedBeforeAreTheirOwn)
{
    // Cases check that a reused SQLite table carries over no rows, identity values, keys, indexes
    // or columns from the table dropped before it.
    struct Case {
        const char* name;
        std::vector<const char*> batches; // on a session of its own
        const char* expected;
    };
    // "in a transaction rolled back" sums 0 through 2999, which is 2999*3000/2 = 4498500, with
    // identities 1 through 3000; "another seed and increment" gives 100 and then 110; "the numbers
    // of the first go on" expects #t's next identity to be 2 after the rollback, whatever #u was
    // given.
    const std::vector<Case> cases = {
        {"empty, numbered from its seed",
         {"CREATE TABLE #p (n int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) INSERT #p (v) VALUES (5) "
          "INSERT #p (v) VALUES (6) DROP TABLE #p",
          "CREATE TABLE #p (n int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) INSERT #p (v) VALUES (7) "
          "SELECT COUNT(*), MIN(n), MAX(v) FROM #p"},
         "1|1|7"},
        {"emptied after thousands of rows",
         {"CREATE TABLE #p (n int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) DECLARE @i int SET @i = 0 "
          "WHILE @i < 3000 BEGIN INSERT #p (v) VALUES (@i) SET @i = @i + 1 END DROP TABLE #p",
          "CREATE TABLE #p (n int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) INSERT #p (v) VALUES (7) "
          "SELECT COUNT(*), MIN(n), MAX(v) FROM #p"},
         "1|1|7"},
        {"emptied after thousands of rows in a transaction rolled back",
         {"CREATE TABLE #p (n int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) DECLARE @i int SET @i = 0 "
          "WHILE @i < 3000 BEGIN INSERT #p (v) VALUES (@i) SET @i = @i + 1 END",
          "BEGIN TRAN DROP TABLE #p CREATE TABLE #p (n int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) ROLLBACK "
          "SELECT COUNT(*), MAX(n), SUM(v) FROM #p"},
         "3000|3000|4498500"},
        {"another seed and increment",
         {"CREATE TABLE #p (n int IDENTITY(1,1), v int) INSERT #p (v) VALUES (5) DROP TABLE #p",
          "CREATE TABLE #p (n int IDENTITY(100,10), v int) INSERT #p (v) VALUES (1) INSERT #p (v) VALUES (2) "
          "SELECT MIN(n), MAX(n) FROM #p"},
         "100|110"},
        {"the same columns without the key",
         {"CREATE TABLE #p (n int NOT NULL PRIMARY KEY) DROP TABLE #p",
          "CREATE TABLE #p (n int NOT NULL) INSERT #p VALUES (1) INSERT #p VALUES (1) SELECT COUNT(*) FROM #p"},
         "2"},
        {"after a unique index made on the one before",
         {"CREATE TABLE #p (a int) CREATE UNIQUE INDEX ix ON #p (a) DROP TABLE #p",
          "CREATE TABLE #p (a int) INSERT #p VALUES (1) INSERT #p VALUES (1) SELECT COUNT(*) FROM #p"},
         "2"},
        {"after a column added to the one before",
         {"CREATE TABLE #p (a int) ALTER TABLE #p ADD b int DROP TABLE #p",
          "CREATE TABLE #p (a int) INSERT #p VALUES (3) SELECT * FROM #p"},
         "3"},
        {"under another name", {"CREATE TABLE #a (a int) INSERT #a VALUES (1) DROP TABLE #a",
                                "CREATE TABLE #b (a int) SELECT COUNT(*), OBJECT_ID('tempdb..#a') FROM #b"},
         "0|NULL"},
        {"made again while the one before is there",
         {"CREATE TABLE #t (a int) DROP TABLE #t", "CREATE TABLE #t (a int)", "CREATE TABLE #t (a int)"}, "Msg 2714"},
        {"dropped twice", {"CREATE TABLE #t (a int) DROP TABLE #t", "CREATE TABLE #t (a int) DROP TABLE #t", "DROP TABLE #t"},
         "Msg 3701"},
        {"read after its drop", {"CREATE TABLE #t (a int) DROP TABLE #t", "CREATE TABLE #t (a int) DROP TABLE #t",
                                 "SELECT * FROM #t"},
         "Msg 208"},
        {"a procedure's, at each call",
         {"CREATE PROCEDURE #fill AS CREATE TABLE #p (n int IDENTITY, v int) INSERT #p (v) VALUES (1) "
          "SELECT COUNT(*), MAX(n) FROM #p",
          "EXEC #fill", "EXEC #fill"},
         "1|1"},
        {"a procedure's beside its caller's",
         {"CREATE TABLE #p (n int IDENTITY, v int) INSERT #p (v) VALUES (10) INSERT #p (v) VALUES (11)",
          "CREATE PROCEDURE #fill AS CREATE TABLE #p (n int IDENTITY, v int) INSERT #p (v) VALUES (1)", "EXEC #fill",
          "EXEC #fill", "SELECT COUNT(*), MAX(v) FROM #p"},
         "2|11"},
        {"a table variable, at each call",
         {"CREATE PROCEDURE #tv AS DECLARE @v TABLE (n int IDENTITY, v int) INSERT @v (v) VALUES (1) "
          "SELECT COUNT(*), MAX(n) FROM @v",
          "EXEC #tv", "EXEC #tv"},
         "1|1"},
        {"made alike after the drop, rolled back",
         {"CREATE TABLE #t (a int) INSERT #t VALUES (1)",
          "BEGIN TRAN DROP TABLE #t CREATE TABLE #t (a int) INSERT #t VALUES (2) ROLLBACK SELECT a FROM #t"},
         "1"},
        {"made alike after the drop, committed",
         {"CREATE TABLE #t (a int) INSERT #t VALUES (1)",
          "BEGIN TRAN DROP TABLE #t CREATE TABLE #t (a int) INSERT #t VALUES (2) COMMIT SELECT a FROM #t"},
         "2"},
        {"another made alike after the drop, rolled back: the numbers of the first go on",
         {"CREATE TABLE #t (n int IDENTITY, v int) INSERT #t (v) VALUES (1)",
          "BEGIN TRAN DROP TABLE #t CREATE TABLE #u (n int IDENTITY, v int) INSERT #u (v) VALUES (1) "
          "INSERT #u (v) VALUES (1) INSERT #u (v) VALUES (1) ROLLBACK",
          "INSERT #t (v) VALUES (2) SELECT MAX(n), COUNT(*) FROM #t"},
         "2|2"},
        {"taken in a transaction rolled back, taken again",
         {"CREATE TABLE #t (a int) DROP TABLE #t",
          "BEGIN TRAN CREATE TABLE #t (a int) INSERT #t VALUES (1) ROLLBACK",
          "CREATE TABLE #t (a int) SELECT COUNT(*) FROM #t"},
         "0"},
    };
    // No prefix batch here: each case makes its own tables from an empty session.
    for (const Case& c : cases) {
        auto s = open();
        EXPECT_EQ(lastOutcome(*s, c.batches), QString::fromUtf8(c.expected)) << c.name;
    }
}

// After the first run has made and dropped #p, three more runs must leave temp.schema_version
// where it was, so reusing the kept SQLite table changes nothing in SQLite's temp schema.
TEST_F(EngineTest, TemporaryTablesMadeAndDroppedAgainLeaveTheTempSchemaAsItWas)
{
    // A change of the temp schema has SQLite prepare every statement of the connection again.
    const QString batch = QStringLiteral(
        "CREATE TABLE #p (RowNo int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL) DECLARE @v TABLE (a int) "
        "INSERT #p (v) SELECT 7 INSERT @v SELECT RowNo FROM #p SELECT COUNT(*), MAX(a) FROM #p, @v DROP TABLE #p");
    // The first run comes before the version is read, so the table that later runs reuse is
    // already there when it is read.
    ASSERT_EQ(rows(batch), QStringList{"1|1"});
    // Read through the session's SQLite connection, not through the engine's SQL.
    const QVariant version = m_session->db().scalar(QStringLiteral("PRAGMA temp.schema_version"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows(batch), QStringList{"1|1"});
    EXPECT_EQ(m_session->db().scalar(QStringLiteral("PRAGMA temp.schema_version")), version);
    // The dropped #p and its primary key leave no rows behind in tempdb's sysobjects.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tempdb..sysobjects WHERE name LIKE '#p%' OR name LIKE 'PK%'")),
              QStringList{"0"});
}

// Cases run in order on one session, and each expects the state the case before it left: the
// save-point case leaves rows 1 through 100 at 'y', and the last case sets them back to 'x'.
TEST_F(EngineTest, TemporaryTablesRollBackWhateverTheSizeOfTheirJournal)
{
    // 600 rows of 2,000 bytes: a change of all of them journals more than the session holds in
    // memory, one of a few rows less than SQLite itself does. Run in turn on one session, so
    // that each starts from where the journal of the one before left off.
    const char* kept = "SELECT SUM(n), COUNT(*) FROM #big WHERE pad = 'x'";
    // Each case's batch must run without error, and then `kept` must read the given sum and count.
    struct Case {
        const char* name;
        const char* batch;
        const char* expected; // what `kept` reads after it
    };
    // SUM(1..600) = 600*601/2 = 180300; in the save-point case only the update of n <= 100
    // survives, so 500 rows keep 'x' and sum to 180300 - 5050 = 175250.
    const std::vector<Case> cases = {
        {"every row, committed", "UPDATE #big SET pad = 'x'", "180300|600"},
        {"a few rows, rolled back", "BEGIN TRAN UPDATE #big SET n = -n, pad = 'y' WHERE n <= 10 ROLLBACK", "180300|600"},
        {"a third of the rows, rolled back", "BEGIN TRAN UPDATE #big SET n = -n, pad = 'y' WHERE n <= 200 ROLLBACK",
         "180300|600"},
        {"every row, rolled back", "BEGIN TRAN UPDATE #big SET n = -n, pad = 'y' ROLLBACK", "180300|600"},
        {"a few rows after that, rolled back", "BEGIN TRAN DELETE #big WHERE n <= 300 ROLLBACK", "180300|600"},
        {"back to a save point",
         "BEGIN TRAN UPDATE #big SET pad = 'y' WHERE n <= 100 SAVE TRAN s UPDATE #big SET pad = 'y' "
         "ROLLBACK TRAN s COMMIT",
         "175250|500"},
        {"a third of the rows, committed", "UPDATE #big SET pad = 'x' WHERE n <= 200", "180300|600"},
    };
    auto s = open();
    // Rows start with pad 'z', so `kept` counts nothing until the first case sets every pad to
    // 'x'.
    ASSERT_EQ(lastOutcome(*s, {"CREATE TABLE #big (n int, pad char(2000)) DECLARE @i int SET @i = 1 "
                               "WHILE @i <= 600 BEGIN INSERT #big VALUES (@i, 'z') SET @i = @i + 1 END "
                               "SELECT COUNT(*) FROM #big"}),
              QStringLiteral("600"));
    for (const Case& c : cases) {
        EXPECT_EQ(firstError(*s, QString::fromUtf8(c.batch)), QString()) << c.name;
        EXPECT_EQ(lastOutcome(*s, {kept}), QString::fromUtf8(c.expected)) << c.name;
    }
}

// Rows of #tables and table variables written beside a user table's, by a trigger or in one
// transaction: each table keeps what the statements and the transaction leave.
TEST_F(EngineTest, TemporaryTablesWrittenBesideUserTablesKeepTheirRows)
{
    // A user table whose trigger copies each inserted or updated key into the session's #log, when
    // that session has one.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.TempBeside (a int PRIMARY KEY)")), QString());
    // The OBJECT_ID test lets the trigger run on sessions that have no #log without failing.
    ASSERT_EQ(error(QStringLiteral("CREATE TRIGGER dbo.trTempBeside ON dbo.TempBeside FOR INSERT, UPDATE AS "
                                   "IF OBJECT_ID('tempdb..#log') IS NOT NULL INSERT #log SELECT a FROM inserted")),
              QString());
    // #t starts with rows (k 1, a 1) and (k 2, a 2), and #log starts empty.
    const char* made = "CREATE TABLE #log (a int) CREATE TABLE #t (k int IDENTITY PRIMARY KEY, a int) "
                       "INSERT #t (a) SELECT 1 UNION ALL SELECT 2";
    // Six columns: #t's count, sum of a and highest k, then #log's count and sum, then
    // dbo.TempBeside's count.
    const char* seen = "SELECT (SELECT COUNT(*) FROM #t), (SELECT SUM(a) FROM #t), (SELECT MAX(k) FROM #t), "
                       "(SELECT COUNT(*) FROM #log), (SELECT SUM(a) FROM #log), (SELECT COUNT(*) FROM dbo.TempBeside)";
    struct Case {
        const char* name;
        const char* batch; // on a session of its own, after `made`; dbo.TempBeside emptied after
        const char* expected; // what `seen` reads after it
    };
    // In the committed case #t gains rows 3 and 4 with a 1 and 2, those become 10 and 20, and row
    // 1 goes: 3 rows, 2+10+20 = 32, highest k 4, with #log holding the trigger's 5. In the
    // save-point case a becomes 11 and 12, which sum to 23; the DELETE and the insert of 5, with
    // its trigger row, go back to s; and the UPDATE of the empty user table adds nothing to #log.
    const std::vector<Case> cases = {
        {"a trigger writes a #table", "INSERT dbo.TempBeside SELECT 10 UNION ALL SELECT 20", "2|3|2|2|30|2"},
        {"a trigger's #table rows rolled back with its statement's",
         "BEGIN TRAN INSERT dbo.TempBeside SELECT 10 UNION ALL SELECT 20 ROLLBACK", "2|3|2|0|NULL|0"},
        {"a #table and a user table in one transaction, committed",
         "BEGIN TRAN INSERT #t (a) SELECT a FROM #t UPDATE #t SET a = a * 10 WHERE k > 2 "
         "INSERT dbo.TempBeside VALUES (5) DELETE #t WHERE k = 1 COMMIT",
         "3|32|4|1|5|1"},
        {"a #table and a user table in one transaction, rolled back",
         "BEGIN TRAN INSERT #t (a) SELECT a FROM #t INSERT dbo.TempBeside VALUES (5) DELETE #t ROLLBACK",
         "2|3|2|0|NULL|0"},
        {"a #table emptied, back to a save point",
         "BEGIN TRAN UPDATE #t SET a = a + 10 SAVE TRAN s DELETE #t INSERT dbo.TempBeside VALUES (5) "
         "ROLLBACK TRAN s UPDATE dbo.TempBeside SET a = a COMMIT",
         "2|23|2|0|NULL|0"},
        {"a table variable filled from a #table in a trigger's transaction",
         "DECLARE @v TABLE (a int) BEGIN TRAN INSERT @v SELECT a FROM #t INSERT dbo.TempBeside SELECT a FROM @v "
         "ROLLBACK INSERT #log SELECT COUNT(*) FROM @v",
         "2|3|2|1|2|0"},
        {"SELECT INTO a #table beside a user table, committed",
         "BEGIN TRAN SELECT a INTO #n FROM #t INSERT #log SELECT a FROM #n INSERT dbo.TempBeside VALUES (5) COMMIT",
         "2|3|2|3|8|1"},
        {"SELECT INTO a #table beside a user table, rolled back",
         "BEGIN TRAN SELECT a INTO #n FROM #t INSERT #log SELECT a FROM #n INSERT dbo.TempBeside VALUES (5) ROLLBACK "
         "INSERT #log SELECT COUNT(*) FROM #t WHERE OBJECT_ID('tempdb..#n') IS NULL",
         "2|3|2|1|2|0"},
    };
    // Each case gets a session of its own, so #t, #log and #n start anew.
    for (const Case& c : cases) {
        auto s = open();
        EXPECT_EQ(lastOutcome(*s, {made, c.batch, seen}), QString::fromUtf8(c.expected)) << c.name;
        // dbo.TempBeside is shared, so it is emptied before the next case counts its rows.
        s->executeBatch(QStringLiteral("DELETE dbo.TempBeside"));
    }
    // The user table is dropped at the end, taking its trigger with it.
    EXPECT_EQ(error(QStringLiteral("DROP TABLE dbo.TempBeside")), QString());
}

// maker makes the ##tables; the fixture's own session, reached through error() and rows(), plays
// the other session.
TEST_F(EngineTest, GlobalTemporaryTablesAreSharedAndEndWithTheirSession)
{
    auto maker = open();
    // ##gt gets id 1 with v 'a', and ##gone is made only so that the other session can drop it.
    ASSERT_EQ(firstError(*maker, QStringLiteral("CREATE TABLE ##gt (id int IDENTITY, v varchar(5))\r\n"
                                                "INSERT ##gt (v) VALUES ('a')\r\nCREATE TABLE ##gone (a int)")),
              QString());
    // Another session reads and writes it, and cannot make one of the same name.
    EXPECT_EQ(error(QStringLiteral("INSERT ##gt (v) SELECT v + 'b' FROM tempdb..##gt")), QString());
    // The other session's insert takes the next identity, 2, and appends 'b' to the row it read.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, v FROM ##gt ORDER BY id")), (QStringList{"1|a", "2|ab"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT CASE WHEN OBJECT_ID('tempdb..##gt') IS NULL THEN 0 ELSE 1 END")),
              QStringList{"1"});
    EXPECT_EQ(error(QStringLiteral("CREATE TABLE ##gt (a int)")),
              QStringLiteral("2714:1:There is already an object named '##gt' in the database."));
    // Any session may drop one.
    EXPECT_EQ(error(QStringLiteral("DROP TABLE ##gone")), QString());
    // A ##table dropped by one session is gone for the session that made it as well.
    EXPECT_EQ(firstError(*maker, QStringLiteral("SELECT * FROM ##gone")),
              QStringLiteral("208:1:Invalid object name '##gone'."));

    // The session that made it ends: it is gone for the others.
    maker.reset();
    EXPECT_EQ(error(QStringLiteral("SELECT * FROM ##gt")), QStringLiteral("208:1:Invalid object name '##gt'."));

    // One whose process died without ending its session goes when the next session opens.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE ##orphan (a int)")), QString());
    // Every row of gtemp.tavro_global, including ##orphan's, is given a pid that the next open
    // takes for a process that has died, even though the fixture's session is still open.
    m_session->db().scalar(QStringLiteral("UPDATE gtemp.tavro_global SET pid = 999999999"));
    // Opening a session is what clears ##tables whose process has died; nothing else in the test
    // removes ##orphan.
    auto next = open();
    EXPECT_EQ(firstError(*next, QStringLiteral("SELECT * FROM ##orphan")),
              QStringLiteral("208:1:Invalid object name '##orphan'."));
}

// The same steps as for ##tables, with a ##procedure: shared, changed, dropped, and gone with its
// session or its dead process.
TEST_F(EngineTest, GlobalTemporaryProceduresAreSharedAndEndWithTheirSession)
{
    auto maker = open();
    ASSERT_EQ(firstError(*maker, QStringLiteral("CREATE PROCEDURE ##gp @x int AS SELECT @x * 2, COUNT(*) FROM Customers")),
              QString());
    // Every session runs it, in its own database; it shares the names of the ##tables.
    EXPECT_EQ(rows(QStringLiteral("EXEC ##gp 21")), QStringList{"42|3"});
    EXPECT_EQ(rows(QStringLiteral("SELECT CASE WHEN OBJECT_ID('tempdb..##gp') IS NULL THEN 0 ELSE 1 END")),
              QStringList{"1"});
    EXPECT_EQ(error(QStringLiteral("CREATE PROCEDURE ##gp AS SELECT 1")),
              QStringLiteral("2714:1:There is already an object named '##gp' in the database."));
    // ##procedures and ##tables share one set of names, so a table cannot take a procedure's name.
    EXPECT_EQ(error(QStringLiteral("CREATE TABLE ##gp (a int)")),
              QStringLiteral("2714:1:There is already an object named '##gp' in the database."));
    // The name belongs to a procedure, so reading it as a table fails with 208.
    EXPECT_EQ(error(QStringLiteral("SELECT * FROM ##gp")), QStringLiteral("208:1:Invalid object name '##gp'."));
    // Changed by its maker, changed for the others.
    ASSERT_EQ(firstError(*maker, QStringLiteral("ALTER PROCEDURE ##gp @x int AS SELECT @x * 3")), QString());
    // The other session runs the procedure as altered by maker, with its single column.
    EXPECT_EQ(rows(QStringLiteral("EXEC ##gp 2")), QStringList{"6"});
    // Any session may drop one.
    ASSERT_EQ(firstError(*maker, QStringLiteral("CREATE PROCEDURE ##gone AS SELECT 1")), QString());
    EXPECT_EQ(error(QStringLiteral("DROP PROCEDURE ##gone")), QString());
    // Once dropped by another session, the procedure cannot be found by the session that made it.
    EXPECT_EQ(firstError(*maker, QStringLiteral("EXEC ##gone")),
              QStringLiteral("2812:1:Could not find stored procedure '##gone'."));

    // The session that made it ends: it is gone for the others.
    maker.reset();
    EXPECT_EQ(error(QStringLiteral("EXEC ##gp 1")), QStringLiteral("2812:1:Could not find stored procedure '##gp'."));
    // With maker gone the name is free again, so the fixture's session makes its own ##gp.
    EXPECT_EQ(error(QStringLiteral("CREATE PROCEDURE ##gp AS SELECT 1")), QString());

    // One whose process died without ending its session goes when the next session opens.
    m_session->db().scalar(QStringLiteral("UPDATE gtemp.tavro_global SET pid = 999999999"));
    auto next = open();
    EXPECT_EQ(firstError(*next, QStringLiteral("EXEC ##gp")), QStringLiteral("2812:1:Could not find stored procedure '##gp'."));
}

} // namespace dbserver::test
