// Statements run as written and as the session's modes say, or not at all: the
// whole text of a string built for EXEC or sp_executesql, the transactions of
// SET IMPLICIT_TRANSACTIONS ON, and SET FMTONLY ON, under which nothing changes.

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
    // The rows of the batch's last row set joined by "/", or its first error.
    QString lastRows(const QString& sql)
    {
        const dbclient::BatchResult r = run(sql);
        if (const auto* e = r.firstError())
            return QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text);
        QString last;
        for (const dbclient::ResultItem& item : r.items)
            if (item.kind == dbclient::ResultItem::Kind::Rows)
                last = rowTexts(item.rows).join(u'/');
        return last;
    }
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
        {"cut inside the WHERE clause",
         declare + QStringLiteral("SET @a = 'DELETE FROM rw' + REPLICATE(' ', 7982) EXEC (@a + @b)"), 2},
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

TEST_F(RunAsWritten, ImplicitTransactionsOpenOneForTheServersStatements)
{
    struct Case {
        const char* sql;
        const char* tranCount; // @@TRANCOUNT after it, with IMPLICIT_TRANSACTIONS ON and none open before
    };
    const std::vector<Case> cases = {
        {"SELECT 1", "0"},
        {"DECLARE @x int SET @x = 1 PRINT 'p'", "0"},
        {"SELECT COUNT(*) FROM rw", "1"},
        {"DECLARE @n int SELECT @n = COUNT(*) FROM rw", "1"},
        {"INSERT rw VALUES (4, 'd')", "1"},
        {"UPDATE rw SET v = 'q' WHERE id = 1", "1"},
        {"DELETE FROM rw WHERE id = 1", "1"},
        {"TRUNCATE TABLE rw", "1"},
        {"CREATE TABLE rw2 (a int)", "1"},
        {"DROP TABLE rw", "1"},
        {"ALTER TABLE rw ADD w int", "1"},
        {"CREATE INDEX rwi ON rw (id)", "1"},
        {"GRANT SELECT ON rw TO public", "1"},
        {"REVOKE SELECT ON rw FROM public", "1"},
        {"DECLARE c CURSOR LOCAL FOR SELECT id FROM rw", "0"},
        {"DECLARE c CURSOR LOCAL FOR SELECT id FROM rw OPEN c", "1"},
        {"EXEC ('SELECT id FROM rw')", "1"},
        {"BEGIN TRAN", "1"},
        {"INSERT rw VALUES (4, 'd') BEGIN TRAN", "2"},
        {"INSERT rw VALUES (4, 'd') COMMIT", "0"},
        {"INSERT rw VALUES (4, 'd') COMMIT DELETE FROM rw", "1"},
        {"INSERT rw VALUES (4, 'd') SET IMPLICIT_TRANSACTIONS OFF", "1"},
        {"SET IMPLICIT_TRANSACTIONS OFF DELETE FROM rw", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lastRows(QStringLiteral("SET IMPLICIT_TRANSACTIONS ON\n%1\nSELECT @@TRANCOUNT AS n")
                                .arg(QString::fromLatin1(c.sql))),
                  QString::fromLatin1(c.tranCount))
            << c.sql;
        EXPECT_EQ(error(QStringLiteral("WHILE @@TRANCOUNT > 0 ROLLBACK SET IMPLICIT_TRANSACTIONS OFF")), QString());
        refill();
    }
}

TEST_F(RunAsWritten, ImplicitTransactionsHoldTheWorkUntilCommit)
{
    // Another session sees none of it until COMMIT; ROLLBACK undoes it; the mode holds across batches.
    const auto other = open();
    auto countIn = [](EngineSession& s) {
        const auto r = s.executeBatch(QStringLiteral("SELECT COUNT(*) FROM rw"));
        return r.firstRecordset() ? text(r.firstRecordset()->rows().at(0).at(0)) : QStringLiteral("error");
    };
    EXPECT_EQ(error(QStringLiteral("SET IMPLICIT_TRANSACTIONS ON")), QString());
    EXPECT_EQ(error(QStringLiteral("DELETE FROM rw WHERE id = 1 INSERT rw VALUES (4, 'd') INSERT rw VALUES (5, 'e')")),
              QString());
    EXPECT_EQ(countIn(*other), QStringLiteral("3"));
    EXPECT_EQ(outcomeOf(QStringLiteral("ROLLBACK SELECT @@TRANCOUNT")), QStringLiteral("0"));
    EXPECT_EQ(countIn(*m_session), QStringLiteral("3"));
    EXPECT_EQ(error(QStringLiteral("ROLLBACK")), QString()); // the SELECT opened one

    EXPECT_EQ(error(QStringLiteral("INSERT rw VALUES (4, 'd')")), QString());
    EXPECT_EQ(error(QStringLiteral("COMMIT")), QString());
    EXPECT_EQ(countIn(*other), QStringLiteral("4"));
    EXPECT_EQ(error(QStringLiteral("COMMIT")).left(4), QStringLiteral("3902"));

    // A session that ends with the transaction open leaves nothing of it.
    EXPECT_EQ(error(QStringLiteral("DELETE FROM rw")), QString());
    m_session = open();
    EXPECT_EQ(countIn(*other), QStringLiteral("4"));
}

