// A variable declared from its DECLARE on, in the text's order, whatever branch runs.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

class BoundForms : public StatementCases {
protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE br_cust (id int IDENTITY, name varchar(20), city varchar(20), "
                                       "credit int, t text) "
                                       "CREATE TABLE br_ord (id int, cid int, amt int, odate datetime) "
                                       "INSERT br_cust (name, city, credit, t) VALUES ('ann', 'x', 5, 'long') "
                                       "INSERT br_ord VALUES (1, 1, 10, '2001-01-01')")),
                  QString());
        ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.br_tf (@c int) RETURNS TABLE AS "
                                       "RETURN (SELECT id, amt FROM br_ord WHERE cid = @c)")),
                  QString());
        ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.br_sf (@a int, @b int = 2) RETURNS int AS "
                                       "BEGIN RETURN @a + @b END")),
                  QString());
    }
    void TearDown() override
    {
        for (const char* drop : {"SET ROWCOUNT 0", "IF OBJECT_ID('br_p') IS NOT NULL DROP PROCEDURE br_p",
                                 "IF OBJECT_ID('br_fx') IS NOT NULL DROP FUNCTION br_fx",
                                 "IF OBJECT_ID('br_tr') IS NOT NULL DROP TRIGGER br_tr", "DROP FUNCTION dbo.br_tf",
                                 "DROP FUNCTION dbo.br_sf", "DROP TABLE br_ord", "DROP TABLE br_cust"})
            run(QString::fromLatin1(drop));
        StatementCases::TearDown();
    }
    // The error number of a batch, 0 when it gives none.
    int number(const QString& sql)
    {
        const auto r = run(sql);
        const auto* e = r.firstError();
        return e ? static_cast<int>(e->number) : 0;
    }
};

} // namespace

TEST_F(BoundForms, VariableIsDeclaredFromItsDeclareWhateverRuns)
{
    const char* body = "IF 1 = 0 BEGIN DECLARE @w int END SET @w = 3 SELECT @w";
    EXPECT_EQ(outcome(QString::fromLatin1(body)), QStringLiteral("3"));
    ASSERT_EQ(outcome(QStringLiteral("CREATE PROCEDURE br_p AS ") + QString::fromLatin1(body)), QString());
    EXPECT_EQ(outcome(QStringLiteral("EXEC br_p")), QStringLiteral("3"));
    // In the ELSE not taken and in a loop that never turns; a table variable too.
    EXPECT_EQ(outcome(QStringLiteral("IF 1 = 1 PRINT 'y' ELSE BEGIN DECLARE @e int DECLARE @t TABLE (a int) END "
                                     "WHILE 1 = 0 DECLARE @l int "
                                     "SET @e = 1 SET @l = 2 INSERT @t VALUES (@e + @l) SELECT a FROM @t")),
              QStringLiteral("3"));
    // Declared where the text declares it, not before.
    EXPECT_EQ(number(QStringLiteral("SET @w = 3 IF 1 = 0 DECLARE @w int")), 137);
}

} // namespace dbserver::test
