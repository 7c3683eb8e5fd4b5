-- unittest.sql: a unit-test framework for stored procedures.
-- Tests are procedures named test_*; tsu_RunAll runs them all and keeps the results.

SET NOCOUNT ON
GO

IF @@MICROSOFTVERSION / 0x01000000 < 8
BEGIN
    RAISERROR('The framework needs SQL Server 2000 or later.', 20, 1) WITH LOG
END
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_Result]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1)
    DROP TABLE [dbo].[tsu_Result]
GO
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_Run]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1)
    DROP TABLE [dbo].[tsu_Run]
GO

CREATE TABLE [dbo].[tsu_Run] (
    [RunId]    int IDENTITY (1, 1) NOT NULL CONSTRAINT [PK_tsu_Run] PRIMARY KEY,
    [Started]  datetime NOT NULL CONSTRAINT [DF_tsu_Run_Started] DEFAULT (GETDATE()),
    [Finished] datetime NULL,
    [Tests]    int NOT NULL DEFAULT (0),
    [Failures] int NOT NULL DEFAULT (0),
    [Passed]   AS ([Tests] - [Failures])
)
GO

CREATE TABLE [dbo].[tsu_Result] (
    [RunId]    int NOT NULL
               CONSTRAINT [FK_tsu_Result_tsu_Run] REFERENCES [dbo].[tsu_Run] ([RunId]) ON DELETE CASCADE,
    [TestName] sysname NOT NULL,
    [Outcome]  varchar(7) NOT NULL CONSTRAINT [CK_tsu_Result_Outcome] CHECK ([Outcome] IN ('pass', 'fail', 'error')),
    [Expected] sql_variant NULL,
    [Actual]   sql_variant NULL,
    [Message]  nvarchar(255) NULL,
    CONSTRAINT [PK_tsu_Result] PRIMARY KEY CLUSTERED ([RunId], [TestName])
)
GO

-- ---------------------------------------------------------------------------
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_AssertEquals]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[tsu_AssertEquals]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[tsu_AssertEquals]
    @Expected sql_variant,
    @Actual   sql_variant,
    @Message  nvarchar(255) = NULL
AS
    SET NOCOUNT ON
    IF (@Expected = @Actual) OR (@Expected IS NULL AND @Actual IS NULL)
        RETURN 0

    DECLARE @text nvarchar(255)
    SET @text = ISNULL(@Message + N': ', N'') + N'expected <' + ISNULL(CAST(@Expected AS nvarchar(100)), N'NULL')
              + N'> but was <' + ISNULL(CAST(@Actual AS nvarchar(100)), N'NULL') + N'>'
    INSERT INTO #tsu_Failure (Expected, Actual, Message) VALUES (@Expected, @Actual, @text)
    RETURN 1
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_AssertTablesEqual]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[tsu_AssertTablesEqual]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- Two tables of the same columns hold the same rows when their counts and row checksums agree.
CREATE PROCEDURE [dbo].[tsu_AssertTablesEqual]
    @Expected sysname,
    @Actual   sysname
AS
    SET NOCOUNT ON
    DECLARE @sql nvarchar(4000), @c1 bigint, @c2 bigint, @n1 int, @n2 int
    SET @sql = N'SELECT @c = ISNULL(SUM(CAST(BINARY_CHECKSUM(*) AS bigint)), 0), @n = COUNT(*) FROM ' + @Expected
    EXEC sp_executesql @sql, N'@c bigint OUTPUT, @n int OUTPUT', @c1 OUTPUT, @n1 OUTPUT
    SET @sql = N'SELECT @c = ISNULL(SUM(CAST(BINARY_CHECKSUM(*) AS bigint)), 0), @n = COUNT(*) FROM ' + @Actual
    EXEC sp_executesql @sql, N'@c bigint OUTPUT, @n int OUTPUT', @c2 OUTPUT, @n2 OUTPUT

    DECLARE @r int
    EXEC @r = dbo.tsu_AssertEquals @n1, @n2, N'rows'
    IF @r = 0
        EXEC @r = dbo.tsu_AssertEquals @c1, @c2, N'checksum of the rows'
    RETURN @r
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_RunTest]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[tsu_RunTest]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[tsu_RunTest]
    @RunId    int,
    @TestName sysname
