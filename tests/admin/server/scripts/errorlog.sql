-- errorlog.sql: the tables and procedures of an application's error log,
-- with an archive database of its own. Run it in the application's database.

SET NOCOUNT ON
GO

/* ---- the archive database ------------------------------------------------ */

DECLARE @archive sysname
DECLARE @sql     nvarchar(4000)
SET @archive = DB_NAME() + N'_ErrorArchive'
IF DB_ID(@archive) IS NULL
BEGIN
    EXEC('CREATE DATABASE ' + @archive)
    IF @@ERROR <> 0
        RAISERROR('Could not create the archive database %s.', 16, 1, @archive)
END
SET @sql = N'USE ' + QUOTENAME(@archive) + N'
IF OBJECT_ID(N''dbo.ErrorArchive'') IS NULL
CREATE TABLE dbo.ErrorArchive (
    ErrorId     uniqueidentifier NOT NULL PRIMARY KEY,
    Application nvarchar(60) NOT NULL,
    Message     nvarchar(500) NOT NULL,
    TimeUtc     datetime NOT NULL)'
EXEC (@sql)
EXEC sp_dboption @archive, 'trunc. log', 'true'
GO

/* ---- tables -------------------------------------------------------------- */

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_Error]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1)
    DROP TABLE [dbo].[ELog_Error]
GO
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_Setting]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1)
    DROP TABLE [dbo].[ELog_Setting]
GO
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_Daily]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1)
    DROP TABLE [dbo].[ELog_Daily]
GO

CREATE TABLE [dbo].[ELog_Error]
(
    [ErrorId]     UNIQUEIDENTIFIER NOT NULL,
    [Application] NVARCHAR(60)  COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
    [Host]        NVARCHAR(50)  COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
    [Type]        NVARCHAR(100) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
    [Source]      NVARCHAR(60)  COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
    [Message]     NVARCHAR(500) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
    [User]        NVARCHAR(50)  COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
    [StatusCode]  INT NOT NULL,
    [TimeUtc]     DATETIME NOT NULL,
    [Sequence]    INT IDENTITY (1, 1) NOT NULL,
    [AllXml]      NTEXT COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL
)
ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

ALTER TABLE [dbo].[ELog_Error] WITH NOCHECK ADD
    CONSTRAINT [PK_ELog_Error] PRIMARY KEY NONCLUSTERED ([ErrorId]) ON [PRIMARY]
GO
ALTER TABLE [dbo].[ELog_Error] ADD
    CONSTRAINT [DF_ELog_Error_ErrorId] DEFAULT (NEWID()) FOR [ErrorId]
GO
CREATE NONCLUSTERED INDEX [IX_ELog_Error_App_Time_Seq] ON [dbo].[ELog_Error]
(
    [Application] ASC,
    [TimeUtc]     DESC,
    [Sequence]    DESC
)
ON [PRIMARY]
GO
EXEC sp_tableoption N'ELog_Error', 'text in row', 'ON'
GO

CREATE TABLE [dbo].[ELog_Setting]
(
    [Name]  varchar(50) NOT NULL CONSTRAINT [PK_ELog_Setting] PRIMARY KEY CLUSTERED,
    [Value] sql_variant NULL
)
GO
INSERT INTO dbo.ELog_Setting VALUES ('KeepDays', 30)
INSERT INTO dbo.ELog_Setting VALUES ('MailTo', N'ops@example.com')
INSERT INTO dbo.ELog_Setting VALUES ('MaxMessage', CAST(500 AS smallint))
INSERT INTO dbo.ELog_Setting VALUES ('Started', CAST('20040105 08:30' AS datetime))
GO

-- One row a day and application; Total is worked out from the other two.
CREATE TABLE [dbo].[ELog_Daily]
(
    [Day]         smalldatetime NOT NULL,
    [Application] nvarchar(60) NOT NULL,
    [Errors]      int NOT NULL CONSTRAINT [DF_ELog_Daily_Errors] DEFAULT (0),
    [Warnings]    int NOT NULL CONSTRAINT [DF_ELog_Daily_Warnings] DEFAULT (0),
    [Total]       AS ([Errors] + [Warnings]),
    [RunningTotal] int NULL,
    CONSTRAINT [PK_ELog_Daily] PRIMARY KEY CLUSTERED ([Application], [Day])
)
GO

