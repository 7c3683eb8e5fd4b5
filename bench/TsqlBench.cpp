// T-SQL on the embedded server, one batch per case through the client:
// a WHILE loop of SET @i = @i + 1, EXECs of a procedure that inserts a row
// and returns SCOPE_IDENTITY(), a cursor fetching rows, and one INSERT of many
// rows into a table with an AFTER trigger writing an audit row per row,
// against the same INSERT without the trigger.
// Run: build/bench/bench_tsql [loops] [execs] [rows]   (rows: the cursor's and the inserts')
#include "BenchServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs a batch and returns its time in nanoseconds; the batch must not fail.
qint64 timed(dbclient::Connection& c, const QString& sql)
{
    QElapsedTimer t;
    t.start();
    const dbclient::BatchResult r = c.ExecuteBatch(sql);
    const qint64 ns = t.nsecsElapsed();
    if (const dbclient::ServerMessage* e = r.firstError()) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e->text));
        std::exit(1);
    }
    return ns;
}

void line(const char* what, double value, const char* unit, const char* target)
{
    if (*target)
        std::printf("%-52s %10.2f %-8s (target %s)\n", what, value, unit, target);
    else
        std::printf("%-52s %10.2f %s\n", what, value, unit);
}

} // namespace

int main(int argc, char** argv)
{
    const int loops = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int execs = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rows = argc > 3 ? std::atoi(argv[3]) : 100000;
    QTemporaryDir dir;
    dbclient::Connection c;
    bench::openBenchServer(dir.filePath(QStringLiteral("server")), c);

    const qint64 loop = timed(c, QStringLiteral("DECLARE @i int\nSET @i = 0\nWHILE @i < %1\n  SET @i = @i + 1\n").arg(loops));
    line("WHILE loop, per iteration", double(loop) / 1e3 / loops, "us", "< 2 us");

    timed(c, QStringLiteral("CREATE TABLE dbo.Orders (id int IDENTITY, v int)"));
    timed(c, QStringLiteral("CREATE PROCEDURE dbo.AddOrder @v int\nAS\nSET NOCOUNT ON\n"
                            "INSERT INTO dbo.Orders (v) VALUES (@v)\nSELECT SCOPE_IDENTITY() AS id\n"));
    const qint64 exec = timed(c, QStringLiteral("SET NOCOUNT ON\nDECLARE @i int\nSET @i = 0\nWHILE @i < %1\nBEGIN\n"
                                                "  EXEC dbo.AddOrder @i\n  SET @i = @i + 1\nEND\n")
                                     .arg(execs));
    line("EXEC inserting a row and returning SCOPE_IDENTITY()", double(exec) / 1e3 / execs, "us", "< 100 us");

    timed(c, QStringLiteral("CREATE TABLE dbo.Digits (d int)"));
    for (int d = 0; d < 10; ++d)
        timed(c, QStringLiteral("INSERT INTO dbo.Digits VALUES (%1)").arg(d));
    const QString source = QStringLiteral("SELECT a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d + 100000*g.d, 'item', 2.5 "
                                          "FROM dbo.Digits a CROSS JOIN dbo.Digits b CROSS JOIN dbo.Digits c "
                                          "CROSS JOIN dbo.Digits e CROSS JOIN dbo.Digits f CROSS JOIN dbo.Digits g "
                                          "WHERE a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d + 100000*g.d < %1")
                               .arg(rows);
    for (const char* t : {"Plain", "Audited"})
        timed(c, QStringLiteral("CREATE TABLE dbo.%1 (id int, name varchar(20), amount decimal(10,2))").arg(QLatin1String(t)));
    const qint64 plain = timed(c, QStringLiteral("INSERT INTO dbo.Plain ") + source);

    // The loop alone, then the loop with a FETCH: the difference is the fetch.
    const QString loopOnly = QStringLiteral("SET NOCOUNT ON\nDECLARE @i int, @id int\nSET @i = 0\nWHILE @i < %1\n"
                                            "  SET @i = @i + 1\n").arg(rows);
    const qint64 bare = timed(c, loopOnly);
    const auto cursorLoop = [&](const char* cursor) {
        return timed(c, QStringLiteral("SET NOCOUNT ON\nDECLARE @i int, @id int\nSET @i = 0\n"
                                       "DECLARE c CURSOR LOCAL %1\n"
                                       "OPEN c\nFETCH NEXT FROM c INTO @id\nWHILE @@FETCH_STATUS = 0\nBEGIN\n"
                                       "  SET @i = @i + 1\n  FETCH NEXT FROM c INTO @id\nEND\n"
                                       "CLOSE c\nDEALLOCATE c\n")
                            .arg(QLatin1String(cursor)));
    };
    const qint64 fetched = cursorLoop("FAST_FORWARD FOR SELECT id FROM dbo.Plain");
    line("cursor loop, per fetched row", double(fetched) / 1e3 / rows, "us", "");
    line("  the fetch alone (loop without it subtracted)", double(fetched - bare) / 1e3 / rows, "us", "< 5 us");
    // A cursor of the default kind is dynamic: each fetch reads the table again.
    const qint64 dynamic = cursorLoop("FOR SELECT id FROM dbo.Plain");
    line("  the fetch of a dynamic cursor", double(dynamic - bare) / 1e3 / rows, "us", "");
    // Over a join it keeps both tables' row ids at OPEN and reads each row again by them.
    const qint64 joined = cursorLoop("FOR SELECT p.id FROM dbo.Plain AS p JOIN dbo.Digits AS d ON d.d = p.id % 10");
    line("  the fetch of a cursor over a join (OPEN included)", double(joined - bare) / 1e3 / rows, "us", "");

    timed(c, QStringLiteral("CREATE TABLE dbo.Audit (n int IDENTITY, id int, at datetime DEFAULT getdate())"));
    timed(c, QStringLiteral("CREATE TRIGGER dbo.AuditInsert ON dbo.Audited AFTER INSERT AS\nSET NOCOUNT ON\n"
                            "INSERT INTO dbo.Audit (id) SELECT id FROM inserted\n"));
    const qint64 audited = timed(c, QStringLiteral("INSERT INTO dbo.Audited ") + source);
    line("INSERT of the rows, no trigger", double(plain) / 1e6, "ms", "");
    line("INSERT of the rows, AFTER trigger writing audit rows", double(audited) / 1e6, "ms", "");
    line("  trigger insert against plain insert", double(audited) / double(plain), "x", "< 3x");
    return 0;
}
