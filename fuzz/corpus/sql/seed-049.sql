CREATE PROCEDURE dbo.usp_DraftMonthlyReport
  @Year int,
  @Month int
AS
SET NOCOUNT ON
SELECT COUNT(*) AS Orders
FROM sales.Orders
WHERE YEAR(OrderDate) = @Year AND MONTH(OrderDate) = @Month