#include "platform/sqlite/Sqlite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(dir.filePath("t.db"));
        db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB, amount REAL)");
    }
    QTemporaryDir dir;
    sqlite::Database db;
};

} // namespace

TEST_F(SqliteTest, BindStepAndValues)
{
    auto ins = db.prepare("INSERT INTO t (name, data, amount) VALUES (?, ?, ?)");
    ins.bindAll(QString("Grüße"), QByteArray("\0\x01", 2), 2.5).exec();
    ins.bindAll(QVariant(), QByteArray(), QVariant(7)).exec();
    EXPECT_EQ(db.lastInsertRowId(), 2);

    auto sel = db.prepare("SELECT id, name, data, amount FROM t ORDER BY id");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.int64(0), 1);
    EXPECT_EQ(sel.text(1), QString("Grüße"));
    EXPECT_EQ(sel.blob(2), QByteArray("\0\x01", 2));
    EXPECT_DOUBLE_EQ(sel.real(3), 2.5);
    ASSERT_TRUE(sel.step());
    EXPECT_TRUE(sel.isNull(1));
    EXPECT_TRUE(sel.value(1).isNull());
    EXPECT_EQ(sel.value(3).toInt(), 7);
    EXPECT_FALSE(sel.step());
    EXPECT_EQ(sel.columnName(1), "name");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE id > ?", 0).toInt(), 2);
    EXPECT_TRUE(db.scalar("SELECT name FROM t WHERE id = ?", 99).isNull());
}

TEST_F(SqliteTest, ErrorsCarryCodesAndText)
{
    try {
        db.prepare("SELECT nope FROM t");
        FAIL();
    } catch (const sqlite::Error& e) {
        EXPECT_NE(e.message().indexOf("nope"), -1);
    }
    db.exec("CREATE UNIQUE INDEX u ON t(name)");
    db.prepare("INSERT INTO t (name) VALUES ('a')").exec();
    try {
        db.prepare("INSERT INTO t (name) VALUES ('a')").exec();
        FAIL();
    } catch (const sqlite::Error& e) {
        EXPECT_TRUE(e.isConstraint());
    }
    EXPECT_THROW(sqlite::Database(dir.filePath("missing/x.db"), sqlite::Database::Mode::ReadWrite), sqlite::Error);
}

TEST_F(SqliteTest, TransactionsRollBackUnlessCommitted)
{
    {
        sqlite::Transaction tx(db);
        db.exec("INSERT INTO t (name) VALUES ('lost')");
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toInt(), 0);
    {
        sqlite::Transaction tx(db);
        db.exec("INSERT INTO t (name) VALUES ('kept')");
        {
            sqlite::Savepoint sp(db, "inner");
            db.exec("INSERT INTO t (name) VALUES ('inner lost')");
        }
        {
            sqlite::Savepoint sp(db, "inner");
            db.exec("INSERT INTO t (name) VALUES ('inner kept')");
            sp.release();
        }
        tx.commit();
    }
    EXPECT_EQ(db.scalar("SELECT group_concat(name, ',') FROM t").toString(), "kept,inner kept");
}

TEST_F(SqliteTest, FunctionsAndCollations)
{
    db.createFunction("twice", 1, [](const sqlite::FunctionArgs& a) -> QVariant {
        if (a.isNull(0))
            return {};
        return a.int64(0) * 2;
    });
    db.createFunction("fails", 0, [](const sqlite::FunctionArgs&) -> QVariant { throw std::runtime_error("boom"); });
    db.createCollation("NOCASE_UNI", [](QStringView a, QStringView b) {
        return QStringView(a).compare(b, Qt::CaseInsensitive);
    });
    EXPECT_EQ(db.scalar("SELECT twice(21)").toInt(), 42);
    EXPECT_TRUE(db.scalar("SELECT twice(NULL)").isNull());
    try {
        db.scalar("SELECT fails()");
        FAIL();
    } catch (const sqlite::Error& e) {
        EXPECT_EQ(e.message(), "boom");
    }
    db.exec("INSERT INTO t (name) VALUES ('Äpfel'), ('äPFEL'), ('b')");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE name = 'äpfel' COLLATE NOCASE_UNI").toInt(), 2);
}

TEST_F(SqliteTest, BusyTimeoutAndIntegrity)
{
    sqlite::Database other(dir.filePath("t.db"));
    other.setBusyTimeout(50);
    sqlite::Transaction tx(db);
    db.exec("INSERT INTO t (name) VALUES ('x')");
    try {
        other.exec("INSERT INTO t (name) VALUES ('y')");
        FAIL();
    } catch (const sqlite::Error& e) {
        EXPECT_TRUE(e.isBusy());
    }
    tx.commit();
    other.exec("INSERT INTO t (name) VALUES ('y')");
    QString report;
    EXPECT_TRUE(db.integrityCheck(&report));
    EXPECT_EQ(report, "ok");
}

