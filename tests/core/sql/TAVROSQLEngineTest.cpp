// The SQL Server connection against the embedded server: log-in paths with the
// prompt, recordsets, catalogue look-ups, and the exact texts sent.
#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the workbench's server connection object against an embedded server that is built once
// per suite in a temporary folder. It covers password prompts, opening, reopening after the server
// ends a session, catalogue look-ups, object texts and parse checks. Each test installs a
// RecordingFactory as the embedded session factory, so every log-in is counted and every batch the
// connection sends is kept in order. The scripted UI service supplies prompt answers and records
// message boxes. kPrefix is the driver prefix that returned error texts keep and shown texts drop.
const QString kPrefix = "[Microsoft][ODBC SQL Server Driver][SQL Server]";

// Passes every session through to the embedded server and records each batch sent.
class RecordingFactory : public dbclient::SessionFactory {
public:
    // Wraps one real session. Each batch is appended to the factory's list before it is passed on,
    // and parse-only checks carry a "PARSE:" mark, so both kinds can be told apart in one list.
    // sent refers into the factory, so a Recorder must not outlive the factory that made it.
    struct Recorder : dbclient::Session {
        Recorder(std::unique_ptr<dbclient::Session> s, QStringList& log) : inner(std::move(s)), sent(log) {}
        dbclient::BatchResult executeBatch(const QString& sql) override
        {
            sent << sql;
            return inner->executeBatch(sql);
        }
        dbclient::BatchResult parseOnly(const QString& sql) override
        {
            sent << "PARSE:" + sql;
            return inner->parseOnly(sql);
        }
        QString currentDatabase() const override { return inner->currentDatabase(); }
        void close() override { inner->close(); }
        std::unique_ptr<dbclient::Session> inner;
        QStringList& sent;
    };

    // The count rises before the real open, so an attempt that is refused still counts. The
    // reconnect test relies on this: after one failed retry and one good one it expects 5.
    std::unique_ptr<dbclient::Session> open(const dbclient::ConnectionString& cs) override
    {
        ++logins;
        return std::make_unique<Recorder>(real.open(cs), sent);
    }

    // real does the actual work, while the tests read or clear sent and logins between steps.
    dbserver::EmbeddedSessionFactory real;
    QStringList sent;
    int logins = 0;
};

class SqlConnection : public ::testing::Test {
protected:
    // Builds the shared server once. It holds a database, a SQL log-in joe with a user of its own,
    // and tables chosen for look-up edge cases: Item under two owners, a name holding "]" and a
    // uniquely named Only. Their sysobjects ids are kept as strings, the form the look-up methods
    // take and return.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(serverFolder());
        server.init("Sa#Secret1");
        server.createDatabase("Shop");
        server.createLogin("joe", "joe#pw", false, false, "Shop");

        dbclient::ConnectionString cs;
        cs.set("Server", server_());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        auto s = server.connect(cs);
        dbserver::Catalog& cat = s->catalog();
        // joe's log-in sid is read from the log-in table so that the database user added for joe
        // maps to that log-in.
        const QByteArray joeSid =
            s->db().scalar("SELECT sid FROM main.syslogins WHERE name = 'joe'").toByteArray();
        s_joeUid = cat.addUser("joe", joeSid);
        for (const char* ddl : {"CREATE TABLE dbo.Item (id int)", "CREATE TABLE joe.Item (id int)",
                                "CREATE TABLE dbo.[odd]]name] (id int)", "CREATE TABLE dbo.Only (id int)"})
            ASSERT_FALSE(s->executeBatch(ddl).hasError()) << ddl;
        // Filters on uid as well as name, because dbo.Item and joe.Item share a name. Later the id
        // found is expected to belong to owner joe.
        s_jeoItem = s->executeBatch("SELECT id FROM sysobjects WHERE name = 'Item' AND uid = 5")
                        .firstRecordset()->rows().at(0).at(0).toString();
        s_odd = s->executeBatch("SELECT id FROM sysobjects WHERE name = 'odd]name'")
                    .firstRecordset()->rows().at(0).at(0).toString();
        s_only = s->executeBatch("SELECT id FROM sysobjects WHERE name = 'Only'")
                     .firstRecordset()->rows().at(0).at(0).toString();
        s->close();
    }
    // Dropping the temporary dir deletes the server folder after the last test of the suite.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        m_factory = std::make_shared<RecordingFactory>();
        // A new factory per test means each test starts with zero log-ins and an empty list.
        // TearDown uninstalls it again.
        dbclient::setEmbeddedFactory(m_factory);
    }
    void TearDown() override { dbclient::setEmbeddedFactory(nullptr); }

    static QString serverFolder() { return s_dir->path() + "/server"; }
    // Server names in this form reach the installed embedded factory, which is how the recorder
    // sees every session.
    static QString server_() { return "embedded:" + serverFolder(); }

    // A connection object with the project's stored settings.
    static void configure(TAVROSQL& sql, const QString& user, const QString& password)
    {
        sql.setServer(server_());
        sql.setDatabase("Shop");
        sql.setUserName(user);
        sql.setPassword(password);
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static int s_joeUid;
    // s_jeoItem holds joe.Item's id, s_odd that of dbo.[odd]]name] and s_only that of dbo.Only.
    static QString s_jeoItem, s_odd, s_only;
    std::shared_ptr<RecordingFactory> m_factory;
    // Each test gets its own scripted UI, so its recorded prompts and boxes start empty.
    ui::ScopedScriptedService m_ui;
};

