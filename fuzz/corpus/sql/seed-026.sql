CREATE VIEW dbo.vw_Scratch
AS
SELECT TOP 10 m.MovementID, m.ProductID, m.Quantity, m.MovedAt
FROM dbo.StockMovements m
ORDER BY m.MovedAt DESC