// An order system's everyday work on the embedded server, beside SQLite with
// the same rows, indexes and settings (WAL, synchronous=NORMAL, 64 MB of page
// cache, 256 MB of memory mapping, foreign keys checked).
//
// The data: Customers (identity key, indexed Name "Customer N"), Products (key,
// Name "Product N" without an index), Orders (identity key, a foreign key to
// Customers, indexed CustomerID and OrderDate) and OrderLines (key OrderID,
// LineNo; a foreign key to Orders and one to Products, indexed ProductID),
// three lines an order. Two scales: 100,000 orders with 10,000 customers and
// 1,000 products, and 1,000,000 orders with 100,000 customers and 10,000
// products. Both sides load them with INSERT ... SELECT over a table of digits,
// timed. SQLite's tables are its natural ones: INTEGER PRIMARY KEY for a key of
// one integer, text columns compared without case as the server's are.
//
// Each query runs in this process on both sides, repeated until its time is
// steady; its answer (the rows of the first repetition, or what a check query
// reads after a change) is compared between the sides, in order where the
// query orders its rows. Times are the process's CPU time per repetition (per
// fetch or statement for the cursor and the loop).
// Run: build-bench/bench/bench_workload [--orders 100000|1000000]  (default: both)
//      [--only TEXT]  the load, then only the queries whose name holds TEXT
#include "BenchServer.h"

#include "platform/dbclient/ResultSink.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using Rows = std::vector<std::vector<QString>>;

// Reads the CPU time of the whole process, with every thread counted. The embedded server works
// inside this process, so its work shows in this clock together with SQLite's work.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Reports the failing side and at most the first 400 characters of its SQL, then ends the program.
// It is marked noreturn, so a caller's `if (error) fail(...)` needs no else branch and no return
// value after it.
[[noreturn]] void fail(const char* side, const QString& what, const QString& sql)
{
    std::fprintf(stderr, "%s failed: %s\n  in: %s\n", side, qPrintable(what), qPrintable(sql.left(400)));
    std::exit(1);
}

// A value as text, the same on both sides: datetime as SQLite keeps it.
QString text(const QVariant& v)
{
    // A NULL becomes the word NULL, which is the same text runSqlite writes for SQLITE_NULL, so
    // missing values compare equal across the two sides.
    if (v.isNull())
        return QStringLiteral("NULL");
    // The format matches SQLite's strftime with %f. A server datetime of 1 January 2001 at
    // midnight becomes "2001-01-01 00:00:00.000", the same text the SQLite load stores, so the
    // dates compare as plain strings.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // Every other type uses QVariant's own text. Numbers written differently on the two sides,
    // such as "12.50" and "12.5", are matched later by sameValue.
    return v.toString();
}

// The rows of the first row set of a batch; errors end the program.
class Collect : public dbclient::ResultSink {
public:
    // Holds only a reference to the SQL text, which is used in error messages. The string must
    // outlive the sink; in runServer it is the caller's argument, which does.
    explicit Collect(const QString& sql) : m_sql(sql) {}
    // Sees every item of the batch in turn. An error message ends the program. A row-set header
    // opens row collection only for the first row set, and any other item closes it.
    void item(const dbclient::ResultItem& i) override
    {
        if (i.kind == dbclient::ResultItem::Kind::Message && i.message.isError())
            fail("server", i.message.text, m_sql);
        // m_sets counts the row sets seen so far, so only the first one sets m_inRows. A batch
        // such as the cursor's, whose only row set is the final SELECT @n, keeps that one row.
        if (i.kind == dbclient::ResultItem::Kind::Rows)
            m_inRows = ++m_sets == 1;
        else
            m_inRows = false;
    }
    // Rows are dropped when they fall outside the first row set, or when keep is false. keep is
    // false on every repetition after the first, so only the first repetition builds the answer.
    void row(QVariantList row) override
    {
        // The row still arrives from the server when it is dropped; only its conversion to text is
        // skipped.
        if (!m_inRows || !keep)
            return;
        std::vector<QString> r;
        r.reserve(std::size_t(row.size()));
        for (const QVariant& v : row)
            r.push_back(text(v));
        rows.push_back(std::move(r));
    }
    // Set by runServer before the batch runs; true keeps the rows for the answer.
    bool keep = true;
    // The kept rows of the first row set, each value turned to text by text().
    Rows rows;

private:
    const QString& m_sql;
    int m_sets = 0;
    bool m_inRows = false;
};

// Runs one batch through a fresh Collect and moves its rows out. With keep false the result is
// empty, but errors still end the program.
Rows runServer(dbclient::Connection& c, const QString& sql, bool keep = true)
{
    Collect sink(sql);
    sink.keep = keep;
    c.ExecuteBatch(sql, sink);
    return std::move(sink.rows);
}

// Every statement of `sql` in turn; the rows of the first that returns columns.
Rows runSqlite(sqlite3* db, const QByteArray& sql, bool keep = true)
{
    // Collects the answer of a multi-statement script, mirroring what Collect does for a server
    // batch.
    Rows rows;
    bool taken = false;
    const char* tail = sql.constData();
    // sqlite3_prepare_v2 advances tail past each statement it compiles. The loop ends when tail
    // reaches the terminating zero of the QByteArray.
    while (tail && *tail) {
        sqlite3_stmt* st = nullptr;
        // An error in compiling any statement ends the program, with the whole script shown.
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK)
            fail("sqlite", QString::fromUtf8(sqlite3_errmsg(db)), QString::fromUtf8(sql));
        // A stretch holding only whitespace or a comment compiles to no statement, but tail has
        // still moved past it, so the loop goes on to the next part.
        if (!st)
            continue;
        const int columns = sqlite3_column_count(st);
        // Only the first statement that returns columns gives the answer. For the cursor's SQLite
        // text "SELECT 1000; SELECT ...", the answer is the single row 1000, and the second
        // statement's rows are stepped through but not kept.
        const bool take = keep && columns > 0 && !taken;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Rows that are not kept still have each column read as text. This makes a repetition
            // with keep false convert every value, just as a kept one does.
            if (!take) {
                for (int i = 0; i < columns; ++i)
                    sqlite3_column_text(st, i);
                continue;
            }
            std::vector<QString> r;
            r.reserve(std::size_t(columns));
            for (int i = 0; i < columns; ++i)
                r.push_back(sqlite3_column_type(st, i) == SQLITE_NULL
                                ? QStringLiteral("NULL")
                                : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            rows.push_back(std::move(r));
        }
        // Stepping ends either with SQLITE_DONE or with an error. A failed constraint, such as a
        // foreign key, ends the program here.
        if (rc != SQLITE_DONE)
            fail("sqlite", QString::fromUtf8(sqlite3_errmsg(db)), QString::fromUtf8(sql));
        sqlite3_finalize(st);
        // Set after the first statement that has columns, even when keep is false, so later
        // statements never become the answer.
        taken = taken || columns > 0;
    }
    return rows;
}

