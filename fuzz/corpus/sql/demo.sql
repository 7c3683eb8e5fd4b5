-- The demo database "Demo": a small trading business with customers, orders,
-- stock in several warehouses and purchasing. Run by `tavro-admin demo` as a
-- sysadmin in the database Demo, batch by batch (batches end at GO).
--
-- The logins sales, ann and bob are created by the command before this script
-- runs, each with a random password: no password is written here.

-- Users and roles ------------------------------------------------------------
EXEC sp_grantdbaccess 'sales'
EXEC sp_grantdbaccess 'ann'
EXEC sp_grantdbaccess 'bob'
EXEC sp_addrole 'SalesClerks'
EXEC sp_addrole 'StockKeepers'
EXEC sp_addrolemember 'SalesClerks', 'ann'
EXEC sp_addrolemember 'SalesClerks', 'sales'
EXEC sp_addrolemember 'StockKeepers', 'bob'
EXEC sp_addrolemember 'db_datareader', 'bob'
GO

-- Reference data ------------------------------------------------------------
CREATE TABLE dbo.Regions (
  RegionID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Name nvarchar(50) NOT NULL,
  IsActive bit NOT NULL DEFAULT 1
)
CREATE TABLE dbo.Countries (
  CountryCode char(2) NOT NULL PRIMARY KEY,
  Name nvarchar(60) NOT NULL,
  RegionID int NULL,
  VatRate decimal(5,2) NOT NULL DEFAULT 0
)
CREATE TABLE dbo.Currencies (
  CurrencyCode char(3) NOT NULL PRIMARY KEY,
  Name nvarchar(40) NOT NULL,
  RateToBase decimal(12,6) NOT NULL DEFAULT 1,
  UpdatedAt datetime NOT NULL DEFAULT getdate()
)
CREATE TABLE dbo.AppSettings (
  SettingName varchar(50) NOT NULL PRIMARY KEY,
  SettingValue nvarchar(255) NULL,
  ChangedAt smalldatetime NOT NULL DEFAULT getdate()
)
CREATE TABLE dbo.Employees (
  EmployeeID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FirstName nvarchar(40) NOT NULL,
  LastName nvarchar(40) NOT NULL,
  Email varchar(100) NULL,
  HireDate smalldatetime NOT NULL DEFAULT getdate(),
  ManagerID int NULL,
  IsActive bit NOT NULL DEFAULT 1
)
GO

-- Customers -----------------------------------------------------------------
CREATE TABLE dbo.Customers (
  CustomerID int IDENTITY(1000,1) NOT NULL PRIMARY KEY,
  CustomerCode char(8) NOT NULL,
  Name nvarchar(100) NOT NULL,
  CountryCode char(2) NOT NULL DEFAULT 'DE',
  CreditLimit money NOT NULL DEFAULT 0,
  Balance money NOT NULL DEFAULT 0,
  IsBlocked bit NOT NULL DEFAULT 0,
  CreatedAt datetime NOT NULL DEFAULT getdate(),
  RowGuid uniqueidentifier NULL
)
CREATE TABLE dbo.CustomerAddresses (
  AddressID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CustomerID int NOT NULL,
  AddressType char(1) NOT NULL DEFAULT 'B',
  Street nvarchar(100) NOT NULL,
  City nvarchar(60) NOT NULL,
  PostalCode varchar(12) NULL,
  CountryCode char(2) NOT NULL
)
CREATE TABLE dbo.CustomerContacts (
  ContactID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CustomerID int NOT NULL,
  FullName nvarchar(80) NOT NULL,
  Phone varchar(30) NULL,
  Email varchar(100) NULL,
  IsPrimary bit NOT NULL DEFAULT 0
)
CREATE TABLE dbo.CustomerNotes (
  NoteID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CustomerID int NOT NULL,
  NoteText ntext NULL,
  WrittenBy nvarchar(40) NULL,
  WrittenAt datetime NOT NULL DEFAULT getdate()
)
GO

-- Products and stock --------------------------------------------------------
CREATE TABLE dbo.Categories (
  CategoryID smallint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Name nvarchar(50) NOT NULL,
  ParentCategoryID smallint NULL
)
CREATE TABLE dbo.Suppliers (
  SupplierID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Name nvarchar(100) NOT NULL,
  CountryCode char(2) NOT NULL,
  LeadTimeDays tinyint NOT NULL DEFAULT 7,
  Rating real NULL
)
CREATE TABLE dbo.Products (
  ProductID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  SKU varchar(20) NOT NULL,
  Name nvarchar(100) NOT NULL,
  CategoryID smallint NULL,
  SupplierID int NULL,
  UnitPrice money NOT NULL DEFAULT 0,
  WeightKg decimal(8,3) NULL,
  ReorderLevel int NOT NULL DEFAULT 10,
  Discontinued bit NOT NULL DEFAULT 0,
  Picture image NULL
)
CREATE TABLE dbo.PriceHistory (
  PriceHistoryID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ProductID int NOT NULL,
  OldPrice money NULL,
  NewPrice money NOT NULL,
  ChangedAt datetime NOT NULL DEFAULT getdate(),
  ChangedBy nvarchar(40) NULL
)
CREATE TABLE dbo.Warehouses (
  WarehouseID tinyint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Code char(4) NOT NULL,
  Name nvarchar(60) NOT NULL,
  CountryCode char(2) NOT NULL DEFAULT 'DE'
)
CREATE TABLE dbo.StockLevels (
  WarehouseID tinyint NOT NULL,
  ProductID int NOT NULL,
  QtyOnHand int NOT NULL DEFAULT 0,
  QtyReserved int NOT NULL DEFAULT 0,
  BinLocation varchar(10) NULL,
  PRIMARY KEY (WarehouseID, ProductID)
)
CREATE TABLE dbo.StockMovements (
  MovementID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  WarehouseID tinyint NOT NULL,
  ProductID int NOT NULL,
  Quantity int NOT NULL,
  Reason char(3) NOT NULL DEFAULT 'ADJ',
  MovedAt datetime NOT NULL DEFAULT getdate(),
  Reference varchar(30) NULL
)
CREATE TABLE dbo.PurchaseOrders (
  PurchaseOrderID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  SupplierID int NOT NULL,
  OrderedAt datetime NOT NULL DEFAULT getdate(),
  ExpectedAt smalldatetime NULL,
  Status char(1) NOT NULL DEFAULT 'O',
  EmployeeID int NULL
)
CREATE TABLE dbo.PurchaseOrderLines (
  PurchaseOrderID int NOT NULL,
  LineNumber smallint NOT NULL,
  ProductID int NOT NULL,
  Quantity int NOT NULL,
  UnitCost money NOT NULL,
  QtyReceived int NOT NULL DEFAULT 0,
  PRIMARY KEY (PurchaseOrderID, LineNumber)
)
GO

