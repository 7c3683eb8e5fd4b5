// A character string read as a datetime in the order CONVERT's style names
// (103 day/month/year, 101 month/day/year, 112 year-month-day ...), or in the
// session's SET DATEFORMAT when no style says otherwise; a text that does not
// fit its style is Msg 241, one naming no day the type holds Msg 242.

#include "EngineFixture.h"

namespace dbserver::test {

using DateStyles = StatementCases;

TEST_F(DateStyles, EachStyleReadsItsOwnOrder)
{
    check({
        // Day first, with and without the century.
        {"SELECT CONVERT(datetime, '01/02/2000', 103), CONVERT(datetime, '01.02.2000', 104), "
         "CONVERT(datetime, '01-02-2000', 105), CONVERT(datetime, '31/12/2000', 103)",
         "2000-02-01 00:00:00.000|2000-02-01 00:00:00.000|2000-02-01 00:00:00.000|2000-12-31 00:00:00.000"},
        {"SELECT CONVERT(datetime, '01/02/00', 3), CONVERT(datetime, '01.02.00', 4), CONVERT(datetime, '01-02-00', 5), "
         "CONVERT(datetime, '01 Feb 00', 6), CONVERT(datetime, '01 Feb 2000 10:11:12:130', 113)",
         "2000-02-01 00:00:00.000|2000-02-01 00:00:00.000|2000-02-01 00:00:00.000|2000-02-01 00:00:00.000|"
         "2000-02-01 10:11:12.130"},
        // Month first.
        {"SELECT CONVERT(datetime, '01/02/2000', 101), CONVERT(datetime, '01/02/00', 1), "
         "CONVERT(datetime, '01-02-2000', 110), CONVERT(datetime, 'Jan 02, 2000', 107), "
         "CONVERT(datetime, 'Jan  2 2000 10:11AM', 100), CONVERT(datetime, 'Jan  2 2000 10:11:12:123PM', 109)",
         "2000-01-02 00:00:00.000|2000-01-02 00:00:00.000|2000-01-02 00:00:00.000|2000-01-02 00:00:00.000|"
         "2000-01-02 10:11:00.000|2000-01-02 22:11:12.123"},
        // Year first.
        {"SELECT CONVERT(datetime, '00.01.02', 2), CONVERT(datetime, '2000.01.02', 102), "
         "CONVERT(datetime, '00/01/02', 11), CONVERT(datetime, '2000/01/02', 111), CONVERT(datetime, '000102', 12), "
         "CONVERT(datetime, '20000102', 112)",
         "2000-01-02 00:00:00.000|2000-01-02 00:00:00.000|2000-01-02 00:00:00.000|2000-01-02 00:00:00.000|"
         "2000-01-02 00:00:00.000|2000-01-02 00:00:00.000"},
        {"SELECT CONVERT(datetime, '2000-01-02 10:11:12', 120), CONVERT(datetime, '2000-01-02 10:11:12.123', 121), "
         "CONVERT(datetime, '2000-01-02T10:11:12.123', 126), CONVERT(datetime, '2000-01-02 10:11:12', 20), "
         "CONVERT(datetime, '00-01-02', 21)",
         "2000-01-02 10:11:12.000|2000-01-02 10:11:12.123|2000-01-02 10:11:12.123|2000-01-02 10:11:12.000|"
         "2000-01-02 00:00:00.000"},
        // A time of day alone is on 1 January 1900.
        {"SELECT CONVERT(datetime, '10:11:12', 108), CONVERT(datetime, '10:11:12:123', 114), "
         "CONVERT(datetime, '10:11:12', 8), CONVERT(datetime, '10:11:12:123', 14)",
         "1900-01-01 10:11:12.000|1900-01-01 10:11:12.123|1900-01-01 10:11:12.000|1900-01-01 10:11:12.123"},
        {"SELECT CONVERT(smalldatetime, '01/02/2000 10:11', 103), CONVERT(smalldatetime, '31.12.2000', 104)",
         "2000-02-01 10:11:00.000|2000-12-31 00:00:00.000"},
        // The style of a variable or of each row.
        {"DECLARE @s int\nSET @s = 103\nSELECT CONVERT(datetime, '01/02/2000', @s)", "2000-02-01 00:00:00.000"},
        {"SELECT CONVERT(datetime, d, s) FROM (SELECT '01/02/2000' AS d, 103 AS s UNION ALL "
         "SELECT '01/02/2000', 101 UNION ALL SELECT '01/02/2000', NULL) AS x",
         "2000-02-01 00:00:00.000/2000-01-02 00:00:00.000/NULL"},
    });
}

TEST_F(DateStyles, TextNotFittingItsStyleIsTheServersError)
{
    const char* syntax = "241,16,1:1:Syntax error converting datetime from character string.";
    const char* range = "242,16,3:1:The conversion of a char data type to a datetime data type resulted in an "
                        "out-of-range datetime value.";
    check({
        // The year of four digits stands anywhere; the style orders month and day.
        {"SELECT CONVERT(datetime, '01/02/2000', 112), CONVERT(datetime, '01/2000/02', 103)",
         "2000-01-02 00:00:00.000|2000-02-01 00:00:00.000"},
        {"SELECT CONVERT(datetime, '2000/01/2000', 112)", syntax},
        {"SELECT CONVERT(datetime, '01/2000/0002', 103)", syntax},
        {"SELECT CONVERT(datetime, 'abc', 103)", syntax},
        {"SELECT CONVERT(datetime, '31/12/2000', 101)", range},
        {"SELECT CONVERT(datetime, '12/31/2000', 103)", range},
        {"SELECT CONVERT(smalldatetime, '12/31/2000', 103)",
         "296,16,3:1:The conversion of char data type to smalldatetime data type resulted in an out-of-range "
         "smalldatetime value."},
        // The Hijri calendar is neither read nor written here: refused, never a Gregorian guess.
        {"SELECT CONVERT(datetime, '01/02/1420', 131)",
         "40000,16,1:1:'CONVERT from a character string to datetime in style 131 (Hijri)' is not supported by the "
         "embedded server."},
        {"DECLARE @s int\nSET @s = 130\nSELECT CONVERT(smalldatetime, '01 Feb 1420', @s)",
         "40000,16,1:3:'CONVERT from a character string to smalldatetime in style 130 (Hijri)' is not supported by "
         "the embedded server."},
        {"SELECT CONVERT(varchar(40), GETDATE(), 131)",
         "40000,16,1:1:'CONVERT from a date to a character string in style 131 (Hijri)' is not supported by the "
         "embedded server."},
        {"SELECT CONVERT(varchar(40), d, s) FROM (SELECT GETDATE() AS d, 130 AS s) AS x",
         "40000,16,1:1:'CONVERT from a date to a character string in style 130 (Hijri)' is not supported by the "
         "embedded server."},
    });
}

// Eight digits, with or without a time of day, are year, month and day under any date format.
TEST_F(DateStyles, UnseparatedDigitsAreYearMonthDay)
{
    const char* syntax = "241,16,1:2:Syntax error converting datetime from character string.";
    const char* range = "242,16,3:2:The conversion of a char data type to a datetime data type resulted in an "
                        "out-of-range datetime value.";
    check({
        {"SET DATEFORMAT dmy\nSELECT CAST('20000102' AS datetime), CAST('20000102 10:11' AS datetime), "
         "CAST('20000102 10:11:12' AS datetime), CONVERT(datetime, '20000102 23:59:59', 103)",
         "2000-01-02 00:00:00.000|2000-01-02 10:11:00.000|2000-01-02 10:11:12.000|2000-01-02 23:59:59.000"},
        // Fractions of one to three digits and longer, on the ticks of 1/300 s.
        {"SET DATEFORMAT dmy\nSELECT CAST('20000229 10:11:12.5' AS datetime), CAST('20000229 10:11:12.05' AS datetime), "
         "CAST('20000229 10:11:12.005' AS datetime), CAST('20000229 10:11:12.1239' AS datetime), "
         "CAST('20000229 10:11:12.999' AS datetime)",
         "2000-02-29 10:11:12.500|2000-02-29 10:11:12.050|2000-02-29 10:11:12.007|2000-02-29 10:11:12.123|"
         "2000-02-29 10:11:13.000"},
        {"SET DATEFORMAT dmy\nSELECT CAST('17530101' AS datetime), CAST(' 99991231 ' AS datetime)",
         "1753-01-01 00:00:00.000|9999-12-31 00:00:00.000"},
        {"SET DATEFORMAT dmy\nSELECT CAST('19000229' AS datetime)", range},
        {"SET DATEFORMAT dmy\nSELECT CAST('20001301 10:11' AS datetime)", range},
        {"SET DATEFORMAT dmy\nSELECT CAST('17521231' AS datetime)", range},
        {"SET DATEFORMAT dmy\nSELECT CAST('20000102 24:00' AS datetime)", syntax},
        {"SET DATEFORMAT dmy\nSELECT CAST('20000102 10:60:00' AS datetime)", syntax},
        {"SET DATEFORMAT dmy\nSELECT CAST('20000102x10:11' AS datetime)", syntax},
        {"SET DATEFORMAT dmy\nSELECT CAST('2000010a' AS datetime)", syntax},
    });
}

TEST_F(DateStyles, DateFormatOrdersTextWithoutAStyle)
{
    ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.DateOrders (d datetime)")), QString());
    check({
        {"SET DATEFORMAT ymd\nSELECT CAST('00/01/02' AS datetime)", "2000-01-02 00:00:00.000"},
        {"SET DATEFORMAT ydm\nSELECT CAST('00/02/01' AS datetime), CAST('2000/02/01' AS datetime)",
         "2000-01-02 00:00:00.000|2000-01-02 00:00:00.000"},
        {"SET DATEFORMAT myd\nSELECT CAST('01/2000/02' AS datetime)", "2000-01-02 00:00:00.000"},
        {"SET DATEFORMAT dym\nSELECT CAST('02/2000/01' AS datetime)", "2000-01-02 00:00:00.000"},
        {"DECLARE @f varchar(3)\nSET @f = 'DMY'\nSET DATEFORMAT @f\nSELECT CAST('01/02/2000' AS datetime)",
         "2000-02-01 00:00:00.000"},
        {"DECLARE @f varchar(3)\nSET @f = 'xyz'\nSET DATEFORMAT @f",
         "2741,16,1:3:SET DATEFORMAT date order 'xyz' is invalid."},
        // A style that names an order wins over the session's; style 0 and the times of day follow it.
        {"SET DATEFORMAT dmy\nSELECT CONVERT(datetime, '01/02/2000', 101), CONVERT(datetime, '01/02/2000', 0), "
         "CONVERT(datetime, '01/02/2000 10:11:12', 108)",
         "2000-01-02 00:00:00.000|2000-02-01 00:00:00.000|2000-02-01 10:11:12.000"},
        {"SET DATEFORMAT dmy\nINSERT dbo.DateOrders VALUES ('01/02/2000')\n"
         "DECLARE @d datetime\nSET @d = '03/02/2000'\nINSERT dbo.DateOrders VALUES (@d)\n"
         "SET DATEFORMAT mdy\nSELECT d FROM dbo.DateOrders ORDER BY d",
         "2000-02-01 00:00:00.000/2000-02-03 00:00:00.000"},
    });
    ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.DateOrderCount AS\n"
                                   "SELECT COUNT(*) FROM dbo.DateOrders WHERE d = '01/02/2000'")),
              QString());
    // The same statement, and the same procedure, read again under another order.
    for (const char* format : {"mdy", "dmy", "mdy", "dmy"}) {
        const QString expected = QString::fromLatin1(format) == u"dmy" ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(outcome(QStringLiteral("SET DATEFORMAT %1").arg(QString::fromLatin1(format))), QString());
        EXPECT_EQ(outcome(QStringLiteral("SELECT COUNT(*) FROM dbo.DateOrders WHERE d = '01/02/2000'")), expected)
            << format;
        EXPECT_EQ(outcome(QStringLiteral("EXEC dbo.DateOrderCount")), expected) << format;
    }
    run(QStringLiteral("DROP PROCEDURE dbo.DateOrderCount\nDROP TABLE dbo.DateOrders"));
}

} // namespace dbserver::test
