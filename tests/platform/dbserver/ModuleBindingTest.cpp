// Names bound as the server binds them: the body of a procedure, function or trigger when it is
// created, a batch before it runs. Each refused form with its number, in a module and in a batch, beside
// a near form the server takes, which still runs; tables that do not exist yet are bound when they run.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// Fixture for the binding cases: each test starts with tables mb, mb2 and mb3, one row in mb and
// the scalar function dbo.mb_f, and ends with those and any module a test may have left behind
// removed.
class ModuleBinding : public StatementCases {
protected:
    // Runs the base set-up before its own batches, and asserts that each batch gives no error
    // text, so a failed set-up stops the test before its body runs.
    void SetUp() override
    {
        StatementCases::SetUp();
        // mb3's computed columns c1 and c2 are the pair the GROUP BY case must tell apart. The row
        // (1, 2, 'x', 'long') gives the EXEC and trigger runs something to read.
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE mb (id int, a int, b varchar(10), t text) "
                                       "CREATE TABLE mb2 (id int, a int) "
                                       "CREATE TABLE mb3 (id int, c1 AS CASE WHEN id > 0 THEN 1 END, "
                                       "c2 AS CASE WHEN id > 1 THEN 2 END) "
                                       "INSERT mb VALUES (1, 2, 'x', 'long')")),
                  QString());
        // Created under dbo so that the case calling mb_f(1) without its owner is refused with
        // 195, while dbo.mb_f(1) is taken.
        ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION dbo.mb_f (@v int) RETURNS int AS BEGIN RETURN @v END")),
                  QString());
    }
    // Objects a test may or may not have made are dropped only if OBJECT_ID finds them. Modules go
    // before the tables they read, and mb goes last. The results of run() are not checked, so a
    // drop that finds nothing does not fail the test.
    void TearDown() override
    {
        for (const char* drop : {"IF OBJECT_ID('mb_p') IS NOT NULL DROP PROCEDURE mb_p",
                                 "IF OBJECT_ID('mb_fx') IS NOT NULL DROP FUNCTION mb_fx",
                                 "IF OBJECT_ID('mb_tr') IS NOT NULL DROP TRIGGER mb_tr", "DROP FUNCTION dbo.mb_f",
                                 "IF OBJECT_ID('mb_v') IS NOT NULL DROP VIEW mb_v",
                                 "IF OBJECT_ID('mb_later') IS NOT NULL DROP TABLE mb_later", "DROP TABLE mb3", "DROP TABLE mb2",
                                 "DROP TABLE mb"})
            run(QString::fromLatin1(drop));
        // Base tear-down comes after the drops, the reverse of the order in SetUp.
        StatementCases::TearDown();
    }
};

} // namespace

