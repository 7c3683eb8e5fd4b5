// Routing by Server, and what the connection makes of a session's results.
// The embedded engine is another library; a scripted session stands in for it.

#include "platform/dbclient/Connection.h"

#include <gtest/gtest.h>

using namespace dbclient;

namespace {

// Builds a row-set result; as in count and message below, only the fields of its kind are set.
ResultItem rows(std::vector<Column> cols, std::vector<QVariantList> data)
{
    ResultItem i;
    i.kind = ResultItem::Kind::Rows;
    i.rows = Recordset(std::move(cols), std::move(data));
    return i;
}

ResultItem count(qint64 n)
{
    ResultItem i;
    i.kind = ResultItem::Kind::RowCount;
    i.count = n;
    return i;
}

ResultItem message(long number, int severity, int line, const QString& text)
{
    ResultItem i;
    i.kind = ResultItem::Kind::Message;
    i.message.number = number;
    i.message.severity = severity;
    i.message.line = line;
    i.message.text = text;
    return i;
}

// Shared record that the scripted session and factory write into. The same next result answers
// both executeBatch and parseOnly, so each test sets it before the call it checks.
struct Script {
    std::vector<QString> executed;
    std::vector<QString> parsed;
    QString openedServer;
    bool closed = false;
    BatchResult next;
};

class ScriptedSession : public Session {
public:
    // Holds a reference, so the Script must outlive every session made from it.
    explicit ScriptedSession(Script& s) : m_s(s) {}
    BatchResult executeBatch(const QString& sql) override
    {
        m_s.executed.push_back(sql);
        return m_s.next;
    }
    BatchResult parseOnly(const QString& sql) override
    {
        m_s.parsed.push_back(sql);
        return m_s.next;
    }
    QString currentDatabase() const override { return "pubs"; }
    void close() override { m_s.closed = true; }

private:
    Script& m_s;
};

class ScriptedFactory : public SessionFactory {
public:
    explicit ScriptedFactory(Script& s) : m_s(s) {}
    std::unique_ptr<Session> open(const ConnectionString& cs) override
    {
        // Records the server exactly as parsed, which lets tests see braces keeping spaces and
        // case.
        m_s.openedServer = cs.server();
        // A user named nobody throws the error a failed login gives, with native number 18456, so
        // tests can check it passes through unchanged.
        if (cs.uid() == "nobody")
            throw Error(kConnectionError, "Microsoft OLE DB Provider for ODBC Drivers",
                        kServerPrefix + "Login failed for user 'nobody'.", "28000", 18456);
        return std::make_unique<ScriptedSession>(m_s);
    }

private:
    Script& m_s;
};

class ConnectionRoutingTest : public ::testing::Test {
protected:
    // The factory is global state; TearDown clears it so later tests start with no engine. Script
    // is declared before conn, so conn and its session are destroyed first.
    void SetUp() override { setEmbeddedFactory(std::make_shared<ScriptedFactory>(script)); }
    void TearDown() override { setEmbeddedFactory(nullptr); }

    Script script;
    Connection conn;
};

} // namespace

TEST(ConnectionWithoutEngineTest, EmbeddedServerWithoutEngineIsAClearConnectionError)
{
    setEmbeddedFactory(nullptr);
    Connection c;
    try {
        c.Open("Driver={SQL Server};Server=embedded;Database=pubs;Uid=sa;Pwd=secret;");
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kConnectionError);
        EXPECT_TRUE(e.description().contains("embedded")) << e.description().toStdString();
        // The message names the embedded server but must not leak the password from the connection
        // string.
        EXPECT_FALSE(e.description().contains("secret"));
    }
    EXPECT_FALSE(c.IsOpen());
}

TEST_F(ConnectionRoutingTest, EmbeddedServersGoToTheEngine)
{
    // Any case, a colon suffix, and surrounding spaces inside braces still route to the engine.
    for (const QString server : {"embedded", "EMBEDDED", "embedded:/srv/db folder", " Embedded:x "}) {
        Connection c;
        c.Open("Driver={SQL Server};Server={" + server + "};Database=pubs;Trusted_Connection=yes;");
        EXPECT_TRUE(c.IsOpen());
        EXPECT_EQ(script.openedServer, server);
        EXPECT_EQ(c.CurrentDatabase(), "pubs");
        c.Close();
        EXPECT_TRUE(script.closed);
        // Reset so the next iteration proves its own Close reached the session.
        script.closed = false;
    }
    // "embeddedx" is an ordinary server name
    EXPECT_FALSE(isEmbeddedServer("embeddedx"));
}

TEST_F(ConnectionRoutingTest, LogInFailuresPassThrough)
{
    try {
        conn.Open("Driver={SQL Server};Server=embedded;Database=pubs;Uid=nobody;Pwd=x;");
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kConnectionError);
        EXPECT_EQ(e.description(), kServerPrefix + "Login failed for user 'nobody'.");
        EXPECT_EQ(e.nativeError(), 18456);
    }
    EXPECT_FALSE(conn.IsOpen());
}

