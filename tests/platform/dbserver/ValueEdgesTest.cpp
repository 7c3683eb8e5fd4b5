// Values at the edges of their types: every character of a text is kept,
// embedded NULs included; what leaves a type's range is the server's error;
// what the server refuses is refused with its message.

#include "EngineFixture.h"

#include "platform/dbclient/Connection.h"
#include "platform/dbclient/Results.h"

#include <algorithm>

namespace dbserver::test {

using ValueEdges = StatementCases;

TEST_F(ValueEdges, EmbeddedNulsAreKeptEndToEnd)
{
    // One column of each string type holds the same value, so each storage path is measured;
    // char(6) pads the four characters with two spaces, which is why its DATALENGTH is 6 while LEN
    // gives 4.
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE TABLE dbo.Nuls (k int, v varchar(10), c char(6), n nvarchar(10), t text, nt ntext)")),
              QString());
    // The procedure appends a NUL to its input before handing it back, so a 4-byte input must
    // return as 5 bytes through the OUTPUT parameter.
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE PROCEDURE dbo.NulEcho @p varchar(10), @o varchar(10) OUTPUT AS SET @o = @p + CHAR(0)")),
              QString());
    // The function appends NCHAR(0) in nvarchar: N'a' + NCHAR(0) + NCHAR(0) is three characters,
    // six bytes. In the checks below LEN counts the NUL and trims only spaces, so LEN(@v + 'q') is
    // 5; REPLACE of 'y' by 'ww' gives 5 bytes; the nvarchar convert doubles 4 to 8; and the
    // UPDATE's appended NUL makes v 5 bytes, which the later SELECT into a variable and the cursor
    // fetch must both keep.
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.NulTail (@p nvarchar(10)) RETURNS nvarchar(10) AS\n"
                                   "BEGIN RETURN @p + NCHAR(0) END")),
              QString());
    // DATALENGTH and LEN of each path: 'x' NUL 'yz' is 4 characters.
    check({
        {"SELECT DATALENGTH('a' + CHAR(0) + 'b'), LEN('a' + CHAR(0) + 'b'), DATALENGTH(N'a' + NCHAR(0) + N'b'), "
         "DATALENGTH(CHAR(0)), DATALENGTH(CHAR(0) + CHAR(0))",
         "3|3|6|1|2"},
        {"DECLARE @v varchar(10)\nSET @v = 'x' + CHAR(0) + 'yz'\nSELECT DATALENGTH(@v), LEN(@v + 'q'), "
         "DATALENGTH(SUBSTRING(@v, 2, 2)), DATALENGTH(UPPER(@v)), DATALENGTH(REPLACE(@v, 'y', 'ww')), "
         "DATALENGTH(CAST(@v AS char(6))), DATALENGTH(CONVERT(nvarchar(10), @v)), CAST(@v AS varbinary(10))",
         "4|5|2|4|5|6|8|0x7800797A"},
        {"INSERT dbo.Nuls VALUES (1, 'x' + CHAR(0) + 'yz', 'x' + CHAR(0) + 'yz', N'x' + NCHAR(0) + N'yz', "
         "'x' + CHAR(0) + 'yz', N'x' + NCHAR(0) + N'yz')\n"
         "UPDATE dbo.Nuls SET v = v + CHAR(0) WHERE k = 1\n"
         "SELECT DATALENGTH(v), DATALENGTH(c), DATALENGTH(n), DATALENGTH(t), DATALENGTH(nt), LEN(c) FROM dbo.Nuls",
         "5|6|8|4|8|4"},
        {"DECLARE @v varchar(10)\nSELECT @v = v FROM dbo.Nuls WHERE k = 1\nSELECT DATALENGTH(@v)", "5"},
        {"DECLARE @v varchar(10)\nSET @v = 'x' + CHAR(0) + 'yz'\n"
         "EXEC sp_executesql N'SELECT DATALENGTH(@p), DATALENGTH(@p + ''!'')', N'@p varchar(10)', @p = @v",
         "4|5"},
        {"DECLARE @v varchar(10), @o varchar(10)\nSET @v = 'x' + CHAR(0) + 'yz'\nEXEC dbo.NulEcho @v, @o OUTPUT\n"
         "SELECT DATALENGTH(@o), DATALENGTH(dbo.NulTail(N'a' + NCHAR(0)))",
         "5|6"},
        {"SELECT 'x' + CHAR(0) + 'yz' AS v INTO #n\nDECLARE @t TABLE (v varchar(10))\nINSERT @t SELECT v FROM #n\n"
         "SELECT DATALENGTH(n.v), DATALENGTH(t.v), DATALENGTH(MAX(t.v)) FROM #n AS n, @t AS t GROUP BY n.v, t.v",
         "4|4|4"},
        {"DECLARE c CURSOR FOR SELECT v FROM dbo.Nuls\nDECLARE @v varchar(10)\nOPEN c\nFETCH c INTO @v\nCLOSE c\n"
         "DEALLOCATE c\nSELECT DATALENGTH(@v)",
         "5"},
    });

    // A NUL written inside a literal.
    const QString nul(QChar(0));
    // The NUL sits in the batch text itself rather than being built with CHAR(0); the expected 3
    // and 6 bytes match the concatenated form, so the literal must keep the NUL and the statement
    // must go on past it.
    EXPECT_EQ(outcome(QStringLiteral("SELECT DATALENGTH('a%1b'), DATALENGTH(N'a%1b')").arg(nul)), QStringLiteral("3|6"));

    // The values the client reads back, from a held result and from the client's recordset.
    const QString expected = QStringLiteral("x") + QChar(0) + QStringLiteral("yz");
    // The held result holds the table's single row, k = 1.
    const auto r = run(QStringLiteral("SELECT v, c, n, t, nt FROM dbo.Nuls"));
    ASSERT_FALSE(r.firstError());
    const auto row = r.firstRecordset()->rows().at(0);
    // v carries the NUL appended by the UPDATE, so five characters come back.
    EXPECT_EQ(row.at(0).toString(), expected + QChar(0));
    // The NUL counts as one of char(6)'s six characters, so only two pad spaces follow.
    EXPECT_EQ(row.at(1).toString(), expected + u' ' + u' ');
    // n, t and nt hold exactly the inserted four characters; the column index is streamed so a
    // failure names the column.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(row.at(i).toString(), expected) << i;

    // Called before Open, whose connection string names the server as embedded with the fixture's
    // folder.
    registerEmbeddedServer();
    dbclient::Connection c;
    c.Open(QStringLiteral("Driver={SQL Server};Server=embedded:%1;Database=Fixture;Trusted_Connection=yes;")
               .arg(folder()));
    // Appending '!' to n puts text after the NUL, so the client must read past the NUL to return
    // 'x' NUL 'yz!'.
    dbclient::Recordset rs = c.OpenRecordset(QStringLiteral("SELECT v, n + N'!' AS e FROM dbo.Nuls"));
    // Eof being false means the recordset has its row before Fields is read.
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("v")).toString(), expected + QChar(0));
    EXPECT_EQ(rs.Fields(QStringLiteral("e")).toString(), expected + u'!');
    c.Close();
    // Cleanup in one batch; its outcome is not checked.
    run(QStringLiteral("DROP TABLE dbo.Nuls\nDROP PROCEDURE dbo.NulEcho\nDROP FUNCTION dbo.NulTail"));
}

