// Throughput of the T-SQL scanner on a large script of varied procedures,
// comments, strings and bracketed names. Bytes are counted as UTF-8 bytes of the
// text. After the benchmarks, the split at GO of a script of --corpus-mb
// megabytes (default 128) is timed beside ripgrep counting its ^GO$ lines in the
// same file, in the same run.
// Run: build/bench/bench_scanner [--corpus-mb N] [benchmark options]
#include "BenchArgs.h"

#include "core/modParser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

QString makeScript(qsizetype targetBytes)
{
    // The pieces mix block and line comments, quoted strings with a doubled quote, bracketed names
    // with spaces, and the word GO inside a string and inside a comment. Every piece but the first
    // ends with a GO line. All of it is ASCII, so the string's length equals its UTF-8 byte count.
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
    // The extra 4096 characters leave room for the last round, which passes the target, so the
    // string does not grow again near the end.
    s.reserve(targetBytes + 4096);
    int i = 0;
    // The loop stops only after a whole round of pieces, so the result overshoots targetBytes by
    // up to one round. Each round numbers its %1 names with the round counter i, which keeps the
    // object names distinct.
    while (s.size() < targetBytes) {
        for (const QString& p : pieces)
            s += p.contains("%1") ? p.arg(i) : p;
        ++i;
    }
    return s;
}

const QString& script(qsizetype mb)
{
    // Each size is built once and shared by all benchmarks and repetitions. References into the
    // std::map stay valid after later insertions, so the returned reference can be kept.
    static std::map<qsizetype, QString> cache;
    auto it = cache.find(mb);
    if (it == cache.end())
        it = cache.emplace(mb, makeScript(mb * 1024 * 1024)).first;
    return it->second;
}

void BM_Tokenize(benchmark::State& state)
{
    // range(0) is the script size in MiB, taken from the Arg values in the BENCHMARK
    // registrations.
    const QString& text = script(state.range(0));
    // Reused from run to run, as by a caller scanning many texts.
    static std::vector<modParser::SQLToken> tokens;
    // This untimed call first grows the vector to the full token count, so the timed calls below
    // do not reallocate. Because the vector is static, that capacity also carries over between
    // sizes.
    modParser::Tokenize(QStringView(text), true, tokens);
    for (auto _ : state) {
        modParser::Tokenize(QStringView(text), true, tokens);
        benchmark::DoNotOptimize(tokens.size());
    }
    // text.size() counts UTF-16 units, which equal UTF-8 bytes here because the script is ASCII.
    state.SetBytesProcessed(state.iterations() * text.size());
    // Together with Complexity(oN) in the registration, this lets the library fit time against
    // script size.
    state.SetComplexityN(text.size());
}

void BM_SplitBatches(benchmark::State& state)
{
    const QString& text = script(state.range(0));
    static std::vector<modParser::BatchRange> batches;
    // This is the same untimed warm-up as in BM_Tokenize, here for the batch ranges.
    modParser::SplitBatches(QStringView(text), batches);
    for (auto _ : state) {
        modParser::SplitBatches(QStringView(text), batches);
        benchmark::DoNotOptimize(batches.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetComplexityN(text.size());
}

// The list of copies the callers running batches use.
void BM_SplitBatchesToList(benchmark::State& state)
{
    const QString& text = script(state.range(0));
    for (auto _ : state) {
        // The QString overload builds a new list on each iteration, so allocating and copying the
        // batches is part of the measured time.
        const QStringList batches = modParser::SplitBatches(text);
        benchmark::DoNotOptimize(batches.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The result is MiB per second. For example, 128 MiB in 0.5 s gives 256.
double mbPerSecond(qint64 bytes, qint64 nsecs) { return double(bytes) / (1024.0 * 1024.0) / (double(nsecs) / 1e9); }

// Best of five.
template <class F>
qint64 bestNsecs(F f)
{
    // A value of -1 means no run yet. A failed run returns -1 at once, and callers take that to
    // mean not available.
    qint64 best = -1;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        if (!f())
            return -1;
        const qint64 ns = t.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    return best;
}

void compareWithRipgrep(int corpusMb)
{
    std::printf("\nSplit at GO of a %d MB script beside ripgrep (best of 5, wall time):\n", corpusMb);
    QTemporaryDir dir;
    const QString path = dir.filePath("corpus.sql");
    // corpusMb is widened before multiplying so that large sizes do not overflow int.
    const QByteArray bytes = makeScript(qsizetype(corpusMb) * 1024 * 1024).toUtf8();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::printf("  cannot write %s\n", qPrintable(path));
            return;
        }
    }
    // The in-memory split uses exactly the text the file holds, because it is decoded from the
    // same bytes.
    const QString text = QString::fromUtf8(bytes);
    std::vector<modParser::BatchRange> batches;
    const qint64 split = bestNsecs([&] {
        modParser::SplitBatches(QStringView(text), batches);
        return true;
    });
    // Read and decoded into buffers kept from run to run (fresh memory is slow to touch).
    QByteArray raw(bytes.size(), '\0');
    // bytes.size() UTF-16 units are always enough, because UTF-8 never decodes to more units than
    // it has bytes.
    QString decoded(bytes.size(), QChar(u' '));
    const qint64 readAndSplit = bestNsecs([&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.read(raw.data(), raw.size()) != raw.size())
            return false;
        QStringDecoder utf8(QStringDecoder::Utf8);
        // appendToBuffer returns the position after the last written unit, so the view covers only
        // this run's decoded text.
        const QChar* end = utf8.appendToBuffer(decoded.data(), raw);
        modParser::SplitBatches(QStringView(decoded.constData(), end), batches);
        return true;
    });
    QByteArray rgCount;
    const qint64 rg = bestNsecs([&] {
        QProcess p;
        // --crlf lets $ match before \r\n, which matters because the script's lines end in CRLF.
        p.start("rg", {"-c", "--crlf", "^GO$", path});
        // The run counts as failed when rg cannot start, times out, or exits non-zero (rg exits
        // non-zero when nothing matches). Any failure makes rg -1.
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return false;
        rgCount = p.readAllStandardOutput().trimmed();
        return true;
    });
    const qint64 n = bytes.size();
    std::printf("  %-46s %9.1f ms %9.0f MB/s  %zu separators\n", "scanner: split the text in memory", split / 1e6,
                mbPerSecond(n, split), batches.size() - 1);
    std::printf("  %-46s %9.1f ms %9.0f MB/s\n", "scanner: read the file, decode, split", readAndSplit / 1e6,
                mbPerSecond(n, readAndSplit));
    if (rg < 0) {
        std::printf("  ripgrep not available (rg on the PATH)\n");
        return;
    }
    std::printf("  %-46s %9.1f ms %9.0f MB/s  %s lines\n", "ripgrep: rg -c --crlf '^GO$' on the file", rg / 1e6,
                mbPerSecond(n, rg), rgCount.constData());
    // The ratio divides ripgrep's time by the scanner's, so values above 1 mean the scanner is
    // faster. For example, rg 100 ms against a split of 150 ms gives 0.67.
    std::printf("  scanner / ripgrep speed: %.2f in memory, %.2f from the file (target: at least 0.5)\n",
                double(rg) / double(split), double(rg) / double(readAndSplit));
}

} // namespace

BENCHMARK(BM_Tokenize)->Arg(1)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SplitBatches)->Arg(1)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SplitBatchesToList)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The ripgrep comparison runs only for a positive --corpus-mb.
    const int corpusMb = runBenchmarksTakingOption(argc, argv, "--corpus-mb", 128);
    if (corpusMb > 0)
        compareWithRipgrep(corpusMb);
    return 0;
}
