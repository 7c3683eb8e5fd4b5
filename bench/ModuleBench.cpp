// The engine's parse and catalogue cost for programmable objects: CREATE of
// 1,000 procedures of 200 lines each, and the per-object queries the system
// sends for them, through the client.

#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kProcedures = 1000;
constexpr int kLines = 200;

// A procedure of kLines lines with the usual statements.
QString procedureText(int n)
{
    QString text = QStringLiteral("-- generated procedure %1\r\nCREATE PROCEDURE dbo.usp_bench_%1\r\n\t@id int,\r\n"
                                  "\t@name nvarchar(50) OUTPUT\r\nAS\r\nSET NOCOUNT ON\r\nDECLARE @n int\r\n")
                       .arg(n);
    for (int line = 7; line < kLines; line += 3)
        text += QStringLiteral("IF EXISTS (SELECT * FROM Items WHERE id = @id AND name LIKE N'%%%1%%')\r\n"
                               "\tUPDATE Items SET name = CASE WHEN @n > %1 THEN @name ELSE name END WHERE id = @id\r\n"
                               "ELSE SELECT @n = COUNT(*) FROM Items i INNER JOIN Items j ON i.id = j.id\r\n")
                    .arg(line);
    return text;
}

struct Server {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/server");
    int databases = 0;

    Server()
    {
        dbserver::Server(folder).init(QStringLiteral("bench#pw"));
        dbserver::registerEmbeddedServer();
    }
    std::unique_ptr<dbclient::Connection> newDatabase()
    {
        const QString name = QStringLiteral("Bench%1").arg(++databases);
        dbserver::Server(folder).createDatabase(name);
        dbclient::ConnectionString cs;
        cs.set(QStringLiteral("Driver"), QStringLiteral("{SQL Server}"));
        cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
        cs.set(QStringLiteral("Database"), name);
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
        auto c = std::make_unique<dbclient::Connection>();
        c->Open(cs.toString());
        c->ExecuteBatch(QStringLiteral("CREATE TABLE Items (id int PRIMARY KEY, name nvarchar(50))"));
        return c;
    }
};

Server& server()
{
    static Server s;
    return s;
}

void BM_Create1000ProceduresOf200Lines(benchmark::State& state)
{
    std::vector<QString> texts;
    for (int i = 0; i < kProcedures; ++i)
        texts.push_back(procedureText(i));
    for (auto _ : state) {
        state.PauseTiming();
        auto c = server().newDatabase();
        state.ResumeTiming();
        for (const QString& t : texts)
            c->ExecuteBatch(t);
    }
    state.counters["procedures"] = kProcedures;
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_Create1000ProceduresOf200Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Objects {
    std::unique_ptr<dbclient::Connection> c = server().newDatabase();
    std::vector<QString> ids;
    Objects()
    {
        for (int i = 0; i < kProcedures; ++i) {
            c->ExecuteBatch(procedureText(i));
            c->ExecuteBatch(QStringLiteral("GRANT EXECUTE ON dbo.usp_bench_%1 TO public").arg(i));
        }
        const dbclient::Recordset rs = c->OpenRecordset(QStringLiteral(
            "SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsProcedure') = 1 AND category <> 2 ORDER BY name"));
        for (const QVariantList& row : rs.rows())
            ids.push_back(row[0].toString());
    }
};

Objects& objects()
{
    static Objects o;
    return o;
}

// One query per object, as the system sends it for every object of a list.
void perObject(benchmark::State& state, const std::function<QString(int)>& sql, bool rows = true)
{
    Objects& o = objects();
    int i = 0;
    for (auto _ : state) {
        const QString text = sql(i++ % kProcedures);
        if (rows)
            benchmark::DoNotOptimize(o.c->OpenRecordset(text).RecordCount());
        else
            o.c->ExecuteBatch(text);
    }
}

void BM_Helptext(benchmark::State& state)
{
    perObject(state, [](int i) { return QStringLiteral("sp_helptext  '[dbo].[usp_bench_%1]'").arg(i); });
}
BENCHMARK(BM_Helptext)->Unit(benchmark::kMicrosecond);

void BM_ObjectState(benchmark::State& state)
{
    perObject(state, [](int i) {
        return QStringLiteral("SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON "
                              "so.uid = su.uid WHERE OBJECTPROPERTY(so.id, N'IsProcedure') = 1  AND so.id =  %1")
            .arg(objects().ids[static_cast<std::size_t>(i)]);
    });
}
BENCHMARK(BM_ObjectState)->Unit(benchmark::kMicrosecond);

void BM_Parameters(benchmark::State& state)
{
    perObject(state, [](int i) {
        return QStringLiteral("SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS ColScale, "
                              "c.isnullable AS ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN systypes t ON "
                              "c.xusertype = t.xusertype WHERE t.status <> 1 AND c.id = %1 ORDER BY c.colid")
            .arg(objects().ids[static_cast<std::size_t>(i)]);
    });
}
BENCHMARK(BM_Parameters)->Unit(benchmark::kMicrosecond);

void BM_Permissions(benchmark::State& state)
{
    perObject(state, [](int i) { return QStringLiteral("EXECUTE sp_helprotect  '[dbo].[usp_bench_%1]'").arg(i); });
}
BENCHMARK(BM_Permissions)->Unit(benchmark::kMicrosecond);

void BM_OwnerOfObject(benchmark::State& state)
{
    perObject(state, [](int i) {
        return QStringLiteral("SELECT name FROM sysusers WHERE uid IN (SELECT uid FROM sysobjects WHERE id =  %1)")
            .arg(objects().ids[static_cast<std::size_t>(i)]);
    });
}
BENCHMARK(BM_OwnerOfObject)->Unit(benchmark::kMicrosecond);

void BM_AlterProcedure(benchmark::State& state)
{
    perObject(
        state,
        [](int i) {
            QString t = procedureText(i);
            return t.replace(t.indexOf(QLatin1String("CREATE")), 6, QStringLiteral("ALTER"));
        },
        false);
}
BENCHMARK(BM_AlterProcedure)->Unit(benchmark::kMicrosecond);

// The syntax test: the text under a temporary name, then its drop script.
void BM_SyntaxTestCreateAndDrop(benchmark::State& state)
{
    Objects& o = objects();
    const QString temp = QStringLiteral("[sptmp_20261214060000_1]");
    const QString drop = QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'%1') AND "
                                        "OBJECTPROPERTY(id, N'IsProcedure') = 1) \r\n\t DROP PROCEDURE %1")
                             .arg(temp);
    int i = 0;
    for (auto _ : state) {
        const int n = i++ % kProcedures;
        o.c->ExecuteBatch(procedureText(n).replace(QStringLiteral("dbo.usp_bench_%1").arg(n), temp));
        o.c->ExecuteBatch(drop);
    }
}
BENCHMARK(BM_SyntaxTestCreateAndDrop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