TEST_F(ValueEdges, ResultsOutsideTheirTypeAreTheServersOverflow)
{
    // money runs from -922337203685477.5808 to 922337203685477.5807, so negating the minimum
    // overflows while negating the maximum does not; smallmoney likewise at -214748.3648. Two
    // 922337203685477 values sum past money's maximum, and a third negative value does not help
    // because the running sum overflows first. The smallmoney sum 429496 is outside smallmoney yet
    // succeeds, so its result type is wider. AVG of -7, 2, 2 is -3 / 3 = -1; AVG DISTINCT of -7
    // and 2 is -5 / 2, truncated to -2; the products total -70000 + 20000 + 20000 = -30000.
    check({
        // Negation in the operand's type.
        {"SELECT -CAST(-922337203685477.5808 AS money)",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type money."},
        {"SELECT -CAST(-214748.3648 AS smallmoney)",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type smallmoney."},
        {"SELECT -CAST(-922337203685477.5807 AS money), -CAST(214748.3647 AS smallmoney), -CAST(1.5 AS decimal(2,1))",
         "922337203685477.5807|-214748.3647|-1.5"},
        // Sums and averages are kept in their result's type, step by step.
        {"SELECT 1\nSELECT SUM(m) FROM (SELECT CAST(922337203685477 AS money) AS m\n"
         "UNION ALL SELECT CAST(922337203685477 AS money)) AS x",
         "8115,16,1:2:Arithmetic overflow error converting expression to data type money."},
        {"SELECT AVG(m) FROM (SELECT CAST(922337203685477 AS money) AS m UNION ALL SELECT $922337203685477) AS x",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type money."},
        {"SELECT SUM(m) FROM (SELECT CAST(214748 AS smallmoney) AS m UNION ALL SELECT CAST(214748 AS smallmoney)) AS x",
         "429496.0000"},
        {"SELECT SUM(m) FROM (SELECT $922337203685477 AS m UNION ALL SELECT $922337203685477 UNION ALL "
         "SELECT -$922337203685477) AS x",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type money."},
        {"SELECT AVG(i) FROM (SELECT 2147483647 AS i UNION ALL SELECT 1) AS x",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT AVG(CAST(i AS bigint)) FROM (SELECT 9223372036854775807 AS i UNION ALL SELECT 1) AS x",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT SUM(d) FROM (SELECT CAST(99999999999999999999999999999999999999 AS decimal(38,0)) AS d "
         "UNION ALL SELECT 1) AS x",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT AVG(i), AVG(DISTINCT i), AVG(CAST(i AS bigint)), AVG(CAST(i AS smallint)), "
         "SUM(CAST(i AS smallint) * 10000) FROM (SELECT -7 AS i UNION ALL SELECT 2 UNION ALL SELECT 2) AS x",
         "-1|-2|-1|-1|-30000"},
        // Dates stay within their type's days; a smalldatetime gives a smalldatetime.
        {"SELECT DATEADD(day, 1, CAST('2079-06-06' AS smalldatetime))",
         "517,16,1:1:Adding a value to a 'smalldatetime' column caused overflow."},
        {"SELECT DATEADD(minute, -1, CAST('1900-01-01' AS smalldatetime))",
         "517,16,1:1:Adding a value to a 'smalldatetime' column caused overflow."},
        {"SELECT 1\nSELECT CAST('2079-06-06' AS smalldatetime) + 1",
         "517,16,1:2:Adding a value to a 'smalldatetime' column caused overflow."},
        {"SELECT DATEADD(day, 1, CAST('9999-12-31' AS datetime))",
         "517,16,1:1:Adding a value to a 'datetime' column caused overflow."},
        {"SELECT DATEADD(ms, -1, CAST('1753-01-01' AS datetime))",
         "517,16,1:1:Adding a value to a 'datetime' column caused overflow."},
        {"SELECT DATEADD(day, 1, CAST('2079-06-05' AS smalldatetime)), DATEADD(second, 30, CAST('2000-01-01' AS "
         "smalldatetime)), DATEADD(second, 29, CAST('2000-01-01' AS smalldatetime))",
         "2079-06-06 00:00:00.000|2000-01-01 00:01:00.000|2000-01-01 00:00:00.000"},
        // Texts that grow stop at the longest of their type.
        {"SELECT DATALENGTH(REPLACE(REPLICATE('a', 8000), 'a', 'bb')), LEN(REPLACE(REPLICATE(N'a', 4000), N'a', N'bb')), "
         "DATALENGTH(STUFF(REPLICATE('a', 8000), 1, 0, 'bb')), LEN(STUFF(REPLICATE(N'a', 4000), 1, 0, N'bb')), "
         "DATALENGTH(REPLICATE(N'ab', 3000)), DATALENGTH(REPLICATE('ab', 5000))",
         "8000|4000|8000|4000|8000|8000"},
        {"DECLARE @n nvarchar(4000)\nSET @n = REPLICATE(N'xy', 1999) + N'z'\n"
         "SELECT RIGHT(REPLACE(@n, N'z', N'zzz'), 2), RIGHT(STUFF(@n, 3999, 1, N'abc'), 2)",
         "zz|ab"},
    });
}

TEST_F(ValueEdges, WhatTheServerRefusesIsRefused)
{
    // Notes holds one row of text and ntext values for the conversion checks; it is dropped at the
    // end together with Wide.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Notes (t text, n ntext)\nINSERT dbo.Notes VALUES ('12', N'7')")),
              QString());
    // The British language is refused by the embedded server itself with its own error 40000, and
    // an empty bracketed name is refused whether it is a column alias, an assignment target or a
    // table alias.
    check({
        {"SELECT CAST('' AS decimal)", "8114,16,5:1:Error converting data type varchar to numeric."},
        {"SELECT CAST(' ' AS decimal(5,2))", "8114,16,5:1:Error converting data type varchar to numeric."},
        {"SELECT CAST('' AS money), CAST('' AS int), CAST('' AS float)", "0.0000|0|0"},
        {"SET FOOBAR ON", "195,15,5:1:'FOOBAR' is not a recognized SET option."},
        {"SELECT 1\nSET NOCOUNT, Showplan_Xml ON", "195,15,5:2:'Showplan_Xml' is not a recognized SET option."},
        {"SET DATEFIRST 8", "2742,16,1:1:SET DATEFIRST 8 is out of range."},
        {"DECLARE @d int\nSET @d = 0\nSET DATEFIRST @d", "2742,16,1:3:SET DATEFIRST 0 is out of range."},
        {"SET LANGUAGE Klingon",
         "2740,16,1:1:SET LANGUAGE failed because 'Klingon' is not an official language name or a language alias on "
         "this SQL Server."},
        {"SET ROWCOUNT 2147483648", "170,15,1:1:Line 1: Incorrect syntax near '2147483648'."},
        {"SET ANSI_WARNINGS, ARITHABORT ON\nSET DATEFIRST 7\nSET LANGUAGE 'us_english'\n"
         "SET ROWCOUNT 2147483647\nSET ROWCOUNT 0\nSELECT 1",
         "1"},
        // A language of the server whose dates this one does not follow.
        {"SET LANGUAGE [British]", "40000,16,1:1:'SET LANGUAGE British' is not supported by the embedded server."},
        {"SELECT 1 AS []",
         "1038,15,1:1:Cannot use empty object or column names. Use a single space if necessary."},
        {"SELECT [] = 1", "1038,15,1:1:Cannot use empty object or column names. Use a single space if necessary."},
        {"SELECT t.n FROM dbo.Notes []",
         "1038,15,1:1:Cannot use empty object or column names. Use a single space if necessary."},
        {"SELECT CHAR(256), CHAR(-1), NCHAR(65536), ASCII(CHAR(255)), UNICODE(NCHAR(256))", "NULL|NULL|NULL|255|256"},
        {"SELECT CAST(t AS int) FROM dbo.Notes",
         "529,16,2:1:Explicit conversion from data type text to int is not allowed."},
        {"SELECT CONVERT(datetime, n) FROM dbo.Notes",
         "529,16,2:1:Explicit conversion from data type ntext to datetime is not allowed."},
        {"SELECT CAST(t AS varchar(5)), CONVERT(nvarchar(5), n) FROM dbo.Notes", "12|7"},
        {"SELECT CONVERT(varchar(30), GETDATE(), 999)",
         "281,16,1:1:999 is not a valid style number when converting from datetime to a character string."},
        {"SELECT CONVERT(varchar(8), CAST('2001-02-03' AS datetime), 112), "
         "CONVERT(varchar(10), CAST('2001-02-03' AS datetime), 120)",
         "20010203|2001-02-03"},
    });

    // Builds the definitions c1 int through c1025 int, one past the 1024-column limit.
    QStringList columns;
    for (int i = 1; i <= 1025; ++i)
        columns << QStringLiteral("c%1 int").arg(i);
    // The error names the first column past the limit, c1025.
    EXPECT_EQ(outcome(QStringLiteral("CREATE TABLE dbo.Wide (%1)").arg(columns.join(QStringLiteral(", ")))),
              QStringLiteral("1702,16,1:1:CREATE TABLE failed because column 'c1025' in table 'Wide' exceeds the "
                             "maximum of 1024 columns."));
    // Dropping c1025 leaves exactly 1024 columns, which must be accepted; the insert into the last
    // column and its read-back show the table is usable.
    columns.removeLast();
    EXPECT_EQ(outcome(QStringLiteral("CREATE TABLE dbo.Wide (%1)\nINSERT dbo.Wide (c1024) VALUES (5)\n"
                                     "SELECT c1024 FROM dbo.Wide")
                          .arg(columns.join(QStringLiteral(", ")))),
              QStringLiteral("5"));
    // Drops both tables created by this test.
    run(QStringLiteral("DROP TABLE dbo.Wide\nDROP TABLE dbo.Notes"));
}

// Views Level1 to Level33 each read the one below, so LevelN sits N views above the table; 32
// levels must work and the 33rd must fail.
TEST_F(ValueEdges, ViewsNestUpToThirtyTwoLevels)
{
    // Two rows give each view two rows, with a = 1 and 2.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Level0 (a int)\nINSERT dbo.Level0 VALUES (1)\n"
                                   "INSERT dbo.Level0 VALUES (2)")),
              QString());
    // View Level i selects a and a * i from Level i-1, so in Level30 b is 30 for a = 1 and 60 for
    // a = 2. Creating Level33 succeeds; the limit is met only when it is read.
    for (int i = 1; i <= 33; ++i)
        ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.Level%1 AS SELECT a, a * %1 AS b FROM dbo.Level%2 WHERE a > 0")
                            .arg(i)
                            .arg(i - 1)),
                  QString())
            << i;
    // The join of Level32 with Level31, filtered by a subquery over Level32, still matches both
    // rows; Level33 exceeds the limit of 32 and gives error 217. The cursor afterwards fetches
    // twice, so @b holds the second row's 60.
    check({
        {"SELECT a, b FROM dbo.Level30 ORDER BY a", "1|30/2|60"},
        {"SELECT COUNT(*) FROM dbo.Level32 AS x JOIN dbo.Level31 AS y ON x.a = y.a "
         "WHERE x.a IN (SELECT a FROM dbo.Level32)",
         "2"},
        {"SELECT a FROM dbo.Level33",
         "217,16,1:1:Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."},
    });
    // Rows of a cursor over a deep view.
    EXPECT_EQ(outcome(QStringLiteral("DECLARE c CURSOR FOR SELECT b FROM dbo.Level30 ORDER BY a\nDECLARE @b int\n"
                                     "OPEN c\nFETCH NEXT FROM c INTO @b\nFETCH NEXT FROM c INTO @b\nCLOSE c\n"
                                     "DEALLOCATE c\nSELECT @b")),
              QStringLiteral("60"));
}

