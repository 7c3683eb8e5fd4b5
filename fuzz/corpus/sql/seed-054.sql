CREATE PROCEDURE sales.usp_RecordPayment
  @InvoiceID int,
  @Amount money,
  @Method varchar(10) = 'TRANSFER'
AS
SET NOCOUNT ON
BEGIN TRANSACTION
INSERT INTO sales.Payments (InvoiceID, Amount, Method) VALUES (@InvoiceID, @Amount, @Method)
UPDATE sales.Invoices SET PaidAmount = PaidAmount + @Amount WHERE InvoiceID = @InvoiceID
COMMIT TRANSACTION