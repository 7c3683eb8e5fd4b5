// Loading the Northwind install script: through tavro-admin sql -i into the
// embedded server, next to plain SQLite loading the same rows into tables with
// the same indexes, each statement committed alone (WAL, synchronous=NORMAL)
// as the server commits each statement outside a transaction. The plain script
// is derived from the same file at run time.
//
//   bench_schema_load [script]   (default ../shared/data/sample-databases/instnwnd.sql)

#include "platform/sqlite/Sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

// Calls f(i, c) for each character outside '...' strings from `from` on, until f returns true.
template <class F>
void outsideQuotes(const QString& s, qsizetype from, F f)
{
    // A doubled '' toggles twice, so a string stays open past an escaped quote. f is also called
    // for each closing quote.
    bool quoted = false;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == u'\'')
            quoted = !quoted;
        if (!quoted && f(i, s[i]))
            return;
    }
}

// The text from an opening parenthesis at `open` to its match, without both.
QString parenthesised(const QString& s, qsizetype open, qsizetype* end = nullptr)
{
    // If no matching parenthesis is found, the result is empty and *end is left unchanged.
    int depth = 0;
    QString inside;
    outsideQuotes(s, open, [&](qsizetype i, QChar c) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0) {
            if (end)
                *end = i + 1;
            // For example, with s "(a,(b))" and open 0, the match is at 6, so inside is "a,(b)"
            // and *end becomes 7.
            inside = s.mid(open + 1, i - open - 1);
            return true;
        }
        return false;
    });
    return inside;
}

// The body is split on commas that lie outside parentheses and strings, and there is always at
// least one part. For example, "id int, CONSTRAINT pk PRIMARY KEY (a, b)" gives two parts.
QStringList topLevelParts(const QString& body)
{
    QStringList parts;
    int depth = 0;
    qsizetype from = 0;
    outsideQuotes(body, 0, [&](qsizetype i, QChar c) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            parts << body.mid(from, i - from).trimmed();
            from = i + 1;
        }
        return false;
    });
    parts << body.mid(from).trimmed();
    return parts;
}

QString names(const QString& list)
{
    QStringList out;
    // Each entry loses its double quotes and brackets, and everything after its first space is
    // dropped. For example, "[OrderID] ASC, ProductID" becomes "\"OrderID\", \"ProductID\"".
    for (QString n : list.split(u',')) {
        n = n.trimmed();
        n.remove(u'"').remove(u'[').remove(u']');
        n = n.split(u' ').front();
        out << QLatin1Char('"') + n + QLatin1Char('"');
    }
    return out.join(QStringLiteral(", "));
}

// An optional dbo schema in any quoting is followed by the name in one of three capture groups
// (quoted, bracketed or bare), and exactly one of them is filled.
const QString kName = QStringLiteral("(?:(?:\"dbo\"|\\[dbo\\]|dbo)\\.)?(?:\"([^\"]+)\"|\\[([^\\]]+)\\]|(\\w+))");

QString nameIn(const QRegularExpressionMatch& m, int first)
{
    // nameIn returns the first non-empty capture among the three groups that start at first.
    for (int i = first; i < first + 3; ++i)
        if (!m.captured(i).isEmpty())
            return m.captured(i);
    return {};
}

