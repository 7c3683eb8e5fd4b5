// The object text editor window on a large text: opening a 1 MB and a 10 MB
// procedure text from its working file (window built, file read, text shown
// and painted) and typing 1,000 characters into it, each keystroke with its
// caret report, status panel and stored window size, and a repaint. Runs
// offscreen on the shared bench database (a few objects suffice).
// Run: build/bench/bench_editor [MB ...]
#include "BenchDatabase.h"

#include "core/TAVROProject.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "database/TAVRODatabase.h"
#include "editors/SQLTextEditor.h"
#include "editors/frmEditObjectText.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double ms(qint64 ns) { return double(ns) / 1e6; }

// A procedure of about `bytes` bytes in lines of a typical length.
QString bigText(qint64 bytes)
{
    QString text = QStringLiteral("CREATE PROCEDURE dbo.usp_Big\r\nAS\r\n");
    text.reserve(bytes + 200);
    int i = 0;
    while (text.size() < bytes) {
        text += QStringLiteral("    SELECT o.OrderId, o.CustomerId, SUM(l.Qty * l.Price) AS Total -- line %1\r\n"
                               "    FROM dbo.Orders o JOIN dbo.OrderLines l ON l.OrderId = o.OrderId WHERE o.Id = %1\r\n")
                    .arg(i++);
    }
    return text;
}

void run(TAVRODatabase& db, int mb)
{
    auto object = db.NewItemOfType(QStringLiteral("StoredProcedure"));
    modFSO::WriteTextFile(object->FileName(), bigText(qint64(mb) * 1024 * 1024));

    QElapsedTimer t;
    t.start();
    frmEditObjectText* w = OpenNewObjectEditor(db, object, QString());
    QApplication::processEvents();
    const qint64 open = t.nsecsElapsed();

    // Typing in the middle of the text, where the lexer has the most to do.
    QsciScintilla* ed = w->txtSQL()->ctrlHWnd();
    ed->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, ed->lines() / 2);
    QApplication::processEvents();
    std::vector<qint64> keys;
    keys.reserve(1000);
    const QString chars = QStringLiteral("SELECT x FROM y WHERE z = 1 ");
    for (int i = 0; i < 1000; ++i) {
        const QChar c = chars.at(i % chars.size());
        const int key = c == u' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode());
        t.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(ed, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(ed, &release);
        QApplication::processEvents();
        keys.push_back(t.nsecsElapsed());
    }
    std::sort(keys.begin(), keys.end());
    qint64 sum = 0;
    for (qint64 k : keys)
        sum += k;
    std::printf("  %3d MB text  open %8.1f ms   keystroke mean %6.2f ms  median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n",
                mb, ms(open), ms(sum) / double(keys.size()), ms(keys[keys.size() / 2]), ms(keys[keys.size() * 99 / 100]),
                ms(keys.back()));
    std::fflush(stdout);
    w->CloseItem(true);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QApplication app(argc, argv);

    bench::BenchDatabase data = bench::makeBenchDatabase(10);
    TAVRODatabase db;
    auto project = std::make_shared<TAVROProject>();
    project->setName(QStringLiteral("Bench"));
    project->setSQL(data.sql);
    project->setVSS(data.vss);
    db.setProject(project);

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1, 10};
    std::printf("object text editor, offscreen, 1,000 characters typed\n");
    for (int mb : sizes)
        run(db, mb);
    data.sql->CloseConnection();
    return 0;
}
