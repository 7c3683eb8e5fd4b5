#pragma once

// A project of the workbench on a new store and a new embedded server, for the
// benchmarks that run whole steps through the project's collections: anna is
// the project's user, the store's project and the server's database share the
// project's name.
#include "BenchDatabase.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

inline double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The run's settings and data kept in home, and no screen needed.
inline void useHome(const QTemporaryDir& home)
{
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

struct BenchProject {
    QTemporaryDir dir;
    std::shared_ptr<TAVROProject> project;
    int objects = 0;
};

// Builds the store and the server in p's folder, the types' objects inserted
// as insertBenchObjects does (made is called for each), then filled(store's
// ini, server's connection string) before the project connects to both.
template <class Made, class Filled>
void buildBenchProject(BenchProject& p, const QString& name, const std::vector<BenchType>& types, Made made,
                       Filled filled)
{
    const QString store = p.dir.filePath("store");
    versionstore::Database::create(store, "bench");
    const QString ini = store + "/srcsafe.ini";
    {
        versionstore::Database admin;
        admin.open(ini, "Admin", "bench");
        admin.addUser("anna", "a-pw");
        admin.item("$/").newSubproject(name, "");
    }
    const QString folder = p.dir.filePath("server");
    dbserver::Server server(folder);
    const dbclient::ConnectionString cs = makeBenchServer(server, name);
    insertBenchObjects(server, cs, types, [&](dbserver::EngineSession& s, const BenchType& type, int i,
                                              const QString& object, qint64 id) {
        made(s, type, i, object, id);
        ++p.objects;
    });
    filled(ini, cs);

    p.project = std::make_shared<TAVROProject>();
    p.project->setName(name);
    p.project->SQL()->setServer("embedded:" + folder);
    p.project->SQL()->setDatabase(name);
    p.project->SQL()->setUseWinNTAuth(true);
    if (!p.project->SQL()->OpenConnection({}, {}, {}, {}, -2, true).isEmpty())
        std::printf("server connection failed\n");
    const QString work = p.dir.filePath("anna");
    QDir().mkpath(work);
    if (!p.project->VSS()->OpenConnection(ini, "anna", "a-pw", "$/" + name, work, true, true).isEmpty())
        std::printf("store connection failed\n");
}

} // namespace bench
