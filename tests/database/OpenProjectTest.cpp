/*
 * Tests project opening against a TAVRODatabase and a recording main window: the five object
 * collections it builds, its icon list, the exact order of calls the window receives, and how the
 * recent-project list reacts. The window logs each call as a line of text, so a whole sequence is
 * checked as one string list. The helpers build bare projects with a chosen sequence, where -1
 * marks one that is not in the store yet.
 */
#include "DatabaseFixture.h"
#include "RecordingMainWindow.h"

#include "core/TAVROError.h"
#include "core/TAVROFields.h"
#include "core/TAVROIcons.h"
#include "core/TAVROProject.h"
#include "model/TAVROTables.h"
#include "model/TAVROTriggersInfo.h"
#include "objects/TAVROVersionedCollection.h"

namespace {

// Sequence -1 lets a test open a project without it being one of the numbered, stored ones.
std::shared_ptr<TAVROProject> project(const QString& name, qint32 sequence)
{
    auto p = std::make_shared<TAVROProject>();
    p->setName(name);
    p->setSequence(sequence);
    return p;
}

// Lists each collection's ObjectType in the order Collections() yields them, so one comparison
// checks both the set and its order.
QStringList codes(const TAVRODatabase& db)
{
    QStringList out;
    for (const auto& c : db.Collections())
        out << c->ObjectType();
    return out;
}

} // namespace

class OpenProjectTest : public DatabaseFixture {
protected:
    ScopedMainWindow main;
    RecordingMainWindow& window() { return *main.window; }

    // Each save with sequence -1 takes the next free number, so the names end up numbered 1, 2, 3
    // in the order given.
    void storeProjects(const QStringList& names)
    {
        for (const QString& n : names)
            db.SaveProject(*project(n, -1));
    }
};

TEST_F(OpenProjectTest, CollectionsAndIconsAfterConstruction)
{
    // Five collections in this fixed order; the next test relies on it when it reads them by
    // index.
    EXPECT_EQ(codes(db), (QStringList{"StoredProcedures", "Tables", "UserDefinedFunctions", "Views", "Triggers"}));
    // Each collection must point back to this database and give the same connection objects the
    // current project holds.
    for (const auto& c : db.Collections()) {
        EXPECT_EQ(c->Database(), &db);
        EXPECT_EQ(c->ActiveDBConnection(), db.Project()->SQL());
        EXPECT_EQ(c->ActiveVSSConnection(), db.Project()->VSS());
    }
    // Tables carries its own description of triggers, which must agree with the Triggers
    // collection on display name and icon.
    auto info = db.Tables()->TriggersInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ObjectType(), "Triggers");
    EXPECT_EQ(info->ObjectDisplayName(), db.Triggers()->ObjectDisplayName());
    EXPECT_EQ(info->Icon(), db.Triggers()->IconToUse());

    // The collections' own keys come first, the 35 shared ones last in order.
    QStringList names;
    for (const auto& icon : *db.Icons())
        names << icon->Name();
    ASSERT_GE(names.size(), 35);
    // Index 21 is checked along with both ends, so a shift anywhere inside the shared block is
    // caught.
    const QStringList shared = names.mid(names.size() - 35);
    EXPECT_EQ(shared.first(), "NEW");
    EXPECT_EQ(shared.at(21), "SEARCH:FIND");
    EXPECT_EQ(shared.last(), "PERMISSION:DENY");
    // Icon keys are held upper-case, and Item finds them whatever the case of the key asked for.
    EXPECT_TRUE(names.contains(db.StoredProcedures()->IconToUse().toUpper()));
    EXPECT_TRUE(names.contains(db.Tables()->IconToUse().toUpper()));
    EXPECT_EQ(db.Icons()->Item("search:find")->Name(), "SEARCH:FIND");
}

TEST_F(OpenProjectTest, SettingTheProjectReplacesAllFiveCollections)
{
    const auto before = db.Collections();
    auto p = project("Shop", 1);
    // Setting the project builds all five collections anew instead of rebinding the old ones, so
    // every slot must hold a new object tied to the new project's SQL.
    db.setProject(p);
    EXPECT_EQ(db.Project(), p);
    const auto after = db.Collections();
    ASSERT_EQ(after.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(before[i], after[i]) << i;
        EXPECT_EQ(after[i]->ActiveDBConnection(), p->SQL());
    }
    EXPECT_EQ(db.StoredProcedures(), after[0]);
    EXPECT_EQ(db.Triggers(), after[4]);
}