// Numbers compare with a relative tolerance (the server sums decimals exactly,
// SQLite in doubles); everything else as text.
bool sameValue(const QString& a, const QString& b)
{
    // Equal text is equal at once; this covers dates, names and NULL.
    if (a == b)
        return true;
    bool okA = false, okB = false;
    // Both strings must read as numbers. "NULL" against "0" fails the parse and counts as
    // different.
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    // The tolerance is relative to the larger magnitude, with 1 as a floor. 12.5 against
    // 12.500000000001 differ by 1e-12, within 1e-9 times 12.5, so they match. Near zero the
    // tolerance is an absolute 1e-9.
    return okA && okB && std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

// Takes both row lists by value, so sorting an unordered answer leaves the callers' rows
// untouched.
bool sameRows(Rows a, Rows b, bool ordered)
{
    // An answer without ORDER BY can come back in any order on either side. Both lists are sorted
    // as text so that equal sets line up row by row.
    if (!ordered) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
    }
    // A different row count or a different column count in any row is a mismatch before any values
    // are compared.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t j = 0; j < a[i].size(); ++j)
            if (!sameValue(a[i][j], b[i][j]))
                return false;
    }
    return true;
}

// Shows the row count and at most the first five rows, with columns joined by "|" and rows by ";
// ". Three rows print as "3 rows: 1|a; 2|b; 3|c".
QString show(const Rows& rows)
{
    QStringList out;
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i)
        out << QStringList(rows[i].begin(), rows[i].end()).join(u'|');
    return QStringLiteral("%1 rows: %2").arg(rows.size()).arg(out.join(QStringLiteral("; ")));
}

// Picks the unit by size. 2.5 prints as "2.50 s", 0.0042 as "4.200 ms" and 2.5e-6 as "2.50 us".
QString duration(double seconds)
{
    if (seconds >= 1)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
    if (seconds >= 1e-3)
        return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 3);
    return QStringLiteral("%1 us").arg(seconds * 1e6, 0, 'f', 2);
}

// The sizes of one scale.
struct Scale {
    // customers and products set the key ranges that queries() and insertScript() draw from.
    // orders is also the count of rows the load makes from the counter.
    int orders, customers, products;
    // Each digit table adds one decimal place, so 5 digit tables count 0 to 99,999. main sets the
    // value to the fewest places that reach orders.
    int digits; // digit tables crossed to count up to `orders`
};

// One query: its T-SQL and SQLite text for a repetition, and how it is compared.
struct Query {
    // ordered defaults to false: unless the query orders its rows, the answers are compared as
    // sorted sets.
    Query(QString n, std::function<QString(int)> t, std::function<QString(int)> l, bool o = false)
        : name(std::move(n)), tsql(std::move(t)), sqlite(std::move(l)), ordered(o)
    {
    }
    QString name;
    // Both text functions take the repetition number, so a query can move to another key on each
    // run. same() ignores it.
    std::function<QString(int)> tsql;
    std::function<QString(int)> sqlite;
    bool ordered = false;
    // A change is not repeated until its time is steady, because each run alters the data the next
    // one sees.
    int reps = 0;              // fixed repetitions (a change); 0: until the time is steady
    // The time per repetition is divided by this value. The cursor query uses 1000, so its figure
    // is per fetch.
    double units = 1;          // fetches or statements a repetition stands for
    // When checkTsql is set, both check queries run after all repetitions, and their rows replace
    // the first repetition's rows as the answer.
    QString checkTsql, checkSqlite; // the answer of a change, read after it
};

// The server's and SQLite's CPU time per repetition of a query; exits when the answers differ.
struct Timing {
    // CPU seconds per repetition and per unit, one figure for each side.
    double server = 0, sqlite = 0;
};

Timing measure(dbclient::Connection& c, sqlite3* db, const Query& q)
{
    Rows serverRows, sqliteRows;
    Timing t;
    // Times one side. The first repetition keeps its rows as that side's answer; later ones pass
    // keep false and drop theirs.
    const auto timeSide = [&](const std::function<Rows(int, bool)>& run, Rows& answer) {
        int reps = 0;
        const double start = cpuSeconds();
        double spent = 0;
        // A fixed count runs exactly q.reps times. Otherwise the loop runs at least 3 times and
        // until 0.5 s of CPU is spent, but never more than 2000 times. A 0.2 ms query stops at
        // 2000 runs, about 0.4 s; a 0.3 s query stops after 3 runs, about 0.9 s.
        while (q.reps > 0 ? reps < q.reps : (reps < 3 || spent < 0.5) && reps < 2000) {
            Rows r = run(reps, reps == 0);
            if (reps == 0)
                answer = std::move(r);
            ++reps;
            spent = cpuSeconds() - start;
        }
        // The result is the average over all runs, the first one included, divided by units.
        return spent / reps / q.units;
    };
    // The server side runs all its repetitions before SQLite starts, so the two sides never share
    // the clock.
    t.server = timeSide([&](int rep, bool keep) { return runServer(c, q.tsql(rep), keep); }, serverRows);
    t.sqlite = timeSide([&](int rep, bool keep) { return runSqlite(db, q.sqlite(rep).toUtf8(), keep); }, sqliteRows);
    // For a change, the rows of the change itself are replaced by what the check query reads
    // afterwards on each side.
    if (!q.checkTsql.isEmpty()) {
        serverRows = runServer(c, q.checkTsql);
        sqliteRows = runSqlite(db, q.checkSqlite.toUtf8());
    }
    // The program stops at the first query whose answers differ, with up to five rows of each side
    // shown, so no time is reported for a wrong answer.
    if (!sameRows(serverRows, sqliteRows, q.ordered)) {
        std::fprintf(stderr, "%s: the answers differ\n  server: %s\n  sqlite: %s\n", qPrintable(q.name),
                     qPrintable(show(serverRows)), qPrintable(show(sqliteRows)));
        std::exit(1);
    }
    return t;
}

// n counted from the digit tables a, b, ... (as many as the scale needs).
QString counter(int digits, bool tsql)
{
    // One table alias per decimal place. The letters skip d, which is the digit column's name, and
    // allow at most six places.
    static const char* names = "abcefg";
    QStringList terms, tables;
    int weight = 1;
    // weight grows tenfold with each table. With 3 digits the result is "(SELECT a.d + 10*b.d +
    // 100*c.d AS n FROM ... AS a CROSS JOIN ... AS b CROSS JOIN ... AS c) AS x", which yields each
    // n from 0 to 999 exactly once.
    for (int i = 0; i < digits; ++i, weight *= 10) {
        const QChar t = QLatin1Char(names[i]);
        terms << (weight == 1 ? QStringLiteral("%1.d").arg(t) : QStringLiteral("%1*%2.d").arg(weight).arg(t));
        // Only the server's tables carry the dbo. schema prefix.
        tables << QStringLiteral("%1Digits AS %2").arg(tsql ? QStringLiteral("dbo.") : QString()).arg(t);
    }
    return QStringLiteral("(SELECT %1 AS n FROM %2) AS x").arg(terms.join(QStringLiteral(" + ")),
                                                                 tables.join(QStringLiteral(" CROSS JOIN ")));
}

