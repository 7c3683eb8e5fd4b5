CREATE FUNCTION dbo.fn_NetPrice (@UnitPrice money, @DiscountPct decimal(5,2))
RETURNS money
AS
BEGIN
  RETURN @UnitPrice * (100 - ISNULL(@DiscountPct, 0)) / 100
END