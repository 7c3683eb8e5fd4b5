CREATE PROCEDURE dbo.usp_BlockCustomer
  @CustomerID int,
  @Blocked bit = 1
AS
SET NOCOUNT ON
UPDATE dbo.Customers SET IsBlocked = @Blocked WHERE CustomerID = @CustomerID