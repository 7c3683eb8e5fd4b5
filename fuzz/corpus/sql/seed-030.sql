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