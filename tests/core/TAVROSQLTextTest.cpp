/*
 * Checks the plain text functions of the SQL wrapper: connection strings and how their values are
 * escaped, values written as SQL literals by type code, driver prefixes removed from error texts,
 * failure box texts, object name checks, splitting owner from name, bracket quoting, and the table
 * named in a trigger's text. Each group runs a table of cases through one static function, and
 * most of them stream the input so a failing case names it.
 */
#include "core/TAVROSQL.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(TAVROSQLText, ConnectionStrings)
{
    struct Case {
        QString server, db, user, pwd;
        bool win;
        QString expected;
    };
    // A value is put in braces when it holds ';', or starts with a space or '{'; inside the braces
    // each '}' is doubled and '{' is not. So "x}y" becomes {x}}y}, "{p" becomes {{p}, while an
    // empty value and a server with an inner space stay bare.
    const Case cases[] = {
        {"srv", "db", "u", "p", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd=p;"},
        {"srv", "db", "u", "p", true, "Driver={SQL Server};Server=srv;Database=db;Trusted_Connection=yes;"},
        {"srv", "db", "u", "a;b", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd={a;b};"},
        {"srv", "db", "u", "x}y", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd={x}}y};"},
        {"srv", "db", " u", "p", false, "Driver={SQL Server};Server=srv;Database=db;Uid={ u};Pwd=p;"},
        {"", "", "", "", false, "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;"},
        {"embedded:/tmp/a b", "my;db", "u", "{p", false,
         "Driver={SQL Server};Server=embedded:/tmp/a b;Database={my;db};Uid=u;Pwd={{p};"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TAVROSQL::CreateConnectionString(c.server, c.db, c.user, c.pwd, c.win), c.expected);

    // The trusted flag only changes what the getters report: while it is on, the user name reads
    // as a fixed text and Uid and Pwd give way to Trusted_Connection. Turning it off brings back
    // the stored name and password.
    TAVROSQL sql;
    sql.setServer("srv");
    sql.setDatabase("db");
    sql.setUserName("joe");
    sql.setPassword("pw");
    sql.setUseWinNTAuth(true);
    EXPECT_EQ(sql.UserName(), "(Windows authentication)");
    EXPECT_EQ(sql.ConnectionString(), "Driver={SQL Server};Server=srv;Database=db;Trusted_Connection=yes;");
    sql.setUseWinNTAuth(false);
    EXPECT_EQ(sql.UserName(), "joe");
    EXPECT_EQ(sql.ConnectionString(), "Driver={SQL Server};Server=srv;Database=db;Uid=joe;Pwd=pw;");
}

TEST(TAVROSQLText, Literals)
{
    struct Case {
        QVariant value;
        int type;
        bool comma;
        QString expected;
    };
    // Each literal other than the empty ones starts with a space, and the comma flag appends ','.
    // A single quote inside text is doubled. An empty string is NULL under types 0 and 2, and an
    // invalid QVariant under 0, 1 and 7. Type 7 leaves out every value it is given, emitting only
    // the comma, and type 12 gives NULL even for "x".
    const Case cases[] = {
        {"O'Brien", 0, false, " 'O''Brien'"},
        {"O'Brien", 0, true, " 'O''Brien',"},
        {"", 0, false, " NULL"},
        {"", 2, false, " NULL"},
        {QVariant(), 0, false, " NULL"},
        {QVariant(), 1, false, " NULL"},
        {QVariant(), 7, false, " NULL"},
        {"x", 12, false, " NULL"},
        {"x", 7, false, ""},
        {"x", 7, true, ","},
        {"12", 1, false, " 12"},
        {"-12.5", 3, false, " -12.5"},
        {123, 1, false, " 123"},
        {"abc", 1, false, " NULL"},
        {"12; DROP TABLE t", 1, false, " NULL"},
        {"1e3", 1, false, " NULL"},
        {" 12", 1, false, " NULL"},
        {"0x1F", 1, false, " NULL"},
        {QDateTime(QDate(2005, 1, 13), QTime(8, 5, 9)), 2, false, " '13.01.2005 08:05:09'"},
        {QDateTime(QDate(2005, 1, 13), QTime(18, 5, 9)), 2, true, " '13.01.2005 18:05:09',"},
        {"not a date", 2, false, " NULL"},
    };
    // For type 1 only an optional sign and decimal digits pass; text after the number, an
    // exponent, a leading space and a hex form all give NULL. Dates come out as dd.MM.yyyy
    // HH:mm:ss on a 24-hour clock, so 18:05:09 keeps its 18.
    for (const Case& c : cases)
        EXPECT_EQ(TAVROSQL::sqlFMTOUT(c.value, c.type, c.comma), c.expected) << qPrintable(c.value.toString());
}

TEST(TAVROSQLText, ErrorTextsNamesAndOwners)
{
    // p is the full three-bracket prefix. It is removed wherever it appears, so "a" + p + "b"
    // gives "ab". A chain that stops after the driver's bracket, as in the Timeout case, stays
    // whole, and the match is case-sensitive, so the lower-case prefix is kept.
    const QString p = "[Microsoft][ODBC SQL Server Driver][SQL Server]";
    EXPECT_EQ(TAVROSQL::FormatSQLError(p + "Invalid object name 'x'."), "Invalid object name 'x'.");
    EXPECT_EQ(TAVROSQL::FormatSQLError(p + "a" + p + "b"), "ab");
    EXPECT_EQ(TAVROSQL::FormatSQLError("[Microsoft][ODBC SQL Server Driver][Shared Memory]" + p + "gone"), "gone");
    EXPECT_EQ(TAVROSQL::FormatSQLError("[Microsoft][ODBC SQL Server Driver]Timeout"),
              "[Microsoft][ODBC SQL Server Driver]Timeout");
    EXPECT_EQ(TAVROSQL::FormatSQLError("[microsoft][odbc sql server driver][sql server]x"),
              "[microsoft][odbc sql server driver][sql server]x");

    // Real texts of the drivers, the driver manager and the embedded server.
    struct ErrorCase {
        QString raw, shown;
    };
    // Bracket chains from the drivers and the driver manager are stripped at the start of each
    // line of a multi-line text. Brackets that belong to the message, as around [dbo] or in a
    // column name, are kept.
    for (const ErrorCase& c : {
             ErrorCase{p + "User does not have permission to perform this action.",
                       "User does not have permission to perform this action."},
             {"[unixODBC][FreeTDS][SQL Server]Invalid object name 'sales.vw_OpenOrders'.",
              "Invalid object name 'sales.vw_OpenOrders'."},
             {"[FreeTDS][SQL Server]Login failed for user 'ann'.", "Login failed for user 'ann'."},
             {"[unixODBC][FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist",
              "Unable to connect: Adaptive Server is unavailable or does not exist"},
             {"[unixODBC][Driver Manager]Data source name not found and no default driver specified",
              "Data source name not found and no default driver specified"},
             {"[unixODBC][FreeTDS][SQL Server]Statement(s) could not be prepared.\n"
              "[unixODBC][FreeTDS][SQL Server]Incorrect syntax near 'FROM'.",
              "Statement(s) could not be prepared.\nIncorrect syntax near 'FROM'."},
             // A bracket of the server's own text is not a prefix.
             {p + "Invalid object name '[dbo].[x]'.", "Invalid object name '[dbo].[x]'."},
             {"Invalid column name '[FreeTDS]x'.", "Invalid column name '[FreeTDS]x'."},
         })
        EXPECT_EQ(TAVROSQL::FormatSQLError(c.raw), c.shown) << qPrintable(c.raw);

    // A failure box names what was being done and gives the cleaned text.
    for (const ErrorCase& c : {
             // The caption, two CR LF pairs, "Error Description: " and the cleaned text make up
             // the box; a text with no prefix passes through unchanged.
             ErrorCase{p + "User does not have permission to perform this action.",
                       "Could not remove the item dbo.usp_X from SQL\r\n\r\nError Description: User does not have "
                       "permission to perform this action."},
             {"[unixODBC][FreeTDS][SQL Server]Invalid object name 'x'.",
              "Could not remove the item dbo.usp_X from SQL\r\n\r\nError Description: Invalid object name 'x'."},
             {"Connection is not open",
              "Could not remove the item dbo.usp_X from SQL\r\n\r\nError Description: Connection is not open"},
         })
        EXPECT_EQ(TAVROSQL::FailureText("Could not remove the item dbo.usp_X from SQL", c.raw), c.shown)
            << qPrintable(c.raw);

    struct NameCase {
        QString text;
        bool valid;
    };
    // AS is refused in any letter case, but only as the whole text, so ASX passes; texts starting
    // with "(@" or "@" are refused, and the empty text passes.
    for (const NameCase& c : {NameCase{"AS", false}, {"as", false}, {"As", false}, {"(@x", false}, {"@p", false},
                              {"ASX", true}, {"", true}, {"dbo.usp", true}})
        EXPECT_EQ(TAVROSQL::IsValidObjectName(c.text), c.valid) << qPrintable(c.text);

    struct SplitCase {
        QString text, owner, name;
    };
    // The first dot outside brackets or double quotes splits owner from name, so "a.b.c" gives a
    // and b.c, and no dot gives an empty owner. Inside brackets "]]" is one ']', and inside double
    // quotes a doubled quote is one '"'. In "[a]].b].c" the doubled bracket keeps the first part
    // open across the dot, giving owner "a].b".
    for (const SplitCase& c : {SplitCase{"dbo.usp", "dbo", "usp"},
                               {"[my.owner].[my.name]", "my.owner", "my.name"},
                               {"usp", "", "usp"},
                               {"a.b.c", "a", "b.c"},
                               {"[a].b.c", "a", "b.c"},
                               {"[usp x]", "", "usp x"},
                               {"[dbo].[usp]]odd]", "dbo", "usp]odd"},
                               {"[a]].b].c", "a].b", "c"},
                               // A quoted identifier is the same name as its bracketed and bare forms.
                               {"\"Sales by Year\"", "", "Sales by Year"},
                               {"\"dbo\".\"Sales by Year\"", "dbo", "Sales by Year"},
                               {"dbo.\"Ten Most.Expensive\"", "dbo", "Ten Most.Expensive"},
                               {"[dbo].\"a\"\"b\"", "dbo", "a\"b"},
                               {"\"my.owner\".[x]", "my.owner", "x"},
                               {"\"a[b]\"", "", "a[b]"},
                               {"[a\"b]", "", "a\"b"}})
        EXPECT_EQ(TAVROSQL::ExtractOwnerAndItemName(c.text), (QStringList{c.owner, c.name})) << qPrintable(c.text);

    // Each ']' is doubled and the whole is put in brackets, while '[' is left alone. So "]a]]"
    // becomes "[]]a]]]]]", and the empty name becomes "[]".
    EXPECT_EQ(TAVROSQL::QuoteName("a]b"), "[a]]b]");
    for (const auto& [name, quoted] : std::initializer_list<std::pair<QString, QString>>{
             {"", "[]"}, {"]", "[]]]"}, {"]a]]", "[]]a]]]]]"}, {"Zähler [1]", "[Zähler [1]]]"}})
        EXPECT_EQ(TAVROSQL::QuoteName(name), quoted) << qPrintable(name);
}

TEST(TAVROSQLText, TableOfATrigger)
{
    // The keyword pair that opens a trigger's text, given to the extractor as its pattern.
    const modParser::ObjectKeywordPatterns trigger{{"CREATE", "TRIGGER"}};
    struct Case {
        QString text, table;
    };
    // The table is the name after ON that follows the trigger name, kept with its brackets or
    // quotes. Comments and line breaks before ON are skipped, and ON matches in any case. A
    // missing ON, an extra word between the name and ON, or text that is not a trigger gives an
    // empty result.
    const Case cases[] = {
        {"CREATE TRIGGER trg ON dbo.tbl FOR INSERT AS", "dbo.tbl"},
        {"CREATE TRIGGER [dbo].[trg] /*x*/ on [dbo].[tbl]", "[dbo].[tbl]"},
        {"create trigger dbo.[trg] On [Order Details] FOR DELETE", "[Order Details]"},
        {"CREATE TRIGGER [dbo].trg\r\n-- c\r\nON tbl FOR UPDATE AS", "tbl"},
        {"CREATE TRIGGER \"trg x\" ON \"Order Details\" FOR INSERT", "\"Order Details\""},
        {"CREATE TRIGGER trg FOR INSERT", ""},
        {"CREATE TRIGGER trg x ON tbl", ""},
        {"SELECT 1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TAVROSQL::ExtractTableNameFromTrigger(c.text, trigger), c.table) << qPrintable(c.text);
}
