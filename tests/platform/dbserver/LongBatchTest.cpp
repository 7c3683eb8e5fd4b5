// A long batch runs statement by statement as it is read: each script here runs
// once as it is and once made long by a comment on its first line, and both must
// give the same results, messages, lines and rows.

#include "EngineFixture.h"

#include "platform/dbserver/Lexer.h"
#include "platform/dbserver/Types.h"

namespace dbserver::test {
namespace {

// Every item of a result as text, in order.
QStringList described(const dbclient::BatchResult& r)
{
    QStringList out;
    for (const dbclient::ResultItem& i : r.items) {
        switch (i.kind) {
        case dbclient::ResultItem::Kind::Rows: {
            QStringList names;
            for (const dbclient::Column& c : i.rows.columns())
                names << c.name;
            out << QStringLiteral("rows %1: %2").arg(names.join(u','), rowTexts(i.rows).join(u';'));
            break;
        }
        case dbclient::ResultItem::Kind::RowCount: out << QStringLiteral("(%1)").arg(i.count); break;
        case dbclient::ResultItem::Kind::Message:
            out << QStringLiteral("Msg %1, Level %2, Line %3: %4")
                       .arg(i.message.number)
                       .arg(i.message.severity)
                       .arg(i.message.line)
                       .arg(i.message.text);
            break;
        }
    }
    return out;
}

class LongBatchTest : public EngineTest {
protected:
    // The script's results followed by the rows of dbo.LB afterwards.
    QStringList outcome(const QString& script)
    {
        run(QStringLiteral("CREATE TABLE dbo.LB (id int IDENTITY, i tinyint NULL, s varchar(10) NULL, "
                           "d decimal(5,2) NULL, f float NULL, b varbinary(4) NULL, n nvarchar(5) NULL)"));
        QStringList r = described(run(script));
        r << QStringLiteral("table: ") + rows(QStringLiteral("SELECT * FROM dbo.LB ORDER BY id")).join(u';');
        run(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK DROP TABLE dbo.LB"));
        return r;
    }
};

TEST_F(LongBatchTest, LongBatchGivesWhatTheShortOneGives)
{
    const QString padding = QStringLiteral("/*") + QString(EngineSession::kStreamedBatch, u'x') + QStringLiteral("*/ ");
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"literals of every kind, row counts",
         "INSERT INTO dbo.LB (i, s, d, f, b, n) VALUES (1, 'a', 1.5, 2.5e1, 0x0A, N'n')\n"
         "INSERT INTO dbo.LB (i, s, d, f, b, n) VALUES (-0, 'it''s', 123.456, -1E-3, 0x, N'')\n"
         "INSERT INTO dbo.LB (i, s, d, f, b, n) VALUES (255, NULL, .5, 1.0, NULL, NULL)\n"
         "SELECT @@ROWCOUNT AS rc\n"},
        {"errors of values keep their lines",
         "INSERT INTO dbo.LB (i) VALUES (7)\n"
         "INSERT INTO dbo.LB (i) VALUES (300)\n"
         "INSERT INTO dbo.LB (i) VALUES (8)\n"
         "INSERT INTO dbo.LB (d) VALUES (12345.6)\n"
         "INSERT INTO dbo.LB (i) VALUES ('x')\n"
         "INSERT INTO dbo.LB (i) VALUES (9)\n"},
        {"a syntax error at the end runs nothing",
         "INSERT INTO dbo.LB (i) VALUES (1)\nPRINT 'ran'\nSELECT FROM WHERE\n"},
        {"an unclosed quote at the end runs nothing", "INSERT INTO dbo.LB (i) VALUES (1)\nPRINT 'ran\n"},
        {"a GOTO without its label runs nothing", "INSERT INTO dbo.LB (i) VALUES (1)\nGOTO nowhere\n"},
        {"GOTO back to a label",
         "DECLARE @i int\nSET @i = 0\nagain:\nSET @i = @i + 1\nINSERT INTO dbo.LB (i) VALUES (@i)\n"
         "IF @i < 3 GOTO again\nPRINT @i\n"},
        {"variables and a table variable over a rollback",
         "DECLARE @t TABLE (v int)\nDECLARE @v int\nSET @v = 5\nBEGIN TRAN\nINSERT INTO @t VALUES (@v)\n"
         "INSERT INTO dbo.LB (i) VALUES (@v)\nROLLBACK\nSELECT v FROM @t\nDECLARE @w varchar(3)\n"
         "SET @w = 'abc'\nPRINT @w\nDECLARE @v int\n"},
        {"RETURN ends the batch", "INSERT INTO dbo.LB (i) VALUES (1)\nPRINT 'a'\nRETURN\nPRINT 'b'\n"},
        {"NOEXEC holds from where it stands",
         "INSERT INTO dbo.LB (i) VALUES (1)\nSET NOEXEC ON\nINSERT INTO dbo.LB (i) VALUES (2)\nPRINT 'no'\n"
         "SET NOEXEC OFF\nINSERT INTO dbo.LB (i) VALUES (3)\n"},
        {"a transaction left open, statements separated by semicolons",
         "BEGIN TRAN; INSERT INTO dbo.LB (s) VALUES ('a'); INSERT INTO dbo.LB (s) VALUES ('b');\n"
         "SELECT @@TRANCOUNT AS tc, COUNT(*) AS n FROM dbo.LB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = QString::fromUtf8(c.script);
        const QStringList shortForm = outcome(script);
        const QStringList longForm = outcome(padding + script);
        EXPECT_EQ(longForm, shortForm);
        EXPECT_GT(shortForm.size(), 1);
    }
}

TEST_F(LongBatchTest, RowsOfOneShapeAllArrive)
{
    // A long script of literal INSERTs, the values of each row its own.
    QString script = QStringLiteral("SET NOCOUNT ON\nBEGIN TRAN\n");
    for (int k = 0; script.size() <= EngineSession::kStreamedBatch; ++k)
        script += QStringLiteral("INSERT INTO dbo.LB (i, s, f) VALUES (%1, 'r%1', %1.5e0)\n").arg(k % 256);
    script += QStringLiteral("COMMIT\nSELECT COUNT(*), SUM(CAST(i AS int)), SUM(f), MAX(s) FROM dbo.LB\n");
    int count = 0, sum = 0;
    double fsum = 0;
    for (int k = 0, at = 0; (at = static_cast<int>(script.indexOf(QStringLiteral("VALUES ("), at))) >= 0; ++k, ++at) {
        ++count;
        sum += k % 256;
        fsum += k % 256 + 0.5;
    }
    const QStringList r = outcome(script);
    ASSERT_EQ(r.size(), 2) << r.join(u'\n').toStdString();
    const QStringList values = r.front().section(u':', 1).trimmed().split(u'|');
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0], QString::number(count));
    EXPECT_EQ(values[1], QString::number(sum));
    EXPECT_DOUBLE_EQ(values[2].toDouble(), fsum);
}

