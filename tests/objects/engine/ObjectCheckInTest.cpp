// The syntax test, the check-in cycle and the synchronisation operations run
// on the embedded server and a real store, with the server or the store made
// to refuse at each step.
#include "ObjectEngineFixture.h"

#include "core/modFSO.h"
#include "support/FailingWrites.h"

using namespace enginetest;

namespace {

class ObjectCheckIn : public EngineTest {
protected:
    // A procedure created on the server and added to the store under its id.
    QString both(const QString& text, const QString& owner = "dbo")
    {
        sql->ExecuteSQL(text);
        const QString name = TAVROSQL::ExtractOwnerAndItemName(modParser::FindObjectName(
                                                                   TAVROObjectType::Get(VersionedObjectKind::StoredProcedure).Parse(), text))
                                 .value(1);
        const QString id = sql->GetObjectID(name, owner);
        EXPECT_NE(id, "");
        addFile(id + ".sp", text);
        return id;
    }

    QString serverText(const QString& id) { return sql->GetObjectText(id); }
};

} // namespace

TEST_F(ObjectCheckIn, SyntaxTestMessagesUnderTheirTitle)
{
    const QString id = both("CREATE PROCEDURE [dbo].[usp_test] AS SELECT 1");
    auto it = item(id);
    it->Refresh();
    struct Case {
        const char* text;
        bool ok;
        const char* box;
    };
    const QList<Case> cases = {
        {"CREATE PROCEDURE [dbo].[usp_test] AS SELECT 2", true, ""},
        {"CREATE PROC USP_TEST AS SELECT 2", true, ""},
        {"CREAT PROCEDURE usp_test AS SELECT 2", false,
         "critical|Syntax Error|The \"CREATE PROC\" or \"CREATE PROCEDURE\" could not be found!"},
        {"CREATE PROCEDURE [joe].[usp_test] AS SELECT 2", false,
         "critical|Syntax Error|The Owner of the object cannot be changed!"},
        {"CREATE PROCEDURE dbo.usp_other AS SELECT 2", false,
         "critical|Syntax Error|The Name of the object cannot be changed!"},
        // What the server refuses when it compiles the procedure, in its own words.
        {"CREATE PROCEDURE usp_test AS SELECT 'a' LIKE 'b'", false,
         "critical|Syntax Error|Incorrect syntax near the keyword 'LIKE'."},
        {"CREATE PROCEDURE usp_test AS SELECT 1 WHERE MAX(1) > 0", false,
         "critical|Syntax Error|An aggregate may not appear in the WHERE clause unless it is in a subquery contained "
         "in a HAVING clause or a select list, and the column being aggregated is an outer reference."},
        {"CREATE PROCEDURE usp_test AS\nSELECT OrderID FROM dbo.Orders\nSELECT OrderNo FROM dbo.Orders", false,
         "critical|Syntax Error|Invalid column name 'OrderNo'."},
        {"CREATE PROCEDURE usp_test AS SELECT OrderNo FROM dbo.NotYetMade", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui->boxes.clear();
        EXPECT_EQ(it->TestItem(c.text), c.ok);
        EXPECT_EQ(boxes(), c.ok ? QStringList() : QStringList{c.box});
    }
    ui->boxes.clear();
    EXPECT_FALSE(it->TestItem("CREATE PROCEDURE usp_test AS SELECT FROM WHERE"));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Syntax Error");
    EXPECT_FALSE(ui->boxes[0].text.startsWith("[Microsoft]"));
    // Nothing stays behind under a temporary name.
    EXPECT_EQ(sql->OpenRecordset("SELECT id FROM sysobjects WHERE name LIKE 'sptmp%'")->RecordCount(), 0);

    TAVROObjectVSS silent;
    silent.Configure(TAVROObjectType::Get(VersionedObjectKind::StoredProcedure));
    silent.setActiveDBConnection(sql);
    ui->boxes.clear();
    EXPECT_FALSE(silent.TestItem("nothing", true));
    EXPECT_FALSE(silent.TestItem("CREATE PROCEDURE x AS SELECT FROM WHERE", true));
    EXPECT_EQ(ui->boxes.size(), 0);

    // A test that never reached the server found no syntax error.
    TAVROObjectVSS unreached;
    unreached.Configure(TAVROObjectType::Get(VersionedObjectKind::StoredProcedure));
    unreached.setActiveDBConnection(std::make_shared<TAVROSQL>());
    EXPECT_FALSE(unreached.TestItem("CREATE PROCEDURE x AS SELECT 1", false));
    EXPECT_EQ(boxes(), QStringList{"critical|Connection Error|Connection is not open"});
}

TEST_F(ObjectCheckIn, NewObjectIsCreatedStoredAndHandedToItsCollection)
{
    RecordingCollection coll;
    auto it = newItem();
    it->setParentCollection(&coll);
    const QString temp = it->FileName();
    ASSERT_TRUE(it->CheckIn("CREATE PROCEDURE usp_new AS SELECT 1", "first"));
    const QString id = sql->GetObjectID("usp_new", "dbo");
    EXPECT_EQ(it->DBID(), id);
    EXPECT_FALSE(it->IsNew());
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDIN");
    EXPECT_FALSE(modFSO::FileExists(temp));
    EXPECT_EQ(anna().ItemContent(id + ".sp"), "CREATE PROCEDURE usp_new AS SELECT 1");
    EXPECT_EQ(coll.added, QStringList({id + "|usp_new|InVSS"}));
    EXPECT_EQ(boxes(), QStringList());

    // Texts that cannot become a new object.
    auto again = newItem();
    EXPECT_FALSE(again->CheckIn("CREATE PROCEDURE [usp_new] AS SELECT 2"));
    EXPECT_FALSE(again->CheckIn("CREATE PROCEDURE AS SELECT 2"));
    EXPECT_EQ(boxes(), QStringList({"critical|Could not Check In Item|Item Name specified ('[usp_new]') already "
                                    "exists in the database!",
                                    "critical|Syntax Error|Incorrect syntax near the keyword 'SELECT'."}));
    EXPECT_TRUE(again->IsNew());
}

TEST_F(ObjectCheckIn, NewObjectWithoutOwnerIsFoundUnderTheConnectionsUser)
{
    // The name exists under joe and kim, so a look-up by name alone finds no single match.
    sql->ExecuteSQL("CREATE PROCEDURE [joe].[usp_twice] AS SELECT 1");
    sql->ExecuteSQL("CREATE PROCEDURE [kim].[usp_twice] AS SELECT 1");
    RecordingCollection coll;
    auto it = newItem();
    it->setParentCollection(&coll);
    ASSERT_TRUE(it->CheckIn("CREATE PROCEDURE usp_twice AS SELECT 2"));
    EXPECT_EQ(it->DBID(), sql->GetObjectID("usp_twice", "dbo"));
    EXPECT_EQ(it->Owner(), "dbo");
    EXPECT_EQ(coll.added.size(), 1);
}

TEST_F(ObjectCheckIn, NewObjectRefusedByTheStoreStaysInSqlAndTheCollection)
{
    RecordingCollection coll;
    auto it = newItem();
    it->setParentCollection(&coll);
    const QString temp = it->FileName();
    // A closed store refuses the add with its own box.
    anna().CloseConnection();
    EXPECT_FALSE(it->CheckIn("CREATE PROCEDURE usp_refused AS SELECT 1"));
    const QString id = sql->GetObjectID("usp_refused", "dbo");
    EXPECT_NE(id, "");
    EXPECT_EQ(it->DBID(), id);
    EXPECT_TRUE(it->InSQL());
    EXPECT_FALSE(it->InVSS());
    EXPECT_FALSE(it->IsNew());
    EXPECT_EQ(coll.added, QStringList({id + "|usp_refused|NotInVSS"}));
    // The text is still in SQL Server and in the temporary file.
    EXPECT_TRUE(modFSO::FileExists(temp));
}

TEST_F(ObjectCheckIn, ExistingObjectIsAlteredOnlyWhenTheStoreWillTakeTheText)
{
    const QString id = both("CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 1");
    auto it = item(id);
    it->Refresh();

    // Not checked out: refused before the server is touched.
    EXPECT_FALSE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 2"));
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 1");
    EXPECT_EQ(boxes(), QStringList({"critical|Could not Check In Item|Item could not be checked in! It is not "
                                    "checked out."}));

    // Checked out by bob: refused the same way.
    ui->boxes.clear();
    ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
    EXPECT_FALSE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 2"));
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 1");
    EXPECT_EQ(boxes(), QStringList({"critical|Could not Check In Item|Item could not be checked in! It is checked "
                                    "out by bob."}));
    ASSERT_TRUE(bob().UndoCheckout(id + ".sp", true));

    // anna's own check-out: server and store take the text, the store its CREATE form.
    ui->boxes.clear();
    ASSERT_TRUE(it->CheckOut());
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDOUT");
    ASSERT_TRUE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 3", "third"));
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 3");
    EXPECT_EQ(anna().ItemContent(id + ".sp"), "CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 3");
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDIN");
    EXPECT_EQ(it->DBID(), id);
    EXPECT_FALSE(it->SQLAndVSSDiffer());

    // A compile error changes nothing anywhere.
    ASSERT_TRUE(it->CheckOut());
    ui->boxes.clear();
    EXPECT_FALSE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_edit] AS SELECT FROM WHERE"));
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [dbo].[usp_edit] AS SELECT 3");
    EXPECT_EQ(ui->boxes.size(), 1);
}

