CREATE TRIGGER dbo.trg_Returns_Restock ON dbo.Returns
AFTER UPDATE
AS
SET NOCOUNT ON
INSERT INTO dbo.StockMovements (WarehouseID, ProductID, Quantity, Reason, Reference)
SELECT 1, i.ProductID, i.Quantity, 'RET', CAST(i.ReturnID AS varchar(30))
FROM inserted i
INNER JOIN deleted d ON d.ReturnID = i.ReturnID
WHERE i.Restocked = 1 AND d.Restocked = 0