-- Sales: owned by the user sales ----------------------------------------------
CREATE TABLE sales.Orders (
  OrderID int IDENTITY(50000,1) NOT NULL PRIMARY KEY,
  CustomerID int NOT NULL,
  EmployeeID int NULL,
  OrderDate datetime NOT NULL DEFAULT getdate(),
  RequiredDate smalldatetime NULL,
  Status char(1) NOT NULL DEFAULT 'N',
  CurrencyCode char(3) NOT NULL DEFAULT 'EUR',
  Freight money NOT NULL DEFAULT 0,
  Comment nvarchar(400) NULL
)
CREATE TABLE sales.OrderLines (
  OrderID int NOT NULL,
  LineNumber smallint NOT NULL,
  ProductID int NOT NULL,
  Quantity int NOT NULL DEFAULT 1,
  UnitPrice money NOT NULL,
  DiscountPct decimal(5,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (OrderID, LineNumber)
)
CREATE TABLE sales.Quotes (
  QuoteID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CustomerID int NOT NULL,
  ValidUntil smalldatetime NOT NULL,
  CreatedAt datetime NOT NULL DEFAULT getdate(),
  OrderID int NULL
)
CREATE TABLE sales.QuoteLines (
  QuoteID int NOT NULL,
  LineNumber smallint NOT NULL,
  ProductID int NOT NULL,
  Quantity int NOT NULL,
  UnitPrice money NOT NULL,
  PRIMARY KEY (QuoteID, LineNumber)
)
CREATE TABLE sales.Discounts (
  DiscountID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CustomerID int NULL,
  CategoryID smallint NULL,
  DiscountPct decimal(5,2) NOT NULL,
  ValidFrom smalldatetime NOT NULL DEFAULT getdate(),
  ValidTo smalldatetime NULL
)
CREATE TABLE sales.Invoices (
  InvoiceID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  InvoiceNo varchar(12) NOT NULL,
  OrderID int NOT NULL,
  InvoiceDate datetime NOT NULL DEFAULT getdate(),
  NetAmount money NOT NULL,
  VatAmount money NOT NULL DEFAULT 0,
  PaidAmount money NOT NULL DEFAULT 0,
  DueDate smalldatetime NULL
)
CREATE TABLE sales.Payments (
  PaymentID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  InvoiceID int NOT NULL,
  Amount money NOT NULL,
  PaidAt datetime NOT NULL DEFAULT getdate(),
  Method varchar(10) NOT NULL DEFAULT 'TRANSFER',
  Reference nvarchar(40) NULL
)
GO

-- Shipping, returns and auditing --------------------------------------------
CREATE TABLE dbo.Carriers (
  CarrierID tinyint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Name nvarchar(50) NOT NULL,
  TrackingUrl varchar(200) NULL
)
CREATE TABLE dbo.Shipments (
  ShipmentID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  OrderID int NOT NULL,
  CarrierID tinyint NOT NULL,
  WarehouseID tinyint NOT NULL,
  ShippedAt datetime NULL,
  TrackingNo varchar(40) NULL,
  WeightKg decimal(8,3) NULL
)
CREATE TABLE dbo.Returns (
  ReturnID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  OrderID int NOT NULL,
  ProductID int NOT NULL,
  Quantity int NOT NULL,
  Reason nvarchar(200) NULL,
  ReceivedAt datetime NOT NULL DEFAULT getdate(),
  Restocked bit NOT NULL DEFAULT 0
)
CREATE TABLE dbo.AuditLog (
  AuditID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  TableName sysname NOT NULL,
  Action char(1) NOT NULL,
  KeyValue varchar(50) NULL,
  ChangedBy nvarchar(128) NOT NULL DEFAULT suser_sname(),
  ChangedAt datetime NOT NULL DEFAULT getdate(),
  Details text NULL
)
CREATE TABLE dbo.ImportBatches (
  BatchID uniqueidentifier NOT NULL PRIMARY KEY,
  FileName nvarchar(260) NOT NULL,
  Checksum binary(16) NULL,
  Payload varbinary(2000) NULL,
  RowsRead int NOT NULL DEFAULT 0,
  ImportedAt datetime NOT NULL DEFAULT getdate(),
  Ratio float NULL
)
GO

-- A little data ---------------------------------------------------------------
INSERT INTO dbo.Regions (Name) VALUES (N'Central Europe')
INSERT INTO dbo.Regions (Name) VALUES (N'Nordics')
INSERT INTO dbo.Regions (Name) VALUES (N'Western Europe')
INSERT INTO dbo.Countries VALUES ('DE', N'Germany', 1, 19.00)
INSERT INTO dbo.Countries VALUES ('AT', N'Austria', 1, 20.00)
INSERT INTO dbo.Countries VALUES ('SE', N'Sweden', 2, 25.00)
INSERT INTO dbo.Countries VALUES ('NL', N'Netherlands', 3, 21.00)
INSERT INTO dbo.Currencies (CurrencyCode, Name, RateToBase) VALUES ('EUR', N'Euro', 1)
INSERT INTO dbo.Currencies (CurrencyCode, Name, RateToBase) VALUES ('SEK', N'Swedish krona', 0.087)
INSERT INTO dbo.AppSettings (SettingName, SettingValue) VALUES ('BaseCurrency', N'EUR')
INSERT INTO dbo.AppSettings (SettingName, SettingValue) VALUES ('InvoicePrefix', N'INV')
INSERT INTO dbo.Employees (FirstName, LastName, Email, HireDate) VALUES (N'Maria', N'Lind', 'maria.lind@example.com', '2001-03-01')
INSERT INTO dbo.Employees (FirstName, LastName, Email, HireDate, ManagerID) VALUES (N'Tom', N'Berger', 'tom.berger@example.com', '2002-09-15', 1)
INSERT INTO dbo.Customers (CustomerCode, Name, CountryCode, CreditLimit) VALUES ('C0001000', N'Alpenblick Handel GmbH', 'AT', 20000)
INSERT INTO dbo.Customers (CustomerCode, Name, CountryCode, CreditLimit) VALUES ('C0001001', N'Nordljus AB', 'SE', 15000)
INSERT INTO dbo.Customers (CustomerCode, Name, CountryCode, CreditLimit) VALUES ('C0001002', N'Hafenkontor Bremen KG', 'DE', 50000)
INSERT INTO dbo.Customers (CustomerCode, Name, CountryCode, CreditLimit, IsBlocked) VALUES ('C0001003', N'Polder Supplies BV', 'NL', 5000, 1)
INSERT INTO dbo.Categories (Name) VALUES (N'Fasteners')
INSERT INTO dbo.Categories (Name) VALUES (N'Tools')
INSERT INTO dbo.Categories (Name, ParentCategoryID) VALUES (N'Power tools', 2)
INSERT INTO dbo.Suppliers (Name, CountryCode, LeadTimeDays, Rating) VALUES (N'Schraubenwerk Süd', 'DE', 5, 4.5)
INSERT INTO dbo.Suppliers (Name, CountryCode, LeadTimeDays, Rating) VALUES (N'Verktyg Norr', 'SE', 12, 3.8)
INSERT INTO dbo.Products (SKU, Name, CategoryID, SupplierID, UnitPrice, WeightKg) VALUES ('FS-M6-40', N'Hex bolt M6 x 40, box of 100', 1, 1, 7.90, 1.250)
INSERT INTO dbo.Products (SKU, Name, CategoryID, SupplierID, UnitPrice, WeightKg) VALUES ('FS-W6', N'Washer 6 mm, box of 200', 1, 1, 3.20, 0.400)
INSERT INTO dbo.Products (SKU, Name, CategoryID, SupplierID, UnitPrice, WeightKg) VALUES ('TL-HAM-500', N'Claw hammer 500 g', 2, 2, 14.50, 0.650)
INSERT INTO dbo.Products (SKU, Name, CategoryID, SupplierID, UnitPrice, WeightKg, ReorderLevel) VALUES ('PT-DRL-18', N'Cordless drill 18 V', 3, 2, 129.00, 1.900, 3)
INSERT INTO dbo.Warehouses (Code, Name) VALUES ('HB01', N'Bremen')
INSERT INTO dbo.Warehouses (Code, Name, CountryCode) VALUES ('GOT1', N'Gothenburg', 'SE')
INSERT INTO dbo.StockLevels (WarehouseID, ProductID, QtyOnHand, BinLocation) VALUES (1, 1, 340, 'A-01-03')
INSERT INTO dbo.StockLevels (WarehouseID, ProductID, QtyOnHand, BinLocation) VALUES (1, 2, 120, 'A-01-04')
INSERT INTO dbo.StockLevels (WarehouseID, ProductID, QtyOnHand, BinLocation) VALUES (1, 4, 2, 'C-07-01')
INSERT INTO dbo.StockLevels (WarehouseID, ProductID, QtyOnHand, BinLocation) VALUES (2, 3, 45, 'B-02')
INSERT INTO dbo.Carriers (Name, TrackingUrl) VALUES (N'Parcel Express', 'https://tracking.example.com/?id=')
INSERT INTO dbo.Carriers (Name) VALUES (N'Own truck')
INSERT INTO sales.Orders (CustomerID, EmployeeID, OrderDate, Status) VALUES (1000, 2, '2005-03-14 10:12:00', 'S')
INSERT INTO sales.Orders (CustomerID, EmployeeID, OrderDate, Status) VALUES (1002, 2, '2005-03-15 16:40:00', 'N')
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice) VALUES (50000, 1, 1, 10, 7.90)
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice, DiscountPct) VALUES (50000, 2, 3, 2, 14.50, 5)
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice) VALUES (50001, 1, 4, 1, 129.00)
INSERT INTO sales.Invoices (InvoiceNo, OrderID, InvoiceDate, NetAmount, VatAmount, DueDate) VALUES ('INV-000001', 50000, '2005-03-16', 106.55, 21.31, '2005-04-15')
GO