/* ---- procedures ---------------------------------------------------------- */

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_LogError]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_LogError]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[ELog_LogError]
(
    @ErrorId     UNIQUEIDENTIFIER,
    @Application NVARCHAR(60),
    @Host        NVARCHAR(30),
    @Type        NVARCHAR(100),
    @Source      NVARCHAR(60),
    @Message     NVARCHAR(500),
    @User        NVARCHAR(50),
    @AllXml      NTEXT,
    @StatusCode  INT,
    @TimeUtc     DATETIME
)
AS

    SET NOCOUNT ON

    INSERT INTO [ELog_Error]
    ([ErrorId], [Application], [Host], [Type], [Source], [Message], [User], [AllXml], [StatusCode], [TimeUtc])
    VALUES
    (@ErrorId, @Application, @Host, @Type, @Source, @Message, @User, @AllXml, @StatusCode, @TimeUtc)

    IF @@ERROR <> 0
        RETURN 1

    DECLARE @Day smalldatetime
    SET @Day = CONVERT(smalldatetime, CONVERT(char(8), @TimeUtc, 112))

    IF NOT EXISTS (SELECT * FROM [ELog_Daily] WHERE [Application] = @Application AND [Day] = @Day)
        INSERT INTO [ELog_Daily] ([Day], [Application]) VALUES (@Day, @Application)

    IF @StatusCode >= 500
        UPDATE [ELog_Daily] SET [Errors] = [Errors] + 1 WHERE [Application] = @Application AND [Day] = @Day
    ELSE
        UPDATE [ELog_Daily] SET [Warnings] = [Warnings] + 1 WHERE [Application] = @Application AND [Day] = @Day

    RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_GetErrorXml]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_GetErrorXml]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[ELog_GetErrorXml]
(
    @Application NVARCHAR(60),
    @ErrorId     UNIQUEIDENTIFIER
)
AS

    SET NOCOUNT ON

    SELECT [ErrorId], [Type], [StatusCode]
    FROM   [ELog_Error] (NOLOCK)
    WHERE  [ErrorId] = @ErrorId AND [Application] = @Application
    FOR XML RAW
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_GetErrorsXml]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_GetErrorsXml]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[ELog_GetErrorsXml]
(
    @Application NVARCHAR(60),
    @PageIndex   INT = 0,
    @PageSize    INT = 15,
    @TotalCount  INT OUTPUT
)
AS

    SET NOCOUNT ON

    DECLARE @FirstTimeUTC DateTime
    DECLARE @FirstSequence int
    DECLARE @StartRow int
    DECLARE @StartRowIndex int

    SELECT @TotalCount = COUNT(1)
    FROM   [ELog_Error] (NOLOCK)
    WHERE  [Application] = @Application

    -- Get the ID of the first error for the requested page
    SET @StartRowIndex = @PageIndex * @PageSize + 1

    IF @StartRowIndex <= @TotalCount
    BEGIN

        SET ROWCOUNT @StartRowIndex

        SELECT
            @FirstTimeUTC = [TimeUtc],
            @FirstSequence = [Sequence]
        FROM
            [ELog_Error] (NOLOCK)
        WHERE
            [Application] = @Application
        ORDER BY
            [TimeUtc] DESC,
            [Sequence] DESC

    END
    ELSE
    BEGIN

        SET @PageSize = 0

    END

    -- Now set the row count to the requested page size and get
    -- all records below it for the pertaining application.
    SET ROWCOUNT @PageSize

    SELECT
        errorId     = [ErrorId],
        application = [Application],
        type        = [Type],
        statusCode  = [StatusCode],
        time        = CONVERT(VARCHAR(50), [TimeUtc], 126) + 'Z'
    FROM
        [ELog_Error] error (NOLOCK)
    WHERE
        [Application] = @Application
    AND
        [TimeUtc] <= @FirstTimeUTC
    AND
        [Sequence] <= @FirstSequence
    ORDER BY
        [TimeUtc] DESC,
        [Sequence] DESC
    FOR XML AUTO

    SET ROWCOUNT 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_TopTypes]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_TopTypes]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- The most frequent types of error, with every type tied with the last one.
