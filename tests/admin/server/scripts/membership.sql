/**********************************************************************/
/* membership.sql                                                     */
/* Members, roles and profiles of a web application.                  */
/* Run it in the application's database as its owner.                 */
/**********************************************************************/

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

DECLARE @dbname nvarchar(128)
SET @dbname = DB_NAME()
EXEC sp_dboption @dbname, N'bulkcopy', N'true'
EXEC sp_dboption @dbname, N'torn page', N'true'
EXEC sp_dboption @dbname, N'trunc.', N'true'
EXEC sp_dboption @dbname, N'autoclose', N'false'
GO

PRINT 'Creating the tables'
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_UsersInRoles]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[mb_UsersInRoles]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Profile]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[mb_Profile]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Roles]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[mb_Roles]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Users]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[mb_Users]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Applications]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[mb_Applications]
GO

CREATE TABLE [dbo].[mb_Applications] (
    [ApplicationName]        nvarchar(256) NOT NULL,
    [LoweredApplicationName] nvarchar(256) NOT NULL,
    [ApplicationId]          uniqueidentifier NOT NULL PRIMARY KEY NONCLUSTERED DEFAULT NEWID(),
    [Description]            nvarchar(256) NULL
) ON [PRIMARY]
GO
CREATE UNIQUE CLUSTERED INDEX [mb_Applications_Index] ON [dbo].[mb_Applications]([LoweredApplicationName]) ON [PRIMARY]
GO

CREATE TABLE [dbo].[mb_Users] (
    [ApplicationId]    uniqueidentifier NOT NULL FOREIGN KEY REFERENCES [dbo].[mb_Applications]([ApplicationId]),
    [UserId]           uniqueidentifier NOT NULL PRIMARY KEY NONCLUSTERED DEFAULT NEWID(),
    [UserName]         nvarchar(256) NOT NULL,
    [LoweredUserName]  AS LOWER([UserName]),
    [Email]            nvarchar(256) NULL,
    [IsApproved]       bit NOT NULL DEFAULT 1,
    [IsLockedOut]      bit NOT NULL DEFAULT 0,
    [FailedPasswordAttemptCount] int NOT NULL DEFAULT 0,
    [CreateDate]       datetime NOT NULL DEFAULT GETDATE(),
    [LastActivityDate] datetime NOT NULL DEFAULT GETDATE()
) ON [PRIMARY]
GO
CREATE UNIQUE CLUSTERED INDEX [mb_Users_Index] ON [dbo].[mb_Users]([ApplicationId], [UserName]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [mb_Users_Index2] ON [dbo].[mb_Users]([ApplicationId], [LastActivityDate]) ON [PRIMARY]
GO

CREATE TABLE [dbo].[mb_Roles] (
    [ApplicationId]    uniqueidentifier NOT NULL FOREIGN KEY REFERENCES [dbo].[mb_Applications]([ApplicationId]),
    [RoleId]           uniqueidentifier NOT NULL PRIMARY KEY NONCLUSTERED DEFAULT NEWID(),
    [RoleName]         nvarchar(256) NOT NULL,
    [Description]      nvarchar(256) NULL
) ON [PRIMARY]
GO
CREATE UNIQUE CLUSTERED INDEX [mb_Roles_Index] ON [dbo].[mb_Roles]([ApplicationId], [RoleName]) ON [PRIMARY]
GO

CREATE TABLE [dbo].[mb_UsersInRoles] (
    [UserId] uniqueidentifier NOT NULL PRIMARY KEY ([UserId], [RoleId])
             FOREIGN KEY REFERENCES [dbo].[mb_Users] ([UserId]) ON DELETE CASCADE,
    [RoleId] uniqueidentifier NOT NULL
             FOREIGN KEY REFERENCES [dbo].[mb_Roles] ([RoleId]) ON DELETE CASCADE
) ON [PRIMARY]
GO
CREATE INDEX [mb_UsersInRoles_index] ON [dbo].[mb_UsersInRoles]([RoleId]) ON [PRIMARY]
GO

CREATE TABLE [dbo].[mb_Profile] (
    [UserId]               uniqueidentifier NOT NULL PRIMARY KEY
                           FOREIGN KEY REFERENCES [dbo].[mb_Users] ([UserId]) ON DELETE CASCADE,
    [PropertyNames]        ntext NOT NULL,
    [PropertyValuesString] ntext NOT NULL,
    [LastUpdatedDate]      datetime NOT NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
EXEC sp_tableoption N'[dbo].[mb_Profile]', 'text in row', '6000'
GO

PRINT 'Creating the roles of the features'
GO
IF NOT EXISTS (SELECT name FROM sysusers WHERE issqlrole = 1 AND name = N'mb_Membership_FullAccess')
    EXEC sp_addrole N'mb_Membership_FullAccess'
IF NOT EXISTS (SELECT name FROM sysusers WHERE issqlrole = 1 AND name = N'mb_Membership_ReportingAccess')
    EXEC sp_addrole N'mb_Membership_ReportingAccess'
IF NOT EXISTS (SELECT name FROM sysusers WHERE issqlrole = 1 AND name = N'mb_Roles_FullAccess')
    EXEC sp_addrole N'mb_Roles_FullAccess'
GO

PRINT 'Creating the views'
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vw_mb_MembershipUsers]') and OBJECTPROPERTY(id, N'IsView') = 1)
drop view [dbo].[vw_mb_MembershipUsers]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE VIEW [dbo].[vw_mb_MembershipUsers]
AS SELECT u.UserId, u.UserName, u.LoweredUserName, u.Email, u.IsApproved, u.IsLockedOut,
          u.CreateDate, u.LastActivityDate, a.ApplicationName
   FROM   dbo.mb_Users u, dbo.mb_Applications a
   WHERE  u.ApplicationId = a.ApplicationId
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vw_mb_UsersInRoles]') and OBJECTPROPERTY(id, N'IsView') = 1)
drop view [dbo].[vw_mb_UsersInRoles]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE VIEW [dbo].[vw_mb_UsersInRoles]
AS SELECT ur.UserId, u.UserName, ur.RoleId, r.RoleName
   FROM   dbo.mb_UsersInRoles ur
          INNER JOIN dbo.mb_Users u ON u.UserId = ur.UserId
          INNER JOIN dbo.mb_Roles r ON r.RoleId = ur.RoleId
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

