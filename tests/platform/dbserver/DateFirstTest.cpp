// SET DATEFIRST: the session's first day of the week, what DATEPART(weekday)
// and DATEPART(week) count from, and how long a setting lasts.

#include "EngineFixture.h"

namespace dbserver::test {

// Each test starts with #YearStarts, one row per weekday on which a year can begin.
class DateFirst : public StatementCases {
protected:
    // k is the weekday of January 1st counted from Monday, so row 1 is 2024, which began on a
    // Monday.
    void SetUp() override
    {
        StatementCases::SetUp();
        // Years whose January 1st falls on Monday, Tuesday, ... Sunday; 2016, 2020 and 2024 are leap years.
        ASSERT_EQ(error(QStringLiteral(
                      "CREATE TABLE #YearStarts (k int, jan1 datetime, jan7 datetime, dec31 datetime)\n"
                      "INSERT #YearStarts VALUES (1, '20240101', '20240107', '20241231')\n"
                      "INSERT #YearStarts VALUES (2, '20190101', '20190107', '20191231')\n"
                      "INSERT #YearStarts VALUES (3, '20200101', '20200107', '20201231')\n"
                      "INSERT #YearStarts VALUES (4, '20150101', '20150107', '20151231')\n"
                      "INSERT #YearStarts VALUES (5, '20160101', '20160107', '20161231')\n"
                      "INSERT #YearStarts VALUES (6, '20220101', '20220107', '20221231')\n"
                      "INSERT #YearStarts VALUES (7, '20230101', '20230107', '20231231')")),
                  QString());
    }
    // All three drops are tried after every test, though each test makes only some of these
    // objects. The outcome of run is not checked.
    void TearDown() override
    {
        for (const char* drop : {"DROP PROCEDURE dbo.pMonday", "DROP TABLE dbo.Days", "DROP TABLE dbo.Shifts"})
            run(QString::fromLatin1(drop));
        StatementCases::TearDown();
    }
};

// Worked row, 2024 with DATEFIRST 2 (Tuesday first). The Monday January 1st is day 7 and forms
// week 1 on its own, so January 7th falls in week 2. December 31st is a Tuesday, so it is day 1 of
// week 54.
TEST_F(DateFirst, WeekdayAndWeekCountFromTheFirstDayOfTheWeek)
{
    // Each row: weekday of January 1st, week of January 7th, weekday and week of December 31st.
#define YEARS " FROM #YearStarts ORDER BY k"
    // YEARS orders the rows by k, so each expected string lists the years from 2024 (k 1) to 2023
    // (k 7).
    check({
        {"SET DATEFIRST 1 SELECT DATEPART(dw, jan1), DATEPART(wk, jan7), DATEPART(weekday, dec31), DATEPART(week, dec31)" YEARS,
         "1|1|2|53/2|2|2|53/3|2|4|53/4|2|4|53/5|2|6|53/6|2|6|53/7|2|7|53"},
        {"SET DATEFIRST 2 SELECT DATEPART(dw, jan1), DATEPART(ww, jan7), DATEPART(dw, dec31), DATEPART(wk, dec31)" YEARS,
         "7|2|1|54/1|1|1|53/2|2|3|53/3|2|3|53/4|2|5|53/5|2|5|53/6|2|6|53"},
        {"SET DATEFIRST 3 SELECT DATEPART(dw, jan1), DATEPART(wk, jan7), DATEPART(dw, dec31), DATEPART(wk, dec31)" YEARS,
         "6|2|7|53/7|2|7|53/1|1|2|53/2|2|2|53/3|2|4|53/4|2|4|53/5|2|5|53"},
        {"SET DATEFIRST 4 SELECT DATEPART(dw, jan1), DATEPART(wk, jan7), DATEPART(dw, dec31), DATEPART(wk, dec31)" YEARS,
         "5|2|6|53/6|2|6|53/7|2|1|54/1|1|1|53/2|2|3|53/3|2|3|53/4|2|4|53"},
        {"SET DATEFIRST 5 SELECT DATEPART(dw, jan1), DATEPART(wk, jan7), DATEPART(dw, dec31), DATEPART(wk, dec31)" YEARS,
         "4|2|5|53/5|2|5|53/6|2|7|53/7|2|7|53/1|1|2|53/2|2|2|53/3|2|3|53"},
        {"SET DATEFIRST 6 SELECT DATEPART(dw, jan1), DATEPART(wk, jan7), DATEPART(dw, dec31), DATEPART(wk, dec31)" YEARS,
         "3|2|4|53/4|2|4|53/5|2|6|53/6|2|6|53/7|2|1|54/1|1|1|53/2|2|2|53"},
        {"SET DATEFIRST 7 SELECT DATEPART(dw, jan1), DATEPART(wk, jan7), DATEPART(dw, dec31), DATEPART(wk, dec31)" YEARS,
         "2|2|3|53/3|2|3|53/4|2|5|53/5|2|5|53/6|2|7|53/7|2|7|53/1|1|1|53"},
        // The names stay the days' names; DATENAME(week) is the number.
        {"SET DATEFIRST 1 SELECT DATENAME(dw, '20240107'), DATENAME(wk, '20240107'), DATENAME(weekday, '20240108'), "
         "DATENAME(ww, '20240108')",
         "Sunday|1|Monday|2"},
        // DATEDIFF counts the Sundays it passes, whatever the setting.
        {"SET DATEFIRST 1 SELECT DATEDIFF(wk, '20240106', '20240107'), DATEDIFF(ww, '20240107', '20240108')", "1|0"},
    });
#undef YEARS
}

TEST_F(DateFirst, TheSettingLastsForTheSessionAndItsValueIsChecked)
{
    // 2024-01-07 is a Sunday: counted from Thursday (4) it is day 4. 2024-01-01 is a Monday:
    // counted from Tuesday (2) it is day 7.
    check({
        {"SET DATEFIRST 4", ""},
        {"SELECT @@DATEFIRST, DATEPART(dw, '20240107')", "4|4"},
        // A value out of range changes nothing.
        {"SET DATEFIRST 8", "2742,16,1:1:SET DATEFIRST 8 is out of range."},
        {"SET DATEFIRST 0", "2742,16,1:1:SET DATEFIRST 0 is out of range."},
        {"SELECT @@DATEFIRST", "4"},
        {"DECLARE @d tinyint\nSET @d = 2\nSET DATEFIRST @d\nSELECT @@DATEFIRST, DATEPART(dw, '20240101')", "2|7"},
        // SET LANGUAGE brings the language's own first day of the week.
        {"SET DATEFIRST 1 SET LANGUAGE us_english SELECT @@DATEFIRST", "7"},
        // Parsed, not run.
        {"SET NOEXEC ON SET DATEFIRST 3 SET NOEXEC OFF SELECT @@DATEFIRST", "7"},
    });
    // Each session has its own, also on one thread.
    ASSERT_EQ(error(QStringLiteral("SET DATEFIRST 1")), QString());
    // The new session starts at 7, where that Sunday is day 1. The fixture session keeps its own
    // 1, where it is day 7.
    const auto other = open();
    const auto r = other->executeBatch(QStringLiteral("SELECT @@DATEFIRST, DATEPART(dw, '20240107')"));
    ASSERT_NE(r.firstRecordset(), nullptr);
    EXPECT_EQ(rowTexts(*r.firstRecordset()), QStringList{QStringLiteral("7|1")});
    EXPECT_EQ(outcome(QStringLiteral("SELECT @@DATEFIRST, DATEPART(dw, '20240107')")), QStringLiteral("1|7"));
}

TEST_F(DateFirst, ASettingMadeInAProcedureTriggerOrDynamicBatchEndsWithIt)
{
    // 2024-01-07 is a Sunday, so under DATEFIRST 1 @dw is 7.
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.pMonday @dw int OUTPUT AS\n"
                                   "SET DATEFIRST 1\nSET @dw = DATEPART(dw, '20240107')")),
              QString());
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Days (d datetime, dw int NULL)")), QString());
    ASSERT_EQ(error(QStringLiteral("CREATE TRIGGER dbo.tDays ON dbo.Days FOR INSERT AS\n"
                                   "SET DATEFIRST 1\nUPDATE dbo.Days SET dw = DATEPART(dw, d)")),
              QString());
    // After the procedure, the caller's 3 is back, and Sunday counts as day 5 from Wednesday.
    // sp_executesql counts Sunday as 3 from Friday, then 2 is back. The trigger stores 7, Sunday
    // under its own 1, where the batch's 7 would give 1.
    check({
        {"SET DATEFIRST 3\nDECLARE @dw int\nEXEC dbo.pMonday @dw OUTPUT\nSELECT @dw, @@DATEFIRST, DATEPART(dw, '20240107')",
         "7|3|5"},
        {"SET DATEFIRST 2\nEXEC ('SET DATEFIRST 6')\nSELECT @@DATEFIRST", "2"},
        {"SET DATEFIRST 2\nDECLARE @w int\n"
         "EXEC sp_executesql N'SET DATEFIRST 5 SET @w = DATEPART(dw, ''20240107'')', N'@w int OUTPUT', @w OUTPUT\n"
         "SELECT @w, @@DATEFIRST",
         "3|2"},
        {"SET DATEFIRST 7\nINSERT dbo.Days (d) VALUES ('20240107')\nSELECT dw, @@DATEFIRST FROM dbo.Days", "7|7"},
    });
}