std::unique_ptr<QTemporaryDir> SqlConnection::s_dir;
int SqlConnection::s_joeUid = 0;
QString SqlConnection::s_jeoItem, SqlConnection::s_odd, SqlConnection::s_only;

} // namespace

TEST_F(SqlConnection, PromptIsShownOnlyWhenAPasswordIsNeeded)
{
    struct Case {
        const char* what;
        QString password;
        bool storePassword;
        qint16 winAuth;
        bool expectPrompt;
        bool expectOpen;
    };
    // Rows with an empty password and a SQL log-in (-2 or 1) prompt once. A given password, the
    // store-password flag or Windows authentication (-1) skip the prompt. The scripted answer is
    // joe's right password, so every prompted row opens, while the flagged row sends the empty
    // password and is refused.
    const Case cases[] = {
        {"empty password, first open", "", false, -2, true, true},
        {"stored password flag: no prompt, empty password refused", "", true, -2, false, false},
        {"password given", "joe#pw", false, 0, false, true},
        {"argument 1 is SQL Server authentication", "", false, 1, true, true},
        {"Windows authentication never prompts", "", false, -1, false, true},
    };
    for (const Case& c : cases) {
        // A fresh scripted service per row keeps the prompt and box counts per case.
        ui::ScopedScriptedService ui;
        ui->answerLogin({true, "joe", "joe#pw"});
        TAVROSQL sql;
        configure(sql, "joe", c.password);
        sql.setStorePassword(c.storePassword);
        const QString result = sql.OpenConnection({}, {}, {}, {}, c.winAuth, true);
        EXPECT_EQ(ui->loginPrompts.size(), c.expectPrompt ? 1 : 0) << c.what;
        EXPECT_EQ(result.isEmpty(), c.expectOpen) << c.what << ": " << qPrintable(result);
        EXPECT_EQ(sql.ConnectionOpen(), c.expectOpen) << c.what;
        // A silent open shows no box even when it fails, as in the second row.
        EXPECT_TRUE(ui->boxes.isEmpty()) << c.what; // silent
        if (c.winAuth == -1) {
            EXPECT_TRUE(sql.UseWinNTAuth());
            EXPECT_EQ(sql.UserName(), "(Windows authentication)");
            // Under Windows authentication the user name field holds a fixed label and the
            // connection string ends with the trusted option.
            EXPECT_TRUE(sql.ConnectionString().endsWith(";Trusted_Connection=yes;"));
        }
    }
}

