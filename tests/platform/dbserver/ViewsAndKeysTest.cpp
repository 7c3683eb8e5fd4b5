// Writes through views, computed columns and cascading foreign keys on a small
// schema of departments and employees. Each table of cases: batches run in
// turn, each with the rows of its first row set ("a|b", rows joined by "/")
// or its first error ("number:line:text").

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

struct Step {
    const char* sql;
    const char* expected;
};

} // namespace

class ViewsAndKeys : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* v : {"vk_Nested", "vk_Rich", "vk_All", "vk_Distinct", "vk_Sum", "vk_Union"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP VIEW %1").arg(QLatin1String(v)));
        for (const char* t : {"vk_Emp", "vk_Dept"})
            run(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP TABLE %1").arg(QLatin1String(t)));
        for (const char* sql : {
                 "CREATE TABLE vk_Dept (DeptId int NOT NULL PRIMARY KEY, Name varchar(20) NOT NULL)\n"
                 "CREATE TABLE vk_Emp (EmpId int NOT NULL PRIMARY KEY, DeptId int NULL, Name varchar(20) NOT NULL,"
                 " Salary int NULL)\n"
                 "INSERT vk_Dept VALUES (1, 'Sales') INSERT vk_Dept VALUES (2, 'Dev')\n"
                 "INSERT vk_Emp VALUES (1, 1, 'Ann', 100) INSERT vk_Emp VALUES (2, 2, 'Bob', 200)",
                 "CREATE VIEW vk_Rich AS SELECT EmpId AS Id, Name, Salary FROM vk_Emp WHERE Salary >= 150 "
                 "WITH CHECK OPTION",
                 "CREATE VIEW vk_All (EmpId, Name, Dept, Twice) AS SELECT e.EmpId, e.Name, d.Name, e.Salary * 2 "
                 "FROM vk_Emp e JOIN vk_Dept d ON d.DeptId = e.DeptId",
                 "CREATE VIEW vk_Nested AS SELECT Id, Name FROM vk_Rich WHERE Name LIKE 'B%'",
                 "CREATE VIEW vk_Distinct AS SELECT DISTINCT DeptId FROM vk_Emp",
                 "CREATE VIEW vk_Sum AS SELECT DeptId, SUM(Salary) AS Total FROM vk_Emp GROUP BY DeptId",
                 "CREATE VIEW vk_Union AS SELECT EmpId FROM vk_Emp UNION ALL SELECT DeptId FROM vk_Dept",
             })
            ASSERT_EQ(error(QString::fromUtf8(sql)), QString()) << sql;
    }
    void steps(const std::vector<Step>& list)
    {
        for (const Step& s : list)
            EXPECT_EQ(outcomeOf(QString::fromUtf8(s.sql)), QString::fromUtf8(s.expected)) << s.sql;
    }
};

TEST_F(ViewsAndKeys, WritesThroughAViewChangeItsOneBaseTable)
{
    steps({
        {"INSERT vk_Rich VALUES (3, 'Cy', 300) SELECT * FROM vk_Emp WHERE EmpId = 3", "3|NULL|Cy|300"},
        {"INSERT vk_All (EmpId, Name) VALUES (4, 'Di') SELECT EmpId, Name, Salary FROM vk_Emp WHERE EmpId = 4",
         "4|Di|NULL"},
        {"UPDATE vk_Rich SET Salary = Salary + 1 WHERE Name = 'Bob' SELECT Salary FROM vk_Emp WHERE EmpId = 2", "201"},
        // A row the view does not show is not changed through it.
        {"UPDATE vk_Rich SET Name = 'x' WHERE Id = 1 SELECT @@ROWCOUNT, Name FROM vk_Emp WHERE EmpId = 1", "0|Ann"},
        {"UPDATE vk_All SET Name = 'Anna' WHERE Dept = 'Sales' SELECT Name FROM vk_Emp WHERE EmpId = 1", "Anna"},
        {"UPDATE vk_All SET Dept = 'Ops' FROM vk_All WHERE EmpId = 2 SELECT Name FROM vk_Dept ORDER BY DeptId",
         "Sales/Ops"},
        {"UPDATE vk_Nested SET Name = 'Bo' WHERE Id = 2 SELECT Name FROM vk_Emp WHERE EmpId = 2", "Bo"},
        {"DELETE vk_Rich WHERE Id = 3 SELECT COUNT(*) FROM vk_Emp", "3"},
        {"DELETE FROM vk_Nested SELECT EmpId FROM vk_Emp ORDER BY EmpId", "1/4"},
    });
}

