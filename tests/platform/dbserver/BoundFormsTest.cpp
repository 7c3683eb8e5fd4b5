// Forms the server refuses when it compiles a procedure, function or trigger (and a batch), each with
// its number beside a near form the server takes, which still runs; and a variable declared from its
// DECLARE on, in the text's order, whatever branch runs.

#include "EngineFixture.h"

#include <algorithm>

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
        // The target of an UPDATE or DELETE named by its alias in FROM.
        {"UPDATE c SET credt = 0 FROM br_cust c", 207, "UPDATE c SET credit = 0 FROM br_cust c", true},
        {"UPDATE c SET credit = 0 FROM br_cust c JOIN br_ord o ON o.cid = c.id WHERE o.amtt > 1", 207,
         "UPDATE c SET credit = 0 FROM br_cust c JOIN br_ord o ON o.cid = c.id WHERE o.amt > 1", true},
        {"DELETE o FROM br_ord o JOIN br_cust c ON o.cid = c.id WHERE c.citty = 'x'", 207,
         "DELETE o FROM br_ord o JOIN br_cust c ON o.cid = c.id WHERE c.city = 'y'", true},
        // Table variables and table-valued functions are bound, not deferred.
        {"DECLARE @r TABLE (a int) SELECT a FROM @r WHERE b = 1", 207,
         "DECLARE @r TABLE (a int) SELECT a FROM @r WHERE a = 1", true},
        {"SELECT amtt FROM dbo.br_tf(1)", 207, "SELECT amt FROM dbo.br_tf(1)", true},
        // Arguments of user functions.
        {"SELECT dbo.br_sf(1)", 313, "SELECT dbo.br_sf(1, DEFAULT)", true},
        {"SELECT dbo.br_sf(1, 2, 3)", 8144, "SELECT dbo.br_sf(1, 2)", true},
        {"SELECT amt FROM dbo.br_tf()", 313, "SELECT amt FROM dbo.br_tf(1)", true},
        {"SELECT amt FROM dbo.br_tf(1, 2)", 8144, "SELECT amt FROM dbo.br_tf(2)", true},
        // Types.
        {"DECLARE @x nosuchtype", 2715, "DECLARE @x int", true},
        {"DECLARE @r TABLE (a nosuchtype)", 2715, "DECLARE @r TABLE (a int)", true},
        {"SELECT CAST(1 AS nosuchtype)", 243, "SELECT CAST(1 AS int)", true},
        {"DECLARE @g uniqueidentifier SELECT @g = odate FROM br_ord", 206,
         "DECLARE @g datetime SELECT @g = odate FROM br_ord", true},
        {"SELECT id FROM br_cust WHERE t = 'x'", 306, "SELECT id FROM br_cust WHERE t LIKE 'x'", true},
        {"SELECT id FROM br_cust ORDER BY t", 306, "SELECT id FROM br_cust ORDER BY name", true},
        // Shapes.
        {"SELECT id FROM br_cust UNION SELECT id, cid FROM br_ord", 205,
         "SELECT id FROM br_cust UNION SELECT cid FROM br_ord", true},
        {"SELECT id FROM br_cust UNION SELECT cid FROM br_ord ORDER BY cid", 104,
         "SELECT id FROM br_cust UNION SELECT cid FROM br_ord ORDER BY id", true},
        {"SELECT id, name FROM br_cust ORDER BY 3", 108, "SELECT id, name FROM br_cust ORDER BY 2", true},
        {"SELECT id FROM br_cust WHERE id = (SELECT id, cid FROM br_ord)", 116,
         "SELECT id FROM br_cust WHERE id = (SELECT MAX(cid) FROM br_ord)", true},
        {"DECLARE @n varchar(20) SELECT @n = name, city FROM br_cust", 141,
         "DECLARE @n varchar(20) SELECT @n = name, @n = city FROM br_cust", true},
        {"INSERT br_ord (id, cid) VALUES (1)", 109, "INSERT br_ord (id, cid) VALUES (1, 1)", true},
        {"INSERT br_ord (id) VALUES (1, 2)", 110, "INSERT br_ord (id) VALUES (1)", true},
        {"INSERT br_ord VALUES (1, 2)", 213, "INSERT br_ord VALUES (1, 2, 3, '2001-01-02')", true},
        {"INSERT br_ord (id, cid) SELECT id FROM br_cust", 120, "INSERT br_ord (id, cid) SELECT id, id FROM br_cust",
         true},
        {"INSERT br_ord (id) SELECT id, id FROM br_cust", 121, "INSERT br_ord (id) SELECT id FROM br_cust", true},
        {"INSERT br_ord (id, id) VALUES (1, 2)", 264, "INSERT br_ord (id, cid) VALUES (1, 2)", true},
        {"UPDATE br_cust SET id = 1 WHERE id = 0", 8102, "UPDATE br_cust SET credit = 1 WHERE id = 0", true},
        // Statements.
        {"SET ROWCOUNT @n", 137, "DECLARE @n int SET @n = 0 SET ROWCOUNT @n", true},
        {"USE master", 154, "EXEC ('USE master')", false},
        {"IF EXISTS (SELECT * FROM br_ord WHERE amt = MAX(amt)) PRINT 'x'", 147,
         "IF EXISTS (SELECT * FROM br_ord WHERE amt = (SELECT MAX(amt) FROM br_ord)) PRINT 'x'", true},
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
                // Refused before anything of the batch runs: the PRINT before it gives nothing.
                const auto r =
                    run(QStringLiteral("PRINT 'before'\nBEGIN TRAN\n") + text + QStringLiteral("\nROLLBACK"));
                const auto* e = r.firstError();
                EXPECT_EQ(e ? static_cast<int>(e->number) : 0, refused ? c.number : 0) << "batch";
                const bool before = std::any_of(r.items.begin(), r.items.end(), [](const auto& i) {
                    return i.kind == dbclient::ResultItem::Kind::Message && i.message.text == u"before";
                });
                EXPECT_EQ(before, !refused) << "the statement before it ran";
                run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
            }
            if (!refused) {
                EXPECT_EQ(number(QStringLiteral("BEGIN TRAN EXEC br_p ROLLBACK")), 0) << "run";
                run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
                run(QStringLiteral("DROP PROCEDURE br_p"));
            }
        }
    }
    EXPECT_EQ(outcome(QStringLiteral("SELECT DB_NAME(), @@TRANCOUNT")), QStringLiteral("Fixture|0"));
    EXPECT_EQ(outcome(QStringLiteral("DROP TABLE br_ord")), QString());
}

