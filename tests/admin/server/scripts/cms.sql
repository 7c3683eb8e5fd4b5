/*
    cms.sql -- the database of a small content management system:
    sites, pages in a tree, their versions and tags.
*/
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_PageTag]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[cms_PageTag]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_PageVersion]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[cms_PageVersion]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Page]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[cms_Page]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Tag]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[cms_Tag]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Site]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[cms_Site]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_rule_status]') and OBJECTPROPERTY(id, N'IsRule') = 1)
drop rule [dbo].[cms_rule_status]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_rule_sort]') and OBJECTPROPERTY(id, N'IsRule') = 1)
drop rule [dbo].[cms_rule_sort]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_default_status]') and OBJECTPROPERTY(id, N'IsDefault') = 1)
drop default [dbo].[cms_default_status]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_default_zero]') and OBJECTPROPERTY(id, N'IsDefault') = 1)
drop default [dbo].[cms_default_zero]
GO

create rule [dbo].[cms_rule_status] as @status in ('draft', 'published', 'archived')
GO
create rule [dbo].[cms_rule_sort] as @value >= 0 and @value < 10000
GO
create default [dbo].[cms_default_status] as 'draft'
GO
create default [dbo].[cms_default_zero] as 0
GO

if not exists (select * from dbo.systypes where name = N'cms_status')
EXEC sp_addtype N'cms_status', N'varchar (10)', N'not null'
GO
EXEC sp_bindrule N'[dbo].[cms_rule_status]', N'[cms_status]'
GO
EXEC sp_bindefault N'[dbo].[cms_default_status]', N'[cms_status]'
GO

CREATE TABLE [dbo].[cms_Site] (
    [SiteId]   [int] IDENTITY (1, 1) NOT NULL ,
    [Name]     [nvarchar] (100) NOT NULL ,
    [HostName] [varchar] (255) NOT NULL ,
    CONSTRAINT [PK_cms_Site] PRIMARY KEY CLUSTERED ([SiteId]) ON [PRIMARY] ,
    CONSTRAINT [IX_cms_Site_HostName] UNIQUE NONCLUSTERED ([HostName]) ON [PRIMARY]
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[cms_Page] (
    [PageId]    [int] IDENTITY (1, 1) NOT NULL ,
    [SiteId]    [int] NOT NULL ,
    [ParentId]  [int] NULL ,
    [Title]     [nvarchar] (200) NOT NULL ,
    [Slug]      [varchar] (100) NOT NULL ,
    [Status]    [cms_status] ,
    [SortOrder] [int] NOT NULL ,
    [Body]      [ntext] NULL ,
    [Created]   [datetime] NOT NULL CONSTRAINT [DF_cms_Page_Created] DEFAULT (getdate()),
    CONSTRAINT [PK_cms_Page] PRIMARY KEY CLUSTERED ([PageId]) ON [PRIMARY] ,
    CONSTRAINT [FK_cms_Page_cms_Site] FOREIGN KEY ([SiteId]) REFERENCES [dbo].[cms_Site] ([SiteId]) ON DELETE CASCADE ,
    CONSTRAINT [FK_cms_Page_cms_Page] FOREIGN KEY ([ParentId]) REFERENCES [dbo].[cms_Page] ([PageId])
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
CREATE UNIQUE INDEX [IX_cms_Page_Slug] ON [dbo].[cms_Page]([SiteId], [ParentId], [Slug]) ON [PRIMARY]
GO
EXEC sp_bindrule N'[dbo].[cms_rule_sort]', N'[cms_Page].[SortOrder]'
GO
EXEC sp_bindefault N'[dbo].[cms_default_zero]', N'[cms_Page].[SortOrder]'
GO

CREATE TABLE [dbo].[cms_PageVersion] (
    [PageId]    [int] NOT NULL ,
    [Version]   [int] NOT NULL ,
    [Title]     [nvarchar] (200) NOT NULL ,
    [Body]      [ntext] NULL ,
    [Saved]     [datetime] NOT NULL DEFAULT (getdate()),
    CONSTRAINT [PK_cms_PageVersion] PRIMARY KEY CLUSTERED ([PageId], [Version]) ON [PRIMARY] ,
    CONSTRAINT [FK_cms_PageVersion_cms_Page] FOREIGN KEY ([PageId]) REFERENCES [dbo].[cms_Page] ([PageId])
        ON DELETE CASCADE ON UPDATE CASCADE
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[cms_Tag] (
    [TagId] [int] IDENTITY (1, 1) NOT NULL PRIMARY KEY ,
    [Name]  [nvarchar] (50) NOT NULL UNIQUE
)
GO

CREATE TABLE [dbo].[cms_PageTag] (
    [PageId] [int] NOT NULL PRIMARY KEY CLUSTERED ([PageId], [TagId])
        REFERENCES [dbo].[cms_Page] ([PageId]) ON DELETE CASCADE ,
    [TagId]  [int] NOT NULL
        REFERENCES [dbo].[cms_Tag] ([TagId]) ON DELETE CASCADE
)
GO

/* views */

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_PublishedPages]') and OBJECTPROPERTY(id, N'IsView') = 1)
drop view [dbo].[cms_PublishedPages]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE VIEW dbo.cms_PublishedPages
AS
SELECT PageId, SiteId, ParentId, Title, Slug, Status, SortOrder
FROM   dbo.cms_Page
WHERE  Status = 'published'
WITH CHECK OPTION
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Drafts]') and OBJECTPROPERTY(id, N'IsView') = 1)
drop view [dbo].[cms_Drafts]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE VIEW dbo.cms_Drafts
AS
SELECT PageId, SiteId, Title, Slug, Status
FROM   dbo.cms_Page
WHERE  Status = 'draft'
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_PageTags]') and OBJECTPROPERTY(id, N'IsView') = 1)
drop view [dbo].[cms_PageTags]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE VIEW dbo.cms_PageTags
AS
SELECT p.PageId, p.Title, t.Name AS Tag
FROM   dbo.cms_Page p
       INNER JOIN dbo.cms_PageTag pt ON pt.PageId = p.PageId
       INNER JOIN dbo.cms_Tag t ON t.TagId = pt.TagId
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

