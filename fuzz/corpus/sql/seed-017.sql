CREATE VIEW dbo.vw_CustomerList
AS
SELECT c.CustomerID, c.CustomerCode, c.Name, co.Name AS Country, c.CreditLimit, c.Balance
FROM dbo.Customers c
INNER JOIN dbo.Countries co ON co.CountryCode = c.CountryCode
WHERE c.IsBlocked = 0