/*
 * Checks TAVROProjects, a list of projects keyed by name through TAVROKeyedList. Name lookups
 * ignore case and positions count from 1. Misses and taken names raise the keyed list's error
 * numbers and leave the list unchanged. SortBySequence orders entries by each project's sequence
 * number and keeps the name keys in step, and ChangeProjectName renames an entry, keeping its
 * place when the old name matches exactly.
 */
#include "core/TAVROProjects.h"

#include "core/tree/ErrorNumber.h"
#include "core/TAVROKeyedList.h"
#include "core/TAVROVSS.h"

#include <gtest/gtest.h>

namespace {

using Keyed = TAVROKeyedList<TAVROProject>;

QStringList names(const TAVROProjects& list)
{
    QStringList out;
    for (const auto& p : list)
        out << p->Name();
    return out;
}

// Builds a list with one project per name; a missing number reads as 0 through QList::value.
TAVROProjects listOf(const QStringList& names, const QList<qint32>& numbers = {})
{
    TAVROProjects list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list.Add(names[i])->setSequence(numbers.value(i));
    return list;
}

} // namespace

TEST(TAVROProjectsTest, AddAndItemByNameOrPosition)
{
    TAVROProjects list;
    auto first = list.Add("Sales");
    EXPECT_EQ(first->Name(), "Sales");
    EXPECT_FALSE(first->VSS()->ConnectionOpen());
    auto own = std::make_shared<TAVROProject>();
    own->setName("3");
    // Passing a ready project with an empty name adds it under the project's own name, and returns
    // that same object.
    EXPECT_EQ(list.Add("", own), own);
    list.Add("Third");

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item("sales"), first);
    EXPECT_EQ(list.Item("3"), own) << "a name that looks like a number is a name";
    EXPECT_EQ(list.Item(3)->Name(), "Third");
    EXPECT_EQ(list.Item(1), first);

    // Position 0 and positions past Count() are misses, just like an unknown name. Adding a name
    // that differs only in case is a duplicate, and the failed add leaves three entries.
    EXPECT_EQ(errorNumberOf([&] { list.Item("none"); }), Keyed::NotFoundError);
    EXPECT_EQ(errorNumberOf([&] { list.Item(0); }), Keyed::NotFoundError);
    EXPECT_EQ(errorNumberOf([&] { list.Item(4); }), Keyed::NotFoundError);
    EXPECT_EQ(errorNumberOf([&] { list.Add("SALES"); }), Keyed::DuplicateKeyError);
    EXPECT_EQ(list.Count(), 3);
}

TEST(TAVROProjectsTest, SortBySequence)
{
    struct Case {
        QList<qint32> numbers;
        QStringList expected;
    } cases[] = {
        {{3, 1, 2}, {"b", "c", "a"}},
        {{1, 2, 4}, {"a", "b", "c"}},
        {{2, 2, 1}, {"c", "b"}}, // equal numbers: the later one stays
        {{2000000000, 1, 2}, {"b", "c", "a"}}, // a stray number from a damaged registry
    };
    for (const Case& c : cases) {
        TAVROProjects list = listOf({"a", "b", "c"}, c.numbers);
        // Sorting is ascending by sequence, and a very large number simply sorts last. With equal
        // numbers only one entry survives, so the third row ends with two names.
        list.SortBySequence();
        EXPECT_EQ(names(list), c.expected);
        EXPECT_EQ(list.Item(c.expected.first())->Name(), c.expected.first()) << "keys follow the entries";
    }
}

TEST(TAVROProjectsTest, ChangeProjectNameKeepsThePlace)
{
    struct Case {
        QStringList before;
        QString from, to;
        QStringList after;
    } cases[] = {
        {{"a", "b", "c"}, "b", "B2", {"a", "B2", "c"}},
        {{"a", "b", "c"}, "a", "x", {"x", "b", "c"}},
        {{"a", "b", "c"}, "c", "x", {"a", "b", "x"}},
        {{"a", "b", "c"}, "B", "x", {"a", "c", "x"}}, // matches only ignoring case: last
        {{"a", "b", "c"}, "b", "B", {"a", "B", "c"}},
    };
    for (const Case& c : cases) {
        TAVROProjects list = listOf(c.before);
        // When the source matches exactly, the entry keeps its position. When it matches only
        // ignoring case, the renamed entry moves to the end. Renaming to a case variant of the
        // same name is allowed.
        auto p = list.ChangeProjectName(c.from, c.to);
        EXPECT_EQ(p->Name(), c.to);
        EXPECT_EQ(names(list), c.after) << c.from.toStdString() << "->" << c.to.toStdString();
        EXPECT_EQ(list.Item(c.to), p);
    }

    TAVROProjects list = listOf({"a", "b", "c"});
    // An unknown source, or a target already used by another entry, raises the matching error.
    EXPECT_EQ(errorNumberOf([&] { list.ChangeProjectName("none", "x"); }), Keyed::NotFoundError);
    EXPECT_EQ(errorNumberOf([&] { list.ChangeProjectName("a", "C"); }), Keyed::DuplicateKeyError);
    EXPECT_EQ(names(list), (QStringList{"a", "b", "c"})) << "a taken name changes nothing";
}
