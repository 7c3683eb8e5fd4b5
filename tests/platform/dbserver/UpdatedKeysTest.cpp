// An UPDATE of the columns of a PRIMARY KEY, UNIQUE constraint or unique index: keys that meet
// rows the statement has not reached yet are fine, only the rows it leaves must be unique; what
// triggers, cascades, @@ROWCOUNT and timestamps see is that of one UPDATE.

#include "EngineFixture.h"

namespace dbserver::test {

using UpdatedKeys = StatementCases;

// Each expected text joins a row's values with "|" and rows with "/", or holds the server's error.
// The checks pass only when uniqueness is judged on the rows the UPDATE leaves. For example, uk_i
// holds 1, 2, 3, and id = id + 1 moves 1 onto the 2 that is still there; the rows left are 2, 3,
// 4, so the UPDATE passes. With WHERE id < 3 the rows left are 2, 3, 3, so error 2627 comes and
// the final SELECTs show no row changed.
TEST_F(UpdatedKeys, KeysAreCheckedOnTheRowsLeft)
{
    // The cases run in order on the same tables, so each expected result follows from the ones
    // before it. uk_i's id and v pairs are traced through the swaps 3 - id and 4 - id, the join
    // with uk_by and the view. The refused updates at the end are checked against the state the
    // last good UPDATE left.
    check({
        // One integer key (the table's rowid), a varchar key, a UNIQUE column, a composite key, a unique index.
        {"CREATE TABLE uk_i (id int CONSTRAINT PK_uk_i PRIMARY KEY, v int) INSERT uk_i VALUES (1, 10) INSERT uk_i VALUES (2, 20) "
         "INSERT uk_i VALUES (3, 30)",
         ""},
        {"CREATE TABLE uk_s (code varchar(10) CONSTRAINT PK_uk_s PRIMARY KEY, n int) INSERT uk_s VALUES ('a', 1) INSERT uk_s VALUES ('b', 2)", ""},
        {"CREATE TABLE uk_u (id int PRIMARY KEY, n int NOT NULL CONSTRAINT UQ_uk_u UNIQUE) INSERT uk_u VALUES (1, 1) INSERT uk_u VALUES (2, 2) "
         "INSERT uk_u VALUES (3, 3)",
         ""},
        {"CREATE TABLE uk_c (a int, b int, v char(1), PRIMARY KEY (a, b)) INSERT uk_c VALUES (1, 1, 'x') "
         "INSERT uk_c VALUES (1, 2, 'y') INSERT uk_c VALUES (2, 1, 'z')",
         ""},
        {"CREATE TABLE uk_x (id int, b varbinary(4) NOT NULL) CREATE UNIQUE INDEX uk_x_b ON uk_x (b) "
         "INSERT uk_x VALUES (1, 0x01) INSERT uk_x VALUES (2, 0x02)",
         ""},
        {"UPDATE uk_i SET id = id + 1 SELECT @@ROWCOUNT", "3"},
        {"SELECT id, v FROM uk_i ORDER BY id", "2|10/3|20/4|30"},
        {"UPDATE uk_i SET id = id - 1 SELECT id, v FROM uk_i ORDER BY id", "1|10/2|20/3|30"},
        {"UPDATE uk_i SET id = 3 - id WHERE id < 3 SELECT id, v FROM uk_i ORDER BY id", "1|20/2|10/3|30"},
        {"UPDATE uk_i SET id = 4 - id, v = v + 1 SELECT id, v FROM uk_i ORDER BY id", "1|31/2|11/3|21"},
        {"UPDATE uk_s SET code = CASE code WHEN 'a' THEN 'b' ELSE 'a' END SELECT code, n FROM uk_s ORDER BY code", "a|2/b|1"},
        {"UPDATE uk_u SET n = n + 1 SELECT id, n FROM uk_u ORDER BY id", "1|2/2|3/3|4"},
        {"UPDATE uk_c SET b = 3 - b WHERE a = 1 SELECT a, b, v FROM uk_c ORDER BY a, b", "1|1|y/1|2|x/2|1|z"},
        {"UPDATE uk_c SET a = 3 - a, b = 1 WHERE b = 1 SELECT a, b, v FROM uk_c ORDER BY a, b", "1|1|z/1|2|x/2|1|y"},
        {"UPDATE uk_x SET b = CASE b WHEN 0x01 THEN 0x02 ELSE 0x01 END SELECT id, b FROM uk_x ORDER BY id", "1|0x02/2|0x01"},
        {"CREATE TABLE #uk (id int PRIMARY KEY, n int UNIQUE) INSERT #uk VALUES (1, 1) INSERT #uk VALUES (2, 2) "
         "UPDATE #uk SET id = 3 - id, n = n + 1 SELECT id, n FROM #uk ORDER BY id",
         "1|3/2|2"},
        {"DECLARE @k TABLE (id int PRIMARY KEY, v int) INSERT @k VALUES (1, 1) INSERT @k VALUES (2, 2) "
         "UPDATE @k SET id = id + 1 SELECT id, v FROM @k ORDER BY id",
         "2|1/3|2"},
        // Through a join and with variables (each row in turn): the same.
        {"CREATE TABLE uk_by (id int, d int) INSERT uk_by VALUES (1, 2) INSERT uk_by VALUES (2, 2) INSERT uk_by VALUES (3, 2) "
         "UPDATE uk_i SET id = uk_i.id + b.d FROM uk_i JOIN uk_by b ON b.id = uk_i.id SELECT id, v FROM uk_i ORDER BY id",
         "3|31/4|11/5|21"},
        {"CREATE VIEW uk_v AS SELECT id AS k, v FROM uk_i WHERE v > 0", ""},
        {"UPDATE uk_v SET k = k + 1 UPDATE uk_v SET k = k - 1 SELECT id, v FROM uk_i ORDER BY id", "3|31/4|11/5|21"},
        {"DECLARE @n int SET @n = 0 UPDATE uk_i SET @n = @n + 1, id = id - 2 SELECT @n, @@ROWCOUNT", "3|3"},
        {"SELECT id, v FROM uk_i ORDER BY id", "1|31/2|11/3|21"},
        // Rows left with the same key: the error, and nothing changed.
        {"UPDATE uk_i SET id = id + 1 WHERE id < 3",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_uk_i'. Cannot insert duplicate key in object 'uk_i'."},
        {"UPDATE uk_s SET code = 'c'",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_uk_s'. Cannot insert duplicate key in object 'uk_s'."},
        {"UPDATE uk_u SET n = n + 1 WHERE id < 3",
         "2627,14,1:1:Violation of UNIQUE KEY constraint 'UQ_uk_u'. Cannot insert duplicate key in object 'uk_u'."},
        {"UPDATE uk_x SET b = 0x02", "2601,14,1:1:Cannot insert duplicate key row in object 'uk_x' with unique index 'uk_x_b'."},
        {"SELECT id, v FROM uk_i ORDER BY id", "1|31/2|11/3|21"},
        {"SELECT id, n FROM uk_u ORDER BY id", "1|2/2|3/3|4"},
        {"SELECT id, b FROM uk_x ORDER BY id", "1|0x02/2|0x01"},
        {"SELECT code, n FROM uk_s ORDER BY code", "a|2/b|1"},
    });
}

// The triggers log one 'ins' and one 'del' row for each row changed, so the log shows how often a
// row was written. With ids 2, 3, 4 mapped to 10, 4, 3, the keys 4 and 3 meet rows that have not
// moved yet, but the log still holds exactly three rows of each kind.
TEST_F(UpdatedKeys, TriggersCascadesAndTransactions)
{
    // A refused UPDATE leaves ut_log empty, so its trigger's rows do not remain. In ut_p, 1 + 1
    // meets the 2 that stays and is refused, while moving both rows gives 2 and 3, and the cascade
    // carries them to ut_c. Inside the transaction the duplicate SET id = 4 takes back only its
    // own statement: @@TRANCOUNT stays 1 and the 'x' row survives. Then 6 - id swaps 2 and 4
    // before COMMIT.
    check({
        {"CREATE TABLE ut_k (id int CONSTRAINT PK_ut_k PRIMARY KEY, v char(1)) INSERT ut_k VALUES (1, 'a') INSERT ut_k VALUES (2, 'b')", ""},
        {"CREATE TABLE ut_u (id int PRIMARY KEY, n int UNIQUE, v char(1)) INSERT ut_u VALUES (1, 1, 'a') "
         "INSERT ut_u VALUES (2, 2, 'b')",
         ""},
        {"CREATE TABLE ut_log (what char(3), id int, v char(1))", ""},
        {"CREATE TRIGGER ut_k_t ON ut_k FOR UPDATE AS INSERT ut_log SELECT 'ins', id, v FROM inserted "
         "UNION ALL SELECT 'del', id, v FROM deleted",
         ""},
        {"CREATE TRIGGER ut_u_t ON ut_u FOR UPDATE AS INSERT ut_log SELECT 'ins', n, v FROM inserted "
         "UNION ALL SELECT 'del', n, v FROM deleted",
         ""},
        {"UPDATE ut_k SET id = id + 1 SELECT what, id, v FROM ut_log ORDER BY what, id", "del|1|a/del|2|b/ins|2|a/ins|3|b"},
        // Rows written before SQLite met the key, then written again: each once.
        {"DELETE ut_log INSERT ut_k VALUES (4, 'c') UPDATE ut_k SET id = CASE id WHEN 2 THEN 10 WHEN 3 THEN 4 ELSE 3 END "
         "SELECT what, id, v FROM ut_log ORDER BY what, id",
         "del|2|a/del|3|b/del|4|c/ins|3|c/ins|4|b/ins|10|a"},
        {"DELETE ut_k WHERE v = 'c' UPDATE ut_k SET id = CASE id WHEN 10 THEN 2 ELSE 3 END SELECT id, v FROM ut_k ORDER BY id",
         "2|a/3|b"},
        {"DELETE ut_log UPDATE ut_u SET n = 3 - n SELECT what, id, v FROM ut_log ORDER BY what, id",
         "del|1|a/del|2|b/ins|1|b/ins|2|a"},
        {"DELETE ut_log UPDATE ut_k SET id = 5 SELECT count(*) FROM ut_log",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ut_k'. Cannot insert duplicate key in object 'ut_k'."},
        {"SELECT count(*) FROM ut_log", "0"},
        // A key carried to the rows referencing it.
        {"CREATE TABLE ut_p (id int CONSTRAINT PK_ut_p PRIMARY KEY) INSERT ut_p VALUES (1) INSERT ut_p VALUES (2)", ""},
        {"CREATE TABLE ut_c (id int PRIMARY KEY, p int REFERENCES ut_p (id) ON UPDATE CASCADE) "
         "INSERT ut_c VALUES (10, 1) INSERT ut_c VALUES (20, 2)",
         ""},
        {"UPDATE ut_p SET id = id + 1 WHERE id = 1",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ut_p'. Cannot insert duplicate key in object 'ut_p'."},
        {"UPDATE ut_p SET id = id + 1 SELECT id, p FROM ut_c ORDER BY id", "10|2/20|3"},
        {"SELECT id FROM ut_p ORDER BY id", "2/3"},
        // Inside a transaction: undone with it; a duplicate takes back the statement alone.
        {"BEGIN TRAN UPDATE ut_k SET id = id - 1 ROLLBACK SELECT id, v FROM ut_k ORDER BY id", "2|a/3|b"},
        {"BEGIN TRAN UPDATE ut_k SET id = id + 1, v = 'x' WHERE id = 3 UPDATE ut_k SET id = 4",
         "2627,14,1:1:Violation of PRIMARY KEY constraint 'PK_ut_k'. Cannot insert duplicate key in object 'ut_k'."},
        {"SELECT @@TRANCOUNT, count(*) FROM ut_k WHERE v = 'x'", "1|1"},
        {"UPDATE ut_k SET id = 6 - id COMMIT SELECT id, v FROM ut_k ORDER BY id", "2|x/4|a"},
    });
}

// Both rows of ts_k change their key in one UPDATE, and each must end with its own new timestamp,
// above the largest one held before.
TEST_F(UpdatedKeys, TimestampsOfTheRowsChanged)
{
    // count(DISTINCT ts) = 2 rules out one value shared by both rows, and a min of 1 for the CASE
    // means no row kept a value at or below @before.
    check({
        {"CREATE TABLE ts_k (id int PRIMARY KEY, ts timestamp) INSERT ts_k (id) VALUES (1) INSERT ts_k (id) VALUES (2)", ""},
        {"DECLARE @before binary(8) SELECT @before = max(ts) FROM ts_k UPDATE ts_k SET id = id + 1 "
         "SELECT count(DISTINCT ts), min(CASE WHEN ts > @before THEN 1 ELSE 0 END) FROM ts_k",
         "2|1"},
    });
}

} // namespace dbserver::test
