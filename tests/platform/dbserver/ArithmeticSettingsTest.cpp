// SET ANSI_WARNINGS, ARITHABORT, ARITHIGNORE and NUMERIC_ROUNDABORT: what a write does with a value
// too long for its column, and what a division by zero, an overflow or a decimal rounded gives.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

namespace dbserver::test {

// Runs each case as its own sessions and turns all its results into one string, so a case and its
// expected answer compare as text.
class ArithmeticSettings : public EngineTest {
protected:
    // Every batch (separated by GO lines) in a session of its own: the row sets ("a|b/c|d") and the
    // messages ("number,level,state:line:text") in order, joined by " ; ".
    QString answers(const QString& sql)
    {
        // A new session for each call, so SET options from one case never carry into the next.
        m_session = open();
        QStringList out;
        // GO must stand alone on a line with a line end on both sides; a GO at the very end of the
        // text is not split off.
        for (const QString& batch : sql.split(QStringLiteral("\nGO\n")))
            for (const dbclient::ResultItem& item : run(batch).items) {
                if (item.kind == dbclient::ResultItem::Kind::Rows)
                    out << rowTexts(item.rows).join(u'/');
                else if (item.kind == dbclient::ResultItem::Kind::Message)
                    out << QStringLiteral("%1,%2,%3:%4:%5")
                               .arg(item.message.number)
                               .arg(item.message.severity)
                               .arg(item.message.state)
                               .arg(item.message.line)
                               .arg(item.message.text);
            }
        return out.join(QStringLiteral(" ; "));
    }
    // Each pair is run in a fresh session, and a failure prints the SQL.
    void check(const std::vector<std::pair<const char*, const char*>>& cases)
    {
        for (const auto& [sql, expected] : cases)
            EXPECT_EQ(answers(QString::fromUtf8(sql)), QString::fromUtf8(expected)) << sql;
    }
};

TEST_F(ArithmeticSettings, AnsiWarningsOffCutsWhatIsTooLongForItsColumn)
{
    // With ANSI_WARNINGS OFF each value is cut to its column: 'abcdef' into char(3) gives abc,
    // 0x010203 into varbinary(2) gives 0x0102 and N'long' into nvarchar(2) gives lo.
    check({
        {"CREATE TABLE #w (c char(3), v varchar(3) NULL, b varbinary(2), n nvarchar(2))\nSET ANSI_WARNINGS OFF\n"
         "INSERT #w VALUES ('abcdef', 'xyzw', 0x010203, N'long')\nSELECT * FROM #w",
         "abc|xyz|0x0102|lo"},
        {"CREATE TABLE #w (v varchar(3))\nINSERT #w VALUES ('a')\nSET ANSI_WARNINGS OFF\n"
         "UPDATE #w SET v = v + 'bcdef'\nDECLARE @s varchar(10)\nSET @s = 'ghijk'\nINSERT #w SELECT @s\n"
         "SELECT v FROM #w ORDER BY v",
         "abc/ghi"},
        {"CREATE TABLE #w (v varchar(3))\nSET ANSI_WARNINGS OFF\nSET ANSI_WARNINGS ON\nINSERT #w VALUES ('abcd')",
         "8152,16,9:4:String or binary data would be truncated. ; 3621,0,1:4:The statement has been terminated."},
        // The setting is the session's: a procedure runs under its caller's, and its own SET ends with it.
        {"CREATE TABLE #w (v varchar(3))\nGO\nCREATE PROCEDURE #cut AS INSERT #w VALUES ('abcd')\nGO\n"
         "SET ANSI_WARNINGS OFF EXEC #cut SELECT v FROM #w",
         "abc"},
        {"CREATE TABLE #w (v varchar(3))\nGO\nCREATE PROCEDURE #off AS SET ANSI_WARNINGS OFF\nGO\n"
         "EXEC #off\nINSERT #w VALUES ('abcd')",
         "8152,16,9:2:String or binary data would be truncated. ; 3621,0,1:2:The statement has been terminated."},
    });
}

TEST_F(ArithmeticSettings, DivisionByZeroAndOverflowGiveNullUnderAnsiWarningsAndArithabortOff)
{
    check({
        {"SET ANSI_WARNINGS OFF\nSELECT 1 / 0, 7 % 0, 2.0 / 0, CAST(300 AS tinyint), 2147483647 + 1, "
         "CAST(123.45 AS numeric(4, 2)), CAST(1 AS money) / 0, 5",
         "NULL|NULL|NULL|NULL|NULL|NULL|NULL|5 ; 3607,10,1:2:Division by zero occurred. ; "
         "3606,10,1:2:Arithmetic overflow occurred."},
        {"SET ANSI_WARNINGS OFF SET ARITHIGNORE ON\nSELECT 1 / 0, CAST(300 AS tinyint)", "NULL|NULL"},
        {"SET ANSI_WARNINGS OFF\nDECLARE @d int\nSET @d = 10 / 0\nIF 1 / 0 IS NULL PRINT 'none'\nSELECT @d",
         "3607,10,1:3:Division by zero occurred. ; 3607,10,1:4:Division by zero occurred. ; 0,0,1:4:none ; NULL"},
        // A write takes the NULL; a column that allows none fails as for any NULL.
        {"CREATE TABLE #a (n int NULL, m tinyint NOT NULL)\nSET ANSI_WARNINGS OFF\nINSERT #a VALUES (1 / 0, 1)\n"
         "UPDATE #a SET m = m * 300\nSELECT n, m FROM #a",
         "3607,10,1:3:Division by zero occurred. ; 515,16,2:4:Cannot insert the value NULL into column 'm', table "
         "'tempdb.dbo.#a'; column does not allow nulls. UPDATE fails. ; 3621,0,1:4:The statement has been "
         "terminated. ; NULL|1"},
        {"CREATE PROCEDURE #div AS SELECT 1 / 0\nGO\nSET ANSI_WARNINGS OFF EXEC #div",
         "NULL ; 3607,10,1:1:Division by zero occurred."},
        {"CREATE PROCEDURE #off AS SET ANSI_WARNINGS OFF\nGO\nEXEC #off\nSELECT 1 / 0",
         "8134,16,1:2:Divide by zero error encountered. ; 3621,0,1:2:The statement has been terminated."},
        {"EXEC ('SET ANSI_WARNINGS OFF')\nSELECT 1 / 0",
         "8134,16,1:2:Divide by zero error encountered. ; 3621,0,1:2:The statement has been terminated."},
    });
}

TEST_F(ArithmeticSettings, ArithabortOnEndsTheBatch)
{
    // With ARITHABORT ON the error ends the batch: SELECT 2 never runs and no "terminated" message
    // follows. Turning the option off again brings back ending only the statement.
    check({
        {"SET ANSI_WARNINGS OFF SET ARITHABORT ON\nSELECT 1 / 0\nSELECT 2",
         "8134,16,1:2:Divide by zero error encountered."},
        {"SET ARITHABORT ON\nSELECT CAST(300 AS tinyint)\nSELECT 2",
         "220,16,1:2:Arithmetic overflow error for data type tinyint, value = 300."},
        {"SET ARITHABORT ON\nSET ARITHABORT OFF\nSELECT 1 / 0\nSELECT 2",
         "8134,16,1:3:Divide by zero error encountered. ; 3621,0,1:3:The statement has been terminated. ; 2"},
    });
}

TEST_F(ArithmeticSettings, NumericRoundabortMakesALossOfDigitsAnOverflow)
{
    // 1.1234 + 1.1234 = 2.2468, which decimal(5, 2) holds only as 2.25, losing two digits.
    const char* sum = "DECLARE @result decimal(5, 2), @a decimal(5, 4), @b decimal(5, 4)\n"
                      "SET @a = 1.1234 SET @b = 1.1234\nSELECT @result = @a + @b\nSELECT @result";
    const QString roundabort = QStringLiteral("SET NUMERIC_ROUNDABORT ON SET ARITHABORT %1\n") + QString::fromLatin1(sum);
    // With both options ON the lost digits are an error that ends the batch before the final
    // SELECT.
    EXPECT_EQ(answers(roundabort.arg(QStringLiteral("ON"))),
              QStringLiteral("8115,16,1:4:Arithmetic overflow error converting numeric to data type numeric."));
    // With ARITHABORT OFF the loss is a warning and @result stays NULL.
    EXPECT_EQ(answers(roundabort.arg(QStringLiteral("OFF"))),
              QStringLiteral("3606,10,1:4:Arithmetic overflow occurred. ; NULL"));
    // Without NUMERIC_ROUNDABORT the value is rounded to 2.25 with no message.
    EXPECT_EQ(answers(QString::fromLatin1(sum)), QStringLiteral("2.25"));
    // 1.50 into one decimal place loses only a zero and passes; by the expected results, money
    // rounding 1.23456 to 1.2346 and int taking 7 from 7.9 raise nothing either.
    check({
        // Values that keep their digits.
        {"SET NUMERIC_ROUNDABORT ON SET ARITHABORT ON\nSELECT CAST(1.50 AS decimal(5, 1)), CAST(2.0 AS numeric(5, 2)) "
         "/ 4, 1.25 * 2, CAST(0.5e0 AS numeric(3, 1)), CAST(1.23456 AS money), CAST(7.9 AS int)",
         "1.5|0.5000000000000|2.50|0.5|1.2346|7"},
        {"SET NUMERIC_ROUNDABORT ON SET ARITHABORT ON\nSELECT CAST(1 AS numeric(5, 1)) / 3\nSELECT 2",
         "8115,16,1:2:Arithmetic overflow error converting numeric to data type numeric."},
        {"SET NUMERIC_ROUNDABORT ON\nSELECT CAST(2.345 AS numeric(5, 2)), CAST(2.5e0 AS numeric(5, 0)), 1.0 / 3, 4",
         "NULL|NULL|NULL|4 ; 3606,10,1:2:Arithmetic overflow occurred."},
        {"CREATE TABLE #n (d decimal(5, 2) NULL)\nSET NUMERIC_ROUNDABORT ON\nINSERT #n VALUES (1.234)\n"
         "INSERT #n SELECT 1.25 + 0.001\nINSERT #n VALUES (1.2)\nSELECT d FROM #n ORDER BY d",
         "3606,10,1:3:Arithmetic overflow occurred. ; 3606,10,1:4:Arithmetic overflow occurred. ; NULL/NULL/1.20"},
        {"CREATE PROCEDURE #r AS SET NUMERIC_ROUNDABORT ON\nGO\nEXEC #r SELECT CAST(2.345 AS numeric(5, 2))", "2.35"},
    });
}

// Whole-number and float arithmetic over a table's rows, one step and chains of steps: each step checked
// against its own result type (at the edges of int, bigint, smallint and tinyint), NULLs, division and
// remainder signs, division by zero.
TEST_F(ArithmeticSettings, StepsOverRowsAreCheckedOneByOne)
{
    // Row 1 sits at each type's top value. The UPDATE takes row 2's i and b one lower, so i
    // becomes -2147483647 - 1 = -2147483648 and b the lowest bigint. Row 3 holds small signed
    // values, and row 4 is all NULL.
    const std::string table =
        "CREATE TABLE #n (k int, i int NULL, b bigint NULL, s smallint NULL, t tinyint NULL, f float NULL)\n"
        "INSERT #n VALUES (1, 2147483647, 9223372036854775807, 32767, 255, 1.5)\n"
        "INSERT #n VALUES (2, -2147483647, -9223372036854775807, -32768, 0, -2.5)\n"
        "INSERT #n VALUES (3, -7, 7, -3, 2, 0.25)\n"
        "INSERT #n VALUES (4, NULL, NULL, NULL, NULL, NULL)\n"
        "UPDATE #n SET i = i - 1, b = b - 1 WHERE k = 2\n";
    const std::string end = " ; 3621,0,1:1:The statement has been terminated.";
    // Row 1 of the first case: i % 1000 = 647, times 7 = 4529, % 13 = 5, + 1 = 6. i % -3 takes the
    // dividend's sign, giving 1 for row 1 and -2 for row 2, and i / -2 rounds toward zero to
    // -1073741823.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT k, i % 1000 * 7 % 13 + 1, i / 2 * 2 + i % 2, i % -3, (k - 10) % 4, i / -2 FROM #n ORDER BY k",
         "1|6|2147483647|1|-1|-1073741823/2|-11|-2147483648|-2|0|1073741824/3|-9|-7|-1|-3|3/4|NULL|NULL|NULL|-2|NULL"},
        {"SELECT k, b / 3 * 2 - 1, b % 10, s * 2 / 3, s % 7 - s, t % 7 + t / 2, k * 1 + 2 - 3 * 4 / 5 % 6 FROM #n "
         "ORDER BY k",
         "1|6148914691236517203|7|21844|-32767|130|1/2|-6148914691236517205|-8|-21845|32767|0|2/"
         "3|3|7|-2|0|3|3/4|NULL|NULL|NULL|NULL|NULL|4"},
        {"SELECT k, f * 2 + i, i * 1.0e0 / 4, f / 2 - t FROM #n WHERE k <> 4 ORDER BY k",
         "1|2147483650|536870911.75|-254.25/2|-2147483653|-536870912|-1.25/3|-6.5|-1.75|-1.875"},
        // Whole-number steps ending in a decimal one, and a decimal step amid them.
        {"SELECT k, i % 5000 / 100.0, (b % 7 + 1) * 2.5, t * 2 / 3.0 + 1, s % 10 * 1.5 - 1 FROM #n ORDER BY k",
         "1|36.470000|2.5|171.000000|9.5/2|-36.480000|0.0|1.000000|-13.0/3|-0.070000|2.5|2.333333|-5.5/4|NULL|NULL|"
         "NULL|NULL"},
        {"SELECT k, i % 1000 / 0.0 FROM #n WHERE k = 3", "8134,16,1:1:Divide by zero error encountered." + end},
        {"SELECT k, i + 1 FROM #n WHERE k = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int." + end},
        {"SELECT k, i + 1 - 1 FROM #n WHERE k = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int." + end},
        {"SELECT k, i - 1 FROM #n WHERE k = 2",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int." + end},
        {"SELECT k, i * 2 FROM #n WHERE k = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int." + end},
        {"SELECT k, i / -1 FROM #n WHERE k = 2",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int." + end},
        {"SELECT k, i % -1, b % -1 FROM #n WHERE k = 2", "2|0|0"},
        {"SELECT k, -i FROM #n WHERE k = 2",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type int." + end},
        {"SELECT k, b + 1 FROM #n WHERE k = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type bigint." + end},
        {"SELECT k, b * -1 FROM #n WHERE k = 2",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type bigint." + end},
        {"SELECT k, b / -1 FROM #n WHERE k = 2",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type bigint." + end},
        {"SELECT k, s + s FROM #n WHERE k = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type smallint." + end},
        {"SELECT k, t - t - t FROM #n WHERE k = 3",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type tinyint." + end},
        {"SELECT k, t * t FROM #n WHERE k = 1",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type tinyint." + end},
        {"SELECT k, i / (k - k) FROM #n WHERE k = 3", "8134,16,1:1:Divide by zero error encountered." + end},
        {"SELECT k, b % (k - 3) + 1 FROM #n WHERE k = 3", "8134,16,1:1:Divide by zero error encountered." + end},
        {"SELECT k, i / (k - 4), i % 0 + 1, 1 + i * 2 FROM #n WHERE k = 4", "4|NULL|NULL|NULL"},
    };
    // The table batch and the query run as two batches of one session; the table is temporary, so
    // each case builds it again.
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(answers(QString::fromStdString(table + "GO\n" + query)), QString::fromStdString(expected)) << query;
}

// A sum or average of one decimal step per row: a step that overflows, divides by zero or loses digits
// is NULL, and skipped, where the settings make it NULL, and the error where they make it one.
TEST_F(ArithmeticSettings, SumsOfOneStepPerRowFollowTheSettings)
{
    // Row 1's w is near the top of decimal(38, 2), so w * w overflows there; row 2's w is 2, so
    // its square is 4.
    const std::string table =
        "CREATE TABLE #r (k int, p decimal(10,2), w decimal(38,2))\n"
        "INSERT #r VALUES (1, 1.25, 999999999999999999999999999999999999.99)\n"
        "INSERT #r VALUES (2, 1.50, 2)\n";
    // With warnings off, row 1's overflowing square and row 1's division by k - 1 = 0 become NULL
    // and are skipped. That leaves SUM(w * w) = 4 and AVG = 4.000000 over one row, SUM(p / (k -
    // 1)) = 1.50 / 1, and SUM(p * 2) = 2.50 + 3.00 = 5.50.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SET ANSI_WARNINGS OFF\nSELECT SUM(w * w), AVG(w * w), SUM(p / (k - 1)), SUM(p * 2), COUNT(*) FROM #r",
         "4|4.000000|1.5000000000000|5.50|2 ; 3607,10,1:2:Division by zero occurred. ; "
         "3606,10,1:2:Arithmetic overflow occurred."},
        {"SET ANSI_WARNINGS OFF SET ARITHIGNORE ON\nSELECT SUM(w * w), SUM(p / (k - 1)) FROM #r", "4|1.5000000000000"},
        {"SELECT SUM(w * w) FROM #r",
         "8115,16,1:1:Arithmetic overflow error converting expression to data type numeric. ; "
         "3621,0,1:1:The statement has been terminated."},
        {"SET NUMERIC_ROUNDABORT ON\nSELECT SUM(p / 3), SUM(p / 5), AVG(p / 5) FROM #r",
         "0.5000000000000|0.5500000000000|0.2750000000000 ; 3606,10,1:2:Arithmetic overflow occurred."},
        {"SET NUMERIC_ROUNDABORT ON SET ARITHABORT ON\nSELECT SUM(p / 3) FROM #r\nSELECT 2",
         "8115,16,1:2:Arithmetic overflow error converting numeric to data type numeric."},
    };
    // Under NUMERIC_ROUNDABORT, 1.25 / 3 loses digits and is skipped, while 1.50 / 3 = 0.5 is
    // kept. p / 5 keeps both rows, 0.25 + 0.30 = 0.55, and its average over two rows is 0.275.
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(answers(QString::fromStdString(table + "GO\n" + query)), QString::fromStdString(expected)) << query;
}

} // namespace dbserver::test
