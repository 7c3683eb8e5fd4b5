/*
 * Checks the SQL wrapper with the administration interface of the database client switched off and
 * on. Without the interface, server and database discovery each give a list of one empty entry,
 * and parsing returns a fixed message. The log-in check against a port nothing answers gives the
 * same cleaned message either way.
 */
#include "core/TAVROSQL.h"
#include "platform/dbclient/ServerAdmin.h"

#include <gtest/gtest.h>

namespace {

// Switches the administration interface off for one test.
struct WithoutAdmin {
    // The destructor switches the interface back on, so the tests after this one see it even when
    // an expectation here fails.
    WithoutAdmin() { dbclient::setAdminAvailable(false); }
    ~WithoutAdmin() { dbclient::setAdminAvailable(true); }
};

} // namespace

TEST(TAVROSQLAdmin, WithoutTheAdministrationInterface)
{
    WithoutAdmin off;
    EXPECT_FALSE(TAVROSQL::SQLDMOInstalled());
    EXPECT_EQ(TAVROSQL::FindServers(), QStringList{""});
    EXPECT_EQ(TAVROSQL::FindDatabases("embedded", "sa", "x", false), QStringList{""});
    TAVROSQL sql;
    sql.setServer("embedded");
    EXPECT_EQ(sql.ParseSQL("SELECT 1"), "SQLDMO not installed. Could not parse query");
    // The log-in check falls back to a plain log-in, whose text comes back cleaned.
    const QString text = TAVROSQL::ValidSQLDMOConnectionString("127.0.0.1,1", "sa", "secret", "", false);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("[SQL Server]"));
    EXPECT_FALSE(text.contains("secret"));
}

TEST(TAVROSQLAdmin, ServerListStartsWithAnEmptyEntryAndTheEmbeddedServer)
{
    const QStringList servers = TAVROSQL::FindServers();
    // Only the first two entries are fixed: an empty one, then the embedded server.
    ASSERT_GE(servers.size(), 2);
    EXPECT_EQ(servers[0], "");
    EXPECT_EQ(servers[1], "embedded");
}

TEST(TAVROSQLAdmin, UnreachableServerMessage)
{
    // Port 1 on the loopback address stands for a server that does not answer; the password given
    // never shows in the text.
    EXPECT_EQ(TAVROSQL::ValidSQLDMOConnectionString("127.0.0.1,1", "sa", "secret", "", false),
              "SQL Server '127.0.0.1,1' does not exist or access denied.");
}