TEST_F(LongBatchTest, LiteralsAreConvertedToTheirColumns)
{
    // Literal values of INSERT taken to their columns' types: values, and errors with their lines.
    struct Case {
        const char* script;
        const char* expected; // the outcome's items joined by " / "
    };
    const Case cases[] = {
        {"INSERT INTO dbo.LB (i, s, d, f, n) VALUES (7, 'abc', 1.005, 2, N'xy')",
         "(1) / table: 1|7|abc|1.01|2|NULL|xy"},
        {"INSERT INTO dbo.LB (i, d, f) VALUES (1.7, 12, 3.5)", "(1) / table: 1|1|NULL|12.00|3.5|NULL|NULL"},
        {"INSERT INTO dbo.LB (s, n) VALUES ('', N'')", "(1) / table: 1|NULL||NULL|NULL|NULL|"},
        {"PRINT 'x'\nINSERT INTO dbo.LB (s) VALUES ('more than ten')",
         "Msg 0, Level 0, Line 1: x / Msg 8152, Level 16, Line 2: String or binary data would be truncated. / "
         "Msg 3621, Level 0, Line 2: The statement has been terminated. / table: "},
        {"PRINT 'x'\nINSERT INTO dbo.LB (i) VALUES (256)\nINSERT INTO dbo.LB (i) VALUES (-1)",
         "Msg 0, Level 0, Line 1: x / "
         "Msg 220, Level 16, Line 2: Arithmetic overflow error for data type tinyint, value = 256. / "
         "Msg 3621, Level 0, Line 2: The statement has been terminated. / "
         "Msg 220, Level 16, Line 3: Arithmetic overflow error for data type tinyint, value = -1. / "
         "Msg 3621, Level 0, Line 3: The statement has been terminated. / table: "},
        {"INSERT INTO dbo.LB (d) VALUES (1234.5)\nINSERT INTO dbo.LB (d) VALUES (-999.994)",
         "Msg 8115, Level 16, Line 1: Arithmetic overflow error converting numeric to data type numeric. / "
         "Msg 3621, Level 0, Line 1: The statement has been terminated. / (1) / "
         "table: 1|NULL|NULL|-999.99|NULL|NULL|NULL"},
        {"INSERT INTO dbo.LB (f, i) VALUES (1.5e300, 2.5e0)", "(1) / table: 1|2|NULL|NULL|1.5e+300|NULL|NULL"},
        {"INSERT INTO dbo.LD VALUES ('2001-02-03 04:05')\nSET DATEFORMAT dmy\nINSERT INTO dbo.LD VALUES ('04/03/2001')\n"
         "SELECT t FROM dbo.LD ORDER BY t\nINSERT INTO dbo.LD VALUES ('31/12/2001x')\nPRINT 'not reached'",
         "(1) / (1) / rows t: 2001-02-03 04:05:00.000;2001-03-04 00:00:00.000 / (2) / "
         "Msg 241, Level 16, Line 5: Syntax error converting datetime from character string. / table: "},
    };
    run(QStringLiteral("CREATE TABLE dbo.LD (t datetime)"));
    for (const Case& c : cases)
        EXPECT_EQ(outcome(QString::fromUtf8(c.script)).join(QStringLiteral(" / ")), QString::fromUtf8(c.expected))
            << c.script;
    run(QStringLiteral("DROP TABLE dbo.LD"));
}

