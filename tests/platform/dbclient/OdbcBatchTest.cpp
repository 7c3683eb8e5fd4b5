// How the ODBC back end reads a batch of several results, through the real
// driver manager and a scripted driver (see ScriptedOdbcDriver.cpp).

#include "platform/dbclient/Connection.h"

#include <gtest/gtest.h>

using namespace dbclient;

namespace {

class OdbcBatchTest : public ::testing::Test {
protected:
    // Every test starts on an open connection through the scripted driver named by the
    // SCRIPTED_ODBC_DRIVER macro.
    void SetUp() override { conn.Open(QStringLiteral("Driver={" SCRIPTED_ODBC_DRIVER "};Uid=sa;Pwd=x;")); }
    Connection conn;
};

} // namespace

TEST_F(OdbcBatchTest, EveryResultInOrderWithMessagesAndTheErrorAfterThem)
{
    // In the script, a rows line gives a header and then rows split by '|', with fields split by
    // ','; NULL marks a null field.
    const BatchResult r = conn.ExecuteBatch("count 3\n"
                                            "rows id,|1,a|NULL,\n"
                                            "print hello\n"
                                            "error 208 4 Invalid object name 'nosuch'.\n"
                                            "rows n|9\n");
    ASSERT_EQ(r.items.size(), 5u);
    EXPECT_EQ(r.items[0].kind, ResultItem::Kind::RowCount);
    EXPECT_EQ(r.items[0].count, 3);

    ASSERT_EQ(r.items[1].kind, ResultItem::Kind::Rows);
    const Recordset& rs = r.items[1].rows;
    ASSERT_EQ(rs.FieldCount(), 2);
    EXPECT_EQ(rs.columns()[1].name, ""); // an unnamed column
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.rows()[0][1].toString(), "a");
    // NULL becomes a null variant, while an empty field stays a non-null empty string.
    EXPECT_TRUE(rs.rows()[1][0].isNull());
    EXPECT_FALSE(rs.rows()[1][1].isNull());

    ASSERT_EQ(r.items[2].kind, ResultItem::Kind::Message);
    EXPECT_EQ(r.items[2].message.text, "hello");
    EXPECT_EQ(r.items[2].message.severity, 0);
    EXPECT_FALSE(r.items[2].message.isError());

    const ServerMessage& e = r.items[3].message;
    EXPECT_TRUE(e.isError());
    EXPECT_EQ(e.number, 208);
    EXPECT_EQ(e.severity, 16);
    // The script gives no severity or state; the values 16 and 2 come back from the driver.
    EXPECT_EQ(e.state, 2);
    EXPECT_EQ(e.line, 4);
    EXPECT_EQ(e.text, "Invalid object name 'nosuch'.");

    // the batch goes on after an error, as the server's does
    EXPECT_EQ(r.items[4].rows.Fields("N").toString(), "9");
}

TEST_F(OdbcBatchTest, ExecuteThrowsTheFirstErrorWithTheServerPrefix)
{
    try {
        conn.Execute("print before\nerror 2714 7 There is already an object named 't' in the database.\n"
                     "error 1 1 second");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kStatementError);
        EXPECT_EQ(e.description(),
                  "[Microsoft][ODBC SQL Server Driver][SQL Server]There is already an object named 't' in the database.");
        EXPECT_EQ(e.nativeError(), 2714);
        EXPECT_EQ(e.line(), 7);
    }
    // OpenRecordset finds the first row set behind counts and messages
    const Recordset rs = conn.OpenRecordset("count 1\nprint x\nrows Text|a|b\nrows other|c");
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Fields("text").toString(), "a");
}

TEST_F(OdbcBatchTest, ALostLinkIsAConnectionError)
{
    try {
        // A lost link after a row set makes the whole batch throw instead of returning the partial
        // results.
        conn.ExecuteBatch("rows a|1\nlost");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kConnectionError);
        EXPECT_EQ(e.description(), "[Microsoft][ODBC SQL Server Driver]Write to the server failed");
    }
}
