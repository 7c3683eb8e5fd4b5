// T-SQL run by the embedded server: a WHILE loop of 1,000,000 turns doing
// SET @i = @i + 1, and 10,000 EXECs of a procedure that inserts one row and
// returns SCOPE_IDENTITY().

#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Server {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/server");
    std::unique_ptr<dbclient::Connection> c = std::make_unique<dbclient::Connection>();

    Server()
    {
        dbserver::Server(folder).init(QStringLiteral("bench#pw"));
        dbserver::registerEmbeddedServer();
        dbserver::Server(folder).createDatabase(QStringLiteral("Bench"));
        dbclient::ConnectionString cs;
        cs.set(QStringLiteral("Driver"), QStringLiteral("{SQL Server}"));
        cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
        cs.set(QStringLiteral("Database"), QStringLiteral("Bench"));
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
        c->Open(cs.toString());
        c->ExecuteBatch(QStringLiteral("CREATE TABLE dbo.Orders (id int IDENTITY PRIMARY KEY, customer int)"));
        c->ExecuteBatch(QStringLiteral("CREATE PROCEDURE dbo.usp_AddOrder @customer int, @id int OUTPUT\r\nAS\r\n"
                                       "SET NOCOUNT ON\r\nINSERT INTO dbo.Orders (customer) VALUES (@customer)\r\n"
                                       "SET @id = SCOPE_IDENTITY()\r\nRETURN 0\r\n"));
    }
};

Server& server()
{
    static Server s;
    return s;
}

void BM_WhileLoopOfAMillionTurns(benchmark::State& state)
{
    const QString loop = QStringLiteral("DECLARE @i int\r\nSET @i = 0\r\nWHILE @i < 1000000\r\n  SET @i = @i + 1\r\n");
    for (auto _ : state)
        server().c->ExecuteBatch(loop);
    state.counters["per_turn"] =
        benchmark::Counter(1000000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WhileLoopOfAMillionTurns)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TenThousandExecs(benchmark::State& state)
{
    QString batch = QStringLiteral("SET NOCOUNT ON\r\nDECLARE @id int, @n int\r\nSET @n = 0\r\nWHILE @n < 10000\r\n"
                                   "BEGIN\r\n  EXEC dbo.usp_AddOrder @n, @id OUTPUT\r\n  SET @n = @n + 1\r\nEND\r\n");
    for (auto _ : state)
        server().c->ExecuteBatch(batch);
    state.counters["per_exec"] =
        benchmark::Counter(10000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TenThousandExecs)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
