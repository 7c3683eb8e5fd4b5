#include "admin/AdminCommands.h"

#include "core/modParser.h"
#include "platform/base/TextFile.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SqlError.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace admin {

namespace {

int serverUsage()
{
    fail(QStringLiteral("usage: server init <folder> | server create-database <folder> <name> | "
                        "server tempdb-limit <folder> <megabytes> | server check <folder>"));
    return 2;
}

int sqlUsage()
{
    fail(QStringLiteral("usage: sql -S <server> [-d <db>] (-U <login> | -E) [-i <file> | -Q <text>] [-s <sep>] [-h -1]"));
    return 2;
}

// A value as the tool prints it; NULL is the word NULL. Money and decimals with their column's scale,
// a real with the digits of its single precision.
QString printed(const QVariant& v, int scale, bool real)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (scale >= 0)
        return dbclient::scaledText(v, scale);
    if (real && v.typeId() == QMetaType::Double)
        return dbclient::realText(v.toDouble());
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default: return v.toString();
    }
}

// Appends the digits of n.
void appendNumber(QString& line, qlonglong n)
{
    char16_t digits[24];
    char16_t* end = digits + std::size(digits);
    char16_t* p = end;
    qulonglong u = n < 0 ? 0 - qulonglong(n) : qulonglong(n);
    do {
        *--p = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0)
        *--p = u'-';
    line.append(QStringView(p, end));
}

// Appends a value as printed() writes it, the most common types without a string of their own.
void appendPrinted(QString& line, const QVariant& v, int scale, bool real)
{
    if (v.isNull()) {
        line += QLatin1String("NULL");
        return;
    }
    // Text is printed as it is, whatever its column's scale.
    if (v.typeId() == QMetaType::QString) {
        line += *static_cast<const QString*>(v.constData());
        return;
    }
    if (scale < 0) {
        switch (v.typeId()) {
        case QMetaType::Int:
            appendNumber(line, *static_cast<const int*>(v.constData()));
            return;
        case QMetaType::LongLong:
            appendNumber(line, *static_cast<const qlonglong*>(v.constData()));
            return;
        case QMetaType::QDateTime: {
            // yyyy-MM-dd HH:mm:ss.zzz
            const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
            const QDate d = dt.date();
            const QTime t = dt.time();
            if (!d.isValid() || !t.isValid() || d.year() < 1000 || d.year() > 9999)
                break;
            char16_t text[23];
            const auto put = [&text](int at, int value, int width) {
                for (int i = at + width - 1; i >= at; --i, value /= 10)
                    text[i] = char16_t(u'0' + value % 10);
            };
            put(0, d.year(), 4);
            text[4] = u'-';
            put(5, d.month(), 2);
            text[7] = u'-';
            put(8, d.day(), 2);
            text[10] = u' ';
            put(11, t.hour(), 2);
            text[13] = u':';
            put(14, t.minute(), 2);
            text[16] = u':';
            put(17, t.second(), 2);
            text[19] = u'.';
            put(20, t.msec(), 3);
            line.append(QStringView(text, std::size(text)));
            return;
        }
        default:
            break;
        }
    }
    line += printed(v, scale, real);
}

// A batch after a GO goes to the server from the line after the GO, so that its
// line numbers are counted as the server counts them (blank lines and comments
// before its first statement included).
QString afterGoLine(const QString& batch)
{
    qsizetype i = 0;
    while (i < batch.size() && (batch[i] == u' ' || batch[i] == u'\t'))
        ++i;
    if (i < batch.size() && batch[i] == u'\r')
        ++i;
    return i < batch.size() && batch[i] == u'\n' ? batch.mid(i + 1) : batch;
}