AS
    SET NOCOUNT ON
    DECLARE @err int, @outcome varchar(7)
    DECLARE @failures table (Seq int IDENTITY, Expected sql_variant NULL, Actual sql_variant NULL, Message nvarchar(255) NULL)
    CREATE TABLE #tsu_Failure (Expected sql_variant NULL, Actual sql_variant NULL, Message nvarchar(255) NULL)

    -- What the test changes is rolled back; its failures are kept in a table variable.
    BEGIN TRANSACTION
    SAVE TRANSACTION tsu_test
    EXEC @TestName
    SET @err = @@ERROR
    INSERT INTO @failures (Expected, Actual, Message) SELECT Expected, Actual, Message FROM #tsu_Failure
    IF @@TRANCOUNT > 0
        ROLLBACK TRANSACTION tsu_test
    IF @@TRANCOUNT > 0
        COMMIT TRANSACTION

    IF @err <> 0
        SET @outcome = 'error'
    ELSE IF EXISTS (SELECT * FROM @failures)
        SET @outcome = 'fail'
    ELSE
        SET @outcome = 'pass'

    INSERT INTO dbo.tsu_Result (RunId, TestName, Outcome, Expected, Actual, Message)
    SELECT TOP 1 @RunId, @TestName, @outcome, Expected, Actual, Message FROM @failures ORDER BY Seq
    IF @@ROWCOUNT = 0
        INSERT INTO dbo.tsu_Result (RunId, TestName, Outcome) VALUES (@RunId, @TestName, @outcome)

    UPDATE dbo.tsu_Run
    SET    Tests = Tests + 1,
           Failures = Failures + CASE WHEN @outcome = 'pass' THEN 0 ELSE 1 END
    WHERE  RunId = @RunId
    DROP TABLE #tsu_Failure
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_RunAll]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[tsu_RunAll]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[tsu_RunAll]
    @RunId int = NULL OUTPUT
AS
    SET NOCOUNT ON
    DECLARE @name sysname
    INSERT INTO dbo.tsu_Run DEFAULT VALUES
    SET @RunId = SCOPE_IDENTITY()

    DECLARE tests CURSOR LOCAL FOR
        SELECT name FROM dbo.sysobjects
        WHERE  xtype = 'P' AND name LIKE 'test[_]%' AND OBJECTPROPERTY(id, N'IsMSShipped') = 0
        ORDER BY name
    OPEN tests
    FETCH NEXT FROM tests INTO @name
    WHILE @@FETCH_STATUS = 0
    BEGIN
        EXEC dbo.tsu_RunTest @RunId, @name
        FETCH NEXT FROM tests INTO @name
    END
    CLOSE tests
    DEALLOCATE tests

    UPDATE dbo.tsu_Run SET Finished = GETDATE() WHERE RunId = @RunId
    RETURN (SELECT Failures FROM dbo.tsu_Run WHERE RunId = @RunId)
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_Report]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[tsu_Report]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[tsu_Report]
    @RunId int,
    @Style int = 120
AS
    SET NOCOUNT ON
    IF 'pass' = ALL (SELECT Outcome FROM dbo.tsu_Result WHERE RunId = @RunId)
        PRINT 'All tests passed.'
    ELSE IF 'error' = ANY (SELECT Outcome FROM dbo.tsu_Result WHERE RunId = @RunId)
        PRINT 'Some tests ended in errors.'
    ELSE
        PRINT 'Some tests failed.'

    SELECT r.TestName, r.Outcome, r.Message,
           SQL_VARIANT_PROPERTY(r.Expected, 'BaseType') AS ExpectedType
    FROM   dbo.tsu_Result r
    WHERE  r.RunId = @RunId
    ORDER BY r.TestName

    SELECT CONVERT(varchar(10), Started, @Style) AS Day, Tests, Passed, Failures
    FROM   dbo.tsu_Run
    WHERE  RunId = @RunId
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
-- An old procedure that compares with = NULL, kept under the settings it was written for.
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[tsu_ResultsWithMessage]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[tsu_ResultsWithMessage]
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS OFF
GO
CREATE PROCEDURE [dbo].[tsu_ResultsWithMessage]
    @RunId int,
    @Message nvarchar(255) = NULL
