// A long batch runs statement by statement as it is read: each script here runs
// once as it is and once made long by a comment on its first line, and both must
// give the same results, messages, lines and rows.

#include "EngineFixture.h"

#include "platform/dbserver/Lexer.h"
#include "platform/dbserver/LiteralInserts.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Types.h"

#include <thread>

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
        {"INSERTs of literals among other statements, on one line and over several",
         "INSERT dbo.LB (s) VALUES ('two\nlines')\nINSERT INTO [dbo].[LB] (i, s) VALUES (-5, 'x''y');"
         "INSERT INTO dbo.LB (i) VALUES (1) PRINT 'same line'\nINSERT INTO dbo.LB (i) VALUES (1 + 1) -- note\n"
         "INSERT INTO dbo.LB (i) /* c */ VALUES (2)\nINSERT INTO dbo.LB (n, s) VALUES (N'a\n''b', '')\n"
         "INSERT INTO dbo.LB (i) VALUES (300)\nINSERT INTO dbo.LB (d) VALUES (-123.456)\n"
         "INSERT INTO dbo.LB VALUES (4, NULL, 1, 2, NULL, NULL)\n(SELECT COUNT(*) AS n FROM dbo.LB)\n"
         "INSERT INTO dbo.LB (i) VALUES ('x')\nSELECT i, s, d, n FROM dbo.LB WHERE i IS NULL OR i > 3\n"},
        {"INSERTs of literals read under QUOTED_IDENTIFIER OFF",
         "SET QUOTED_IDENTIFIER OFF\nINSERT INTO dbo.LB (s) VALUES ('a')\nINSERT INTO dbo.LB (s) VALUES (\"b\")\n"
         "SET QUOTED_IDENTIFIER ON\nINSERT INTO dbo.LB (s) VALUES ('c')\nSELECT s FROM dbo.LB\n"},
        {"INSERTs of literals before a switch of QUOTED_IDENTIFIER further on",
         "SELECT 1 AS a\nINSERT INTO dbo.LB (s) VALUES ('a')\nSELECT \"s\" FROM dbo.LB\n"
         "SET QUOTED_IDENTIFIER OFF\nINSERT INTO dbo.LB (s) VALUES ('b')\nSELECT \"s\" FROM dbo.LB\n"
         "SET QUOTED_IDENTIFIER ON\n"},
        {"a syntax error after INSERTs of literals runs nothing",
         "INSERT INTO dbo.LB (i) VALUES (1)\nINSERT INTO dbo.LB (i) VALUES (2)\nINSERT INTO dbo.LB (i) VALUES (3,\n"},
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

// Field by field, for a row of literals.
bool sameInsert(const InsertStatement& a, const InsertStatement& b)
{
    auto sameExpr = [](const Expr& x, const Expr& y) {
        return x.kind == y.kind && x.line == y.line && x.text == y.text && x.op == y.op
               && x.value.typeId() == y.value.typeId() && x.value == y.value
               && x.value.toString().isNull() == y.value.toString().isNull() && x.literalType == y.literalType
               && x.name.parts == y.name.parts && x.name.line == y.name.line && x.type.name == y.type.name
               && x.type.length == y.type.length && x.type.precision == y.type.precision
               && x.type.scale == y.type.scale && x.args.empty() && y.args.empty() && !x.select && !y.select
               && x.negated == y.negated && x.star == y.star && x.distinct == y.distinct
               && x.hasOperand == y.hasOperand && x.hasElse == y.hasElse && x.start == y.start && x.end == y.end;
    };
    if (a.kind != b.kind || a.line != b.line || a.start != b.start || a.end != b.end || a.unsupported != b.unsupported
        || a.unsupportedLine != b.unsupportedLine || a.table.parts != b.table.parts || a.table.line != b.table.line
        || a.columns != b.columns || a.select || b.select || a.defaultValues || b.defaultValues || a.exec || b.exec
        || a.rows.size() != 1 || b.rows.size() != 1 || a.rows[0].size() != b.rows[0].size())
        return false;
    for (std::size_t i = 0; i < a.rows[0].size(); ++i)
        if (!a.rows[0][i] || !b.rows[0][i] || !sameExpr(*a.rows[0][i], *b.rows[0][i]))
            return false;
    return true;
}

