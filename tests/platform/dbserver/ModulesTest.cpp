// Procedures, views, functions and triggers: their texts as the system sends
// them, what the catalogue and sp_helptext give back, and the server's errors.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// sp_helptext's rows joined as the system joins them: nothing in between.
QString joinedRows(const QStringList& rowsOut)
{
    // Rows already carry their own line ends, so nothing is added between them: {"SELECT 1\n",
    // "SELECT 2"} gives "SELECT 1\nSELECT 2", the stored text.
    return rowsOut.join(QString());
}

// One expected failure: set-up batches build what the batch needs, then the batch's first error is
// compared whole.
struct ErrorCase {
    QStringList setup; // batches run first, each must succeed
    // Batch whose first error is compared with expected.
    QString batch;
    QString expected; // "number:line:text"
};

} // namespace

// The whole batch, with the comments before CREATE and every CR, LF and tab, is stored and comes
// back through sp_helptext unchanged. ALTER then replaces it under the same id.
TEST_F(EngineTest, ObjectTextRoundTripsByteForByte)
{
    // 8 + 300 + 9 = 317 characters, more than a row's 255, so this line comes back in two rows.
    const QString longLine = QStringLiteral("SELECT '") + QString(300, u'x') + QStringLiteral("' AS Wide");
    const QString create = QStringLiteral("-- leading comment\r\n/* block */\r\nCREATE PROCEDURE [dbo].[usp_round]\r\n"
                                          "\t@a int,\r\n\t@b varchar(20) = 'x' OUTPUT\r\nAS\r\n") +
                           longLine + QStringLiteral("\r\nSELECT 1\nSELECT 2\r\n\r\n");
    ASSERT_EQ(error(create), QString());
    // The name is passed bracketed with its owner, inside a quoted string.
    const auto r = run(QStringLiteral("sp_helptext  '[dbo].[usp_round]'"));
    ASSERT_FALSE(r.hasError());
    const dbclient::Recordset* rs = r.firstRecordset();
    ASSERT_TRUE(rs);
    // sp_helptext gives a single column named Text.
    ASSERT_EQ(rs->columns().size(), 1u);
    EXPECT_EQ(rs->columns()[0].name, QStringLiteral("Text"));
    QString joined;
    for (const QVariantList& row : rs->rows()) {
        const QString line = row[0].toString();
        // A row ends at a line end unless the line ran past 255 characters, in which case the row
        // is cut at exactly 255.
        EXPECT_LE(line.size(), 255);
        EXPECT_TRUE(line.endsWith(u'\n') || line.size() == 255) << line.toStdString();
        joined += line;
    }
    EXPECT_EQ(joined, create);
    // The text is stored from the start of the batch, so the first row is the leading comment, not
    // the CREATE line.
    EXPECT_EQ(rs->rows()[0][0].toString(), QStringLiteral("-- leading comment\r\n"));

    // ALTER keeps the id and is stored in its CREATE form.
    const QString id = rows(QStringLiteral("SELECT id FROM sysobjects WHERE name =  'usp_round'")).value(0);
    // Lower-case verb, PROC, and three spaces after the verb, to see which parts of the text are
    // kept.
    const QString alter = QStringLiteral("/* v2 */\r\nalter   PROC [dbo].[usp_round] AS\r\n\tSELECT 3\r\n");
    ASSERT_EQ(error(alter), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM sysobjects WHERE name =  'usp_round'")), QStringList{id});
    // Only the verb changes: "alter" becomes "CREATE", while the spaces, comment, CRs and body
    // stay as written.
    EXPECT_EQ(joinedRows(rows(QStringLiteral("EXECUTE sp_helptext  '[dbo].[usp_round]'"))),
              QStringLiteral("/* v2 */\r\nCREATE   PROC [dbo].[usp_round] AS\r\n\tSELECT 3\r\n"));
    // Under 4,000 characters the text fills one syscomments row, equal to what sp_helptext gives
    // joined.
    EXPECT_EQ(rows(QStringLiteral("SELECT text FROM syscomments WHERE id = ") + id),
              QStringList{QStringLiteral("/* v2 */\r\nCREATE   PROC [dbo].[usp_round] AS\r\n\tSELECT 3\r\n")});
    // The name in the error is the one passed, brackets and all; a NULL name shows as '(null)'.
    EXPECT_EQ(error(QStringLiteral("sp_helptext  '[dbo].[nothing]'")),
              QStringLiteral("15009:1:The object '[dbo].[nothing]' does not exist in database 'Fixture'."));
    EXPECT_EQ(error(QStringLiteral("sp_helptext  NULL")),
              QStringLiteral("15009:1:The object '(null)' does not exist in database 'Fixture'."));
}

// A text longer than a row of syscomments is kept in parts of 4,000 characters, each part
// the characters written however far they are from ASCII.
TEST_F(EngineTest, LongTextIsStoredInPartsAsWritten)
{
    // Prefix of 34 + 9 = 43 characters, then 4,500 é, a €, an emoji that is two UTF-16 units, and
    // "' AS t\n" (7). That makes 4,553 units, so the parts should be 4,000 and 553.
    const QString text = QStringLiteral("CREATE PROCEDURE dbo.usp_parts AS\nSELECT N'") + QString(4500, QChar(0x00E9))
                         + QStringLiteral("\u20AC\U0001F600' AS t\n");
    ASSERT_EQ(error(text), QString());
    const QString id = rows(QStringLiteral("SELECT id FROM sysobjects WHERE name = 'usp_parts'")).value(0);
    // rows() joins fields with '|'. Halving datalength's bytes is expected to give the same UTF-16
    // count that QString::size makes.
    EXPECT_EQ(rows(QStringLiteral("SELECT colid, datalength(text) / 2 FROM syscomments WHERE id = %1 ORDER BY colid")
                       .arg(id)),
              (QStringList{QStringLiteral("1|4000"), QStringLiteral("2|%1").arg(text.size() - 4000)}));
    // The parts in colid order join back into the text, even though the cut at 4,000 falls inside
    // the run of é.
    EXPECT_EQ(rows(QStringLiteral("SELECT text FROM syscomments WHERE id = %1 ORDER BY colid").arg(id)).join(QString()),
              text);
}

// sp_helptext gives the text line by line, each row with its own line end; a
// line longer than the 255 characters of the column goes on in the next row.
TEST_F(EngineTest, HelptextGivesOneRowPerLine)
{
    // 8 + 300 + 6 = 314 characters: 255 in one row, the other 59 plus the LF in the next.
    const QString wide = QStringLiteral("SELECT '") + QString(300, u'x') + QStringLiteral("' AS w");
    // A module's name, its text, and the rows sp_helptext must give for it.
    struct Case {
        QString name, text;
        QStringList rowsOut;
    };
    // usp_lf shows that an empty line is a row of its own and that a last line with no line end is
    // kept bare. vw_crlf keeps the spaces before each CR.
    const Case cases[] = {
        {"usp_lf",
         "CREATE PROCEDURE dbo.usp_lf AS\nSELECT 1\n\nSELECT 2",
         {"CREATE PROCEDURE dbo.usp_lf AS\n", "SELECT 1\n", "\n", "SELECT 2"}},
        {"vw_crlf",
         "CREATE VIEW dbo.vw_crlf AS  \r\nSELECT 1 AS a \r\n",
         {"CREATE VIEW dbo.vw_crlf AS  \r\n", "SELECT 1 AS a \r\n"}},
        {"usp_wide",
         "CREATE PROCEDURE dbo.usp_wide AS\n" + wide + "\nSELECT 3",
         {"CREATE PROCEDURE dbo.usp_wide AS\n", wide.left(255), wide.mid(255) + "\n", "SELECT 3"}},
        // The CR of a line of 254 characters is the 255th: the LF goes on alone.
        {"usp_edge",
         "CREATE PROCEDURE dbo.usp_edge AS\r\n-- " + QString(251, u'y') + "\r\nSELECT 4",
         {"CREATE PROCEDURE dbo.usp_edge AS\r\n", "-- " + QString(251, u'y') + "\r", "\n", "SELECT 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(error(c.text), QString());
        const QStringList got = rows("sp_helptext  'dbo." + c.name + "'");
        EXPECT_EQ(got, c.rowsOut);
        // Joined rows must give back the text exactly, so no row may drop or add a character.
        EXPECT_EQ(joinedRows(got), c.text);
    }
}

// One module of each kind is checked in syscolumns, sysobjects and OBJECTPROPERTY. Then the views
// are read, and the triggers must go with their table.
TEST_F(EngineTest, EveryKindOfObjectWithItsCatalogueRows)
{
    const QStringList batches = {
        "CREATE TABLE dbo.T1 (a int NOT NULL, b nvarchar(10), c decimal(9,2))",
        "CREATE PROCEDURE dbo.usp_p @id int, @name nvarchar(20) OUTPUT, @d decimal(9,2) = 0 AS SELECT @id",
        "CREATE FUNCTION dbo.fn_s (@x int, @y varchar(5)) RETURNS nvarchar(30) AS BEGIN RETURN N'a' END",
        "CREATE FUNCTION dbo.fn_i (@x int) RETURNS TABLE AS RETURN (SELECT a FROM dbo.T1 WHERE a = @x)",
        "CREATE FUNCTION dbo.fn_t (@x int) RETURNS @r TABLE (k int, v varchar(9)) AS BEGIN INSERT @r VALUES (1, 'a') "
        "RETURN END",
        "CREATE VIEW dbo.vw_t AS SELECT a, b AS Bee, c AS Cee FROM dbo.T1",
        "CREATE VIEW dbo.vw_v (x) AS SELECT a FROM vw_t",
        "CREATE TRIGGER trg_t ON dbo.T1 FOR INSERT, DELETE AS SELECT 1",
        "CREATE TRIGGER trg_u ON dbo.T1 INSTEAD OF UPDATE AS SELECT 1",
    };
    // Each must create with no error text. vw_v reads vw_t and the triggers need T1, so the list's
    // order matters.
    for (const QString& b : batches)
        ASSERT_EQ(error(b), QString()) << b.toStdString();
    // Looks up an object's id by name, as text. QStringList::value gives an empty string when no
    // row comes back.
    auto id = [&](const char* name) {
        return rows(QStringLiteral("SELECT id FROM sysobjects WHERE name =  '%1'").arg(QLatin1String(name))).value(0);
    };
    // Each expected row reads name|length|precision|scale|nullable|type.
    const QString columns = QStringLiteral(
        "SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS ColScale, c.isnullable AS "
        "ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN systypes t ON c.xusertype = t.xusertype WHERE "
        "t.status <> 1 AND c.id = %1 ORDER BY c.colid");
    // Parameters are syscolumns rows of the procedure, named with @. nvarchar(20) takes 40 bytes
    // and decimal(9,2) takes 5.
    EXPECT_EQ(rows(columns.arg(id("usp_p"))),
              (QStringList{"@id|4|10|0|1|int", "@name|40|0|0|1|nvarchar", "@d|5|9|2|1|decimal"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT name, isoutparam FROM syscolumns WHERE id = %1 ORDER BY colid").arg(id("usp_p"))),
              (QStringList{"@id|0", "@name|1", "@d|0"}));
    // A scalar function's return type is its first row, with no name: nvarchar(30) is 60 bytes.
    // The parameters follow.
    EXPECT_EQ(rows(columns.arg(id("fn_s"))),
              (QStringList{"|60|0|0|1|nvarchar", "@x|4|10|0|1|int", "@y|5|0|0|1|varchar"}));
    // A view's column over a NOT NULL column is NOT NULL, also through another view.
    EXPECT_EQ(rows(columns.arg(id("vw_t"))),
              (QStringList{"a|4|10|0|0|int", "Bee|20|0|0|1|nvarchar", "Cee|5|9|2|1|decimal"}));
    // x takes a's int NOT NULL through vw_t, so its nullable flag is 0.
    EXPECT_EQ(rows(columns.arg(id("vw_v"))), QStringList{"x|4|10|0|0|int"});

    // xtype is two characters, so P and V come padded with a space. Only the triggers have a
    // parent_obj, the id of T1.
    EXPECT_EQ(rows(QStringLiteral("SELECT name, xtype, category, parent_obj FROM sysobjects WHERE name IN ('fn_i', "
                                  "'fn_s', 'fn_t', 'trg_t', 'trg_u', 'usp_p', 'vw_t', 'vw_v') ORDER BY name")),
              (QStringList{"fn_i|IF|0|0", "fn_s|FN|0|0", "fn_t|TF|0|0", "trg_t|TR|0|" + id("T1"),
                           "trg_u|TR|0|" + id("T1"), "usp_p|P |0|0", "vw_t|V |0|0", "vw_v|V |0|0"}));
    const QString actions = QStringLiteral(
        "select ObjectProperty( id, 'ExecIsInsertTrigger') AS 'ISINSERT', ObjectProperty( id, 'ExecIsUpdateTrigger') "
        "AS 'ISUPDATE', ObjectProperty( id, 'ExecIsDeleteTrigger') AS 'ISDELETE' from sysobjects where id = ");
    // trg_t is FOR INSERT, DELETE, so 1|0|1; trg_u is INSTEAD OF UPDATE, so 0|1|0.
    EXPECT_EQ(rows(actions + id("trg_t")), QStringList{"1|0|1"});
    EXPECT_EQ(rows(actions + id("trg_u")), QStringList{"0|1|0"});
    // Each property is asked of the object that has it, so all four give 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT OBJECTPROPERTY(%1, N'ExecIsInsteadOfTrigger'), OBJECTPROPERTY(%2, "
                                  "N'IsProcedure'), OBJECTPROPERTY(%3, N'IsView'), OBJECTPROPERTY(%4, 'IsScalarFunction')")
                       .arg(id("trg_u"), id("usp_p"), id("vw_t"), id("fn_s"))),
              QStringList{"1|1|1|1"});
    // Views read as their query.
    ASSERT_EQ(error(QStringLiteral("INSERT INTO dbo.T1 VALUES (4, N'four', 1.5)")), QString());
    // Bee and Cee are the view's column names, and the row's 1.5 passes Cee > 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT a, Bee FROM vw_t WHERE Cee > 1")), QStringList{"4|four"});
    EXPECT_EQ(rows(QStringLiteral("SELECT x FROM dbo.vw_v")), QStringList{"4"});
    // A dropped table takes its triggers with it.
    ASSERT_EQ(error(QStringLiteral("DROP TABLE dbo.T1")), QString());
    // Both triggers of T1 must be gone from sysobjects.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'TR' AND name LIKE 'trg_[tu]'")), QStringList{});
}

// Each drop script checks sysobjects through OBJECT_ID, plus OBJECTPROPERTY or xtype, before
// dropping. So each script runs twice without error: the second time nothing is found and no drop
// runs.
TEST_F(EngineTest, TheSystemsDropScriptsAndLookUps)
{
    ASSERT_EQ(error(QStringLiteral("CREATE PROC [dbo].[usp_x] AS SELECT 1")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE FUNCTION [fn_x] () RETURNS int AS BEGIN RETURN 1 END")), QString());
    // ]] stands for ] inside brackets, so the view is named a]b'c. In a string literal its quote
    // is doubled, as in the drop script and the final IN list.
    ASSERT_EQ(error(QStringLiteral("CREATE VIEW [a]]b'c] AS SELECT 1 AS One")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE TRIGGER [sptmp_20050202143015_17] ON Customers FOR DELETE AS SELECT 1")),
              QString());
    const QStringList drops = {
        "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[sptmp_20050202143015_17]') AND "
        "OBJECTPROPERTY(id, N'IsTrigger') = 1) \r\n\t DROP TRIGGER [sptmp_20050202143015_17]",
        "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[usp_x]') AND OBJECTPROPERTY(id, "
        "N'IsProcedure') = 1) \r\n\t DROP PROCEDURE [dbo].[usp_x]",
        "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[fn_x]') AND xtype IN (N'FN', N'IF', N'TF') ) "
        "\r\n\t DROP FUNCTION [fn_x]",
        "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[a]]b''c]') AND OBJECTPROPERTY(id, "
        "N'IsView') = 1) \r\n\t DROP VIEW [dbo].[a]]b'c]",
    };
    for (const QString& d : drops) {
        EXPECT_EQ(error(d), QString()) << d.toStdString();
        EXPECT_EQ(error(d), QString()) << "twice: " << d.toStdString();
    }
    // Every object, the odd name included, must be gone.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE name IN ('usp_x', 'fn_x', 'a]b''c', "
                                  "'sptmp_20050202143015_17')")),
              QStringList{});
}

// Each case runs its set-up first, which must succeed, and the objects it makes stay for later
// cases. Then the batch's first error must equal "number:line:text".
TEST_F(EngineTest, CreateAlterAndDropErrors)
{
    const std::vector<ErrorCase> cases = {
        {{}, "SELECT 1\r\nCREATE PROC p1 AS SELECT 1", "111:2:'CREATE PROCEDURE' must be the first statement in a query batch."},
        {{}, "PRINT 'x'\nALTER VIEW v AS SELECT 1 AS a", "111:2:'ALTER VIEW' must be the first statement in a query batch."},
        {{"CREATE PROC p2 AS SELECT 1"}, "CREATE PROCEDURE dbo.p2 AS SELECT 2",
         "2714:1:There is already an object named 'p2' in the database."},
        {{}, "CREATE VIEW Customers AS SELECT 1 AS a", "2714:1:There is already an object named 'Customers' in the database."},
        {{}, "ALTER PROCEDURE dbo.nope AS SELECT 1", "208:1:Invalid object name 'dbo.nope'."},
        {{}, "DROP PROCEDURE dbo.nope", "3701:1:Cannot drop the procedure 'dbo.nope', because it does not exist in the system catalog."},
        {{}, "DROP VIEW usp_a", "3701:1:Cannot drop the view 'usp_a', because it does not exist in the system catalog."},
        {{}, "DROP FUNCTION f1, f2", "3701:1:Cannot drop the function 'f1', because it does not exist in the system catalog."},
        {{}, "CREATE TRIGGER tr1 ON dbo.Missing FOR INSERT AS SELECT 1", "208:1:Invalid object name 'dbo.Missing'."},
        {{"CREATE TRIGGER tr2 ON Customers INSTEAD OF INSERT, DELETE AS SELECT 1"},
         "CREATE TRIGGER tr3 ON Customers INSTEAD OF DELETE AS SELECT 1",
         "2111:1:Cannot CREATE trigger 'tr3' on table 'Customers' because an INSTEAD OF DELETE trigger already exists on this object."},
        {{"CREATE VIEW v9 AS SELECT 1 AS a"}, "ALTER PROC v9 AS SELECT 1",
         "2010:1:Cannot perform alter on 'v9' because it is an incompatible object type."},
        // Views check their tables and columns; procedures resolve late.
        {{}, "CREATE VIEW v1\r\nAS\r\nSELECT * FROM NoTable", "208:1:Invalid object name 'NoTable'."},
        {{}, "CREATE VIEW v2 AS SELECT nocolumn FROM Customers", "207:1:Invalid column name 'nocolumn'."},
        {{}, "CREATE VIEW v3 AS SELECT 1", "4511:1:Create View or Function failed because no column name was specified for column 1."},
        // Broken texts, with the line inside the batch.
        {{}, "/* c */\r\nCREATE PROC p3 AS\r\nBEGIN\r\n  SELECT 1\r\n", "170:4:Line 4: Incorrect syntax near '1'."},
        {{}, "CREATE PROC p4 AS\r\nSELECT 1\r\nEND\r\n", "156:3:Incorrect syntax near the keyword 'END'."},
        {{}, "CREATE PROC p5 AS\nIF (1 = 1\nSELECT 2", "156:3:Incorrect syntax near the keyword 'SELECT'."},
        {{}, "CREATE PROCEDUER p6 AS SELECT 1", "170:1:Line 1: Incorrect syntax near 'PROCEDUER'."},
        {{}, "CREATE PROC p7\r\n  @a int\r\nSELECT @a", "156:3:Incorrect syntax near the keyword 'SELECT'."},
        {{}, "CREATE PROC p8 AS\r\nSELCT * FROM Customers", "170:2:Line 2: Incorrect syntax near 'SELCT'."},
        {{}, "CREATE VIEW v4 AS SELECT 1 AS a\r\nFROM Customers\r\nGARBAGE here", "170:3:Line 3: Incorrect syntax near 'here'."},
        {{}, "CREATE VIEW v5 AS SELECT 1 AS a\nSELECT 2", "156:2:Incorrect syntax near the keyword 'SELECT'."},
        {{}, "CREATE PROC p9 AS\nBEGIN TRY\n SELECT 1\nEND TRY", "170:2:Line 2: Incorrect syntax near 'TRY'."},
        {{}, "CREATE FUNCTION f3 () RETURNS int AS BEGIN SELECT 1 END",
         "455:1:The last statement included within a function must be a return statement."},
    };
    // Set-up objects such as p2, v9 and tr2 are what the following batch collides with.
    for (const ErrorCase& c : cases) {
        for (const QString& s : c.setup)
            ASSERT_EQ(error(s), QString()) << s.toStdString();
        EXPECT_EQ(error(c.batch), c.expected) << c.batch.toStdString();
    }
    // A rejected batch ran nothing.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE name IN ('p1', 'p3', 'v1', 'v4', 'v5', 'f3')")),
              QStringList{});
}

// A procedure using cursors, table variables, dynamic SQL, savepoints, GOTO and a function that
// does not exist must still create. Running it stops at the first statement that cannot run.
TEST_F(EngineTest, RealWorldProceduresAreAcceptedAndRunUpToWhatCannotRun)
{
    const QString body = QStringLiteral(
        "CREATE PROCEDURE dbo.usp_Report\r\n"
        "    @From datetime,\r\n"
        "    @Count int OUTPUT,\r\n"
        "    @Mode varchar(10) = 'full'\r\n"
        "WITH RECOMPILE\r\n"
        "AS\r\n"
        "SET NOCOUNT ON\r\n"
        "DECLARE @id int, @name nvarchar(50), @sql nvarchar(4000)\r\n"
        "DECLARE @t TABLE (id int PRIMARY KEY, name nvarchar(50))\r\n"
        "CREATE TABLE #work (id int IDENTITY(1,1), name nvarchar(50) NULL, total money DEFAULT 0)\r\n"
        "INSERT INTO #work (name) SELECT name FROM Customers WHERE created >= @From\r\n"
        "SELECT id, name INTO #copy FROM #work\r\n"
        "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT id, name FROM #work ORDER BY id\r\n"
        "OPEN c\r\n"
        "FETCH NEXT FROM c INTO @id, @name\r\n"
        "WHILE @@FETCH_STATUS = 0\r\n"
        "BEGIN\r\n"
        "    IF @Mode = 'full'\r\n"
        "        IF @id > 10 PRINT 'big' ELSE BEGIN PRINT 'small' END\r\n"
        "    ELSE IF @Mode = 'none' BREAK\r\n"
        "    UPDATE #work SET total = CASE WHEN @id % 2 = 0 THEN 1 ELSE 2 END WHERE CURRENT OF c\r\n"
        "    FETCH NEXT FROM c INTO @id, @name\r\n"
        "END\r\n"
        "CLOSE c\r\n"
        "DEALLOCATE c\r\n"
        "SET @sql = N'SELECT * FROM ' + QUOTENAME(@name)\r\n"
        "EXEC (@sql)\r\n"
        "EXEC sp_executesql @sql\r\n"
        "BEGIN TRAN\r\n"
        "SAVE TRAN before_delete\r\n"
        "DELETE FROM @t WHERE id IN (SELECT id FROM #copy)\r\n"
        "IF @@ERROR <> 0 GOTO Failed\r\n"
        "COMMIT TRAN\r\n"
        "SELECT @Count = COUNT(*) FROM dbo.fn_rows(@From) f\r\n"
        "RETURN 0\r\n"
        "Failed:\r\n"
        "    ROLLBACK TRAN before_delete\r\n"
        "    RAISERROR ('Report failed for %s', 16, 1, @Mode) WITH NOWAIT\r\n"
        "    RETURN -1\r\n");
    // dbo.fn_rows is not looked up at CREATE, since procedures resolve late.
    ASSERT_EQ(error(body), QString());
    EXPECT_EQ(error(QStringLiteral("EXEC dbo.usp_Report '2005-01-01', 1")),
              QStringLiteral("16929:21:The cursor is READ ONLY.")); // a FAST_FORWARD cursor is read-only
    // A procedure name alone as the first statement is taken as a call, so a missing one gives
    // 2812.
    EXPECT_EQ(error(QStringLiteral("usp_nothing 1")), QStringLiteral("2812:1:Could not find stored procedure 'usp_nothing'."));
}

// The probe function is made once, refused as a duplicate with 2714, and dropped. With the
// functions option off, a session opened after the switch refuses both texts as syntax errors.
TEST_F(EngineTest, TheFunctionProbeAndTheSwitchThatDisablesFunctions)
{
    const QString probe = QStringLiteral("CREATE FUNCTION udfCheck_SQL_SERVER_VERSION () RETURNS INT AS BEGIN RETURN 1 END");
    const QString drop = QStringLiteral("DROP FUNCTION udfCheck_SQL_SERVER_VERSION");
    EXPECT_EQ(error(probe), QString());
    EXPECT_EQ(error(probe), QStringLiteral("2714:1:There is already an object named 'udfCheck_SQL_SERVER_VERSION' in the database."));
    EXPECT_EQ(error(drop), QString());
    // Set through m_session's catalogue; the session opened next is the one checked.
    m_session->catalog().setOption(QStringLiteral("functions"), QStringLiteral("off"));
    auto other = open();
    EXPECT_EQ(other->executeBatch(probe).firstError()->number, 170);
    EXPECT_EQ(other->executeBatch(drop).firstError()->text, QStringLiteral("Line 1: Incorrect syntax near 'FUNCTION'."));
    // An empty value is expected to bring functions back, so the probe creates again on m_session.
    m_session->catalog().setOption(QStringLiteral("functions"), QString());
    EXPECT_EQ(error(probe), QString());
}

TEST_F(EngineTest, NamedTransactionsAndSavepoints)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE S (a int)")), QString());
    EXPECT_EQ(error(QStringLiteral("BEGIN TRAN outer_t\r\nINSERT S VALUES (1)\r\nSAVE TRAN sp1\r\nINSERT S VALUES (2)\r\n"
                                   "CREATE PROC usp_in_tran AS SELECT 1")),
              QStringLiteral("111:5:'CREATE PROCEDURE' must be the first statement in a query batch."));
    // Rolling back to sp1 undoes only the 2. The 3 is inserted after and everything is committed,
    // leaving 1 and 3.
    EXPECT_EQ(error(QStringLiteral("BEGIN TRAN outer_t\r\nINSERT S VALUES (1)\r\nSAVE TRAN sp1\r\nINSERT S VALUES (2)\r\n"
                                   "ROLLBACK TRAN sp1\r\nINSERT S VALUES (3)\r\nCOMMIT TRAN")),
              QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM S ORDER BY a")), (QStringList{"1", "3"}));
    // Rolling back to t2 undoes the delete, so both rows remain.
    EXPECT_EQ(error(QStringLiteral("BEGIN TRAN t2\r\nDELETE FROM S\r\nROLLBACK TRAN t2")), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM S")), QStringList{"2"});
    EXPECT_EQ(error(QStringLiteral("SAVE TRAN x")),
              QStringLiteral("628:1:Cannot issue SAVE TRANSACTION when there is no active transaction."));
    EXPECT_EQ(error(QStringLiteral("BEGIN TRAN\r\nROLLBACK TRAN nosuch")),
              QStringLiteral("6401:2:Cannot roll back nosuch. No transaction or savepoint of that name was found."));
    EXPECT_EQ(error(QStringLiteral("ROLLBACK")), QString());
    // DDL inside a transaction rolls back with it.
    EXPECT_EQ(error(QStringLiteral("BEGIN TRAN\r\nEXEC sp_addrole 'tmp_role'\r\nGRANT SELECT ON S TO tmp_role\r\nROLLBACK")),
              QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysusers WHERE name = 'tmp_role'")), QStringList{});
}

// parseOnly() checks a script split at GO lines, in either case, and runs nothing. SET PARSEONLY
// and SET NOEXEC do the same for the batches sent between ON and OFF.
TEST_F(EngineTest, ParseOnlyChecksScriptsAndChangesNothing)
{
    const QString script = QStringLiteral("CREATE PROC usp_po AS SELECT 1\r\nGO\r\nCREATE VIEW vw_po AS SELECT 1 AS a\r\ngo\r\n");
    EXPECT_FALSE(m_session->parseOnly(script).hasError());
    const auto bad = m_session->parseOnly(QStringLiteral("SELECT 1\r\nGO\r\nSELECT 1\r\nCREATE VIEW v AS SELECT 1 AS a"));
    ASSERT_TRUE(bad.hasError());
    EXPECT_EQ(bad.firstError()->number, 111);
    EXPECT_EQ(bad.firstError()->line, 2);
    EXPECT_EQ(error(QStringLiteral("SET PARSEONLY ON")), QString());
    EXPECT_EQ(error(QStringLiteral("CREATE PROC usp_po AS SELECT 1")), QString());
    EXPECT_EQ(error(QStringLiteral("SET PARSEONLY OFF")), QString());
    EXPECT_EQ(error(QStringLiteral("SET NOEXEC ON")), QString());
    EXPECT_EQ(error(QStringLiteral("GRANT SELECT ON Customers TO joe")), QString());
    EXPECT_EQ(error(QStringLiteral("SET NOEXEC OFF")), QString());
    // Neither the parsed script nor the create under PARSEONLY stored anything.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE name IN ('usp_po', 'vw_po')")), QStringList{});
    // The GRANT under NOEXEC left nothing, so there is no permission row to report.
    EXPECT_EQ(error(QStringLiteral("EXECUTE sp_helprotect  '[dbo].[Customers]'")),
              QStringLiteral("15330:1:There are no matching rows on which to report."));
}

// Names holding ]], quotes, semicolons, a comment and non-ASCII letters are stored and found as
// names, and the SQL inside them is never run.
TEST_F(EngineTest, NamesWithBracketsQuotesSemicolonsAndLetters)
{
    const QStringList batches = {
        "CREATE PROC [dbo].[p]]x'; DROP TABLE Customers --] AS SELECT 1",
        "CREATE VIEW [Größe]]'v] AS SELECT [col]]1] AS [a]]b] FROM [odd]]name'; x]",
        "CREATE TRIGGER [t'r;] ON [odd]]name'; x] AFTER UPDATE AS SELECT 1",
    };
    for (const QString& b : batches)
        ASSERT_EQ(error(b), QString()) << b.toStdString();
    // The DROP TABLE Customers inside a procedure's name did not run, so Customers keeps its 3
    // rows.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Customers")), QStringList{"3"});
    // Inside the string literal the name's quote is doubled, and sp_helptext gives back the create
    // text as written.
    EXPECT_EQ(joinedRows(rows(QStringLiteral("sp_helptext  '[dbo].[p]]x''; DROP TABLE Customers --]'"))),
              batches[0]);
    // The alias [a]]b] is stored as a]b.
    EXPECT_EQ(rows(QStringLiteral("SELECT c.name FROM syscolumns c WHERE c.id = OBJECT_ID(N'[Größe]]''v]')")),
              QStringList{"a]b"});
    EXPECT_EQ(rows(QStringLiteral("SELECT OBJECTPROPERTY(OBJECT_ID(N'[t''r;]'), N'ExecIsUpdateTrigger')")), QStringList{"1"});
    // All three drops go in one batch, each by its bracketed name.
    EXPECT_EQ(error(QStringLiteral("DROP TRIGGER [t'r;]\r\nDROP VIEW [Größe]]'v]\r\nDROP PROC [p]]x'; DROP TABLE Customers --]")),
              QString());
    // Stored names have ]] as ], and these literals write '' for the quote.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name IN ('t''r;', 'Größe]''v', "
                                  "'p]x''; DROP TABLE Customers --')")),
              QStringList{"0"});
}

} // namespace dbserver::test
