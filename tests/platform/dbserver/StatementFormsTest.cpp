// Forms the server takes and forms it refuses outside modules: each taken form runs
// and gives its rows; each refused form answers with the server's number and text,
// beside a near form that the server takes.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

class StatementForms : public StatementCases {
protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE sf (a int, b varchar(10)) "
                                       "INSERT sf VALUES (1, 'x') INSERT sf VALUES (2, 'y')")),
                  QString());
    }
    void TearDown() override
    {
        for (const char* drop :
             {"DROP TABLE sf", "IF OBJECT_ID('sf_d') IS NOT NULL DROP TABLE sf_d",
              "IF OBJECT_ID('sf_fk') IS NOT NULL DROP TABLE sf_fk", "IF OBJECT_ID('sf_k') IS NOT NULL DROP TABLE sf_k",
              "IF OBJECT_ID('sf_v') IS NOT NULL DROP VIEW sf_v", "IF OBJECT_ID('sf_f') IS NOT NULL DROP FUNCTION sf_f",
              "IF OBJECT_ID('sf_o') IS NOT NULL DROP TABLE sf_o", "IF OBJECT_ID('sf_p') IS NOT NULL DROP PROCEDURE sf_p"})
            run(QString::fromLatin1(drop));
        StatementCases::TearDown();
    }
};

} // namespace

TEST_F(StatementForms, DefaultStandsBeforeNullability)
{
    check({
        {"CREATE TABLE sf_d (a int DEFAULT 0 NOT NULL, b int CONSTRAINT df_sf_b DEFAULT 1 NULL, c int) "
         "INSERT sf_d (c) VALUES (5) SELECT a, b, c, COLUMNPROPERTY(OBJECT_ID('sf_d'), 'a', 'AllowsNull') FROM sf_d",
         "0|1|5|0"},
        {"SELECT name FROM sysobjects WHERE name = 'df_sf_b' AND xtype = 'D'", "df_sf_b"},
        {"INSERT sf_d (a, c) VALUES (NULL, 6)",
         "515,16,2:1:Cannot insert the value NULL into column 'a', table 'Fixture.dbo.sf_d'; column does not allow "
         "nulls. INSERT fails."},
        {"ALTER TABLE sf_d ADD d int CONSTRAINT df_sf_d DEFAULT 7 NOT NULL, e int DEFAULT 8 NULL "
         "SELECT d, e FROM sf_d",
         "7|NULL"},
        {"DECLARE @t TABLE (a int DEFAULT 0 NOT NULL, b int) INSERT @t (b) VALUES (1) SELECT a, b FROM @t", "0|1"},
        {"CREATE TABLE #sf (a int CONSTRAINT df_sf_tmp DEFAULT 3 NOT NULL, b int) INSERT #sf (b) VALUES (1) "
         "SELECT a, b FROM #sf DROP TABLE #sf",
         "3|1"},
        {"SELECT a NOT IN (1) FROM sf", "156,15,1:1:Incorrect syntax near the keyword 'NOT'."},
        {"SELECT a NOT NULL FROM sf", "156,15,1:1:Incorrect syntax near the keyword 'NOT'."},
    });
}

TEST_F(StatementForms, NamesOfMoreThanFourPartsAreRefusedAfterTheLastPart)
{
    check({
        {"SELECT a.b.c.sf.a FROM sf", "156,15,1:1:Incorrect syntax near the keyword 'FROM'."},
        {"SELECT * FROM a.b.c.d.e WHERE 1 = 1", "156,15,1:1:Incorrect syntax near the keyword 'WHERE'."},
        {"SELECT * FROM a..c.d.e", "170,15,1:1:Line 1: Incorrect syntax near 'e'."},
        {"SELECT * FROM a.b.c.d.select", "156,15,1:1:Incorrect syntax near the keyword 'select'."},
        {"SELECT * FROM s.d.o.sf", "40000,16,1:1:'linked servers' is not supported by the embedded server."},
    });
}

TEST_F(StatementForms, AlterTableDropsColumnsNamedEachTime)
{
    check({
        {"CREATE TABLE sf_d (a int, b int, c int, d int) ALTER TABLE sf_d DROP COLUMN b, COLUMN c "
         "SELECT COUNT(*) FROM syscolumns WHERE id = OBJECT_ID('sf_d')",
         "2"},
        {"ALTER TABLE sf_d ADD e int CONSTRAINT ck_sf_e CHECK (e > 0) ALTER TABLE sf_d DROP COLUMN e, CONSTRAINT ck_sf_e",
         "40000,16,1:1:'ALTER TABLE DROP of columns and constraints together' is not supported by the embedded server."},
        {"ALTER TABLE sf_d DROP CONSTRAINT ck_sf_e ALTER TABLE sf_d DROP COLUMN e, d SELECT name FROM syscolumns "
         "WHERE id = OBJECT_ID('sf_d')",
         "a"},
    });
}

