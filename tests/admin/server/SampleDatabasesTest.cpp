// The two classic sample databases loaded from their own unmodified install
// scripts through tavro-admin sql -i, then read, run and checked.

#include "admin/AdminRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ../shared/data/sample-databases beside the repository, or the folder TAVRO_SAMPLE_DATABASES names.
QString samples()
{
    // The environment variable wins when it is set; otherwise the folder compiled in as
    // TAVRO_SAMPLE_DATABASES is used.
    return qEnvironmentVariable("TAVRO_SAMPLE_DATABASES", QStringLiteral(TAVRO_SAMPLE_DATABASES));
}

// One server folder is shared by every test in the suite. It is built and loaded once, and each
// test only reads it or tries changes that must be refused. Test order therefore does not matter.
class SampleDatabases : public ::testing::Test {
protected:
    // If either script is missing, this returns before s_dir is made, so SetUp skips every test. A
    // failed init or create-database is kept in s_init, and SetUp turns that into a failed
    // assertion in each test.
    static void SetUpTestSuite()
    {
        // Both scripts must be present before anything is created, so one missing file cannot
        // leave a half-built server.
        if (!QFile::exists(samples() + QStringLiteral("/instnwnd.sql"))
            || !QFile::exists(samples() + QStringLiteral("/instpubs.sql")))
            return;
        s_dir = std::make_unique<QTemporaryDir>();
        // Makes the server folder with the sa password given on the second argument.
        s_init = runAdmin({"server", "init", folder()}, QStringLiteral("Pw#1"));
        if (s_init.status != 0)
            return;
        // Reassigning s_init means it holds the first failing step, or this step's success.
        // Northwind must exist before its script runs against it.
        s_init = runAdmin({"server", "create-database", folder(), "Northwind"});
        if (s_init.status != 0)
            return;
        // The load results are stored, not checked here, so that LoadWithoutErrors reports a
        // broken load instead of the whole suite stopping.
        s_northwind = sql(QStringLiteral("Northwind"), {"-i", samples() + QStringLiteral("/instnwnd.sql")});
        // This runs in master. No step here creates pubs, so the later queries on pubs rely on
        // instpubs.sql making it.
        s_pubs = sql(QStringLiteral("master"), {"-i", samples() + QStringLiteral("/instpubs.sql")});
    }
    // Deletes the temporary folder and the whole server with it. Resetting a null pointer, when
    // setup returned early, does nothing.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // A missing s_dir means the scripts were absent, which is not a failure.
        if (!s_dir)
            GTEST_SKIP() << "the sample database scripts are not in " << samples().toStdString();
        // The error text shows which admin step failed.
        ASSERT_EQ(s_init.status, 0) << s_init.err.toStdString();
    }

    // Dereferences s_dir, so it is valid only after SetUpTestSuite made the folder. Tests reach it
    // only once SetUp has confirmed that.
    static QString folder() { return s_dir->path() + QStringLiteral("/srv"); }
    static AdminRun sql(const QString& database, const QStringList& what)
    {
        // Every call opens the embedded server in the shared folder with -E, on the given
        // database, and appends the caller's own options.
        return runAdmin(QStringList{"sql", "-S", "embedded:" + folder(), "-E", "-d", database} + what, QString(),
                        QByteArray(), 600000);
    }
    static AdminRun query(const QString& database, const QString& text)
    {
        // With -h -1 there is no header, and SET NOCOUNT ON drops the "(n rows affected)" lines.
        // The output is then only data rows, with columns separated by tabs and one row per line,
        // which lets tests compare it as plain text.
        return sql(database, {"-h", "-1", "-Q", QStringLiteral("SET NOCOUNT ON\n") + text});
    }

    // Null until both scripts are found, and SetUp treats null as "skip".
    static std::unique_ptr<QTemporaryDir> s_dir;
    // s_northwind and s_pubs are the outputs of the two script loads, kept for LoadWithoutErrors.
    static AdminRun s_init, s_northwind, s_pubs;
};

std::unique_ptr<QTemporaryDir> SampleDatabases::s_dir;
AdminRun SampleDatabases::s_init;
AdminRun SampleDatabases::s_northwind;
AdminRun SampleDatabases::s_pubs;

// A table and the number of rows its install script is expected to leave in it.
struct Count {
    const char* table;
    int rows;
};

// "t1\tn1\nt2\tn2\n..." for the tables, as one query prints it.
QString countQuery(const std::vector<Count>& counts, QString& expected)
{
    // Builds the query and the expected output side by side. For example, {"Region", 4} adds
    // "SELECT 'Region', count(*) FROM \"Region\"" and appends "Region\t4\n" to expected.
    QStringList parts;
    for (const Count& c : counts) {
        // Double quotes are needed for names with spaces, such as "Order Details".
        parts << QStringLiteral("SELECT '%1', count(*) FROM \"%1\"").arg(QLatin1String(c.table));
        // The expected rows are written in list order.
        expected += QStringLiteral("%1\t%2\n").arg(QLatin1String(c.table)).arg(c.rows);
    }
    // Joining with UNION ALL makes one query that prints one line per table. expected is only
    // appended to, so callers must clear it between uses.
    return parts.join(QStringLiteral("\nUNION ALL "));
}

