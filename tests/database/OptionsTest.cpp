/*
 * Checks the option getters and setters of TAVRODatabase against the registry file. It covers the
 * defaults of an empty store, which stored texts each getter accepts, how the screen's size bounds
 * some values, and the exact file the setters leave. Values are written through Registry under the
 * options key. Each getter is wrapped as a function that returns text, so one table can hold
 * getters of different types. A value that fails its check reads as the getter's default, and
 * reading alone must never create the file.
 */
#include "DatabaseFixture.h"

#include "core/Registry.h"

#include <QFile>

#include <functional>

namespace {

using Getter = std::function<QString(const TAVRODatabase&)>;

// Turns a getter of any return type into one returning text: QString passes through, bool becomes
// true or false, and numbers go through QString::number. if constexpr keeps only the branch that
// matches T, so each lambda returns QString.
template <class T> Getter get(T (TAVRODatabase::*getter)() const)
{
    return [getter](const TAVRODatabase& db) {
        if constexpr (std::is_same_v<T, QString>)
            return (db.*getter)();
        else if constexpr (std::is_same_v<T, bool>)
            return QString((db.*getter)() ? "true" : "false");
        else
            return QString::number((db.*getter)());
    };
}

class Options : public DatabaseFixture {
protected:
    // Writes through Registry under the options key, the same place the getters read from.
    void store(const QString& name, const QString& text)
    {
        Registry().WriteValue(Registry::HKEY_CURRENT_USER, kOptionsKey, name, text);
    }
    // Deleting the registry file empties the store, so each case sees only the values it writes.
    void clear() { QFile::remove(file.path()); }
};

} // namespace