TEST_F(StatementForms, DerivedTablesNameTheirColumnsInAList)
{
    check({
        {"SELECT x, y FROM (SELECT a, b FROM sf) AS d (x, y) WHERE x = 2", "2|y"},
        {"SELECT d.x FROM (SELECT a, a + 1 FROM sf) d (x, y) ORDER BY d.y DESC", "2/1"},
        {"SELECT * FROM (SELECT a, b FROM sf) AS d (x)",
         "8158,16,1:1:'d' has more columns than were specified in the column list."},
        {"SELECT * FROM (SELECT a FROM sf) AS d (x, y)",
         "8159,16,1:1:'d' has fewer columns than were specified in the column list."},
        {"SELECT a FROM (SELECT a, b FROM sf) AS d (x, y)", "207,16,3:1:Invalid column name 'a'."},
    });
}

TEST_F(StatementForms, TableVariablesKeepTheirChecks)
{
    check({
        {"DECLARE @t TABLE (a int CHECK (a > 0), b int, CHECK (b < 10)) INSERT @t VALUES (1, 2) SELECT a, b FROM @t",
         "1|2"},
    });
    for (const char* refused : {"DECLARE @t TABLE (a int CHECK (a > 0)) INSERT @t VALUES (0)",
                                "DECLARE @t TABLE (a int, b int, CHECK (b < 10)) INSERT @t VALUES (1, 10)"})
        EXPECT_TRUE(outcome(QString::fromLatin1(refused))
                        .startsWith(QStringLiteral("547,16,1:1:INSERT statement conflicted")))
            << refused;
}

