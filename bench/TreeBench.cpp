// The database tree of the main window on the shared bench database (default
// 10,000 procedures plus a tenth as many of each other type): opening the
// project (root nodes only), the first expansion of each type node (the type
// is read from the server and the store and its nodes are made), expanding it
// again, and a refresh of the expanded node. Runs offscreen. With --described
// every object has its file in the store and a description.
// Run: build/bench/bench_tree [--described] [N ...]
#include "BenchDatabase.h"

#include "app/mdiMain.h"
#include "core/TAVROProject.h"
#include "database/TAVRODatabase.h"
#include "platform/base/Heap.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Wall (CPU of the process) in ms, and the page faults.
QString ms(const bench::Stopwatch& t)
{
    return QStringLiteral("%1 (%2) %3").arg(t.wallMs(), 0, 'f', 1).arg(t.cpuMs(), 0, 'f', 1).arg(t.pageFaults());
}

void run(int n, bool described)
{
    bench::BenchDatabase data = bench::makeBenchDatabase(n, described);
    TAVRODatabase db;
    auto project = std::make_shared<TAVROProject>();
    project->setName("Bench");
    project->setSQL(data.sql);
    project->setVSS(data.vss);
    auto window = std::make_shared<mdiMain>();
    setMainWindowProvider([&] { return window; });

    bench::Stopwatch t;
    db.OpenProject(project);
    std::printf("%d procedures, %d of each other type%s\n", n, n / 10,
                described ? ", every object in the store with a description" : "");
    std::printf("  times in ms, wall (CPU of the process), then the page faults\n");
    std::printf("  open project (root nodes)  %s\n", qPrintable(ms(t)));
    std::printf("  %-22s %8s %26s %26s %26s\n", "type node", "nodes", "first expansion", "again", "refresh");
    for (const QString type : {"StoredProcedures", "Views", "UserDefinedFunctions"}) {
        QTreeWidgetItem* node = window->FindNode(type);
        if (!node)
            continue;
        t.start();
        node->setExpanded(true);
        const QString first = ms(t);
        node->setExpanded(false);
        t.start();
        node->setExpanded(true);
        const QString again = ms(t);
        t.start();
        window->RefreshTreeNode(node);
        const QString refresh = ms(t);
        std::printf("  %-22s %8d %26s %26s %26s\n", qPrintable(type), node->childCount(), qPrintable(first),
                    qPrintable(again), qPrintable(refresh));
    }
    std::fflush(stdout);
    window->hide();
    setMainWindowProvider({});
    data.sql->CloseConnection();
    data.vss->CloseConnection();
}

} // namespace

int main(int argc, char** argv)
{
    // The programs' own heap settings.
    platform::tuneHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    for (int n : sizes)
        run(n, described);
    return 0;
}
