-- mapper.sql: the test schema of an object-relational data mapper.
-- Customers, orders and their lines, products with every kind of column the mapper reads.

SET NOCOUNT ON
SET QUOTED_IDENTIFIER ON
SET ANSI_NULLS ON
SET CONCAT_NULL_YIELDS_NULL ON
SET ANSI_PADDING ON
SET ANSI_WARNINGS ON
GO

DECLARE @db sysname
SELECT @db = DB_NAME()
EXEC sp_dboption @db, 'select into', 'TRUE'
EXEC sp_dboption @db, 'auto create', 'TRUE'
EXEC sp_dboption @db, 'auto update', 'TRUE'
GO

IF OBJECT_ID('dbo.map_OrderLine') IS NOT NULL DROP TABLE dbo.map_OrderLine
IF OBJECT_ID('dbo.map_Order') IS NOT NULL DROP TABLE dbo.map_Order
IF OBJECT_ID('dbo.map_Customer') IS NOT NULL DROP TABLE dbo.map_Customer
IF OBJECT_ID('dbo.map_Product') IS NOT NULL DROP TABLE dbo.map_Product
IF OBJECT_ID('dbo.map_AllTypes') IS NOT NULL DROP TABLE dbo.map_AllTypes
IF OBJECT_ID('dbo.map_Versioned') IS NOT NULL DROP TABLE dbo.map_Versioned
GO

CREATE TABLE dbo.map_Customer (
    CustomerCode char(5) NOT NULL CONSTRAINT PK_map_Customer PRIMARY KEY,
    Name         nvarchar(40) NOT NULL,
    City         nvarchar(15) NULL,
    Country      nvarchar(15) NULL,
    Location     AS (ISNULL(City + N', ', N'') + ISNULL(Country, N''))
)
GO

CREATE TABLE dbo.map_Product (
    ProductId    int IDENTITY (1, 1) NOT NULL CONSTRAINT PK_map_Product PRIMARY KEY CLUSTERED,
    Name         nvarchar(40) NOT NULL,
    UnitPrice    money NOT NULL CONSTRAINT DF_map_Product_UnitPrice DEFAULT (0)
                 CONSTRAINT CK_map_Product_UnitPrice CHECK (UnitPrice >= 0),
    Discontinued bit NOT NULL CONSTRAINT DF_map_Product_Discontinued DEFAULT (0)
)
GO
CREATE UNIQUE NONCLUSTERED INDEX IX_map_Product_Name ON dbo.map_Product (Name) WITH FILLFACTOR = 90
GO

CREATE TABLE dbo.map_Order (
    OrderId      int IDENTITY (1, 1) NOT NULL CONSTRAINT PK_map_Order PRIMARY KEY CLUSTERED,
    CustomerCode char(5) NOT NULL
                 CONSTRAINT FK_map_Order_map_Customer REFERENCES dbo.map_Customer (CustomerCode) ON UPDATE CASCADE,
    OrderDate    datetime NOT NULL,
    Freight      money NULL,
    Total        money NULL
)
GO
CREATE INDEX IX_map_Order_Customer ON dbo.map_Order (CustomerCode, OrderDate)
GO

CREATE TABLE dbo.map_OrderLine (
    OrderId   int NOT NULL PRIMARY KEY NONCLUSTERED (OrderId, LineNumber)
              REFERENCES dbo.map_Order (OrderId) ON DELETE CASCADE,
    LineNumber    smallint NOT NULL,
    ProductId int NOT NULL REFERENCES dbo.map_Product (ProductId),
    Quantity  smallint NOT NULL CHECK (Quantity > 0),
    UnitPrice money NOT NULL,
    Discount  real NOT NULL DEFAULT (0),
    Amount    AS (CONVERT(money, Quantity * UnitPrice * (1 - Discount)))
)
GO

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
-- A row version the mapper checks for optimistic concurrency.
CREATE TABLE dbo.map_Versioned (
    Id     int NOT NULL PRIMARY KEY,
    Name   nvarchar(40) NOT NULL,
    RowVer timestamp NOT NULL
)
GO
EXEC sp_tableoption 'dbo.map_AllTypes', 'text in row', 'ON'
EXEC sp_tableoption 'dbo.map_OrderLine', 'table lock on bulk load', 'true'
GO

/* ---- test data ---- */
INSERT INTO dbo.map_Customer (CustomerCode, Name, City, Country) VALUES ('ALPHA', N'Alpha Trading', N'Berlin', N'Germany')
INSERT INTO dbo.map_Customer (CustomerCode, Name, City, Country) VALUES ('BETA', N'Beta Stores', NULL, N'France')
INSERT INTO dbo.map_Customer (CustomerCode, Name, City, Country) VALUES ('GAMMA', N'Gamma Ltd', N'Leeds', NULL)