// One T-SQL batch, with statements separated only by line breaks and spaces. The ten rows of
// Digits feed counter(), and OrderLog is filled only by the trigger that runScale adds later.
const char* kServerSchema = R"(
CREATE TABLE dbo.Digits (d int NOT NULL)
CREATE TABLE dbo.Customers (CustomerID int IDENTITY(1,1) PRIMARY KEY, Name varchar(40) NOT NULL,
    City varchar(30) NOT NULL, Created datetime NOT NULL)
CREATE INDEX IX_Customers_Name ON dbo.Customers (Name)
CREATE TABLE dbo.Products (ProductID int PRIMARY KEY, Name varchar(40) NOT NULL, Price decimal(10,2) NOT NULL)
CREATE TABLE dbo.Orders (OrderID int IDENTITY(1,1) PRIMARY KEY,
    CustomerID int NOT NULL REFERENCES dbo.Customers (CustomerID), OrderDate datetime NOT NULL, Status int NOT NULL)
CREATE INDEX IX_Orders_CustomerID ON dbo.Orders (CustomerID)
CREATE INDEX IX_Orders_OrderDate ON dbo.Orders (OrderDate)
CREATE TABLE dbo.OrderLines (OrderID int NOT NULL REFERENCES dbo.Orders (OrderID), [LineNo] int NOT NULL,
    ProductID int NOT NULL REFERENCES dbo.Products (ProductID), Qty int NOT NULL, Price decimal(10,2) NOT NULL,
    PRIMARY KEY (OrderID, [LineNo]))
CREATE INDEX IX_OrderLines_ProductID ON dbo.OrderLines (ProductID)
CREATE TABLE dbo.OrderLog (LogID int IDENTITY(1,1) PRIMARY KEY, OrderID int NOT NULL, CustomerID int NOT NULL,
    LoggedAt datetime NOT NULL)
INSERT INTO dbo.Digits VALUES (0) INSERT INTO dbo.Digits VALUES (1) INSERT INTO dbo.Digits VALUES (2)
INSERT INTO dbo.Digits VALUES (3) INSERT INTO dbo.Digits VALUES (4) INSERT INTO dbo.Digits VALUES (5)
INSERT INTO dbo.Digits VALUES (6) INSERT INTO dbo.Digits VALUES (7) INSERT INTO dbo.Digits VALUES (8)
INSERT INTO dbo.Digits VALUES (9)
)";

const char* kSqliteSchema = R"(
PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536; PRAGMA mmap_size=268435456;
PRAGMA foreign_keys=ON;
CREATE TABLE Digits (d INTEGER NOT NULL);
CREATE TABLE Customers (CustomerID INTEGER PRIMARY KEY, Name TEXT NOT NULL COLLATE NOCASE,
    City TEXT NOT NULL COLLATE NOCASE, Created TEXT NOT NULL);
CREATE INDEX IX_Customers_Name ON Customers (Name);
CREATE TABLE Products (ProductID INTEGER PRIMARY KEY, Name TEXT NOT NULL COLLATE NOCASE, Price NUMERIC NOT NULL);
CREATE TABLE Orders (OrderID INTEGER PRIMARY KEY,
    CustomerID INTEGER NOT NULL REFERENCES Customers (CustomerID), OrderDate TEXT NOT NULL, Status INTEGER NOT NULL);
CREATE INDEX IX_Orders_CustomerID ON Orders (CustomerID);
CREATE INDEX IX_Orders_OrderDate ON Orders (OrderDate);
CREATE TABLE OrderLines (OrderID INTEGER NOT NULL REFERENCES Orders (OrderID), LineNo INTEGER NOT NULL,
    ProductID INTEGER NOT NULL REFERENCES Products (ProductID), Qty INTEGER NOT NULL, Price NUMERIC NOT NULL,
    PRIMARY KEY (OrderID, LineNo));
CREATE INDEX IX_OrderLines_ProductID ON OrderLines (ProductID);
CREATE TABLE OrderLog (LogID INTEGER PRIMARY KEY, OrderID INTEGER NOT NULL, CustomerID INTEGER NOT NULL,
    LoggedAt TEXT NOT NULL);
INSERT INTO Digits VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9);
)";

