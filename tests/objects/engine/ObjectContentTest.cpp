// Working files, texts from the store, dates and the drop script.
#include "ObjectEngineFixture.h"

#include "core/TAVROFields.h"
#include "core/modFSO.h"

using namespace enginetest;

namespace {

// Adds nothing to EngineTest, so each test here gets its own store project, the server connection
// and the filled icon list.
class ObjectContent : public EngineTest {};

} // namespace

// A new object has no id, so FileName creates one empty file and returns it on each later call.
// setFileName swaps in the caller's file and deletes the generated one. The caller's file survives
// the object, which is destroyed at the end of the inner block.
TEST_F(ObjectContent, NewObjectKeepsOneEmptyTemporaryFileUntilGivenAnother)
{
    QString path;
    {
        auto it = newItem();
        path = it->FileName();
        EXPECT_EQ(path, annaFile("StoredProcedure_20040305140709_1001.sp"));
        // A second call returns the same path and makes no second temporary file.
        EXPECT_EQ(it->FileName(), path);
        EXPECT_TRUE(modFSO::FileExists(path));
        EXPECT_EQ(modFSO::ReadTextFile(path), "");
        const QString chosen = annaFile("mine.sql");
        modFSO::CreateTextFile(chosen, "CREATE PROC p AS SELECT 1");
        it->setFileName(chosen);
        EXPECT_FALSE(modFSO::FileExists(path));
        EXPECT_EQ(it->FileName(), chosen);
        // path now names the caller's file, so the check after the block shows whether destroying
        // the object removed it.
        path = chosen;
    }
    // The user's own file outlives the object.
    EXPECT_TRUE(modFSO::FileExists(path));

    // Once the object has a database id, setFileName has no effect: the working file stays named
    // after the id plus the type's extension.
    auto existing = item("700001");
    existing->setFileName(annaFile("other.sql"));
    EXPECT_EQ(existing->FileName(), annaFile("700001.sp"));
}

TEST_F(ObjectContent, FileNameFetchesAMissingOrStaleWorkingFile)
{
    addFile("700010.sp", "CREATE PROCEDURE a AS SELECT 1");
    auto it = item("700010");
    // Refresh reads the store state before the file is removed, so FileName has a stored text to
    // fetch.
    it->Refresh();
    const QString path = annaFile("700010.sp");
    modFSO::DeleteFile(path);
    EXPECT_EQ(it->FileName(), path);
    EXPECT_EQ(modFSO::ReadTextFile(path), "CREATE PROCEDURE a AS SELECT 1");

    // bob checks in a newer text: anna's read-only copy is replaced on open.
    ASSERT_TRUE(bob().CheckOut("700010.sp", true));
    // After this check-in the store holds a newer text than anna's copy, and the next FileName
    // call rewrites that copy.
    ASSERT_TRUE(bob().CheckIn("700010.sp", "CREATE PROCEDURE a AS SELECT 2", "", true));
    EXPECT_EQ(it->FileName(), path);
    EXPECT_EQ(modFSO::ReadTextFile(path), "CREATE PROCEDURE a AS SELECT 2");

    // Checked out by anna but the working file is gone (another machine):
    // the latest checked-in text becomes the working file.
    ASSERT_TRUE(anna().CheckOut("700010.sp", true));
    // Refreshes so the object's state includes anna's new checkout before her working file is
    // deleted.
    it->Refresh();
    modFSO::DeleteFile(path, true);
    EXPECT_EQ(it->FileName(), path);
    EXPECT_EQ(modFSO::ReadTextFile(path), "CREATE PROCEDURE a AS SELECT 2");
    // While anna holds it, her edited working file is hers.
    vsstest::writeBytes(path, "edited");
    // The edited bytes stay even though they differ from the store's latest text.
    EXPECT_EQ(it->FileName(), path);
    EXPECT_EQ(vsstest::readBytes(path), "edited");
    EXPECT_EQ(boxes(), QStringList());
}

// With no arguments GetContent gives the latest text, a second argument picks a version, and a
// third argument of true gives the alter form. A first argument of 3, or version 7 of an item with
// two versions, yields an empty string.
TEST_F(ObjectContent, ContentByLocationVersionAndAlterForm)
{
    addFile("700020.sp", "/* create it */\r\nCREATE PROCEDURE a AS SELECT 1");
    ASSERT_TRUE(anna().ChangeItemContent("700020.sp", "/* create it */\r\ncreate PROCEDURE a AS SELECT 2", "", true));
    auto it = item("700020");
    EXPECT_EQ(it->GetContent(), "/* create it */\r\ncreate PROCEDURE a AS SELECT 2");
    EXPECT_EQ(it->GetContent(1, 1), "/* create it */\r\nCREATE PROCEDURE a AS SELECT 1");
    // Only the statement's create becomes ALTER, matched regardless of case (lowercase create
    // turns into uppercase ALTER), while the word inside the leading comment is kept.
    EXPECT_EQ(it->GetContent(1, -1, true), "/* create it */\r\nALTER PROCEDURE a AS SELECT 2");
    EXPECT_EQ(it->GetContent(3), "");
    EXPECT_EQ(it->GetContent(1, 7), "");

    // A deleted object's versions come from its deleted file.
    ASSERT_TRUE(anna().RemoveItem("700020.sp", true));
    // After RemoveItem, version 1 and the latest text are read from the deleted file.
    EXPECT_EQ(it->GetContent(1, 1), "/* create it */\r\nCREATE PROCEDURE a AS SELECT 1");
    EXPECT_EQ(it->GetContent(), "/* create it */\r\ncreate PROCEDURE a AS SELECT 2");
    EXPECT_TRUE(it->IsDeleted());
    EXPECT_EQ(boxes(), QStringList());
}

