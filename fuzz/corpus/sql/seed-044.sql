CREATE PROCEDURE dbo.usp_ShipOrder
  @OrderID int,
  @CarrierID tinyint,
  @WarehouseID tinyint,
  @TrackingNo varchar(40) = NULL
AS
SET NOCOUNT ON
INSERT INTO dbo.Shipments (OrderID, CarrierID, WarehouseID, ShippedAt, TrackingNo)
VALUES (@OrderID, @CarrierID, @WarehouseID, GETDATE(), @TrackingNo)
UPDATE sales.Orders SET Status = 'S' WHERE OrderID = @OrderID