// The operands of a chain a + b + ... as the parser keeps them: a column's name, a variable's text.
QStringList operandNames(const Expr& chain)
{
    QStringList names;
    const Expr* e = &chain;
    for (; e->kind == Expr::Kind::Binary; e = e->args[0].get())
        names.prepend(e->args[1]->kind == Expr::Kind::Column ? e->args[1]->name.last() : e->args[1]->text);
    names.prepend(e->kind == Expr::Kind::Column ? e->name.last() : e->text);
    return names;
}

TEST(ParsedNames, EverySpellingStaysAsWritten)
{
    // Words and variables in several spellings each, more than a thread's names met before are
    // found again by; read in a thread that then ends, and twice more after it.
    QStringList written;
    for (int i = 0; i < 600; ++i)
        written << QStringLiteral("Col%1x").arg(i) << QStringLiteral("cOL%1X").arg(i) << QStringLiteral("col%1x").arg(i)
                << QStringLiteral("@Var%1").arg(i) << QStringLiteral("@VAR%1").arg(i) << QStringLiteral("Name")
                << QStringLiteral("NAME") << QStringLiteral("@n") << QStringLiteral("@N")
                << QStringLiteral("abcdefghijklmnop") << QStringLiteral("abcdefghijklmnoP")
                << QStringLiteral("@abcdefghijklmno") << QStringLiteral("@abcdefghijklmnop");
    const QString text = written.join(QStringLiteral(" + "));
    ExprPtr inThread;
    std::thread reader([&] { inThread = Parser::parseExpression(text); });
    reader.join();
    ASSERT_TRUE(inThread);
    EXPECT_EQ(operandNames(*inThread), written);
    for (int pass = 0; pass < 2; ++pass) {
        const ExprPtr e = Parser::parseExpression(text);
        EXPECT_EQ(operandNames(*e), written) << pass;
    }
}

// An INSERT of literals read from its text without the parser must be the statement the parser
// makes of it, or not be read that way at all; what the parser refuses is never read.
TEST(LiteralInserts, ReadAsTheParserReadsThem)
{
    struct Case {
        const char* text;
        bool direct; // read without the parser
    };
    const Case cases[] = {
        {"INSERT INTO dbo.Items (id, name, qty, price) VALUES (1, 'item number 1', 2, 3.05)", true},
        {"insert Items values (-7, N'x''y', NULL, -0.5)", true},
        {"INSERT [dbo].[Items] ([id], [select]) VALUES (2147483647, -2147483648)", true},
        {"INSERT t VALUES (2147483648, 007, 00000000002147483648, 123456789012345678901234567890123456789012)", true},
        {"\n\nINSERT INTO t (a)\r\n VALUES\t('line\none',\n 2, n'x', '''', '')", true},
        {"INSERT INTO t_1#$ (a@) VALUES (1)", true},
        {"INSERT INTO t (a) VALUES (1.5e3)", false},
        {"INSERT INTO t (a) VALUES (1 + 2)", false},
        {"INSERT INTO t (a) VALUES (- 1)", false},
        {"INSERT INTO t (a) VALUES (0x0A)", false},
        {"INSERT INTO t (a) VALUES (1.)", false},
        {"INSERT INTO t (a) VALUES (.5)", false},
        {"INSERT INTO t (a) VALUES (DEFAULT)", false},
        {"INSERT INTO t (a) -- note\nVALUES (1)", false},
        {"INSERT INTO \"t\" (a) VALUES (1)", false},
        {"INSERT INTO [t x] (a) VALUES (1)", false},
        {"INSERT INTO db.dbo.t (a) VALUES (1)", false},
        {"INSERT INTO t (a) SELECT 1", false},
        {"INSERT INTO t (a) VALUES ($1)", false},
        {"INSERT INTO t\u00e9 (a) VALUES (1)", false},
        {"INSERT INTO #t (a) VALUES (1)", false},
        {"INSERT INTO @t (a) VALUES (1)", false},
        // The parser refuses these.
        {"INSERT INTO select (a) VALUES (1)", false},
        {"INSERT INTO t (a, from) VALUES (1, 2)", false},
        {"INSERT INTO t (a) VALUES (1abc)", false},
        {"INSERT INTO t (a) VALUES (1, )", false},
        {"INSERT INTO t (a) VALUES ('open)", false},
        {"INSERT INTO t (a) VALUES (1", false},
        {"INSERT INTO t () VALUES (1)", false},
        {"INSERT INTO [] (a) VALUES (1)", false},
        {"INSERT INTO t (a) VALUES (NULLS)", false},
    };
    const QString longName(129, u'n');
    std::vector<QString> texts;
    for (const Case& c : cases)
        texts.push_back(QString::fromUtf8(c.text));
    texts.push_back(QStringLiteral("INSERT INTO ") + longName + QStringLiteral(" (a) VALUES (1)"));
    texts.push_back(QStringLiteral("INSERT INTO t ([") + longName + QStringLiteral("]) VALUES (1)"));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const QString& text = texts[k];
        const bool direct = k < std::size(cases) && cases[k].direct;
        StmtPtr parsed;
        try {
            parsed = Parser(text).nextStatement();
        } catch (const SqlError&) {
        }
        LiteralInsertText read;
        const qsizetype first = text.indexOf(QLatin1String("INSERT"), 0, Qt::CaseInsensitive);
        const int line = 1 + static_cast<int>(text.left(first).count(u'\n'));
        const bool readDirectly = readLiteralInsert(text, static_cast<int>(first), line, read);
        EXPECT_EQ(readDirectly, direct) << text.toStdString();
        if (!readDirectly)
            continue;
        ASSERT_TRUE(parsed && parsed->kind == Stmt::Kind::Insert) << text.toStdString();
        // Made over a statement made before of another shape, it is the parser's statement.
        std::unique_ptr<InsertStatement> made;
        const QString before = QStringLiteral("INSERT dbo.x (p, q, r, s, t, u, v) VALUES (1, 2, 3, 4, 5, 6, 7)");
        LiteralInsertText other;
        ASSERT_TRUE(readLiteralInsert(before, 0, 1, other));
        makeStatement(other, before, made);
        makeStatement(read, text, made);
        EXPECT_TRUE(sameInsert(*made, static_cast<const InsertStatement&>(*parsed))) << text.toStdString();
        // Where the parser reads on: the closing parenthesis, on its line.
        EXPECT_EQ(read.last, parsed->end - 1) << text.toStdString();
        EXPECT_EQ(text.at(read.last), u')') << text.toStdString();
        EXPECT_EQ(read.lastLine, 1 + static_cast<int>(text.left(read.last).count(u'\n'))) << text.toStdString();
    }
}

