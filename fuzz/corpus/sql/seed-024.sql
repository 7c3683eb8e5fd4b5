CREATE VIEW sales.vw_OrderLineDetails
AS
SELECT l.OrderID, l.LineNumber, p.SKU, p.Name AS Product, l.Quantity, l.UnitPrice, l.DiscountPct,
       l.Quantity * l.UnitPrice * (100 - l.DiscountPct) / 100 AS LineTotal
FROM sales.OrderLines l
INNER JOIN dbo.Products p ON p.ProductID = l.ProductID