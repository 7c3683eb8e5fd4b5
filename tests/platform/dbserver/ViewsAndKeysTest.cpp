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
        for (const char* t : {"vk_Emp", "vk_Dept", "vk_Range", "vk_Note", "vk_Line", "vk_Ord", "vk_Cust", "vk_Log",
                              "vk_Tree"})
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
    void computedTable()
    {
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE vk_Range (low int, high int, myavg AS (low + high)/2)\n"
                                       "INSERT vk_Range VALUES (1, 5)")),
                  QString());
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
        {"DECLARE @id int DECLARE c CURSOR FOR SELECT Id FROM vk_Rich WHERE Id = 2 FOR UPDATE OPEN c "
         "FETCH c INTO @id UPDATE vk_Rich SET Salary = 250 WHERE CURRENT OF c CLOSE c DEALLOCATE c "
         "SELECT Salary FROM vk_Emp WHERE EmpId = 2",
         "250"},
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

TEST_F(ViewsAndKeys, ComputedColumnsAreComputedOnEveryRead)
{
    computedTable();
    steps({
        {"SELECT * FROM vk_Range", "1|5|3"},
        {"UPDATE vk_Range SET high = 9 SELECT myavg, myavg * 2 FROM vk_Range WHERE myavg > 4", "5|10"},
        {"INSERT vk_Range (high, low) VALUES (3, 1) SELECT r.myavg FROM vk_Range r ORDER BY r.myavg", "2/5"},
        {"SELECT myavg INTO #avg FROM vk_Range WHERE low = 1 AND high = 3 SELECT * FROM #avg", "2"},
        {"ALTER TABLE vk_Range ADD total AS low + high, note varchar(5) NULL "
         "SELECT total, note FROM vk_Range ORDER BY total",
         "4|NULL/10|NULL"},
        // An expression with values of its own, in a read that leaves its column out.
        {"CREATE TABLE #vk_Priced (q smallint, p AS (CONVERT(money, q) * 1.5)) INSERT #vk_Priced (q) VALUES (2) "
         "SELECT COUNT(*), MAX(q) FROM #vk_Priced WHERE q > 0",
         "1|2"},
        {"DECLARE c CURSOR LOCAL FOR SELECT q FROM #vk_Priced OPEN c FETCH c CLOSE c DEALLOCATE c", "2"},
        {"CREATE TRIGGER vk_RangeIns ON vk_Range AFTER INSERT AS SELECT myavg, total FROM inserted", ""},
        {"INSERT vk_Range (low, high) VALUES (10, 20)", "15|30"},
        {"SELECT c.name, c.iscomputed, c.xtype FROM syscolumns c WHERE c.id = OBJECT_ID('vk_Range') ORDER BY c.colid",
         "low|0|56/high|0|56/myavg|1|56/total|1|56/note|0|167"},
        {"SELECT number, text FROM syscomments WHERE id = OBJECT_ID('vk_Range') ORDER BY number",
         "3|((low + high)/2)/4|(low + high)"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('vk_Range'), 'myavg', 'IsComputed'), "
         "COLUMNPROPERTY(OBJECT_ID('vk_Range'), 'low', 'IsComputed')",
         "1|0"},
        {"ALTER TABLE vk_Range DROP COLUMN total SELECT COUNT(*) FROM syscomments WHERE id = OBJECT_ID('vk_Range')",
         "1"},
    });
    // sp_help: the second row set lists the columns, Computed third.
    const auto r = run(QStringLiteral("EXEC sp_help 'vk_Range'"));
    QStringList computed;
    int sets = 0;
    for (const auto& item : r.items)
        if (item.kind == dbclient::ResultItem::Kind::Rows && ++sets == 2)
            for (const QString& row : rowTexts(item.rows))
                computed << row.section(u'|', 0, 0) + u'=' + row.section(u'|', 2, 2);
    EXPECT_EQ(computed.join(u' '), QStringLiteral("low=no high=no myavg=yes note=no"));
}