TEST_F(ObjectContent, DatesAndSummaryFromTheHistory)
{
    // For an id with no history, FirstDate is later than LastDate, and DateSummary gives four rows
    // that each hold one empty string.
    auto none = item("700030");
    EXPECT_EQ(none->FirstDate(), "2100.01.01");
    EXPECT_EQ(none->LastDate(), "1900.01.01");
    EXPECT_EQ(none->DateSummary(), QList<QStringList>(4, QStringList(1)));

    addFile("700031.sp", "CREATE PROCEDURE a AS SELECT 1");
    // One hour on the test clock separates the two versions, hence 14:07:09 and 15:07:09 below.
    s.clock->advanceSeconds(3600);
    ASSERT_TRUE(anna().ChangeItemContent("700031.sp", "CREATE PROCEDURE a AS SELECT 2", "second", true));
    auto it = item("700031");
    EXPECT_EQ(it->FirstDate(), "05.03.2004 14:07:09");
    EXPECT_EQ(it->LastDate(), "05.03.2004 15:07:09");
    // Rows 1 to 3 hold dates, comments and version numbers, each led by an empty entry. Passing
    // false reverses the order, so row 3 reads 2 then 1.
    const QList<QStringList> asc = it->DateSummary();
    EXPECT_EQ(asc[1], QStringList({"", "05.03.2004 14:07:09", "05.03.2004 15:07:09"}));
    EXPECT_EQ(asc[2], QStringList({"", "created", "second"}));
    EXPECT_EQ(asc[3], QStringList({"", "1", "2"}));
    EXPECT_EQ(it->DateSummary(false)[3], QStringList({"", "2", "1"}));

    ASSERT_TRUE(anna().RemoveItem("700031.sp", true));
    EXPECT_EQ(it->LastDate(), "05.03.2004 15:07:09");
}

// Owner and name are each bracketed with any ] doubled, and inside the OBJECT_ID literal a ' is
// doubled too. Example: owner o]' becomes [o]]''] in the literal but [o]]'] after DROP. An empty
// owner drops the owner part and its dot, and each kind has its own existence test.
TEST_F(ObjectContent, DropScriptNamesExactlyTheObject)
{
    struct Case {
        VersionedObjectKind kind;
        const char* owner;
        const char* name;
        const char* script;
    };
    const QList<Case> cases = {
        {VersionedObjectKind::StoredProcedure, "dbo", "usp_x",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[usp_x]') AND "
         "OBJECTPROPERTY(id, N'IsProcedure') = 1) \r\n\t DROP PROCEDURE [dbo].[usp_x]"},
        {VersionedObjectKind::UserDefinedFunction, "", "fn_x",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[fn_x]') AND xtype IN (N'FN', N'IF', "
         "N'TF') ) \r\n\t DROP FUNCTION [fn_x]"},
        {VersionedObjectKind::View, "o]'", "a]b'c",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[o]]''].[a]]b''c]') AND "
         "OBJECTPROPERTY(id, N'IsView') = 1) \r\n\t DROP VIEW [o]]'].[a]]b'c]"},
    };
    for (const Case& c : cases) {
        TAVROObjectVSS engine;
        engine.Configure(TAVROObjectType::Get(c.kind));
        engine.setOwner(c.owner);
        engine.setName(c.name);
        EXPECT_EQ(engine.DropScript(), c.script);
    }
}

TEST_F(ObjectContent, KeywordListAndDriverPrefixForMessages)
{
    TAVROObjectVSS proc;
    proc.Configure(TAVROObjectType::Get(VersionedObjectKind::StoredProcedure));
    // Each keyword is in double quotes, joined by commas, with or before the last one.
    EXPECT_EQ(proc.GetParseKeywordsText(), "\"CREATE PROC\" or \"CREATE PROCEDURE\"");
    TAVROObjectVSS view;
    view.Configure(TAVROObjectType::Get(VersionedObjectKind::View));
    EXPECT_EQ(view.GetParseKeywordsText(), "\"CREATE VIEW\"");
    proc.setParse(modParser::ObjectKeywordPatterns({{"CREATE", "A"}, {"CREATE", "B"}, {"CREATE", "C"}}));
    EXPECT_EQ(proc.GetParseKeywordsText(), "\"CREATE A\", \"CREATE B\" or \"CREATE C\"");

    // The driver prefix is removed only when the message starts with it.
    EXPECT_EQ(TAVROObjectVSS::StripODBCErrorPrefix("[Microsoft][ODBC SQL Server Driver][SQL Server]Bad"), "Bad");
    EXPECT_EQ(TAVROObjectVSS::StripODBCErrorPrefix("x[Microsoft][ODBC SQL Server Driver][SQL Server]Bad"),
              "x[Microsoft][ODBC SQL Server Driver][SQL Server]Bad");
}

