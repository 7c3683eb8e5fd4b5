// CREATE INDEX and DROP INDEX with the server's rules and messages, what
// sysindexes, sysindexkeys and sp_helpindex show of them, and SET
// IDENTITY_INSERT. Each case gives the rows of the batch's first row set, or
// its first error as "number:line:text".

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// One batch and the rows it should give, with each row's columns joined by "|".
struct Case {
    const char* sql;
    QStringList expected;
};

// Fixture: ix has a primary key, a text column, b repeating 1, 1, 2, and a holding one NULL. iy
// has no index. idn and idm have identity columns, idn seeded at 10 with step 5, and noid has
// none.
class Indexes : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* sql :
             {"CREATE TABLE ix (k int NOT NULL, a varchar(10) NULL, b int NULL, t text NULL, "
              "CONSTRAINT PK_ix PRIMARY KEY (k))",
              "INSERT ix VALUES (1, 'x', 1, 'one')", "INSERT ix VALUES (2, 'y', 1, NULL)",
              "INSERT ix VALUES (3, NULL, 2, NULL)", "CREATE TABLE iy (k int NOT NULL, a varchar(10) NULL)",
              "CREATE TABLE idn (id int IDENTITY(10, 5) NOT NULL, v varchar(10) NULL)",
              "CREATE TABLE idm (id int IDENTITY NOT NULL, v varchar(10) NULL)", "CREATE TABLE noid (v int)"})
            ASSERT_EQ(error(QString::fromLatin1(sql)), QString()) << sql;
    }
    void TearDown() override
    {
        // IDENTITY_INSERT is turned off on both tables first, because a case may leave it on in
        // the session.
        run(QStringLiteral("SET IDENTITY_INSERT idn OFF SET IDENTITY_INSERT idm OFF DROP TABLE ix DROP TABLE iy "
                           "DROP TABLE idn DROP TABLE idm DROP TABLE noid"));
        EngineTest::TearDown();
    }

    // Gives the first error as "number:line:text", or else the first row set's rows, or an empty
    // list when the batch returns neither.
    QStringList outcome(const QString& sql)
    {
        const dbclient::BatchResult r = run(sql);
        if (const auto* e = r.firstError())
            return {QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text)};
        const dbclient::Recordset* rs = r.firstRecordset();
        return rs ? rowTexts(*rs) : QStringList();
    }

    // Runs the cases in order against the same tables, so each case sees whatever the cases before
    // it left.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), c.expected) << c.sql;
    }
};

const char* kIndexRows = "SELECT i.name, i.indid, i.keycnt, i.status FROM sysindexes i WHERE i.id = OBJECT_ID('ix') "
                         "ORDER BY i.indid";

} // namespace

TEST_F(Indexes, CreateIndexFormsAndWhatTheCatalogueShows)
{
    // ua and b take indid 2 and 3 in the order they are made, and ua's keycnt is 2 for its two
    // columns. sp_helpindex marks ua's descending a as "a(-)". The DROP_EXISTING on b fails with
    // 7999 because the case before it dropped iy.b. The last case makes iy again so that TearDown
    // can drop it.
    check({
        // A table with a primary key and a text column: the key's clustered index and the text row.
        {kIndexRows, {"PK_ix|1|1|2066", "tix|255|0|0"}},
        {"CREATE UNIQUE NONCLUSTERED INDEX ua ON dbo.ix (a DESC, b) WITH PAD_INDEX, FILLFACTOR = 80, "
         "STATISTICS_NORECOMPUTE, SORT_IN_TEMPDB ON [PRIMARY] "
         "CREATE INDEX \"b\" ON ix(b ASC) "
         "SELECT i.name, i.indid, i.keycnt, i.status, i.OrigFillFactor FROM sysindexes i WHERE i.id = OBJECT_ID('ix') "
         "AND i.indid BETWEEN 2 AND 254 ORDER BY i.indid",
         {"ua|2|2|16777218|80", "b|3|1|0|0"}},
        {"SELECT k.indid, k.keyno, COL_NAME(k.id, k.colid) FROM sysindexkeys k WHERE k.id = OBJECT_ID('ix') "
         "ORDER BY k.indid, k.keyno",
         {"1|1|k", "2|1|a", "2|2|b", "3|1|b"}},
        {"EXEC sp_helpindex 'ix'",
         {"b|nonclustered located on PRIMARY|b", "PK_ix|clustered, unique, primary key located on PRIMARY|k",
          "ua|nonclustered, unique, stats no recompute located on PRIMARY|a(-), b"}},
        // Index names are the table's own: another table takes the same name.
        {"CREATE INDEX b ON iy (k) SELECT name, indid FROM sysindexes WHERE id = OBJECT_ID('iy') ORDER BY indid",
         {"iy|0", "b|2"}},
        // A clustered index takes indid 1 and the heap row goes.
        {"CREATE CLUSTERED INDEX ck ON iy (a) SELECT name, indid, status FROM sysindexes WHERE id = OBJECT_ID('iy') "
         "ORDER BY indid",
         {"ck|1|16", "b|2|0"}},
        {"DROP INDEX iy.ck, dbo.iy.b SELECT name, indid FROM sysindexes WHERE id = OBJECT_ID('iy')", {"iy|0"}},
        {"CREATE INDEX b ON iy (k) WITH DROP_EXISTING EXEC sp_helpindex iy", {"7999:1:Could not find any index named 'b' for table 'iy'."}},
        {"CREATE INDEX a1 ON iy (a) CREATE UNIQUE INDEX a1 ON iy (a, k) WITH DROP_EXISTING EXEC sp_helpindex iy",
         {"a1|nonclustered, unique located on PRIMARY|a, k"}},
        // A key said to be nonclustered leaves indid 1 to a clustered index.
        {"CREATE TABLE ie (k int NOT NULL CONSTRAINT PK_ie PRIMARY KEY NONCLUSTERED, a int) "
         "CREATE CLUSTERED INDEX ce ON ie (a) "
         "SELECT name, indid, status FROM sysindexes WHERE id = OBJECT_ID('ie') ORDER BY indid DROP TABLE ie",
         {"ce|1|16", "PK_ie|2|2050"}},
        // DROP TABLE takes the rows of its indexes along.
        {"DECLARE @id int SET @id = OBJECT_ID('iy') DROP TABLE iy SELECT count(*) FROM sysindexes WHERE id = @id "
         "UNION ALL SELECT count(*) FROM sysindexkeys WHERE id = @id CREATE TABLE iy (k int NOT NULL, a varchar(10))",
         {"0", "0"}},
    });
}

