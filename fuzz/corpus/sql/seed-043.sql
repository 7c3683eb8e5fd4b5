CREATE PROCEDURE dbo.usp_RegisterReturn
  @OrderID int,
  @ProductID int,
  @Quantity int,
  @Reason nvarchar(200) = NULL
AS
SET NOCOUNT ON
INSERT INTO dbo.Returns (OrderID, ProductID, Quantity, Reason) VALUES (@OrderID, @ProductID, @Quantity, @Reason)