TEST_F(SqlConnection, PromptAnswersAndFailures)
{
    TAVROSQL sql;
    configure(sql, "joe", "");

    // Cancelled, not silent: the Part's text in a critical box.
    m_ui->answerLogin({false, {}, {}});
    // OpenConnection with no arguments is not silent, so the cancel text also appears in a
    // critical box.
    EXPECT_EQ(sql.OpenConnection(), "Password was not entered!");
    ASSERT_EQ(m_ui->boxes.size(), 1);
    EXPECT_EQ(m_ui->boxes[0].title, "Connection Error");
    EXPECT_EQ(m_ui->boxes[0].icon, ui::Icon::Critical);
    EXPECT_EQ(m_ui->boxes[0].text, "Password was not entered!");
    // The prompt is given the stored server and database.
    EXPECT_EQ(m_ui->loginPrompts[0].request.server, server_());
    EXPECT_EQ(m_ui->loginPrompts[0].request.database, "Shop");

    // Cancelled, silent: nothing shown.
    m_ui->answerLogin({false, {}, {}});
    EXPECT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "Password was not entered!");
    // The silent cancel leaves the box count at 1, while the prompt count has become 2.
    EXPECT_EQ(m_ui->boxes.size(), 1);

    // A wrong password: the driver's text is returned with its prefix and shown
    // without it; the prompt is not shown a second time; nothing is stored.
    m_ui->answerLogin({true, "joe", "wrong"});
    const QString failed = sql.OpenConnection();
    EXPECT_EQ(failed, kPrefix + "Login failed for user 'joe'.");
    // The third prompt is this call's only one: a refused log-in is reported, not asked again.
    EXPECT_EQ(m_ui->loginPrompts.size(), 3);
    ASSERT_EQ(m_ui->boxes.size(), 2);
    EXPECT_EQ(m_ui->boxes[1].text, "Login failed for user 'joe'.");
    EXPECT_FALSE(sql.ConnectionOpen());
    // A refused log-in leaves the stored password as it was, still empty.
    EXPECT_EQ(sql.Password(), "");

    // The right one: the fields take the values used.
    m_ui->answerLogin({true, "joe", "joe#pw"});
    EXPECT_EQ(sql.OpenConnection(), "");
    EXPECT_TRUE(sql.ConnectionOpen());
    EXPECT_EQ(sql.Password(), "joe#pw");

    // Once connected, the object never prompts again, even with an empty password.
    sql.setPassword("");
    // The object is open and the password is now empty. No prompt appears (the count stays 4), the
    // open fails, and the earlier connection is closed with DBConn cleared.
    EXPECT_NE(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    EXPECT_EQ(m_ui->loginPrompts.size(), 4);
    // The failed open closed the connection that was open.
    EXPECT_FALSE(sql.ConnectionOpen());
    EXPECT_EQ(sql.DBConn(), nullptr);
}

TEST_F(SqlConnection, ArgumentsReplaceStoredFieldsOneByOne)
{
    TAVROSQL sql;
    configure(sql, "nobody", "nothing");
    sql.setDatabase("master");
    // An empty argument keeps the stored field, as the server does here. Database, user and
    // password replace the stored master, nobody and nothing.
    EXPECT_EQ(sql.OpenConnection({}, "Shop", "joe", "joe#pw", 0, true), "");
    EXPECT_EQ(sql.Server(), server_());
    EXPECT_EQ(sql.Database(), "Shop");
    EXPECT_EQ(sql.UserName(), "joe");
    // One log-in: the open checks the password itself.
    EXPECT_EQ(m_factory->logins, 1);
    // TestConnection takes everything as arguments, and a wrong password gives the same prefixed
    // driver text that OpenConnection gives.
    EXPECT_EQ(sql.TestConnection(server_(), "Shop", "joe", "bad", false), kPrefix + "Login failed for user 'joe'.");
}

TEST_F(SqlConnection, ClosedConnection)
{
    TAVROSQL sql;
    // A statement on a closed connection fails as a statement does, and runs nothing.
    try {
        // On a closed connection ExecuteSQL throws error 1000 with source TAVROSQL. OpenRecordset
        // returns an empty optional and DatabaseUserName an empty string, and none of them sends a
        // batch.
        sql.ExecuteSQL("DROP TABLE dbo.Only");
        FAIL();
    } catch (const dbclient::Error& e) {
        EXPECT_EQ(e.number(), 1000);
        EXPECT_EQ(e.source(), "TAVROSQL");
        EXPECT_EQ(e.description(), "Connection is not open");
    }
    EXPECT_FALSE(sql.OpenRecordset("SELECT 1").has_value());
    EXPECT_EQ(sql.DatabaseUserName(), "");
    EXPECT_TRUE(m_factory->sent.isEmpty());
    // With true the check quietly answers false. With false it throws the same error 1000.
    EXPECT_FALSE(sql.UserDefinedFunctionsAllowed(true));
    try {
        sql.UserDefinedFunctionsAllowed(false);
        FAIL();
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.number(), 1000);
        EXPECT_EQ(e.source(), "TAVROSQL");
        EXPECT_EQ(e.description(), "Connection is not open");
    }
    EXPECT_THROW(sql.GetObjectOwnerName("1"), TAVROError);
}

