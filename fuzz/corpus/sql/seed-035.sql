CREATE PROCEDURE dbo.usp_SetProductPrice
  @ProductID int,
  @NewPrice money
AS
SET NOCOUNT ON
IF @NewPrice < 0
BEGIN
  RAISERROR ('A price cannot be negative.', 16, 1)
  RETURN 1
END
UPDATE dbo.Products SET UnitPrice = @NewPrice WHERE ProductID = @ProductID
RETURN 0