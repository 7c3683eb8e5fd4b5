// Statements alike but for the numbers written in them share one prepared statement: each answers as
// it would on its own, whatever numbers, texts or types came before it, and after its table changed.

#include "EngineFixture.h"

namespace dbserver::test {

using RepeatedStatements = StatementCases;

TEST_F(RepeatedStatements, AnswerForTheirOwnValues)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Rep (id int NOT NULL PRIMARY KEY, name varchar(20) NULL, amount decimal(9,2) NULL)\n"
                                   "INSERT dbo.Rep VALUES (1, 'c', 1.50)\n"
                                   "INSERT dbo.Rep VALUES (2, 'B', 2.25)\n"
                                   "INSERT dbo.Rep VALUES (3, 'a', NULL)\n"
                                   "INSERT dbo.Rep VALUES (4, 'd', 4.00)")),
              QString());
    check({
        // One shape, the number in turn another, another type, written otherwise.
        {"SELECT name FROM dbo.Rep WHERE id = 1",
         "c"},
        {"SELECT name FROM dbo.Rep WHERE id = 2",
         "B"},
        {"SELECT name FROM dbo.Rep WHERE id = -2",
         ""},
        {"SELECT name FROM dbo.Rep WHERE id = 03",
         "a"},
        {"SELECT name FROM dbo.Rep WHERE id = 3000000000",
         ""},
        {"SELECT name FROM dbo.Rep WHERE id = '4'",
         "d"},
        {"SELECT name FROM dbo.Rep WHERE id = 1.0",
         "c"},
        // A number keeps its type: int arithmetic, its overflow, a number too large for an int, a text compared with one.
        {"SELECT id + 1, SQL_VARIANT_PROPERTY(1, 'BaseType') FROM dbo.Rep WHERE id = 1",
         "2|int"},
        {"SELECT id + 2147483647, SQL_VARIANT_PROPERTY(1, 'BaseType') FROM dbo.Rep WHERE id = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int."},
        {"SELECT id + 2147483648, SQL_VARIANT_PROPERTY(2147483648, 'BaseType') FROM dbo.Rep WHERE id = 1",
         "2147483649|numeric"},
        {"SELECT id FROM dbo.Rep WHERE id > 1 AND id < 3 AND 10 > 9", "2"},
        {"SELECT id FROM dbo.Rep WHERE id >= 3 AND id <= 3 AND 9 < 10", "3"},
        {"SELECT 7 / 2, 7 / 2.0, -7 % 4, 7 % 4",
         "3|3.500000|-3|3"},
        {"SELECT COUNT(*) FROM dbo.Rep WHERE name = 1",
         "245,16,1:1:Syntax error converting the varchar value 'c' to a column of data type int."},
        {"SELECT COUNT(*) FROM dbo.Rep WHERE name = 'C'",
         "1"},
        // Positions in ORDER BY, expressions grouped, TOP, LIKE, CASE and UNION as before.
        {"SELECT id, name FROM dbo.Rep ORDER BY 2 DESC",
         "4|d/1|c/2|B/3|a"},
        {"SELECT id, name FROM dbo.Rep ORDER BY 1 DESC",
         "4|d/3|a/2|B/1|c"},
        {"SELECT id, name FROM dbo.Rep ORDER BY 3",
         "108,15,1:1:The ORDER BY position number 3 is out of range of the number of items in the select list."},
        {"SELECT id % 2, COUNT(*) FROM dbo.Rep GROUP BY id % 2 ORDER BY 1",
         "0|2/1|2"},
        {"SELECT id % 2 + 2, COUNT(*) FROM dbo.Rep GROUP BY id % 2 ORDER BY 1",
         "2|2/3|2"},
        {"SELECT id % 3, COUNT(*) FROM dbo.Rep GROUP BY id % 2",
         "8120,16,1:1:Column 'Rep.id' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause."},
        {"SELECT id % 3, COUNT(*) FROM dbo.Rep GROUP BY id % 3 ORDER BY 1",
         "0|1/1|2/2|1"},
        {"SELECT TOP 1 id FROM dbo.Rep ORDER BY id DESC",
         "4"},
        {"SELECT TOP 2 id FROM dbo.Rep ORDER BY id DESC",
         "4/3"},
        {"SELECT COUNT(*) FROM dbo.Rep WHERE name LIKE 'b%' AND id > 1",
         "1"},
        {"SELECT COUNT(*) FROM dbo.Rep WHERE name LIKE 'C%' AND id > 1",
         "0"},
        {"SELECT CASE WHEN id = 1 THEN 10 ELSE 20 END FROM dbo.Rep WHERE id < 3",
         "10/20"},
        {"SELECT CASE WHEN id = 1 THEN 10 ELSE 'x' END FROM dbo.Rep WHERE id < 3",
         "245,16,1:1:Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT 1 UNION SELECT 2",
         "1/2"},
        {"SELECT 1 UNION SELECT 2.5",
         "1.0/2.5"},
        {"SELECT 1 UNION SELECT 'x'",
         "245,16,1:1:Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT COUNT(*) FROM dbo.Rep WHERE id IN (1, 3)",
         "2"},
        {"SELECT COUNT(*) FROM dbo.Rep WHERE id IN (2, 3, 4)",
         "3"},
        // Changes of one shape, one value after another.
        {"UPDATE dbo.Rep SET amount = amount + 1 WHERE id = 1\n"
         "SELECT amount FROM dbo.Rep WHERE id = 1",
         "2.50"},
        {"UPDATE dbo.Rep SET amount = amount + 2 WHERE id = 2\n"
         "SELECT amount FROM dbo.Rep WHERE id = 2",
         "4.25"},
        {"UPDATE dbo.Rep SET amount = amount + 2147483647 WHERE id = 2",
         "8115,16,8:1:Arithmetic overflow error converting numeric to data type numeric."},
        {"DELETE dbo.Rep WHERE id = 4\n"
         "SELECT COUNT(*) FROM dbo.Rep",
         "3"},
        {"DELETE dbo.Rep WHERE id = 5\n"
         "SELECT COUNT(*) FROM dbo.Rep",
         "3"},
        // The same text after its table changed: ALTER, then DROP and CREATE with other types, then DROP.
        {"SELECT amount / 2 FROM dbo.Rep WHERE id = 2",
         "2.1250000000000"},
        {"SELECT * FROM dbo.Rep WHERE id = 1",
         "1|c|2.50"},
        {"ALTER TABLE dbo.Rep ALTER COLUMN amount int NULL\n"
         "SELECT amount / 2 FROM dbo.Rep WHERE id = 2",
         "2"},
        {"ALTER TABLE dbo.Rep ADD extra int NULL\n"
         "SELECT * FROM dbo.Rep WHERE id = 1",
         "1|c|2|NULL"},
        {"DROP TABLE dbo.Rep\n"
         "CREATE TABLE dbo.Rep (id varchar(10) NOT NULL, name int NULL, amount int NULL)\n"
         "INSERT dbo.Rep VALUES ('2', 5, 7)\n"
         "INSERT dbo.Rep VALUES ('x', 6, 8)\n"
         "SELECT name FROM dbo.Rep WHERE id = '2'",
         "5"},
        {"SELECT amount / 2 FROM dbo.Rep WHERE id = 2",
         "245,16,1:1:Syntax error converting the varchar value 'x' to a column of data type int."},
        {"DROP TABLE dbo.Rep\n"
         "SELECT name FROM dbo.Rep WHERE id = 1",
         "208,16,1:2:Invalid object name 'dbo.Rep'."},
    });
}

