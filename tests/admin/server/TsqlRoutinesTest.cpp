// User-defined functions and triggers run through tavro-admin sql, each
// script with the exact output a user sees; then every procedure, function
// and trigger of the demo database runs once.

#include "TsqlScript.h"

namespace {

using Routines = TsqlScriptTest;

// Each check entry holds a name, a script, the exact expected output and the expected exit status;
// in this test the status is 1 exactly where the output holds a Msg line. The setUp script builds
// dbo.ft with rows (id 1, v 1) and (id 2, v 5) and the functions the checks call. Later setUp
// calls and checks in this test rely on that state.
TEST_F(Routines, UserDefinedFunctions)
{
    // f_div spreads its body over several lines, so its RETURN sits on the fifth line of the
    // CREATE text, while f_div1 is written on one line; the error checks depend on that layout.
    // f_nulls inserts NULL into a NOT NULL column of its returned table. f_sum reads dbo.ft, so it
    // sees 1 + 5 = 6.
    setUp("SET NOCOUNT ON\nCREATE TABLE dbo.ft (id int IDENTITY, v int)\nINSERT INTO dbo.ft (v) VALUES (1)\n"
          "INSERT INTO dbo.ft (v) VALUES (5)\nGO\n"
          "CREATE FUNCTION dbo.f_twice (@x int) RETURNS int AS BEGIN RETURN @x * 2 END\nGO\n"
          "CREATE FUNCTION dbo.f_div (@x int)\nRETURNS int\nAS\nBEGIN\n  RETURN 10 / @x\nEND\nGO\n"
          "CREATE FUNCTION dbo.f_div1 (@x int) RETURNS int AS BEGIN RETURN 10 / @x END\nGO\n"
          "CREATE FUNCTION dbo.f_sum ()\nRETURNS int\nAS\nBEGIN\n  DECLARE @s int\n  SELECT @s = SUM(v) FROM dbo.ft\n"
          "  RETURN @s\nEND\nGO\n"
          "CREATE FUNCTION dbo.f_above (@n int) RETURNS TABLE AS RETURN (SELECT id, v FROM dbo.ft WHERE v > @n)\nGO\n"
          "CREATE FUNCTION dbo.f_series (@n int)\nRETURNS @r TABLE (a int NOT NULL, b varchar(10))\nAS\nBEGIN\n"
          "  DECLARE @i int\n  SET @i = 0\n  WHILE @i < @n\n  BEGIN\n"
          "    INSERT INTO @r (a, b) VALUES (@i, 'x' + CAST(@i AS varchar(5)))\n    SET @i = @i + 1\n  END\n"
          "  RETURN\nEND\nGO\n"
          "CREATE FUNCTION dbo.f_nulls ()\nRETURNS @r TABLE (a int NOT NULL)\nAS\nBEGIN\n"
          "  INSERT INTO @r VALUES (NULL)\n  RETURN\nEND\nGO\n");
    // The WHERE keeps only v = 5, because f_twice(1) = 2 is not above 3, so the row 5, 10 prints;
    // then f_sum() = 6 and f_twice(6) = 12 is printed. f_series(3) yields a = 0, 1, 2 and
    // f_series(2) yields 0, 1, so the join has two rows. An error inside a function names that
    // function and the line within its CREATE text (5 for f_div, 1 for f_div1). It ends only the
    // calling statement, and 'after' shows the batch goes on. An unqualified f_twice is rejected,
    // and a table-valued function used as a scalar is reported as a missing object.
    check({
        {"scalar functions in the select list, WHERE and SET",
         "SELECT v, dbo.f_twice(v) AS d FROM dbo.ft WHERE dbo.f_twice(v) > 3\nDECLARE @z int\n"
         "SET @z = dbo.f_twice(dbo.f_sum())\nPRINT @z\n",
         "v\td\n5\t10\n(1 rows affected)\n12\n", 0},
        {"an inline function with a parameter, joined", "SELECT a.id, b.v FROM dbo.f_above(0) a JOIN dbo.ft b ON b.id = a.id ORDER BY a.id DESC\n",
         "id\tv\n2\t5\n1\t1\n(2 rows affected)\n", 0},
        {"a multi-statement function, twice in one query",
         "SELECT x.a, x.b, y.a AS c FROM dbo.f_series(3) x JOIN dbo.f_series(2) y ON y.a = x.a ORDER BY x.a\n",
         "a\tb\tc\n0\tx0\t0\n1\tx1\t1\n(2 rows affected)\n", 0},
        {"an error inside a function is the calling statement's", "SELECT dbo.f_div(0)\nPRINT 'after'\n",
         "Msg 8134, Level 16, State 1, Procedure f_div, Line 5\nDivide by zero error encountered.\n"
         "The statement has been terminated.\nafter\n", 1},
        {"an error inside a one-line function is at its line 1",
         "DECLARE @r int\nSET @r = dbo.f_div1(0)\nSELECT dbo.f_div1(0)\n",
         "Msg 8134, Level 16, State 1, Procedure f_div1, Line 1\nDivide by zero error encountered.\n"
         "The statement has been terminated.\nMsg 8134, Level 16, State 1, Procedure f_div1, Line 1\n"
         "Divide by zero error encountered.\nThe statement has been terminated.\n", 1},
        {"NOT NULL of a function's table", "SELECT * FROM dbo.f_nulls()\n",
         "Msg 515, Level 16, State 2, Procedure f_nulls, Line 5\nCannot insert the value NULL into column 'a', table "
         "'master.dbo.@r'; column does not allow nulls. INSERT fails.\nThe statement has been terminated.\n", 1},
        {"a scalar function needs its owner", "SELECT f_twice(1)\n",
         "Msg 195, Level 15, State 10, Line 1\n'f_twice' is not a recognized function name.\n", 1},
        {"a missing function", "SELECT dbo.f_none(1)\n", "Msg 208, Level 16, State 1, Line 1\nInvalid object name 'dbo.f_none'.\n", 1},
        {"too many arguments", "SELECT dbo.f_twice(1, 2)\n",
         "Msg 8144, Level 16, State 2, Line 1\nProcedure or function dbo.f_twice has too many arguments specified.\n", 1},
        {"too few arguments", "SELECT * FROM dbo.f_series()\n",
         "Msg 313, Level 16, State 3, Line 1\nAn insufficient number of arguments were supplied for the procedure or "
         "function dbo.f_series.\n", 1},
        {"a table function is no scalar one", "SELECT dbo.f_series(1)\n",
         "Msg 208, Level 16, State 1, Line 1\nInvalid object name 'dbo.f_series'.\n", 1},
    });
    // Each body uses one construct a function may not contain. Creation must fail with Msg 443 or
    // 444 pointing at the body's second line, or with a plain Level 15 syntax error that names no
    // procedure when BEGIN TRANSACTION is read in place of a block. The last entry's LIKE 'b_'
    // matches b followed by any one character, so a count of 0 shows that none of b1 to b8 reached
    // sysobjects.
    check({
        {"INSERT", "CREATE FUNCTION dbo.b1 () RETURNS int AS BEGIN\nINSERT INTO dbo.ft (v) VALUES (1)\nRETURN 1 END\n",
         "Msg 443, Level 16, State 1, Procedure b1, Line 2\nInvalid use of 'INSERT' within a function.\n", 1},
        {"UPDATE", "CREATE FUNCTION dbo.b2 () RETURNS int AS BEGIN\nUPDATE dbo.ft SET v = 1\nRETURN 1 END\n",
         "Msg 443, Level 16, State 1, Procedure b2, Line 2\nInvalid use of 'UPDATE' within a function.\n", 1},
        {"EXECUTE", "CREATE FUNCTION dbo.b3 () RETURNS int AS BEGIN\nEXEC dbo.p\nRETURN 1 END\n",
         "Msg 443, Level 16, State 1, Procedure b3, Line 2\nInvalid use of 'EXECUTE' within a function.\n", 1},
        {"PRINT", "CREATE FUNCTION dbo.b4 () RETURNS int AS BEGIN\nIF 1 = 1 PRINT 'x'\nRETURN 1 END\n",
         "Msg 443, Level 16, State 1, Procedure b4, Line 2\nInvalid use of 'PRINT' within a function.\n", 1},
        {"getdate", "CREATE FUNCTION dbo.b5 () RETURNS datetime AS BEGIN\nRETURN GETDATE()\nEND\n",
         "Msg 443, Level 16, State 1, Procedure b5, Line 2\nInvalid use of 'getdate' within a function.\n", 1},
        {"BEGIN TRANSACTION", "CREATE FUNCTION dbo.b6 () RETURNS int AS BEGIN\nBEGIN TRAN\nRETURN 1 END\n",
         "Msg 443, Level 16, State 1, Procedure b6, Line 2\nInvalid use of 'BEGIN TRANSACTION' within a function.\n", 1},
        {"a body that is BEGIN TRAN, not a block",
         "CREATE FUNCTION dbo.b8 () RETURNS @t TABLE (a int) AS\nBEGIN TRANSACTION @t (a) SELECT 1\nRETURN\nEND\n",
         "Msg 156, Level 15, State 1, Line 2\nIncorrect syntax near the keyword 'TRANSACTION'.\n", 1},
        {"a SELECT that returns rows", "CREATE FUNCTION dbo.b7 () RETURNS int AS BEGIN\nSELECT v FROM dbo.ft\nRETURN 1 END\n",
         "Msg 444, Level 16, State 1, Procedure b7, Line 2\nSelect statements included within a function cannot "
         "return data to a client.\n", 1},
        {"nothing was created", "SELECT COUNT(*) AS n FROM sysobjects WHERE name LIKE 'b_'\n", "n\n0\n(1 rows affected)\n", 0},
    });
    // Rights: EXECUTE on a scalar function, SELECT on a table-valued one.
    setUp("EXEC sp_addlogin 'fu', 'Fu#pw1'\nEXEC sp_grantdbaccess 'fu'\nGRANT EXECUTE ON dbo.f_twice TO fu\n"
          "GRANT SELECT ON dbo.f_above TO fu\n");
    // These checks run under the login fu, which the setUp above creates and grants only EXECUTE
    // on f_twice and SELECT on f_above. f_twice(4) = 8, and f_above(0) returns both rows of
    // dbo.ft, so the count is 2. f_div and f_series got no grant and fail with Msg 229, naming the
    // right each kind of function needs.
    check(
        {
            {"granted", "SELECT dbo.f_twice(4) AS d\nSELECT COUNT(*) AS n FROM dbo.f_above(0)\n",
             "d\n8\n(1 rows affected)\nn\n2\n(1 rows affected)\n", 0},
            {"no EXECUTE", "SELECT dbo.f_div(1)\n",
             "Msg 229, Level 14, State 1, Line 1\nEXECUTE permission denied on object 'f_div', database 'master', owner "
             "'dbo'.\n", 1},
            {"no SELECT", "SELECT * FROM dbo.f_series(1)\n",
             "Msg 229, Level 14, State 1, Line 1\nSELECT permission denied on object 'f_series', database 'master', "
             "owner 'dbo'.\n", 1},
        },
        QStringLiteral("fu"), QStringLiteral("Fu#pw1"));
    // A function's parsed body is kept until ALTER: the new text takes over.
    setUp("ALTER FUNCTION dbo.f_twice (@x int) RETURNS int AS BEGIN RETURN @x * 3 END\n");
    // f_twice now multiplies by 3, so f_twice(2) gives 6 rather than the 4 of the first
    // definition; a body kept from before the ALTER would make this entry fail.
    check({{"after ALTER", "SELECT dbo.f_twice(2) AS d\n", "d\n6\n(1 rows affected)\n", 0}});
}

// Covers AFTER, nested and INSTEAD OF triggers. Each setUp creates the tables and triggers for the
// check that follows it, and the entries within one check share the data that earlier entries
// left.
TEST_F(Routines, Triggers)
{
    // tr_ta fires for all three actions and logs each inserted row as 'I' and each deleted row as
    // 'D' in tlog. IDENTITY(100,1) numbers tlog from 100, which keeps the trigger's @@IDENTITY
    // apart from ta's ids in the third case. @rc is read after SET NOCOUNT ON and DECLARE, and the
    // output expects it to still hold the triggering statement's row count. The 'D' insert names
    // no upd column, so upd is NULL there.
    setUp("CREATE TABLE dbo.ta (id int IDENTITY, v int, w int)\n"
          "CREATE TABLE dbo.tlog (n int IDENTITY(100,1), op char(1), id int, v int, rc int, upd int)\nGO\n"
          "CREATE TRIGGER dbo.tr_ta ON dbo.ta FOR INSERT, UPDATE, DELETE AS\nSET NOCOUNT ON\nDECLARE @rc int\n"
          "SET @rc = @@ROWCOUNT\n"
          "INSERT INTO dbo.tlog (op, id, v, rc, upd) SELECT 'I', id, v, @rc, CASE WHEN UPDATE(v) THEN 1 ELSE 0 END "
          "FROM inserted\n"
          "INSERT INTO dbo.tlog (op, id, v, rc) SELECT 'D', id, v, @rc FROM deleted\n"
          "IF NOT EXISTS (SELECT * FROM inserted) AND NOT EXISTS (SELECT * FROM deleted) PRINT 'no rows'\nGO\n");
    check({
        {"AFTER triggers with inserted, deleted, @@ROWCOUNT and UPDATE()",
         "SET NOCOUNT ON\nINSERT INTO dbo.ta (v, w) VALUES (1, 1)\nINSERT INTO dbo.ta (v, w) SELECT v + 10, w FROM dbo.ta\n"
         "UPDATE dbo.ta SET w = 5 WHERE v = 11\nDELETE FROM dbo.ta WHERE v = 99\nSELECT op, id, v, rc, upd FROM dbo.tlog\n",
         "no rows\nop\tid\tv\trc\tupd\nI\t1\t1\t1\t1\nI\t2\t11\t1\t1\nI\t2\t11\t1\t0\nD\t2\t11\t1\tNULL\n", 0},
        {"the trigger's row counts come before the statement's",
         "INSERT INTO dbo.ta (v, w) VALUES (3, 3)\n", "(1 rows affected)\n", 0},
        {"SCOPE_IDENTITY stays the statement's, @@IDENTITY is the trigger's",
         "SET NOCOUNT ON\nINSERT INTO dbo.ta (v, w) VALUES (4, 4)\nSELECT SCOPE_IDENTITY() AS s, @@IDENTITY AS i\n",
         "s\ti\n4\t105\n", 0},
    });
    // tc has nine columns, so COLUMNS_UPDATED returns two bytes: the first covers a to h, the
    // second covers i.
    setUp("CREATE TABLE dbo.tc (a int, b int, c int, d int, e int, f int, g int, h int, i int)\n"
          "INSERT INTO dbo.tc (a) VALUES (1)\nINSERT INTO dbo.tc (a) VALUES (2)\nGO\n"
          "CREATE TRIGGER dbo.tr_tc ON dbo.tc FOR UPDATE AS\n"
          "SELECT COLUMNS_UPDATED() AS cu, @@ROWCOUNT AS rc, @@NESTLEVEL AS nl\nIF UPDATE(b) PRINT 'b changed'\nGO\n");
    // Setting b (second column, bit 0x02 of byte one) and i (ninth column, bit 0x01 of byte two)
    // gives 0x0201, and setting c alone gives 0x0400. The trigger's SELECT prints its rows and
    // count, then 'b changed', and only then does the UPDATE's count of 2 appear. The second
    // UPDATE matches no row, but the trigger still fires with @@ROWCOUNT 0; @@NESTLEVEL is 1 both
    // times.
    check({{"COLUMNS_UPDATED, and a trigger fires for no rows too",
            "UPDATE dbo.tc SET b = 1, i = 2\nUPDATE dbo.tc SET c = 1 WHERE 1 = 0\n",
            "cu\trc\tnl\n0x0201\t2\t1\n(1 rows affected)\nb changed\n(2 rows affected)\ncu\trc\tnl\n0x0400\t0\t1\n"
            "(1 rows affected)\n(0 rows affected)\n", 0}});

    // t_tr1 and t_tr2 feed each other: an insert into one table inserts v + 1 into the other. Only
    // t_tr2 stops the chain, once the value it receives is no longer below 100.
    setUp("CREATE TABLE dbo.tr1 (v int)\nCREATE TABLE dbo.tr2 (v int)\nGO\n"
          "CREATE TRIGGER dbo.t_tr1 ON dbo.tr1 AFTER INSERT AS\nSET NOCOUNT ON\nINSERT INTO dbo.tr2 SELECT v + 1 FROM inserted\nGO\n"
          "CREATE TRIGGER dbo.t_tr2 ON dbo.tr2 AFTER INSERT AS\nSET NOCOUNT ON\nIF (SELECT MAX(v) FROM inserted) < 100\n"
          "  INSERT INTO dbo.tr1 SELECT v + 1 FROM inserted\nGO\n");
    // Starting at 1, the chain would need about a hundred levels, so it passes the limit of 32.
    // The error is reported in t_tr2 at the INSERT on the fourth line of its CREATE text. Every
    // nested insert is undone, 'not reached' never prints, and the next batch counts 0. Starting
    // at 90, tr2 receives 91, 93, 95, 97, 99 and 101, and 101 fails the test, so the count is 6.
    // Only the outer count prints because both triggers set NOCOUNT ON.
    check({
        {"nesting ends at 32 levels and undoes everything",
         "INSERT INTO dbo.tr1 VALUES (1)\nPRINT 'not reached'\nGO\nSELECT COUNT(*) AS n FROM dbo.tr1\n",
         "Msg 217, Level 16, State 1, Procedure t_tr2, Line 4\nMaximum stored procedure, function, trigger, or view "
         "nesting level exceeded (limit 32).\nn\n0\n(1 rows affected)\n", 1},
        {"nested triggers within the limit", "INSERT INTO dbo.tr1 VALUES (90)\nSELECT COUNT(*) AS n FROM dbo.tr2\n",
         "(1 rows affected)\nn\n6\n(1 rows affected)\n", 0},
    });

    // t_tb raises its error, rolls back and still reaches its PRINT, so 'trigger goes on' follows
    // the error message as well as each accepted insert.
    setUp("CREATE TABLE dbo.tb (v int)\nGO\n"
          "CREATE TRIGGER dbo.t_tb ON dbo.tb AFTER INSERT AS\nIF EXISTS (SELECT * FROM inserted WHERE v < 0)\nBEGIN\n"
          "  RAISERROR ('negative', 16, 1)\n  ROLLBACK TRANSACTION\nEND\nPRINT 'trigger goes on'\nGO\n");
    // In the first case the rollback also undoes the earlier insert of 1, because it ran inside
    // the batch's transaction. It leaves @@TRANCOUNT at 0 and stops the batch before 'not
    // reached', so the batch after GO sees no rows. In the second case each INSERT stands alone:
    // only the -2 row is undone, and the 2 row remains in a table the first case left empty.
    check({
        {"ROLLBACK in a trigger undoes the statement and the transaction and ends the batch without a message",
         "SET NOCOUNT ON\nBEGIN TRAN\nINSERT INTO dbo.tb VALUES (1)\nINSERT INTO dbo.tb VALUES (-1)\nPRINT 'not reached'\n"
         "GO\nSELECT @@TRANCOUNT AS tc, COUNT(*) AS n FROM dbo.tb\n",
         "trigger goes on\nMsg 50000, Level 16, State 1, Procedure t_tb, Line 4\nnegative\ntrigger goes on\n"
         "tc\tn\n0\t0\n", 1},
        {"without a transaction of the batch", "SET NOCOUNT ON\nINSERT INTO dbo.tb VALUES (2)\nINSERT INTO dbo.tb VALUES (-2)\n"
         "GO\nSELECT COUNT(*) AS n FROM dbo.tb\n",
         "trigger goes on\nMsg 50000, Level 16, State 1, Procedure t_tb, Line 4\nnegative\ntrigger goes on\nn\n1\n", 1},
    });

    // ti keeps deleted rows by setting gone, and vi shows only rows with gone = 0. The insert
    // trigger on vi writes v * 100 into ti. The update trigger on ti only reports old and new
    // values and changes nothing.
    setUp("CREATE TABLE dbo.ti (id int IDENTITY, v int, gone bit DEFAULT 0)\nINSERT INTO dbo.ti (v) VALUES (1)\n"
          "INSERT INTO dbo.ti (v) VALUES (2)\nGO\n"
          "CREATE VIEW dbo.vi AS SELECT id, v FROM dbo.ti WHERE gone = 0\nGO\n"
          "CREATE TRIGGER dbo.t_vi ON dbo.vi INSTEAD OF INSERT AS\nSET NOCOUNT ON\n"
          "INSERT INTO dbo.ti (v) SELECT v * 100 FROM inserted\nGO\n"
          "CREATE TRIGGER dbo.t_ti_del ON dbo.ti INSTEAD OF DELETE AS\nSET NOCOUNT ON\n"
          "UPDATE dbo.ti SET gone = 1 WHERE id IN (SELECT id FROM deleted)\nGO\n"
          "CREATE TRIGGER dbo.t_ti_upd ON dbo.ti INSTEAD OF UPDATE AS\nSET NOCOUNT ON\n"
          "SELECT d.v AS old, i.v AS new FROM deleted d JOIN inserted i ON i.id = d.id\nGO\n");
    // The INSERT through vi ignores the given id 0 and creates ti id 3 with v 700. The DELETE
    // marks id 1 as gone instead of removing it. The UPDATE leaves v at 2 and only shows old 2,
    // new 3. Each statement prints its own count of 1, and the triggers print none. In the second
    // case vi sees ids 2 and 3, so 2 rows are deleted through it; t_ti_del turns that into gone =
    // 1, and since id 1 was already gone, all three rows end gone.
    check({
        {"INSTEAD OF on a view and on a table",
         "INSERT INTO dbo.vi (id, v) VALUES (0, 7)\nDELETE FROM dbo.ti WHERE v = 1\n"
         "UPDATE dbo.ti SET v = v + 1 WHERE v = 2\nSELECT id, v, gone FROM dbo.ti\n",
         "(1 rows affected)\n(1 rows affected)\nold\tnew\n2\t3\n(1 rows affected)\nid\tv\tgone\n1\t1\t1\n2\t2\t0\n"
         "3\t700\t0\n(3 rows affected)\n", 0},
        {"a view without an INSTEAD OF DELETE trigger deletes from its table, whose trigger takes the delete",
         "DELETE FROM dbo.vi\nSELECT id, gone FROM dbo.ti\n",
         "(2 rows affected)\nid\tgone\n1\t1\n2\t1\n3\t1\n(3 rows affected)\n", 0},
    });
}

// Int arithmetic and comparisons of variables are worked out without a query:
// overflow and NULL still behave as the server's.
TEST_F(Routines, SimpleArithmeticKeepsTheRules)
{
    // 2147483647 + 1 fails with Msg 8115 on the third line and leaves @i unchanged, so PRINT shows
    // 2147483647. @n starts NULL, so NULL + 1 stays NULL; both = 1 and <> 1 are unknown and take
    // the ELSE branch. 255 + 1 overflows tinyint on the eleventh line, with 256 in the message.
    // The loop counts 3 down to 0. Each failure ends only its statement, and the exit status is 1.
    check({{"overflow, NULL and a loop counter",
            "DECLARE @i int\nSET @i = 2147483647\nSET @i = @i + 1\nPRINT @i\nDECLARE @n int\nSET @n = @n + 1\n"
            "IF @n = 1 PRINT 'wrong' ELSE PRINT 'null'\nIF @n <> 1 PRINT 'wrong' ELSE PRINT 'null'\n"
            "DECLARE @t tinyint\nSET @t = 255\nSET @t = @t + 1\nDECLARE @k int\nSET @k = 3\n"
            "WHILE @k > 0 SET @k = @k - 1\nPRINT @k\n",
            "Msg 8115, Level 16, State 1, Line 3\nArithmetic overflow error converting expression to data type int.\n"
            "The statement has been terminated.\n2147483647\nnull\nnull\nMsg 220, Level 16, State 1, Line 11\n"
            "Arithmetic overflow error for data type tinyint, value = 256.\nThe statement has been terminated.\n0\n",
            1}});
}

// The demo database as `tavro-admin demo` makes it: each of its procedures,
// functions and triggers runs once, in an order where each finds the data the
// earlier ones left. usp_OldPriceList and fn_LegacyTax are only in the demo's
// store, not on its server, so they do not run here.
class DemoObjects : public ::testing::Test {
protected:
    // Builds the demo once for the whole suite in a temporary directory, so every test here uses
    // the one demo server and sees the data that earlier scripts changed.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        // Both XDG variables are set in this process's environment, under the temporary directory,
        // before the first runAdmin call, so any run that inherits this environment finds its
        // config and data there.
        qputenv("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", s_dir->filePath(QStringLiteral("data")).toUtf8());
        // The demo command is given the demo folder under the temporary directory; the test later
        // reaches its server at demo/server.
        const AdminRun demo = runAdmin({"demo", s_dir->filePath(QStringLiteral("demo"))}, QString(), QByteArray(), 300000);
        // A failed ASSERT_EQ here only returns from SetUpTestSuite; the run's stderr is streamed
        // into the message to show why the demo was not built.
        ASSERT_EQ(demo.status, 0) << demo.err.toStdString();
    }
    // Resetting the pointer destroys the QTemporaryDir, which by default removes the directory
    // with the demo, config and data inside.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Null before SetUpTestSuite and after TearDownTestSuite; the tests read it only in between.
    static std::unique_ptr<QTemporaryDir> s_dir;
};

