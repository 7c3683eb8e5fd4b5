// The catalogue as scripts and tools read it: system tables, property functions and catalogue
// procedures give the values the server gives. Each row names the reference page it follows.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbclient/Results.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>

namespace dbserver::test {

using CatalogueRead = StatementCases;

// Property functions: each property in its own base type, none left NULL that the server fills.
TEST_F(CatalogueRead, PropertyFunctions)
{
    check({
        // SERVERPROPERTY: returns sql_variant; LicenseType nvarchar(128), ProcessID int, EngineEdition int.
        {"SELECT SQL_VARIANT_PROPERTY(SERVERPROPERTY('LicenseType'), 'BaseType'), "
         "SQL_VARIANT_PROPERTY(SERVERPROPERTY('ProcessID'), 'BaseType'), "
         "SQL_VARIANT_PROPERTY(SERVERPROPERTY('EngineEdition'), 'BaseType'), "
         "SQL_VARIANT_PROPERTY(SERVERPROPERTY('Edition'), 'BaseType'), "
         "SQL_VARIANT_PROPERTY(SERVERPROPERTY('ProductVersion'), 'BaseType')",
         "nvarchar|int|int|nvarchar|varchar"},
        {"SELECT CASE WHEN CAST(SERVERPROPERTY('ProcessID') AS int) > 0 THEN 1 END, SERVERPROPERTY('LicenseType'), "
         "CAST(SERVERPROPERTY('EngineEdition') AS int) + 1, SERVERPROPERTY('NoSuchProperty')",
         "1|DISABLED|2|NULL"},
        // INDEXPROPERTY: IndexID is the index's id, as sysindexes.indid.
        {"CREATE TABLE ip_t (a int NOT NULL CONSTRAINT PK_ip_t PRIMARY KEY NONCLUSTERED, b int) "
         "CREATE CLUSTERED INDEX ip_b ON ip_t (b) CREATE INDEX ip_ab ON ip_t (a, b)",
         ""},
        {"SELECT INDEXPROPERTY(OBJECT_ID('ip_t'), 'ip_b', 'IndexID'), INDEXPROPERTY(OBJECT_ID('ip_t'), 'PK_ip_t', "
         "'IndexID'), INDEXPROPERTY(OBJECT_ID('ip_t'), 'ip_ab', 'IndexID'), INDEXPROPERTY(OBJECT_ID('ip_t'), 'nope', "
         "'IndexID')",
         "1|2|3|NULL"},
        {"SELECT count(*) FROM sysindexes i WHERE i.id = OBJECT_ID('ip_t') AND "
         "i.indid = INDEXPROPERTY(i.id, i.name, 'IndexID')",
         "3"},
        {"DROP TABLE ip_t", ""},
    });
}

// System tables read by scripts: the values the server keeps there.
TEST_F(CatalogueRead, SystemTables)
{
    check({
        // sysindexes: rows and rowcnt give the row count of the table (indid 0 or 1), repeated for indid > 1.
        {"SELECT rows, rowcnt FROM sysindexes WHERE id = OBJECT_ID('Customers') AND indid < 2", "3|3"},
        {"CREATE TABLE si_t (a int NOT NULL, t text) CREATE INDEX si_a ON si_t (a) "
         "INSERT si_t VALUES (1, 'x') INSERT si_t VALUES (2, 'y')",
         ""},
        {"SELECT indid, rows, rowcnt FROM sysindexes WHERE id = OBJECT_ID('si_t') ORDER BY indid",
         "0|2|2/2|2|2/255|0|0"},
        {"SELECT o.name, i.rows FROM sysobjects o JOIN sysindexes i ON i.id = o.id AND i.indid < 2 "
         "WHERE o.id IN (OBJECT_ID('si_t'), OBJECT_ID('dbo.Item')) ORDER BY o.name",
         "Item|0/si_t|2"},
        {"DELETE si_t WHERE a = 1 SELECT rows FROM sysindexes WHERE id = OBJECT_ID('si_t') AND indid = 0", "1"},
        {"DROP TABLE si_t", ""},
        // sysreferences: rkeyindid is the index of the key referenced ("sysreferences");
        // REFERENTIAL_CONSTRAINTS names that key ("REFERENTIAL_CONSTRAINTS").
        {"CREATE TABLE fk_p (id int NOT NULL CONSTRAINT PK_fk_p PRIMARY KEY NONCLUSTERED, code char(3) NOT NULL "
         "CONSTRAINT UQ_fk_p UNIQUE, x int) CREATE CLUSTERED INDEX fk_x ON fk_p (x) "
         "CREATE TABLE fk_c (pid int CONSTRAINT FK_fk_c_id REFERENCES fk_p (id) ON DELETE CASCADE, "
         "code char(3) CONSTRAINT FK_fk_c_code REFERENCES fk_p (code) ON UPDATE CASCADE)",
         ""},
        {"SELECT OBJECT_NAME(r.constid), i.name FROM sysreferences r JOIN sysindexes i ON i.id = r.rkeyid AND "
         "i.indid = r.rkeyindid WHERE r.fkeyid = OBJECT_ID('fk_c') ORDER BY 1",
         "FK_fk_c_code|UQ_fk_p/FK_fk_c_id|PK_fk_p"},
        {"SELECT CONSTRAINT_NAME, UNIQUE_CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE FROM "
         "INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_NAME LIKE 'FK_fk_c%' ORDER BY 1",
         "FK_fk_c_code|UQ_fk_p|CASCADE|NO ACTION/FK_fk_c_id|PK_fk_p|NO ACTION|CASCADE"},
        // sp_fkeys: UPDATE_RULE and DELETE_RULE 0 for CASCADE, 1 for NO ACTION ("sp_fkeys").
        {"CREATE TABLE #fk (a sysname, b sysname, c sysname, d sysname, e sysname, f sysname, g sysname, h sysname, "
         "seq smallint, upd smallint, del smallint, fk sysname, pk sysname, def smallint) "
         "INSERT #fk EXEC sp_fkeys 'fk_p' SELECT fk, pk, upd, del FROM #fk ORDER BY fk",
         "FK_fk_c_code|UQ_fk_p|0|1/FK_fk_c_id|PK_fk_p|1|0"},
        {"DROP TABLE #fk DROP TABLE fk_c DROP TABLE fk_p", ""},
        // Views: an int column has precision 10 in syscolumns.prec ("syscolumns"; sp_help shows it, see
        // SystemProcedures.HelpSetsByKindOfObject);
        // a plain reference to a NOT NULL column is NOT NULL, an outer join's other side and expressions are not.
        {"CREATE TABLE vn_t (a int NOT NULL, b int NULL, c varchar(10) NOT NULL) "
         "CREATE TABLE vn_u (k int NOT NULL, v int NOT NULL)",
         ""},
        {"CREATE VIEW vn_v AS SELECT t.a, b, c AS cc, a + 1 AS a1, u.v FROM vn_t t LEFT JOIN vn_u u ON u.k = t.a", ""},
        {"SELECT name, prec, isnullable FROM syscolumns WHERE id = OBJECT_ID('vn_v') ORDER BY colid",
         "a|10|0/b|10|1/cc|10|0/a1|10|1/v|10|1"},
        {"SELECT COLUMN_NAME, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'vn_v' ORDER BY "
         "ORDINAL_POSITION",
         "a|NO/b|YES/cc|NO/a1|YES/v|YES"},
        {"CREATE VIEW vn_w AS SELECT * FROM vn_u", ""},
        {"SELECT name, isnullable FROM syscolumns WHERE id = OBJECT_ID('vn_w') ORDER BY colid", "k|0/v|0"},
        {"DROP VIEW vn_w DROP VIEW vn_v DROP TABLE vn_u DROP TABLE vn_t", ""},
    });
}

// Catalogue procedures: the result sets and rows the server gives for each form.
TEST_F(CatalogueRead, CatalogueProcedures)
{
    check({
        // sp_helpconstraint 'table', 'nomsg': no result set naming the table ("sp_helpconstraint").
        {"CREATE TABLE hc_t (a int NOT NULL CONSTRAINT PK_hc_t PRIMARY KEY)", ""},
        {"EXEC sp_helpconstraint 'hc_t'", "hc_t"},
        {"EXEC sp_helpconstraint 'hc_t', 'nomsg'", "PRIMARY KEY (clustered)|PK_hc_t|(n/a)|(n/a)|(n/a)|(n/a)|a"},
        {"EXEC sp_helpconstraint @objname = 'hc_t', @nomsg = 'NOMSG'",
         "PRIMARY KEY (clustered)|PK_hc_t|(n/a)|(n/a)|(n/a)|(n/a)|a"},
        {"DROP TABLE hc_t", ""},
        // sp_helprotect: 's' lists statement rights only, 'o' object rights only ("sp_helprotect").
        {"GRANT CREATE TABLE TO joe GRANT SELECT ON Customers TO joe", ""},
        {"EXEC sp_helprotect NULL, 'joe', NULL, 's'", ".|.|joe|dbo|Grant     |Create Table|."},
        {"EXEC sp_helprotect NULL, 'joe', NULL, 'o'", "dbo|Customers|joe|dbo|Grant     |Select|(All+New)"},
        {"CREATE TABLE #p (Owner sysname, Object sysname, Grantee sysname, Grantor sysname, ProtectType char(10), "
         "Action varchar(20), Col sysname) INSERT #p EXEC sp_helprotect NULL, 'joe' SELECT count(*) FROM #p",
         "2"},
        {"REVOKE CREATE TABLE FROM joe REVOKE SELECT ON Customers FROM joe", ""},
        // sp_helprolemember: each member of the role, or of every role with members ("sp_helprolemember").
        {"CREATE TABLE #rm (DbRole sysname, MemberName sysname, MemberSID varbinary(85)) "
         "INSERT #rm EXEC sp_helprolemember 'Readers' INSERT #rm EXEC sp_helprolemember "
         "SELECT DbRole, MemberName, CASE WHEN MemberSID = SUSER_SID('joe') THEN 1 END FROM #rm",
         "Readers|joe|1/db_owner|dbo|NULL/Readers|joe|1"},
        {"EXEC sp_helprolemember 'NoSuchRole'", "15014,16,1:1:The role 'NoSuchRole' does not exist in the current database."},
        // The OLE DB provider's rowset procedures are not built: refused by name, never taken for missing ones.
        {"EXEC sp_procedure_params_rowset 'p'",
         "40000,16,1:1:'sp_procedure_params_rowset' is not supported by the embedded server."},
        {"EXEC sp_no_such_rowset", "2812,16,62:1:Could not find stored procedure 'sp_no_such_rowset'."},
    });
}

// sp_datatype_info: one row per type and identity form, by ODBC code ("sp_datatype_info").
TEST_F(CatalogueRead, DatatypeInfo)
{
    check({
        {"CREATE TABLE #d (TYPE_NAME sysname, DATA_TYPE smallint, [PRECISION] int, LITERAL_PREFIX varchar(32) NULL, "
         "LITERAL_SUFFIX varchar(32) NULL, CREATE_PARAMS varchar(32) NULL, NULLABLE smallint, CASE_SENSITIVE smallint, "
         "SEARCHABLE smallint, UNSIGNED_ATTRIBUTE smallint NULL, MONEY smallint, AUTO_INCREMENT smallint NULL, "
         "LOCAL_TYPE_NAME sysname NULL, MINIMUM_SCALE smallint NULL, MAXIMUM_SCALE smallint NULL, SQL_DATA_TYPE "
         "smallint NULL, SQL_DATETIME_SUB smallint NULL, NUM_PREC_RADIX int NULL, INTERVAL_PRECISION smallint NULL, "
         "USERTYPE smallint NULL)",
         ""},
        {"INSERT #d EXEC sp_datatype_info 4 SELECT TYPE_NAME, [PRECISION], AUTO_INCREMENT, USERTYPE FROM #d",
         "int|10|0|7/int identity|10|1|7"},
        {"DELETE #d INSERT #d EXEC sp_datatype_info 12 SELECT TYPE_NAME, [PRECISION], LITERAL_PREFIX, CREATE_PARAMS FROM #d",
         "varchar|8000|'|max length"},
        {"DELETE #d INSERT #d EXEC sp_datatype_info SELECT count(*) FROM #d WHERE TYPE_NAME IN ('decimal', "
         "'decimal() identity', 'nvarchar', 'sysname', 'money', 'datetime')",
         "6"},
        {"DELETE #d INSERT #d EXEC sp_datatype_info 11, 3 SELECT count(*) FROM #d", "0"},
        {"DELETE #d INSERT #d EXEC sp_datatype_info 93, 3 SELECT TYPE_NAME FROM #d ORDER BY 1", "datetime/smalldatetime"},
    });
}

// Security and database functions ("HAS_DBACCESS", "SUSER_ID", "DB_ID", "DB_NAME").
TEST_F(CatalogueRead, DatabaseAndLoginFunctions)
{
    check({
        {"SELECT HAS_DBACCESS('Fixture'), HAS_DBACCESS('master'), HAS_DBACCESS('tempdb'), HAS_DBACCESS('nosuchdb')",
         "1|1|1|NULL"},
        // SUSER_ID: int, always NULL on SQL Server 2000.
        {"SELECT SUSER_ID(), SUSER_ID('sa'), SQL_VARIANT_PROPERTY(CAST(1 AS sql_variant), 'BaseType')", "NULL|NULL|int"},
        {"SELECT DB_ID('model'), DB_ID('msdb'), DB_NAME(3), DB_NAME(4), DB_ID('tempdb'), DB_NAME(2)",
         "3|4|model|msdb|2|tempdb"},
    });
}

// sysdatabases and sp_helpdb list tempdb, model and msdb beside the databases kept in files
// ("sysdatabases", "sp_helpdb"); those two cannot be made or used.
TEST_F(CatalogueRead, SystemDatabases)
{
    check({
        {"SELECT name, dbid FROM master..sysdatabases WHERE dbid < 5 ORDER BY dbid",
         "master|1/tempdb|2/model|3/msdb|4"},
        {"SELECT count(*) FROM master.dbo.sysdatabases WHERE name = 'Fixture' AND dbid > 4", "1"},
        {"SELECT count(*) FROM master..sysdatabases d WHERE d.dbid < 5 AND DB_ID(d.name) = d.dbid AND "
         "DB_NAME(d.dbid) = d.name",
         "4"},
        {"CREATE TABLE #db (name sysname, db_size nvarchar(13), owner sysname NULL, dbid smallint, created nvarchar(11), "
         "status nvarchar(600), compatibility_level tinyint)",
         ""},
        {"INSERT #db EXEC sp_helpdb SELECT name, dbid FROM #db WHERE dbid < 5 ORDER BY dbid",
         "master|1/tempdb|2/model|3/msdb|4"},
        {"CREATE DATABASE model", "1801,16,3:1:Database 'model' already exists."},
        {"USE msdb", "40000,16,1:1:'msdb' is not supported by the embedded server."},
        {"SELECT DB_NAME()", "Fixture"},
    });
}

// The system tables every database has, and those of master, with SQL Server 2000's columns
// ("sysfiles", "sysfilegroups", "syspermissions", "sysdepends", "sysconfigures", "syscurconfigs",
// "syslanguages", "sysmessages", "sysservers", "sysprocesses", "syslockinfo").
TEST_F(CatalogueRead, MoreSystemTables)
{
    check({
        {"SELECT fileid, groupid, rtrim(name), CASE WHEN size > 0 THEN 1 END FROM sysfiles ORDER BY fileid",
         "1|1|Fixture|1/2|0|Fixture_log|NULL"},
        {"SELECT groupid, groupname, status FROM sysfilegroups", "1|PRIMARY|16"},
        {"SELECT f.fileid, g.groupname FROM sysfiles f JOIN sysfilegroups g ON g.groupid = f.groupid", "1|PRIMARY"},
        {"GRANT SELECT, INSERT ON Customers TO joe DENY DELETE ON Customers TO joe", ""},
        {"SELECT USER_NAME(grantee), USER_NAME(grantor), actadd, actmod FROM syspermissions WHERE id = "
         "OBJECT_ID('Customers')",
         "joe|dbo|9|16"},
        {"REVOKE SELECT, INSERT, DELETE ON Customers FROM joe", ""},
        // sysdepends: a view's rows name the columns it reads; a procedure's the objects it reads or writes.
        {"CREATE VIEW sd_v AS SELECT name FROM Customers", ""},
        {"CREATE PROCEDURE sd_p AS UPDATE Customers SET city = NULL WHERE 0 = 1 SELECT * FROM sd_v", ""},
        {"SELECT OBJECT_NAME(d.depid), c.name, d.readobj, d.resultobj FROM sysdepends d JOIN syscolumns c ON c.id = "
         "d.depid AND c.colid = d.depnumber WHERE d.id = OBJECT_ID('sd_v')",
         "Customers|name|1|0"},
        {"SELECT OBJECT_NAME(depid), depnumber, resultobj FROM sysdepends WHERE id = OBJECT_ID('sd_p') ORDER BY 1",
         "Customers|0|1/sd_v|0|0"},
        {"DROP PROCEDURE sd_p DROP VIEW sd_v", ""},
        {"SELECT count(*) FROM sysdepends d WHERE NOT EXISTS (SELECT 1 FROM sysobjects o WHERE o.id = d.id)", "0"},
        // SQL Server 2000's sysdepends has no deptype (a column of later versions).
        {"SELECT deptype FROM sysdepends", "207,16,3:1:Invalid column name 'deptype'."},
        {"SELECT c.value, c.comment, r.value FROM master..sysconfigures c JOIN master..syscurconfigs r ON r.config = "
         "c.config WHERE c.config = 115",
         "1|Allow triggers to be invoked within triggers|1"},
        {"SELECT name, alias, dateformat, datefirst, lcid FROM master..syslanguages", "us_english|English|mdy|7|1033"},
        {"SELECT count(*) FROM master..sysmessages WHERE error = 50001", "0"},
        // The engine's messages, one row each, in us_english.
        {"SELECT description FROM master..sysmessages WHERE error = 208", "Invalid object name '%.*ls'."},
        {"SELECT severity, dlevel, msglangid, description FROM master..sysmessages WHERE error IN (137, 8134) "
         "ORDER BY error",
         "15|0|1033|Must declare the variable '%.*ls'./16|0|1033|Divide by zero error encountered."},
        {"SELECT count(*), count(DISTINCT error) - count(*), min(msglangid) FROM master..sysmessages "
         "WHERE error IN (170, 207, 2714, 40000)",
         "4|0|1033"},
        {"SELECT srvid, srvname, isremote FROM master..sysservers", "0|embedded|1"},
        {"SELECT OBJECT_ID('master..sysservers'), OBJECT_ID('sysfiles'), OBJECT_ID('sysservers')", "40|97|NULL"},
        {"SELECT name FROM sysservers", "208,16,1:1:Invalid object name 'sysservers'."},
        // The session asking runs, blocked by no one, in its database; it holds no lock.
        {"SELECT blocked, rtrim(cmd), rtrim(status), DB_NAME(dbid), waittime, open_tran FROM master..sysprocesses "
         "WHERE spid = @@SPID",
         "0|SELECT|runnable|Fixture|0|0"},
        {"SELECT count(*) FROM master..syslockinfo WHERE req_spid = @@SPID", "0"},
        {"SELECT OBJECT_ID('master..sysprocesses'), OBJECT_ID('master..syslockinfo')", "42|43"},
        {"SELECT spid FROM sysprocesses", "208,16,1:1:Invalid object name 'sysprocesses'."},
    });
}

// A database file of an earlier version, whose foreign keys named the clustered index and whose
// view columns had an int's length for its precision and were all nullable, answers as a new file
// does once it is opened ("sysreferences", "syscolumns", "REFERENTIAL_CONSTRAINTS"); the correction runs once.
TEST(CatalogueUpgrade, RowsOfAnEarlierVersionAreCorrectedOnceOnOpen)
{
    ShopServer shop;
    const QString& folder = shop.folder;
    auto login = [&] { return shop.login(); };
    const std::pair<const char*, const char*> reads[] = {
        {"SELECT OBJECT_NAME(r.constid), i.name FROM sysreferences r JOIN sysindexes i ON i.id = r.rkeyid AND "
         "i.indid = r.rkeyindid ORDER BY 1",
         "FK_c_code|UQ_p/FK_c_id|PK_p"},
        {"SELECT CONSTRAINT_NAME, UNIQUE_CONSTRAINT_NAME FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS ORDER BY 1",
         "FK_c_code|UQ_p/FK_c_id|PK_p"},
        {"SELECT OBJECT_NAME(id), name, prec, isnullable FROM syscolumns WHERE id IN (OBJECT_ID('v'), "
         "OBJECT_ID('w')) ORDER BY 1, colid",
         "v|a|10|0/v|b|10|1/v|cc|10|0/v|a1|10|1/v|pv|10|1/w|id|10|0/w|code|3|0/w|x|10|1"},
        {"SELECT TABLE_NAME, COLUMN_NAME, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'v' "
         "ORDER BY ORDINAL_POSITION",
         "v|a|NO/v|b|YES/v|cc|NO/v|a1|YES/v|pv|YES"},
    };
    auto answers = [&](const char* sql) {
        const dbclient::BatchResult r = login()->executeBatch(QString::fromUtf8(sql));
        if (const auto* e = r.firstError())
            return e->text;
        return r.firstRecordset() ? rowTexts(*r.firstRecordset()).join(u'/') : QString();
    };
    {
        const dbclient::BatchResult made = login()->executeBatch(QStringLiteral(
            "CREATE TABLE p (id int NOT NULL CONSTRAINT PK_p PRIMARY KEY NONCLUSTERED, code char(3) NOT NULL "
            "CONSTRAINT UQ_p UNIQUE, x int) CREATE CLUSTERED INDEX p_x ON p (x) "
            "CREATE TABLE c (pid int CONSTRAINT FK_c_id REFERENCES p (id), a int NOT NULL, b int NULL, "
            "cc varchar(10) NOT NULL, code char(3) CONSTRAINT FK_c_code REFERENCES p (code))"));
        ASSERT_FALSE(made.hasError()) << made.firstError()->text.toStdString();
        for (const char* view : {"CREATE VIEW v AS SELECT c.a, b, cc, a + 1 AS a1, p.id AS pv FROM c LEFT JOIN p ON "
                                 "p.id = c.pid",
                                 "CREATE VIEW w AS SELECT * FROM p"}) {
            const dbclient::BatchResult r = login()->executeBatch(QString::fromUtf8(view));
            ASSERT_FALSE(r.hasError()) << r.firstError()->text.toStdString();
        }
    }
    const QStringList files = QDir(folder).entryList({QStringLiteral("db*.sqlite")});
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(folder).filePath(files.front());
    auto sqliteOpen = [&] {
        auto db = std::make_unique<sqlite::Database>(path, sqlite::Database::Mode::ReadWrite);
        db->createCollation(QStringLiteral("TCI"), compareTextUtf8);
        return db;
    };
    {
        // The rows as the earlier version wrote them.
        auto db = sqliteOpen();
        db->exec(QStringLiteral(
            "UPDATE sysreferences SET rkeyindid = 1; "
            "UPDATE syscolumns SET prec = length, status = status | 8, isnullable = 1 WHERE id IN "
            "(SELECT id FROM sysobjects WHERE xtype = 'V ' AND category = 0); PRAGMA user_version = 2"));
    }
    for (const auto& [sql, expected] : reads)
        EXPECT_EQ(answers(sql), QString::fromUtf8(expected)) << sql;
    {
        auto db = sqliteOpen();
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), integerKeyAsRowid() ? 5 : 4);
        db->exec(QStringLiteral("UPDATE sysreferences SET rkeyindid = 1"));
    }
    // Marked done: a row changed since is not written again.
    EXPECT_EQ(answers(reads[0].first), QStringLiteral("FK_c_code|p_x/FK_c_id|p_x"));
}

} // namespace dbserver::test