PRINT 'Creating the procedures'
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Applications_CreateApplication]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Applications_CreateApplication]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Applications_CreateApplication
    @ApplicationName nvarchar(256),
    @ApplicationId   uniqueidentifier OUTPUT
AS
BEGIN
    SELECT @ApplicationId = ApplicationId FROM dbo.mb_Applications WHERE LOWER(@ApplicationName) = LoweredApplicationName

    IF (@ApplicationId IS NULL)
    BEGIN
        DECLARE @TranStarted bit
        SET @TranStarted = 0

        IF (@@TRANCOUNT = 0)
        BEGIN
            BEGIN TRANSACTION
            SET @TranStarted = 1
        END
        ELSE
            SET @TranStarted = 0

        SELECT @ApplicationId = ApplicationId
        FROM dbo.mb_Applications WITH (UPDLOCK, HOLDLOCK)
        WHERE LOWER(@ApplicationName) = LoweredApplicationName

        IF (@ApplicationId IS NULL)
        BEGIN
            SELECT @ApplicationId = NEWID()
            INSERT dbo.mb_Applications (ApplicationId, ApplicationName, LoweredApplicationName)
            VALUES (@ApplicationId, @ApplicationName, LOWER(@ApplicationName))
        END

        IF (@TranStarted = 1)
        BEGIN
            IF (@@ERROR = 0)
            BEGIN
                SET @TranStarted = 0
                COMMIT TRANSACTION
            END
            ELSE
            BEGIN
                SET @TranStarted = 0
                ROLLBACK TRANSACTION
            END
        END
    END
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Membership_CreateUser]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Membership_CreateUser]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Membership_CreateUser
    @ApplicationName nvarchar(256),
    @UserName        nvarchar(256),
    @Email           nvarchar(256),
    @IsApproved      bit,
    @UserId          uniqueidentifier OUTPUT
