// The catalogue queries the system sends, with their exact spacing and
// literals, and what SQL Server 2000 answers to them.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// Formats an id as decimal text so it can be spliced into both the SQL and the expected rows; for
// example 42 becomes "42".
QString n(qint64 id)
{
    return QString::number(id);
}

// One catalogue query paired with the rows it must return.
struct Case {
    // Sent exactly as written, including the doubled space after "=" that the callers produce.
    QString sql;
    // Each row is one string with its columns joined by '|', in result order; an empty list means
    // the query returns no rows.
    QStringList expected;
    // Rows that tie on the ORDER BY columns come in no fixed order, here as on the server.
    bool tiesUnordered = false;
};

// Takes the list by value, so sorting never reorders the caller's list; both sides of a
// tie-tolerant comparison pass through here.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

TEST_F(EngineTest, CatalogueQueriesGiveWhatTheServerWould)
{
    // Ends with "WHERE " so each case appends only its condition; every query built on it returns
    // id|name|owner.
    const QString soJoin = QStringLiteral("SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN "
                                          "sysusers su ON so.uid = su.uid WHERE ");
    // The NULL cases expect no rows because "= NULL" matches nothing. 'STRASSE' must not find
    // 'straße' even though names ignore case. The doubled quote in 'odd]name''; x' is one quote in
    // the stored name, which comes back as odd]name'; x.
    const std::vector<Case> cases = {
        // Owner of an object.
        {"SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  " + n(ids.orders) + ")", {"joe"}},
        {"SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  " + n(ids.customers) + ")", {"dbo"}},
        {"SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  NULL)", {}},
        // Id by name and owner; names and owners ignore case.
        {"SELECT id FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.name =  'usp_a' AND su.name =  'dbo'",
         {n(ids.dboProc)}},
        {"SELECT id FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.name =  'USP_A' AND su.name =  'JOE'",
         {n(ids.joeProc)}},
        {"SELECT id FROM sysobjects WHERE name =  'odd]name''; x'", {n(ids.odd)}},
        {"SELECT id FROM sysobjects WHERE name =  'STRASSE'", {}},
        {"SELECT id FROM sysobjects WHERE name =  'straße'", {n(ids.unicode)}},
        {"SELECT id FROM sysobjects WHERE name =  NULL", {}},
        // Name and owner by id.
        {"SELECT so.name AS ObjectName, su.name AS UserName FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.id =  "
             + n(ids.orders),
         {"Orders|joe"}},
        {"SELECT so.name AS [ObjectName], su.name AS [OwnerName] FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.id =  "
             + n(ids.odd),
         {"odd]name'; x|dbo"}},
        // Database user of a log-in, across into master.
        {"SELECT su.name AS [DatabaseUserName] FROM [dbo].[sysusers] su INNER JOIN [master].[dbo].[syslogins] sl ON su.sid = sl.sid WHERE LOWER(sl.name) =  'joe'",
         {"joe"}},
        {"SELECT su.name AS [DatabaseUserName] FROM [dbo].[sysusers] su INNER JOIN [master].[dbo].[syslogins] sl ON su.sid = sl.sid WHERE LOWER(sl.name) =  'sa'",
         {"dbo"}},
        {"SELECT su.name AS [DatabaseUserName] FROM [dbo].[sysusers] su INNER JOIN [master].[dbo].[syslogins] sl ON su.sid = sl.sid WHERE LOWER(sl.name) =  NULL",
         {}},
        // Tables.
        {soJoin + "so.id =  " + n(ids.joeItem), {n(ids.joeItem) + "|ITEM|joe"}},
        {soJoin + "OBJECTPROPERTY(so.id, N'IsUserTable') = 1 AND so.name =  'item' AND su.name =  'joe'",
         {n(ids.joeItem) + "|ITEM|joe"}},
        {soJoin + "OBJECTPROPERTY(so.id, N'IsUserTable') = 1 AND so.name =  'usp_a'", {}},
        // Versioned objects by type and id or name.
        {soJoin + "OBJECTPROPERTY(so.id, N'IsProcedure') = 1  AND so.id =  " + n(ids.joeProc), {n(ids.joeProc) + "|usp_a|joe"}},
        {soJoin + "OBJECTPROPERTY(so.id, N'IsProcedure') = 1  AND so.id =  " + n(ids.view), {}},
        {soJoin + "OBJECTPROPERTY(so.id, N'IsTrigger') = 1  AND so.id =  " + n(ids.trigger),
         {n(ids.trigger) + "|trg_Customers|dbo"}},
        {soJoin + "so.xtype IN (N'FN', N'IF', N'TF')  AND so.id =  " + n(ids.inlineFn), {n(ids.inlineFn) + "|fn_A|joe"}},
        {soJoin + "OBJECTPROPERTY(so.id, N'IsView') = 1  AND so.id =  " + n(ids.view), {n(ids.view) + "|vw_b|dbo"}},
        {soJoin + "OBJECTPROPERTY(so.id, N'IsProcedure') = 1  AND so.name =  'usp_a' AND su.name =  'joe'",
         {n(ids.joeProc) + "|usp_a|joe"}},
        // Lists.
        {"SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsProcedure') = 1 AND category <> 2 ORDER BY name",
         {n(ids.dboProc) + "|usp_a", n(ids.joeProc) + "|usp_a"},
         true},
        {"SELECT id, name, parent_obj FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsTrigger') = 1 AND category <> 2 ORDER BY name",
         {n(ids.trigger) + "|trg_Customers|" + n(ids.customers)}},
        {"SELECT id, name FROM sysobjects WHERE xtype in (N'FN', N'IF', N'TF') ORDER BY name",
         {n(ids.inlineFn) + "|fn_A", n(ids.tableFn) + "|Fn_b", n(ids.scalarFn) + "|fn_c"}},
        {"SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsView') = 1 AND category <> 2 ORDER BY name",
         {n(ids.view) + "|vw_b"}},
        {"SELECT id FROM sysobjects WHERE category <> 2 AND OBJECTPROPERTY(id, N'IsProcedure') = 1 AND id = OBJECT_ID(N'[joe].[usp_a]')",
         {n(ids.joeProc)}},
        {"SELECT id FROM sysobjects WHERE category <> 2 AND OBJECTPROPERTY(id, N'IsProcedure') = 1 AND id = OBJECT_ID(N'usp_a')",
         {n(ids.dboProc)}},
        // Trigger actions.
        {"select ObjectProperty( id, 'ExecIsInsertTrigger') AS 'ISINSERT', ObjectProperty( id, 'ExecIsUpdateTrigger') AS 'ISUPDATE', ObjectProperty( id, 'ExecIsDeleteTrigger') AS 'ISDELETE' from sysobjects where id = "
             + n(ids.trigger),
         {"1|1|0"}},
        {"SELECT issqlrole, isapprole FROM sysusers WHERE name =  'Readers'", {"1|0"}},
    };
    // Streaming the SQL into each expectation names the failing query in the test output.
    for (const Case& c : cases) {
        // Both usp_a procedures, one owned by dbo and one by joe, tie on name, so their order is
        // compared only as a set.
        if (c.tiesUnordered)
            EXPECT_EQ(sorted(rows(c.sql)), sorted(c.expected)) << c.sql.toStdString();
        else
            EXPECT_EQ(rows(c.sql), c.expected) << c.sql.toStdString();
    }
}