TEST_F(BoundForms, RefusedInAFunctionOrTrigger)
{
    struct Case {
        const char* refused;
        int number;
        const char* taken;
    };
    const Case cases[] = {
        {"CREATE TRIGGER br_tr ON br_ord FOR INSERT AS UPDATE c SET credt = 0 FROM br_cust c JOIN inserted i "
         "ON i.cid = c.id",
         207,
         "CREATE TRIGGER br_tr ON br_ord FOR INSERT AS UPDATE c SET credit = 0 FROM br_cust c JOIN inserted i "
         "ON i.cid = c.id"},
        {"CREATE FUNCTION br_fx () RETURNS TABLE AS RETURN (SELECT id, id FROM br_cust)", 4506,
         "CREATE FUNCTION br_fx () RETURNS TABLE AS RETURN (SELECT id, id AS id2 FROM br_cust)"},
        {"CREATE FUNCTION br_fx () RETURNS TABLE AS RETURN (SELECT a FROM br_nosuch)", 208,
         "CREATE FUNCTION br_fx () RETURNS TABLE AS RETURN (SELECT id FROM br_cust)"},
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

TEST_F(BoundForms, FormsOfTablesNotThereYetAreStillTaken)
{
    check({
        // Through an alias of a table made later, a function made later, the caller's #table.
        {"CREATE PROCEDURE br_p AS\nUPDATE c SET zz = 1 FROM br_later c", ""},
        {"DROP PROCEDURE br_p", ""},
        {"CREATE PROCEDURE br_p AS\nSELECT zz FROM dbo.br_later_fn(1)", ""},
        {"DROP PROCEDURE br_p", ""},
        {"CREATE PROCEDURE br_p AS\nDELETE o FROM #br_caller o JOIN br_cust c ON o.cid = c.id WHERE o.zz = 1", ""},
        {"DROP PROCEDURE br_p", ""},
        {"CREATE PROCEDURE br_p @n int AS\nSET ROWCOUNT @n\nINSERT #br_caller VALUES (1, 2, 3)", ""},
        {"CREATE TABLE #br_caller (id int, cid int, zz int) EXEC br_p 0 SELECT COUNT(*) FROM #br_caller", "1"},
        {"DROP PROCEDURE br_p DROP TABLE #br_caller", ""},
        // A table variable's table is its own: a name for another table of the caller is no matter.
        {"CREATE PROCEDURE br_p AS\nDECLARE @r TABLE (a int) INSERT @r VALUES (4) SELECT a FROM @r", ""},
        {"EXEC br_p", "4"},
        {"CREATE FUNCTION br_fx () RETURNS TABLE AS RETURN (SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES)", ""},
        {"SELECT COUNT(*) FROM dbo.br_fx() WHERE TABLE_NAME = 'br_cust'", "1"},
    });
}

TEST_F(BoundForms, NewRefusalsCarryTheServersText)
{
    check({
        {"CREATE PROCEDURE br_p AS\nSELECT 1\nUSE master",
         "154,15,1:3:a USE database statement is not allowed in a procedure, function or trigger."},
        {"SELECT id FROM br_cust FOR UPDATE", "1003,15,1:1:Line 1: FOR UPDATE clause allowed only for DECLARE CURSOR."},
        {"EXEC ('USE master') SELECT DB_NAME()", "Fixture"},
    });
}

// An INSERT of literals of a shape bound in an earlier batch is bound again once its table has changed.
TEST_F(BoundForms, AnInsertShapeIsBoundAgainAfterItsTableChanges)
{
    auto ranBefore = [&](const QString& sql, int expected) {
        const auto r = run(QStringLiteral("PRINT 'before'\n") + sql);
        const auto* e = r.firstError();
        EXPECT_EQ(e ? static_cast<int>(e->number) : 0, expected) << sql.toStdString();
        return std::any_of(r.items.begin(), r.items.end(), [](const auto& i) {
            return i.kind == dbclient::ResultItem::Kind::Message && i.message.text == u"before";
        });
    };
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE br_sh (a int, b int)")), QString());
    EXPECT_TRUE(ranBefore(QStringLiteral("INSERT br_sh (a, b) VALUES (1, 2)"), 0));
    EXPECT_TRUE(ranBefore(QStringLiteral("INSERT br_sh (a) VALUES (1)"), 0));
    ASSERT_EQ(error(QStringLiteral("ALTER TABLE br_sh DROP COLUMN b")), QString());
    EXPECT_FALSE(ranBefore(QStringLiteral("INSERT br_sh (a, b) VALUES (3, 4)"), 207));
    ASSERT_EQ(error(QStringLiteral("EXEC sp_rename 'br_sh.a', 'c', 'COLUMN'")), QString());
    EXPECT_FALSE(ranBefore(QStringLiteral("INSERT br_sh (a) VALUES (5)"), 207));
    EXPECT_TRUE(ranBefore(QStringLiteral("INSERT br_sh (c) VALUES (5)"), 0));
    run(QStringLiteral("DROP TABLE br_sh"));
}

} // namespace dbserver::test
