// Timestamp columns: the server fills them from one counter a database, on
// every row inserted or changed, and @@DBTS gives its last value.

#include "EngineFixture.h"

namespace dbserver::test {

class Timestamps : public StatementCases {
protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Versioned (Id int NOT NULL PRIMARY KEY, Name varchar(10) NULL, "
                                       "RowVer timestamp)")),
                  QString());
    }
    void TearDown() override
    {
        for (const char* t : {"Versioned", "Bare", "Later", "Two", "Child", "Parent"})
            run(QStringLiteral("IF OBJECT_ID('dbo.%1') IS NOT NULL DROP TABLE dbo.%1").arg(QLatin1String(t)));
        StatementCases::TearDown();
    }
    // The row versions of the table's rows as steps from @@DBTS before `sql` ran: "id:step".
    QString steps(const QString& sql)
    {
        const QString before = rows(QStringLiteral("SELECT CAST(@@DBTS AS bigint)")).value(0);
        EXPECT_EQ(error(sql), QString()) << sql.toStdString();
        return rows(QStringLiteral("SELECT CAST(Id AS varchar) + ':' + CAST(CAST(RowVer AS bigint) - %1 AS varchar) "
                                   "FROM dbo.Versioned ORDER BY Id")
                        .arg(before))
            .join(u'/');
    }
};

TEST_F(Timestamps, EveryRowInsertedOrChangedTakesTheNextValue)
{
    // Left out, NULL or DEFAULT: the next value, one a row, in the order the rows go in.
    EXPECT_EQ(steps(QStringLiteral("INSERT dbo.Versioned (Id) VALUES (1)\n"
                                   "INSERT dbo.Versioned (Id, Name, RowVer) VALUES (2, 'b', NULL)\n"
                                   "INSERT dbo.Versioned VALUES (3, 'c', DEFAULT)\n"
                                   "INSERT dbo.Versioned (Id) SELECT 4 UNION ALL SELECT 5")),
              QStringLiteral("1:1/2:2/3:3/4:4/5:5"));
    EXPECT_EQ(rows(QStringLiteral("SELECT CAST(@@DBTS AS bigint) - MAX(CAST(RowVer AS bigint)) FROM dbo.Versioned")),
              QStringList{QStringLiteral("0")});
    // An UPDATE gives each row it changes a new value, also through a variable assignment.
    EXPECT_EQ(steps(QStringLiteral("UPDATE dbo.Versioned SET Name = 'x' WHERE Id IN (2, 4)")),
              QStringLiteral("1:-4/2:1/3:-2/4:2/5:0"));
    EXPECT_EQ(steps(QStringLiteral("DECLARE @n int SET @n = 0\nUPDATE dbo.Versioned SET @n = @n + 1, Name = 'y' WHERE Id = 1")),
              QStringLiteral("1:1/2:-1/3:-4/4:0/5:-2"));
    // One that only assigns variables changes no row.
    EXPECT_EQ(steps(QStringLiteral("DECLARE @n int\nUPDATE dbo.Versioned SET @n = Id")),
              QStringLiteral("1:0/2:-2/3:-5/4:-1/5:-3"));
}

TEST_F(Timestamps, AStaleRowVersionChangesNothing)
{
    // The optimistic check of a data layer: the row as it was read, then again after another change.
    check({
        {"INSERT dbo.Versioned (Id, Name) VALUES (1, 'a')\n"
         "DECLARE @seen binary(8), @first int, @second int\n"
         "SELECT @seen = RowVer FROM dbo.Versioned WHERE Id = 1\n"
         "UPDATE dbo.Versioned SET Name = 'b' WHERE Id = 1 AND RowVer = @seen\n"
         "SET @first = @@ROWCOUNT\n"
         "UPDATE dbo.Versioned SET Name = 'c' WHERE Id = 1 AND RowVer = @seen\n"
         "SET @second = @@ROWCOUNT\n"
         "SELECT @first, @second, Name, CASE WHEN RowVer > @seen THEN 'newer' END FROM dbo.Versioned",
         "1|0|b|newer"},
    });
}

