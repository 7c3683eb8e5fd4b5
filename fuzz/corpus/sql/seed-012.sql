CREATE FUNCTION sales.fn_OrdersOfCustomer (@CustomerID int)
RETURNS TABLE
AS
RETURN (
  SELECT o.OrderID, o.OrderDate, o.Status, o.Freight
  FROM sales.Orders o
  WHERE o.CustomerID = @CustomerID
)