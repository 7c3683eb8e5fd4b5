// CREATE and DROP STATISTICS: rows of sysindexes without an index, listed by
// sp_helpstats and INDEXPROPERTY, that go with their table and keep their
// columns from being dropped or altered.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

namespace dbserver::test {

using Statistics = StatementCases;

TEST_F(Statistics, CreateFormsAndWhatTheCatalogueShows)
{
    check({
        {"CREATE TABLE s_t (k int NOT NULL CONSTRAINT PK_s_t PRIMARY KEY, a varchar(10) NULL, b int NULL, "
         "t text NULL)",
         ""},
        {"CREATE STATISTICS sa ON s_t (a)", ""},
        {"CREATE STATISTICS sab ON dbo.s_t (a, b) WITH FULLSCAN, NORECOMPUTE", ""},
        {"CREATE STATISTICS sb ON s_t (b) WITH SAMPLE 50 PERCENT", ""},
        {"CREATE STATISTICS sb2 ON s_t (b) WITH SAMPLE 1000 ROWS NORECOMPUTE", ""},
        {"CREATE INDEX ib ON s_t (b)", ""},
        // Statistics take indids among the indexes.
        {"SELECT name, indid, status, keycnt FROM sysindexes WHERE id = OBJECT_ID('s_t') AND indid BETWEEN 1 AND 254 "
         "ORDER BY indid",
         "PK_s_t|1|2066|1/sa|2|2097248|1/sab|3|18874464|2/sb|4|2097248|1/sb2|5|18874464|1/ib|6|0|1"},
        {"SELECT keyno, COL_NAME(id, colid), INDEX_COL('s_t', indid, keyno) FROM sysindexkeys "
         "WHERE id = OBJECT_ID('s_t') AND indid = 3 ORDER BY keyno",
         "1|a|a/2|b|b"},
        {"SELECT name, INDEXPROPERTY(id, name, 'IsStatistics'), INDEXPROPERTY(id, name, 'IsUnique'), "
         "INDEXPROPERTY(id, name, 'IsClustered'), INDEXPROPERTY(id, name, 'IsAutoStatistics') FROM sysindexes "
         "WHERE id = OBJECT_ID('s_t') AND indid IN (1, 2, 6) ORDER BY indid",
         "PK_s_t|0|1|1|0/sa|1|0|0|0/ib|0|0|0|0"},
        {"SELECT INDEXPROPERTY(OBJECT_ID('s_t'), 'nosuch', 'IsStatistics'), "
         "INDEXPROPERTY(OBJECT_ID('s_t'), 'sa', 'NoSuchProperty')",
         "NULL|NULL"},
        {"EXEC sp_helpstats s_t", "sa|a/sab|a, b/sb|b/sb2|b"},
        {"EXEC sp_helpstats 's_t', 'ALL'", "ib|b/PK_s_t|k/sa|a/sab|a, b/sb|b/sb2|b"},
        // sp_helpindex lists the indexes only.
        {"EXEC sp_helpindex s_t",
         "ib|nonclustered located on PRIMARY|b/PK_s_t|clustered, unique, primary key located on PRIMARY|k"},
        {"DROP STATISTICS s_t.sb, dbo.s_t.sb2", ""},
        {"EXEC sp_helpstats s_t", "sa|a/sab|a, b"},
        // DROP TABLE takes them along.
        {"DECLARE @id int SET @id = OBJECT_ID('s_t') DROP TABLE s_t "
         "SELECT count(*) FROM sysindexes WHERE id = @id UNION ALL SELECT count(*) FROM sysindexkeys WHERE id = @id",
         "0/0"},
    });
    run(QStringLiteral("CREATE TABLE s_none (a int)"));
    const dbclient::BatchResult r = run(QStringLiteral("EXEC sp_helpstats s_none"));
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items.front().message.number, 15574);
    EXPECT_EQ(r.items.front().message.text, QStringLiteral("This object does not have any statistics."));
    run(QStringLiteral("DROP TABLE s_none"));
}

