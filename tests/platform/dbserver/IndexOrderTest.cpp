// Nonclustered indexes carry a clustered key of one integer column after their own: ORDER BY an
// index's keys and then the key reads the index in order, with the same rows and the same order
// as ever (composite and character keys too); the indexes follow the clustered index as it comes
// and goes; and the indexes of a file made before are given the key the first time it is opened.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>

#include <sqlite3.h>

namespace dbserver::test {

namespace {

// Fixture with three tables, each with a clustered primary key and nonclustered indexes: io_orders
// keyed on one int and indexed on date and on customer, io_codes keyed on a varchar, and io_lines
// keyed on two columns.
class IndexOrder : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Dates repeat (two orders on 20200101, three on 20200102, three on 20200103), so ordering
        // by date alone leaves ties that only OrderID settles. Codes mix upper and lower case to
        // show how a character key orders.
        for (const char* sql :
             {"CREATE TABLE io_orders (OrderID int NOT NULL CONSTRAINT PK_io_orders PRIMARY KEY, CustomerID int NOT NULL, "
              "OrderDate datetime NOT NULL)",
              "INSERT io_orders VALUES (1, 1, '20200101') INSERT io_orders VALUES (2, 2, '20200103') "
              "INSERT io_orders VALUES (3, 1, '20200102') INSERT io_orders VALUES (4, 3, '20200103') "
              "INSERT io_orders VALUES (5, 2, '20200101') INSERT io_orders VALUES (6, 1, '20200103') "
              "INSERT io_orders VALUES (7, 3, '20200102') INSERT io_orders VALUES (8, 2, '20200102')",
              "CREATE INDEX io_date ON io_orders (OrderDate)", "CREATE INDEX io_cust ON io_orders (CustomerID)",
              "CREATE TABLE io_codes (Code varchar(10) NOT NULL PRIMARY KEY, Grp int NOT NULL)",
              "INSERT io_codes VALUES ('b', 1) INSERT io_codes VALUES ('A', 1) INSERT io_codes VALUES ('c', 2) "
              "INSERT io_codes VALUES ('D', 1) INSERT io_codes VALUES ('e', 2)",
              "CREATE INDEX io_grp ON io_codes (Grp)",
              "CREATE TABLE io_lines (OrderID int NOT NULL, LineNum smallint NOT NULL, Product int NOT NULL, "
              "PRIMARY KEY (OrderID, LineNum))",
              "CREATE INDEX io_product ON io_lines (Product)",
              "INSERT io_lines VALUES (1, 1, 10) INSERT io_lines VALUES (1, 2, 20) INSERT io_lines VALUES (2, 1, 10) "
              "INSERT io_lines VALUES (2, 2, 10) INSERT io_lines VALUES (3, 1, 20)"})
            ASSERT_EQ(error(QString::fromLatin1(sql)), QString()) << sql;
    }
    void TearDown() override
    {
        // All three tables go in one batch, after each test.
        run(QStringLiteral("DROP TABLE io_orders DROP TABLE io_codes DROP TABLE io_lines"));
        EngineTest::TearDown();
    }

    // SQLite's plan of the statement the query's batch ran on `table`.
    QString planOf(const QString& query, const QString& table)
    {
        // The table's storage name is "u" followed by its object id. Traced statements are matched
        // on that name in double quotes.
        const QString physical = u'u' + rows(QStringLiteral("SELECT OBJECT_ID('%1')").arg(table)).value(0);
        QStringList seen;
        sqlite3* db = m_session->db().handle();
        // SQLite's statement trace records the text of each statement on the session's connection
        // as it starts running. The captureless lambda converts to the plain C callback, and it
        // returns 0 as the trace interface expects.
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                static_cast<QStringList*>(context)->append(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
                return 0;
            },
            &seen);
        // Runs the query under the trace. Its rows are not checked here; only the statements it
        // caused matter.
        const QStringList answer = rows(query);
        // Tracing is switched off before seen goes out of scope, because the callback holds a
        // pointer to it.
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        QString sql;
        // The last traced statement that has an ORDER BY and names this table is the one planned.
        // When there is none, the returned text says so, and the caller's checks on the plan fail.
        for (const QString& s : seen)
            if (s.contains(QLatin1String("ORDER BY")) && s.contains(u'"' + physical + u'"'))
                sql = s;
        if (sql.isEmpty())
            return QStringLiteral("no statement on ") + physical;
        QStringList plan;
        // EXPLAIN QUERY PLAN yields one row per step, and its fourth column (index 3) is the
        // step's text, such as a scan USING INDEX or USE TEMP B-TREE FOR ORDER BY.
        sqlite::Statement st(m_session->db(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        while (st.step())
            plan << st.text(3);
        return plan.join(QStringLiteral("; "));
    }
};

// One query and its expected rows, with columns joined by "|" within a row.
struct Ordered {
    const char* sql;
    const char* expected; // rows joined by "/"
};

// Orders on the date index's key and then the clustered key, both descending. The top four are 6,
// 4 and 2 (20200103, highest id first), then 8, the highest id on 20200102.
constexpr const char* kByDateAndKey = "SELECT TOP 4 OrderID FROM io_orders ORDER BY OrderDate DESC, OrderID DESC";

} // namespace