-- Functions -------------------------------------------------------------------
GO
CREATE FUNCTION dbo.fn_NetPrice (@UnitPrice money, @DiscountPct decimal(5,2))
RETURNS money
AS
BEGIN
  RETURN @UnitPrice * (100 - ISNULL(@DiscountPct, 0)) / 100
END
GO

CREATE FUNCTION dbo.fn_VatRate (@CountryCode char(2))
RETURNS decimal(5,2)
AS
BEGIN
  DECLARE @Rate decimal(5,2)
  SELECT @Rate = VatRate FROM dbo.Countries WHERE CountryCode = @CountryCode
  RETURN ISNULL(@Rate, 0)
END
GO

CREATE FUNCTION dbo.fn_AvailableQty (@ProductID int)
RETURNS int
AS
BEGIN
  DECLARE @Qty int
  SELECT @Qty = SUM(QtyOnHand - QtyReserved) FROM dbo.StockLevels WHERE ProductID = @ProductID
  RETURN ISNULL(@Qty, 0)
END
GO

CREATE FUNCTION dbo.fn_CustomerDisplayName (@CustomerID int)
RETURNS nvarchar(120)
AS
BEGIN
  DECLARE @Name nvarchar(120)
  SELECT @Name = CustomerCode + N' - ' + Name FROM dbo.Customers WHERE CustomerID = @CustomerID
  RETURN @Name