INSERT INTO dbo.map_Product (Name, UnitPrice) VALUES (N'Tea', 18.00)
INSERT INTO dbo.map_Product (Name, UnitPrice) VALUES (N'Coffee', 46.00)
INSERT INTO dbo.map_Product (Name, UnitPrice, Discontinued) VALUES (N'Cocoa', 10.00, 1)
INSERT INTO dbo.map_Product (Name, UnitPrice) VALUES (N'Sugar', 4.50)
INSERT INTO dbo.map_Product (Name, UnitPrice) VALUES (N'Honey', 7.25)

INSERT INTO dbo.map_Order (CustomerCode, OrderDate, Freight) VALUES ('ALPHA', '2004-01-05', 12.50)
INSERT INTO dbo.map_Order (CustomerCode, OrderDate, Freight) VALUES ('ALPHA', '2004-01-20', 3.25)
INSERT INTO dbo.map_Order (CustomerCode, OrderDate, Freight) VALUES ('BETA', '2004-02-02', 7.00)
INSERT INTO dbo.map_Order (CustomerCode, OrderDate, Freight) VALUES ('GAMMA', '2004-02-14', NULL)

INSERT INTO dbo.map_OrderLine VALUES (1, 1, 1, 10, 18.00, 0)
INSERT INTO dbo.map_OrderLine VALUES (1, 2, 2, 2, 46.00, 0.25)
INSERT INTO dbo.map_OrderLine VALUES (2, 1, 4, 20, 4.50, 0)
INSERT INTO dbo.map_OrderLine VALUES (3, 1, 1, 5, 18.00, 0)
INSERT INTO dbo.map_OrderLine VALUES (3, 2, 3, 1, 10.00, 0)
INSERT INTO dbo.map_OrderLine VALUES (4, 1, 2, 1, 46.00, 0.5)

INSERT INTO dbo.map_AllTypes (Id, TinyValue, SmallValue, BigValue, DecValue, NumValue, SmallMoney, FloatValue,
                              RealValue, SmallDate, Bytes, FixedBytes, Note, Variant, Fixed)
VALUES (1, 255, -32768, 9223372036854775807, 12345.6789, 1234567.89, 214748.3647, 1.5E+10,
        0.5, '2004-06-01 12:30', 0x0102, 0xDEADBEEF, 'note', CAST(42 AS bigint), N'abc')
INSERT INTO dbo.map_AllTypes (Id, Variant) VALUES (2, N'text')
INSERT INTO dbo.map_AllTypes (Id, Variant) VALUES (3, CAST('2004-06-01' AS datetime))
INSERT INTO dbo.map_AllTypes (Id, Variant) VALUES (4, 2.5)
INSERT INTO dbo.map_Versioned (Id, Name) VALUES (1, N'first')
GO

/* ---- views ---- */
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_OrderSummary]') AND OBJECTPROPERTY(id, N'IsView') = 1)
    DROP VIEW [dbo].[map_OrderSummary]
GO
CREATE VIEW dbo.map_OrderSummary
AS
SELECT o.OrderId, o.CustomerCode, o.OrderDate, COUNT(l.LineNumber) AS Lines, SUM(l.Amount) AS Amount
FROM   dbo.map_Order o (NOLOCK)
       LEFT JOIN dbo.map_OrderLine l (NOLOCK) ON l.OrderId = o.OrderId
GROUP BY o.OrderId, o.CustomerCode, o.OrderDate
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_ActiveProducts]') AND OBJECTPROPERTY(id, N'IsView') = 1)
    DROP VIEW [dbo].[map_ActiveProducts]
GO
CREATE VIEW dbo.map_ActiveProducts
AS
SELECT ProductId, Name, UnitPrice, Discontinued FROM dbo.map_Product WHERE Discontinued = 0
WITH CHECK OPTION
GO

/* ---- procedures ---- */
IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Customer_Rename]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Customer_Rename]
GO
-- A new code for a customer: its orders follow (ON UPDATE CASCADE).
CREATE PROCEDURE dbo.map_Customer_Rename
    @OldCode char(5),
    @NewCode char(5)
