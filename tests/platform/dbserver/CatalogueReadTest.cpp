// The catalogue as scripts and tools read it: system tables, property functions and catalogue
// procedures give the values the server gives. Each row names the reference page it follows.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

namespace dbserver::test {

using CatalogueRead = StatementCases;

// System tables read by scripts: the values the server keeps there.
TEST_F(CatalogueRead, SystemTables)
{
    check({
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

} // namespace dbserver::test
