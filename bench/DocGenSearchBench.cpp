// The object-name search of a module run on a generated client code base
// (20,000 files, 5,000 objects by default) and one large file (300 MB by
// default, made on the first run and kept in the bench folder), next to
// ripgrep searching the same files for the same spellings with -F -f. Prints
// the times, their ratio and the peak memory of the search.
//
//   bench_docgen_search [--files N] [--objects M] [--big-mb B] [--dir folder] [--threads T]
//                       [--rounds R] [--ignore-case 1]
//
// --big-mb 0 leaves the large file out.
// --ignore-case also times rg -F -i -f, which matches as the search does but is
// far slower with thousands of patterns.
#include "docgen/FakeObject.h"
#include "docgen/DocGenFiles.h"
#include "docgen/ObjectNameSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

namespace {

const char* kWords[] = {"Customer", "Invoice", "Order", "Line", "Stock", "Price", "Account", "Ledger", "Tax",
                        "Supplier", "Payment", "Report", "Audit", "User", "Role", "Batch", "Item", "Note"};
const char* kPrefixes[] = {"usp_", "udf_", "vw", "trg_"};

QString objectName(int i)
{
    const int w = static_cast<int>(std::size(kWords));
    return QStringLiteral("%1%2%3%4")
        .arg(QLatin1String(kPrefixes[i % 4]), QLatin1String(kWords[(i / 4) % w]),
             QLatin1String(kWords[(i / 4 / w) % w]))
        .arg(i);
}

QString ownerOf(int i)
{
    return i % 7 == 0 ? QStringLiteral("sales") : QStringLiteral("dbo");
}

// Files of client code that mention objects in every written form now and then.
void generate(const QString& dir, int files, int objects)
{
    QDir().mkpath(dir);
    QRandomGenerator rng(26);
    const QStringList code = {
        "    Dim rs As ADODB.Recordset\r\n",
        "    Set cn = New ADODB.Connection\r\n",
        "    If rs.EOF Then Exit Function\r\n",
        "    strSQL = strSQL & \" WHERE ID = \" & lngID\r\n",
        "    ' keep the totals in step with the ledger\r\n",
        "    For i = 1 To colItems.Count: Total = Total + colItems(i).Amount: Next\r\n",
        "    Call LogMessage(\"Processing item \" & CStr(i), vbInformation)\r\n",
        "End Sub\r\n\r\nPrivate Sub cmdOK_Click()\r\n",
    };
    for (int f = 0; f < files; ++f) {
        QString text;
        text.reserve(9000);
        text += QStringLiteral("Attribute VB_Name = \"mod%1\"\r\nOption Explicit\r\n\r\n").arg(f);
        const int lines = 120 + rng.bounded(120);
        for (int l = 0; l < lines; ++l) {
            if (rng.bounded(12) == 0) {
                const int o = rng.bounded(objects);
                const QString n = objectName(o), ow = ownerOf(o);
                switch (rng.bounded(6)) {
                case 0: text += "    Set rs = cn.Execute(\"" + n + " \" & lngID)\r\n"; break;
                case 1: text += "    cmd.CommandText = \"[" + n + "]\"\r\n"; break;
                case 2: text += "    cn.Execute \"EXEC " + ow + "." + n + " 1\"\r\n"; break;
                case 3: text += "    strSQL = \"SELECT * FROM " + ow + ".[" + n + "]\"\r\n"; break;
                case 4: text += "    ' uses [" + ow + "]." + n.toUpper() + "\r\n"; break;
                default: text += "    sp = \"[" + ow + "].[" + n + "]\"\r\n"; break;
                }
            } else {
                text += code[rng.bounded(code.size())];
            }
        }
        QFile out(QStringLiteral("%1/f%2/mod%3.bas").arg(dir).arg(f % 100).arg(f));
        QDir().mkpath(QFileInfo(out).path());
        if (out.open(QIODevice::WriteOnly))
            out.write(text.toUtf8());
    }
    QFile patterns(dir + "/../patterns.txt");
    if (patterns.open(QIODevice::WriteOnly)) {
        for (int o = 0; o < objects; ++o)
            for (const QString& s : DocGenSearch::ObjectNameSpellings(objectName(o), ownerOf(o)))
                patterns.write(s.toUtf8() + "\n");
    }
}

// The same kind of client code in one large file, written as it is made.
void generateBig(const QString& path, qint64 megabytes, int objects)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path + ".part");
    if (!out.open(QIODevice::WriteOnly))
        return;
    QRandomGenerator rng(39);
    const QByteArray code[] = {
        "    Dim rs As ADODB.Recordset\r\n", "    If rs.EOF Then Exit Function\r\n",
        "    strSQL = strSQL & \" WHERE ID = \" & lngID\r\n", "    ' keep the totals in step with the ledger\r\n",
        "    Call LogMessage(\"Processing item \" & CStr(i), vbInformation)\r\n",
    };
    QByteArray buffer;
    for (qint64 written = 0; written < megabytes << 20;) {
        buffer.clear();
        while (buffer.size() < (1 << 20)) {
            if (rng.bounded(2000) == 0)
                buffer += "    Set rs = cn.Execute(\"" + objectName(rng.bounded(objects)).toUtf8() + " \" & lngID)\r\n";
            else
                buffer += code[rng.bounded(static_cast<int>(std::size(code)))];
        }
        out.write(buffer);
        written += buffer.size();
    }
    out.close();
    QFile::rename(path + ".part", path);
}

