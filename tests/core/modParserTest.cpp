/*
 * Checks the SQL text helpers of modParser with table-driven cases. Tokenize splits text into
 * code, comment, string and delimited-name tokens, each with a 1-based start, and the other
 * helpers work on those tokens. FindObjectName and ReplaceObjectName locate the name that follows
 * a keyword pattern, ReplaceFirstKeyword rewrites one code token, and SplitBatches cuts the text
 * at code tokens reading GO. Keywords inside comments, strings and bracketed or quoted names are
 * treated as plain content, so most tables pair a keyword in code with the same word hidden in one
 * of those. The blank and trim helpers are checked against their own narrow set of blank
 * characters.
 */
#include "core/modParser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace modParser;

namespace {

// One token as the tables write it: its text, its 1-based start in the source, and its kind. The
// tables use 0 for code, 1 for a block comment, 2 for a line comment, 3 for a bracketed or
// double-quoted name and 4 for a string literal.
struct Tok {
    QString text;
    int start;
    int kind;
};

// Flattens a Tokenize result into Tok values so whole tables can be compared. Each token's text is
// read back through the list, and its size is checked against the token's stored length.
std::vector<Tok> tokens(const QString& text, bool keepComments = true)
{
    std::vector<Tok> out;
    const SQLTokenList list = Tokenize(text, keepComments);
    for (const SQLToken& t : list) {
        EXPECT_EQ(t.length, list.text(t).size());
        out.push_back({list.text(t).toString(), t.start, t.kind});
    }
    return out;
}

// Stops at a count mismatch, because indexing the expected table past its end would be undefined.
// Otherwise each field is compared per token, with the index and source text in the message so a
// failing row can be found.
void expectTokens(const QString& text, const std::vector<Tok>& expected, bool keepComments = true)
{
    const std::vector<Tok> got = tokens(text, keepComments);
    ASSERT_EQ(got.size(), expected.size()) << qPrintable(text);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << "token " << i << " of " << qPrintable(text);
        EXPECT_EQ(got[i].start, expected[i].start) << "token " << i << " of " << qPrintable(text);
        EXPECT_EQ(got[i].kind, expected[i].kind) << "token " << i << " of " << qPrintable(text);
    }
}

// Pattern tables shared by the name tests. Each inner list is the sequence of words that must come
// before the name, and a table may hold alternatives such as the short and the long procedure
// keyword.
const ObjectKeywordPatterns kProc{{"CREATE", "PROC"}, {"CREATE", "PROCEDURE"}};
const ObjectKeywordPatterns kTriggerTable{{"CREATE", "TRIGGER"}};

} // namespace

