// SELECT ... FOR XML EXPLICIT: the universal table turned into nested XML, and
// the errors of a table that is not one.

#include "EngineFixture.h"

namespace dbserver::test {

using ForXmlExplicit = StatementCases;

// Checks that a well-formed universal table becomes nested XML. Each row's Tag picks the element
// it opens, and Parent picks which open element it nests under. Each data column is named
// Element!TagId!Attribute with an optional directive, and only the columns of the row's own tag
// count. In the first case, the WHERE clause keeps ALFKI and ANATR. Each customer's tag-1 row has
// a NULL OrderID, so it sorts ahead of that customer's tag-2 order rows. Those order rows then
// nest inside the Customer element that is still open.
TEST_F(ForXmlExplicit, TurnsTheUniversalTableIntoNestedXml)
{
    // The setup script creates the shared fixture tables, and ASSERT_FALSE stops the test if it
    // fails, so no case below runs against tables that are missing or partly filled. The data is
    // chosen for the cases below. ANATR's name holds quotes, angle brackets and an ampersand to
    // test escaping. The Notes values hold markup and a bracket for the cdata and xml cases. BERGS
    // has no orders and a NULL name. One date has a fractional time while the others fall at
    // midnight. Only order 10643 carries a binary Stamp.
    ASSERT_FALSE(run(QStringLiteral(
                         "CREATE TABLE dbo.XClients (CustomerID nchar(5), ContactName nvarchar(30), Notes ntext)\n"
                         "CREATE TABLE dbo.XOrders (OrderID int, CustomerID nchar(5), OrderDate datetime, "
                         "Stamp varbinary(4))\n"
                         "CREATE TABLE dbo.XLines (OrderID int, ProductID int, Quantity smallint)\n"
                         "INSERT INTO dbo.XClients VALUES ('ALFKI', 'Maria Anders', '<b>good</b>')\n"
                         "INSERT INTO dbo.XClients VALUES ('ANATR', 'Ana \"T\" <&>', NULL)\n"
                         "INSERT INTO dbo.XClients VALUES ('BERGS', NULL, 'a]b')\n"
                         "INSERT INTO dbo.XOrders VALUES (10643, 'ALFKI', '19970825', 0x0102)\n"
                         "INSERT INTO dbo.XOrders VALUES (10692, 'ALFKI', '19971003 10:20:30.500', NULL)\n"
                         "INSERT INTO dbo.XOrders VALUES (10308, 'ANATR', '19960918', NULL)\n"
                         "INSERT INTO dbo.XLines VALUES (10643, 28, 15)\n"
                         "INSERT INTO dbo.XLines VALUES (10643, 39, 21)\n"
                         "INSERT INTO dbo.XLines VALUES (10692, 63, 20)"))
                     .hasError());
    // Each pair is a statement and the exact text expected: the XML, an empty string when there
    // are no rows, or the error line. In the second case, ORDER BY ends with Tag, so BERGS's tag-4
    // Note row follows its tag-1 row. The tag-3 Line rows carry the order number in the hidden
    // column, so each one sorts under its own order. In the fifth case there is no ORDER BY. The
    // union order alone sets nesting, and the last tag-1 row closes the first A and starts a
    // second one. In the XMLTEXT case, P3's PersonID attribute is dropped because the element
    // already has one.
    check({
        // Customers and their orders: the ORDER BY puts each order after its customer.
        {"SELECT 1 AS Tag, NULL AS Parent, c.CustomerID AS [Customer!1!CustomerID], "
         "c.ContactName AS [Customer!1!ContactName], NULL AS [Order!2!OrderID], NULL AS [Order!2!OrderDate] "
         "FROM dbo.XClients c WHERE c.CustomerID < 'B' "
         "UNION ALL "
         "SELECT 2, 1, c.CustomerID, NULL, o.OrderID, o.OrderDate FROM dbo.XClients c "
         "JOIN dbo.XOrders o ON o.CustomerID = c.CustomerID "
         "ORDER BY [Customer!1!CustomerID], [Order!2!OrderID] FOR XML EXPLICIT",
         "<Customer CustomerID=\"ALFKI\" ContactName=\"Maria Anders\">"
         "<Order OrderID=\"10643\" OrderDate=\"1997-08-25T00:00:00\"/>"
         "<Order OrderID=\"10692\" OrderDate=\"1997-10-03T10:20:30.500\"/></Customer>"
         "<Customer CustomerID=\"ANATR\" ContactName=\"Ana &quot;T&quot; &lt;&amp;&gt;\">"
         "<Order OrderID=\"10308\" OrderDate=\"1996-09-18T00:00:00\"/></Customer>"},
        // Three levels; !element makes subelements, !hide sorts without showing; an element with no
        // attribute name holds the value as its text.
        {"SELECT 1 AS Tag, NULL AS Parent, CustomerID AS [Customer!1!id], ContactName AS [Customer!1!Name!element], "
         "NULL AS [Order!2!id], NULL AS [Order!2!id!hide], NULL AS [Line!3!Product], NULL AS [Line!3], "
         "NULL AS [Note!4] FROM dbo.XClients WHERE CustomerID <> 'ANATR' "
         "UNION ALL SELECT 2, 1, CustomerID, NULL, OrderID, OrderID, NULL, NULL, NULL FROM dbo.XOrders "
         "WHERE CustomerID = 'ALFKI' "
         "UNION ALL SELECT 3, 2, o.CustomerID, NULL, NULL, o.OrderID, l.ProductID, l.Quantity, NULL "
         "FROM dbo.XOrders o JOIN dbo.XLines l ON l.OrderID = o.OrderID "
         "UNION ALL SELECT 4, 1, 'BERGS', NULL, NULL, NULL, NULL, NULL, 'x < y' "
         "ORDER BY [Customer!1!id], [Order!2!id!hide], Tag FOR XML EXPLICIT",
         "<Customer id=\"ALFKI\"><Name>Maria Anders</Name>"
         "<Order id=\"10643\"><Line Product=\"28\">15</Line><Line Product=\"39\">21</Line></Order>"
         "<Order id=\"10692\"><Line Product=\"63\">20</Line></Order></Customer>"
         "<Customer id=\"BERGS\"><Note>x &lt; y</Note></Customer>"},
        // !cdata and !xml keep the text as it is; NULL leaves the attribute or element out.
        {"SELECT 1 AS Tag, NULL AS Parent, CustomerID AS [C!1!id], Notes AS [C!1!!cdata], "
         "Notes AS [C!1!Raw!xml], ContactName AS [C!1!Name] FROM dbo.XClients ORDER BY CustomerID FOR XML EXPLICIT",
         "<C id=\"ALFKI\" Name=\"Maria Anders\"><![CDATA[<b>good</b>]]><Raw><b>good</b></Raw></C>"
         "<C id=\"ANATR\" Name=\"Ana &quot;T&quot; &lt;&amp;&gt;\"/>"
         "<C id=\"BERGS\"><![CDATA[a]b]]><Raw>a]b</Raw></C>"},
        {"SELECT 1 AS Tag, NULL AS Parent, Notes AS [C!1!!xml], Notes AS [C!1!!element] FROM dbo.XClients "
         "WHERE CustomerID = 'ALFKI' FOR XML EXPLICIT",
         "<C><b>good</b>&lt;b&gt;good&lt;/b&gt;</C>"},
        // A parent of 0 is a top element as NULL is; a child goes to the innermost open element of its parent.
        {"SELECT 1 AS Tag, 0 AS Parent, 'a' AS [A!1!n], NULL AS [B!2!n] UNION ALL SELECT 2, 1, NULL, 'b1' "
         "UNION ALL SELECT 2, 1, NULL, 'b2' UNION ALL SELECT 1, NULL, 'c', NULL FOR XML EXPLICIT",
         "<A n=\"a\"><B n=\"b1\"/><B n=\"b2\"/></A><A n=\"c\"/>"},
        {"SELECT 1 AS TAG, NULL AS parent, 1 AS [A!1!x!ID], 2 AS [A!1!y!IDREF], 3 AS [A!1!z!IDREFS] FOR XML EXPLICIT",
         "<A x=\"1\" y=\"2\" z=\"3\"/>"},
        // Binary values only as base64.
        {"SELECT 1 AS Tag, NULL AS Parent, OrderID AS [O!1!id], Stamp AS [O!1!s] FROM dbo.XOrders "
         "WHERE OrderID = 10643 FOR XML EXPLICIT, BINARY BASE64",
         "<O id=\"10643\" s=\"AQI=\"/>"},
        {"SELECT 1 AS Tag, NULL AS Parent, Stamp AS [O!1!s] FROM dbo.XOrders FOR XML EXPLICIT",
         "6829,16,1:1:FOR XML EXPLICIT and RAW modes currently do not support addressing binary data as URLs in "
         "column 'O!1!s'. Remove the column, or use the BINARY BASE64 mode, or create the URL directly using the "
         "'dbobject/TABLE[@PK1=\"V1\"]/@COLUMN' syntax."},
        {"SELECT 1 AS Tag, NULL AS Parent, 'a' AS [A!1!n] WHERE 1 = 0 FOR XML EXPLICIT", ""},
        // XMLTEXT: the value's attributes join the element's (but for those it has), its content goes
        // inside; with a name, the value is a subelement of that name.
        {"CREATE TABLE dbo.XPeople (PersonID varchar(5), PersonName varchar(20), Overflow nvarchar(100))\n"
         "INSERT INTO dbo.XPeople VALUES ('P1', 'Joe', '<SomeTag attr1=\"data\">content</SomeTag>')\n"
         "INSERT INTO dbo.XPeople VALUES ('P2', 'Joe', '<SomeTag attr2=\"data\"/>')\n"
         "INSERT INTO dbo.XPeople VALUES ('P3', 'Joe', '<SomeTag attr3=''data'' PersonID=\"P\">content</SomeTag>')\n"
         "INSERT INTO dbo.XPeople VALUES ('P4', 'Joe', NULL)\n"
         "SELECT 1 AS Tag, NULL AS Parent, PersonID AS [Parent!1!PersonID], Overflow AS [Parent!1!!xmltext], "
         "PersonName AS [Parent!1!PersonName] FROM dbo.XPeople ORDER BY PersonID FOR XML EXPLICIT",
         "<Parent PersonID=\"P1\" PersonName=\"Joe\" attr1=\"data\">content</Parent>"
         "<Parent PersonID=\"P2\" PersonName=\"Joe\" attr2=\"data\"></Parent>"
         "<Parent PersonID=\"P3\" PersonName=\"Joe\" attr3='data'>content</Parent>"
         "<Parent PersonID=\"P4\" PersonName=\"Joe\"/>"},
        {"SELECT 1 AS Tag, NULL AS Parent, PersonID AS [Parent!1!PersonID], Overflow AS [Parent!1!Info!xmltext] "
         "FROM dbo.XPeople WHERE PersonID < 'P3' ORDER BY PersonID FOR XML EXPLICIT",
         "<Parent PersonID=\"P1\"><Info attr1=\"data\">content</Info></Parent>"
         "<Parent PersonID=\"P2\"><Info attr2=\"data\"/></Parent>"},
    });
}

// Checks that a result which breaks the universal-table rules is refused with a specific error
// instead of producing XML. The cases cover four kinds of fault. Some fail on the column names
// alone: too few columns, misnamed Tag or Parent columns, malformed or zero tag ids, unknown or
// clashing directives, and redeclared tags or attributes. Others fail on the row values: a tag
// that is not positive, a negative parent, or an undeclared tag or parent id. Others fail on row
// order. The last two cases use forms this server still refuses.
TEST_F(ForXmlExplicit, RefusesATableThatIsNotUniversal)
{
    // The case names differ only in letter case or a single directive, so each case isolates one
    // rule. For example, Tg fails while TAG and parent passed above. The second 6833 case traces
    // like this. A tag-1 row opens A, and a tag-2 row nests B under it. The next tag-1 row closes
    // both and opens a new A. So the final row, whose parent is 2, finds no open tag-2 element and
    // is refused. The first 6833 case fails earlier, because its descending ORDER BY puts the
    // child ahead of any parent.
    check({
        {"SELECT 1 AS Tag, NULL AS Parent FOR XML EXPLICIT",
         "6801,16,1:1:FOR XML EXPLICIT requires at least three columns, including the tag column, the parent "
         "column, and at least one data column."},
        {"SELECT 1 AS Tg, NULL AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6820,16,1:1:FOR XML EXPLICIT requires column 1 to be named 'TAG' instead of 'Tg'."},
        {"SELECT 1 AS Tag, NULL AS Par, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6820,16,1:1:FOR XML EXPLICIT requires column 2 to be named 'PARENT' instead of 'Par'."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!x!b] FOR XML EXPLICIT",
         "6802,16,1:1:FOR XML EXPLICIT query contains the invalid column name 'A!x!b'. Use the "
         "TAGNAME!TAGID!ATTRIBUTENAME[!..] format where TAGID is a positive integer."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS Plain FOR XML EXPLICIT",
         "6802,16,1:1:FOR XML EXPLICIT query contains the invalid column name 'Plain'. Use the "
         "TAGNAME!TAGID!ATTRIBUTENAME[!..] format where TAGID is a positive integer."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!0!b] FOR XML EXPLICIT",
         "6802,16,1:1:FOR XML EXPLICIT query contains the invalid column name 'A!0!b'. Use the "
         "TAGNAME!TAGID!ATTRIBUTENAME[!..] format where TAGID is a positive integer."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!b!bold] FOR XML EXPLICIT",
         "6824,16,1:1:In the FOR XML EXPLICIT clause, mode 'bold' in a column name is invalid."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!b!element!cdata] FOR XML EXPLICIT",
         "6817,16,1:1:FOR XML EXPLICIT cannot combine multiple occurrences of ELEMENT, XML, XMLTEXT, and CDATA in "
         "column name 'A!1!b!element!cdata'."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!b!cdata] FOR XML EXPLICIT",
         "6818,16,1:1:In the FOR XML EXPLICIT clause, CDATA attributes must be unnamed in 'A!1!b!cdata'."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!!ID] FOR XML EXPLICIT",
         "6814,16,1:1:In the FOR XML EXPLICIT clause, ID, IDREF, IDREFS, NMTOKEN, and NMTOKENS require attribute "
         "names in 'A!1!!ID'."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!b], 2 AS [B!1!c] FOR XML EXPLICIT",
         "6812,16,1:1:XML tag ID 1 that was originally declared as 'A' is being redeclared as 'B'."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!b], 2 AS [A!1!b] FOR XML EXPLICIT",
         "6810,16,1:1:Column name 'b' is repeated. The same attribute cannot be generated more than once on the "
         "same XML tag."},
        // The rows: tags positive, parents open.
        {"SELECT 0 AS Tag, NULL AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6803,16,1:1:FOR XML EXPLICIT requires the first column to hold positive integers that represent XML tag "
         "IDs."},
        {"SELECT NULL AS Tag, NULL AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6803,16,1:1:FOR XML EXPLICIT requires the first column to hold positive integers that represent XML tag "
         "IDs."},
        {"SELECT 1 AS Tag, -1 AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6804,16,1:1:FOR XML EXPLICIT requires the second column to hold NULL or nonnegative integers that "
         "represent XML parent tag IDs."},
        {"SELECT 2 AS Tag, NULL AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6806,16,1:1:Undeclared tag ID 2 is used in a FOR XML EXPLICIT query."},
        {"SELECT 1 AS Tag, 3 AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT",
         "6807,16,1:1:Undeclared parent tag ID 3 is used in a FOR XML EXPLICIT query."},
        // A child before its parent: the query's ORDER BY is wrong.
        {"SELECT 2 AS Tag, 1 AS Parent, NULL AS [A!1!a], 'x' AS [B!2!b] UNION ALL SELECT 1, NULL, 'y', NULL "
         "ORDER BY Tag DESC FOR XML EXPLICIT",
         "6833,16,1:1:Parent tag ID 1 is not among the open tags. FOR XML EXPLICIT requires parent tags to be "
         "opened first. Check the ordering of the result set."},
        {"SELECT 1 AS Tag, NULL AS Parent, 'a' AS [A!1!b], NULL AS [B!2!c] UNION ALL SELECT 2, 1, NULL, 'c' "
         "UNION ALL SELECT 1, NULL, 'd', NULL UNION ALL SELECT 2, 2, NULL, 'e' FOR XML EXPLICIT",
         "6833,16,1:1:Parent tag ID 2 is not among the open tags. FOR XML EXPLICIT requires parent tags to be "
         "opened first. Check the ordering of the result set."},
        // What stays refused.
        {"SELECT 1 AS Tag, NULL AS Parent, 'text' AS [A!1!!xmltext] FOR XML EXPLICIT",
         "40000,16,1:1:'FOR XML EXPLICIT with an XMLTEXT value that is not one XML element' is not supported by the "
         "embedded server."},
        {"SELECT 1 AS Tag, NULL AS Parent, 1 AS [A!1!b] FOR XML EXPLICIT, XMLDATA",
         "40000,16,1:1:'FOR XML EXPLICIT XMLDATA' is not supported by the embedded server."},
    });
}

} // namespace dbserver::test
