CREATE PROCEDURE sales.usp_QuoteToOrder
  @QuoteID int,
  @OrderID int OUTPUT
AS
SET NOCOUNT ON
DECLARE @CustomerID int
SELECT @CustomerID = CustomerID FROM sales.Quotes WHERE QuoteID = @QuoteID AND OrderID IS NULL
IF @CustomerID IS NULL
BEGIN
  RAISERROR ('Quote %d is unknown or already ordered.', 16, 1, @QuoteID)
  RETURN 1
END
BEGIN TRANSACTION
INSERT INTO sales.Orders (CustomerID) VALUES (@CustomerID)
SET @OrderID = SCOPE_IDENTITY()
INSERT INTO sales.OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice)
SELECT @OrderID, LineNumber, ProductID, Quantity, UnitPrice FROM sales.QuoteLines WHERE QuoteID = @QuoteID
UPDATE sales.Quotes SET OrderID = @OrderID WHERE QuoteID = @QuoteID
COMMIT TRANSACTION
RETURN 0