TEST(Tokenize, TokenTables)
{
    struct Case {
        QString text;
        std::vector<Tok> tokens;
    };
    const std::vector<Case> cases = {
        {"CREATE PROC dbo.usp_a(@x int) AS",
         {{"CREATE", 1, 0}, {"PROC", 8, 0}, {"dbo.usp_a", 13, 0}, {"(@x", 22, 0}, {"int)", 26, 0}, {"AS", 31, 0}}},
        {"/* a /* b */ c */", {{"/* a /* b */", 1, 1}, {"c", 14, 0}, {"*/", 16, 0}}},
        {"'it''s'", {{"'it'", 1, 4}, {"'s'", 5, 4}}},
        {"-- c\r\nX", {{"-- c\r", 1, 2}, {"X", 7, 0}}},
        {"-- c\nX", {{"-- c", 1, 2}, {"X", 6, 0}}},
        {"SELECT -- to the end", {{"SELECT", 1, 0}, {"-- to the end", 8, 2}}},
        {"[my proc]", {{"[my proc]", 1, 3}}},
        {"[dbo].[usp x]", {{"[dbo]", 1, 3}, {".", 6, 0}, {"[usp x]", 7, 3}}},
        {"a/*c*/b", {{"a", 1, 0}, {"/*c*/", 2, 1}, {"b", 7, 0}}},
        {"/**/", {{"/**/", 1, 1}}},
        {"/*/ x", {{"/*/ x", 1, 1}}},
        {"''", {{"''", 1, 4}}},
        {"x='a b'+y", {{"x=", 1, 0}, {"'a b'", 3, 4}, {"+y", 8, 0}}},
        {"f((a))", {{"f", 1, 0}, {"(", 2, 0}, {"(a))", 3, 0}}},
        {"\t a \r\n\r\n b ", {{"a", 3, 0}, {"b", 10, 0}}},
        {"", {}},
        {" \t\r\n", {}},
        // Unterminated literals run to the end of the text.
        {"'abc", {{"'abc", 1, 4}}},
        {"[abc", {{"[abc", 1, 3}}},
        {"/* open", {{"/* open", 1, 1}}},
        // A text ending in an opener gives a code token holding only the opener.
        {"SELECT '", {{"SELECT", 1, 0}, {"'", 8, 0}}},
        {"SELECT [", {{"SELECT", 1, 0}, {"[", 8, 0}}},
        {"SELECT --", {{"SELECT", 1, 0}, {"--", 8, 0}}},
        {"SELECT /*", {{"SELECT", 1, 0}, {"/*", 8, 0}}},
        {"a--", {{"a", 1, 0}, {"--", 2, 0}}},
        // A line comment ends at LF only; a lone CR stays inside it.
        {"--a\rb\nc", {{"--a\rb", 1, 2}, {"c", 7, 0}}},
        // Keywords inside strings, names and comments stay inside them.
        {"'GO' [GO] --GO", {{"'GO'", 1, 4}, {"[GO]", 6, 3}, {"--GO", 11, 2}}},
        // "]]" inside brackets is part of the name; a quoted name is a name too.
        {"[a]]b'c] x", {{"[a]]b'c]", 1, 3}, {"x", 10, 0}}},
        {"[a]]]", {{"[a]]]", 1, 3}}},
        {"[a]] x", {{"[a]] x", 1, 3}}},
        {"x.\"it's\" y", {{"x.", 1, 0}, {"\"it's\"", 3, 3}, {"y", 10, 0}}},
        {"\"a\"\"b\"", {{"\"a\"", 1, 3}, {"\"b\"", 4, 3}}},
        {"SELECT \"", {{"SELECT", 1, 0}, {"\"", 8, 0}}},
    };
    for (const Case& c : cases)
        expectTokens(c.text, c.tokens);
}

TEST(Tokenize, WithoutCommentsKeepsPositionsOfTheFullText)
{
    expectTokens("/* x */ CREATE -- y\r\n PROC\tp", {{"CREATE", 9, 0}, {"PROC", 23, 0}, {"p", 28, 0}}, false);
    // The comment between owner and name leaves a gap, so the tokens are not adjacent.
    const SQLTokenList list = Tokenize("dbo./*c*/p", false);
    ASSERT_EQ(list.Count(), 2);
    // adjacent() judges by positions, so 'dbo.' and 'p', separated by a dropped comment, are not
    // joined into one name.
    EXPECT_FALSE(SQLTokenList::adjacent(list[0], list[1]));
    // A reused buffer holds only the tokens of the last text.
    std::vector<SQLToken> buffer;
    // The buffer overload fills a vector owned by the caller. The first call leaves six tokens,
    // and the second replaces them rather than appending, so exactly two remain and they match the
    // list-based result.
    Tokenize(QStringView(u"a b c d e f"), true, buffer);
    Tokenize(QStringView(u"dbo./*c*/p"), false, buffer);
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[1].start, list[1].start);
    EXPECT_EQ(buffer[1].length, list[1].length);
}

TEST(Tokenize, TagAndCopiesOfTheList)
{
    SQLTokenList copy;
    {
        QString text = QStringLiteral("SELECT x");
        // The list is built from a local string that is then reassigned and goes out of scope.
        // Reading 'x' afterwards shows the list does not rely on the caller's string, and the
        // third argument comes back as the tag.
        copy = Tokenize(text, true, 7);
        text = QStringLiteral("changed!");
    }
    EXPECT_EQ(copy.tag().toInt(), 7);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.text(1), u"x");
}

