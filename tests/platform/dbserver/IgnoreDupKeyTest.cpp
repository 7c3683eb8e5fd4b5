// Unique indexes WITH IGNORE_DUP_KEY: an INSERT leaves out the rows that
// repeat the index's key and goes on with Msg 3604; everything else about the
// statement fails as it would without the option.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

namespace dbserver::test {

using IgnoreDupKey = StatementCases;

constexpr const char* kIgnored = "3604,16,1:1:Duplicate key was ignored.";

TEST_F(IgnoreDupKey, CreateIndexFormsAndTheCatalogue)
{
    check({
        {"CREATE TABLE dk_f (k int NOT NULL, a int NULL)", ""},
        {"CREATE UNIQUE CLUSTERED INDEX fk ON dbo.dk_f (k) WITH PAD_INDEX, FILLFACTOR = 90, IGNORE_DUP_KEY, "
         "SORT_IN_TEMPDB, STATISTICS_NORECOMPUTE ON [PRIMARY]",
         ""},
        {"CREATE UNIQUE NONCLUSTERED INDEX fa ON dk_f (a DESC) WITH IGNORE_DUP_KEY", ""},
        {"SELECT name, status, OrigFillFactor FROM sysindexes WHERE id = OBJECT_ID('dk_f') ORDER BY indid",
         "fk|16777235|90/fa|3|0"},
        {"EXEC sp_helpindex dk_f",
         "fa|nonclustered, ignore duplicate keys, unique located on PRIMARY|a(-)/"
         "fk|clustered, ignore duplicate keys, unique, stats no recompute located on PRIMARY|k"},
        // Made again without the option, the index fails on repeated keys again.
        {"CREATE UNIQUE INDEX fa ON dk_f (a) WITH DROP_EXISTING", ""},
        {"INSERT dk_f VALUES (1, 1) INSERT dk_f VALUES (2, 1)",
         "2601,14,1:1:Cannot insert duplicate key row in object 'dk_f' with unique index 'fa'."},
        {"CREATE INDEX fb ON dk_f (a) WITH IGNORE_DUP_KEY",
         "1916,16,1:1:CREATE INDEX options NONUNIQUE and IGNORE_DUP_KEY are mutually exclusive."},
        // A key constraint takes FILLFACTOR only.
        {"CREATE TABLE dk_p (k int NOT NULL CONSTRAINT PK_dk_p PRIMARY KEY WITH IGNORE_DUP_KEY)",
         "170,15,1:1:Line 1: Incorrect syntax near 'IGNORE_DUP_KEY'."},
        {"ALTER TABLE dk_f ADD CONSTRAINT UQ_dk_f UNIQUE (a) WITH IGNORE_DUP_KEY",
         "170,15,1:1:Line 1: Incorrect syntax near 'IGNORE_DUP_KEY'."},
        {"DROP TABLE dk_f", ""},
    });
}

TEST_F(IgnoreDupKey, InsertLeavesOutRepeatedKeysOnly)
{
    check({
        {"CREATE TABLE dk_par (id int NOT NULL PRIMARY KEY) INSERT dk_par VALUES (1)", ""},
        {"CREATE TABLE dk (k int NOT NULL, a varchar(10) NULL, b int NULL CONSTRAINT CK_dk_b CHECK (b < 100), "
         "c int NULL CONSTRAINT FK_dk_c REFERENCES dk_par (id), u int NULL)",
         ""},
        {"CREATE UNIQUE INDEX dk_k ON dk (k) WITH IGNORE_DUP_KEY CREATE UNIQUE INDEX dk_u ON dk (u)", ""},
        {"CREATE TABLE dk_log (e int, r int)", ""},
        {"INSERT dk VALUES (1, 'a', 1, 1, 1)", ""},
        // A key of the table, and one repeated within the statement: the first row with it stays.
        {"DECLARE @e int, @r int\n"
         "INSERT dk SELECT 1, 'b', 1, 1, 2 UNION ALL SELECT 2, 'c', 1, 1, 3 UNION ALL SELECT 2, 'd', 1, 1, 4\n"
         "SELECT @e = @@ERROR, @r = @@ROWCOUNT INSERT dk_log VALUES (@e, @r)",
         "3604,16,1:2:Duplicate key was ignored."},
        {"DECLARE @e int, @r int\nINSERT dk VALUES (2, 'e', 1, 1, 5)\n"
         "SELECT @e = @@ERROR, @r = @@ROWCOUNT INSERT dk_log VALUES (@e, @r)",
         "3604,16,1:2:Duplicate key was ignored."},
        {"DECLARE @e int, @r int\nINSERT dk VALUES (3, 'f', 1, 1, 6)\n"
         "SELECT @e = @@ERROR, @r = @@ROWCOUNT INSERT dk_log VALUES (@e, @r)",
         ""},
        {"SELECT e, r FROM dk_log", "3604|1/3604|0/0|1"},
        {"SELECT k, a FROM dk ORDER BY k", "1|a/2|c/3|f"},
        // Every other constraint still fails the statement, with the rows it would have left out.
        {"INSERT dk SELECT 1, 'x', 1, 1, 7 UNION ALL SELECT 4, 'x', 1, 1, 1",
         "2601,14,1:1:Cannot insert duplicate key row in object 'dk' with unique index 'dk_u'."},
        {"INSERT dk SELECT 1, 'x', 1, 1, 7 UNION ALL SELECT NULL, 'x', 1, 1, 8",
         "515,16,2:1:Cannot insert the value NULL into column 'k', table 'Fixture.dbo.dk'; column does not allow "
         "nulls. INSERT fails."},
        {"INSERT dk SELECT 1, 'x', 1, 1, 7 UNION ALL SELECT 5, 'x', 200, 1, 8",
         "547,16,1:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK_dk_b'. The conflict occurred in "
         "database 'Fixture', table 'dk', column 'b'."},
        {"INSERT dk SELECT 1, 'x', 1, 1, 7 UNION ALL SELECT 5, 'x', 1, 9, 8",
         "547,16,1:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_dk_c'. The conflict "
         "occurred in database 'Fixture', table 'dk_par', column 'id'."},
        {"SELECT count(*) FROM dk", "3"},
        // An UPDATE that repeats the key fails.
        {"UPDATE dk SET k = 1 WHERE k = 2",
         "2601,14,1:1:Cannot insert duplicate key row in object 'dk' with unique index 'dk_k'."},
        // Through a view, by INSERT EXEC, and after ALTER TABLE made the table again.
        {"CREATE VIEW dk_v AS SELECT k, a FROM dk", ""},
        {"INSERT dk_v VALUES (3, 'v')", kIgnored},
        {"INSERT dk (k, a) EXEC ('SELECT 3, ''x'' UNION ALL SELECT 4, ''g''')", kIgnored},
        {"ALTER TABLE dk ALTER COLUMN a varchar(20) NOT NULL ALTER TABLE dk ADD z int NULL", ""},
        {"INSERT dk (k, a) VALUES (4, 'h')", kIgnored},
        {"SELECT k, a FROM dk ORDER BY k", "1|a/2|c/3|f/4|g"},
        {"DROP VIEW dk_v DROP TABLE dk DROP TABLE dk_par DROP TABLE dk_log", ""},
    });
}

TEST_F(IgnoreDupKey, TheStatementGoesOnAfterTheMessage)
{
    check({
        {"CREATE TABLE dk_t (k int NULL, v int NULL DEFAULT 0)\nCREATE UNIQUE INDEX dk_tk ON dk_t (k) WITH IGNORE_DUP_KEY",
         ""},
        {"CREATE TABLE dk_seen (n int)", ""},
        {"CREATE TRIGGER dk_tr ON dk_t FOR INSERT AS INSERT dk_seen SELECT count(*) FROM inserted", ""},
        // NULL is a key of its own, as the server takes it.
        {"INSERT dk_t DEFAULT VALUES", ""},
        {"INSERT dk_t DEFAULT VALUES", kIgnored},
        {"INSERT dk_t SELECT 1, 1 UNION ALL SELECT NULL, 1", kIgnored},
        {"SELECT n FROM dk_seen", "1/0/1"},
        {"DROP TRIGGER dk_tr", ""},
    });
    // The message comes before the count of the rows inserted, and nothing is rolled back.
    const dbclient::BatchResult r = run(QStringLiteral("BEGIN TRAN INSERT dk_t VALUES (1, 2) INSERT dk_t VALUES (2, 2) "
                                                       "SELECT @@TRANCOUNT, count(*) FROM dk_t COMMIT"));
    QStringList seen;
    for (const dbclient::ResultItem& i : r.items)
        if (i.kind == dbclient::ResultItem::Kind::Message)
            seen << QString::number(i.message.number);
        else if (i.kind == dbclient::ResultItem::Kind::RowCount)
            seen << QStringLiteral("(%1)").arg(i.count);
        else if (i.kind == dbclient::ResultItem::Kind::Rows)
            seen << rowTexts(i.rows).join(u'/');
    EXPECT_EQ(seen.join(u' '), QStringLiteral("3604 (0) (1) 1|3 (1)"));
    run(QStringLiteral("DROP TABLE dk_t DROP TABLE dk_seen"));
}

} // namespace dbserver::test
