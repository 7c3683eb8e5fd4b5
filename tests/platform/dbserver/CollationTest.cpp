// The server's collation (case-insensitive, accent-sensitive) in one order for
// every text: comparisons, ORDER BY, MIN/MAX, indexes, GROUP BY, DISTINCT and
// UNION, over columns, literals, variables and expressions alike.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Types.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>

#include <algorithm>

namespace dbserver::test {

namespace {

// Collapses any comparison result to -1, 0 or 1, so a test checks only the direction of an order
// and not its size; for example, sign(-7) is -1.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

} // namespace

TEST(TextCollation, LettersWithAccentsSortNextToTheirBaseLetter)
{
    // Each tuple holds two texts and the expected sign of comparing the first with the second. The
    // pair "abc" / "ABC   " expects 0, so trailing spaces are ignored as well as case.
    const std::vector<std::tuple<const char*, const char*, int>> cases = {
        {"Århus", "Kobenhavn", -1},
        {"Århus", "Aarhus", 1},        // the letters decide before the accent
        {"Röd Kaviar", "Rogede sild", -1},
        {"Eagle", "Éclair", -1},
        {"Éclair", "Edam", -1},
        {"resume", "résumé", -1},      // alike but for accents: the plain one first
        {"Résumé", "rÉsumÉ", 0},       // case still ignored
        {"résumé", "resume", 1},
        {"e", "é", -1},
        {"Zürich", "Zurich", 1},
        {"Zürich", "Zz", -1},
        {"Ærø", "Aeb", 1},             // æ as ae, ø as o
        {"Straße", "Strasse", 1},      // ß as ss, not equal to it
        {"Straße", "Strast", -1},
        {"naïve", "NAÏVF", -1},
        {"e\xcc\x81t", "\xc3\xa9u", -1}, // a combining accent as a letter's
        {"Łódź", "Lodz", 1},
        {"Łódź", "Lodzz", -1},
        {"Ørsted", "Oslo", -1},
        {"abc", "ABC   ", 0},
        {"\xd0\x96", "z", 1},          // other scripts after the Latin letters
    };
    // Every case is checked in both argument orders and through both entry points. Swapping the
    // arguments must negate the sign, and the UTF-8 entry point must agree with the QString one.
    for (const auto& [a, b, expected] : cases) {
        const QString qa = QString::fromUtf8(a), qb = QString::fromUtf8(b);
        EXPECT_EQ(sign(compareText(qa, qb)), expected) << a << " / " << b;
        EXPECT_EQ(sign(compareText(qb, qa)), -expected) << b << " / " << a;
        EXPECT_EQ(sign(compareTextUtf8(a, b)), expected) << a << " / " << b;
        EXPECT_EQ(sign(compareTextUtf8(b, a)), -expected) << b << " / " << a;
    }
}

// An index needs one consistent order: the UTF-8 and UTF-16 forms agree, equal means equal
// but for case, and sorted texts stay in order pairwise.
TEST(TextCollation, OneConsistentOrder)
{
    // The list mixes letters that differ only in case, only in accent, or in a letter against its
    // two-letter spelling. It also holds a combining-accent form, a space, an underscore, a digit
    // and a letter of another script, so their combinations reach every kind of tie-break.
    const QStringList letters = {"a", "A", "\u00e1", "\u00c5", "\u00e6", "ae", "\u00df", "ss", "z", "Z", "e\u0301",
                                 "\u00e9", " ", "_", "\u00f8", "O", "\u0416", "1"};
    // All 18 × 18 = 324 two-letter concatenations are built. The pairs therefore include texts
    // equal but for case, texts differing only in an accent, and texts ending in a space.
    QStringList texts;
    for (const QString& x : letters)
        for (const QString& y : letters)
            texts << x + y;
    // Sorting uses compareText as the strict less-than. If compareText were not a consistent
    // order, the pairwise checks below would find an inversion.
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
    // j starts at i, so each text is also compared with itself, which must give 0. The loops cover
    // 324 × 325 / 2 = 52,650 pairs.
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = i; j < texts.size(); ++j) {
            const QString& a = texts[i];
            const QString& b = texts[j];
            const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
            const int c = compareText(a, b);
            // In sorted order an earlier text may tie with a later one but never rank above it.
            ASSERT_LE(c, 0) << a.toStdString() << " / " << b.toStdString();
            // The UTF-8 comparison of the same pair must give the same sign as the UTF-16 one.
            ASSERT_EQ(sign(compareTextUtf8(ua.toStdString(), ub.toStdString())), sign(c));
            // Reversing the arguments must negate the result, and a tie must stay a tie.
            ASSERT_EQ(sign(compareText(b, a)), -sign(c));
            // Trailing spaces are trimmed before the Qt case-insensitive comparison, because
            // compareText already treats them as absent. A zero from compareText must then mean
            // exactly "equal after trimming, ignoring case".
            QString ta = a, tb = b;
            while (ta.endsWith(u' '))
                ta.chop(1);
            while (tb.endsWith(u' '))
                tb.chop(1);
            ASSERT_EQ(c == 0, ta.compare(tb, Qt::CaseInsensitive) == 0) << a.toStdString() << " / " << b.toStdString();
        }
}