TEST_F(SqlConnection, LookupsSendTheExactTextsAndReadTheCatalogue)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    // The list is cleared after the open so that only the look-ups' batches are compared.
    m_factory->sent.clear();

    EXPECT_EQ(sql.GetObjectOwnerName(s_jeoItem), "joe");
    // A non-numeric id is sent as NULL, as the second expected text shows, and finds nothing.
    EXPECT_EQ(sql.GetObjectOwnerName("abc"), "");
    // Item exists under two owners, so with no owner the look-up finds two rows and returns an
    // empty string.
    EXPECT_EQ(sql.GetObjectID("Item", ""), ""); // one name, two owners
    // Brackets are stripped before quoting, so the names go out as 'Item' and 'joe'.
    EXPECT_EQ(sql.GetObjectID("[Item]", "[joe]"), s_jeoItem);
    EXPECT_EQ(sql.GetObjectID("Only", ""), s_only);
    // The single quote is doubled in the literal: 'O''Brien'.
    EXPECT_EQ(sql.GetObjectID("O'Brien", ""), "");
    // With the owner flag each part is bracketed; without it only the object name appears. A "]"
    // inside a name is doubled, as in [odd]]name].
    EXPECT_EQ(sql.GetObjectName(s_jeoItem, true), "[joe].[Item]");
    EXPECT_EQ(sql.GetObjectName(s_jeoItem, false), "[Item]");
    EXPECT_EQ(sql.GetObjectName(s_odd, true), "[dbo].[odd]]name]");
    EXPECT_EQ(sql.GetObjectName("99", true), "");
    EXPECT_EQ(sql.DatabaseUserName(), "dbo");

    // Texts must match exactly, including the double space after "=". Both GetObjectName calls for
    // s_jeoItem send the same query; the owner flag only shapes the result.
    const QStringList expected = {
        "SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  " + s_jeoItem + ")",
        "SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  NULL)",
        "SELECT id FROM sysobjects WHERE name =  'Item'",
        "SELECT id FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.name =  'Item' AND "
        "su.name =  'joe'",
        "SELECT id FROM sysobjects WHERE name =  'Only'",
        "SELECT id FROM sysobjects WHERE name =  'O''Brien'",
        "SELECT so.name AS ObjectName, su.name AS UserName FROM sysobjects so INNER JOIN sysusers su ON so.uid = "
        "su.uid WHERE so.id =  " + s_jeoItem,
        "SELECT so.name AS ObjectName, su.name AS UserName FROM sysobjects so INNER JOIN sysusers su ON so.uid = "
        "su.uid WHERE so.id =  " + s_jeoItem,
        "SELECT so.name AS ObjectName, su.name AS UserName FROM sysobjects so INNER JOIN sysusers su ON so.uid = "
        "su.uid WHERE so.id =  " + s_odd,
        "SELECT so.name AS ObjectName, su.name AS UserName FROM sysobjects so INNER JOIN sysusers su ON so.uid = "
        "su.uid WHERE so.id =  99",
        "SELECT USER_NAME() AS [DatabaseUserName]",
    };
    ASSERT_EQ(m_factory->sent.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m_factory->sent[i], expected[i]);
}

TEST_F(SqlConnection, DatabaseUserIsTheConnectionsUser)
{
    TAVROSQL joe;
    configure(joe, "joe", "joe#pw");
    ASSERT_EQ(joe.OpenConnection({}, {}, {}, {}, -2, true), "");
    EXPECT_EQ(joe.DatabaseUserName(), "joe");

    // Windows authentication: the process owner is a sysadmin and works as dbo.
    TAVROSQL win;
    configure(win, "", "");
    ASSERT_EQ(win.OpenConnection({}, {}, {}, {}, -1, true), "");
    // The Windows process owner is a sysadmin, so it maps to dbo.
    EXPECT_EQ(win.DatabaseUserName(), "dbo");
}

TEST_F(SqlConnection, StatementErrorsReachTheCaller)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    try {
        sql.ExecuteSQL("SELECT * FROM NoSuchTable");
        FAIL();
    } catch (const dbclient::Error& e) {
        EXPECT_EQ(e.number(), dbclient::kStatementError);
        EXPECT_EQ(e.nativeError(), 208);
        // FormatSQLError strips the driver prefix. The native number 208 is the server's
        // invalid-object error.
        EXPECT_EQ(TAVROSQL::FormatSQLError(e.description()), "Invalid object name 'NoSuchTable'.");
    }
    const auto rs = sql.OpenRecordset("SELECT name FROM sysobjects WHERE name = 'Only'");
    ASSERT_TRUE(rs.has_value());
    sql.CloseConnection();
    // The recordset is detached, so RecordCount and Fields work after CloseConnection. "NAME"
    // finds the column name, so field look-up ignores case.
    EXPECT_EQ(rs->RecordCount(), 1); // detached: readable after the close
    EXPECT_EQ(rs->Fields("NAME").toString(), "Only");
}