TEST_F(ValueEdges, LoopCountersAndFetchedWholeNumbers)
{
    // With @a = 2 and @b = 3, true tests append lowercase tags and false ones uppercase, so only
    // lowercase may appear; !< reads not less than, !> not greater than. The WHILE tests 2i - 1 <
    // 7, since 0007 + @n * 0 is 7: i = 0 to 3 give -1, 1, 3, 5, and i = 4 gives 7, ending with 4
    // and -4. After three rows n = 3 and s = 60; the ended fetch leaves status -1, making n 300,
    // and that SET leaves @@ROWCOUNT at 1, so s becomes -60.
    check({
        // Every comparison of whole numbers in IF and WHILE, true and false.
        {"DECLARE @a int, @b int, @r varchar(60)\nSELECT @a = 2, @b = 3, @r = 'x'\n"
         "IF @a < @b SET @r = @r + ',lt'\nIF @b < @a SET @r = @r + ',LT'\n"
         "IF @b > @a SET @r = @r + ',gt'\nIF @a > @b SET @r = @r + ',GT'\n"
         "IF @a <= 2 SET @r = @r + ',le'\nIF 3 <= @a SET @r = @r + ',LE'\n"
         "IF @b >= 3 SET @r = @r + ',ge'\nIF @a >= 3 SET @r = @r + ',GE'\n"
         "IF @a = 2 SET @r = @r + ',eq'\nIF @a = 3 SET @r = @r + ',EQ'\n"
         "IF @a <> 3 SET @r = @r + ',ne'\nIF @a <> 2 SET @r = @r + ',NE'\n"
         "IF @a != 3 SET @r = @r + ',bang'\nIF @a != 2 SET @r = @r + ',BANG'\n"
         "IF @a !< 2 SET @r = @r + ',nl'\nIF @a !> 1 SET @r = @r + ',NG'\nSELECT @r",
         "x,lt,gt,le,ge,eq,ne,bang,nl"},
        {"DECLARE @i int, @n int\nSELECT @i = 0, @n = 0\nWHILE @i * 2 - 1 < 0007 + @n * 0 BEGIN SET @i = @i + 1 "
         "SET @n = @n - 1 END\nSELECT @i, @n",
         "4|-4"},
        {"DECLARE @i int\nSET @i = 2147483647\nSET @i = @i + 1",
         "8115,16,1:3:Arithmetic overflow error converting expression to data type int."},
        // The counters a loop reads, named in any case.
        {"DECLARE @n int, @v int, @s int\nSELECT @n = 0, @s = 0\n"
         "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 10 UNION ALL SELECT 20 UNION ALL SELECT 30\n"
         "OPEN c\nFETCH NEXT FROM c INTO @v\n"
         "while @@fetch_status = 0 begin set @n = @n + 1 set @s = @s + @v fetch next from c into @v end\n"
         "IF @@Fetch_Status = -1 SET @n = @n * 100\nIF @@rowcount = 1 SET @s = -@s\nSELECT @n, @s",
         "300|-60"},
        // Whole numbers fetched into whole-number variables: kept where they fit, the overflow where not.
        {"DECLARE @t tinyint, @s smallint, @b bigint\n"
         "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 255, -32768, 2147483647\nOPEN c\n"
         "FETCH NEXT FROM c INTO @t, @s, @b\nSELECT @t, @s, @b",
         "255|-32768|2147483647"},
        {"DECLARE @t tinyint\nDECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 300\nOPEN c\n"
         "FETCH NEXT FROM c INTO @t",
         "220,16,1:4:Arithmetic overflow error for data type tinyint, value = 300."},
        {"DECLARE @s smallint\nDECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT -32769\nOPEN c\n"
         "FETCH NEXT FROM c INTO @s",
         "220,16,1:4:Arithmetic overflow error for data type smallint, value = -32769."},
        // A whole number over one a variable holds, or into a variable of another kind; a NULL over a number;
        // a copy taken before the next fetch keeps its value.
        {"DECLARE @i int, @k int, @v varchar(5), @d decimal(5,1), @f float, @bit bit\n"
         "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 7, 7, 7, 7, 7 UNION ALL SELECT NULL, 8, 8, 8, 8\n"
         "OPEN c\nFETCH NEXT FROM c INTO @i, @v, @d, @f, @bit\nSET @k = @i\n"
         "FETCH NEXT FROM c INTO @i, @v, @d, @f, @bit\nSELECT @k, ISNULL(@i, -1), @v + 'x', @d, @f, @bit",
         "7|-1|8x|8.0|8|1"},
        {"DECLARE @b bit, @t tinyint\nDECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT CAST(1 AS bit), CAST(1 AS bit)\n"
         "OPEN c\nFETCH NEXT FROM c INTO @b, @t\nSELECT @b, @t + 1",
         "1|2"},
        // Datetimes likewise, into datetime, smalldatetime and text variables.
        {"CREATE TABLE #d (k int, d datetime)\nINSERT #d VALUES (1, '20070102 03:04:05.007')\n"
         "INSERT #d VALUES (2, '20080304 05:06:07.993')\n"
         "DECLARE @d datetime, @e datetime, @s smalldatetime, @v varchar(30)\n"
         "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT d, d, d FROM #d ORDER BY k\nOPEN c\n"
         "FETCH NEXT FROM c INTO @d, @s, @v\nSET @e = @d\nFETCH NEXT FROM c INTO @d, @s, @v\n"
         "SELECT CONVERT(varchar(30), @e, 121), CONVERT(varchar(30), @d, 121), CONVERT(varchar(30), @s, 121), @v",
         "2007-01-02 03:04:05.007|2008-03-04 05:06:07.993|2008-03-04 05:06:00.000|Mar  4 2008  5:06AM"},
        // SET of a whole number: kept where it fits the variable's type, converted into others.
        {"DECLARE @i int, @t tinyint, @s smallint, @b bigint, @v varchar(5), @d decimal(4,1), @bit bit\n"
         "SET @i = 254\nSET @t = @i + 1\nSET @s = @i * -2\nSET @b = @i * 1000\nSET @v = @i + 1\n"
         "SET @d = @i - 4\nSET @bit = @i - 254\nSET @t = @t - 5\nSELECT @t, @s, @b, @v + 'x', @d, @bit",
         "250|-508|254000|255x|250.0|0"},
        {"DECLARE @i int, @t tinyint\nSET @i = 255\nSET @t = @i + 1",
         "220,16,1:3:Arithmetic overflow error for data type tinyint, value = 256."},
        {"DECLARE @i int, @s smallint\nSET @i = 32767\nSET @s = @i\nSET @s = @s + 1",
         "220,16,1:4:Arithmetic overflow error for data type smallint, value = 32768."},
    });
}

