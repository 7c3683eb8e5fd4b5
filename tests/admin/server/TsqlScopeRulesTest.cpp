// What a call leaves behind (@@ERROR and the return status after EXEC), what a
// ROLLBACK leaves of table variables, trigger pseudo tables, cursor variables,
// function arguments and return tables, and rights inside function and trigger
// bodies: each script through tavro-admin sql with the exact output a user sees.
// Objects are made each in a script of its own, so that their lines are those
// of their text.

#include "TsqlScript.h"

namespace {

class TsqlScopeRules : public TsqlScriptTest {
};

TEST_F(TsqlScopeRules, ErrorAndStatusAfterExec)
{
    setUp("CREATE PROCEDURE dbo.e_last AS\nSELECT 1/0\n");
    setUp("CREATE PROCEDURE dbo.e_early AS\nSET NOCOUNT ON\nSELECT 1/0\nPRINT 'goes on'\n");
    setUp("CREATE PROCEDURE dbo.e_ret AS\nRAISERROR('bad', 16, 1)\nRETURN 7\n");
    setUp("CREATE PROCEDURE dbo.e_raise AS\nRAISERROR('bad', 16, 1)\nRETURN\n");
    setUp("CREATE PROCEDURE dbo.e_ok AS\nSET NOCOUNT ON\n");
    check({
        {"its last statement failed",
         "DECLARE @rc int\nEXEC @rc = dbo.e_last\nSELECT @@ERROR AS err, @rc AS rc\n",
         "Msg 8134, Level 16, State 1, Procedure e_last, Line 2\nDivide by zero error encountered.\n"
         "The statement has been terminated.\nerr\trc\n8134\t-6\n(1 rows affected)\n", 1},
        {"an earlier one failed",
         "DECLARE @rc int\nEXEC @rc = dbo.e_early\nSELECT @@ERROR AS err, @rc AS rc\n",
         "Msg 8134, Level 16, State 1, Procedure e_early, Line 3\n"
         "Divide by zero error encountered.\nThe statement has been terminated.\ngoes on\nerr\trc\n"
         "0\t-6\n(1 rows affected)\n", 1},
        {"RETURN of a value",
         "DECLARE @rc int\nEXEC @rc = dbo.e_ret\nSELECT @@ERROR AS err, @rc AS rc\n",
         "Msg 50000, Level 16, State 1, Procedure e_ret, Line 2\nbad\nerr\trc\n0\t7\n"
         "(1 rows affected)\n", 1},
        {"RETURN without one",
         "DECLARE @rc int\nEXEC @rc = dbo.e_raise\nSELECT @@ERROR AS err, @rc AS rc\n",
         "Msg 50000, Level 16, State 1, Procedure e_raise, Line 2\nbad\nerr\trc\n0\t-6\n"
         "(1 rows affected)\n", 1},
        {"a procedure that works clears it",
         "DECLARE @rc int\nSELECT 1/0\nEXEC @rc = dbo.e_ok\nSELECT @@ERROR AS err, @rc AS rc\n",
         "Msg 8134, Level 16, State 1, Line 2\nDivide by zero error encountered.\n"
         "The statement has been terminated.\nerr\trc\n0\t0\n(1 rows affected)\n", 1},
        {"strings",
         "SET NOCOUNT ON\nEXEC ('SELECT 1/0')\nPRINT @@ERROR\nEXEC ('SELECT FROM')\nPRINT @@ERROR\n"
         "EXEC sp_executesql N'SELECT 1/0'\nPRINT @@ERROR\nEXEC sp_executesql N'PRINT 1'\n"
         "PRINT @@ERROR\n",
         "Msg 8134, Level 16, State 1, Line 1\nDivide by zero error encountered.\n"
         "The statement has been terminated.\n8134\nMsg 156, Level 15, State 1, Line 1\n"
         "Incorrect syntax near the keyword 'FROM'.\n156\nMsg 8134, Level 16, State 1, Line 1\n"
         "Divide by zero error encountered.\nThe statement has been terminated.\n8134\n1\n0\n", 1},
    });
}

TEST_F(TsqlScopeRules, TableVariablesOutliveRollback)
{
    check({
        {"rows and identity kept, a #table's rows undone",
         "SET NOCOUNT ON\nDECLARE @log TABLE (id int IDENTITY, msg varchar(20))\n"
         "CREATE TABLE #t (a int)\nINSERT @log (msg) VALUES ('before')\nBEGIN TRAN\n"
         "INSERT @log (msg) VALUES ('inside')\nINSERT #t VALUES (1)\nROLLBACK\n"
         "INSERT @log (msg) VALUES ('after')\nSELECT id, msg FROM @log\n"
         "SELECT COUNT(*) AS n FROM #t\n",
         "id\tmsg\n1\tbefore\n2\tinside\n3\tafter\nn\n0\n", 0},
        {"one declared inside the transaction",
         "SET NOCOUNT ON\nBEGIN TRAN\nDECLARE @new TABLE (a int PRIMARY KEY, b int DEFAULT 7)\n"
         "INSERT @new (a) VALUES (1)\nROLLBACK\nINSERT @new (a) VALUES (2)\nSELECT a, b FROM @new\n",
         "a\tb\n1\t7\n2\t7\n", 0},
        {"back to a save point",
         "SET NOCOUNT ON\nDECLARE @t TABLE (a int)\nCREATE TABLE #t (a int)\nBEGIN TRAN\n"
         "INSERT @t VALUES (1)\nSAVE TRAN s\nINSERT @t VALUES (2)\nINSERT #t VALUES (2)\n"
         "ROLLBACK TRAN s\nCOMMIT\nSELECT a FROM @t\nSELECT COUNT(*) AS n FROM #t\n",
         "a\n1\n2\nn\n0\n", 0},
    });
}

TEST_F(TsqlScopeRules, InsertedAndDeletedAreReadOnly)
{
    setUp("CREATE TABLE dbo.t287 (a int)\n");
    setUp("CREATE TRIGGER dbo.tr287 ON dbo.t287 FOR INSERT AS\nUPDATE inserted SET a = 2\nDELETE deleted\n"
          "INSERT inserted VALUES (3)\nUPDATE d SET a = 1 FROM deleted d\n");
    check({
        {"each write refused, the statement stands",
         "INSERT dbo.t287 VALUES (1)\nSELECT a FROM dbo.t287\n",
         "Msg 286, Level 16, State 1, Procedure tr287, Line 2\n"
         "The logical tables INSERTED and DELETED cannot be updated.\n"
         "Msg 286, Level 16, State 1, Procedure tr287, Line 3\n"
         "The logical tables INSERTED and DELETED cannot be updated.\n"
         "Msg 286, Level 16, State 1, Procedure tr287, Line 4\n"
         "The logical tables INSERTED and DELETED cannot be updated.\n"
         "Msg 286, Level 16, State 1, Procedure tr287, Line 5\n"
         "The logical tables INSERTED and DELETED cannot be updated.\n(1 rows affected)\na\n1\n"
         "(1 rows affected)\n", 1},
    });
}

TEST_F(TsqlScopeRules, CursorVariables)
{
    check({
        {"SET @c = CURSOR, a second variable on the same cursor, CLOSE, DEALLOCATE",
         "SET NOCOUNT ON\nCREATE TABLE #r (id int, v varchar(5))\nINSERT #r VALUES (1, 'a')\n"
         "INSERT #r VALUES (2, 'b')\nINSERT #r VALUES (3, 'c')\n"
         "DECLARE @c CURSOR, @d CURSOR, @v varchar(5)\n"
         "SET @c = CURSOR SCROLL STATIC FOR SELECT v FROM #r ORDER BY id\nOPEN @c\n"
         "FETCH NEXT FROM @c INTO @v\nPRINT @v\nSET @d = @c\nFETCH LAST FROM @d INTO @v\n"
         "PRINT @v + ' ' + CAST(@@FETCH_STATUS AS varchar(5)) + ' ' + CAST(@@CURSOR_ROWS AS varchar(5))\n"
         "DEALLOCATE @c\nFETCH PRIOR FROM @d INTO @v\nPRINT @v\nCLOSE @d\nDEALLOCATE @d\nOPEN @d\n",
         "a\nc 0 3\nb\nMsg 16950, Level 16, State 2, Line 19\n"
         "The variable '@d' does not currently have a cursor allocated to it.\n", 1},
        {"a loop with WHERE CURRENT OF",
         "SET NOCOUNT ON\nCREATE TABLE #w (id int, v int)\nINSERT #w VALUES (1, 10)\n"
         "INSERT #w VALUES (2, 20)\nDECLARE @c CURSOR, @id int\n"
         "SET @c = CURSOR FOR SELECT id FROM #w FOR UPDATE\nOPEN @c\nFETCH @c INTO @id\n"
         "WHILE @@FETCH_STATUS = 0\nBEGIN\n  UPDATE #w SET v = v + @id WHERE CURRENT OF @c\n"
         "  FETCH @c INTO @id\nEND\nSELECT id, v FROM #w\n",
         "id\tv\n1\t11\n2\t22\n", 0},
        {"errors",
         "DECLARE @c CURSOR, @i int\nOPEN @c\nSET @c = @i\nFETCH @i\n"
         "SET @c = CURSOR FOR SELECT 1 AS one\nOPEN @c\nOPEN @c\nFETCH @c\nDEALLOCATE @c\nFETCH @c\n",
         "Msg 16950, Level 16, State 2, Line 2\n"
         "The variable '@c' does not currently have a cursor allocated to it.\n"
         "Msg 16948, Level 16, State 1, Line 3\n"
         "The variable '@i' is not a cursor variable, but it is used in a place where a cursor variable is expected.\n"
         "Msg 16948, Level 16, State 1, Line 4\n"
         "The variable '@i' is not a cursor variable, but it is used in a place where a cursor variable is expected.\n"
         "Msg 16905, Level 16, State 1, Line 7\nThe cursor is already open.\none\n1\n"
         "(1 rows affected)\nMsg 16950, Level 16, State 2, Line 10\n"
         "The variable '@c' does not currently have a cursor allocated to it.\n", 1},
        {"SET @c = CURSOR takes no scope",
         "DECLARE @c CURSOR\nPRINT 'never'\nSET @c = CURSOR LOCAL FOR SELECT 1\n",
         "Msg 170, Level 15, State 1, Line 3\nLine 3: Incorrect syntax near 'LOCAL'.\n", 1},
        {"CURSOR_STATUS",
         "SET NOCOUNT ON\nCREATE TABLE #r (a int)\nINSERT #r VALUES (1)\nDECLARE @c CURSOR, @e CURSOR\n"
         "DECLARE g CURSOR GLOBAL STATIC FOR SELECT a FROM #r WHERE a > 5\n"
         "DECLARE d CURSOR LOCAL FOR SELECT a FROM #r WHERE a > 5\nSET @c = CURSOR STATIC FOR SELECT a FROM #r\n"
         "SELECT CURSOR_STATUS('variable', '@c') AS c, CURSOR_STATUS('variable', '@e') AS e, "
         "CURSOR_STATUS('variable', '@x') AS x, CURSOR_STATUS('global', 'g') AS g, CURSOR_STATUS('local', 'g') AS g_local\n"
         "OPEN @c\nOPEN g\nOPEN d\n"
         "SELECT CURSOR_STATUS('variable', '@c') AS c, CURSOR_STATUS('global', 'g') AS g, "
         "CURSOR_STATUS('local', 'd') AS d\nSELECT CURSOR_STATUS('table', 'g')\n",
         "c\te\tx\tg\tg_local\n-1\t-2\t-3\t-1\t-3\nc\tg\td\n1\t0\t1\n"
         "Msg 16998, Level 16, State 1, Line 13\nInvalid cursor type 'table' passed to cursor_status.\n", 1},
    });
}

TEST_F(TsqlScopeRules, CursorParameters)
{
    setUp("CREATE TABLE dbo.cp_t (v int)\nINSERT dbo.cp_t VALUES (1)\nINSERT dbo.cp_t VALUES (2)\n"
          "INSERT dbo.cp_t VALUES (3)\n");
    setUp("CREATE PROCEDURE dbo.cp_open @c CURSOR VARYING OUTPUT AS\n"
          "SET @c = CURSOR FORWARD_ONLY STATIC FOR SELECT v FROM dbo.cp_t ORDER BY v DESC\nOPEN @c\n");
    setUp("CREATE PROCEDURE dbo.cp_set @c CURSOR VARYING OUTPUT, @min int AS\n"
          "SET @c = CURSOR FOR SELECT v FROM dbo.cp_t WHERE v >= @min\n");
    setUp("CREATE PROCEDURE dbo.cp_outer @c CURSOR VARYING OUTPUT AS\nEXEC dbo.cp_open @c OUTPUT\n");
    check({
        {"the procedure's open cursor, read by the caller",
         "SET NOCOUNT ON\nDECLARE @x CURSOR, @v int\nEXEC dbo.cp_open @c = @x OUTPUT\nFETCH NEXT FROM @x INTO @v\n"
         "WHILE @@FETCH_STATUS = 0\nBEGIN\n  PRINT @v\n  FETCH NEXT FROM @x INTO @v\nEND\nCLOSE @x\nDEALLOCATE @x\n",
         "3\n2\n1\n", 0},
        {"a cursor set and not opened; one handed on through two procedures",
         "SET NOCOUNT ON\nDECLARE @x CURSOR, @y CURSOR, @v int\nEXEC dbo.cp_set @x OUTPUT, 2\n"
         "SELECT CURSOR_STATUS('variable', '@x') AS st\nOPEN @x\nFETCH @x INTO @v\nPRINT @v\n"
         "EXEC dbo.cp_outer @y OUTPUT\nFETCH @y INTO @v\nPRINT @v\nFETCH @x INTO @v\nPRINT @v\n",
         "st\n-1\n2\n3\n3\n", 0},
        {"errors",
         "DECLARE @x CURSOR, @i int\nEXEC dbo.cp_open @i OUTPUT\nEXEC dbo.cp_open 5\nEXEC dbo.cp_open @x\n"
         "FETCH @x\nEXEC dbo.cp_open @x OUTPUT\nEXEC dbo.cp_open @x OUTPUT\nFETCH @x\n",
         "Msg 206, Level 16, State 2, Line 2\nOperand type clash: int is incompatible with cursor\n"
         "Msg 206, Level 16, State 2, Line 3\nOperand type clash: int is incompatible with cursor\n"
         "Msg 16950, Level 16, State 2, Line 5\n"
         "The variable '@x' does not currently have a cursor allocated to it.\n"
         "Msg 16951, Level 16, State 1, Line 7\nThe variable '@x' cannot be used as a parameter because a CURSOR "
         "OUTPUT parameter must not have a cursor allocated to it before execution of the procedure.\n"
         "v\n3\n(1 rows affected)\n", 1},
        {"a cursor parameter must be OUTPUT",
         "CREATE PROCEDURE dbo.cp_in @c CURSOR VARYING AS\nOPEN @c\n",
         "Msg 2766, Level 16, State 1, Line 1\n"
         "The cursor parameter '@c' is missing the OUTPUT option.\n", 1},
    });
}

TEST_F(TsqlScopeRules, FunctionArgumentsAndReturnTables)
{
    setUp("CREATE FUNCTION dbo.fd_add (@a int, @b int = 10, @c varchar(5) = NULL) RETURNS varchar(20) AS BEGIN "
          "RETURN CAST(@a + @b AS varchar(10)) + ISNULL(@c, '-') END\n");
    setUp("CREATE FUNCTION dbo.fd_rows (@n int, @tag varchar(5) = 'r') RETURNS @t TABLE (id int IDENTITY(100, 5), "
          "tag varchar(10)) AS\nBEGIN\n  WHILE @n > 0\n  BEGIN\n    INSERT @t (tag) VALUES (@tag + CAST(@n AS "
          "varchar(5)))\n    SET @n = @n - 1\n  END\n  RETURN\nEND\n");
    setUp("CREATE FUNCTION dbo.fd_bad () RETURNS @t TABLE (id int IDENTITY, v int) AS\nBEGIN\n"
          "  INSERT @t (id, v) VALUES (1, 2)\n  RETURN\nEND\n");
    check({
        {"DEFAULT for an argument",
         "SELECT dbo.fd_add(1, DEFAULT, DEFAULT) AS d, dbo.fd_add(1, 2, 'x') AS e\n"
         "SELECT tag FROM dbo.fd_rows(2, DEFAULT)\n",
         "d\te\n11-\t3x\n(1 rows affected)\ntag\nr2\nr1\n(2 rows affected)\n", 0},
        {"DEFAULT where the parameter has none: the batch refused before any of it runs",
         "SELECT dbo.fd_add(1, DEFAULT, DEFAULT) AS d\nSELECT tag FROM dbo.fd_rows(2, DEFAULT)\n"
         "SELECT dbo.fd_add(DEFAULT, 1, 'x')\n",
         "Msg 313, Level 16, State 3, Line 3\n"
         "An insufficient number of arguments were supplied for the procedure or function dbo.fd_add.\n", 1},
        {"an identity column in the returned table",
         "SELECT id, tag FROM dbo.fd_rows(3, 'a')\n"
         "SELECT a.id, b.tag FROM dbo.fd_rows(2, 'x') a JOIN dbo.fd_rows(2, 'y') b ON a.id = b.id\n"
         "SELECT * FROM dbo.fd_bad()\n",
         "id\ttag\n100\ta3\n105\ta2\n110\ta1\n(3 rows affected)\nid\ttag\n100\ty2\n105\ty1\n"
         "(2 rows affected)\nMsg 544, Level 16, State 1, Procedure fd_bad, Line 3\n"
         "Cannot insert explicit value for identity column in table '@t' when IDENTITY_INSERT is set to OFF.\n"
         "The statement has been terminated.\n", 1},
    });
}

TEST_F(TsqlScopeRules, FunctionAndTriggerBodiesChainToTheirOwner)
{
    setUp("EXEC sp_addlogin 'oc', 'Oc#pw1'\nEXEC sp_grantdbaccess 'oc'\nEXEC sp_addlogin 'ow', 'Ow#pw1'\n"
          "EXEC sp_grantdbaccess 'ow'\nCREATE TABLE dbo.oc_secret (v int)\nINSERT dbo.oc_secret VALUES (42)\n"
          "CREATE TABLE ow.oc_other (v int)\nINSERT ow.oc_other VALUES (7)\nCREATE TABLE dbo.oc_tab (a int)\n"
          "CREATE TABLE dbo.oc_audit (a int)\n");
    setUp("CREATE FUNCTION dbo.oc_f () RETURNS int AS BEGIN RETURN (SELECT MAX(v) FROM dbo.oc_secret) END\n");
    setUp("CREATE FUNCTION dbo.oc_list () RETURNS @t TABLE (v int) AS BEGIN INSERT @t SELECT v FROM dbo.oc_secret "
          "RETURN END\n");
    setUp("CREATE FUNCTION dbo.oc_h ()\nRETURNS int AS BEGIN\nRETURN (SELECT MAX(v) FROM ow.oc_other)\nEND\n");
    setUp("CREATE TRIGGER dbo.oc_tr ON dbo.oc_tab FOR INSERT AS INSERT dbo.oc_audit SELECT a FROM inserted\n");
    setUp("GRANT EXECUTE ON dbo.oc_f TO oc\nGRANT EXECUTE ON dbo.oc_h TO oc\nGRANT SELECT ON dbo.oc_list TO oc\n"
          "GRANT INSERT ON dbo.oc_tab TO oc\n");
    check(
        {
            {"rights on the function and the table only; another owner's table needs the caller's",
             "SELECT dbo.oc_f() AS f\nSELECT v FROM dbo.oc_list()\nINSERT dbo.oc_tab VALUES (5)\n"
             "SELECT dbo.oc_h() AS g\nSELECT v FROM dbo.oc_secret\n",
             "f\n42\n(1 rows affected)\nv\n42\n(1 rows affected)\n(1 rows affected)\n(1 rows affected)\n"
             "Msg 229, Level 14, State 1, Procedure oc_h, Line 3\n"
             "SELECT permission denied on object 'oc_other', database 'master', owner 'ow'.\n"
             "Msg 229, Level 14, State 1, Line 5\n"
             "SELECT permission denied on object 'oc_secret', database 'master', owner 'dbo'.\n", 1},
        },
        QStringLiteral("oc"), QStringLiteral("Oc#pw1"));
    check({{"the trigger wrote its audit row", "SELECT a FROM dbo.oc_audit\n", "a\n5\n(1 rows affected)\n", 0}});
}

TEST_F(TsqlScopeRules, InsteadOfUpdateAndDeleteOnViews)
{
    setUp("CREATE TABLE dbo.vt_items (id int, name varchar(10), qty int)\nINSERT dbo.vt_items VALUES (1, 'a', 10)\n"
          "INSERT dbo.vt_items VALUES (2, 'b', 20)\nINSERT dbo.vt_items VALUES (3, 'c', 30)\n"
          "CREATE TABLE dbo.vt_log (op varchar(10), id int, old_qty int, new_qty int)\n");
    setUp("CREATE VIEW dbo.vt_v AS SELECT id, name, qty * 2 AS dbl FROM dbo.vt_items WHERE id < 3\n");
    setUp("CREATE VIEW dbo.vt_plain AS SELECT id, qty FROM dbo.vt_items\n");
    setUp("CREATE TRIGGER dbo.vt_upd ON dbo.vt_v INSTEAD OF UPDATE AS\nSET NOCOUNT ON\n"
          "INSERT dbo.vt_log SELECT CASE WHEN UPDATE(dbl) THEN 'dbl' ELSE 'name' END, i.id, d.dbl, i.dbl "
          "FROM inserted i JOIN deleted d ON d.id = i.id\n"
          "UPDATE t SET qty = i.dbl / 2, name = i.name FROM dbo.vt_items t JOIN inserted i ON i.id = t.id\n");
    setUp("CREATE TRIGGER dbo.vt_del ON dbo.vt_v INSTEAD OF DELETE AS\nSET NOCOUNT ON\n"
          "INSERT dbo.vt_log SELECT 'delete', id, dbl, NULL FROM deleted\n"
          "DELETE dbo.vt_items WHERE id IN (SELECT id FROM deleted)\n");
    check({
        {"the view's rows as deleted, with the SET applied as inserted",
         "UPDATE dbo.vt_v SET dbl = dbl + 2 WHERE id = 2\n"
         "UPDATE v SET name = 'z' FROM dbo.vt_v v WHERE v.name = 'a'\nDELETE dbo.vt_v WHERE id = 1\n"
         "DELETE dbo.vt_v WHERE id = 3\nSELECT id, name, qty FROM dbo.vt_items ORDER BY id\n"
         "SELECT op, id, old_qty, new_qty FROM dbo.vt_log\n",
         "(1 rows affected)\n(1 rows affected)\n(1 rows affected)\n(0 rows affected)\n"
         "id\tname\tqty\n2\tb\t21\n3\tc\t30\n(2 rows affected)\nop\tid\told_qty\tnew_qty\n"
         "dbl\t2\t40\t42\nname\t1\t20\t20\ndelete\t1\t20\tNULL\n(3 rows affected)\n", 0},
        {"a view without such a trigger changes its table",
         "UPDATE dbo.vt_plain SET qty = 1\nSELECT id, qty FROM dbo.vt_items ORDER BY id\n",
         "(2 rows affected)\nid\tqty\n2\t1\n3\t1\n(2 rows affected)\n", 0},
    });
}

} // namespace
