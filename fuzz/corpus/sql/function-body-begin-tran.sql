
CREATE FUNCTION dbo.fn_StockByWarehouse (@WarehouseID tinyint)
RETURNS @Stock TABLE (ProductID int NOT NULL, SKU varchar(20) NOT NULL, Available int NOT NULL)
AS
BEGIN
  TRANSACTION @Stock (ProductID, SKU, Available)
  SELECT p.ProductID, p.SKU, s.QtyOnHand - s.QtyReserved
  FROM dbo.StockLevels s
  INNER JOIN dbo.Products p ON p.ProductID = s.ProductID
  WHERE s.WarehouseID = @WarehouseID
  RETURN
END