TEST(BatchTokens, TextsAsWrittenAndAsUndone)
{
    struct Case {
        const char16_t* text; // its first token
        Tok kind;
        const char16_t* value;
        int length; // in the batch
    };
    const Case cases[] = {
        {u"[a]]b]", Tok::QuotedIdent, u"a]b", 6},
        {u"\"a\"\"b\"", Tok::QuotedIdent, u"a\"b", 6},
        {u"[name  ]", Tok::QuotedIdent, u"name", 8},
        {u"[x]] ]", Tok::QuotedIdent, u"x]", 6},
        {u"[   ]", Tok::QuotedIdent, u" ", 5},
        {u"[]", Tok::QuotedIdent, u"", 2},
        {u"'it''s'", Tok::String, u"it's", 7},
        {u"''''", Tok::String, u"'", 4},
        {u"''", Tok::String, u"", 2},
        {u"'a\nb'", Tok::String, u"a\nb", 5},
        {u"N'x''y'", Tok::NString, u"x'y", 7},
        {u"0x1F", Tok::Binary, u"1F", 4},
        {u"$-3.5", Tok::Money, u"-3.5", 5},
        {u"12.5e3", Tok::Float, u"12.5e3", 6},
        {u"@name_1", Tok::Variable, u"@name_1", 7},
        {u"@NAME", Tok::Variable, u"@NAME", 5},
        {u"NAME", Tok::Ident, u"NAME", 4},
        {u"Name", Tok::Ident, u"Name", 4},
        {u"nAME", Tok::Ident, u"nAME", 4},
        {u"@Name", Tok::Variable, u"@Name", 5},
        {u"@", Tok::Variable, u"@", 1},
        {u"@@ROWCOUNT", Tok::SysVariable, u"@@ROWCOUNT", 10},
        {u"abcdefgh", Tok::Ident, u"abcdefgh", 8},
        {u"abcdefghi", Tok::Ident, u"abcdefghi", 9},
        {u"abcdefghijklmnop", Tok::Ident, u"abcdefghijklmnop", 16},
        {u"abcdefghijklmnopq", Tok::Ident, u"abcdefghijklmnopq", 17},
        {u"abcdefghIJKLMNOP", Tok::Ident, u"abcdefghIJKLMNOP", 16},
        {u"abcdefghijklmnoP", Tok::Ident, u"abcdefghijklmnoP", 16},
        {u"ABCDEFGHIJKLMNOp", Tok::Ident, u"ABCDEFGHIJKLMNOp", 16},
        {u"a@b#c$d_e9Z", Tok::Ident, u"a@b#c$d_e9Z", 11},
        {u"A@B#C$D_E9z", Tok::Ident, u"A@B#C$D_E9z", 11},
        {u"na\u00EFve", Tok::Ident, u"na\u00EFve", 5},
        {u"x\u00EF", Tok::Ident, u"x\u00EF", 2},
        {u"<>", Tok::Op, u"<>", 2},
        {u"(", Tok::Op, u"(", 1},
    };
    // Each alone, and with enough text after it that a word is read eight or sixteen characters at a time.
    const QString after = QStringLiteral(" , abcdefghijklmnopqrstuvwxyz");
    QStringList kept;
    for (const QString& tail : {QString(), after}) {
        for (const Case& c : cases) {
            const QString value = QString::fromUtf16(c.value);
            const QString text = QString::fromUtf16(c.text) + tail;
            const std::vector<Token> read = tokenize(text);
            ASSERT_GE(read.size(), 2u) << text.toStdString();
            const Token& t = read[0];
            EXPECT_EQ(t.kind, c.kind) << text.toStdString();
            EXPECT_EQ(t.view(), value) << text.toStdString();
            EXPECT_EQ(t.text(), value) << text.toStdString();
            EXPECT_EQ(t.length, c.length) << text.toStdString();
            EXPECT_EQ(t.start, 0) << text.toStdString();
            if (c.kind == Tok::Ident && value.toLatin1() == value.toUtf8()) {
                EXPECT_TRUE(t.matchesWord(value.toUpper().toLatin1().constData())) << text.toStdString();
                EXPECT_FALSE(t.matchesWord(value.chopped(1).toUpper().toLatin1().constData())) << text.toStdString();
            }
            if (!tail.isEmpty()) {
                ASSERT_EQ(read.size(), 4u) << text.toStdString();
                EXPECT_EQ(read[1].start, c.length + 1) << text.toStdString();
                EXPECT_TRUE(read[1].isOp(",")) << text.toStdString();
                EXPECT_EQ(read[2].text(), QStringLiteral("abcdefghijklmnopqrstuvwxyz")) << text.toStdString();
            }
            for (const Token& k : read)
                kept << k.text();
        }
    }
    // The texts kept are strings of their own: they outlive the batches read.
    QStringList expected;
    for (const QString& tail : {QString(), after}) {
        for (const Case& c : cases) {
            const QString text = QString::fromUtf16(c.text) + tail;
            for (const Token& k : tokenize(text))
                expected << k.view().toString();
        }
    }
    EXPECT_EQ(kept, expected);
}