TEST_F(Indexes, CreateAndDropIndexErrors)
{
    check({
        {"CREATE INDEX b ON ix (b)\nCREATE INDEX B ON ix (a)",
         {"1913:2:There is already an index on table 'ix' named 'B'."}},
        {"CREATE CLUSTERED INDEX c2 ON ix (b)",
         {"1902:1:Cannot create more than one clustered index on table 'ix'. Drop the existing clustered index "
          "'PK_ix' before creating another."}},
        {"CREATE INDEX c3 ON ix (nope)", {"1911:1:Column name 'nope' does not exist in the target table."}},
        {"CREATE INDEX c3 ON ix (a, A)",
         {"1909:1:Cannot use duplicate column names in index. Column name 'a' listed more than once."}},
        {"CREATE INDEX c3 ON ix (t)",
         {"1919:1:Column 't' in table 'ix' is of a type that is invalid for use as a key column in an index."}},
        {"CREATE INDEX c3 ON nosuch (a)",
         {"1088:1:Cannot find the object 'nosuch' because it does not exist or you do not have permissions."}},
        // Rows that repeat a key: the index is not made and leaves nothing in the catalogue.
        {"CREATE UNIQUE INDEX ub ON ix (b)",
         {"1505:1:CREATE UNIQUE INDEX terminated because a duplicate key was found for index ID 3. Most significant "
          "primary key is '1'."}},
        {"SELECT count(*) FROM sysindexes WHERE name = 'ub'", {"0"}},
        {"DROP INDEX nosuch", {"159:1:Must specify the table name and index name for the DROP INDEX statement."}},
        {"DROP INDEX ix.nosuch",
         {"3701:1:Cannot drop the index 'ix.nosuch', because it does not exist in the system catalog."}},
        {"DROP INDEX nosuch.b",
         {"3701:1:Cannot drop the index 'nosuch.b', because it does not exist in the system catalog."}},
        {"DROP INDEX ix.PK_ix",
         {"3723:1:An explicit DROP INDEX is not allowed on index 'ix.PK_ix'. It is being used for PRIMARY KEY "
          "constraint enforcement."}},
        {"EXEC sp_helpindex 'nosuch'", {"15009:1:The object 'nosuch' does not exist in database 'Fixture'."}},
    });
    // sp_helpindex on a table without indexes raises no error; its first item is only this
    // message.
    const dbclient::BatchResult r = run(QStringLiteral("EXEC sp_helpindex noid"));
    ASSERT_FALSE(r.items.empty());
    EXPECT_EQ(r.items.front().message.text, QStringLiteral("The object does not have any indexes."));
}

