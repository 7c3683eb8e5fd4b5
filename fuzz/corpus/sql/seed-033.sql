CREATE PROCEDURE dbo.usp_AddCustomerNote
  @CustomerID int,
  @NoteText nvarchar(4000)
AS
SET NOCOUNT ON
INSERT INTO dbo.CustomerNotes (CustomerID, NoteText, WrittenBy)
VALUES (@CustomerID, @NoteText, SUSER_SNAME())