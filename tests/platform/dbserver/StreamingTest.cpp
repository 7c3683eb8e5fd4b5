// Batches whose results go to a sink as the engine produces them.

#include "EngineFixture.h"

#include "platform/dbclient/ResultSink.h"

namespace dbserver::test {
namespace {

// Collects what a sink receives back into a whole result, and can ask the
// server to stop after some rows.
class Collector : public dbclient::ResultSink {
public:
    void item(const dbclient::ResultItem& item) override
    {
        closeSet();
        if (item.kind == dbclient::ResultItem::Kind::Rows) {
            EXPECT_EQ(item.rows.RecordCount(), 0) << "a row set starts without rows";
            m_columns = item.rows.columns();
            m_open = true;
            m_result.items.push_back(item);
        } else {
            m_result.items.push_back(item);
        }
        ++m_calls;
    }
    void row(QVariantList row) override
    {
        EXPECT_TRUE(m_open) << "a row outside a row set";
        m_rows.push_back(std::move(row));
        ++m_received;
    }
    bool stopped() const override { return m_stopAfter >= 0 && m_received >= m_stopAfter; }

    dbclient::BatchResult result()
    {
        closeSet();
        return m_result;
    }
    int m_stopAfter = -1;
    int m_received = 0;
    int m_calls = 0;

private:
    void closeSet()
    {
        if (!m_open)
            return;
        // The set was pushed when it started: give it its rows.
        for (auto it = m_result.items.rbegin(); it != m_result.items.rend(); ++it)
            if (it->kind == dbclient::ResultItem::Kind::Rows) {
                it->rows = dbclient::Recordset(m_columns, std::move(m_rows));
                break;
            }
        m_rows.clear();
        m_open = false;
    }
    dbclient::BatchResult m_result;
    std::vector<dbclient::Column> m_columns;
    std::vector<QVariantList> m_rows;
    bool m_open = false;
};

QStringList described(const dbclient::BatchResult& r)
{
    QStringList out;
    for (const dbclient::ResultItem& i : r.items) {
        switch (i.kind) {
        case dbclient::ResultItem::Kind::Rows: {
            QStringList cells;
            for (const dbclient::Column& c : i.rows.columns())
                cells << c.name + u':' + c.type;
            for (const QVariantList& row : i.rows.rows())
                for (const QVariant& v : row)
                    cells << text(v);
            out << QStringLiteral("rows ") + cells.join(u',');
            break;
        }
        case dbclient::ResultItem::Kind::RowCount: out << QStringLiteral("count %1").arg(i.count); break;
        case dbclient::ResultItem::Kind::Message:
            out << QStringLiteral("msg %1 %2 %3 %4").arg(i.message.number).arg(i.message.line).arg(i.message.procedure, i.message.text);
            break;
        }
    }
    return out;
}

TEST_F(EngineTest, AStreamedBatchGivesWhatTheWholeResultHoldsInOrder)
{
    ASSERT_FALSE(run(QStringLiteral("CREATE PROCEDURE dbo.st_two AS\r\nSELECT 1 AS a, 'x' AS b\r\nPRINT 'between'\r\n"
                                    "SELECT name FROM sysobjects WHERE 1 = 0\r\nSELECT 1/0"))
                     .hasError());
    const QStringList batches = {
        QStringLiteral("PRINT 'start'\r\nSELECT TOP 3 name FROM sysobjects ORDER BY name\r\nEXEC dbo.st_two\r\n"
                       "DECLARE @i int\r\nSET @i = 0\r\nWHILE @i < 2 BEGIN SELECT @i AS i SET @i = @i + 1 END\r\n"
                       "SELECT * FROM NoSuchTable\r\nPRINT 'never'"),
        QStringLiteral("SELECT FROM"),
        QStringLiteral("SET NOCOUNT ON\r\nSELECT 5 AS five"),
        // Each kind of value a row is read into: null, empty, not ASCII, long, datetime, money, decimal, float.
        QStringLiteral("SELECT CAST(NULL AS int), '', N'caf\u00e9', REPLICATE('x', 300), "
                       "CAST('20040105 08:30:00.997' AS datetime), CAST(7.9 AS money), CAST(1.5 AS decimal(5,2)), "
                       "CAST(2.5 AS float)"),
    };
    for (const QString& sql : batches) {
        SCOPED_TRACE(sql.toStdString());
        const dbclient::BatchResult whole = run(sql);
        Collector streamed;
        m_session->streamBatch(sql, streamed);
        EXPECT_EQ(described(streamed.result()), described(whole));
        // The client's fallback for servers that cannot stream hands over the same.
        Collector replayed;
        dbclient::replay(whole, replayed);
        EXPECT_EQ(described(replayed.result()), described(whole));
    }
    run(QStringLiteral("DROP PROCEDURE dbo.st_two"));
}

TEST_F(EngineTest, AStoppedStreamEndsTheBatchAndLeavesTheSessionUsable)
{
    Collector c;
    c.m_stopAfter = 3;
    m_session->streamBatch(QStringLiteral("SELECT a.name FROM sysobjects a CROSS JOIN sysobjects b\r\nPRINT 'after'"), c);
    const dbclient::BatchResult r = c.result();
    EXPECT_EQ(c.m_received, 3);
    ASSERT_EQ(r.items.size(), 1u); // the row set only: no count, no PRINT
    EXPECT_EQ(r.items[0].rows.RecordCount(), 3);
    // Nothing of the stopped statement stays open: another session can write, this one goes on.
    auto other = open();
    EXPECT_FALSE(other->executeBatch(QStringLiteral("CREATE TABLE st_after (a int)\r\nDROP TABLE st_after")).hasError());
    EXPECT_EQ(rows(QStringLiteral("SELECT 7")), QStringList{"7"});
}

TEST_F(EngineTest, AStreamedResultTheClientKeepsIsLimitedLikeAWholeOne)
{
    EngineSession::setResultLimit(64 * 1024);
    Collector c;
    m_session->streamBatch(QStringLiteral("SELECT a.name, b.name, REPLICATE('x', 500) FROM sysobjects a CROSS JOIN "
                                          "sysobjects b\r\nPRINT 'next'"),
                           c);
    EngineSession::setResultLimit(qint64(512) << 20);
    const dbclient::BatchResult r = c.result();
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(r.firstError()->number, 701);
    EXPECT_EQ(r.items.back().message.text, QStringLiteral("next"));
}

} // namespace
} // namespace dbserver::test