// Two tables share the name item in different case under different owners, so they sort next to
// each other.
TEST_F(EngineTest, ListOfTablesIsOrderedIgnoringCase)
{
    QStringList names;
    // section(u'|', 1) keeps everything from the second field on, which here is just the name.
    for (const QString& r : rows(QStringLiteral(
             "SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsUserTable') = 1 ORDER BY name")))
        names << r.section(u'|', 1).toLower();
    // Names are lowered before comparing, so only the case-insensitive order is checked, not how
    // each name is spelled.
    EXPECT_EQ(names, (QStringList{"customers", "item", "item", "odd]name'; x", "orders", "straße"}));
}

TEST_F(EngineTest, ColumnsOfATableAsTheServerReportsThem)
{
    // %1 takes the table id, and ORDER BY c.colid returns the columns in the order they were
    // defined.
    const QString sql = QStringLiteral(
        "SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS ColScale, c.isnullable AS "
        "ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN systypes t ON c.xusertype = t.xusertype WHERE "
        "t.status <> 1 AND c.id = %1 ORDER BY c.colid");
    // Each row is name|length|precision|scale|nullable|type. Length is the stored size, not the
    // declared one: text, ntext, uniqueidentifier and varbinary all report 16, and id is the only
    // column that is not nullable.
    EXPECT_EQ(rows(sql.arg(ids.customers)),
              (QStringList{"id|4|10|0|0|int",          "name|100|0|0|0|nvarchar",  "city|30|0|0|1|varchar",
                           "balance|9|10|2|1|decimal", "created|8|23|3|1|datetime", "code|5|0|0|1|char",
                           "flag|1|1|0|1|bit",         "big|8|19|0|1|bigint",       "ratio|8|53|0|1|float",
                           "price|8|19|4|1|money",     "small|2|5|0|1|smallint",    "tiny|1|3|0|1|tinyint",
                           "notes|16|0|0|1|text",      "unotes|16|0|0|1|ntext",     "guid|16|0|0|1|uniqueidentifier",
                           "bin|16|0|0|1|varbinary",   "sd|4|16|0|1|smalldatetime", "r|4|24|0|1|real",
                           "num|5|5|1|1|numeric",      "nc|6|0|0|1|nchar"}));
    // Column names holding ']' and a quote come back as stored, with no brackets or escaping.
    EXPECT_EQ(rows(sql.arg(ids.odd)), (QStringList{"col]1|4|10|0|1|int", "it's|10|0|0|1|varchar"}));
}

