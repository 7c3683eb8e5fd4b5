CREATE PROCEDURE dbo.usp_TransferStock
  @FromWarehouseID tinyint,
  @ToWarehouseID tinyint,
  @ProductID int,
  @Quantity int
AS
SET NOCOUNT ON
IF @Quantity <= 0
BEGIN
  RAISERROR ('The quantity must be positive.', 16, 1)
  RETURN 1
END
BEGIN TRANSACTION
UPDATE dbo.StockLevels SET QtyOnHand = QtyOnHand - @Quantity
WHERE WarehouseID = @FromWarehouseID AND ProductID = @ProductID
UPDATE dbo.StockLevels SET QtyOnHand = QtyOnHand + @Quantity
WHERE WarehouseID = @ToWarehouseID AND ProductID = @ProductID
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason) VALUES (@FromWarehouseID, @ProductID, -@Quantity, 'TRF')
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason) VALUES (@ToWarehouseID, @ProductID, @Quantity, 'TRF')
COMMIT TRANSACTION
RETURN 0