CREATE PROCEDURE dbo.usp_ReceivePurchaseOrderLine
  @PurchaseOrderID int,
  @LineNumber smallint,
  @WarehouseID tinyint,
  @Quantity int
AS
SET NOCOUNT ON
DECLARE @ProductID int
SELECT @ProductID = ProductID FROM dbo.PurchaseOrderLines
WHERE PurchaseOrderID = @PurchaseOrderID AND LineNumber = @LineNumber
IF @ProductID IS NULL
BEGIN
  RAISERROR ('No such purchase order line.', 16, 1)
  RETURN 1
END
UPDATE dbo.PurchaseOrderLines SET QtyReceived = QtyReceived + @Quantity
WHERE PurchaseOrderID = @PurchaseOrderID AND LineNumber = @LineNumber
EXEC dbo.usp_UpdateStock @WarehouseID, @ProductID, @Quantity, 'PUR', NULL
RETURN 0