/*
 * Tests the script collectors. VersionInTimeFrame picks the version an object had inside a time
 * frame. CollectByTimeFrame turns fake objects with histories into numbered create, alter, drop or
 * no-op entries. CompareToOtherDatabase diffs two type-grouped object lists. Each test builds
 * ScriptFakeObject instances, passes them with the kMarch frame and checks the entry list's count,
 * its 1-based order, its actions and its version numbers. One entries list is reused across calls
 * within a test, and the counts checked after each call show that every call replaces what the
 * previous one left.
 */
#include "scripts/ScriptCollectors.h"
#include "scripts/ScriptCreator.h"

#include "ScriptFakes.h"

#include <gtest/gtest.h>

using namespace ScriptCollectors;

namespace {

// The frame runs from midnight on 1 March to 17:30 on 31 March; the "bounds are inside" case
// relies on both ends being inclusive.
const TimeFrame kMarch{QDateTime(QDate(2004, 3, 1), QTime(0, 0, 0)), QDateTime(QDate(2004, 3, 31), QTime(17, 30, 0))};

// Builds a fake whose history holds the given (date text, version) pairs in the given order. A
// deleted object is marked absent from both the store and SQL. The first and last dates are copied
// from the first and last pairs, and are left unset for an empty history.
std::shared_ptr<ScriptFakeObject> withHistory(const QString& name, const QList<QPair<QString, qint32>>& versions,
                                              bool deleted = false)
{
    auto o = std::make_shared<ScriptFakeObject>(name);
    o->setHistory(versions);
    o->deleted = deleted;
    o->inVSS = !deleted;
    o->inSQL = !deleted;
    if (!versions.isEmpty()) {
        o->firstDate = versions.first().first;
        o->lastDate = versions.last().first;
    }
    return o;
}

} // namespace

// Each case gives history entries and the version expected back, or -1 when no entry falls inside
// kMarch.
TEST(ScriptCollectors, VersionInTimeFrame)
{
    struct Case {
        const char* what;
        QList<QPair<QString, qint32>> versions;
        qint32 version;
    };
    // The choice goes by date, not by list position or version number: in "date beats version
    // number" version 7 dated 20 March wins over version 9 dated 10 March, and on equal dates the
    // earlier entry in the list wins.
    const Case cases[] = {
        {"newest inside wins", {{"01.03.2004 10:00:00", 1}, {"03.03.2004 10:00:00", 2}, {"05.04.2004 10:00:00", 3}}, 2},
        {"bounds are inside", {{"01.03.2004 00:00:00", 1}, {"31.03.2004 17:30:00", 2}}, 2},
        {"a second outside", {{"29.02.2004 23:59:59", 1}, {"31.03.2004 17:30:01", 2}}, -1},
        {"date beats version number", {{"20.03.2004 10:00:00", 7}, {"10.03.2004 10:00:00", 9}}, 7},
        {"tie: first in order", {{"10.03.2004 10:00:00", 4}, {"10.03.2004 10:00:00", 5}}, 4},
        {"no history", {}, -1},
    };
    for (const Case& c : cases) {
        auto o = withHistory(QStringLiteral("p"), c.versions);
        EXPECT_EQ(VersionInTimeFrame(*o, kMarch), c.version) << c.what;
    }
}

// Six objects cover each outcome. created has its first version inside March and altered began in
// February. dropped began before March and is deleted. both began and was deleted inside March.
// outside has no March version, and sqlOnly has no history at all.
TEST(ScriptCollectors, TimeFrameActions)
{
    auto created = withHistory(QStringLiteral("created"), {{"02.03.2004 10:00:00", 1}, {"04.03.2004 10:00:00", 2}});
    auto altered = withHistory(QStringLiteral("altered"), {{"02.02.2004 10:00:00", 1}, {"04.03.2004 10:00:00", 2}});
    auto dropped = withHistory(QStringLiteral("dropped"), {{"02.02.2004 10:00:00", 1}, {"04.03.2004 10:00:00", 2}}, true);
    auto both = withHistory(QStringLiteral("both"), {{"02.03.2004 10:00:00", 1}, {"04.03.2004 10:00:00", 2}}, true);
    auto outside = withHistory(QStringLiteral("outside"), {{"02.02.2004 10:00:00", 1}});
    auto sqlOnly = std::make_shared<ScriptFakeObject>(QStringLiteral("sqlOnly"));
    sqlOnly->inVSS = false; // no store file: no history to read
    ScriptCreatorObjects entries;
    // found is 3 while four entries are listed; the "both" entry carries ScriptActionNone, and the
    // later call with only that object returning 0 shows such entries are not counted.
    const qint32 found = CollectByTimeFrame({created, altered, dropped, both, outside, sqlOnly}, kMarch, entries);
    EXPECT_EQ(found, 3);
    ASSERT_EQ(entries.Count(), 4);
    const QList<QPair<QString, qint32>> want = {{"created", ScriptActionCreate},
                                                {"altered", ScriptActionAlter},
                                                {"dropped", ScriptActionDrop},
                                                {"both", ScriptActionNone}};
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(entries.Item(i + 1)->ScriptObject()->Name(), want[i].first);
        EXPECT_EQ(entries.Item(i + 1)->Action(), want[i].second) << want[i].first.toStdString();
        // Every listed entry carries version 2, the newest version inside March in each of these
        // histories.
        EXPECT_EQ(entries.Item(i + 1)->VersionNumber(), 2);
    }
    // sqlOnly has no store file, so its history is never read and its summary stays empty.
    EXPECT_TRUE(sqlOnly->summary.isEmpty());

    // A live object whose file was deleted is listed live and deleted: one drop.
    auto live = withHistory(QStringLiteral("dropped"), {{"02.02.2004 10:00:00", 1}, {"04.03.2004 10:00:00", 2}}, true);
    // The same name appears twice, once live in SQL and once only as a deleted store object; they
    // merge into a single drop entry that points at the live object.
    live->inSQL = true;
    EXPECT_EQ(CollectByTimeFrame({live, dropped}, kMarch, entries), 1);
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries.Item(1)->ScriptObject(), live);
    EXPECT_EQ(entries.Item(1)->Action(), ScriptActionDrop);

    // Only an object created and deleted inside the frame: nothing to write.
    EXPECT_EQ(CollectByTimeFrame({both}, kMarch, entries), 0);

    // Interrupted after the first object.
    ScriptCollectors::Hooks hooks;
    // An interrupted callback that always reports true makes the collector stop and return -1
    // instead of a count.
    hooks.interrupted = [] { return true; };
    EXPECT_EQ(CollectByTimeFrame({created, altered}, kMarch, entries, hooks), -1);
}

