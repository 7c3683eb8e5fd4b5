CREATE PROCEDURE dbo.p @x int AS SELECT @x
GO
EXEC dbo.p 1
GO
EXEC dbo.usp_Orders 1
SELECT * FROM vw_Orders
INSERT INTO Customers (name) VALUES ('z')
SELECT * FROM Audit
