// What only the server store has: connection strings, stores that meet in one
// database, and a connection lost before or during an operation.
#include "platform/versionstore/VersionStore.h"

#include "platform/base/FileAttributes.h"
#include "platform/versionstore/Backend.h"
#include "support/PgCluster.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <thread>

#include <signal.h>
#include <sys/stat.h>

using namespace versionstore;

namespace {

quint32 errorOf(const std::function<void()>& f, QString* description = nullptr)
{
    try {
        f();
    } catch (const Error& e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    platform::setReadOnly(path, false);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A raw session on the store's database, as another client or an operator.
class Raw {
public:
    explicit Raw(const QString& connInfo) : m_conn(PQconnectdb(connInfo.toUtf8().constData())) {}
    ~Raw() { PQfinish(m_conn); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    // The first value of the first row, or "" when there is none.
    QString value(const QString& sql)
    {
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)
            << PQresultErrorMessage(r);
        const QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                                                                                    : QString();
        PQclear(r);
        return v;
    }

private:
    PGconn* m_conn;
};

class ServerStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString whyNot;
        cluster = testsupport::PgCluster::instance(&whyNot);
        if (!cluster)
            GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
        connInfo = cluster->newDatabase();
        ASSERT_FALSE(connInfo.isEmpty());
        Database::createOnServer(dir.filePath("store"), connInfo, "secret");
        ini = dir.filePath("store/srcsafe.ini");
        db.open(ini, "Admin", "secret");
    }

    testsupport::PgCluster* cluster = nullptr;
    QTemporaryDir dir;
    QString connInfo, ini;
    Database db;
};

} // namespace

TEST_F(ServerStoreTest, TheLogInNeverComesFromTheIni)
{
    const struct {
        QString connInfo;
        QString says; // part of the error's description
    } cases[] = {
        {"host=dbhost dbname=store password=secret", "holds a password (password)"},
        {"host=dbhost dbname=store sslpassword=key-pw", "holds a password (sslpassword)"},
        {"host=dbhost password='' password=x dbname=store", "holds a password"},
        {"postgresql://jill:secret@dbhost/store", "holds a password"},
        {"host=dbhost\ndbname=store", "several lines"},
        {"host=dbhost dbname", "not valid"},
        {"  ", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connInfo.toStdString());
        QString description;
        EXPECT_EQ(errorOf([&] { Database::createOnServer(dir.filePath("new"), c.connInfo, "pw"); }, &description),
                  err::CannotOpen);
        EXPECT_TRUE(description.contains(c.says)) << description.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("new/srcsafe.ini")));
        // An ini written by hand is refused the same way, before any connection.
        writeFile(dir.filePath("hand.ini"), "Data = postgresql:" + c.connInfo.toUtf8() + "\n");
        Database other;
        EXPECT_EQ(errorOf([&] { other.open(dir.filePath("hand.ini"), "Admin", "secret"); }), err::CannotOpen);
    }
    // The ini names the server and nothing else.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\nData = postgresql:" + connInfo.toUtf8() + "\n"));

    QString description;
    Database other;
    writeFile(dir.filePath("gone.ini"), "Data = postgresql:host=" + dir.filePath("nowhere").toUtf8() + " dbname=x\n");
    EXPECT_EQ(errorOf([&] { other.open(dir.filePath("gone.ini"), "Admin", "secret"); }, &description), err::CannotOpen);
    EXPECT_TRUE(description.contains("could not be reached")) << description.toStdString();
}

TEST_F(ServerStoreTest, ANewFolderIsItsOwnersOnlyWhateverTheUmask)
{
    const mode_t umask = ::umask(0);
    const QString folder = dir.filePath("made/store");
    const quint32 made = errorOf([&] { Database::createOnServer(folder, cluster->newDatabase(), "pw"); });
    ::umask(umask);
    ASSERT_EQ(made, 0u);
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(modeOf(dir.filePath("made")), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + "/srcsafe.ini"), 0644);
}

TEST_F(ServerStoreTest, ADatabaseHoldsOneStoreReplacedOnlyWhenAsked)
{
    db.addUser("jill", "j-pw");
    EXPECT_EQ(errorOf([&] { Database::createOnServer(dir.filePath("second"), connInfo, "other"); }), err::StoreExists);
    EXPECT_FALSE(QFile::exists(dir.filePath("second/srcsafe.ini")));
    Database jill;
    jill.open(ini, "jill", "j-pw");

    // A database without a store is no store.
    const QString empty = cluster->newDatabase();
    writeFile(dir.filePath("empty.ini"), "Data = postgresql:" + empty.toUtf8() + "\n");
    EXPECT_EQ(errorOf([&] { jill.open(dir.filePath("empty.ini"), "Admin", "secret"); }), err::CannotOpen);

    Database::createOnServer(dir.filePath("second"), connInfo, "other", true);
    Database fresh;
    EXPECT_EQ(errorOf([&] { fresh.open(ini, "jill", "j-pw"); }), err::UnknownUser);
    fresh.open(dir.filePath("second/srcsafe.ini"), "Admin", "other");
    EXPECT_TRUE(fresh.item("$/").items(true).empty());
    QString report;
    EXPECT_TRUE(fresh.integrityCheck(&report)) << report.toStdString();
}