// The server ends the connection (a fatal error): the next call logs in again
// with the stored log-in, never a prompt, and runs. Inside a transaction scope
// the statement fails instead (its transaction went with the connection) and
// the next call goes on. A log-in that fails again is said, and retried by the
// next call.
TEST_F(SqlConnection, AConnectionTheServerEndedIsOpenedAgainOnce)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    // A severity-21 error ends the session on the server side; end() checks that the call throws.
    const auto end = [&] { EXPECT_THROW(sql.ExecuteSQL("RAISERROR('gone', 21, 1) WITH LOG"), dbclient::Error); };
    end();
    // The next call reopens silently with the stored log-in: logins goes from 1 to 2.
    EXPECT_EQ(sql.GetObjectID("Only", "dbo"), s_only);
    EXPECT_EQ(m_factory->logins, 2);

    end();
    {
        // Inside a transaction scope a lost connection fails the statement with kConnectionError
        // instead of reopening and running it.
        const TAVROSQL::TransactionScope transaction(sql);
        try {
            sql.ExecuteSQL("CREATE TABLE dbo.Lost (id int)");
            FAIL();
        } catch (const dbclient::Error& e) {
            EXPECT_EQ(e.number(), dbclient::kConnectionError);
        }
        // The next call in the scope reopens (log-in 3). A @@TRANCOUNT of 0 shows the new session
        // has no open transaction, and dbo.Lost was never made.
        const auto open = sql.OpenRecordset("SELECT @@TRANCOUNT");
        ASSERT_TRUE(open.has_value());
        EXPECT_EQ(open->Fields(0).toInt(), 0);
    }
    EXPECT_EQ(sql.GetObjectID("Lost", "dbo"), "");
    EXPECT_EQ(m_factory->logins, 3);

    end();
    // With a wrong stored password the reopen (log-in 4) is refused. The call throws
    // kConnectionError naming both the loss and the refusal.
    sql.setPassword("wrong");
    try {
        sql.ExecuteSQL("SELECT 1");
        FAIL();
    } catch (const dbclient::Error& e) {
        EXPECT_EQ(e.number(), dbclient::kConnectionError);
        EXPECT_EQ(TAVROSQL::FormatSQLError(e.description()),
                  "The connection to SQL Server was lost and could not be opened again: Login failed for user 'sa'.");
    }
    // The object still reports itself open, so the next call tries again. With the password
    // restored that retry succeeds as log-in 5.
    EXPECT_TRUE(sql.ConnectionOpen());
    sql.setPassword("Sa#Secret1");
    EXPECT_EQ(sql.GetObjectID("Only", "dbo"), s_only);
    EXPECT_EQ(m_factory->logins, 5);
    EXPECT_TRUE(m_ui->loginPrompts.isEmpty());
    EXPECT_TRUE(m_ui->boxes.isEmpty());
}

TEST_F(SqlConnection, ParseCheckRunsNothing)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    // ParseSQL works before any OpenConnection. The DROP is only parsed, and dbo.Only still exists
    // afterwards.
    EXPECT_EQ(sql.ParseSQL("DROP TABLE dbo.Only\r\nGO\r\nSELECT 1"), "");
    const QString bad = sql.ParseSQL("SELECT FROM WHERE");
    // Invalid text returns the driver's prefixed message.
    EXPECT_TRUE(bad.startsWith(kPrefix)) << qPrintable(bad);
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    EXPECT_EQ(sql.GetObjectID("Only", ""), s_only); // still there
}

TEST_F(SqlConnection, ParseCheckSendsTheTextWholeAndGoInsideAStatementIsAName)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {"SELECT 1 AS go", true},
        {"SELECT go FROM dbo.Only", true},
        {"SELECT 1\r\nGO\r\nSELECT 2", true},
        {"SELECT 1\r\ngo\r\nSELECT FROM WHERE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        m_factory->sent.clear();
        const QString result = sql.ParseSQL(c.text);
        EXPECT_EQ(result.isEmpty(), c.valid) << qPrintable(result);
        // Each text is sent exactly once, whole and marked PARSE:, never split at GO lines. The
        // fourth case fails because the statement after the go line is still checked.
        EXPECT_EQ(m_factory->sent, QStringList{"PARSE:" + c.text});
    }
}