TEST(FindObjectName, NamesAfterThePattern)
{
    struct Case {
        const ObjectKeywordPatterns* patterns;
        QString text;
        QString name;
    };
    const std::vector<Case> cases = {
        {&kProc, "CREATE PROC dbo.usp_a(@x int) AS", "dbo.usp_a"},
        {&kProc, "create   procedure\r\n /*c*/ [dbo].[usp b] AS", "[dbo].[usp b]"},
        {&kProc, "CREATE\r\n\r\nPROCEDURE\tx AS", "x"},
        {&kProc, "CREATE /* between */ PROCEDURE y", "y"},
        {&kProc, "-- CREATE PROCEDURE x\r\nCREATE PROCEDURE y AS", "y"},
        {&kProc, "/* CREATE PROCEDURE x */ CREATE PROC y", "y"},
        {&kProc, "SELECT 'CREATE PROCEDURE z'", ""},
        {&kProc, "CREATE PROCEDURES x", ""},
        {&kProc, "CREATE PROC", ""},
        {&kProc, "CREATE PROC [my proc]", "[my proc]"},
        {&kProc, "CREATE PROC dbo./*c*/p", "dbo."},
        {&kProc, "CREATE PROC p;1 AS", "p;1"},
        {&kProc, "create proc Dbo.Usp(@a int)", "Dbo.Usp"},
        {&kProc, "CREATE PROC [dbo].usp_x@a int", "[dbo].usp_x@a"},
        {&kTriggerTable, "CREATE TRIGGER trg ON dbo.tbl FOR INSERT AS", "trg"},
        {&kTriggerTable, "CREATE TRIGGER trg FOR INSERT", "trg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindObjectName(*c.patterns, c.text), c.name) << qPrintable(c.text);
}

TEST(FindObjectName, LowestPositionWinsThenTableOrder)
{
    const ObjectKeywordPatterns table{{"ON"}};
    // A one-word pattern finds the name after the first code token ON. The comment before 'on' is
    // skipped, and without ON there is no name.
    EXPECT_EQ(FindObjectName(table, "CREATE TRIGGER trg ON dbo.tbl FOR INSERT AS"), "dbo.tbl");
    EXPECT_EQ(FindObjectName(table, "CREATE TRIGGER [dbo].[trg] /*x*/ on [dbo].[tbl]"), "[dbo].[tbl]");
    EXPECT_EQ(FindObjectName(table, "CREATE TRIGGER trg FOR INSERT"), "");

    const ObjectKeywordPatterns either{{"B"}, {"A"}};
    // Both alternatives match. The match that starts earliest in the text wins, even though its
    // alternative is listed second.
    EXPECT_EQ(FindObjectName(either, "A x B y"), "x");
    // Missing words of shorter alternatives match no token.
    const ObjectKeywordPatterns mixed{{"CREATE", "FUNCTION"}, {"FUNC"}};
    // Positions() is the length of the longest alternative, and a shorter alternative reads as
    // empty where it has no word. An empty word matches no token, so the one-word FUNC alternative
    // never matches, while the two-word one still does.
    EXPECT_EQ(mixed.Positions(), 2);
    EXPECT_EQ(mixed.word(2, 2), "");
    EXPECT_EQ(FindObjectName(mixed, "FUNC a b"), "");
    EXPECT_EQ(FindObjectName(mixed, "create function f()"), "f");
}

TEST(FindObjectName, OnlyTheFirstMatchedTokenMustBeCode)
{
    const ObjectKeywordPatterns p{{"CREATE", "'X'"}};
    // Later pattern words may match a string token, but the first must be code; when the string
    // comes first, nothing is found.
    EXPECT_EQ(FindObjectName(p, "CREATE 'X' name"), "name");
    const ObjectKeywordPatterns q{{"'X'", "CREATE"}};
    EXPECT_EQ(FindObjectName(q, "'X' CREATE name"), "");
}

TEST(ReplaceObjectName, ReplacesTheNameAsWritten)
{
    struct Case {
        QString text;
        QString newName;
        QString result;
        QString oldName;
    };
    const std::vector<Case> cases = {
        {"CREATE PROC dbo.usp_a(@x int) AS", "[s]", "CREATE PROC [s](@x int) AS", "dbo.usp_a"},
        {"/* head */\r\ncreate procedure [dbo].[a b]\r\nAS SELECT 1", "[sptmp_1]",
         "/* head */\r\ncreate procedure [sptmp_1]\r\nAS SELECT 1", "[dbo].[a b]"},
        {"CREATE PROC p", "q", "CREATE PROC q", "p"},
        {"SELECT 1", "q", "", ""},
    };
    for (const Case& c : cases) {
        // The out-parameter starts stale so each row shows that it is overwritten, either with the
        // name as found or with empty text when no pattern matches. In the no-match case the
        // result is empty too. The replacement covers the whole written name, both bracketed parts
        // included, and leaves line breaks and the parameter list around it alone.
        QString old = QStringLiteral("stale");
        EXPECT_EQ(ReplaceObjectName(kProc, c.text, c.newName, old), c.result) << qPrintable(c.text);
        EXPECT_EQ(old, c.oldName) << qPrintable(c.text);
    }
}

TEST(ReplaceFirstKeyword, ChangesOnlyTheFirstCodeToken)
{
    struct Case {
        QString text;
        QString result;
    };
    // Matching ignores case, but the replacement is inserted exactly as given. Comments, strings
    // and bracketed names holding the keyword are passed over. A token that only begins with the
    // keyword, or text without it, gives an empty result rather than the input.
    const std::vector<Case> cases = {
        {"/* create */ create proc p", "/* create */ ALTER proc p"},
        {"-- CREATE\r\nCREATE PROCEDURE p AS SELECT 'CREATE'", "-- CREATE\r\nALTER PROCEDURE p AS SELECT 'CREATE'"},
        {"create procedure x", "ALTER procedure x"},
        {"[CREATE] 'CREATE' CREATE", "[CREATE] 'CREATE' ALTER"},
        {"CREATED x", ""},
        {"SELECT 1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceFirstKeyword(c.text, "CREATE", "ALTER"), c.result) << qPrintable(c.text);
}

TEST(SplitBatches, SeparatesAtCodeTokenGo)
{
    struct Case {
        QString text;
        QStringList batches; // without the empty entry 0
    };
    // GO must be a whole code token, in any case. The text on either side, line breaks included,
    // stays in the neighbouring batches and only the two letters vanish. A leading or trailing GO
    // therefore gives an empty batch, while 'go;' and 'GOTO' are not separators.
    const std::vector<Case> cases = {
        {"A\r\nGO\r\nB", {"A\r\n", "\r\nB"}},
        {"A\nGO\nB", {"A\n", "\nB"}},
        {"GO", {"", ""}},
        {"A GO", {"A ", ""}},
        {"x go;", {"x go;"}},
        {"'GO' /* GO */", {"'GO' /* GO */"}},
        {"-- GO\r\n[GO] x", {"-- GO\r\n[GO] x"}},
        {"SELECT 1 Go SELECT 2 gO\r\nSELECT 3", {"SELECT 1 ", " SELECT 2 ", "\r\nSELECT 3"}},
        {"no separator", {"no separator"}},
        {"", {""}},
        {"GO\r\nGO", {"", "\r\n", ""}},
        {"GOTO x", {"GOTO x"}},
    };
    // The ranges come into one buffer reused from case to case, longest case first.
    std::vector<BatchRange> ranges;
    // Filling the buffer with five ranges first shows that each later call resets it rather than
    // appending.
    SplitBatches(QStringView(u"a GO b GO c GO d GO e"), ranges);
    for (const Case& c : cases) {
        const QStringList got = SplitBatches(c.text);
        // The list form always starts with an empty entry before the batches, even for empty text.
        // The ranges form has no such entry, so its pieces match the list from index 1.
        ASSERT_FALSE(got.isEmpty());
        EXPECT_EQ(got.first(), "");
        EXPECT_EQ(got.mid(1), c.batches) << qPrintable(c.text);
        SplitBatches(QStringView(c.text), ranges);
        QStringList fromRanges;
        for (const BatchRange& r : ranges)
            fromRanges << c.text.mid(r.from, r.length);
        EXPECT_EQ(fromRanges, c.batches) << qPrintable(c.text);
    }
    // The query helper's splitter gives the same list, entry 0 included.
    EXPECT_EQ(modSQLQuery::SplitSQLBatches("A GO B"), SplitBatches("A GO B"));
}

TEST(SplitBatches, DelimitedNamesAndStringsKeepTheirPlace)
{
    struct Case {
        QString text;
        QStringList batches;
    };
    // An unterminated bracket runs to the end of the text, so in the last row the GO after it
    // belongs to the name and no split happens. Likewise 'GO' after ']]' inside brackets stays
    // part of the name.
    const std::vector<Case> cases = {
        {"CREATE TABLE [a]]b'c] (x int)\r\nGO\r\nSELECT 1\r\nGO\r\nDROP TABLE [a]]b'c]",
         {"CREATE TABLE [a]]b'c] (x int)\r\n", "\r\nSELECT 1\r\n", "\r\nDROP TABLE [a]]b'c]"}},
        {"SELECT [a]]GO] GO x", {"SELECT [a]]GO] ", " x"}},
        {"SELECT [x]]] GO y", {"SELECT [x]]] ", " y"}},
        {"CREATE TABLE \"a'b\" (x int) GO SELECT 1", {"CREATE TABLE \"a'b\" (x int) ", " SELECT 1"}},
        {"SELECT \"a\"\"GO\" GO SELECT 'it''s GO' GO [x]", {"SELECT \"a\"\"GO\" ", " SELECT 'it''s GO' ", " [x]"}},
        {"SELECT 'a]]' AS [b''c] GO x", {"SELECT 'a]]' AS [b''c] ", " x"}},
        {"SELECT [open]] GO x", {"SELECT [open]] GO x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitBatches(c.text).mid(1), c.batches) << qPrintable(c.text);
}

TEST(SplitBatches, BatchesAndSeparatorsGiveBackTheText)
{
    const QString text = "/* lead */\r\nCREATE PROC a AS\r\nSELECT 'go'\r\nGO\r\n\tGO\r\n[x go]";
    const QStringList b = SplitBatches(text);
    EXPECT_EQ(b.size(), 4);
    // Joining with 'GO' rebuilds the text only because each separator here is written in capitals;
    // the lowercase 'go' sits inside a string and a bracketed name. Two separators give three
    // batches plus the empty entry 0.
    EXPECT_EQ(b.mid(1).join("GO"), text);
}

TEST(BlankAndEquality, IsBlankSQL)
{
    struct Case {
        QString text;
        bool blank;
    };
    // Blank means only spaces, tabs and complete CR LF pairs. A lone LF or CR, or a CR in front of
    // a pair, makes the text not blank.
    const std::vector<Case> cases = {
        {"", true},        {" \t\r\n", true}, {"\r\n\r\n", true}, {"\n", false},     {"\r", false},
        {"\n\r", false},   {"\r\r\n", false}, {" x ", false},     {"--", false},     {"\t \t", true},
    };
    // The failure message shows the text as hex, since most cases hold only control characters.
    for (const Case& c : cases)
        EXPECT_EQ(IsBlankSQL(c.text), c.blank) << qPrintable(c.text.toUtf8().toHex());
}

TEST(BlankAndEquality, SQLTextEqualsAndTrims)
{
    struct Case {
        QString a;
        QString b;
        bool trimStart;
        bool trimEnd;
        bool equal;
    };
    // Comparison is exact, case and inner spaces included. The flags only drop blanks from the
    // start or the end before comparing, so empty text equals text made of blanks when both ends
    // are trimmed.
    const std::vector<Case> cases = {
        {"a\r\n", "a", false, true, true},
        {"a\r\n", "a", false, false, false},
        {"A", "a", true, true, false},
        {" \t\r\nx", "x", true, false, true},
        {" \t\r\nx", "x", false, true, false},
        {"x y", "x  y", true, true, false},
        {"", " \r\n", true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SQLTextEquals(c.a, c.b, c.trimStart, c.trimEnd), c.equal) << qPrintable(c.a) << "|"
                                                                             << qPrintable(c.b);

    // The trim helpers drop space, tab, CR and LF from one end only, and return empty text when
    // nothing else is left.
    EXPECT_EQ(TrimLeadingBlanks(" \t\r\n a b \r\n"), "a b \r\n");
    EXPECT_EQ(TrimTrailingBlanks(" \t\r\n a b \r\n"), " \t\r\n a b");
    EXPECT_EQ(TrimLeadingBlanks(" \t\r\n"), "");
    EXPECT_EQ(TrimTrailingBlanks(" \t\r\n"), "");
    // Other white space is not a blank here.
    EXPECT_EQ(TrimLeadingBlanks(QString(QChar(0xA0)) + "x"), QString(QChar(0xA0)) + "x");
}
