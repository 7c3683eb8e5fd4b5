// The synchronisation run on a 10,000-object project (7,000 procedures and
// 1,000 each of views, functions and triggers), every object on both sides
// and half of them with another text in the store, through the real
// collections, embedded server and version store, with the progress window
// shown offscreen. Compared with reading every text once from both sides, in
// bulk (one query per type, one store read per type) and one object at a
// time through the per-object calls.
// Run: build/bench/bench_sync [N]
#include "BenchProject.h"
#include "core/TAVRODBObject.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "database/TAVRODatabase.h"
#include "objects/TAVROObjectType.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "sync/frmSyncProcess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <memory>

namespace {

using bench::median;
using bench::ms;

QString body(const QString& create, const QString& name, int variant)
{
    QString text = QStringLiteral("%1 dbo.%2\r\nAS\r\n").arg(create, name);
    for (int line = 0; line < 20; ++line)
        text += QStringLiteral("    -- step %1 of the work of %2, version %3\r\n").arg(line).arg(name).arg(variant);
    text += create.contains(u"FUNCTION") ? QStringLiteral("RETURN 1\r\n") : QStringLiteral("SELECT 1\r\n");
    return text;
}

void build(bench::BenchProject& p, int n)
{
    const std::vector<bench::BenchType> types = {{"P", ".sp", "CREATE PROCEDURE", n * 7 / 10},
                                                 {"V", ".vw", "CREATE VIEW", n / 10},
                                                 {"FN", ".udf", "CREATE FUNCTION", n / 10},
                                                 {"TR", ".trg", "CREATE TRIGGER", n / 10}};
    const QString files = p.dir.filePath("files");
    QDir().mkpath(files);
    QStringList paths;
    bench::buildBenchProject(
        p, "Sync", types,
        [&](dbserver::EngineSession& s, const bench::BenchType& type, int i, const QString& name, qint64 id) {
            s.catalog().insertText(id, body(type.create, name, 1));
            const QString file = files + "/" + QString::number(id) + type.ext;
            bench::writeFile(file, body(type.create, name, i % 2 == 0 ? 1 : 2));
            paths << file;
        },
        [&](const QString& ini, const dbclient::ConnectionString&) {
            versionstore::Database anna;
            anna.open(ini, "anna", "a-pw");
            anna.item("$/Sync").add(paths, "");
        });
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    ui::setService(std::make_shared<ui::ScriptedService>());
    const int n = argc > 1 ? QString::fromUtf8(argv[1]).toInt() : 10000;

    bench::BenchProject p;
    QElapsedTimer t;
    t.start();
    build(p, n);
    std::printf("%d objects (half with another text in the store), built in %.1f s\n", p.objects, ms(t) / 1000);
    const auto sql = p.project->SQL();
    const auto vss = p.project->VSS();

    TAVRODatabase db;
    db.setProject(p.project);

    // Reading every text once from both sides, in bulk, and the full run with
    // the progress window shown, taken in turns so that both meet the same
    // load of the machine; the medians of five.
    std::vector<double> bulks, fulls, refreshes;
    qsizetype texts = 0;
    int records = 0;
    for (int round = 0; round < 5; ++round) {
        t.start();
        texts = 0;
        for (VersionedObjectKind kind : TAVROObjectType::Kinds()) {
            const TAVROObjectType& type = TAVROObjectType::Get(kind);
            texts += sql->GetObjectTexts(type.XTypes()).size();
            texts += vss->ItemContents("*" + type.VSSExt()).size();
        }
        bulks.push_back(ms(t));

        // What the run's find steps cost alone: the four lists re-read.
        t.start();
        for (const QString code : {"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"})
            db.GetObjectObjects(code);
        refreshes.push_back(ms(t));

        frmSyncProcess w(db);
        w.InitStepList();
        w.BuildSyncSteps();
        w.show();
        QCoreApplication::processEvents();
        t.start();
        w.RunSteps();
        fulls.push_back(ms(t));
        records = w.RecordCount();
    }
    const double bulk = median(bulks), full = median(fulls);
    std::printf("  read every text once, in bulk:          %9.1f ms (%lld texts)\n", bulk, static_cast<long long>(texts));
    std::printf("  the four lists re-read (find steps):    %9.1f ms\n", median(refreshes));
    std::printf("  synchronisation run (4 types):          %9.1f ms (%d out of sync)\n", full, records);
    std::printf("  ratio to the bulk read:                 %9.2f (target under 3)\n", full / bulk);

    // One object at a time through the per-object calls, on a sample.
    const auto procs = db.GetObjectObjects("StoredProcedures");
    const int sample = std::min(500, int(procs->Count()));
    t.start();
    int i = 0;
    for (const auto& o : procs->NewEnum()) {
        if (i++ == sample)
            break;
        sql->GetObjectText(o->DBID());
        vss->ItemContent(o->DBID() + ".sp", false, -1, true);
    }
    const double perObject = ms(t) / sample * p.objects;
    std::printf("  read every text once, object by object: %9.1f ms (from %d objects)\n", perObject, sample);
    std::printf("  ratio to the object-by-object read:     %9.2f\n", full / perObject);
    sql->CloseConnection();
    vss->CloseConnection();
    return 0;
}
