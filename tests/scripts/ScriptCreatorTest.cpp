/*
 * Tests the script creator's settings handling. SaveDocumentSettings writes a fixed XML form
 * without the password, and LoadDocumentSettings or ReadSettingsText read it back. Reading is
 * lenient about bad values but exact about element names. ScriptSettingsPath keeps project names
 * from leading out of the user folder, the ScriptCreatorObjects list renumbers after a removal,
 * and ScriptSettingsFile reports an unusable folder once and derives the initial time frame. Tests
 * that need a read-only folder are skipped when the process can still write to it.
 */
#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "core/modFSO.h"
#include "platform/ui/ScriptedUiService.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptSettingsFile.h"

#include "../support/Unwritable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Joins the inner element texts in the order Settings, Database, VSS under the root; a part left
// empty is simply absent.
QString wrap(const QString& settings, const QString& database = {}, const QString& vss = {})
{
    return QStringLiteral("<ScriptCreator>") + settings + database + vss + QStringLiteral("</ScriptCreator>");
}

} // namespace

TEST(ScriptCreator, WritesTheSettingsFileByteForByte)
{
    ScriptCreator c;
    c.setOptionSelected(2);
    c.setFileName(QStringLiteral("/home/anna/scripts/Sales & Co.sql"));
    c.setCreatePermission(true);
    c.SQLConnection()->setServer(QStringLiteral("SQL01"));
    c.SQLConnection()->setUseWinNTAuth(true);
    c.SQLConnection()->setDatabase(QStringLiteral("Sales_Test"));
    // The password is set only so the test can show it never reaches the file.
    c.SQLConnection()->setPassword(QStringLiteral("s3cret"));
    c.setVSSStart(QStringLiteral("01.03.2004"));
    // The start has no time and the end has one; both are written exactly as given.
    c.setVSSEnd(QStringLiteral("31.03.2004 17:30:00"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p_scripts.xml"));
    c.SaveDocumentSettings(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The expected text fixes attribute order, the escaped ampersand, yes/no booleans, the user
    // name shown for Windows authentication and the absence of an XML declaration.
    EXPECT_EQ(bytes.toStdString(),
              R"x(<ScriptCreator><Settings option="2" filename="/home/anna/scripts/Sales &amp; Co.sql" dropobjects="no" createpermission="yes"/><Database server="SQL01" username="(Windows authentication)" usewinauth="yes" database="Sales_Test"/><VSS from="01.03.2004" until="31.03.2004 17:30:00" today="no"/></ScriptCreator>)x");
    EXPECT_FALSE(bytes.contains("s3cret"));

    // Read back: every saved member, no password.
    ScriptCreator back;
    back.LoadDocumentSettings(path);
    EXPECT_EQ(back.OptionSelected(), 2);
    EXPECT_EQ(back.FileName(), c.FileName());
    EXPECT_TRUE(back.CreatePermission());
    EXPECT_FALSE(back.DropObjects());
    EXPECT_EQ(back.SQLConnection()->Server(), QStringLiteral("SQL01"));
    EXPECT_TRUE(back.SQLConnection()->UseWinNTAuth());
    EXPECT_EQ(back.SQLConnection()->UserName(), QStringLiteral("(Windows authentication)"));
    EXPECT_EQ(back.SQLConnection()->Database(), QStringLiteral("Sales_Test"));
    // The reloaded password stays empty because the file never held one.
    EXPECT_TRUE(back.SQLConnection()->Password().isEmpty());
    EXPECT_EQ(back.VSSStart(), c.VSSStart());
    EXPECT_EQ(back.VSSEnd(), c.VSSEnd());
}

TEST(ScriptCreator, ValuesWithLineEndsAndQuotesRoundTrip)
{
    ScriptCreator c;
    // The file name holds a quote, angle brackets, CR, LF and tab, and the user name an apostrophe
    // and an ampersand. XML readers turn raw line ends and tabs in attributes into spaces, so this
    // round trip passes only if they are written as character references.
    c.setFileName(QStringLiteral("/tmp/a\"b<c>\r\n\td.sql"));
    c.SQLConnection()->setUserName(QStringLiteral("o'neil & co"));
    ScriptCreator back;
    back.ReadSettingsText(c.SettingsText());
    EXPECT_EQ(back.FileName(), c.FileName());
    EXPECT_EQ(back.SQLConnection()->UserName(), c.SQLConnection()->UserName());
}

// Each case starts from option 1 with drop objects on, reads a text and checks what changed; an
// ignored value leaves the starting value in place.
TEST(ScriptCreator, ReadsLeniently)
{
    struct Case {
        const char* what;
        QString text;
        qint32 option;
        bool dropObjects;
        QString fileName;
        QString from;
    };
    const QString s = QStringLiteral("<Settings option=\"%1\" dropobjects=\"%2\"/>");
    // The option takes numbers from 1 to 4, and fractions round half to even, so 2.5 gives 2 and
    // 4.4 gives 4. 0, 5, -1, empty and non-numeric text are ignored. Only the exact text yes turns
    // drop objects on; any other present value turns it off. Attribute names match in any case,
    // but element names only exactly. Only the first Settings element counts, a malformed document
    // changes nothing, and a VSS date that does not parse is dropped.
    const Case cases[] = {
        {"option 3", wrap(s.arg("3", "yes")), 3, true, {}, {}},
        {"option 4.4 rounds to 4", wrap(s.arg("4.4", "yes")), 4, true, {}, {}},
        {"option 2.5 rounds to even", wrap(s.arg("2.5", "no")), 2, false, {}, {}},
        {"option 0 ignored", wrap(s.arg("0", "no")), 1, false, {}, {}},
        {"option 5 ignored", wrap(s.arg("5", "no")), 1, false, {}, {}},
        {"option -1 ignored", wrap(s.arg("-1", "no")), 1, false, {}, {}},
        {"option empty ignored", wrap(s.arg("", "no")), 1, false, {}, {}},
        {"option word ignored", wrap(s.arg("two", "no")), 1, false, {}, {}},
        {"YES is not yes", wrap(s.arg("1", "YES")), 1, false, {}, {}},
        {"true is not yes", wrap(s.arg("1", "true")), 1, false, {}, {}},
        {"1 is not yes", wrap(s.arg("1", "1")), 1, false, {}, {}},
        {"attribute names in any case",
         wrap(QStringLiteral("<Settings OPTION=\"3\" FileName=\"x.sql\" DropObjects=\"yes\"/>")), 3, true,
         QStringLiteral("x.sql"), {}},
        {"element names exactly", wrap(QStringLiteral("<settings option=\"3\" dropobjects=\"yes\"/>")), 1, true, {}, {}},
        {"root name exactly",
         QStringLiteral("<scriptcreator><Settings option=\"3\" dropobjects=\"no\"/></scriptcreator>"), 1, true, {}, {}},
        {"only the first Settings",
         wrap(s.arg("3", "no") + QStringLiteral("<Settings option=\"4\" dropobjects=\"yes\"/>")), 3, false, {}, {}},
        {"close tag form", wrap(QStringLiteral("<Settings option=\"3\" dropobjects=\"no\"></Settings>")), 3, false, {}, {}},
        {"malformed", QStringLiteral("<ScriptCreator><Settings option=\"3\" dropobjects=\"no\">"), 1, true, {}, {}},
        {"not a date", wrap({}, {}, QStringLiteral("<VSS from=\"yesterday\"/>")), 1, true, {}, {}},
        {"a date", wrap({}, {}, QStringLiteral("<VSS from=\"01.03.2004 10:00:00\"/>")), 1, true, {},
         QStringLiteral("01.03.2004 10:00:00")},
    };
    for (const Case& c : cases) {
        ScriptCreator sc;
        // These start values differ from what most cases read, so a case that expects them shows
        // the text was ignored.
        sc.setOptionSelected(1);
        sc.setDropObjects(true);
        sc.ReadSettingsText(c.text);
        EXPECT_EQ(sc.OptionSelected(), c.option) << c.what;
        EXPECT_EQ(sc.DropObjects(), c.dropObjects) << c.what;
        EXPECT_EQ(sc.FileName(), c.fileName) << c.what;
        EXPECT_EQ(sc.VSSStart(), c.from) << c.what;
    }
}

TEST(ScriptCreator, SettingsPathStaysInTheUserFolder)
{
    const QString folder = QStringLiteral("/data/anna");
    // Slashes and backslashes in the project name become underscores before _scripts.xml is
    // appended, so ../../etc/x becomes .._.._etc_x_scripts.xml inside the folder.
    const struct {
        QString project;
        QString file;
    } cases[] = {
        {QStringLiteral("Sales"), QStringLiteral("Sales_scripts.xml")},
        {QStringLiteral("../../etc/x"), QStringLiteral(".._.._etc_x_scripts.xml")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b_scripts.xml")},
        {QStringLiteral(".."), QStringLiteral(".._scripts.xml")},
    };
    for (const auto& c : cases) {
        const QString path = ScriptCreator::ScriptSettingsPath(folder, c.project);
        EXPECT_EQ(path, folder + u'/' + c.file) << c.project.toStdString();
        // Besides the text, the resolved parent is checked, so no name can place the file outside
        // folder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
    }
}

TEST(ScriptCreator, ObjectListKeepsIndexesInOrder)
{
    ScriptCreatorObjects list;
    auto a = list.Add();
    auto b = list.Add();
    auto c = list.Add();
    // New entries start with version -1, the same value VersionInTimeFrame gives when no version
    // falls in the frame.
    EXPECT_EQ(b->VersionNumber(), -1);
    // Items are 1-based; removing the second shifts the third down, and its Index follows its new
    // position.
    list.Remove(2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1), a);
    EXPECT_EQ(list.Item(2), c);
    EXPECT_EQ(c->Index(), 2);
    // Index 0 and an index past the count both throw TAVROError.
    EXPECT_THROW(list.Item(0), TAVROError);
    EXPECT_THROW(list.Remove(3), TAVROError);
}

TEST(ScriptCreator, UnwritableFileRaisesAndKeepsState)
{
    QTemporaryDir dir;
    Unwritable locked(dir.path());
    // If the lock does not take effect for this process, the write would succeed, so the test is
    // skipped.
    if (locked.writable())
        GTEST_SKIP() << "the folder stays writable for this process";
    ScriptCreator c;
    c.setOptionSelected(3);
    // The failed save throws TAVROError and leaves the creator's values as they were.
    EXPECT_THROW(c.SaveDocumentSettings(dir.filePath(QStringLiteral("x_scripts.xml"))), TAVROError);
    EXPECT_EQ(c.OptionSelected(), 3);
}

TEST(ScriptSettingsFile, UnwritableUserFolderIsReportedOnce)
{
    QTemporaryDir dir;
    Unwritable locked(dir.path());
    if (locked.writable())
        GTEST_SKIP() << "the folder stays writable for this process";
    // A scripted UI service records message boxes instead of showing them; the previous service is
    // restored before the fatal assertion, so a failure there cannot leave the scripted service
    // installed.
    auto service = std::make_shared<ui::ScriptedService>();
    const auto previous = ui::setService(service);
    // The user folder lies below the locked folder, so it cannot be created.
    ScriptSettingsFile file(dir.filePath(QStringLiteral("anna")), QStringLiteral("Sales"));
    ScriptCreator c;
    // The load and both saves fail, yet exactly one exclamation box is recorded, so the failure is
    // reported once rather than once per call.
    EXPECT_FALSE(file.Load(c));
    c.setOptionSelected(2);
    EXPECT_FALSE(file.Save(c));
    EXPECT_FALSE(file.Save(c));
    ui::setService(previous);
    ASSERT_EQ(service->boxes.size(), 1);
    EXPECT_EQ(service->boxes[0].icon, ui::Icon::Exclamation);
    // A failed save does not change the creator.
    EXPECT_EQ(c.OptionSelected(), 2);
}

TEST(ScriptSettingsFile, SavesLoadsAndFillsTheTimeFrame)
{
    QTemporaryDir dir;
    // The nested user folder does not exist yet; Load creates it and succeeds with no file to
    // read.
    ScriptSettingsFile file(dir.filePath(QStringLiteral("a/anna")), QStringLiteral("Sales"));
    ScriptCreator c;
    ASSERT_TRUE(file.Load(c)); // creates the folder, no file yet
    // For midnight, DateText gives the date alone, 01.03.2004.
    c.setVSSStart(ScriptSettingsFile::DateText(QDateTime(QDate(2004, 3, 1), QTime(0, 0))));
    EXPECT_EQ(c.VSSStart(), QStringLiteral("01.03.2004"));
    ASSERT_TRUE(file.Save(c));
    ScriptCreator back;
    ASSERT_TRUE(file.Load(back));
    int asked = 0;
    QDateTime from, until;
    // The callback is asked once. from comes from the saved start, not from the callback's first
    // value. until comes from the callback's last value, because no end was saved.
    ScriptSettingsFile::InitialTimeFrame(back, [&](QString& first, QString& last) {
        ++asked;
        first = QStringLiteral("2100.01.01");
        last = QStringLiteral("31.03.2004 17:30:00");
    }, from, until);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(from, QDateTime(QDate(2004, 3, 1), QTime(0, 0)));
    EXPECT_EQ(until, QDateTime(QDate(2004, 3, 31), QTime(17, 30)));
}
