CREATE FUNCTION dbo.fn_ProductsBelowReorder ()
RETURNS TABLE
AS
RETURN (
  SELECT p.ProductID, p.SKU, p.Name, p.ReorderLevel, SUM(s.QtyOnHand) AS QtyOnHand
  FROM dbo.Products p
  INNER JOIN dbo.StockLevels s ON s.ProductID = p.ProductID
  WHERE p.Discontinued = 0
  GROUP BY p.ProductID, p.SKU, p.Name, p.ReorderLevel
  HAVING SUM(s.QtyOnHand) < p.ReorderLevel
)