TEST_F(SampleDatabases, LoadWithoutErrors)
{
    // Takes pointers to the static results so both loads are checked the same way, with the
    // script's name in each message.
    for (const auto& [name, run] : {std::pair{"instnwnd.sql", &s_northwind}, std::pair{"instpubs.sql", &s_pubs}}) {
        // "Msg " starts each server error line in sql output. The first 4000 characters are
        // printed to locate the failing statement.
        EXPECT_FALSE(run->out.contains(QLatin1String("Msg "))) << name << "\n" << run->out.left(4000).toStdString();
        EXPECT_EQ(run->status, 0) << name << "\n" << run->err.toStdString();
    }

    QString expected;
    const QString northwind = countQuery({{"Customers", 91}, {"Orders", 830}, {"Order Details", 2155}, {"Products", 77},
                                          {"Categories", 8}, {"Suppliers", 29}, {"Employees", 9}, {"Shippers", 3},
                                          {"Territories", 53}, {"Region", 4}, {"EmployeeTerritories", 49}},
                                         expected);
    AdminRun r = query(QStringLiteral("Northwind"),
                       northwind
                           + QStringLiteral("\nSELECT xtype, count(*) FROM sysobjects WHERE xtype IN ('V', 'P') AND "
                                            "OBJECTPROPERTY(id, 'IsMSShipped') = 0 GROUP BY xtype ORDER BY xtype\n"));
    // xtype prints two characters wide, so "P" appears as "P " before the tab. The expected counts
    // are 7 procedures and 16 views.
    EXPECT_EQ(r.out.toStdString(), (expected + QStringLiteral("P \t7\nV \t16\n")).toStdString());

    // Required because countQuery appends to expected.
    expected.clear();
    const QString pubs = countQuery({{"authors", 23}, {"titles", 18}, {"publishers", 8}, {"stores", 6}, {"sales", 21},
                                     {"titleauthor", 25}, {"employee", 43}, {"jobs", 14}, {"discounts", 3},
                                     {"roysched", 86}, {"pub_info", 8}},
                                    expected);
    r = query(QStringLiteral("pubs"),
              pubs
                  + QStringLiteral("\nSELECT xtype, count(*) FROM sysobjects WHERE xtype IN ('V', 'P', 'TR') AND "
                                   "OBJECTPROPERTY(id, 'IsMSShipped') = 0 GROUP BY xtype ORDER BY xtype\n"
                                   "SELECT name FROM systypes WHERE xusertype > 256 ORDER BY name\n"));
    // The systypes filter must leave exactly the three types the pubs script defines, printed one
    // name per line.
    EXPECT_EQ(r.out.toStdString(), (expected + QStringLiteral("P \t4\nTR\t1\nV \t1\nempid\nid\ntid\n")).toStdString());
}

TEST_F(SampleDatabases, ViewsAndProcedures)
{
    // Every view, by the names the catalogue gives.
    for (const QString& db : {QStringLiteral("Northwind"), QStringLiteral("pubs")}) {
        // Views are found by name from the catalogue, so every view the script made is run, not a
        // fixed list.
        const AdminRun views = query(db, QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'V' AND "
                                                        "OBJECTPROPERTY(id, 'IsMSShipped') = 0 ORDER BY name"));
        ASSERT_EQ(views.status, 0) << views.out.toStdString();
        // Each non-empty line is one view name.
        const QStringList names = views.out.split(u'\n', Qt::SkipEmptyParts);
        // These counts match the 16 and 1 views that LoadWithoutErrors counts.
        EXPECT_EQ(names.size(), db == u"pubs" ? 1 : 16);
        for (const QString& v : names) {
            // The name is trimmed of padding and quoted because many view names contain spaces.
            // Only the status is checked: each view must run.
            const AdminRun r = query(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(v.trimmed()));
            EXPECT_EQ(r.status, 0) << v.toStdString() << "\n" << r.out.toStdString();
        }
    }

    // The procedure name contains spaces, so it is quoted.
    const AdminRun top = query(QStringLiteral("Northwind"), QStringLiteral("EXEC \"Ten Most Expensive Products\""));
    const QStringList rows = top.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), 10) << top.out.toStdString();
    ASSERT_FALSE(rows.isEmpty());
    // simplified() turns the tab between name and price into one space.
    EXPECT_EQ(rows.front().simplified().toStdString(), "Côte de Blaye 263.5000");

    struct Call {
        const char* db;
        const char* exec;
        int minRows;
    };
    // minRows is a lower bound on printed lines. For example, CustOrderHist 'ALFKI' must print at
    // least 11 rows.
    const Call calls[] = {
        {"Northwind", "EXEC \"Employee Sales by Country\" '1/1/1997', '12/31/1997'", 1},
        {"Northwind", "EXEC \"Sales by Year\" '1/1/1997', '12/31/1997'", 1},
        {"Northwind", "EXEC CustOrdersDetail 10248", 3},
        {"Northwind", "EXEC CustOrdersOrders 'ALFKI'", 6},
        {"Northwind", "EXEC CustOrderHist 'ALFKI'", 11},
        {"Northwind", "EXEC SalesByCategory 'Beverages', '1998'", 12},
        {"pubs", "EXEC byroyalty 40", 1},
        {"pubs", "EXEC reptq1", 1},
        {"pubs", "EXEC reptq2", 1},
        {"pubs", "EXEC reptq3 0, 100000, 'business'", 1},
    };
    for (const Call& c : calls) {
        const AdminRun r = query(QLatin1String(c.db), QString::fromUtf8(c.exec));
        EXPECT_EQ(r.status, 0) << c.exec << "\n" << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QLatin1String("Msg "))) << c.exec << "\n" << r.out.toStdString();
        // With no header and NOCOUNT, each non-empty line counts as a row.
        EXPECT_GE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), c.minRows) << c.exec;
    }
}

