// The ODBC back end's plumbing against a driver that runs here: the SQLite
// ODBC driver (libsqliteodbc, registered as "SQLite3").

#include "platform/dbclient/Connection.h"
#include "platform/dbclient/OdbcBackend.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dbclient;

namespace {

// Every test starts from a fresh database file in its own temporary folder, opened on conn and
// holding exactly two rows; the counts of 2 checked below depend on that.
class OdbcSqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asserting here ends the test before any connection is tried when the driver is not
        // registered, so a missing install shows as this message rather than as a failed open.
        ASSERT_TRUE(odbc::DriverCatalog::system().hasDriver("SQLite3"))
            << "the SQLite ODBC driver is installed by tools/install-deps";
        ASSERT_TRUE(dir.isValid());
        conn.Open(connectionString());
        conn.Execute("CREATE TABLE people (id INTEGER, Name VARCHAR(40), born DATETIME, photo BLOB, score REAL)");
        conn.Execute("INSERT INTO people VALUES (1, 'Ann', '1970-05-06 07:08:09', x'00ff', 1.5)");
        // The second row holds an empty name beside NULLs in every other column except id, so the
        // reading test can tell an empty value from a missing one.
        conn.Execute("INSERT INTO people VALUES (2, '', NULL, NULL, NULL)");
    }

    // For a temporary folder /tmp/x this gives "Driver={SQLite3};Database=/tmp/x/t.db;"; every
    // call names the same file, so a second Connection sees the rows conn wrote.
    QString connectionString() const { return "Driver={SQLite3};Database=" + dir.filePath("t.db") + ";"; }

    // Declared before conn, so conn is destroyed first and the folder holding the database file
    // goes last.
    QTemporaryDir dir;
    Connection conn;
};

// A port on this machine that nothing listens on.
int closedPort()
{
    // The address is zeroed, so the port is 0 and bind lets the system pick a free one, which
    // getsockname reads back. The socket never listens, and closing it leaves the port unused. If
    // any call fails, the function returns port 1 instead.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 1;
    }
    ::close(fd);
    // sin_port is in network byte order; ntohs turns it into the host number.
    return ntohs(a.sin_port);
}

} // namespace

TEST_F(OdbcSqliteTest, OpensAndCloses)
{
    EXPECT_TRUE(conn.IsOpen());
    EXPECT_EQ(conn.State(), Connection::StateOpen);
    conn.Close();
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_EQ(conn.State(), Connection::StateClosed);
    conn.Close(); // closing twice is harmless
    // Reopening the same object must work. The alias is n but the field is asked for as "N", so
    // lookups ignore case.
    conn.Open(connectionString());
    EXPECT_EQ(conn.OpenRecordset("SELECT COUNT(*) AS n FROM people").Fields("N").toInt(), 2);
}