// The rows a static cursor keeps at OPEN read back as the table gives them: every type, NULL, empty texts
// and bytes, characters past ASCII and embedded NULs, fetched into variables and to the client, in any
// order of fetches.
TEST_F(ValueEdges, RowsKeptByAStaticCursorReadBackAsTheTableGivesThem)
{
    // Row 1 fills every column, row 2 only its key so the rest are NULL, row 3 holds extremes and
    // empty text and bytes, and row 4 has NULs inside v and n next to non-ASCII characters.
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE TABLE dbo.CursorKept (k int, i bigint, f float, r real, m money, d decimal(9,3), dt datetime, "
                  "v varchar(20), n nvarchar(20), b varbinary(8), u uniqueidentifier)\n"
                  "INSERT dbo.CursorKept VALUES (1, 9000000000, 2.5, 1.5, 12.34, 1.25, '20070102 03:04:05.007', 'abc', "
                  "N'\u00e9\u20acx', 0x00FF, '6F9619FF-8B86-D011-B42D-00C04FC964FF')\n"
                  "INSERT dbo.CursorKept (k) VALUES (2)\n"
                  "INSERT dbo.CursorKept VALUES (3, -7, 1e300, -0.25, -0.0001, -999999.999, '17530101', '', N'', 0x, NULL)\n"
                  "INSERT dbo.CursorKept (k, v, n) VALUES (4, 'x' + CHAR(0) + 'y', N'x' + NCHAR(0) + N'\u4e2d')")),
              QString());
    // The cursor and the plain SELECT read these same ten columns, leaving out k.
    const QString columns = QStringLiteral("i, f, r, m, d, dt, v, n, b, u");
    // The variables have the columns' own types, so a fetch converts nothing.
    const QString declare = QStringLiteral(
        "DECLARE @i bigint, @f float, @r real, @m money, @d decimal(9,3), @dt datetime, @v varchar(20), "
        "@n nvarchar(20), @b varbinary(8), @u uniqueidentifier\n");
    // DATALENGTH beside v, n and b tells an empty value, 0, from NULL and shows kept NULs.
    const QString shown = QStringLiteral("SELECT @i, @f, @r, @m, @d, @dt, @v, DATALENGTH(@v), @n, DATALENGTH(@n), @b, "
                                         "DATALENGTH(@b), @u");
    // Same order as columns, as FETCH INTO assigns by position.
    const QString into = QStringLiteral("@i, @f, @r, @m, @d, @dt, @v, @n, @b, @u");
    // Each row reached by another way of fetching; the plain SELECT of the same row gives the expected values.
    const struct {
        // k of the row the last fetch must land on; ORDER BY k makes position and key agree.
        int key;
        const char* before; // fetches that move the cursor first
        // The fetch whose row is compared. Traces: LAST then PRIOR lands on 3; FIRST, ABSOLUTE 3,
        // NEXT on 4; LAST then RELATIVE -3 on 4 - 3 = 1; three NEXTs on 3.
        const char* last;
    } cases[] = {
        {1, "", "FETCH NEXT FROM c"},
        {2, "", "FETCH ABSOLUTE 2 FROM c"},
        {3, "FETCH LAST FROM c", "FETCH PRIOR FROM c"},
        {4, "FETCH FIRST FROM c|FETCH ABSOLUTE 3 FROM c", "FETCH NEXT FROM c"},
        {1, "FETCH LAST FROM c", "FETCH RELATIVE -3 FROM c"},
        {3, "FETCH NEXT FROM c|FETCH NEXT FROM c", "FETCH NEXT FROM c"},
    };
    // Each case runs under a static, a fast-forward and an insensitive scrolling cursor.
    for (const char* declared : {"DECLARE c CURSOR STATIC", "DECLARE c CURSOR FAST_FORWARD",
                                 "DECLARE c INSENSITIVE SCROLL CURSOR"}) {
        // Fast-forward cursors are only fetched with FETCH NEXT here.
        const bool forwardOnly = QByteArrayView(declared).endsWith("FAST_FORWARD");
        for (const auto& c : cases) {
            QStringList fetches;
            // An empty before string adds no leading fetches; otherwise its fetches are split at
            // '|'.
            if (*c.before)
                fetches = QString::fromUtf8(c.before).split(u'|');
            fetches.push_back(QString::fromUtf8(c.last));
            // Cases with any other fetch are skipped for fast-forward, so it runs only the key 1
            // and key 3 cases reached by NEXT alone.
            if (forwardOnly && !std::all_of(fetches.begin(), fetches.end(), [](const QString& f) {
                    return f.startsWith(QLatin1String("FETCH NEXT"));
                }))
                continue;
            // The open text is shared by the variable run and the client run below.
            const QString open =
                QStringLiteral("%1 FOR SELECT %2 FROM dbo.CursorKept ORDER BY k\nOPEN c\n").arg(QLatin1StringView(declared), columns);
            // The plain SELECT assigns the same variables from the row with this key, giving the
            // outcome the fetched batch must match.
            const QString expectedVars = declare
                                         + QStringLiteral("SELECT @i = i, @f = f, @r = r, @m = m, @d = d, @dt = dt, "
                                                          "@v = v, @n = n, @b = b, @u = u FROM dbo.CursorKept WHERE k = %1\n")
                                               .arg(c.key)
                                         + shown;
            const QString intoVars = QStringLiteral(" INTO ") + into;
            // Joining with the INTO suffix and then appending it once more puts INTO after every
            // fetch, e.g. "FETCH LAST FROM c INTO ...\nFETCH PRIOR FROM c INTO ...".
            const QString fetchedVars = declare + open + fetches.join(QString(intoVars + u'\n')) + intoVars
                                        + QStringLiteral("\nCLOSE c DEALLOCATE c\n") + shown;
            // The cursor type and the last fetch are streamed to name the failing case.
            EXPECT_EQ(outcome(fetchedVars), outcome(expectedVars)) << declared << " " << c.last;
            // To the client: the last fetch's row is the batch's last row set.
            const auto r = run(open + fetches.join(u'\n') + QStringLiteral("\nCLOSE c DEALLOCATE c"));
            ASSERT_EQ(r.firstError(), nullptr) << declared << " " << c.last;
            const dbclient::Recordset* fetched = nullptr;
            // Every Rows item replaces the pointer, so it ends on the last fetch's row set.
            for (const auto& item : r.items)
                if (item.kind == dbclient::ResultItem::Kind::Rows)
                    fetched = &item.rows;
            // At least one fetch must have produced rows.
            ASSERT_NE(fetched, nullptr);
            // rowTexts joined by '/' has the same form as outcome, so the client's row compares
            // directly with the plain SELECT's text.
            EXPECT_EQ(rowTexts(*fetched).join(u'/'),
                      outcome(QStringLiteral("SELECT %1 FROM dbo.CursorKept WHERE k = %2").arg(columns).arg(c.key)))
                << declared << " " << c.last;
        }
    }
}