TEST_F(SampleDatabases, ReportsGiveTheServersFigures)
{
    // Figures worked out from the scripts' rows by the server's rules, not by this engine. Northwind's
    // ExtendedPrice, CONVERT(money, UnitPrice * Quantity * (1 - Discount) / 100) * 100, is computed in real
    // (single precision) from 1 - Discount on: for order 10264, product 41, 7.70 * 25 = 192.5,
    // 192.5 * 0.85000002f = 163.625f, / 100 = 1.63625f (1.6362500190...), money 1.6363, times 100 163.63
    // (in double precision it would be 163.62). Averages of money are cut to four digits:
    // May 1997's Freight is 3461.40 / 32 = 108.16875, reptq1's ALL 14.76625.
    struct Report {
        const char* db;
        const char* query;
        const char* expected; // the rows, sorted when `sorted`
        bool sorted = false;
    };
    // Every expected text is the exact output, with money at four decimals, real at eight
    // significant digits, and NULL spelled out.
    const Report reports[] = {
        {"Northwind", "SELECT CategoryName, CategorySales FROM \"Category Sales for 1997\" ORDER BY CategoryName",
         "Beverages\t102074.3100\nCondiments\t55277.6000\nConfections\t80894.1400\nDairy Products\t114749.7800\n"
         "Grains/Cereals\t55948.8200\nMeat/Poultry\t81338.0600\nProduce\t53019.9800\nSeafood\t65544.1800\n"},
        {"Northwind",
         "SELECT AVG(Freight), COUNT(*), SUM(Freight) FROM Orders WHERE OrderDate >= '19970501' AND OrderDate < "
         "'19970601'",
         "108.1687\t32\t3461.4000\n"},
        {"Northwind",
         "SELECT Discount, 1 - Discount FROM \"Order Details\" WHERE OrderID = 10264 AND ProductID = 41",
         "0.15000001\t0.85000002\n"},
        {"Northwind",
         "SELECT OrderID, Subtotal FROM \"Order Subtotals\" WHERE OrderID IN (10264, 10284, 10324) ORDER BY OrderID",
         "10264\t695.6300\n10284\t1170.3800\n10324\t5275.7200\n"},
        {"Northwind",
         "SELECT COUNT(*), SUM(ExtendedPrice) FROM Invoices\n"
         "SELECT ExtendedPrice FROM Invoices WHERE OrderID = 10264 AND ProductID = 41",
         "2155\t1265793.0600\n163.6300\n"},
        {"Northwind",
         "SELECT DATEPART(yy, ShippedDate), COUNT(*), SUM(Subtotal) FROM \"Summary of Sales by Year\" "
         "GROUP BY DATEPART(yy, ShippedDate) ORDER BY 1",
         "1996\t143\t193316.5700\n1997\t398\t608846.8700\n1998\t268\t437692.1900\n"},
        {"Northwind",
         "SELECT CategoryName, SUM(ProductSales) FROM \"Sales by Category\" GROUP BY CategoryName ORDER BY CategoryName",
         "Beverages\t103924.3100\nCondiments\t55368.6000\nConfections\t82657.7300\nDairy Products\t115387.6500\n"
         "Grains/Cereals\t56871.8200\nMeat/Poultry\t80975.1200\nProduce\t54940.7600\nSeafood\t66959.2100\n"},
        {"Northwind", "EXEC \"Sales by Year\" '8/23/1996', '8/23/1996'",
         "1996-08-23 00:00:00.000\t10264\t695.6300\t1996\n1996-08-23 00:00:00.000\t10283\t1414.8000\t1996\n", true},
        {"pubs", "SELECT RTRIM(type), AVG(price), SUM(ytd_sales) FROM titles GROUP BY type ORDER BY type",
         "business\t13.7300\t30788\nmod_cook\t11.4900\t24278\npopular_comp\t21.4750\t12875\n"
         "psychology\t13.5040\t9939\ntrad_cook\t15.9633\t19566\nUNDECIDED\tNULL\tNULL\n"},
        {"pubs", "EXEC reptq1", "0736\t9.7840\n0877\t15.4100\n1389\t18.9760\nALL\t14.7662\n"},
        {"pubs",
         "SELECT p.pub_name, COUNT(*), AVG(t.price) FROM publishers p JOIN titles t ON t.pub_id = p.pub_id "
         "GROUP BY p.pub_name ORDER BY p.pub_name",
         "Algodata Infosystems\t6\t18.9760\nBinnet & Hardley\t7\t15.4100\nNew Moon Books\t5\t9.7840\n"},
        {"pubs",
         "SELECT DATEPART(yy, ord_date), DATEPART(mm, ord_date), COUNT(*), SUM(qty) FROM sales "
         "GROUP BY DATEPART(yy, ord_date), DATEPART(mm, ord_date) ORDER BY 1, 2",
         "1992\t6\t3\t80\n1993\t2\t1\t35\n1993\t3\t1\t25\n1993\t5\t6\t165\n1993\t10\t1\t15\n1993\t12\t1\t10\n"
         "1994\t9\t8\t163\n"},
    };
    // Each report runs as its own sql call on its own database.
    for (const Report& r : reports) {
        const AdminRun run = query(QLatin1String(r.db), QString::fromUtf8(r.query));
        EXPECT_EQ(run.status, 0) << r.query << "\n" << run.out.toStdString();
        QString out = run.out;
        // Sorting is only for reports marked sorted, such as EXEC "Sales by Year" for one day,
        // whose two rows share a date. The sorted lines are rejoined with a final newline to match
        // the expected text.
        if (r.sorted) {
            QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
            lines.sort();
            out = lines.join(u'\n') + u'\n';
        }
        // The whole output is compared as one string, so any extra or missing row fails.
        EXPECT_EQ(out.toStdString(), r.expected) << r.query;
    }
}