// A view WITH CHECK OPTION changed row by row (variables set): its check reads the statement's values.
TEST_F(RepeatedStatements, ACheckedViewChangedRowByRowReadsTheValuesOfItsQuery)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Kept (id int NOT NULL PRIMARY KEY, name varchar(10) NULL)\n"
                                   "INSERT dbo.Kept VALUES (1, 'a')\nINSERT dbo.Kept VALUES (2, 'b')")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW dbo.KeptNamed AS SELECT id, name FROM dbo.Kept WHERE name <> 'zz' "
                                   "AND id < 100 WITH CHECK OPTION")),
              QString());
    check({
        {"DECLARE @i int\nUPDATE dbo.KeptNamed SET @i = id = id + 10 WHERE id = 1\nSELECT @i, @@ROWCOUNT", "11|1"},
        {"DECLARE @n varchar(10)\nUPDATE dbo.KeptNamed SET @n = name = 'c' WHERE id = 2\nSELECT @n", "c"},
        {"DECLARE @n varchar(10)\nUPDATE dbo.KeptNamed SET @n = name = 'zz' WHERE id = 2",
         "550,16,1:2:The attempted insert or update failed because the target view either specifies WITH CHECK OPTION "
         "or spans a view that specifies WITH CHECK OPTION and one or more rows resulting from the operation did not "
         "qualify under the CHECK OPTION constraint."},
        {"DECLARE @i int\nUPDATE dbo.KeptNamed SET @i = id = id + 100 WHERE id = 2",
         "550,16,1:2:The attempted insert or update failed because the target view either specifies WITH CHECK OPTION "
         "or spans a view that specifies WITH CHECK OPTION and one or more rows resulting from the operation did not "
         "qualify under the CHECK OPTION constraint."},
        {"SELECT id, name FROM dbo.Kept ORDER BY id", "2|c/11|a"},
    });
}

} // namespace dbserver::test
