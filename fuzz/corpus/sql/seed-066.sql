-- Permissions ---------------------------------------------------------------------
GRANT SELECT ON dbo.vw_CustomerList TO SalesClerks
GRANT SELECT ON dbo.vw_ProductCatalog TO public
GRANT SELECT ON dbo.vw_StockOverview TO StockKeepers
GRANT SELECT, INSERT, UPDATE ON dbo.Customers TO SalesClerks
DENY DELETE ON dbo.Customers TO SalesClerks
GRANT SELECT, UPDATE ON dbo.StockLevels TO StockKeepers
GRANT INSERT ON dbo.StockMovements TO StockKeepers
GRANT EXECUTE ON dbo.usp_GetCustomer TO SalesClerks
GRANT EXECUTE ON dbo.usp_FindCustomers TO SalesClerks
GRANT EXECUTE ON dbo.usp_AddCustomer TO SalesClerks
GRANT EXECUTE ON dbo.usp_UpdateStock TO StockKeepers
GRANT EXECUTE ON dbo.usp_TransferStock TO StockKeepers
GRANT EXECUTE ON dbo.usp_StockReport TO StockKeepers, SalesClerks
DENY EXECUTE ON dbo.usp_PurgeAuditLog TO SalesClerks, StockKeepers
GRANT EXECUTE ON sales.usp_AddOrder TO SalesClerks
GRANT EXECUTE ON sales.usp_AddOrderLine TO SalesClerks
GRANT EXECUTE ON sales.usp_CancelOrder TO SalesClerks
GRANT EXECUTE ON sales.usp_CreateInvoice TO ann WITH GRANT OPTION
DENY EXECUTE ON sales.usp_RecordPayment TO bob
GRANT EXECUTE, REFERENCES ON dbo.fn_NetPrice TO public
GRANT SELECT ON dbo.fn_ProductsBelowReorder TO StockKeepers
GRANT SELECT ON sales.vw_OpenOrders TO SalesClerks
GRANT SELECT ON sales.fn_OrdersOfCustomer TO SalesClerks
DENY SELECT ON sales.vw_UnpaidInvoices TO StockKeepers