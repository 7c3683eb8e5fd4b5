// Values that must not depend on the process that computes them: checksums kept in tables and
// indexes, and numbers written or read whatever the locale's decimal point.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <clocale>
#include <string>

namespace dbserver::test {

namespace {

using StableValues = StatementCases;

// Fixed numbers, not only equal pairs: a seeded hash gives equal pairs in one process too.
TEST_F(StableValues, ChecksumsAreTheSameInEveryProcess)
{
    check({
        // Each byte in turn: the value so far turned four bits left, the byte xor'ed in.
        {"SELECT BINARY_CHECKSUM('A'), BINARY_CHECKSUM('abc'), BINARY_CHECKSUM(0x0102)", "65|26435|18"},
        // Sixteen bytes turn each byte once round: pairs eight apart cancel.
        {"SELECT BINARY_CHECKSUM(REPLICATE('a', 16)), BINARY_CHECKSUM(REPLICATE('a', 17))", "0|97"},
        {"SELECT CHECKSUM(1), CHECKSUM(-1), CHECKSUM(1, 2), CHECKSUM(NULL)", "1|-1|18|2147483647"},
        {"SELECT CHECKSUM(CAST(4294967297 AS bigint)), CHECKSUM(CAST(1.5 AS float)), CHECKSUM(CAST(-0.0 AS float))",
         "0|1073217536|0"},
        // CHECKSUM compares text as the collation does: case and trailing blanks ignored, accents not.
        {"SELECT CHECKSUM('abc'), CHECKSUM('ABC  '), CHECKSUM(N'\xc3\x84rger'), CHECKSUM(N'\xc3\xa4RGER')",
         "26435|26435|210977058|210977058"},
        {"SELECT CASE WHEN CHECKSUM('arger') = CHECKSUM(N'\xc3\xa4rger') THEN 1 ELSE 0 END, "
         "CASE WHEN BINARY_CHECKSUM('abc') = BINARY_CHECKSUM('ABC') THEN 1 ELSE 0 END",
         "0|0"},
        {"SELECT CHECKSUM_AGG(CHECKSUM(v)) FROM (SELECT 'a' AS v UNION ALL SELECT 'B') x", "3"},
    });
}

// An index on a computed CHECKSUM column made by an earlier version, whose checksums were the
// process's own, is rebuilt the next time its file is opened.
TEST(StableChecksums, IndexesOfAnEarlierHashAreRebuiltOnOpen)
{
    ShopServer shop;
    const QString& folder = shop.folder;
    auto login = [&] { return shop.login(); };
    {
        auto session = login();
        const dbclient::BatchResult made = session->executeBatch(QStringLiteral("SET ARITHABORT ON\n"
                                                                           "CREATE TABLE t (a varchar(20), c AS CHECKSUM(a))\n"
                                                          "CREATE INDEX t_c ON t (c)\n"
                                                          "INSERT INTO t VALUES ('Bergen')\n"
                                                          "INSERT INTO t VALUES ('Oslo')"));
        ASSERT_FALSE(made.hasError()) << made.firstError()->text.toStdString();
    }
    const QStringList files = QDir(folder).entryList({QStringLiteral("db*.sqlite")});
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(folder).filePath(files.front());
    {
        // The index as another process's hash filled it.
        sqlite::Database db(path, sqlite::Database::Mode::ReadWrite);
        db.createCollation(QStringLiteral("TCI"), compareTextUtf8);
        db.createFunction(QStringLiteral("t_checksum"), -1, [](const sqlite::FunctionArgs& a) -> QVariant {
            return a.isNull(0) ? qint64(0) : qint64(a.text(0).size() * 7919);
        });
        db.exec(QStringLiteral("REINDEX; PRAGMA user_version = 1"));
    }
    auto session = login();
    const dbclient::BatchResult r =
        session->executeBatch(QStringLiteral("SELECT a FROM t WHERE c = CHECKSUM('bergen')"));
    ASSERT_FALSE(r.hasError());
    ASSERT_TRUE(r.firstRecordset());
    EXPECT_EQ(rowTexts(*r.firstRecordset()), QStringList{"Bergen"});
    sqlite::Database db(path, sqlite::Database::Mode::ReadOnly);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), integerKeyAsRowid() ? 5 : 4);
}

// Numbers keep their point under a locale that writes a comma, as the process takes from its
// environment (LC_NUMERIC=de_DE and the like).
class CommaLocale : public StatementCases {
protected:
    void SetUp() override
    {
        StatementCases::SetUp();
        // A locale of its own, LC_NUMERIC only, so that the test needs no locale installed.
        const QString source = m_dir.filePath(QStringLiteral("comma.src"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        f.close();
        QProcess p;
        p.start(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-i"), source, QStringLiteral("-f"),
                                              QStringLiteral("ANSI_X3.4-1968"), m_dir.filePath(QStringLiteral("comma"))});
        if (!p.waitForFinished(60000) || !QFile::exists(m_dir.filePath(QStringLiteral("comma/LC_NUMERIC"))))
            GTEST_SKIP() << "localedef cannot make a locale here";
        m_oldPath = qgetenv("LOCPATH");
        m_oldLocale = std::setlocale(LC_NUMERIC, nullptr);
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        if (!std::setlocale(LC_NUMERIC, "comma"))
            GTEST_SKIP() << "the locale made cannot be set";
        m_set = true;
    }
    void TearDown() override
    {
        if (m_set) {
            std::setlocale(LC_NUMERIC, m_oldLocale.c_str());
            if (m_oldPath.isNull())
                qunsetenv("LOCPATH");
            else
                qputenv("LOCPATH", m_oldPath);
        }
        StatementCases::TearDown();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    std::string m_oldLocale;
    bool m_set = false;
};

TEST_F(CommaLocale, NumbersKeepTheirPoint)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5"); // the locale is in force
    check({
        {"SELECT CAST(CAST(2.65625 AS float) AS decimal(9,4)), CAST(CAST(1.5 AS float) AS money)", "2.6563|1.5000"},
        {"SELECT CAST(CAST(1.25 AS decimal(5,2)) AS float) * 4", "5"},
        {"DECLARE @t TABLE (v sql_variant)\nINSERT INTO @t VALUES (CAST(1.7 AS float))\n"
         "INSERT INTO @t VALUES (CAST(1.2 AS float))\nINSERT INTO @t VALUES (CAST(1.5 AS float))\n"
         "SELECT CAST(v AS float) FROM @t ORDER BY v",
         "1.2/1.5/1.7"},
        {"SELECT CAST(1.5 AS float) AS f FOR XML RAW", "<row f=\"1.500000000000000e+000\"/>"},
    });
}

} // namespace

} // namespace dbserver::test
