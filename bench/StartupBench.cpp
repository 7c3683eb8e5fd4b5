// Start-up of the workbench on the demo (made by `tavro-admin demo` in a
// folder of its own), offscreen: from starting the process until the main
// window shows the demo project, against a small Qt program that only shows
// one window; and the log-ins of the project's two connections against one
// bare log-in each (every log-in verifies a password, which is slow on purpose).
// Each start runs in a fresh process, several rounds (--rounds N, default 5);
// each figure is the best of its rounds.
// Run: build/bench/bench_startup [--rounds N]
#include "app/mdiMain.h"
#include "app/startup/modStatup.h"
#include "core/HelpIntegration.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/widgets/frmLoginPrompt.h"
#include "database/TAVRODatabase.h"
#include "editors/dialogs/frmItemHistory.h"
#include "platform/base/Heap.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbserver/Server.h"
#include "platform/help/qt/QtHelpViewer.h"
#include "platform/ui/qt/QtUiService.h"
#include "platform/versionstore/VersionStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// The splash window's pauses: its timer's first tick and one after each of
// the seven status lines before the main window shows.
constexpr double kSplashPausesMs = 100 + 7 * 100;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Polls until shown() holds, then prints the process's CPU time and ends it at
// once (closing the windows is not measured).
int reportWhen(const std::function<bool()>& shown)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [shown] {
        if (!shown())
            return;
        std::printf("shown %f\n", cpuMs());
        std::fflush(stdout);
        std::_Exit(0);
    });
    poll->start(1);
    return QApplication::exec();
}

// The program as its own main() starts it.
int workbenchChild(int argc, char** argv)
{
    platform::tuneHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Drevix"));
    QApplication::setOrganizationName(QStringLiteral("Kolmstead"));
    ui::setService(std::make_shared<ui::QtService>());
    help::setViewer(std::make_shared<help::QtViewer>());
    frmLoginPrompt::InstallLoginPrompts();
    frmItemHistory::InstallForEditors();
    dbserver::registerEmbeddedServer();
    setMainWindowProvider([] { return std::make_shared<mdiMain>(); });
    modStatup::Main();
    return reportWhen([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<mdiMain*>(w) && w->isVisible())
                return true;
        return false;
    });
}

// The smallest Qt program with a window.
int bareChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(400, 300);
    w.show();
    return reportWhen([&] { return w.isVisible(); });
}

struct Start {
    double wall = 1e12, cpu = 1e12;
};

// Starts this program with mode, returns false when it did not report.
bool startChild(const QString& mode, const QProcessEnvironment& env, Start& best)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer wall;
    wall.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    const double ms = double(wall.nsecsElapsed()) / 1e6;
    const QList<QByteArray> line = child.readAllStandardOutput().trimmed().split(' ');
    if (line.size() != 2 || line[0] != "shown")
        return false;
    best.wall = std::min(best.wall, ms);
    best.cpu = std::min(best.cpu, line[1].toDouble());
    return true;
}

// The best CPU milliseconds of f over rounds.
double bestCpu(int rounds, const std::function<void()>& f)
{
    double best = 1e12;
    for (int r = 0; r < rounds; ++r) {
        const double from = cpuMs();
        f();
        best = std::min(best, cpuMs() - from);
    }
    return best;
}

struct LogIns {
    double sql = 0, sqlBare = 0, store = 0, storeBare = 0;
};

// The project's connections as the start-up opens them, against one bare
// log-in with the same values each.
bool measureLogIns(int rounds, LogIns& out)
{
    dbserver::registerEmbeddedServer();
    TAVRODatabase db;
    const std::shared_ptr<TAVROProject> project = db.GetDefaultProject();
    if (!project)
        return false;
    TAVROSQL& sql = *project->SQL();
    TAVROVSS& vss = *project->VSS();
    bool ok = true;
    out.sql = bestCpu(rounds, [&] { ok = ok && sql.OpenConnection({}, {}, {}, {}, -2, true).isEmpty(); });
    out.store = bestCpu(rounds, [&] { ok = ok && vss.OpenConnection({}, {}, {}, {}, {}, true).isEmpty(); });
    // Closed again before the bare log-ins, so that each of those starts from the same state.
    sql.CloseConnection();
    vss.CloseConnection();
    const QString connection = sql.ConnectionString();
    out.sqlBare = bestCpu(rounds, [&] {
        dbclient::Connection c;
        c.Open(connection);
        c.Close();
    });
    out.storeBare = bestCpu(rounds, [&] {
        versionstore::Database store;
        store.open(vss.IniFile(), vss.UserName(), vss.Password());
    });
    return ok;
}

