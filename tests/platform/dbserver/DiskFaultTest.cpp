// The disk refuses every write from the Nth on (ENOSPC), for every N a batch's
// work takes: each run ends with the database as it was or as the batch left
// it, never anything between, and says why it failed.

#include "EngineFixture.h"
#include "FullDisk.h"

#include "platform/dbclient/ConnectionString.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <unistd.h>

namespace dbserver::test {

namespace {

// The table's rows, their balances and ids in one line.
QString state(EngineSession& s)
{
    const dbclient::BatchResult r = s.executeBatch(
        QStringLiteral("SELECT COUNT(*), SUM(balance), SUM(id), SUM(LEN(pad)) FROM acct"));
    if (r.hasError() || r.items.empty())
        return QStringLiteral("(unreadable)");
    QStringList values;
    for (const QVariant& v : r.items.front().rows.rows().front())
        values << text(v);
    return values.join(u'|');
}

} // namespace

TEST(DiskFault, EveryRefusedWriteLeavesTheOldOrTheNewState)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/base");
    {
        Server server(base);
        server.init(QStringLiteral("Sa#Secret1"));
        server.createDatabase(QStringLiteral("Faults"));
        auto s = connectTo(base, QStringLiteral("Faults"));
        ASSERT_FALSE(s->executeBatch(QStringLiteral(
                                         "CREATE TABLE acct (id int PRIMARY KEY, balance int, pad varchar(900))\n"
                                         "DECLARE @i int SET @i = 1\n"
                                         "WHILE @i <= 60 BEGIN INSERT acct VALUES (@i, 100, REPLICATE('o', 900)) "
                                         "SET @i = @i + 1 END"))
                         .hasError());
    }
    const QString batch = QStringLiteral("BEGIN TRAN\n"
                                         "UPDATE acct SET balance = balance - 10, pad = REPLICATE('n', 900) WHERE id <= 30\n"
                                         "UPDATE acct SET balance = balance + 10 WHERE id > 30\n"
                                         "INSERT acct SELECT id + 100, 0, pad FROM acct\n"
                                         "COMMIT");
    QString before, after;
    int all = 0;
    {
        const QString folder = dir.path() + QStringLiteral("/count");
        copyFolder(base, folder);
        auto s = connectTo(folder, QStringLiteral("Faults"));
        before = state(*s);
        const FullDisk counting;
        FullDisk::writes = 0;
        FullDisk::failFrom = 0;
        ASSERT_FALSE(s->executeBatch(batch).hasError());
        all = FullDisk::writes;
        after = state(*s);
    }
    ASSERT_NE(before, after);
    ASSERT_GT(all, 3);

    int old = 0;
    for (int n = 1; n <= all + 1; ++n) {
        SCOPED_TRACE(n);
        const QString folder = dir.path() + QStringLiteral("/run%1").arg(n);
        copyFolder(base, folder);
        QStringList errors;
        {
            auto s = connectTo(folder, QStringLiteral("Faults"));
            const FullDisk full;
            FullDisk::writes = 0;
            FullDisk::failFrom = n;
            try {
                const dbclient::BatchResult r = s->executeBatch(batch);
                for (const auto& item : r.items)
                    if (item.kind == dbclient::ResultItem::Kind::Message && item.message.isError())
                        errors << QString::number(item.message.number) + u' ' + item.message.text;
            } catch (const dbclient::Error& e) {
                errors << e.description();
            }
            FullDisk::failFrom = 0;
            s.reset();
        }
        auto check = connectTo(folder, QStringLiteral("Faults"));
        const QString now = state(*check);
        EXPECT_TRUE(now == before || now == after) << now.toStdString();
        if (now == before) {
            ++old;
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors.front().startsWith(QLatin1String("1105 ")) || errors.front().startsWith(QLatin1String("823 ")))
                << errors.join(u';').toStdString();
        }
        for (const QString& e : errors)
            EXPECT_FALSE(e.startsWith(QLatin1String("8624"))) << e.toStdString();
        EXPECT_EQ(check->db().scalar(QStringLiteral("PRAGMA %1.integrity_check").arg(check->catalog().schema())).toString(),
                  QStringLiteral("ok"));
        // The session works on as before.
        EXPECT_EQ(state(*check), now);
    }
    // The writes of the batch itself were refused in most runs: the old state, with its message.
    EXPECT_GT(old, 0);
}

} // namespace dbserver::test
