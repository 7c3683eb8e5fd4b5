CREATE PROCEDURE dbo.usp_CreatePurchaseOrder
  @SupplierID int,
  @EmployeeID int,
  @PurchaseOrderID int OUTPUT
AS
SET NOCOUNT ON
INSERT INTO dbo.PurchaseOrders (SupplierID, EmployeeID, ExpectedAt)
SELECT SupplierID, @EmployeeID, GETDATE() + LeadTimeDays FROM dbo.Suppliers WHERE SupplierID = @SupplierID
SET @PurchaseOrderID = SCOPE_IDENTITY()