CREATE PROCEDURE sales.usp_CancelOrder
  @OrderID int
AS
SET NOCOUNT ON
UPDATE sales.Orders SET Status = 'C' WHERE OrderID = @OrderID AND Status IN ('N', 'P')
IF @@ROWCOUNT = 0
  RAISERROR ('Order %d cannot be cancelled.', 16, 1, @OrderID)