TEST_F(Statistics, Errors)
{
    check({
        {"CREATE TABLE s_e (k int NOT NULL, a varchar(10) NULL, b int NULL, t text NULL)", ""},
        {"CREATE STATISTICS sa ON s_e (a) CREATE INDEX ib ON s_e (b)", ""},
        // One name among the table's indexes and statistics.
        {"CREATE STATISTICS sa ON s_e (b)", "1913,16,1:1:There is already an index on table 's_e' named 'sa'."},
        {"CREATE STATISTICS ib ON s_e (b)", "1913,16,1:1:There is already an index on table 's_e' named 'ib'."},
        {"CREATE INDEX sa ON s_e (b)", "1913,16,1:1:There is already an index on table 's_e' named 'sa'."},
        {"CREATE INDEX sa ON s_e (b) WITH DROP_EXISTING",
         "7999,16,1:1:Could not find any index named 'sa' for table 's_e'."},
        {"CREATE STATISTICS sx ON nosuch (b)",
         "1088,16,12:1:Cannot find the object 'nosuch' because it does not exist or you do not have permissions."},
        {"CREATE STATISTICS sx ON s_e (nosuch)", "1911,16,1:1:Column name 'nosuch' does not exist in the target table."},
        {"CREATE STATISTICS sx ON s_e (b) WITH SAMPLE PERCENT", "156,15,1:1:Incorrect syntax near the keyword 'PERCENT'."},
        {"CREATE STATISTICS sx ON s_e (b) WITH FULLSCAN, SAMPLE 5 PERCENT",
         "170,15,1:1:Line 1: Incorrect syntax near 'SAMPLE'."},
        {"DROP STATISTICS s_e.nosuch",
         "3701,11,7:1:Cannot drop the statistics 's_e.nosuch', because it does not exist in the system catalog."},
        {"DROP STATISTICS nosuch.sa",
         "3701,11,7:1:Cannot drop the statistics 'nosuch.sa', because it does not exist in the system catalog."},
        {"DROP STATISTICS s_e.ib",
         "3739,11,1:1:Cannot DROP the index 's_e.ib' because it is not a statistics collection."},
        {"DROP INDEX s_e.sa",
         "3701,11,7:1:Cannot drop the index 's_e.sa', because it does not exist in the system catalog."},
        // Their columns stay as they are.
        {"ALTER TABLE s_e DROP COLUMN a", "5074,16,1:1:The statistics 'sa' is dependent on column 'a'."},
        {"ALTER TABLE s_e ALTER COLUMN a varchar(20) NULL",
         "5074,16,1:1:The statistics 'sa' is dependent on column 'a'."},
        {"ALTER TABLE s_e DROP COLUMN b", "5074,16,1:1:The index 'ib' is dependent on column 'b'."},
        {"DROP STATISTICS s_e.sa ALTER TABLE s_e DROP COLUMN a SELECT name FROM syscolumns WHERE id = OBJECT_ID('s_e') "
         "ORDER BY colid",
         "k/b/t"},
        {"DROP TABLE s_e", ""},
    });
    // The statement fails after naming each one that uses the column.
    run(QStringLiteral("CREATE TABLE s_d (a int NULL, b int NULL) CREATE STATISTICS s1 ON s_d (b, a) "
                       "CREATE STATISTICS s2 ON s_d (a)"));
    QStringList seen;
    for (const dbclient::ResultItem& i : run(QStringLiteral("ALTER TABLE s_d DROP COLUMN a")).items)
        seen << QStringLiteral("%1 %2").arg(i.message.number).arg(i.message.text);
    EXPECT_EQ(seen, QStringList({QStringLiteral("5074 The statistics 's1' is dependent on column 'a'."),
                                 QStringLiteral("5074 The statistics 's2' is dependent on column 'a'."),
                                 QStringLiteral("4922 ALTER TABLE DROP COLUMN a failed because one or more objects "
                                                "access this column.")}));
    run(QStringLiteral("DROP TABLE s_d"));
}

// sp_createstats and sp_autostats, in a database of their own: they reach every table of it.
TEST_F(Statistics, CreatestatsAndAutostats)
{
    ASSERT_EQ(error(QStringLiteral("IF DB_ID('s_fresh') IS NOT NULL DROP DATABASE s_fresh\nCREATE DATABASE s_fresh")),
              QString());
    m_session = open(QStringLiteral("s_fresh"));
    // What a batch says: its messages' texts and its rows, in order.
    auto said = [&](const char* sql) {
        QStringList out;
        for (const dbclient::ResultItem& i : run(QString::fromUtf8(sql)).items)
            if (i.kind == dbclient::ResultItem::Kind::Message)
                out << (i.message.number ? QStringLiteral("%1 ").arg(i.message.number) : QString()) + i.message.text;
            else if (i.kind == dbclient::ResultItem::Kind::Rows)
                out << rowTexts(i.rows);
        return out;
    };
    ASSERT_EQ(error(QStringLiteral(
                  "CREATE TABLE b_t (k int NOT NULL CONSTRAINT PK_b_t PRIMARY KEY, a varchar(10) NULL, b int NULL, "
                  "t text NULL, c AS b + 1)\n"
                  "CREATE INDEX ib ON b_t (b, a)\nCREATE TABLE a_t (x int NULL)")),
              QString());
    // A column that leads no index or statistics gets statistics of its name; with 'indexonly', of an index's.
    EXPECT_EQ(said("EXEC sp_createstats 'indexonly'"),
              QStringList({"Table 's_fresh.dbo.b_t': Creating statistics for the following columns:", "     a",
                           "Statistics have been created for the 1 indicated columns."}));
    EXPECT_EQ(said("EXEC sp_createstats @norecompute = 'NORECOMPUTE'"),
              QStringList({"Table 's_fresh.dbo.a_t': Creating statistics for the following columns:", "     x",
                           "Statistics have been created for the 1 indicated columns."}));
    EXPECT_EQ(said("EXEC sp_createstats"), QStringList({"Statistics have been created for the 0 indicated columns."}));
    EXPECT_EQ(said("SELECT name, status FROM sysindexes WHERE id = OBJECT_ID('a_t') AND indid > 0"),
              QStringList({"x|18874464"}));
    EXPECT_EQ(said("EXEC sp_autostats b_t"),
              QStringList({"Global statistics settings for [s_fresh]:", "  Automatic update statistics: ON",
                           "  Automatic create statistics: ON", "", "settings for table [b_t]", "",
                           "[PK_b_t]|ON|NULL", "[ib]|ON|NULL", "[a]|ON|NULL"}));
    EXPECT_EQ(said("EXEC sp_autostats 'b_t', 'OFF'"),
              QStringList({"Automatic statistics maintenance turned OFF for 3 indices."}));
    EXPECT_EQ(said("EXEC sp_autostats b_t, 'ON', a"),
              QStringList({"Automatic statistics maintenance turned ON for 1 indices."}));
    EXPECT_EQ(said("SELECT name, status & 16777216 FROM sysindexes WHERE id = OBJECT_ID('b_t') AND indid > 1 "
                   "AND indid < 255 ORDER BY indid"),
              QStringList({"ib|16777216", "a|0"}));
    EXPECT_EQ(said("EXEC sp_autostats b_t, 'maybe'"),
              QStringList({"15600 An invalid parameter or option was specified for procedure 'sp_autostats'."}));
    m_session = open();
    EXPECT_EQ(error(QStringLiteral("DROP DATABASE s_fresh")), QString());
}

} // namespace dbserver::test