// Builds a table with an index on the varchar name column and an nvarchar copy of every value.
// Rows 6 and 8 differ only in the case of their first letter, so the collation counts them as one
// value.
class Collation : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The setup batch must succeed. An assertion failure in SetUp stops the test before its
        // body runs.
        const auto r = run(QStringLiteral(
            "CREATE TABLE dbo.Names (id int, name varchar(30), uname nvarchar(30))\n"
            "CREATE INDEX names_name ON dbo.Names (name)\n"
            "INSERT INTO dbo.Names VALUES (1, 'Kobenhavn', N'Kobenhavn')\n"
            "INSERT INTO dbo.Names VALUES (2, 'Århus', N'Århus')\n"
            "INSERT INTO dbo.Names VALUES (3, 'Rogede sild', N'Rogede sild')\n"
            "INSERT INTO dbo.Names VALUES (4, 'Röd Kaviar', N'Röd Kaviar')\n"
            "INSERT INTO dbo.Names VALUES (5, 'Edam', N'Edam')\n"
            "INSERT INTO dbo.Names VALUES (6, 'Éclair', N'Éclair')\n"
            "INSERT INTO dbo.Names VALUES (7, 'Eagle', N'Eagle')\n"
            "INSERT INTO dbo.Names VALUES (8, 'éclair', N'éclair')"));
        ASSERT_FALSE(r.hasError());
    }
    void TearDown() override
    {
        // Dropping the table lets the next test's SetUp create it again under the same name.
        run(QStringLiteral("DROP TABLE dbo.Names"));
        EngineTest::TearDown();
    }
};

TEST_F(Collation, EveryOrderingAgreesWithTheComparison)
{
    // This is the order of the seven rows other than id 8. As the expected strings show, the
    // outcome joins rows with "/" and columns with "|".
    const QString sorted = QStringLiteral("Århus/Eagle/Éclair/Edam/Kobenhavn/Röd Kaviar/Rogede sild");
    // The cases sort and compare through three paths: the indexed column, the nvarchar copy, and
    // expressions such as name + '' that leave the column behind. All three must give the same
    // order. 'Rod' ranks below 'Röd Kaviar' because equal letters leave the accent to decide. 'Ed'
    // ranks below 'Edam' as the shorter text, so BETWEEN 'E' AND 'Ed' stops at Éclair. N'[d-f]_l%'
    // counts both spellings of éclair, since É falls between d and f.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"SELECT name FROM dbo.Names WHERE id <> 8 ORDER BY name", sorted},
        {"SELECT uname FROM dbo.Names WHERE id <> 8 ORDER BY uname", sorted},
        {"SELECT name FROM dbo.Names WHERE id <> 8 ORDER BY name + ''", sorted},
        {"SELECT MIN(name) + '|' + MAX(name) + '|' + MIN(uname) + '|' + MAX(uname) FROM dbo.Names",
         "Århus|Rogede sild|Århus|Rogede sild"},
        {"SELECT MIN(LOWER(name)) + '|' + MAX(UPPER(uname)) FROM dbo.Names", "århus|ROGEDE SILD"},
        // Ranges over the index and over expressions.
        {"SELECT name FROM dbo.Names WHERE name < 'B'", "Århus"},
        {"SELECT name FROM dbo.Names WHERE name > 'Rod' ORDER BY name", "Röd Kaviar/Rogede sild"},
        {"SELECT name FROM dbo.Names WHERE name BETWEEN 'E' AND 'Ed' AND id <> 8 ORDER BY name", "Eagle/Éclair"},
        {"SELECT uname FROM dbo.Names WHERE uname + '' BETWEEN N'A' AND N'B'", "Århus"},
        // Groups in order; the two spellings of éclair are one group.
        {"SELECT name, COUNT(*) FROM dbo.Names GROUP BY name ORDER BY name",
         "Århus|1/Eagle|1/Éclair|2/Edam|1/Kobenhavn|1/Röd Kaviar|1/Rogede sild|1"},
        {"SELECT COUNT(DISTINCT name), COUNT(DISTINCT uname + '') FROM dbo.Names", "7|7"},
        {"SELECT TOP 1 name FROM dbo.Names ORDER BY name DESC", "Rogede sild"},
        {"SELECT COUNT_BIG(DISTINCT name + '') FROM dbo.Names", "7"},
        // LIKE ranges in the same order.
        {"SELECT name FROM dbo.Names WHERE name LIKE '[A-B]%'", "Århus"},
        {"SELECT COUNT(*) FROM dbo.Names WHERE uname LIKE N'[d-f]_l%'", "2"},
        {"SELECT name FROM dbo.Names WHERE name LIKE '[d-e]%' ORDER BY name", "Eagle/Edam"}, // É after e
    };
    // Each statement's outcome must equal its expected text. The SQL is printed when a case fails.
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(outcomeOf(QString::fromUtf8(sql)), expected) << sql;
}

