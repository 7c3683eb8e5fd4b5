// Forms the server refuses when it compiles a procedure, function or trigger (and a batch), each with
// its number beside a near form the server takes, which still runs; and a variable declared from its
// DECLARE on, in the text's order, whatever branch runs.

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

TEST_F(BoundForms, RefusedInAProcedureAndABatch)
{
    struct Case {
        const char* refused;
        int number;
        const char* taken;
        bool batch; // refused as a batch too
    };
    const Case cases[] = {
        {"DECLARE @n varchar(20) SELECT @n = name, city FROM br_cust", 141,
         "DECLARE @n varchar(20) SELECT @n = name, @n = city FROM br_cust", true},
        // Statements.
        {"IF EXISTS (SELECT * FROM br_cust WHERE id IN (SELECT cid FROM br_ord WHERE COUNT(*) > 1)) PRINT 'x'", 147,
         "IF EXISTS (SELECT * FROM br_cust WHERE id IN (SELECT cid FROM br_ord GROUP BY cid HAVING COUNT(*) > 1)) "
         "PRINT 'x'",
         true},
        {"INSERT br_ord (id, cid) VALUES (9, (SELECT MAX(id) FROM br_ord))", 1046,
         "INSERT br_ord (id, cid) SELECT 9, (SELECT MAX(id) FROM br_ord)", true},
        {"SELECT id FROM br_cust FOR UPDATE", 1003,
         "DECLARE k CURSOR FOR SELECT id FROM br_cust FOR UPDATE DEALLOCATE k", true},
    };
    for (const Case& c : cases) {
        for (const char* body : {c.refused, c.taken}) {
            const bool refused = body == c.refused;
            const QString text = QString::fromUtf8(body);
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(number(QStringLiteral("CREATE PROCEDURE br_p AS\n") + text), refused ? c.number : 0)
                << "procedure";
            if (!refused || c.batch) {
                EXPECT_EQ(number(QStringLiteral("BEGIN TRAN\n") + text + QStringLiteral("\nROLLBACK")),
                          refused ? c.number : 0)
                    << "batch";
                run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
            }
            if (!refused) {
                EXPECT_EQ(number(QStringLiteral("BEGIN TRAN EXEC br_p ROLLBACK")), 0) << "run";
                run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
                run(QStringLiteral("DROP PROCEDURE br_p"));
            }
        }
    }
}

TEST_F(BoundForms, RefusedInAFunctionOrTrigger)
{
    struct Case {
        const char* refused;
        int number;
        const char* taken;
    };
    const Case cases[] = {
        {"CREATE FUNCTION br_fx () RETURNS @r TABLE (a int) AS BEGIN INSERT @r VALUES (1) RETURN 1 END", 178,
         "CREATE FUNCTION br_fx () RETURNS @r TABLE (a int) AS BEGIN INSERT @r VALUES (1) RETURN END"},
        {"CREATE FUNCTION br_fx () RETURNS int AS BEGIN RETURN @@CPU_BUSY END", 443,
         "CREATE FUNCTION br_fx () RETURNS int AS BEGIN RETURN @@ROWCOUNT END"},
        {"CREATE FUNCTION br_fx () RETURNS int AS BEGIN RETURN @@IDLE END", 443,
         "CREATE FUNCTION br_fx () RETURNS int AS BEGIN RETURN @@NESTLEVEL END"},
        {"CREATE FUNCTION br_fx () RETURNS int AS BEGIN DECLARE @e int SET @e = @@TOTAL_ERRORS RETURN @e END", 443,
         "CREATE FUNCTION br_fx () RETURNS int AS BEGIN DECLARE @e int SET @e = @@ERROR RETURN @e END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        EXPECT_EQ(number(QString::fromUtf8(c.refused)), c.number);
        EXPECT_EQ(number(QString::fromUtf8(c.taken)), 0);
        const bool trigger = QByteArray(c.taken).startsWith("CREATE TRIGGER");
        const bool table = QByteArray(c.taken).contains("RETURNS TABLE") || QByteArray(c.taken).contains("@r TABLE");
        const QString use = trigger ? QStringLiteral("INSERT br_ord (id, cid) VALUES (9, 1) DELETE br_ord WHERE id = 9")
                            : table ? QStringLiteral("SELECT * FROM dbo.br_fx()")
                                    : QStringLiteral("SELECT dbo.br_fx()");
        EXPECT_EQ(number(use), 0) << use.toStdString();
        run(trigger ? QStringLiteral("DROP TRIGGER br_tr") : QStringLiteral("DROP FUNCTION br_fx"));
    }
}

TEST_F(BoundForms, NewRefusalsCarryTheServersText)
{
    check({
        {"SELECT id FROM br_cust FOR UPDATE", "1003,15,1:1:Line 1: FOR UPDATE clause allowed only for DECLARE CURSOR."},
    });
}

} // namespace dbserver::test
