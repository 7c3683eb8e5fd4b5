CREATE PROCEDURE dbo.usp_ReorderSuggestions
AS
SET NOCOUNT ON
SELECT r.ProductID, r.SKU, r.Name, r.QtyOnHand, r.ReorderLevel, p.SupplierID
FROM dbo.fn_ProductsBelowReorder() r
INNER JOIN dbo.Products p ON p.ProductID = r.ProductID
ORDER BY r.SKU