AS
BEGIN
    DECLARE @ApplicationId uniqueidentifier
    SELECT  @ApplicationId = NULL

    DECLARE @ErrorCode int
    SET @ErrorCode = 0

    DECLARE @TranStarted bit
    SET @TranStarted = 0

    IF (@@TRANCOUNT = 0)
    BEGIN
        BEGIN TRANSACTION
        SET @TranStarted = 1
    END

    EXEC dbo.mb_Applications_CreateApplication @ApplicationName, @ApplicationId OUTPUT

    IF (@@ERROR <> 0)
    BEGIN
        SET @ErrorCode = -1
        GOTO Cleanup
    END

    IF (EXISTS (SELECT UserId FROM dbo.mb_Users (NOLOCK)
                WHERE LoweredUserName = LOWER(@UserName) AND ApplicationId = @ApplicationId))
    BEGIN
        SET @ErrorCode = 6
        GOTO Cleanup
    END

    IF (@Email IS NOT NULL AND EXISTS (SELECT * FROM dbo.mb_Users u (NOLOCK)
                WHERE u.ApplicationId = @ApplicationId AND LOWER(u.Email) = LOWER(@Email)))
    BEGIN
        SET @ErrorCode = 7
        GOTO Cleanup
    END

    SET @UserId = NEWID()
    INSERT INTO dbo.mb_Users (ApplicationId, UserId, UserName, Email, IsApproved)
    VALUES (@ApplicationId, @UserId, @UserName, @Email, @IsApproved)

    IF (@@ERROR <> 0)
    BEGIN
        SET @ErrorCode = -1
        GOTO Cleanup
    END

    IF (@TranStarted = 1)
    BEGIN
        SET @TranStarted = 0
        COMMIT TRANSACTION
    END

    RETURN 0

Cleanup:

    IF (@TranStarted = 1)
    BEGIN
        SET @TranStarted = 0
        ROLLBACK TRANSACTION
    END

    RETURN @ErrorCode
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Membership_GetUserByName]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Membership_GetUserByName]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Membership_GetUserByName
    @ApplicationName      nvarchar(256),
    @UserName             nvarchar(256),
    @UpdateLastActivity   bit = 0
AS
BEGIN
    DECLARE @UserId uniqueidentifier

    IF (@UpdateLastActivity = 1)
    BEGIN
        SELECT TOP 1 @UserId = u.UserId
        FROM    dbo.mb_Applications a, dbo.mb_Users u
        WHERE   LOWER(@ApplicationName) = a.LoweredApplicationName AND
                u.ApplicationId = a.ApplicationId AND
                LOWER(@UserName) = u.LoweredUserName

        IF (@@ROWCOUNT = 0)
            RETURN -1

        UPDATE dbo.mb_Users SET LastActivityDate = GETDATE() WHERE UserId = @UserId
    END

    SELECT TOP 1 u.UserName, u.Email, u.IsApproved, u.IsLockedOut
    FROM    dbo.mb_Applications a (NOLOCK), dbo.mb_Users u (NOLOCK)
    WHERE   LOWER(@ApplicationName) = a.LoweredApplicationName AND
            u.ApplicationId = a.ApplicationId AND
            LOWER(@UserName) = u.LoweredUserName

    IF (@@ROWCOUNT = 0)
        RETURN -1

    RETURN 0
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Membership_GetAllUsers]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Membership_GetAllUsers]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Membership_GetAllUsers
    @ApplicationName nvarchar(256),
    @PageIndex       int,
    @PageSize        int
AS
BEGIN
    DECLARE @ApplicationId uniqueidentifier
    SELECT  @ApplicationId = NULL
    SELECT  @ApplicationId = ApplicationId FROM dbo.mb_Applications WHERE LOWER(@ApplicationName) = LoweredApplicationName
    IF (@ApplicationId IS NULL)
        RETURN 0

    -- Set the page bounds
    DECLARE @PageLowerBound int
    DECLARE @PageUpperBound int
    DECLARE @TotalRecords   int
    SET @PageLowerBound = @PageSize * @PageIndex
    SET @PageUpperBound = @PageSize - 1 + @PageLowerBound

    -- Create a temp table to store the select results
    CREATE TABLE #PageIndexForUsers
    (
        IndexId int IDENTITY (0, 1) NOT NULL,
        UserId  uniqueidentifier
    )

    INSERT INTO #PageIndexForUsers (UserId)
    SELECT u.UserId
    FROM   dbo.mb_Users u
    WHERE  u.ApplicationId = @ApplicationId
    ORDER BY u.UserName

    SELECT @TotalRecords = @@ROWCOUNT

    SELECT u.UserName, u.Email, u.IsApproved
    FROM   dbo.mb_Users u, #PageIndexForUsers p
    WHERE  u.UserId = p.UserId AND
           p.IndexId >= @PageLowerBound AND p.IndexId <= @PageUpperBound
    ORDER BY u.UserName

    DROP TABLE #PageIndexForUsers
    RETURN @TotalRecords
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Membership_RecordFailedLogin]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Membership_RecordFailedLogin]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Membership_RecordFailedLogin
    @ApplicationName nvarchar(256),
    @UserName        nvarchar(256),
    @MaxAttempts     int