TEST_F(SqlConnection, EveryFailureOfAnEmbeddedServerNamesItsFolder)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged");
    {
        dbserver::Server server(damaged);
        server.init("Sa#Secret1");
    }
    // The server is initialised, then its -wal and -shm side files are removed and master.db is
    // overwritten with 8192 bytes of 'x'.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(damaged + "/master.db" + suffix);
    QFile master(damaged + "/master.db");
    ASSERT_TRUE(master.open(QIODevice::WriteOnly));
    master.write(QByteArray(8192, 'x'));
    master.close();
    // A folder that exists but has no master.db.
    QDir().mkpath(dir.filePath("empty"));

    const struct {
        const char* label;
        QString folder;
        QString ending; // after the quoted folder
    } cases[] = {
        {"missing", dir.filePath("missing"), "' does not exist."},
        {"no server in it", dir.filePath("empty"), "' holds no server: its master.db is missing."},
        // The server itself names what is wrong with its files.
        {"damaged master", damaged, "' cannot be used: a database file in it is damaged or is not a database."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_ui->boxes.clear();
        TAVROSQL sql;
        sql.setServer("embedded:" + c.folder);
        sql.setDatabase("Shop");
        QString result;
        // Windows authentication, not silent. Nothing throws; the text ends with the quoted folder
        // and the case's own ending, and exactly one box appears.
        ASSERT_NO_THROW(result = sql.OpenConnection({}, {}, {}, {}, -1, false));
        EXPECT_TRUE(result.endsWith("'" + c.folder + c.ending)) << qPrintable(result);
        EXPECT_FALSE(sql.ConnectionOpen());
        ASSERT_EQ(m_ui->boxes.size(), 1);
        EXPECT_EQ(m_ui->boxes[0].title, "Connection Error");
        EXPECT_TRUE(m_ui->boxes[0].text.contains(c.folder));
        // Nothing of the engine's own workings is shown.
        for (const char* internal : {"sqlite", "SQLITE", "file is not a database", "readonly database", "SELECT"})
            EXPECT_FALSE(m_ui->boxes[0].text.contains(internal)) << qPrintable(m_ui->boxes[0].text);
        // TestConnection returns the same text as the open for each folder.
        EXPECT_EQ(sql.TestConnection("embedded:" + c.folder, "Shop", "", "", true), result);
    }
    // A refused log-in is the server's answer, not a fault of the folder.
    EXPECT_EQ(TAVROSQL().TestConnection(server_(), "Shop", "joe", "bad", false),
              kPrefix + "Login failed for user 'joe'.");
}

TEST_F(SqlConnection, ObjectTextComesBackExactly)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    // A comment line of 303 characters.
    const QString longLine = "-- " + QString(300, 'x');
    struct Case {
        QString name;
        QString text;
    };
    // The cases cover CRLF and LF line ends, trailing spaces, blank lines, a ';' inside a literal,
    // a "]" in a bracketed name and a quoted identifier with spaces. The text read back must equal
    // the created text character for character.
    const Case cases[] = {
        {"usp_text", "/* leading comment */\r\nCREATE PROCEDURE dbo.usp_text\r\nAS\r\n\tSELECT 1\r\n" + longLine +
                         "\r\nSELECT 'a;b'\r\n"},
        {"usp]odd", "CREATE PROCEDURE [dbo].[usp]]odd] AS SELECT 2"},
        {"usp_lf", "CREATE PROCEDURE dbo.usp_lf\nAS\n\tSELECT 1 \n" + longLine + "\n" + longLine + "  \r\n\n"},
        {"Sales by Year", "CREATE VIEW \"Sales by Year\"\nAS\nSELECT 1 AS a\n"},
    };
    for (const Case& c : cases) {
        sql.ExecuteSQL(c.text);
        const QString id = sql.GetObjectID(c.name, "dbo");
        ASSERT_FALSE(id.isEmpty()) << qPrintable(c.name);
        // Cleared so that only GetObjectText's batches are counted. There are exactly two, and the
        // second is sp_helptext on the bracketed owner-qualified name with its single quotes
        // doubled.
        m_factory->sent.clear();
        EXPECT_EQ(sql.GetObjectText(id), c.text) << qPrintable(c.name);
        ASSERT_EQ(m_factory->sent.size(), 2);
        EXPECT_EQ(m_factory->sent[1], "sp_helptext  '" + QString(sql.GetObjectName(id, true)).replace("'", "''") + "'");
    }
    EXPECT_EQ(sql.GetObjectName(sql.GetObjectID("usp]odd", "dbo"), true), "[dbo].[usp]]odd]");
    // A quoted identifier names the same object as the bracketed and the bare name.
    const QString quoted = sql.GetObjectID("Sales by Year", "dbo");
    // A quoted owner and name, or a bracketed name with no owner, resolve to the same id as the
    // bare name.
    EXPECT_EQ(sql.GetObjectID("\"Sales by Year\"", "\"dbo\""), quoted);
    EXPECT_EQ(sql.GetObjectID("[Sales by Year]", ""), quoted);
    // An unknown id asks for the text of NULL and the server's error reaches the caller.
    EXPECT_THROW(sql.GetObjectText("99"), dbclient::Error);
}