END
GO

CREATE FUNCTION dbo.fn_ProductsBelowReorder ()
RETURNS TABLE
AS
RETURN (
  SELECT p.ProductID, p.SKU, p.Name, p.ReorderLevel, SUM(s.QtyOnHand) AS QtyOnHand
  FROM dbo.Products p
  INNER JOIN dbo.StockLevels s ON s.ProductID = p.ProductID
  WHERE p.Discontinued = 0
  GROUP BY p.ProductID, p.SKU, p.Name, p.ReorderLevel
  HAVING SUM(s.QtyOnHand) < p.ReorderLevel
)
GO

CREATE FUNCTION sales.fn_OrdersOfCustomer (@CustomerID int)
RETURNS TABLE
AS
RETURN (
  SELECT o.OrderID, o.OrderDate, o.Status, o.Freight
  FROM sales.Orders o
  WHERE o.CustomerID = @CustomerID
)
GO

CREATE FUNCTION sales.fn_OrderTotals (@FromDate datetime, @ToDate datetime)
RETURNS @Totals TABLE (OrderID int NOT NULL, CustomerID int NOT NULL, NetTotal money NOT NULL)
AS
BEGIN
  INSERT INTO @Totals (OrderID, CustomerID, NetTotal)
  SELECT o.OrderID, o.CustomerID, SUM(l.Quantity * l.UnitPrice * (100 - l.DiscountPct) / 100)
  FROM sales.Orders o
  INNER JOIN sales.OrderLines l ON l.OrderID = o.OrderID
  WHERE o.OrderDate >= @FromDate AND o.OrderDate < @ToDate
  GROUP BY o.OrderID, o.CustomerID
  RETURN
END
GO

CREATE FUNCTION dbo.fn_StockByWarehouse (@WarehouseID tinyint)
RETURNS @Stock TABLE (ProductID int NOT NULL, SKU varchar(20) NOT NULL, Available int NOT NULL)
AS
BEGIN
  INSERT INTO @Stock (ProductID, SKU, Available)
  SELECT p.ProductID, p.SKU, s.QtyOnHand - s.QtyReserved
  FROM dbo.StockLevels s
  INNER JOIN dbo.Products p ON p.ProductID = s.ProductID
  WHERE s.WarehouseID = @WarehouseID
  RETURN
END
GO

CREATE FUNCTION dbo.fn_LegacyTax (@Amount money)
RETURNS money
AS
BEGIN
  RETURN @Amount * 0.16
END
GO

-- Views -------------------------------------------------------------------------
GO
CREATE VIEW dbo.vw_CustomerList
AS
SELECT c.CustomerID, c.CustomerCode, c.Name, co.Name AS Country, c.CreditLimit, c.Balance
FROM dbo.Customers c
INNER JOIN dbo.Countries co ON co.CountryCode = c.CountryCode
WHERE c.IsBlocked = 0
GO

CREATE VIEW dbo.vw_ProductCatalog
AS
SELECT p.ProductID, p.SKU, p.Name, cat.Name AS Category, p.UnitPrice, p.Discontinued
FROM dbo.Products p
LEFT OUTER JOIN dbo.Categories cat ON cat.CategoryID = p.CategoryID
GO

CREATE VIEW dbo.vw_StockOverview
AS
SELECT w.Code AS Warehouse, p.SKU, p.Name, s.QtyOnHand, s.QtyReserved, s.QtyOnHand - s.QtyReserved AS Available
FROM dbo.StockLevels s
INNER JOIN dbo.Warehouses w ON w.WarehouseID = s.WarehouseID
INNER JOIN dbo.Products p ON p.ProductID = s.ProductID
GO

CREATE VIEW dbo.vw_OpenPurchaseOrders
AS
SELECT po.PurchaseOrderID, su.Name AS Supplier, po.OrderedAt, po.ExpectedAt, COUNT(*) AS Lines
FROM dbo.PurchaseOrders po
INNER JOIN dbo.Suppliers su ON su.SupplierID = po.SupplierID
INNER JOIN dbo.PurchaseOrderLines pl ON pl.PurchaseOrderID = po.PurchaseOrderID
WHERE po.Status = 'O'
GROUP BY po.PurchaseOrderID, su.Name, po.OrderedAt, po.ExpectedAt
GO

