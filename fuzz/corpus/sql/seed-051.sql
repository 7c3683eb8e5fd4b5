CREATE PROCEDURE sales.usp_AddOrderLine
  @OrderID int,
  @ProductID int,
  @Quantity int
AS
SET NOCOUNT ON
DECLARE @LineNumber smallint, @Price money
SELECT @LineNumber = ISNULL(MAX(LineNumber), 0) + 1 FROM sales.OrderLines WHERE OrderID = @OrderID
SELECT @Price = UnitPrice FROM dbo.Products WHERE ProductID = @ProductID
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice)
VALUES (@OrderID, @LineNumber, @ProductID, @Quantity, @Price)