// Every case is tried twice: as the body of procedure mb_p, and as a plain batch with the
// parameters declared. Both must give the same error number for the refused form and none for the
// taken one.
TEST_F(ModuleBinding, ProcedureBodiesAndBatchesAreBoundAlike)
{
    // A procedure's parameters stand as variables the batch declares.
    struct Case {
        // Procedure parameter list, empty for none. The batch form declares the same text, so "@id
        // int" becomes "DECLARE @id int" before the body.
        const char* parameters;
        // Body expected to fail with number, both inside the procedure and as a batch.
        const char* refused;
        int number;
        // Near form that must create, run through EXEC and be dropped again.
        const char* taken;
    };
    // The two #b cases expect 2714 even though the first drops #b before making it again and the
    // second makes it in only one branch: both CREATE texts are bound before anything runs.
    const Case cases[] = {
        {"@id int", "SELECT a FROM mb WHERE id = @idd", 137, "SELECT a FROM mb WHERE id = @id"},
        // A variable's name in another case is the same variable, of plain ASCII or not.
        {"@Id int", "SELECT a FROM mb WHERE id = @Idd", 137, "SELECT a FROM mb WHERE id = @iD"},
        {"@N\u00e4me int", "SELECT a FROM mb WHERE id = @N\u00e4mee", 137, "SELECT a FROM mb WHERE id = @n\u00c4ME"},
        // Named after many operands of one expression.
        {"@id int",
         "SELECT a FROM mb WHERE id IN ("
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@idd)",
         137,
         "SELECT a FROM mb WHERE id IN ("
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id, @id, @id, @id, @id, @id, @id, @id, @id, @id, "
         "@id)"},
        {"", "DECLARE @x int\nDECLARE @x int", 134, "DECLARE @x int\nDECLARE @y int"},
        {"@id int", "DECLARE @id int", 134, "DECLARE @id2 int"},
        {"", "SELECT aa FROM mb", 207, "SELECT a FROM mb"},
        {"", "SELECT a FROM mb WHERE idd = 1", 207, "SELECT a FROM mb WHERE id = 1"},
        {"", "UPDATE mb SET aa = 1 WHERE id = 0", 207, "UPDATE mb SET a = 1 WHERE id = 0"},
        {"", "UPDATE mb SET a = 1 WHERE idd = 0", 207, "UPDATE mb SET a = 1 WHERE id = 0"},
        {"", "INSERT mb (id, aa) SELECT 0, 0 WHERE 1 = 0", 207, "INSERT mb (id, a) SELECT 0, 0 WHERE 1 = 0"},
        {"", "DELETE mb WHERE idd = 0", 207, "DELETE mb WHERE id = 0"},
        {"", "SELECT a AS x FROM mb WHERE x = 2", 207, "SELECT a AS x FROM mb WHERE a = 2"},
        {"", "IF EXISTS (SELECT * FROM mb WHERE aa = 1) PRINT 'x'", 207,
         "IF EXISTS (SELECT * FROM mb WHERE a = 1) PRINT 'x'"},
        {"", "SELECT id FROM mb JOIN mb2 ON mb.id = mb2.id", 209, "SELECT mb.id FROM mb JOIN mb2 ON mb.id = mb2.id"},
        // Names of columns, tables and aliases are alike but for case; one letter off is another name.
        {"", "SELECT X.ie FROM mb x", 207, "SELECT X.ID, x.A FROM mb x WHERE x.Id = 1"},
        {"", "SELECT mc.a FROM mb", 107, "SELECT MB.a, Mb.B FROM mb JOIN mb2 ON mB.ID = MB2.id"},
        {"", "SELECT id, COUNT(*) FROM mb GROUP BY a", 8120, "SELECT id, COUNT(*) FROM mb GROUP BY id"},
        {"", "SELECT j.id, COUNT(*) FROM mb i JOIN mb j ON i.id = j.id GROUP BY i.id", 8120,
         "SELECT i.id, COUNT(*) FROM mb i JOIN mb j ON i.id = j.id GROUP BY i.id"},
        {"", "SELECT c2, COUNT(*) FROM mb3 GROUP BY c1", 8120, "SELECT c1, COUNT(*) FROM mb3 GROUP BY c1"},
        {"", "SELECT LEFT('abc')", 174, "SELECT LEFT('abc', 1)"},
        {"@v int", "SET @v = LEFT('abc')", 174, "SET @v = LEN(LEFT('abc', 1))"},
        {"", "SELECT nosuchfunction(1)", 195, "SELECT ABS(1)"},
        {"", "SELECT mb_f(1)", 195, "SELECT dbo.mb_f(1)"},
        {"", "SELECT DATEADD(xx, 1, a) FROM mb", 155, "SELECT DATEADD(dd, 1, a) FROM mb"},
        {"", "DECLARE @v varchar(9000)", 131, "DECLARE @v varchar(8000)"},
        {"", "SELECT CAST('a' AS varchar(9000))", 131, "SELECT CAST('a' AS varchar(8000))"},
        {"", "SELECT TOP 1 WITH TIES a FROM mb", 1062, "SELECT TOP 1 WITH TIES a FROM mb ORDER BY a"},
        {"", "CREATE TABLE #b (a int)\nDROP TABLE #b\nCREATE TABLE #b (a int)", 2714,
         "CREATE TABLE #b (a int)\nDROP TABLE #b\nCREATE TABLE #c (a int)\nDROP TABLE #c"},
        {"", "IF 1 = 1 SELECT 1 AS a INTO #b ELSE SELECT 2 AS a INTO #b", 2714,
         "IF 1 = 1 SELECT 1 AS a INTO #b ELSE SELECT 2 AS a INTO #c"},
    };
    for (const Case& c : cases) {
        const QString parameters = QString::fromUtf8(c.parameters);
        // Declaration for the batch form: "@id int" gives "DECLARE @id int\n". With no parameters
        // it is empty and the batch is the body alone.
        const QString declared = parameters.isEmpty() ? QString() : QStringLiteral("DECLARE ") + parameters + u'\n';
        for (const char* body : {c.refused, c.taken}) {
            // Pointer comparison: body is one of the two pointers just listed, so this tells which
            // of them is running.
            const bool refused = body == c.refused;
            const QString text = QString::fromUtf8(body);
            SCOPED_TRACE(text.toStdString());
            // With "@id int" this gives "CREATE PROCEDURE mb_p @id int AS\n" followed by the body;
            // with no parameters the list between name and AS is empty.
            const QString create = QStringLiteral("CREATE PROCEDURE mb_p %1 AS\n%2").arg(parameters, text);
            // number() is expected to give the first error's number, or 0 when the batch succeeds.
            EXPECT_EQ(number(create), refused ? c.number : 0) << "procedure";
            EXPECT_EQ(number(declared + text), refused ? c.number : 0) << "batch";
            // Only the taken form stored mb_p, so only it is run and dropped. The drop lets the
            // next case create mb_p again instead of hitting a duplicate name.
            if (!refused) {
                // Every non-empty list here holds one int parameter, so the single argument 1
                // fills it.
                EXPECT_EQ(number(parameters.isEmpty() ? QStringLiteral("EXEC mb_p") : QStringLiteral("EXEC mb_p 1")), 0);
                run(QStringLiteral("DROP PROCEDURE mb_p"));
            }
        }
    }
}