TEST_F(IndexOrder, RowsInTheOrderAsked)
{
    // io_codes gives A/b/D before c/e: first by Grp, then by Code regardless of case. io_lines
    // lists Product 10's (1,1), (2,1), (2,2) before Product 20's (1,2), (3,1). The NOT IN case
    // leaves out the top three, 6, 4 and 2, then takes 8, 7 and 3.
    const std::vector<Ordered> cases = {
        {kByDateAndKey, "6/4/2/8"},
        {"SELECT OrderID FROM io_orders ORDER BY OrderDate, OrderID", "1/5/3/7/8/2/4/6"},
        {"SELECT OrderID FROM io_orders ORDER BY OrderDate DESC, OrderID", "2/4/6/3/7/8/1/5"},
        {"SELECT OrderID FROM io_orders WHERE OrderDate >= '20200102' ORDER BY OrderDate, OrderID", "3/7/8/2/4/6"},
        {"SELECT TOP 3 OrderID FROM io_orders WHERE OrderID NOT IN (SELECT TOP 3 OrderID FROM io_orders ORDER BY "
         "OrderDate DESC, OrderID DESC) ORDER BY OrderDate DESC, OrderID DESC",
         "8/7/3"},
        {"SELECT OrderID FROM io_orders WHERE CustomerID = 2 ORDER BY OrderID DESC", "8/5/2"},
        {"SELECT Code FROM io_codes ORDER BY Grp, Code", "A/b/D/c/e"},
        {"SELECT Code FROM io_codes WHERE Grp = 1 ORDER BY Code DESC", "D/b/A"},
        {"SELECT OrderID, LineNum FROM io_lines ORDER BY Product, OrderID, LineNum", "1|1/2|1/2|2/1|2/3|1"},
        {"SELECT OrderID, LineNum FROM io_lines WHERE Product = 10 ORDER BY OrderID DESC, LineNum DESC", "2|2/2|1/1|1"},
    };
    for (const Ordered& c : cases)
        EXPECT_EQ(rows(QString::fromLatin1(c.sql)).join(u'/'), QString::fromLatin1(c.expected)) << c.sql;
}

// A plan that reads an index and has no TEMP B-TREE step shows that the rows came in index order
// without a separate sort.
TEST_F(IndexOrder, TheIndexServesItsKeysThenTheClusteredKey)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {kByDateAndKey, "io_orders"},
        {"SELECT OrderID FROM io_orders WHERE CustomerID = 2 ORDER BY OrderID DESC", "io_orders"},
    };
    for (const auto& [sql, table] : cases) {
        const QString plan = planOf(QString::fromLatin1(sql), QString::fromLatin1(table));
        // Either wording counts. SQLite says COVERING when the index alone holds every column the
        // query reads.
        EXPECT_TRUE(plan.contains(QLatin1String("USING INDEX")) || plan.contains(QLatin1String("USING COVERING INDEX")))
            << sql << ": " << plan.toStdString();
        EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE"))) << sql << ": " << plan.toStdString();
    }
}