// The peak resident memory of the process in MB since the last reset.
double peakMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double rgSeconds(const QStringList& paths, const QString& patterns, const QString& flags, QString* lines)
{
    QString quoted;
    for (const QString& p : paths)
        quoted += QStringLiteral(" '%1'").arg(p);
    QElapsedTimer t;
    t.start();
    // Through a pipe: ripgrep stops at the first match of a file when it writes to /dev/null.
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("rg %1 -f '%2'%3 | wc -l").arg(flags, patterns, quoted)});
    p.waitForFinished(-1);
    if (lines)
        *lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int files = 20000, objects = 5000, threads = 0, rounds = 3, bigMB = 300;
    bool ignoreCase = false;
    QString base = QDir::tempPath() + "/tavro-docgen-bench";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--files") files = args[i + 1].toInt();
        else if (args[i] == "--objects") objects = args[i + 1].toInt();
        else if (args[i] == "--big-mb") bigMB = args[i + 1].toInt();
        else if (args[i] == "--dir") base = args[i + 1];
        else if (args[i] == "--threads") threads = args[i + 1].toInt();
        else if (args[i] == "--rounds") rounds = args[i + 1].toInt();
        else if (args[i] == "--ignore-case") ignoreCase = args[i + 1] == "1";
    }
    const QString tag = QStringLiteral("%1x%2").arg(files).arg(objects);
    const QString dir = base + "/" + tag + "/files";
    const QString patterns = base + "/" + tag + "/patterns.txt";
    if (!QFile::exists(patterns)) {
        std::printf("generating %d files and %d objects in %s\n", files, objects, qPrintable(dir));
        generate(dir, files, objects);
    }

    const QString big = QStringLiteral("%1/big-%2mb/big.bas").arg(base).arg(bigMB);
    if (bigMB > 0 && !QFile::exists(big)) {
        std::printf("generating a file of %d MB: %s\n", bigMB, qPrintable(big));
        generateBig(big, bigMB, objects);
    }

    QList<QList<std::shared_ptr<TAVRODBObject>>> types(4);
    for (int o = 0; o < objects; ++o)
        types[o % 4].append(FakeObject::make(objectName(o), ownerOf(o)));
    QList<std::shared_ptr<DocGenFile>> list;
    for (int f = 0; f < files; ++f) {
        auto d = std::make_shared<DocGenFile>();
        d->setFileName(QStringLiteral("%1/f%2/mod%3.bas").arg(dir).arg(f % 100).arg(f));
        list.append(d);
    }
    if (bigMB > 0) {
        auto d = std::make_shared<DocGenFile>();
        d->setFileName(big);
        list.insert(list.size() / 2, d);
    }

    double best = 1e9, peak = 0;
    qint64 records = 0;
    qint32 found = 0;
    const double before = peakMB();
    for (int r = 0; r < rounds; ++r) {
        for (const auto& f : list)
            f->FoundClear();
        resetPeak();
        QElapsedTimer t;
        t.start();
        const auto table = DocGenSearch::FindObjectsInFiles(list, types, {}, threads);
        best = std::min(best, t.nsecsElapsed() / 1e9);
        peak = std::max(peak, peakMB());
        records = 0;
        for (const auto& f : list)
            records += f->FoundCount();
        found = 0;
        for (int ty = 1; ty <= 4; ++ty)
            found += table.FoundObjectCount(ty);
    }
    const DocGenSearch::ScanLimits limits;
    std::printf("search: %.3f s (best of %d), peak memory %.0f MB (%.0f MB before the search; bound %lld MB), "
                "%lld records, %d distinct objects found, %d files%s\n",
                best, rounds, peak, before, static_cast<long long>(200 + 2 * (limits.blockBytes >> 20)),
                static_cast<long long>(records), found, static_cast<int>(list.size()),
                bigMB > 0 ? qPrintable(QStringLiteral(" (one of %1 MB)").arg(bigMB)) : "");

    const QStringList searched = bigMB > 0 ? QStringList{dir, big} : QStringList{dir};
    QString rgLines;
    double rg = 1e9;
    for (int r = 0; r < rounds; ++r)
        rg = std::min(rg, rgSeconds(searched, patterns, "-F", &rgLines));
    std::printf("rg -F -f: %.3f s (best of %d), %s matching lines\n", rg, rounds, qPrintable(rgLines));
    std::printf("ratio search / rg -F -f: %.2f (target <= 1.5)\n", best / rg);
    if (ignoreCase) {
        const double rgi = rgSeconds(searched, patterns, "-F -i", &rgLines);
        std::printf("rg -F -i -f: %.3f s, %s matching lines; ratio %.3f\n", rgi, qPrintable(rgLines), best / rgi);
    }
    return 0;
}