// 2024-01-05 is a Friday. Under DATEFIRST 1 it is day 5, which the CHECK allows. Under 7 it reads
// as day 6, and under 5 it is day 1 of week 2. The Friday 2024-01-12 is refused under 7 as day 6.
TEST_F(DateFirst, ComputedColumnsAndChecksUseTheSettingOfTheStatement)
{
    // Nothing that depends on the setting is stored: a computed column is worked out at each read, a CHECK
    // at each write.
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.Shifts (d datetime CONSTRAINT CK_Shifts_Workday "
                                   "CHECK (DATEPART(dw, d) <= 5), dw AS DATEPART(dw, d), wk AS DATEPART(wk, d))")),
              QString());
    check({
        {"SET DATEFIRST 1 INSERT dbo.Shifts (d) VALUES ('20240105') SELECT dw, wk FROM dbo.Shifts", "5|1"},
        {"SET DATEFIRST 7 SELECT dw, wk FROM dbo.Shifts", "6|1"},
        {"SET DATEFIRST 5 SELECT dw, wk FROM dbo.Shifts", "1|2"},
        {"SET DATEFIRST 7 INSERT dbo.Shifts (d) VALUES ('20240112')",
         "547,16,1:1:INSERT statement conflicted with COLUMN CHECK constraint 'CK_Shifts_Workday'. The conflict "
         "occurred in database 'Fixture', table 'Shifts', column 'd'."},
    });
}

} // namespace dbserver::test
