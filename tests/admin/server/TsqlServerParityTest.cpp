// Results the embedded server must give as the server gives them: identity
// values are never handed out twice, money and decimal columns keep their
// digits after the point, and errors of severity 20 and above end the
// connection. Each script through tavro-admin sql with the exact output.

#include "TsqlScript.h"

namespace {

class TsqlServerParity : public TsqlScriptTest {
};

TEST_F(TsqlServerParity, IdentityValuesAreNotGivenBack)
{
    // Each script is its own tavro-admin run, and so its own session, on the suite's shared
    // server, so later scripts see tables made by earlier ones. In the first script the
    // rolled-back ids 2 and 3 stay used: @@IDENTITY and SCOPE_IDENTITY() still give 3, and the
    // next row gets 4. The second script's rolled-back insert takes 5, so its row gets 6. Failed
    // inserts use up a value too: with IDENTITY(10, 5) the duplicate takes 15, so the rows get 10,
    // 20 and 25. A table dropped by a rollback starts again at 1.
    check({
        {"a rolled-back insert",
         "SET NOCOUNT ON\nCREATE TABLE dbo.id_rb (id int IDENTITY, v int)\nINSERT dbo.id_rb (v) VALUES (1)\n"
         "BEGIN TRAN\nINSERT dbo.id_rb (v) VALUES (2)\nINSERT dbo.id_rb (v) VALUES (3)\nROLLBACK\n"
         "SELECT @@IDENTITY AS ident, SCOPE_IDENTITY() AS scope\nINSERT dbo.id_rb (v) VALUES (4)\n"
         "SELECT id, v FROM dbo.id_rb\n",
         "ident\tscope\n3\t3\nid\tv\n1\t1\n4\t4\n", 0},
        {"the next session goes on after them",
         "SET NOCOUNT ON\nBEGIN TRAN\nINSERT dbo.id_rb (v) VALUES (5)\nROLLBACK\n"
         "INSERT dbo.id_rb (v) VALUES (6)\nSELECT id, v FROM dbo.id_rb\n",
         "id\tv\n1\t1\n4\t4\n6\t6\n", 0},
        {"a failed insert",
         "SET NOCOUNT ON\nCREATE TABLE dbo.id_f (id int IDENTITY, v int CONSTRAINT uq_id_f UNIQUE)\n"
         "INSERT dbo.id_f (v) VALUES (1)\nINSERT dbo.id_f (v) VALUES (1)\nSELECT @@IDENTITY AS ident\n"
         "INSERT dbo.id_f (v) VALUES (2)\nSELECT id, v FROM dbo.id_f\n",
         "Msg 2627, Level 14, State 1, Line 4\nViolation of UNIQUE KEY constraint 'uq_id_f'. Cannot insert "
         "duplicate key in object 'id_f'.\nThe statement has been terminated.\nident\n2\nid\tv\n1\t1\n3\t2\n", 1},
        {"a failed insert in a transaction that commits",
         "SET NOCOUNT ON\nCREATE TABLE dbo.id_c (id int IDENTITY(10, 5), v int CONSTRAINT uq_id_c UNIQUE)\n"
         "BEGIN TRAN\nINSERT dbo.id_c (v) VALUES (1)\nINSERT dbo.id_c (v) VALUES (1)\n"
         "INSERT dbo.id_c (v) VALUES (2)\nCOMMIT\nINSERT dbo.id_c (v) VALUES (3)\nSELECT id, v FROM dbo.id_c\n",
         "Msg 2627, Level 14, State 1, Line 5\nViolation of UNIQUE KEY constraint 'uq_id_c'. Cannot insert "
         "duplicate key in object 'id_c'.\nThe statement has been terminated.\nid\tv\n10\t1\n20\t2\n25\t3\n", 1},
        {"back to a save point",
         "SET NOCOUNT ON\nCREATE TABLE dbo.id_s (id int IDENTITY, v int)\nBEGIN TRAN\n"
         "INSERT dbo.id_s (v) VALUES (1)\nSAVE TRAN s\nINSERT dbo.id_s (v) VALUES (2)\nROLLBACK TRAN s\n"
         "INSERT dbo.id_s (v) VALUES (3)\nCOMMIT\nSELECT id, v FROM dbo.id_s\n",
         "id\tv\n1\t1\n3\t3\n", 0},
        {"a table with a trigger",
         "SET NOCOUNT ON\nCREATE TABLE dbo.id_t (id int IDENTITY, v int)\n",
         "", 0},
        {"a temporary table",
         "SET NOCOUNT ON\nCREATE TABLE #t (id int IDENTITY, v int)\nBEGIN TRAN\nINSERT #t (v) VALUES (1)\n"
         "ROLLBACK\nINSERT #t (v) VALUES (2)\nSELECT id, v FROM #t\n",
         "id\tv\n2\t2\n", 0},
        {"a table made in the rolled-back transaction",
         "SET NOCOUNT ON\nBEGIN TRAN\nCREATE TABLE dbo.id_gone (id int IDENTITY, v int)\n"
         "INSERT dbo.id_gone (v) VALUES (1)\nROLLBACK\nCREATE TABLE dbo.id_gone (id int IDENTITY, v int)\n"
         "INSERT dbo.id_gone (v) VALUES (2)\nSELECT id, v FROM dbo.id_gone\n",
         "id\tv\n1\t2\n", 0},
    });
    // CREATE TRIGGER must start its batch, so dbo.id_t comes from the earlier 'a table with a
    // trigger' script and the trigger gets a run of its own; setUp asserts that run exits with 0.
    setUp("CREATE TRIGGER dbo.id_t_no ON dbo.id_t AFTER INSERT AS\nIF EXISTS (SELECT * FROM inserted WHERE v < 0)\n"
          "ROLLBACK\n");
    // The trigger rolls back the insert of -1, and that insert still takes id 2; the script prints
    // nothing and exits 0, and the next script's row gets 3.
    check({
        {"a trigger's rollback",
         "SET NOCOUNT ON\nINSERT dbo.id_t (v) VALUES (1)\nINSERT dbo.id_t (v) VALUES (-1)\n",
         "", 0},
        {"goes on after it",
         "SET NOCOUNT ON\nINSERT dbo.id_t (v) VALUES (2)\nSELECT id, v FROM dbo.id_t\n",
         "id\tv\n1\t1\n3\t2\n", 0},
    });
}

TEST_F(TsqlServerParity, MoneyAndDecimalsKeepTheirScale)
{
    // money and smallmoney print four digits after the point and decimal(p, s) prints s digits, so
    // 7.9 shows as 7.9000 and 5 in decimal(10, 2) as 5.00. Turned into text, implicitly or by
    // CONVERT with no style, money keeps two digits (7.90). Style 1 adds thousands commas
    // (1,234.50) and style 2 keeps four digits.
    check({
        {"columns",
         "SET NOCOUNT ON\nCREATE TABLE #m (m money, sm smallmoney, d decimal(10, 2), n numeric(5, 0), f float)\n"
         "INSERT #m VALUES (7.9, 1.5, 5, 12, 2.5)\nINSERT #m VALUES (-1234.25, 0, -0.5, -3, NULL)\n"
         "SELECT * FROM #m\nSELECT m, d FROM #m AS x WHERE n = 12\n",
         "m\tsm\td\tn\tf\n7.9000\t1.5000\t5.00\t12\t2.5\n-1234.2500\t0.0000\t-0.50\t-3\tNULL\n"
         "m\td\n7.9000\t5.00\n", 0},
        {"variables, literals, CAST and sums",
         "SET NOCOUNT ON\nDECLARE @m money, @d decimal(8, 3)\nSELECT @m = 3, @d = 1.5\n"
         "SELECT @m AS m, @m * 2 AS twice, @d AS d, 1.50 AS lit, CAST(2 AS decimal(6, 1)) AS c, "
         "SUM(@m) AS total\n",
         "m\ttwice\td\tlit\tc\ttotal\n3.0000\t6.0000\t1.500\t1.50\t2.0\t3.0000\n", 0},
        {"converted to text",
         "SET NOCOUNT ON\nDECLARE @m money, @d decimal(10, 2)\nSELECT @m = 1234.5, @d = 5\n"
         "SELECT CONVERT(varchar(20), @m) AS s0, CONVERT(varchar(20), @m, 1) AS s1, "
         "CONVERT(varchar(20), @m, 2) AS s2, CAST(@m AS varchar(20)) AS c, CAST(@d AS varchar(10)) AS d, "
         "'$' + CONVERT(varchar(20), CAST(7.9 AS money)) AS t\n",
         "s0\ts1\ts2\tc\td\tt\n1234.50\t1,234.50\t1234.5000\t1234.50\t5.00\t$7.90\n", 0},
        {"money into text without CONVERT",
         "SET NOCOUNT ON\nDECLARE @m money, @s varchar(20), @t varchar(20)\nSET @m = 7.9\nSET @s = @m\n"
         "SELECT @t = m FROM (SELECT @m AS m) x\nPRINT @m\nCREATE TABLE #txt (v varchar(20))\n"
         "INSERT #txt VALUES (@m)\nSELECT @s AS s, @t AS t, v FROM #txt\n",
         "7.90\ns\tt\tv\n7.90\t7.90\t7.90\n", 0},
        {"money into text parameters, OUTPUT, FETCH and a function's result",
         "CREATE PROCEDURE dbo.money_param @s varchar(20), @back money OUTPUT AS\nPRINT @s\nSET @back = 2.5\nGO\n"
         "CREATE FUNCTION dbo.money_ret (@m money) RETURNS varchar(20) AS BEGIN RETURN @m END\nGO\n"
         "SET NOCOUNT ON\nDECLARE @m money, @s varchar(20), @c varchar(20)\nSET @m = 7.9\n"
         "EXEC dbo.money_param @m, @s OUTPUT\nPRINT @s\nEXEC dbo.money_param @s = @m, @back = @s OUTPUT\n"
         "EXEC sp_executesql N'PRINT @p', N'@p varchar(20)', @m\nCREATE TABLE #f (m money)\nINSERT #f VALUES (8.5)\n"
         "DECLARE f CURSOR LOCAL FAST_FORWARD FOR SELECT m FROM #f\nOPEN f\nFETCH NEXT FROM f INTO @c\nPRINT @c\n"
         "SELECT dbo.money_ret(@m) AS r, dbo.money_ret(m) AS rc, 'x' + CAST(@m AS varchar) AS c, "
         "'x' + CONVERT(varchar, m) AS v FROM #f\n",
         "7.90\n2.50\n7.90\n7.90\n8.50\nr\trc\tc\tv\n7.90\t8.50\tx7.90\tx8.50\n", 0},
    });
}

TEST_F(TsqlServerParity, FatalErrorsEndTheConnection)
{
    // The table is made in a run of its own, so it outlives the transaction that the failing
    // script rolls back.
    setUp("CREATE TABLE dbo.fatal_t (a int)\n");
    // The severity-20 error ends the batch before PRINT 'never', and nothing after GO runs, so the
    // output is the message alone. The next script, on a new connection, counts 0 rows because the
    // INSERT was rolled back. Without WITH LOG, severity 19 is refused with Msg 2754 and the batch
    // goes on. With WITH LOG, 19 is reported and the batch still goes on, yet the exit status is
    // 1.
    check({
        {"the batch, its transaction and the connection end",
         "SET NOCOUNT ON\nBEGIN TRAN\nINSERT dbo.fatal_t VALUES (1)\nCREATE TABLE #kept (a int)\n"
         "RAISERROR('fatal %d', 20, 1, 5) WITH LOG\nPRINT 'never'\nGO\nPRINT 'next batch'\n",
         "Msg 50000, Level 20, State 1, Line 5\nfatal 5\n", 1},
        {"the transaction was rolled back", "SELECT COUNT(*) AS n FROM dbo.fatal_t\n", "n\n0\n(1 rows affected)\n", 0},
        {"above 18 only WITH LOG", "RAISERROR('x', 19, 1)\nPRINT 'goes on'\n",
         "Msg 2754, Level 16, State 1, Line 1\nError severity levels greater than 18 can only be specified by "
         "members of the sysadmin role, using the WITH LOG option.\ngoes on\n", 1},
        {"19 is not fatal", "RAISERROR('x', 19, 1) WITH LOG\nPRINT 'goes on'\n",
         "Msg 50000, Level 19, State 1, Line 1\nx\ngoes on\n", 1},
    });
    // The next batch meets a closed connection, and says so.
    const AdminRun r = run(QStringLiteral("RAISERROR('fatal', 21, 1) WITH LOG\nGO\nPRINT 'next batch'\n"));
    // Severity 21 likewise stops all output after its own message, and 'next batch' is never
    // printed.
    EXPECT_EQ(r.out.toStdString(), "Msg 50000, Level 21, State 1, Line 1\nfatal\n");
    // The closed connection is reported on standard error, not on standard output.
    EXPECT_NE(r.err.indexOf(QStringLiteral("Connection is closed.")), -1) << r.err.toStdString();
    EXPECT_EQ(r.status, 1);
}

} // namespace