TEST_F(StatementForms, RefusedOutsideModules)
{
    check({
        // A key on a large value.
        {"CREATE TABLE sf_k (a text PRIMARY KEY)",
         "1919,16,1:1:Column 'a' in table 'sf_k' is of a type that is invalid for use as a key column in an index."},
        {"CREATE TABLE sf_k (a varchar(10) NOT NULL PRIMARY KEY, t text) SELECT COUNT(*) FROM sf_k", "0"},
        // A default for an identity column.
        {"CREATE TABLE sf_d (a int IDENTITY DEFAULT 1)",
         "1754,16,1:1:Defaults cannot be created on columns with an IDENTITY attribute. Table 'sf_d', column 'a'."},
        {"CREATE TABLE sf_d (a int IDENTITY, b int DEFAULT 1) INSERT sf_d DEFAULT VALUES SELECT a, b FROM sf_d", "1|1"},
        {"ALTER TABLE sf_d ADD CONSTRAINT df_sf_a DEFAULT 5 FOR a",
         "1754,16,1:1:Defaults cannot be created on columns with an IDENTITY attribute. Table 'sf_d', column 'a'."},
        // A foreign key of another type than its key.
        {"CREATE TABLE sf_fk (a bigint REFERENCES sf_k (a))",
         "1778,16,1:1:Column 'sf_k.a' is not the same data type as referencing column 'sf_fk.a' in foreign key 'sf_k'."},
        {"CREATE TABLE sf_fk (a varchar(10) REFERENCES sf_k (a)) SELECT COUNT(*) FROM sf_fk", "0"},
        // One correlation name twice.
        {"SELECT x.a FROM sf x, sf x",
         "1011,15,1:1:The correlation name 'x' is specified multiple times in a FROM clause."},
        {"SELECT x.a FROM sf x JOIN sf y ON y.a = x.a WHERE x.a = 1", "1"},
        {"SELECT sf.a FROM sf, sf",
         "1013,15,1:1:Tables or functions 'sf' and 'sf' have the same exposed names. Use correlation names to "
         "distinguish them."},
        // CASE without a typed result.
        {"SELECT CASE WHEN a = 1 THEN NULL END FROM sf",
         "8133,16,1:1:None of the result expressions in a CASE specification can be NULL."},
        {"SELECT CASE a WHEN 1 THEN NULL ELSE (NULL) END FROM sf",
         "8133,16,1:1:None of the result expressions in a CASE specification can be NULL."},
        {"SELECT CASE WHEN a = 1 THEN NULL ELSE 0 END FROM sf ORDER BY a", "NULL/0"},
        // Numbers and dates are no uniqueidentifier.
        {"DECLARE @g uniqueidentifier SET @g = 1",
         "206,16,2:1:Operand type clash: int is incompatible with uniqueidentifier"},
        {"SELECT CAST(1 AS uniqueidentifier)",
         "529,16,2:1:Explicit conversion from data type int to uniqueidentifier is not allowed."},
        {"SELECT CONVERT(uniqueidentifier, GETDATE())",
         "529,16,2:1:Explicit conversion from data type datetime to uniqueidentifier is not allowed."},
        {"DECLARE @g uniqueidentifier SET @g = '6F9619FF-8B86-D011-B42D-00C04FC964FF' "
         "SELECT CAST(@g AS varchar(36))",
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        // Types a CAST cannot name.
        {"SELECT CAST(1 AS nosuchtype)", "243,16,1:1:Type nosuchtype is not a defined system type."},
        {"SELECT CAST(1 AS integer)", "1"},
        // What 2000 did not have.
        {"SET TRANSACTION ISOLATION LEVEL SNAPSHOT", "170,15,1:1:Line 1: Incorrect syntax near 'SNAPSHOT'."},
        {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ SET TRANSACTION ISOLATION LEVEL READ COMMITTED SELECT 1",
         "1"},
        {"SELECT CONVERT(datetime, '2000', 999)",
         "281,16,1:1:999 is not a valid style number when converting from datetime to a character string."},
        {"SELECT CONVERT(varchar(10), CONVERT(datetime, '20000102', 112), 112)", "20000102"},
    });
}

TEST_F(StatementForms, SchemaBoundAndInlineModulesNameWhatTheyReturn)
{
    check({
        {"CREATE VIEW sf_v WITH SCHEMABINDING AS SELECT * FROM dbo.sf",
         "1054,15,1:1:Syntax '*' is not allowed in schema-bound objects."},
        {"CREATE VIEW sf_v WITH SCHEMABINDING AS SELECT a FROM sf",
         "4512,16,1:1:Cannot schema bind view 'sf_v' because name 'sf' is invalid for schema binding. Names must be in "
         "two-part format and an object cannot reference itself."},
        {"CREATE FUNCTION sf_f () RETURNS TABLE WITH SCHEMABINDING AS RETURN SELECT a FROM sf WHERE a IN "
         "(SELECT a FROM dbo.sf)",
         "4512,16,1:1:Cannot schema bind function 'sf_f' because name 'sf' is invalid for schema binding. Names must "
         "be in two-part format and an object cannot reference itself."},
        {"CREATE VIEW sf_v WITH SCHEMABINDING AS SELECT a, b FROM dbo.sf", ""},
        {"SELECT COUNT(*) FROM sf_v", "2"},
        {"CREATE FUNCTION sf_f (@n int) RETURNS TABLE AS RETURN SELECT a, a * @n FROM sf",
         "4511,16,1:1:Create View or Function failed because no column name was specified for column 2."},
        {"CREATE FUNCTION sf_f (@n int) RETURNS TABLE AS RETURN SELECT a, a * @n AS m FROM sf", ""},
        {"SELECT m FROM dbo.sf_f(3) WHERE a = 2", "6"},
    });
}

TEST_F(StatementForms, OldOuterJoinsKeepTheOuterRows)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE sf_o (a int, c varchar(5)) INSERT sf_o VALUES (1, 'p') "
                                   "INSERT sf_o VALUES (1, 'q') INSERT sf_o VALUES (3, 'r')")),
              QString());
    check({
        {"SELECT sf.a, sf_o.c FROM sf, sf_o WHERE sf.a *= sf_o.a ORDER BY 1, 2", "1|p/1|q/2|NULL"},
        {"SELECT sf.a, o.c FROM sf_o o, sf WHERE o.a =* sf.a ORDER BY 1, 2", "1|p/1|q/2|NULL"},
        // A condition on the inner table restricts the rows joined, not the rows kept.
        {"SELECT sf.a, sf_o.c FROM sf, sf_o WHERE sf.a *= sf_o.a AND c = 'q' ORDER BY 1", "1|q/2|NULL"},
        {"SELECT sf.a, sf_o.c FROM sf LEFT JOIN sf_o ON sf.a = sf_o.a WHERE c = 'q'", "1|q"},
        // A condition on the outer table still filters.
        {"SELECT sf.a, sf_o.c FROM sf, sf_o WHERE sf.a *= sf_o.a AND sf.b = 'y'", "2|NULL"},
        {"SELECT COUNT(*) FROM sf, sf_o x, sf_o y WHERE sf.a *= x.a AND x.c = y.c",
         "303,16,1:1:The table 'x' is an inner member of an outer-join clause. This is not allowed if the table also "
         "participates in a regular join clause."},
        // A chain: each inner table joined once the table it keeps rows of is there.
        {"SELECT x.a, y.c, z.b FROM sf_o y, sf x, sf z WHERE y.a =* x.a AND y.a *= z.a AND x.a < 3 ORDER BY 1, 2",
         "1|p|x/1|q|x/2|NULL|NULL"},
        {"CREATE PROCEDURE sf_p AS SELECT sf.a, sf_o.c FROM sf, sf_o WHERE sf.a *= sf_o.a AND sf_o.c <> 'p' "
         "ORDER BY 1",
         ""},
        {"EXEC sf_p", "1|q/2|NULL"},
        {"SELECT COUNT(*) FROM sf, sf_o WHERE sf.a *= sf_o.a OR sf.a = 2",
         "40000,16,1:1:'*= and =* beside OR or NOT' is not supported by the embedded server."},
    });
}

TEST_F(StatementForms, AnAggregateOfTheOuterQueryInASubquery)
{
    check({
        {"SELECT o.b FROM sf o GROUP BY o.b HAVING EXISTS (SELECT * FROM sf t WHERE t.a < MAX(o.a)) ", "y"},
        {"SELECT o.b FROM sf o GROUP BY o.b HAVING EXISTS (SELECT * FROM sf t WHERE t.a < MIN(o.a) + 1) ORDER BY 1",
         "x/y"},
    });
}

} // namespace dbserver::test