CREATE VIEW dbo.vw_EmployeeDirectory
AS
SELECT e.EmployeeID, e.LastName + N', ' + e.FirstName AS FullName, e.Email,
       m.LastName + N', ' + m.FirstName AS Manager
FROM dbo.Employees e
LEFT OUTER JOIN dbo.Employees m ON m.EmployeeID = e.ManagerID
WHERE e.IsActive = 1
GO

CREATE VIEW dbo.vw_ShipmentTracking
AS
SELECT sh.ShipmentID, sh.OrderID, ca.Name AS Carrier, sh.TrackingNo, sh.ShippedAt
FROM dbo.Shipments sh
INNER JOIN dbo.Carriers ca ON ca.CarrierID = sh.CarrierID
GO

CREATE VIEW sales.vw_OpenOrders
AS
SELECT o.OrderID, o.CustomerID, c.Name AS Customer, o.OrderDate, o.RequiredDate, o.Status
FROM sales.Orders o
INNER JOIN dbo.Customers c ON c.CustomerID = o.CustomerID
WHERE o.Status IN ('N', 'P')
GO

CREATE VIEW sales.vw_OrderLineDetails
AS
SELECT l.OrderID, l.LineNumber, p.SKU, p.Name AS Product, l.Quantity, l.UnitPrice, l.DiscountPct,
       l.Quantity * l.UnitPrice * (100 - l.DiscountPct) / 100 AS LineTotal
FROM sales.OrderLines l
INNER JOIN dbo.Products p ON p.ProductID = l.ProductID
GO

CREATE VIEW sales.vw_UnpaidInvoices
AS
SELECT i.InvoiceID, i.InvoiceNo, i.OrderID, i.InvoiceDate, i.DueDate,
       i.NetAmount + i.VatAmount - i.PaidAmount AS OpenAmount
FROM sales.Invoices i
WHERE i.NetAmount + i.VatAmount > i.PaidAmount
GO

CREATE VIEW dbo.vw_Scratch
AS
SELECT TOP 10 m.MovementID, m.ProductID, m.Quantity, m.MovedAt
FROM dbo.StockMovements m
ORDER BY m.MovedAt DESC
GO

-- Stored procedures ---------------------------------------------------------------
GO
CREATE PROCEDURE dbo.usp_GetCustomer
  @CustomerID int
AS
SET NOCOUNT ON
SELECT c.CustomerID, c.CustomerCode, c.Name, c.CountryCode, c.CreditLimit, c.Balance, c.IsBlocked
FROM dbo.Customers c
WHERE c.CustomerID = @CustomerID
GO

CREATE PROCEDURE dbo.usp_FindCustomers
  @Pattern nvarchar(100)
AS
SET NOCOUNT ON
SELECT CustomerID, CustomerCode, Name
FROM dbo.Customers
WHERE Name LIKE N'%' + @Pattern + N'%' OR CustomerCode LIKE @Pattern + N'%'
ORDER BY Name
GO

CREATE PROCEDURE dbo.usp_AddCustomer
  @CustomerCode char(8),
  @Name nvarchar(100),
  @CountryCode char(2) = 'DE',
  @CreditLimit money = 0,
  @CustomerID int OUTPUT
AS
SET NOCOUNT ON
IF EXISTS (SELECT 1 FROM dbo.Customers WHERE CustomerCode = @CustomerCode)
BEGIN
  RAISERROR ('Customer code %s is taken.', 16, 1, @CustomerCode)
  RETURN 1
END
INSERT INTO dbo.Customers (CustomerCode, Name, CountryCode, CreditLimit)
VALUES (@CustomerCode, @Name, @CountryCode, @CreditLimit)
SET @CustomerID = SCOPE_IDENTITY()
RETURN 0
GO

CREATE PROCEDURE dbo.usp_UpdateCustomerCredit
  @CustomerID int,
  @CreditLimit money
AS
SET NOCOUNT ON
UPDATE dbo.Customers SET CreditLimit = @CreditLimit WHERE CustomerID = @CustomerID
IF @@ROWCOUNT = 0
  RAISERROR ('Customer %d does not exist.', 16, 1, @CustomerID)
GO

CREATE PROCEDURE dbo.usp_BlockCustomer
  @CustomerID int,
  @Blocked bit = 1
AS
SET NOCOUNT ON
UPDATE dbo.Customers SET IsBlocked = @Blocked WHERE CustomerID = @CustomerID
GO

CREATE PROCEDURE dbo.usp_AddCustomerNote
  @CustomerID int,
  @NoteText nvarchar(4000)
AS
SET NOCOUNT ON
INSERT INTO dbo.CustomerNotes (CustomerID, NoteText, WrittenBy)
VALUES (@CustomerID, @NoteText, SUSER_SNAME())
GO

CREATE PROCEDURE dbo.usp_GetProduct
  @ProductID int
AS
SET NOCOUNT ON
SELECT p.ProductID, p.SKU, p.Name, p.UnitPrice, dbo.fn_AvailableQty(p.ProductID) AS Available
FROM dbo.Products p
WHERE p.ProductID = @ProductID
GO

CREATE PROCEDURE dbo.usp_SetProductPrice
  @ProductID int,
  @NewPrice money
AS
SET NOCOUNT ON
IF @NewPrice < 0
BEGIN
  RAISERROR ('A price cannot be negative.', 16, 1)
  RETURN 1
END
UPDATE dbo.Products SET UnitPrice = @NewPrice WHERE ProductID = @ProductID
RETURN 0
GO

CREATE PROCEDURE dbo.usp_DiscontinueProduct
  @ProductID int
