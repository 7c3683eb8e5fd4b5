// Ad-hoc queries on user tables, as a user of the query window writes them,
// and the server's errors for what it rejects.

#include "EngineFixture.h"

namespace dbserver::test {

TEST_F(EngineTest, QueriesOnUserTables)
{
    struct Case {
        const char* sql;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"SELECT name FROM Customers WHERE city = 'BERLIN' ORDER BY name", {"Anna", "Carl"}},
        {"SELECT TOP 2 name FROM dbo.Customers ORDER BY name DESC", {"Carl", "bert"}},
        {"SELECT c.name, count(o.OrderId) AS n, sum(o.Amount) FROM Customers c LEFT JOIN joe.Orders o ON o.CustomerId "
         "= c.id GROUP BY c.name ORDER BY 2 DESC, c.name",
         {"Anna|2|13.00", "bert|1|1.00", "Carl|0|NULL"}},
        {"SELECT name + ' in ' + ISNULL(city, '?') FROM Customers ORDER BY id", {"Anna in Berlin", "bert in ?", "Carl in berlin"}},
        {"SELECT name + city FROM Customers WHERE city IS NULL", {"NULL"}},
        {"SELECT count(*), count(city), count(DISTINCT city) FROM Customers", {"3|2|1"}},
        {"SELECT avg(id), max(name), min(balance) FROM Customers", {"2|Carl|10.50"}},
        {"SELECT name FROM Customers WHERE name LIKE 'b%' OR name LIKE '_arl'", {"bert", "Carl"}},
        {"SELECT name FROM Customers WHERE id IN (SELECT CustomerId FROM joe.Orders WHERE Amount > 2)", {"Anna"}},
        {"SELECT name FROM Customers c WHERE NOT EXISTS (SELECT * FROM joe.Orders o WHERE o.CustomerId = c.id)", {"Carl"}},
        {"SELECT name FROM Customers WHERE balance BETWEEN 10 AND 15", {"Anna"}},
        {"SELECT YEAR(created), DATEPART(hh, created), CONVERT(varchar(10), created, 120) FROM Customers WHERE id = 3",
         {"2005|8|2005-01-13"}},
        {"SELECT DATEDIFF(day, '2005-01-01', created), DATEADD(month, 1, created) FROM Customers WHERE id = 3",
         {"12|2005-02-13 08:05:09.000"}},
        {"SELECT OrderId FROM joe.Orders WHERE Placed > '20050215' ORDER BY OrderId", {"2", "3"}},
        {"SELECT LEN('ab  '), UPPER(N'straße'), LOWER('ÄB'), LTRIM('  x'), SUBSTRING('abcdef', 2, 3), "
         "CHARINDEX('C', 'abcabc'), REPLACE('aXa', 'x', 'y')",
         {"2|STRAßE|äb|x|bcd|3|aya"}},
        {"SELECT CAST('12' AS int) + 1, CAST(7 AS varchar(5)) + 'x', 7 / 2, 7.0 / 2, 7 % 3, '1' + 2", {"13|7x|3|3.500000000000|1|3"}},
        {"SELECT CASE WHEN balance IS NULL THEN 'none' WHEN balance > 15 THEN 'high' ELSE 'low' END FROM Customers "
         "ORDER BY id",
         {"low", "high", "none"}},
        {"SELECT name FROM Customers UNION SELECT ItemName FROM Item ORDER BY name", {"Anna", "bert", "Carl"}},
        {"SELECT x.n FROM (SELECT name AS n FROM Customers WHERE id < 3) AS x ORDER BY x.n", {"Anna", "bert"}},
        {"SELECT [col]]1], [it's] FROM [odd]]name'; x]", {}},
        {"SELECT [GRÖßE] FROM [STRAßE]", {}},
        {"SELECT * FROM joe.Orders WHERE OrderId = 3", {"3|2|1.00|2005-03-02 00:00:00.000"}},
        {"SELECT DB_NAME(), USER_NAME(), USER_NAME(5), OBJECT_NAME(OBJECT_ID('joe.orders')), "
         "SERVERPROPERTY('ProductVersion'), COALESCE(NULL, NULL, 'z'), NULLIF('a', 'A')",
         {"Fixture|dbo|joe|Orders|8.00.2039|z|NULL"}},
        {"SELECT 1 WHERE 'abc' = 'ABC  ' AND N'Ä' = N'ä'", {"1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows(QString::fromUtf8(c.sql)), c.expected) << c.sql;
}

TEST_F(EngineTest, BatchesRunStatementByStatement)
{
    const auto r = run(QStringLiteral("SET NOCOUNT ON\r\nDECLARE @n int, @s varchar(20)\r\n"
                                      "SELECT @n = count(*) FROM Customers\r\nSET @s = 'n=' + CAST(@n AS varchar)\r\n"
                                      "IF EXISTS (SELECT * FROM Customers WHERE id = @n)\r\n\tBEGIN PRINT @s PRINT 'x' END\r\n"
                                      "ELSE PRINT 'no'\r\nIF NOT EXISTS (SELECT 1) PRINT 'never'\r\nSELECT @n"));
    ASSERT_FALSE(r.hasError()) << r.firstError()->text.toStdString();
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].message.text, QStringLiteral("n=3"));
    EXPECT_EQ(r.items[1].message.text, QStringLiteral("x"));
    EXPECT_EQ(r.items[2].rows.rows().front().front().toLongLong(), 3);
}

TEST_F(EngineTest, ChangesCountRowsAndKeepTypes)
{
    auto r = run(QStringLiteral("CREATE TABLE t1 (id int IDENTITY(10, 5), s varchar(3), d datetime NOT NULL DEFAULT "
                                "'2001-02-03')\nINSERT INTO t1 (s) VALUES ('a')\nINSERT t1 (s) SELECT ItemName FROM "
                                "Item\nINSERT INTO t1 (s) SELECT 'b' UNION ALL SELECT 'c'\nUPDATE t1 SET s = s + '!' "
                                "WHERE id > 10\nDELETE FROM t1 WHERE s = 'c!'\nSELECT id, s, d FROM t1 ORDER BY id\n"
                                "SELECT @@IDENTITY\nDROP TABLE t1"));
    ASSERT_FALSE(r.hasError()) << r.firstError()->text.toStdString();
    std::vector<qint64> counts;
    for (const auto& i : r.items)
        if (i.kind == dbclient::ResultItem::Kind::RowCount)
            counts.push_back(i.count);
    EXPECT_EQ(counts, (std::vector<qint64>{1, 0, 2, 2, 1, 2, 1}));
    const auto* rs = r.firstRecordset();
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->rows().size(), 2u);
    EXPECT_EQ(rs->rows()[1][0].toLongLong(), 15);
    EXPECT_EQ(rs->rows()[1][1].toString(), QStringLiteral("b!"));
    EXPECT_EQ(rs->rows()[0][2].toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
    EXPECT_EQ(rs->columns()[2].type, QStringLiteral("datetime"));
}

TEST_F(EngineTest, ServerErrorsWithNumberLevelAndLine)
{
    struct Case {
        const char* sql;
        const char* expected; // number:line:text
    };
    const std::vector<Case> cases = {
        {"SELECT 1\nSELECT * FORM Customers", "170:2:Line 2: Incorrect syntax near 'FORM'."},
        {"SELECT * FROM", "156:1:Incorrect syntax near the keyword 'FROM'."},
        {"SELECT 'abc", "105:1:Unclosed quotation mark before the character string 'abc'."},
        {"SELECT * FORM Customers\nSELECT 'abc", "170:1:Line 1: Incorrect syntax near 'FORM'."},
        {"SELECT 1\n\nSELECT 'abc", "105:3:Unclosed quotation mark before the character string 'abc'."},
        {"SELECT 1 /* open", "113:1:Missing end comment mark '*/'."},
        {"\n\nSELECT * FROM nosuch", "208:3:Invalid object name 'nosuch'."},
        {"SELECT * FROM dbo.ITEM2", "208:1:Invalid object name 'dbo.ITEM2'."},
        {"SELECT nocol FROM Customers", "207:1:Invalid column name 'nocol'."},
        {"SELECT x.name FROM Customers c", "107:1:The column prefix 'x' does not match with a table name or alias name used in the query."},
        {"SELECT ItemName FROM dbo.Item, joe.ITEM", "209:1:Ambiguous column name 'ItemName'."},
        {"CREATE TABLE customers (a int)", "2714:1:There is already an object named 'customers' in the database."},
        {"DROP TABLE nosuch", "3701:1:Cannot drop the table 'nosuch', because it does not exist in the system catalog."},
        {"SELECT CAST('abc' AS int)", "245:1:Syntax error converting the varchar value 'abc' to a column of data type int."},
        {"SELECT @x", "137:1:Must declare the variable '@x'."},
        {"SELECT 1/0", "8134:1:Divide by zero error encountered."},
        {"SELECT nosuchfn(1)", "195:1:'nosuchfn' is not a recognized function name."},
        {"INSERT INTO Customers (city) VALUES ('x')",
         "515:1:Cannot insert the value NULL into column 'name', table 'Fixture.dbo.Customers'; column does not allow nulls. INSERT fails."},
        {"UPDATE c SET name = NULL FROM Customers c WHERE c.id = 1",
         "515:1:Cannot insert the value NULL into column 'name', table 'Fixture.dbo.Customers'; column does not allow nulls. UPDATE fails."},
        {"INSERT INTO joe.Orders (OrderId) VALUES (1)",
         "2627:1:Violation of PRIMARY KEY constraint 'PK__Orders__"},
        {"UPDATE sysobjects SET name = 'x'", "259:1:Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this."},
        {"USE nosuchdb", "911:1:Could not locate entry in sysdatabases for database 'nosuchdb'. No entry found with that name. Make sure that the name is entered correctly."},
        {"COMMIT", "3902:1:The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"EXEC usp_nothere", "2812:1:Could not find stored procedure 'usp_nothere'."},
        {"SELECT id FROM Customers COMPUTE COUNT(id)", "40000:1:'COMPUTE' is not supported by the embedded server."},
        {"CREATE FUNCTION #newf () RETURNS int AS BEGIN RETURN 1 END",
         "40000:1:'temporary functions' is not supported by the embedded server."},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(error(QString::fromUtf8(c.sql)).startsWith(QString::fromUtf8(c.expected)))
            << c.sql << "\n  got: " << error(QString::fromUtf8(c.sql)).toStdString();
}

TEST_F(EngineTest, ResultsBeforeAnErrorAreKept)
{
    const auto r = run(QStringLiteral("PRINT 'a'\nSELECT 1 AS one\nINSERT INTO joe.Orders (OrderId) VALUES (1)\n"
                                      "PRINT 'after statement error'\nSELECT * FROM nosuch\nPRINT 'never'"));
    QStringList kinds;
    for (const auto& i : r.items)
        kinds << (i.kind == dbclient::ResultItem::Kind::Rows       ? QStringLiteral("rows")
                  : i.kind == dbclient::ResultItem::Kind::RowCount ? QStringLiteral("count")
                                                                   : QString::number(i.message.number));
    EXPECT_EQ(kinds, (QStringList{"0", "rows", "count", "2627", "3621", "0", "208"}));
    EXPECT_EQ(r.items[3].message.severity, 14);
    EXPECT_EQ(r.items[3].message.line, 3);
}

TEST_F(EngineTest, NamesNeverChangeWhatAStatementDoes)
{
    // Names and values with quotes, brackets and semicolons stay data.
    const auto r = run(QStringLiteral("CREATE TABLE [a]]b'; DROP TABLE Customers --] ([x'); --] nvarchar(40))\n"
                                      "INSERT INTO [a]]b'; DROP TABLE Customers --] VALUES (N'1''); DROP TABLE Item; --')\n"
                                      "SELECT [x'); --] FROM [a]]b'; DROP TABLE Customers --]\n"
                                      "DROP TABLE [a]]b'; DROP TABLE Customers --]"));
    ASSERT_FALSE(r.hasError()) << r.firstError()->text.toStdString();
    EXPECT_EQ(r.firstRecordset()->rows().front().front().toString(), QStringLiteral("1'); DROP TABLE Item; --"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sysobjects WHERE name IN ('Customers', 'Item')")),
              QStringList{"3"});
}

TEST_F(EngineTest, TransactionsRollBackEverything)
{
    ASSERT_FALSE(run(QStringLiteral("BEGIN TRAN\nCREATE TABLE tx (a int)\nINSERT INTO tx VALUES (1)\nROLLBACK")).hasError());
    EXPECT_TRUE(error(QStringLiteral("SELECT * FROM tx")).startsWith(QStringLiteral("208:")));
    const auto r = run(QStringLiteral("BEGIN TRANSACTION\nINSERT INTO Item VALUES ('kept')\n"
                                      "INSERT INTO Item VALUES ('far too long for the column')\nCOMMIT TRAN\n"
                                      "SELECT ItemName FROM Item\nDELETE FROM Item"));
    ASSERT_TRUE(r.hasError());
    EXPECT_EQ(r.firstError()->number, 8152);
    EXPECT_EQ(r.firstRecordset()->rows().size(), 1u);
}

TEST_F(EngineTest, ParseOnlyRunsNothing)
{
    EXPECT_FALSE(m_session->parseOnly(QStringLiteral("DROP TABLE Customers")).hasError());
    const auto r = m_session->parseOnly(QStringLiteral("SELECT 1\nSELECT FROM WHERE"));
    ASSERT_TRUE(r.hasError());
    EXPECT_EQ(r.firstError()->line, 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Customers")), QStringList{"3"});
}

TEST_F(EngineTest, ParseOnlySplitsAtGoLinesOfCodeOnly)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        // script, first error "number:line" or ""
        {"CREATE TABLE [a]]b'c] (x int)\nGO\nSELECT 1\r\n  GO \r\nSELECT 2", ""},
        {"SELECT 1\n/*\nGO\n*/\nSELECT 2", ""},
        {"SELECT 'a\nGO\nb'\nGO\nSELECT 2", ""},
        {"SELECT 1 AS [x\nGO\n]\nGO\nSELECT 2", ""},
        {"SELECT 1 AS \"x\nGO\n\"\nGO\nSELECT 2", ""},
        {"SELECT 1 AS go\nGO\n\nSELECT FROM", "156:2"},
        {"SELECT 1\nGO\nSELECT 'open", "105:1"},
    };
    for (const auto& [script, expected] : cases) {
        const auto r = m_session->parseOnly(QString::fromLatin1(script));
        const auto* e = r.firstError();
        EXPECT_EQ(e ? QStringLiteral("%1:%2").arg(e->number).arg(e->line) : QString(), QLatin1String(expected)) << script;
    }
}

} // namespace dbserver::test
