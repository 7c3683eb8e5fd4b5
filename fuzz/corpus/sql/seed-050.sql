CREATE PROCEDURE sales.usp_AddOrder
  @CustomerID int,
  @EmployeeID int = NULL,
  @RequiredDate smalldatetime = NULL,
  @OrderID int OUTPUT
AS
SET NOCOUNT ON
IF EXISTS (SELECT 1 FROM dbo.Customers WHERE CustomerID = @CustomerID AND IsBlocked = 1)
BEGIN
  RAISERROR ('Customer %d is blocked.', 16, 1, @CustomerID)
  RETURN 1
END
INSERT INTO sales.Orders (CustomerID, EmployeeID, RequiredDate) VALUES (@CustomerID, @EmployeeID, @RequiredDate)
SET @OrderID = SCOPE_IDENTITY()
RETURN 0