// The same variable names run again and again (a loop, a procedure called in one, a cursor fetched
// into them) each reach the variable of the scope running them: the caller's and the callee's, one
// batch's and the next's, a cursor's query's at DECLARE and the batch's after it.

#include "EngineFixture.h"

namespace dbserver::test {

using VariableScopes = StatementCases;

TEST_F(VariableScopes, EachScopeReachesItsOwnVariables)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.VsRows (id int NOT NULL PRIMARY KEY, d datetime NOT NULL)\n"
                                   "INSERT dbo.VsRows VALUES (1, '20070101')\n"
                                   "INSERT dbo.VsRows VALUES (2, '20070102')\n"
                                   "INSERT dbo.VsRows VALUES (3, '20070103')\n"
                                   "CREATE TABLE dbo.VsLog (n int NOT NULL)")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.VsCount @n int OUTPUT AS\n"
                                   "DECLARE @id int, @d datetime, @i int SET @i = 0\n"
                                   "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT id, d FROM dbo.VsRows ORDER BY id\n"
                                   "OPEN c FETCH NEXT FROM c INTO @id, @d\n"
                                   "WHILE @@FETCH_STATUS = 0 BEGIN SET @i = @i + @id FETCH NEXT FROM c INTO @id, @d END\n"
                                   "CLOSE c DEALLOCATE c SET @n = @n * 100 + @i")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.VsDepth @n int, @out int OUTPUT AS\n"
                                   "DECLARE @i int SET @i = @n\n"
                                   "IF @n > 0 EXEC dbo.VsDepth @n - 1, @out OUTPUT\n"
                                   "SET @out = @out * 10 + @i")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.VsTwice (@n int) RETURNS int AS\n"
                                   "BEGIN DECLARE @i int SET @i = @n * 2 RETURN @i END")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE TRIGGER VsLogged ON dbo.VsLog FOR INSERT AS\n"
                                   "DECLARE @n int SELECT @n = COUNT(*) FROM inserted SET @n = @n + 1")),
              QString());
    check({
        // A procedure with variables of the caller's names, called in the caller's loop.
        {"DECLARE @n int, @i int, @id int SET @n = 0 SET @i = 0 SET @id = -1\n"
         "WHILE @i < 2 BEGIN SET @i = @i + 1 EXEC dbo.VsCount @n OUTPUT END SELECT @n, @i, @id",
         "606|2|-1"},
        // Recursion: each level its own @i.
        {"DECLARE @out int, @i int SET @out = 0 SET @i = 7 EXEC dbo.VsDepth 3, @out OUTPUT SELECT @out, @i",
         "123|7"},
        // A function and a trigger with the loop's names, run inside the loop.
        {"DECLARE @n int, @i int SET @n = 0 SET @i = 1\n"
         "WHILE @i <= 3 BEGIN SET @n = @n + dbo.VsTwice(@i) INSERT dbo.VsLog VALUES (@n) SET @i = @i + 1 END\n"
         "SELECT @n, @i",
         "12|4"},
        // The next batch declares its own: nothing of the last one's values.
        {"DECLARE @n int, @i int SELECT @n, @i",
         "NULL|NULL"},
        {"SELECT @n",
         "137,15,2:1:Must declare the variable '@n'."},
        // Dynamic SQL sees none of the caller's variables, and declares its own of the same names.
        {"DECLARE @n int SET @n = 5 EXEC('SELECT @n')",
         "137,15,2:1:Must declare the variable '@n'."},
        {"DECLARE @n int, @k int SET @n = 5 SET @k = 0\n"
         "WHILE @k < 3 BEGIN EXEC('DECLARE @n int SET @n = 1') SET @k = @k + 1 SET @n = @n + 1 END SELECT @n",
         "8"},
        {"DECLARE @n int, @r int SET @n = 2 SET @r = 0\n"
         "WHILE @n > 0 BEGIN EXEC sp_executesql N'SET @r = @r + @n', N'@n int, @r int OUTPUT', 10, @r OUTPUT "
         "SET @n = @n - 1 END SELECT @n, @r",
         "0|20"},
        // A name written in another case is the same variable.
        {"DECLARE @Count int SET @count = 1 WHILE @COUNT < 4 SET @cOUNT = @Count + 1 SELECT @count",
         "4"},
        // A DECLARE in a branch not taken declares all the same; a loop made of GOTO.
        {"DECLARE @i int SET @i = 0 IF @i > 0 BEGIN DECLARE @x int END SET @x = 7\n"
         "m: SET @i = @i + 1 IF @i < 3 GOTO m SELECT @i, @x",
         "3|7"},
        // The cursor's query keeps the values at DECLARE; the batch's variables go on alone.
        {"DECLARE @k int, @v int SET @k = 1 DECLARE c CURSOR LOCAL FOR SELECT @k + id FROM dbo.VsRows WHERE id = 1\n"
         "SET @k = 2 OPEN c FETCH NEXT FROM c INTO @v CLOSE c\n"
         "SET @k = @k + 1 OPEN c FETCH NEXT FROM c INTO @v SELECT @k, @v",
         "3|2"},
        // Cursors of one name: the GLOBAL one outside, the LOCAL one inside a procedure's scope.
        {"DECLARE @id int SET @id = 0\n"
         "DECLARE c CURSOR GLOBAL FOR SELECT id FROM dbo.VsRows ORDER BY id DESC\n"
         "OPEN c FETCH NEXT FROM c INTO @id\n"
         "DECLARE @n int SET @n = 0 EXEC dbo.VsCount @n OUTPUT\n"
         "FETCH NEXT FROM c INTO @id SELECT @id, @n, @@FETCH_STATUS CLOSE c DEALLOCATE c",
         "2|6|0"},
    });
}