TEST_F(RunAsWritten, ImplicitTransactionsAcrossProcedureCalls)
{
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE rwp AS INSERT rw VALUES (5, 'e') SELECT @@TRANCOUNT")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE rwoff AS SET IMPLICIT_TRANSACTIONS OFF")), QString());
    // The procedure's INSERT opens the transaction; it stays open for the caller, without Msg 266.
    EXPECT_EQ(lastRows(QStringLiteral("SET IMPLICIT_TRANSACTIONS ON EXEC rwp")), QStringLiteral("1"));
    EXPECT_EQ(outcomeOf(QStringLiteral("SELECT @@TRANCOUNT")), QStringLiteral("1"));
    EXPECT_EQ(error(QStringLiteral("ROLLBACK")), QString());
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(error(QStringLiteral("ROLLBACK")), QString());
    // The caller's mode comes back after a procedure that turns it off.
    EXPECT_EQ(outcomeOf(QStringLiteral("EXEC rwoff DELETE FROM rw SELECT @@TRANCOUNT")), QStringLiteral("1"));
    EXPECT_EQ(error(QStringLiteral("ROLLBACK SET IMPLICIT_TRANSACTIONS OFF DROP PROCEDURE rwp DROP PROCEDURE rwoff")),
              QString());
    EXPECT_EQ(count(), 3);
}

namespace {

// Each row set of a batch as "name type, ...: rows", or the first error.
QStringList described(const dbclient::BatchResult& r)
{
    if (const auto* e = r.firstError())
        return {QStringLiteral("%1:%2").arg(e->number).arg(e->text)};
    QStringList sets;
    for (const dbclient::ResultItem& item : r.items) {
        if (item.kind != dbclient::ResultItem::Kind::Rows)
            continue;
        QStringList columns;
        for (const dbclient::Column& c : item.rows.columns())
            columns << c.name + u' ' + c.type;
        sets << columns.join(QStringLiteral(", ")) + QStringLiteral(": %1").arg(item.rows.rows().size());
    }
    return sets;
}

} // namespace