// The key goes into the indexes with the clustered index and out with it, whichever way it comes.
TEST_F(IndexOrder, IndexesFollowTheClusteredIndex)
{
    struct Step {
        const char* sql;
        bool sorts; // ORDER BY date, key needs a sort of its own once the key left the index
    };
    // Dropping the key constraint leaves no clustered index, so OrderID leaves the other indexes
    // and the ORDER BY needs its own sort. Adding the key back, or a clustered index under any
    // name, returns OrderID to them. Rebuilding io_cx as nonclustered with DROP_EXISTING counts as
    // the clustered index going.
    const std::vector<Step> steps = {
        {"ALTER TABLE io_orders DROP CONSTRAINT PK_io_orders", true},
        {"ALTER TABLE io_orders ADD CONSTRAINT PK_io_orders PRIMARY KEY (OrderID)", false},
        {"ALTER TABLE io_orders DROP CONSTRAINT PK_io_orders", true},
        {"CREATE CLUSTERED INDEX io_cx ON io_orders (OrderID)", false},
        {"CREATE INDEX io_cx ON io_orders (OrderID) WITH DROP_EXISTING", true},
        {"CREATE CLUSTERED INDEX io_cx2 ON io_orders (OrderID)", false},
        {"DROP INDEX io_orders.io_cx2", true},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(error(QString::fromLatin1(s.sql)), QString()) << s.sql;
        // The rows stay 6/4/2/8 at every step; only whether a sort produces them changes.
        EXPECT_EQ(rows(QString::fromLatin1(kByDateAndKey)).join(u'/'), QStringLiteral("6/4/2/8")) << s.sql;
        EXPECT_EQ(planOf(QString::fromLatin1(kByDateAndKey), QStringLiteral("io_orders")).contains(
                      QLatin1String("TEMP B-TREE")),
                  s.sorts)
            << s.sql;
    }
    // The key column no longer in any index: dropped as any other column.
    EXPECT_EQ(error(QStringLiteral("DROP INDEX io_orders.io_cx ALTER TABLE io_orders DROP COLUMN OrderID")), QString());
    // The orders on 20200102 are 3, 7 and 8, of customers 1, 3 and 2, read back as 1/2/3 once
    // OrderID is gone.
    EXPECT_EQ(rows(QStringLiteral("SELECT CustomerID FROM io_orders WHERE OrderDate = '20200102' ORDER BY CustomerID"))
                  .join(u'/'),
              QStringLiteral("1/2/3"));
}

// sp_statistics counts an index's own keys, not the key it carries.
TEST_F(IndexOrder, StatisticsCountTheIndexKeysAlone)
{
    // A table shaped to take sp_statistics' result, so INSERT ... EXEC can capture it and the rows
    // can be filtered.
    run(QStringLiteral("CREATE TABLE #io_st (q sysname, o sysname, t sysname, nu smallint, iq sysname NULL, "
                       "n sysname NULL, ty smallint, s smallint NULL, c sysname NULL, co char(1) NULL, ca int NULL, "
                       "p int NULL, f varchar(128) NULL)"));
    // io_date shows 3, the number of distinct dates. With OrderID counted alongside, the figure
    // would be 8, as it is for the primary key over eight rows. io_cust's 3 is likewise the three
    // customers.
    EXPECT_EQ(rows(QStringLiteral("INSERT #io_st EXEC sp_statistics 'io_orders', @accuracy = 'E' "
                                  "SELECT n, ca FROM #io_st WHERE n IS NOT NULL ORDER BY n")),
              (QStringList{"io_cust|3", "io_date|3", "PK_io_orders|8"}));
    run(QStringLiteral("DROP TABLE #io_st"));
}

