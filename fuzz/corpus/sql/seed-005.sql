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