// A name in double quotes is the same name as its bracketed and bare forms:
// the test, the check-in and a new object's look-up all accept it.
TEST_F(ObjectCheckIn, ANameInDoubleQuotesIsTheSameName)
{
    const QString id = both("CREATE PROCEDURE \"Employee Sales by Country\" @From datetime AS SELECT @From");
    auto it = item(id);
    it->Refresh();
    ASSERT_EQ(it->Name(), "Employee Sales by Country");
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"CREATE PROCEDURE \"Employee Sales by Country\" @From datetime AS SELECT 2", true},
        {"CREATE PROCEDURE \"dbo\".\"Employee Sales by Country\" AS SELECT 2", true},
        {"CREATE PROCEDURE dbo.[Employee Sales by Country] AS SELECT 2", true},
        {"CREATE PROCEDURE \"Employee Sales\" AS SELECT 2", false},
        {"CREATE PROCEDURE \"joe\".\"Employee Sales by Country\" AS SELECT 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui->boxes.clear();
        EXPECT_EQ(it->TestItem(c.text), c.ok);
        EXPECT_EQ(ui->boxes.size(), c.ok ? 0 : 1);
    }
    EXPECT_TRUE(it->Recompile(true));
    ASSERT_TRUE(it->CheckOut());
    const QString changed = "CREATE PROCEDURE \"Employee Sales by Country\" @From datetime AS SELECT 3";
    ui->boxes.clear();
    ASSERT_TRUE(it->CheckIn(changed));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(serverText(id), changed);
    EXPECT_EQ(anna().ItemContent(id + ".sp"), changed);

    // A new view and a new trigger on a quoted table, with a doubled quote inside a name.
    auto view = newItem<TAVROView>();
    ASSERT_TRUE(view->CheckIn("CREATE VIEW \"Sales \"\"by\"\" Year\" AS SELECT 1 AS a"));
    EXPECT_EQ(view->DBID(), sql->GetObjectID("Sales \"by\" Year", "dbo"));
    EXPECT_EQ(view->Name(), "Sales \"by\" Year");
    auto trigger = newItem<TAVROTrigger>();
    ASSERT_TRUE(trigger->CheckIn("CREATE TRIGGER \"trg quoted\" ON \"dbo\".\"Orders\" FOR DELETE AS SELECT 1"));
    EXPECT_EQ(trigger->ParentTableDBID(), sql->GetObjectID("Orders", "dbo"));

    // A file only in the store names its object in quotes: it is read and created under that name.
    addFile("600020.sp", "CREATE PROCEDURE \"joe\".\"usp back quoted\" AS SELECT 1");
    auto stored = item("600020");
    stored->Refresh();
    EXPECT_EQ(stored->Name(), "usp back quoted");
    EXPECT_EQ(stored->Owner(), "joe");
    ASSERT_TRUE(stored->SyncAdd(SyncSideSQL));
    EXPECT_EQ(stored->DBID(), sql->GetObjectID("usp back quoted", "joe"));
    EXPECT_EQ(boxes(), QStringList());
}

