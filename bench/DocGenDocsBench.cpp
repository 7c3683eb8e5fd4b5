// The complete documentation of a project of many objects, written as HTML and
// as .docx (objects with descriptions and three fields each, in four types).
// Prints the time of each format for a quarter, half and all of the objects,
// so that the growth with the number of objects shows.
//
//   bench_docgen_docs [--objects N] [--dir folder]
#include "docgen/FakeVersionedObject.h"
#include "docgen/ListCollection.h"

#include "database/TAVRODatabase.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenProject.h"
#include "docgen/DocGenWord.h"
#include "docgen/frmDocumentGenerationProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QList<std::shared_ptr<TAVROObjectTypeCollection>> project(int objects)
{
    using F = FakeVersionedObject;
    const char* types[] = {"Stored Procedure", "User Defined Function", "View", "Trigger"};
    const char* plural[] = {"Stored Procedures", "User Defined Functions", "Views", "Triggers"};
    QList<QList<std::shared_ptr<TAVRODBObject>>> lists(4);
    for (int i = 0; i < objects; ++i) {
        const int t = i % 4;
        lists[t].append(std::make_shared<F>(
            types[t], QStringLiteral("obj_%1_Customer_Invoice").arg(i), i % 7 ? "dbo" : "sales",
            QStringLiteral("Reads the invoices of one customer & their lines.\r\nUsed by <Billing> %1.").arg(i),
            QList<F::Field>{{"@CustomerID", "int"}, {"@From", "datetime"}, {"@Note", "varchar(200)"}}));
    }
    QList<std::shared_ptr<TAVROObjectTypeCollection>> out;
    for (int t = 0; t < 4; ++t)
        out.append(std::make_shared<ListCollection>(plural[t], lists[t]));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int objects = 10000;
    QString dir;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--objects")
            objects = args[i + 1].toInt();
        else if (args[i] == "--dir")
            dir = args[i + 1];
    }
    QTemporaryDir tmp;
    if (dir.isEmpty())
        dir = tmp.path();
    TAVRODatabase db;
    auto settings = std::make_shared<DocGenProject>();
    using Writer = void (*)(frmDocumentGenerationProgress&, const QList<std::shared_ptr<TAVROObjectTypeCollection>>&);
    const std::pair<const char*, Writer> formats[] = {
        {"html", [](frmDocumentGenerationProgress& w, const QList<std::shared_ptr<TAVROObjectTypeCollection>>& c) {
             DocGenHtml::WriteCompleteDocumentation(w, c);
         }},
        {"docx", [](frmDocumentGenerationProgress& w, const QList<std::shared_ptr<TAVROObjectTypeCollection>>& c) {
             DocGenWord::WriteCompleteDocumentation(w, c);
         }}};
    std::printf("%-6s %9s %10s %12s\n", "format", "objects", "seconds", "bytes");
    for (const int n : {objects / 4, objects / 2, objects}) {
        const auto types = project(n);
        for (const auto& [name, write] : formats) {
            settings->setGenerateName(dir + QStringLiteral("/all_%1.%2").arg(n).arg(QLatin1String(name)));
            frmDocumentGenerationProgress w(db, settings, nullptr);
            w.PrepareSteps(true);
            w.setCurrentStep(4);
            QElapsedTimer timer;
            timer.start();
            write(w, types);
            const double s = timer.nsecsElapsed() / 1e9;
            std::printf("%-6s %9d %10.3f %12lld\n", name, n, s,
                        static_cast<long long>(QFileInfo(settings->GenerateName()).size()));
        }
    }
    return 0;
}
