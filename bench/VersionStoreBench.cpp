// The version store, in a file and on a PostgreSQL server, against git on the
// same files: add N files (default 10,000), list them, read each one's latest
// content and history.
// Run: build/bench/bench_versionstore [N]   (git must be on the PATH for the comparison)
// The server store runs on a throwaway local cluster with the server's default
// settings (fsync on, 128 MB of buffers) over a Unix socket, or on the server
// that TAVRO_BENCH_PG names (a connection string whose user may create
// databases). A team's server is reached over the network instead: each call's
// round trip then costs what the network takes on top.
#include "platform/base/Heap.h"
#include "platform/versionstore/VersionStore.h"
#include "support/PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace versionstore;

namespace {

void report(const char* what, qint64 ms, int count)
{
    std::printf("%-44s %8lld ms  (%d items)\n", what, static_cast<long long>(ms), count);
    std::fflush(stdout);
}

// Runs git in folder and returns the elapsed time, or -1 when git failed.
qint64 git(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // git gets the heap settings of our own programs (platform::tuneHeap): without
    // them its allocator hands memory back and faults it in again for each file,
    // which on a virtual machine can be most of the time of git add.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=1048576:glibc.malloc.trim_threshold=67108864:"
                                 "glibc.malloc.top_pad=4194304");
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start("git", QStringList{"-c", "user.name=bench", "-c", "user.email=bench@example.invalid", "-c",
                               "commit.gpgsign=false"} + args);
    if (!p.waitForStarted())
        return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(600000))
        return -1;
    return p.exitCode() == 0 ? t.elapsed() : -1;
}

// The same measurements on one store.
template <class MakeStore>
void benchStore(const char* title, const QTemporaryDir& dir, const QString& files, const QStringList& names,
                MakeStore makeStore)
{
    const int n = static_cast<int>(names.size());
    std::printf("%s\n", title);
    QElapsedTimer t;
    const QString ini = makeStore();
    Database db;
    db.open(ini, "Admin", "bench");
    Item project = db.item("$/").newSubproject("Bench", "");

    t.start();
    for (const QString& name : names)
        project.add(files + "/" + name, "");
    report("  add, one transaction per file", t.elapsed(), n);

    QStringList paths;
    for (const QString& name : names)
        paths << files + "/" + name;
    t.start();
    db.item("$/").newSubproject("Batch", "").add(paths, "");
    report("  add, all in one transaction", t.elapsed(), n);

    // The first run includes preparing its statements; later ones show the steady state.
    const auto firstAndBest = [](const char* firstTitle, const char* bestTitle, const auto& f) {
        qint64 first = -1, best = -1;
        std::size_t count = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer l;
            l.start();
            count = f();
            const qint64 ms = l.nsecsElapsed() / 1000000;
            first = first < 0 ? ms : first;
            best = best < 0 ? ms : std::min(best, ms);
        }
        report(firstTitle, first, static_cast<int>(count));
        report(bestTitle, best, static_cast<int>(count));
    };
    firstAndBest("  listing (names, types, check-outs), first", "  listing, best of five",
                 [&] { return project.listing(false).size(); });

    t.start();
    int checkedOut = 0;
    for (const Item& item : project.items(false)) {
        checkedOut += item.checkoutState() != CheckoutState::NotCheckedOut;
        (void)item.name();
    }
    report("  items, then name and state of each", t.elapsed(), n - checkedOut);

    const QString out = dir.filePath("out-" + QString::number(qHash(ini)));
    QDir().mkpath(out);
    t.start();
    for (const QString& name : names)
        db.item("$/Bench/" + name).get(out + "/" + name);
    report("  look-up + get of every latest content", t.elapsed(), n);

    firstAndBest("  latest content of every file in one read, first", "  latest content in one read, best of five",
                 [&] { return project.latestContents().size(); });

    t.start();
    qsizetype records = 0;
    for (const QString& name : names)
        records += db.item("$/Bench/" + name).versions().size();
    report("  look-up + history of every file", t.elapsed(), static_cast<int>(records));
}

} // namespace

int main(int argc, char** argv)
{
    // The programs' own heap settings.
    platform::tuneHeap();
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromUtf8(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString files = dir.filePath("files");
    QDir().mkpath(files);
    QStringList names;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("%1.sp").arg(100000 + i);
        QFile f(files + "/" + name);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QStringLiteral("CREATE PROCEDURE dbo.usp_Object%1\r\n\t@id int\r\nAS\r\nSET NOCOUNT ON\r\n"
                               "SELECT o.id, o.name, o.created FROM dbo.Objects o WHERE o.id = @id\r\nGO\r\n")
                    .arg(i)
                    .toUtf8());
        names << name;
    }

    // git first: the store's add leaves the files read-only, which git does not mind.
    std::printf("git:\n");
    if (git(files, {"init", "-q"}) < 0) {
        std::printf("  git not available\n");
    } else {
        // One add of the whole folder and one commit, as the store adds them in one operation.
        const qint64 add = git(files, {"add", "-A"});
        const qint64 commit = git(files, {"commit", "-q", "-m", "add"});
        report("  git add + git commit", add + commit, n);
        report("  git ls-files (listing)", git(files, {"ls-files"}), n);
        report("  git ls-tree -r HEAD (listing)", git(files, {"ls-tree", "-r", "HEAD"}), n);
        QDir().mkpath(dir.filePath("git-out"));
        report("  git checkout of every latest content",
               git(files, {"--work-tree=" + dir.filePath("git-out"), "checkout", "HEAD", "--", "."}), n);
        report("  git log --name-status (history)", git(files, {"log", "--name-status"}), n);
    }

    benchStore("version store in a file:", dir, files, names,
               [&] {
                   Database::create(dir.filePath("store"), "bench");
                   return dir.filePath("store/srcsafe.ini");
               });

    QString whyNot;
    std::unique_ptr<testsupport::PgCluster> cluster;
    const QString external = qEnvironmentVariable("TAVRO_BENCH_PG");
    if (external.isEmpty())
        cluster = testsupport::PgCluster::startOwn(QString(), &whyNot, testsupport::PgCluster::Settings::Deployed);
    if (external.isEmpty() && !cluster) {
        std::printf("version store on a server: not measured (%s)\n", whyNot.toUtf8().constData());
        return 0;
    }
    benchStore("version store on a server (PostgreSQL):", dir, files, names, [&] {
        const QString connInfo = cluster ? cluster->newDatabase() : external;
        Database::createOnServer(dir.filePath("server-store"), connInfo, "bench", !cluster);
        return dir.filePath("server-store/srcsafe.ini");
    });
    return 0;
}
