CREATE VIEW dbo.vw_ProductCatalog
AS
SELECT p.ProductID, p.SKU, p.Name, cat.Name AS Category, p.UnitPrice, p.Discontinued
FROM dbo.Products p
LEFT OUTER JOIN dbo.Categories cat ON cat.CategoryID = p.CategoryID