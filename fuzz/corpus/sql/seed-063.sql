CREATE TRIGGER sales.trg_Orders_Audit ON sales.Orders
AFTER INSERT, UPDATE
AS
SET NOCOUNT ON
INSERT INTO dbo.AuditLog (TableName, Action, KeyValue)
SELECT 'Orders', 'W', CAST(OrderID AS varchar(50)) FROM inserted