TEST_F(EngineTest, ResultColumnsAreNamedAsTheQueryNamesThem)
{
    // This one query covers three naming forms: an AS alias in brackets, a quoted string used as
    // an alias, and the "y = 2" assignment form. The bare constant 1 has no name.
    const auto r = run(QStringLiteral("SELECT so.id, so.name, su.name AS [UserName], 1, 'x' AS 'Quoted', y = 2 FROM "
                                      "dbo.sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.id = %1")
                           .arg(ids.customers));
    // The batch may return no recordset; the ASSERT stops the test before the null pointer is
    // dereferenced.
    const auto* rs = r.firstRecordset();
    ASSERT_TRUE(rs);
    QStringList names;
    for (const auto& c : rs->columns())
        names << c.name;
    // The unnamed constant gives an empty string, not a generated name. Unaliased columns keep
    // only the part after the prefix, so so.id becomes "id".
    EXPECT_EQ(names, (QStringList{"id", "name", "UserName", "", "Quoted", "y"}));
}

TEST_F(EngineTest, CatalogueIsReachableByEveryFormOfItsName)
{
    // These cover a bare name, an owner prefix, brackets, database..object with the owner left
    // out, and full brackets with the table name in upper case.
    for (const char* name : {"sysobjects", "dbo.sysobjects", "[dbo].[sysobjects]", "Fixture..sysobjects",
                             "[Fixture].[dbo].[SYSOBJECTS]"})
        EXPECT_EQ(rows(QStringLiteral("SELECT name FROM %1 WHERE id = %2").arg(QLatin1String(name)).arg(ids.customers)),
                  QStringList{"Customers"})
            << name;
    // 'SA' finds the login because the comparison ignores case, and the row returns the stored
    // spelling "sa".
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM master..syslogins WHERE name = 'SA'")), QStringList{"sa"});
    // Ordered by dbid: the four system databases come first as 1 to 4, then the fixture's own
    // database.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM [master].[dbo].[sysdatabases] ORDER BY dbid")),
              (QStringList{"master", "tempdb", "model", "msdb", "Fixture"}));
}

TEST_F(EngineTest, UsersAndRolesAreNumberedAsOnTheServer)
{
    // The filter keeps only the fixed users below uid 5 and the roles from 16384 up. Readers is
    // the only role here above the built-in ones, and no row has uid 16388.
    EXPECT_EQ(rows(QStringLiteral("SELECT uid, name FROM sysusers WHERE uid < 5 OR uid >= 16384 ORDER BY uid")),
              (QStringList{"0|public", "1|dbo", "2|guest", "3|INFORMATION_SCHEMA", "4|system_function_schema",
                           "16384|db_owner", "16385|db_accessadmin", "16386|db_securityadmin", "16387|db_ddladmin",
                           "16389|db_backupoperator", "16390|db_datareader", "16391|db_datawriter",
                           "16392|db_denydatareader", "16393|db_denydatawriter", "16400|Readers"}));
    // joe takes uid 5, the first number after the fixed users.
    EXPECT_EQ(rows(QStringLiteral("SELECT uid FROM sysusers WHERE name = 'joe'")), QStringList{"5"});
}

} // namespace dbserver::test
