// GOTO, WAITFOR, RAISERROR, the system variables, which errors end a statement,
// a procedure or the whole batch, transactions as the server counts them and
// procedures kept parsed: each script with the output a user sees.

#include "TsqlScript.h"

namespace {

using TsqlControl = TsqlScriptTest;

TEST_F(TsqlControl, GotoAndLabels)
{
    check({
        {"forward over statements", "PRINT 'a'\nGOTO skip\nPRINT 'b'\nskip:\nPRINT 'c'\n", "a\nc\n", 0},
        {"backward as a loop",
         "DECLARE @i int\nSET @i = 0\nagain:\nSET @i = @i + 1\nIF @i < 3 GOTO again\nPRINT @i\n", "3\n", 0},
        {"out of a loop and into a block",
         "DECLARE @i int\nSET @i = 0\nWHILE 1 = 1\nBEGIN\n  SET @i = @i + 1\n  IF @i = 2 GOTO out\nEND\n"
         "IF 1 = 0\nBEGIN\n  out:\n  PRINT 'in the block'\nEND\nPRINT @i\n",
         "in the block\n2\n", 0},
        {"into a loop's body, which then loops on",
         "DECLARE @i int\nSET @i = 5\nGOTO inside\nWHILE @i < 8\nBEGIN\n  PRINT 'top'\n  inside:\n  SET @i = @i + 1\n"
         "  PRINT @i\nEND\n",
         "6\ntop\n7\ntop\n8\n", 0},
        {"a label that is not there", "PRINT 'never'\nGOTO nowhere\n",
         "Msg 133, Level 15, State 1, Line 2\nA GOTO statement references the label 'nowhere' but the label has not "
         "been declared.\n", 1},
        {"a label twice", "x:\nPRINT 1\nx:\n",
         "Msg 132, Level 15, State 1, Line 3\nThe label 'x' has already been declared. Label names must be unique "
         "within a query batch or stored procedure.\n", 1},
    });
}

TEST_F(TsqlControl, WaitforAndRaiserror)
{
    check({
        {"WAITFOR DELAY waits and goes on", "WAITFOR DELAY '00:00:00.050'\nPRINT 'done'\n", "done\n", 0},
        {"WAITFOR with a bad time", "WAITFOR DELAY '1 minute'\nPRINT 'never'\n",
         "Msg 148, Level 15, State 1, Line 1\nIncorrect time syntax in time string '1 minute' used with WAITFOR.\n", 1},
        {"arguments of every kind",
         "RAISERROR('n=%d i=%i s=%s u=%u x=%x X=%X o=%o [%5d] [%-4s] [%.2s] [%05d] %% %s', 10, 1, 42, -7, 'abc', -1, "
         "255, 255, 8, 12, 'ab', 'xyz', 42)\n",
         "n=42 i=-7 s=abc u=4294967295 x=ff X=FF o=10 [   12] [ab  ] [xy] [00042] % (null)\n", 0},
        {"an error sets @@ERROR and the batch goes on",
         "RAISERROR('Order %d of %s failed.', 16, 3, 7, 'Ann') WITH NOWAIT\nPRINT @@ERROR\n",
         "Msg 50000, Level 16, State 3, Line 1\nOrder 7 of Ann failed.\n50000\n", 1},
        {"a message leaves @@ERROR at 0 unless WITH SETERROR",
         "RAISERROR('note', 0, 1)\nPRINT @@ERROR\nRAISERROR('note', 5, 1) WITH SETERROR\nPRINT @@ERROR\n",
         "note\n0\nnote\n50000\n", 0},
        {"a message number without a message",
         "RAISERROR(50001, 16, 1)\n",
         "Msg 18054, Level 16, State 1, Line 1\nError 50001, severity 16, state 1 was raised, but no message with that "
         "error number was found in sysmessages. If error is larger than 50000, make sure the user-defined message "
         "is added using sp_addmessage.\n", 1},
        {"a substitution of a type the server does not take", "RAISERROR('%d', 16, 1, CAST(1 AS bigint))\n",
         "Msg 2748, Level 16, State 1, Line 1\nCannot specify bigint data type (parameter 4) as a substitution "
         "parameter.\n", 1},
        {"severity above 18 needs WITH LOG", "RAISERROR('x', 19, 1)\n",
         "Msg 2754, Level 16, State 1, Line 1\nError severity levels greater than 18 can only be specified by members "
         "of the sysadmin role, using the WITH LOG option.\n", 1},
        {"a fatal severity ends the batch", "RAISERROR('fatal', 20, 1) WITH LOG\nPRINT 'never'\n",
         "Msg 50000, Level 20, State 1, Line 1\nfatal\n", 1},
    });
}

TEST_F(TsqlControl, SystemVariablesAndScopes)
{
    const AdminRun setup = run(QStringLiteral(
        "CREATE TABLE dbo.idt (id int IDENTITY(100, 1), v int)\nCREATE TABLE dbo.idu (id int IDENTITY(1, 1), v int)\nGO\n"
        "CREATE PROCEDURE dbo.p_ins\nAS\nSET NOCOUNT ON\nINSERT INTO dbo.idu (v) VALUES (1)\n"
        "SELECT @@NESTLEVEL AS nest, SCOPE_IDENTITY() AS inner_scope\nGO\n"));
    ASSERT_EQ(setup.status, 0) << setup.out.toStdString();
    check({
        {"@@IDENTITY follows every insert, SCOPE_IDENTITY() only the caller's own",
         "SET NOCOUNT ON\nINSERT INTO dbo.idt (v) VALUES (1)\nEXEC dbo.p_ins\n"
         "SELECT @@IDENTITY AS last_any, SCOPE_IDENTITY() AS last_here, @@NESTLEVEL AS nest\n",
         "nest\tinner_scope\n1\t1\nlast_any\tlast_here\tnest\n1\t100\t0\n", 0},
        {"SCOPE_IDENTITY() of a new batch", "SELECT SCOPE_IDENTITY() AS s\n", "s\nNULL\n(1 rows affected)\n", 0},
        {"@@SPID and @@TRANCOUNT",
         "SELECT CASE WHEN @@SPID > 0 THEN 'yes' END AS spid, @@TRANCOUNT AS tc\n",
         "spid\ttc\nyes\t0\n(1 rows affected)\n", 0},
    });
}

TEST_F(TsqlControl, StatementProcedureAndBatchErrors)
{
    const AdminRun setup = run(QStringLiteral(
        "CREATE TABLE dbo.uk (k int CONSTRAINT pk_uk PRIMARY KEY)\nGO\n"
        "CREATE PROCEDURE dbo.p_missing\nAS\nPRINT 'before'\nSELECT * FROM dbo.no_such_table\nPRINT 'not reached'\nGO\n"
        "CREATE PROCEDURE dbo.p_convert\nAS\nPRINT 'before'\nSELECT CAST('abc' AS int)\nPRINT 'not reached'\nGO\n"));
    ASSERT_EQ(setup.status, 0) << setup.out.toStdString();
    check({
        {"a constraint violation ends the statement only",
         "SET NOCOUNT ON\nINSERT INTO dbo.uk VALUES (1)\nINSERT INTO dbo.uk VALUES (1)\nPRINT @@ERROR\nDELETE FROM dbo.uk\n",
         "Msg 2627, Level 14, State 1, Line 3\nViolation of PRIMARY KEY constraint 'pk_uk'. Cannot insert "
         "duplicate key in object 'uk'.\nThe statement has been terminated.\n2627\n", 1},
        {"a conversion failure ends the batch", "PRINT 'a'\nSELECT CAST('abc' AS int)\nPRINT 'never'\n",
         "a\nMsg 245, Level 16, State 1, Line 2\nSyntax error converting the varchar value 'abc' to a column of data "
         "type int.\n", 1},
        {"a missing table ends the batch", "PRINT 'a'\nSELECT * FROM dbo.no_such_table\nPRINT 'never'\n",
         "a\nMsg 208, Level 16, State 1, Line 2\nInvalid object name 'dbo.no_such_table'.\n", 1},
        {"a missing table in a procedure ends the procedure; the caller goes on",
         "EXEC dbo.p_missing\nPRINT @@ERROR\n",
         "before\nMsg 208, Level 16, State 1, Procedure p_missing, Line 4\nInvalid object name 'dbo.no_such_table'.\n"
         "208\n", 1},
        {"a conversion failure in a procedure ends the caller's batch too", "EXEC dbo.p_convert\nPRINT 'never'\n",
         "before\nMsg 245, Level 16, State 1, Procedure p_convert, Line 4\nSyntax error converting the varchar value "
         "'abc' to a column of data type int.\n", 1},
    });
}

TEST_F(TsqlControl, Transactions)
{
    const AdminRun setup = run(QStringLiteral(
        "CREATE TABLE dbo.tt (v int)\nGO\n"
        "CREATE PROCEDURE dbo.p_opens\nAS\nBEGIN TRAN\nINSERT INTO dbo.tt VALUES (9)\nGO\n"
        "CREATE PROCEDURE dbo.p_rollsback\nAS\nROLLBACK\nGO\n"));
    ASSERT_EQ(setup.status, 0) << setup.out.toStdString();
    check({
        {"nested counts: only the outer COMMIT commits, ROLLBACK undoes all",
         "SET NOCOUNT ON\nBEGIN TRAN outer_t\nINSERT INTO dbo.tt VALUES (1)\nBEGIN TRAN\nPRINT @@TRANCOUNT\n"
         "INSERT INTO dbo.tt VALUES (2)\nCOMMIT\nPRINT @@TRANCOUNT\nROLLBACK\nPRINT @@TRANCOUNT\n"
         "SELECT COUNT(*) AS n FROM dbo.tt\n",
         "2\n1\n0\nn\n0\n", 0},
        {"SAVE TRAN and ROLLBACK to it; names are case sensitive",
         "SET NOCOUNT ON\nBEGIN TRAN\nINSERT INTO dbo.tt VALUES (1)\nSAVE TRAN sp\nINSERT INTO dbo.tt VALUES (2)\n"
         "SAVE TRAN SP\nINSERT INTO dbo.tt VALUES (3)\nROLLBACK TRAN sp\nPRINT @@TRANCOUNT\nCOMMIT\n"
         "SELECT v FROM dbo.tt\nDELETE FROM dbo.tt\n",
         "1\nv\n1\n", 0},
        {"a savepoint that is not there", "BEGIN TRAN\nROLLBACK TRAN nothere\nPRINT @@TRANCOUNT\nROLLBACK\n",
         "Msg 6401, Level 16, State 1, Line 2\nCannot roll back nothere. No transaction or savepoint of that name was "
         "found.\n1\n", 1},
        {"COMMIT and ROLLBACK without a transaction", "COMMIT TRAN\nROLLBACK TRAN\nSAVE TRAN x\n",
         "Msg 3902, Level 16, State 1, Line 1\nThe COMMIT TRANSACTION request has no corresponding BEGIN "
         "TRANSACTION.\nMsg 3903, Level 16, State 1, Line 2\nThe ROLLBACK TRANSACTION request has no corresponding "
         "BEGIN TRANSACTION.\nMsg 628, Level 16, State 1, Line 3\nCannot issue SAVE TRANSACTION when there is no "
         "active transaction.\n", 1},
        {"a procedure that leaves a transaction open",
         "SET NOCOUNT ON\nEXEC dbo.p_opens\nPRINT @@ERROR\nPRINT @@TRANCOUNT\n",
         "Msg 266, Level 16, State 2, Procedure p_opens, Line 0\nTransaction count after EXECUTE indicates that a "
         "COMMIT or ROLLBACK TRANSACTION statement is missing. Previous count = 0, current count = 1.\n266\n1\n", 1},
        {"the open transaction of the session before is rolled back", "SELECT COUNT(*) AS n FROM dbo.tt\n",
         "n\n0\n(1 rows affected)\n", 0},
        {"a procedure that rolls back the caller's transaction",
         "BEGIN TRAN\nEXEC dbo.p_rollsback\nPRINT @@TRANCOUNT\n",
         "Msg 266, Level 16, State 2, Procedure p_rollsback, Line 0\nTransaction count after EXECUTE indicates that a "
         "COMMIT or ROLLBACK TRANSACTION statement is missing. Previous count = 1, current count = 0.\n0\n", 1},
        {"XACT_ABORT: an error ends the batch and rolls back",
         "SET NOCOUNT ON\nSET XACT_ABORT ON\nBEGIN TRAN\nINSERT INTO dbo.tt VALUES (1)\nSELECT 1/0\nPRINT 'never'\n"
         "GO\nPRINT @@TRANCOUNT\nSELECT COUNT(*) AS n FROM dbo.tt\n",
         "Msg 8134, Level 16, State 1, Line 5\nDivide by zero error encountered.\n0\nn\n0\n", 1},
        {"without XACT_ABORT the failed statement alone is undone",
         "SET NOCOUNT ON\nBEGIN TRAN\nINSERT INTO dbo.tt VALUES (1)\nSELECT 1/0\nCOMMIT\nSELECT COUNT(*) AS n FROM dbo.tt\n"
         "DELETE FROM dbo.tt\n",
         "Msg 8134, Level 16, State 1, Line 4\nDivide by zero error encountered.\nThe statement has been terminated.\n"
         "n\n1\n", 1},
    });
}

TEST_F(TsqlControl, ProceduresAreKeptParsedUntilChanged)
{
    const AdminRun setup = run(QStringLiteral("CREATE PROCEDURE dbo.p_v\nAS\nPRINT 'one'\nGO\n"));
    ASSERT_EQ(setup.status, 0) << setup.out.toStdString();
    check({
        {"ALTER takes effect in the same session",
         "EXEC dbo.p_v\nGO\nALTER PROCEDURE dbo.p_v\nAS\nPRINT 'two'\nGO\nEXEC dbo.p_v\nEXEC dbo.p_v\n",
         "one\ntwo\ntwo\n", 0},
        {"sp_recompile marks it", "EXEC sp_recompile 'dbo.p_v'\nEXEC dbo.p_v\n",
         "Object 'dbo.p_v' was successfully marked for recompilation.\ntwo\n", 0},
        {"sp_recompile of nothing", "EXEC sp_recompile 'dbo.p_none'\n",
         "Msg 15009, Level 16, State 1, Line 1\nThe object 'dbo.p_none' does not exist in database 'master'.\n", 1},
        {"dropped and made again", "DROP PROCEDURE dbo.p_v\nGO\nCREATE PROCEDURE dbo.p_v\nAS\nPRINT 'three'\nGO\n"
                                   "EXEC dbo.p_v\n",
         "three\n", 0},
    });
}

} // namespace
