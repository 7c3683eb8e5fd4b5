CREATE PROCEDURE dbo.usp_DiscontinueProduct
  @ProductID int
AS
SET NOCOUNT ON
UPDATE dbo.Products SET Discontinued = 1 WHERE ProductID = @ProductID