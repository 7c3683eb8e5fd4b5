BEGIN TRAN
EXEC sp_addrole 'tmp_role'
GRANT SELECT ON S TO tmp_role
ROLLBACK