TEST_F(OdbcSqliteTest, ReadsRowsWithTypesNullsAndFieldsByAnyCase)
{
    Recordset rs = conn.OpenRecordset("SELECT id, Name, born, photo, score FROM people ORDER BY id");
    ASSERT_EQ(rs.RecordCount(), 2);
    ASSERT_EQ(rs.FieldCount(), 5);
    // The column keeps the case written in the query, even though Fields finds it under any case.
    EXPECT_EQ(rs.columns()[1].name, "Name");
    EXPECT_EQ(rs.Fields("ID").toInt(), 1);
    EXPECT_EQ(rs.Fields("name").toString(), "Ann");
    EXPECT_EQ(rs.Fields("born").toDateTime(), QDateTime(QDate(1970, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(rs.Fields("photo").toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_DOUBLE_EQ(rs.Fields("score").toDouble(), 1.5);
    rs.MoveNext();
    // "" is a value, NULL is none
    EXPECT_FALSE(rs.Fields("name").isNull());
    EXPECT_EQ(rs.Fields("name").toString(), "");
    EXPECT_TRUE(rs.Fields("born").isNull());
    EXPECT_TRUE(rs.Fields("photo").isNull());
    EXPECT_TRUE(rs.Fields("score").isNull());
    rs.MoveNext();
    // Two MoveNext calls pass both rows, so Eof must now be true.
    EXPECT_TRUE(rs.Eof());
}

TEST_F(OdbcSqliteTest, LongTextArrivesWhole)
{
    // "äbc" is 3 characters and 4 bytes in UTF-8, so 10000 copies make 30000 characters in 40000
    // bytes.
    const QString longText = QString("äbc").repeated(10000); // several pieces, split inside characters
    conn.Execute("INSERT INTO people (id, Name) VALUES (3, '" + longText + "')");
    const Recordset rs = conn.OpenRecordset("SELECT Name FROM people WHERE id = 3");
    EXPECT_EQ(rs.Fields("Name").toString(), longText);
}

// The rows must be held by rs itself: after the other connection is closed and destroyed, deleting
// them through conn still leaves rs with both.
TEST_F(OdbcSqliteTest, RecordsetOutlivesItsConnection)
{
    Recordset rs;
    {
        Connection other;
        other.Open(connectionString());
        rs = other.OpenRecordset("SELECT id, Name FROM people ORDER BY id");
        other.Close();
    }
    conn.Execute("DELETE FROM people");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Fields("Name").toString(), "Ann");
    rs.MoveNext();
    EXPECT_EQ(rs.Fields("id").toInt(), 2);
}

TEST_F(OdbcSqliteTest, BatchReportsRowSetsAndCounts)
{
    // A batch of several statements (this driver runs several only as DDL).
    BatchResult ddl = conn.ExecuteBatch("CREATE TABLE a (x INTEGER); CREATE TABLE b (y INTEGER);");
    EXPECT_FALSE(ddl.hasError());
    conn.Execute("INSERT INTO b VALUES (7)");
    EXPECT_EQ(conn.OpenRecordset("SELECT y FROM b").Fields("y").toInt(), 7);

    // Both rows match, so the only result is a row count of 2.
    BatchResult upd = conn.ExecuteBatch("UPDATE people SET score = 0");
    ASSERT_EQ(upd.items.size(), 1u);
    EXPECT_EQ(upd.items[0].kind, ResultItem::Kind::RowCount);
    EXPECT_EQ(upd.items[0].count, 2);

    BatchResult none = conn.ExecuteBatch("UPDATE people SET score = 0 WHERE id = 99");
    ASSERT_EQ(none.items.size(), 1u);
    EXPECT_EQ(none.items[0].count, 0);

    // A SELECT with no rows still gives a Rows item, and that item carries its one column so the
    // shape is known.
    BatchResult empty = conn.ExecuteBatch("SELECT id FROM people WHERE 1 = 0");
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_EQ(empty.items[0].kind, ResultItem::Kind::Rows);
    EXPECT_EQ(empty.items[0].rows.RecordCount(), 0);
    EXPECT_EQ(empty.items[0].rows.FieldCount(), 1);

    // Text of only blanks and line ends gives no items at all.
    EXPECT_TRUE(conn.ExecuteBatch("  \r\n").items.empty());
}

TEST_F(OdbcSqliteTest, StatementErrorsCarryNumberPrefixAndNativeCode)
{
    // ExecuteBatch reports the failure as a message in its result instead of throwing, and the
    // message text must not begin with a bracketed tag.
    const BatchResult r = conn.ExecuteBatch("SELECT * FROM missing_table");
    const ServerMessage* m = r.firstError();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isError());
    EXPECT_TRUE(m->text.contains("missing_table")) << m->text.toStdString();
    EXPECT_FALSE(m->text.startsWith('[')) << m->text.toStdString();

    // Both an unknown table and a syntax error must throw from Execute and from OpenRecordset,
    // with the statement error number, the server prefix and a non-zero native code.
    for (const QString sql : {"SELECT * FROM missing_table", "SELEC 1"}) {
        try {
            conn.Execute(sql);
            FAIL() << "no error for " << sql.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kStatementError);
            EXPECT_TRUE(e.description().startsWith(kServerPrefix)) << e.description().toStdString();
            EXPECT_NE(e.nativeError(), 0);
        }
        EXPECT_THROW(conn.OpenRecordset(sql), Error);
    }
    // the connection stays usable
    EXPECT_EQ(conn.OpenRecordset("SELECT COUNT(*) AS n FROM people").Fields("n").toInt(), 2);
}

TEST_F(OdbcSqliteTest, ParseOnlyRunsNothingWhenTheParseModeIsRefused)
{
    // SQLite knows no SET PARSEONLY: the switch fails, and the text must not run.
    const BatchResult r = conn.ParseOnly("DELETE FROM people");
    // The refused SET must show as the error, and the count of 2 afterwards shows the DELETE never
    // ran.
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_TRUE(r.firstError()->text.contains("SET")) << r.firstError()->text.toStdString();
    EXPECT_EQ(conn.OpenRecordset("SELECT COUNT(*) AS n FROM people").Fields("n").toInt(), 2);
}

// Three ways to fail at log-in. Each must end as a connection error that starts with
// "[Microsoft][" and shows no part of the password in description() or what(), and the Connection
// must stay closed.
TEST(OdbcConnectFailureTest, FailedLogInsGiveTheConnectionErrorWithoutThePassword)
{
    QTemporaryDir dir;
    // The semicolon sits inside the braces of every Pwd value, so the string has to be split with
    // braced values kept whole.
    const QString secret = "S3cr;et-Pw";
    const QString strings[] = {
        // the SQLite driver cannot open a file in a missing folder
        "Driver={SQLite3};Database=" + dir.filePath("no/such/folder/t.db") + ";Pwd={" + secret + "};",
        // no such driver
        "Driver={No Such Driver};Server=x;Uid=sa;Pwd={" + secret + "};",
        // "SQL Server" through FreeTDS to a port nothing listens on
        "Driver={SQL Server};Server=127.0.0.1," + QString::number(closedPort()) + ";Database=master;Uid=sa;Pwd={"
            + secret + "};",
    };
    for (const QString& s : strings) {
        // The trace prints the redacted form, so a failure report does not show the password
        // itself.
        SCOPED_TRACE(ConnectionString::parse(s).redacted().toStdString());
        Connection c;
        try {
            c.Open(s);
            FAIL() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kConnectionError);
            EXPECT_FALSE(e.description().isEmpty());
            EXPECT_TRUE(e.description().startsWith("[Microsoft][")) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains("S3cr")) << e.description().toStdString();
            EXPECT_EQ(std::string(e.what()).find("S3cr"), std::string::npos);
        }
        EXPECT_FALSE(c.IsOpen());
    }
}
