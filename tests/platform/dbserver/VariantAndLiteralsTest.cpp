// The reference's own forms of literals and functions, and sql_variant:
// each case is a statement and what the server answers.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

namespace dbserver::test {

using VariantAndLiterals = StatementCases;

TEST_F(VariantAndLiterals, ReferenceFormsOfLiteralsAndFunctions)
{
    check({
        // Blanks around the separators of a date and of its time.
        {"SELECT CONVERT(char(23), CAST('3 - 12 - 2024' AS datetime), 121)", "2024-03-12 00:00:00.000"},
        {"SELECT CONVERT(char(23), CAST('2024 / 03 / 12 10 : 30 : 15' AS datetime), 121)", "2024-03-12 10:30:15.000"},
        {"SELECT CONVERT(char(23), CAST('3 . 12 . 2024 4 : 05 PM' AS datetime), 121)", "2024-03-12 16:05:00.000"},
        // An exponent with no digits is 0.
        {"SELECT 2e, .2E+, 5.e-, 2e + 1, 2e / 4, 1E-1", "2|0.2|5|3|0.5|0.1"},
        // DEGREES and RADIANS give their argument's type.
        {"SELECT RADIANS(1), DEGREES(1), RADIANS(180), DEGREES(-1)", "0|57|3|-57"},
        {"SELECT RADIANS(180.0), DEGREES(1.000), RADIANS(CAST(180 AS money)), DEGREES(PI() / 2)",
         "3.1|57.296|3.1416|90"},
        {"SELECT RADIANS(1.00), RADIANS(CAST(1 AS float)) * 2", "0.02|0.0349065850398866"},
        // STR: past 17 significant digits, zeros.
        {"SELECT STR(1234567890123456789, 20), STR(0.1, 25, 20), STR(123.45, 6, 1), STR(-2.5, 3)",
         " 1234567890123456800|       0.1000000000000000| 123.5| -3"},
        {"SELECT STR(12345678901234567.5, 25, 3), STR(99999999999999999999.0, 22), STR(-1.0E19, 22)",
         "    12345678901234568.000| 100000000000000000000| -10000000000000000000"},
        // The escape of LIKE is one character.
        {"SELECT 1 WHERE 'a' LIKE 'a' ESCAPE ''",
         "506,16,1:1:The invalid escape character \"\" was specified in a LIKE predicate."},
        {"DECLARE @e char(1)\nSET @e = ''\nSELECT 1 WHERE 'a' LIKE 'a' ESCAPE @e", "1"},
        {"DECLARE @e varchar(1)\nSET @e = ''\nSELECT 1 WHERE 'a' LIKE 'a' ESCAPE @e",
         "506,16,1:3:The invalid escape character \"\" was specified in a LIKE predicate."},
        {"SELECT 1 WHERE '5%' LIKE '5!%' ESCAPE '!'", "1"},
    });
}

TEST_F(VariantAndLiterals, SqlVariantKeepsItsBaseType)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Vars (k int PRIMARY KEY, v sql_variant NULL)\n"
                                   "INSERT dbo.Vars VALUES (1, CAST(46279.1 AS decimal(8, 2)))\n"
                                   "INSERT dbo.Vars VALUES (2, CAST(7 AS smallint))\n"
                                   "INSERT dbo.Vars VALUES (3, 'abc')\n"
                                   "INSERT dbo.Vars VALUES (4, N'ABC')\n"
                                   "INSERT dbo.Vars VALUES (5, CAST('2024-03-12' AS datetime))\n"
                                   "INSERT dbo.Vars VALUES (6, CAST(2.5 AS float))\n"
                                   "INSERT dbo.Vars VALUES (7, 0x0102)\n"
                                   "INSERT dbo.Vars VALUES (8, CAST(1 AS money))\n"
                                   "INSERT dbo.Vars VALUES (9, NULL)")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.VarEcho @v sql_variant, @o sql_variant OUTPUT AS SET @o = @v")),
              QString());
    check({
        // The reference's example: a decimal keeps its precision and scale.
        {"SELECT SQL_VARIANT_PROPERTY(v, 'BaseType'), SQL_VARIANT_PROPERTY(v, 'Precision'), "
         "SQL_VARIANT_PROPERTY(v, 'Scale') FROM dbo.Vars WHERE v = 46279.1",
         "decimal|8|2"},
        {"SELECT k, SQL_VARIANT_PROPERTY(v, 'BaseType'), SQL_VARIANT_PROPERTY(v, 'MaxLength'), "
         "SQL_VARIANT_PROPERTY(v, 'TotalBytes') FROM dbo.Vars ORDER BY k",
         "1|decimal|5|9/2|smallint|2|4/3|varchar|3|11/4|nvarchar|6|14/5|datetime|8|10/6|float|8|10/7|varbinary|2|6/"
         "8|money|8|10/9|NULL|NULL|NULL"},
        {"SELECT SQL_VARIANT_PROPERTY(v, 'Collation'), SQL_VARIANT_PROPERTY(v, 'Nonsense') FROM dbo.Vars WHERE k IN (1, 3)"
         " ORDER BY k",
         "NULL|NULL/SQL_Latin1_General_CP1_CI_AS|NULL"},
        // Read back as the base value.
        {"SELECT v FROM dbo.Vars WHERE k <> 4 ORDER BY k",
         "46279.10/7/abc/2024-03-12 00:00:00.000/2.5/0x0102/1.0000/NULL"},
        // Compared by family (date and time, approximate numeric, exact numeric, character, binary), then by value.
        {"SELECT k FROM dbo.Vars WHERE v IS NOT NULL ORDER BY v, k", "7/3/4/8/2/1/6/5"},
        {"SELECT k FROM dbo.Vars WHERE v = 'ABC' ORDER BY k", "3/4"},
        {"SELECT k FROM dbo.Vars WHERE v > 7 ORDER BY k", "1/5/6"},
        {"SELECT k FROM dbo.Vars WHERE v = 7", "2"},
        {"SELECT SQL_VARIANT_PROPERTY(MIN(v), 'BaseType'), SQL_VARIANT_PROPERTY(MAX(v), 'BaseType') FROM dbo.Vars",
         "varbinary|datetime"},
        {"SELECT CASE WHEN CAST(1 AS sql_variant) < CAST(CAST(0 AS float) AS sql_variant) THEN 1 ELSE 0 END, "
         "CASE WHEN CAST(1 AS sql_variant) = CAST(1.00 AS sql_variant) THEN 1 ELSE 0 END, "
         "CASE WHEN CAST('b' AS sql_variant) > CAST(9 AS sql_variant) THEN 1 ELSE 0 END",
         "1|1|0"},
        // Back out with CAST and CONVERT, from the base type.
        {"SELECT CAST(v AS int) + 1, CONVERT(varchar(12), v) FROM dbo.Vars WHERE k = 2", "8|7"},
        {"SELECT CONVERT(varchar(12), v, 112), CAST(v AS smalldatetime) FROM dbo.Vars WHERE k = 5",
         "20240312|2024-03-12 00:00:00.000"},
        // Money goes out as money converts: two digits, thousands separators with style 1, four with style 2.
        {"SELECT CONVERT(varchar(20), v), CAST(v AS nvarchar(20)), CONVERT(varchar(20), v, 2) FROM dbo.Vars WHERE k = 8",
         "1.00|1.00|1.0000"},
        {"SELECT CONVERT(varchar(20), CAST(CAST(1234.5 AS smallmoney) AS sql_variant), 1)", "1,234.50"},
        // A literal with a point is numeric.
        {"SELECT SQL_VARIANT_PROPERTY(4.5, 'BaseType'), SQL_VARIANT_PROPERTY(4.5, 'Precision'), "
         "SQL_VARIANT_PROPERTY(4.5, 'Scale')",
         "numeric|2|1"},
        // Variables and parameters.
        {"DECLARE @v sql_variant\nSET @v = CAST(12.50 AS decimal(5, 2))\n"
         "SELECT @v, SQL_VARIANT_PROPERTY(@v, 'BaseType'), SQL_VARIANT_PROPERTY(@v, 'Precision'), "
         "SQL_VARIANT_PROPERTY(@v, 'Scale')",
         "12.50|decimal|5|2"},
        {"EXEC sp_executesql N'SELECT SQL_VARIANT_PROPERTY(@p, ''BaseType''), @p', N'@p sql_variant', @p = 'x'",
         "varchar|x"},
        {"SELECT x FROM (SELECT CAST(10 AS sql_variant) AS x UNION ALL SELECT CAST('9' AS sql_variant) "
         "UNION ALL SELECT CAST(9.5 AS sql_variant)) AS d ORDER BY x",
         "9/9.5/10"},
        {"SELECT COUNT(*), MAX(x) FROM (SELECT CAST(1 AS sql_variant) AS x UNION ALL SELECT CAST(1.0 AS sql_variant) "
         "UNION ALL SELECT CAST('2' AS sql_variant)) AS d GROUP BY x ORDER BY MAX(x)",
         "1|2/2|1"},
        {"SELECT k FROM dbo.Vars WHERE v IN (7, 'abc') ORDER BY k", "2/3/4"},
        {"SELECT k FROM dbo.Vars WHERE v BETWEEN 2 AND 10 ORDER BY k", "2"},
        {"DECLARE @t TABLE (v sql_variant)\nINSERT @t VALUES (CAST(7 AS bigint))\n"
         "SELECT k FROM dbo.Vars WHERE v IN (SELECT v FROM @t)",
         "2"},
        {"SELECT v, SQL_VARIANT_PROPERTY(v, 'BaseType') AS b INTO #copy FROM dbo.Vars WHERE k IN (5, 7)\n"
         "SELECT SQL_VARIANT_PROPERTY(v, 'BaseType'), b FROM #copy ORDER BY v DESC",
         "datetime|datetime/varbinary|varbinary"},
        // Procedures: a parameter and an output keep the argument's type.
        {"DECLARE @o sql_variant\nEXEC dbo.VarEcho 5, @o OUTPUT\nSELECT SQL_VARIANT_PROPERTY(@o, 'BaseType'), @o",
         "int|5"},
        // The catalogue.
        {"SELECT t.xtype, c.length FROM systypes t, syscolumns c WHERE t.name = 'sql_variant' "
         "AND c.id = OBJECT_ID('dbo.Vars') AND c.name = 'v'",
         "98|8016"},
        // What a sql_variant cannot hold.
        {"DECLARE @t TABLE (t text)\nSELECT CAST(t AS sql_variant) FROM @t",
         "529,16,2:2:Explicit conversion from data type text to sql_variant is not allowed."},
        // Operators that take no sql_variant.
        {"SELECT v + 1 FROM dbo.Vars", "8117,16,1:1:Operand data type sql_variant is invalid for add operator."},
        {"SELECT SUM(v) FROM dbo.Vars", "8117,16,1:1:Operand data type sql_variant is invalid for sum operator."},
        {"SELECT -v FROM dbo.Vars", "8117,16,1:1:Operand data type sql_variant is invalid for minus operator."},
        {"SELECT k FROM dbo.Vars WHERE v LIKE 'a%'",
         "8116,16,1:1:Argument data type sql_variant is invalid for argument 1 of like function."},
        {"CREATE TABLE #lob (t ntext, v sql_variant)\nINSERT #lob (v) SELECT t FROM #lob",
         "206,16,2:2:Operand type clash: ntext is incompatible with sql_variant"},
    });
}

} // namespace dbserver::test
