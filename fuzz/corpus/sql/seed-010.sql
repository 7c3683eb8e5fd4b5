CREATE FUNCTION dbo.fn_CustomerDisplayName (@CustomerID int)
RETURNS nvarchar(120)
AS
BEGIN
  DECLARE @Name nvarchar(120)
  SELECT @Name = CustomerCode + N' - ' + Name FROM dbo.Customers WHERE CustomerID = @CustomerID
  RETURN @Name
END