AS
SET NOCOUNT ON
UPDATE dbo.Products SET Discontinued = 1 WHERE ProductID = @ProductID
GO

CREATE PROCEDURE dbo.usp_UpdateStock
  @WarehouseID tinyint,
  @ProductID int,
  @Quantity int,
  @Reason char(3) = 'ADJ',
  @Reference varchar(30) = NULL
AS
SET NOCOUNT ON
BEGIN TRANSACTION
IF NOT EXISTS (SELECT 1 FROM dbo.StockLevels WHERE WarehouseID = @WarehouseID AND ProductID = @ProductID)
  INSERT INTO dbo.StockLevels (WarehouseID, ProductID, QtyOnHand) VALUES (@WarehouseID, @ProductID, 0)
UPDATE dbo.StockLevels SET QtyOnHand = QtyOnHand + @Quantity
WHERE WarehouseID = @WarehouseID AND ProductID = @ProductID
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason, Reference)
VALUES (@WarehouseID, @ProductID, @Quantity, @Reason, @Reference)
COMMIT TRANSACTION
GO

CREATE PROCEDURE dbo.usp_TransferStock
  @FromWarehouseID tinyint,
  @ToWarehouseID tinyint,
  @ProductID int,
  @Quantity int
AS
SET NOCOUNT ON
IF @Quantity <= 0
BEGIN
  RAISERROR ('The quantity must be positive.', 16, 1)
  RETURN 1
END
BEGIN TRANSACTION
UPDATE dbo.StockLevels SET QtyOnHand = QtyOnHand - @Quantity
WHERE WarehouseID = @FromWarehouseID AND ProductID = @ProductID
UPDATE dbo.StockLevels SET QtyOnHand = QtyOnHand + @Quantity
WHERE WarehouseID = @ToWarehouseID AND ProductID = @ProductID
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason) VALUES (@FromWarehouseID, @ProductID, -@Quantity, 'TRF')
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason) VALUES (@ToWarehouseID, @ProductID, @Quantity, 'TRF')
COMMIT TRANSACTION
RETURN 0
GO

CREATE PROCEDURE dbo.usp_StockReport
  @WarehouseID tinyint = NULL
AS
SET NOCOUNT ON
SELECT w.Code, p.SKU, p.Name, s.QtyOnHand, s.QtyReserved
FROM dbo.StockLevels s
INNER JOIN dbo.Warehouses w ON w.WarehouseID = s.WarehouseID
INNER JOIN dbo.Products p ON p.ProductID = s.ProductID
WHERE @WarehouseID IS NULL OR s.WarehouseID = @WarehouseID
ORDER BY w.Code, p.SKU
GO

CREATE PROCEDURE dbo.usp_CreatePurchaseOrder
  @SupplierID int,
  @EmployeeID int,
  @PurchaseOrderID int OUTPUT
AS
SET NOCOUNT ON
INSERT INTO dbo.PurchaseOrders (SupplierID, EmployeeID, ExpectedAt)
SELECT SupplierID, @EmployeeID, GETDATE() + LeadTimeDays FROM dbo.Suppliers WHERE SupplierID = @SupplierID
SET @PurchaseOrderID = SCOPE_IDENTITY()
GO

CREATE PROCEDURE dbo.usp_ReceivePurchaseOrderLine
  @PurchaseOrderID int,
  @LineNumber smallint,
  @WarehouseID tinyint,
  @Quantity int
AS
SET NOCOUNT ON
DECLARE @ProductID int
SELECT @ProductID = ProductID FROM dbo.PurchaseOrderLines
WHERE PurchaseOrderID = @PurchaseOrderID AND LineNumber = @LineNumber
IF @ProductID IS NULL
BEGIN
  RAISERROR ('No such purchase order line.', 16, 1)
  RETURN 1
END
UPDATE dbo.PurchaseOrderLines SET QtyReceived = QtyReceived + @Quantity
WHERE PurchaseOrderID = @PurchaseOrderID AND LineNumber = @LineNumber
EXEC dbo.usp_UpdateStock @WarehouseID, @ProductID, @Quantity, 'PUR', NULL
RETURN 0
GO

CREATE PROCEDURE dbo.usp_ReorderSuggestions
AS
SET NOCOUNT ON
SELECT r.ProductID, r.SKU, r.Name, r.QtyOnHand, r.ReorderLevel, p.SupplierID
FROM dbo.fn_ProductsBelowReorder() r
INNER JOIN dbo.Products p ON p.ProductID = r.ProductID
ORDER BY r.SKU
GO

CREATE PROCEDURE dbo.usp_RegisterReturn
  @OrderID int,
  @ProductID int,
  @Quantity int,
  @Reason nvarchar(200) = NULL
AS
SET NOCOUNT ON
INSERT INTO dbo.Returns (OrderID, ProductID, Quantity, Reason) VALUES (@OrderID, @ProductID, @Quantity, @Reason)
GO

CREATE PROCEDURE dbo.usp_ShipOrder
  @OrderID int,
  @CarrierID tinyint,
  @WarehouseID tinyint,
  @TrackingNo varchar(40) = NULL
AS
SET NOCOUNT ON
INSERT INTO dbo.Shipments (OrderID, CarrierID, WarehouseID, ShippedAt, TrackingNo)
VALUES (@OrderID, @CarrierID, @WarehouseID, GETDATE(), @TrackingNo)
UPDATE sales.Orders SET Status = 'S' WHERE OrderID = @OrderID
GO

CREATE PROCEDURE dbo.usp_PurgeAuditLog
  @KeepDays int = 90
