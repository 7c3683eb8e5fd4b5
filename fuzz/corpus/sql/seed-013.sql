CREATE FUNCTION sales.fn_OrderTotals (@FromDate datetime, @ToDate datetime)
RETURNS @Totals TABLE (OrderID int NOT NULL, CustomerID int NOT NULL, NetTotal money NOT NULL)
AS
BEGIN
  INSERT INTO @Totals (OrderID, CustomerID, NetTotal)
  SELECT o.OrderID, o.CustomerID, SUM(l.Quantity * l.UnitPrice * (100 - l.DiscountPct) / 100)
  FROM sales.Orders o
  INNER JOIN sales.OrderLines l ON l.OrderID = o.OrderID
  WHERE o.OrderDate >= @FromDate AND o.OrderDate < @ToDate
  GROUP BY o.OrderID, o.CustomerID
  RETURN
END