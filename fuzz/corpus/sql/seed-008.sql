CREATE FUNCTION dbo.fn_VatRate (@CountryCode char(2))
RETURNS decimal(5,2)
AS
BEGIN
  DECLARE @Rate decimal(5,2)
  SELECT @Rate = VatRate FROM dbo.Countries WHERE CountryCode = @CountryCode
  RETURN ISNULL(@Rate, 0)
END