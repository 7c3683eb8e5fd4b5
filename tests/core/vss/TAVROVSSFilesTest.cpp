/*
 * Tests TAVROVSS file operations against the fixture's store, using two user connections, anna()
 * and bob(), each with its own working folder. The cases cover the check-out cycle by state, who
 * CheckedOutBy names, where ItemContent reads from, versions of live and deleted items, adding and
 * bringing back items, removal, renaming, and a closed connection. A failed operation returns
 * false or "" and usually shows a titled box that carries the store's reason in parentheses. A
 * refusal from a check-out state check comes without a box, and a quiet flag suppresses the box as
 * well.
 */
#include "core/vss/VssFixture.h"

#include "core/TAVROError.h"

using namespace vsstest;

namespace {

class TAVROVSSFilesTest : public VssTest {
protected:
    // Counts the stored versions of the live item, or of the deleted item when deleted is true.
    int versionCount(const QString& name, bool deleted = false)
    {
        return int(storeItem(name, deleted).versions().size());
    }

    QString box(qsizetype i = 0) { return ui->boxes.size() > i ? ui->boxes[i].title + "|" + ui->boxes[i].text : "<none>"; }
};

} // namespace

// The check-out cycle seen from the holder (anna, state 2), another user (bob,
// state 1) and nobody holding it (state 0): which operations act and which
// answer false without a box.
TEST_F(TAVROVSSFilesTest, CheckOutCycleByState)
{
    enum Op { CheckOut, CheckIn, Undo, GetLatest, Rename };
    // In the workingFile column, "<missing>" marks the cases that leave the acting user without a
    // working file.
    struct Case {
        int state; // 0 nobody, 1 seen by bob while anna holds it, 2 anna holds it
        Op op;
        bool result;
        int versions; // afterwards
        QString workingFile; // of the acting user afterwards
    } cases[] = {
        {0, CheckOut, true, 1, "v1"},
        {0, CheckIn, false, 1, "<missing>"},
        {0, Undo, false, 1, "<missing>"},
        {0, GetLatest, true, 1, "v1"},
        {0, Rename, true, 1, "<missing>"},
        {1, CheckOut, false, 1, "<missing>"},
        {1, CheckIn, false, 1, "<missing>"},
        {1, Undo, false, 1, "<missing>"},
        {1, GetLatest, true, 1, "v1"},
        {1, Rename, false, 1, "<missing>"},
        {2, CheckOut, false, 1, "edited"},
        {2, CheckIn, true, 2, "edited"},
        {2, Undo, true, 1, "v1"},
        {2, GetLatest, true, 1, "edited"},
        {2, Rename, false, 1, "edited"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QString("f%1.sp").arg(++n);
        SCOPED_TRACE(name.toStdString());
        ui->boxes.clear();
        // A new name per case keeps the cases apart; removing anna()'s working copy that addFile
        // leaves means any later file was written by the operation.
        addFile(name, "v1");
        QFile::remove(annaFile(name));
        if (c.state != 0) {
            ASSERT_TRUE(anna().CheckOut(name));
            // Edits written after the check-out tell local changes apart from the stored "v1".
            writeBytes(annaFile(name), "edited");
        }
        // In state 1, bob() acts while anna() holds the file, and the file checked is bob()'s own
        // working copy.
        TAVROVSS& actor = c.state == 1 ? bob() : anna();
        const QString local = c.state == 1 ? bobFile(name) : annaFile(name);
        bool result = false;
        // The rows show that GetLatest never overwrites the holder's edits, Undo restores "v1",
        // only the holder's CheckIn adds a version, and Rename is refused while anyone holds the
        // file.
        switch (c.op) {
        case CheckOut: result = actor.CheckOut(name); break;
        case CheckIn: result = actor.CheckIn(name, "", "my comment"); break;
        case Undo: result = actor.UndoCheckout(name); break;
        case GetLatest: result = actor.GetLatestVersion(name); break;
        case Rename: result = actor.RenameItem(name, "renamed" + name); break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(ui->boxes.isEmpty()) << box().toStdString();
        // After a successful rename, the versions are counted under the new name.
        const QString now = c.op == Rename && c.result ? "renamed" + name : name;
        EXPECT_EQ(versionCount(now), c.versions);
        EXPECT_EQ(readBytes(local), c.workingFile.toUtf8());
    }
}

TEST_F(TAVROVSSFilesTest, CheckedOutByNamesTheHolders)
{
    addFile("x.sp", "v1");
    EXPECT_EQ(anna().CheckedOutBy("x.sp"), "");
    anna().CheckOut("x.sp");
    // The holder's connection reports its own spelling of the user, while another connection gets
    // the store's spelling "Anna".
    EXPECT_EQ(anna().CheckedOutBy("x.sp"), "anna") << "the connection's own spelling";
    EXPECT_EQ(bob().CheckedOutBy("x.sp"), "Anna") << "the store's spelling";
    // An unknown item raises rather than returning "".
    EXPECT_THROW(anna().CheckedOutBy("missing.sp"), TAVROError);

    // Two other users at once, where the store allows it.
    addFile("y.sp", "v1");
    // Multiple check-outs are allowed only while the two check-outs are made; the holders are
    // still reported afterwards, joined by ", ".
    s.admin.setMultipleCheckouts(true);
    versionstore::Database carl;
    carl.open(s.ini, "carl", "c-pw");
    bob().CheckOut("y.sp");
    carl.item(storeProject + "/y.sp").checkOut("", annaDir.path() + "/carl-y");
    s.admin.setMultipleCheckouts(false);
    EXPECT_EQ(anna().CheckedOutBy("y.sp"), "bob, carl");
    EXPECT_EQ(anna().Item("y.sp")->CheckedOutBy(), "bob, carl");
}

TEST_F(TAVROVSSFilesTest, RefusedCheckInOfAnotherUsersFileChangesNothing)
{
    addFile("x.sp", "v1");
    ASSERT_TRUE(anna().CheckOut("x.sp"));
    // CheckIn checks the state first and refuses quietly.
    EXPECT_FALSE(bob().CheckIn("x.sp", "bob's text", "c"));
    EXPECT_TRUE(ui->boxes.isEmpty());
    // Changing without the state check meets the store's refusal.
    EXPECT_FALSE(bob().ChangeItemContent("x.sp", "bob's text", "c"));
    EXPECT_EQ(box(), "Could not change Item|An error ocuured while trying to change the item 'x.sp'.\r\n"
                     "('x.sp' is checked out by Anna)");
    // The fourth argument true suppresses the box, so the count stays at 1.
    EXPECT_FALSE(bob().ChangeItemContent("x.sp", "bob's text", "c", true));
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(versionCount("x.sp"), 1);
    EXPECT_EQ(anna().CheckedOutBy("x.sp"), "anna");
}

TEST_F(TAVROVSSFilesTest, ItemContentSourcesByStateAndFlag)
{
    addFile("x.sp", "latest");
    // Not checked out by the reader: the working file receives the latest text.
    writeBytes(bobFile("x.sp"), "stale");
    // A reader who does not hold the file gets the latest text, and it overwrites the stale
    // working file.
    EXPECT_EQ(bob().ItemContent("x.sp"), "latest");
    EXPECT_EQ(readBytes(bobFile("x.sp")), "latest");

    ASSERT_TRUE(anna().CheckOut("x.sp"));
    writeBytes(annaFile("x.sp"), "edits");
    // The flag has no effect for a reader who does not hold the file: the store's text is
    // returned.
    EXPECT_EQ(bob().ItemContent("x.sp", true), "latest");

    // The holder: the checked-in text through a temporary copy, or the edits.
    EXPECT_EQ(anna().ItemContent("x.sp", false), "latest");
    EXPECT_EQ(readBytes(annaFile("x.sp")), "edits");
    EXPECT_FALSE(QFile::exists(annaFile("tmp.x.sp")));
    // With true, the holder's working file is read; once that file is gone, the store's latest
    // text is used instead.
    EXPECT_EQ(anna().ItemContent("x.sp", true), "edits");
    QFile::remove(annaFile("x.sp"));
    EXPECT_EQ(anna().ItemContent("x.sp", true), "latest");
    EXPECT_FALSE(QFile::exists(annaFile("tmp.x.sp")));
    EXPECT_TRUE(ui->boxes.isEmpty());

    EXPECT_EQ(anna().ItemContent("missing.sp"), "");
    EXPECT_EQ(box(), "Could not get Item Content|An error ocuured while trying to retrieve the contents for item "
                     "'missing.sp'.\r\n('" + storeProject + "/missing.sp' was not found)");
    // The fourth argument true keeps the failure quiet, so still only one box.
    EXPECT_EQ(anna().ItemContent("missing.sp", false, -1, true), "");
    EXPECT_EQ(ui->boxes.size(), 1);
}

// A text the store keeps in code page 1252 reads the same one by one and in bulk.
TEST_F(TAVROVSSFilesTest, ACodePage1252TextReadsTheSameOneByOneAndInBulk)
{
    addFile("a.sp", "x");
    ASSERT_TRUE(anna().CheckOut("a.sp"));
    // Raw bytes in the code page named in the test's title are checked in, and all three read
    // paths must decode them alike.
    writeBytes(annaFile("a.sp"), QByteArray::fromHex("4772fcdf652c2080")); // "Grüße, €"
    ASSERT_TRUE(anna().CheckIn("a.sp", "", "ansi"));
    const QString text = QString::fromUtf8("Grüße, €");
    EXPECT_EQ(bob().ItemContent("a.sp"), text);
    // ItemContents with a wildcard and LatestContents with a list of names both return maps keyed
    // by item name.
    EXPECT_EQ(bob().ItemContents("*.sp").value("a.sp"), text);
    EXPECT_EQ(bob().LatestContents({"a.sp"}).value("a.sp"), text);
}

TEST_F(TAVROVSSFilesTest, VersionsOfLiveAndDeletedFiles)
{
    addFile("x.sp", "one");
    anna().ChangeItemContent("x.sp", "two", "second");
    anna().ChangeItemContent("x.sp", "three", "third");
    // The third argument picks a version; 9 is beyond the three stored, so the result is "" and no
    // box is shown.
    EXPECT_EQ(anna().ItemContent("x.sp", false, 2), "two");
    EXPECT_EQ(anna().ItemContentForVersion("x.sp", 1), "one");
    EXPECT_EQ(anna().ItemContent("x.sp", false, 9), "");
    EXPECT_TRUE(ui->boxes.isEmpty()) << "a version the file lacks is no failure";

    // The versions of a deleted file come from the deleted file.
    ASSERT_TRUE(anna().RemoveItem("x.sp"));
    EXPECT_EQ(anna().ItemContent("x.sp", false, 2, false, true), "two");
    // The fifth argument true reads the deleted item, and -1 gives its latest version.
    EXPECT_EQ(anna().ItemContent("x.sp", false, -1, false, true), "three");
    EXPECT_TRUE(ui->boxes.isEmpty());
    // Without that flag the live item is looked up and not found, so the box names the version.
    EXPECT_EQ(anna().ItemContent("x.sp", false, 2), "");
    EXPECT_EQ(box(), "Could not get Item Content|An error ocuured while trying to retrieve the contents for item "
                     "'x.sp', version '2'.\r\n('" + storeProject + "/x.sp' was not found)");
    const QStringList left = QDir(annaDir.path()).entryList({"*.tmp"}, QDir::Files);
    EXPECT_EQ(left, QStringList{}) << "temporary version files are removed";
}

TEST_F(TAVROVSSFilesTest, TemporaryVersionFileNameFromClockAndRandom)
{
    addFile("x.sp", "one");
    // The name is the time stamp and a number from 1 to 1001 (0.5 * 1000 + 1);
    // a folder in its place makes the get fail and the name show.
    const QString temp = annaFile("20040305140709501.tmp");
    // A folder created at the predicted temporary name makes the local write fail, so the name
    // appears in the box.
    ASSERT_TRUE(QDir().mkdir(temp));
    EXPECT_EQ(anna().ItemContent("x.sp", false, 1), "");
    EXPECT_EQ(box(), "Could not get Item Content|An error ocuured while trying to retrieve the contents for item "
                     "'x.sp', version '1'.\r\n(Local file '" + temp + "' could not be written)");
    // The test expects exactly one reseed for the one version read.
    EXPECT_EQ(random->reseeds(), 1);
}

TEST_F(TAVROVSSFilesTest, AddItemAddsOrBringsBackADeletedFile)
{
    addFile("x.sp", "one");
    EXPECT_EQ(versionCount("x.sp"), 1);
    EXPECT_EQ(storeItem("x.sp").versions()[0].comment(), "created");
    // After the add, the working file is left read-only.
    EXPECT_TRUE(platform::isReadOnly(annaFile("x.sp")));

    anna().ChangeItemContent("x.sp", "two", "");
    ASSERT_TRUE(anna().RemoveItem("x.sp"));
    EXPECT_TRUE(anna().ItemIsDeleted("x.sp"));
    // Adding over a deleted item brings it back and adds a version, so there are 3: "one", "two",
    // "back".
    ASSERT_TRUE(bob().AddItem("x.sp", "back", false, "again"));
    EXPECT_FALSE(anna().ItemIsDeleted("x.sp"));
    EXPECT_EQ(versionCount("x.sp"), 3) << "the deleted file came back with a new version";
    EXPECT_EQ(anna().ItemContent("x.sp"), "back");
    EXPECT_EQ(anna().CheckedOutBy("x.sp"), "");

    // Names clash without regard to case, and the box quotes the name as given.
    EXPECT_FALSE(anna().AddItem("X.SP", "dup"));
    EXPECT_EQ(box(), "Could not add Item|An error ocuured while trying to add the item 'X.SP'.\r\n"
                     "(An item named 'X.SP' already exists in '" + storeProject + "')");
}

TEST_F(TAVROVSSFilesTest, NamesWithSeparatorsTouchNoLocalFile)
{
    QTemporaryDir outside;
    // A relative name that climbs out of the working folder into another folder.
    const QString escape = "../" + QFileInfo(outside.path()).fileName() + "/x.sp";
    struct Case {
        QString name;
    } cases[] = {{escape}, {"sub/x.sp"}, {".."}};
    for (const Case& c : cases) {
        ui->boxes.clear();
        EXPECT_FALSE(anna().AddItem(c.name, "text"));
        EXPECT_FALSE(anna().ItemContent(c.name).size());
        EXPECT_FALSE(anna().GetLatestVersion(c.name));
        // Each of the three calls is refused with its own box, and neither folder gains a file.
        EXPECT_EQ(ui->boxes.size(), 3);
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_TRUE(QDir(annaDir.path()).isEmpty());
}

TEST_F(TAVROVSSFilesTest, RemoveItemKeepsTheWorkingFileWhenTheStoreRefuses)
{
    addFile("x.sp", "one");
    ASSERT_TRUE(anna().CheckOut("x.sp"));
    writeBytes(annaFile("x.sp"), "unsaved edits");
    // The store refuses because the item is checked out, and the working file keeps its unsaved
    // edits.
    EXPECT_FALSE(anna().RemoveItem("x.sp"));
    EXPECT_EQ(box(), "Could not remove Item|An error ocuured while trying to remove the item 'x.sp'.\r\n"
                     "('x.sp' is checked out by Anna)");
    EXPECT_EQ(readBytes(annaFile("x.sp")), "unsaved edits");

    ASSERT_TRUE(anna().UndoCheckout("x.sp"));
    ASSERT_TRUE(anna().RemoveItem("x.sp"));
    EXPECT_FALSE(QFile::exists(annaFile("x.sp")));
    EXPECT_FALSE(anna().ItemExists("x.sp"));
    // After removal, the item exists only as deleted; the second argument true asks about deleted
    // items.
    EXPECT_TRUE(anna().ItemExists("x.sp", true));
}

TEST_F(TAVROVSSFilesTest, RenameItemCases)
{
    addFile("a.sp", "a");
    addFile("taken.sp", "t");
    addFile("del.sp", "d");
    anna().RemoveItem("del.sp");

    // The fourth argument true makes a missing source end quietly; without it a box appears.
    EXPECT_FALSE(anna().RenameItem("missing.sp", "m2.sp", false, true));
    EXPECT_TRUE(ui->boxes.isEmpty()) << "a name that may not exist ends quietly";
    EXPECT_FALSE(anna().RenameItem("missing.sp", "m2.sp"));
    EXPECT_EQ(box(), "Could not Rename Item|An error ocuured while renaming the item 'missing.sp' to 'm2.sp.\r\n"
                     "('" + storeProject + "/missing.sp' was not found)");

    ui->boxes.clear();
    // "TAVROVSS" compares names without regard to case here: "TAKEN.sp" clashes with taken.sp.
    EXPECT_FALSE(anna().RenameItem("a.sp", "TAKEN.sp"));
    EXPECT_EQ(ui->boxes.size(), 1);
    // A change of letter case only is not taken as a clash with itself.
    EXPECT_TRUE(anna().RenameItem("a.sp", "A.SP")) << "a change of letter case only";
    EXPECT_TRUE(anna().RenameItem("A.SP", "b.sp", true));
    EXPECT_EQ(anna().ItemContent("b.sp"), "a");

    // A deleted file is brought back and renamed in one call; a refused name leaves it deleted.
    ui->boxes.clear();
    // The fifth argument brings back the deleted item; a taken name refuses the whole call, and
    // the item stays deleted.
    EXPECT_FALSE(anna().RenameItem("del.sp", "taken.sp", false, false, true));
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_TRUE(anna().ItemIsDeleted("del.sp"));
    EXPECT_TRUE(anna().RenameItem("del.sp", "new.sp", false, false, true));
    EXPECT_FALSE(anna().ItemIsDeleted("del.sp"));
    EXPECT_EQ(anna().ItemContent("new.sp"), "d");
    // Neither recovery nor rename adds a version.
    EXPECT_EQ(versionCount("new.sp"), 1) << "renames and recovery add no version";
}

TEST_F(TAVROVSSFilesTest, RenameWithNewContentStoresNothingWhenTheNameIsTaken)
{
    addFile("1.sp", "create proc a");
    addFile("2.sp", "create proc b");
    // The name clash is caught before anything is stored: one version, not checked out, and the
    // content unchanged.
    EXPECT_FALSE(anna().RenameItemWithNewContent("1.sp", "2.sp", "create proc c", "renamed"));
    EXPECT_EQ(box(), "Could not Rename Item|An error ocuured while renaming the item '1.sp' to '2.sp.\r\n"
                     "(An item named '2.sp' already exists in '" + storeProject + "')");
    EXPECT_EQ(versionCount("1.sp"), 1);
    EXPECT_EQ(anna().CheckedOutBy("1.sp"), "");
    EXPECT_EQ(anna().ItemContent("1.sp"), "create proc a");

    ASSERT_TRUE(anna().RenameItemWithNewContent("1.sp", "3.sp", "create proc c", "Item renamed from [a] to [c]"));
    EXPECT_FALSE(anna().ItemExists("1.sp"));
    EXPECT_EQ(anna().ItemContent("3.sp"), "create proc c");
    // The comment passed with the new content is stored on the version.
    EXPECT_EQ(storeItem("3.sp").versions()[0].comment(), "Item renamed from [a] to [c]");

    ASSERT_TRUE(bob().CheckOut("3.sp"));
    EXPECT_FALSE(anna().RenameItemWithNewContent("3.sp", "4.sp", "x", ""));
    // Checked out by another user: false, and no box is added to the one already shown.
    EXPECT_EQ(ui->boxes.size(), 1) << "checked out: false without a box";
}

TEST_F(TAVROVSSFilesTest, ClosedConnectionFailsEveryOperation)
{
    TAVROVSS closed;
    closed.setGeneralWorkingFolder(annaDir.path());
    EXPECT_FALSE(closed.CheckOut("x.sp"));
    EXPECT_EQ(box(), "Could not check out|An error ocuured while trying to check out the item 'x.sp'.\r\n"
                     "(The SourceSafe database is not open)");
    EXPECT_FALSE(closed.ItemExists("x.sp"));
    EXPECT_FALSE(closed.UndoCheckout("x.sp"));
    // ItemExists added no box, which is why the undo box sits at index 1.
    EXPECT_EQ(box(1), "Could not undo check out|An error ocuured while trying to undo the check out for the item "
                      "'x.sp'.\r\n(The SourceSafe database is not open)");
    EXPECT_FALSE(closed.CheckIn("x.sp", "t", ""));
    EXPECT_EQ(ui->boxes.value(2).title, "Could not check in");
    EXPECT_FALSE(closed.GetLatestVersion("x.sp"));
    EXPECT_EQ(ui->boxes.value(3).text, "An error ocuured while trying to get the latest version of the item 'x.sp'.\r\n"
                                       "(The SourceSafe database is not open)");
    // Items raises on a closed connection instead of showing a box.
    EXPECT_THROW(closed.Items("", false, false), TAVROError);
}
