// Sessions of two processes on one server folder: a transaction holds the write
// lock of the databases it wrote and no others, BEGIN TRAN never waits, a lock
// time-out leaves the transaction open, sessions waiting on each other end with
// one of them chosen as the victim, and sp_who, sp_lock, master..sysprocesses and
// master..syslockinfo show who blocks whom.
//
// The other process is tavro-admin sql running a script; it holds its locks until
// a lock of this process's "gate" session is given back, so that this process
// decides when it goes on.

#include "platform/dbclient/Connection.h"
#include "platform/dbserver/Server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

const QString kPassword = QStringLiteral("Locks#1");

QString admin(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRO_PASSWORD"), kPassword);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRO_ADMIN), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
               ? QString()
               : QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QString firstError(const dbclient::BatchResult& r)
{
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2").arg(e->number).arg(e->text) : QString();
}

class Locks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("srv"));
        ASSERT_EQ(admin({"server", "init", m_folder}, kPassword.toUtf8()), QString());
        for (const char* db : {"Shop", "Other", "Gate"})
            ASSERT_EQ(admin({"server", "create-database", m_folder, db}, kPassword.toUtf8()), QString());
        dbserver::registerEmbeddedServer();
        auto setup = session();
        for (const char* sql : {"CREATE TABLE Shop..t (v int) INSERT Shop..t VALUES (1)",
                                "CREATE TABLE Other..t (v int) INSERT Other..t VALUES (1)",
                                "CREATE TABLE Gate..g (v int) INSERT Gate..g VALUES (1)"})
            ASSERT_EQ(firstError(setup->ExecuteBatch(QString::fromLatin1(sql))), QString());
        // The gate: the other process's script waits here until it is opened.
        m_gate = session();
        ASSERT_EQ(firstError(m_gate->ExecuteBatch(QStringLiteral("BEGIN TRAN UPDATE Gate..g SET v = 2"))), QString());
    }
    void TearDown() override
    {
        openGate();
        if (m_other.state() != QProcess::NotRunning)
            m_other.waitForFinished(60000);
    }

    std::unique_ptr<dbclient::Connection> session(const QString& database = QStringLiteral("Shop"))
    {
        auto c = std::make_unique<dbclient::Connection>();
        c->Open(QStringLiteral("Driver={SQL Server};Server=embedded:%1;Database=%2;Uid=sa;Pwd=%3;")
                    .arg(m_folder, database, kPassword));
        return c;
    }

    // The other process runs `before` (one batch, in database Shop), says so, waits at the gate,
    // then runs `after` (batches separated by GO lines).
    void startOther(const QString& before, const QString& after = QStringLiteral("ROLLBACK"))
    {
        // The databases a transaction uses are first used before it.
        const QString script = QStringLiteral("SET NOCOUNT ON DECLARE @n int SELECT @n = COUNT(*) FROM Gate..g "
                                              "SELECT @n = COUNT(*) FROM Other..t PRINT 'spid ' + STR(@@SPID)\n")
                               + before + QStringLiteral("\nPRINT 'held'\nGO\nUPDATE Gate..g SET v = 3\nGO\n") + after
                               + QStringLiteral("\nGO\nPRINT 'done'\nGO\n");
        const QString file = m_dir.filePath(QStringLiteral("other.sql"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRO_PASSWORD"), kPassword);
        m_other.setProcessEnvironment(env);
        m_other.start(QStringLiteral(TAVRO_ADMIN),
                      {"sql", "-S", "embedded:" + m_folder, "-d", "Shop", "-U", "sa", "-h", "-1", "-i", file});
        ASSERT_TRUE(m_other.waitForStarted());
        ASSERT_TRUE(waitForOutput(QStringLiteral("held"))) << m_otherOut.toStdString();
        m_otherSpid = m_otherOut.section(QStringLiteral("spid "), 1).section(u'\n', 0, 0).trimmed().toInt();
    }
    bool waitForOutput(const QString& what)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_otherOut.contains(what) && std::chrono::steady_clock::now() < until) {
            m_other.waitForReadyRead(200);
            m_otherOut += QString::fromUtf8(m_other.readAllStandardOutput());
            if (m_other.state() == QProcess::NotRunning) {
                m_otherOut += QString::fromUtf8(m_other.readAllStandardOutput());
                break;
            }
        }
        return m_otherOut.contains(what);
    }
    // Lets the other process go on and waits for its end.
    QString finishOther()
    {
        openGate();
        EXPECT_TRUE(waitForOutput(QStringLiteral("done"))) << m_otherOut.toStdString();
        m_other.waitForFinished(60000);
        return m_otherOut;
    }
    void openGate()
    {
        if (m_gate)
            m_gate->ExecuteBatch(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
    }
    QString value(const char* sql)
    {
        return session()->OpenRecordset(QString::fromLatin1(sql)).Fields(0).toString();
    }

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<dbclient::Connection> m_gate;
    QProcess m_other;
    QString m_otherOut;
    int m_otherSpid = 0;
};

