CREATE PROCEDURE dbo.usp_StockReport
  @WarehouseID tinyint = NULL
AS
SET NOCOUNT ON
SELECT w.Code, p.SKU, p.Name, s.QtyOnHand, s.QtyReserved
FROM dbo.StockLevels s
INNER JOIN dbo.Warehouses w ON w.WarehouseID = s.WarehouseID
INNER JOIN dbo.Products p ON p.ProductID = s.ProductID
WHERE @WarehouseID IS NULL OR s.WarehouseID = @WarehouseID
ORDER BY w.Code, p.SKU