// The load, one INSERT ... SELECT a table (each its own transaction), in the order the keys are given.
QString load(const Scale& s, bool tsql)
{
    // n numbers the rows of the load from 0. Each INSERT keeps only the rows below its own count.
    const QString n = counter(s.digits, tsql);
    // A hundredth of the customers have no orders.
    const int ordering = s.customers - s.customers / 100;
    // ORDER BY n makes the identity keys follow n, so customer and order keys come out as n + 1 on
    // both sides. Products are given their keys directly and need no ORDER BY.
    if (tsql)
        return QStringLiteral(
                   "INSERT INTO dbo.Customers (Name, City, Created) SELECT 'Customer ' + convert(varchar(10), n + 1), "
                   "'City ' + convert(varchar(10), n % 97), dateadd(day, n % 1000, '20010101') FROM %1 "
                   "WHERE n < %2 ORDER BY n\n"
                   "INSERT INTO dbo.Products (ProductID, Name, Price) SELECT n + 1, "
                   "'Product ' + convert(varchar(10), n + 1), convert(decimal(10,2), (n % 5000) / 100.0 + 1) "
                   "FROM %1 WHERE n < %3\n"
                   "INSERT INTO dbo.Orders (CustomerID, OrderDate, Status) SELECT (n * 7) % %4 + 1, "
                   "dateadd(minute, (n * 37) % 1440, dateadd(day, n * 1096 / %5, '20040101')), n % 4 "
                   "FROM %1 WHERE n < %5 ORDER BY n\n"
                   "INSERT INTO dbo.OrderLines (OrderID, [LineNo], ProductID, Qty, Price) SELECT o.OrderID, l.d, "
                   "(o.OrderID * 13 + l.d * 7) % %3 + 1, 1 + (o.OrderID + l.d) % 5, "
                   "convert(decimal(10,2), ((o.OrderID * 3 + l.d) % 5000) / 100.0 + 1) "
                   "FROM dbo.Orders AS o CROSS JOIN dbo.Digits AS l WHERE l.d BETWEEN 1 AND 3 "
                   "ORDER BY o.OrderID, l.d\n")
            .arg(n)
            .arg(s.customers)
            .arg(s.products)
            .arg(ordering)
            .arg(s.orders);
    // The SQLite load builds its dates as text from seconds, in the same format text() gives the
    // server's datetimes. For example, order n of N falls n * 1096 / N days after the start, plus
    // (n * 37) % 1440 minutes. With 100,000 orders, n = 50,000 lands on day 548 at minute 728.
    return QStringLiteral(
               "INSERT INTO Customers (Name, City, Created) SELECT 'Customer ' || (n + 1), 'City ' || (n % 97), "
               "strftime('%Y-%m-%d %H:%M:%f', 978307200 + (n % 1000) * 86400, 'unixepoch') FROM %1 "
               "WHERE n < %2 ORDER BY n;\n"
               "INSERT INTO Products (ProductID, Name, Price) SELECT n + 1, 'Product ' || (n + 1), "
               "round((n % 5000) / 100.0 + 1, 2) FROM %1 WHERE n < %3;\n"
               "INSERT INTO Orders (CustomerID, OrderDate, Status) SELECT (n * 7) % %4 + 1, "
               "strftime('%Y-%m-%d %H:%M:%f', 1072915200 + (n * 1096 / %5) * 86400 + ((n * 37) % 1440) * 60, "
               "'unixepoch'), n % 4 FROM %1 WHERE n < %5 ORDER BY n;\n"
               "INSERT INTO OrderLines (OrderID, LineNo, ProductID, Qty, Price) SELECT o.OrderID, l.d, "
               "(o.OrderID * 13 + l.d * 7) % %3 + 1, 1 + (o.OrderID + l.d) % 5, "
               "round(((o.OrderID * 3 + l.d) % 5000) / 100.0 + 1, 2) "
               "FROM Orders AS o CROSS JOIN Digits AS l WHERE l.d BETWEEN 1 AND 3 ORDER BY o.OrderID, l.d;\n")
        .arg(n)
        .arg(s.customers)
        .arg(s.products)
        .arg(ordering)
        .arg(s.orders);
}

// The same text for every repetition.
std::function<QString(int)> same(const QString& text)
{
    // The text is copied into the lambda, so the function stays valid after the caller's string is
    // gone.
    return [text](int) { return text; };
}

// A key between 1 and n for a repetition, spread over the range.
int key(int rep, int n) { return int((qint64(rep) * 7919 + 4321) % n) + 1; }