// The out-of-class definition that the static member needs.
std::unique_ptr<QTemporaryDir> DemoObjects::s_dir;

// The scripts run in list order against one server, so each expected output assumes every earlier
// entry ran. EXPECT rather than ASSERT keeps the loop going after a mismatch, though later entries
// may then fail as a result.
TEST_F(DemoObjects, EachRunsOnceWithItsResults)
{
    // Chaining examples: usp_SetProductPrice sets product 1 to 8.40, which usp_AddOrderLine later
    // shows as UnitPrice. usp_UpdateStock puts 25 of product 1 in warehouse 2, and
    // usp_TransferStock moves 40, giving 340 - 40 = 300 and 25 + 40 = 65. Receiving 5 on purchase
    // order 1 raises product 4 in warehouse 1 from 2 to 7. Order 50002 from usp_AddOrder is then
    // lined and cancelled. ReturnID 1 from usp_RegisterReturn is what trg_Returns_Restock acts on.
    const std::vector<Script> scripts = {
        // Functions.
        {"fn_NetPrice", "SELECT dbo.fn_NetPrice(100, 5) AS Net, dbo.fn_NetPrice(10, NULL) AS Gross\n",
         "Net\tGross\n95.0000\t10.0000\n(1 rows affected)\n", 0},
        {"fn_VatRate", "SELECT dbo.fn_VatRate('SE') AS SE, dbo.fn_VatRate('XX') AS XX\n", "SE\tXX\n25.00\t0.00\n(1 rows affected)\n", 0},
        {"fn_AvailableQty", "SELECT dbo.fn_AvailableQty(1) AS Qty, dbo.fn_AvailableQty(99) AS Nothing\n",
         "Qty\tNothing\n340\t0\n(1 rows affected)\n", 0},
        {"fn_CustomerDisplayName", "SELECT dbo.fn_CustomerDisplayName(1001) AS Name\n",
         "Name\nC0001001 - Nordljus AB\n(1 rows affected)\n", 0},
        {"fn_ProductsBelowReorder", "SELECT ProductID, SKU, ReorderLevel, QtyOnHand FROM dbo.fn_ProductsBelowReorder()\n",
         "ProductID\tSKU\tReorderLevel\tQtyOnHand\n4\tPT-DRL-18\t3\t2\n(1 rows affected)\n", 0},
        {"fn_OrdersOfCustomer", "SELECT OrderID, Status, Freight FROM sales.fn_OrdersOfCustomer(1000)\n",
         "OrderID\tStatus\tFreight\n50000\tS\t0.0000\n(1 rows affected)\n", 0},
        {"fn_OrderTotals",
         "SELECT OrderID, CustomerID, NetTotal FROM sales.fn_OrderTotals('20050301', '20050401') ORDER BY OrderID\n",
         "OrderID\tCustomerID\tNetTotal\n50000\t1000\t106.5500\n50001\t1002\t129.0000\n(2 rows affected)\n", 0},
        {"fn_StockByWarehouse", "SELECT ProductID, SKU, Available FROM dbo.fn_StockByWarehouse(1) ORDER BY ProductID\n",
         "ProductID\tSKU\tAvailable\n1\tFS-M6-40\t340\n2\tFS-W6\t120\n4\tPT-DRL-18\t2\n(3 rows affected)\n", 0},
        // Procedures, reading.
        {"usp_GetCustomer", "EXEC dbo.usp_GetCustomer 1000\n",
         "CustomerID\tCustomerCode\tName\tCountryCode\tCreditLimit\tBalance\tIsBlocked\n"
         "1000\tC0001000\tAlpenblick Handel GmbH\tAT\t20000.0000\t0.0000\t0\n", 0},
        {"usp_FindCustomers", "EXEC dbo.usp_FindCustomers N'Nord'\n", "CustomerID\tCustomerCode\tName\n1001\tC0001001\tNordljus AB\n", 0},
        {"usp_GetProduct", "EXEC dbo.usp_GetProduct 1\n",
         "ProductID\tSKU\tName\tUnitPrice\tAvailable\n1\tFS-M6-40\tHex bolt M6 x 40, box of 100\t7.9000\t340\n", 0},
        {"usp_ReorderSuggestions", "EXEC dbo.usp_ReorderSuggestions\n",
         "ProductID\tSKU\tName\tQtyOnHand\tReorderLevel\tSupplierID\n4\tPT-DRL-18\tCordless drill 18 V\t2\t3\t2\n", 0},
        {"usp_GetSetting", "DECLARE @v nvarchar(255)\nEXEC dbo.usp_GetSetting 'InvoicePrefix', @v OUTPUT\nSELECT @v AS Value\n",
         "Value\nINV\n(1 rows affected)\n", 0},
        {"usp_Sandbox", "EXEC dbo.usp_Sandbox\n", "Customers\n4\n", 0},
        {"usp_DraftMonthlyReport", "EXEC dbo.usp_DraftMonthlyReport 2005, 3\n", "Orders\n2\n", 0},
        {"usp_CustomerStatement", "EXEC sales.usp_CustomerStatement 1000\n",
         "InvoiceNo\tInvoiceDate\tTotal\tPaidAmount\tDueDate\n"
         "INV-000001\t2005-03-16 00:00:00.000\t127.8600\t0.0000\t2005-04-15 00:00:00.000\n", 0},
        // Procedures that change data, with the triggers they fire.
        {"usp_AddCustomer and trg_Customers_Audit",
         "DECLARE @id int, @rc int\nEXEC @rc = dbo.usp_AddCustomer 'C0001004', N'Fjord Trading AS', 'SE', 1000, @id OUTPUT\n"
         "SELECT @rc AS rc, @id AS CustomerID\nSELECT Action, KeyValue FROM dbo.AuditLog\n"
         "EXEC @rc = dbo.usp_AddCustomer 'C0001004', N'Again', @CustomerID = @id OUTPUT\nSELECT @rc AS rc\n",
         "rc\tCustomerID\n0\t1004\n(1 rows affected)\nAction\tKeyValue\nI\t1004\n(1 rows affected)\n"
         "Msg 50000, Level 16, State 1, Procedure usp_AddCustomer, Line 11\nCustomer code C0001004 is taken.\n"
         "rc\n1\n(1 rows affected)\n", 1},
        {"usp_UpdateCustomerCredit",
         "EXEC dbo.usp_UpdateCustomerCredit 1001, 25000\nEXEC dbo.usp_UpdateCustomerCredit 4711, 1\n"
         "SELECT CreditLimit FROM dbo.Customers WHERE CustomerID = 1001\n",
         "Msg 50000, Level 16, State 1, Procedure usp_UpdateCustomerCredit, Line 8\nCustomer 4711 does not exist.\n"
         "CreditLimit\n25000.0000\n(1 rows affected)\n", 1},
        {"usp_BlockCustomer", "EXEC dbo.usp_BlockCustomer 1002\nSELECT IsBlocked FROM dbo.Customers WHERE CustomerID = 1002\n",
         "IsBlocked\n1\n(1 rows affected)\n", 0},
        {"usp_AddCustomerNote",
         "EXEC dbo.usp_AddCustomerNote 1000, N'Prefers delivery on Mondays.'\nSELECT CustomerID, NoteText FROM dbo.CustomerNotes\n",
         "CustomerID\tNoteText\n1000\tPrefers delivery on Mondays.\n(1 rows affected)\n", 0},
        {"usp_SetProductPrice and trg_Products_PriceHistory",
         "DECLARE @rc int\nEXEC @rc = dbo.usp_SetProductPrice 1, 8.40\n"
         "SELECT @rc AS rc, ProductID, OldPrice, NewPrice FROM dbo.PriceHistory\n"
         "EXEC @rc = dbo.usp_SetProductPrice 1, -1\nSELECT @rc AS rc\n",
         "rc\tProductID\tOldPrice\tNewPrice\n0\t1\t7.9000\t8.4000\n(1 rows affected)\n"
         "Msg 50000, Level 16, State 1, Procedure usp_SetProductPrice, Line 8\nA price cannot be negative.\n"
         "rc\n1\n(1 rows affected)\n", 1},
        {"usp_DiscontinueProduct",
         "EXEC dbo.usp_DiscontinueProduct 2\nSELECT Discontinued FROM dbo.Products WHERE ProductID = 2\n",
         "Discontinued\n1\n(1 rows affected)\n", 0},
        {"usp_UpdateStock and trg_StockLevels_NoNegative",
         "EXEC dbo.usp_UpdateStock 2, 1, 25, 'ADJ', 'count'\n"
         "SELECT WarehouseID, ProductID, QtyOnHand FROM dbo.StockLevels WHERE ProductID = 1 ORDER BY WarehouseID\n",
         "WarehouseID\tProductID\tQtyOnHand\n1\t1\t340\n2\t1\t25\n(2 rows affected)\n", 0},
        {"usp_TransferStock",
         "EXEC dbo.usp_TransferStock 1, 2, 1, 40\n"
         "SELECT WarehouseID, QtyOnHand FROM dbo.StockLevels WHERE ProductID = 1 ORDER BY WarehouseID\n"
         "SELECT WarehouseID, Quantity, Reason FROM dbo.StockMovements ORDER BY MovementID\n",
         "WarehouseID\tQtyOnHand\n1\t300\n2\t65\n(2 rows affected)\nWarehouseID\tQuantity\tReason\n2\t25\tADJ\n1\t-40\tTRF\n"
         "2\t40\tTRF\n(3 rows affected)\n", 0},
        {"trg_StockLevels_NoNegative refuses",
         "UPDATE dbo.StockLevels SET QtyOnHand = -1 WHERE ProductID = 3\nPRINT 'not reached'\nGO\n"
         "SELECT QtyOnHand FROM dbo.StockLevels WHERE ProductID = 3\n",
         "Msg 50000, Level 16, State 1, Procedure trg_StockLevels_NoNegative, Line 6\nStock cannot go below zero.\n"
         "QtyOnHand\n45\n(1 rows affected)\n", 1},
        {"usp_StockReport", "EXEC dbo.usp_StockReport 2\n",
         "Code\tSKU\tName\tQtyOnHand\tQtyReserved\nGOT1\tFS-M6-40\tHex bolt M6 x 40, box of 100\t65\t0\n"
         "GOT1\tTL-HAM-500\tClaw hammer 500 g\t45\t0\n", 0},
        {"usp_CreatePurchaseOrder",
         "DECLARE @po int\nEXEC dbo.usp_CreatePurchaseOrder 2, 1, @po OUTPUT\n"
         "SELECT @po AS PurchaseOrderID, SupplierID, Status FROM dbo.PurchaseOrders\n",
         "PurchaseOrderID\tSupplierID\tStatus\n1\t2\tO\n(1 rows affected)\n", 0},
        {"usp_ReceivePurchaseOrderLine",
         "SET NOCOUNT ON\nINSERT INTO dbo.PurchaseOrderLines (PurchaseOrderID, LineNumber, ProductID, Quantity, UnitCost) "
         "VALUES (1, 1, 4, 5, 90)\nDECLARE @rc int\nEXEC @rc = dbo.usp_ReceivePurchaseOrderLine 1, 1, 1, 5\n"
         "SELECT @rc AS rc, QtyReceived FROM dbo.PurchaseOrderLines\n"
         "SELECT QtyOnHand FROM dbo.StockLevels WHERE WarehouseID = 1 AND ProductID = 4\n",
         "rc\tQtyReceived\n0\t5\nQtyOnHand\n7\n", 0},
        {"usp_RegisterReturn", "EXEC dbo.usp_RegisterReturn 50000, 3, 1, N'Wrong size'\n"
                               "SELECT ReturnID, Quantity, Restocked FROM dbo.Returns\n",
         "ReturnID\tQuantity\tRestocked\n1\t1\t0\n(1 rows affected)\n", 0},
        {"trg_Returns_Restock",
         "UPDATE dbo.Returns SET Restocked = 1 WHERE ReturnID = 1\n"
         "SELECT WarehouseID, ProductID, Quantity, Reason, Reference FROM dbo.StockMovements WHERE Reason = 'RET'\n",
         "(1 rows affected)\nWarehouseID\tProductID\tQuantity\tReason\tReference\n1\t3\t1\tRET\t1\n(1 rows affected)\n", 0},
        {"usp_ShipOrder and trg_Orders_Audit",
         "EXEC dbo.usp_ShipOrder 50001, 1, 1, 'TRK-1'\nSELECT OrderID, TrackingNo FROM dbo.Shipments\n"
         "SELECT Status FROM sales.Orders WHERE OrderID = 50001\n"
         "SELECT Action, KeyValue FROM dbo.AuditLog WHERE TableName = 'Orders'\n",
         "OrderID\tTrackingNo\n50001\tTRK-1\n(1 rows affected)\nStatus\nS\n(1 rows affected)\nAction\tKeyValue\nW\t50001\n"
         "(1 rows affected)\n", 0},
        {"usp_PurgeAuditLog", "EXEC dbo.usp_PurgeAuditLog 0\nSELECT COUNT(*) AS Remaining FROM dbo.AuditLog\n",
         "Remaining\n0\n(1 rows affected)\n", 0},
        {"usp_AddOrder",
         "DECLARE @o int, @rc int\nEXEC @rc = sales.usp_AddOrder 1000, 2, NULL, @o OUTPUT\nSELECT @rc AS rc, @o AS OrderID\n"
         "EXEC @rc = sales.usp_AddOrder 1003, @OrderID = @o OUTPUT\nSELECT @rc AS rc\n",
         "rc\tOrderID\n0\t50002\n(1 rows affected)\nMsg 50000, Level 16, State 1, Procedure usp_AddOrder, Line 10\n"
         "Customer 1003 is blocked.\nrc\n1\n(1 rows affected)\n", 1},
        {"usp_AddOrderLine",
         "EXEC sales.usp_AddOrderLine 50002, 1, 3\nEXEC sales.usp_AddOrderLine 50002, 4, 1\n"
         "SELECT LineNumber, ProductID, Quantity, UnitPrice FROM sales.OrderLines WHERE OrderID = 50002\n",
         "LineNumber\tProductID\tQuantity\tUnitPrice\n1\t1\t3\t8.4000\n2\t4\t1\t129.0000\n(2 rows affected)\n", 0},
        {"usp_CancelOrder",
         "EXEC sales.usp_CancelOrder 50000\nEXEC sales.usp_CancelOrder 50002\n"
         "SELECT Status FROM sales.Orders WHERE OrderID = 50002\n",
         "Msg 50000, Level 16, State 1, Procedure usp_CancelOrder, Line 7\nOrder 50000 cannot be cancelled.\n"
         "Status\nC\n(1 rows affected)\n", 1},
        {"usp_CreateInvoice",
         "DECLARE @inv int\nEXEC sales.usp_CreateInvoice 50001, @inv OUTPUT\n"
         "SELECT @inv AS InvoiceID, InvoiceNo, NetAmount, VatAmount FROM sales.Invoices WHERE InvoiceID = @inv\n",
         "InvoiceID\tInvoiceNo\tNetAmount\tVatAmount\n2\tINV-050001\t129.0000\t24.5100\n(1 rows affected)\n", 0},
        {"usp_RecordPayment and trg_Payments_Check",
         "EXEC sales.usp_RecordPayment 1, 50\nSELECT PaidAmount FROM sales.Invoices WHERE InvoiceID = 1\n",
         "PaidAmount\n50.0000\n(1 rows affected)\n", 0},
        {"trg_Payments_Check refuses",
         "EXEC sales.usp_RecordPayment 1, -5\nPRINT 'not reached'\nGO\nSELECT COUNT(*) AS Payments FROM sales.Payments\n",
         "Msg 50000, Level 16, State 1, Procedure trg_Payments_Check, Line 6\nA payment must be positive.\n"
         "Payments\n1\n(1 rows affected)\n", 1},
        {"usp_QuoteToOrder",
         "SET NOCOUNT ON\nINSERT INTO sales.Quotes (CustomerID, ValidUntil) VALUES (1001, '20051231')\n"
         "INSERT INTO sales.QuoteLines VALUES (1, 1, 2, 4, 3.10)\nDECLARE @o int, @rc int\n"
         "EXEC @rc = sales.usp_QuoteToOrder 1, @o OUTPUT\nSELECT @rc AS rc, @o AS OrderID\n"
         "SELECT OrderID, ProductID, Quantity FROM sales.OrderLines WHERE OrderID = @o\n"
         "EXEC @rc = sales.usp_QuoteToOrder 1, @o OUTPUT\n",
         "rc\tOrderID\n0\t50003\nOrderID\tProductID\tQuantity\n50003\t2\t4\n"
         "Msg 50000, Level 16, State 1, Procedure usp_QuoteToOrder, Line 10\nQuote 1 is unknown or already ordered.\n", 1},
        {"usp_UpdateStock", "EXEC dbo.usp_UpdateStock 1, 3, 5\nSELECT QtyOnHand FROM dbo.StockLevels WHERE WarehouseID = 1 AND ProductID = 3\n",
         "QtyOnHand\n5\n(1 rows affected)\n", 0},
        {"trg_Employees_NoDelete",
         "DELETE FROM dbo.Employees WHERE EmployeeID = 2\nSELECT EmployeeID, IsActive FROM dbo.Employees\n",
         "(1 rows affected)\nEmployeeID\tIsActive\n1\t1\n2\t0\n(2 rows affected)\n", 0},
        {"trg_vw_OpenOrders_Insert",
         "INSERT INTO sales.vw_OpenOrders (OrderID, CustomerID, Customer, OrderDate, RequiredDate, Status) "
         "VALUES (0, 1002, N'x', '20050401', NULL, 'X')\n"
         "SELECT OrderID, OrderDate, Status FROM sales.Orders WHERE CustomerID = 1002 ORDER BY OrderID\n",
         "(1 rows affected)\nOrderID\tOrderDate\tStatus\n50001\t2005-03-15 16:40:00.000\tS\n"
         "50004\t2005-04-01 00:00:00.000\tN\n(2 rows affected)\n", 0},
    };
    // The embedded: prefix with the demo/server path points each run at the server that the demo
    // command built.
    const QString server = QStringLiteral("embedded:") + s_dir->filePath(QStringLiteral("demo/server"));
    for (const Script& s : scripts) {
        // Every script goes to the same file, truncated each time, and is passed to tavro-admin
        // sql with -i, against database Demo.
        const QString file = s_dir->filePath(QStringLiteral("script.sql"));
        QFile f(file);
        // ASSERT_TRUE ends the test if the file cannot be opened, so no run starts on a missing or
        // stale script.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(s.sql);
        f.close();
        const AdminRun r = runAdmin({"sql", "-S", server, "-d", "Demo", "-E", "-i", file});
        // The whole stdout is compared as one string, so row order, tabs and every count line must
        // match exactly; the script name is streamed into the failure message.
        EXPECT_EQ(r.out.toStdString(), std::string(s.expected)) << s.name;
        // On a status mismatch the run's stderr is printed after the script name.
        EXPECT_EQ(r.status, s.status) << s.name << "\n" << r.err.toStdString();
    }
}

} // namespace
