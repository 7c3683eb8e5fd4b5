// An identity column added to a table that has rows numbers them, as the server does.

#include "EngineFixture.h"

namespace dbserver::test {

using AddedIdentity = StatementCases;

TEST_F(AddedIdentity, NumbersTheRowsThereAre)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Keyed (name varchar(10) NOT NULL, v int NULL)\n"
                                   "CREATE CLUSTERED INDEX KeyedName ON dbo.Keyed (name DESC)\n"
                                   "INSERT dbo.Keyed VALUES ('b', 1)\nINSERT dbo.Keyed VALUES ('C', 2)\n"
                                   "INSERT dbo.Keyed VALUES ('a', 3)\n"
                                   "CREATE TABLE dbo.Heap (v int NULL)\nINSERT dbo.Heap VALUES (30)\n"
                                   "INSERT dbo.Heap VALUES (10)\nINSERT dbo.Heap VALUES (20)\n"
                                   "CREATE TABLE dbo.Small (v int NULL)\nINSERT dbo.Small VALUES (1)\n"
                                   "INSERT dbo.Small VALUES (2)\nINSERT dbo.Small VALUES (3)")),
              QString());
    check({
        // In the order of the clustered index (names compared without case), from the seed by the increment.
        {"ALTER TABLE dbo.Keyed ADD id int IDENTITY(10, 5) NOT NULL\nINSERT dbo.Keyed (name, v) VALUES ('z', 4)\n"
         "SELECT name, id FROM dbo.Keyed ORDER BY id",
         "C|10/b|15/a|20/z|25"},
        {"SELECT IDENT_CURRENT('dbo.Keyed'), COLUMNPROPERTY(OBJECT_ID('dbo.Keyed'), 'id', 'AllowsNull')", "25|0"},
        // Without one, in the order the rows were stored; a negative increment counts down.
        {"ALTER TABLE dbo.Heap ADD id numeric(3, 0) IDENTITY(-1, -2)\nSELECT v, id FROM dbo.Heap",
         "30|-1/10|-3/20|-5"},
        {"INSERT dbo.Heap (v) VALUES (40)\nSELECT id, IDENT_CURRENT('dbo.Heap') FROM dbo.Heap WHERE v = 40", "-7|-7"},
        // Past the type's range: the server's error, and the table stays as it was.
        {"ALTER TABLE dbo.Small ADD id tinyint IDENTITY(250, 3)",
         "8115,16,1:1:Arithmetic overflow error converting IDENTITY to data type tinyint."},
        {"ALTER TABLE dbo.Small ADD id numeric(1, 0) IDENTITY(8, 1)",
         "8115,16,1:1:Arithmetic overflow error converting IDENTITY to data type numeric."},
        {"SELECT * FROM dbo.Small", "1/2/3"},
        {"ALTER TABLE dbo.Small ADD id numeric(1, 0) IDENTITY(7, 1)\nSELECT * FROM dbo.Small", "1|7/2|8/3|9"},
        // The counter of a numeric identity keeps to its precision on INSERT too.
        {"INSERT dbo.Small (v) VALUES (4)",
         "8115,16,1:1:Arithmetic overflow error converting IDENTITY to data type numeric."},
        {"SELECT COUNT(*), IDENT_CURRENT('dbo.Small') FROM dbo.Small", "3|9"},
    });
}

} // namespace dbserver::test