// The server keeps an altered text with the keyword CREATE in capitals, so the
// store takes the checked-in text so too: both sides hold the same text.
TEST_F(ObjectCheckIn, ACheckedInTextIsWhatBothSidesHold)
{
    const QString id = both("create procedure [dbo].[usp_lower] AS SELECT 1");
    auto it = item(id);
    it->Refresh();
    const struct {
        const char* text;
        const char* held;
    } cases[] = {
        {"create procedure [dbo].[usp_lower] AS SELECT 2", "CREATE procedure [dbo].[usp_lower] AS SELECT 2"},
        {"/* create */ Create PROC usp_lower AS SELECT 3", "/* create */ CREATE PROC usp_lower AS SELECT 3"},
        {"CREATE PROCEDURE usp_lower AS SELECT 4", "CREATE PROCEDURE usp_lower AS SELECT 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(it->CheckOut());
        ASSERT_TRUE(it->CheckIn(c.text));
        EXPECT_EQ(serverText(id), c.held);
        EXPECT_EQ(anna().ItemContent(id + ".sp"), c.held);
        EXPECT_FALSE(it->SQLAndVSSDiffer());
    }
    // Going back to the first version is a check-in of its text as well.
    ASSERT_TRUE(it->Rollback(1, true));
    EXPECT_EQ(serverText(id), "CREATE procedure [dbo].[usp_lower] AS SELECT 1");
    EXPECT_EQ(anna().ItemContent(id + ".sp"), "CREATE procedure [dbo].[usp_lower] AS SELECT 1");
    EXPECT_FALSE(it->SQLAndVSSDiffer());
}

TEST_F(ObjectCheckIn, ExistingObjectOfAnotherOwnerGetsItsOwnerWritten)
{
    const QString id = both("CREATE PROCEDURE [joe].[usp_joes] AS SELECT 1", "joe");
    auto it = item(id);
    it->Refresh();
    ASSERT_TRUE(it->CheckOut());
    ASSERT_TRUE(it->CheckIn("CREATE PROCEDURE usp_joes AS SELECT 2"));
    EXPECT_EQ(anna().ItemContent(id + ".sp"), "CREATE PROCEDURE [joe].[usp_joes] AS SELECT 2");
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [joe].[usp_joes] AS SELECT 2");
    EXPECT_EQ(sql->GetObjectID("usp_joes", "dbo"), "");
}

// A box service that notes the server's text of the object at every box.
struct WatchingService : ui::ScriptedService {
    std::function<QString()> serverText;
    QStringList seen;
    ui::Answer message(const ui::MessageBox& box) override
    {
        seen << serverText();
        return ScriptedService::message(box);
    }
};

// The server is changed first and the store second. When the store does not take
// the text, the server has the stored text back before the failure is shown:
// a program ended at the box leaves nothing half done. A rollback goes the same way.
TEST_F(ObjectCheckIn, AStoreFailurePutsTheServerBackBeforeItIsShown)
{
    const QString first = "CREATE PROCEDURE [dbo].[usp_half] AS SELECT 1";
    const QString second = "CREATE PROCEDURE [dbo].[usp_half] AS SELECT 2";
    const QString id = both(first);
    auto it = item(id);
    it->Refresh();
    ASSERT_TRUE(it->CheckOut());
    ASSERT_TRUE(it->CheckIn(second));
    auto watching = std::make_shared<WatchingService>();
    watching->serverText = [&] { return serverText(id); };
    const auto previous = ui::setService(watching);
    const auto failingWrites = [](const std::function<bool()>& step) {
        FailingWrites full(1); // the working file the store takes the text from cannot be written
        return step();
    };

    ASSERT_TRUE(it->CheckOut());
    EXPECT_FALSE(failingWrites([&] { return it->CheckIn("CREATE PROCEDURE [dbo].[usp_half] AS SELECT 3"); }));
    EXPECT_EQ(watching->seen, QStringList{second});
    ASSERT_EQ(watching->boxes.size(), 1);
    EXPECT_EQ(watching->boxes[0].title, "Could not check in");
    EXPECT_TRUE(watching->boxes[0].text.contains("No space left on device")) << watching->boxes[0].text.toStdString();
    EXPECT_EQ(watching->busyDepth, 0);
    EXPECT_GT(watching->busyPeak, 0);
    EXPECT_TRUE(it->IsCheckedOutByMe());
    ASSERT_TRUE(it->UndoCheckout());

    watching->seen.clear();
    watching->boxes.clear();
    EXPECT_FALSE(failingWrites([&] { return it->Rollback(1, false); }));
    EXPECT_EQ(watching->seen, QStringList(2, second));
    EXPECT_FALSE(it->IsCheckedOut());
    ui::setService(previous);

    EXPECT_EQ(serverText(id), second);
    EXPECT_EQ(anna().ItemContent(id + ".sp"), second);
    ASSERT_TRUE(it->CheckOut());
    ASSERT_TRUE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_half] AS SELECT 3"));
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [dbo].[usp_half] AS SELECT 3");
}