// A GOTO passing over a DECLARE: the variable is there all the same (NULL until set) wherever its DECLARE
// stands earlier in the text, at the top of a batch as in a procedure, a trigger or a function.
TEST_F(VariableScopes, GotoPastDeclareStillDeclares)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.VsJumps (n int NULL)")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.VsJump @n int AS\n"
                                   "IF @n > 0 GOTO l DECLARE @x int SET @x = 1\n"
                                   "l: SELECT ISNULL(@x, @n)")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.VsJumpBlock AS\n"
                                   "BEGIN GOTO l DECLARE @x int, @t TABLE (a int) l: SET @x = 2\n"
                                   "INSERT @t VALUES (@x) SELECT a FROM @t END")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.VsJumpFn (@n int) RETURNS int AS\n"
                                   "BEGIN IF @n > 0 GOTO l DECLARE @x int SET @x = 1 l: RETURN ISNULL(@x, @n) END")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE TRIGGER VsJumped ON dbo.VsJumps FOR INSERT AS\n"
                                   "IF (SELECT n FROM inserted) IS NULL GOTO l DECLARE @x int SET @x = 1\n"
                                   "l: UPDATE dbo.VsJumps SET n = ISNULL(@x, -1) WHERE n IS NULL")),
              QString());
    check({
        {"GOTO l DECLARE @x int l: SET @x = 7 SELECT @x", "7"},
        {"GOTO l DECLARE @x int SET @x = 1 l: SELECT @x", "NULL"},
        // Into a block, and from THEN into ELSE past a DECLARE left behind in THEN.
        {"GOTO l BEGIN DECLARE @x int l: SET @x = 2 END SELECT @x", "2"},
        {"IF 1 = 1 BEGIN GOTO l DECLARE @y int END ELSE BEGIN l: SET @y = 3 END SELECT @y", "3"},
        // A loop back over the label: the DECLARE that runs later keeps the value.
        {"DECLARE @i int SET @i = 0\n"
         "again: SET @i = @i + 1 IF @i = 1 GOTO skip DECLARE @x int\n"
         "skip: SET @x = ISNULL(@x, 0) + @i IF @i < 3 GOTO again SELECT @i, @x",
         "3|6"},
        // A use before the DECLARE in the text stays undeclared.
        {"GOTO l DECLARE @y int l: SET @z = 1 DECLARE @z int",
         "137,15,2:1:Must declare the variable '@z'."},
        // A table variable and a cursor variable are declared too; a named cursor is made only by its DECLARE.
        {"GOTO l DECLARE @t TABLE (a int) l: INSERT @t VALUES (4) SELECT a FROM @t", "4"},
        {"GOTO l DECLARE @c CURSOR l: SET @c = CURSOR FOR SELECT 5 OPEN @c FETCH NEXT FROM @c", "5"},
        {"GOTO l DECLARE VsSkipped CURSOR FOR SELECT n FROM dbo.VsJumps WHERE n > 0 l: OPEN VsSkipped",
         "16916,16,1:1:A cursor with the name 'VsSkipped' does not exist."},
        {"EXEC dbo.VsJump 5", "5"},
        {"EXEC dbo.VsJump 0", "1"},
        {"EXEC dbo.VsJumpBlock", "2"},
        {"SELECT dbo.VsJumpFn(6), dbo.VsJumpFn(0)", "6|1"},
        {"INSERT dbo.VsJumps VALUES (NULL) SELECT n FROM dbo.VsJumps", "-1"},
        {"EXEC('GOTO l DECLARE @x int SET @x = 1 l: SELECT ISNULL(@x, 8)')", "8"},
    });
}

} // namespace dbserver::test