TEST_F(Options, EmptyStoreGivesEveryDefaultAndWritesNothing)
{
    const struct {
        const char* name;
        Getter read;
        QString expected;
    } cases[] = {
        {"OpenMostRecent", get(&TAVRODatabase::OpenMostRecent), "false"},
        {"WindowHeight", get(&TAVRODatabase::WindowHeight), "8580"},
        {"WindowWidth", get(&TAVRODatabase::WindowWidth), "10320"},
        {"WindowState", get(&TAVRODatabase::WindowState), "0"},
        {"DBTWidth", get(&TAVRODatabase::DBTWidth), "2865"},
        {"DBTVisible", get(&TAVRODatabase::DBTVisible), "true"},
        {"ExtraPanelVisible", get(&TAVRODatabase::ExtraPanelVisible), "true"},
        {"ExtraPanelHeight", get(&TAVRODatabase::ExtraPanelHeight), "-1"},
        {"diffRect", get(&TAVRODatabase::diffRect), "100, 100, 600, 400"},
        {"diffLeft", get(&TAVRODatabase::diffLeft), "100"},
        {"diffTop", get(&TAVRODatabase::diffTop), "100"},
        {"diffRight", get(&TAVRODatabase::diffRight), "600"},
        {"diffBottom", get(&TAVRODatabase::diffBottom), "400"},
        {"diffMaximized", get(&TAVRODatabase::diffMaximized), "false"},
        {"ShowMainStatusBar", get(&TAVRODatabase::ShowMainStatusBar), "true"},
        {"ShowDescriptionPrompt", get(&TAVRODatabase::ShowDescriptionPrompt), "false"},
        {"ShowDescriptionInDBT", get(&TAVRODatabase::ShowDescriptionInDBT), "false"},
        {"ShowOwnerNameInName", get(&TAVRODatabase::ShowOwnerNameInName), "false"},
        {"ShowOwnerNameInProp", get(&TAVRODatabase::ShowOwnerNameInProp), "false"},
        {"DocGenType", get(&TAVRODatabase::DocGenType), "0"},
        {"DocGenFileName", get(&TAVRODatabase::DocGenFileName), ""},
        {"DocGenTempalte", get(&TAVRODatabase::DocGenTempalte), ""},
        {"ShowSaveChangesNew", get(&TAVRODatabase::ShowSaveChangesNew), "true"},
        {"ShowSaveChangesEdit", get(&TAVRODatabase::ShowSaveChangesEdit), "true"},
        {"ShowSaveChangesPermission", get(&TAVRODatabase::ShowSaveChangesPermission), "0"},
        {"SaveChangesEditDefault", get(&TAVRODatabase::SaveChangesEditDefault), "0"},
        {"SaveChangesNewDefault", get(&TAVRODatabase::SaveChangesNewDefault), "0"},
        {"ShowPermissionsOnNewObjectCreate", get(&TAVRODatabase::ShowPermissionsOnNewObjectCreate), "false"},
        {"ShowCommentPrompt", get(&TAVRODatabase::ShowCommentPrompt), "true"},
        {"ChildWindowState", get(&TAVRODatabase::ChildWindowState), "0"},
        {"ChildWindowWidth", get(&TAVRODatabase::ChildWindowWidth), "5000"},
        {"ChildWindowHeight", get(&TAVRODatabase::ChildWindowHeight), "5000"},
        {"ShowPermissionsInDBT", get(&TAVRODatabase::ShowPermissionsInDBT), "0"},
        {"ShowPermissionsInEditor", get(&TAVRODatabase::ShowPermissionsInEditor), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(db), c.expected) << c.name;
    // Asking for every default must not create the registry file.
    EXPECT_FALSE(QFile::exists(file.path()));
}

// Each case starts from an empty store holding only its own values.
TEST_F(Options, StoredTextsAreCheckedAgainstTheirRowsAndTheScreen)
{
    // Each row stores one or more texts and names the getter to read back. Window height must lie
    // from 1001 up to just below the screen's 11520 twips, so 1000 and 11520 fall back to 8580
    // while 1001 and 11519 stay. Texts are trimmed and may use an exponent, and halves round to
    // even: 6000.5 gives 6000, 6001.5 gives 6002, and both 1.5 and 2.5 give state 2. Hex, digit
    // grouping and inf read as defaults.
    const struct {
        QList<std::pair<QString, QString>> values;
        Getter read;
        QString expected;
    } cases[] = {
        // The main window within 1001 and the screen (11520 x 15360 twips).
        {{{"WinHeight", "1000"}}, get(&TAVRODatabase::WindowHeight), "8580"},
        {{{"WinHeight", "1001"}}, get(&TAVRODatabase::WindowHeight), "1001"},
        {{{"WinHeight", "11519"}}, get(&TAVRODatabase::WindowHeight), "11519"},
        {{{"WinHeight", "11520"}}, get(&TAVRODatabase::WindowHeight), "8580"},
        {{{"WinHeight", " 6000.5 "}}, get(&TAVRODatabase::WindowHeight), "6000"},
        {{{"WinHeight", "6001.5"}}, get(&TAVRODatabase::WindowHeight), "6002"},
        {{{"WinHeight", "6e3"}}, get(&TAVRODatabase::WindowHeight), "6000"},
        {{{"WinHeight", "0x1770"}}, get(&TAVRODatabase::WindowHeight), "8580"},
        {{{"WinHeight", "6,000"}}, get(&TAVRODatabase::WindowHeight), "8580"},
        {{{"WinHeight", "inf"}}, get(&TAVRODatabase::WindowHeight), "8580"},
        {{{"WinWidth", "15359"}}, get(&TAVRODatabase::WindowWidth), "15359"},
        {{{"WinWidth", "15360"}}, get(&TAVRODatabase::WindowWidth), "10320"},
        {{{"WinWidth", "99999999999"}}, get(&TAVRODatabase::WindowWidth), "10320"},
        {{{"WinState", "1"}}, get(&TAVRODatabase::WindowState), "0"},
        {{{"WinState", "2"}}, get(&TAVRODatabase::WindowState), "2"},
        {{{"WinState", "1.5"}}, get(&TAVRODatabase::WindowState), "2"},
        {{{"WinState", "2.5"}}, get(&TAVRODatabase::WindowState), "2"},
        {{{"WinState", "max"}}, get(&TAVRODatabase::WindowState), "0"},
        {{{"DatabaseListWidth", "1"}}, get(&TAVRODatabase::DBTWidth), "1"},
        {{{"DatabaseListWidth", "0"}}, get(&TAVRODatabase::DBTWidth), "2865"},
        // The extra panel is in pixels: 768 is the screen's height.
        {{{"ExtraInfoHeight", "767"}}, get(&TAVRODatabase::ExtraPanelHeight), "767"},
        {{{"ExtraInfoHeight", "768"}}, get(&TAVRODatabase::ExtraPanelHeight), "-1"},
        {{{"ExtraInfoHeight", "-5"}}, get(&TAVRODatabase::ExtraPanelHeight), "-1"},
        // Flags: only the exact text of the other state counts.
        {{{"DatabaseList", "no"}}, get(&TAVRODatabase::DBTVisible), "true"},
        {{{"DatabaseList", " 0"}}, get(&TAVRODatabase::DBTVisible), "true"},
        {{{"DatabaseList", "0"}}, get(&TAVRODatabase::DBTVisible), "false"},
        {{{"ExtraInfo", "0"}}, get(&TAVRODatabase::ExtraPanelVisible), "false"},
        {{{"ProjectToOpen", "yes"}}, get(&TAVRODatabase::OpenMostRecent), "false"},
        {{{"ProjectToOpen", "1"}}, get(&TAVRODatabase::OpenMostRecent), "true"},
        {{{"ItemOwnerName", "1"}}, get(&TAVRODatabase::ShowOwnerNameInName), "true"},
        {{{"ItemPropOwnerName", "true"}}, get(&TAVRODatabase::ShowOwnerNameInProp), "false"},
        {{{"ShowSaveChangesPromptEdit", "0"}}, get(&TAVRODatabase::ShowSaveChangesEdit), "false"},
        // Whole numbers: no fraction, and no rounding.
        {{{"SaveChangesEditDefault", "2.5"}}, get(&TAVRODatabase::SaveChangesEditDefault), "0"},
        {{{"SaveChangesEditDefault", "0"}}, get(&TAVRODatabase::SaveChangesEditDefault), "0"},
        {{{"SaveChangesEditDefault", " 3 "}}, get(&TAVRODatabase::SaveChangesEditDefault), "3"},
        {{{"SaveChangesNewDefault", "3.0"}}, get(&TAVRODatabase::SaveChangesNewDefault), "3"},
        {{{"ChildWindowState", "1"}}, get(&TAVRODatabase::ChildWindowState), "0"},
        {{{"ChildWindowState", "2"}}, get(&TAVRODatabase::ChildWindowState), "2"},
        {{{"ChildWindowState", "1.6"}}, get(&TAVRODatabase::ChildWindowState), "0"},
        {{{"ChildWindowWidth", "99999"}}, get(&TAVRODatabase::ChildWindowWidth), "99999"},
        {{{"ChildWindowHeight", "0"}}, get(&TAVRODatabase::ChildWindowHeight), "5000"},
        // Modes 1 and 2 by their exact texts.
        {{{"ShowPermissionsInDBT", "3"}}, get(&TAVRODatabase::ShowPermissionsInDBT), "0"},
        {{{"ShowPermissionsInDBT", "2"}}, get(&TAVRODatabase::ShowPermissionsInDBT), "2"},
        {{{"ShowPermissionsInEditor", " 1"}}, get(&TAVRODatabase::ShowPermissionsInEditor), "0"},
        {{{"ShowSaveChangesPermission", "1"}}, get(&TAVRODatabase::ShowSaveChangesPermission), "1"},
        {{{"DocGenType", "1"}}, get(&TAVRODatabase::DocGenType), "-1"},
        {{{"DocGenType", "-1"}}, get(&TAVRODatabase::DocGenType), "0"},
        {{{"DocGenFileName", " /tmp/a b.docx "}}, get(&TAVRODatabase::DocGenFileName), " /tmp/a b.docx "},
        // The comparison window: right and bottom beyond what left and top give.
        {{{"DiffLeft", "1023"}}, get(&TAVRODatabase::diffLeft), "1023"},
        {{{"DiffLeft", "1024"}}, get(&TAVRODatabase::diffLeft), "100"},
        {{{"DiffTop", "768"}}, get(&TAVRODatabase::diffTop), "100"},
        {{{"DiffLeft", "700"}}, get(&TAVRODatabase::diffRight), "600"},
        {{{"DiffLeft", "700"}, {"DiffRight", "701"}}, get(&TAVRODatabase::diffRight), "701"},
        {{{"DiffLeft", "5000"}, {"DiffRight", "101"}}, get(&TAVRODatabase::diffRight), "101"},
        {{{"DiffTop", "300"}, {"DiffBottom", "300"}}, get(&TAVRODatabase::diffBottom), "400"},
        {{{"DiffBottom", "768"}}, get(&TAVRODatabase::diffBottom), "400"},
        {{{"DiffLeft", "1"}, {"DiffTop", "2"}, {"DiffRight", "3"}, {"DiffBottom", "4"}},
         get(&TAVRODatabase::diffRect), "1, 2, 3, 4"},
    };
    // Whole-number options refuse a true fraction but accept a zero one: 2.5 reads as 0 and 3.0 as
    // 3. The child window state is not rounded, so 1.6 gives 0 rather than 2. A diff right or
    // bottom counts only if it lies beyond the left or top the getter yields. DiffLeft 5000 is
    // refused, so left is 100 and right 101 stands. Bottom 300 over top 300 falls back to 400. A
    // right that was never stored reads as 600 even over a left of 700.
    for (const auto& c : cases) {
        clear();
        QString shown;
        for (const auto& [name, text] : c.values) {
            store(name, text);
            shown += name + "=" + text + " ";
        }
        // The stored pairs are printed with any failure, so the failing row can be told apart from
        // its neighbours.
        EXPECT_EQ(c.read(db), c.expected) << shown.toStdString();
    }
}

TEST_F(Options, ScreenBoundsAreReadAtEachCall)
{
    store("WinHeight", "9500");
    store("ExtraInfoHeight", "700");
    // Both values fit the default screen; only the screen's size changes after this, and the store
    // is left alone.
    EXPECT_EQ(db.WindowHeight(), 9500);
    EXPECT_EQ(db.ExtraPanelHeight(), 700);
    // 800 x 600 pixels.
    screen->screen.heightTwips = 9000;
    // At 9000 twips high, 9500 is past the screen and falls back to 8580. At the default 15 twips
    // per pixel (11520 / 768), the screen is 600 pixels high, so 700 falls back to -1.
    EXPECT_EQ(db.WindowHeight(), 8580);
    EXPECT_EQ(db.ExtraPanelHeight(), -1);
    // Pixels follow the twips of one pixel: 9000 / 12 is 750.
    screen->screen.twipsPerPixelY = 12;
    EXPECT_EQ(db.ExtraPanelHeight(), 700);
}

// Every setter once, on an empty store: the registry file as the options
// dialog and the windows leave it.
TEST_F(Options, SettersWriteTheGoldenRegistryFile)
{
    db.setOpenMostRecent(true);
    db.setWindowHeight(7000);
    db.setWindowWidth(99999); // no check of range when writing
    db.setWindowState(2);
    db.setWindowState(1); // minimised is not stored
    db.setDBTWidth(3000);
    db.setDBTVisible(false);
    db.setExtraPanelVisible(true);
    db.setExtraPanelHeight(-1);
    // Pieces are trimmed. The right of 5 is not beyond the left of 10, so the read-back gives the
    // default 600 in its place while 10, 20 and 40 stand.
    db.setDiffRect(" 10, 20 ,5, 40");
    db.setDiffMaximized(false);
    db.setShowMainStatusBar(false);
    db.setShowDescriptionPrompt(true);
    db.setShowDescriptionInDBT(true);
    db.setShowOwnerNameInName(true);
    db.setShowOwnerNameInProp(false);
    db.setDocGenType(-1);
    db.setDocGenFileName(QString::fromUtf8("/home/u/Döc \"x\".docx"));
    db.setDocGenTempalte("");
    db.setShowSaveChangesNew(false);
    db.setShowSaveChangesEdit(true);
    db.setShowSaveChangesPermission(2);
    db.setSaveChangesEditDefault(3);
    db.setSaveChangesNewDefault(0);
    db.setShowPermissionsOnNewObjectCreate(true);
    db.setShowCommentPrompt(false);
    db.setChildWindowState(1);
    db.setChildWindowWidth(6000);
    db.setChildWindowHeight(4000);
    db.setShowPermissionsInDBT(1);
    db.setShowPermissionsInEditor(2);

    QFile golden(QStringLiteral(TAVRO_DATABASE_TEST_DIR "/options.golden"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The raw file goes through registry::File::format before the comparison, so the golden file
    // holds that formatted text.
    EXPECT_EQ(registry::File::format(file.read()).toStdString(), golden.readAll().toStdString());

    // Read back through the getters: the writes that readers refuse.
    EXPECT_EQ(db.WindowState(), 2);
    // Child state 1 was written, but it reads back as 0, as the main window's minimised state
    // does.
    EXPECT_EQ(db.ChildWindowState(), 0);
    EXPECT_EQ(db.DocGenType(), 0);
    // 99999 was stored without a check but lies beyond the 15360-twip screen, so the getter gives
    // 10320.
    EXPECT_EQ(db.WindowWidth(), 10320);
    EXPECT_EQ(db.diffRect(), "10, 20, 600, 40");
}

TEST_F(Options, DiffRectStoresOnlyTheNumbersItIsGiven)
{
    // A full rectangle first, so each later partial write shows which pieces it replaced.
    db.setDiffRect("10, 20, 300, 400");
    // Pieces go in the order left, top, right, bottom. 7 replaces left, x and the empty piece
    // leave top and right alone, 500.5 is stored as bottom 500, and the fifth piece is dropped.
    db.setDiffRect("7, x, , 500.5, 9");
    EXPECT_EQ(stored(kOptionsKey, "DiffLeft"), "7");
    EXPECT_EQ(stored(kOptionsKey, "DiffTop"), "20");
    EXPECT_EQ(stored(kOptionsKey, "DiffRight"), "300");
    EXPECT_EQ(stored(kOptionsKey, "DiffBottom"), "500");
    // A single number changes only the left.
    db.setDiffRect("50");
    EXPECT_EQ(db.diffRect(), "50, 20, 300, 500");
    // The getter's own text goes back unchanged.
    db.setDiffRect(db.diffRect());
    EXPECT_EQ(db.diffRect(), "50, 20, 300, 500");
}

TEST_F(Options, ValuesOfAnotherTypeReadAsTheirDefaults)
{
    // A number stored as a double word and a flag as bytes, as a hand or
    // another program may leave them.
    file.setValue(kOptionsKey, "WinHeight", registry::TypeDWord, QByteArray::fromHex("70170000"));
    file.setValue(kOptionsKey, "DatabaseList", registry::TypeBinary, QByteArray("0"));
    // Neither value is stored as text, so the height falls back to 8580 and the list stays
    // visible.
    EXPECT_EQ(db.WindowHeight(), 8580);
    EXPECT_TRUE(db.DBTVisible());
}