AS
BEGIN
    DECLARE @UserId uniqueidentifier
    DECLARE @Count  int

    UPDATE u
    SET    @UserId = u.UserId,
           @Count = u.FailedPasswordAttemptCount = u.FailedPasswordAttemptCount + 1
    FROM   dbo.mb_Users u, dbo.mb_Applications a
    WHERE  a.LoweredApplicationName = LOWER(@ApplicationName) AND
           u.ApplicationId = a.ApplicationId AND
           u.LoweredUserName = LOWER(@UserName)

    IF (@@ROWCOUNT = 0)
    BEGIN
        RAISERROR('The user ''%s'' was not found.', 16, 1, @UserName)
        RETURN -1
    END

    IF (@Count >= @MaxAttempts)
        UPDATE dbo.mb_Users SET IsLockedOut = 1 WHERE UserId = @UserId

    RETURN @Count
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Users_DeleteUser]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Users_DeleteUser]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Users_DeleteUser
    @ApplicationName  nvarchar(256),
    @UserName         nvarchar(256),
    @NumDeleted       int OUTPUT
AS
BEGIN
    DECLARE @UserId uniqueidentifier
    SELECT  @UserId     = NULL
    SELECT  @NumDeleted = 0

    SELECT  @UserId = u.UserId
    FROM    dbo.mb_Users u, dbo.mb_Applications a
    WHERE   u.LoweredUserName = LOWER(@UserName)
        AND u.ApplicationId = a.ApplicationId
        AND LOWER(@ApplicationName) = a.LoweredApplicationName

    IF (@UserId IS NULL)
        RETURN 1

    -- roles and profile go with the user (ON DELETE CASCADE)
    DELETE FROM dbo.mb_Users WHERE @UserId = UserId
    SELECT @NumDeleted = @@ROWCOUNT
    RETURN 0
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Roles_CreateRole]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Roles_CreateRole]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Roles_CreateRole
    @ApplicationName  nvarchar(256),
    @RoleName         nvarchar(256)
AS
BEGIN
    DECLARE @ApplicationId uniqueidentifier
    SELECT  @ApplicationId = NULL

    DECLARE @ErrorCode int
    SET @ErrorCode = 0

    DECLARE @TranStarted bit
    SET @TranStarted = 0

    IF (@@TRANCOUNT = 0)
    BEGIN
        BEGIN TRANSACTION
        SET @TranStarted = 1
    END

    EXEC dbo.mb_Applications_CreateApplication @ApplicationName, @ApplicationId OUTPUT

    IF (@@ERROR <> 0)
    BEGIN
        SET @ErrorCode = -1
        GOTO Cleanup
    END

    IF (EXISTS (SELECT RoleId FROM dbo.mb_Roles WHERE LOWER(RoleName) = LOWER(@RoleName) AND ApplicationId = @ApplicationId))
    BEGIN
        SET @ErrorCode = 1
        GOTO Cleanup
    END

    INSERT INTO dbo.mb_Roles (ApplicationId, RoleName) VALUES (@ApplicationId, @RoleName)

    IF (@@ERROR <> 0)
    BEGIN
        SET @ErrorCode = -1
        GOTO Cleanup
    END

    IF (@TranStarted = 1)
    BEGIN
        SET @TranStarted = 0
        COMMIT TRANSACTION
    END

    RETURN 0

Cleanup:

    IF (@TranStarted = 1)
    BEGIN
        SET @TranStarted = 0
        ROLLBACK TRANSACTION
    END

    RETURN @ErrorCode
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_UsersInRoles_AddUsersToRoles]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_UsersInRoles_AddUsersToRoles]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_UsersInRoles_AddUsersToRoles
    @ApplicationName  nvarchar(256),
    @UserNames        nvarchar(4000),
    @RoleNames        nvarchar(4000)
