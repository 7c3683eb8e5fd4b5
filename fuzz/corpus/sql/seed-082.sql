/* v2 */
CREATE   PROC [dbo].[usp_round] AS
	SELECT 3
