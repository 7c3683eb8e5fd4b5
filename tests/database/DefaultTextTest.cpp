/*
 * Checks the per-user default texts: one file per object type code, named after the code with a
 * .default ending, in a folder of the user's name below the XDG data folder. Reading an absent
 * text gives an empty string and creates nothing, and writing stores the UTF-8 bytes unchanged. A
 * different data folder keeps a separate set, and a code that climbs out of the folder is neither
 * read nor written.
 */
#include "DatabaseFixture.h"

#include "core/TAVROError.h"
#include "core/modWindowsUser.h"

#include <QDir>
#include <QFile>

namespace {

const char* const kCodes[] = {"StoredProcedures", "Views", "UserDefinedFunctions", "Triggers"};

QByteArray bytes(const QString& path)
{
    QFile f(path);
    // An unreadable file yields the marker "<missing>", so a file written empty (compared with ""
    // below) is told apart from one never written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using DefaultTexts = DatabaseFixture;

} // namespace

TEST_F(DefaultTexts, FolderIsNamedAfterTheUserBelowTheDataFolder)
{
    EXPECT_EQ(TAVRODatabase::UserFolder(),
              dir.filePath("data") + "/Kolmstead/" + modWindowsUser::GetWindowsUserName() + "/");
    // Both an empty and a relative data folder are ignored, and the folder falls back to
    // .local/share below the home folder.
    for (const char* unusable : {"", "relative/data"}) {
        qputenv("XDG_DATA_HOME", unusable);
        EXPECT_EQ(TAVRODatabase::UserFolder(),
                  QDir::homePath() + "/.local/share/Kolmstead/" + modWindowsUser::GetWindowsUserName() + "/");
    }
}

TEST_F(DefaultTexts, StoredPerTypeAndReadBackByteForByte)
{
    for (const char* code : kCodes)
        EXPECT_EQ(db.GetDefaultText(code), "") << code;
    EXPECT_FALSE(QFile::exists(dir.filePath("data"))); // reading creates nothing

    // Mixed CRLF and LF endings and non-ASCII letters: the file must hold exactly the UTF-8 bytes,
    // with no line-ending change.
    const QString text = QString::fromUtf8("CREATE PROCEDURE [<Owner>].[<Name>]\r\nAS\n-- Grüße\r\n");
    db.SetDefaultText("StoredProcedures", text);
    EXPECT_EQ(bytes(TAVRODatabase::UserFolder() + "StoredProcedures.default"), text.toUtf8());
    EXPECT_EQ(db.GetDefaultText("StoredProcedures"), text);
    EXPECT_EQ(db.GetDefaultText("Views"), "");

    db.SetDefaultText("StoredProcedures", "second");
    EXPECT_EQ(db.GetDefaultText("StoredProcedures"), "second");
    db.SetDefaultText("Views", "");
    EXPECT_EQ(bytes(TAVRODatabase::UserFolder() + "Views.default"), "");
    EXPECT_EQ(db.GetDefaultText("Views"), "");
}

TEST_F(DefaultTexts, EachUserKeepsTheirOwn)
{
    db.SetDefaultText("Triggers", "mine");
    {
        ScopedEnv other("XDG_DATA_HOME", dir.filePath("other"));
        EXPECT_EQ(db.GetDefaultText("Triggers"), "");
        db.SetDefaultText("Triggers", "theirs");
        EXPECT_EQ(db.GetDefaultText("Triggers"), "theirs");
    }
    EXPECT_EQ(db.GetDefaultText("Triggers"), "mine");
}

TEST_F(DefaultTexts, CodeThatNamesAnotherFolderIsRefused)
{
    // Writing first creates the user folder, so "../x" taken from it points at
    // Kolmstead/x.default, the file written next.
    db.SetDefaultText("Views", "v");
    const QString outside = dir.filePath("data") + "/Kolmstead/x.default";
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("outside");
    f.close();

    // That file holds "outside", yet the read gives an empty string; the refused write raises
    // error 52 from TAVRODatabase and leaves the file as it was.
    EXPECT_EQ(db.GetDefaultText("../x"), "");
    try {
        db.SetDefaultText("../x", "changed");
        ADD_FAILURE() << "no error";
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.number(), 52);
        EXPECT_EQ(e.source(), "TAVRODatabase");
    }
    EXPECT_EQ(bytes(outside), "outside");
}
