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