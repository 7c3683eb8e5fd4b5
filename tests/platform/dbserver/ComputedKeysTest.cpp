// Indexes, keys and CHECK constraints on computed columns: the SET options they
// need, the expressions they take, and the keys kept unique through every write.

#include "EngineFixture.h"

namespace dbserver::test {

using ComputedKeys = StatementCases;

// The table mixes computed columns the cases expect to index (total, upper_code, fixed, styled,
// yr) with ones they expect refused as non-deterministic or imprecise (stamp, approx, dated, wday,
// place). The row inserted with qty 2, price 1.5 and sold '20240312' reads back as total 3.0000 (2
// * 1.5 in money), fixed 4 (ISNULL(2 * 2, 0)) and styled 20240312 (CONVERT style 112). Only that
// row survives, because the earlier insert and the later UPDATE and DELETE are all refused, so
// COUNT(*) WHERE total = 3 gives 1.
TEST_F(ComputedKeys, AnIndexNeedsTheSetOptionsAndADeterministicPreciseExpression)
{
    // ASSERT stops the test before any case runs against a table that was never made; error()
    // yields an empty string when the batch succeeds.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE ck_Sales (qty int NOT NULL, price money NOT NULL, code varchar(10) NULL,"
                                   " sold datetime NULL, ratio float NULL,\n"
                                   " total AS qty * price, upper_code AS UPPER(code), fixed AS ISNULL(qty * 2, 0),"
                                   " stamp AS GETDATE(), approx AS ratio * 2, dated AS CAST(code AS datetime),"
                                   " styled AS CONVERT(varchar(8), sold, 112), wday AS DATEPART(dw, sold),"
                                   " yr AS DATEPART(yy, sold), place AS CHARINDEX('a', code))")),
              QString());
    // SET options persist in the session from one case to the next, so a case that changes one may
    // also put it back. The third case's closing SET ARITHABORT OFF undoes the ON left by the
    // second case, and the EXEC case depends on that. The SETs that follow a failing CREATE INDEX
    // in the same batch still run. The index ix_total made midway is what blocks the later DROP
    // COLUMN total until the index itself is dropped.
    check({
        // A connection starts with ARITHABORT OFF, as one through ODBC does.
        {"CREATE INDEX ix_total ON ck_Sales (total)",
         "1934,16,1:1:CREATE INDEX failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        {"SET ARITHABORT ON SET ANSI_PADDING OFF SET CONCAT_NULL_YIELDS_NULL OFF\n"
         "CREATE INDEX ix_total ON ck_Sales (total) SET ANSI_PADDING ON SET CONCAT_NULL_YIELDS_NULL ON",
         "1934,16,1:2:CREATE INDEX failed because the following SET options have incorrect settings: "
         "'CONCAT_NULL_YIELDS_NULL, ANSI_PADDING'."},
        {"SET ANSI_NULLS OFF SET QUOTED_IDENTIFIER OFF CREATE INDEX ix_total ON ck_Sales (total)\n"
         "SET ANSI_NULLS ON SET QUOTED_IDENTIFIER ON SET ARITHABORT OFF",
         "1934,16,1:1:CREATE INDEX failed because the following SET options have incorrect settings: "
         "'ANSI_NULLS, QUOTED_IDENTIFIER'."},
        // The options a procedure sets end with it.
        {"CREATE PROCEDURE ck_On AS SET ARITHABORT ON", ""},
        {"EXEC ck_On CREATE INDEX ix_total ON ck_Sales (total)",
         "1934,16,1:1:CREATE INDEX failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        // A plain column needs none of them.
        {"CREATE INDEX ix_qty ON ck_Sales (qty)", ""},
        {"SET ARITHABORT ON CREATE INDEX ix_total ON ck_Sales (total, qty DESC)", ""},
        {"SET ARITHABORT ON CREATE INDEX ix_many ON ck_Sales (upper_code, fixed, styled, yr)", ""},
        {"SET ARITHABORT ON CREATE INDEX ix_stamp ON ck_Sales (stamp)",
         "1933,16,1:1:Cannot create index because the key column 'stamp' is non-deterministic or imprecise."},
        {"SET ARITHABORT ON CREATE INDEX ix_approx ON ck_Sales (approx)",
         "1933,16,1:1:Cannot create index because the key column 'approx' is non-deterministic or imprecise."},
        {"SET ARITHABORT ON CREATE INDEX ix_dated ON ck_Sales (dated)",
         "1933,16,1:1:Cannot create index because the key column 'dated' is non-deterministic or imprecise."},
        {"SET ARITHABORT ON CREATE INDEX ix_wday ON ck_Sales (wday)",
         "1933,16,1:1:Cannot create index because the key column 'wday' is non-deterministic or imprecise."},
        {"SET ARITHABORT ON CREATE INDEX ix_place ON ck_Sales (place)",
         "1933,16,1:1:Cannot create index because the key column 'place' is non-deterministic or imprecise."},
        {"EXEC sp_helpindex ck_Sales",
         "ix_many|nonclustered located on PRIMARY|upper_code, fixed, styled, yr/"
         "ix_qty|nonclustered located on PRIMARY|qty/ix_total|nonclustered located on PRIMARY|total, qty(-)"},
        // Writes to the table need the options too.
        {"SET ARITHABORT OFF INSERT ck_Sales (qty, price, code) VALUES (1, 2, 'a')",
         "1934,16,1:1:INSERT failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        {"SET ARITHABORT ON INSERT ck_Sales (qty, price, code, sold) VALUES (2, 1.5, 'ab', '20240312') "
         "SELECT total, fixed, styled FROM ck_Sales",
         "3.0000|4|20240312"},
        {"SET ARITHABORT OFF UPDATE ck_Sales SET qty = 3",
         "1934,16,1:1:UPDATE failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        {"DELETE ck_Sales SET ARITHABORT ON",
         "1934,16,1:1:DELETE failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        {"SELECT COUNT(*) FROM ck_Sales WHERE total = 3", "1"},
        // Its index goes with the column, and only that way.
        {"ALTER TABLE ck_Sales DROP COLUMN total", "5074,16,1:1:The index 'ix_total' is dependent on column 'total'."},
        {"DROP INDEX ck_Sales.ix_total ALTER TABLE ck_Sales DROP COLUMN total SELECT * FROM ck_Sales WHERE qty = 0", ""},
    });
}

// The cases share tables and run in order. After num = num + 10 the codes are acme-11 and acme-12,
// so inserting num 11 and then 12 after each ALTER TABLE collides only if the rebuilt table still
// enforces uq_code. The expected outcome "1:2" places the error on the batch's second line, the
// INSERT, not the ALTER. The first case also checks that 'ACME' clashes with 'acme', because codes
// compare without case.
TEST_F(ComputedKeys, KeysOnComputedColumnsStayUniqueThroughEveryWrite)
{
    // Worked keys: a / 2 is integer division, so a = 2 and a = 3 both give half 1, and reinserting
    // 3 after the delete gives 1 again. a % 3 maps 1 and 4 to 1. For ck_Col, d = a % 2 maps the
    // kept row a = 1 and the new row a = 3 to 1. In ck_Opt, NULL + 1 is NULL and a second NULL
    // counts as a duplicate. A plain a * 2 is nullable and cannot hold a primary key, while
    // ISNULL(..., 0) makes it non-nullable. ck_Later's creation ends with ARITHABORT OFF, which is
    // why the next ALTER is refused on its settings.
    check({
        {"SET ARITHABORT ON\n"
         "CREATE TABLE ck_Part (maker varchar(10) NOT NULL, num int NOT NULL, note varchar(10) NULL,\n"
         " code AS maker + '-' + CONVERT(varchar(10), num), CONSTRAINT uq_code UNIQUE (code))\n"
         "INSERT ck_Part (maker, num) VALUES ('acme', 1) INSERT ck_Part (maker, num) VALUES ('acme', 2)\n"
         "SELECT code FROM ck_Part ORDER BY code",
         "acme-1/acme-2"},
        // Compared as the server compares text: without case.
        {"SET ARITHABORT ON INSERT ck_Part (maker, num) VALUES ('ACME', 1)",
         "2627,14,1:1:Violation of UNIQUE KEY constraint 'uq_code'. Cannot insert duplicate key in object 'ck_Part'."},
        {"SET ARITHABORT ON UPDATE ck_Part SET num = 1 WHERE num = 2",
         "2627,14,1:1:Violation of UNIQUE KEY constraint 'uq_code'. Cannot insert duplicate key in object 'ck_Part'."},
        {"SET ARITHABORT ON UPDATE ck_Part SET num = num + 10 SELECT code FROM ck_Part ORDER BY code",
         "acme-11/acme-12"},
        // A table rebuilt by ALTER TABLE keeps the key's index.
        {"SET ARITHABORT ON ALTER TABLE ck_Part ADD extra int NULL\n"
         "INSERT ck_Part (maker, num) VALUES ('acme', 11)",
         "2627,14,1:2:Violation of UNIQUE KEY constraint 'uq_code'. Cannot insert duplicate key in object 'ck_Part'."},
        {"SET ARITHABORT ON ALTER TABLE ck_Part ALTER COLUMN note varchar(20) NULL\n"
         "INSERT ck_Part (maker, num) VALUES ('acme', 12)",
         "2627,14,1:2:Violation of UNIQUE KEY constraint 'uq_code'. Cannot insert duplicate key in object 'ck_Part'."},
        // A unique index of its own, made over rows that repeat its key.
        {"SET ARITHABORT ON CREATE TABLE ck_Twice (a int NOT NULL, half AS a / 2)\n"
         "INSERT ck_Twice VALUES (2) INSERT ck_Twice VALUES (3)\n"
         "CREATE UNIQUE INDEX ux_half ON ck_Twice (half)",
         "1505,16,1:3:CREATE UNIQUE INDEX terminated because a duplicate key was found for index ID 2. Most significant "
         "primary key is '1'."},
        {"SET ARITHABORT ON DELETE ck_Twice WHERE a = 3 CREATE UNIQUE INDEX ux_half ON ck_Twice (half)\n"
         "INSERT ck_Twice VALUES (3)",
         "2601,14,1:2:Cannot insert duplicate key row in object 'ck_Twice' with unique index 'ux_half'."},
        // One NULL key, as for a stored column.
        {"SET ARITHABORT ON CREATE TABLE ck_Opt (a int NULL, b AS a + 1, CONSTRAINT uq_opt UNIQUE (b))\n"
         "INSERT ck_Opt VALUES (NULL) INSERT ck_Opt VALUES (NULL)",
         "2627,14,1:2:Violation of UNIQUE KEY constraint 'uq_opt'. Cannot insert duplicate key in object 'ck_Opt'."},
        // A primary key needs a column that cannot be NULL.
        {"SET ARITHABORT ON CREATE TABLE ck_Pk (a int NOT NULL, b AS a * 2, PRIMARY KEY (b))",
         "8111,16,1:1:Cannot define PRIMARY KEY constraint on nullable column in table 'ck_Pk'."},
        {"SET ARITHABORT ON CREATE TABLE ck_Pk (a int NOT NULL, b AS ISNULL(a * 2, 0), CONSTRAINT pk_b PRIMARY KEY (b))\n"
         "INSERT ck_Pk VALUES (1) INSERT ck_Pk VALUES (1)",
         "2627,14,1:2:Violation of PRIMARY KEY constraint 'pk_b'. Cannot insert duplicate key in object 'ck_Pk'."},
        // The key written with its column.
        {"SET ARITHABORT ON CREATE TABLE ck_Col (a int NOT NULL, b AS a * 2 PRIMARY KEY)",
         "8111,16,1:1:Cannot define PRIMARY KEY constraint on nullable column in table 'ck_Col'."},
        {"SET ARITHABORT ON CREATE TABLE ck_Col (a int NOT NULL,\n"
         " b AS ISNULL(a * 10, 0) CONSTRAINT pk_col PRIMARY KEY NONCLUSTERED WITH FILLFACTOR = 90 ON [PRIMARY])\n"
         "INSERT ck_Col VALUES (1) INSERT ck_Col VALUES (1)",
         "2627,14,1:3:Violation of PRIMARY KEY constraint 'pk_col'. Cannot insert duplicate key in object 'ck_Col'."},
        {"SET ARITHABORT ON ALTER TABLE ck_Col ADD d AS a % 2 CONSTRAINT uq_d UNIQUE\nINSERT ck_Col VALUES (3)",
         "2627,14,1:2:Violation of UNIQUE KEY constraint 'uq_d'. Cannot insert duplicate key in object 'ck_Col'."},
        {"CREATE TABLE ck_Later (a int NOT NULL, b AS a % 3) SET ARITHABORT OFF", ""},
        {"ALTER TABLE ck_Later ADD CONSTRAINT uq_later UNIQUE (b)",
         "1934,16,1:1:ALTER TABLE failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        {"SET ARITHABORT ON INSERT ck_Later VALUES (1) INSERT ck_Later VALUES (4)\n"
         "ALTER TABLE ck_Later ADD CONSTRAINT uq_later UNIQUE (b)",
         "1505,16,1:2:CREATE UNIQUE INDEX terminated because a duplicate key was found for object name 'dbo.ck_Later' "
         "and index name 'uq_later'."},
        {"CREATE TABLE ck_Now (a int NOT NULL, b AS CAST(NEWID() AS varchar(40)))", ""},
        {"SET ARITHABORT ON ALTER TABLE ck_Now ADD CONSTRAINT uq_now UNIQUE (b)",
         "1933,16,1:1:Cannot create index because the key column 'b' is non-deterministic or imprecise."},
        {"SET ARITHABORT ON CREATE TABLE ck_Now2 (a int NOT NULL, b AS a + RAND(), UNIQUE (b))",
         "1933,16,1:1:Cannot create index because the key column 'b' is non-deterministic or imprecise."},
        // A foreign key may not use a computed column, nor (here) reference one.
        {"SET ARITHABORT ON CREATE TABLE ck_Child (m varchar(10) NOT NULL, n int NOT NULL,\n"
         " c AS m + '-' + CONVERT(varchar(10), n), FOREIGN KEY (c) REFERENCES ck_Part (code))",
         "1764,16,1:1:Computed Column 'c' in table 'ck_Child' is invalid for use in 'FOREIGN KEY'."},
        {"CREATE TABLE ck_Child (c varchar(21) NULL REFERENCES ck_Part (code))",
         "40000,16,1:1:'foreign keys that reference computed columns' is not supported by the embedded server."},
    });
}

// width is high - low. The row (1, 5) gives 4 and passes. The row (5, 1) gives -4, and high = 20
// gives 19, so both fail ck_width. Adding width < 3 fails on the stored 4. WITH NOCHECK accepts
// width < 5 without reading that row, and the new row (1, 3), with width 2, passes. The messages
// report the table-level constraint as a COLUMN CHECK on width.
TEST_F(ComputedKeys, CheckConstraintsReadTheComputedValue)
{
    // The first case's SELECT shows that the stored value check reads is the computed 4, and the
    // later cases depend on that row being there.
    check({
        {"CREATE TABLE ck_Range (low int NOT NULL, high int NOT NULL, width AS high - low,\n"
         " CONSTRAINT ck_width CHECK (width BETWEEN 0 AND 10))\n"
         "INSERT ck_Range VALUES (1, 5) SELECT width FROM ck_Range",
         "4"},
        {"INSERT ck_Range VALUES (5, 1)",
         "547,16,1:1:INSERT statement conflicted with COLUMN CHECK constraint 'ck_width'. The conflict occurred in "
         "database 'Fixture', table 'ck_Range', column 'width'."},
        {"UPDATE ck_Range SET high = 20",
         "547,16,1:1:UPDATE statement conflicted with COLUMN CHECK constraint 'ck_width'. The conflict occurred in "
         "database 'Fixture', table 'ck_Range', column 'width'."},
        {"ALTER TABLE ck_Range ADD CONSTRAINT ck_small CHECK (width < 3)",
         "547,16,1:1:ALTER TABLE statement conflicted with COLUMN CHECK constraint 'ck_small'. The conflict occurred "
         "in database 'Fixture', table 'ck_Range', column 'width'."},
        {"ALTER TABLE ck_Range WITH NOCHECK ADD CONSTRAINT ck_small CHECK (width < 5) INSERT ck_Range VALUES (1, 3)\n"
         "SELECT low, width FROM ck_Range ORDER BY low",
         "1|4/1|2"},
    });
}

} // namespace dbserver::test
