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