// A refused create names mb_p and the line of the failing statement within the procedure text, and
// stores nothing.
TEST_F(ModuleBinding, RefusalNamesTheProcedureAndItsLine)
{
    // Lines run CREATE 1, SET NOCOUNT 2, SELECT 3, and FROM with @idd 4. The expected line is 3,
    // where the statement starts, not 4, where @idd stands.
    const auto r = run(QStringLiteral("CREATE PROCEDURE mb_p @id int AS\nSET NOCOUNT ON\nSELECT a\nFROM mb WHERE id = @idd"));
    const auto* e = r.firstError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 137);
    EXPECT_EQ(e->text, QStringLiteral("Must declare the variable '@idd'."));
    EXPECT_EQ(e->procedure, QStringLiteral("mb_p"));
    EXPECT_EQ(e->line, 3);
    // This only shows that the lookup runs without error; the sysobjects count after it is what
    // proves mb_p was not stored.
    EXPECT_EQ(number(QStringLiteral("SELECT OBJECT_ID('mb_p')")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'mb_p'")), QStringList{"0"});
}

// Functions and triggers are refused at CREATE. Where the same statement can stand alone as a
// batch, it is refused there with the same number. Each taken form is created, used once and
// dropped.
TEST_F(ModuleBinding, FunctionsAndTriggersAreBoundWhenCreated)
{
    struct Case {
        // Create text expected to fail with number.
        const char* refused;
        int number;
        const char* taken;
        const char* batch; // the refused form's statement as a batch, or null
    };
    // The refused forms expect 443 for WAITFOR and for RAND() in a function. They expect 2772 for
    // a #table, also when it sits under IF, WHILE and a derived table. They expect 311 for the
    // text column t of inserted in a FOR trigger, while an INSTEAD OF trigger takes the same
    // query.
    const Case cases[] = {
        {"CREATE FUNCTION mb_fx () RETURNS int AS BEGIN RETURN @b END", 137,
         "CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @b int SET @b = 1 RETURN @b END", "SELECT @b"},
        {"CREATE FUNCTION mb_fx () RETURNS TABLE AS RETURN (SELECT aa FROM mb)", 207,
         "CREATE FUNCTION mb_fx () RETURNS TABLE AS RETURN (SELECT a FROM mb)", "SELECT aa FROM mb"},
        {"CREATE FUNCTION mb_fx (@p int) RETURNS TABLE AS RETURN (SELECT a FROM mb WHERE id = @q)", 137,
         "CREATE FUNCTION mb_fx (@p int) RETURNS TABLE AS RETURN (SELECT a FROM mb WHERE id = @p)", nullptr},
        {"CREATE FUNCTION mb_fx () RETURNS int AS BEGIN WAITFOR DELAY '00:00:00' RETURN 1 END", 443,
         "CREATE FUNCTION mb_fx () RETURNS int AS BEGIN RETURN 1 END", nullptr},
        {"CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @n int SELECT @n = COUNT(*) FROM #mb RETURN @n END",
         2772, "CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @n int SELECT @n = COUNT(*) FROM mb RETURN @n END",
         nullptr},
        {"CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @n int IF 1 = 1 WHILE @n IS NULL SELECT @n = COUNT(*) "
         "FROM mb x JOIN (SELECT id FROM #mb) d ON x.id = d.id RETURN 1 END",
         2772,
         "CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @n int IF 1 = 1 WHILE @n IS NULL SELECT @n = COUNT(*) "
         "FROM mb x JOIN (SELECT id FROM mb2) d ON x.id = d.id RETURN 1 END",
         nullptr},
        {"CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @n int IF EXISTS (SELECT * FROM mb WHERE a > RAND()) "
         "SET @n = 1 RETURN 1 END",
         443,
         "CREATE FUNCTION mb_fx () RETURNS int AS BEGIN DECLARE @n int IF EXISTS (SELECT * FROM mb WHERE a > 0) "
         "SET @n = 1 RETURN 1 END",
         nullptr},
        {"CREATE FUNCTION mb_fx () RETURNS @r TABLE (a int) AS BEGIN DECLARE @n int SELECT @n = aa FROM mb "
         "INSERT @r VALUES (@n) RETURN END",
         207,
         "CREATE FUNCTION mb_fx () RETURNS @r TABLE (a int) AS BEGIN DECLARE @n int SELECT @n = a FROM mb "
         "INSERT @r VALUES (@n) RETURN END",
         nullptr},
        {"CREATE TRIGGER mb_tr ON mb FOR INSERT AS SELECT @x", 137,
         "CREATE TRIGGER mb_tr ON mb FOR INSERT AS DECLARE @x int SELECT @x", "SELECT @x"},
        {"CREATE TRIGGER mb_tr ON mb FOR INSERT AS SELECT aa FROM inserted", 207,
         "CREATE TRIGGER mb_tr ON mb FOR INSERT AS SELECT a FROM inserted", nullptr},
        {"CREATE TRIGGER mb_tr ON mb FOR UPDATE AS UPDATE mb SET b = 'y' FROM mb JOIN deleted d ON mb.id = d.idd", 207,
         "CREATE TRIGGER mb_tr ON mb FOR UPDATE AS UPDATE mb SET b = 'y' FROM mb JOIN deleted d ON mb.id = d.id",
         nullptr},
        {"CREATE TRIGGER mb_tr ON mb FOR INSERT AS SELECT t FROM inserted", 311,
         "CREATE TRIGGER mb_tr ON mb FOR INSERT AS SELECT m.t FROM mb m JOIN inserted i ON m.id = i.id", nullptr},
        {"CREATE TRIGGER mb_tr ON mb FOR INSERT AS SELECT id FROM inserted WHERE t LIKE 'l%'", 311,
         "CREATE TRIGGER mb_tr ON mb INSTEAD OF INSERT AS SELECT id FROM inserted WHERE t LIKE 'l%'", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        EXPECT_EQ(number(QString::fromUtf8(c.refused)), c.number);
        // Null where the statement alone would not be refused alike as a batch, such as a WAITFOR,
        // which is refused only inside a function.
        if (c.batch) {
            EXPECT_EQ(number(QString::fromUtf8(c.batch)), c.number) << "batch";
        }
        EXPECT_EQ(number(QString::fromUtf8(c.taken)), 0);
        // What was taken runs.
        const bool trigger = QByteArray(c.taken).startsWith("CREATE TRIGGER");
        const bool table = QByteArray(c.taken).contains("RETURNS TABLE") || QByteArray(c.taken).contains("@r TABLE");
        // A trigger is fired by an insert and an update inside one transaction that is then rolled
        // back, so mb keeps its single row. A table function is read with SELECT *, passing 1 only
        // to the one taking @p. A scalar function is called by value.
        const QString use = trigger ? QStringLiteral("BEGIN TRAN INSERT mb (id) VALUES (9) UPDATE mb SET a = 3 ROLLBACK")
                            : table ? (QByteArray(c.taken).contains("@p") ? QStringLiteral("SELECT * FROM dbo.mb_fx(1)")
                                                                          : QStringLiteral("SELECT * FROM dbo.mb_fx()"))
                                    : QStringLiteral("SELECT dbo.mb_fx()");
        EXPECT_EQ(number(use), 0) << use.toStdString();
        // Dropping lets the next case create mb_fx or mb_tr under the same name.
        run(trigger ? QStringLiteral("DROP TRIGGER mb_tr") : QStringLiteral("DROP FUNCTION mb_fx"));
    }
}

TEST_F(ModuleBinding, TablesNotMadeYetAreBoundWhenTheyRun)
{
    // Deferred: a table that does not exist, a #table the module or its caller makes, a table the module
    // makes or alters; a table variable's columns are its own.
    check({
        {"CREATE PROCEDURE mb_p AS\nSELECT nosuch FROM mb_later", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nCREATE TABLE #t (a int)\nSELECT zz FROM #t", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nSELECT zz FROM #made_by_the_caller", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nALTER TABLE mb2 ADD c int\nSELECT c FROM mb2", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nSELECT a FROM mb2\nALTER TABLE mb2 ADD c int\nSELECT c FROM mb2", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nDROP TABLE mb2\nCREATE TABLE mb2 (id int, z int)\nSELECT z FROM mb2", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nDECLARE @t TABLE (a int)\nSELECT a FROM @t", ""},
        {"DROP PROCEDURE mb_p", ""},
        // A variable is declared where the text declares it, whatever runs.
        {"CREATE PROCEDURE mb_p AS\nIF 1 = 0 DECLARE @v int\nSET @v = 1", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"CREATE PROCEDURE mb_p AS\nDECLARE @t TABLE (a int)\nSELECT a FROM @u",
         "137,15,2:3:Must declare the variable '@u'."},
        // Its variables are bound all the same, wherever in the statement they stand.
        {"CREATE PROCEDURE mb_p AS\nSELECT x.a FROM mb_later x JOIN (SELECT id FROM mb2 WHERE a = @u) d ON x.id = d.id",
         "137,15,2:2:Must declare the variable '@u'."},
        {"CREATE PROCEDURE mb_p AS\nSELECT x.a FROM mb_later x JOIN mb2 y ON x.id = y.id AND y.a = @u",
         "137,15,2:2:Must declare the variable '@u'."},
    });
}

// mb_v is read as i and j, and GROUP BY j.a does not cover i.a, so 8120 names i.a, while grouping
// by i.a is taken. Refused procedures store nothing, so only the last one is dropped, then the
// view.
TEST_F(ModuleBinding, ColumnsOfOneTableReadTwiceAreToldApart)
{
    // A table or view read twice in one query: each column is its own source's.
    check({
        {"CREATE PROCEDURE mb_p AS\nSELECT j.id, COUNT(*) FROM mb i JOIN mb j ON i.id = j.id GROUP BY i.id",
         "8120,16,1:2:Column 'j.id' is invalid in the select list because it is not contained in either an aggregate "
         "function or the GROUP BY clause."},
        {"CREATE VIEW mb_v AS SELECT id, a FROM mb", ""},
        {"CREATE PROCEDURE mb_p AS\nSELECT i.a, COUNT(*) FROM mb_v i JOIN mb_v j ON i.id = j.id GROUP BY j.a",
         "8120,16,1:2:Column 'i.a' is invalid in the select list because it is not contained in either an aggregate "
         "function or the GROUP BY clause."},
        {"CREATE PROCEDURE mb_p AS\nSELECT i.a, COUNT(*) FROM mb_v i JOIN mb_v j ON i.id = j.id GROUP BY i.a", ""},
        {"DROP PROCEDURE mb_p", ""},
        {"DROP VIEW mb_v", ""},
    });
}

// At CREATE, mb_later does not exist, so the SELECT of zz is not bound. Once mb_later exists
// without zz, EXEC still runs, since the 1 = 0 branch never executes. ALTER binds again and is
// refused, and the procedure already stored keeps running.
TEST_F(ModuleBinding, StoredModulesRunAsBeforeAndFailOnlyWhenCreatedAgain)
{
    const QString text = QStringLiteral("PROCEDURE mb_p AS\nIF 1 = 0 SELECT zz FROM mb_later\nSELECT 'ran'");
    ASSERT_EQ(outcome(QStringLiteral("CREATE ") + text), QString());
    ASSERT_EQ(outcome(QStringLiteral("CREATE TABLE mb_later (a int)")), QString());
    // outcome() is expected to give the selected value here, and the error string for the refused
    // ALTER.
    EXPECT_EQ(outcome(QStringLiteral("EXEC mb_p")), QStringLiteral("ran"));
    EXPECT_EQ(outcome(QStringLiteral("ALTER ") + text), QStringLiteral("207,16,3:2:Invalid column name 'zz'."));
    EXPECT_EQ(outcome(QStringLiteral("EXEC mb_p")), QStringLiteral("ran"));
}

} // namespace dbserver::test
