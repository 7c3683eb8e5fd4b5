CREATE PROCEDURE dbo.usp_GetCustomer
  @CustomerID int
AS
SET NOCOUNT ON
SELECT c.CustomerID, c.CustomerCode, c.Name, c.CountryCode, c.CreditLimit, c.Balance, c.IsBlocked
FROM dbo.Customers c
WHERE c.CustomerID = @CustomerID