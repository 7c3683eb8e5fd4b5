// The catalogue queries the system sends, through the client, on a database
// of 10,000 catalogue objects: the list query, and single-object look-ups.

#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 10000;

struct Fixture {
    QTemporaryDir dir;
    std::vector<qint64> ids;
    std::unique_ptr<dbclient::Connection> connection;

    Fixture()
    {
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
            auto session = server.connect(cs);
            sqlite::Transaction tx(session->db(), sqlite::Transaction::Kind::Immediate);
            for (int i = 0; i < kObjects; ++i)
                ids.push_back(session->catalog().insertObject(QStringLiteral("usp_object_%1").arg(i * 7919 % kObjects, 5,
                                                                                                   10, QLatin1Char('0')),
                                                              1, QStringLiteral("P")));
            tx.commit();
        }
        connection = std::make_unique<dbclient::Connection>();
        connection->Open(cs.toString());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ProcedureList(benchmark::State& state)
{
    dbclient::Connection& c = *fixture().connection;
    const QString sql = QStringLiteral("SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsProcedure') = 1 "
                                       "AND category <> 2 ORDER BY name");
    int rows = 0;
    for (auto _ : state) {
        const dbclient::Recordset rs = c.OpenRecordset(sql);
        rows = rs.RecordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ProcedureList)->Unit(benchmark::kMillisecond);

void BM_OwnerOfOneObject(benchmark::State& state)
{
    Fixture& f = fixture();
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

BENCHMARK_MAIN();
