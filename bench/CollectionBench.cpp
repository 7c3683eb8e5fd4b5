// One object type's refresh and tree listing through the real collections,
// engine, embedded server and version store, on the shared bench database of
// each size (default 1,000, 10,000 and 50,000 procedures). With --described
// every object has its file in the store and a description.
// The databases of every size are built first; then each size is measured in a
// fresh process of its own (the first refresh and three steady rounds), size
// after size, for several rounds (--rounds N, default 5), so that neither the
// machine's load nor what an earlier size left in the heap decides a figure;
// each figure is the best of all its rounds.
// Run: build/bench/bench_collections [--described] [--rounds N] [N ...]
#include "BenchDatabase.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "objects/TAVROVersionedCollection.h"
#include "platform/base/Heap.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Wall and CPU milliseconds.
struct Time {
    double wall = 1e12, cpu = 1e12;
    void best(const bench::Stopwatch& w)
    {
        wall = std::min(wall, w.wallMs());
        cpu = std::min(cpu, w.cpuMs());
    }
    QString text() const { return QStringLiteral("%1 (%2)").arg(wall, 0, 'f', 1).arg(cpu, 0, 'f', 1); }
};

struct Figures {
    Time firstRefresh, refresh, listing, both;
    int objects = 0;
};

// Apart, so that profiles tell the first refresh from the others.
[[gnu::noinline]] void firstRefresh(TAVROVersionedCollection& c)
{
    bool cancel = false;
    c.RefreshList(cancel);
}

// The figures of one type on one database in this process: the first refresh,
// then three rounds of a refresh, the whole type-node listing and both.
template <class C>
Figures measure(const bench::BenchDatabase& db, const std::shared_ptr<TAVROIcons>& icons)
{
    Figures f;
    C c;
    c.setActiveDBConnection(db.sql);
    c.setActiveVSSConnection(db.vss);
    c.setIcons(icons);
    bench::Stopwatch t;
    firstRefresh(c);
    f.firstRefresh.best(t);
    bool cancel = false;
    for (int run = 0; run < 3; ++run) {
        bench::Stopwatch both;
        t.start();
        c.RefreshList(cancel);
        f.refresh.best(t);
        t.start();
        const auto nodes = c.GetItemInfo(true);
        f.listing.best(t);
        f.both.best(both);
        f.objects = nodes->Count();
    }
    return f;
}

// The child's part: every type measured on the database in folder, one line
// per type on the standard output.
int measureChild(const QString& folder)
{
    bench::BenchDatabase db = bench::openBenchDatabase(folder);
    auto icons = std::make_shared<TAVROIcons>();
    TAVROStoredProcedures sp;
    TAVROViews vw;
    TAVROUserDefinedFunctions fn;
    TAVROTriggers tr;
    for (TAVROObjectTypeCollection* c : std::initializer_list<TAVROObjectTypeCollection*>{&sp, &vw, &fn, &tr}) {
        c->setIcons(icons);
        c->LoadIcons();
    }
    std::map<QString, Figures> out;
    out["StoredProcedures"] = measure<TAVROStoredProcedures>(db, icons);
    out["Views"] = measure<TAVROViews>(db, icons);
    out["UserDefinedFunctions"] = measure<TAVROUserDefinedFunctions>(db, icons);
    out["Triggers"] = measure<TAVROTriggers>(db, icons);
    for (const auto& [type, f] : out)
        std::printf("%s %d %f %f %f %f %f %f %f %f\n", qPrintable(type), f.objects, f.firstRefresh.wall,
                    f.firstRefresh.cpu, f.refresh.wall, f.refresh.cpu, f.listing.wall, f.listing.cpu, f.both.wall,
                    f.both.cpu);
    db.sql->CloseConnection();
    db.vss->CloseConnection();
    dbclient::setEmbeddedFactory(nullptr);
    return 0;
}

