// The database tree of the main window on the shared bench database (default
// 10,000 procedures plus a tenth as many of each other type): opening the
// project (root nodes only), the first expansion of each type node (the type
// is read from the server and the store and its nodes are made), expanding it
// again, and a refresh of the expanded node. Runs offscreen.
// Run: build/bench/bench_tree [N ...]
#include "BenchDatabase.h"

#include "app/mdiMain.h"
#include "core/TAVROProject.h"
#include "database/TAVRODatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void run(int n)
{
    bench::BenchDatabase data = bench::makeBenchDatabase(n);
    TAVRODatabase db;
    auto project = std::make_shared<TAVROProject>();
    project->setName("Bench");
    project->setSQL(data.sql);
    project->setVSS(data.vss);
    auto window = std::make_shared<mdiMain>();
    setMainWindowProvider([&] { return window; });

    QElapsedTimer t;
    t.start();
    db.OpenProject(project);
    std::printf("%d procedures, %d of each other type\n", n, n / 10);
    std::printf("  open project (root nodes)  %9.1f ms\n", ms(t));
    std::printf("  %-22s %8s %15s %12s %12s\n", "type node", "nodes", "first expansion", "again", "refresh");
    for (const QString type : {"StoredProcedures", "Views", "UserDefinedFunctions"}) {
        QTreeWidgetItem* node = window->FindNode(type);
        if (!node)
            continue;
        t.start();
        node->setExpanded(true);
        const double first = ms(t);
        node->setExpanded(false);
        t.start();
        node->setExpanded(true);
        const double again = ms(t);
        t.start();
        window->RefreshTreeNode(node);
        const double refresh = ms(t);
        std::printf("  %-22s %8d %12.1f ms %9.1f ms %9.1f ms\n", qPrintable(type), node->childCount(), first, again,
                    refresh);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromUtf8(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000};
    for (int n : sizes)
        run(n);
    return 0;
}