// scalar keeps its statements prepared between calls: each call must still see
// its own values, the current schema and leave no lock or statement behind.
TEST_F(SqliteTest, ScalarStatementsAreReusedSafely)
{
    const QString insert = QStringLiteral("INSERT INTO t (name) VALUES (?)");
    const QString byName = QStringLiteral("SELECT id FROM t WHERE name = ?");
    db.exec("CREATE UNIQUE INDEX t_name ON t(name)");
    db.scalar(insert, QString("a"));
    db.scalar(insert, QString("b"));
    EXPECT_EQ(db.scalar(byName, QString("b")).toInt(), 2);
    EXPECT_EQ(db.scalar(byName, QString("a")).toInt(), 1);
    EXPECT_TRUE(db.scalar(byName, QString("zz")).isNull());

    // A failed call leaves the statement usable.
    EXPECT_THROW(db.scalar(insert, QString("a")), sqlite::Error);
    db.scalar(insert, QString("c"));
    EXPECT_EQ(db.scalar(byName, QString("c")).toInt(), 3);

    // A statement that stopped after its first row holds no read lock.
    EXPECT_EQ(db.scalar("SELECT name FROM t ORDER BY id").toString(), "a");
    sqlite::Database other(dir.filePath("t.db"));
    other.setBusyTimeout(50);
    EXPECT_NO_THROW(other.exec("INSERT INTO t (name) VALUES ('from other')"));
    EXPECT_EQ(db.scalar(byName, QString("from other")).toInt(), 4);

    // The same text after the table changed shape reads the new table.
    db.exec("DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, extra TEXT, name TEXT)");
    db.exec("INSERT INTO t (id, extra, name) VALUES (9, 'x', 'b')");
    EXPECT_EQ(db.scalar(byName, QString("b")).toInt(), 9);

    // An attached file with cached statements can be detached, and the connection closed.
    sqlite::Statement attach(db, "ATTACH DATABASE ? AS side");
    attach.bind(1, dir.filePath("side.db"));
    attach.exec();
    db.exec("CREATE TABLE side.s (v INTEGER)");
    db.scalar("INSERT INTO side.s (v) VALUES (?)", qint64(5));
    EXPECT_EQ(db.scalar("SELECT v FROM side.s").toInt(), 5);
    EXPECT_NO_THROW(db.exec("DETACH DATABASE side"));
    db.close();
    EXPECT_FALSE(db.isOpen());
}

TEST_F(SqliteTest, ScalarCalledInsideItsOwnStatement)
{
    // A function that runs the very statement it is called from: nested calls get their own.
    const QString sql = QStringLiteral("SELECT countdown(?)");
    db.createFunction("countdown", 1, [&](const sqlite::FunctionArgs& a) -> QVariant {
        const qint64 n = a.int64(0);
        return n <= 0 ? QVariant(qint64(0)) : QVariant(db.scalar(sql, n - 1).toLongLong() + n);
    });
    EXPECT_EQ(db.scalar(sql, qint64(4)).toInt(), 10);
    EXPECT_EQ(db.scalar(sql, qint64(3)).toInt(), 6);
}

TEST_F(SqliteTest, TextComesBackAsItWasWritten)
{
    auto u = [](std::initializer_list<char16_t> units) { return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size())); };
    const QString texts[] = {
        u({0xFEFF, u'b'}),                // a leading byte order mark
        u({u'a', 0xFEFF}),                // and one further on
        u({0xD800}),                      // a high surrogate alone
        u({u'a', 0xDC00, u'?'}),          // a low one, then a question mark
        u({0xDC00, 0xD800}),              // the two the wrong way round
        u({0xD834, 0xDD1E, 0xD800}),      // a pair, then a lone one
        u({0xFEFF, 0xD800, 0xFEFF}),      // the mark again after a lone surrogate
        u({0xD55C, 0xAE00, 0xD7A3}),      // Hangul, whose UTF-8 starts with 0xED too
        QStringLiteral("plain?"),
        QString(256, u'x'),               // ASCII at the length narrowed in place, and past it
        QString(257, u'y'),
        QString(255, u'z') + QChar(0xE9), // ASCII but for the last letter
        QStringLiteral("a\x7f"),
    };
    auto ins = db.prepare("INSERT INTO t (id, name) VALUES (?, ?)");
    db.createFunction("echo", 1, [](const sqlite::FunctionArgs& a) -> QVariant { return a.text(0); });
    db.createCollation("UNITS", [](QStringView a, QStringView b) { return a.size() == b.size() ? a.compare(b) : int(a.size() - b.size()); });
    int id = 0;
    for (const QString& text : texts) {
        ins.bindAll(++id, text).exec();
        EXPECT_EQ(db.scalar("SELECT name FROM t WHERE id = ?", id).toString(), text) << id;
        EXPECT_EQ(db.scalar("SELECT echo(name) FROM t WHERE id = ?", id).toString(), text) << id;
        EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE name = ? COLLATE UNITS", text).toInt(), 1) << id;
        EXPECT_EQ(sqlite::textOf(sqlite::textBytes(text).toStdString()), text) << id;
    }
    // What is no surrogate's own three bytes still reads as UTF-8 does.
    EXPECT_EQ(sqlite::textOf("\xED\x9F\xBF", 3), QString(QChar(0xD7FF)));
    EXPECT_EQ(sqlite::textBytes(u({u'a', 0xD800})), QByteArray("a\xED\xA0\x80"));
}

TEST(SqliteText, ReadsShortAndLongTextAsUtf8)
{
    // Short ASCII text is read on its own path: it must agree with UTF-8 at its bounds.
    const std::string cases[] = {
        "a",
        std::string("a\0b", 3),               // a NUL inside
        std::string(256, 'x'),                 // the longest read on the short path
        std::string(257, 'x'),                 // one past it
        std::string(255, 'x') + "\xC3\xA9",    // a two-byte character ending past the bound
        "caf\xC3\xA9",                         // short, not ASCII
        "\x7F",
    };
    for (const std::string& bytes : cases) {
        const QString text = sqlite::textOf(bytes);
        EXPECT_EQ(text, QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))) << bytes.size();
        EXPECT_EQ(text.size(), QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).size()) << bytes.size();
    }
    // Empty text is empty, not null.
    EXPECT_FALSE(sqlite::textOf("", 0).isNull());
    EXPECT_TRUE(sqlite::textOf("", 0).isEmpty());
}
