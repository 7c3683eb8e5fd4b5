CREATE PROCEDURE dbo.usp_PurgeAuditLog
  @KeepDays int = 90
AS
SET NOCOUNT ON
DELETE FROM dbo.AuditLog WHERE ChangedAt < GETDATE() - @KeepDays