TEST_F(ViewsAndKeys, ViewsThatCannotBeWrittenAreRefusedWithTheServersMessages)
{
    steps({
        {"UPDATE vk_All SET Name = 'x', Dept = 'y'",
         "4405:1:View or function 'vk_All' is not updatable because the modification affects multiple base tables."},
        {"INSERT vk_All VALUES (5, 'Ed', 'Ops', 10)",
         "4406:1:Update or insert of view or function 'vk_All' failed because it contains a derived or constant "
         "field."},
        {"INSERT vk_All (EmpId, Name, Dept) VALUES (5, 'Ed', 'Ops')",
         "4405:1:View or function 'vk_All' is not updatable because the modification affects multiple base tables."},
        {"DELETE vk_All WHERE EmpId = 1",
         "4405:1:View or function 'vk_All' is not updatable because the modification affects multiple base tables."},
        {"UPDATE vk_All SET Twice = 1",
         "4406:1:Update or insert of view or function 'vk_All' failed because it contains a derived or constant "
         "field."},
        {"UPDATE vk_Distinct SET DeptId = 3",
         "4404:1:View or function 'vk_Distinct' is not updatable because the definition contains the DISTINCT "
         "clause."},
        {"DELETE vk_Sum", "4403:1:View or function 'vk_Sum' is not updatable because it contains aggregates."},
        {"DELETE vk_Union",
         "4416:1:UNION ALL view 'vk_Union' is not updatable because the definition contains a disallowed "
         "construct."},
        {"SELECT COUNT(*) FROM vk_Emp", "2"},
    });
}

TEST_F(ViewsAndKeys, CheckOptionKeepsRowsWrittenThroughTheViewInIt)
{
    const char* refused = "550:1:The attempted insert or update failed because the target view either specifies "
                          "WITH CHECK OPTION or spans a view that specifies WITH CHECK OPTION and one or more rows "
                          "resulting from the operation did not qualify under the CHECK OPTION constraint.";
    steps({
        {"INSERT vk_Rich VALUES (5, 'Ed', 50)", refused},
        {"UPDATE vk_Rich SET Salary = 10 WHERE Id = 2", refused},
        {"SELECT COUNT(*), SUM(Salary) FROM vk_Emp", "2|300"},
        // A view over it spans its CHECK OPTION.
        {"INSERT vk_Nested VALUES (6, 'Bz')", refused},
        // Inside a transaction the statement alone is taken back.
        {"BEGIN TRAN INSERT vk_Rich VALUES (7, 'Fy', 700) INSERT vk_Rich VALUES (8, 'Gy', 1) "
         "SELECT @@TRANCOUNT, COUNT(*) FROM vk_Emp COMMIT",
         refused},
        {"SELECT EmpId FROM vk_Emp ORDER BY EmpId", "1/2/7"},
    });
}

TEST_F(ViewsAndKeys, RightsOnTheViewServeThroughTheOwnershipChain)
{
    ASSERT_EQ(error(QStringLiteral("GRANT INSERT, UPDATE ON vk_Rich TO joe")), QString());
    auto joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    auto outcome = [&](const char* sql) {
        const auto r = joe->executeBatch(QString::fromUtf8(sql));
        const auto* e = r.firstError();
        return e ? QStringLiteral("%1:%2").arg(e->number).arg(e->text) : QString();
    };
    EXPECT_EQ(outcome("INSERT vk_Rich VALUES (9, 'Jo', 900) UPDATE vk_Rich SET Name = 'Joe'"), QString());
    EXPECT_EQ(outcome("DELETE vk_Rich"),
              QStringLiteral("229:DELETE permission denied on object 'vk_Rich', database 'Fixture', owner 'dbo'."));
    EXPECT_EQ(outcome("INSERT vk_Emp VALUES (10, 1, 'No', 1)"),
              QStringLiteral("229:INSERT permission denied on object 'vk_Emp', database 'Fixture', owner 'dbo'."));
    EXPECT_EQ(rows(QStringLiteral("SELECT Name FROM vk_Emp WHERE EmpId = 9")), QStringList{QStringLiteral("Joe")});
}

} // namespace dbserver::test