// These typed classes need no Configure call: their type name, extension, permission flag, parent
// type, icon and field count are already set.
TEST_F(ObjectContent, ConfigurationFollowsTheTypeTable)
{
    TAVROUserDefinedFunction fn;
    EXPECT_EQ(fn.ObjectType(), "UserDefinedFunction");
    EXPECT_EQ(fn.FileExtension(), ".udf");
    EXPECT_TRUE(fn.HasPermissions());
    TAVROTrigger trg;
    EXPECT_FALSE(trg.HasPermissions());
    EXPECT_EQ(trg.ParentObjectType(), "Triggers");
    EXPECT_EQ(trg.IconToUse(true), "TRIGGER");
    EXPECT_EQ(trg.GetFields()->Count(), 0);
}

// Setters change only the engine they are called on. Another engine configured from the same type,
// and one configured afterwards, still see the table's values.
TEST_F(ObjectContent, SettingChangesOnlyItsOwnEngine)
{
    const TAVROObjectType& type = TAVROObjectType::Get(VersionedObjectKind::StoredProcedure);
    TAVROObjectVSS changed, other;
    changed.Configure(type);
    other.Configure(type);
    for (TAVROObjectVSS* e : {&changed, &other}) {
        e->setDBID("42");
        e->setInSQL(true);
        e->setInVSS(true);
    }
    changed.setVSSExt(".x");
    changed.setIconPrefix("P:");
    changed.setParse(modParser::ObjectKeywordPatterns({{"CREATE", "A"}}));
    changed.setObjectPermissionExecuteOnly(false);
    changed.setVSSExt(".y"); // a second change on the engine's own copy

    // The file name is the id plus the extension: 42 plus .y, so the second setVSSExt replaced the
    // first.
    EXPECT_EQ(changed.VSSFileName(), "42.y");
    EXPECT_EQ(changed.IconToUse(), "P:CHECKEDIN");
    EXPECT_EQ(changed.GetParseKeywordsText(), "\"CREATE A\"");
    EXPECT_FALSE(changed.ObjectPermissionExecuteOnly());
    EXPECT_EQ(changed.ObjectType(), "StoredProcedure");

    TAVROObjectVSS later;
    later.Configure(type);
    for (TAVROObjectVSS* e : {&other, &later}) {
        EXPECT_EQ(e->VSSExt(), ".sp");
        EXPECT_EQ(e->IconPrefix(), "STOREDPROCEDURE:");
        EXPECT_EQ(e->GetParseKeywordsText(), "\"CREATE PROC\" or \"CREATE PROCEDURE\"");
        EXPECT_TRUE(e->ObjectPermissionExecuteOnly());
    }
    EXPECT_EQ(other.IconToUse(), "STOREDPROCEDURE:CHECKEDIN");
    // An engine never configured keeps the plain defaults.
    TAVROObjectVSS plain;
    EXPECT_EQ(plain.VSSExt(), "");
    // An engine with no type has no icon prefix, and with InSQL and InVSS never set its icon is
    // SQLBROKEN.
    EXPECT_EQ(plain.IconToUse(), "SQLBROKEN");
}

// SyncRemove(1) is refused while anna holds the checkout. Her edited working file and the store
// item stay, and one box titled Could not remove Item is shown.
TEST_F(ObjectContent, RemoveFromTheStoreRefusedWhileCheckedOutKeepsTheEditedFile)
{
    addFile("700040.sp", "CREATE PROCEDURE a AS SELECT 1");
    ASSERT_TRUE(anna().CheckOut("700040.sp", true));
    vsstest::writeBytes(annaFile("700040.sp"), "my edits");
    auto it = item("700040");
    it->Refresh();
    EXPECT_FALSE(it->SyncRemove(1));
    EXPECT_EQ(vsstest::readBytes(annaFile("700040.sp")), "my edits");
    EXPECT_TRUE(anna().ItemExists("700040.sp"));
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.value(0).title, "Could not remove Item");
    // These three calls also return false but show no further box, so the count stays at one.
    EXPECT_FALSE(it->SyncAdd(0));
    EXPECT_FALSE(it->SyncChange(3));
    EXPECT_FALSE(it->SyncRemove(-1));
    EXPECT_EQ(ui->boxes.size(), 1);
}