// An object made WITH ENCRYPTION has no text to give: never an empty one, alone or in bulk.
TEST_F(SqlConnection, EncryptedObjectTextIsNeverEmpty)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    sql.ExecuteSQL("CREATE PROCEDURE dbo.usp_sealed WITH ENCRYPTION AS SELECT 1");
    sql.ExecuteSQL("CREATE PROCEDURE dbo.usp_open AS SELECT 2");
    const QString sealed = sql.GetObjectID("usp_sealed", "dbo");
    const QString open = sql.GetObjectID("usp_open", "dbo");
    try {
        sql.GetObjectText(sealed);
        ADD_FAILURE() << "no error for an encrypted text";
    } catch (const TAVROError& e) {
        // An encrypted object throws TAVROError numbered kEncryptedText, and its text names the
        // bracketed object.
        EXPECT_EQ(e.number(), TAVROSQL::kEncryptedText);
        EXPECT_TRUE(e.description().contains("[dbo].[usp_sealed]")) << qPrintable(e.description());
    }
    EXPECT_EQ(sql.GetObjectText(open), "CREATE PROCEDURE dbo.usp_open AS SELECT 2");
    QStringList encrypted;
    // For type "P", encrypted procedures are left out of the hash and their ids are appended to
    // the list passed in.
    const QHash<QString, QString> texts = sql.GetObjectTexts({"P"}, &encrypted);
    EXPECT_FALSE(texts.contains(sealed));
    EXPECT_EQ(texts.value(open), "CREATE PROCEDURE dbo.usp_open AS SELECT 2");
    EXPECT_EQ(encrypted, QStringList{sealed});
    // Both procedures are dropped because every later test shares this server.
    sql.ExecuteSQL("DROP PROCEDURE dbo.usp_sealed, dbo.usp_open");
}

// The texts in UTF-8 are the texts of GetObjectTexts encoded, however their
// rows split them (4,000 characters a row, a character of two units across
// the split); encrypted ones are left out alike.
TEST_F(SqlConnection, TextsInUtf8AreTheTextsEncoded)
{
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    // With a one-digit number head is 35 units long: 30 for "CREATE PROCEDURE dbo.usp_tN AS", 2
    // for CRLF and 3 for "-- ".
    const QString head = QStringLiteral("CREATE PROCEDURE dbo.usp_t%1 AS\r\n-- ");
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // For "three rows", 35 + 9000 + 10 gives 9045 units, split 4000, 4000, 1045. For "a pair
    // across rows", 3964 'b's follow the 35-unit head to fill 3999 units, so the two-unit
    // character takes units 4000 and 4001, one in each row.
    const struct {
        QString tail;
        const char* what;
    } cases[] = {
        {QStringLiteral("x\r\nSELECT 1"), "one row"},
        {QString(9000, u'a') + QStringLiteral("\r\nSELECT 1"), "three rows"},
        {QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC ").repeated(700) + QStringLiteral("\r\nSELECT 1"), "accents across rows"},
        {QString(3999 - head.arg(3).size(), u'b') + pair + QStringLiteral("\r\nSELECT 1"), "a pair across rows"},
    };
    QStringList ids;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        sql.ExecuteSQL(head.arg(i) + cases[i].tail);
        ids << sql.GetObjectID(QStringLiteral("usp_t%1").arg(i), "dbo");
        ASSERT_FALSE(ids.back().isEmpty());
    }
    sql.ExecuteSQL("CREATE PROCEDURE dbo.usp_tsealed WITH ENCRYPTION AS SELECT 1");
    // The result also holds procedures left by earlier tests, and the comparison covers every
    // entry.
    const QHash<QString, QString> texts = sql.GetObjectTexts({"P"});
    const QHash<QString, QByteArray> utf8 = sql.GetObjectTextsUtf8({"P"});
    EXPECT_EQ(utf8.size(), texts.size());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        EXPECT_EQ(utf8.value(it.key()), it.value().toUtf8()) << it.key().toStdString();
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(texts.value(ids[i]).startsWith(head.arg(i))) << cases[i].what;
    EXPECT_FALSE(utf8.contains(sql.GetObjectID("usp_tsealed", "dbo")));
    // A length over 8000 shows that the rows were joined back into one text.
    EXPECT_GT(texts.value(ids[1]).size(), 8000);
}