AS
SET NOCOUNT ON
DELETE FROM dbo.AuditLog WHERE ChangedAt < GETDATE() - @KeepDays
GO

CREATE PROCEDURE dbo.usp_GetSetting
  @SettingName varchar(50),
  @SettingValue nvarchar(255) OUTPUT
AS
SET NOCOUNT ON
SELECT @SettingValue = SettingValue FROM dbo.AppSettings WHERE SettingName = @SettingName
GO

CREATE PROCEDURE dbo.usp_OldPriceList
AS
SET NOCOUNT ON
SELECT SKU, Name, UnitPrice FROM dbo.Products ORDER BY SKU
GO

CREATE PROCEDURE dbo.usp_Sandbox
AS
SET NOCOUNT ON
SELECT COUNT(*) AS Customers FROM dbo.Customers
GO

CREATE PROCEDURE dbo.usp_DraftMonthlyReport
  @Year int,
  @Month int
AS
SET NOCOUNT ON
SELECT COUNT(*) AS Orders
FROM sales.Orders
WHERE YEAR(OrderDate) = @Year AND MONTH(OrderDate) = @Month
GO

CREATE PROCEDURE sales.usp_AddOrder
  @CustomerID int,
  @EmployeeID int = NULL,
  @RequiredDate smalldatetime = NULL,
  @OrderID int OUTPUT
AS
SET NOCOUNT ON
IF EXISTS (SELECT 1 FROM dbo.Customers WHERE CustomerID = @CustomerID AND IsBlocked = 1)
BEGIN
  RAISERROR ('Customer %d is blocked.', 16, 1, @CustomerID)
  RETURN 1
END
INSERT INTO sales.Orders (CustomerID, EmployeeID, RequiredDate) VALUES (@CustomerID, @EmployeeID, @RequiredDate)
SET @OrderID = SCOPE_IDENTITY()
RETURN 0
GO

CREATE PROCEDURE sales.usp_AddOrderLine
  @OrderID int,
  @ProductID int,
  @Quantity int
AS
SET NOCOUNT ON
DECLARE @LineNumber smallint, @Price money
SELECT @LineNumber = ISNULL(MAX(LineNumber), 0) + 1 FROM sales.OrderLines WHERE OrderID = @OrderID
SELECT @Price = UnitPrice FROM dbo.Products WHERE ProductID = @ProductID
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice)
VALUES (@OrderID, @LineNumber, @ProductID, @Quantity, @Price)
GO

CREATE PROCEDURE sales.usp_CancelOrder
  @OrderID int
AS
SET NOCOUNT ON
UPDATE sales.Orders SET Status = 'C' WHERE OrderID = @OrderID AND Status IN ('N', 'P')
IF @@ROWCOUNT = 0
  RAISERROR ('Order %d cannot be cancelled.', 16, 1, @OrderID)
GO

CREATE PROCEDURE sales.usp_CreateInvoice
  @OrderID int,
  @InvoiceID int OUTPUT
AS
SET NOCOUNT ON
DECLARE @Net money, @Vat money, @Country char(2)
SELECT @Net = SUM(Quantity * UnitPrice * (100 - DiscountPct) / 100) FROM sales.OrderLines WHERE OrderID = @OrderID
SELECT @Country = c.CountryCode FROM sales.Orders o INNER JOIN dbo.Customers c ON c.CustomerID = o.CustomerID
WHERE o.OrderID = @OrderID
SET @Vat = @Net * dbo.fn_VatRate(@Country) / 100
INSERT INTO sales.Invoices (InvoiceNo, OrderID, NetAmount, VatAmount, DueDate)
VALUES ('INV-' + RIGHT('000000' + CAST(@OrderID AS varchar(10)), 6), @OrderID, @Net, @Vat, GETDATE() + 30)
SET @InvoiceID = SCOPE_IDENTITY()
GO

CREATE PROCEDURE sales.usp_RecordPayment
  @InvoiceID int,
  @Amount money,
  @Method varchar(10) = 'TRANSFER'
AS
SET NOCOUNT ON
BEGIN TRANSACTION
INSERT INTO sales.Payments (InvoiceID, Amount, Method) VALUES (@InvoiceID, @Amount, @Method)
UPDATE sales.Invoices SET PaidAmount = PaidAmount + @Amount WHERE InvoiceID = @InvoiceID
COMMIT TRANSACTION
GO

CREATE PROCEDURE sales.usp_CustomerStatement
  @CustomerID int
AS
SET NOCOUNT ON
SELECT i.InvoiceNo, i.InvoiceDate, i.NetAmount + i.VatAmount AS Total, i.PaidAmount, i.DueDate
FROM sales.Invoices i
INNER JOIN sales.Orders o ON o.OrderID = i.OrderID
WHERE o.CustomerID = @CustomerID
ORDER BY i.InvoiceDate
GO

CREATE PROCEDURE sales.usp_QuoteToOrder
  @QuoteID int,
  @OrderID int OUTPUT
AS
SET NOCOUNT ON
DECLARE @CustomerID int
SELECT @CustomerID = CustomerID FROM sales.Quotes WHERE QuoteID = @QuoteID AND OrderID IS NULL
IF @CustomerID IS NULL
BEGIN
  RAISERROR ('Quote %d is unknown or already ordered.', 16, 1, @QuoteID)
  RETURN 1
END
BEGIN TRANSACTION
INSERT INTO sales.Orders (CustomerID) VALUES (@CustomerID)
SET @OrderID = SCOPE_IDENTITY()
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice)
SELECT @OrderID, LineNumber, ProductID, Quantity, UnitPrice FROM sales.QuoteLines WHERE QuoteID = @QuoteID
UPDATE sales.Quotes SET OrderID = @OrderID WHERE QuoteID = @QuoteID
COMMIT TRANSACTION
RETURN 0
GO