// A procedure's body is read a statement at a time: what a statement looks back at (its own
// text, a label, a query in parentheses tried and given up) must still be found after many others.
TEST_F(LongBatchTest, LongProcedureBodyIsReadStatementByStatement)
{
    QString body;
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("IF @n > %1 SET @n = @n - (SELECT COUNT(*) FROM dbo.LP WHERE v = N'%1')\n").arg(i);
    const QString head = QStringLiteral("CREATE PROCEDURE dbo.lp_long @n int OUTPUT AS\nstart:\n");
    // The body's last lines, and what the procedure gives for @n = 5 or what creating it says.
    struct Case {
        const char* tail;
        const char* expected;
    };
    const Case cases[] = {
        {"IF ((SELECT 1) + 1) = 2 SET @n = @n + 10\nIF @n < 20 GOTO start\n", "rows 25"},
        {"SET @n = @n + ((SELECT 2) UNION (SELECT 2))\n", "rows 7"},
        {"SET @n = @n +\n", "170:63:Line 63: Incorrect syntax near '+'."},
        {"SELECT @n = 1 FROM\nWHERE 1 = 1\n", "156:64:Incorrect syntax near the keyword 'WHERE'."},
        {"GOTO nowhere\n", "133:63:A GOTO statement references the label 'nowhere' but the label has not been declared."},
    };
    run(QStringLiteral("CREATE TABLE dbo.LP (v nvarchar(10))"));
    for (const Case& c : cases) {
        const QString text = head + body + QString::fromUtf8(c.tail);
        QString got = error(text);
        if (got.isEmpty()) {
            got = QStringLiteral("rows ")
                  + rows(QStringLiteral("DECLARE @n int SET @n = 5 EXEC dbo.lp_long @n OUTPUT SELECT @n")).join(u';');
            run(QStringLiteral("DROP PROCEDURE dbo.lp_long"));
        }
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.tail;
    }
    run(QStringLiteral("DROP TABLE dbo.LP"));
}

