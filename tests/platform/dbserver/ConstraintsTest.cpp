// Constraints and ALTER TABLE on a small parent/child schema: FOREIGN KEY and
// CHECK refuse bad rows with Msg 547 and take back the statement only,
// NOCHECK / WITH CHECK are honoured, ALTER TABLE changes columns keeping rows,
// rowids, identity counters, triggers and views, and the catalogue shows the
// constraints. Each table: statements run in turn, each with the rows of its
// first row set ("a|b", rows joined by "/") or its first error
// ("number:line:text").

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// One batch and the outcome expected from it. A trailing '*' in the expected text turns the
// comparison into a prefix match, used where the server generates part of a constraint name.
struct Step {
    const char* sql;
    const char* expected;
};

} // namespace

// Each test starts from the same schema: parents 1 ('AAA', Qty 5) and 2 ('BBB', Qty NULL), and
// children 1 (parent 1, 'one') and 2 (no parent, '22'). That leaves the identity counter of
// ck_Child at 2, and parent 2 with no children.
class Constraints : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Tables that reference others are dropped before the tables they reference. ck_Child and
        // ck_Other go before ck_Parent, and ck_Other before ck_Pair, because a referenced table
        // cannot be dropped.
        for (const char* t : {"ck_Order", "ck_Log", "ck_Other", "ck_Pair", "ck_Child", "ck_Parent"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP TABLE %1").arg(QLatin1String(t)));
        run(QStringLiteral("IF OBJECT_ID('ck_View') IS NOT NULL DROP VIEW ck_View"));
        // Amount takes its default 1 in both child inserts, which passes CK_ck_Child_Amount (above
        // 0, below 1000). Low and High stay NULL, so CK_ck_Child_Range is unknown and passes.
        const QString schema = QStringLiteral(R"(
CREATE TABLE ck_Parent (
    Id int NOT NULL CONSTRAINT PK_ck_Parent PRIMARY KEY CLUSTERED,
    Code char(3) NOT NULL UNIQUE NONCLUSTERED,
    Qty int NULL CHECK (Qty >= 0)
)
CREATE TABLE ck_Child (
    Id int IDENTITY (1, 1) NOT NULL,
    ParentId int NULL CONSTRAINT FK_ck_Child_Parent REFERENCES ck_Parent (Id),
    Amount money NOT NULL CONSTRAINT DF_ck_Child_Amount DEFAULT (1),
    Note varchar (10) NULL,
    Low int NULL,
    High int NULL,
    CONSTRAINT PK_ck_Child PRIMARY KEY (Id),
    CONSTRAINT CK_ck_Child_Amount CHECK (Amount > 0 and (Amount < 1000)),
    CONSTRAINT CK_ck_Child_Range CHECK (Low <= High)
)
INSERT ck_Parent VALUES (1, 'AAA', 5)
INSERT ck_Parent VALUES (2, 'BBB', NULL)
INSERT ck_Child (ParentId, Note) VALUES (1, 'one')
INSERT ck_Child (ParentId, Note) VALUES (NULL, '22'))");
        const auto r = run(schema);
        // FAIL() is a fatal failure inside SetUp, so Google Test skips the test body rather than
        // running its steps on a partial schema.
        if (const auto* e = r.firstError())
            FAIL() << e->number << ": " << e->text.toStdString();
    }
    // Steps run in order on one session. A step may depend on rows, SET options, open transactions
    // or disabled constraints left by the ones before it.
    void steps(const std::vector<Step>& list)
    {
        // An expected text ending in '*' is the start of the outcome.
        for (const Step& s : list) {
            // outcomeOf gives the batch's first row set as rows joined by '/' and columns by '|'.
            // If there is an error, it gives the first error as "number:line:text", and it gives
            // an empty string when there is neither.
            const QString got = outcomeOf(QString::fromUtf8(s.sql));
            QString expected = QString::fromUtf8(s.expected);
            // The trailing '*' is removed before the comparison. For example, "2627:1:Violation of
            // UNIQUE KEY constraint 'UQ__ck_Paren__*" matches whatever suffix the server put on
            // the generated name.
            if (expected.endsWith(u'*')) {
                expected.chop(1);
                EXPECT_TRUE(got.startsWith(expected)) << s.sql << "\n  got: " << got.toStdString();
            } else {
                EXPECT_EQ(got, expected) << s.sql;
            }
        }
    }
};

// Parent 2 can become 20 because no child names it. In the transaction, the first INSERT (the
// fourth child) stays. The second INSERT selects parents 1 and 20 plus a 9, and it is taken back
// with all three rows, even the valid ones. COMMIT still runs, so the following count is 4. The
// last step repeats Code 'AAA', which breaks the generated unique key on Code.
TEST_F(Constraints, ForeignKeysAndChecksRefuseBadRowsWithTheServersMessage)
{
    steps({
        {"INSERT ck_Child (ParentId) VALUES (9)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"UPDATE ck_Child SET ParentId = 7 WHERE Note = 'one'",
         "547:1:UPDATE statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"DELETE ck_Parent WHERE Id = 1",
         "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Child', column 'ParentId'."},
        {"UPDATE ck_Parent SET Id = 10 WHERE Id = 1",
         "547:1:UPDATE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Child', column 'ParentId'."},
        {"INSERT ck_Child (ParentId, Amount) VALUES (1, 0)",
         "547:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK_ck_Child_Amount'. The conflict occurred "
         "in database 'Fixture', table 'ck_Child', column 'Amount'."},
        {"UPDATE ck_Child SET Low = 5, High = 1",
         "547:1:UPDATE statement conflicted with TABLE CHECK constraint 'CK_ck_Child_Range'. The conflict occurred in "
         "database 'Fixture', table 'ck_Child'."},
        // Unknown (NULL) passes a CHECK; a NULL key needs no parent; a parent without children may go.
        {"INSERT ck_Child (ParentId, Low) VALUES (NULL, 3) SELECT count(*) FROM ck_Child", "3"},
        {"UPDATE ck_Parent SET Id = 20 WHERE Id = 2 SELECT Id FROM ck_Parent ORDER BY Id", "1/20"},
        // A parent key changed to itself keeps its children.
        {"UPDATE ck_Parent SET Id = Id, Qty = 6 WHERE Id = 1 SELECT Qty FROM ck_Parent ORDER BY Id", "6/NULL"},
        // The failed statement is taken back whole, in a transaction too, and the transaction goes on.
        {"BEGIN TRAN INSERT ck_Child (ParentId) VALUES (1) "
         "INSERT ck_Child (ParentId) SELECT Id FROM ck_Parent UNION ALL SELECT 9 "
         "SELECT @@TRANCOUNT, count(*) FROM ck_Child COMMIT",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"SELECT count(*) FROM ck_Child", "4"},
        {"INSERT ck_Parent VALUES (3, 'AAA', 1)",
         "2627:1:Violation of UNIQUE KEY constraint 'UQ__ck_Paren__*"},
    });
}

