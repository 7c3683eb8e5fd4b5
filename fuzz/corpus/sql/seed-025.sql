CREATE VIEW sales.vw_UnpaidInvoices
AS
SELECT i.InvoiceID, i.InvoiceNo, i.OrderID, i.InvoiceDate, i.DueDate,
       i.NetAmount + i.VatAmount - i.PaidAmount AS OpenAmount
FROM sales.Invoices i
WHERE i.NetAmount + i.VatAmount > i.PaidAmount