TEST_F(SampleDatabases, ConstraintsRefuseBadRows)
{
    // A change that a constraint of the loaded schema must refuse, plus a query whose output
    // proves nothing changed.
    struct Bad {
        const char* db;
        const char* change;
        const char* constraint; // named in the message
        const char* count;      // what stays as it was
        const char* before;
    };
    // For example, deleting ALFKI is refused by FK_Orders_Customers because orders reference that
    // customer, so Customers keeps 91 rows.
    const Bad bad[] = {
        {"Northwind", "INSERT INTO Orders (CustomerID) VALUES ('ZZZZZ')", "FK_Orders_Customers",
         "SELECT count(*) FROM Orders", "830"},
        {"Northwind", "UPDATE Products SET UnitPrice = -1 WHERE ProductID = 1", "CK_Products_UnitPrice",
         "SELECT count(*) FROM Products WHERE UnitPrice < 0", "0"},
        {"Northwind", "DELETE FROM Customers WHERE CustomerID = 'ALFKI'", "FK_Orders_Customers",
         "SELECT count(*) FROM Customers", "91"},
        {"pubs", "INSERT INTO authors (au_id, au_lname, au_fname, contract) VALUES ('1', 'x', 'y', 0)", "CK__authors__au_id",
         "SELECT count(*) FROM authors", "23"},
        {"pubs", "INSERT INTO titleauthor (au_id, title_id) VALUES ('999-99-9999', 'BU1032')", "FK__titleauth__au_id",
         "SELECT count(*) FROM titleauthor", "25"},
    };
    for (const Bad& b : bad) {
        const AdminRun r = query(QLatin1String(b.db), QString::fromUtf8(b.change));
        // "Msg 547," is the error number the server gives for a constraint conflict.
        EXPECT_TRUE(r.out.contains(QLatin1String("Msg 547,"))) << b.change << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(b.constraint))) << b.change << "\n" << r.out.toStdString();
        const AdminRun after = query(QLatin1String(b.db), QString::fromUtf8(b.count));
        // The output is trimmed, so only the single count is compared with before.
        EXPECT_EQ(after.out.trimmed().toStdString(), b.before) << b.change;
    }
}

} // namespace
