USE Fixture
GO
CREATE PROC usp_parsed AS SELECT 1
GO
