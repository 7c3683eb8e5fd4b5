-- The demo database "Demo": a small trading business with customers, orders,
-- stock in several warehouses and purchasing. Run by `tavro-admin demo` as a
-- sysadmin in the database Demo, batch by batch (batches end at GO).
--
-- The logins sales, ann and bob are created by the command before this script
-- runs, each with a random password: no password is written here.

-- Users and roles ------------------------------------------------------------
EXEC sp_grantdbaccess 'sales'
EXEC sp_grantdbaccess 'ann'
EXEC sp_grantdbaccess 'bob'
EXEC sp_addrole 'SalesClerks'
EXEC sp_addrole 'StockKeepers'
EXEC sp_addrolemember 'SalesClerks', 'ann'
EXEC sp_addrolemember 'SalesClerks', 'sales'
EXEC sp_addrolemember 'StockKeepers', 'bob'
EXEC sp_addrolemember 'db_datareader', 'bob'