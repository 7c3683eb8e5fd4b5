// Statements on the tables of another database: rows moved to an archive
// database in one transaction, and changes through views.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

class CrossDatabase : public StatementCases {
public:
    static void SetUpTestSuite()
    {
        StatementCases::SetUpTestSuite();
        Server(folder()).createDatabase(QStringLiteral("Archive"));
        Server(folder()).createDatabase(QStringLiteral("Scratch"));
    }

protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        auto archive = open(QStringLiteral("Archive"));
        for (const char* sql : {"IF OBJECT_ID('dbo.Moved') IS NOT NULL DROP TABLE dbo.Moved",
                                "CREATE TABLE dbo.Moved (id int PRIMARY KEY, v varchar(10))"})
            ASSERT_FALSE(archive->executeBatch(QString::fromUtf8(sql)).hasError()) << sql;
        for (const char* sql : {"IF OBJECT_ID('dbo.ToMove') IS NOT NULL DROP TABLE dbo.ToMove",
                                "CREATE TABLE dbo.ToMove (id int PRIMARY KEY, v varchar(10))\n"
                                "INSERT dbo.ToMove VALUES (1, 'a') INSERT dbo.ToMove VALUES (2, 'b')\n"
                                "INSERT dbo.ToMove VALUES (3, 'c') INSERT dbo.ToMove VALUES (4, 'd')"})
            ASSERT_EQ(error(QString::fromUtf8(sql)), QString()) << sql;
        m_session = open(); // Archive not used yet
    }

    // Each batch in a new session, to which Archive is new; `before` runs first in it.
    struct FirstUse {
        const char* before;
        const char* sql;
        const char* expected;
    };
    void checkFirstUse(const std::vector<FirstUse>& cases)
    {
        for (const FirstUse& c : cases) {
            m_session = open();
            if (*c.before)
                run(QString::fromUtf8(c.before));
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.before << " / " << c.sql;
        }
    }
};

constexpr const char* kCounts =
    "\nSELECT @@TRANCOUNT, (SELECT count(*) FROM dbo.ToMove), (SELECT count(*) FROM Archive.dbo.Moved)";

std::string withCounts(const char* sql)
{
    return std::string(sql) + kCounts;
}

} // namespace

TEST_F(CrossDatabase, RowsMoveToAnotherDatabaseInOneTransaction)
{
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.MoveRows @upTo int, @keep bit AS\n"
                                   "SET NOCOUNT ON\n"
                                   "BEGIN TRAN\n"
                                   "INSERT Archive.dbo.Moved SELECT id, v FROM dbo.ToMove WHERE id <= @upTo\n"
                                   "DELETE dbo.ToMove WHERE id <= @upTo\n"
                                   "IF @keep = 1 COMMIT TRAN ELSE ROLLBACK TRAN")),
              QString());
    const std::string committed = withCounts("BEGIN TRAN\nINSERT Archive.dbo.Moved SELECT id, v FROM dbo.ToMove "
                                             "WHERE id = 1\nDELETE dbo.ToMove WHERE id = 1\nCOMMIT");
    const std::string rolledBack = withCounts("BEGIN TRANSACTION move\nINSERT INTO Archive..Moved (id, v) SELECT id, v "
                                              "FROM dbo.ToMove WHERE id = 2\nDELETE dbo.ToMove WHERE id = 2\n"
                                              "ROLLBACK TRANSACTION move");
    const std::string inProcedure = withCounts("EXEC dbo.MoveRows 3, 0");
    const std::string procedureCommits = withCounts("EXEC dbo.MoveRows 2, 1");
    const std::string used = withCounts("BEGIN TRAN\nUSE Archive\nINSERT dbo.Moved VALUES (9, 'z')\nUSE Fixture\n"
                                        "ROLLBACK");
    const std::string implicit = withCounts("SET IMPLICIT_TRANSACTIONS ON\nUPDATE Archive.dbo.Moved SET v = 'x'\n"
                                            "DELETE dbo.ToMove WHERE id = 4\nROLLBACK\nSET IMPLICIT_TRANSACTIONS OFF");
    checkFirstUse({
        {"", committed.c_str(), "0|3|1"},
        {"", rolledBack.c_str(), "0|3|1"},
        {"", inProcedure.c_str(), "0|3|1"},
        {"", procedureCommits.c_str(), "0|2|2"},
        {"", used.c_str(), "0|2|2"},
        {"", implicit.c_str(), "0|2|2"},
        // The name is not reached, or names no database.
        {"", "BEGIN TRAN\nIF 1 = 0 SELECT * FROM NoSuchDb.dbo.t\nCOMMIT\nSELECT @@TRANCOUNT", "0"},
        {"", "BEGIN TRAN\nSELECT * FROM NoSuchDb.dbo.t",
         "911,16,1:2:Could not locate entry in sysdatabases for database 'NoSuchDb'. No entry found with that name. "
         "Make sure that the name is entered correctly."},
        // Names known only when the transaction runs, or a transaction begun by an earlier batch.
        {"", "BEGIN TRAN\nEXEC ('SELECT count(*) FROM Archive.dbo.Moved')",
         "40000,16,1:1:'first use of another database inside a transaction' is not supported by the embedded "
         "server."},
        {"BEGIN TRAN", "SELECT count(*) FROM Archive.dbo.Moved",
         "40000,16,1:1:'first use of another database inside a transaction' is not supported by the embedded "
         "server."},
    });
}

TEST_F(CrossDatabase, ADatabaseAttachedForATransactionIsInUse)
{
    auto scratch = open(QStringLiteral("Scratch"));
    ASSERT_FALSE(scratch->executeBatch(QStringLiteral("CREATE TABLE dbo.s (a int)")).hasError());
    scratch.reset();
    check({
        {"BEGIN TRAN\nINSERT Scratch.dbo.s VALUES (1)\nROLLBACK\nSELECT count(*) FROM Scratch.dbo.s", "0"},
    });
    auto other = open();
    const auto refused = other->executeBatch(QStringLiteral("DROP DATABASE Scratch"));
    ASSERT_NE(refused.firstError(), nullptr);
    EXPECT_EQ(refused.firstError()->number, 3702);
    m_session.reset();
    EXPECT_FALSE(other->executeBatch(QStringLiteral("DROP DATABASE Scratch")).hasError());
}

} // namespace dbserver::test
