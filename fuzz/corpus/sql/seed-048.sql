CREATE PROCEDURE dbo.usp_Sandbox
AS
SET NOCOUNT ON
SELECT COUNT(*) AS Customers FROM dbo.Customers