// Runs one child on folder and keeps the best of its figures in figures.
bool measureInChild(const QString& folder, std::map<QString, Figures>& figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), folder});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::printf("the measuring process failed on %s\n", qPrintable(folder));
        return false;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> v = line.split(' ');
        if (v.size() != 10)
            continue;
        Figures& f = figures[QString::fromUtf8(v[0])];
        f.objects = v[1].toInt();
        Time* times[] = {&f.firstRefresh, &f.refresh, &f.listing, &f.both};
        for (int k = 0; k < 4; ++k) {
            times[k]->wall = std::min(times[k]->wall, v[2 + 2 * k].toDouble());
            times[k]->cpu = std::min(times[k]->cpu, v[3 + 2 * k].toDouble());
        }
    }
    return true;
}

// The growth of a CPU figure from the size before, "-" for the first size.
QString growth(const Time* before, const Time& now)
{
    return before && before->cpu > 0 ? QString::number(now.cpu / before->cpu, 'f', 1) : QStringLiteral("-");
}

} // namespace

int main(int argc, char** argv)
{
    // The programs' own heap settings.
    platform::tuneHeap();
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    bool described = false;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromUtf8(argv[i]);
        if (arg == "--measure" && i + 1 < argc)
            return measureChild(QString::fromUtf8(argv[i + 1]));
        if (arg == "--described")
            described = true;
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, QString::fromUtf8(argv[++i]).toInt());
        else
            sizes << arg.toInt();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 50000};

    QTemporaryDir root;
    QStringList folders;
    for (int n : sizes) {
        folders << root.filePath(QString::number(n));
        QDir().mkpath(folders.back());
        bench::buildBenchDatabase(folders.back(), n, described);
    }
    dbclient::setEmbeddedFactory(nullptr);
    std::vector<std::map<QString, Figures>> figures(sizes.size());
    for (int r = 0; r < rounds; ++r)
        for (qsizetype k = 0; k < sizes.size(); ++k)
            if (!measureInChild(folders[k], figures[k]))
                return 1;

    std::printf("%d rounds, each size in a process of its own, best of all rounds; times in ms, wall (CPU of the "
                "process);\nx before: the CPU figure against the size before (refresh, listing, both)\n",
                rounds);
    for (qsizetype k = 0; k < sizes.size(); ++k) {
        std::printf("%d procedures, %d of each other type%s:\n", sizes[k], sizes[k] / 10,
                    described ? ", every object in the store with a description" : "");
        std::printf("  %-22s %8s %18s %18s %18s %18s %16s\n", "type", "objects", "first refresh", "refresh", "listing",
                    "refresh+listing", "x before");
        for (const auto& [type, f] : figures[k]) {
            const Figures* p = k > 0 ? &figures[k - 1].at(type) : nullptr;
            const QString grew = growth(p ? &p->refresh : nullptr, f.refresh) + u' '
                                 + growth(p ? &p->listing : nullptr, f.listing) + u' '
                                 + growth(p ? &p->both : nullptr, f.both);
            std::printf("  %-22s %8d %18s %18s %18s %18s %16s\n", qPrintable(type), f.objects,
                        qPrintable(f.firstRefresh.text()), qPrintable(f.refresh.text()), qPrintable(f.listing.text()),
                        qPrintable(f.both.text()), qPrintable(grew));
        }
    }
    // The first refresh of the procedures on 50,000 against 10,000, by CPU time.
    const qsizetype small = sizes.indexOf(10000), large = sizes.indexOf(50000);
    if (small >= 0 && large >= 0) {
        const Time& a = figures[small].at(QStringLiteral("StoredProcedures")).firstRefresh;
        const Time& b = figures[large].at(QStringLiteral("StoredProcedures")).firstRefresh;
        std::printf("ratio: collections: first refresh of 50,000 procedures%s\t%.0f ms\t10,000: %.0f ms\t%.1fx\t<= 6x\n",
                    described ? " (all in the store, described)" : "", b.cpu, a.cpu, b.cpu / a.cpu);
    }
    return 0;
}
