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