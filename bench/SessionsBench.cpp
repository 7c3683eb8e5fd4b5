// Writers meeting on one server: sessions of this process, each on its own connection, commit small
// transactions as fast as they can for a while. 16 writers in one database (BEGIN TRAN, an INSERT and
// an UPDATE of a shared row, COMMIT), then 8 writers each writing both of two databases in one
// transaction. Prints the commits per second and how many batches failed (deadlock victims, time-outs).
// Run: build-bench/bench/bench_sessions [seconds per case]
#include "platform/dbclient/Connection.h"
#include "platform/dbserver/Server.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Figures {
    long commits = 0;
    long failures = 0;
    double seconds = 0;
};

Figures run(const QString& folder, int writers, double seconds, const QString& batch)
{
    std::vector<std::unique_ptr<dbclient::Connection>> sessions;
    for (int i = 0; i < writers; ++i) {
        sessions.push_back(std::make_unique<dbclient::Connection>());
        sessions.back()->Open(QStringLiteral("Server=embedded:%1;Database=Bench;Trusted_Connection=yes;").arg(folder));
    }
    std::atomic<bool> stop{false};
    std::atomic<long> commits{0}, failures{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            const QString sql = batch.arg(i);
            while (!stop) {
                const dbclient::BatchResult r = sessions[i]->ExecuteBatch(sql);
                if (r.firstError()) {
                    ++failures;
                    sessions[i]->ExecuteBatch(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
                } else {
                    ++commits;
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {commits.load(), failures.load(), elapsed};
}

void print(const char* what, const Figures& f)
{
    std::printf("%-44s %10.1f commits/s  %6ld failed\n", what, double(f.commits) / f.seconds, f.failures);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("server"));
    dbserver::registerEmbeddedServer();
    {
        dbserver::Server server(folder);
        server.init(QStringLiteral("Sa#Secret1"));
        server.createDatabase(QStringLiteral("Bench"));
        server.createDatabase(QStringLiteral("Second"));
    }
    {
        dbclient::Connection c;
        c.Open(QStringLiteral("Server=embedded:%1;Database=Bench;Trusted_Connection=yes;").arg(folder));
        const dbclient::BatchResult r = c.ExecuteBatch(QStringLiteral(
            "CREATE TABLE Bench..w (k int, v int) CREATE TABLE Bench..c (n int) INSERT Bench..c VALUES (0) "
            "CREATE TABLE Second..w (k int, v int)"));
        if (const dbclient::ServerMessage* e = r.firstError()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(e->text));
            return 1;
        }
    }
    print("16 writers, one database",
          run(folder, 16, seconds,
              QStringLiteral("SET NOCOUNT ON BEGIN TRAN INSERT Bench..w VALUES (%1, 1) UPDATE Bench..c SET n = n + 1 "
                             "COMMIT")));
    print("8 writers, each writing two databases",
          run(folder, 8, seconds,
              QStringLiteral("SET NOCOUNT ON BEGIN TRAN INSERT Bench..w VALUES (%1, 2) INSERT Second..w VALUES (%1, 2) "
                             "COMMIT")));
    return 0;
}
