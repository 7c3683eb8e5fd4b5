// The reference's own forms of literals and functions, and sql_variant:
// each case is a statement and what the server answers.

#include "EngineFixture.h"

#include "platform/dbclient/Results.h"

namespace dbserver::test {

namespace {

struct Case {
    const char* sql;
    const char* expected;
};

} // namespace

class VariantAndLiterals : public EngineTest {
protected:
    // The first error as "number,level,state:line:text", or the rows of the first row set joined by "/".
    QString outcome(const QString& sql)
    {
        const auto r = run(sql);
        if (const auto* e = r.firstError())
            return QStringLiteral("%1,%2,%3:%4:%5").arg(e->number).arg(e->severity).arg(e->state).arg(e->line).arg(e->text);
        const dbclient::Recordset* rs = r.firstRecordset();
        return rs ? rowTexts(*rs).join(u'/') : QString();
    }
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    }
};

TEST_F(VariantAndLiterals, ReferenceFormsOfLiteralsAndFunctions)
{
    check({
        // Blanks around the separators of a date and of its time.
        {"SELECT CONVERT(char(23), CAST('3 - 12 - 2024' AS datetime), 121)", "2024-03-12 00:00:00.000"},
        {"SELECT CONVERT(char(23), CAST('2024 / 03 / 12 10 : 30 : 15' AS datetime), 121)", "2024-03-12 10:30:15.000"},
        {"SELECT CONVERT(char(23), CAST('3 . 12 . 2024 4 : 05 PM' AS datetime), 121)", "2024-03-12 16:05:00.000"},
        // An exponent with no digits is 0.
        {"SELECT 2e, .2E+, 5.e-, 2e + 1, 2e / 4, 1E-1", "2|0.2|5|3|0.5|0.1"},
        // DEGREES and RADIANS give their argument's type.
        {"SELECT RADIANS(1), DEGREES(1), RADIANS(180), DEGREES(-1)", "0|57|3|-57"},
        {"SELECT RADIANS(180.0), DEGREES(1.000), RADIANS(CAST(180 AS money)), DEGREES(PI() / 2)",
         "3.1|57.296|3.1416|90"},
        {"SELECT RADIANS(1.00), RADIANS(CAST(1 AS float)) * 2", "0.02|0.0349065850398866"},
        // STR: past 17 significant digits, zeros.
        {"SELECT STR(1234567890123456789, 20), STR(0.1, 25, 20), STR(123.45, 6, 1), STR(-2.5, 3)",
         " 1234567890123456800|       0.1000000000000000| 123.5| -3"},
        {"SELECT STR(12345678901234567.5, 25, 3), STR(99999999999999999999.0, 22), STR(-1.0E19, 22)",
         "    12345678901234568.000| 100000000000000000000| -10000000000000000000"},
        // The escape of LIKE is one character.
        {"SELECT 1 WHERE 'a' LIKE 'a' ESCAPE ''",
         "506,16,1:1:The invalid escape character \"\" was specified in a LIKE predicate."},
        {"DECLARE @e char(1)\nSET @e = ''\nSELECT 1 WHERE 'a' LIKE 'a' ESCAPE @e", "1"},
        {"DECLARE @e varchar(1)\nSET @e = ''\nSELECT 1 WHERE 'a' LIKE 'a' ESCAPE @e",
         "506,16,1:3:The invalid escape character \"\" was specified in a LIKE predicate."},
        {"SELECT 1 WHERE '5%' LIKE '5!%' ESCAPE '!'", "1"},
    });
}

} // namespace dbserver::test
