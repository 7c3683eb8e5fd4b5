CREATE PROCEDURE dbo.usp_UpdateCustomerCredit
  @CustomerID int,
  @CreditLimit money
AS
SET NOCOUNT ON
UPDATE dbo.Customers SET CreditLimit = @CreditLimit WHERE CustomerID = @CustomerID
IF @@ROWCOUNT = 0
  RAISERROR ('Customer %d does not exist.', 16, 1, @CustomerID)