AS
    SET NOCOUNT ON
    IF EXISTS (SELECT * FROM dbo.map_Customer WHERE CustomerCode = @NewCode)
    BEGIN
        RAISERROR('Customer code %s is taken.', 16, 1, @NewCode)
        RETURN 1
    END
    UPDATE dbo.map_Customer SET CustomerCode = @NewCode WHERE CustomerCode = @OldCode
    RETURN @@ERROR
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Order_UpdateTotals]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Order_UpdateTotals]
GO
-- Each order's total: its lines and freight, then the running total per customer in order.
CREATE PROCEDURE dbo.map_Order_UpdateTotals
AS
    SET NOCOUNT ON
    UPDATE o
    SET    Total = ISNULL((SELECT SUM(l.Amount) FROM dbo.map_OrderLine l WHERE l.OrderId = o.OrderId), 0)
                 + ISNULL(o.Freight, 0)
    FROM   dbo.map_Order o

    CREATE TABLE #running (Seq int IDENTITY PRIMARY KEY, OrderId int NOT NULL, CustomerCode char(5) NOT NULL,
                           Total money NOT NULL, Running money NULL)
    INSERT INTO #running (OrderId, CustomerCode, Total)
    SELECT OrderId, CustomerCode, Total FROM dbo.map_Order ORDER BY CustomerCode, OrderDate

    DECLARE @running money, @customer char(5)
    SELECT @running = 0, @customer = ''
    UPDATE #running
    SET    @running = Running = CASE WHEN CustomerCode = @customer THEN @running + Total ELSE Total END,
           @customer = CustomerCode

    SELECT OrderId, CustomerCode, Total, Running FROM #running ORDER BY Seq
    DROP TABLE #running
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Customer_Orders]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Customer_Orders]
GO
CREATE PROCEDURE dbo.map_Customer_Orders
    @CustomerCode char(5)
AS
    SET NOCOUNT ON
    SELECT o.OrderId, CONVERT(char(10), o.OrderDate, 120) AS OrderDate, s.Lines, s.Amount
    FROM   dbo.map_Order o WITH (INDEX(IX_map_Order_Customer))
           INNER JOIN dbo.map_OrderSummary s ON s.OrderId = o.OrderId
    WHERE  o.CustomerCode = @CustomerCode
    ORDER BY o.OrderDate
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Product_Sales]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Product_Sales]
GO
-- Products with what they sold and what they would have sold at list price, side by side.
CREATE PROCEDURE dbo.map_Product_Sales
AS
    SET NOCOUNT ON
    SELECT p.Name, ISNULL(x.Sold, 0) AS Sold, ISNULL(y.AtList, 0) AS AtList
    FROM   dbo.map_Product p
           LEFT JOIN ((SELECT ProductId, SUM(Amount) AS Sold FROM dbo.map_OrderLine GROUP BY ProductId) AS x
                      FULL OUTER JOIN
                      (SELECT ProductId, SUM(Quantity * UnitPrice) AS AtList FROM dbo.map_OrderLine GROUP BY ProductId) AS y
                      ON x.ProductId = y.ProductId)
           ON p.ProductId = x.ProductId
    ORDER BY p.Name
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_TopCustomers]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_TopCustomers]
GO
-- The customers with the most orders: the top half, and every customer tied with the last of it.
CREATE PROCEDURE dbo.map_TopCustomers
AS
    SET NOCOUNT ON
    SELECT TOP 50 PERCENT WITH TIES c.Name, COUNT(o.OrderId) AS Orders
    FROM   dbo.map_Customer c (NOLOCK)
           LEFT JOIN dbo.map_Order o (NOLOCK) ON o.CustomerCode = c.CustomerCode
    GROUP BY c.Name
    ORDER BY COUNT(o.OrderId) DESC
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Product_Unsold]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Product_Unsold]
GO
-- Products never ordered, and those dearer than some product on an order.
CREATE PROCEDURE dbo.map_Product_Unsold
AS
    SET NOCOUNT ON
    SELECT Name FROM dbo.map_Product
    WHERE  ProductId <> ALL (SELECT ProductId FROM dbo.map_OrderLine)
    ORDER BY Name
    SELECT Name FROM dbo.map_Product
    WHERE  UnitPrice > SOME (SELECT UnitPrice FROM dbo.map_OrderLine)
    ORDER BY Name
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Variant_Describe]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Variant_Describe]
GO
CREATE PROCEDURE dbo.map_Variant_Describe
AS
    SET NOCOUNT ON
    SELECT Id, CAST(SQL_VARIANT_PROPERTY(Variant, 'BaseType') AS sysname) AS BaseType
    FROM   dbo.map_AllTypes
    ORDER BY Id
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Row_Changed]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Row_Changed]
GO
-- Optimistic concurrency without a timestamp: the mapper keeps each row's checksum as it read it.
CREATE PROCEDURE dbo.map_Row_Changed
    @ProductId int,
    @Checksum int,
    @Changed bit OUTPUT