TEST(BatchTokens, NamesOfAThreadThatEndedStayAsWritten)
{
    // More words than a thread keeps for good, each in two spellings; their texts are read
    // after the thread, its batch and its tokens are gone.
    QStringList written;
    for (int i = 0; i < 3000; ++i) {
        written << QStringLiteral("Col%1x").arg(i) << QStringLiteral("cOL%1X").arg(i);
        written << QStringLiteral("@Var%1").arg(i);
    }
    QStringList read;
    std::thread reader([&] {
        const QString batch = written.join(u' ');
        for (int pass = 0; pass < 2; ++pass) {
            for (const Token& t : tokenize(batch))
                if (t.kind != Tok::End)
                    read << t.text();
        }
    });
    reader.join();
    EXPECT_EQ(read, written + written);
}

TEST(BatchTokens, WordsEndWhereNamePartsEnd)
{
    // Each character next to the ones a name is made of, after a word: the word ends before it.
    const char16_t ends[] = {u'"', u'%', u'/', u':', u'?', u'[', u'^', u'`', u'{', u'\x7F', u'\u00D7', u'\u2022'};
    // Short and long texts: a word is read several characters at a time where enough follow.
    for (const QString& tail : {QString(), QStringLiteral(" abcdefghijklmnopqrstuvwxyz")}) {
        for (const QString& word : {QStringLiteral("a@b#c$d_e9Z"), QStringLiteral("X"), QStringLiteral("Select")}) {
            for (char16_t end : ends) {
                const QString closed = end == u'[' ? QStringLiteral("]") : end == u'"' ? QStringLiteral("\"") : QString();
                const QString text = word + QChar(end) + closed + tail;
                const std::vector<Token> read = tokenize(text);
                ASSERT_GE(read.size(), 2u) << text.toStdString();
                EXPECT_EQ(read[0].kind, Tok::Ident) << text.toStdString();
                EXPECT_EQ(read[0].view(), word) << text.toStdString();
                EXPECT_EQ(read[0].text(), word) << text.toStdString();
                EXPECT_EQ(read[0].matchesWord(word.toUpper().toLatin1().constData()), true) << text.toStdString();
                EXPECT_EQ(read[0].isWord("SELECT"), word == u"Select") << text.toStdString();
                EXPECT_EQ(read[1].start, word.size()) << text.toStdString();
            }
        }
    }
    // A NUL within the batch is a character like any other, not its end; so in a text not of its own.
    const QChar withNul[] = {u'a', u' ', QChar(0), u' ', u'b'};
    for (const QString& text : {QString(withNul, 5), QString::fromRawData(withNul, 5)}) {
        const std::vector<Token> read = tokenize(text);
        ASSERT_EQ(read.size(), 4u);
        EXPECT_EQ(read[1].kind, Tok::Op);
        EXPECT_EQ(read[1].start, 2);
        EXPECT_EQ(read[2].view(), QStringLiteral("b"));
        EXPECT_EQ(read[2].view().data(), text.constData() + 4); // into the text given, not a copy
        EXPECT_EQ(read[3].kind, Tok::End);
    }
}