// A store that cannot say who holds the file is reported in its own words, with
// the hourglass while it was asked; the object stays checked out to the user
// and neither side changes.
TEST_F(ObjectCheckIn, AStoreThatCannotAnswerIsReportedAndTheCheckOutKept)
{
    const QString before = "CREATE PROCEDURE [dbo].[usp_unanswered] AS SELECT 1";
    const QString id = both(before);
    auto it = item(id);
    it->Refresh();
    ASSERT_TRUE(it->CheckOut());
    ui->boxes.clear();
    ui->busyPeak = 0;
    anna().CloseConnection();
    EXPECT_FALSE(it->CheckIn("CREATE PROCEDURE [dbo].[usp_unanswered] AS SELECT 2"));
    EXPECT_EQ(boxes(), QStringList{"critical|Could not Check In Item|Item could not be checked in! The SourceSafe "
                                   "database is not open"});
    EXPECT_GT(ui->busyPeak, 0);
    EXPECT_EQ(ui->busyDepth, 0);
    EXPECT_TRUE(it->IsCheckedOutByMe());
    EXPECT_EQ(it->CheckedOutBy(), "anna");
    EXPECT_EQ(it->IconToUse(), "STOREDPROCEDURE:CHECKEDOUT");
    EXPECT_EQ(serverText(id), before);

    // Delete and rename stop the same way instead of going on as if nobody held the file.
    ui->boxes.clear();
    EXPECT_FALSE(it->DeleteItem());
    EXPECT_EQ(boxes(), QStringList{"critical|Delete Aborted|Cannot delete the Item! The SourceSafe database is not open"});
    EXPECT_EQ(serverText(id), before);
    EXPECT_TRUE(it->IsCheckedOutByMe());
}

