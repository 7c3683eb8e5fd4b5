// The disk refuses every write from the Nth on (ENOSPC), for every N a batch's
// work takes: each run ends with the database as it was or as the batch left
// it, never anything between, and says why it failed.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <unistd.h>

namespace dbserver::test {

namespace {

// The unix VFS's own write calls, replaced by ones that fail once the disk is "full".
struct FullDisk {
    static inline int writes = 0;
    static inline int failFrom = 0; // 0: never
    static inline sqlite3_syscall_ptr realPwrite = nullptr, realPwrite64 = nullptr, realWrite = nullptr;

    static bool refuse()
    {
        ++writes;
        if (failFrom > 0 && writes >= failFrom) {
            errno = ENOSPC;
            return true;
        }
        return false;
    }
    static ssize_t pwriteCall(int fd, const void* buf, size_t n, off_t at)
    {
        return refuse() ? -1 : reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(realPwrite)(fd, buf, n, at);
    }
    static ssize_t pwrite64Call(int fd, const void* buf, size_t n, off64_t at)
    {
        return refuse() ? -1
                        : reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(realPwrite64)(fd, buf, n, at);
    }
    static ssize_t writeCall(int fd, const void* buf, size_t n)
    {
        return refuse() ? -1 : reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(realWrite)(fd, buf, n);
    }

    FullDisk()
    {
        sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        realPwrite = unix->xGetSystemCall(unix, "pwrite");
        realPwrite64 = unix->xGetSystemCall(unix, "pwrite64");
        realWrite = unix->xGetSystemCall(unix, "write");
        if (realPwrite)
            unix->xSetSystemCall(unix, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&pwriteCall));
        if (realPwrite64)
            unix->xSetSystemCall(unix, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&pwrite64Call));
        if (realWrite)
            unix->xSetSystemCall(unix, "write", reinterpret_cast<sqlite3_syscall_ptr>(&writeCall));
    }
    ~FullDisk()
    {
        sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        for (const char* name : {"pwrite", "pwrite64", "write"})
            unix->xSetSystemCall(unix, name, nullptr);
    }
};

std::unique_ptr<EngineSession> connectTo(const QString& folder)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
    cs.set(QStringLiteral("Database"), QStringLiteral("Faults"));
    cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    return Server(folder).connect(cs);
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
}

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
        auto s = connectTo(base);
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
        auto s = connectTo(folder);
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
            auto s = connectTo(folder);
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
        auto check = connectTo(folder);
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