CREATE PROCEDURE [dbo].[ELog_TopTypes]
    @Application NVARCHAR(60),
    @Count       INT = 3
AS
    SET NOCOUNT ON
    SELECT TOP 2 WITH TIES [Type], COUNT(*) AS [Errors]
    FROM   [ELog_Error] WITH (NOLOCK)
    WHERE  [Application] = @Application
    GROUP BY [Type]
    ORDER BY COUNT(*) DESC
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_UpdateRunningTotals]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_UpdateRunningTotals]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- The running total of each application's errors and warnings, day by day,
-- in one pass over the clustered index.
CREATE PROCEDURE [dbo].[ELog_UpdateRunningTotals]
    @Application NVARCHAR(60)
AS
    SET NOCOUNT ON
    DECLARE @Running int
    SET @Running = 0
    UPDATE [ELog_Daily] WITH (TABLOCKX)
    SET    @Running = [RunningTotal] = @Running + [Errors] + [Warnings]
    WHERE  [Application] = @Application
    RETURN @Running
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_GetSetting]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_GetSetting]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE [dbo].[ELog_GetSetting]
    @Name  varchar(50),
    @Value sql_variant OUTPUT
AS
    SET NOCOUNT ON
    SELECT @Value = [Value] FROM [ELog_Setting] WHERE [Name] = @Name
    IF @@ROWCOUNT = 0
    BEGIN
        RAISERROR('No setting is named %s.', 16, 1, @Name)
        RETURN 1
    END
    RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_Archive]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[ELog_Archive]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- Moves the errors older than the setting KeepDays to the archive database.
CREATE PROCEDURE [dbo].[ELog_Archive]
    @Now datetime = NULL
AS
    SET NOCOUNT ON
    DECLARE @keep int, @before datetime, @sql nvarchar(4000), @moved int
    IF @Now IS NULL
        SET @Now = GETUTCDATE()
    SELECT @keep = CAST([Value] AS int) FROM [ELog_Setting] WHERE [Name] = 'KeepDays'
    SET @before = DATEADD(day, -@keep, @Now)

    BEGIN TRANSACTION
    SET @sql = N'INSERT INTO ' + QUOTENAME(DB_NAME() + N'_ErrorArchive') + N'.dbo.ErrorArchive (ErrorId, Application, Message, TimeUtc)
SELECT ErrorId, Application, Message, TimeUtc FROM dbo.ELog_Error WHERE TimeUtc < @before'
    EXEC sp_executesql @sql, N'@before datetime', @before
    IF @@ERROR <> 0
    BEGIN
        ROLLBACK TRANSACTION
        RETURN -1
    END
    DELETE FROM [ELog_Error] WHERE [TimeUtc] < @before
    SET @moved = @@ROWCOUNT
    COMMIT TRANSACTION
    RETURN @moved
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

/* ---- views --------------------------------------------------------------- */

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[ELog_ErrorSummary]') AND OBJECTPROPERTY(id, N'IsView') = 1)
    DROP VIEW [dbo].[ELog_ErrorSummary]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE VIEW [dbo].[ELog_ErrorSummary]
AS
SELECT [Application], [StatusCode], COUNT(*) AS [Errors], MAX([TimeUtc]) AS [LastTimeUtc]
FROM   [dbo].[ELog_Error]
GROUP BY [Application], [StatusCode]
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

/* ---- rights -------------------------------------------------------------- */

DECLARE @user sysname
SET @user = QUOTENAME(USER)
EXEC('GRANT EXECUTE ON [dbo].[ELog_LogError] TO ' + @user)
EXEC('GRANT EXECUTE ON [dbo].[ELog_GetErrorXml] TO ' + @user)
EXEC('GRANT EXECUTE ON [dbo].[ELog_GetErrorsXml] TO ' + @user)
EXEC('GRANT SELECT ON [dbo].[ELog_ErrorSummary] TO ' + @user)
GO
GRANT EXECUTE ON [dbo].[ELog_TopTypes] TO [public]
GRANT SELECT ON [dbo].[ELog_ErrorSummary] TO [public]
GO