AS
    SET NOCOUNT ON
    SELECT @Changed = CASE WHEN CHECKSUM(*) = @Checksum THEN 0 ELSE 1 END
    FROM   dbo.map_Product WITH (HOLDLOCK)
    WHERE  ProductId = @ProductId
    IF @@ROWCOUNT = 0
        SET @Changed = 1
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Order_Delete]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Order_Delete]
GO
CREATE PROCEDURE dbo.map_Order_Delete
    @OrderId int
AS
    SET NOCOUNT ON
    DECLARE @err int, @rows int
    BEGIN TRANSACTION
    DELETE FROM dbo.map_Order WHERE OrderId = @OrderId
    SELECT @err = @@ERROR, @rows = @@ROWCOUNT
    IF @err <> 0 OR @rows <> 1
    BEGIN
        ROLLBACK TRANSACTION
        RAISERROR('Order %d could not be deleted.', 16, 1, @OrderId)
        RETURN 1
    END
    COMMIT TRANSACTION
    RETURN 0
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Date_Formats]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Date_Formats]
GO
-- A date in each of the styles the mapper's tests read back.
CREATE PROCEDURE dbo.map_Date_Formats
    @When datetime
AS
    SET NOCOUNT ON
    DECLARE @styles table (Style int PRIMARY KEY)
    INSERT INTO @styles VALUES (101)
    INSERT INTO @styles VALUES (103)
    INSERT INTO @styles VALUES (112)
    INSERT INTO @styles VALUES (120)
    DECLARE @style int, @text varchar(30)
    DECLARE styles CURSOR LOCAL STATIC FOR SELECT Style FROM @styles ORDER BY Style
    OPEN styles
    FETCH NEXT FROM styles INTO @style
    WHILE @@FETCH_STATUS = 0
    BEGIN
        SET @text = CONVERT(varchar(30), @When, @style)
        PRINT CAST(@style AS varchar(3)) + ' ' + @text
        FETCH NEXT FROM styles INTO @style
    END
    CLOSE styles
    DEALLOCATE styles
GO

IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[map_Versioned_Save]') AND OBJECTPROPERTY(id, N'IsProcedure') = 1)
    DROP PROCEDURE [dbo].[map_Versioned_Save]
GO
-- Saves a row as it was read: another user's change in between is refused.
CREATE PROCEDURE dbo.map_Versioned_Save
    @Id int,
    @Name nvarchar(40),
    @RowVer timestamp OUTPUT
AS
    SET NOCOUNT ON
    UPDATE dbo.map_Versioned SET Name = @Name WHERE Id = @Id AND RowVer = @RowVer
    IF @@ROWCOUNT = 0
    BEGIN
        RAISERROR ('Row %d was changed by another user.', 16, 1, @Id)
        RETURN 1
    END
    SELECT @RowVer = RowVer FROM dbo.map_Versioned WHERE Id = @Id
    RETURN 0
GO

/* ---- rights ---- */
DECLARE @grantee sysname, @sql nvarchar(500), @name sysname
SET @grantee = QUOTENAME(USER)
DECLARE procs CURSOR FOR
    SELECT name FROM dbo.sysobjects WHERE xtype = 'P' AND name LIKE 'map[_]%' ORDER BY name
OPEN procs
FETCH NEXT FROM procs INTO @name
WHILE @@FETCH_STATUS = 0
BEGIN
    SET @sql = N'GRANT EXECUTE ON dbo.' + QUOTENAME(@name) + N' TO ' + @grantee
    EXEC (@sql)
    FETCH NEXT FROM procs INTO @name
END
CLOSE procs
DEALLOCATE procs
GO
GRANT SELECT ON dbo.map_OrderSummary TO public
GRANT SELECT, INSERT, UPDATE ON dbo.map_ActiveProducts TO public
GO

/* ---- upkeep ---- */
CREATE UNIQUE NONCLUSTERED INDEX UX_map_Product_Name ON dbo.map_Product (Name) WITH IGNORE_DUP_KEY, FILLFACTOR = 90
CREATE STATISTICS ST_map_Order_Date ON dbo.map_Order (OrderDate) WITH FULLSCAN
GO
DECLARE @sql nvarchar(400)
SET @sql = N'ALTER DATABASE ' + QUOTENAME(DB_NAME()) + N' MODIFY FILE (NAME = N''' + DB_NAME() + N'_Data'', FILEGROWTH = 10%)'
EXEC (@sql)
GO
