CREATE PROCEDURE dbo.usp_GetSetting
  @SettingName varchar(50),
  @SettingValue nvarchar(255) OUTPUT
AS
SET NOCOUNT ON
SELECT @SettingValue = SettingValue FROM dbo.AppSettings WHERE SettingName = @SettingName