TEST_F(LongBatchTest, QuotedNamesAcrossManyTokens)
{
    // More tokens than one block of the parser's queue holds, each name with a text of its own.
    QStringList items;
    QStringList names;
    for (int i = 0; i < 150; ++i) {
        items << QStringLiteral("%1 AS [c]]%1]").arg(i);
        names << QStringLiteral("c]%1").arg(i);
    }
    const dbclient::BatchResult r = run(QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")));
    ASSERT_EQ(r.items.size(), 2u);
    QStringList columns;
    for (const dbclient::Column& c : r.items[0].rows.columns())
        columns << c.name;
    EXPECT_EQ(columns, names);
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
        {u"nocount", false, nullptr},
        {u"Procedure", true, nullptr},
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
        if (lexed.size() == 2 && lexed[0].kind == Tok::Ident && lexed[0].view() == text) {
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
        {Tok::Ident, u"NoCount", "NOCOUNT", true},
        {Tok::Ident, u"NoCount", "NOCOUNTS", false},
        {Tok::Ident, u"foo_Bar", "FOO_BAR", true},
        {Tok::Ident, u"foo_Bar", "FOO", false},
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
        t.setText(QString::fromUtf16(c.text));
        const bool op = c.kind == Tok::Op || !QChar::isLetter(static_cast<unsigned char>(c.word[0]));
        EXPECT_EQ(op ? t.matchesOp(c.word) : t.matchesWord(c.word), c.expected) << c.word;
        // The same token as the lexer reads it.
        if (c.kind == Tok::Ident || c.kind == Tok::Op) {
            const QString text = QString::fromUtf16(c.text); // the tokens point into it
            const std::vector<Token> lexed = tokenize(text);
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

// Names of one to four parts keep their parts through copies and moves, those past two (kept apart
// from the node) too; a fifth part is no name.
TEST(SyntaxTree, NamesKeepTheirPartsThroughCopiesAndMoves)
{
    struct Case {
        const char* text;
        QStringList parts;
    };
    const Case cases[] = {
        {"t", {"t"}},
        {"dbo.t", {"dbo", "t"}},
        {"db.dbo.t", {"db", "dbo", "t"}},
        {"srv.db.dbo.t", {"srv", "db", "dbo", "t"}},
        {"master..syslogins", {"master", "", "syslogins"}},
        {"[a b].[c.d]", {"a b", "c.d"}},
        {"a.b.c.d.e", {}},
    };
    for (const Case& c : cases) {
        const MultiName n = Parser::parseObjectName(QString::fromLatin1(c.text));
        EXPECT_EQ(n.parts.toList(), c.parts) << c.text;
        EXPECT_EQ(n.display(), c.parts.join(u'.')) << c.text;
        MultiName copy = n;
        EXPECT_TRUE(copy.parts == n.parts) << c.text;
        MultiName moved = std::move(copy);
        EXPECT_TRUE(moved.parts == c.parts) << c.text;
        EXPECT_TRUE(copy.parts.isEmpty()) << c.text;
        copy = moved; // into a name emptied by a move
        moved = MultiName();
        EXPECT_EQ(copy.parts.toList(), c.parts) << c.text;
        if (!c.parts.isEmpty()) {
            EXPECT_EQ(copy.last(), c.parts.last()) << c.text;
            EXPECT_EQ(copy.part(1), c.parts.size() > 1 ? c.parts[c.parts.size() - 2] : QString()) << c.text;
            copy.parts.removeLast();
            EXPECT_EQ(copy.parts.toList(), c.parts.mid(0, c.parts.size() - 1)) << c.text;
            copy.parts.resize(4);
            EXPECT_EQ(copy.parts.size(), 4) << c.text;
            EXPECT_TRUE(copy.parts.last().isEmpty()) << c.text;
        }
    }
}

// Arguments past the two a node keeps in place, and trees made on one thread and freed on another
// after the first has ended (its kept blocks given back then).
TEST(SyntaxTree, ArgumentListsAndTreesFreedOnAnotherThread)
{
    const QString text =
        QStringLiteral("COALESCE(a, b.c, 3, CASE WHEN x = 1 THEN 'y' WHEN x = 2 THEN 'z' ELSE NULL END, e)");
    ExprPtr e;
    std::thread maker([&] {
        for (int i = 0; i < 3; ++i) // blocks freed here are kept by this thread for the next tree
            e = Parser::parseExpression(text);
    });
    maker.join();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->args.size(), 5u);
    EXPECT_EQ(e->args[1]->name.display(), QStringLiteral("b.c"));
    const Expr& c = *e->args[3];
    ASSERT_EQ(c.kind, Expr::Kind::Case);
    EXPECT_EQ(c.args.size(), 5u); // when, then, when, then, else
    ExprList moved = std::move(e->args);
    EXPECT_TRUE(e->args.empty());
    ASSERT_EQ(moved.size(), 5u);
    EXPECT_EQ(moved.back()->name.display(), QStringLiteral("e"));
    moved.emplace_back(std::move(moved.front())); // an element of the list itself, as it grows
    EXPECT_EQ(moved.back()->name.display(), QStringLiteral("a"));
    e.reset();
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

// What an expression's members hold is given back when the node goes, whichever of them its kind
// sets: the string shared with them is the caller's alone again.
TEST(SyntaxTree, ANodeGivesBackWhatItsMembersHold)
{
    const QString held = QStringLiteral("held").repeated(2); // a block of its own, as a name read has
    struct Case {
        const char* member;
        void (*set)(Expr&, const QString&);
    };
    const Case cases[] = {
        {"text", [](Expr& e, const QString& s) { e.text = s; }},
        {"op", [](Expr& e, const QString& s) { e.op = s; }},
        {"value", [](Expr& e, const QString& s) { e.value = s; }},
        {"literalType", [](Expr& e, const QString& s) { e.literalType = s; }},
        {"type", [](Expr& e, const QString& s) { e.type.name = s; }},
        {"name", [](Expr& e, const QString& s) { e.name.parts << s << s << s; }}, // past the parts in place
        {"args", [](Expr& e, const QString& s) {
             for (int i = 0; i < 3; ++i) {
                 e.args.emplace_back(std::make_unique<Expr>());
                 e.args.back()->text = s;
             }
         }},
        {"select", [](Expr& e, const QString& s) {
             e.select = std::make_unique<SelectStmt>();
             e.select->parts.emplace_back();
             e.select->parts.back().items.emplace_back();
             e.select->parts.back().items.back().alias = s;
         }},
    };
    for (const Case& c : cases) {
        auto e = std::make_unique<Expr>();
        c.set(*e, held);
        EXPECT_FALSE(held.isDetached()) << c.member;
        e.reset();
        EXPECT_TRUE(held.isDetached()) << c.member;
    }
}

} // namespace
} // namespace dbserver::test