-- Triggers ------------------------------------------------------------------------
GO
CREATE TRIGGER dbo.trg_Customers_Audit ON dbo.Customers
FOR INSERT, UPDATE, DELETE
AS
SET NOCOUNT ON
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Customers', 'I', CAST(i.CustomerID AS varchar(50)) FROM inserted i
WHERE NOT EXISTS (SELECT 1 FROM deleted)
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Customers', 'U', CAST(i.CustomerID AS varchar(50)) FROM inserted i
WHERE EXISTS (SELECT 1 FROM deleted)
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Customers', 'D', CAST(d.CustomerID AS varchar(50)) FROM deleted d
WHERE NOT EXISTS (SELECT 1 FROM inserted)
GO

CREATE TRIGGER dbo.trg_Products_PriceHistory ON dbo.Products
AFTER UPDATE
AS
SET NOCOUNT ON
IF UPDATE(UnitPrice)
  INSERT INTO dbo.PriceHistory (ProductID, OldPrice, NewPrice, ChangedBy)
  SELECT i.ProductID, d.UnitPrice, i.UnitPrice, SUSER_SNAME()
  FROM inserted i
  INNER JOIN deleted d ON d.ProductID = i.ProductID
  WHERE i.UnitPrice <> d.UnitPrice
GO

CREATE TRIGGER dbo.trg_StockLevels_NoNegative ON dbo.StockLevels
FOR INSERT, UPDATE
AS
IF EXISTS (SELECT 1 FROM inserted WHERE QtyOnHand < 0)
BEGIN
  RAISERROR ('Stock cannot go below zero.', 16, 1)
  ROLLBACK TRANSACTION
END
GO

CREATE TRIGGER dbo.trg_Returns_Restock ON dbo.Returns
AFTER UPDATE
AS
SET NOCOUNT ON
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason, Reference)
SELECT 1, i.ProductID, i.Quantity, 'RET', CAST(i.ReturnID AS varchar(30))
FROM inserted i
INNER JOIN deleted d ON d.ReturnID = i.ReturnID
WHERE i.Restocked = 1 AND d.Restocked = 0
GO

CREATE TRIGGER dbo.trg_Employees_NoDelete ON dbo.Employees
INSTEAD OF DELETE
AS
SET NOCOUNT ON
UPDATE dbo.Employees SET IsActive = 0
WHERE EmployeeID IN (SELECT EmployeeID FROM deleted)
GO

CREATE TRIGGER sales.trg_Orders_Audit ON sales.Orders
AFTER INSERT, UPDATE
AS
SET NOCOUNT ON
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Orders', 'W', CAST(OrderID AS varchar(50)) FROM inserted
GO

CREATE TRIGGER sales.trg_Payments_Check ON sales.Payments
FOR INSERT
AS
IF EXISTS (SELECT 1 FROM inserted WHERE Amount <= 0)
BEGIN
  RAISERROR ('A payment must be positive.', 16, 1)
  ROLLBACK TRANSACTION
END
GO

CREATE TRIGGER sales.trg_vw_OpenOrders_Insert ON sales.vw_OpenOrders
INSTEAD OF INSERT
AS
SET NOCOUNT ON
INSERT INTO sales.Orders (CustomerID, OrderDate, RequiredDate, Status)
SELECT CustomerID, ISNULL(OrderDate, GETDATE()), RequiredDate, 'N' FROM inserted
GO

-- Permissions ---------------------------------------------------------------------
GRANT SELECT ON dbo.vw_CustomerList TO SalesClerks
GRANT SELECT ON dbo.vw_ProductCatalog TO public
GRANT SELECT ON dbo.vw_StockOverview TO StockKeepers
GRANT SELECT, INSERT, UPDATE ON dbo.Customers TO SalesClerks
DENY DELETE ON dbo.Customers TO SalesClerks
GRANT SELECT, UPDATE ON dbo.StockLevels TO StockKeepers
GRANT INSERT ON dbo.StockMovements TO StockKeepers
GRANT EXECUTE ON dbo.usp_GetCustomer TO SalesClerks
GRANT EXECUTE ON dbo.usp_FindCustomers TO SalesClerks
GRANT EXECUTE ON dbo.usp_AddCustomer TO SalesClerks
GRANT EXECUTE ON dbo.usp_UpdateStock TO StockKeepers
GRANT EXECUTE ON dbo.usp_TransferStock TO StockKeepers
GRANT EXECUTE ON dbo.usp_StockReport TO StockKeepers, SalesClerks
DENY EXECUTE ON dbo.usp_PurgeAuditLog TO SalesClerks, StockKeepers
GRANT EXECUTE ON sales.usp_AddOrder TO SalesClerks
GRANT EXECUTE ON sales.usp_AddOrderLine TO SalesClerks
GRANT EXECUTE ON sales.usp_CancelOrder TO SalesClerks
GRANT EXECUTE ON sales.usp_CreateInvoice TO ann WITH GRANT OPTION
DENY EXECUTE ON sales.usp_RecordPayment TO bob
GRANT EXECUTE, REFERENCES ON dbo.fn_NetPrice TO public
GRANT SELECT ON dbo.fn_ProductsBelowReorder TO StockKeepers
GRANT SELECT ON sales.vw_OpenOrders TO SalesClerks
GRANT SELECT ON sales.fn_OrdersOfCustomer TO SalesClerks
DENY SELECT ON sales.vw_UnpaidInvoices TO StockKeepers
GO