// The tables, indexes and INSERT statements of a T-SQL script as plain SQLite statements, in the script's order.
QStringList plainScript(const QString& script, int& inserts)
{
    // Statements are keyed by their position in the T-SQL script, so the output follows the
    // script's order whichever pass found them.
    std::map<qsizetype, QString> at;
    // One counter shared by all three passes gives the indexes the distinct names i1, i2 and so
    // on.
    int index = 0;
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression table(QStringLiteral("CREATE\\s+TABLE\\s+") + kName + QStringLiteral("\\s*\\("), ci);
    const QRegularExpression column(QStringLiteral("^\\s*(?:\"([^\"]+)\"|\\[([^\\]]+)\\]|(\\w+))"));
    const QRegularExpression key(QStringLiteral("PRIMARY\\s+KEY|UNIQUE"), ci);
    for (auto it = table.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = nameIn(m, 1);
        QStringList columns, keys;
        // capturedEnd() - 1 is the opening parenthesis that ends the table match.
        for (const QString& part : topLevelParts(parenthesised(script, m.capturedEnd() - 1))) {
            const qsizetype k = part.indexOf(key);
            // A table-level CONSTRAINT adds no column. Only a PRIMARY KEY or UNIQUE one becomes a
            // unique index, on the column list after the key words; other constraints are dropped.
            if (part.startsWith(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive)) {
                if (k >= 0)
                    keys << QStringLiteral("CREATE UNIQUE INDEX i%1 ON \"%2\" (%3)")
                                .arg(++index)
                                .arg(name, names(parenthesised(part, part.indexOf(u'(', k))));
                continue;
            }
            // Only the column's name is kept, and its type and options are dropped. A column-level
            // PRIMARY KEY or UNIQUE becomes a one-column unique index.
            const QString c = nameIn(column.match(part), 1);
            columns << QLatin1Char('"') + c + QLatin1Char('"');
            if (k >= 0)
                keys << QStringLiteral("CREATE UNIQUE INDEX i%1 ON \"%2\" (\"%3\")").arg(++index).arg(name, c);
        }
        at[m.capturedStart()] = QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(name, columns.join(QStringLiteral(", ")));
        // The table's index statements are keyed one, two and so on past the table's start. These
        // keys fall inside the CREATE TABLE text, so the indexes come right after the table.
        for (int i = 0; i < keys.size(); ++i)
            at[m.capturedStart() + 1 + i] = keys[i];
    }
    // Group 1 holds UNIQUE, so the name captures start at 2. The optional CLUSTERED or
    // NONCLUSTERED word is dropped.
    const QRegularExpression createIndex(QStringLiteral("CREATE\\s+(UNIQUE\\s+)?(?:(?:NON)?CLUSTERED\\s+)?INDEX\\s+\\S+\\s+ON\\s+")
                                             + kName + QStringLiteral("\\s*\\("),
                                         ci);
    for (auto it = createIndex.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        at[m.capturedStart()] = QStringLiteral("CREATE %1INDEX i%2 ON \"%3\" (%4)")
                                    .arg(m.captured(1).isEmpty() ? QString() : QStringLiteral("UNIQUE "))
                                    .arg(++index)
                                    .arg(nameIn(m, 2), names(parenthesised(script, m.capturedEnd() - 1)));
    }
    // [^(]* skips words such as CLUSTERED up to the column list. The constraint becomes a unique
    // index at the ALTER statement's position.
    const QRegularExpression addKey(QStringLiteral("ALTER\\s+TABLE\\s+") + kName
                                        + QStringLiteral("\\s+ADD\\s+CONSTRAINT\\s+\\S+\\s+(?:PRIMARY\\s+KEY|UNIQUE)[^(]*\\("),
                                    ci);
    for (auto it = addKey.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        at[m.capturedStart()] = QStringLiteral("CREATE UNIQUE INDEX i%1 ON \"%2\" (%3)")
                                    .arg(++index)
                                    .arg(nameIn(m, 1), names(parenthesised(script, m.capturedEnd() - 1)));
    }
    // INSERT [INTO] t ... VALUES (...), to the end of its values: INTO added, 0x... binary as X'...', N'...' as '...'.
    const QRegularExpression insert(QStringLiteral("^[ \\t]*INSERT\\s+(?:INTO\\s+)?"),
                                    ci | QRegularExpression::MultilineOption);
    // N'...' after a comma or an opening parenthesis becomes a plain '...' string.
    static const QRegularExpression unicode(QStringLiteral("([,(]\\s*)N'"));
    // For example, "(1,0x1A2B)" becomes "(1,X'1A2B')", a SQLite blob literal.
    static const QRegularExpression hex(QStringLiteral("([,(])0x([0-9A-Fa-f]*)"));
    inserts = 0;
    // The match is anchored at the start of a line (multiline mode), so INSERT in the middle of a
    // line is not converted.
    for (auto it = insert.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype end = m.capturedEnd();
        const qsizetype values = script.indexOf(QRegularExpression(QStringLiteral("\\bVALUES\\s*\\("), ci), end);
        // An INSERT with no VALUES ( after it is skipped and not counted.
        if (values < 0)
            continue;
        // The call is used here only for end, which it moves past the parenthesis that closes the
        // values.
        parenthesised(script, script.indexOf(u'(', values), &end);
        QString rest = script.mid(m.capturedEnd(), end - m.capturedEnd());
        rest.replace(hex, QStringLiteral("\\1X'\\2'"));
        rest.replace(unicode, QStringLiteral("\\1'"));
        // The statement now starts with the table name, and only that leading [name] is turned
        // into "name".
        rest.replace(QRegularExpression(QStringLiteral("^\\[([^\\]]+)\\]")), QStringLiteral("\"\\1\""));
        at[m.capturedStart()] = QStringLiteral("INSERT INTO ") + rest;
        ++inserts;
    }
    QStringList out;
    // The map is read in ascending key order, which is the script's order.
    for (const auto& [pos, sql] : at)
        out << sql;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString script = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(TAVRO_SOURCE_DIR "/../shared/data/sample-databases/instnwnd.sql");
    QFile f(script);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(script));
        return 1;
    }
    const QString text = QString::fromUtf8(f.readAll());
    QTemporaryDir dir;

    // The embedded server, as a user loads a script.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches every tavro-admin run through the environment, since none of the
    // commands carries one.
    env.insert(QStringLiteral("TAVRO_PASSWORD"), QStringLiteral("Bench#1"));
    auto admin = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        // The default Truncate mode empties out.txt on each run, so it holds only the sql run's
        // output when it is read.
        p.setStandardOutputFile(dir.filePath(QStringLiteral("out.txt")));
        p.start(QStringLiteral(TAVRO_ADMIN), args);
        p.waitForFinished(-1);
        return p.exitCode();
    };
    const QString folder = dir.filePath(QStringLiteral("srv"));
    if (admin({"server", "init", folder}) != 0 || admin({"server", "create-database", folder, "Northwind"}) != 0) {
        std::fprintf(stderr, "cannot set up the server\n");
        return 1;
    }
    QElapsedTimer timer;
    // The time covers the whole tavro-admin process, from its start to its exit.
    timer.start();
    const int status = admin({"sql", "-S", "embedded:" + folder, "-U", "sa", "-d", "Northwind", "-i", script});
    const double server = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QFile out(dir.filePath(QStringLiteral("out.txt")));
    out.open(QIODevice::ReadOnly);
    // Error messages are counted by how often "Msg " occurs in the output.
    const int errors = static_cast<int>(out.readAll().count("Msg "));

    // Plain SQLite: the same rows into the same tables and indexes.
    int inserts = 0;
    // The conversion runs before the timer restarts, so only loading is timed.
    const QStringList plain = plainScript(text, inserts);
    timer.restart();
    qint64 rows = 0;
    int failed = 0;
    {
        // The scope closes the database before the time is read, so closing is included in the
        // time.
        sqlite::Database db(dir.filePath(QStringLiteral("plain.db")), sqlite::Database::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // No transaction is opened, so each exec commits by itself, as the server does.
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        for (const QString& statement : plain) {
            try {
                db.exec(statement);
                // Only INSERT statements that succeed are counted.
                rows += statement.startsWith(QLatin1String("INSERT")) ? 1 : 0;
            } catch (const sqlite::Error& e) {
                // Only the first five failures are printed.
                if (++failed <= 5)
                    std::fprintf(stderr, "plain SQLite: %s\n", e.what());
            }
        }
    }
    const double sqlite = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("%s: %lld bytes, %d INSERT statements\n", qPrintable(script), static_cast<long long>(f.size()), inserts);
    std::printf("embedded server (tavro-admin sql -i): %8.3f s  (exit %d, %d error messages)\n", server, status, errors);
    std::printf("plain SQLite (library, same rows and indexes): %8.3f s  (%lld rows)\n", sqlite,
                static_cast<long long>(rows));
    std::printf("ratio: loading instnwnd.sql\t%.3f s\tSQLite %.3f s\t%.2fx\t<= 3x\n", server, sqlite,
                sqlite > 0 ? server / sqlite : 0.0);
    return 0;
}