TEST_F(Timestamps, DeclarationsConversionsAndErrors)
{
    check({
        // A new database starts at 2000.
        {"CREATE DATABASE TsFresh", ""},
        {"USE TsFresh\nSELECT @@DBTS", "0x00000000000007D0"},
        {"USE Fixture\nDROP DATABASE TsFresh", ""},
        // binary(8): integers in as their eight bytes, out as bigint.
        {"DECLARE @t timestamp\nSET @t = 5\nSELECT @t, CAST(5 AS timestamp), CAST(CAST(258 AS timestamp) AS int)",
         "0x0000000000000005|0x0000000000000005|258"},
        {"DECLARE @b binary(4), @v varbinary(2)\nSET @b = 5\nSET @v = CAST(7 AS smallint)\nSELECT @b, @v",
         "0x00000005|0x0007"},
        // NOT NULL unless declared NULL; a column without a name is called timestamp.
        {"CREATE TABLE dbo.Bare (Id int, timestamp)\n"
         "CREATE TABLE dbo.Later (Id int, v timestamp NULL)\n"
         "SELECT o.name, c.name, c.isnullable, c.length FROM syscolumns c JOIN sysobjects o ON o.id = c.id "
         "WHERE o.name IN ('Bare', 'Later', 'Versioned') AND c.xtype = 189 ORDER BY o.name",
         "Bare|timestamp|0|8/Later|v|1|8/Versioned|RowVer|0|8"},
        // A column added to a table with rows: a value for each.
        {"INSERT dbo.Later (Id) VALUES (1)\nINSERT dbo.Bare (Id) VALUES (1)\nALTER TABLE dbo.Later DROP COLUMN v\n"
         "ALTER TABLE dbo.Later ADD RowVer timestamp\n"
         "SELECT COUNT(*) FROM dbo.Later WHERE RowVer IS NOT NULL AND RowVer <= @@DBTS",
         "1"},
        // A row a cascading key changes gets a new value too.
        {"CREATE TABLE dbo.Parent (k int PRIMARY KEY)\n"
         "CREATE TABLE dbo.Child (id int PRIMARY KEY, k int REFERENCES dbo.Parent (k) ON UPDATE CASCADE, ts timestamp)\n"
         "INSERT dbo.Parent VALUES (1)\nINSERT dbo.Parent VALUES (2)\n"
         "INSERT dbo.Child (id, k) VALUES (1, 1)\nINSERT dbo.Child (id, k) VALUES (2, 2)\n"
         "UPDATE dbo.Parent SET k = 3 WHERE k = 1\n"
         "SELECT id, k, CASE WHEN ts = @@DBTS THEN 'new' ELSE 'kept' END FROM dbo.Child ORDER BY id",
         "1|3|new/2|2|kept"},
        // The server's refusals.
        {"INSERT dbo.Versioned (Id, RowVer) VALUES (9, 0x01)",
         "273,16,1:1:Cannot insert a non-null value into a timestamp column. Use INSERT with a column list or with a "
         "default of NULL for the timestamp column."},
        {"INSERT dbo.Versioned (Id, Name, RowVer) SELECT Id + 10, Name, RowVer FROM dbo.Versioned",
         "273,16,1:1:Cannot insert a non-null value into a timestamp column. Use INSERT with a column list or with a "
         "default of NULL for the timestamp column."},
        {"INSERT dbo.Versioned VALUES (9, 'x')",
         "213,16,4:1:Insert Error: Column name or number of supplied values does not match table definition."},
        {"UPDATE dbo.Versioned SET RowVer = NULL", "272,16,1:1:Cannot update a timestamp column."},
        {"CREATE TABLE dbo.Two (a timestamp, b timestamp)",
         "2738,16,2:1:A table can only have one timestamp column. Because table 'Two' already has one, the column 'b' "
         "cannot be added."},
        {"ALTER TABLE dbo.Versioned ADD Second timestamp",
         "2738,16,2:1:A table can only have one timestamp column. Because table 'Versioned' already has one, the "
         "column 'Second' cannot be added."},
    });
}

TEST_F(Timestamps, SessionsShareTheDatabasesCounter)
{
    const std::unique_ptr<EngineSession> other = open();
    ASSERT_FALSE(other->executeBatch(QStringLiteral("BEGIN TRAN INSERT dbo.Versioned (Id) VALUES (1)")).hasError());
    // Values handed out in another session's transaction are not handed out again.
    ASSERT_FALSE(other->executeBatch(QStringLiteral("INSERT dbo.Versioned (Id) VALUES (2) COMMIT")).hasError());
    EXPECT_EQ(error(QStringLiteral("INSERT dbo.Versioned (Id) VALUES (3)")), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(DISTINCT RowVer), CAST(MAX(RowVer) AS bigint) - CAST(MIN(RowVer) AS "
                                  "bigint), CASE WHEN MAX(RowVer) = @@DBTS THEN 'last' END FROM dbo.Versioned")),
              QStringList{QStringLiteral("3|2|last")});
}

} // namespace dbserver::test