TEST(ScriptCollectors, CompareToOtherDatabase)
{
    // mk puts the text into the store text at key -1 for the project side or into the SQL text for
    // the other side, so each object is compared by the text of the side it belongs to.
    auto mk = [](const QString& name, const QString& owner, const QString& text, bool isProject) {
        auto o = std::make_shared<ScriptFakeObject>(name, owner);
        (isProject ? o->vssText[-1] : o->sqlText) = text;
        return o;
    };
    auto same = mk("Same", "dbo", "CREATE PROCEDURE Same AS SELECT 1", true);
    // sameOther differs from same only in the case of its name and owner and in surrounding
    // whitespace and line ends, yet yields no entry, so none of these differences count when
    // matching.
    auto sameOther = mk("same", "DBO", "\r\n  CREATE PROCEDURE Same AS SELECT 1\t\r\n", false);
    auto cased = mk("Cased", "dbo", "CREATE PROCEDURE Cased AS SELECT 1", true);
    // casedOther differs only in keyword case and still yields an alter for cased, so the text
    // comparison is case-sensitive.
    auto casedOther = mk("Cased", "dbo", "create procedure Cased AS SELECT 1", false);
    auto added = mk("Added", "dbo", "CREATE PROCEDURE Added AS SELECT 1", true);
    // otherOwner shares the name Added but has another owner, so added is created and otherOwner
    // dropped: objects match by owner and name together.
    auto otherOwner = mk("Added", "anna", "CREATE PROCEDURE anna.Added AS SELECT 1", false);
    // sqlOnly has no store file but SQL text equal to its counterpart's, and produces no entry.
    auto sqlOnly = mk("SqlOnly", "dbo", {}, true);
    sqlOnly->inVSS = false;
    sqlOnly->sqlText = QStringLiteral("CREATE PROCEDURE SqlOnly AS SELECT 1");
    auto sqlOnlyOther = mk("SqlOnly", "dbo", "CREATE PROCEDURE SqlOnly AS SELECT 1", false);
    // view and trigger each sit in a type that only one side has, and neither produces an entry.
    auto view = mk("OnlyViewHere", "dbo", "CREATE VIEW v AS SELECT 1", true);
    auto trigger = mk("OnlyTriggerThere", "dbo", "CREATE TRIGGER t", false);

    const QList<ScriptTypeObjects> project = {{"StoredProcedures", {same, cased, added, sqlOnly}},
                                              {"Views", {view}}};
    const QList<ScriptTypeObjects> other = {{"Triggers", {trigger}},
                                            {"StoredProcedures", {sameOther, casedOther, otherOwner, sqlOnlyOther}}};
    ScriptCreatorObjects entries;
    qint32 last = 0;
    ScriptCollectors::Hooks hooks;
    hooks.showProgress = [&](qint32 v) { last = v; };
    EXPECT_EQ(CompareToOtherDatabase(project, other, entries, hooks), 3);
    // The last progress value, 10, matches the ten objects in the two lists, five on each side.
    EXPECT_EQ(last, 10);
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(entries.Item(1)->ScriptObject(), cased);
    EXPECT_EQ(entries.Item(1)->Action(), ScriptActionAlter);
    EXPECT_EQ(entries.Item(2)->ScriptObject(), added);
    EXPECT_EQ(entries.Item(2)->Action(), ScriptActionCreate);
    EXPECT_EQ(entries.Item(3)->ScriptObject(), otherOwner);
    EXPECT_EQ(entries.Item(3)->Action(), ScriptActionDrop);

    // Identical sides.
    EXPECT_EQ(CompareToOtherDatabase({{"StoredProcedures", {same}}}, {{"StoredProcedures", {sameOther}}}, entries), 0);
    EXPECT_EQ(entries.Count(), 0);
}
