-- pending.sql: statements of install scripts of the time that this server does not take yet.
-- NOT part of the zero-error load test (InstallScriptsTest): each statement here still fails.
-- Move a statement back into its script when the server takes it.

-- From mapper.sql: a row version the mapper checks for optimistic concurrency. The server does not
-- fill a timestamp column: the INSERT fails with Msg 515 on it.
CREATE TABLE dbo.map_Versioned (
    Id     int NOT NULL PRIMARY KEY,
    Name   nvarchar(40) NOT NULL,
    RowVer timestamp NOT NULL
)
GO
INSERT INTO dbo.map_Versioned (Id, Name) VALUES (1, N'first')
GO
