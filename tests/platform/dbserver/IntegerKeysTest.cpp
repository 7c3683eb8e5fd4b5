// Tables keyed by one integer column: what depends on how their rows are
// kept — the rows a trigger or a constraint sees as new or changed (keys
// given below the largest one, keys changed by an UPDATE or a cascade), the
// errors of keys and their ranges, identity, the catalogue's view of the key,
// ALTER TABLE and TRUNCATE, #tables, table variables and keyset cursors.

#include "EngineFixture.h"

#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>
#include <QRegularExpression>

namespace dbserver::test {

using IntegerKeys = StatementCases;

// The trigger on ik copies the inserted and deleted pseudo-tables into ik_log, so the log shows
// exactly which rows each statement handed to the trigger. A key is changed from 10 to 30 and then
// from 30 to 20. The second change collides with the existing 20 and is refused, leaving the rows
// -3, 20 and 30.
TEST_F(IntegerKeys, TriggersAndConstraintsSeeTheRowsWritten)
{
    // Each pair is a batch and its expected text: rows joined by '/', columns by '|', an error led
    // by its number, and an empty string where the batch returns nothing. Every step that reads
    // ik_log ends with DELETE ik_log, so each expected log holds only that batch's rows.
    check({
        {"CREATE TABLE ik_par (id int NOT NULL PRIMARY KEY) INSERT ik_par VALUES (1) INSERT ik_par VALUES (2)", ""},
        {"CREATE TABLE ik (id int NOT NULL CONSTRAINT PK_ik PRIMARY KEY, p int NULL CONSTRAINT FK_ik_p REFERENCES ik_par (id), "
         "v varchar(10) NULL)", ""},
        {"CREATE TABLE ik_log (what char(3), id int, v varchar(10) NULL)", ""},
        {"CREATE TRIGGER ik_t ON ik FOR INSERT, UPDATE, DELETE AS INSERT ik_log SELECT 'ins', id, v FROM inserted "
         "UNION ALL SELECT 'del', id, v FROM deleted",
         ""},
        {"INSERT ik VALUES (10, 1, 'a') SELECT what, id, v FROM ik_log ORDER BY what, id DELETE ik_log", "ins|10|a"},
        // Keys below the largest one are the statement's rows all the same.
        {"INSERT ik VALUES (5, NULL, 'b') SELECT what, id, v FROM ik_log ORDER BY what, id DELETE ik_log", "ins|5|b"},
        {"INSERT ik SELECT 7, 2, 'c' UNION ALL SELECT 20, 1, 'd' UNION ALL SELECT -3, NULL, 'e' "
         "SELECT what, id, v FROM ik_log ORDER BY what, id DELETE ik_log",
         "ins|-3|e/ins|7|c/ins|20|d"},
        {"INSERT ik VALUES (3, 9, 'f')",
         "547,16,1:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ik_p'. The conflict occurred in "
         "database 'Fixture', table 'ik_par', column 'id'."},
        {"SELECT count(*) FROM ik_log", "0"},
        // A changed key: the old row is deleted, the new one inserted.
        {"UPDATE ik SET id = id + 100, v = 'x' WHERE id IN (5, 7) "
         "SELECT what, id, v FROM ik_log ORDER BY what, id DELETE ik_log",
         "del|5|b/del|7|c/ins|105|x/ins|107|x"},
        {"UPDATE ik SET id = 30 WHERE id = 10", ""},
        {"UPDATE ik SET id = 20 WHERE id = 30",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik'. Cannot insert duplicate key in object 'ik'."},
        {"DELETE ik_log DELETE ik WHERE id > 100 SELECT what, id, v FROM ik_log ORDER BY what, id DELETE ik_log",
         "del|105|x/del|107|x"},
        {"SELECT id, p, v FROM ik ORDER BY id", "-3|NULL|e/20|1|d/30|1|a"},
        {"DROP TABLE ik DROP TABLE ik_log", ""},
        // A parent's key changed, carried to the rows referencing it.
        {"CREATE TABLE ik_c (id int NOT NULL PRIMARY KEY, p int NULL REFERENCES ik_par (id) ON UPDATE CASCADE "
         "ON DELETE CASCADE) INSERT ik_c VALUES (1, 1) INSERT ik_c VALUES (2, 2) INSERT ik_c VALUES (3, 2)",
         ""},
        {"UPDATE ik_par SET id = 7 WHERE id = 2 SELECT id, p FROM ik_c ORDER BY id", "1|1/2|7/3|7"},
        {"DELETE ik_par WHERE id = 7 SELECT id, p FROM ik_c ORDER BY id", "1|1"},
        {"DROP TABLE ik_c DROP TABLE ik_par", ""},
    });
}

// The key is tinyint, so only 0 to 255 fit. The two-row INSERT ... SELECT with key 2 twice is
// refused as a whole, so only key 1 remains. That is why id + 255 overflows at 256. Later '7'
// becomes 7 and 2.9 becomes 2, as the DESC result 255/7/2/1 shows.
TEST_F(IntegerKeys, KeyValuesAndTheirErrors)
{
    // The bigint step stores both ends of the type's range. The smallint step fails one past the
    // largest smallint, 32767.
    check({
        {"CREATE TABLE ik_e (id tinyint NOT NULL CONSTRAINT PK_ik_e PRIMARY KEY, v int NULL)", ""},
        {"INSERT ik_e VALUES (1, 1) INSERT ik_e VALUES (1, 2)",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik_e'. Cannot insert duplicate key in object 'ik_e'."},
        {"INSERT ik_e SELECT 2, 1 UNION ALL SELECT 2, 2",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik_e'. Cannot insert duplicate key in object 'ik_e'."},
        {"INSERT ik_e VALUES (NULL, 3)",
         "515,16,2:1:Cannot insert the value NULL into column 'id', table 'Fixture.dbo.ik_e'; column does not allow "
         "nulls. INSERT fails."},
        {"INSERT ik_e (v) VALUES (3)",
         "515,16,2:1:Cannot insert the value NULL into column 'id', table 'Fixture.dbo.ik_e'; column does not allow "
         "nulls. INSERT fails."},
        {"UPDATE ik_e SET id = NULL",
         "515,16,2:1:Cannot insert the value NULL into column 'id', table 'Fixture.dbo.ik_e'; column does not allow "
         "nulls. UPDATE fails."},
        {"INSERT ik_e VALUES (256, 4)", "220,16,1:1:Arithmetic overflow error for data type tinyint, value = 256."},
        {"INSERT ik_e VALUES (-1, 4)", "220,16,1:1:Arithmetic overflow error for data type tinyint, value = -1."},
        {"UPDATE ik_e SET id = id + 255", "220,16,1:1:Arithmetic overflow error for data type tinyint, value = 256."},
        // Values of other types, converted as to any tinyint column.
        {"INSERT ik_e VALUES ('7', 5) INSERT ik_e VALUES (2.9, 6) INSERT ik_e VALUES (255, 7)", ""},
        {"SELECT id, v FROM ik_e ORDER BY id DESC", "255|7/7|5/2|6/1|1"},
        {"UPDATE ik_e SET id = 3 WHERE id = 2 SELECT id FROM ik_e WHERE id = 3", "3"},
        {"DROP TABLE ik_e", ""},
        {"CREATE TABLE ik_b (id bigint NOT NULL PRIMARY KEY, s smallint NULL) "
         "INSERT ik_b VALUES (9223372036854775807, 1) INSERT ik_b VALUES (-9223372036854775808, 2) "
         "SELECT id, s FROM ik_b ORDER BY id",
         "-9223372036854775808|2/9223372036854775807|1"},
        {"DROP TABLE ik_b CREATE TABLE ik_s (id smallint NOT NULL PRIMARY KEY) INSERT ik_s VALUES (32768)",
         "220,16,1:1:Arithmetic overflow error for data type smallint, value = 32768."},
        {"DROP TABLE ik_s", ""},
    });
}

// The seed is 100 and the step is -10, so three rows take 100, 90 and 80. The explicit values 500
// and 85 both lie above the last value 80 of a falling sequence, so the next generated value is
// still 70, then 60. TRUNCATE starts the numbering again at the seed, 100.
TEST_F(IntegerKeys, IdentityKeys)
{
    check({
        {"CREATE TABLE ik_i (id int IDENTITY(100, -10) CONSTRAINT PK_ik_i PRIMARY KEY, v int NULL)", ""},
        {"INSERT ik_i (v) VALUES (1) INSERT ik_i (v) VALUES (2) INSERT ik_i (v) VALUES (3) "
         "SELECT SCOPE_IDENTITY(), @@IDENTITY, IDENT_CURRENT('ik_i')",
         "80|80|80"},
        {"SET IDENTITY_INSERT ik_i ON INSERT ik_i (id, v) VALUES (500, 4) INSERT ik_i (id, v) VALUES (85, 5) "
         "SET IDENTITY_INSERT ik_i OFF INSERT ik_i (v) VALUES (6) SELECT SCOPE_IDENTITY()",
         "70"},
        {"INSERT ik_i (v) VALUES (7) SELECT id, v FROM ik_i ORDER BY id", "60|7/70|6/80|3/85|5/90|2/100|1/500|4"},
        {"SET IDENTITY_INSERT ik_i ON INSERT ik_i (id, v) VALUES (90, 8)",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik_i'. Cannot insert duplicate key in object 'ik_i'."},
        {"SET IDENTITY_INSERT ik_i OFF TRUNCATE TABLE ik_i INSERT ik_i (v) VALUES (10) SELECT id, v FROM ik_i", "100|10"},
        {"DROP TABLE ik_i", ""},
    });
}

// Identity keys of #tables and table variables filled by INSERT ... SELECT: the values follow the
// numbering wherever it stands (gaps, values given, a seed or step of its own, rows deleted).
TEST_F(IntegerKeys, IdentityKeysOfTemporaryTablesFilledByQueries)
{
    // ORDER BY n DESC hands out ids 1, 2 and 3 to n = 3, 2 and 1. The rolled-back three rows use
    // up 4 to 6, so the next row gets 7. The refused three-row insert of w uses up 8 to 10, so the
    // next row gets 11. IDENT_CURRENT on the '#q' name is expected to give NULL.
    check({
        {"CREATE TABLE ik_src (n int NOT NULL, w int NULL) INSERT ik_src VALUES (1, 10) INSERT ik_src VALUES (2, 20) "
         "INSERT ik_src VALUES (3, NULL)",
         ""},
        {"CREATE TABLE #q (id int IDENTITY CONSTRAINT PK_q PRIMARY KEY, n int NOT NULL) "
         "INSERT #q (n) SELECT n FROM ik_src ORDER BY n DESC SELECT SCOPE_IDENTITY(), @@IDENTITY, @@ROWCOUNT",
         "3|3|3"},
        {"SELECT id, n FROM #q ORDER BY id", "1|3/2|2/3|1"},
        // Values taken by a rolled-back statement or transaction stay taken.
        {"BEGIN TRAN INSERT #q (n) SELECT n FROM ik_src ROLLBACK INSERT #q (n) SELECT n FROM ik_src WHERE n = 1 "
         "SELECT max(id) FROM #q",
         "7"},
        {"INSERT #q (n) SELECT w FROM ik_src",
         "515,16,2:1:Cannot insert the value NULL into column 'n', table 'tempdb.dbo.#q'; column does not allow nulls. "
         "INSERT fails."},
        {"INSERT #q (n) SELECT n FROM ik_src WHERE n = 2 SELECT max(id), IDENT_CURRENT('#q') FROM #q", "11|NULL"},
        // The last rows deleted, values given, the table read by its own INSERT, a row limit.
        {"DELETE #q WHERE id > 3 INSERT #q (n) SELECT 7 SELECT id, n FROM #q WHERE id > 3", "12|7"},
        {"SET IDENTITY_INSERT #q ON INSERT #q (id, n) SELECT n + 100, n FROM ik_src "
         "INSERT #q (id, n) SELECT 50, 0 SET IDENTITY_INSERT #q OFF "
         "INSERT #q (n) SELECT n FROM #q WHERE id > 100 SELECT id, n FROM #q WHERE id >= 50 ORDER BY id",
         "50|0/101|1/102|2/103|3/104|1/105|2/106|3"},
        {"SET IDENTITY_INSERT #q ON INSERT #q (id, n) SELECT 104, 0",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_q'. Cannot insert duplicate key in object "
         "'#q'."},
        {"SET IDENTITY_INSERT #q OFF SET ROWCOUNT 2 INSERT #q (n) SELECT n FROM ik_src ORDER BY n SET ROWCOUNT 0 "
         "SELECT id, n FROM #q WHERE id > 106 ORDER BY id",
         "107|1/108|2"},
        {"TRUNCATE TABLE #q INSERT #q (n) SELECT n FROM ik_src WHERE n < 3 SELECT id, n FROM #q ORDER BY id DROP TABLE #q",
         "1|1/2|2"},
        // A seed or step of its own, a type's last value, a table variable.
        {"CREATE TABLE #s (id int IDENTITY(10, 1) PRIMARY KEY, n int) INSERT #s (n) SELECT n FROM ik_src "
         "INSERT #s (n) SELECT n FROM ik_src WHERE n = 1 SELECT id, n FROM #s ORDER BY id DROP TABLE #s",
         "10|1/11|2/12|3/13|1"},
        {"CREATE TABLE #s (id int IDENTITY(1, 2) PRIMARY KEY, n int) INSERT #s (n) SELECT n FROM ik_src "
         "INSERT #s (n) SELECT n FROM ik_src WHERE n = 1 SELECT id, n FROM #s ORDER BY id DROP TABLE #s",
         "1|1/3|2/5|3/7|1"},
        {"CREATE TABLE #s (id tinyint IDENTITY(250, 1) PRIMARY KEY, n int) INSERT #s (n) SELECT 0 "
         "INSERT #s (n) SELECT n FROM ik_src SELECT max(id) FROM #s",
         "253"},
        {"INSERT #s (n) SELECT n FROM ik_src", "8115,16,1:1:Arithmetic overflow error converting IDENTITY to data type tinyint."},
        {"SELECT count(*), max(id) FROM #s DROP TABLE #s", "4|253"},
        {"DECLARE @t TABLE (id int IDENTITY PRIMARY KEY, n int) INSERT @t (n) SELECT n FROM ik_src ORDER BY n DESC "
         "DELETE @t WHERE id = 3 INSERT @t (n) SELECT n FROM ik_src WHERE n = 1 SELECT id, n FROM @t ORDER BY id",
         "1|3/2|2/4|1"},
        {"DROP TABLE ik_src", ""},
    });
}

// The catalogue views (sysindexes, sp_helpindex, sp_pkeys, INFORMATION_SCHEMA) each show the
// one-column key under the name PK_ik_a. The status value 2066 is compared as it stands. After the
// key is dropped, a second row with id 2 is accepted. Re-adding the key then fails until that row
// is deleted, and afterwards a duplicate 1 is refused again.
TEST_F(IntegerKeys, CatalogueAlterAndTemporaryTables)
{
    check({
        {"CREATE TABLE ik_a (id int NOT NULL CONSTRAINT PK_ik_a PRIMARY KEY, v int NULL) "
         "INSERT ik_a VALUES (2, 20) INSERT ik_a VALUES (1, 10)",
         ""},
        {"SELECT name, indid, status, keycnt FROM sysindexes WHERE id = OBJECT_ID('ik_a') AND indid BETWEEN 1 AND 254",
         "PK_ik_a|1|2066|1"},
        {"EXEC sp_helpindex ik_a", "PK_ik_a|clustered, unique, primary key located on PRIMARY|id"},
        {"EXEC sp_pkeys ik_a", "Fixture|dbo|ik_a|id|1|PK_ik_a"},
        {"SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = 'ik_a'",
         "PK_ik_a|PRIMARY KEY"},
        {"ALTER TABLE ik_a ADD w int NULL SELECT id, v, w FROM ik_a ORDER BY id", "1|10|NULL/2|20|NULL"},
        {"INSERT ik_a VALUES (2, 0, 0)",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik_a'. Cannot insert duplicate key in object 'ik_a'."},
        // Without its key the table takes repeated values; the key cannot come back over them.
        {"ALTER TABLE ik_a DROP CONSTRAINT PK_ik_a INSERT ik_a VALUES (2, 21, 0) "
         "SELECT id, v FROM ik_a ORDER BY id, v",
         "1|10/2|20/2|21"},
        {"SELECT count(*) FROM sysindexes WHERE id = OBJECT_ID('ik_a') AND indid BETWEEN 1 AND 254", "0"},
        {"ALTER TABLE ik_a ADD CONSTRAINT PK_ik_a PRIMARY KEY (id)",
         "1505,16,1:1:CREATE UNIQUE INDEX terminated because a duplicate key was found for object name 'dbo.ik_a' "
         "and index name 'PK_ik_a'."},
        {"DELETE ik_a WHERE v = 21 ALTER TABLE ik_a ADD CONSTRAINT PK_ik_a PRIMARY KEY (id) INSERT ik_a VALUES (1, 0, 0)",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik_a'. Cannot insert duplicate key in object 'ik_a'."},
        {"SELECT id, v FROM ik_a ORDER BY id", "1|10/2|20"},
        {"DROP TABLE ik_a SELECT OBJECT_ID('ik_a')", "NULL"},
        {"CREATE TABLE #ik (id smallint CONSTRAINT PK_tmp_ik PRIMARY KEY, v int) INSERT #ik VALUES (3, 1) INSERT #ik VALUES (-2, 2) "
         "INSERT #ik VALUES (3, 3)",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_tmp_ik'. Cannot insert duplicate key in object '#ik'."},
        {"SELECT id, v FROM #ik ORDER BY id DROP TABLE #ik", "-2|2/3|1"},
        {"DECLARE @t TABLE (id int PRIMARY KEY, v int) INSERT @t VALUES (5, 1) INSERT @t VALUES (4, 2) "
         "UPDATE @t SET id = id * 10 SELECT id, v FROM @t ORDER BY id",
         "40|2/50|1"},
    });
}

// The keyset holds ids 1, 2 and 3 when the cursor opens. Row 2 is deleted afterwards, so its fetch
// gives status -2 and the CASE expressions log NULLs. Row 3 is read with its updated v, 31. The
// loop ends at status -1, and the IDENTITY column n keeps the fetch order.
TEST_F(IntegerKeys, KeysetCursorOverChangedRows)
{
    // A row deleted after the cursor opened is missing to it; a row changed is read with its new values.
    check({
        {"CREATE TABLE ik_k (id int NOT NULL PRIMARY KEY, v int NOT NULL) "
         "INSERT ik_k VALUES (1, 10) INSERT ik_k VALUES (2, 20) INSERT ik_k VALUES (3, 30)",
         ""},
        {"CREATE TABLE ik_seen (n int IDENTITY, st int, id int NULL, v int NULL)", ""},
        {"DECLARE @id int, @v int DECLARE k CURSOR KEYSET FOR SELECT id, v FROM ik_k ORDER BY id OPEN k "
         "DELETE ik_k WHERE id = 2 UPDATE ik_k SET v = 31 WHERE id = 3 "
         "WHILE 1 = 1 BEGIN FETCH NEXT FROM k INTO @id, @v IF @@FETCH_STATUS = -1 BREAK "
         "INSERT ik_seen (st, id, v) VALUES (@@FETCH_STATUS, CASE WHEN @@FETCH_STATUS = 0 THEN @id END, "
         "CASE WHEN @@FETCH_STATUS = 0 THEN @v END) END CLOSE k DEALLOCATE k "
         "SELECT st, id, v FROM ik_seen ORDER BY n",
         "0|1|10/-2|NULL|NULL/0|3|31"},
        {"DROP TABLE ik_k DROP TABLE ik_seen", ""},
    });
}

// For ORDER BY d, id the rows with d = 1 come first (-1, 3), then d = 2 (5, 9), then d = 3 (7).
// The lookups with '5' and 5.0 compare against an int key and still find row 5. In ik_nc the
// clustered index is on g, so g order puts 8 first, then 1 and 4.
TEST_F(IntegerKeys, OrderAndLookUpsByKeyAndIndex)
{
    // Rows inserted out of key order, a descending key and a nonclustered key: the same rows
    // and order whichever way the key is kept.
    check({
        {"CREATE TABLE ik_o (id int NOT NULL PRIMARY KEY, d int NOT NULL, v varchar(5) NULL) "
         "CREATE INDEX ik_o_d ON ik_o (d) "
         "INSERT ik_o VALUES (5, 2, 'e') INSERT ik_o VALUES (-1, 1, 'a') INSERT ik_o VALUES (9, 2, 'i') "
         "INSERT ik_o VALUES (3, 1, 'c') INSERT ik_o VALUES (7, 3, 'g')",
         ""},
        {"SELECT id FROM ik_o ORDER BY d DESC, id DESC", "7/9/5/3/-1"},
        {"SELECT id FROM ik_o ORDER BY d, id", "-1/3/5/9/7"},
        {"SELECT TOP 2 id, v FROM ik_o ORDER BY id DESC", "9|i/7|g"},
        {"SELECT v FROM ik_o WHERE id = 3", "c"},
        {"SELECT v FROM ik_o WHERE id = 4", ""},
        {"SELECT v FROM ik_o WHERE id BETWEEN 0 AND 7 ORDER BY id", "c/e/g"},
        {"SELECT count(*) FROM ik_o WHERE id IN (-1, 9, 10)", "2"},
        {"SELECT v FROM ik_o WHERE id = '5'", "e"},
        {"SELECT v FROM ik_o WHERE id = 5.0", "e"},
        {"SELECT id FROM ik_o WHERE id > 2 AND d = 2 ORDER BY id", "5/9"},
        {"SELECT a.id, b.id FROM ik_o a JOIN ik_o b ON b.id = a.id + 2 ORDER BY a.id", "3|5/5|7/7|9"},
        {"DROP TABLE ik_o", ""},
        {"CREATE TABLE ik_dk (id bigint NOT NULL, v int NULL, CONSTRAINT PK_ik_dk PRIMARY KEY (id DESC)) "
         "INSERT ik_dk VALUES (2, 1) INSERT ik_dk VALUES (10, 2) INSERT ik_dk VALUES (-4, 3)",
         ""},
        {"SELECT id FROM ik_dk ORDER BY id DESC", "10/2/-4"},
        {"EXEC sp_helpindex ik_dk", "PK_ik_dk|clustered, unique, primary key located on PRIMARY|id"},
        {"DROP TABLE ik_dk", ""},
        {"CREATE TABLE ik_nc (id smallint NOT NULL CONSTRAINT PK_ik_nc PRIMARY KEY NONCLUSTERED, g int NOT NULL) "
         "CREATE CLUSTERED INDEX ik_nc_g ON ik_nc (g) "
         "INSERT ik_nc VALUES (4, 2) INSERT ik_nc VALUES (1, 2) INSERT ik_nc VALUES (8, 1)",
         ""},
        {"SELECT id FROM ik_nc ORDER BY g, id", "8/1/4"},
        {"INSERT ik_nc VALUES (4, 9)",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ik_nc'. Cannot insert duplicate key in object 'ik_nc'."},
        {"SELECT id FROM ik_nc WHERE id = 1", "1"},
        {"DROP TABLE ik_nc", ""},
    });
}

namespace {

// Runs one batch on the given session and reduces it to text. The result is "number:text" for the
// first error (with no severity or state, unlike the strings given to check). Otherwise it is the
// first recordset's rows joined by '/'. Otherwise it is empty. The refused cases below match on
// this "number:" prefix.
QString answer(EngineSession& session, const QString& sql)
{
    // The whole batch is executed before anything is inspected, so rows returned ahead of an error
    // are dropped in favour of the error.
    const dbclient::BatchResult r = session.executeBatch(sql);
    if (const auto* e = r.firstError())
        return QStringLiteral("%1:%2").arg(e->number).arg(e->text);
    // A batch with neither an error nor a recordset, such as DDL, gives an empty string. That is
    // what the setup loop below requires.
    return r.firstRecordset() ? rowTexts(*r.firstRecordset()).join(u'/') : QString();
}

} // namespace

// A file whose tables keep their integer keys in indexes of their own, as an earlier version
// made them, is changed once when opened: its rows, identity, constraints, indexes and triggers kept.
TEST(IntegerKeysUpgrade, TablesOfAnEarlierFileKeepTheirRowsAndBehaviour)
{
    // The shop's folder and its login sessions are all this test uses. The same shop is logged
    // into before and after its file is rewritten.
    ShopServer shop;
    // These queries are answered once on the freshly made tables and again after the rewrite. The
    // test compares the two lists as wholes.
    const QStringList queries = {
        QStringLiteral("SELECT OrderID, CustomerID, Note FROM orders ORDER BY OrderDate DESC, OrderID DESC"),
        QStringLiteral("SELECT id, name FROM customers ORDER BY id"),
        QStringLiteral("EXEC sp_helpindex orders"),
        QStringLiteral("SELECT name, indid, status, keycnt FROM sysindexes WHERE id = OBJECT_ID('orders') AND indid "
                       "BETWEEN 1 AND 254 ORDER BY indid"),
        QStringLiteral("SELECT Note FROM orders WHERE OrderID = 102"),
    };
    // This scope ends the first session before the database file is opened directly and rewritten
    // below.
    QStringList before;
    {
        auto session = shop.login();
        // Every setup statement must return neither rows nor an error. On failure the streamed
        // statement names the one that broke.
        for (const char* sql :
             {"CREATE TABLE customers (id int IDENTITY PRIMARY KEY, name varchar(20) NOT NULL UNIQUE)",
              "CREATE TABLE orders (OrderID int IDENTITY(100, 1) CONSTRAINT PK_orders PRIMARY KEY, CustomerID int NOT "
              "NULL REFERENCES customers (id), OrderDate datetime NOT NULL CHECK (OrderDate >= '20000101'), "
              "Note varchar(10) NULL)",
              "CREATE TABLE orders_log (OrderID int NOT NULL)",
              "CREATE INDEX ix_date ON orders (OrderDate)",
              "CREATE TRIGGER orders_ins ON orders FOR INSERT AS INSERT orders_log SELECT OrderID FROM inserted",
              "INSERT customers VALUES ('Ann') INSERT customers VALUES ('Bo')",
              "INSERT orders VALUES (1, '20200102', 'a') INSERT orders VALUES (2, '20200101', 'b') "
              "INSERT orders VALUES (1, '20200102', 'c') INSERT orders VALUES (2, '20200103', 'd')"})
            ASSERT_EQ(answer(*session, QString::fromLatin1(sql)), QString()) << sql;
        for (const QString& q : queries)
            before << answer(*session, q);
    }
    // OrderDate DESC, then OrderID DESC: 103 (Jan 3), then the two Jan 2 orders as 102 before 100,
    // then 101 (Jan 1). The identity seed 100 gives the four orders 100 to 103.
    ASSERT_EQ(before.front(), QStringLiteral("103|2|d/102|1|c/100|1|a/101|2|b"));
    // Exactly one file matching db*.sqlite must be in the folder, so the path below is that
    // database's.
    const QStringList files = QDir(shop.folder).entryList({QStringLiteral("db*.sqlite")});
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(shop.folder).filePath(files.front());
    // Matches a column declared as "c<digits>" INTEGER PRIMARY KEY and captures the digits. In
    // SQLite such a column is an alias of the rowid.
    static const QRegularExpression alias(QStringLiteral("\"c(\\d+)\" INTEGER PRIMARY KEY"));
    // Counts the tables whose names start with 'u' and whose CREATE text declares an INTEGER
    // PRIMARY KEY. It opens the file read-only on each call, so it reflects the file as it stands
    // at that moment.
    auto keptAsRowid = [&] {
        sqlite::Database db(path, sqlite::Database::Mode::ReadOnly);
        return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'u%' "
                                        "AND sql LIKE '%INTEGER PRIMARY KEY%'"))
            .toLongLong();
    };
    {
        // Each user table as an earlier version made it: the key a column of its own with a unique
        // index, rows under rowids other than their keys.
        sqlite::Database db(path, sqlite::Database::Mode::ReadWrite);
        // Copying rows and rebuilding indexes may touch columns declared with this collation.
        // SQLite refuses to use a collation it has not been given.
        db.createCollation(QStringLiteral("TCI"), compareTextUtf8);
        // Every table rebuild and the user_version change below commit together in one
        // transaction.
        db.exec(QStringLiteral("BEGIN"));
        // One user table: its CREATE statement and the CREATE statements of its indexes. The
        // indexes must be run again because dropping the table drops them.
        struct Table {
            QString name, sql;
            QStringList indexes;
        };
        std::vector<Table> tables;
        {
            // GLOB 'u[0-9]*' takes only names made of 'u' followed by a digit.
            sqlite::Statement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name "
                                                    "GLOB 'u[0-9]*'"));
            while (st.step())
                tables.push_back({st.text(0), st.text(1), {}});
        }
        for (Table& t : tables) {
            // Indexes with NULL sql are left out; SQLite makes those itself.
            sqlite::Statement st(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                                    "AND sql IS NOT NULL"));
            st.bind(1, t.name);
            while (st.step())
                t.indexes << st.text(0);
            // A table without a rowid-alias key is not rebuilt, and its collected indexes are not
            // used.
            const QRegularExpressionMatch key = alias.match(t.sql);
            if (!key.hasMatch())
                continue;
            const QString column = QStringLiteral("\"c%1\"").arg(key.captured(1));
            // The table's number, read from its name after the leading 'u'.
            const qint64 id = t.name.mid(1).toLongLong();
            // Finds the tavro_indexes row of this table whose status has bit 2048 set. The test
            // requires such a row to exist, and its indid names the unique index made next.
            const QVariant indid =
                db.scalar(QStringLiteral("SELECT indid FROM tavro_indexes WHERE id = ? AND (status & 2048) <> 0"), id);
            ASSERT_FALSE(indid.isNull());
            // The key gets a unique index of its own, named x<table>_<indid>. It takes the place
            // of the uniqueness that the rowid gave.
            t.indexes << QStringLiteral("CREATE UNIQUE INDEX \"x%1_%2\" ON \"%3\" (%4)")
                             .arg(id)
                             .arg(indid.toLongLong())
                             .arg(t.name, column);
            // Builds "old" from the column list between the first '(' and the final character of
            // the CREATE text. The key column is declared plain INT there, so it is no longer the
            // rowid.
            db.exec(QStringLiteral("CREATE TABLE \"old\" (%1)")
                        .arg(t.sql.mid(t.sql.indexOf(u'(') + 1).chopped(1).replace(key.captured(0), column + QStringLiteral(" INT"))));
            // Rows are copied from the highest key down. Rowids are handed out in insertion order,
            // so they no longer match the keys; in the three-row test table, for example, keys 3,
            // 2, 1 would get rowids 1, 2, 3.
            db.exec(QStringLiteral("INSERT INTO \"old\" SELECT * FROM \"%1\" ORDER BY %2 DESC").arg(t.name, column));
            db.exec(QStringLiteral("DROP TABLE \"%1\"").arg(t.name));
            db.exec(QStringLiteral("ALTER TABLE \"old\" RENAME TO \"%1\"").arg(t.name));
            // Recreated after the rename so they attach to the rebuilt table under its original
            // name.
            for (const QString& sql : t.indexes)
                db.exec(sql);
        }
        // Marks the file as version 4. The final check expects 5 when the file is changed on
        // opening.
        db.exec(QStringLiteral("PRAGMA user_version = 4; COMMIT"));
    }
    // Confirms that the rewrite left no user table with a rowid-alias key before the file is
    // opened again.
    ASSERT_EQ(keptAsRowid(), 0);
    {
        // This login opens the rewritten file, which is where any change to it happens.
        auto session = shop.login();
        QStringList after;
        for (const QString& q : queries)
            after << answer(*session, q);
        EXPECT_EQ(after, before);
        // The identity continues from 103, so the rebuilt orders table keeps its numbering.
        EXPECT_EQ(answer(*session, QStringLiteral("INSERT orders VALUES (2, '20200104', 'e') SELECT SCOPE_IDENTITY()")),
                  QStringLiteral("104"));
        // The insert trigger still fires: it logged all five orders, 100 to 104.
        EXPECT_EQ(answer(*session, QStringLiteral("SELECT OrderID FROM orders_log ORDER BY OrderID")),
                  QStringLiteral("100/101/102/103/104"));
        // In order: customer 9 does not exist (foreign key), the date is before the CHECK's
        // 2000-01-01, the name 'Ann' is taken, and the explicit OrderID 101 already exists.
        const std::pair<const char*, const char*> refused[] = {
            {"INSERT orders VALUES (9, '20200104', 'f')", "547:"},
            {"INSERT orders VALUES (1, '19990101', 'f')", "547:"},
            {"INSERT customers VALUES ('Ann')", "2627:Violation of UNIQUE KEY constraint"},
            {"SET IDENTITY_INSERT orders ON INSERT orders (OrderID, CustomerID, OrderDate) VALUES (101, 1, '20200101')",
             "2627:Violation of PRIMARY KEY constraint 'PK_orders'."},
        };
        for (const auto& [sql, error] : refused)
            EXPECT_TRUE(answer(*session, QString::fromLatin1(sql)).startsWith(QLatin1String(error))) << sql;
        // Five rows means none of the refused statements stored a row.
        EXPECT_EQ(answer(*session, QStringLiteral("SELECT count(*) FROM orders")), QStringLiteral("5"));
    }
    // The customers and orders keys count only when the file was changed back to rowid keys.
    // orders_log has no key, so the count is 2 or 0.
    EXPECT_EQ(keptAsRowid(), integerKeyAsRowid() ? 2 : 0);
    sqlite::Database db(path, sqlite::Database::Mode::ReadOnly);
    // The version goes to 5 only when the tables were changed. Otherwise the file stays as the
    // rewrite left it.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), integerKeyAsRowid() ? 5 : 4);
}

// The trigger logs each row with the row count of its own pseudo-table, so n shows how many rows
// the statement handed over. Swapping 10 to 55 and 50 to 5 logs ins 5 with b and ins 55 with c:
// each row keeps its v. In the next UPDATE, 55 becomes 255 with p 3 - 2 = 1, 200 becomes 110 with
// p still NULL, and 300 matches no row.
TEST_F(IntegerKeys, RowsOfEachStatement)
{
    // The rows a trigger or a constraint sees are those of its statement, whatever their keys: below the
    // largest, moved by an UPDATE past the keys of other rows, after a statement undone, through INSERT EXEC.
    check({
        {"CREATE TABLE sr_par (id int NOT NULL PRIMARY KEY) INSERT sr_par SELECT 1 UNION ALL SELECT 2", ""},
        {"CREATE TABLE sr (id int NOT NULL CONSTRAINT PK_sr PRIMARY KEY, p int NULL CONSTRAINT FK_sr_p REFERENCES "
         "sr_par (id), v varchar(5) NULL CONSTRAINT CK_sr_v CHECK (v <> 'bad'))",
         ""},
        {"CREATE TABLE sr_log (what varchar(3), id int, v varchar(5) NULL, n int)", ""},
        {"CREATE TRIGGER sr_t ON sr FOR INSERT, UPDATE, DELETE AS "
         "IF EXISTS (SELECT * FROM inserted WHERE v = 'rb') BEGIN ROLLBACK TRAN RETURN END "
         "INSERT sr_log SELECT 'ins', id, v, (SELECT count(*) FROM inserted) FROM inserted "
         "UNION ALL SELECT 'del', id, v, (SELECT count(*) FROM deleted) FROM deleted",
         ""},
        {"INSERT sr VALUES (100, 1, 'a') DELETE sr_log "
         "INSERT sr SELECT 50, 1, 'b' UNION ALL SELECT 10, 2, 'c' UNION ALL SELECT 200, NULL, 'd' "
         "SELECT what, id, v, n FROM sr_log ORDER BY what, id DELETE sr_log",
         "ins|10|c|3/ins|50|b|3/ins|200|d|3"},
        {"INSERT sr SELECT 5, 1, 'e' UNION ALL SELECT 6, 9, 'f'",
         "547,16,1:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_sr_p'. The conflict occurred in "
         "database 'Fixture', table 'sr_par', column 'id'."},
        {"INSERT sr SELECT 7, 1, 'bad' UNION ALL SELECT 300, 1, 'g'",
         "547,16,1:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK_sr_v'. The conflict occurred in "
         "database 'Fixture', table 'sr', column 'v'."},
        {"SELECT count(*) FROM sr_log UNION ALL SELECT count(*) FROM sr", "0/4"},
        // Keys moved past each other: each row keeps its other values.
        {"UPDATE sr SET id = CASE id WHEN 10 THEN 55 ELSE 5 END WHERE id IN (10, 50) "
         "SELECT what, id, v, n FROM sr_log ORDER BY what, id DELETE sr_log",
         "del|10|c|2/del|50|b|2/ins|5|b|2/ins|55|c|2"},
        {"UPDATE sr SET id = 310 - id, p = 3 - p WHERE id IN (55, 200, 300)", ""},
        {"SELECT what, id, v FROM sr_log ORDER BY what, id DELETE sr_log", "del|55|c/del|200|d/ins|110|d/ins|255|c"},
        {"SELECT id, p, v FROM sr ORDER BY id", "5|1|b/100|1|a/110|NULL|d/255|1|c"},
        // A statement undone, then one in the same transaction; a trigger's ROLLBACK, then the key again.
        {"BEGIN TRAN INSERT sr VALUES (20, 9, 'h')", "547,16,1:1:INSERT statement conflicted with COLUMN FOREIGN KEY "
                                                     "constraint 'FK_sr_p'. The conflict occurred in database 'Fixture', "
                                                     "table 'sr_par', column 'id'."},
        {"INSERT sr VALUES (21, 1, 'i') COMMIT SELECT what, id, v, n FROM sr_log DELETE sr_log", "ins|21|i|1"},
        {"INSERT sr SELECT 22, 1, 'rb' UNION ALL SELECT 23, 1, 'j'", ""},
        {"INSERT sr SELECT 22, 2, 'k' SELECT what, id, v, n FROM sr_log DELETE sr_log", "ins|22|k|1"},
        // INSERT EXEC: the procedure's own INSERT fires the trigger for its row, the result rows once more.
        {"CREATE PROCEDURE sr_rows AS INSERT sr VALUES (1000, 1, 'l') SELECT 30, 1, 'm' UNION ALL SELECT 3, 2, 'n'", ""},
        {"INSERT sr EXEC sr_rows SELECT what, id, v, n FROM sr_log ORDER BY n, id DELETE sr_log",
         "ins|1000|l|1/ins|3|n|2/ins|30|m|2"},
        {"DROP PROCEDURE sr_rows DROP TABLE sr DROP TABLE sr_log", ""},
        // Nested: a trigger's INSERT below the largest key, checked and logged in its own right; a parent's
        // keys moved past each other, carried to the rows referencing each.
        {"CREATE TABLE sr_c (id int NOT NULL PRIMARY KEY, p int NULL REFERENCES sr_par (id) ON UPDATE CASCADE) "
         "CREATE TABLE sr_g (id int NOT NULL PRIMARY KEY, c int NOT NULL CONSTRAINT FK_sr_g REFERENCES sr_c (id)) "
         "CREATE TABLE sr_log (what varchar(3), id int, p int NULL)",
         ""},
        {"CREATE TRIGGER sr_ct ON sr_c FOR INSERT, UPDATE AS "
         "INSERT sr_g SELECT id - 1, id FROM inserted WHERE id % 2 = 1 AND NOT EXISTS (SELECT * FROM deleted) "
         "INSERT sr_log SELECT 'c', id, p FROM inserted",
         ""},
        {"CREATE TRIGGER sr_gt ON sr_g FOR INSERT AS INSERT sr_log SELECT 'g', id, c FROM inserted", ""},
        {"INSERT sr_g VALUES (100, 0)",
         "547,16,1:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_sr_g'. The conflict occurred in "
         "database 'Fixture', table 'sr_c', column 'id'."},
        {"INSERT sr_c VALUES (200, 1) INSERT sr_c SELECT 11, 1 UNION ALL SELECT 7, 2 UNION ALL SELECT 8, 2 "
         "SELECT what, id, p FROM sr_log ORDER BY what, id",
         "c|7|2/c|8|2/c|11|1/c|200|1/g|6|7/g|10|11"},
        {"DELETE sr_log UPDATE sr_par SET id = CASE id WHEN 1 THEN 20 ELSE 10 END "
         "SELECT what, id, p FROM sr_log ORDER BY what, id",
         "c|7|10/c|8|10/c|11|20/c|200|20"},
        {"SELECT id, p FROM sr_c ORDER BY id", "7|10/8|10/11|20/200|20"},
        {"DROP TABLE sr_g DROP TABLE sr_c DROP TABLE sr_log DROP TABLE sr_par", ""},
        // #tables and table variables keep their checks for rows below the largest key and keys moved.
        {"CREATE TABLE #sr (id int PRIMARY KEY, v int CONSTRAINT CK_tmp_sr CHECK (v > 0)) INSERT #sr VALUES (10, 1) "
         "INSERT #sr SELECT 5, 2 UNION ALL SELECT 3, -1",
         "547,16,1:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK_tmp_sr'. The conflict occurred in "
         "database 'tempdb', table '#sr', column 'v'."},
        {"INSERT #sr SELECT 5, 2 UNION ALL SELECT 3, 3 UPDATE #sr SET id = CASE id WHEN 3 THEN 7 ELSE 1 END WHERE id < 10 "
         "SELECT id, v FROM #sr ORDER BY id DROP TABLE #sr",
         "1|2/7|3/10|1"},
        {"DECLARE @t TABLE (id int PRIMARY KEY, v int CHECK (v > 0)) INSERT @t VALUES (10, 1) "
         "INSERT @t SELECT 5, 2 UNION ALL SELECT 3, 3 UPDATE @t SET id = CASE id WHEN 3 THEN 7 ELSE 1 END WHERE id < 10 "
         "SELECT id, v FROM @t ORDER BY id",
         "1|2/7|3/10|1"},
    });
}

// nk_t carries a trigger that only returns. The same refusals are thus expected whether or not an
// INSERT or UPDATE trigger is present.
TEST_F(IntegerKeys, NullKeyIsRefused)
{
    // However the NULL comes, the key refuses it and the statement stores nothing.
    check({
        {"CREATE TABLE nk (id int NOT NULL PRIMARY KEY, v int NULL) INSERT nk VALUES (5, 0)", ""},
        {"CREATE TABLE nk_t (id int NOT NULL PRIMARY KEY, v int NULL)", ""},
        {"CREATE TRIGGER nk_tt ON nk_t FOR INSERT, UPDATE AS RETURN", ""},
        {"INSERT nk_t VALUES (5, 0)", ""},
    });
    // Both tables start with the single row (5, 0). The closing check expects exactly that row
    // after all the refused statements.
    const char* const tables[] = {"nk", "nk_t"};
    for (const char* table : tables) {
        const QString t = QString::fromLatin1(table);
        // %1 takes the table name and %2 the verb, so one template serves every case of both
        // tables.
        const QString refused = QStringLiteral("515,16,2:1:Cannot insert the value NULL into column 'id', table "
                                               "'Fixture.dbo.%1'; column does not allow nulls. %2 fails.");
        // Each case gives the statement, with %1 for the table, and the verb the error message
        // names.
        const struct {
            QString sql;
            const char* verb;
        } cases[] = {
            {QStringLiteral("INSERT %1 VALUES (NULL, 1)"), "INSERT"},
            {QStringLiteral("INSERT %1 (v) VALUES (1)"), "INSERT"},
            {QStringLiteral("DECLARE @k int INSERT %1 (id, v) VALUES (@k, 1)"), "INSERT"},
            {QStringLiteral("INSERT %1 SELECT 7, 1 UNION ALL SELECT NULL, 2"), "INSERT"},
            {QStringLiteral("INSERT %1 SELECT CASE WHEN v = 0 THEN NULL ELSE v END, v FROM %1"), "INSERT"},
            {QStringLiteral("UPDATE %1 SET id = NULL"), "UPDATE"},
            {QStringLiteral("UPDATE %1 SET id = CASE WHEN id = 5 THEN NULL ELSE id END"), "UPDATE"},
        };
        // Every case must fail with error 515, whether the NULL comes from a literal, an omitted
        // column, an unset variable, a UNION row, a CASE or an UPDATE.
        for (const auto& c : cases)
            EXPECT_EQ(outcome(c.sql.arg(t)), refused.arg(t, QLatin1String(c.verb))) << c.sql.toStdString() << table;
        // Only the row (5, 0) remains, so the good rows that came with a NULL, such as 7 in the
        // UNION case, were not stored.
        EXPECT_EQ(outcome(QStringLiteral("SELECT id, v FROM %1").arg(t)), QStringLiteral("5|0")) << table;
    }
}

} // namespace dbserver::test