TEST_F(ObjectCheckIn, CheckOutUndoAndGetLatest)
{
    const QString id = both("CREATE PROCEDURE [dbo].[usp_cycle] AS SELECT 1");
    auto it = item(id);
    it->Refresh();
    EXPECT_FALSE(it->UndoCheckout());
    ASSERT_TRUE(it->CheckOut());
    vsstest::writeBytes(annaFile(id + ".sp"), "scratch");
    ASSERT_TRUE(it->UndoCheckout());
    EXPECT_EQ(vsstest::readBytes(annaFile(id + ".sp")), "CREATE PROCEDURE [dbo].[usp_cycle] AS SELECT 1");
    EXPECT_EQ(it->CheckedOutBy(), "");
    ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
    EXPECT_FALSE(it->CheckOut());
    EXPECT_EQ(it->CheckedOutBy(), "bob");
    EXPECT_TRUE(it->GetLatestVersion());
    auto fresh = newItem();
    EXPECT_FALSE(fresh->CheckOut());
    EXPECT_FALSE(fresh->UndoCheckout());
}

TEST_F(ObjectCheckIn, InsteadOfTriggerIsTestedByAlteringItselfAndPutBack)
{
    const QString text = "CREATE TRIGGER [dbo].[trg_instead] ON [dbo].[Orders] INSTEAD OF INSERT AS SELECT 1";
    sql->ExecuteSQL(text);
    const QString id = sql->GetObjectID("trg_instead", "dbo");
    addFile(id + ".trg", text);
    auto it = item<TAVROTrigger>(id);
    it->Refresh();
    EXPECT_TRUE(it->TestItem("CREATE TRIGGER [dbo].[trg_instead] ON [dbo].[Orders] INSTEAD OF INSERT AS SELECT 2"));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(serverText(id), text);
    ASSERT_TRUE(it->CheckOut());
    ASSERT_TRUE(it->CheckIn("CREATE TRIGGER [dbo].[trg_instead] ON [dbo].[Orders] INSTEAD OF INSERT AS SELECT 3"));
    EXPECT_EQ(serverText(id), "CREATE TRIGGER [dbo].[trg_instead] ON [dbo].[Orders] INSTEAD OF INSERT AS SELECT 3");
}

TEST_F(ObjectCheckIn, NewTriggerLearnsItsTable)
{
    auto it = newItem<TAVROTrigger>();
    ASSERT_TRUE(it->CheckIn("CREATE TRIGGER trg_new ON dbo.Orders FOR UPDATE AS SELECT 1"));
    EXPECT_EQ(it->ParentTableDBID(), sql->GetObjectID("Orders", "dbo"));
    EXPECT_EQ(records(*it->GetItemInfo()), QStringList({"UPDATE" + it->DBID() + "|UPDATE|TRIGGER:UPDATE"}));
}

