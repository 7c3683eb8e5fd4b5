CREATE FUNCTION dbo.fn_AvailableQty (@ProductID int)
RETURNS int
AS
BEGIN
  DECLARE @Qty int
  SELECT @Qty = SUM(QtyOnHand - QtyReserved) FROM dbo.StockLevels WHERE ProductID = @ProductID
  RETURN ISNULL(@Qty, 0)
END