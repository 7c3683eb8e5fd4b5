// The whole-database steps on a project of a big legacy database: 5,000
// procedures, 1,000 views, 500 functions and 52 triggers, 18 to 208 lines each,
// with parameters, view columns and some permissions, and an empty store.
// Measured through the real collections, embedded server and version store:
//   - the first synchronisation's "Make all changes in VSS" and Apply (once:
//     it fills the store),
//   - the script of all objects, with drops and permissions, written to its file,
//   - the documentation of all objects, HTML and Word,
// each next to reading every text once in bulk (one query per type).
// With --before each step also runs one object at a time, as before the bulk reads.
// --only script|html|word runs that step alone (no first-sync figure), for profiling it.
// Run: build-bench/bench/bench_bulk_steps [--before] [--sync-only] [--only STEP] [procedures]   (default 5000)
#include "BenchProject.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "database/TAVRODatabase.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenProject.h"
#include "docgen/DocGenWord.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "objects/TAVROObjectType.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Types.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "scripts/ScriptCollectors.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptWriter.h"
#include "sync/frmSyncProcess.h"
#include "sync/frmSyncResults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::ms;

// Valid T-SQL of 18 to 208 lines (about 40 characters each), by the object's number.
QString body(const QString& create, const QString& name, int i)
{
    const int lines = 18 + (i * 37) % 191;
    QString text = QStringLiteral("%1 dbo.%2").arg(create, name);
    if (create.contains(u"FUNCTION"))
        text += QStringLiteral("()\r\nRETURNS int\r\nAS\r\nBEGIN\r\n");
    else if (create.contains(u"TRIGGER"))
        text += QStringLiteral(" ON dbo.Orders FOR INSERT\r\nAS\r\n");
    else
        text += QStringLiteral("\r\nAS\r\n");
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("    -- step %1 of the work, %2\r\n").arg(line, 3).arg(i);
    if (create.contains(u"FUNCTION"))
        text += QStringLiteral("RETURN 1\r\nEND\r\n");
    else if (create.contains(u"VIEW"))
        text += QStringLiteral("SELECT 1 AS One\r\n");
    else
        text += QStringLiteral("SELECT 1\r\n");
    return text;
}

void build(bench::BenchProject& p, int n)
{
    const std::vector<bench::BenchType> types = {{"P", ".sp", "CREATE PROCEDURE", n},
                                                 {"V", ".vw", "CREATE VIEW", n / 5},
                                                 {"FN", ".udf", "CREATE FUNCTION", n / 10},
                                                 {"TR", ".trg", "CREATE TRIGGER", std::max(1, n * 52 / 5000)}};
    const dbserver::SqlType integer = dbserver::SqlType::of(QStringLiteral("int"));
    const dbserver::SqlType text = dbserver::SqlType::of(QStringLiteral("varchar"), 40);
    QStringList grants;
    bench::buildBenchProject(
        p, "Legacy", types,
        [&](dbserver::EngineSession& s, const bench::BenchType& type, int i, const QString& name, qint64 id) {
            s.catalog().insertText(id, body(type.create, name, i));
            if (type.xtype[0] != 'T') {
                s.catalog().insertColumn(id, type.xtype[0] == 'V' ? QStringLiteral("OrderID") : QStringLiteral("@OrderID"),
                                         1, integer, false, false);
                s.catalog().insertColumn(id, type.xtype[0] == 'V' ? QStringLiteral("Note") : QStringLiteral("@Note"), 2,
                                         text, true, false);
            }
            if (i % 10 == 0 && type.xtype[0] != 'T')
                grants << QStringLiteral("GRANT %1 ON dbo.%2 TO Clerks")
                              .arg(type.xtype[0] == 'V' ? QStringLiteral("SELECT") : QStringLiteral("EXECUTE"), name);
        },
        [&](const QString&, const dbclient::ConnectionString& cs) {
            dbclient::Connection c;
            c.Open(cs.toString());
            c.Execute(QStringLiteral("EXEC sp_addrole 'Clerks'"));
            c.Execute(QStringLiteral("EXEC sp_addrole 'Auditors'"));
            c.Execute(grants.join(u'\n'));
            c.Close();
        });
}

