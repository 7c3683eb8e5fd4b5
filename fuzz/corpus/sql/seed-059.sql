CREATE TRIGGER dbo.trg_Products_PriceHistory ON dbo.Products
AFTER UPDATE
AS
SET NOCOUNT ON
IF UPDATE(UnitPrice)
  INSERT INTO dbo.PriceHistory (ProductID, OldPrice, NewPrice, ChangedBy)
  SELECT i.ProductID, d.UnitPrice, i.UnitPrice, SUSER_SNAME()
  FROM inserted i
  INNER JOIN deleted d ON d.ProductID = i.ProductID
  WHERE i.UnitPrice <> d.UnitPrice