// ##tables: every session sees and writes them; they end with the session that
// made them, or with the next session to open once that session's process died.
// #tables: a transaction undone takes back their DROP and CREATE.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

QString firstError(EngineSession& s, const QString& sql)
{
    const auto r = s.executeBatch(sql);
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text) : QString();
}

// The first error of the last batch as "Msg n", else the rows of its first row set joined by "/".
QString lastOutcome(EngineSession& s, const std::vector<const char*>& batches)
{
    dbclient::BatchResult r;
    for (const char* b : batches)
        r = s.executeBatch(QString::fromUtf8(b));
    if (const auto* e = r.firstError())
        return QStringLiteral("Msg %1").arg(e->number);
    const dbclient::Recordset* rs = r.firstRecordset();
    return rs ? rowTexts(*rs).join(u'/') : QString();
}

} // namespace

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
    for (const Case& c : cases) {
        auto s = open();
        std::vector<const char*> batches{made};
        batches.insert(batches.end(), c.batches.begin(), c.batches.end());
        EXPECT_EQ(lastOutcome(*s, batches), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(EngineTest, GlobalTemporaryTablesAreSharedAndEndWithTheirSession)
{
    auto maker = open();
    ASSERT_EQ(firstError(*maker, QStringLiteral("CREATE TABLE ##gt (id int IDENTITY, v varchar(5))\r\n"
                                                "INSERT ##gt (v) VALUES ('a')\r\nCREATE TABLE ##gone (a int)")),
              QString());
    // Another session reads and writes it, and cannot make one of the same name.
    EXPECT_EQ(error(QStringLiteral("INSERT ##gt (v) SELECT v + 'b' FROM tempdb..##gt")), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT id, v FROM ##gt ORDER BY id")), (QStringList{"1|a", "2|ab"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT CASE WHEN OBJECT_ID('tempdb..##gt') IS NULL THEN 0 ELSE 1 END")),
              QStringList{"1"});
    EXPECT_EQ(error(QStringLiteral("CREATE TABLE ##gt (a int)")),
              QStringLiteral("2714:1:There is already an object named '##gt' in the database."));
    // Any session may drop one.
    EXPECT_EQ(error(QStringLiteral("DROP TABLE ##gone")), QString());
    EXPECT_EQ(firstError(*maker, QStringLiteral("SELECT * FROM ##gone")),
              QStringLiteral("208:1:Invalid object name '##gone'."));

    // The session that made it ends: it is gone for the others.
    maker.reset();
    EXPECT_EQ(error(QStringLiteral("SELECT * FROM ##gt")), QStringLiteral("208:1:Invalid object name '##gt'."));

    // One whose process died without ending its session goes when the next session opens.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE ##orphan (a int)")), QString());
    m_session->db().scalar(QStringLiteral("UPDATE gtemp.tavro_global SET pid = 999999999"));
    auto next = open();
    EXPECT_EQ(firstError(*next, QStringLiteral("SELECT * FROM ##orphan")),
              QStringLiteral("208:1:Invalid object name '##orphan'."));
}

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
    EXPECT_EQ(error(QStringLiteral("CREATE TABLE ##gp (a int)")),
              QStringLiteral("2714:1:There is already an object named '##gp' in the database."));
    EXPECT_EQ(error(QStringLiteral("SELECT * FROM ##gp")), QStringLiteral("208:1:Invalid object name '##gp'."));
    // Changed by its maker, changed for the others.
    ASSERT_EQ(firstError(*maker, QStringLiteral("ALTER PROCEDURE ##gp @x int AS SELECT @x * 3")), QString());
    EXPECT_EQ(rows(QStringLiteral("EXEC ##gp 2")), QStringList{"6"});
    // Any session may drop one.
    ASSERT_EQ(firstError(*maker, QStringLiteral("CREATE PROCEDURE ##gone AS SELECT 1")), QString());
    EXPECT_EQ(error(QStringLiteral("DROP PROCEDURE ##gone")), QString());
    EXPECT_EQ(firstError(*maker, QStringLiteral("EXEC ##gone")),
              QStringLiteral("2812:1:Could not find stored procedure '##gone'."));

    // The session that made it ends: it is gone for the others.
    maker.reset();
    EXPECT_EQ(error(QStringLiteral("EXEC ##gp 1")), QStringLiteral("2812:1:Could not find stored procedure '##gp'."));
    EXPECT_EQ(error(QStringLiteral("CREATE PROCEDURE ##gp AS SELECT 1")), QString());

    // One whose process died without ending its session goes when the next session opens.
    m_session->db().scalar(QStringLiteral("UPDATE gtemp.tavro_global SET pid = 999999999"));
    auto next = open();
    EXPECT_EQ(firstError(*next, QStringLiteral("EXEC ##gp")), QStringLiteral("2812:1:Could not find stored procedure '##gp'."));
}

} // namespace dbserver::test