// On a fresh fixture, ck_Parent holds Ids 1 and 2. The insert from it yields (1, NULL) and (2, 1).
// Id + 10 with Up = Id + 9 gives Up 10 for row 11, which does not exist. Qty = Id - 1 gives 0 for
// Id 1. The row (5, 9, 0), written under NOCHECK, is not looked at again, while row 8 of a later
// statement may name row 7 of the same statement. In the last pair, the failed statement uses up
// identities 3, 4 and 5, so the next two rows get 6 and 7, and 2 + 2 rows remain.
TEST_F(Constraints, AnInsertWithoutTriggersChecksItsOwnRowsOnly)
{
    steps({
        // A key of the same table: rows may name rows of the same statement, not rows that are not there.
        {"CREATE TABLE ck_Other (Id int NOT NULL PRIMARY KEY, Up int NULL REFERENCES ck_Other (Id), "
         "Qty int NOT NULL CHECK (Qty > 0))",
         ""},
        {"INSERT ck_Other SELECT Id, CASE WHEN Id > 1 THEN Id - 1 END, 1 FROM ck_Parent "
         "SELECT Id, Up FROM ck_Other ORDER BY Id",
         "1|NULL/2|1"},
        {"INSERT ck_Other SELECT Id + 10, Id + 9, 1 FROM ck_Parent",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY*"},
        {"INSERT ck_Other SELECT Id + 10, Id, Id - 1 FROM ck_Parent",
         "547:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK__ck_Other__Qty__*"},
        {"SELECT count(*) FROM ck_Other", "2"},
        // With the last row deleted, the next rows are checked, and the ones there are are not.
        {"DELETE ck_Other WHERE Id = 2 ALTER TABLE ck_Other NOCHECK CONSTRAINT ALL "
         "INSERT ck_Other VALUES (5, 9, 0) ALTER TABLE ck_Other CHECK CONSTRAINT ALL",
         ""},
        {"INSERT ck_Other VALUES (6, 1, 1) INSERT ck_Other SELECT 7, 5, 1 UNION ALL SELECT 8, 7, 2 "
         "SELECT Id FROM ck_Other ORDER BY Id",
         "1/5/6/7/8"},
        {"BEGIN TRAN INSERT ck_Other VALUES (9, 4, 1)", "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY*"},
        {"INSERT ck_Other VALUES (9, 8, 1) SELECT @@TRANCOUNT, count(*) FROM ck_Other COMMIT", "1|6"},
        // Identity values stay as they were handed out: a failed statement's rows are not kept.
        {"INSERT ck_Child (ParentId) SELECT Id FROM ck_Parent UNION ALL SELECT 5",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'*"},
        {"INSERT ck_Child (ParentId) SELECT Id FROM ck_Parent SELECT @@IDENTITY, SCOPE_IDENTITY(), "
         "IDENT_CURRENT('ck_Child'), count(*) FROM ck_Child",
         "7|7|7|4"},
    });
}

// ck_Pair holds (1, 'x') and (2, 'Y'). 'X' and 'y' match those keys without case. Row 2 passes the
// pair key because its B is NULL, and row 3 passes because its A is NULL. When row 10 breaks only
// the pair key and row 11 only the parent key, the parent key is named. That shows the constraints
// are taken in order over all rows, not row by row. The cross join over Ids 1 to 4 inserts 16
// rows, taking the count from 7 to 23.
TEST_F(Constraints, ForeignKeysOfManyRowsNameTheFirstBrokenConstraintInTheirOrder)
{
    // Two keys on one table, one of two columns; each statement's rows are checked against every parent.
    const char* first = "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Other_Parent'. "
                        "The conflict occurred in database 'Fixture', table 'ck_Parent', column 'Id'.";
    // A TABLE FOREIGN KEY message, for the two-column key, names no column, unlike the COLUMN one
    // above.
    const char* second = "547:1:INSERT statement conflicted with TABLE FOREIGN KEY constraint 'FK_ck_Other_Pair'. "
                         "The conflict occurred in database 'Fixture', table 'ck_Pair'.";
    const char* self = "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Other_Up'. "
                       "The conflict occurred in database 'Fixture', table 'ck_Other', column 'Id'.";
    // Under IGNORE_DUP_KEY, the row repeating Id 1 would break all three keys (parent 9, pair (9,
    // 'q'), Up 77). Because it is dropped unchecked, only row 50 is written, which gives 24 rows
    // and message 3604. The step after it fails on row 51's parent 9, not on the dropped row.
    steps({
        {"CREATE TABLE ck_Pair (A int NOT NULL, B varchar (5) NOT NULL, CONSTRAINT PK_ck_Pair PRIMARY KEY (A, B)) "
         "INSERT ck_Pair VALUES (1, 'x') INSERT ck_Pair VALUES (2, 'Y') "
         "CREATE TABLE ck_Other (Id int NOT NULL PRIMARY KEY, "
         "ParentId int NULL CONSTRAINT FK_ck_Other_Parent REFERENCES ck_Parent (Id), A int NULL, B varchar (5) NULL, "
         "Up int NULL CONSTRAINT FK_ck_Other_Up REFERENCES ck_Other (Id), "
         "CONSTRAINT FK_ck_Other_Pair FOREIGN KEY (A, B) REFERENCES ck_Pair (A, B))",
         ""},
        // A key with a NULL part needs no parent; text keys match as the parent's column compares them.
        {"INSERT ck_Other SELECT 1, 1, 1, 'X', NULL UNION ALL SELECT 2, NULL, 9, NULL, 1 "
         "UNION ALL SELECT 3, 2, NULL, 'zz', 3 UNION ALL SELECT 4, 2, 2, 'y', 2 "
         "SELECT count(*) FROM ck_Other",
         "4"},
        // The first row breaks the second key, a later one the first: the first key is named.
        {"INSERT ck_Other SELECT 10, 1, 1, 'q', NULL UNION ALL SELECT 11, 7, 1, 'x', NULL", first},
        {"INSERT ck_Other SELECT 10, 1, 1, 'x', NULL UNION ALL SELECT 11, 1, 2, 'x', NULL", second},
        {"INSERT ck_Other SELECT 10, 7, 3, 'x', 99", first},
        // Rows of the same statement are parents; a row's own key too; a row that is not there is not.
        {"INSERT ck_Other SELECT 20, 1, 1, 'x', 21 UNION ALL SELECT 21, 1, 1, 'x', 22 UNION ALL SELECT 22, 1, 1, 'x', 22 "
         "SELECT count(*) FROM ck_Other",
         "7"},
        {"INSERT ck_Other SELECT 30, 1, 1, 'x', 31 UNION ALL SELECT 31, 1, 1, 'x', 32", self},
        // Many rows at once, a parent named many times and one missing among them.
        {"INSERT ck_Other SELECT 100 + a.Id * 10 + b.Id, 1 + (a.Id + b.Id) % 2, 1, 'x', 1 "
         "FROM ck_Other a CROSS JOIN ck_Other b WHERE a.Id < 5 AND b.Id < 5 "
         "SELECT count(*) FROM ck_Other",
         "23"},
        {"INSERT ck_Other SELECT 200 + a.Id * 10 + b.Id, CASE WHEN a.Id = 4 AND b.Id = 3 THEN 5 ELSE 1 END, 1, 'x', 1 "
         "FROM ck_Other a CROSS JOIN ck_Other b WHERE a.Id < 5 AND b.Id < 5",
         first},
        // Nothing of a failed statement stays, in a transaction too.
        {"BEGIN TRAN INSERT ck_Other SELECT 40, 1, 1, 'x', NULL UNION ALL SELECT 41, 1, 2, 'q', NULL", second},
        {"SELECT @@TRANCOUNT, count(*) FROM ck_Other COMMIT", "1|23"},
        // Rows left out for a repeated key are not checked; the rows written are.
        {"CREATE UNIQUE INDEX ck_Other_A ON ck_Other (Id) WITH IGNORE_DUP_KEY", ""},
        {"INSERT ck_Other SELECT 1, 9, 9, 'q', 77 UNION ALL SELECT 50, 2, NULL, NULL, 50",
         "3604:1:Duplicate key was ignored."},
        {"SELECT count(*) FROM ck_Other", "24"},
        {"INSERT ck_Other SELECT 1, 1, 1, 'x', 1 UNION ALL SELECT 51, 9, NULL, NULL, NULL", first},
        // WITH CHECK reads the rows there: a child without its parent is found.
        {"ALTER TABLE ck_Other NOCHECK CONSTRAINT FK_ck_Other_Pair INSERT ck_Other VALUES (60, 1, 5, 'x', NULL)", ""},
        {"ALTER TABLE ck_Other WITH CHECK CHECK CONSTRAINT FK_ck_Other_Pair",
         "547:1:ALTER TABLE statement conflicted with TABLE FOREIGN KEY constraint 'FK_ck_Other_Pair'. The conflict "
         "occurred in database 'Fixture', table 'ck_Pair'."},
    });
}

// ck_Order counts from 10 by 5, and ck_Log from 100 by 1. Rows 'a' and 'b' get 10 and 15. The
// refused 'c' uses 20 without firing the trigger, so 'd' gets 25 and its log row gets 102.
// SCOPE_IDENTITY reports 25, while @@IDENTITY reports the trigger's 102. Under IDENTITY_INSERT,
// the repeated 40 is refused alone, so 10, 15, 25, 40 and 45 give 5 rows and 5 log rows. Once the
// INSTEAD OF trigger exists, new inserts only add log rows with N = -1, and ck_Order stays at 5.
TEST_F(Constraints, InsertsOfOneShapeKeepKeysTriggersAndCounters)
{
    // Statements alike but for their values, in a transaction, into a table with a key, a trigger and an identity.
    steps({
        {"CREATE TABLE ck_Order (Id int IDENTITY (10, 5) NOT NULL PRIMARY KEY, "
         "ParentId int NULL CONSTRAINT FK_ck_Order_Parent REFERENCES ck_Parent (Id), Note varchar (10) NOT NULL) "
         "CREATE TABLE ck_Log (LogId int IDENTITY (100, 1) NOT NULL PRIMARY KEY, Id int, ParentId int, "
         "Note varchar (10), N int)",
         ""},
        {"CREATE TRIGGER ck_Order_Log ON ck_Order FOR INSERT AS "
         "INSERT ck_Log (Id, ParentId, Note, N) SELECT Id, ParentId, Note, @@ROWCOUNT FROM inserted",
         ""},
        {"BEGIN TRAN INSERT ck_Order (ParentId, Note) VALUES (1, 'a') INSERT ck_Order (ParentId, Note) VALUES (2, 'b')",
         ""},
        {"INSERT ck_Order (ParentId, Note) VALUES (9, 'c')",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Order_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"INSERT ck_Order (ParentId, Note) VALUES (1, 'd') SELECT @@TRANCOUNT, @@ROWCOUNT, SCOPE_IDENTITY(), @@IDENTITY",
         "1|1|25|102"},
        {"COMMIT SELECT o.Id, o.Note, l.LogId, l.N FROM ck_Order o JOIN ck_Log l ON l.Id = o.Id ORDER BY o.Id",
         "10|a|100|1/15|b|101|1/25|d|102|1"},
        // A repeated key takes back its statement alone.
        {"BEGIN TRAN SET IDENTITY_INSERT ck_Order ON INSERT ck_Order (Id, ParentId, Note) VALUES (40, 1, 'e') "
         "INSERT ck_Order (Id, ParentId, Note) VALUES (40, 2, 'f')",
         "2627:1:Violation of PRIMARY KEY constraint 'PK__ck_Order__*"},
        {"INSERT ck_Order (Id, ParentId, Note) VALUES (45, NULL, 'g') SET IDENTITY_INSERT ck_Order OFF COMMIT "
         "SELECT count(*), max(Id), (SELECT count(*) FROM ck_Log) FROM ck_Order",
         "5|45|5"},
        // An INSTEAD OF trigger made since takes the statements of the same shape.
        {"CREATE TRIGGER ck_Order_Instead ON ck_Order INSTEAD OF INSERT AS "
         "INSERT ck_Log (Id, ParentId, Note, N) SELECT 0, ParentId, Note, -1 FROM inserted",
         ""},
        {"BEGIN TRAN INSERT ck_Order (ParentId, Note) VALUES (1, 'h') INSERT ck_Order (ParentId, Note) VALUES (2, 'i') "
         "COMMIT SELECT count(*), (SELECT count(*) FROM ck_Log WHERE N = -1) FROM ck_Order",
         "5|2"},
    });
}

// The first DELETE covers both parents. Parent 1 has a child, so FK_ck_Child_Parent is named,
// though FK_ck_Log_Parent would catch parent 2. Deleting Ids 1 to 3 of ck_Other works because 2
// names 1 and 3 names 2, and all three go together, leaving row 4. In the transaction, the UPDATE
// clearing ck_Log.ParentId stays while the join DELETE is refused. After that, only parent 2 lacks
// children, and the closing SET ROWCOUNT 1 removes just one of the two children.
TEST_F(Constraints, ADeleteKeepsEveryRowAnotherRowRefersTo)
{
    steps({
        {"CREATE TABLE ck_Other (Id int NOT NULL PRIMARY KEY, Code char(3) NOT NULL, "
         "Up int NULL CONSTRAINT FK_ck_Other_Up REFERENCES ck_Other (Id), CONSTRAINT UQ_ck_Other_Pair UNIQUE (Id, Code)) "
         "CREATE TABLE ck_Log (ParentId int NULL CONSTRAINT FK_ck_Log_Parent REFERENCES ck_Parent (Id), "
         "OtherId int NULL, OtherCode char(3) NULL, "
         "CONSTRAINT FK_ck_Log_Other FOREIGN KEY (OtherId, OtherCode) REFERENCES ck_Other (Id, Code)) "
         "INSERT ck_Other VALUES (1, 'one', NULL) INSERT ck_Other VALUES (2, 'two', 1) "
         "INSERT ck_Other VALUES (3, 'thr', 2) INSERT ck_Other VALUES (4, 'fou', NULL) "
         "INSERT ck_Log VALUES (2, 4, 'fou')",
         ""},
        // Each key referring to the table is looked at in turn; the first one broken is named.
        {"DELETE ck_Parent WHERE Id >= 1",
         "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Child', column 'ParentId'."},
        {"DELETE ck_Parent WHERE Id = 2",
         "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Log_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Log', column 'ParentId'."},
        {"DELETE ck_Other WHERE Code = 'fou'",
         "547:1:DELETE statement conflicted with TABLE REFERENCE constraint 'FK_ck_Log_Other'. The conflict "
         "occurred in database 'Fixture', table 'ck_Log'."},
        {"DELETE ck_Other WHERE Id = 1",
         "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Other_Up'. The conflict "
         "occurred in database 'Fixture', table 'ck_Other', column 'Up'."},
        {"SELECT (SELECT count(*) FROM ck_Parent), (SELECT count(*) FROM ck_Other)", "2|4"},
        // Rows of the table referring to each other go together.
        {"DELETE ck_Other WHERE Id <= 3 SELECT @@ROWCOUNT, count(*) FROM ck_Other", "3|1"},
        // Through a join, in a transaction: the statement alone is taken back.
        {"BEGIN TRAN UPDATE ck_Log SET ParentId = NULL "
         "DELETE p FROM ck_Parent AS p JOIN ck_Child AS c ON c.ParentId = p.Id OR p.Id = 2",
         "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Child_Parent'*"},
        {"SELECT @@TRANCOUNT, count(*), (SELECT count(ParentId) FROM ck_Log) FROM ck_Parent", "1|2|0"},
        {"DELETE p FROM ck_Parent AS p WHERE NOT EXISTS (SELECT 1 FROM ck_Child AS c WHERE c.ParentId = p.Id) "
         "COMMIT SELECT @@ROWCOUNT, count(*), min(Id) FROM ck_Parent",
         "1|1|1"},
        {"SET ROWCOUNT 1 DELETE ck_Child SET ROWCOUNT 0 SELECT count(*) FROM ck_Child", "1"},
    });
}

// Each way of naming parent 1 is refused the same way, whether as a plain DELETE, an aliased one,
// one with a variable, or through the procedure. With Code = 'XXX' OR Id = 2, only parent 2 is
// found, and it has no children, so one row goes. After rolling that back, the procedure removes
// it for good. Once child 1 is gone, the only remaining child has a NULL parent, so DELETE
// ck_Parent removes parent 1.
TEST_F(Constraints, ADeleteOfTheTableAloneIsCheckedOnTheRowsItsConditionFinds)
{
    const char* refused = "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_ck_Child_Parent'. "
                          "The conflict occurred in database 'Fixture', table 'ck_Child', column 'ParentId'.";
    steps({
        {"IF OBJECT_ID('ck_Drop') IS NOT NULL DROP PROCEDURE ck_Drop", ""},
        {"CREATE PROCEDURE ck_Drop @k int AS DELETE ck_Parent WHERE Id = @k", ""},
        {"DELETE ck_Parent", refused},
        {"DELETE p FROM ck_Parent AS p WHERE p.Id = 1", refused},
        {"DECLARE @k int SET @k = 1 DELETE ck_Parent WHERE Id = @k", refused},
        {"EXEC ck_Drop 1", refused},
        // The condition keeps its own precedence beside the check's.
        {"BEGIN TRAN DELETE ck_Parent WHERE Code = 'XXX' OR Id = 2 SELECT @@ROWCOUNT", "1"},
        {"ROLLBACK EXEC ck_Drop 2 SELECT count(*) FROM ck_Parent", "1"},
        {"DELETE ck_Child WHERE ParentId = 1 DELETE ck_Parent SELECT @@ROWCOUNT, (SELECT count(*) FROM ck_Parent)",
         "1|0"},
        {"DROP PROCEDURE ck_Drop", ""},
    });
}

// Every expression reads the row as it was before the statement. From Low 2 and High 3, Low = 3 -
// 2 = 1 and High = 2 + 2 = 4. Then each Low adds the other row's old Low: 1 + 1 = 2. Both rows
// share the maximum Low, so both get High 5. Adding 2147483647 to 2 passes the int range. Low =
// High + 1 = 6 breaks Low <= High, and the rows stay 2|5. Ids 1 to 3 move to 11 to 13 once each,
// even though the new values still lie between 1 and 15.
TEST_F(Constraints, AnUpdateReadsEveryRowAsTheStatementFoundIt)
{
    steps({
        {"UPDATE ck_Child SET Low = 2, High = 3 UPDATE ck_Child SET Low = High - 2, High = Low + 2 "
         "SELECT @@ROWCOUNT, Low, High FROM ck_Child",
         "2|1|4/2|1|4"},
        // A value read from the table being changed is the one before the statement.
        {"UPDATE ck_Child SET Low = Low + (SELECT sum(c.Low) FROM ck_Child AS c WHERE c.Id <> ck_Child.Id) "
         "SELECT Low FROM ck_Child",
         "2/2"},
        {"UPDATE ck_Child SET High = High + 1 WHERE Low = (SELECT max(Low) FROM ck_Child) "
         "SELECT High FROM ck_Child",
         "5/5"},
        {"UPDATE ck_Child SET Low = Low + 2147483647",
         "8115:1:Arithmetic overflow error converting expression to data type int."},
        {"UPDATE ck_Child SET Low = High + 1",
         "547:1:UPDATE statement conflicted with TABLE CHECK constraint 'CK_ck_Child_Range'. The conflict occurred in "
         "database 'Fixture', table 'ck_Child'."},
        {"SELECT Low, High FROM ck_Child", "2|5/2|5"},
        // A key moved along the range it is found by: each row once.
        {"CREATE TABLE ck_Other (Id int NOT NULL PRIMARY KEY, Up int NULL) "
         "INSERT ck_Other VALUES (1, NULL) INSERT ck_Other VALUES (2, NULL) INSERT ck_Other VALUES (3, NULL)",
         ""},
        {"UPDATE ck_Other SET Id = Id + 10 WHERE Id BETWEEN 1 AND 15 SELECT Id FROM ck_Other ORDER BY Id", "11/12/13"},
        {"SET ROWCOUNT 2 UPDATE ck_Other SET Up = Id SET ROWCOUNT 0 SELECT count(Up) FROM ck_Other", "2"},
    });
}

// In the second step, IDENTITY_INSERT 50 moves the counter to 50 and the refused insert takes 51,
// so the next row gets 52. The insert undone by the save point took 53, so the next one is 54. The
// rows at that point are 1, 2, 3, 4, 50, 52 and 54, which makes 7. After a full rollback, the next
// value skips the undone 55 and gives 56. TRUNCATE TABLE reseeds to 1 inside the open transaction,
// and the counter reads 2 after COMMIT.
TEST_F(Constraints, IdentityCountersInATransactionAsOutsideOne)
{
    // ck_Child's counter stands at 2.
    steps({
        {"BEGIN TRAN INSERT ck_Child (ParentId) VALUES (1) INSERT ck_Child (ParentId) VALUES (2) "
         "SELECT IDENT_CURRENT('ck_Child'), SCOPE_IDENTITY(), @@IDENTITY",
         "4|4|4"},
        // A failed statement keeps what the statements before it moved, a value given under IDENTITY_INSERT
        // too, and the value it took itself.
        {"SET IDENTITY_INSERT ck_Child ON INSERT ck_Child (Id, ParentId) VALUES (50, 1) "
         "SET IDENTITY_INSERT ck_Child OFF INSERT ck_Child (ParentId) VALUES (9)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY*"},
        {"INSERT ck_Child (ParentId) VALUES (1) SELECT @@TRANCOUNT, SCOPE_IDENTITY(), IDENT_CURRENT('ck_Child')",
         "1|52|52"},
        // A save point set back keeps the values handed out after it.
        {"SAVE TRAN s INSERT ck_Child (ParentId) VALUES (1) ROLLBACK TRAN s "
         "INSERT ck_Child (ParentId) VALUES (1) SELECT SCOPE_IDENTITY(), count(*) FROM ck_Child",
         "54|7"},
        {"COMMIT SELECT IDENT_CURRENT('ck_Child')", "54"},
        // Undone whole, the values stay given.
        {"BEGIN TRAN INSERT ck_Child (ParentId) VALUES (1) ROLLBACK "
         "INSERT ck_Child (ParentId) VALUES (1) SELECT SCOPE_IDENTITY()",
         "56"},
        // TRUNCATE TABLE starts the counter again from its seed, in the transaction and after it.
        {"BEGIN TRAN INSERT ck_Child (ParentId) VALUES (1) TRUNCATE TABLE ck_Child "
         "INSERT ck_Child (ParentId) VALUES (1) SELECT SCOPE_IDENTITY(), IDENT_CURRENT('ck_Child')",
         "1|1"},
        {"INSERT ck_Child (ParentId) VALUES (2) COMMIT SELECT IDENT_CURRENT('ck_Child')", "2"},
    });
    // Committed with the rows: another session sees the counter.
    const auto other = open();
    // A second session is opened after the COMMIT, so it can only see the counter that was
    // committed.
    const auto r = other->executeBatch(QStringLiteral("SELECT IDENT_CURRENT('ck_Child')"));
    // The row set is asserted before it is dereferenced on the next line.
    ASSERT_TRUE(r.firstRecordset());
    EXPECT_EQ(rowTexts(*r.firstRecordset()), QStringList{QStringLiteral("2")});
}

// Under NOCHECK ALL, the row (parent 9, Amount -1) goes in, making 3 children. CHECK CONSTRAINT
// ALL does not reread it, but WITH CHECK does and is refused. The list naming CK_nothing changes
// nothing: the later insert of parent 7 is still refused by the foreign key. In the final query,
// only CK_ck_Child_Amount, the one constraint still disabled, shows the 2048 bit.
TEST_F(Constraints, NocheckAndWithCheckAreHonoured)
{
    steps({
        {"ALTER TABLE ck_Child NOCHECK CONSTRAINT ALL", ""},
        {"INSERT ck_Child (ParentId, Amount) VALUES (9, -1) SELECT count(*) FROM ck_Child", "3"},
        // Turned on again, the rows there are are not looked at; new rows are.
        {"ALTER TABLE ck_Child CHECK CONSTRAINT ALL", ""},
        {"INSERT ck_Child (ParentId) VALUES (8)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"ALTER TABLE ck_Child WITH CHECK CHECK CONSTRAINT FK_ck_Child_Parent",
         "547:1:ALTER TABLE statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The "
         "conflict occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"ALTER TABLE ck_Child NOCHECK CONSTRAINT FK_ck_Child_Parent, CK_nothing",
         "4917:1:Constraint 'CK_nothing' does not exist."},
        // One constraint off, the others still on.
        {"ALTER TABLE ck_Child NOCHECK CONSTRAINT CK_ck_Child_Amount", ""},
        {"INSERT ck_Child (ParentId, Amount) VALUES (1, 5000) SELECT count(*) FROM ck_Child", "4"},
        {"INSERT ck_Child (ParentId) VALUES (7)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        // New constraints check the rows there are, unless WITH NOCHECK.
        {"ALTER TABLE ck_Parent ADD CONSTRAINT CK_ck_Parent_Id CHECK (Id > 1)",
         "547:1:ALTER TABLE statement conflicted with COLUMN CHECK constraint 'CK_ck_Parent_Id'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"ALTER TABLE ck_Parent WITH NOCHECK ADD CONSTRAINT CK_ck_Parent_Id CHECK (Id > 1)", ""},
        {"INSERT ck_Parent VALUES (0, 'ZZZ', 1)",
         "547:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK_ck_Parent_Id'. The conflict occurred in "
         "database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"SELECT name, status & 2048 FROM sysobjects WHERE parent_obj = OBJECT_ID('ck_Child') AND xtype IN ('C', 'F') "
         "ORDER BY name",
         "CK_ck_Child_Amount|2048/CK_ck_Child_Range|0/FK_ck_Child_Parent|0"},
    });
}

// ck_Other starts with two rows sharing A = 1, so the primary key fails (1505) until the 'QQQ' row
// is deleted. The foreign key on B needs Code's unique key, and a key on Qty finds none. The
// second key, with no column list, takes ck_Parent's primary key. After the default and
// FK_ck_Other_Code are dropped together, 'XYZ' is accepted and B stays as given. Dropping
// PK_ck_Other lets A = 1 repeat, which gives 2 rows.
TEST_F(Constraints, AlterTableAddsAndDropsConstraints)
{
    steps({
        {"CREATE TABLE ck_Other (A int NOT NULL, B char(3) NULL, P int NULL)", ""},
        {"INSERT ck_Other VALUES (1, 'AAA', 1) INSERT ck_Other VALUES (1, 'QQQ', 2)", ""},
        {"ALTER TABLE ck_Other ADD CONSTRAINT PK_ck_Child PRIMARY KEY (A)",
         "2714:1:There is already an object named 'PK_ck_Child' in the database."},
        {"ALTER TABLE ck_Other ADD CONSTRAINT PK_ck_Other PRIMARY KEY NONCLUSTERED (A)", "1505:1:*"},
        {"DELETE ck_Other WHERE B = 'QQQ' ALTER TABLE ck_Other ADD CONSTRAINT PK_ck_Other PRIMARY KEY (A)", ""},
        {"INSERT ck_Other VALUES (1, 'BBB', 1)",
         "2627:1:Violation of PRIMARY KEY constraint 'PK_ck_Other'. Cannot insert duplicate key in object 'ck_Other'."},
        {"ALTER TABLE ck_Other ADD CONSTRAINT FK_ck_Other_Code FOREIGN KEY (B) REFERENCES ck_Parent (Code), "
         "CONSTRAINT FK_ck_Other_Parent FOREIGN KEY (P) REFERENCES ck_Parent",
         ""},
        {"INSERT ck_Other VALUES (2, 'XYZ', 1)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Other_Code'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Code'."},
        {"ALTER TABLE ck_Other ADD CONSTRAINT FK_ck_Other_Qty FOREIGN KEY (P) REFERENCES ck_Parent (Qty)",
         "1776:1:There are no primary or candidate keys in the referenced table 'ck_Parent' that match the "
         "referencing column list in the foreign key 'FK_ck_Other_Qty'."},
        {"ALTER TABLE ck_Other ADD CONSTRAINT DF_ck_Other_B DEFAULT ('BBB') FOR B", ""},
        {"INSERT ck_Other (A, P) VALUES (3, 2) SELECT B FROM ck_Other WHERE A = 3", "BBB"},
        {"ALTER TABLE ck_Other DROP CONSTRAINT DF_ck_Other_B, FK_ck_Other_Code", ""},
        {"INSERT ck_Other (A, B) VALUES (4, 'XYZ') SELECT B FROM ck_Other WHERE A = 4", "XYZ"},
        {"ALTER TABLE ck_Other DROP CONSTRAINT CK_none", "3728:1:'CK_none' is not a constraint."},
        {"ALTER TABLE ck_Parent DROP CONSTRAINT PK_ck_Parent",
         "3725:1:The constraint 'PK_ck_Parent' is being referenced by table 'ck_Child', foreign key constraint "
         "'FK_ck_Child_Parent'."},
        {"DROP TABLE ck_Parent",
         "3726:1:Could not drop object 'ck_Parent' because it is referenced by a FOREIGN KEY constraint."},
        {"TRUNCATE TABLE ck_Parent",
         "4712:1:Cannot truncate table 'ck_Parent' because it is being referenced by a FOREIGN KEY constraint."},
        {"TRUNCATE TABLE ck_Child SELECT count(*) FROM ck_Child", "0"},
        {"ALTER TABLE ck_Other DROP CONSTRAINT PK_ck_Other INSERT ck_Other (A) VALUES (1) "
         "SELECT count(*) FROM ck_Other WHERE A = 1",
         "2"},
    });
}

// The view and the trigger are made before the steps so that each ALTER TABLE below has to keep
// them. Extra's default 7 fills both existing rows. The new child gets Id 3 from the kept counter,
// and 'trig' from the trigger. Note cannot become int while it holds 'one', nor varchar(2) while
// it holds 'one' or 'trig'. Once those rows read '5', the view shows Note + 1 as 6, 23 and 6.
// Other cannot become NOT NULL over its NULLs. After Other is dropped, the view still reads the
// rows and the remaining columns keep their order.
TEST_F(Constraints, AlterTableChangesColumnsKeepingRowsAndWhatHangsOnTheTable)
{
    // A failed setup ends the test here, before any step runs.
    ASSERT_EQ(outcomeOf(QStringLiteral("CREATE VIEW ck_View AS SELECT Id, Note FROM ck_Child")), QString());
    ASSERT_EQ(outcomeOf(QStringLiteral("CREATE TRIGGER ck_Child_Insert ON ck_Child FOR INSERT AS "
                                     "UPDATE ck_Child SET Note = 'trig' WHERE Id IN (SELECT Id FROM inserted)")),
              QString());
    steps({
        {"ALTER TABLE ck_Child ADD Extra int NOT NULL",
         "4901:1:ALTER TABLE only allows columns to be added that can contain nulls or have a DEFAULT definition "
         "specified. Column 'Extra' cannot be added to table 'ck_Child' because it does not allow nulls and does not "
         "specify a DEFAULT definition."},
        {"ALTER TABLE ck_Child ADD Extra int NOT NULL CONSTRAINT DF_ck_Child_Extra DEFAULT (7), Other varchar(5) NULL",
         ""},
        {"SELECT Id, ParentId, Note, Extra, Other FROM ck_Child ORDER BY Id", "1|1|one|7|NULL/2|NULL|22|7|NULL"},
        // The counter, the trigger, the keys and the view stay.
        {"INSERT ck_Child (ParentId) VALUES (2) SELECT Id, Note, Extra FROM ck_Child WHERE ParentId = 2", "3|trig|7"},
        {"INSERT ck_Child (ParentId) VALUES (9)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_ck_Child_Parent'. The conflict "
         "occurred in database 'Fixture', table 'ck_Parent', column 'Id'."},
        {"ALTER TABLE ck_Child ALTER COLUMN Note int",
         "245:1:Syntax error converting the varchar value 'one' to a column of data type int."},
        {"ALTER TABLE ck_Child ALTER COLUMN Note varchar(2)",
         "8152:1:String or binary data would be truncated."},
        {"UPDATE ck_Child SET Note = '5' WHERE Id <> 2 ALTER TABLE ck_Child ALTER COLUMN Note int NOT NULL "
         "SELECT Note + 1 FROM ck_View ORDER BY Id",
         "6/23/6"},
        {"ALTER TABLE ck_Child ALTER COLUMN Other varchar(5) NOT NULL",
         "515:1:Cannot insert the value NULL into column 'Other', table 'Fixture.dbo.ck_Child'; column does not allow "
         "nulls. UPDATE fails."},
        {"ALTER TABLE ck_Child ALTER COLUMN ParentId bigint",
         "5074:1:The object 'FK_ck_Child_Parent' is dependent on column 'ParentId'."},
        {"ALTER TABLE ck_Child DROP COLUMN Amount",
         "5074:1:The object 'DF_ck_Child_Amount' is dependent on column 'Amount'."},
        {"ALTER TABLE ck_Child DROP COLUMN Other SELECT * FROM ck_View ORDER BY Id", "1|5/2|22/3|5"},
        {"SELECT name FROM syscolumns WHERE id = OBJECT_ID('ck_Child') ORDER BY colid",
         "Id/ParentId/Amount/Note/Low/High/Extra"},
    });
}

// The counts for both fixture tables are 3 CHECKs (Qty, Amount, Range), 1 DEFAULT, 1 FOREIGN KEY,
// 2 primary keys and 1 UNIQUE. sp_fkeys by foreign-key table returns nothing for ck_Parent because
// ck_Parent references no table. The last step only pins the error number for a write to an
// INFORMATION_SCHEMA view.
TEST_F(Constraints, TheCatalogueShowsTheConstraints)
{
    steps({
        {"SELECT RTRIM(xtype), count(*) FROM sysobjects WHERE parent_obj IN (OBJECT_ID('ck_Parent'), OBJECT_ID('ck_Child')) "
         "AND xtype <> 'TR' GROUP BY xtype ORDER BY 1",
         "C|3/D|1/F|1/PK|2/UQ|1"},
        // Names the server makes: PK__table__hex, UQ__table__hex, CK__table__column__hex (table cut to nine
        // characters, the column to fourteen with it).
        {"SELECT count(*) FROM sysobjects WHERE parent_obj = OBJECT_ID('ck_Parent') AND (name LIKE "
         "'UQ[_][_]ck[_]Paren[_][_]________' OR name LIKE 'CK[_][_]ck[_]Parent[_][_]Qty[_][_]________')",
         "2"},
        {"SELECT OBJECT_NAME(constid), OBJECT_NAME(fkeyid), OBJECT_NAME(rkeyid), fkey, rkey, keyno FROM sysforeignkeys "
         "WHERE fkeyid = OBJECT_ID('ck_Child')",
         "FK_ck_Child_Parent|ck_Child|ck_Parent|2|1|1"},
        {"SELECT OBJECT_NAME(constid), colid, status FROM sysconstraints WHERE id = OBJECT_ID('ck_Child') ORDER BY "
         "OBJECT_NAME(constid)",
         "CK_ck_Child_Amount|3|20/CK_ck_Child_Range|0|36/DF_ck_Child_Amount|3|21/FK_ck_Child_Parent|2|19/PK_ck_Child|1|17"},
        {"SELECT keycnt, fkey1, rkey1 FROM sysreferences WHERE constid = OBJECT_ID('FK_ck_Child_Parent')", "1|2|1"},
        {"SELECT c.text FROM syscomments c WHERE c.id = OBJECT_ID('CK_ck_Child_Range')", "(Low <= High)"},
        {"EXEC sp_pkeys ck_Child", "Fixture|dbo|ck_Child|Id|1|PK_ck_Child"},
        {"EXEC sp_fkeys @pktable_name = 'ck_Parent'",
         "Fixture|dbo|ck_Parent|Id|Fixture|dbo|ck_Child|ParentId|1|1|1|FK_ck_Child_Parent|PK_ck_Parent|7"},
        {"EXEC sp_fkeys @fktable_name = N'ck_Parent'", ""},
        {"SELECT CONSTRAINT_NAME, TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_TYPE, IS_DEFERRABLE FROM "
         "INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = 'ck_Child' ORDER BY CONSTRAINT_NAME",
         "CK_ck_Child_Amount|dbo|ck_Child|CHECK|NO/CK_ck_Child_Range|dbo|ck_Child|CHECK|NO/"
         "FK_ck_Child_Parent|dbo|ck_Child|FOREIGN KEY|NO/PK_ck_Child|dbo|ck_Child|PRIMARY KEY|NO"},
        {"SELECT count(*) FROM information_schema.table_constraints WHERE TABLE_NAME = 'ck_Parent' AND CONSTRAINT_TYPE = 'UNIQUE'",
         "1"},
        {"SELECT CONSTRAINT_CATALOG, CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION FROM "
         "INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_NAME IN ('ck_Child', 'ck_Parent') AND CONSTRAINT_NAME NOT LIKE 'UQ%' "
         "ORDER BY CONSTRAINT_NAME",
         "Fixture|FK_ck_Child_Parent|ck_Child|ParentId|1/Fixture|PK_ck_Child|ck_Child|Id|1/Fixture|PK_ck_Parent|ck_Parent|Id|1"},
        {"SELECT CONSTRAINT_NAME, UNIQUE_CONSTRAINT_SCHEMA, UNIQUE_CONSTRAINT_NAME, MATCH_OPTION, UPDATE_RULE, DELETE_RULE "
         "FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS",
         "FK_ck_Child_Parent|dbo|PK_ck_Parent|SIMPLE|NO ACTION|NO ACTION"},
        {"SELECT CONSTRAINT_SCHEMA, CHECK_CLAUSE FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS WHERE CONSTRAINT_NAME = "
         "'CK_ck_Child_Range'",
         "dbo|(Low <= High)"},
        {"SELECT * FROM INFORMATION_SCHEMA.NO_SUCH_VIEW", "208:1:Invalid object name 'INFORMATION_SCHEMA.NO_SUCH_VIEW'."},
        {"INSERT INFORMATION_SCHEMA.CHECK_CONSTRAINTS (CONSTRAINT_NAME) VALUES ('x')", "259:*"},
    });
}

// Constraints on a column may come in any order, and a table-level key may carry FILLFACTOR and a
// filegroup. '99A1' fails the LIKE pattern because A is not a digit. Lvl 9 fails Lvl >= 10, and
// Ref 3 names no parent. Each message's constraint name is generated, so only its prefix is
// compared.
TEST_F(Constraints, ColumnConstraintsInAnyOrderWithPatternChecksAndKeyOptions)
{
    steps({
        {"CREATE TABLE ck_Other (\n"
         "  Code char(4) NOT NULL CONSTRAINT PK_ck_Other PRIMARY KEY CLUSTERED\n"
         "    CHECK (Code IN ('1389', '0736') OR Code LIKE '99[0-9][0-9]'),\n"
         "  Ref int NULL REFERENCES ck_Parent (Id) CONSTRAINT UQ_ck_Other UNIQUE NONCLUSTERED,\n"
         "  Lvl tinyint NOT NULL DEFAULT (10) CHECK (Lvl >= 10),\n"
         "  CONSTRAINT UQ_ck_Other_Lvl UNIQUE NONCLUSTERED (Lvl, Code) WITH FILLFACTOR = 90 ON [PRIMARY]\n"
         ") ON [PRIMARY]",
         ""},
        {"INSERT ck_Other (Code, Ref) VALUES ('9912', 1) INSERT ck_Other (Code) VALUES ('0736') "
         "SELECT Code, Ref, Lvl FROM ck_Other ORDER BY Code",
         "0736|NULL|10/9912|1|10"},
        // Ref 2: a second NULL would break UQ_ck_Other first.
        {"INSERT ck_Other (Code, Ref) VALUES ('99A1', 2)", "547:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK__ck_Other__Code__*"},
        {"INSERT ck_Other (Code, Ref, Lvl) VALUES ('9913', 2, 9)", "547:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK__ck_Other__Lvl__*"},
        {"INSERT ck_Other (Code, Ref) VALUES ('9914', 3)",
         "547:1:INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK__ck_Other__Ref__*"},
        {"ALTER TABLE ck_Other ADD CONSTRAINT PK_ck_Other2 PRIMARY KEY NONCLUSTERED (Lvl) ON [PRIMARY]",
         "1779:1:Table 'ck_Other' already has a primary key defined on it."},
    });
}

// Each CREATE TABLE is refused, and the count of 0 shows that none of the refused tables or
// constraints stayed behind in sysobjects.
TEST_F(Constraints, BadDefinitionsAreRefused)
{
    steps({
        {"CREATE TABLE ck_Other (A int REFERENCES ck_Nothing (Id))",
         "1767:1:Foreign key 'ck_Nothing' references invalid table 'ck_Nothing'."},
        {"CREATE TABLE ck_Other (A int, CONSTRAINT FK_x FOREIGN KEY (A) REFERENCES ck_Parent (Nope))",
         "1770:1:Foreign key 'FK_x' references invalid column 'Nope' in referenced table 'ck_Parent'."},
        {"CREATE TABLE ck_Other (A int, CONSTRAINT FK_x FOREIGN KEY (Z) REFERENCES ck_Parent (Id))",
         "1769:1:Foreign key 'FK_x' references invalid column 'Z' in referencing table 'ck_Other'."},
        {"CREATE TABLE ck_Other (A int, B int, CONSTRAINT FK_x FOREIGN KEY (A, B) REFERENCES ck_Parent (Id))",
         "8139:1:Number of referencing columns in foreign key differs from number of referenced columns, table "
         "'ck_Other'."},
        {"CREATE TABLE ck_Other (A int CONSTRAINT CK_x CHECK (Z > 0))", "207:1:Invalid column name 'Z'."},
        {"CREATE TABLE ck_Other (A int CONSTRAINT CK_ck_Child_Amount CHECK (A > 0))",
         "2714:1:There is already an object named 'CK_ck_Child_Amount' in the database."},
        // Nothing of a refused table stays.
        {"SELECT count(*) FROM sysobjects WHERE name IN ('ck_Other', 'FK_x', 'CK_x')", "0"},
        {"ALTER TABLE ck_Nothing NOCHECK CONSTRAINT ALL",
         "4902:1:Cannot alter table 'ck_Nothing' because this table does not exist in database 'Fixture'."},
    });
}

// The reports of sp_helpconstraint and sp_help: each case names a statement, which of its
// outputs (row sets as "a|b/c|d", messages as "msg:text", in order) to look at, and what it is.
TEST_F(Constraints, HelpReportsShowKeysConstraintsIndexesAndTypes)
{
    // Any ck_Code type still present is dropped first, so sp_addtype below does not fail on an
    // existing name.
    run(QStringLiteral("IF EXISTS (SELECT * FROM systypes WHERE name = 'ck_Code') EXEC sp_droptype ck_Code"));
    // The view is created through EXEC because CREATE VIEW has to start its own batch in T-SQL.
    for (const char* sql : {"EXEC sp_addtype ck_Code, 'char(3)', 'NOT NULL'", "CREATE TABLE ck_Other (Code ck_Code, Price decimal(9, 2) NULL)",
                            "IF OBJECT_ID('ck_View') IS NULL EXEC ('CREATE VIEW ck_View AS SELECT Id FROM ck_Parent')"}) {
        const auto r = run(QString::fromUtf8(sql));
        if (const auto* e = r.firstError())
            FAIL() << sql << ": " << e->text.toStdString();
    }
    // Every output of the batch becomes one entry, in order: a row set joined by '/', or a message
    // as "number:text", or "msg:text" when its number is 0. Case.output indexes these entries.
    auto outputs = [&](const QString& sql) {
        QStringList parts;
        for (const dbclient::ResultItem& item : run(sql).items) {
            if (item.kind == dbclient::ResultItem::Kind::Rows)
                parts << rowTexts(item.rows).join(u'/');
            else if (item.kind == dbclient::ResultItem::Kind::Message)
                parts << (item.message.number ? QString::number(item.message.number) : QStringLiteral("msg"))
                             + u':' + item.message.text;
        }
        return parts;
    };
    // The same report is expected from sp_helpconstraint's second output and from sp_help's
    // seventh.
    const QString childConstraints = QStringLiteral(
        "CHECK on column Amount|CK_ck_Child_Amount|(n/a)|(n/a)|Enabled|Is_For_Replication|(Amount > 0 and (Amount < 1000))/"
        "CHECK Table Level|CK_ck_Child_Range|(n/a)|(n/a)|Enabled|Is_For_Replication|(Low <= High)/"
        "DEFAULT on column Amount|DF_ck_Child_Amount|(n/a)|(n/a)|(n/a)|(n/a)|(1)/"
        "FOREIGN KEY|FK_ck_Child_Parent|No Action|No Action|Enabled|Is_For_Replication|ParentId/"
        " | | | | | |REFERENCES Fixture.dbo.ck_Parent (Id)/"
        "PRIMARY KEY (clustered)|PK_ck_Child|(n/a)|(n/a)|(n/a)|(n/a)|Id");
    struct Case {
        const char* sql;
        int output;
        QString expected;
    };
    // In expected texts, a leading '*' means contains, whether or not a trailing '*' follows. A
    // trailing '*' alone means starts with, and anything else must match exactly. The last case
    // disables FK_ck_Child_Parent, so no case after it can rely on that key being enabled.
    const Case cases[] = {
        {"EXEC sp_helpconstraint ck_Child", 0, QStringLiteral("ck_Child")},
        {"EXEC sp_helpconstraint ck_Child", 1, childConstraints},
        {"EXEC sp_helpconstraint ck_Child", 2, QStringLiteral("msg:No foreign keys reference this table.")},
        {"EXEC sp_helpconstraint 'dbo.ck_Parent'", 1, QStringLiteral("*/PRIMARY KEY (clustered)|PK_ck_Parent|(n/a)|(n/a)|(n/a)|(n/a)|Id/UNIQUE (non-clustered)|*")},
        {"EXEC sp_helpconstraint 'dbo.ck_Parent'", 2, QStringLiteral("Fixture.dbo.ck_Child: FK_ck_Child_Parent")},
        {"EXEC sp_helpconstraint ck_Other", 1, QStringLiteral("msg:No constraints have been defined for this object.")},
        {"EXEC sp_helpconstraint ck_View", 0, QStringLiteral("15218:Object 'ck_View' is not a table.")},
        {"EXEC sp_helpconstraint ck_Nothing", 0,
         QStringLiteral("15009:The object 'ck_Nothing' does not exist in database 'Fixture'.")},
        {"EXEC sp_help ck_Child", 0, QStringLiteral("ck_Child|dbo|user table|*")},
        {"EXEC sp_help ck_Child", 1, QStringLiteral("Id|int|no|4|10   |0    |no|(n/a)|(n/a)|NULL/ParentId|int|no|4|*")},
        {"EXEC sp_help ck_Child", 2, QStringLiteral("Id|1|1|0")},
        {"EXEC sp_help ck_Child", 3, QStringLiteral("No rowguidcol column defined.")},
        {"EXEC sp_help ck_Child", 4, QStringLiteral("PRIMARY")},
        {"EXEC sp_help ck_Child", 5, QStringLiteral("PK_ck_Child|clustered, unique, primary key located on PRIMARY|Id")},
        {"EXEC sp_help ck_Child", 6, childConstraints},
        {"EXEC sp_help ck_Other", 1,
         QStringLiteral("Code|ck_Code|no|3|     |     |no|no|no|SQL_Latin1_General_CP1_CI_AS/"
                        "Price|decimal|no|5|9    |2    |yes|(n/a)|(n/a)|NULL")},
        {"EXEC sp_help ck_Other", 2, QStringLiteral("No identity column defined.|NULL|NULL|NULL")},
        {"EXEC sp_help ck_Other", 5, QStringLiteral("15472:The object does not have any indexes.")},
        {"EXEC sp_help ck_Code", 0, QStringLiteral("ck_Code|char|3|3|NULL|no|none|none|SQL_Latin1_General_CP1_CI_AS")},
        {"EXEC sp_help ck_Nothing", 0, QStringLiteral("15009:*")},
        {"ALTER TABLE ck_Child NOCHECK CONSTRAINT FK_ck_Child_Parent EXEC sp_helpconstraint ck_Child", 1,
         QStringLiteral("*FOREIGN KEY|FK_ck_Child_Parent|No Action|No Action|Disabled|*")},
    };
    for (const Case& c : cases) {
        const QStringList got = outputs(QString::fromUtf8(c.sql));
        // An index past the last output gives "(none)", so a missing output fails the comparison
        // with a readable value instead of reading out of range.
        const QString one = c.output < got.size() ? got[c.output] : QStringLiteral("(none)");
        QString expected = c.expected;
        const bool prefix = expected.endsWith(u'*');
        if (prefix)
            expected.chop(1);
        if (expected.startsWith(u'*'))
            EXPECT_TRUE(one.contains(expected.mid(1))) << c.sql << "\n  got: " << one.toStdString();
        else if (prefix)
            EXPECT_TRUE(one.startsWith(expected)) << c.sql << "\n  got: " << one.toStdString();
        else
            EXPECT_EQ(one, expected) << c.sql << "\n  all: " << got.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace dbserver::test

namespace dbserver::test {

// A DEFAULT's value is kept in one pair of parentheses, as written otherwise, and still fills rows.
TEST_F(Constraints, DefaultTextsKeepOnePairOfParentheses)
{
    // What is written after DEFAULT, the text expected in syscomments, and the value that fills a
    // row.
    struct Case {
        const char* definition;
        const char* stored;
        const char* value;
    };
    // A text is wrapped in one more pair unless one pair already encloses the whole of it. "(1) +
    // (2)" starts and ends with parentheses that are not one pair, so it is wrapped. "('a)(b')"
    // counts as one pair because the parentheses inside the string do not count. "((1))" is kept
    // as written.
    const std::vector<Case> cases = {
        {"1", "(1)", "1"},
        {"(1)", "(1)", "1"},
        {"((1))", "((1))", "1"},
        {"(1) + (2)", "((1) + (2))", "3"},
        {"'(x)'", "('(x)')", "(x)"},
        {"('a)(b')", "('a)(b')", "a)(b"},
        {"(len('ab'))", "(len('ab'))", "2"},
        {"-(4)", "(-(4))", "-4"},
    };
    for (const Case& c : cases) {
        // The table is remade for each case. The same text serves the inline default on v and the
        // one added by ALTER TABLE on w, so both paths must store and evaluate it alike. Each
        // syscomments alias matches one row, so the join yields one row.
        const QString sql = QStringLiteral(
                                "IF OBJECT_ID('ck_Def') IS NOT NULL DROP TABLE ck_Def "
                                "CREATE TABLE ck_Def (k int NULL, v varchar(10) NULL CONSTRAINT DF_ck_Def DEFAULT %1, "
                                "w varchar(10) NULL) "
                                "ALTER TABLE ck_Def ADD CONSTRAINT DF_ck_Def_w DEFAULT %1 FOR w "
                                "INSERT ck_Def (k) VALUES (1) "
                                "SELECT c.text, d.text, v, w FROM ck_Def, syscomments c, syscomments d "
                                "WHERE c.id = OBJECT_ID('DF_ck_Def') AND d.id = OBJECT_ID('DF_ck_Def_w')")
                                .arg(QString::fromUtf8(c.definition));
        EXPECT_EQ(outcomeOf(sql), QStringLiteral("%1|%1|%2|%2").arg(QString::fromUtf8(c.stored), QString::fromUtf8(c.value)))
            << c.definition;
    }
    // A column added with its default, and sp_helpconstraint's report of it.
    EXPECT_EQ(outcomeOf(QStringLiteral("ALTER TABLE ck_Def ADD z int NULL CONSTRAINT DF_ck_Def_z DEFAULT (7) "
                                       "SELECT text FROM syscomments WHERE id = OBJECT_ID('DF_ck_Def_z')")),
              QStringLiteral("(7)"));
    // A text kept doubled by an earlier version still gives its value.
    Catalog& cat = m_session->catalog();
    // The doubled text is written straight into the catalogue's syscomments row for DF_ck_Def_z,
    // bypassing the engine, so the following insert shows how such a stored text is evaluated.
    m_session->db().scalar(QStringLiteral("UPDATE %1 SET text = '((9))' WHERE id = ?").arg(cat.table(QStringLiteral("syscomments"))),
                           cat.findObject(QStringLiteral("dbo"), QStringLiteral("DF_ck_Def_z"), kUidDbo)->id);
    EXPECT_EQ(outcomeOf(QStringLiteral("INSERT ck_Def (k) VALUES (2) SELECT z FROM ck_Def WHERE k = 2 DROP TABLE ck_Def")),
              QStringLiteral("9"));
}

// The counts run first on the main catalogue and then on the temp one. A case passes when its
// batches change some count and its DROP brings all of them back to where they stood before.
TEST_F(EngineTest, DroppedObjectsLeaveNoCatalogueRowsBehind)
{
    // The raw catalogue tables, counted: whatever an object made goes with its DROP, its dependents' too.
    auto counts = [&](bool temp) {
        QStringList out;
        for (const char* t : {"sysobjects", "syscolumns", "syscomments", "sysprotects", "sysconstraints",
                              "sysforeignkeys", "sysreferences", "tavro_keys", "tavro_indexes", "tavro_indexkeys",
                              "tavro_identity"}) {
            const QString name = QString::fromLatin1(t);
            // For temp objects, the count reads the same table names from the temp schema, quoted.
            const QString table = temp ? QStringLiteral("temp.\"%1\"").arg(name) : m_session->catalog().table(name);
            out << name + u' ' + m_session->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toString();
        }
        return out.join(u',');
    };
    struct Case {
        const char* what;
        bool temp;
        std::vector<const char*> made; // batches
        const char* dropped;
    };
    // The second #dr case makes the same table again right after the first was dropped. Its counts
    // must also return to the value before it, not drift upward.
    const std::vector<Case> cases = {
        {"table with keys, defaults, check, computed column, foreign key, index, trigger and grant", false,
         {"CREATE TABLE dr_t (id int IDENTITY(5,2) PRIMARY KEY, code char(3) NOT NULL UNIQUE, "
          "p int NULL CONSTRAINT FK_dr_t REFERENCES dr_parent (id), a int DEFAULT 1, b int DEFAULT 2, c int DEFAULT 3, "
          "d int DEFAULT 4, e int DEFAULT 5 CHECK (e > 0), twice AS a * 2) "
          "CREATE INDEX ix_dr_t ON dr_t (b, c) GRANT SELECT ON dr_t TO joe",
          "CREATE TRIGGER dr_tr ON dr_t FOR INSERT AS SELECT 1"},
         "DROP TABLE dr_t"},
        {"view with an INSTEAD OF trigger", false,
         {"CREATE VIEW dr_v AS SELECT id FROM dr_parent", "CREATE TRIGGER dr_vt ON dr_v INSTEAD OF INSERT AS SELECT 1"},
         "DROP VIEW dr_v"},
        {"#table with an identity key, defaults, a unique key and a check", true,
         {"CREATE TABLE #dr (RowNo int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL UNIQUE, a int DEFAULT 1, "
          "b int DEFAULT 2, c int DEFAULT 3, d int DEFAULT 4 CHECK (d > 0)) INSERT #dr (v) VALUES (1)"},
         "DROP TABLE #dr"},
        {"#table made again like the one dropped", true,
         {"CREATE TABLE #dr (RowNo int IDENTITY(1,1) PRIMARY KEY, v int NOT NULL UNIQUE, a int DEFAULT 1, "
          "b int DEFAULT 2, c int DEFAULT 3, d int DEFAULT 4 CHECK (d > 0))"},
         "DROP TABLE #dr"},
    };
    // dr_parent is created before the loop, so its rows sit in every "before" count and the
    // foreign key and view of the cases have a table to name. #first is created and dropped before
    // any temp count is taken.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dr_parent (id int PRIMARY KEY) CREATE TABLE #first (a int) "
                                   "DROP TABLE #first")),
              QString());
    for (const Case& c : cases) {
        const QString before = counts(c.temp);
        for (const char* b : c.made)
            ASSERT_EQ(error(QString::fromUtf8(b)), QString()) << c.what << ": " << b;
        // Requiring a change here keeps the equality after DROP from passing on batches that wrote
        // nothing.
        EXPECT_NE(counts(c.temp), before) << c.what;
        ASSERT_EQ(error(QString::fromUtf8(c.dropped)), QString()) << c.what;
        EXPECT_EQ(counts(c.temp), before) << c.what;
    }
    // dr_parent goes last, once dr_t, the table whose foreign key referenced it, has already been
    // dropped.
    EXPECT_EQ(error(QStringLiteral("DROP TABLE dr_parent")), QString());
}

} // namespace dbserver::test
