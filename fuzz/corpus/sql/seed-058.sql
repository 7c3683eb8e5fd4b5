CREATE TRIGGER dbo.trg_Customers_Audit ON dbo.Customers
FOR INSERT, UPDATE, DELETE
AS
SET NOCOUNT ON
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Customers', 'I', CAST(i.CustomerID AS varchar(50)) FROM inserted i
WHERE NOT EXISTS (SELECT 1 FROM deleted)
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Customers', 'U', CAST(i.CustomerID AS varchar(50)) FROM inserted i
WHERE EXISTS (SELECT 1 FROM deleted)
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Customers', 'D', CAST(d.CustomerID AS varchar(50)) FROM deleted d
WHERE NOT EXISTS (SELECT 1 FROM inserted)