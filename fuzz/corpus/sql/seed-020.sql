CREATE VIEW dbo.vw_OpenPurchaseOrders
AS
SELECT po.PurchaseOrderID, su.Name AS Supplier, po.OrderedAt, po.ExpectedAt, COUNT(*) AS Lines
FROM dbo.PurchaseOrders po
INNER JOIN dbo.Suppliers su ON su.SupplierID = po.SupplierID
INNER JOIN dbo.PurchaseOrderLines pl ON pl.PurchaseOrderID = po.PurchaseOrderID
WHERE po.Status = 'O'
GROUP BY po.PurchaseOrderID, su.Name, po.OrderedAt, po.ExpectedAt