TEST_F(ServerStoreTest, ALostConnectionFailsOnlyTheRunningOperationAndTheNextConnectsAgain)
{
    const QString work = dir.filePath("f.sp");
    writeFile(work, "one");
    Item file = db.item("$/").add(work, "");
    Raw raw(connInfo);
    const auto killStore = [&] {
        raw.value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'tavro' "
                  "AND datname = current_database()");
    };

    // Lost between operations: the next one connects again and works.
    killStore();
    file.checkOut("", work);
    EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByMe);

    // Lost in the middle of a check-in: a clear error, nothing of it stored.
    writeFile(work, "two");
    raw.value("BEGIN");
    raw.value("LOCK TABLE tavro_store.contents IN ACCESS EXCLUSIVE MODE");
    quint32 failure = 0;
    QString description;
    std::thread client([&] { failure = errorOf([&] { file.checkIn("", work); }, &description); });
    bool waiting = false;
    for (int i = 0; i < 300 && !waiting; ++i) {
        waiting = raw.value("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'tavro' "
                            "AND wait_event_type = 'Lock'") == "1";
        if (!waiting)
            QThread::msleep(20);
    }
    EXPECT_TRUE(waiting) << "the check-in never reached the locked table";
    killStore();
    client.join();
    raw.value("ROLLBACK");
    EXPECT_EQ(failure, err::ConnectionLost);
    EXPECT_TRUE(description.contains("was lost")) << description.toStdString();

    EXPECT_EQ(file.versions().size(), 1u);
    EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByMe);
    EXPECT_EQ(file.checkIn("", work), 2);
    EXPECT_EQ(file.versions()[0].content(), "two");
    QString report;
    EXPECT_TRUE(db.integrityCheck(&report)) << report.toStdString();
}

// A server process that stops answering (here: stopped by a signal) fails the
// operation after the answer time as a lost connection; nothing of it is
// stored, and the next operation connects again.
TEST_F(ServerStoreTest, AFrozenServerFailsTheOperationInsteadOfHangingForEver)
{
    const QString work = dir.filePath("f.sp");
    writeFile(work, "one");
    Item file = db.item("$/").add(work, "");
    file.checkOut("", work);
    Raw raw(connInfo);
    const pid_t backend = raw.value("SELECT pid FROM pg_stat_activity WHERE application_name = 'tavro' "
                                    "AND datname = current_database()")
                              .toInt();
    if (backend <= 0 || !connInfo.contains("host=/") || ::kill(backend, SIGSTOP) != 0)
        GTEST_SKIP() << "the store's server process cannot be stopped from here";
    struct Thaw {
        pid_t pid;
        ~Thaw() { ::kill(pid, SIGCONT); }
    } thaw{backend};
    setServerAnswerTime(std::chrono::milliseconds(500));
    writeFile(work, "two");
    QString description;
    const quint32 failure = errorOf([&] { file.checkIn("", work); }, &description);
    setServerAnswerTime({});
    ::kill(backend, SIGCONT);
    EXPECT_EQ(failure, err::ConnectionLost);
    EXPECT_TRUE(description.contains("was lost; the operation was not done: the server did not answer within 0.5 seconds"))
        << description.toStdString();

    EXPECT_EQ(file.versions().size(), 1u);
    EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByMe);
    EXPECT_EQ(file.checkIn("", work), 2);
    QString report;
    EXPECT_TRUE(db.integrityCheck(&report)) << report.toStdString();
}

TEST_F(ServerStoreTest, ReadsLeaveNoTransactionOpenOnTheServer)
{
    const QString work = dir.filePath("f.sp");
    writeFile(work, "one");
    db.item("$/").newSubproject("P", "");
    db.item("$/P").add(work, "");
    Raw raw(connInfo);
    const auto state = [&] {
        return raw.value("SELECT state FROM pg_stat_activity WHERE application_name = 'tavro' "
                         "AND datname = current_database()");
    };
    // Reads of one statement and of several: none keeps a snapshot once it has returned
    // (a read's closing rollback is not waited for, so the server may take a moment).
    Item file = db.item("$/P/f.sp");
    const std::vector<std::function<void()>> reads = {
        [&] { (void)db.item("$/P/f.sp"); },
        [&] { (void)file.name(); },
        [&] { (void)file.versions(); },
        [&] { file.get(dir.filePath("out.sp")); },
        [&] { (void)file.spec(); },
        [&] { (void)db.item("$/P").listing(false); },
    };
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        reads[i]();
        QString now = state();
        for (int wait = 0; wait < 100 && now != "idle"; ++wait) {
            QThread::msleep(10);
            now = state();
        }
        EXPECT_EQ(now, "idle");
    }
    // A read of one statement sees what another workbench committed just before.
    db.addUser("jill", "j-pw");
    Database jill;
    jill.open(ini, "jill", "j-pw");
    jill.item("$/P/f.sp").checkOut("", dir.filePath("jill.sp"));
    EXPECT_EQ(file.checkoutState(), CheckoutState::CheckedOutByOther);
}