/* procedures */

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Site_Create]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Site_Create]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.cms_Site_Create
    @Name nvarchar(100),
    @HostName varchar(255),
    @SiteId int OUTPUT
AS
SET NOCOUNT ON
IF EXISTS (SELECT * FROM dbo.cms_Site WHERE HostName = @HostName)
BEGIN
    RAISERROR ('A site already answers to %s.', 16, 1, @HostName)
    RETURN 1
END
INSERT INTO dbo.cms_Site (Name, HostName) VALUES (@Name, @HostName)
SELECT @SiteId = SCOPE_IDENTITY()
RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Page_Create]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Page_Create]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.cms_Page_Create
    @SiteId int,
    @ParentId int = NULL,
    @Title nvarchar(200),
    @Slug varchar(100),
    @Body ntext = NULL,
    @PageId int OUTPUT
AS
SET NOCOUNT ON
DECLARE @err int, @sort int

SELECT @sort = ISNULL(MAX(SortOrder) + 10, 0)
FROM   dbo.cms_Page
WHERE  SiteId = @SiteId AND (ParentId = @ParentId OR (ParentId IS NULL AND @ParentId IS NULL))

BEGIN TRANSACTION
INSERT INTO dbo.cms_Page (SiteId, ParentId, Title, Slug, SortOrder, Body)
VALUES (@SiteId, @ParentId, @Title, @Slug, @sort, @Body)
SELECT @err = @@ERROR, @PageId = SCOPE_IDENTITY()
IF @err <> 0
BEGIN
    ROLLBACK TRANSACTION
    RETURN @err
END
INSERT INTO dbo.cms_PageVersion (PageId, Version, Title, Body)
VALUES (@PageId, 1, @Title, @Body)
SET @err = @@ERROR
IF @err <> 0
BEGIN
    ROLLBACK TRANSACTION
    RETURN @err
END
COMMIT TRANSACTION
RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Page_Save]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Page_Save]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.cms_Page_Save
    @PageId int,
    @Title nvarchar(200),
    @Body ntext
AS
SET NOCOUNT ON
DECLARE @version int
BEGIN TRANSACTION
SELECT @version = MAX(Version) + 1 FROM dbo.cms_PageVersion WITH (UPDLOCK) WHERE PageId = @PageId
IF @version IS NULL
BEGIN
    ROLLBACK TRANSACTION
    RAISERROR ('Page %d does not exist.', 16, 1, @PageId)
    RETURN 1
END
UPDATE dbo.cms_Page SET Title = @Title, Body = @Body WHERE PageId = @PageId
INSERT INTO dbo.cms_PageVersion (PageId, Version, Title, Body) VALUES (@PageId, @version, @Title, @Body)
IF @@ERROR <> 0
BEGIN
    ROLLBACK TRANSACTION
    RETURN 1
END
COMMIT TRANSACTION
RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Page_Publish]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Page_Publish]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- Publishes a draft through the view of drafts.
CREATE PROCEDURE dbo.cms_Page_Publish
    @PageId int
AS
SET NOCOUNT ON
UPDATE dbo.cms_Drafts SET Status = 'published' WHERE PageId = @PageId
IF @@ROWCOUNT = 0
BEGIN
    RAISERROR ('Page %d is not a draft.', 16, 1, @PageId)
    RETURN 1
