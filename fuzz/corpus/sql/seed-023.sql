CREATE VIEW sales.vw_OpenOrders
AS
SELECT o.OrderID, o.CustomerID, c.Name AS Customer, o.OrderDate, o.RequiredDate, o.Status
FROM sales.Orders o
INNER JOIN dbo.Customers c ON c.CustomerID = o.CustomerID
WHERE o.Status IN ('N', 'P')