TEST_F(Collation, LiteralsVariablesAndExpressionsCarryTheCollation)
{
    // UNION and DISTINCT fold case but not accents, so N'A', N'a' and N'á' make two values.
    // UPPER(name) adds nothing to the seven names in the UNION, because an uppercased name equals
    // its original. MAX picks 'Zebra' over 'Ärger' because Ä sorts with A. A varchar and an
    // nvarchar variable holding 'abc' and 'ABC' compare equal and merge in a UNION.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT COUNT(*) FROM (SELECT 'abc' AS x UNION SELECT 'ABC') u", "1"},
        {"SELECT COUNT(*) FROM (SELECT N'A' AS x UNION SELECT N'a' UNION SELECT N'á') u", "2"},
        {"SELECT COUNT(*) FROM (SELECT DISTINCT x FROM (SELECT N'A' AS x UNION ALL SELECT N'a') d) u", "1"},
        {"SELECT COUNT(*) FROM (SELECT x FROM (SELECT 'b' AS x UNION ALL SELECT 'B') d GROUP BY x) g", "1"},
        {"SELECT CASE WHEN 'abc' = 'ABC' THEN 1 ELSE 0 END, CASE WHEN 'e' = 'é' THEN 1 ELSE 0 END", "1|0"},
        {"SELECT CASE WHEN N'Århus' < N'kobenhavn' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE 'x' WHEN 'X' THEN 'same' ELSE 'other' END", "same"},
        {"SELECT COUNT(DISTINCT x) FROM (SELECT 'a' AS x UNION ALL SELECT 'A') d", "1"},
        {"SELECT COUNT(*) FROM (SELECT DISTINCT CASE WHEN id < 4 THEN 'low' ELSE 'LOW' END AS x "
         "FROM dbo.Names) d",
         "1"},
        {"SELECT COUNT(*) FROM (SELECT DISTINCT ISNULL(NULL, name) AS x FROM dbo.Names) d", "7"},
        {"SELECT COUNT(*) FROM (SELECT name FROM dbo.Names UNION SELECT UPPER(name) FROM dbo.Names) u", "7"},
        {"SELECT MAX(x) FROM (SELECT 'Zebra' AS x UNION ALL SELECT 'Ärger') d", "Zebra"},
        {"DECLARE @a varchar(10), @b nvarchar(10)\nSELECT @a = 'abc', @b = N'ABC'\n"
         "SELECT CASE WHEN @a = @b THEN 1 ELSE 0 END, COUNT(*) FROM (SELECT @a AS x UNION SELECT @b) u",
         "1|1"},
        {"DECLARE @t TABLE (v varchar(10))\nINSERT INTO @t VALUES ('Q')\nINSERT INTO @t VALUES ('q')\n"
         "SELECT COUNT(DISTINCT v) FROM @t",
         "1"},
    };
    // Every expected text here is ASCII, so fromLatin1 is enough. The SQL holds accented letters
    // and is read as UTF-8.
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(outcomeOf(QString::fromUtf8(sql)), QString::fromLatin1(expected)) << sql;
}

