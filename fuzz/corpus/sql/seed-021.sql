CREATE VIEW dbo.vw_EmployeeDirectory
AS
SELECT e.EmployeeID, e.LastName + N', ' + e.FirstName AS FullName, e.Email,
       m.LastName + N', ' + m.FirstName AS Manager
FROM dbo.Employees e
LEFT OUTER JOIN dbo.Employees m ON m.EmployeeID = e.ManagerID
WHERE e.IsActive = 1