// BEGIN TRAN takes no lock; a statement refused by the time-out fails alone and the transaction
// stays open, so that its ROLLBACK undoes what followed.
TEST_F(Locks, BeginTranNeverWaitsAndATimeOutLeavesTheTransactionOpen)
{
    startOther(QStringLiteral("BEGIN TRAN UPDATE t SET v = 2"));
    auto s = session();
    const dbclient::BatchResult r =
        s->ExecuteBatch(QStringLiteral("SET LOCK_TIMEOUT 300 BEGIN TRAN UPDATE t SET v = 5 SELECT @@TRANCOUNT"));
    EXPECT_EQ(firstError(r), QStringLiteral("1222:Lock request time out period exceeded."));
    ASSERT_NE(r.firstRecordset(), nullptr);
    EXPECT_EQ(r.firstRecordset()->Fields(0).toInt(), 1);
    EXPECT_EQ(finishOther().count(QStringLiteral("Msg ")), 0) << m_otherOut.toStdString();
    EXPECT_EQ(firstError(s->ExecuteBatch(QStringLiteral("UPDATE t SET v = 5 ROLLBACK"))), QString());
    EXPECT_EQ(value("SELECT v FROM Shop..t"), "1");
}

// A transaction holds the write locks of the databases it wrote, from its first write there on.
TEST_F(Locks, OnlyTheDatabasesATransactionWroteAreLocked)
{
    struct Case {
        const char* other; // what the other process's open transaction did
        const char* here;  // run here at once (LOCK_TIMEOUT 0), by a session that has used both databases
        bool waits;
    };
    const Case cases[] = {
        {"BEGIN TRAN SELECT 1", "CREATE TABLE Other..n (v int)", false},
        {"BEGIN TRAN SELECT v FROM t", "UPDATE t SET v = 7", false},
        {"BEGIN TRAN UPDATE t SET v = 2", "UPDATE Other..t SET v = 7", false},
        {"BEGIN TRAN UPDATE t SET v = 2", "CREATE TABLE Other..n (v int)", false},
        {"BEGIN TRAN UPDATE t SET v = 2", "BEGIN TRAN UPDATE Other..t SET v = 7 COMMIT", false},
        {"BEGIN TRAN UPDATE t SET v = 2", "DECLARE @t TABLE (v int) INSERT @t VALUES (1)", false},
        {"BEGIN TRAN UPDATE t SET v = 2", "UPDATE t SET v = 7", true},
        {"BEGIN TRAN UPDATE Other..t SET v = 2", "CREATE TABLE Other..n (v int)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.other) + " / " + c.here);
        startOther(QString::fromLatin1(c.other));
        auto s = session();
        ASSERT_EQ(firstError(s->ExecuteBatch(QStringLiteral("SELECT COUNT(*) FROM Other..t"))), QString());
        const QString error = firstError(
            s->ExecuteBatch(QStringLiteral("SET LOCK_TIMEOUT 0 ") + QString::fromLatin1(c.here)));
        EXPECT_EQ(error, c.waits ? QStringLiteral("1222:Lock request time out period exceeded.") : QString());
        EXPECT_EQ(finishOther().count(QStringLiteral("Msg ")), 0) << m_otherOut.toStdString();
        s->ExecuteBatch(QStringLiteral("IF OBJECT_ID('Other..n') IS NOT NULL DROP TABLE Other..n "
                                       "UPDATE t SET v = 1 UPDATE Other..t SET v = 1"));
        m_other.close();
        m_otherOut.clear();
        m_gate->ExecuteBatch(QStringLiteral("BEGIN TRAN UPDATE Gate..g SET v = 2"));
    }
}

// Two sessions waiting on each other: one is chosen as the victim within a minute (its transaction
// rolled back, its batch ended), never an endless wait; the other goes on.
TEST_F(Locks, SessionsWaitingOnEachOtherEndWithOneVictim)
{
    startOther(QStringLiteral("BEGIN TRAN UPDATE t SET v = 2"),
               QStringLiteral("UPDATE Other..t SET v = 2\nGO\nSELECT @@TRANCOUNT\nIF @@TRANCOUNT > 0 COMMIT"));
    auto s = session();
    ASSERT_EQ(firstError(s->ExecuteBatch(QStringLiteral("BEGIN TRAN UPDATE Other..t SET v = 3"))), QString());
    openGate(); // the other process now waits for Other
    const dbclient::BatchResult r =
        s->ExecuteBatch(QStringLiteral("UPDATE t SET v = 3 SELECT 'not after the victim'"));
    const QString here = firstError(r);
    const QString out = finishOther();
    const QString victim = QStringLiteral("1205:Transaction (Process ID %1) was deadlocked on lock resources with "
                                          "another process and has been chosen as the deadlock victim. Rerun the "
                                          "transaction.");
    if (!here.isEmpty()) {
        EXPECT_EQ(here, victim.arg(s->OpenRecordset(QStringLiteral("SELECT @@SPID")).Fields(0).toInt()));
        EXPECT_EQ(r.firstRecordset(), nullptr);
        EXPECT_EQ(s->OpenRecordset(QStringLiteral("SELECT @@TRANCOUNT")).Fields(0).toInt(), 0);
        EXPECT_EQ(out.count(QStringLiteral("Msg ")), 0) << out.toStdString();
        EXPECT_EQ(value("SELECT v FROM Shop..t"), "2");
        EXPECT_EQ(value("SELECT v FROM Other..t"), "2");
    } else {
        EXPECT_TRUE(out.contains(QStringLiteral("Msg 1205, Level 13, State 50")) && out.contains(victim.mid(5).arg(m_otherSpid)))
            << out.toStdString();
        EXPECT_EQ(firstError(s->ExecuteBatch(QStringLiteral("COMMIT"))), QString());
        EXPECT_EQ(value("SELECT v FROM Shop..t"), "3");
        EXPECT_EQ(value("SELECT v FROM Other..t"), "3");
    }
}

// A transaction that read a database another process has written since cannot write there: it is
// the victim at once, as a deadlock's, and nothing of it stays.
TEST_F(Locks, AReadSnapshotThatCannotBeWrittenIsAVictim)
{
    auto s = session();
    ASSERT_EQ(firstError(s->ExecuteBatch(QStringLiteral("BEGIN TRAN INSERT Other..t VALUES (9) SELECT v FROM t"))),
              QString());
    ASSERT_EQ(admin({"sql", "-S", "embedded:" + m_folder, "-d", "Shop", "-U", "sa", "-Q", "UPDATE t SET v = 4"},
                    kPassword.toUtf8()),
              QString());
    const dbclient::BatchResult r = s->ExecuteBatch(QStringLiteral("UPDATE t SET v = 5 SELECT 1"));
    ASSERT_NE(r.firstError(), nullptr);
    EXPECT_EQ(r.firstError()->number, 1205);
    EXPECT_EQ(r.firstRecordset(), nullptr);
    EXPECT_EQ(s->OpenRecordset(QStringLiteral("SELECT @@TRANCOUNT")).Fields(0).toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Other..t"), "1");
    EXPECT_EQ(value("SELECT v FROM Shop..t"), "4");
}

// sp_who's blk names the session, of this process or another, whose lock a session waits for: one
// that waits itself, or one idle in its open transaction; its cmd the statement that waits.
TEST_F(Locks, SpWhoShowsWhoBlocksWhom)
{
    for (const bool otherProcess : {true, false}) {
        SCOPED_TRACE(otherProcess ? "held by another process" : "held by an idle session of this process");
        std::unique_ptr<dbclient::Connection> holder;
        int holderSpid = 0;
        if (otherProcess) {
            startOther(QStringLiteral("BEGIN TRAN UPDATE t SET v = 2"));
            holderSpid = m_otherSpid;
        } else {
            holder = session();
            holderSpid = holder->OpenRecordset(QStringLiteral("SELECT @@SPID")).Fields(0).toInt();
            ASSERT_EQ(firstError(holder->ExecuteBatch(QStringLiteral("BEGIN TRAN UPDATE t SET v = 2"))), QString());
        }
        ASSERT_GT(holderSpid, 0);
        auto waiter = session();
        const int waiterSpid = waiter->OpenRecordset(QStringLiteral("SELECT @@SPID")).Fields(0).toInt();
        EXPECT_NE(waiterSpid, holderSpid);
        auto waits = std::async(std::launch::async,
                                [&] { return firstError(waiter->ExecuteBatch(QStringLiteral("UPDATE t SET v = 6"))); });
        auto watcher = session();
        auto blk = [&] {
            auto rs = watcher->OpenRecordset(QStringLiteral("EXEC sp_who %1").arg(waiterSpid));
            return rs.Eof() ? QString() : rs.Fields(QStringLiteral("blk")).toString().trimmed();
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blk() != QString::number(holderSpid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(blk(), QString::number(holderSpid));
        EXPECT_EQ(watcher->OpenRecordset(QStringLiteral("EXEC sp_who %1").arg(waiterSpid))
                      .Fields(QStringLiteral("cmd"))
                      .toString()
                      .trimmed(),
                  "UPDATE");
        if (otherProcess)
            finishOther();
        else
            holder->ExecuteBatch(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(waits.get(), QString());
        EXPECT_EQ(blk(), "0");
        EXPECT_EQ(value("SELECT v FROM Shop..t"), "6");
        waiter->ExecuteBatch(QStringLiteral("UPDATE t SET v = 1"));
    }
}

// master..sysprocesses shows the sessions of both processes, each with the session it waits for and the
// statement that waits; master..syslockinfo a database lock (X) per write lock held or waited for.
TEST_F(Locks, SysprocessesAndSyslockinfoShowWhoBlocksWhom)
{
    startOther(QStringLiteral("BEGIN TRAN UPDATE t SET v = 2")); // then waits at the gate
    auto spidOf = [](dbclient::Connection& c) { return c.OpenRecordset(QStringLiteral("SELECT @@SPID")).Fields(0).toInt(); };
    const int gateSpid = spidOf(*m_gate);
    auto waiter = session();
    const int waiterSpid = spidOf(*waiter);
    auto waits = std::async(std::launch::async,
                            [&] { return firstError(waiter->ExecuteBatch(QStringLiteral("UPDATE t SET v = 6"))); });
    auto watcher = session(QStringLiteral("Other"));
    const int watcherSpid = spidOf(*watcher);
    auto blocked = [&](int spid) {
        auto rs = watcher->OpenRecordset(QStringLiteral("SELECT blocked FROM master..sysprocesses WHERE spid = %1").arg(spid));
        return rs.Eof() ? -1 : rs.Fields(0).toInt();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((blocked(waiterSpid) != m_otherSpid || blocked(m_otherSpid) != gateSpid)
           && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto who = [&](int spid) {
        return spid == 0                ? QStringLiteral("none")
               : spid == waiterSpid     ? QStringLiteral("waiter")
               : spid == m_otherSpid    ? QStringLiteral("other")
               : spid == gateSpid       ? QStringLiteral("gate")
               : spid == watcherSpid    ? QStringLiteral("watcher")
                                        : QStringLiteral("else %1").arg(spid);
    };
    auto dbName = [&](const QVariant& dbid) {
        return watcher->OpenRecordset(QStringLiteral("SELECT DB_NAME(%1)").arg(dbid.toInt())).Fields(0).toString();
    };
    QStringList processes;
    for (auto rs = watcher->OpenRecordset(
             QStringLiteral("SELECT spid, blocked, cmd, dbid, rtrim(lastwaittype), rtrim(waitresource), waittime, "
                            "rtrim(loginame), rtrim(hostprocess) FROM master..sysprocesses"));
         !rs.Eof(); rs.MoveNext()) {
        const int spid = rs.Fields(0).toInt();
        const QString resource = rs.Fields(5).toString();
        processes << QStringLiteral("%1: %2 %3 in %4 %5 %6%7 %8")
                         .arg(who(spid), who(rs.Fields(1).toInt()), rs.Fields(2).toString().trimmed(),
                              dbName(rs.Fields(3)), rs.Fields(4).toString(),
                              resource.isEmpty() ? QStringLiteral("-") : dbName(resource.section(u' ', 1)),
                              rs.Fields(6).toLongLong() >= 0 ? QString() : QStringLiteral(" negative wait"),
                              rs.Fields(7).toString().isEmpty() ? QStringLiteral("?") : rs.Fields(7).toString());
        if (spid == m_otherSpid) {
            EXPECT_EQ(rs.Fields(8).toLongLong(), m_other.processId());
        }
    }
    processes.sort();
    EXPECT_EQ(processes.join(QStringLiteral(", ")).toStdString(),
              "gate: none AWAITING COMMAND in Shop  - sa, other: gate UPDATE in Shop LCK_M_X Gate ?, "
              "waiter: other UPDATE in Shop LCK_M_X Shop sa, watcher: none SELECT in Other  - sa");
    QStringList locks;
    for (auto rs = watcher->OpenRecordset(QStringLiteral(
             "SELECT req_spid, rsc_dbid, rsc_type, req_mode, req_status, rsc_indid, rsc_objid FROM master..syslockinfo"));
         !rs.Eof(); rs.MoveNext())
        locks << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(who(rs.Fields(0).toInt()), dbName(rs.Fields(1)), rs.Fields(2).toString(),
                          rs.Fields(3).toString(), rs.Fields(4).toString(), rs.Fields(5).toString(),
                          rs.Fields(6).toString());
    locks.sort();
    EXPECT_EQ(locks.join(QStringLiteral(", ")).toStdString(),
              "gate Gate 2 5 1 0 0, other Gate 2 5 3 0 0, other Shop 2 5 1 0 0, waiter Shop 2 5 3 0 0");
    // A monitoring script's join: who waits for whom, and on what.
    auto rs = watcher->OpenRecordset(QStringLiteral(
        "SELECT w.spid, h.spid, l.req_status FROM master..sysprocesses w JOIN master..sysprocesses h ON h.spid = "
        "w.blocked JOIN master..syslockinfo l ON l.req_spid = h.spid AND l.rsc_dbid = w.dbid WHERE w.spid = %1")
                                     .arg(waiterSpid));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(who(rs.Fields(1).toInt()), "other");
    EXPECT_EQ(rs.Fields(2).toInt(), 1);
    finishOther();
    EXPECT_EQ(waits.get(), QString());
    EXPECT_EQ(blocked(waiterSpid), 0);
    EXPECT_EQ(blocked(m_otherSpid), -1); // its process has ended
}

// The columns of both tables, in SQL Server 2000's order.
TEST_F(Locks, SysprocessesAndSyslockinfoColumns)
{
    struct Case {
        const char* table;
        const char* columns;
    };
    const Case cases[] = {
        {"sysprocesses", "spid kpid blocked waittype waittime lastwaittype waitresource dbid uid cpu physical_io "
                         "memusage login_time last_batch ecid open_tran status sid hostname program_name hostprocess "
                         "cmd nt_domain nt_username net_address net_library loginame"},
        {"syslockinfo", "rsc_text rsc_bin rsc_valblk rsc_dbid rsc_indid rsc_objid rsc_type rsc_flag req_mode "
                        "req_status req_refcnt req_cryrefcnt req_lifetime req_spid req_ecid req_ownertype "
                        "req_transactionID req_transactionUOW"},
    };
    auto s = session();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const dbclient::BatchResult r =
            s->ExecuteBatch(QStringLiteral("SELECT * FROM master..%1 WHERE 1 = 0").arg(QLatin1String(c.table)));
        ASSERT_EQ(firstError(r), QString());
        ASSERT_NE(r.firstRecordset(), nullptr);
        QStringList names;
        for (const auto& col : r.firstRecordset()->columns())
            names << col.name;
        EXPECT_EQ(names.join(u' ').toStdString(), c.columns);
    }
}

// Lock hints and isolation levels that lock what is read take the database's write lock at the read:
// under one, a read waits for the transaction of another process holding it; the others read at once.
TEST_F(Locks, LockingReadsTakeTheWriteLockAtTheRead)
{
    ASSERT_EQ(firstError(session()->ExecuteBatch(QStringLiteral(
                  "CREATE TABLE LOCKS (LOCK_NAME varchar(10) PRIMARY KEY, N int) INSERT LOCKS VALUES ('X', 0)"))),
              QString());
    struct Case {
        const char* read; // in a transaction, with LOCK_TIMEOUT 0
        bool waits;
    };
    const Case cases[] = {
        {"SELECT * FROM LOCKS WITH (UPDLOCK, ROWLOCK) WHERE LOCK_NAME = 'X'", true},
        {"SELECT * FROM LOCKS WITH (XLOCK) WHERE LOCK_NAME = 'X'", true},
        {"SELECT * FROM LOCKS WITH (HOLDLOCK)", true},
        {"SELECT * FROM LOCKS (TABLOCK)", true},
        {"SELECT * FROM LOCKS WITH (TABLOCKX)", true},
        {"SELECT * FROM LOCKS WITH (PAGLOCK, UPDLOCK)", true},
        {"SELECT * FROM Other..t o JOIN Shop..LOCKS l WITH (UPDLOCK) ON 1 = 1", true},
        {"IF EXISTS (SELECT * FROM LOCKS WITH (UPDLOCK) WHERE LOCK_NAME = 'X') PRINT 'x'", true},
        {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ SELECT * FROM LOCKS", true},
        {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE SELECT N FROM LOCKS", true},
        {"SELECT * FROM LOCKS WITH (NOLOCK)", false},
        {"SELECT * FROM LOCKS WITH (READPAST)", false},
        {"SELECT * FROM LOCKS WITH (ROWLOCK)", false},
        {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED SELECT * FROM LOCKS", false},
        {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED SELECT * FROM LOCKS", false},
        {"SELECT * FROM Other..t WITH (UPDLOCK)", false},
    };
    startOther(QStringLiteral("BEGIN TRAN SELECT * FROM LOCKS WITH (UPDLOCK, ROWLOCK) WHERE LOCK_NAME = 'X'"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        auto s = session();
        const QString error =
            firstError(s->ExecuteBatch(QStringLiteral("SET LOCK_TIMEOUT 0 BEGIN TRAN ") + QString::fromLatin1(c.read)));
        EXPECT_EQ(error, c.waits ? QStringLiteral("1222:Lock request time out period exceeded.") : QString());
        s->ExecuteBatch(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
    }
    EXPECT_EQ(finishOther().count(QStringLiteral("Msg ")), 0) << m_otherOut.toStdString();
}

// The lock-row pattern run by two processes: the second waits at its read, then reads what the first
// committed, and both commit one after the other; sp_lock shows who holds and who waits meanwhile.
TEST_F(Locks, TheLockRowPatternServesOneAfterTheOther)
{
    ASSERT_EQ(firstError(session()->ExecuteBatch(QStringLiteral(
                  "CREATE TABLE LOCKS (LOCK_NAME varchar(10) PRIMARY KEY, N int) INSERT LOCKS VALUES ('X', 0)"))),
              QString());
    const QString read = QStringLiteral("BEGIN TRAN SELECT N FROM LOCKS WITH (UPDLOCK, ROWLOCK) WHERE LOCK_NAME = 'X'");
    const QString update = QStringLiteral("UPDATE LOCKS SET N = N + 1 WHERE LOCK_NAME = 'X'");
    startOther(read, update + QStringLiteral("\nCOMMIT"));
    auto s = session();
    const int spid = s->OpenRecordset(QStringLiteral("SELECT @@SPID")).Fields(0).toInt();
    auto mine = std::async(std::launch::async,
                           [&] { return s->ExecuteBatch(read + u' ' + update + QStringLiteral(" COMMIT")); });
    auto watcher = session();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (watcher->OpenRecordset(QStringLiteral("EXEC sp_who %1").arg(spid)).Fields(QStringLiteral("blk")).toString().trimmed()
               != QString::number(m_otherSpid)
           && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // sp_lock shows one database lock per write lock: the other's and the gate's held, the ones waited for
    // (this session's, and the other's at the gate).
    const QString shop = watcher->OpenRecordset(QStringLiteral("SELECT DB_ID('Shop')")).Fields(0).toString();
    QStringList locks;
    for (auto rs = watcher->OpenRecordset(QStringLiteral("EXEC sp_lock")); !rs.Eof(); rs.MoveNext()) {
        const int who = rs.Fields(QStringLiteral("spid")).toInt();
        locks << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(who == spid ? "here" : who == m_otherSpid ? "other" : "else",
                          rs.Fields(QStringLiteral("dbid")).toString() == shop ? "Shop" : "elsewhere",
                          rs.Fields(QStringLiteral("Type")).toString().trimmed(),
                          rs.Fields(QStringLiteral("Mode")).toString(), rs.Fields(QStringLiteral("Status")).toString());
    }
    locks.sort();
    EXPECT_EQ(locks.join(QStringLiteral(", ")).toStdString(),
              "else elsewhere DB X GRANT, here Shop DB X WAIT, other Shop DB X GRANT, other elsewhere DB X WAIT");
    EXPECT_EQ(finishOther().count(QStringLiteral("Msg ")), 0) << m_otherOut.toStdString();
    const dbclient::BatchResult r = mine.get();
    EXPECT_EQ(firstError(r), QString());
    ASSERT_NE(r.firstRecordset(), nullptr);
    EXPECT_EQ(r.firstRecordset()->Fields(0).toInt(), 1);
    EXPECT_EQ(value("SELECT N FROM Shop..LOCKS WHERE LOCK_NAME = 'X'"), "2");
}

// Under READ COMMITTED a transaction that has only read sees, statement by statement, what another
// process commits, and writes after it without being made a victim; its save points stay.
TEST_F(Locks, ATransactionThatOnlyReadReadsWhatIsCommitted)
{
    auto s = session();
    ASSERT_EQ(firstError(s->ExecuteBatch(QStringLiteral("BEGIN TRAN SELECT v FROM t SAVE TRAN p SELECT v FROM Other..t"))),
              QString());
    ASSERT_EQ(admin({"sql", "-S", "embedded:" + m_folder, "-d", "Shop", "-U", "sa", "-Q",
                     "UPDATE t SET v = 4 UPDATE Other..t SET v = 4"},
                    kPassword.toUtf8()),
              QString());
    const dbclient::BatchResult r = s->ExecuteBatch(QStringLiteral(
        "SELECT v FROM t UPDATE t SET v = v + 1 ROLLBACK TRAN p UPDATE Other..t SET v = v + 10 "
        "SELECT @@TRANCOUNT COMMIT"));
    EXPECT_EQ(firstError(r), QString());
    std::vector<int> seen;
    for (const dbclient::ResultItem& item : r.items)
        if (item.kind == dbclient::ResultItem::Kind::Rows)
            seen.push_back(item.rows.Fields(0).toInt());
    EXPECT_EQ(seen, (std::vector<int>{4, 1}));
    EXPECT_EQ(value("SELECT v FROM Shop..t"), "4");
    EXPECT_EQ(value("SELECT v FROM Other..t"), "14");
}

// A database first used inside a transaction that has not written yet is used, not refused, and the
// caller's batch goes on; what the transaction did there is committed or rolled back with it.
TEST_F(Locks, ADatabaseFirstUsedInsideATransactionIsUsed)
{
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "COMMIT" : "ROLLBACK");
        auto s = session();
        const dbclient::BatchResult r = s->ExecuteBatch(
            QStringLiteral("BEGIN TRAN SELECT v FROM t EXEC('INSERT Other..t VALUES (2)') PRINT 'went on' ")
            + (commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")));
        EXPECT_EQ(firstError(r), QString());
        bool printed = false;
        for (const dbclient::ResultItem& item : r.items)
            printed = printed || (item.kind == dbclient::ResultItem::Kind::Message && item.message.text == u"went on");
        EXPECT_TRUE(printed);
        // Seen by another process as the transaction left it.
        ASSERT_EQ(admin({"sql", "-S", "embedded:" + m_folder, "-d", "Shop", "-U", "sa", "-Q",
                         "IF (SELECT COUNT(*) FROM Other..t) <> " + QString::number(commit ? 2 : 1)
                             + " RAISERROR('wrong count', 16, 1)"},
                        kPassword.toUtf8()),
                  QString());
    }
}

// SET DEADLOCK_PRIORITY LOW: of two sessions waiting on each other, the LOW one gives way, even
// when the other's wait began last.
TEST_F(Locks, TheLowPrioritySessionIsTheDeadlockVictim)
{
    startOther(QStringLiteral("SET DEADLOCK_PRIORITY LOW BEGIN TRAN UPDATE t SET v = 2"),
               QStringLiteral("PRINT 'waiting'\nGO\nUPDATE Other..t SET v = 2\nGO\nSELECT @@TRANCOUNT\n"
                              "IF @@TRANCOUNT > 0 COMMIT"));
    auto s = session();
    ASSERT_EQ(firstError(s->ExecuteBatch(QStringLiteral("BEGIN TRAN UPDATE Other..t SET v = 3"))), QString());
    openGate();
    ASSERT_TRUE(waitForOutput(QStringLiteral("waiting")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the other's wait begins first
    const dbclient::BatchResult r = s->ExecuteBatch(QStringLiteral("UPDATE t SET v = 3 COMMIT"));
    EXPECT_EQ(firstError(r), QString());
    const QString out = finishOther();
    EXPECT_TRUE(out.contains(QStringLiteral("Msg 1205, Level 13, State 50"))) << out.toStdString();
    EXPECT_EQ(value("SELECT v FROM Shop..t"), "3");
    EXPECT_EQ(value("SELECT v FROM Other..t"), "3");
}

// Sessions waiting for one lock get it in the order their waits began.
TEST_F(Locks, WaitersAreServedInTheOrderTheyCame)
{
    ASSERT_EQ(firstError(session()->ExecuteBatch(QStringLiteral("CREATE TABLE q (id int IDENTITY, k int)"))), QString());
    startOther(QStringLiteral("BEGIN TRAN UPDATE t SET v = 2"));
    constexpr int kWaiters = 6;
    std::vector<std::unique_ptr<dbclient::Connection>> waiters;
    std::vector<std::future<QString>> done;
    auto watcher = session();
    for (int k = 1; k <= kWaiters; ++k) {
        waiters.push_back(session());
        dbclient::Connection& w = *waiters.back();
        const int spid = w.OpenRecordset(QStringLiteral("SELECT @@SPID")).Fields(0).toInt();
        done.push_back(std::async(std::launch::async, [&w, k] {
            return firstError(w.ExecuteBatch(QStringLiteral("INSERT q (k) VALUES (%1)").arg(k)));
        }));
        // Its wait has begun before the next one's.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (watcher->OpenRecordset(QStringLiteral("EXEC sp_who %1").arg(spid)).Fields(QStringLiteral("blk")).toString().trimmed()
                   != QString::number(m_otherSpid)
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    finishOther();
    for (auto& d : done)
        EXPECT_EQ(d.get(), QString());
    QStringList order;
    for (auto rs = watcher->OpenRecordset(QStringLiteral("SELECT k FROM q ORDER BY id")); !rs.Eof(); rs.MoveNext())
        order << rs.Fields(0).toString();
    EXPECT_EQ(order.join(u','), "1,2,3,4,5,6");
}

} // namespace
