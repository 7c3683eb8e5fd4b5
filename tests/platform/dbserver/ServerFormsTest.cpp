// Forms the server takes that the engine once refused, and the server's capacity limits:
// each taken form runs and gives its rows, each form past a limit or not built here
// answers with its number, beside a near form that runs.

#include "EngineFixture.h"

#include <QRegularExpression>

namespace dbserver::test {

namespace {

// Every test starts with table af holding (1,'ann') and (2,'Bob'). Each ends by dropping af and
// whichever of af_p, af_f and af_t exist, so a failing test leaves nothing behind for the next
// one.
class ServerForms : public StatementCases {
protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE af (a int, b varchar(10)) "
                                       "INSERT af VALUES (1, 'ann') INSERT af VALUES (2, 'Bob')")),
                  QString());
    }
    void TearDown() override
    {
        // Results are ignored. af is dropped unguarded because SetUp always creates it, and the
        // others are dropped only if OBJECT_ID finds them.
        for (const char* drop :
             {"DROP TABLE af", "IF OBJECT_ID('af_p') IS NOT NULL DROP PROCEDURE af_p",
              "IF OBJECT_ID('af_f') IS NOT NULL DROP FUNCTION af_f", "IF OBJECT_ID('af_t') IS NOT NULL DROP TABLE af_t"})
            run(QString::fromLatin1(drop));
        StatementCases::TearDown();
    }
    // The texts of the batch's PRINT messages, in order.
    QStringList printed(const QString& sql)
    {
        QStringList texts;
        // Rows and error messages are skipped, so only the informational texts, such as PRINT
        // output, are kept.
        for (const dbclient::ResultItem& item : run(sql).items)
            if (item.kind == dbclient::ResultItem::Kind::Message && !item.message.isError())
                texts << item.message.text;
        return texts;
    }
};

} // namespace

