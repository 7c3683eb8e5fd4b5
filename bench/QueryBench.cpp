// The result grid of the query window on a query of 100,000 rows, offscreen
// on the embedded server: the time until the first rows are painted (while
// the rest still arrive) and until the whole grid is filled, against the same
// query through `tavro-admin sql` written to /dev/null; that in turn beside the
// sqlite3 shell printing the same rows (a datetime column as text) from a plain
// SQLite file, each process timed from its start to its end.
// Run: build/bench/bench_query [rows]
#include "core/TAVROSQL.h"
#include "editors/multiGrid.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ResultSink.h"
#include "platform/dbserver/Server.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double ms(qint64 ns) { return double(ns) / 1e6; }

const QString kQuery = QStringLiteral("select id, name, amount, created from dbo.Big order by id");

void fill(const QString& folder, int rows)
{
    dbserver::Server server(folder);
    server.init(QStringLiteral("Sa#Secret1"));
    server.createDatabase(QStringLiteral("Bench"));
    dbclient::Connection c;
    c.Open(QStringLiteral("Server=embedded:%1;Database=Bench;Trusted_Connection=yes;").arg(folder));
    c.Execute(QStringLiteral("create table dbo.Digits (d int)"));
    for (int d = 0; d < 10; ++d)
        c.Execute(QStringLiteral("insert into dbo.Digits values (%1)").arg(d));
    c.Execute(QStringLiteral("create table dbo.Big (id int, name varchar(40), amount decimal(10,2), created datetime)"));
    c.Execute(QStringLiteral("insert into dbo.Big select a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d, "
                             "'customer name ' + convert(varchar(10), a.d + 10*b.d), 12.5 * a.d, getdate() "
                             "from dbo.Digits a cross join dbo.Digits b cross join dbo.Digits c "
                             "cross join dbo.Digits e cross join dbo.Digits f "
                             "where a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d < %1")
                  .arg(rows));
}

// The same rows in a plain SQLite file, for the sqlite3 shell.
void fillPlain(const QString& file, int rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const QByteArray sql =
        QStringLiteral("CREATE TABLE Big (id INTEGER, name TEXT, amount NUMERIC, created TEXT);\n"
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1)\n"
                       "INSERT INTO Big SELECT i, 'customer name ' || (i %% 100), 12.5 * (i %% 10), "
                       "strftime('%%Y-%%m-%%d %%H:%%M:%%f', 'now') FROM n;")
            .arg(rows)
            .replace(QStringLiteral("%%"), QStringLiteral("%"))
            .toUtf8();
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "plain SQLite file: %s\n", error);
        std::exit(1);
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    dbserver::registerEmbeddedServer();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("server"));
    fill(folder, rows);
    const QString plain = dir.filePath(QStringLiteral("plain.db"));
    fillPlain(plain, rows);

    TAVROSQL sql;
    sql.setServer(QStringLiteral("embedded:") + folder);
    sql.setDatabase(QStringLiteral("Bench"));
    sql.setUseWinNTAuth(true);

    std::vector<double> first, all, admin, shell, server, serverFirst;
    for (int run = 0; run < 3; ++run) {
        multiGrid grid;
        grid.resize(1000, 600);
        grid.setSQLConnection(&sql);
        grid.show();
        QApplication::processEvents();

        QElapsedTimer t;
        // The first rows: the grid has rows and its visible part is painted,
        // while the run is still going on.
        double shown = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &grid, [&] {
            if (shown >= 0 || grid.GridCount() == 0 || grid.Grid(0)->model()->rowCount() == 0)
                return;
            grid.Grid(0)->viewport()->repaint();
            shown = ms(t.nsecsElapsed());
        });
        poll.start(1);
        QEventLoop wait;
        QObject::connect(&grid, &multiGrid::RunFinished, &wait, &QEventLoop::quit);
        t.start();
        grid.ExecuteQuery(kQuery);
        // The run goes on a worker; the grid fills from the event loop.
        if (grid.IsRunning())
            wait.exec();
        poll.stop();
        first.push_back(shown);
        // Every row reachable: scroll to the end and paint it.
        QTableView* g = grid.Grid(0);
        if (!g || g->model()->rowCount() != rows) {
            std::fprintf(stderr, "grid has %d rows, expected %d\n", g ? g->model()->rowCount() : -1, rows);
            return 1;
        }
        g->scrollToBottom();
        QApplication::processEvents();
        all.push_back(ms(t.nsecsElapsed()));

        // The server alone: the batch read whole on a connection of its own,
        // and streamed to a sink that only counts (its first row is the floor
        // of what the grid can show).
        {
            dbclient::Connection c;
            c.Open(sql.ConnectionString());
            t.restart();
            c.ExecuteBatch(kQuery);
            server.push_back(ms(t.nsecsElapsed()));
            struct FirstRow : dbclient::ResultSink {
                QElapsedTimer& clock;
                double at = -1;
                explicit FirstRow(QElapsedTimer& c) : clock(c) {}
                void item(const dbclient::ResultItem&) override {}
                void row(QVariantList) override
                {
                    if (at < 0)
                        at = ms(clock.nsecsElapsed());
                }
            } sink(t);
            t.restart();
            c.ExecuteBatch(kQuery, sink);
            serverFirst.push_back(sink.at);
        }

        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        p.start(QStringLiteral(TAVRO_ADMIN),
                {QStringLiteral("sql"), QStringLiteral("-S"), QStringLiteral("embedded:") + folder,
                 QStringLiteral("-d"), QStringLiteral("Bench"), QStringLiteral("-E"), QStringLiteral("-Q"), kQuery});
        p.waitForFinished(600000);
        admin.push_back(ms(t.nsecsElapsed()));
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "tavro-admin sql failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }

        QProcess s;
        s.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        s.start(QStringLiteral("sqlite3"), {QStringLiteral("-header"), QStringLiteral("-separator"), QStringLiteral("\t"),
                                            plain, QStringLiteral("select id, name, amount, created from Big order by id")});
        s.waitForFinished(600000);
        shell.push_back(ms(t.nsecsElapsed()));
        if (s.exitStatus() != QProcess::NormalExit || s.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", s.readAllStandardError().constData());
            return 1;
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("query of %d rows (median of 3)\n", rows);
    std::printf("  first rows shown:        %8.1f ms (target < 500 ms)\n", median(first));
    std::printf("  all rows in the grid:    %8.1f ms\n", median(all));
    std::printf("  server batch alone:      %8.1f ms\n", median(server));
    std::printf("  server's first row:      %8.1f ms\n", median(serverFirst));
    std::printf("  tavro-admin sql to null: %8.1f ms (grid target < 3x = %.1f ms)\n", median(admin),
                3 * median(admin));
    std::printf("  sqlite3 shell to null:   %8.1f ms\n", median(shell));
    std::printf("ratio: tavro-admin sql, %s rows with a datetime column, to /dev/null\t%.3f s\tsqlite3 shell %.3f s\t"
                "%.1fx\t<= 3x\n",
                qPrintable(QLocale(QLocale::English).toString(rows)), median(admin) / 1e3, median(shell) / 1e3,
                median(admin) / median(shell));
    std::printf("ratio: Query window, %s rows with a datetime column, all rows\t%.3f s\ttavro-admin sql %.3f s\t%.1fx\t"
                "<= 1.5x and < 1 s\n",
                qPrintable(QLocale(QLocale::English).toString(rows)), median(all) / 1e3, median(admin) / 1e3,
                median(all) / median(admin));
    return 0;
}
