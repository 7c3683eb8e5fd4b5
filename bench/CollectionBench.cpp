// One object type's refresh and tree listing through the real collections,
// engine, embedded server and version store, on the shared bench database of
// each size (default 5,000 and 10,000 procedures).
// Run: build/bench/bench_collections [N ...]
#include "BenchDatabase.h"
#include "core/TAVROIcons.h"
#include "core/TAVRODBTItems.h"
#include "objects/TAVROVersionedCollection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <map>
#include <memory>

namespace {

struct Figures {
    double firstRefresh = 0, refresh = 0, listing = 0;
    int objects = 0;
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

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
    QElapsedTimer t;
    t.start();
    c.RefreshList(cancel);
    f.firstRefresh = ms(t);
    // Steady state: the best of three of a refresh and of the whole type-node listing.
    f.refresh = f.listing = 1e12;
    for (int run = 0; run < 3; ++run) {
        t.start();
        c.RefreshList(cancel);
        f.refresh = std::min(f.refresh, ms(t));
        t.start();
        const auto nodes = c.GetItemInfo(true);
        f.listing = std::min(f.listing, ms(t));
        f.objects = nodes->Count();
    }
    return f;
}

std::map<QString, Figures> run(int n)
{
    bench::BenchDatabase db = bench::makeBenchDatabase(n);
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
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromUtf8(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {5000, 10000};
    std::map<QString, Figures> previous;
    for (int n : sizes) {
        std::printf("%d procedures, %d of each other type:\n", n, n / 10);
        std::printf("  %-22s %8s %14s %14s %10s %14s\n", "type", "objects", "first refresh", "refresh", "listing",
                    "ms/100 added");
        const auto figures = run(n);
        for (const auto& [type, f] : figures) {
            QString slope = "-";
            const auto p = previous.find(type);
            if (p != previous.end() && f.objects > p->second.objects)
                slope = QString::number((f.listing - p->second.listing) * 100.0 / (f.objects - p->second.objects), 'f',
                                        2);
            std::printf("  %-22s %8d %11.1f ms %11.1f ms %7.1f ms %14s\n", qPrintable(type), f.objects, f.firstRefresh,
                        f.refresh, f.listing, qPrintable(slope));
        }
        std::fflush(stdout);
        previous = figures;
    }
    return 0;
}