TEST_F(ServerForms, SystemFunctionsHaveTheirTypesAndValues)
{
    // Expected rows join columns with '|' and rows with '/', and an empty expectation means the
    // statement returned nothing. Counters that grow are checked only as ranges. Outside any
    // module @@PROCID is 0, and the misspelt @@PROC_ID is treated as an undeclared variable.
    check({
        {"SELECT @@PROCID, @@LANGID, @@REMSERVER, @@MAX_CONNECTIONS, @@TIMETICKS, @@IO_BUSY, @@PACK_RECEIVED, "
         "@@PACK_SENT, @@PACKET_ERRORS, @@TOTAL_ERRORS",
         "0|0|NULL|32767|31250|0|0|0|0|0"},
        {"SELECT CASE WHEN @@CPU_BUSY >= 0 AND @@IDLE >= 0 AND @@CONNECTIONS > 0 AND @@TOTAL_READ >= 0 "
         "AND @@TOTAL_WRITE >= 0 THEN 'yes' END",
         "yes"},
        {"SELECT SQL_VARIANT_PROPERTY(@@LANGID, 'BaseType'), SQL_VARIANT_PROPERTY(@@CPU_BUSY, 'BaseType'), "
         "SQL_VARIANT_PROPERTY(@@PROCID, 'BaseType')",
         "smallint|int|int"},
        {"SELECT @@PROC_ID", "137,15,2:1:Must declare the variable '@@PROC_ID'."},
        // The running module's id: a procedure's, a function's, a trigger's.
        {"CREATE PROCEDURE af_p AS SELECT OBJECT_NAME(@@PROCID)", ""},
        {"EXEC af_p", "af_p"},
        {"CREATE FUNCTION af_f () RETURNS int AS BEGIN RETURN @@PROCID END", ""},
        {"SELECT CASE WHEN dbo.af_f() = OBJECT_ID('af_f') THEN 'same' END, @@PROCID", "same|0"},
    });
    // The trigger fires on an UPDATE that changes no value and prints its own name.
    ASSERT_EQ(error(QStringLiteral("CREATE TRIGGER af_tr ON af FOR UPDATE AS PRINT OBJECT_NAME(@@PROCID)")), QString());
    EXPECT_EQ(printed(QStringLiteral("UPDATE af SET a = a WHERE a = 1")), QStringList{"af_tr"});
    // af_p is altered to call af_p2 before af_p2 exists, and the call resolves when it runs. The
    // printed order shows @@PROCID returns to 0 in the batch after the nested calls end.
    ASSERT_EQ(error(QStringLiteral("ALTER PROCEDURE af_p AS PRINT OBJECT_NAME(@@PROCID) EXEC af_p2")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE af_p2 AS PRINT OBJECT_NAME(@@PROCID)")), QString());
    EXPECT_EQ(printed(QStringLiteral("EXEC af_p PRINT @@PROCID")), (QStringList{"af_p", "af_p2", "0"}));
    // af_p2 is not in TearDown's list, so it is dropped here.
    run(QStringLiteral("DROP PROCEDURE af_p2"));
}

TEST_F(ServerForms, CollateTakesTheEngineCollation)
{
    // Case-insensitive collations are accepted: 'ANN' matches 'ann', and DESC puts Bob before ann
    // regardless of case. Binary and case-sensitive collations are refused with 40000, and a bare
    // COLLATE is a syntax error.
    check({
        {"SELECT b FROM af ORDER BY b COLLATE SQL_Latin1_General_CP1_CI_AS DESC", "Bob/ann"},
        {"SELECT a FROM af WHERE b = 'ANN' COLLATE database_default", "1"},
        {"SELECT b COLLATE Latin1_General_CI_AS + 'x' FROM af WHERE a = 2", "Bobx"},
        {"SELECT b FROM af ORDER BY b COLLATE Latin1_General_BIN",
         "40000,16,1:1:'COLLATE Latin1_General_BIN' is not supported by the embedded server."},
        {"SELECT a FROM af WHERE b = 'ann' COLLATE Latin1_General_CS_AS",
         "40000,16,1:1:'COLLATE Latin1_General_CS_AS' is not supported by the embedded server."},
        {"SELECT a FROM af ORDER BY b COLLATE", "156,15,1:1:Incorrect syntax near the keyword 'COLLATE'."},
    });
}

TEST_F(ServerForms, SetStatisticsIsTaken)
{
    // The TIME, IO and PROFILE options are taken and leave the query's rows unchanged. XML is not
    // taken and gives a syntax error.
    check({
        {"SET STATISTICS TIME ON SELECT a FROM af WHERE a = 1 SET STATISTICS TIME OFF", "1"},
        {"SET STATISTICS IO ON SELECT a FROM af WHERE a = 2 SET STATISTICS IO OFF", "2"},
        {"SET STATISTICS PROFILE ON SET STATISTICS PROFILE OFF SELECT COUNT(*) FROM af", "2"},
        {"SET STATISTICS XML ON", "170,15,1:1:Line 1: Incorrect syntax near 'XML'."},
    });
}

TEST_F(ServerForms, StatementsNotBuiltAreRefusedByName)
{
    // Each unbuilt statement is refused with 40000 naming its keyword, including OPENROWSET inside
    // a SELECT.
    check({
        {"BACKUP DATABASE Fixture TO DISK = 'c:\\fixture.bak' WITH INIT",
         "40000,16,1:1:'BACKUP' is not supported by the embedded server."},
        {"RESTORE DATABASE Fixture FROM DISK = 'c:\\fixture.bak' WITH REPLACE",
         "40000,16,1:1:'RESTORE' is not supported by the embedded server."},
        {"BULK INSERT af FROM 'c:\\af.txt' WITH (FIELDTERMINATOR = ',')",
         "40000,16,1:1:'BULK INSERT' is not supported by the embedded server."},
        {"SHUTDOWN WITH NOWAIT", "40000,16,1:1:'SHUTDOWN' is not supported by the embedded server."},
        {"SELECT r.a FROM OPENROWSET('SQLOLEDB', 'srv'; 'sa'; 'pw', 'SELECT 1 AS a') AS r",
         "40000,16,1:1:'OPENROWSET' is not supported by the embedded server."},
        {"BACKUP LOG Fixture WITH TRUNCATE_ONLY", "40000,16,1:1:'BACKUP' is not supported by the embedded server."},
        // A procedure holding one is created; what stands before it runs.
        {"CREATE PROCEDURE af_p AS SELECT a FROM af WHERE a = 1 BULK INSERT af FROM 'c:\\af.txt'", ""},
    });
    // Running the procedure yields the SELECT's row and then the BULK INSERT's error in one
    // result.
    const auto r = run(QStringLiteral("EXEC af_p"));
    ASSERT_NE(r.firstRecordset(), nullptr);
    EXPECT_EQ(rowTexts(*r.firstRecordset()), QStringList{"1"});
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(r.firstError()->text, QStringLiteral("'BULK INSERT' is not supported by the embedded server."));
}

TEST_F(ServerForms, BinaryBecomesAUniqueidentifierInTheServersByteOrder)
{
    // The first four bytes are reversed, then each of the next two pairs, and the last eight are
    // kept: 00112233 becomes 33221100, and 4455 becomes 5544. Shorter binary is padded with zero
    // bytes on the right. Text that looks like hex is still text and fails to convert.
    check({
        {"SELECT CAST(0x00112233445566778899AABBCCDDEEFF AS uniqueidentifier)", "33221100-5544-7766-8899-AABBCCDDEEFF"},
        // A pair as the server converts it.
        {"SELECT CAST(0x36ECC26D4BC73B49A0CEC6CC8BBFB5E3 AS uniqueidentifier)", "6DC2EC36-C74B-493B-A0CE-C6CC8BBFB5E3"},
        {"SELECT CONVERT(uniqueidentifier, CAST(0x0011 AS varbinary(2)))", "00001100-0000-0000-0000-000000000000"},
        {"SELECT CASE WHEN CAST(CAST('33221100-5544-7766-8899-AABBCCDDEEFF' AS uniqueidentifier) AS binary(16)) "
         "= 0x00112233445566778899AABBCCDDEEFF THEN 'same' END",
         "same"},
        {"SELECT CAST('0x0011' AS uniqueidentifier)",
         "8169,16,2:1:Syntax error converting from a character string to uniqueidentifier."},
    });
}

TEST_F(ServerForms, ANameStandsForItsTextAsAnArgument)
{
    // [dbo.af_p] is a single identifier whose text names owner and procedure. A double-quoted name
    // is taken as the argument under either QUOTED_IDENTIFIER setting.
    check({
        {"CREATE PROCEDURE af_p AS SELECT 1", ""},
        {"EXEC sp_helptext [dbo.af_p]", "CREATE PROCEDURE af_p AS SELECT 1"},
        {"SET QUOTED_IDENTIFIER ON EXEC sp_helptext \"af_p\"", "CREATE PROCEDURE af_p AS SELECT 1"},
        {"SET QUOTED_IDENTIFIER OFF EXEC sp_helptext \"af_p\"", "CREATE PROCEDURE af_p AS SELECT 1"},
        {"EXEC sp_helptext [dbo.af_none]", "15009,16,1:1:The object 'dbo.af_none' does not exist in database 'Fixture'."},
    });
    EXPECT_EQ(error(QStringLiteral("SET QUOTED_IDENTIFIER ON EXEC sp_help \"af\"")), QString());
}

TEST_F(ServerForms, ATableWhoseNameBeginsWithAnAtSign)
{
    // The bracketed [@x] is a table, separate from the table variable @x declared afterwards. A
    // second drop of the table gives 3701.
    check({
        {"CREATE TABLE [@x] (a int) INSERT [@x] VALUES (5)", ""},
        {"SELECT a FROM dbo.[@x]", "5"},
        {"SELECT COUNT(*) FROM sysobjects WHERE name = '@x' AND xtype = 'U'", "1"},
        {"DROP TABLE dbo.[@x]", ""},
        {"SELECT COUNT(*) FROM sysobjects WHERE name = '@x'", "0"},
        {"DROP TABLE dbo.[@x]",
         "3701,11,5:1:Cannot drop the table 'dbo.@x', because it does not exist in the system catalog."},
        {"DECLARE @x TABLE (a int) INSERT @x VALUES (6) SELECT a FROM @x", "6"},
    });
}

// The server's capacity: 1,024 parameters a procedure.
TEST_F(ServerForms, AProcedureTakesAtMost1024Parameters)
{
    // Builds n int parameters @p0 to @p(n-1), each defaulting to its own index, and a body adding
    // the first and last. For n = 1024, @p0 defaults to 0 and @p1023 = 1 is passed, giving 1.
    auto procedure = [](int n) {
        QStringList parameters;
        for (int i = 0; i < n; ++i)
            parameters << QStringLiteral("@p%1 int = %1").arg(i);
        return QStringLiteral("CREATE PROCEDURE af_p %1 AS SELECT @p0 + @p%2").arg(parameters.join(u','), QString::number(n - 1));
    };
    EXPECT_EQ(error(procedure(1024)), QString());
    EXPECT_EQ(rows(QStringLiteral("EXEC af_p @p1023 = 1")), QStringList{"1"});
    run(QStringLiteral("DROP PROCEDURE af_p"));
    // 1025 and 4000 parameters are both refused with 180, and the count query below confirms no
    // procedure was left behind.
    for (const int n : {1025, 4000})
        EXPECT_EQ(outcome(procedure(n)),
                  QStringLiteral("180,15,1:1:There are too many parameters in this CREATE PROCEDURE statement. The "
                                 "maximum number is 1024."))
            << n;
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'af_p'")), QStringList{"0"});
}

// A very long IN list gives its rows, or the server's own message when it is too big: never an internal error.
TEST_F(ServerForms, AVeryLongInListAnswers)
{
    QStringList items;
    // The values start at 2, so only the row with a = 2 can match. The full list may instead end
    // with 8623 or 701.
    for (int i = 0; i < 300000; ++i)
        items << QString::number(i + 2);
    const QString answer = outcome(QStringLiteral("SELECT a FROM af WHERE a IN (%1)").arg(items.join(u',')));
    EXPECT_TRUE(answer == u"2" || answer.startsWith(u"8623,") || answer.startsWith(u"701,")) << answer.left(200).toStdString();
    // A list of the first 1000 values runs and finds that row.
    EXPECT_EQ(outcome(QStringLiteral("SELECT a FROM af WHERE a IN (%1)").arg(items.mid(0, 1000).join(u','))), QStringLiteral("2"));
    // Text values are held one a parameter: past SQLite's count of them, the server's message.
    QStringList values;
    // None of 'v0' to 'v299999' equals 'ann' or 'Bob', so NOT IN keeps both rows unless the server
    // refuses with 8623.
    for (int i = 0; i < 300000; ++i)
        values << QStringLiteral("'v%1'").arg(i);
    const QString text = outcome(QStringLiteral("SELECT a FROM af WHERE b NOT IN (%1)").arg(values.join(u',')));
    EXPECT_TRUE(text == u"1/2"
                || text.startsWith(u"8623,16,1:1:Internal Query Processor Error: The query processor could not produce"))
        << text.left(200).toStdString();
}

TEST_F(ServerForms, SetStatisticsGivesTheServerMessages)
{
    // Each message with its digits as # and in the batch's order: the compile time first, then after each
    // statement the tables it read and its times; only statements run from the batch on are measured.
    auto shapes = [&](const QString& sql) {
        QStringList out;
        // Recordsets become "rows", each message has every run of digits replaced by "#", and
        // every message must have severity 0.
        for (const dbclient::ResultItem& item : run(sql).items) {
            if (item.kind == dbclient::ResultItem::Kind::Rows)
                out << QStringLiteral("rows");
            else if (item.kind == dbclient::ResultItem::Kind::Message) {
                EXPECT_EQ(item.message.severity, 0);
                out << QString(item.message.text)
                           .replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("#"));
            }
        }
        return out;
    };
    const QString compile =
        QStringLiteral("SQL Server parse and compile time: \n   CPU time = # ms, elapsed time = # ms.");
    const QString times = QStringLiteral("SQL Server Execution Times:\n   CPU time = # ms,  elapsed time = # ms.");
    const QString table =
        QStringLiteral("Table '%1'. Scan count #, logical reads #, physical reads #, read-ahead reads #.");
    // The options are set inside the batch, so no compile-time message appears, only the SELECT's
    // times after its rows.
    EXPECT_EQ(shapes(QStringLiteral("SET NOCOUNT ON SET STATISTICS TIME ON SELECT a FROM af WHERE a = 1")),
              (QStringList{QStringLiteral("rows"), times}));
    // The setting stays on for the connection's next batch, which begins with its compile time.
    // PRINT's text follows with no times of its own.
    EXPECT_EQ(shapes(QStringLiteral("SELECT a FROM af WHERE a = 1 PRINT 'x'")),
              (QStringList{compile, QStringLiteral("rows"), times, QStringLiteral("x")}));
    // TIME is turned off inside this batch, yet its compile-time message still comes first. The
    // UPDATE and the COUNT each give one af line, and no row-count message appears between them.
    EXPECT_EQ(shapes(QStringLiteral("SET STATISTICS TIME OFF SET STATISTICS IO ON "
                                    "UPDATE af SET b = 'y' WHERE a IN (SELECT a FROM af) SELECT COUNT(*) FROM af")),
              (QStringList{compile, table.arg(QStringLiteral("af")), QStringLiteral("rows"),
                           table.arg(QStringLiteral("af"))}));
    // With both options off, only the rows remain.
    EXPECT_EQ(shapes(QStringLiteral("SET STATISTICS IO OFF SELECT a FROM af WHERE a = 1")),
              (QStringList{QStringLiteral("rows")}));
}

} // namespace dbserver::test