TEST_F(ViewsAndKeys, ComputedColumnsTakeNoValueAndRefuseWhatTheServerRefuses)
{
    computedTable();
    const char* modified = "271:1:Column 'myavg' cannot be modified because it is either a computed column or is the "
                           "result of a UNION operator.";
    steps({
        {"INSERT vk_Range (low, high, myavg) VALUES (1, 2, 3)", modified},
        {"UPDATE vk_Range SET myavg = 1", modified},
        {"INSERT vk_Range VALUES (1, 2, 3)",
         "213:1:Insert Error: Column name or number of supplied values does not match table definition."},
        {"ALTER TABLE vk_Range DROP COLUMN low", "5074:1:The column 'myavg' is dependent on column 'low'."},
        {"ALTER TABLE vk_Range ALTER COLUMN myavg bigint",
         "4928:1:Cannot alter column 'myavg' because it is 'COMPUTED'."},
        {"CREATE TABLE #c (a int, b AS (SELECT 1))",
         "1046:1:Subqueries are not allowed in this context. Only scalar expressions are allowed."},
        {"CREATE INDEX ix_avg ON vk_Range (myavg)",
         "1934:1:CREATE INDEX failed because the following SET options have incorrect settings: 'ARITHABORT'."},
        {"ALTER TABLE vk_Range ADD CONSTRAINT ck_avg CHECK (myavg > 3)",
         "547:1:ALTER TABLE statement conflicted with COLUMN CHECK constraint 'ck_avg'. The conflict occurred in "
         "database 'Fixture', table 'vk_Range', column 'myavg'."},
        {"SELECT * FROM vk_Range", "1|5|3"},
    });
}

TEST_F(ViewsAndKeys, CascadingKeysChangeTheChildRowsAndFireTheirTriggersDeepestFirst)
{
    for (const char* sql : {
             "CREATE TABLE vk_Cust (CustId int NOT NULL PRIMARY KEY, Name varchar(10) NULL)\n"
             "CREATE TABLE vk_Ord (OrdId int NOT NULL PRIMARY KEY,\n"
             "  CustId int NULL REFERENCES vk_Cust (CustId) ON DELETE CASCADE ON UPDATE CASCADE)\n"
             "CREATE TABLE vk_Line (OrdId int NOT NULL, LineNum int NOT NULL,\n"
             "  CONSTRAINT FK_Line_Ord FOREIGN KEY (OrdId) REFERENCES vk_Ord (OrdId) ON DELETE CASCADE,\n"
             "  PRIMARY KEY (OrdId, LineNum))\n"
             "CREATE TABLE vk_Note (NoteId int NULL, OrdId int NULL CONSTRAINT FK_Note_Ord REFERENCES vk_Ord (OrdId))\n"
             "CREATE TABLE vk_Log (n int IDENTITY, msg varchar(20) NULL)\n"
             "INSERT vk_Cust VALUES (1, 'a') INSERT vk_Cust VALUES (2, 'b')\n"
             "INSERT vk_Ord VALUES (10, 1) INSERT vk_Ord VALUES (11, 1) INSERT vk_Ord VALUES (20, 2)\n"
             "INSERT vk_Line VALUES (10, 1) INSERT vk_Line VALUES (10, 2) INSERT vk_Line VALUES (11, 1)\n"
             "INSERT vk_Line VALUES (20, 1)",
             "CREATE TRIGGER vk_CustDel ON vk_Cust AFTER DELETE AS\n"
             "INSERT vk_Log SELECT 'cust ' + CAST(COUNT(*) AS varchar(5)) FROM deleted",
             "CREATE TRIGGER vk_OrdDel ON vk_Ord AFTER DELETE, UPDATE AS\n"
             "INSERT vk_Log SELECT 'ord ' + CAST(COUNT(*) AS varchar(5)) + ' ' + ISNULL(CAST(MIN(i.CustId) AS varchar(5)), '-') "
             "FROM deleted d LEFT JOIN inserted i ON i.OrdId = d.OrdId",
             "CREATE TRIGGER vk_LineDel ON vk_Line AFTER DELETE AS\n"
             "INSERT vk_Log SELECT 'line ' + CAST(COUNT(*) AS varchar(5)) FROM deleted",
         })
        ASSERT_EQ(error(QString::fromUtf8(sql)), QString()) << sql;
    steps({
        {"DELETE vk_Cust WHERE CustId = 1 SELECT @@ROWCOUNT, COUNT(*) FROM vk_Ord", "1|1"},
        {"SELECT OrdId, LineNum FROM vk_Line", "20|1"},
        {"SELECT msg FROM vk_Log ORDER BY n", "line 3/ord 2 -/cust 1"},
        {"UPDATE vk_Cust SET CustId = 5 WHERE CustId = 2 SELECT OrdId, CustId FROM vk_Ord", "20|5"},
        {"SELECT msg FROM vk_Log WHERE n > 3", "ord 1 5"},
        // A cascade that reaches no row fires no trigger.
        {"INSERT vk_Cust VALUES (3, 'c') DELETE vk_Cust WHERE CustId = 3 SELECT msg FROM vk_Log WHERE n > 4",
         "cust 1"},
        // NO ACTION below a cascade takes the whole statement back.
        {"INSERT vk_Note VALUES (1, 20) DELETE vk_Cust WHERE CustId = 5",
         "547:1:DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_Note_Ord'. The conflict occurred in "
         "database 'Fixture', table 'vk_Note', column 'OrdId'."},
        {"SELECT (SELECT COUNT(*) FROM vk_Cust), (SELECT COUNT(*) FROM vk_Ord), (SELECT COUNT(*) FROM vk_Line), "
         "(SELECT COUNT(*) FROM vk_Log)",
         "1|1|1|5"},
        {"UPDATE vk_Ord SET OrdId = 21",
         "547:1:UPDATE statement conflicted with COLUMN REFERENCE constraint 'FK_Line_Ord'. The conflict occurred in "
         "database 'Fixture', table 'vk_Line', column 'OrdId'."},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('FK_Line_Ord'), 'CnstIsDeleteCascade'), "
         "OBJECTPROPERTY(OBJECT_ID('FK_Line_Ord'), 'CnstIsUpdateCascade'), "
         "OBJECTPROPERTY(OBJECT_ID('FK_Note_Ord'), 'CnstIsDeleteCascade')",
         "1|0|0"},
        {"SELECT CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS "
         "WHERE CONSTRAINT_NAME IN ('FK_Line_Ord', 'FK_Note_Ord') ORDER BY CONSTRAINT_NAME",
         "FK_Line_Ord|NO ACTION|CASCADE/FK_Note_Ord|NO ACTION|NO ACTION"},
        {"ALTER TABLE vk_Note ADD CONSTRAINT FK_Note_Ord2 FOREIGN KEY (OrdId) REFERENCES vk_Ord (OrdId) "
         "ON UPDATE CASCADE ON DELETE NO ACTION "
         "SELECT OBJECTPROPERTY(OBJECT_ID('FK_Note_Ord2'), 'CnstIsUpdateCascade')",
         "1"},
    });
}