// Ctrl+C while batches run: the first stops the running batch (the server cancels it and
// no further batch is sent), the second ends the program at once. The handler only writes
// to a pipe; a thread of its own does the rest.
class Interrupts {
public:
    explicit Interrupts(std::function<void()> cancel) : m_cancel(std::move(cancel))
    {
        if (::pipe2(s_pipe, O_CLOEXEC) != 0)
            return;
        struct sigaction sa = {};
        sa.sa_handler = [](int) {
            const char c = 'i';
            [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &c, 1);
        };
        sigemptyset(&sa.sa_mask);
        // A write to a full pipe or terminal goes on after the signal: interrupted, the
        // output stream would give up and drop the rest, the cancel message included.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &m_previous);
        m_watcher = std::thread([this] {
            char c = 0;
            int seen = 0;
            while (::read(s_pipe[0], &c, 1) == 1 && c == 'i') {
                if (++seen > 1)
                    ::_exit(130);
                m_interrupted = true;
                m_cancel();
            }
        });
    }
    ~Interrupts()
    {
        if (!m_watcher.joinable())
            return;
        sigaction(SIGINT, &m_previous, nullptr);
        const char c = 'q';
        [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &c, 1);
        m_watcher.join();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
    }
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;
    bool interrupted() const { return m_interrupted; }

private:
    static inline int s_pipe[2] = {-1, -1};
    std::function<void()> m_cancel;
    std::atomic<bool> m_interrupted{false};
    struct sigaction m_previous = {};
    std::thread m_watcher;
};

} // namespace

int runServer(const QStringList& args)
{
    if (args.isEmpty())
        return serverUsage();
    try {
        if (args[0] == QLatin1String("init") && args.size() == 2) {
            // The sa password is asked for like every other password: never a built-in one.
            dbserver::Server(args[1]).init(readPassword());
            return 0;
        }
        if (args[0] == QLatin1String("create-database") && args.size() == 3) {
            dbserver::Server server(args[1]);
            if (!server.exists()) {
                fail(QStringLiteral("no server in %1").arg(args[1]));
                return 1;
            }
            server.createDatabase(args[2]);
            return 0;
        }
        if (args[0] == QLatin1String("check") && args.size() == 2) {
            bool damaged = false;
            QTextStream out(stdout);
            for (const auto& [name, report] : dbserver::Server(args[1]).check()) {
                damaged = damaged || report != QLatin1String("ok");
                out << name << ": " << QString(report).replace(u'\n', QStringLiteral("\n  ")) << '\n';
            }
            return damaged ? 1 : 0;
        }
        if (args[0] == QLatin1String("tempdb-limit") && args.size() == 3) {
            bool number = false;
            const qint64 mb = args[2].toLongLong(&number);
            dbserver::Server server(args[1]);
            if (!server.exists()) {
                fail(QStringLiteral("no server in %1").arg(args[1]));
                return 1;
            }
            if (!number || mb <= 0)
                return serverUsage();
            server.setTempLimit(mb);
            return 0;
        }
    } catch (const dbserver::SqlError& e) {
        fail(e.text());
        return 1;
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return 1;
    }
    return serverUsage();
}

