// SET ANSI_NULLS, SET CONCAT_NULL_YIELDS_NULL and the settings a module keeps
// from its creation.

#include "EngineFixture.h"

namespace dbserver::test {

class SessionSettings : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const auto r = run(QStringLiteral("CREATE TABLE dbo.Nulls (a int NULL, b varchar(10) NULL)\n"
                                          "INSERT INTO dbo.Nulls VALUES (NULL, NULL)\n"
                                          "INSERT INTO dbo.Nulls VALUES (0, 'zero')\n"
                                          "INSERT INTO dbo.Nulls VALUES (1, 'one')"));
        ASSERT_FALSE(r.hasError());
    }
    void TearDown() override
    {
        for (const char* drop : {"DROP TABLE dbo.Nulls", "DROP TABLE dbo.NullsLog", "DROP PROCEDURE dbo.pOff",
                                 "DROP PROCEDURE dbo.pOn", "DROP PROCEDURE dbo.pQuoted", "DROP VIEW dbo.vOff",
                                 "DROP FUNCTION dbo.fOff", "DROP FUNCTION dbo.fInlineOff", "DROP PROCEDURE dbo.pConcat"})
            run(QString::fromLatin1(drop));
        EngineTest::TearDown();
    }
    // Batches separated by GO lines, run one after another; the outcome of the last.
    QString script(const QString& sql)
    {
        const QStringList batches = sql.split(QStringLiteral("\nGO\n"));
        for (qsizetype i = 0; i + 1 < batches.size(); ++i)
            if (const auto* e = run(batches[i]).firstError())
                return QStringLiteral("batch %1: %2:%3").arg(i + 1).arg(e->number).arg(e->text);
        return outcomeOf(batches.back());
    }
    void check(const std::vector<std::pair<const char*, const char*>>& cases)
    {
        for (const auto& [sql, expected] : cases)
            EXPECT_EQ(script(QString::fromUtf8(sql)), QString::fromUtf8(expected)) << sql;
    }
};

TEST_F(SessionSettings, AnsiNullsOffComparesWithANullVariableOrLiteralAsAValue)
{
    check({
        // The reference's example: a = @varname with @varname NULL.
        {"SET ANSI_NULLS OFF DECLARE @v int SELECT a FROM dbo.Nulls WHERE a = @v", "NULL"},
        {"SET ANSI_NULLS OFF DECLARE @v int SELECT a FROM dbo.Nulls WHERE a <> @v ORDER BY a", "0/1"},
        {"SET ANSI_NULLS ON DECLARE @v int SELECT COUNT(*) FROM dbo.Nulls WHERE a = @v OR a <> @v", "0"},
        {"SET ANSI_NULLS OFF SELECT a FROM dbo.Nulls WHERE a = NULL", "NULL"},
        {"SET ANSI_NULLS OFF SELECT b FROM dbo.Nulls WHERE NULL = b", "NULL"},
        {"SET ANSI_NULLS OFF SELECT b FROM dbo.Nulls WHERE b != NULL ORDER BY b", "one/zero"},
        {"SET ANSI_NULLS OFF DECLARE @v int SET @v = 1 SELECT COUNT(*) FROM dbo.Nulls WHERE a = @v", "1"},
        {"SET ANSI_NULLS OFF SELECT COUNT(*) FROM dbo.Nulls WHERE a < NULL OR a > NULL", "0"},
        // Between two columns the comparison stays three-valued.
        {"SET ANSI_NULLS OFF SELECT COUNT(*) FROM dbo.Nulls x JOIN dbo.Nulls y ON x.a = y.a", "2"},
        {"SET ANSI_NULLS OFF SELECT COUNT(*) FROM dbo.Nulls x JOIN dbo.Nulls y ON y.a = NULL", "3"},
        {"SET ANSI_NULLS OFF DECLARE @v int IF @v = NULL SELECT 'yes' ELSE SELECT 'no'", "yes"},
        {"SET ANSI_NULLS ON DECLARE @v int IF @v = NULL SELECT 'yes' ELSE SELECT 'no'", "no"},
        {"SET ANSI_NULLS OFF DECLARE @v int SELECT CASE WHEN @v = NULL THEN 'y' ELSE 'n' END", "y"},
        {"SET ANSI_NULLS OFF DECLARE @v int SELECT CASE @v WHEN NULL THEN 'y' ELSE 'n' END", "y"},
        {"SET ANSI_NULLS OFF SELECT CASE b WHEN NULL THEN 'none' ELSE b END FROM dbo.Nulls ORDER BY a", "none/zero/one"},
        {"SET ANSI_NULLS ON SELECT CASE b WHEN NULL THEN 'none' ELSE b END FROM dbo.Nulls ORDER BY a", "NULL/zero/one"},
        // The setting holds for the session's later batches.
        {"SET ANSI_NULLS OFF\nGO\nSELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL", "1"},
        {"SET ANSI_NULLS ON\nGO\nSELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL", "0"},
        // Dynamic SQL's setting ends with it.
        {"SET ANSI_NULLS ON EXEC('SET ANSI_NULLS OFF') SELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL", "0"},
        {"SET ANSI_NULLS OFF EXEC('SELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL')", "1"},
    });
}