TEST_F(ViewsAndKeys, CascadesThatWouldCycleOrTakeTwoPathsAreRefused)
{
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE TABLE vk_Cust (CustId int NOT NULL PRIMARY KEY)\n"
                  "CREATE TABLE vk_Ord (OrdId int NOT NULL PRIMARY KEY, CustId int NULL REFERENCES vk_Cust ON DELETE CASCADE)\n"
                  "CREATE TABLE vk_Line (OrdId int NOT NULL REFERENCES vk_Ord ON DELETE CASCADE, CustId int NULL)")),
              QString());
    steps({
        {"CREATE TABLE vk_Tree (Id int NOT NULL PRIMARY KEY, Parent int NULL CONSTRAINT FK_Tree "
         "REFERENCES vk_Tree (Id) ON DELETE CASCADE)",
         "1785:1:Introducing FOREIGN KEY constraint 'FK_Tree' on table 'vk_Tree' may cause cycles or multiple cascade "
         "paths. Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other FOREIGN KEY constraints."},
        {"ALTER TABLE vk_Line ADD CONSTRAINT FK_Line_Cust FOREIGN KEY (CustId) REFERENCES vk_Cust ON DELETE CASCADE",
         "1785:1:Introducing FOREIGN KEY constraint 'FK_Line_Cust' on table 'vk_Line' may cause cycles or multiple "
         "cascade paths. Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other FOREIGN KEY "
         "constraints."},
        {"ALTER TABLE vk_Cust ADD LastOrd int NULL CONSTRAINT FK_Cust_Ord REFERENCES vk_Ord ON DELETE CASCADE",
         "1785:1:Introducing FOREIGN KEY constraint 'FK_Cust_Ord' on table 'vk_Cust' may cause cycles or multiple "
         "cascade paths. Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other FOREIGN KEY "
         "constraints."},
        {"CREATE TRIGGER vk_LineInstead ON vk_Line INSTEAD OF DELETE AS PRINT 'no'",
         "2113:1:Cannot CREATE INSTEAD OF DELETE or INSTEAD OF UPDATE TRIGGER 'vk_LineInstead' on table 'vk_Line'. "
         "This is because the table has a FOREIGN KEY with cascading DELETE or UPDATE."},
        {"CREATE TRIGGER vk_CustInstead ON vk_Cust INSTEAD OF UPDATE AS PRINT 'no'", ""},
        {"ALTER TABLE vk_Cust ADD Other int NULL CONSTRAINT FK_Cust_Line REFERENCES vk_Cust ON UPDATE CASCADE",
         "1787:1:Cannot define foreign key constraint 'FK_Cust_Line' with cascaded DELETE or UPDATE on table "
         "'vk_Cust' because the table has an INSTEAD OF DELETE or UPDATE TRIGGER defined on it."},
        // The same keys without the cascade are taken.
        {"ALTER TABLE vk_Line ADD CONSTRAINT FK_Line_Cust FOREIGN KEY (CustId) REFERENCES vk_Cust "
         "SELECT COUNT(*) FROM sysobjects WHERE xtype = 'F' AND parent_obj = OBJECT_ID('vk_Line')",
         "2"},
    });
}

} // namespace dbserver::test
