// A session keeps its catalogue look-ups between statements and runs a
// statement's look-ups in the transaction of its write: what another session
// changes, and what this one rolls back, must still be seen at once, and a
// statement that fails before it writes must leave no transaction behind.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// What a batch gives, in short: "Msg <n>" for its first error, else the rows of
// its first row set ("a|b" per row, rows joined by ';').
QString outcome(EngineSession& s, const QString& sql)
{
    const auto r = s.executeBatch(sql);
    if (const auto* e = r.firstError())
        return QStringLiteral("Msg %1").arg(e->number);
    const dbclient::Recordset* rs = r.firstRecordset();
    return rs ? rowTexts(*rs).join(u';') : QString();
}

struct Step {
    int session; // 0: the session that keeps look-ups, 1: another one, 2: one in the other database
    const char* sql;
    const char* expected;
};

// Each step in its session, its outcome checked.
template <std::size_t N>
void runSteps(EngineSession* const* sessions, const Step (&steps)[N])
{
    for (const Step& s : steps)
        EXPECT_EQ(outcome(*sessions[s.session], QString::fromUtf8(s.sql)), QString::fromUtf8(s.expected)) << s.sql;
}

} // namespace

TEST_F(EngineTest, KeptLookUpsFollowOtherSessionsAndRollbacks)
{
    Server(folder()).createDatabase(QStringLiteral("KeptOther"));
    auto other = open();
    auto third = open(QStringLiteral("KeptOther"));
    EngineSession* sessions[] = {m_session.get(), other.get(), third.get()};
    const Step steps[] = {
        {0, "CREATE TABLE dbo.kept_t (a int)", ""},
        {0, "CREATE PROCEDURE dbo.kept_p AS\nSET NOCOUNT ON\nINSERT INTO dbo.kept_t VALUES (1)\nSELECT 'one'", ""},
        {0, "EXEC dbo.kept_p", "one"},
        {0, "EXEC dbo.kept_p", "one"},
        // Changed by another session between two calls.
        {1, "ALTER PROCEDURE dbo.kept_p AS\nSET NOCOUNT ON\nINSERT INTO dbo.kept_t VALUES (2)\nSELECT 'two'", ""},
        {0, "EXEC dbo.kept_p", "two"},
        {1, "DROP TABLE dbo.kept_t", ""},
        {1, "CREATE TABLE dbo.kept_t (a int, b int NOT NULL)", ""},
        {0, "EXEC dbo.kept_p", "Msg 213"},
        {0, "INSERT INTO dbo.kept_t (a) VALUES (7)", "Msg 515"},
        {0, "INSERT INTO dbo.kept_t VALUES (7, 8) SELECT a, b FROM dbo.kept_t", "7|8"},
        // Failed statements hold no lock: the other session writes at once.
        {0, "EXEC dbo.kept_p @none = 1", "Msg 8145"},
        {1, "INSERT INTO dbo.kept_t VALUES (9, 9) SELECT count(*) FROM dbo.kept_t", "2"},
        {0, "SELECT @@TRANCOUNT", "0"},
        // Its last call began with a write, this one reads only.
        {1, "ALTER PROCEDURE dbo.kept_p AS\nDECLARE @n int\nSELECT @n = count(*) FROM dbo.kept_t\nSELECT @n", ""},
        {0, "EXEC dbo.kept_p", "2"},
        // An argument calling a function whose body runs statements of its own.
        {0, "CREATE FUNCTION dbo.kept_f (@v int) RETURNS int AS\nBEGIN\nDECLARE @w int\nSET @w = @v * 2\n"
            "RETURN @w\nEND",
         ""},
        {0, "CREATE PROCEDURE dbo.kept_w @v int AS\nSET NOCOUNT ON\nINSERT INTO dbo.kept_t VALUES (@v, @v)\n"
            "SELECT @v",
         ""},
        {0, "EXEC dbo.kept_w 1", "1"},
        {0, "EXEC dbo.kept_w dbo.kept_f(5)", "10"},
        {0, "DELETE FROM dbo.kept_t WHERE a IN (1, 10) SELECT @@TRANCOUNT", "0"},
        {1, "DROP PROCEDURE dbo.kept_p", ""},
        {0, "EXEC dbo.kept_p", "Msg 2812"},
        // This session's own changes, rolled back whole or to a save point.
        {0, "BEGIN TRAN CREATE TABLE dbo.kept_r (a int) INSERT INTO dbo.kept_r VALUES (1) ROLLBACK", ""},
        {0, "INSERT INTO dbo.kept_r VALUES (1)", "Msg 208"},
        {0, "BEGIN TRAN SAVE TRAN s", ""},
        {0, "CREATE PROCEDURE dbo.kept_s AS SELECT 's'", ""},
        {0, "EXEC dbo.kept_s", "s"},
        {0, "ROLLBACK TRAN s", ""},
        {0, "EXEC dbo.kept_s", "Msg 2812"},
        {0, "COMMIT", ""},
        // A database the session has not used yet, first reached by a write.
        {2, "CREATE TABLE dbo.kept_x (a int)", ""},
        {0, "INSERT INTO KeptOther.dbo.kept_x VALUES (1)", ""},
        {0, "UPDATE KeptOther.dbo.kept_x SET a = a + 1 SELECT a FROM KeptOther.dbo.kept_x", "2"},
        {2, "SELECT a FROM dbo.kept_x", "2"},
        // A table written to in one transaction and made again by another session before the next.
        {0, "BEGIN TRAN INSERT INTO dbo.kept_t VALUES (3, 3) INSERT INTO dbo.kept_t VALUES (4, 4) COMMIT", ""},
        {1, "DROP TABLE dbo.kept_t CREATE TABLE dbo.kept_t (a varchar(3), c int NULL, b int NOT NULL)", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.kept_t VALUES ('x', 1, 2) COMMIT SELECT a, c, b FROM dbo.kept_t", "x|1|2"},
        {0, "INSERT INTO dbo.kept_t VALUES (5, 5)", "Msg 213"},
    };
    runSteps(sessions, steps);
}

TEST_F(EngineTest, QueriesOutsideTransactionsFollowWhatChangesBetweenThem)
{
    // A query outside a transaction keeps its look-ups as a transaction's do: the same text run again
    // must see tables, columns and indexes made, altered or dropped by this session or another one,
    // the settings that change what it means, and the #table of its own scope.
    auto other = open();
    EngineSession* sessions[] = {m_session.get(), other.get()};
    const Step steps[] = {
        {0, "SELECT * FROM dbo.kq", "Msg 208"},
        {1, "CREATE TABLE dbo.kq (a int) INSERT INTO dbo.kq VALUES (1)", ""},
        {0, "SELECT * FROM dbo.kq", "1"},
        {0, "SELECT * FROM dbo.kq", "1"},
        {1, "ALTER TABLE dbo.kq ADD b varchar(3) NULL", ""},
        {0, "SELECT * FROM dbo.kq", "1|NULL"},
        {0, "ALTER TABLE dbo.kq ADD c int NULL", ""},
        {0, "SELECT * FROM dbo.kq", "1|NULL|NULL"},
        {1, "ALTER TABLE dbo.kq DROP COLUMN b", ""},
        {0, "SELECT * FROM dbo.kq", "1|NULL"},
        {0, "SELECT b FROM dbo.kq", "Msg 207"},
        {1, "ALTER TABLE dbo.kq ALTER COLUMN c varchar(5) NULL UPDATE dbo.kq SET c = 'abc'", ""},
        {0, "SELECT c + 'd' FROM dbo.kq", "abcd"},
        {0, "SELECT count(*) FROM sysindexes WHERE name = 'kq_ix'", "0"},
        {1, "CREATE INDEX kq_ix ON dbo.kq (a)", ""},
        {0, "SELECT count(*) FROM sysindexes WHERE name = 'kq_ix'", "1"},
        {0, "SELECT a FROM dbo.kq WHERE a = 1", "1"},
        {0, "DROP INDEX dbo.kq.kq_ix", ""},
        {1, "SELECT count(*) FROM sysindexes WHERE name = 'kq_ix'", "0"},
        {0, "SELECT a FROM dbo.kq WHERE a = 1", "1"},
        {1, "DROP TABLE dbo.kq", ""},
        {0, "SELECT * FROM dbo.kq", "Msg 208"},
        {1, "CREATE TABLE dbo.kq (x varchar(2), a int) INSERT INTO dbo.kq VALUES ('y', 2)", ""},
        {0, "SELECT * FROM dbo.kq", "y|2"},
        {0, "DROP TABLE dbo.kq CREATE TABLE dbo.kq (z int) INSERT INTO dbo.kq VALUES (3)", ""},
        {1, "SELECT * FROM dbo.kq", "3"},
        {0, "SELECT * FROM dbo.kq", "3"},
        // A view made, and altered by another session.
        {0, "CREATE VIEW dbo.kq_v AS SELECT z + 1 AS w FROM dbo.kq", ""},
        {0, "SELECT * FROM dbo.kq_v", "4"},
        {1, "ALTER VIEW dbo.kq_v AS SELECT z * 10 AS w FROM dbo.kq", ""},
        {0, "SELECT * FROM dbo.kq_v", "30"},
        // Settings that change what the same text means.
        {0, "SELECT 'a' + NULL", "NULL"},
        {0, "SET CONCAT_NULL_YIELDS_NULL OFF", ""},
        {0, "SELECT 'a' + NULL", "a"},
        {0, "SET CONCAT_NULL_YIELDS_NULL ON", ""},
        {0, "SELECT 'a' + NULL", "NULL"},
        {0, "INSERT INTO dbo.kq VALUES (NULL)", ""},
        {0, "SELECT count(*) FROM dbo.kq WHERE z = NULL", "0"},
        {0, "SET ANSI_NULLS OFF", ""},
        {0, "SELECT count(*) FROM dbo.kq WHERE z = NULL", "1"},
        {0, "SET ANSI_NULLS ON", ""},
        {0, "SELECT count(*) FROM dbo.kq WHERE z = NULL", "0"},
        {0, "SELECT month(CAST('01/02/2005' AS datetime))", "1"},
        {0, "SET DATEFORMAT dmy", ""},
        {0, "SELECT month(CAST('01/02/2005' AS datetime))", "2"},
        {0, "SET DATEFORMAT mdy", ""},
        {0, "SELECT month(CAST('01/02/2005' AS datetime))", "1"},
        // A #table of one name in each scope and each session.
        {0, "CREATE TABLE #kq (a int) INSERT INTO #kq VALUES (1)", ""},
        {1, "CREATE TABLE #kq (b varchar(3)) INSERT INTO #kq VALUES ('two')", ""},
        {0, "SELECT * FROM #kq", "1"},
        {1, "SELECT * FROM #kq", "two"},
        {0, "CREATE PROCEDURE dbo.kq_p AS CREATE TABLE #kq (c varchar(5)) INSERT INTO #kq VALUES ('inner') "
            "SELECT * FROM #kq",
         ""},
        {0, "EXEC dbo.kq_p", "inner"},
        {0, "SELECT * FROM #kq", "1"},
        {1, "EXEC dbo.kq_p", "inner"},
        {1, "SELECT * FROM #kq", "two"},
        {0, "DROP TABLE #kq", ""},
        {0, "SELECT * FROM #kq", "Msg 208"},
        {0, "EXEC dbo.kq_p", "inner"},
        {0, "SELECT @@TRANCOUNT", "0"},
    };
    runSteps(sessions, steps);
}

TEST_F(EngineTest, OneQueryBatchesLeaveNoReadOpen)
{
    // A batch of one query reads in one transaction from its binding to its last row: whether it
    // ends well or with an error, the next one sees what another session committed meanwhile.
    Server(folder()).createDatabase(QStringLiteral("OneOther"));
    auto other = open();
    auto third = open(QStringLiteral("OneOther"));
    EngineSession* sessions[] = {m_session.get(), other.get(), third.get()};
    const Step steps[] = {
        {1, "CREATE TABLE dbo.oq (a int, b varchar(3)) INSERT INTO dbo.oq VALUES (1, 'x')", ""},
        {0, "SELECT count(*) FROM dbo.oq", "1"},
        {1, "INSERT INTO dbo.oq VALUES (2, '2')", ""},
        {0, "SELECT count(*) FROM dbo.oq", "2"},
        // Errors of binding, of running, and of running under XACT_ABORT.
        {0, "SELECT nope FROM dbo.oq", "Msg 207"},
        {1, "INSERT INTO dbo.oq VALUES (3, '3')", ""},
        {0, "SELECT count(*) FROM dbo.oq", "3"},
        {0, "SELECT CONVERT(int, b) FROM dbo.oq ORDER BY a", "Msg 245"},
        {1, "INSERT INTO dbo.oq VALUES (4, '4')", ""},
        {0, "SELECT count(*) FROM dbo.oq", "4"},
        {0, "SET XACT_ABORT ON", ""},
        {0, "SELECT a / 0 FROM dbo.oq", "Msg 8134"},
        {1, "INSERT INTO dbo.oq VALUES (5, '5')", ""},
        {0, "SELECT count(*) FROM dbo.oq", "5"},
        {0, "SET XACT_ABORT OFF", ""},
        // A database first reached by the query.
        {2, "CREATE TABLE dbo.oq_x (a int) INSERT INTO dbo.oq_x VALUES (7)", ""},
        {0, "SELECT a FROM OneOther.dbo.oq_x", "7"},
        {2, "UPDATE dbo.oq_x SET a = 8", ""},
        {0, "SELECT a FROM OneOther.dbo.oq_x", "8"},
        {1, "DELETE FROM dbo.oq WHERE a > 1", ""},
        {0, "SELECT a, b FROM dbo.oq", "1|x"},
        {0, "SELECT @@TRANCOUNT", "0"},
    };
    runSteps(sessions, steps);
}

TEST_F(EngineTest, LoopsTestTheSessionsCountersAsTheyChange)
{
    // Conditions on @@FETCH_STATUS, @@ROWCOUNT, @@ERROR and @@TRANCOUNT, read afresh at each test.
    struct Case {
        const char* batch;
        const char* result;
    };
    const Case cases[] = {
        {"DECLARE @n int SET @n = 0 DECLARE c CURSOR LOCAL FOR SELECT a FROM dbo.kl ORDER BY a OPEN c "
         "FETCH NEXT FROM c WHILE @@FETCH_STATUS = 0 BEGIN SET @n = @n + 1 FETCH NEXT FROM c END "
         "CLOSE c DEALLOCATE c SELECT @n, @@FETCH_STATUS",
         "3|-1"},
        {"DECLARE @n int SET @n = 0 DECLARE c CURSOR LOCAL FOR SELECT a FROM dbo.kl WHERE a > 5 OPEN c "
         "FETCH NEXT FROM c WHILE @@FETCH_STATUS <> -1 SET @n = @n + 1 CLOSE c DEALLOCATE c SELECT @n",
         "0"},
        {"DECLARE @n int SET @n = 0 SET ROWCOUNT 1 WHILE @n < 10 BEGIN DELETE FROM dbo.kl IF @@ROWCOUNT = 0 BREAK "
         "SET @n = @n + 1 END SET ROWCOUNT 0 SELECT @n",
         "3"},
        {"SELECT 1 / 0 IF @@ERROR = 8134 SELECT 'caught' ELSE SELECT 'missed'", "caught"},
        {"IF @@TRANCOUNT = 0 SELECT 'none'", "none"},
        {"BEGIN TRAN IF @@TRANCOUNT = 1 SELECT @@TRANCOUNT + 1 ROLLBACK", "2"},
        {"DECLARE @e int SET @e = @@ERROR SELECT @e, @@ROWCOUNT", "0|1"},
    };
    for (const Case& c : cases) {
        run(QStringLiteral("CREATE TABLE dbo.kl (a int) INSERT INTO dbo.kl VALUES (1) INSERT INTO dbo.kl VALUES (2) "
                           "INSERT INTO dbo.kl VALUES (3)"));
        const QString sql = QString::fromUtf8(c.batch);
        const auto r = m_session->executeBatch(sql);
        const dbclient::Recordset* rs = nullptr;
        for (const auto& item : r.items)
            if (item.kind == dbclient::ResultItem::Kind::Rows)
                rs = &item.rows; // the last row set
        const auto* e = r.firstError();
        const QString got = e && e->number != 8134 ? QStringLiteral("Msg %1").arg(e->number)
                            : rs                   ? rowTexts(*rs).join(u';')
                                                   : QString();
        EXPECT_EQ(got, QString::fromUtf8(c.result)) << c.batch;
        run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK DROP TABLE dbo.kl"));
    }
}

TEST_F(EngineTest, ModulesMadeAlteredOrRolledBackAreSeenAtOnce)
{
    // A module's rows forget the look-ups of its name and id only; the others stay kept and must still
    // follow other sessions.
    auto other = open();
    EngineSession* sessions[] = {m_session.get(), other.get()};
    const Step steps[] = {
        {0, "CREATE TABLE dbo.kept_mt (a int) INSERT INTO dbo.kept_mt VALUES (1)", ""},
        {0, "SELECT a FROM dbo.kept_mt", "1"},
        // Looked for and not found, then made: under another case of its name too.
        {0, "EXEC dbo.KEPT_M", "Msg 2812"},
        {0, "CREATE PROCEDURE dbo.kept_m AS SELECT a FROM dbo.kept_mt", ""},
        {0, "EXEC dbo.KEPT_M", "1"},
        {0, "SELECT * FROM dbo.kept_mv", "Msg 208"},
        {0, "CREATE VIEW dbo.kept_mv AS SELECT a + 1 AS b FROM dbo.kept_mt", ""},
        {0, "SELECT * FROM dbo.Kept_MV", "2"},
        // Altered by this session: its parameters and text.
        {0, "ALTER PROCEDURE dbo.kept_m @v int AS SELECT @v + a FROM dbo.kept_mt", ""},
        {0, "EXEC dbo.kept_m 5", "6"},
        // A table kept across this session's modules, changed by another session.
        {1, "ALTER TABLE dbo.kept_mt ADD c int NULL", ""},
        {0, "UPDATE dbo.kept_mt SET c = 3 SELECT * FROM dbo.kept_mt", "1|3"},
        // Made in a transaction rolled back: found in it, gone after it.
        {0, "EXEC dbo.kept_mr", "Msg 2812"},
        {0, "BEGIN TRAN", ""},
        {0, "CREATE PROCEDURE dbo.kept_mr AS SELECT 'r'", ""},
        {0, "EXEC dbo.kept_mr", "r"},
        {0, "ROLLBACK", ""},
        {0, "EXEC dbo.kept_mr", "Msg 2812"},
        {0, "CREATE PROCEDURE dbo.kept_mr AS SELECT 'again'", ""},
        {0, "EXEC dbo.kept_mr", "again"},
        // Dropped and made again by another session.
        {1, "DROP PROCEDURE dbo.kept_m", ""},
        {0, "EXEC dbo.kept_m 1", "Msg 2812"},
        {1, "CREATE PROCEDURE dbo.kept_m AS SELECT 'other'", ""},
        {0, "EXEC dbo.kept_m", "other"},
    };
    runSteps(sessions, steps);
}

TEST_F(EngineTest, CatalogueChangesOfOneTransactionAreAllForgotten)
{
    // Look-ups kept in a transaction, then a module made (which forgets only its own) and a table or
    // #table changed in the same transaction: after it, the changed ones are looked up again.
    auto other = open();
    EngineSession* sessions[] = {m_session.get(), other.get()};
    const Step steps[] = {
        {0, "CREATE TABLE dbo.kept_ct (a int) INSERT INTO dbo.kept_ct VALUES (1)", ""},
        {0, "BEGIN TRAN SELECT * FROM dbo.kept_ct", "1"},
        {0, "CREATE PROCEDURE dbo.kept_cp AS SELECT 'p'", ""},
        {0, "ALTER TABLE dbo.kept_ct ADD b int NULL", ""},
        {0, "COMMIT", ""},
        {0, "SELECT * FROM dbo.kept_ct", "1|NULL"},
        // The same with a #table, its rows written between the changes.
        {0, "CREATE TABLE #kept_c (a int) INSERT INTO #kept_c VALUES (2)", ""},
        {0, "BEGIN TRAN SELECT * FROM #kept_c", "2"},
        {0, "CREATE PROCEDURE dbo.kept_cq AS SELECT 'q'", ""},
        {0, "INSERT INTO #kept_c VALUES (3) ALTER TABLE #kept_c ADD c varchar(2) NULL", ""},
        {0, "DROP TABLE #kept_c CREATE TABLE #kept_c (x varchar(3), y int)", ""},
        {0, "COMMIT", ""},
        {0, "INSERT INTO #kept_c VALUES ('z', 4) SELECT * FROM #kept_c", "z|4"},
        {0, "EXEC dbo.kept_cq", "q"},
        {1, "SELECT * FROM dbo.kept_ct", "1|NULL"},
    };
    runSteps(sessions, steps);
}

TEST_F(EngineTest, TableWrittenRowAfterRowFollowsItsChanges)
{
    // Rows written to one table in a transaction, and the table changed between them.
    struct Case {
        const char* script;
        const char* rows; // of dbo.kt afterwards
    };
    const Case cases[] = {
        {"BEGIN TRAN INSERT INTO dbo.kt VALUES (1, 'x') ALTER TABLE dbo.kt ADD c int NULL "
         "INSERT INTO dbo.kt VALUES (2, 'y', 3) COMMIT",
         "1|x|NULL;2|y|3"},
        {"BEGIN TRAN INSERT INTO dbo.kt VALUES (1, 'x') DROP TABLE dbo.kt CREATE TABLE dbo.kt (b varchar(3), a int) "
         "INSERT INTO dbo.kt VALUES ('z', 2) COMMIT",
         "z|2"},
        {"BEGIN TRAN INSERT INTO dbo.kt (a) VALUES (1) ALTER TABLE dbo.kt ADD CONSTRAINT df_kt DEFAULT 'd' FOR b "
         "INSERT INTO dbo.kt (a) VALUES (2) COMMIT",
         "1|NULL;2|d"},
        {"BEGIN TRAN ALTER TABLE dbo.kt ADD CONSTRAINT df_kt DEFAULT 'd' FOR b INSERT INTO dbo.kt (a) VALUES (1) "
         "INSERT INTO dbo.kt (a) VALUES (2) ALTER TABLE dbo.kt DROP CONSTRAINT df_kt "
         "ALTER TABLE dbo.kt ADD CONSTRAINT df_kt DEFAULT 'e' FOR b INSERT INTO dbo.kt (a) VALUES (3) COMMIT",
         "1|d;2|d;3|e"},
        {"BEGIN TRAN INSERT INTO dbo.kt VALUES (1, 'x') COMMIT ALTER TABLE dbo.kt DROP COLUMN b "
         "BEGIN TRAN INSERT INTO dbo.kt VALUES (2) COMMIT",
         "1;2"},
        {"BEGIN TRAN INSERT INTO dbo.kt VALUES (1, 'x') ALTER TABLE dbo.kt ADD c int NULL ROLLBACK "
         "BEGIN TRAN INSERT INTO dbo.kt VALUES (2, 'y') COMMIT",
         "2|y"},
    };
    for (const Case& c : cases) {
        run(QStringLiteral("CREATE TABLE dbo.kt (a int, b varchar(3))"));
        EXPECT_EQ(error(QString::fromUtf8(c.script)), QString()) << c.script;
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM dbo.kt ORDER BY a")).join(u';'), QString::fromUtf8(c.rows))
            << c.script;
        run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK DROP TABLE dbo.kt"));
    }
}


TEST_F(EngineTest, InsertsOfOneShapeFollowWhatChangesBetweenThem)
{
    // Rows of one shape, and between them what changes how the next is written; each script runs
    // alone, in a transaction, and as a batch long enough to be read a statement at a time.
    struct Case {
        const char* table;
        const char* script; // a statement a line
        const char* error;  // the first error's "number:line", or ""
        const char* rows;   // of dbo.kp afterwards
    };
    const char* const plain = "CREATE TABLE dbo.kp (a int PRIMARY KEY, b varchar(3) NOT NULL)";
    const char* const identity = "CREATE TABLE dbo.kp (id int IDENTITY, a int)";
    const char* const checked = "CREATE TABLE dbo.kp (a int PRIMARY KEY CHECK (a < 3), b varchar(3) NOT NULL)";
    const char* const triggered = "CREATE TABLE dbo.kp (a int PRIMARY KEY, b varchar(3) NOT NULL) EXEC('CREATE TRIGGER "
                                  "dbo.kp_t ON dbo.kp FOR INSERT AS UPDATE dbo.kp SET b = ''t'' WHERE a IN (SELECT a "
                                  "FROM inserted)')";
    const Case cases[] = {
        {checked,
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (2, 'y')\n"
         "INSERT INTO dbo.kp (a, b) VALUES (3, 'z')",
         "547:3", "1|x;2|y"},
        {"CREATE TABLE dbo.kp (a int PRIMARY KEY, b varchar(3) UNIQUE)",
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (2, 'x')\n"
         "INSERT INTO dbo.kp (a, b) VALUES (3, 'y')",
         "2627:2", "1|x;3|y"},
        {triggered, "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (2, 'y')", "", "1|t;2|t"},
        {plain,
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\n"
         "EXEC('CREATE TRIGGER dbo.kp_t ON dbo.kp FOR INSERT AS UPDATE dbo.kp SET b = ''t'' WHERE a IN (SELECT a FROM inserted)')\n"
         "INSERT INTO dbo.kp (a, b) VALUES (2, 'y')",
         "", "1|x;2|t"},
        {plain,
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nALTER TABLE dbo.kp ADD CONSTRAINT kp_ck CHECK (a < 2)\n"
         "INSERT INTO dbo.kp (a, b) VALUES (2, 'y')",
         "547:3", "1|x"},
        {plain,
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nALTER TABLE dbo.kp ALTER COLUMN b varchar(5) NOT NULL\n"
         "INSERT INTO dbo.kp (a, b) VALUES (2, 'long')",
         "", "1|x;2|long"},
        {plain,
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nSET ANSI_WARNINGS OFF\nINSERT INTO dbo.kp (a, b) VALUES (2, 'long')\n"
         "SET ANSI_WARNINGS ON",
         "", "1|x;2|lon"},
        // Each row's own faults, with its line.
        {plain, "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (1, 'y')", "2627:2", "1|x"},
        {plain, "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (2, NULL)", "515:2", "1|x"},
        {plain, "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (2, 'long')", "8152:2", "1|x"},
        {plain, "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES ('z', 'y')", "245:2", "1|x"},
        {plain, "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (99999999999, 'y')", "8115:2",
         "1|x"},
        {plain,
         "INSERT INTO dbo.kp (a, b) VALUES (1, 'x')\nINSERT INTO dbo.kp (a, b) VALUES (2.7, 'y')\n"
         "INSERT INTO dbo.kp (a, b) VALUES (007, 'z')\nINSERT INTO dbo.kp (a, b) VALUES (-4, '')",
         "", "-4|;1|x;2|y;7|z"},
        {identity,
         "INSERT INTO dbo.kp (a) VALUES (1)\nINSERT INTO dbo.kp (a) VALUES (2)\nSET IDENTITY_INSERT dbo.kp ON\n"
         "INSERT INTO dbo.kp (id, a) VALUES (10, 3)\nSET IDENTITY_INSERT dbo.kp OFF\nINSERT INTO dbo.kp (a) VALUES (4)\n"
         "INSERT INTO dbo.kp (id, a) VALUES (20, 5)",
         "544:7", "1|1;2|2;10|3;11|4"},
    };
    const QString longTail = QStringLiteral("\n-- ") + QString(70000, u'x');
    for (const Case& c : cases) {
        const QString script = QString::fromUtf8(c.script);
        for (const QString& sql : {script, QStringLiteral("BEGIN TRAN ") + script + QStringLiteral("\nCOMMIT"),
                                   script + longTail}) {
            run(QString::fromUtf8(c.table));
            const QString e = error(sql);
            EXPECT_EQ(e.section(u':', 0, 1), QString::fromUtf8(c.error)) << c.script << "\n" << e.toStdString();
            EXPECT_EQ(rows(QStringLiteral("SELECT * FROM dbo.kp ORDER BY 1")).join(u';'), QString::fromUtf8(c.rows))
                << sql.left(300).toStdString();
            run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK DROP TABLE dbo.kp"));
        }
    }
}


TEST_F(EngineTest, TriggerStatementsFollowWhatChangesBetweenFirings)
{
    // A trigger's statement fired again and again, inside transactions and out, with what changes how
    // it is written done between two firings by this session or another.
    auto other = open();
    EngineSession* sessions[] = {m_session.get(), other.get()};
    const char* const log = "SELECT id, a, b, CONVERT(char(8), d, 112) FROM dbo.tk_log ORDER BY n";
    const Step steps[] = {
        {0, "CREATE TABLE dbo.tk_t (id int IDENTITY(1,1) PRIMARY KEY, a int NOT NULL, b varchar(10) NULL)", ""},
        {0, "CREATE TABLE dbo.tk_log (n int IDENTITY(1000,1), id int, a int, b varchar(10), d datetime)", ""},
        {0, "CREATE TRIGGER dbo.tk_tr ON dbo.tk_t FOR INSERT AS\n"
            "INSERT INTO dbo.tk_log (id, a, b, d) SELECT id, a * 10, b, '01/02/2007' FROM inserted",
         ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (1, 'x') INSERT INTO dbo.tk_t (a, b) VALUES (2, 'y') COMMIT", ""},
        {0, "INSERT INTO dbo.tk_t (a, b) VALUES (3, 'z')", ""},
        {0, log, "1|10|x|20070102;2|20|y|20070102;3|30|z|20070102"},
        // The identities and row counts the firings leave.
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) SELECT a, b FROM dbo.tk_t WHERE a < 3 "
            "SELECT @@ROWCOUNT, @@IDENTITY, SCOPE_IDENTITY(), IDENT_CURRENT('dbo.tk_log') ROLLBACK",
         "2|1004|5|1004"},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (4, 'w') "
            "SELECT @@ROWCOUNT, @@IDENTITY, SCOPE_IDENTITY(), IDENT_CURRENT('dbo.tk_log') COMMIT",
         "1|1005|6|1005"},
        {0, "DELETE FROM dbo.tk_t DELETE FROM dbo.tk_log", ""},
        // The trigger altered, by this session and by another.
        {0, "ALTER TRIGGER dbo.tk_tr ON dbo.tk_t FOR INSERT AS\n"
            "INSERT INTO dbo.tk_log (id, a, b, d) SELECT id, a * 100, b, '01/02/2007' FROM inserted",
         ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (1, 'x') INSERT INTO dbo.tk_t (a, b) VALUES (2, 'y') COMMIT", ""},
        {1, "ALTER TRIGGER dbo.tk_tr ON dbo.tk_t FOR INSERT AS\n"
            "INSERT INTO dbo.tk_log (id, a, b, d) SELECT id, -a, b, '01/02/2007' FROM inserted",
         ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (3, 'z') COMMIT", ""},
        {0, log, "7|100|x|20070102;8|200|y|20070102;9|-3|z|20070102"},
        // The settings the statement is written under.
        {0, "SET DATEFORMAT dmy BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (4, 'w') COMMIT SET DATEFORMAT mdy", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (5, 'too long a b') COMMIT", "Msg 8152"},
        {0, "IF @@TRANCOUNT > 0 ROLLBACK", ""},
        {0, "SET ANSI_WARNINGS OFF BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (6, 'too long a b') COMMIT "
            "SET ANSI_WARNINGS ON",
         ""},
        {0, "SELECT a, b, CONVERT(char(8), d, 112) FROM dbo.tk_log WHERE a IN (-4, -5, -6) ORDER BY n",
         "-4|w|20070201;-6|too long a|20070102"},
        {0, "SELECT @@TRANCOUNT, COUNT(*) FROM dbo.tk_t WHERE a = 5", "0|0"},
        // The tables altered, dropped and made again, by this session and by another.
        {0, "DELETE FROM dbo.tk_t DELETE FROM dbo.tk_log", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (1, 'x') COMMIT", ""},
        {0, "ALTER TABLE dbo.tk_log ALTER COLUMN b varchar(2)", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (2, 'yyy') COMMIT", "Msg 8152"},
        {0, "IF @@TRANCOUNT > 0 ROLLBACK", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (2, 'yy') COMMIT", ""},
        {1, "ALTER TABLE dbo.tk_t ADD c int NULL", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (3, 'zz') COMMIT", ""},
        {0, "SELECT a, b FROM dbo.tk_log ORDER BY n", "-1|x;-2|yy;-3|zz"},
        {1, "DROP TABLE dbo.tk_log", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (4, 'w') COMMIT", "Msg 208"},
        {0, "IF @@TRANCOUNT > 0 ROLLBACK", ""},
        {1, "CREATE TABLE dbo.tk_log (d datetime, b varchar(10), a int, id int, n int IDENTITY(100,1))", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (5, 'v') COMMIT", ""},
        {0, "DROP TABLE dbo.tk_log", ""},
        {0, "CREATE TABLE dbo.tk_log (n int IDENTITY(200,1), b varchar(10), a int, d datetime, id int)", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (6, 'u') COMMIT", ""},
        {0, "SELECT n, a, b FROM dbo.tk_log ORDER BY n", "200|-6|u"},
        {0, "DROP TABLE dbo.tk_t", ""},
        {0, "CREATE TABLE dbo.tk_t (id int IDENTITY(50,1), a int NOT NULL, b varchar(10) NULL)", ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (7, 't') COMMIT", ""},
        {0, "SELECT COUNT(*) FROM dbo.tk_log", "1"},
        // The same statement fired at two levels: the log's trigger writes the table again.
        {0, "CREATE TRIGGER dbo.tk_tr ON dbo.tk_t FOR INSERT AS\n"
            "INSERT INTO dbo.tk_log (id, a, b, d) SELECT id, a, b, '01/02/2007' FROM inserted",
         ""},
        {0, "CREATE TRIGGER dbo.tk_tr2 ON dbo.tk_log FOR INSERT AS\n"
            "IF EXISTS (SELECT * FROM inserted) INSERT INTO dbo.tk_t (a, b) SELECT a + 1, b FROM inserted WHERE a < 3",
         ""},
        {0, "BEGIN TRAN INSERT INTO dbo.tk_t (a, b) VALUES (1, 'r') INSERT INTO dbo.tk_t (a, b) VALUES (2, 's') COMMIT", ""},
        {0, "SELECT id, a, b FROM dbo.tk_log WHERE n > 200 ORDER BY n", "51|1|r;52|2|r;53|3|r;54|2|s;55|3|s"},
    };
    runSteps(sessions, steps);
}

} // namespace dbserver::test
