DROP TRIGGER [t'r;]
DROP VIEW [Größe]]'v]
DROP PROC [p]]x'; DROP TABLE Customers --]