std::vector<Query> queries(const Scale& s)
{
    // N, C and P are captured by value in the lambdas below, so the queries outlive this call.
    const int N = s.orders, C = s.customers, P = s.products;
    std::vector<Query> q;
    // With 10,000 customers the pattern is "Customer 999%". It matches Customer 999 and Customers
    // 9990 to 9999, which is 11 rows.
    const QString nameLike = QStringLiteral("Customer %1%").arg(C / 10 - 1);
    q.push_back({QStringLiteral("LIKE '%1' on the indexed Customers.Name").arg(nameLike),
                 same(QStringLiteral("SELECT CustomerID, Name FROM dbo.Customers WHERE Name LIKE '%1'").arg(nameLike)),
                 same(QStringLiteral("SELECT CustomerID, Name FROM Customers WHERE Name LIKE '%1'").arg(nameLike))});
    // With 1,000 products this matches Product 12 and Products 120 to 129. Name has no index, so
    // both sides read every product.
    q.push_back({QStringLiteral("LIKE 'Product 12%' on Products.Name, no index"),
                 same(QStringLiteral("SELECT ProductID, Name FROM dbo.Products WHERE Name LIKE 'Product 12%'")),
                 same(QStringLiteral("SELECT ProductID, Name FROM Products WHERE Name LIKE 'Product 12%'"))});
    // OrderID breaks ties in OrderDate, so the twenty rows and their order are fixed, and the
    // answers can be compared in order. TOP maps to LIMIT.
    q.push_back({QStringLiteral("TOP 20 ORDER BY OrderDate DESC, OrderID DESC"),
                 same(QStringLiteral("SELECT TOP 20 OrderID, CustomerID, OrderDate FROM dbo.Orders "
                                     "ORDER BY OrderDate DESC, OrderID DESC")),
                 same(QStringLiteral("SELECT OrderID, CustomerID, OrderDate FROM Orders "
                                     "ORDER BY OrderDate DESC, OrderID DESC LIMIT 20")),
                 true});
    // Skipping the newest 200 and taking 20 gives rows 201 to 220 of the date order.
    q.push_back({QStringLiteral("page by date, TOP 20 NOT IN (SELECT TOP 200)"),
                 same(QStringLiteral("SELECT TOP 20 OrderID, CustomerID, OrderDate FROM dbo.Orders WHERE OrderID NOT IN "
                                     "(SELECT TOP 200 OrderID FROM dbo.Orders ORDER BY OrderDate DESC, OrderID DESC) "
                                     "ORDER BY OrderDate DESC, OrderID DESC")),
                 same(QStringLiteral("SELECT OrderID, CustomerID, OrderDate FROM Orders WHERE OrderID NOT IN "
                                     "(SELECT OrderID FROM Orders ORDER BY OrderDate DESC, OrderID DESC LIMIT 200) "
                                     "ORDER BY OrderDate DESC, OrderID DESC LIMIT 20")),
                 true});
    // Order keys run without gaps from 1 after the load, so this page is keys 10,001 to 10,020.
    q.push_back({QStringLiteral("page by key, TOP 20 NOT IN (SELECT TOP 10000)"),
                 same(QStringLiteral("SELECT TOP 20 OrderID, CustomerID, OrderDate FROM dbo.Orders WHERE OrderID NOT IN "
                                     "(SELECT TOP 10000 OrderID FROM dbo.Orders ORDER BY OrderID) ORDER BY OrderID")),
                 same(QStringLiteral("SELECT OrderID, CustomerID, OrderDate FROM Orders WHERE OrderID NOT IN "
                                     "(SELECT OrderID FROM Orders ORDER BY OrderID LIMIT 10000) ORDER BY OrderID LIMIT 20")),
                 true});
    // The identity numbers the rows in the order of the INSERT ... SELECT, and rows 101 to 120 are
    // the sixth page of 20. Both sides drop the table at the end, so the next repetition can
    // create it again.
    q.push_back({QStringLiteral("page through #p numbered by IDENTITY (10 days of orders)"),
                 same(QStringLiteral(
                     "CREATE TABLE #p (RowNo int IDENTITY(1,1) PRIMARY KEY, OrderID int NOT NULL)\n"
                     "INSERT INTO #p (OrderID) SELECT OrderID FROM dbo.Orders WHERE OrderDate >= '20050601' "
                     "AND OrderDate < '20050611' ORDER BY OrderDate DESC, OrderID DESC\n"
                     "SELECT p.RowNo, o.OrderID, o.CustomerID, o.OrderDate FROM #p AS p "
                     "JOIN dbo.Orders AS o ON o.OrderID = p.OrderID WHERE p.RowNo BETWEEN 101 AND 120 ORDER BY p.RowNo\n"
                     "DROP TABLE #p")),
                 same(QStringLiteral(
                     "CREATE TEMP TABLE p (RowNo INTEGER PRIMARY KEY, OrderID INTEGER NOT NULL);\n"
                     "INSERT INTO p (OrderID) SELECT OrderID FROM Orders WHERE OrderDate >= '2005-06-01' "
                     "AND OrderDate < '2005-06-11' ORDER BY OrderDate DESC, OrderID DESC;\n"
                     "SELECT p.RowNo, o.OrderID, o.CustomerID, o.OrderDate FROM p "
                     "JOIN Orders AS o ON o.OrderID = p.OrderID WHERE p.RowNo BETWEEN 101 AND 120 ORDER BY p.RowNo;\n"
                     "DROP TABLE p;")),
                 true});
    // Each repetition reads a different key, chosen by key(), and the same key on both sides.
    q.push_back({QStringLiteral("look-up of an order by key"),
                 [=](int r) {
                     return QStringLiteral("SELECT OrderID, CustomerID, OrderDate, Status FROM dbo.Orders WHERE OrderID = %1")
                         .arg(key(r, N));
                 },
                 [=](int r) {
                     return QStringLiteral("SELECT OrderID, CustomerID, OrderDate, Status FROM Orders WHERE OrderID = %1")
                         .arg(key(r, N));
                 }});
    q.push_back({QStringLiteral("2-table join for one order"),
                 [=](int r) {
                     return QStringLiteral("SELECT o.OrderID, o.OrderDate, c.Name, c.City FROM dbo.Orders AS o "
                                           "JOIN dbo.Customers AS c ON c.CustomerID = o.CustomerID WHERE o.OrderID = %1")
                         .arg(key(r, N));
                 },
                 [=](int r) {
                     return QStringLiteral("SELECT o.OrderID, o.OrderDate, c.Name, c.City FROM Orders AS o "
                                           "JOIN Customers AS c ON c.CustomerID = o.CustomerID WHERE o.OrderID = %1")
                         .arg(key(r, N));
                 }});
    // Each order has three lines, LineNo 1 to 3, so this returns three rows in line order.
    q.push_back({QStringLiteral("3-table join for one order"),
                 [=](int r) {
                     return QStringLiteral("SELECT o.OrderID, l.[LineNo], p.Name, l.Qty, l.Price FROM dbo.Orders AS o "
                                           "JOIN dbo.OrderLines AS l ON l.OrderID = o.OrderID "
                                           "JOIN dbo.Products AS p ON p.ProductID = l.ProductID WHERE o.OrderID = %1 "
                                           "ORDER BY l.[LineNo]")
                         .arg(key(r, N));
                 },
                 [=](int r) {
                     return QStringLiteral("SELECT o.OrderID, l.LineNo, p.Name, l.Qty, l.Price FROM Orders AS o "
                                           "JOIN OrderLines AS l ON l.OrderID = o.OrderID "
                                           "JOIN Products AS p ON p.ProductID = l.ProductID WHERE o.OrderID = %1 "
                                           "ORDER BY l.LineNo")
                         .arg(key(r, N));
                 },
                 true});
    // key(r, C) can pick one of the customers without orders. Both sides then return no rows, and
    // the answers still compare equal.
    q.push_back({QStringLiteral("orders of one customer, newest first"),
                 [=](int r) {
                     return QStringLiteral("SELECT OrderID, OrderDate, Status FROM dbo.Orders WHERE CustomerID = %1 "
                                           "ORDER BY OrderDate DESC, OrderID DESC")
                         .arg(key(r, C));
                 },
                 [=](int r) {
                     return QStringLiteral("SELECT OrderID, OrderDate, Status FROM Orders WHERE CustomerID = %1 "
                                           "ORDER BY OrderDate DESC, OrderID DESC")
                         .arg(key(r, C));
                 },
                 true});
    // The server takes the compact yyyymmdd literal. SQLite compares its text dates as strings,
    // which matches date order because the stored form has a fixed width.
    q.push_back({QStringLiteral("count of a month's orders (date range)"),
                 same(QStringLiteral("SELECT COUNT(*) FROM dbo.Orders WHERE OrderDate >= '20050301' "
                                     "AND OrderDate < '20050401'")),
                 same(QStringLiteral("SELECT COUNT(*) FROM Orders WHERE OrderDate >= '2005-03-01' "
                                     "AND OrderDate < '2005-04-01'"))});
    q.push_back({QStringLiteral("a day's orders (date range), ordered"),
                 same(QStringLiteral("SELECT OrderID, CustomerID, OrderDate FROM dbo.Orders WHERE OrderDate >= '20050301' "
                                     "AND OrderDate < '20050302' ORDER BY OrderDate, OrderID")),
                 same(QStringLiteral("SELECT OrderID, CustomerID, OrderDate FROM Orders WHERE OrderDate >= '2005-03-01' "
                                     "AND OrderDate < '2005-03-02' ORDER BY OrderDate, OrderID")),
                 true});
    // SUM(Qty * Price) is exact decimal on the server and a double in SQLite, so the sums match
    // only through sameValue's tolerance.
    q.push_back({QStringLiteral("GROUP BY ProductID over all lines"),
                 same(QStringLiteral("SELECT ProductID, COUNT(*), SUM(Qty), SUM(Qty * Price) FROM dbo.OrderLines "
                                     "GROUP BY ProductID ORDER BY ProductID")),
                 same(QStringLiteral("SELECT ProductID, COUNT(*), SUM(Qty), SUM(Qty * Price) FROM OrderLines "
                                     "GROUP BY ProductID ORDER BY ProductID")),
                 true});
    // CustomerID breaks ties in the quantity, so the top ten and their order are fixed on both
    // sides.
    q.push_back({QStringLiteral("TOP 10 customers of a month by quantity (join, GROUP BY)"),
                 same(QStringLiteral("SELECT TOP 10 o.CustomerID, SUM(l.Qty), SUM(l.Qty * l.Price) FROM dbo.Orders AS o "
                                     "JOIN dbo.OrderLines AS l ON l.OrderID = o.OrderID WHERE o.OrderDate >= '20050101' "
                                     "AND o.OrderDate < '20050201' GROUP BY o.CustomerID "
                                     "ORDER BY SUM(l.Qty) DESC, o.CustomerID")),
                 same(QStringLiteral("SELECT o.CustomerID, SUM(l.Qty), SUM(l.Qty * l.Price) FROM Orders AS o "
                                     "JOIN OrderLines AS l ON l.OrderID = o.OrderID WHERE o.OrderDate >= '2005-01-01' "
                                     "AND o.OrderDate < '2005-02-01' GROUP BY o.CustomerID "
                                     "ORDER BY SUM(l.Qty) DESC, o.CustomerID LIMIT 10")),
                 true});
    q.push_back({QStringLiteral("EXISTS: customers with an order in the last month"),
                 same(QStringLiteral("SELECT COUNT(*) FROM dbo.Customers AS c WHERE EXISTS (SELECT * FROM dbo.Orders AS o "
                                     "WHERE o.CustomerID = c.CustomerID AND o.OrderDate >= '20061201')")),
                 same(QStringLiteral("SELECT COUNT(*) FROM Customers AS c WHERE EXISTS (SELECT * FROM Orders AS o "
                                     "WHERE o.CustomerID = c.CustomerID AND o.OrderDate >= '2006-12-01')"))});
    q.push_back({QStringLiteral("NOT EXISTS: customers without orders"),
                 same(QStringLiteral("SELECT CustomerID, Name FROM dbo.Customers AS c WHERE NOT EXISTS "
                                     "(SELECT * FROM dbo.Orders AS o WHERE o.CustomerID = c.CustomerID)")),
                 same(QStringLiteral("SELECT CustomerID, Name FROM Customers AS c WHERE NOT EXISTS "
                                     "(SELECT * FROM Orders AS o WHERE o.CustomerID = c.CustomerID)"))});
    // key(r, C - 100) keeps k at most C - 100, so k + 99 stays within the customers. A customer
    // without orders gets 0 and NULL, which both sides write alike.
    q.push_back({QStringLiteral("correlated subqueries in the select list (100 customers)"),
                 [=](int r) {
                     const int k = key(r, C - 100);
                     return QStringLiteral("SELECT c.CustomerID, c.Name, (SELECT COUNT(*) FROM dbo.Orders AS o "
                                           "WHERE o.CustomerID = c.CustomerID), (SELECT MAX(o.OrderDate) FROM dbo.Orders AS o "
                                           "WHERE o.CustomerID = c.CustomerID) FROM dbo.Customers AS c "
                                           "WHERE c.CustomerID BETWEEN %1 AND %2 ORDER BY c.CustomerID")
                         .arg(k)
                         .arg(k + 99);
                 },
                 [=](int r) {
                     const int k = key(r, C - 100);
                     return QStringLiteral("SELECT c.CustomerID, c.Name, (SELECT COUNT(*) FROM Orders AS o "
                                           "WHERE o.CustomerID = c.CustomerID), (SELECT MAX(o.OrderDate) FROM Orders AS o "
                                           "WHERE o.CustomerID = c.CustomerID) FROM Customers AS c "
                                           "WHERE c.CustomerID BETWEEN %1 AND %2 ORDER BY c.CustomerID")
                         .arg(k)
                         .arg(k + 99);
                 },
                 true});
    // A customer with several orders on its latest date returns each of them. ORDER BY OrderID
    // fixes their order.
    q.push_back({QStringLiteral("correlated subquery in WHERE: latest order of 100 customers"),
                 [=](int r) {
                     const int k = key(r, C - 100);
                     return QStringLiteral("SELECT o.CustomerID, o.OrderID, o.OrderDate FROM dbo.Orders AS o "
                                           "WHERE o.CustomerID BETWEEN %1 AND %2 AND o.OrderDate = "
                                           "(SELECT MAX(o2.OrderDate) FROM dbo.Orders AS o2 WHERE o2.CustomerID = o.CustomerID) "
                                           "ORDER BY o.CustomerID, o.OrderID")
                         .arg(k)
                         .arg(k + 99);
                 },
                 [=](int r) {
                     const int k = key(r, C - 100);
                     return QStringLiteral("SELECT o.CustomerID, o.OrderID, o.OrderDate FROM Orders AS o "
                                           "WHERE o.CustomerID BETWEEN %1 AND %2 AND o.OrderDate = "
                                           "(SELECT MAX(o2.OrderDate) FROM Orders AS o2 WHERE o2.CustomerID = o.CustomerID) "
                                           "ORDER BY o.CustomerID, o.OrderID")
                         .arg(k)
                         .arg(k + 99);
                 },
                 true});
    q.push_back({QStringLiteral("order totals of one customer (join, GROUP BY)"),
                 [=](int r) {
                     return QStringLiteral("SELECT o.OrderID, COUNT(*), SUM(l.Qty * l.Price) FROM dbo.Orders AS o "
                                           "JOIN dbo.OrderLines AS l ON l.OrderID = o.OrderID WHERE o.CustomerID = %1 "
                                           "GROUP BY o.OrderID ORDER BY o.OrderID")
                         .arg(key(r, C));
                 },
                 [=](int r) {
                     return QStringLiteral("SELECT o.OrderID, COUNT(*), SUM(l.Qty * l.Price) FROM Orders AS o "
                                           "JOIN OrderLines AS l ON l.OrderID = o.OrderID WHERE o.CustomerID = %1 "
                                           "GROUP BY o.OrderID ORDER BY o.OrderID")
                         .arg(key(r, C));
                 },
                 true});
    // k at most P - 10 keeps the ten products, k to k + 9, within the product keys.
    q.push_back({QStringLiteral("lines of 10 products through the ProductID index"),
                 [=](int r) {
                     const int k = key(r, P - 10);
                     return QStringLiteral("SELECT p.ProductID, p.Name, COUNT(*), SUM(l.Qty) FROM dbo.Products AS p "
                                           "JOIN dbo.OrderLines AS l ON l.ProductID = p.ProductID "
                                           "WHERE p.ProductID BETWEEN %1 AND %2 GROUP BY p.ProductID, p.Name "
                                           "ORDER BY p.ProductID")
                         .arg(k)
                         .arg(k + 9);
                 },
                 [=](int r) {
                     const int k = key(r, P - 10);
                     return QStringLiteral("SELECT p.ProductID, p.Name, COUNT(*), SUM(l.Qty) FROM Products AS p "
                                           "JOIN OrderLines AS l ON l.ProductID = p.ProductID "
                                           "WHERE p.ProductID BETWEEN %1 AND %2 GROUP BY p.ProductID, p.Name "
                                           "ORDER BY p.ProductID")
                         .arg(k)
                         .arg(k + 9);
                 },
                 true});

    // A cursor over 1,000 orders and a loop of 100,000 statements; SQLite's
    // figures are a statement stepped over the same rows and a counting
    // recursive query of as many steps.
    Query cursor{QStringLiteral("cursor FETCH NEXT (per fetch)"),
                 [=](int r) {
                     // k + 999 stays below N, so the cursor always covers 1,000 existing orders
                     // after the load. The server's answer is the count, which is 1000.
                     const int k = key(r, N - 1000);
                     return QStringLiteral(
                                "DECLARE @id int, @d datetime, @n int SET @n = 0\n"
                                "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT OrderID, OrderDate FROM dbo.Orders "
                                "WHERE OrderID BETWEEN %1 AND %2 ORDER BY OrderID\n"
                                "OPEN c FETCH NEXT FROM c INTO @id, @d\n"
                                "WHILE @@FETCH_STATUS = 0 BEGIN SET @n = @n + 1 FETCH NEXT FROM c INTO @id, @d END\n"
                                "CLOSE c DEALLOCATE c SELECT @n")
                         .arg(k)
                         .arg(k + 999);
                 },
                 [=](int r) {
                     const int k = key(r, N - 1000);
                     // The leading SELECT 1000 becomes SQLite's answer, because runSqlite keeps
                     // only the first statement with columns. The second statement's rows are
                     // stepped and read but not kept.
                     return QStringLiteral("SELECT 1000; SELECT OrderID, OrderDate FROM Orders WHERE OrderID BETWEEN %1 AND %2 "
                                           "ORDER BY OrderID")
                         .arg(k)
                         .arg(k + 999);
                 }};
    // The server's answer is its count of fetches.
    cursor.units = 1000;
    q.push_back(cursor);
    Query loop{QStringLiteral("a statement of a WHILE loop (per statement)"),
               same(QStringLiteral("DECLARE @i int SET @i = 0 WHILE @i < 100000 SET @i = @i + 1 SELECT @i")),
               same(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) "
                                   "SELECT max(i) FROM c"))};
    // Both answers are 100000: the loop's @i when it ends, and the largest i of the recursive
    // count. Dividing by 100,000 gives the time per statement.
    loop.units = 100000;
    q.push_back(loop);
    return q;
}

