/*
 * Tests the ODBC back end's two mappings. driverConnectString turns a SQL Server connection string
 * into one for FreeTDS, found by name, by library file or by path, and leaves the string alone
 * when the real driver is present, no fallback exists, or another driver is named. mapDiagnostic
 * removes vendor tags from driver messages and decides whether each came from the server. Client
 * and driver manager messages get the prefixes the tests expect. One test depends on what the
 * machine has installed.
 */
#include "platform/dbclient/OdbcBackend.h"

#include <gtest/gtest.h>

using dbclient::ConnectionString;
using namespace dbclient::odbc;

namespace {

// Builds a catalog from registered drivers, an optional library path with no registered name, and
// the names of configured FreeTDS servers.
DriverCatalog catalog(std::vector<DriverCatalog::Driver> drivers, QString freeTdsLibrary = {},
                      QStringList freeTdsServers = {})
{
    DriverCatalog c;
    c.drivers = std::move(drivers);
    c.freeTdsLibrary = std::move(freeTdsLibrary);
    c.freeTdsServers = std::move(freeTdsServers);
    return c;
}

} // namespace

TEST(OdbcDriverSelectionTest, SqlServerFallsBackToFreeTdsWithItsAttributes)
{
    const QString sqlAuth = "Driver={SQL Server};Server=db1;Database=Sales;Uid=sa;Pwd={a;b};";
    // FreeTDS is found by its registered name, by its library file under another name, or by a
    // bare library path used as the driver itself.
    const DriverCatalog freeTdsRegistered = catalog({{"SQLite3", "libsqlite3odbc.so"}, {"FreeTDS", "libtdsodbc.so"}});
    const DriverCatalog freeTdsRenamed = catalog({{"TDS", "/opt/lib/libtdsodbc.so.0"}});
    const DriverCatalog freeTdsFileOnly = catalog({}, "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    const DriverCatalog sqlServerRegistered = catalog({{"SQL Server", "libmsodbc.so"}, {"FreeTDS", "libtdsodbc.so"}});
    const DriverCatalog withConfigured = catalog({{"FreeTDS", "libtdsodbc.so"}}, {}, {"Prod"});

    struct Case {
        QString input;
        const DriverCatalog* drivers;
        QString expected;
    };
    // When FreeTDS is used, Uid and Pwd become UID and PWD. ClientCharset=UTF-8 is added unless
    // one is given, and braced values keep their braces.
    const Case cases[] = {
        {sqlAuth, &freeTdsRegistered,
         "Driver={FreeTDS};Server=db1;Database=Sales;UID=sa;PWD={a;b};ClientCharset=UTF-8;"},
        {sqlAuth, &freeTdsRenamed, "Driver={TDS};Server=db1;Database=Sales;UID=sa;PWD={a;b};ClientCharset=UTF-8;"},
        {sqlAuth, &freeTdsFileOnly,
         "Driver={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server=db1;Database=Sales;UID=sa;PWD={a;b};"
         "ClientCharset=UTF-8;"},
        // the real driver, when present, gets the string as written
        {sqlAuth, &sqlServerRegistered, sqlAuth},
        // nothing to fall back to: the driver manager reports the missing driver
        {sqlAuth, nullptr, sqlAuth},
        // other drivers are left alone
        {"Driver={SQLite3};Database=/tmp/x.db;", &freeTdsRegistered, "Driver={SQLite3};Database=/tmp/x.db;"},
        // Windows authentication sends no user name or password
        {"Driver={SQL Server};Server=db1;Database=d;Trusted_Connection=yes;", &freeTdsRegistered,
         "Driver={FreeTDS};Server=db1;Database=d;Trusted_Connection=Yes;ClientCharset=UTF-8;"},
        // server forms of the system's strings
        {"Driver={SQL Server};Server=db1,1500;Uid=u;Pwd=p;", &freeTdsRegistered,
         "Driver={FreeTDS};Server=db1;Port=1500;UID=u;PWD=p;ClientCharset=UTF-8;"},
        {"Driver={SQL Server};Server=tcp:10.0.0.5,1433;Uid=u;Pwd=p;", &freeTdsRegistered,
         "Driver={FreeTDS};Server=10.0.0.5;Port=1433;UID=u;PWD=p;ClientCharset=UTF-8;"},
        {"Driver={SQL Server};Server=(local);Uid=u;Pwd=p;", &freeTdsRegistered,
         "Driver={FreeTDS};Server=localhost;UID=u;PWD=p;ClientCharset=UTF-8;"},
        {"Driver={SQL Server};Server=.\\SQL2000;Uid=u;Pwd=p;", &freeTdsRegistered,
         "Driver={FreeTDS};Server=localhost\\SQL2000;UID=u;PWD=p;ClientCharset=UTF-8;"},
        {"Driver={SQL Server};Server=prod;Uid=u;Pwd=p;", &withConfigured,
         "Driver={FreeTDS};Servername=prod;UID=u;PWD=p;ClientCharset=UTF-8;"},
        // extra attributes pass through; a given character set is kept
        {"driver={sql server};server=db1;uid=u;pwd=p;APP=Tavro;ClientCharset=ISO-8859-1;", &freeTdsRegistered,
         "Driver={FreeTDS};Server=db1;UID=u;PWD=p;APP=Tavro;ClientCharset=ISO-8859-1;"},
    };
    // An empty catalog stands for no fallback when a case gives no catalog.
    const DriverCatalog none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(driverConnectString(ConnectionString::parse(c.input), c.drivers ? *c.drivers : none), c.expected);
    }
}

