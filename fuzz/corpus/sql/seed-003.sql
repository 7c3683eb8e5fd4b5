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