CREATE TRIGGER dbo.trg_StockLevels_NoNegative ON dbo.StockLevels
FOR INSERT, UPDATE
AS
IF EXISTS (SELECT 1 FROM inserted WHERE QtyOnHand < 0)
BEGIN
  RAISERROR ('Stock cannot go below zero.', 16, 1)
  ROLLBACK TRANSACTION
END