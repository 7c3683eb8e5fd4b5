// The catalogue queries the system sends, through the client: the list query
// on databases of 1,000, 10,000 and 50,000 catalogue objects, and single-object
// look-ups on the one of 10,000.

#include "platform/base/Heap.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The size the single-object look-ups run on; BM_IdOfOneObjectByName also uses it as the modulus
// that keeps its generated names inside the 10,000-object fixture.
constexpr int kObjects = 10000;

struct Fixture {
    QTemporaryDir dir;
    std::vector<qint64> ids;
    std::unique_ptr<dbclient::Connection> connection;

    explicit Fixture(int objects)
    {
        // The server's files go in a subfolder of the temporary directory, so they are removed
        // with the fixture.
        const QString folder = dir.path() + QStringLiteral("/server");
        dbserver::Server server(folder);
        server.init(QStringLiteral("bench#pw"));
        server.createDatabase(QStringLiteral("Bench"));
        dbserver::registerEmbeddedServer();
        dbclient::ConnectionString cs;
        cs.set(QStringLiteral("Driver"), QStringLiteral("{SQL Server}"));
        cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
        cs.set(QStringLiteral("Database"), QStringLiteral("Bench"));
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
        {
            // The session lives only in this block, so it is released before the client connection
            // opens below. The names use i * 7919 % objects, padded to five digits. Because 7919
            // is prime and shares no factor with 1,000, 10,000 or 50,000, this visits every number
            // below objects exactly once, in scrambled order. For example, i = 1 on 10,000 gives
            // usp_object_07919, so the names are unique but not inserted in name order.
            auto session = server.connect(cs);
            // All inserts commit together in one immediate transaction rather than one per row.
            sqlite::Transaction tx(session->db(), sqlite::Transaction::Kind::Immediate);
            for (int i = 0; i < objects; ++i)
                ids.push_back(session->catalog().insertObject(QStringLiteral("usp_object_%1").arg(i * 7919 % objects, 5,
                                                                                                   10, QLatin1Char('0')),
                                                              1, QStringLiteral("P")));
            tx.commit();
        }
        connection = std::make_unique<dbclient::Connection>();
        connection->Open(cs.toString());
    }
};

// One database per size, made once.
Fixture& fixture(int objects = kObjects)
{
    // Each size's fixture is built lazily, on the first benchmark that asks for it. It then stays
    // for the rest of the process, so setup is never timed. The indexing below creates an empty
    // pointer on first use, and that empty pointer is what triggers the build.
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[objects];
    if (!f)
        f = std::make_unique<Fixture>(objects);
    return *f;
}

void BM_ProcedureList(benchmark::State& state)
{
    // range(0) is the Arg given at registration: 1,000, 10,000 or 50,000.
    dbclient::Connection& c = *fixture(static_cast<int>(state.range(0))).connection;
    const QString sql = QStringLiteral("SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsProcedure') = 1 "
                                       "AND category <> 2 ORDER BY name");
    int rows = 0;
    for (auto _ : state) {
        const dbclient::Recordset rs = c.OpenRecordset(sql);
        // Only the last iteration's count survives; it is reported as the rows counter.
        rows = rs.RecordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ProcedureList)->Arg(1000)->Arg(kObjects)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_OwnerOfOneObject(benchmark::State& state)
{
    Fixture& f = fixture();
    // Cycles through the inserted ids by modulo, so successive iterations query different objects.
    std::size_t i = 0;
    for (auto _ : state) {
        const dbclient::Recordset rs = f.connection->OpenRecordset(
            QStringLiteral("SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  %1)")
                .arg(f.ids[i++ % f.ids.size()]));
        benchmark::DoNotOptimize(rs.RecordCount());
    }
}
BENCHMARK(BM_OwnerOfOneObject)->Unit(benchmark::kMicrosecond);

void BM_NameAndOwnerOfOneObject(benchmark::State& state)
{
    Fixture& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        const dbclient::Recordset rs = f.connection->OpenRecordset(
            QStringLiteral("SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON "
                           "so.uid = su.uid WHERE OBJECTPROPERTY(so.id, N'IsProcedure') = 1  AND so.id =  %1")
                .arg(f.ids[i++ % f.ids.size()]));
        benchmark::DoNotOptimize(rs.RecordCount());
    }
}
BENCHMARK(BM_NameAndOwnerOfOneObject)->Unit(benchmark::kMicrosecond);

void BM_IdOfOneObjectByName(benchmark::State& state)
{
    Fixture& f = fixture();
    int i = 0;
    for (auto _ : state) {
        const dbclient::Recordset rs = f.connection->OpenRecordset(
            QStringLiteral("SELECT id FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.name =  "
                           "'usp_object_%1' AND su.name =  'dbo'")
                .arg(i++ % kObjects, 5, 10, QLatin1Char('0')));
        benchmark::DoNotOptimize(rs.RecordCount());
    }
}
BENCHMARK(BM_IdOfOneObjectByName)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The programs' own heap settings.
    platform::tuneHeap();
    // The benchmark library takes its own flags from argc and argv before running.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
