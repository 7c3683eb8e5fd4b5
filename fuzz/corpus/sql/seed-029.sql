CREATE PROCEDURE dbo.usp_FindCustomers
  @Pattern nvarchar(100)
AS
SET NOCOUNT ON
SELECT CustomerID, CustomerCode, Name
FROM dbo.Customers
WHERE Name LIKE N'%' + @Pattern + N'%' OR CustomerCode LIKE @Pattern + N'%'
ORDER BY Name