// 100,000 literal INSERTs of orders in one transaction, one script a side.
QString insertScript(const Scale& s, bool tsql)
{
    // Reserves about 110 characters per INSERT, so the text is not copied over and over as it
    // grows.
    QString text;
    text.reserve(100000 * 110);
    text += tsql ? QStringLiteral("BEGIN TRAN\n") : QStringLiteral("BEGIN;\n");
    for (int i = 0; i < 100000; ++i) {
        // The 100,000 rows fall on days 1 to 28 of January 2007. Row i = 5 gets day 6 and minute
        // 185, which gives '20070106 03:05:00' on the server and '2007-01-06 03:05:00.000' in
        // SQLite.
        const int day = 1 + i % 28, minute = (i * 37) % 1440;
        // The SQLite form adds milliseconds and a closing semicolon. Its stored dates then have
        // the text form that text() gives the server's, so MAX(LoggedAt) can match.
        text += QStringLiteral("INSERT INTO %1Orders (CustomerID, OrderDate, Status) VALUES (%2, '%3%4 %5:%6:00%7', %8)%9\n")
                    .arg(tsql ? QStringLiteral("dbo.") : QString())
                    .arg(key(i, s.customers))
                    .arg(tsql ? QStringLiteral("200701") : QStringLiteral("2007-01-"))
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(minute / 60, 2, 10, QLatin1Char('0'))
                    .arg(minute % 60, 2, 10, QLatin1Char('0'))
                    .arg(tsql ? QString() : QStringLiteral(".000"))
                    .arg(i % 4)
                    .arg(tsql ? QString() : QStringLiteral(";"));
    }
    text += tsql ? QStringLiteral("COMMIT\n") : QStringLiteral("COMMIT;\n");
    return text;
}