// A row that fails while OPEN reads the query leaves the cursor closed and the session as it was: the
// error is the statement's, a fetch finds the cursor not open, and it opens once the row is mended.
TEST_F(ValueEdges, AnOpenThatFailsOnALaterRowLeavesTheCursorClosed)
{
    // 12 / (3 - k) divides by zero at k = 3, after rows 1 and 2 have been read.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.OpenFails (k int)\nINSERT dbo.OpenFails VALUES (1)\n"
                                   "INSERT dbo.OpenFails VALUES (2)\nINSERT dbo.OpenFails VALUES (3)\n"
                                   "INSERT dbo.OpenFails VALUES (4)")),
              QString());
    // The cursor is declared without LOCAL and the batches below use it across batches; the last
    // batch deallocates it so the next kind can declare c again.
    for (const char* declared : {"DECLARE c CURSOR STATIC", "DECLARE c CURSOR FAST_FORWARD",
                                 "DECLARE c INSENSITIVE SCROLL CURSOR"}) {
        const QString declare =
            QString::fromUtf8(declared) + QStringLiteral(" FOR SELECT k, 12 / (3 - k) FROM dbo.OpenFails ORDER BY k\n");
        // Moving k from 3 to 13 removes the zero divisor: in k order 1, 2, 4, 13 the quotients are
        // 6, 12, -12 and -1 (12 / -10 truncated), four rows summing to 5. k is then set back to 3
        // so the next kind fails the same way.
        check({
            {(declare + QStringLiteral("OPEN c")).toUtf8().constData(), "8134,16,1:2:Divide by zero error encountered."},
            {"DECLARE @k int, @q int\nFETCH NEXT FROM c INTO @k, @q", "16917,16,1:2:Cursor is not open."},
            {"UPDATE dbo.OpenFails SET k = 13 WHERE k = 3\nOPEN c\nDECLARE @k int, @q int, @n int, @s int\n"
             "SELECT @n = 0, @s = 0\nFETCH NEXT FROM c INTO @k, @q\n"
             "WHILE @@FETCH_STATUS = 0 BEGIN SELECT @n = @n + 1, @s = @s + @q FETCH NEXT FROM c INTO @k, @q END\n"
             "CLOSE c\nDEALLOCATE c\nUPDATE dbo.OpenFails SET k = 3 WHERE k = 13\nSELECT @n, @s",
             "4|5"},
        });
    }
}