// A file whose nonclustered indexes lack the clustered key (as an earlier version made them)
// has them made again once, its rows, identity, constraints and catalogue kept.
TEST(IndexOrderUpgrade, IndexesOfAnEarlierFileGetTheKeyOnOpen)
{
    if (integerKeyAsRowid())
        GTEST_SKIP() << "the integer keys here are the tables' rowids, which every index carries";
    ShopServer shop;
    const QString& folder = shop.folder;
    auto login = [&] { return shop.login(); };
    // Gives a batch's first error as "number:text" without a line, or else its first row set's
    // rows joined by "/", or an empty string when there is neither.
    auto answer = [](EngineSession& session, const char* sql) {
        const dbclient::BatchResult r = session.executeBatch(QString::fromLatin1(sql));
        if (const auto* e = r.firstError())
            return QStringLiteral("%1:%2").arg(e->number).arg(e->text);
        return r.firstRecordset() ? rowTexts(*r.firstRecordset()).join(u'/') : QString();
    };
    const char* byDate = "SELECT OrderID, CustomerID FROM orders ORDER BY OrderDate DESC, OrderID DESC";
    const char* helpIndex = "EXEC sp_helpindex orders";
    // The first session's answers, kept to compare against those after the file has been changed
    // and reopened.
    QString rowsBefore, indexesBefore;
    {
        // This session ends with its block, before the database file is read and rewritten
        // directly.
        auto session = login();
        // IDENTITY(100, 1) numbers the four orders 100 to 103 in insert order.
        for (const char* sql :
             {"CREATE TABLE customers (id int IDENTITY PRIMARY KEY, name varchar(20) NOT NULL)",
              "CREATE TABLE orders (OrderID int IDENTITY(100, 1) CONSTRAINT PK_orders PRIMARY KEY, CustomerID int NOT "
              "NULL REFERENCES customers (id), OrderDate datetime NOT NULL CHECK (OrderDate >= '20000101'))",
              "CREATE INDEX ix_date ON orders (OrderDate)", "CREATE INDEX ix_cust ON orders (CustomerID DESC)",
              "INSERT customers VALUES ('Ann') INSERT customers VALUES ('Bo')",
              "INSERT orders VALUES (1, '20200102') INSERT orders VALUES (2, '20200101') "
              "INSERT orders VALUES (1, '20200102') INSERT orders VALUES (2, '20200103')"})
            ASSERT_EQ(answer(*session, sql), QString()) << sql;
        rowsBefore = answer(*session, byDate);
        indexesBefore = answer(*session, helpIndex);
        // By date descending: 103 (20200103), then 102 and 100 (20200102, highest first), then 101
        // (20200101).
        ASSERT_EQ(rowsBefore, QStringLiteral("103|2/102|1/100|1/101|2"));
    }
    // Exactly one database file is expected in the folder, and its path is used for direct SQLite
    // access.
    const QStringList files = QDir(folder).entryList({QStringLiteral("db*.sqlite")});
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(folder).filePath(files.front());
    // Reads, straight from SQLite's schema, the CREATE INDEX text of ix_date and ix_cust in name
    // order. Each is found through tavro_indexes under the name "x" + id + "_" + indid.
    auto indexSql = [&] {
        sqlite::Database db(path, sqlite::Database::Mode::ReadOnly);
        db.createCollation(QStringLiteral("TCI"), compareTextUtf8);
        QStringList out;
        sqlite::Statement st(db, QStringLiteral("SELECT m.sql FROM sqlite_master m JOIN tavro_indexes i ON m.name = "
                                                "'x' || i.id || '_' || i.indid WHERE i.name IN ('ix_date', 'ix_cust') "
                                                "ORDER BY i.name"));
        while (st.step())
            out << st.text(0);
        return out;
    };
    const QStringList carried = indexSql();
    // As made now, each index's column list ends with the carried column "c1".
    ASSERT_EQ(carried.size(), 2);
    for (const QString& sql : carried)
        ASSERT_TRUE(sql.endsWith(QLatin1String(",\"c1\")"))) << sql.toStdString();
    {
        // The indexes as an earlier version made them.
        sqlite::Database db(path, sqlite::Database::Mode::ReadWrite);
        db.createCollation(QStringLiteral("TCI"), compareTextUtf8);
        db.exec(QStringLiteral("BEGIN"));
        // Every index whose SQL ends in ,"c1") is dropped and made again without that column, all
        // inside one transaction.
        sqlite::Statement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE sql LIKE '%,\"c1\")'"));
        QStringList made;
        while (st.step()) {
            made << QStringLiteral("DROP INDEX \"%1\"").arg(st.text(0))
                 << st.text(1).replace(QLatin1String(",\"c1\")"), QLatin1String(")"));
        }
        // Resets the SELECT over sqlite_master so it is no longer running when the schema is
        // changed below.
        st.reset();
        // Four statements mean two indexes, each with one drop and one create.
        ASSERT_EQ(made.size(), 4);
        for (const QString& sql : made)
            db.exec(sql);
        // Setting user_version to 2 stamps the file as an earlier one for the next open, and the
        // commit makes every drop and create take effect together.
        db.exec(QStringLiteral("PRAGMA user_version = 2; COMMIT"));
    }
    // Before the file is reopened, neither index carries the key.
    for (const QString& sql : indexSql())
        ASSERT_FALSE(sql.contains(QLatin1String("\"c1\""))) << sql.toStdString();
    {
        // The reopened file must read as before: the same rows and sp_helpindex output, the next
        // identity 104 after 103, and 547 both for customer 9, who does not exist, and for a date
        // before 20000101.
        auto session = login();
        EXPECT_EQ(answer(*session, byDate), rowsBefore);
        EXPECT_EQ(answer(*session, helpIndex), indexesBefore);
        EXPECT_EQ(answer(*session, "INSERT orders VALUES (2, '20200104') SELECT SCOPE_IDENTITY()"),
                  QStringLiteral("104"));
        EXPECT_TRUE(answer(*session, "INSERT orders VALUES (9, '20200104')").startsWith(QLatin1String("547:")));
        EXPECT_TRUE(answer(*session, "INSERT orders VALUES (1, '19990101')").startsWith(QLatin1String("547:")));
        // Customer 2's orders are 101 and 103 from before, plus the 104 just inserted.
        EXPECT_EQ(answer(*session, "SELECT OrderID FROM orders WHERE CustomerID = 2 ORDER BY OrderID"),
                  QStringLiteral("101/103/104"));
    }
    // After the upgrade on open, the indexes read exactly as they did when first made.
    EXPECT_EQ(indexSql(), carried);
    sqlite::Database db(path, sqlite::Database::Mode::ReadOnly);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), integerKeyAsRowid() ? 5 : 4);
}

} // namespace dbserver::test