TEST_F(OpenProjectTest, FirstOpenBindsTheWindowAndSetsItUpInOrder)
{
    // Settings made before the first open are replayed into the window in a fixed order: 3000
    // reaches InitDBT, then height, width, state and both panel flags follow.
    db.setDBTWidth(3000);
    db.setWindowHeight(6000);
    db.setWindowWidth(9000);
    db.setWindowState(2);
    db.setDBTVisible(true);
    db.setExtraPanelVisible(false);

    EXPECT_TRUE(db.OpenProject(project("Shop", -1)));
    // Loading brackets the whole set-up, Active=1 is sent only after Loading=0, and the sync check
    // comes last.
    EXPECT_EQ(window().log, (QStringList{"Loading=1", "Init", "Caption=Shop - TAVRO", "InitDBT(3000) project=Shop",
                                         "Height=6000", "Width=9000", "WindowState=2", "DatabaseTreeVisible=1",
                                         "ExtraPanelVisible=0", "Loading=0", "Active=1", "CheckProjectSyncInfo"}));
    EXPECT_EQ(window().bound, &db);
    EXPECT_FALSE(window().loading);
}

TEST_F(OpenProjectTest, LaterOpenDoesNotBindAgainAndIsInactiveMeanwhile)
{
    db.OpenProject(project("Shop", -1));
    window().log.clear();
    db.OpenProject(project("Stock", 1));
    // Only one window was ever made; a later open reuses it and makes it inactive right after
    // loading starts, before the caption changes.
    EXPECT_EQ(main.made, 1);
    ASSERT_GE(window().log.size(), 3);
    EXPECT_EQ(window().log.mid(0, 3), (QStringList{"Loading=1", "Active=0", "Caption=Stock - TAVRO"}));
    EXPECT_FALSE(window().log.contains("Init"));
    EXPECT_EQ(window().log.mid(window().log.size() - 3), (QStringList{"Loading=0", "Active=1", "CheckProjectSyncInfo"}));
}

TEST_F(OpenProjectTest, OnlyAStoredProjectBelowTheTopMovesToTheTop)
{
    const struct {
        qint32 sequence;
        QStringList recent;
    } cases[] = {
        {3, {"", "C", "A", "B"}},
        {1, {"", "A", "B", "C"}},
        {-1, {"", "A", "B", "C"}},
    };
    // Removing from the highest number down keeps the lower numbers valid, because removing a
    // project renumbers the ones above it.
    for (const auto& c : cases) {
        for (qint32 n = db.GetRegistryProjectCount(); n >= 1; --n)
            db.RemoveProject(*db.FindProjectByID(n));
        storeProjects({"A", "B", "C"});
        // Sequence 3 is a stored project below the top and moves to first place (C, A, B); 1 is
        // already first and -1 is not in the store, so both leave A, B, C.
        db.OpenProject(project("C", c.sequence));
        QStringList recent = db.GetMostRecentProject().mid(0, 4);
        EXPECT_EQ(recent, c.recent) << c.sequence;
    }
}

TEST_F(OpenProjectTest, FailedOpenLeavesTheWindowUsableAndReportsTheError)
{
    // The tree set-up throws partway through the open, after the window has been bound and told
    // Loading=1.
    window().onInitDBT = [] { throw TAVROError(5, "mdiMain", "tree failed"); };
    try {
        db.OpenProject(project("Shop", -1));
        FAIL() << "no error";
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.description(), "tree failed");
    }
    // Even when the open fails it must clear the loading flag, make the window active again and
    // skip the sync check.
    EXPECT_FALSE(window().loading);
    EXPECT_TRUE(window().active);
    EXPECT_FALSE(window().log.contains("CheckProjectSyncInfo"));

    // The window stays bound: the next open does not bind it again.
    window().onInitDBT = nullptr;
    window().log.clear();
    EXPECT_TRUE(db.OpenProject(project("Stock", -1)));
    EXPECT_FALSE(window().log.contains("Init"));
}

TEST_F(OpenProjectTest, LookupsWithKeysNoCollectionClaims)
{
    // Keys from empty to a long plain number; no collection claims any of them, so every lookup
    // must find nothing.
    for (const QString key : {"", "I", "I42", "42", "T42", "123456789"}) {
        EXPECT_EQ(db.GetObjectFields(key)->Count(), 0) << key.toStdString();
        // Seeded with text so the test shows that a failed GetTableName clears both outputs.
        QString name = "x", owner = "y";
        EXPECT_FALSE(db.GetTableName("Table", key, name, owner)) << key.toStdString();
        EXPECT_EQ(name, "");
        EXPECT_EQ(owner, "");
    }
}

TEST_F(OpenProjectTest, CollectionsHeldBeyondTheDatabaseObjectNoLongerReachIt)
{
    std::shared_ptr<TAVROObjectTypeCollection> held;
    {
        TAVRODatabase other;
        // The collection is kept alive after the database object that made it is destroyed.
        held = other.StoredProcedures();
        ASSERT_EQ(held->Database(), &other);
    }
    // Destroying the database must reset the collection's back-pointer to null.
    EXPECT_EQ(held->Database(), nullptr);
    bool cancel = false;
    held->RefreshList(cancel); // closed connection: nothing read, nothing raised
    EXPECT_FALSE(cancel);
}
