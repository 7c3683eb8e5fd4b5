CREATE PROCEDURE dbo.usp_GetProduct
  @ProductID int
AS
SET NOCOUNT ON
SELECT p.ProductID, p.SKU, p.Name, p.UnitPrice, dbo.fn_AvailableQty(p.ProductID) AS Available
FROM dbo.Products p
WHERE p.ProductID = @ProductID