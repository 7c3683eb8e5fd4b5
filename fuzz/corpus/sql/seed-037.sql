CREATE PROCEDURE dbo.usp_UpdateStock
  @WarehouseID tinyint,
  @ProductID int,
  @Quantity int,
  @Reason char(3) = 'ADJ',
  @Reference varchar(30) = NULL
AS
SET NOCOUNT ON
BEGIN TRANSACTION
IF NOT EXISTS (SELECT 1 FROM dbo.StockLevels WHERE WarehouseID = @WarehouseID AND ProductID = @ProductID)
  INSERT INTO dbo.StockLevels (WarehouseID, ProductID, QtyOnHand) VALUES (@WarehouseID, @ProductID, 0)
UPDATE dbo.StockLevels SET QtyOnHand = QtyOnHand + @Quantity
WHERE WarehouseID = @WarehouseID AND ProductID = @ProductID
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason, Reference)
VALUES (@WarehouseID, @ProductID, @Quantity, @Reason, @Reference)
COMMIT TRANSACTION