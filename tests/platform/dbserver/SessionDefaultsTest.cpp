// SET ANSI_NULL_DFLT_ON and OFF, ANSI_DEFAULTS, CURSOR_CLOSE_ON_COMMIT and
// TEXTSIZE: each case is a batch of one session and what the server answers.

#include "EngineFixture.h"

namespace dbserver::test {

class SessionDefaults : public StatementCases {
protected:
    void TearDown() override
    {
        run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
        for (const char* drop : {"DROP TABLE dbo.nd1", "DROP TABLE dbo.nd2", "DROP TABLE dbo.nd3", "DROP TABLE dbo.nd4",
                                 "DROP TABLE dbo.nd5", "DROP TABLE dbo.nd6", "DROP TABLE dbo.cc", "DROP TABLE dbo.ts",
                                 "DROP PROCEDURE dbo.pNd", "DROP PROCEDURE dbo.pCc", "EXEC sp_droptype 'ndNull'",
                                 "EXEC sp_droptype 'ndSaid'", "EXEC sp_dboption 'Fixture', 'ANSI null default', 'false'"})
            run(QString::fromLatin1(drop));
        StatementCases::TearDown();
    }
};

// The columns of a table and whether each takes NULL.
#define COLUMNS_OF(table) " SELECT name, isnullable FROM syscolumns WHERE id = OBJECT_ID('" table "') ORDER BY colid"

TEST_F(SessionDefaults, ColumnsSaidNeitherWayFollowAnsiNullDefaultSettings)
{
    check({
        // The session's default: NULL.
        {"CREATE TABLE dbo.nd1 (a int, b int NULL, c int NOT NULL)" COLUMNS_OF("dbo.nd1"), "a|1/b|1/c|0"},
        {"SET ANSI_NULL_DFLT_ON OFF SET ANSI_NULL_DFLT_OFF ON CREATE TABLE dbo.nd2 (a int, b int NULL, "
              "c int NOT NULL, d int IDENTITY, e timestamp)" COLUMNS_OF("dbo.nd2"),
         "a|0/b|1/c|0/d|0/e|0"},
        {"INSERT dbo.nd2 (a, c) VALUES (NULL, 1)",
         "515,16,2:1:Cannot insert the value NULL into column 'a', table 'Fixture.dbo.nd2'; column does not allow "
         "nulls. INSERT fails."},
        // ALTER TABLE ADD: a NOT NULL column needs a default.
        {"ALTER TABLE dbo.nd2 ADD f int",
         "4901,16,1:1:ALTER TABLE only allows columns to be added that can contain nulls or have a DEFAULT definition "
         "specified. Column 'f' cannot be added to table 'nd2' because it does not allow nulls and does not specify a "
         "DEFAULT definition."},
        {"ALTER TABLE dbo.nd2 ADD f int DEFAULT 0, g int NULL" COLUMNS_OF("dbo.nd2"), "a|0/b|1/c|0/d|0/e|0/f|0/g|1"},
        // A #table and a table variable too.
        {"CREATE TABLE #nd (a int) INSERT #nd VALUES (NULL)",
         "515,16,2:1:Cannot insert the value NULL into column 'a', table 'tempdb.dbo.#nd'; column does not allow "
         "nulls. INSERT fails."},
        {"DECLARE @t TABLE (a int) INSERT @t VALUES (NULL)",
         "515,16,2:1:Cannot insert the value NULL into column 'a', table 'tempdb.dbo.@t'; column does not allow "
         "nulls. INSERT fails."},
        // SELECT INTO takes the nullability of what it selects.
        {"SELECT a, b INTO #si FROM dbo.nd2 INSERT #si VALUES (1, NULL) INSERT #si VALUES (NULL, 1)",
         "515,16,2:1:Cannot insert the value NULL into column 'a', table 'tempdb.dbo.#si'; column does not allow "
         "nulls. INSERT fails."},
        {"SELECT GETANSINULL(), GETANSINULL('Fixture')", "0|0"},
        // One ON sets the other OFF.
        {"SET ANSI_NULL_DFLT_ON ON CREATE TABLE dbo.nd3 (a int)" COLUMNS_OF("dbo.nd3"), "a|1"},
        {"SET ANSI_NULL_DFLT_ON ON SET ANSI_NULL_DFLT_OFF ON SELECT GETANSINULL()", "0"},
        {"SET ANSI_NULL_DFLT_OFF, ANSI_NULL_DFLT_ON ON SELECT GETANSINULL()", "1"},
        // Neither: the database's 'ANSI null default', off unless sp_dboption says otherwise.
        {"SET ANSI_NULL_DFLT_ON OFF CREATE TABLE dbo.nd4 (a int)" COLUMNS_OF("dbo.nd4"), "a|0"},
        {"EXEC sp_dboption 'Fixture', 'ANSI null default', 'true'", ""},
        {"CREATE TABLE dbo.nd5 (a int, b int PRIMARY KEY)" COLUMNS_OF("dbo.nd5"), "a|1/b|0"},
        {"SELECT GETANSINULL(), GETANSINULL('fixture'), GETANSINULL('master'), GETANSINULL('NoSuchDb')", "1|1|0|NULL"},
        {"EXEC sp_dboption 'Fixture', 'ANSI null default', 'false'", ""},
        // A user-defined type keeps the nullability it was added with; one added saying neither takes the default.
        {"EXEC sp_addtype 'ndNull', 'int', 'NULL' EXEC sp_addtype 'ndSaid', 'int'"
         " SELECT name, allownulls FROM systypes WHERE name LIKE 'nd%' ORDER BY name",
         "ndNull|1/ndSaid|0"},
        {"SET ANSI_NULL_DFLT_ON ON CREATE TABLE dbo.nd6 (a ndNull, b ndSaid, c int)" COLUMNS_OF("dbo.nd6"), "a|1/b|0/c|1"},
        // ALTER COLUMN that says neither.
        {"SET ANSI_NULL_DFLT_OFF ON ALTER TABLE dbo.nd6 ALTER COLUMN c bigint" COLUMNS_OF("dbo.nd6"), "a|1/b|0/c|0"},
    });
}

TEST_F(SessionDefaults, AProcedureOrAStringRunTakesItsSettingsBackWhenItEnds)
{
    ASSERT_EQ(outcome(QStringLiteral("CREATE PROCEDURE dbo.pNd AS SET ANSI_NULL_DFLT_OFF ON SET TEXTSIZE 10 "
                                     "SET CURSOR_CLOSE_ON_COMMIT ON SELECT GETANSINULL(), @@TEXTSIZE")),
              QString());
    check({
        {"EXEC dbo.pNd", "0|10"},
        {"SELECT GETANSINULL(), @@TEXTSIZE", "1|2147483647"},
        {"EXEC ('SET ANSI_NULL_DFLT_ON OFF SET TEXTSIZE 20') SELECT GETANSINULL(), @@TEXTSIZE", "1|2147483647"},
        // No error: the cursor is still open after the COMMIT.
        {"DECLARE c CURSOR FOR SELECT 1 EXEC dbo.pNd OPEN c BEGIN TRAN COMMIT FETCH c CLOSE c DEALLOCATE c", "0|10"},
    });
}

TEST_F(SessionDefaults, CursorCloseOnCommitClosesEveryOpenCursorWhenATransactionEnds)
{
    ASSERT_EQ(outcome(QStringLiteral("CREATE TABLE dbo.cc (k int PRIMARY KEY) INSERT dbo.cc VALUES (1) "
                                     "INSERT dbo.cc VALUES (2) INSERT dbo.cc VALUES (3)")),
              QString());
    check({
        // Off, as the session starts: the cursor stays open through COMMIT and ROLLBACK.
        {"DECLARE c CURSOR FOR SELECT k FROM dbo.cc OPEN c BEGIN TRAN FETCH c COMMIT BEGIN TRAN ROLLBACK FETCH c "
         "DEALLOCATE c",
         "1"},
        {"DECLARE c CURSOR FOR SELECT k FROM dbo.cc OPEN c BEGIN TRAN FETCH c COMMIT FETCH c DEALLOCATE c", "1"},
        {"SET CURSOR_CLOSE_ON_COMMIT ON", ""},
        {"DECLARE c CURSOR FOR SELECT k FROM dbo.cc OPEN c BEGIN TRAN FETCH c COMMIT FETCH c",
         "16917,16,1:1:Cursor is not open."},
        {"CLOSE c", "16917,16,1:1:Cursor is not open."},
        // Reopened, it reads from the start; the cursor itself stays until DEALLOCATE.
        {"OPEN c FETCH c", "1"},
        {"BEGIN TRAN ROLLBACK FETCH c", "16917,16,1:1:Cursor is not open."},
        {"DEALLOCATE c", ""},
        // Static and keyset cursors, a cursor variable's and one opened before the transaction: all of them.
        {"DECLARE s CURSOR STATIC FOR SELECT k FROM dbo.cc DECLARE @v CURSOR SET @v = CURSOR KEYSET FOR SELECT k "
         "FROM dbo.cc OPEN s OPEN @v BEGIN TRAN UPDATE dbo.cc SET k = k ROLLBACK "
         "SELECT CURSOR_STATUS('global', 's'), CURSOR_STATUS('variable', '@v') DEALLOCATE s",
         "-1|-1"},
        // Only the COMMIT that ends the transaction; statements outside one leave cursors open.
        {"DECLARE c CURSOR FOR SELECT k FROM dbo.cc OPEN c BEGIN TRAN BEGIN TRAN COMMIT FETCH c", "1"},
        {"COMMIT FETCH c", "16917,16,1:1:Cursor is not open."},
        {"OPEN c UPDATE dbo.cc SET k = k FETCH c DEALLOCATE c", "1"},
        // Under IMPLICIT_TRANSACTIONS, OPEN starts the transaction its COMMIT ends.
        {"SET IMPLICIT_TRANSACTIONS ON DECLARE c CURSOR FOR SELECT k FROM dbo.cc OPEN c SELECT @@TRANCOUNT", "1"},
        {"COMMIT FETCH c", "16917,16,1:1:Cursor is not open."},
        {"SET IMPLICIT_TRANSACTIONS OFF DEALLOCATE c SET CURSOR_CLOSE_ON_COMMIT OFF", ""},
    });
}

TEST_F(SessionDefaults, TextSizeCutsTextNtextAndImageValuesOfAResult)
{
    ASSERT_EQ(outcome(QStringLiteral("CREATE TABLE dbo.ts (k int, t text, n ntext, i image, v varchar(20)) "
                                     "INSERT dbo.ts VALUES (1, 'abcdefghij', N'abcdefghij', 0x0102030405060708, "
                                     "'abcdefghij')")),
              QString());
    check({
        {"SELECT @@TEXTSIZE", "2147483647"},
        {"SELECT t, n, i, v FROM dbo.ts", "abcdefghij|abcdefghij|0x0102030405060708|abcdefghij"},
        {"SET TEXTSIZE 5 SELECT t, n, i, v, @@TEXTSIZE FROM dbo.ts", "abcde|ab|0x0102030405|abcdefghij|5"},
        // What the value is worked on is whole; only what a result gives is cut.
        {"SELECT DATALENGTH(t), CAST(t AS varchar(20)), CAST(n AS nvarchar(20)) FROM dbo.ts",
         "10|abcdefghij|abcdefghij"},
        {"DECLARE @v varchar(20) SELECT @v = CAST(t AS varchar(20)) FROM dbo.ts SELECT @v", "abcdefghij"},
        {"SELECT TOP 1 t INTO #copy FROM dbo.ts SELECT DATALENGTH(t) FROM #copy", "10"},
        {"DECLARE c CURSOR FOR SELECT t, n FROM dbo.ts OPEN c FETCH c DEALLOCATE c", "abcde|ab"},
        {"SET TEXTSIZE 0 SELECT @@TEXTSIZE", "4096"},
        {"SET TEXTSIZE 2147483647 SELECT t FROM dbo.ts", "abcdefghij"},
        {"SET TEXTSIZE x", "170,15,1:1:Line 1: Incorrect syntax near 'x'."},
    });
}

TEST_F(SessionDefaults, AnsiDefaultsSetsTheOptionsItStandsFor)
{
    ASSERT_EQ(outcome(QStringLiteral("CREATE TABLE dbo.cc (k int PRIMARY KEY) INSERT dbo.cc VALUES (1)")), QString());
    check({
        {"SET ANSI_NULL_DFLT_OFF ON SET ANSI_NULLS OFF SET QUOTED_IDENTIFIER OFF", ""},
        {"SET ANSI_DEFAULTS ON", ""},
        {"SELECT @@TRANCOUNT", "0"},
        // ANSI_NULL_DFLT_ON, QUOTED_IDENTIFIER, ANSI_NULLS; IMPLICIT_TRANSACTIONS.
        {"SELECT GETANSINULL(), \"k\" FROM dbo.cc", "1|1"},
        {"DECLARE @n int SELECT COUNT(*), @@TRANCOUNT FROM dbo.cc WHERE k <> @n", "0|1"},
        // CURSOR_CLOSE_ON_COMMIT.
        {"COMMIT DECLARE c CURSOR FOR SELECT k FROM dbo.cc OPEN c SELECT @@TRANCOUNT", "1"},
        {"COMMIT FETCH c", "16917,16,1:1:Cursor is not open."},
        {"DEALLOCATE c SET IMPLICIT_TRANSACTIONS OFF", ""},
    });
    // OFF sets ANSI_WARNINGS OFF too: refused as that is, and then nothing is changed.
    const bool warningsOffRefused = !outcome(QStringLiteral("SET ANSI_WARNINGS OFF")).isEmpty();
    if (warningsOffRefused)
        check({
            {"SET IMPLICIT_TRANSACTIONS ON SET ANSI_DEFAULTS OFF",
             "40000,16,1:1:'SET ANSI_DEFAULTS OFF' is not supported by the embedded server."},
            {"SELECT GETANSINULL(), \"k\", @@TRANCOUNT FROM dbo.cc", "1|1|1"},
            {"COMMIT SET IMPLICIT_TRANSACTIONS OFF", ""},
        });
    else
        check({
            // The FETCH above began a transaction under IMPLICIT_TRANSACTIONS.
            {"COMMIT SET ANSI_DEFAULTS OFF", ""},
            {"SELECT GETANSINULL(), \"k\", @@TRANCOUNT FROM dbo.cc", "0|k|0"},
        });
}

} // namespace dbserver::test
