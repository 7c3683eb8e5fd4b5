// ##tables: every session sees and writes them; they end with the session that
// made them, or with the next session to open once that session's process died.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

QString firstError(EngineSession& s, const QString& sql)
{
    const auto r = s.executeBatch(sql);
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text) : QString();
}

} // namespace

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
