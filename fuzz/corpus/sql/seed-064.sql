CREATE TRIGGER sales.trg_Payments_Check ON sales.Payments
FOR INSERT
AS
IF EXISTS (SELECT 1 FROM inserted WHERE Amount <= 0)
BEGIN
  RAISERROR ('A payment must be positive.', 16, 1)
  ROLLBACK TRANSACTION
END