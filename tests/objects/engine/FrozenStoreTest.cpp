// A check-in against a store on a PostgreSQL server that stops answering: the
// user reads the store's own words, the object stays checked out to him and
// neither side changes.
#include "ObjectEngineFixture.h"

#include "platform/versionstore/Backend.h"
#include "support/PgCluster.h"

#include <libpq-fe.h>

#include <signal.h>

using namespace enginetest;

namespace {

class FrozenStore : public EngineTest {};

// The process of the server that serves the store's one connection; 0 when there is none.
pid_t storeBackend(const QString& connInfo)
{
    // A separate connection asks which backend the store uses on the same database.
    PGconn* raw = PQconnectdb(connInfo.toUtf8().constData());
    PGresult* r = PQexec(raw, "SELECT pid FROM pg_stat_activity WHERE application_name = 'tavro' "
                              "AND datname = current_database()");
    // Only one matching row yields a pid, so an unclear case gives 0 and the test skips instead of
    // freezing the wrong process.
    const pid_t pid = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? atoi(PQgetvalue(r, 0, 0)) : 0;
    PQclear(r);
    PQfinish(raw);
    return pid;
}

} // namespace

TEST_F(FrozenStore, ACheckInIsReportedInTheStoresWordsAndTheCheckOutKept)
{
    QString whyNot;
    // With no cluster available the reason is put in whyNot and the test is skipped.
    testsupport::PgCluster* cluster = testsupport::PgCluster::instance(&whyNot);
    if (!cluster)
        GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
    const QString connInfo = cluster->newDatabase();
    QTemporaryDir storeDir, work;
    versionstore::Database::createOnServer(storeDir.filePath("store"), connInfo, "secret");
    const QString ini = storeDir.filePath("store/srcsafe.ini");
    auto vss = std::make_shared<TAVROVSS>();
    vss->setGeneralWorkingFolder(work.path());
    ASSERT_EQ(vss->OpenConnection(ini, "Admin", "secret", "$/", {}, true, true), "");

    const QString text = "CREATE PROCEDURE [dbo].[usp_frozen] AS SELECT 1";
    sql->ExecuteSQL(text);
    const QString id = sql->GetObjectID("usp_frozen", "dbo");
    ASSERT_TRUE(vss->AddItem(id + ".sp", text, true));
    auto it = item(id);
    it->setActiveVSSConnection(vss);
    it->Refresh();
    ASSERT_TRUE(it->CheckOut());

    const pid_t backend = storeBackend(connInfo);
    // Signals reach the backend only over a local socket path ("host=/"). SIGSTOP freezes the
    // backend without closing its connection.
    if (backend <= 0 || !connInfo.contains("host=/") || ::kill(backend, SIGSTOP) != 0)
        GTEST_SKIP() << "the store's server process cannot be stopped from here";
    // If an assertion returns early, the destructor still restores the wait and resumes the
    // server. A second SIGCONT after the explicit one does nothing.
    struct Thaw {
        pid_t pid;
        ~Thaw()
        {
            versionstore::setServerAnswerTime({});
            ::kill(pid, SIGCONT);
        }
    } thaw{backend};
    // This 500 ms wait is the "0.5 seconds" quoted in the expected message.
    versionstore::setServerAnswerTime(std::chrono::milliseconds(500));
    ui->boxes.clear();
    // busyPeak is reset so that the check below proves the hourglass was shown during this
    // check-in. busyDepth 0 proves it was taken down again.
    ui->busyPeak = 0;
    EXPECT_FALSE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_frozen] AS SELECT 2"));
    // Resuming before the checks lets the last check-in succeed against the same store.
    versionstore::setServerAnswerTime({});
    ::kill(backend, SIGCONT);

    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Could not Check In Item");
    EXPECT_EQ(ui->boxes[0].text,
              "Item could not be checked in! The connection to the database server of SourceSafe database '" + ini
                  + "' was lost; the operation was not done: the server did not answer within 0.5 seconds");
    EXPECT_GT(ui->busyPeak, 0);
    EXPECT_EQ(ui->busyDepth, 0);
    EXPECT_TRUE(it->IsCheckedOutByMe());
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDOUT");
    // The server still holds the original text, so neither side changed.
    EXPECT_EQ(sql->GetObjectText(id), text);

    // Once the store answers again the same check-in goes through.
    EXPECT_TRUE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_frozen] AS SELECT 2"));
    EXPECT_EQ(sql->GetObjectText(id), "CREATE PROCEDURE [dbo].[usp_frozen] AS SELECT 2");
    EXPECT_EQ(vss->ItemContent(id + ".sp"), "CREATE PROCEDURE [dbo].[usp_frozen] AS SELECT 2");
}
