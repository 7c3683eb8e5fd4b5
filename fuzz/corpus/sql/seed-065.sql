CREATE TRIGGER sales.trg_vw_OpenOrders_Insert ON sales.vw_OpenOrders
INSTEAD OF INSERT
AS
SET NOCOUNT ON
INSERT INTO sales.Orders (CustomerID, OrderDate, RequiredDate, Status)
SELECT CustomerID, ISNULL(OrderDate, GETDATE()), RequiredDate, 'N' FROM inserted