CREATE PROCEDURE sales.usp_CreateInvoice
  @OrderID int,
  @InvoiceID int OUTPUT
AS
SET NOCOUNT ON
DECLARE @Net money, @Vat money, @Country char(2)
SELECT @Net = SUM(Quantity * UnitPrice * (100 - DiscountPct) / 100) FROM sales.OrderLines WHERE OrderID = @OrderID
SELECT @Country = c.CountryCode FROM sales.Orders o INNER JOIN dbo.Customers c ON c.CustomerID = o.CustomerID
WHERE o.OrderID = @OrderID
SET @Vat = @Net * dbo.fn_VatRate(@Country) / 100
INSERT INTO sales.Invoices (InvoiceNo, OrderID, NetAmount, VatAmount, DueDate)
VALUES ('INV-' + RIGHT('000000' + CAST(@OrderID AS varchar(10)), 6), @OrderID, @Net, @Vat, GETDATE() + 30)
SET @InvoiceID = SCOPE_IDENTITY()