END
RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Page_GetPath]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Page_GetPath]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- The URL path of a page: its slugs from the root down.
CREATE PROCEDURE dbo.cms_Page_GetPath
    @PageId int,
    @Path varchar(1000) OUTPUT
AS
SET NOCOUNT ON
DECLARE @id int, @slug varchar(100), @depth int
SELECT @id = @PageId, @Path = '', @depth = 0
WHILE @id IS NOT NULL
BEGIN
    SELECT @slug = Slug, @id = ParentId FROM dbo.cms_Page WHERE PageId = @id
    IF @@ROWCOUNT = 0
        BREAK
    SET @Path = '/' + @slug + @Path
    SET @depth = @depth + 1
    IF @depth > 32
    BEGIN
        RAISERROR ('The pages above %d make a loop.', 16, 1, @PageId)
        RETURN 1
    END
END
RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Site_Map]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Site_Map]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- Every page of a site with its path, in tree order, through a cursor and a temporary table.
CREATE PROCEDURE dbo.cms_Site_Map
    @SiteId int
AS
SET NOCOUNT ON
CREATE TABLE #map (PageId int NOT NULL PRIMARY KEY, Path varchar(1000) NOT NULL, Title nvarchar(200) NOT NULL)
DECLARE @id int, @title nvarchar(200), @path varchar(1000)
DECLARE pages CURSOR LOCAL FAST_FORWARD FOR
    SELECT PageId, Title FROM dbo.cms_Page WHERE SiteId = @SiteId
OPEN pages
FETCH NEXT FROM pages INTO @id, @title
WHILE @@FETCH_STATUS = 0
BEGIN
    EXEC dbo.cms_Page_GetPath @id, @path OUTPUT
    INSERT INTO #map VALUES (@id, @path, @title)
    FETCH NEXT FROM pages INTO @id, @title
END
CLOSE pages
DEALLOCATE pages
SELECT Path, Title FROM #map ORDER BY Path
DROP TABLE #map
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Page_Tag]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Page_Tag]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
CREATE PROCEDURE dbo.cms_Page_Tag
    @PageId int,
    @Tag nvarchar(50)
AS
SET NOCOUNT ON
DECLARE @TagId int
SELECT @TagId = TagId FROM dbo.cms_Tag WHERE Name = @Tag
IF @TagId IS NULL
BEGIN
    INSERT INTO dbo.cms_Tag (Name) VALUES (@Tag)
    SET @TagId = SCOPE_IDENTITY()
END
IF NOT EXISTS (SELECT * FROM dbo.cms_PageTag WHERE PageId = @PageId AND TagId = @TagId)
    INSERT INTO dbo.cms_PageTag (PageId, TagId) VALUES (@PageId, @TagId)
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Tag_Counts]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Tag_Counts]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- Every tag with the number of published pages that carry it, tags of none too.
CREATE PROCEDURE dbo.cms_Tag_Counts
AS
SET NOCOUNT ON
SELECT t.Name, COUNT(p.PageId) AS Pages
FROM   dbo.cms_Tag t, dbo.cms_PageTag pt, dbo.cms_Page p
WHERE  pt.TagId = t.TagId AND p.PageId = pt.PageId AND p.Status = 'published'
GROUP BY ALL t.Name
ORDER BY t.Name
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[cms_Site_Delete]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[cms_Site_Delete]
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- The pages, their versions and tags go with the site.
CREATE PROCEDURE dbo.cms_Site_Delete
    @SiteId int
AS
SET NOCOUNT ON
BEGIN TRAN
UPDATE dbo.cms_Page SET ParentId = NULL WHERE SiteId = @SiteId
DELETE FROM dbo.cms_Site WHERE SiteId = @SiteId
IF @@ERROR <> 0
BEGIN
    ROLLBACK TRAN
    RETURN 1
END
COMMIT TRAN
RETURN 0
GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

/* rights */
DECLARE @user sysname
SELECT @user = QUOTENAME(USER)
EXEC ('GRANT SELECT ON dbo.cms_PublishedPages TO ' + @user)
EXEC ('GRANT EXECUTE ON dbo.cms_Page_Create TO ' + @user)
EXEC ('GRANT EXECUTE ON dbo.cms_Page_Save TO ' + @user)
EXEC ('GRANT EXECUTE ON dbo.cms_Page_Publish TO ' + @user)
GO
GRANT SELECT ON [dbo].[cms_PublishedPages] TO [public]
GRANT SELECT ON [dbo].[cms_PageTags] TO [public]
GRANT EXECUTE ON [dbo].[cms_Site_Map] TO [public]
GRANT EXECUTE ON [dbo].[cms_Tag_Counts] TO [public]
GO
