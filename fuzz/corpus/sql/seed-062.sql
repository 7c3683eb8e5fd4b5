CREATE TRIGGER dbo.trg_Employees_NoDelete ON dbo.Employees
INSTEAD OF DELETE
AS
SET NOCOUNT ON
UPDATE dbo.Employees SET IsActive = 0
WHERE EmployeeID IN (SELECT EmployeeID FROM deleted)