QString seconds(double ms) { return QString::number(ms / 1000, 'f', 2) + QStringLiteral(" s"); }

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--workbench")
            return workbenchChild(argc, argv);
        if (arg == "--bare")
            return bareChild(argc, argv);
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    // Settings and data of the run in the folder, the demo's project stored as the one to open.
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("TAVRO_PASSWORD");
    QCoreApplication app(argc, argv);
    {
        QProcess demo;
        demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        demo.start(QStringLiteral(TAVRO_ADMIN), {QStringLiteral("demo"), root.filePath(QStringLiteral("demo"))});
        demo.closeWriteChannel();
        if (!demo.waitForFinished(600000) || demo.exitCode() != 0) {
            std::printf("tavro-admin demo failed\n");
            return 1;
        }
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Start workbench, bare;
    for (int r = 0; r < rounds; ++r) {
        if (!startChild(QStringLiteral("--bare"), env, bare)
            || !startChild(QStringLiteral("--workbench"), env, workbench)) {
            std::printf("a start did not reach its window\n");
            return 1;
        }
    }
    LogIns logIns;
    if (!measureLogIns(rounds, logIns)) {
        std::printf("the demo project did not open\n");
        return 1;
    }

    std::printf("%d rounds, best of each; ms, wall (CPU of the process)\n", rounds);
    std::printf("  %-44s %10.1f (%.1f)\n", "start-up to the main window on the demo", workbench.wall, workbench.cpu);
    std::printf("  %-44s %10.1f (%.1f)\n", "small Qt program to its window", bare.wall, bare.cpu);
    std::printf("  %-44s %10.1f\n", "the splash window's pauses", kSplashPausesMs);
    std::printf("  CPU ms of the log-ins: SQL Server %.1f (one bare log-in %.1f), store %.1f (one bare log-in %.1f)\n",
                logIns.sql, logIns.sqlBare, logIns.store, logIns.storeBare);
    const auto ratio = [](const QString& path, const QString& self, const QString& reference, const QString& figure,
                          const QString& target) {
        std::printf("ratio: %s\t%s\t%s\t%s\t%s\n", qPrintable(path), qPrintable(self), qPrintable(reference),
                    qPrintable(figure), qPrintable(target));
    };
    const auto times = [](double a, double b) { return QString::number(a / b, 'f', 1) + u'x'; };
    ratio(QStringLiteral("start-up to the main window on the demo"), seconds(workbench.wall),
          QStringLiteral("splash pauses ") + seconds(kSplashPausesMs),
          QStringLiteral("+") + seconds(workbench.wall - kSplashPausesMs), QStringLiteral("<= +0.50 s"));
    ratio(QStringLiteral("start-up to the main window, against a small Qt program"), seconds(workbench.wall),
          QStringLiteral("small Qt program ") + seconds(bare.wall), times(workbench.wall, bare.wall),
          QStringLiteral("-"));
    ratio(QStringLiteral("log-in of the project's store (password checks)"),
          QString::number(logIns.store, 'f', 0) + QStringLiteral(" ms"),
          QStringLiteral("one store log-in ") + QString::number(logIns.storeBare, 'f', 0) + QStringLiteral(" ms"),
          times(logIns.store, logIns.storeBare), QStringLiteral("<= 1.2x (one check)"));
    ratio(QStringLiteral("log-in of the project's server (password checks)"),
          QString::number(logIns.sql, 'f', 0) + QStringLiteral(" ms"),
          QStringLiteral("one server log-in ") + QString::number(logIns.sqlBare, 'f', 0) + QStringLiteral(" ms"),
          times(logIns.sql, logIns.sqlBare), QStringLiteral("<= 1.2x (one check)"));
    return 0;
}
