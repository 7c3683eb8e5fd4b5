// One object type's refresh and tree listing through the real collections,
// engine, embedded server and version store, on the shared bench database of
// each size (default 1,000, 10,000 and 50,000 procedures). With --described
// every object has its file in the store and a description.
// Run: build/bench/bench_collections [--described] [N ...]
#include "BenchDatabase.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "objects/TAVROVersionedCollection.h"
#include "platform/base/Heap.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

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

template <class C>
Figures measure(const std::shared_ptr<TAVROSQL>& sql, const std::shared_ptr<TAVROVSS>& vss,
                const std::shared_ptr<TAVROIcons>& icons)
{
    Figures f;
    C c;
    c.setActiveDBConnection(sql);
    c.setActiveVSSConnection(vss);
    c.setIcons(icons);
    bool cancel = false;
    bench::Stopwatch t;
    c.RefreshList(cancel);
    f.firstRefresh.best(t);
    // Steady state: the best of three of a refresh, of the whole type-node listing and of both.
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

std::map<QString, Figures> run(int n, bool described)
{
    bench::BenchDatabase db = bench::makeBenchDatabase(n, described);
    const auto& sql = db.sql;
    const auto& vss = db.vss;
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
    out["StoredProcedures"] = measure<TAVROStoredProcedures>(sql, vss, icons);
    out["Views"] = measure<TAVROViews>(sql, vss, icons);
    out["UserDefinedFunctions"] = measure<TAVROUserDefinedFunctions>(sql, vss, icons);
    out["Triggers"] = measure<TAVROTriggers>(sql, vss, icons);
    sql->CloseConnection();
    vss->CloseConnection();
    dbclient::setEmbeddedFactory(nullptr);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The programs' own heap settings.
    platform::tuneHeap();
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    bool described = false;
    for (int i = 1; i < argc; ++i) {
        if (QString::fromUtf8(argv[i]) == "--described")
            described = true;
        else
            sizes << QString::fromUtf8(argv[i]).toInt();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 50000};
    std::map<QString, Figures> previous;
    for (int n : sizes) {
        std::printf("%d procedures, %d of each other type%s:\n", n, n / 10,
                    described ? ", every object in the store with a description" : "");
        std::printf("  times in ms, wall (CPU of the process)\n");
        std::printf("  %-22s %8s %18s %18s %18s %18s %8s\n", "type", "objects", "first refresh", "refresh", "listing",
                    "refresh+listing", "x before");
        const auto figures = run(n, described);
        for (const auto& [type, f] : figures) {
            // How the steady refresh plus listing grew from the size before (CPU).
            QString growth = "-";
            const auto p = previous.find(type);
            if (p != previous.end() && p->second.both.cpu > 0)
                growth = QString::number(f.both.cpu / p->second.both.cpu, 'f', 1);
            std::printf("  %-22s %8d %18s %18s %18s %18s %8s\n", qPrintable(type), f.objects,
                        qPrintable(f.firstRefresh.text()), qPrintable(f.refresh.text()), qPrintable(f.listing.text()),
                        qPrintable(f.both.text()), qPrintable(growth));
        }
        std::fflush(stdout);
        previous = figures;
    }
    return 0;
}