TEST(BatchTokens, ReservedWordsAndTypeNamesIgnoreCase)
{
    struct Case {
        const char16_t* text;
        bool reserved;
        const char* type; // the type the name finds, or null
    };
    const Case cases[] = {
        {u"select", true, nullptr},
        {u"Current_Timestamp", true, nullptr},
        {u"current_timestamps", false, nullptr},
        {u"s\u00E9lect", false, nullptr},
        {u"_select", false, nullptr},
        {u"", false, nullptr},
        {u"INT", false, "int"},
        {u"in", true, nullptr},
        {u"intx", false, nullptr},
        {u"Sql_Variant", false, "sql_variant"},
        {u"sql-variant", false, nullptr},
        {u"NVarChar", false, "nvarchar"},
        {u"varchar ", false, nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(isReserved(text), c.reserved) << text.toStdString();
        // The same word as the lexer reads it.
        const std::vector<Token> lexed = tokenize(text);
        if (lexed.size() == 2 && lexed[0].kind == Tok::Ident && lexed[0].text == text) {
            EXPECT_EQ(lexed[0].reserved(), c.reserved) << text.toStdString();
        }
        const TypeInfo* info = findType(text);
        EXPECT_EQ(info ? QString::fromLatin1(info->name) : QString(), QString::fromLatin1(c.type)) << text.toStdString();
    }
}

TEST(BatchTokens, WordsIgnoreCaseAndOperatorsMatchWhole)
{
    struct Case {
        Tok kind;
        const char16_t* text;
        const char* word; // for isWord, else an operator for isOp
        bool expected;
    };
    const Case cases[] = {
        {Tok::Ident, u"select", "SELECT", true},
        {Tok::Ident, u"SeLeCt", "SELECT", true},
        {Tok::Ident, u"selec", "SELECT", false},
        {Tok::Ident, u"selects", "SELECT", false},
        {Tok::Ident, u"quoted_identifier", "QUOTED_IDENTIFIER", true},
        {Tok::Ident, u"\u212Aey", "KEY", true}, // the Kelvin sign folds to k
        {Tok::Ident, u"k\u00E9y", "KEY", false},
        {Tok::QuotedIdent, u"select", "SELECT", false},
        {Tok::Op, u"<=", "<=", true},
        {Tok::Op, u"<", "<=", false},
        {Tok::Op, u"<=", "<", false},
        {Tok::Ident, u"<", "<", false},
    };
    for (const Case& c : cases) {
        Token t;
        t.kind = c.kind;
        t.text = QString::fromUtf16(c.text);
        const bool op = c.kind == Tok::Op || !QChar::isLetter(static_cast<unsigned char>(c.word[0]));
        EXPECT_EQ(op ? t.matchesOp(c.word) : t.matchesWord(c.word), c.expected) << c.word;
        // The same token as the lexer reads it.
        if (c.kind == Tok::Ident || c.kind == Tok::Op) {
            const std::vector<Token> lexed = tokenize(QString::fromUtf16(c.text));
            ASSERT_EQ(lexed.size(), 2u) << c.word;
            if (lexed[0].kind == c.kind) {
                EXPECT_EQ(op ? lexed[0].matchesOp(c.word) : lexed[0].matchesWord(c.word), c.expected) << c.word;
            }
        }
    }
    // Words the parser asks for, written at the call, against words read.
    const std::vector<Token> read = tokenize(QStringLiteral("SeLeCt quoted_identifier q\u00FCoted <= selects"));
    EXPECT_TRUE(read[0].isWord("SELECT"));
    EXPECT_FALSE(read[0].isWord("SELECTS"));
    EXPECT_TRUE(read[1].isWord("QUOTED_IDENTIFIER"));
    EXPECT_FALSE(read[2].isWord("QUOTED"));
    EXPECT_TRUE(read[3].isOp("<="));
    EXPECT_FALSE(read[3].isOp("<"));
    EXPECT_FALSE(read[4].isWord("SELECT"));
}

} // namespace
} // namespace dbserver::test