// Text, ntext and image variables are refused as a fetch's targets; every other text and bytes type takes
// the value.
TEST_F(ValueEdges, FetchTargetsOfTextAndBytesTypes)
{
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.FetchBig @t text, @n ntext, @i image, @which int AS\n"
                                   "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 'a'\nOPEN c\n"
                                   "IF @which = 1 FETCH c INTO @t\nIF @which = 2 FETCH c INTO @n\n"
                                   "IF @which = 3 FETCH c INTO @i")),
              QString());
    // Fixed-length targets pad: 'ab' in char(3) shows 'ab ' before the dot, N'e' in nchar(2) shows
    // 'e ', and 0x01 in binary(2) becomes 0x0100.
    check({
        {"EXEC dbo.FetchBig 'x', N'y', 0x01, 1", "16927,16,1:4:Cannot fetch into text, ntext, and image variables."},
        {"EXEC dbo.FetchBig 'x', N'y', 0x01, 2", "16927,16,1:5:Cannot fetch into text, ntext, and image variables."},
        {"EXEC dbo.FetchBig 'x', N'y', 0x01, 3", "16927,16,1:6:Cannot fetch into text, ntext, and image variables."},
        {"DECLARE @c char(3), @v varchar(3), @n nchar(2), @w nvarchar(3), @s sysname, @b binary(2), "
         "@y varbinary(3)\n"
         "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 'ab', 'cd', N'e', N'fg', 'hi', 0x01, 0x0203\nOPEN c\n"
         "FETCH c INTO @c, @v, @n, @w, @s, @b, @y\n"
         "SELECT @c + '.', @v, @n + N'.', @w, @s, @b, @y",
         "ab .|cd|e .|fg|hi|0x0100|0x0203"},
    });
}

} // namespace dbserver::test