TEST_F(ObjectCheckIn, SyncAddToSqlGivesFileAndDescriptionTheNewId)
{
    addFile("600001.sp", "CREATE PROCEDURE [joe].[usp_back] AS SELECT 1");
    ASSERT_TRUE(anna().AddItem("600001.sp.desc", "kept", true));
    auto it = item("600001");
    it->Refresh();
    ASSERT_TRUE(it->SyncAdd(SyncSideSQL));
    const QString id = sql->GetObjectID("usp_back", "joe");
    EXPECT_EQ(it->DBID(), id);
    EXPECT_TRUE(it->InSQL());
    EXPECT_TRUE(anna().ItemExists(id + ".sp"));
    EXPECT_FALSE(anna().ItemExists("600001.sp"));
    EXPECT_EQ(it->Description(), "kept");
    const auto node = it->Refresh();
    EXPECT_EQ(node->KeyChanged(), "600001");
    EXPECT_EQ(node->Key(), "I" + id);
    EXPECT_EQ(boxes(), QStringList());
}

TEST_F(ObjectCheckIn, SyncAddToSqlThatCannotCompleteLeavesNothingBehind)
{
    addFile("600010.sp", "CREATE PROCEDURE [dbo].[usp_bad] AS SELECT FROM WHERE");
    auto bad = item("600010");
    bad->Refresh();
    EXPECT_FALSE(bad->SyncAdd(SyncSideSQL));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].title, "Item not added");
    EXPECT_TRUE(ui->boxes[0].text.startsWith("Could not add the item dbo.usp_bad to SQL\r\n\r\nError Description: "));
    EXPECT_EQ(bad->DBID(), "600010");
    EXPECT_TRUE(anna().ItemExists("600010.sp"));

    // The file is held by bob, so it cannot take the new id: the created object goes again.
    ui->boxes.clear();
    addFile("600011.sp", "CREATE PROCEDURE [dbo].[usp_held2] AS SELECT 1");
    auto held = item("600011");
    held->Refresh();
    ASSERT_TRUE(bob().CheckOut("600011.sp", true));
    EXPECT_FALSE(held->SyncAdd(SyncSideSQL));
    EXPECT_EQ(boxes(), QStringList({"critical|Item not added|Could not add the item dbo.usp_held2 to SQL\r\n\r\nError "
                                    "Description: There was a problem renaming the VSS file!"}));
    EXPECT_EQ(sql->GetObjectID("usp_held2", "dbo"), "");
    EXPECT_EQ(held->DBID(), "600011");
    EXPECT_FALSE(held->InSQL());
}

TEST_F(ObjectCheckIn, SyncAddToStoreChangeAndRemove)
{
    sql->ExecuteSQL("CREATE PROCEDURE [dbo].[usp_sync] AS SELECT 1");
    const QString id = sql->GetObjectID("usp_sync", "dbo");
    auto it = item(id);
    it->Refresh();
    ASSERT_TRUE(it->SyncAdd(SyncSideVSS));
    EXPECT_TRUE(it->InVSS());
    EXPECT_EQ(anna().ItemContent(id + ".sp"), "CREATE PROCEDURE [dbo].[usp_sync] AS SELECT 1");

    sql->ExecuteSQL("ALTER PROCEDURE [dbo].[usp_sync] AS SELECT 2");
    EXPECT_TRUE(it->SQLAndVSSDiffer());
    ASSERT_TRUE(it->SyncChange(SyncSideVSS));
    EXPECT_EQ(anna().GetItemHistory(id + ".sp").value(1).Comment(), "Synchronization");
    EXPECT_FALSE(it->SQLAndVSSDiffer());

    ASSERT_TRUE(anna().ChangeItemContent(id + ".sp", "CREATE PROCEDURE [dbo].[usp_sync] AS SELECT 3", "", true));
    ASSERT_TRUE(it->SyncChange(SyncSideSQL));
    EXPECT_EQ(serverText(id), "CREATE PROCEDURE [dbo].[usp_sync] AS SELECT 3");

    // A stored text without CREATE is reported, not run as an empty statement.
    ASSERT_TRUE(anna().ChangeItemContent(id + ".sp", "-- nothing", "", true));
    EXPECT_FALSE(it->SyncChange(SyncSideSQL));
    EXPECT_EQ(boxes(), QStringList({"critical|Item not changed|Could not change the item dbo.usp_sync in SQL\r\n\r\n"
                                    "Error Description: The stored text of the item holds no CREATE statement!"}));

    EXPECT_TRUE(it->SyncRemove(SyncSideSQL));
    EXPECT_EQ(sql->GetObjectID("usp_sync", "dbo"), "");
}