TEST(OdbcDriverSelectionTest, ThisMachineOffersFreeTds)
{
    const DriverCatalog c = DriverCatalog::system();
    // Depends on the machine: either a registered FreeTDS driver or its library file must be
    // present.
    EXPECT_TRUE(!c.freeTdsDriverName().isEmpty() || !c.freeTdsLibrary.isEmpty())
        << "tdsodbc is installed by tools/install-deps";
}

TEST(OdbcMessageMappingTest, VendorPrefixesBecomeTheMicrosoftDriversOnes)
{
    struct Case {
        Diagnostic in;
        bool fromServer;
        QString text;
    };
    // Whether a message came from the server depends on its tags, not only its SQLSTATE: 01000
    // counts as the server's after [SQL Server] but not after the driver manager tag.
    const Case cases[] = {
        // messages of the server lose every vendor tag; the client adds its prefix
        {{"42S02", 208, "[FreeTDS][SQL Server]Invalid object name 'x'."}, true, "Invalid object name 'x'."},
        {{"42000", 18456, "[FreeTDS][SQL Server]Login failed for user 'sa'."}, true, "Login failed for user 'sa'."},
        {{"01000", 0, "[FreeTDS][SQL Server]hello from PRINT"}, true, "hello from PRINT"},
        {{"42000", 170, "[unixODBC][FreeTDS][SQL Server]Line 1: Incorrect syntax near 'x'."}, true,
         "Line 1: Incorrect syntax near 'x'."},
        // a bracket the server wrote stays
        {{"42000", 50000, "[FreeTDS][SQL Server][dbo].[t] is locked"}, true, "[dbo].[t] is locked"},
        // plain texts of other drivers are the data source's own
        {{"HY000", 1, "no such table: t (1)"}, true, "no such table: t (1)"},
        // the driver's own library and the link
        {{"08S01", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"},
         false, "[Microsoft][ODBC SQL Server Driver]Unable to connect: Adaptive Server is unavailable or does not exist"},
        {{"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}, false,
         "[Microsoft][ODBC SQL Server Driver]Unable to connect to data source"},
        {{"HY010", 0, "[FreeTDS][SQL Server]Function sequence error"}, false,
         "[Microsoft][ODBC SQL Server Driver]Function sequence error"},
        // the driver manager
        {{"IM002", 0, "[unixODBC][Driver Manager]Data source name not found and no default driver specified"}, false,
         "[Microsoft][ODBC Driver Manager] Data source name not found and no default driver specified"},
        {{"01000", 0, "[unixODBC][Driver Manager]Can't open lib 'x' : file not found"}, false,
         "[Microsoft][ODBC Driver Manager] Can't open lib 'x' : file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.text.toStdString());
        const MappedMessage m = mapDiagnostic(c.in);
        EXPECT_EQ(m.fromServer, c.fromServer);
        EXPECT_EQ(m.text, c.text);
    }
}