// The server's version tells whether it has functions: nothing is created in the
// user's database, so a log-in that may not create a function (or a database
// it may not change) still has the functions the database holds.
TEST_F(SqlConnection, FunctionsAreToldByTheServersVersion)
{
    const struct {
        const char* user;
        const char* password;
    } logins[] = {{"sa", "Sa#Secret1"}, {"joe", "joe#pw"}};
    for (const auto& l : logins) {
        SCOPED_TRACE(l.user);
        TAVROSQL sql;
        configure(sql, l.user, l.password);
        ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
        m_factory->sent.clear();
        EXPECT_TRUE(sql.UserDefinedFunctionsAllowed());
        EXPECT_TRUE(sql.UserDefinedFunctionsAllowed(true));
        // Each call sends one version query and creates nothing, so the probe function never
        // exists.
        EXPECT_EQ(m_factory->sent, QStringList(2, "SELECT @@VERSION AS Version"));
        EXPECT_EQ(sql.GetObjectID("udfCheck_SQL_SERVER_VERSION", ""), "");
    }
    // joe may indeed not create one: what the old probe took for "no functions".
    TAVROSQL joe;
    configure(joe, "joe", "joe#pw");
    ASSERT_EQ(joe.OpenConnection({}, {}, {}, {}, -2, true), "");
    // joe is refused a CREATE FUNCTION, yet the version check above still answered true for joe.
    EXPECT_THROW(joe.ExecuteSQL("CREATE FUNCTION dbo.fn_joe () RETURNS INT AS BEGIN RETURN 1 END"), dbclient::Error);
}

// Turns the shared server's functions option off through a trusted session, and turns it back on
// at the end for the later tests.
TEST_F(SqlConnection, ServerWithoutFunctions)
{
    {
        dbserver::Server server(serverFolder());
        dbclient::ConnectionString cs;
        cs.set("Server", server_());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        server.connect(cs)->catalog().setOption("functions", "off");
    }
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    // Both forms of the check answer false on this server.
    EXPECT_FALSE(sql.UserDefinedFunctionsAllowed(false));
    EXPECT_FALSE(sql.UserDefinedFunctionsAllowed(true));
    EXPECT_EQ(sql.GetObjectID("udfCheck_SQL_SERVER_VERSION", ""), "");
    {
        dbserver::Server server(serverFolder());
        dbclient::ConnectionString cs;
        cs.set("Server", server_());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        server.connect(cs)->catalog().setOption("functions", "on");
    }
}

TEST_F(SqlConnection, TheWorkbenchsOwnStatementsWaitForALockAWhileOnly)
{
    // The server waits for ever unless told; the workbench's connection, opened or opened again, says 10 s.
    TAVROSQL sql;
    configure(sql, "sa", "Sa#Secret1");
    ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), "");
    const auto timeout = [&] {
        const auto rs = sql.OpenRecordset("SELECT @@LOCK_TIMEOUT");
        return rs ? rs->Fields(0).toInt() : 0;
    };
    // 10000 ms is the 10 s the workbench sets. After the server ends the session, the reopened
    // connection (log-in 2) sets it again.
    EXPECT_EQ(timeout(), 10000);
    EXPECT_THROW(sql.ExecuteSQL("RAISERROR('gone', 21, 1) WITH LOG"), dbclient::Error);
    EXPECT_EQ(timeout(), 10000);
    EXPECT_EQ(m_factory->logins, 2);
}
