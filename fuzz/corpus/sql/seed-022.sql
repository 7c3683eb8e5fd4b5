CREATE VIEW dbo.vw_ShipmentTracking
AS
SELECT sh.ShipmentID, sh.OrderID, ca.Name AS Carrier, sh.TrackingNo, sh.ShippedAt
FROM dbo.Shipments sh
INNER JOIN dbo.Carriers ca ON ca.CarrierID = sh.CarrierID