// Values at the edges of their types: every character of a text is kept,
// embedded NULs included; what leaves a type's range is the server's error;
// what the server refuses is refused with its message.

#include "EngineFixture.h"

#include "platform/dbclient/Connection.h"
#include "platform/dbclient/Results.h"

namespace dbserver::test {

namespace {

struct Case {
    const char* sql;
    const char* expected;
};

} // namespace

class ValueEdges : public EngineTest {
protected:
    // The first error as "number,level,state:line:text", or the rows of the first row set joined by "/".
    QString outcome(const QString& sql)
    {
        const auto r = run(sql);
        if (const auto* e = r.firstError())
            return QStringLiteral("%1,%2,%3:%4:%5").arg(e->number).arg(e->severity).arg(e->state).arg(e->line).arg(e->text);
        const dbclient::Recordset* rs = r.firstRecordset();
        return rs ? rowTexts(*rs).join(u'/') : QString();
    }
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    }
};

TEST_F(ValueEdges, EmbeddedNulsAreKeptEndToEnd)
{
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE TABLE dbo.Nuls (k int, v varchar(10), c char(6), n nvarchar(10), t text, nt ntext)")),
              QString());
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE PROCEDURE dbo.NulEcho @p varchar(10), @o varchar(10) OUTPUT AS SET @o = @p + CHAR(0)")),
              QString());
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
    EXPECT_EQ(outcome(QStringLiteral("SELECT DATALENGTH('a%1b'), DATALENGTH(N'a%1b')").arg(nul)), QStringLiteral("3|6"));

    // The values the client reads back, from a held result and from the client's recordset.
    const QString expected = QStringLiteral("x") + QChar(0) + QStringLiteral("yz");
    const auto r = run(QStringLiteral("SELECT v, c, n, t, nt FROM dbo.Nuls"));
    ASSERT_FALSE(r.firstError());
    const auto row = r.firstRecordset()->rows().at(0);
    EXPECT_EQ(row.at(0).toString(), expected + QChar(0));
    EXPECT_EQ(row.at(1).toString(), expected + u' ' + u' ');
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(row.at(i).toString(), expected) << i;

    registerEmbeddedServer();
    dbclient::Connection c;
    c.Open(QStringLiteral("Driver={SQL Server};Server=embedded:%1;Database=Fixture;Trusted_Connection=yes;")
               .arg(folder()));
    dbclient::Recordset rs = c.OpenRecordset(QStringLiteral("SELECT v, n + N'!' AS e FROM dbo.Nuls"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("v")).toString(), expected + QChar(0));
    EXPECT_EQ(rs.Fields(QStringLiteral("e")).toString(), expected + u'!');
    c.Close();
    run(QStringLiteral("DROP TABLE dbo.Nuls\nDROP PROCEDURE dbo.NulEcho\nDROP FUNCTION dbo.NulTail"));
}

} // namespace dbserver::test
