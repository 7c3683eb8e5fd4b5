CREATE FUNCTION dbo.fn_LegacyTax (@Amount money)
RETURNS money
AS
BEGIN
  RETURN @Amount * 0.16
END