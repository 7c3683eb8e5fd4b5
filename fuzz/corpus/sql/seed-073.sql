
CREATE TABLE dbo.Customers (
  id int IDENTITY(1,1) PRIMARY KEY,
  name nvarchar(50) NOT NULL,
  city varchar(30) NULL,
  balance decimal(10,2) DEFAULT 0,
  created datetime DEFAULT getdate(),
  code char(5),
  flag bit,
  big bigint,
  ratio float,
  price money,
  small smallint,
  tiny tinyint,
  notes text,
  unotes ntext,
  guid uniqueidentifier,
  bin varbinary(16),
  sd smalldatetime,
  r real,
  num numeric(5,1),
  nc nchar(3)
)
CREATE TABLE [joe].[Orders] (OrderId int NOT NULL PRIMARY KEY, CustomerId int, Amount decimal(9,2), Placed datetime)
CREATE TABLE dbo.Item (ItemName varchar(20))
CREATE TABLE joe.ITEM (ItemName varchar(20))
CREATE TABLE [odd]]name'; x] ([col]]1] int, [it's] varchar(10))
CREATE TABLE [Straße] ([Größe] int)
INSERT INTO Customers (name, city, balance) VALUES (N'Anna', 'Berlin', 10.5)
INSERT INTO Customers (name, city, balance) VALUES (N'bert', NULL, 20)
INSERT INTO Customers (name, city, balance, created) VALUES (N'Carl', 'berlin', NULL, '2005-01-13 08:05:09')
INSERT INTO joe.Orders VALUES (1, 1, 5.25, '2005-02-01')
INSERT INTO joe.Orders VALUES (2, 1, 7.75, '2005-03-01')
INSERT INTO joe.Orders VALUES (3, 2, 1, '2005-03-02')
