-- pending.sql: statements of install scripts of the time that this server does not take yet.
-- NOT part of the zero-error load test (InstallScriptsTest): each statement here still fails.
-- Move a statement back into its script when the server takes it.

-- From mapper.sql: a row version the mapper checks for optimistic concurrency. The server does not
-- fill a timestamp column: the INSERT fails with Msg 515 on it.
CREATE TABLE dbo.map_Versioned (
    Id     int NOT NULL PRIMARY KEY,
    Name   nvarchar(40) NOT NULL,
    RowVer timestamp NOT NULL
)
GO
INSERT INTO dbo.map_Versioned (Id, Name) VALUES (1, N'first')
GO

-- ---- from errorlog.sql: batches the server refuses yet -------------------------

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

-- ---- from unittest.sql: batches the server refuses yet -------------------------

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
SET ANSI_NULLS OFF
GO
DECLARE @missing int
EXEC #tsu_CheckInstall @missing OUTPUT
IF @missing <> 0
    RAISERROR('%d procedures of the framework are missing.', 16, 1, @missing)
ELSE
    PRINT 'The framework is installed.'
GO

DECLARE @user sysname
SET @user = QUOTENAME(USER)
EXEC('GRANT EXECUTE ON dbo.tsu_RunAll TO ' + @user)
EXEC('GRANT EXECUTE ON dbo.tsu_Report TO ' + @user)
EXEC('GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.tsu_Result TO ' + @user)
EXEC('REVOKE DELETE ON dbo.tsu_Result TO ' + @user)
GO

-- ---- from mapper.sql: batches the server refuses yet -------------------------

CREATE TABLE dbo.map_AllTypes (
    Id          int NOT NULL PRIMARY KEY,
    TinyValue   tinyint NULL,
    SmallValue  smallint NULL,
    BigValue    bigint NULL,
    DecValue    decimal(18, 4) NULL,
    NumValue    numeric(9, 2) NULL,
    SmallMoney  smallmoney NULL,
    FloatValue  float NULL,
    RealValue   real NULL,
    SmallDate   smalldatetime NULL,
    Guid        uniqueidentifier NULL DEFAULT NEWID(),
    Bytes       varbinary(16) NULL,
    FixedBytes  binary(4) NULL,
    Picture     image NULL,
    Note        text NULL,
    Variant     sql_variant NULL,
    Fixed       nchar(3) NULL
)
GO
EXEC sp_tableoption 'dbo.map_AllTypes', 'text in row', 'ON'
GO

INSERT INTO dbo.map_AllTypes (Id, TinyValue, SmallValue, BigValue, DecValue, NumValue, SmallMoney, FloatValue,
                              RealValue, SmallDate, Bytes, FixedBytes, Note, Variant, Fixed)
VALUES (1, 255, -32768, 9223372036854775807, 12345.6789, 1234567.89, 214748.3647, 1.5E+10,
        0.5, '2004-06-01 12:30', 0x0102, 0xDEADBEEF, 'note', CAST(42 AS bigint), N'abc')
INSERT INTO dbo.map_AllTypes (Id, Variant) VALUES (2, N'text')
INSERT INTO dbo.map_AllTypes (Id, Variant) VALUES (3, CAST('2004-06-01' AS datetime))
INSERT INTO dbo.map_AllTypes (Id, Variant) VALUES (4, 2.5)
GO
