CREATE PROCEDURE sales.usp_CustomerStatement
  @CustomerID int
AS
SET NOCOUNT ON
SELECT i.InvoiceNo, i.InvoiceDate, i.NetAmount + i.VatAmount AS Total, i.PaidAmount, i.DueDate
FROM sales.Invoices i
INNER JOIN sales.Orders o ON o.OrderID = i.OrderID
WHERE o.CustomerID = @CustomerID
ORDER BY i.InvoiceDate