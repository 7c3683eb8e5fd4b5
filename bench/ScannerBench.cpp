// Throughput of the T-SQL scanner on a large script of varied procedures,
// comments, strings and bracketed names. Bytes are counted as UTF-8 bytes of the
// text. Run: build/bench/bench_scanner
#include "core/modParser.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

QString makeScript(qsizetype targetBytes)
{
    const QStringList pieces = {
        "/* Returns the open orders of one customer.\r\n   Author: build bench /* nested? */\r\n",
        "CREATE PROCEDURE [dbo].[usp_GetOrders_%1]\r\n\t@CustomerID int,\r\n\t@Since datetime = NULL\r\nAS\r\n"
        "SET NOCOUNT ON\r\n-- open orders only\r\nSELECT o.[Order ID], o.OrderDate, c.[Company Name]\r\n"
        "FROM dbo.Orders o INNER JOIN [dbo].[Customers] c ON c.CustomerID = o.CustomerID\r\n"
        "WHERE o.CustomerID = @CustomerID AND (o.OrderDate >= @Since OR @Since IS NULL)\r\n"
        "  AND o.Status <> 'it''s closed' ORDER BY o.OrderDate DESC\r\nGO\r\n",
        "CREATE VIEW vw_Sales_%1 AS\r\nSELECT s.id, s.amount * 1.19 AS gross, 'GO' AS [go on]\r\n"
        "FROM Sales s /* GO is not a separator here */ WHERE s.amount > 0\r\nGO\r\n",
        "CREATE FUNCTION dbo.fn_Tax_%1(@amount money) RETURNS money AS\r\nBEGIN\r\n"
        "\tDECLARE @r money -- result\r\n\tSET @r = @amount * 0.19\r\n\tRETURN (@r)\r\nEND\r\nGO\r\n",
        "CREATE TRIGGER trg_Audit_%1 ON [dbo].[Order Details] FOR INSERT, UPDATE AS\r\n"
        "INSERT INTO AuditLog (msg) VALUES (N'changed by ' + SUSER_SNAME())\r\nGO\r\n",
    };
    QString s;
    s.reserve(targetBytes + 4096);
    int i = 0;
    while (s.size() < targetBytes) {
        for (const QString& p : pieces)
            s += p.contains("%1") ? p.arg(i) : p;
        ++i;
    }
    return s;
}

const QString& script(qsizetype mb)
{
    static std::map<qsizetype, QString> cache;
    auto it = cache.find(mb);
    if (it == cache.end())
        it = cache.emplace(mb, makeScript(mb * 1024 * 1024)).first;
    return it->second;
}

void BM_Tokenize(benchmark::State& state)
{
    const QString& text = script(state.range(0));
    for (auto _ : state) {
        auto tokens = modParser::Tokenize(text, true);
        benchmark::DoNotOptimize(tokens.Count());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetComplexityN(text.size());
}

void BM_SplitBatches(benchmark::State& state)
{
    const QString& text = script(state.range(0));
    for (auto _ : state) {
        auto batches = modParser::SplitBatches(text);
        benchmark::DoNotOptimize(batches.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetComplexityN(text.size());
}

} // namespace

BENCHMARK(BM_Tokenize)->Arg(1)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SplitBatches)->Arg(1)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