int runSql(const QStringList& args)
{
    QString server, database, login, file, query, separator = QStringLiteral("\t");
    bool trusted = false, header = true, hasQuery = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::invalid_argument("missing value");
            return args[++i];
        };
        try {
            if (a == QLatin1String("-S"))
                server = value();
            else if (a == QLatin1String("-d"))
                database = value();
            else if (a == QLatin1String("-U"))
                login = value();
            else if (a == QLatin1String("-E"))
                trusted = true;
            else if (a == QLatin1String("-i"))
                file = value();
            else if (a == QLatin1String("-Q")) {
                query = value();
                hasQuery = true;
            } else if (a == QLatin1String("-s"))
                separator = value();
            else if (a == QLatin1String("-h")) {
                if (value() != QLatin1String("-1"))
                    return sqlUsage();
                header = false;
            } else if (a == QLatin1String("-P")) {
                fail(QStringLiteral("passwords are read from TAVRO_PASSWORD or standard input, never from an argument"));
                return 2;
            } else
                return sqlUsage();
        } catch (const std::invalid_argument&) {
            return sqlUsage();
        }
    }
    if (server.isEmpty() || trusted == !login.isEmpty() || (hasQuery && !file.isEmpty()))
        return sqlUsage();

    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Driver"), QStringLiteral("{SQL Server}"));
    cs.set(QStringLiteral("Server"), server);
    cs.set(QStringLiteral("Database"), database);
    if (trusted) {
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    } else {
        cs.set(QStringLiteral("Uid"), login);
        cs.set(QStringLiteral("Pwd"), readPassword());
    }

    QString script;
    if (hasQuery) {
        script = query;
    } else if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read %1").arg(file));
            return 1;
        }
        script = platform::decodeText(f.readAll()).text;
    } else {
        const std::string rest((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        script = platform::decodeText(QByteArray::fromStdString(rest)).text;
    }

    QTextStream out(stdout);
    bool failed = false;
    std::vector<int> scales; // of the columns of the rows being printed
    std::vector<bool> reals;
    QString line; // one row's text, its memory kept from row to row
    auto printRow = [&](const QVariantList& row) {
        line.resize(0); // unlike clear(), keeps the memory
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                line += separator;
            appendPrinted(line, row[i], i < qsizetype(scales.size()) ? scales[std::size_t(i)] : -1,
                          i < qsizetype(reals.size()) && reals[std::size_t(i)]);
        }
        line += u'\n';
        out << line;
    };
    auto print = [&](const dbclient::ResultItem& item) {
        switch (item.kind) {
        case dbclient::ResultItem::Kind::Rows: {
            scales.clear();
            reals.clear();
            for (const dbclient::Column& c : item.rows.columns()) {
                scales.push_back(c.scale);
                reals.push_back(c.type.compare(QLatin1String("real"), Qt::CaseInsensitive) == 0);
            }
            if (header) {
                QStringList names;
                for (const dbclient::Column& c : item.rows.columns())
                    names << c.name;
                out << names.join(separator) << '\n';
            }
            for (const QVariantList& row : item.rows.rows())
                printRow(row);
            break;
        }
        case dbclient::ResultItem::Kind::RowCount:
            out << '(' << item.count << " rows affected)\n";
            break;
        case dbclient::ResultItem::Kind::Message:
            if (item.message.isError()) {
                failed = true;
                out << "Msg " << item.message.number << ", Level " << item.message.severity << ", State "
                    << item.message.state;
                if (!item.message.procedure.isEmpty())
                    out << ", Procedure " << item.message.procedure;
                out << ", Line " << item.message.line << '\n';
            }
            out << item.message.text << '\n';
            out.flush(); // PRINT shows how far a long batch has got
            break;
        }
    };

    // The embedded server hands its rows over as it reads them, so that a result of
    // any size is printed without being held; other servers go through the client.
    std::unique_ptr<dbserver::EngineSession> engine;
    dbclient::Connection connection;
    try {
        if (dbclient::isEmbeddedServer(server)) {
            engine = dbserver::Server(dbserver::Server::folderOf(server)).connect(cs);
            engine->setResultSink({print, printRow});
        } else {
            connection.Open(cs.toString());
        }
    } catch (const dbclient::Error& e) {
        fail(e.description());
        return 1;
    }

    const Interrupts interrupts([&] {
        if (engine)
            engine->cancel();
        else
            connection.Cancel();
    });
    const QStringList batches = modParser::SplitBatches(script).mid(1); // as the query window splits it
    for (qsizetype b = 0; b < batches.size(); ++b) {
        if (batches[b].trimmed().isEmpty())
            continue;
        if (interrupts.interrupted()) {
            // Stopped between batches: the rest are not sent.
            out << dbclient::kCancelledText << '\n';
            out.flush();
            return 1;
        }
        const QString batch = b > 0 ? afterGoLine(batches[b]) : batches[b];
        try {
            const dbclient::BatchResult result =
                engine ? engine->executeBatch(batch) : connection.ExecuteBatch(batch);
            for (const dbclient::ResultItem& item : result.items)
                print(item);
        } catch (const dbclient::Error& e) {
            out.flush();
            fail(e.description());
            return 1;
        }
        // What a batch reports is out before the next one starts: a reader can
        // rely on everything it has seen being committed.
        out.flush();
        if (interrupts.interrupted())
            return 1;
    }
    out.flush();
    // A transaction the script left open goes back when the session closes: the script did not do its work.
    qint64 open = 0;
    try {
        if (engine) {
            dbserver::SqlType type;
            open = engine->systemVariable(QStringLiteral("@@TRANCOUNT"), type, 1).toLongLong();
        } else {
            const dbclient::BatchResult r = connection.ExecuteBatch(QStringLiteral("SELECT @@TRANCOUNT"));
            const dbclient::Recordset* rs = r.firstRecordset();
            if (rs && rs->RecordCount() > 0 && rs->width() > 0)
                open = rs->value(0, 0).toLongLong();
        }
    } catch (const std::exception&) {
        open = 0; // the session is gone, and its transaction with it: its batches reported that
    }
    if (open > 0) {
        fail(QStringLiteral("the script ended inside a transaction (@@TRANCOUNT %1): it was rolled back, and none of "
                            "its work since BEGIN TRANSACTION was kept")
                 .arg(open));
        return 1;
    }
    return failed || interrupts.interrupted() ? 1 : 0;
}

} // namespace admin