TEST_F(ConnectionRoutingTest, ExecuteAndOpenRecordsetThrowTheFirstServerError)
{
    conn.Open("Driver={SQL Server};Server=embedded;Database=pubs;Uid=sa;Pwd=;");
    // A row set and a severity 0 print come before two errors; only the first error, number 208,
    // may be thrown.
    script.next.items = {rows({{"id", "int"}}, {{1}}), message(0, 0, 1, "printed"),
                         message(208, 16, 3, "Invalid object name 'nosuch'."),
                         message(2714, 16, 5, "There is already an object named 't' in the database.")};
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0)
                conn.Execute("SELECT 1\r\nPRINT 'printed'\r\nSELECT * FROM nosuch");
            else
                conn.OpenRecordset("SELECT * FROM nosuch");
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kStatementError);
            EXPECT_EQ(e.description(), "[Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name 'nosuch'.");
            EXPECT_EQ(e.nativeError(), 208);
            EXPECT_EQ(e.line(), 3);
            EXPECT_FALSE(e.source().isEmpty());
        }
    }
    // The batch text reaches the session unchanged, CRLF line ends included.
    EXPECT_EQ(script.executed.front(), "SELECT 1\r\nPRINT 'printed'\r\nSELECT * FROM nosuch");
}

TEST_F(ConnectionRoutingTest, BatchesKeepEveryResultInOrder)
{
    conn.Open("Driver={SQL Server};Server=embedded;Database=pubs;Uid=sa;Pwd=;");
    script.next.items = {count(3), rows({{"", "int"}, {"Name", "varchar"}}, {{7, QVariant()}, {8, ""}}),
                         message(0, 0, 2, "done"), message(245, 16, 4, "Syntax error converting.")};
    // ExecuteBatch returns the error among the results instead of throwing.
    const BatchResult r = conn.ExecuteBatch("...");
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].count, 3);
    const Recordset& rs = r.items[1].rows;
    EXPECT_EQ(rs.columns()[0].name, "");
    // Field lookup ignores case, so NAME finds the Name column, whose first row holds a null
    // QVariant.
    EXPECT_TRUE(rs.Fields("NAME").isNull());
    EXPECT_FALSE(r.items[2].message.isError());
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(r.firstError()->number, 245);

    // OpenRecordset gives the first row set, detached from the batch
    script.next.items.pop_back();
    Recordset first = conn.OpenRecordset("...");
    conn.Close();
    EXPECT_EQ(first.RecordCount(), 2);
    EXPECT_EQ(first.Fields(0).toInt(), 7);

    // no row set at all: an empty recordset
    conn.Open("Driver={SQL Server};Server=embedded;Database=pubs;Uid=sa;Pwd=;");
    script.next.items = {count(1)};
    EXPECT_TRUE(conn.OpenRecordset("UPDATE t SET x = 1").Eof());
}

TEST_F(ConnectionRoutingTest, ParseOnlyGoesToTheSessionsParseMode)
{
    conn.Open("Driver={SQL Server};Server=embedded;Uid=sa;Pwd=;");
    script.next.items = {message(170, 15, 1, "Line 1: Incorrect syntax near 'FORM'.")};
    // Parse mode returns errors in the result rather than throwing them.
    const BatchResult r = conn.ParseOnly("SELECT * FORM t");
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(Error::fromServer(*r.firstError()).description(),
              kServerPrefix + "Line 1: Incorrect syntax near 'FORM'.");
    EXPECT_EQ(script.parsed, std::vector<QString>{"SELECT * FORM t"});
    EXPECT_TRUE(script.executed.empty());
}

TEST_F(ConnectionRoutingTest, ClosedAndReopenedConnections)
{
    EXPECT_EQ(conn.State(), Connection::StateClosed);
    try {
        conn.Execute("SELECT 1");
        FAIL() << "ran on a closed connection";
    } catch (const Error& e) {
        // Running on a closed connection throws error number 3704.
        EXPECT_EQ(e.number(), 3704);
    }
    EXPECT_THROW(conn.OpenRecordset("SELECT 1"), Error);
    EXPECT_THROW(conn.ExecuteBatch("SELECT 1"), Error);
    EXPECT_EQ(conn.CurrentDatabase(), "");

    conn.Open("Driver={SQL Server};Server=embedded;Uid=sa;Pwd=;");
    try {
        conn.Open("Driver={SQL Server};Server=embedded;Uid=sa;Pwd=;");
        FAIL() << "opened twice";
    } catch (const Error& e) {
        // Opening an open connection throws error number 3705 and leaves the connection open.
        EXPECT_EQ(e.number(), 3705);
    }
    EXPECT_TRUE(conn.IsOpen());
}