AS
BEGIN
    DECLARE @AppId uniqueidentifier
    SELECT  @AppId = NULL
    SELECT  @AppId = ApplicationId FROM dbo.mb_Applications WHERE LOWER(@ApplicationName) = LoweredApplicationName
    IF (@AppId IS NULL)
        RETURN 2

    DECLARE @TranStarted bit
    SET @TranStarted = 0

    IF (@@TRANCOUNT = 0)
    BEGIN
        BEGIN TRANSACTION
        SET @TranStarted = 1
    END

    DECLARE @tbNames  table(Name nvarchar(256) NOT NULL PRIMARY KEY)
    DECLARE @tbRoles  table(RoleId uniqueidentifier NOT NULL PRIMARY KEY)
    DECLARE @tbUsers  table(UserId uniqueidentifier NOT NULL PRIMARY KEY)
    DECLARE @Num      int
    DECLARE @Pos      int
    DECLARE @NextPos  int
    DECLARE @Name     nvarchar(256)

    SET @Num = 0
    SET @Pos = 1
    WHILE (@Pos <= LEN(@RoleNames))
    BEGIN
        SELECT @NextPos = CHARINDEX(N',', @RoleNames, @Pos)
        IF (@NextPos = 0 OR @NextPos IS NULL)
            SELECT @NextPos = LEN(@RoleNames) + 1
        SELECT @Name = RTRIM(LTRIM(SUBSTRING(@RoleNames, @Pos, @NextPos - @Pos)))
        SELECT @Pos = @NextPos + 1

        INSERT INTO @tbNames VALUES (@Name)
        SET @Num = @Num + 1
    END

    INSERT INTO @tbRoles
      SELECT RoleId
      FROM   dbo.mb_Roles ar, @tbNames t
      WHERE  LOWER(t.Name) = LOWER(ar.RoleName) AND ar.ApplicationId = @AppId

    IF (@@ROWCOUNT <> @Num)
    BEGIN
        SELECT TOP 1 Name
        FROM   @tbNames
        WHERE  LOWER(Name) NOT IN (SELECT LOWER(ar.RoleName) FROM dbo.mb_Roles ar, @tbRoles r WHERE r.RoleId = ar.RoleId)
        IF (@TranStarted = 1)
            ROLLBACK TRANSACTION
        RETURN 2
    END

    DELETE FROM @tbNames WHERE 1 = 1
    SET @Num = 0
    SET @Pos = 1

    WHILE (@Pos <= LEN(@UserNames))
    BEGIN
        SELECT @NextPos = CHARINDEX(N',', @UserNames, @Pos)
        IF (@NextPos = 0 OR @NextPos IS NULL)
            SELECT @NextPos = LEN(@UserNames) + 1
        SELECT @Name = RTRIM(LTRIM(SUBSTRING(@UserNames, @Pos, @NextPos - @Pos)))
        SELECT @Pos = @NextPos + 1

        INSERT INTO @tbNames VALUES (@Name)
        SET @Num = @Num + 1
    END

    INSERT INTO @tbUsers
      SELECT UserId
      FROM   dbo.mb_Users ar, @tbNames t
      WHERE  LOWER(t.Name) = ar.LoweredUserName AND ar.ApplicationId = @AppId

    IF (@@ROWCOUNT <> @Num)
    BEGIN
        IF (@TranStarted = 1)
            ROLLBACK TRANSACTION
        RETURN 1
    END

    IF (EXISTS (SELECT * FROM dbo.mb_UsersInRoles ur, @tbUsers tu, @tbRoles tr WHERE tu.UserId = ur.UserId AND tr.RoleId = ur.RoleId))
    BEGIN
        IF (@TranStarted = 1)
            ROLLBACK TRANSACTION
        RETURN 3
    END

    INSERT INTO dbo.mb_UsersInRoles (UserId, RoleId)
    SELECT UserId, RoleId
    FROM   @tbUsers, @tbRoles

    IF (@TranStarted = 1)
        COMMIT TRANSACTION
    RETURN 0
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_UsersInRoles_GetUsersInRoles]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_UsersInRoles_GetUsersInRoles]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_UsersInRoles_GetUsersInRoles
    @ApplicationName  nvarchar(256),
    @RoleName         nvarchar(256)
AS
BEGIN
    DECLARE @ApplicationId uniqueidentifier
    SELECT  @ApplicationId = NULL
    SELECT  @ApplicationId = ApplicationId FROM dbo.mb_Applications WHERE LOWER(@ApplicationName) = LoweredApplicationName
    IF (@ApplicationId IS NULL)
        RETURN(1)
    DECLARE @RoleId uniqueidentifier
    SELECT  @RoleId = NULL

    SELECT  @RoleId = RoleId
    FROM    dbo.mb_Roles
    WHERE   LOWER(@RoleName) = LOWER(RoleName) AND ApplicationId = @ApplicationId

    IF (@RoleId IS NULL)
        RETURN(1)

    SELECT u.UserName
    FROM   dbo.mb_Users u, dbo.mb_UsersInRoles ur
    WHERE  u.UserId = ur.UserId AND @RoleId = ur.RoleId AND u.ApplicationId = @ApplicationId
    ORDER BY u.UserName
    RETURN(0)
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Roles_GetRoleCounts]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Roles_GetRoleCounts]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- Every role of the application with its number of members, the empty ones too.
CREATE PROCEDURE dbo.mb_Roles_GetRoleCounts
    @ApplicationName  nvarchar(256)