// Prints one tab-separated line: the name, both times, our time divided by SQLite's, and the
// target. 3 ms against 2 ms prints 1.5x next to <= 1.5x.
void ratio(const QString& path, double ours, double reference, double target = 1.5)
{
    std::printf("ratio: %s\t%s\tsqlite3 %s\t%.1fx\t<= %gx\n", qPrintable(path), qPrintable(duration(ours)),
                qPrintable(duration(reference)), ours / reference, target);
    std::fflush(stdout);
}

QString g_only; // --only: the queries whose name holds it

bool wanted(const QString& name)
{
    // An empty filter selects every query. Otherwise the match is a case-insensitive substring of
    // the name.
    return g_only.isEmpty() || name.contains(g_only, Qt::CaseInsensitive);
}

void runScale(const Scale& s)
{
    // The English locale groups the thousands, so the scale reads "workload 100,000 orders".
    const QString scale = QStringLiteral("workload %1 orders").arg(QLocale(QLocale::English).toString(s.orders));
    std::printf("%s: %d customers, %d products, %d order lines\n", qPrintable(scale), s.customers, s.products,
                s.orders * 3);
    // Each scale gets its own temporary folder, server and SQLite file, so one scale's changes
    // never reach the next.
    QTemporaryDir dir;
    dbclient::Connection c;
    bench::openBenchServer(dir.filePath(QStringLiteral("server")), c);
    runServer(c, QString::fromLatin1(kServerSchema));
    sqlite3* db = nullptr;
    // No SQLite file name is involved in a failure here, so fail is given an empty SQL text.
    if (sqlite3_open(dir.filePath(QStringLiteral("plain.db")).toUtf8().constData(), &db) != SQLITE_OK)
        fail("sqlite", QStringLiteral("cannot open"), {});
    runSqlite(db, kSqliteSchema);

    // The load.
    Timing loadTime;
    {
        // Each side's load is timed only around its own run. The second clock reading starts after
        // the SQLite script is built.
        const QString tsql = load(s, true);
        double start = cpuSeconds();
        runServer(c, tsql);
        loadTime.server = cpuSeconds() - start;
        const QByteArray plain = load(s, false).toUtf8();
        start = cpuSeconds();
        runSqlite(db, plain);
        loadTime.sqlite = cpuSeconds() - start;
        // %1 is the schema prefix, dbo. on the server and empty for SQLite. The counts and the
        // highest order key must agree before any query is timed.
        const QString count = QStringLiteral("SELECT (SELECT COUNT(*) FROM %1Customers), (SELECT COUNT(*) FROM %1Products), "
                                             "(SELECT COUNT(*) FROM %1Orders), (SELECT COUNT(*) FROM %1OrderLines), "
                                             "(SELECT MAX(OrderID) FROM %1Orders)");
        // A single row of counts; it is compared in order.
        const Rows a = runServer(c, count.arg(QStringLiteral("dbo."))), b = runSqlite(db, count.arg(QString()).toUtf8());
        if (!sameRows(a, b, true)) {
            std::fprintf(stderr, "the loads differ\n  server: %s\n  sqlite: %s\n", qPrintable(show(a)), qPrintable(show(b)));
            std::exit(1);
        }
    }
    ratio(scale + QStringLiteral(": load with INSERT ... SELECT"), loadTime.server, loadTime.sqlite);

    // Queries run in list order on the loaded data. The changes below alter the data and come
    // after all of them.
    for (const Query& q : queries(s)) {
        if (!wanted(q.name))
            continue;
        const Timing t = measure(c, db, q);
        ratio(scale + QStringLiteral(": ") + q.name, t.server, t.sqlite);
    }

    // Changes last, the same on both sides.
    if (wanted(QStringLiteral("100,000 INSERTs"))) {
        // The triggers are made only when the insert test runs. Each one writes a log row per
        // inserted order, so OrderLog fills only from this test.
        runServer(c, QStringLiteral("CREATE TRIGGER dbo.trOrders_Insert ON dbo.Orders FOR INSERT AS "
                                    "INSERT INTO dbo.OrderLog (OrderID, CustomerID, LoggedAt) "
                                    "SELECT OrderID, CustomerID, OrderDate FROM inserted"));
        runSqlite(db, "CREATE TRIGGER trOrders_Insert AFTER INSERT ON Orders BEGIN "
                      "INSERT INTO OrderLog (OrderID, CustomerID, LoggedAt) "
                      "VALUES (new.OrderID, new.CustomerID, new.OrderDate); END;");
        Query insert{QStringLiteral("100,000 INSERTs (identity, foreign key, trigger), one transaction"),
                     same(insertScript(s, true)), same(insertScript(s, false))};
        // One run only: a second run would insert another 100,000 orders and change what the check
        // reads.
        insert.reps = 1;
        // The counts, the highest order key and the oldest and newest log rows show that both
        // sides gave the same keys and that the trigger fired for each row.
        insert.checkTsql = QStringLiteral("SELECT (SELECT COUNT(*) FROM dbo.Orders), (SELECT MAX(OrderID) FROM dbo.Orders), "
                                          "(SELECT COUNT(*) FROM dbo.OrderLog), (SELECT MIN(OrderID) FROM dbo.OrderLog), "
                                          "(SELECT MAX(LoggedAt) FROM dbo.OrderLog)");
        insert.checkSqlite = QStringLiteral("SELECT (SELECT COUNT(*) FROM Orders), (SELECT MAX(OrderID) FROM Orders), "
                                            "(SELECT COUNT(*) FROM OrderLog), (SELECT MIN(OrderID) FROM OrderLog), "
                                            "(SELECT MAX(LoggedAt) FROM OrderLog)");
        const Timing t = measure(c, db, insert);
        ratio(scale + QStringLiteral(": ") + insert.name, t.server, t.sqlite);
    }
    // With 100,000 orders a hundredth is 1,000 keys.
    const int hundredth = s.orders / 100;
    const auto range = [&](int first, const char* sql) {
        return [=](int r) {
            // Repetition r moves the range by one hundredth. Starting at 25,000, the UPDATE covers
            // 25,000 to 25,999, then 26,000 to 26,999, then 27,000 to 27,999, so each repetition
            // changes rows no earlier one touched.
            const int from = first + r * hundredth;
            return QString::fromLatin1(sql).arg(from).arg(from + hundredth - 1);
        };
    };
    std::vector<Query> changes;
    // The check reads the sum of Status over all orders, which holds each range's added 10s.
    changes.push_back({QStringLiteral("UPDATE 1 % of orders (a key range)"),
                       range(s.orders / 4, "UPDATE dbo.Orders SET Status = Status + 10 WHERE OrderID BETWEEN %1 AND %2"),
                       range(s.orders / 4, "UPDATE Orders SET Status = Status + 10 WHERE OrderID BETWEEN %1 AND %2")});
    changes.back().checkTsql = QStringLiteral("SELECT COUNT(*), SUM(Status) FROM dbo.Orders");
    changes.back().checkSqlite = QStringLiteral("SELECT COUNT(*), SUM(Status) FROM Orders");
    // Starts where DELETE 1 % of orders starts and runs the same three repetitions. The lines of
    // those orders are therefore gone before the orders themselves, which their foreign key to
    // Orders requires.
    changes.push_back({QStringLiteral("DELETE the lines of 1 % of orders"),
                       range(s.orders / 2, "DELETE FROM dbo.OrderLines WHERE OrderID BETWEEN %1 AND %2"),
                       range(s.orders / 2, "DELETE FROM OrderLines WHERE OrderID BETWEEN %1 AND %2")});
    changes.back().checkTsql = QStringLiteral("SELECT COUNT(*), SUM(Qty) FROM dbo.OrderLines");
    changes.back().checkSqlite = QStringLiteral("SELECT COUNT(*), SUM(Qty) FROM OrderLines");
    // The range matches the line deletion above, so no line still refers to these orders.
    changes.push_back({QStringLiteral("DELETE 1 % of orders"),
                       range(s.orders / 2, "DELETE FROM dbo.Orders WHERE OrderID BETWEEN %1 AND %2"),
                       range(s.orders / 2, "DELETE FROM Orders WHERE OrderID BETWEEN %1 AND %2")});
    changes.back().checkTsql = QStringLiteral("SELECT COUNT(*), SUM(Status) FROM dbo.Orders");
    changes.back().checkSqlite = QStringLiteral("SELECT COUNT(*), SUM(Status) FROM Orders");
    for (Query& q : changes) {
        if (!wanted(q.name))
            continue;
        // Three fixed repetitions apply the same three ranges on both sides, so the check queries
        // can agree.
        q.reps = 3;
        const Timing t = measure(c, db, q);
        ratio(scale + QStringLiteral(": ") + q.name, t.server, t.sqlite);
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> orders;
    // Only a flag with a following value is read. Any other argument is passed over, and a flag
    // given last without a value is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--orders") == 0)
            orders.push_back(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0)
            g_only = QString::fromLocal8Bit(argv[++i]);
    // With no --orders, both scales run in turn, the smaller one first.
    if (orders.empty())
        orders = {100000, 1000000};
    for (const int n : orders) {
        // Customers are a tenth of the orders and products a hundredth, with floors of 1,000 and
        // 100. 100,000 orders give 10,000 customers and 1,000 products.
        Scale s{n, std::max(1000, n / 10), std::max(100, n / 100), 1};
        // Each tenfold step below n adds a digit table. n = 100,000 gives 5 tables, counting 0 to
        // 99,999, and 1,000,000 gives 6.
        for (int top = 10; top < n; top *= 10)
            ++s.digits;
        runScale(s);
    }
    return 0;
}
