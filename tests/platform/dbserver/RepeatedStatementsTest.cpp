// Statements run again and again: each answers for its own values.

#include "EngineFixture.h"

namespace dbserver::test {

using RepeatedStatements = StatementCases;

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
