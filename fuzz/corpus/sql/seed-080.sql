/* v2 */
alter   PROC [dbo].[usp_round] AS
	SELECT 3