// The synchronisation run, then all made in VSS and applied, the rows applied
// together or one at a time, with the results window shown; the time of
// making and applying.
double syncIntoStore(TAVRODatabase& db, bool together, int* rows = nullptr, int* left = nullptr)
{
    frmSyncProcess run(db);
    run.InitStepList();
    run.BuildSyncSteps();
    run.RunSteps();
    frmSyncResults results(db, run.SyncRecords());
    results.setAddInBulk(together);
    results.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    results.MakeAll(SyncRules::DirectionVSS);
    results.ApplySyncChanges();
    const double took = ms(t);
    if (rows)
        *rows = run.RecordCount();
    if (left)
        *left = int(results.SyncRowData().size());
    return took;
}

void ratio(const char* path, double thisMs, double referenceMs)
{
    std::printf("ratio: %s\t%.2f s\tone bulk read of the texts %.2f s\t%.1fx\t<= 3x and <= 3 s\n", path, thisMs / 1000,
                referenceMs / 1000, thisMs / referenceMs);
}

// The first synchronisation on a new project: all made in VSS, then Apply;
// rows applied together or one at a time.
double firstSync(int n, bool together)
{
    bench::BenchProject p;
    build(p, n);
    TAVRODatabase db;
    db.setProject(p.project);
    int rows = 0, left = 0;
    const double took = syncIntoStore(db, together, &rows, &left);
    std::printf("  first sync, all made in VSS + Apply, %s: %9.1f ms (%d rows, %d left)\n",
                together ? "together" : "row by row", took, rows, left);
    p.project->SQL()->CloseConnection();
    p.project->VSS()->CloseConnection();
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    ui::setService(std::make_shared<ui::ScriptedService>());
    // --before also runs each step one object at a time, as it ran before the bulk reads.
    const QStringList args = app.arguments();
    const bool before = args.contains(QStringLiteral("--before"));
    int n = 5000;
    for (const QString& a : args.mid(1))
        if (a.toInt() > 0)
            n = a.toInt();
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
    const auto wanted = [&](const char* step) { return only.isEmpty() || only == QLatin1String(step); };

    QElapsedTimer t;
    if (before && only.isEmpty())
        firstSync(n, false);
    const double sync = only.isEmpty() ? firstSync(n, true) : 0;
    // --sync-only: the first synchronisation alone, for profiling it.
    if (args.contains(QStringLiteral("--sync-only")))
        return 0;

    // The project after its first synchronisation: every object on both sides.
    bench::BenchProject p;
    t.start();
    build(p, n);
    std::printf("%d modules, built in %.1f s\n", p.objects, ms(t) / 1000);
    const auto sql = p.project->SQL();
    TAVRODatabase db;
    db.setProject(p.project);
    syncIntoStore(db, true);

    // The reference: every text once, one query per type.
    std::vector<double> reads;
    qsizetype chars = 0;
    for (int round = 0; round < 5; ++round) {
        t.start();
        chars = 0;
        for (VersionedObjectKind kind : TAVROObjectType::Kinds())
            for (const QString& text : sql->GetObjectTexts(TAVROObjectType::Get(kind).XTypes()))
                chars += text.size();
        reads.push_back(ms(t));
    }
    const double read = median(reads);
    std::printf("  read every text once, in bulk:        %9.1f ms (%.1f MB of text)\n", read, double(chars) / 1e6);

    // The script of all objects with drops and permissions, as the wizard collects and writes it.
    const auto script = [&](bool bulk, int rounds) {
        std::vector<double> runs;
        qsizetype size = 0;
        for (int round = 0; round < rounds; ++round) {
            t.start();
            ScriptCreator creator;
            creator.setDropObjects(true);
            creator.setCreatePermission(true);
            const auto types = db.GetItemsForScriptGen();
            for (const auto& type : types->NewEnum())
                for (const auto& o : ScriptCollectors::LiveObjects(db, type->Key()).objects)
                    if (o->InSQL()) {
                        auto e = creator.ObjectsToScript().Add();
                        e->setScriptObject(o);
                        e->setAction(ScriptActionCreate);
                    }
            // Written to its file as the wizard writes it.
            const QString file = p.dir.filePath(QStringLiteral("all.sql"));
            modFSO::TextFileWriter out(file);
            ScriptWriter::Hooks hooks;
            hooks.readInBulk = bulk;
            hooks.output = [&out](QStringView piece) { out.Write(piece); };
            ScriptWriter::BuildScript(creator, ScriptTypeAll, QDateTime::currentDateTime(), hooks);
            out.Commit();
            runs.push_back(ms(t));
            size = QFileInfo(file).size();
            if (bulk && round == 0 && TAVROSQL::SQLDMOInstalled()) {
                // The wizard's check that the server parses what was written.
                QElapsedTimer parse;
                parse.start();
                ScriptWriter::FirstFailingBatch(modFSO::ReadTextFile(file),
                                                [&](const QString& text) { return sql->ParseSQL(text); });
                std::printf("  the written script parsed by the server: %9.1f ms\n", ms(parse));
            }
        }
        std::printf("  script of all objects, drops, rights, to its file, %s: %9.1f ms (%.1f MB)\n",
                    bulk ? "in bulk" : "object by object", median(runs), double(size) / 1e6);
        return median(runs);
    };
    if (before && wanted("script"))
        script(false, 1);
    const double scriptBulk = wanted("script") ? script(true, 3) : 0;

    // The documentation of all objects.
    auto settings = std::make_shared<DocGenProject>();
    using Write = void (*)(frmDocumentGenerationProgress&, const QList<std::shared_ptr<TAVROObjectTypeCollection>>&, bool);
    const std::pair<const char*, Write> writers[] = {{"html", DocGenHtml::WriteCompleteDocumentation},
                                                     {"docx", DocGenWord::WriteCompleteDocumentation}};
    const auto document = [&](int w, bool bulk, int rounds) {
        std::vector<double> runs;
        for (int round = 0; round < rounds; ++round) {
            settings->setGenerateName(p.dir.filePath(QStringLiteral("all.%1").arg(QLatin1String(writers[w].first))));
            frmDocumentGenerationProgress window(db, settings, nullptr);
            window.PrepareSteps(true);
            t.start();
            window.setCurrentStep(0);
            writers[w].second(window, window.LoadObjectTypes(), bulk);
            runs.push_back(ms(t));
        }
        std::printf("  documentation of all objects, %s, %s: %9.1f ms\n", writers[w].first,
                    bulk ? "in bulk" : "object by object", median(runs));
        return median(runs);
    };
    double docs[2] = {0, 0};
    const char* steps[2] = {"html", "word"};
    for (int w = 0; w < 2; ++w) {
        if (!wanted(steps[w]))
            continue;
        if (before)
            document(w, false, 1);
        docs[w] = document(w, true, 3);
    }

    if (only.isEmpty())
        ratio("first synchronisation, all made in VSS + Apply, 6,552 modules", sync, read);
    if (wanted("script"))
        ratio("script of all objects with drops and permissions, 6,552 modules", scriptBulk, read);
    if (wanted("html"))
        ratio("documentation of all objects, HTML, 6,552 modules", docs[0], read);
    if (wanted("word"))
        ratio("documentation of all objects, Word, 6,552 modules", docs[1], read);
    sql->CloseConnection();
    p.project->VSS()->CloseConnection();
    return 0;
}