TEST_F(SessionSettings, ModulesRunUnderTheSettingsTheyWereCreatedUnder)
{
    run(QStringLiteral("CREATE TABLE dbo.NullsLog (n int)"));
    check({
        {"SET QUOTED_IDENTIFIER OFF\nGO\nSET ANSI_NULLS OFF\nGO\n"
         "CREATE PROCEDURE dbo.pOff AS SET ANSI_NULLS ON SELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL\nGO\n"
         "CREATE VIEW dbo.vOff AS SELECT a FROM dbo.Nulls WHERE a = NULL\nGO\n"
         "CREATE FUNCTION dbo.fOff (@x int) RETURNS int AS BEGIN RETURN CASE WHEN @x = NULL THEN 1 ELSE 0 END END\nGO\n"
         "CREATE FUNCTION dbo.fInlineOff () RETURNS TABLE AS RETURN SELECT a FROM dbo.Nulls WHERE a = NULL\nGO\n"
         "CREATE TRIGGER dbo.tOff ON dbo.NullsLog FOR INSERT AS "
         "UPDATE dbo.NullsLog SET n = -1 WHERE n = NULL\nGO\n"
         "CREATE PROCEDURE dbo.pQuoted AS SELECT \"double quoted\"\nGO\n"
         "SET QUOTED_IDENTIFIER ON\nGO\nSET ANSI_NULLS ON\nGO\n"
         "CREATE PROCEDURE dbo.pOn AS SELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL\nGO\n"
         "SELECT 1",
         "1"},
        // Whatever the caller's setting, and a SET ANSI_NULLS inside is ignored.
        {"SET ANSI_NULLS ON EXEC dbo.pOff", "1"},
        {"SET ANSI_NULLS OFF EXEC dbo.pOn", "0"},
        {"SET ANSI_NULLS OFF\nGO\nEXEC dbo.pOn\nGO\nSELECT COUNT(*) FROM dbo.Nulls WHERE a = NULL", "1"},
        {"SET ANSI_NULLS ON SELECT COUNT(*) FROM dbo.vOff", "1"},
        {"SET ANSI_NULLS ON SELECT dbo.fOff(NULL)", "1"},
        {"SET ANSI_NULLS ON SELECT COUNT(*) FROM dbo.fInlineOff()", "1"},
        {"SET ANSI_NULLS ON INSERT INTO dbo.NullsLog VALUES (NULL) SELECT n FROM dbo.NullsLog", "-1"},
        {"SET QUOTED_IDENTIFIER ON EXEC dbo.pQuoted", "double quoted"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('dbo.pOff'), 'ExecIsAnsiNullsOn'), "
         "OBJECTPROPERTY(OBJECT_ID('dbo.pOff'), 'ExecIsQuotedIdentOn'), "
         "OBJECTPROPERTY(OBJECT_ID('dbo.pOn'), 'ExecIsAnsiNullsOn'), "
         "OBJECTPROPERTY(OBJECT_ID('dbo.pOn'), 'ExecIsQuotedIdentOn'), "
         "OBJECTPROPERTY(OBJECT_ID('dbo.vOff'), 'IsAnsiNullsOn'), OBJECTPROPERTY(OBJECT_ID('dbo.vOff'), 'ExecIsAnsiNullsOn'), "
         "OBJECTPROPERTY(OBJECT_ID('dbo.fOff'), 'ExecIsAnsiNullsOn'), OBJECTPROPERTY(OBJECT_ID('dbo.tOff'), 'ExecIsAnsiNullsOn')",
         "0|0|1|1|0|NULL|0|0"},
    });
}

TEST_F(SessionSettings, ConcatNullYieldsNullOffReadsANullStringAsEmpty)
{
    check({
        // The reference's example.
        {"SET CONCAT_NULL_YIELDS_NULL OFF SELECT 'abc' + NULL", "abc"},
        {"SET CONCAT_NULL_YIELDS_NULL ON SELECT 'abc' + NULL", "NULL"},
        {"SET CONCAT_NULL_YIELDS_NULL OFF SELECT NULL + 'abc' + NULL + 'd'", "abcd"},
        {"SET CONCAT_NULL_YIELDS_NULL OFF DECLARE @n varchar(10) SELECT 'abc' + @n + 'd', LEN(@n + @n)", "abcd|0"},
        {"SET CONCAT_NULL_YIELDS_NULL OFF SELECT 'x' + b + 'y' FROM dbo.Nulls ORDER BY a", "xy/xzeroy/xoney"},
        {"SET CONCAT_NULL_YIELDS_NULL OFF DECLARE @s varchar(20) SET @s = @s + 'tail' SELECT @s", "tail"},
        {"SET CONCAT_NULL_YIELDS_NULL ON DECLARE @n varchar(10) SELECT 'abc' + @n", "NULL"},
        {"SET CONCAT_NULL_YIELDS_NULL OFF SELECT 1 + NULL", "NULL"},
        // A procedure follows the caller's setting when it runs, not the one it was created under.
        {"SET CONCAT_NULL_YIELDS_NULL ON\nGO\nCREATE PROCEDURE dbo.pConcat AS SELECT 'abc' + NULL\nGO\n"
         "SET CONCAT_NULL_YIELDS_NULL OFF EXEC dbo.pConcat",
         "abc"},
        {"SET CONCAT_NULL_YIELDS_NULL ON EXEC dbo.pConcat", "NULL"},
    });
}

} // namespace dbserver::test