TEST_F(Indexes, DuplicateKeysInAUniqueIndexAndInAKey)
{
    // ua stays in place after the first case. 'X' collides with 'x' because keys compare
    // regardless of case, and UPDATE a = 'y' WHERE k = 1 collides with row 2. Once ua is dropped,
    // 'z' can go in twice, and a = 'Z' counts both rows.
    check({
        {"CREATE UNIQUE INDEX ua ON ix (a)\nINSERT ix VALUES (4, 'X', 3, NULL)",
         {"2601:2:Cannot insert duplicate key row in object 'ix' with unique index 'ua'."}},
        // NULL is a key like any other: one row may have it.
        {"INSERT ix VALUES (4, NULL, 3, NULL)",
         {"2601:1:Cannot insert duplicate key row in object 'ix' with unique index 'ua'."}},
        {"UPDATE ix SET a = 'y' WHERE k = 1",
         {"2601:1:Cannot insert duplicate key row in object 'ix' with unique index 'ua'."}},
        {"INSERT ix VALUES (1, 'new', 3, NULL)",
         {"2627:1:Violation of PRIMARY KEY constraint 'PK_ix'. Cannot insert duplicate key in object 'ix'."}},
        {"CREATE UNIQUE INDEX uk ON iy (k DESC)\nINSERT iy VALUES (1, 'a') INSERT iy VALUES (1, 'b')",
         {"2601:2:Cannot insert duplicate key row in object 'iy' with unique index 'uk'."}},
        {"INSERT ix VALUES (4, 'z', 3, NULL) DROP INDEX ix.ua INSERT ix VALUES (5, 'z', 3, NULL) "
         "SELECT count(*) FROM ix WHERE a = 'Z'",
         {"2"}},
    });
    // iy already holds k = 1 from the fifth case, and uk is still in place, so this insert fails.
    // The error is the first item and the termination message the second.
    const dbclient::BatchResult r = run(QStringLiteral("INSERT iy VALUES (1, 'c')"));
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[1].message.text, QStringLiteral("The statement has been terminated."));
}

TEST_F(Indexes, IdentityInsertRules)
{
    // IDENTITY_INSERT stays on from one case to the next: the third case turns it on for idn, so
    // the fourth fails with 545 and the fifth cannot turn it on for idm. After 100 then 50,
    // @@IDENTITY and SCOPE_IDENTITY give the last, 50, and IDENT_CURRENT the highest, 100, so the
    // next is 100 + 5 = 105. idm gets 1050, 1100 and 1105, then makes 1106. After TRUNCATE, 3 lies
    // below the seed, so the next is 10.
    check({
        {"INSERT idn (id, v) VALUES (1, 'a')",
         {"544:1:Cannot insert explicit value for identity column in table 'idn' when IDENTITY_INSERT is set to OFF."}},
        {"INSERT idn VALUES (1, 'a')",
         {"8101:1:An explicit value for the identity column in table 'idn' can only be specified when a column list "
          "is used and IDENTITY_INSERT is ON."}},
        {"SET IDENTITY_INSERT idn ON INSERT idn VALUES (1, 'a')",
         {"8101:1:An explicit value for the identity column in table 'idn' can only be specified when a column list "
          "is used and IDENTITY_INSERT is ON."}},
        {"INSERT idn (v) VALUES ('a')",
         {"545:1:Explicit value must be specified for identity column in table 'idn' when IDENTITY_INSERT is set to ON."}},
        {"SET IDENTITY_INSERT idm ON",
         {"8107:1:IDENTITY_INSERT is already ON for table 'Fixture.dbo.idn'. Cannot perform SET operation for table "
          "'idm'."}},
        {"SET IDENTITY_INSERT noid ON",
         {"8106:1:Table 'noid' does not have the identity property. Cannot perform SET operation."}},
        {"SET IDENTITY_INSERT nosuch ON",
         {"1088:1:Cannot find the object 'nosuch' because it does not exist or you do not have permissions."}},
        // Given values go in; the counter moves past the highest, and the identity functions show it.
        {"INSERT idn (id, v) VALUES (100, 'a') INSERT idn (id, v) VALUES (50, 'b') "
         "SELECT @@IDENTITY, SCOPE_IDENTITY(), IDENT_CURRENT('idn')",
         {"50|50|100"}},
        {"SET IDENTITY_INSERT idn OFF INSERT idn (v) VALUES ('c') SELECT @@IDENTITY, IDENT_CURRENT('idn')",
         {"105|105"}},
        {"SET IDENTITY_INSERT idm ON INSERT idm (id, v) SELECT id + 1000, v FROM idn SET IDENTITY_INSERT idm OFF "
         "INSERT idm (v) VALUES ('d') SELECT id FROM idm ORDER BY id",
         {"1050", "1100", "1105", "1106"}},
        // A given value below the seed of an empty table leaves the counter where it was.
        {"TRUNCATE TABLE idn SET IDENTITY_INSERT idn ON INSERT idn (id, v) VALUES (3, 'a') SET IDENTITY_INSERT idn OFF "
         "INSERT idn (v) VALUES ('b') SELECT id FROM idn ORDER BY id",
         {"3", "10"}},
    });
    // The setting is the session's: another session, or this one after it ends, has it OFF.
    run(QStringLiteral("SET IDENTITY_INSERT idm ON"));
    // A second session on the same database. IDENTITY_INSERT idm is ON only in the first session,
    // so this explicit value is refused with 544.
    std::unique_ptr<EngineSession> other = open();
    const auto r = other->executeBatch(QStringLiteral("INSERT idm (id, v) VALUES (5000, 'x')"));
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(r.firstError()->number, 544);
}

} // namespace dbserver::test