TEST_F(RunAsWritten, FmtOnlyDescribesResultsAndChangesNothing)
{
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE PROCEDURE rwf @x int = 0 AS\n"
                  "DELETE FROM rw\nIF @x = 1 SELECT id, v FROM rw ELSE SELECT COUNT(*) AS n FROM rw\n"
                  "WHILE @x < 5 BEGIN UPDATE rw SET v = 'z' SET @x = @x + 1 END\n"
                  "INSERT rw VALUES (9, 'q') CREATE TABLE rwmade (a int) EXEC ('DELETE FROM rw')\n"
                  "RETURN\nSELECT v AS last FROM rw TRUNCATE TABLE rw")),
              QString());
    struct Case {
        const char* sql;
        QStringList sets;
    };
    const std::vector<Case> cases = {
        {"EXEC rwf", {"id int, v varchar: 0", "n int: 0", "last varchar: 0"}},
        {"SELECT id AS k, v + 'x' AS w FROM rw WHERE id = 1 DELETE FROM rw", {"k int, w varchar: 0"}},
        {"SELECT 1 AS one", {"one int: 0"}},
        {"DECLARE @n int SELECT @n = COUNT(*) FROM rw", {}},
        {"SELECT * INTO rwmade FROM rw DROP TABLE rw", {}},
        {"UPDATE rw SET v = 'z' ALTER TABLE rw DROP COLUMN v", {}},
        {"BEGIN TRAN DELETE FROM rw COMMIT", {}},
        {"EXEC sp_addrole 'rwrole'", {}},
        {"SELECT nothere FROM rw", {"207:Invalid column name 'nothere'."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(described(run(QStringLiteral("SET FMTONLY ON\n") + QString::fromLatin1(c.sql))), c.sets) << c.sql;
        EXPECT_EQ(described(run(QStringLiteral("SET FMTONLY OFF\nSELECT id, v FROM rw"))),
                  QStringList{QStringLiteral("id int, v varchar: 3")})
            << c.sql;
        EXPECT_EQ(rows(QStringLiteral("SELECT OBJECT_ID('rwmade'), USER_ID('rwrole'), @@TRANCOUNT")),
                  QStringList{QStringLiteral("NULL|NULL|0")})
            << c.sql;
    }
    // A procedure that turns it off runs for real; the caller's setting comes back after it.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE rwoff AS SET FMTONLY OFF DELETE FROM rw WHERE id = 1")), QString());
    EXPECT_EQ(described(run(QStringLiteral("SET FMTONLY ON EXEC rwoff SELECT id FROM rw"))),
              QStringList{QStringLiteral("id int: 0")});
    EXPECT_EQ(described(run(QStringLiteral("SET FMTONLY OFF SELECT id FROM rw"))), QStringList{QStringLiteral("id int: 2")});
    run(QStringLiteral("DROP PROCEDURE rwf DROP PROCEDURE rwoff"));
}

TEST_F(RunAsWritten, SetOptionsThisServerDoesNotFollowAreRefused)
{
    struct Case {
        const char* sql;
        const char* refused; // what Msg 40000 names, or "" when it is taken
    };
    const std::vector<Case> cases = {
        {"SET DATEFIRST 7", ""},
        {"SET DATEFIRST 1", ""},
        {"DECLARE @d int SET @d = 1 SET DATEFIRST @d", ""},
        {"DECLARE @d int SET DATEFIRST @d", "SET DATEFIRST @d"},
        {"SET LANGUAGE us_english SET LANGUAGE 'English'", ""},
        {"SET LANGUAGE Deutsch", "SET LANGUAGE Deutsch"},
        {"SET TEXTSIZE 2147483647 SET TEXTSIZE 0", ""},
        {"SET TEXTSIZE 100 SET TEXTSIZE 2147483647", ""},
        {"SET ANSI_WARNINGS, ARITHABORT ON SET ARITHABORT OFF SET ANSI_NULL_DFLT_ON ON", ""},
        {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED SET LOCK_TIMEOUT 1000 SET DEADLOCK_PRIORITY LOW", ""},
        {"DECLARE @p varchar(10) SET @p = 'low' SET DEADLOCK_PRIORITY @p SET DEADLOCK_PRIORITY NORMAL", ""},
        {"SET DEADLOCK_PRIORITY HIGH", "SET DEADLOCK_PRIORITY HIGH"},
        {"DECLARE @p varchar(10) SET @p = 'HIGH' SET DEADLOCK_PRIORITY @p", "SET DEADLOCK_PRIORITY @p"},
        {"SET ANSI_WARNINGS OFF SET ARITHIGNORE ON", ""},
        {"SET ANSI_PADDING ON SET NUMERIC_ROUNDABORT ON SET NUMERIC_ROUNDABORT OFF", ""},
        {"SET CURSOR_CLOSE_ON_COMMIT ON SET CURSOR_CLOSE_ON_COMMIT OFF", ""},
        {"SET ANSI_NULL_DFLT_ON OFF SET ANSI_NULL_DFLT_OFF ON SET ANSI_NULL_DFLT_ON ON", ""},
        {"SET ANSI_DEFAULTS ON SET IMPLICIT_TRANSACTIONS, CURSOR_CLOSE_ON_COMMIT OFF", ""},
        {"SET SHOWPLAN_TEXT ON DELETE FROM rw", "SET SHOWPLAN_TEXT ON"},
        {"SET NOCOUNT, SHOWPLAN_ALL ON DELETE FROM rw", "SET SHOWPLAN_ALL ON"},
        {"SET NOEXEC ON SET DATEFIRST 1 SET NOEXEC OFF", ""}, // nothing runs
    };
    for (const Case& c : cases) {
        const QString refused = QString::fromLatin1(c.refused);
        EXPECT_EQ(error(QString::fromLatin1(c.sql)),
                  refused.isEmpty() ? QString()
                                    : QStringLiteral("40000:1:'%1' is not supported by the embedded server.").arg(refused))
            << c.sql;
        EXPECT_EQ(count(), 3) << c.sql;
    }
}

} // namespace dbserver::test