AS
BEGIN
    SELECT r.RoleName, COUNT(ur.UserId) AS Members
    FROM   dbo.mb_Roles r
           INNER JOIN dbo.mb_Applications a ON a.ApplicationId = r.ApplicationId
           LEFT OUTER JOIN dbo.mb_UsersInRoles ur ON ur.RoleId = r.RoleId
    WHERE  a.LoweredApplicationName = LOWER(@ApplicationName)
    GROUP BY r.RoleName
    ORDER BY r.RoleName
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[mb_Profile_SetProperties]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[mb_Profile_SetProperties]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.mb_Profile_SetProperties
    @ApplicationName        nvarchar(256),
    @PropertyNames          ntext,
    @PropertyValuesString   ntext,
    @UserName               nvarchar(256)
AS
BEGIN
    DECLARE @UserId uniqueidentifier
    SELECT  @UserId = NULL

    SELECT @UserId = u.UserId
    FROM   dbo.mb_Users u, dbo.mb_Applications a
    WHERE  a.LoweredApplicationName = LOWER(@ApplicationName)
       AND u.ApplicationId = a.ApplicationId
       AND u.LoweredUserName = LOWER(@UserName)

    IF (@UserId IS NULL)
        RETURN -1

    BEGIN TRANSACTION
    IF (EXISTS (SELECT * FROM dbo.mb_Profile WITH (UPDLOCK) WHERE UserId = @UserId))
        UPDATE dbo.mb_Profile
        SET    PropertyNames = @PropertyNames, PropertyValuesString = @PropertyValuesString,
               LastUpdatedDate = GETDATE()
        WHERE  UserId = @UserId
    ELSE
        INSERT INTO dbo.mb_Profile (UserId, PropertyNames, PropertyValuesString, LastUpdatedDate)
        VALUES (@UserId, @PropertyNames, @PropertyValuesString, GETDATE())

    IF (@@ERROR <> 0)
    BEGIN
        ROLLBACK TRANSACTION
        RETURN -1
    END
    COMMIT TRANSACTION
    RETURN 0
END
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

PRINT 'Granting the rights'
GO
DECLARE @user sysname
SET @user = QUOTENAME(USER)
EXEC('GRANT EXECUTE ON dbo.mb_Membership_CreateUser TO ' + @user)
EXEC('GRANT EXECUTE ON dbo.mb_Membership_GetUserByName TO ' + @user)
EXEC('GRANT EXECUTE ON dbo.mb_Membership_GetAllUsers TO ' + @user)
EXEC('GRANT EXECUTE ON dbo.mb_Users_DeleteUser TO ' + @user)
EXEC('GRANT SELECT ON dbo.vw_mb_MembershipUsers TO ' + @user)
GO
GRANT EXECUTE ON [dbo].[mb_Membership_CreateUser] TO [mb_Membership_FullAccess]
GRANT EXECUTE ON [dbo].[mb_Membership_GetUserByName] TO [mb_Membership_FullAccess]
GRANT EXECUTE ON [dbo].[mb_Membership_GetAllUsers] TO [mb_Membership_ReportingAccess]
GRANT EXECUTE ON [dbo].[mb_Membership_RecordFailedLogin] TO [mb_Membership_FullAccess]
GRANT EXECUTE ON [dbo].[mb_Users_DeleteUser] TO [mb_Membership_FullAccess]
GRANT EXECUTE ON [dbo].[mb_Roles_CreateRole] TO [mb_Roles_FullAccess]
GRANT EXECUTE ON [dbo].[mb_UsersInRoles_AddUsersToRoles] TO [mb_Roles_FullAccess]
GRANT EXECUTE ON [dbo].[mb_UsersInRoles_GetUsersInRoles] TO [mb_Roles_FullAccess]
GRANT EXECUTE ON [dbo].[mb_Roles_GetRoleCounts] TO [mb_Roles_FullAccess]
GRANT EXECUTE ON [dbo].[mb_Profile_SetProperties] TO [mb_Membership_FullAccess]
GRANT SELECT ON [dbo].[vw_mb_MembershipUsers] TO [mb_Membership_ReportingAccess]
GRANT SELECT ON [dbo].[vw_mb_UsersInRoles] TO [mb_Roles_FullAccess]
GO