AS
    SET NOCOUNT ON
    SELECT COUNT(*) FROM dbo.tsu_Result WHERE RunId = @RunId AND Message = @Message
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
-- The framework's own tests.

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[test_Arithmetic]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[test_Arithmetic]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[test_Arithmetic]
AS
    DECLARE @a int, @b decimal(5, 2)
    SELECT @a = 7 / 2, @b = 7 / 2.0
    EXEC dbo.tsu_AssertEquals 3, @a, N'integer division'
    EXEC dbo.tsu_AssertEquals 3.50, @b, N'decimal division'
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[test_Strings]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[test_Strings]
GO
CREATE PROCEDURE [dbo].[test_Strings]
AS
    DECLARE @s varchar(20), @n int
    SET @s = 'unit' + SPACE(1) + 'test'
    EXEC dbo.tsu_AssertEquals 'unit test', @s
    SET @n = LEN(@s)
    EXEC dbo.tsu_AssertEquals 10, @n, N'length'
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[test_TablesMatch]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[test_TablesMatch]
GO
CREATE PROCEDURE [dbo].[test_TablesMatch]
AS
    CREATE TABLE #expected (a int, b varchar(10))
    CREATE TABLE #actual (a int, b varchar(10))
    INSERT INTO #expected VALUES (1, 'one')
    INSERT INTO #expected VALUES (2, 'two')
    INSERT INTO #actual VALUES (2, 'two')
    INSERT INTO #actual VALUES (1, 'one')
    EXEC dbo.tsu_AssertTablesEqual '#expected', '#actual'
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[test_WrongSum]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[test_WrongSum]
GO
CREATE PROCEDURE [dbo].[test_WrongSum]
AS
    DECLARE @sum money
    SELECT @sum = SUM(v) FROM (SELECT $1.25 AS v UNION ALL SELECT $2.50) AS x
    EXEC dbo.tsu_AssertEquals $3.50, @sum, N'sum'
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

-- ---------------------------------------------------------------------------
-- Installation checks, with a procedure of this session only.
CREATE PROCEDURE #tsu_CheckInstall
    @missing int OUTPUT
AS
    SELECT @missing = 6 - COUNT(*)
    FROM   dbo.sysobjects
    WHERE  id IN (OBJECT_ID(N'dbo.tsu_AssertEquals'), OBJECT_ID(N'dbo.tsu_AssertTablesEqual'), OBJECT_ID(N'dbo.tsu_RunTest'),
                  OBJECT_ID(N'dbo.tsu_RunAll'), OBJECT_ID(N'dbo.tsu_Report'), OBJECT_ID(N'dbo.tsu_ResultsWithMessage'))
GO
DECLARE @missing int
EXEC #tsu_CheckInstall @missing OUTPUT
IF @missing <> 0
    RAISERROR('%d procedures of the framework are missing.', 16, 1, @missing)
ELSE
    PRINT 'The framework is installed.'
GO
DROP PROCEDURE #tsu_CheckInstall
GO

DECLARE @user sysname
SET @user = QUOTENAME(USER)
EXEC('GRANT EXECUTE ON dbo.tsu_RunAll TO ' + @user)
EXEC('GRANT EXECUTE ON dbo.tsu_Report TO ' + @user)
EXEC('GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.tsu_Result TO ' + @user)
EXEC('REVOKE DELETE ON dbo.tsu_Result TO ' + @user)
GO
