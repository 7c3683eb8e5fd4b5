// The names an object's text uses, read in each of their written forms.
#include "scripts/ScriptOrder.h"

#include <gtest/gtest.h>

TEST(ScriptOrder, QuotedBracketedAndBareNamesNameTheSameObject)
{
    const QList<ScriptOrder::Item> items = {
        {"dbo", "Order \"Sub\" Totals", "CREATE VIEW \"Order \"\"Sub\"\" Totals\" AS SELECT 1 AS a"},
        {"dbo", "Sales.Total", "CREATE VIEW [Sales.Total] AS SELECT 2 AS a"},
        {"dbo", "Plain", "CREATE VIEW Plain AS SELECT 3 AS a"},
    };
    struct Case {
        QString text;
        QList<int> refs;
    };
    const Case cases[] = {
        {"SELECT a FROM \"Order \"\"Sub\"\" Totals\"", {0}},
        {"SELECT a FROM [Order \"Sub\" Totals]", {0}},
        {"SELECT a FROM \"dbo\".\"Sales.Total\"", {1}},
        {"SELECT a FROM dbo . \"Plain\" JOIN \"Sales.Total\" ON 1 = 1", {1, 2}},
        {"SELECT a FROM \"Order \" JOIN \"Plain \" ON 1 = 1", {}},
    };
    for (const Case& c : cases) {
        QList<ScriptOrder::Item> with = items;
        with.append({"dbo", "usp_user", "CREATE PROCEDURE usp_user AS " + c.text});
        EXPECT_EQ(ScriptOrder::References(with).last(), c.refs) << qPrintable(c.text);
    }
}

// The edges of a written name: where a delimited part closes, what may stand
// before a name, the dots and blanks between its parts, comments and strings.
TEST(ScriptOrder, NamesAreReadToTheirWrittenEnds)
{
    const QList<ScriptOrder::Item> items = {
        {"dbo", "a]b", "CREATE VIEW [a]]b] AS SELECT 1 AS a"},
        {"dbo", "a", "CREATE VIEW a AS SELECT 1 AS a"},
        {"sales", "Total", "CREATE VIEW sales.Total AS SELECT 1 AS a"},
        {"dbo", "Total", "CREATE VIEW Total AS SELECT 1 AS a"},
        {"dbo", "b\"c", "CREATE VIEW \"b\"\"c\" AS SELECT 1 AS a"},
    };
    struct Case {
        QString text;
        QList<int> refs;
    };
    const Case cases[] = {
        {"SELECT * FROM [a]]b]", {0}},
        {"SELECT * FROM [a]]b", {1}},       // never closed after "]]": the name ends at its first "]"
        {"SELECT * FROM [a]]", {1}},
        {"SELECT * FROM [a]]]", {}},        // the name is "a]"
        {"SELECT * FROM []] JOIN a ON 1=1", {1}},
        {"SELECT * FROM \"b\"\"c\"", {4}},
        {"SELECT * FROM \"b\"\"c", {}},      // unclosed, read as a string
        {"SELECT * FROM sales . Total", {2}},
        {"SELECT * FROM sales\r\n.\tTotal", {2}},
        {"SELECT * FROM sales.[Total]", {2}},
        {"SELECT * FROM Legacy.sales.Total", {2}},
        {"SELECT * FROM sales.", {}},
        {"SELECT * FROM sales.[", {}},
        {"SELECT * FROM Total", {3}},
        {"EXEC @a; SELECT #a, $a, a2, a$, x.a, [x].a, 1a", {}},
        {"SELECT * FROM a--Total\r\n", {1}},
        {"SELECT * FROM a/* Total */", {1}},
        {"SELECT * FROM sales /* x */ . -- y\r\n Total", {2}}, // comments and strings read as blanks
        {"SELECT * FROM sales/*a*/./*b*/[Total] /* c */", {2}},
        {"SELECT * FROM sales 'x' . 'y'Total", {2}},
        {"SELECT * FROM /* a */Total--\r\n", {3}},
        {"SELECT 'Total', N'a' FROM _x", {}},
        {"SELECT * FROM TOTAL, [SALES].[TOTAL]", {2, 3}},
    };
    for (const Case& c : cases) {
        QList<ScriptOrder::Item> with = items;
        with.append({"dbo", "usp_user", "CREATE PROCEDURE usp_user AS " + c.text});
        EXPECT_EQ(ScriptOrder::References(with).last(), c.refs) << qPrintable(c.text);
    }
}

// Many objects, scanned in parts side by side: each finds what it names across
// the parts' edges, in any case (a delimited accented name too), and nothing in comments.
TEST(ScriptOrder, ManyObjectsEachFindTheirReferences)
{
    const int n = 1500;
    const auto name = [](int i) { return i % 10 == 0 ? QString("Zähler_%1").arg(i) : QString("V_%1").arg(i); };
    const auto written = [&](int i) { return i % 10 == 0 ? QString("[ZÄHLER_%1]").arg(i) : name(i).toUpper(); };
    QList<ScriptOrder::Item> items;
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n, previous = (i + n - 1) % n, far = (i + 700) % n;
        items.append({"dbo", name(i),
                      QString("CREATE VIEW dbo.%1 AS SELECT a FROM %2 JOIN [dbo].[%3] ON 1 = 1 -- %4\r\n")
                          .arg(name(i), written(next), name(previous), name(far))});
    }
    const QList<QList<int>> refs = ScriptOrder::References(items);
    ASSERT_EQ(refs.size(), n);
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n, previous = (i + n - 1) % n;
        EXPECT_EQ(refs[i], (QList<int>{std::min(next, previous), std::max(next, previous)})) << i;
    }
}
