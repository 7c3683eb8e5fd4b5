CREATE VIEW dbo.vw_StockOverview
AS
SELECT w.Code AS Warehouse, p.SKU, p.Name, s.QtyOnHand, s.QtyReserved, s.QtyOnHand - s.QtyReserved AS Available
FROM dbo.StockLevels s
INNER JOIN dbo.Warehouses w ON w.WarehouseID = s.WarehouseID
INNER JOIN dbo.Products p ON p.ProductID = s.ProductID