// Statements run as written or not at all: the whole text of a string
// built for EXEC or sp_executesql.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

class RunAsWritten : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        refill();
    }
    void TearDown() override
    {
        run(QStringLiteral("DROP TABLE rw"));
        EngineTest::TearDown();
    }
    void refill()
    {
        ASSERT_EQ(error(QStringLiteral("IF OBJECT_ID('rw') IS NOT NULL DROP TABLE rw "
                                       "CREATE TABLE rw (id int, v varchar(10)) "
                                       "INSERT rw VALUES (1, 'a') INSERT rw VALUES (2, 'b') INSERT rw VALUES (3, 'c')")),
                  QString());
    }
    int count() { return rows(QStringLiteral("SELECT COUNT(*) FROM rw")).value(0).toInt(); }
};

} // namespace

TEST_F(RunAsWritten, StringsJoinedForExecRunWhole)
{
    // 'DELETE FROM rw' and its spaces fill 8000 characters (@n and @o together too); the WHERE clause
    // comes after them.
    const QString declare = QStringLiteral(
        "DECLARE @a varchar(8000), @b varchar(8000), @n nvarchar(4000), @o nvarchar(4000), @m nvarchar(4000)\n"
        "SET @a = 'DELETE FROM rw' + REPLICATE(' ', 7986)\nSET @b = ' WHERE id = 1'\n"
        "SET @n = N'DELETE FROM rw' + REPLICATE(N' ', 3986)\nSET @o = REPLICATE(N' ', 4000)\n"
        "SET @m = N' WHERE id = 1'\n");
    const QString spaces(7986, u' ');
    struct Case {
        const char* name;
        QString sql;
        int left;
    };
    const std::vector<Case> cases = {
        {"two varchar(8000) variables", declare + QStringLiteral("EXEC (@a + @b)"), 2},
        {"variables and literals", declare + QStringLiteral("EXEC (@a + ' WHERE' + ' id = 1')"), 2},
        {"a long literal", QStringLiteral("EXEC ('DELETE FROM rw' + '%1' + ' WHERE id = 1')").arg(spaces), 2},
        {"nvarchar(4000) variables", declare + QStringLiteral("EXEC (@n + @o + @m)"), 2},
        {"parts in parentheses", declare + QStringLiteral("EXEC ((@a + ' ') + (' WHERE ' + 'id = 1'))"), 2},
        {"sp_executesql", declare + QStringLiteral("EXEC sp_executesql @n + @o + @m"), 2},
        {"a NULL part runs nothing", declare + QStringLiteral("SET @b = NULL EXEC (@a + @b)"), 3},
        // The type of a variable cuts what it is given: the server's rule.
        {"a variable's own length", declare + QStringLiteral("SET @a = @a + @b EXEC (@a)"), 0},
    };
    for (const Case& c : cases) {
        refill();
        const auto r = run(c.sql);
        EXPECT_EQ(r.firstError(), nullptr) << c.name << ": " << r.firstError()->text.toStdString();
        EXPECT_EQ(count(), c.left) << c.name;
    }
}

} // namespace dbserver::test