// Files whose indexes on text were built in the earlier order (accented letters after z)
// have them rebuilt when they are next opened: a database's, and master's before a log-in
// searches it.
TEST(CollationUpgrade, IndexesOfAnEarlierOrderAreRebuiltOnOpen)
{
    // The temporary directory holds the whole server folder and is removed when the test ends.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("srv"));
    Server server(folder);
    server.init(QStringLiteral("Sa#1"));
    server.createDatabase(QStringLiteral("Shop"));
    // These logins have names that the two orders may rank differently, so the rows of master's
    // login index must be put in order again.
    for (const char* name : {"Zeno", "\xc3\x98ystein", "Yann", "\xc3\x85se", "Xia"})
        server.createLogin(QString::fromUtf8(name), QStringLiteral("Pw#1"), false, true);
    // Logs in to Shop over the embedded server in the folder. sa uses the password given to init,
    // and every other user uses the shared password given to createLogin.
    auto login = [&](const QString& user) {
        dbclient::ConnectionString cs;
        cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
        cs.set(QStringLiteral("Database"), QStringLiteral("Shop"));
        cs.set(QStringLiteral("Uid"), user);
        cs.set(QStringLiteral("Pwd"), user == u"sa" ? QStringLiteral("Sa#1") : QStringLiteral("Pw#1"));
        return server.connect(cs);
    };
    {
        auto session = login(QStringLiteral("sa"));
        ASSERT_FALSE(session->executeBatch(QStringLiteral("CREATE TABLE t (name varchar(20) PRIMARY KEY)\n"
                                                          "INSERT INTO t VALUES ('\u00c5rhus')\n"
                                                          "INSERT INTO t VALUES ('Zug')\n"
                                                          "INSERT INTO t VALUES ('Aachen')"))
                         .hasError());
    }
    // The one created database is the only db*.sqlite file. master.db is added so that both kinds
    // of file are rewound.
    QStringList files = QDir(folder).entryList({QStringLiteral("db*.sqlite")});
    ASSERT_EQ(files.size(), 1);
    files << QStringLiteral("master.db");
    for (const QString& file : files) {
        // The indexes as the earlier collation ordered them.
        sqlite::Database db(QDir(folder).filePath(file), sqlite::Database::Mode::ReadWrite);
        // A TCI collation is registered as a plain Qt case-insensitive comparison. REINDEX then
        // rebuilds every index that uses TCI in that order. Setting user_version to 0 is what the
        // later check expects to see raised again.
        db.createCollation(QStringLiteral("TCI"), [](QStringView a, QStringView b) {
            return a.compare(b, Qt::CaseInsensitive);
        });
        db.exec(QStringLiteral("REINDEX TCI; PRAGMA user_version = 0"));
    }
    auto session = login(QString::fromUtf8("\xc3\x98ystein"));
    // With the earlier order, Århus would sit after Zug in the primary key. A range below 'B' read
    // from that index would then miss it, so finding both rows in order shows the index was
    // rebuilt.
    const dbclient::BatchResult r = session->executeBatch(QStringLiteral("SELECT name FROM t WHERE name < 'B' ORDER BY name"));
    ASSERT_FALSE(r.hasError());
    ASSERT_TRUE(r.firstRecordset());
    EXPECT_EQ(rowTexts(*r.firstRecordset()), (QStringList{"Aachen", "\u00c5rhus"}));
    // A second login whose name needs the rebuilt master index must also be found.
    EXPECT_NO_THROW(login(QString::fromUtf8("\xc3\x85se")));
    for (const QString& file : files) {
        sqlite::Database db(QDir(folder).filePath(file), sqlite::Database::Mode::ReadWrite);
        // Both files must end up at version 5, or 4 when integerKeyAsRowid() is false, which shows
        // that opening them upgraded each one.
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), integerKeyAsRowid() ? 5 : 4) << file.toStdString();
    }
}

} // namespace dbserver::test
