/*
 * Checks the Registry layer against a registry file kept under a temporary XDG_CONFIG_HOME. It
 * covers writing and reading text values, typed values placed directly in the file, key and value
 * listings, deletion, and writing values back. Registry answers calls by root and path, and
 * GetKeyData and GetAllSubKeys build RegistryKey objects holding RegistryValues and RegistryKeys
 * collections. registry::File reads and writes the same file underneath, so tests can set up data
 * the layer never writes and inspect the exact stored bytes. Only the current-user root exists.
 */
#include "core/Registry.h"
#include "core/RegistryKeys.h"
#include "core/RegistryValues.h"
#include "platform/registry/RegistryFile.h"
#include "platform/registry/ScopedEnv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Reaches the layer's own steps on a key.
struct RegistryKeyAccess {
    // Calls the key's SaveValues from outside the layer, so the write-back step can be tested
    // directly.
    static void SaveValues(const RegistryKey& key, bool recursive) { key.SaveValues(recursive); }
};

namespace {

// Key strings begin with this root's value in decimal, as the expected keys in the tests show.
constexpr qint32 HKCU = Registry::HKEY_CURRENT_USER;
const QString kOptions = QStringLiteral("Software\\Kolmstead");

// A registry in a temporary XDG_CONFIG_HOME, with the raw file beside it to set
// up what the layer itself never writes.
class RegistryLayer : public ::testing::Test {
protected:
    // Returns the raw bytes of a value as the file holds them, or the '<missing>' marker when the
    // key or the name is absent. The name is compared exactly.
    QByteArray stored(const QString& key, const QString& name) const
    {
        for (const registry::Value& v : file.values(key).value_or(QList<registry::Value>{}))
            if (v.name == name)
                return v.data;
        return "<missing>";
    }
    QStringList valueNames(const RegistryValues& values) const
    {
        QStringList names;
        for (const auto& v : values)
            names << v->Name();
        return names;
    }

    // Members are built in declaration order, so the environment variable points at the temporary
    // directory before the file and the registry are created. It is restored only after both are
    // destroyed.
    QTemporaryDir dir;
    ScopedEnv env{"XDG_CONFIG_HOME", dir.path()};
    registry::File file;
    Registry reg;
};

} // namespace

TEST_F(RegistryLayer, RootIsTheCurrentUser)
{
    EXPECT_EQ(HKCU, -2147483647);
    EXPECT_EQ(file.path(), dir.path() + "/Kolmstead/registry");
}

TEST_F(RegistryLayer, WrittenTextIsStoredWithOneNul)
{
    const struct {
        const char* name;
        QString text;
        QByteArray bytes;
        QString readBack;
    } cases[] = {
        {"Empty", "", QByteArray("\0", 1), ""},
        {"Plain", "6000", QByteArray("6000\0", 5), "6000"},
        {"EndsWithNul", QString("x") + QChar(0), QByteArray("x\0", 2), "x"},
        // Counted in bytes: the whole encoded text is stored, nothing is cut.
        {"NonAscii", QString::fromUtf8("Grüße € Ω"), QString::fromUtf8("Grüße € Ω").toUtf8() + '\0',
         QString::fromUtf8("Grüße € Ω")},
    };
    // Each written text is stored with exactly one trailing NUL. A text already ending in NUL is
    // not given a second, and non-ASCII text is stored as its full UTF-8 bytes.
    for (const auto& c : cases) {
        EXPECT_TRUE(reg.WriteValue(HKCU, kOptions, c.name, c.text)) << c.name;
        EXPECT_EQ(stored(kOptions, c.name), c.bytes) << c.name;
        EXPECT_EQ(reg.GetValue(HKCU, kOptions, c.name), c.readBack) << c.name;
        EXPECT_TRUE(reg.KeyValueExists(HKCU, kOptions, c.name)) << c.name;
    }
}

TEST_F(RegistryLayer, WriteCreatesTheKeysOnTheWay)
{
    EXPECT_FALSE(reg.KeyExists(HKCU, kOptions));
    EXPECT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1", "PrjName", "Sales"));
    EXPECT_TRUE(reg.KeyExists(HKCU, kOptions));
    EXPECT_TRUE(reg.KeyExists(HKCU, kOptions + "\\1"));
    EXPECT_EQ(reg.GetValue(HKCU, kOptions + "\\1", "PrjName"), "Sales");
}

TEST_F(RegistryLayer, ValuesByType)
{
    // These values go straight into the file with explicit types and raw bytes, which WriteValue
    // does not produce.
    ASSERT_TRUE(file.setValue(kOptions, "", registry::TypeString, QByteArray("def\0", 4)));
    ASSERT_TRUE(file.setValue(kOptions, "Bytes", registry::TypeBinary, QByteArray::fromHex("0aff")));
    ASSERT_TRUE(file.setValue(kOptions, "Number", registry::TypeDWord, QByteArray::fromHex("10270000")));
    ASSERT_TRUE(file.setValue(kOptions, "NoData", registry::TypeString, QByteArray()));
    ASSERT_TRUE(file.setValue(kOptions, "Unterminated", registry::TypeString, "abc"));

    const auto values = reg.GetAllValues(HKCU, kOptions);
    // Listing keeps the file's order and shows the unnamed default value as '(Default)'. The type
    // is reported as its number in text, binary data as spaced upper-case hex, and a DWORD as
    // empty text.
    EXPECT_EQ(valueNames(*values), (QStringList{"(Default)", "Bytes", "Number", "NoData", "Unterminated"}));
    const struct {
        const char* name;
        const char* type;
        const char* data;
    } expected[] = {
        {"(Default)", "1", "def"}, {"Bytes", "3", "0A FF"}, {"Number", "4", ""},
        {"NoData", "1", ""},       {"Unterminated", "1", "ab"}, // the last byte is taken for the NUL
    };
    for (const auto& e : expected) {
        const auto v = values->Item(e.name);
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_EQ(v->DataType(), e.type) << e.name;
        EXPECT_EQ(v->DataValue(), e.data) << e.name;
        EXPECT_EQ(reg.GetValue(HKCU, kOptions, e.name), e.data) << e.name;
    }
}

TEST_F(RegistryLayer, NamesAskedForAreExact)
{
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "winheight", "6000"));
    // The registry matches names ignoring case; the layer's own lookups do not.
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "WINHEIGHT", "7000"));
    const auto key = reg.GetKeyData(HKCU, kOptions);
    // The second write replaced the data but kept the first-written name, so only the exact
    // 'winheight' finds the new value.
    EXPECT_EQ(key->GetValueData("winheight"), "7000");
    EXPECT_EQ(key->GetValueData("WinHeight"), "");
    EXPECT_FALSE(key->Values()->IsValidItem("WinHeight"));
    EXPECT_EQ(key->Values()->Item("WinHeight"), nullptr);
    EXPECT_EQ(reg.GetValue(HKCU, kOptions, "WinHeight"), "");
    EXPECT_FALSE(reg.KeyValueExists(HKCU, kOptions, "WinHeight"));
    EXPECT_TRUE(reg.KeyValueExists(HKCU, kOptions, "winheight"));
    // Keys open ignoring case.
    EXPECT_EQ(reg.GetValue(HKCU, "SOFTWARE\\kolmstead", "winheight"), "7000");
}

TEST_F(RegistryLayer, MissingKeyReadsAsEmpty)
{
    // A missing key gives empty collections and empty data for every name, both forms of the
    // default value's name included.
    const auto key = reg.GetKeyData(HKCU, kOptions + "\\9");
    EXPECT_EQ(key->Values()->Count(), 0);
    EXPECT_EQ(key->SubKeys()->Count(), 0);
    for (const char* name : {"PrjName", "", "(Default)"})
        EXPECT_EQ(key->GetValueData(name), "");
    EXPECT_EQ(reg.GetAllValues(HKCU, kOptions)->Count(), 0);
    EXPECT_EQ(reg.GetAllSubKeys(HKCU, kOptions)->Count(), 0);
    EXPECT_EQ(reg.GetValue(HKCU, kOptions, "x"), "");
    EXPECT_FALSE(reg.KeyValueExists(HKCU, kOptions, "x"));
    EXPECT_FALSE(QFile::exists(file.path())); // reading creates nothing
}

TEST_F(RegistryLayer, KeyFields)
{
    const struct {
        const char* path;
        const char* name;
        const char* key;
    } cases[] = {
        {"Software\\Kolmstead\\3", "3", "-2147483647\\Software\\Kolmstead\\3"},
        {"Software", "Software", "-2147483647\\Software"},
        {"Software\\", "", "-2147483647\\Software\\"},
        {"", "", "-2147483647\\"},
        {"  ", "", "-2147483647\\  "},
    };
    for (const auto& c : cases) {
        // With both reading flags off, only the path is parsed. Name is the text after the last
        // backslash, empty for a trailing one. Key is the root's number, a backslash and the path
        // as given, spaces included.
        const auto key = reg.GetKeyData(HKCU, c.path, false, false);
        EXPECT_EQ(key->Path(), c.path);
        EXPECT_EQ(key->Name(), c.name) << c.path;
        EXPECT_EQ(key->Key(), c.key) << c.path;
        EXPECT_EQ(key->Root(), HKCU);
    }
}

TEST_F(RegistryLayer, SubKeysAndTheirValues)
{
    // Project 2 is written before project 1, yet the listing below shows 1 first.
    for (const char* project : {"2", "1"}) {
        ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\" + project, "PrjName", QString("Project ") + project));
        ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\" + project, "LastServer", "embedded"));
    }
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1\\Deep", "Inner", "yes"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "WinHeight", "6000"));

    const auto all = reg.GetKeyData(HKCU, kOptions);
    EXPECT_EQ(all->GetValueData("WinHeight"), "6000");
    ASSERT_EQ(all->SubKeys()->Count(), 2);
    QStringList keys;
    for (const auto& k : *all->SubKeys())
        keys << k->Key();
    EXPECT_EQ(keys, (QStringList{"-2147483647\\Software\\Kolmstead\\1", "-2147483647\\Software\\Kolmstead\\2"}));
    // Subkey lookup ignores case in the full key. A missing subkey raises TAVROError, whereas a
    // missing value gives null.
    const auto one = all->SubKeys()->Item("-2147483647\\SOFTWARE\\Kolmstead\\1");
    EXPECT_EQ(one->Name(), "1");
    EXPECT_EQ(valueNames(*one->Values()), (QStringList{"PrjName", "LastServer"}));
    EXPECT_EQ(one->GetValueData("PrjName"), "Project 1");
    EXPECT_EQ(one->SubKeys()->Item("-2147483647\\Software\\Kolmstead\\1\\Deep")->GetValueData("Inner"), "yes");
    EXPECT_THROW(all->SubKeys()->Item("-2147483647\\Software\\Kolmstead\\3"), TAVROError);

    // The third argument reads the key's values and the fourth its subkeys.
    const auto valuesOnly = reg.GetKeyData(HKCU, kOptions, true, false);
    EXPECT_EQ(valuesOnly->Values()->Count(), 1);
    EXPECT_EQ(valuesOnly->SubKeys()->Count(), 0);
    const auto keysOnly = reg.GetKeyData(HKCU, kOptions, false, true);
    EXPECT_EQ(keysOnly->Values()->Count(), 0);
    EXPECT_EQ(keysOnly->SubKeys()->Count(), 2);
}

TEST_F(RegistryLayer, SubKeyListingReadsTheTreeBelow)
{
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1", "PrjName", "Sales"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1\\Deep", "Inner", "yes"));
    const QString one = "-2147483647\\Software\\Kolmstead\\1";

    // Without GetSubKeys the listed keys come without values, yet everything
    // below them is read with its values.
    const auto plain = reg.GetAllSubKeys(HKCU, kOptions);
    ASSERT_EQ(plain->Count(), 1);
    EXPECT_EQ(plain->Item(one)->Values()->Count(), 0);
    EXPECT_EQ(plain->Item(one)->SubKeys()->Item(one + "\\Deep")->GetValueData("Inner"), "yes");

    // With the fourth argument set, the listed keys are read with their values too.
    const auto full = reg.GetAllSubKeys(HKCU, kOptions, false, true);
    EXPECT_EQ(full->Item(one)->GetValueData("PrjName"), "Sales");

    // Adding by hand reads the key as GetKeyData does.
    RegistryKeys keys(reg);
    // The name argument is not used: the key is read from root and path alone. A second add of the
    // same key throws and leaves one entry.
    const auto added = keys.Add(HKCU, kOptions + "\\1", "ignored");
    EXPECT_EQ(added->GetValueData("PrjName"), "Sales");
    EXPECT_EQ(keys.Item(one), added);
    EXPECT_THROW(keys.Add(HKCU, kOptions + "\\1", ""), TAVROError);
    EXPECT_EQ(keys.Count(), 1);
}

TEST_F(RegistryLayer, EnumerationEndsAtAnOverlongName)
{
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "A", "1"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, QString(254, 'n'), "2"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, QString(255, 'n'), "3"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "Z", "4"));
    // A 254-character name is still listed, but a 255-character one ends the enumeration. So 'Z',
    // written after it, is missing from both the listing and GetValue.
    EXPECT_EQ(reg.GetAllValues(HKCU, kOptions)->Count(), 2);
    EXPECT_EQ(reg.GetValue(HKCU, kOptions, "Z"), "");
}

TEST_F(RegistryLayer, DeleteKeyOnlyWithoutSubKeys)
{
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1", "PrjName", "Sales"));
    // DeleteKey refuses a key that still has subkeys, and reports false for a key that does not
    // exist.
    EXPECT_FALSE(reg.DeleteKey(HKCU, kOptions));
    EXPECT_TRUE(reg.KeyExists(HKCU, kOptions + "\\1"));
    EXPECT_TRUE(reg.DeleteKey(HKCU, kOptions + "\\1"));
    EXPECT_FALSE(reg.KeyExists(HKCU, kOptions + "\\1"));
    EXPECT_FALSE(reg.DeleteKey(HKCU, kOptions + "\\1"));
    EXPECT_TRUE(reg.DeleteKey(HKCU, kOptions));
}

TEST_F(RegistryLayer, OtherRootsDoNotExist)
{
    constexpr qint32 HKLM = static_cast<qint32>(0x80000002u);
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "A", "1"));
    EXPECT_TRUE(reg.KeyExists(HKCU, ""));
    // Any other root reads as empty and refuses writes and deletes, and the current-user data
    // stays untouched.
    EXPECT_FALSE(reg.KeyExists(HKLM, ""));
    EXPECT_FALSE(reg.KeyExists(HKLM, kOptions));
    EXPECT_EQ(reg.GetValue(HKLM, kOptions, "A"), "");
    EXPECT_EQ(reg.GetKeyData(HKLM, kOptions)->Values()->Count(), 0);
    EXPECT_EQ(reg.GetAllSubKeys(HKLM, "Software")->Count(), 0);
    EXPECT_FALSE(reg.WriteValue(HKLM, kOptions, "B", "2"));
    EXPECT_FALSE(reg.DeleteKey(HKLM, kOptions));
    EXPECT_TRUE(reg.KeyExists(HKCU, kOptions));
}

TEST_F(RegistryLayer, SaveValuesWritesBackTextValuesOnly)
{
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "", "default"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "WinHeight", "6000"));
    ASSERT_TRUE(file.setValue(kOptions, "Number", registry::TypeDWord, QByteArray::fromHex("10270000")));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1", "PrjName", "Sales"));
    // The key is read here and then changed in the file; SaveValues writes this earlier snapshot
    // back.
    const auto key = reg.GetKeyData(HKCU, kOptions);

    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "", "changed"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "WinHeight", "1"));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions + "\\1", "PrjName", "Other"));
    RegistryKeyAccess::SaveValues(*key, false);
    // The default value is written back under the empty name, so no '(Default)' entry appears in
    // the file, and the DWORD is left as it was. Without recursion the subkey keeps its later
    // value; with recursion it is restored.
    EXPECT_EQ(reg.GetValue(HKCU, kOptions, "(Default)"), "default");
    EXPECT_EQ(reg.GetValue(HKCU, kOptions, "WinHeight"), "6000");
    EXPECT_EQ(stored(kOptions, "Number"), QByteArray::fromHex("10270000")); // not turned into ""
    EXPECT_EQ(stored(kOptions, "(Default)"), "<missing>");
    EXPECT_EQ(reg.GetValue(HKCU, kOptions + "\\1", "PrjName"), "Other");

    RegistryKeyAccess::SaveValues(*key, true);
    EXPECT_EQ(reg.GetValue(HKCU, kOptions + "\\1", "PrjName"), "Sales");
}

TEST_F(RegistryLayer, ProjectKeyGolden)
{
    // What the project store writes: text values in order, each with one NUL.
    const QString key = kOptions + "\\1";
    const struct {
        const char* name;
        const char* value;
    } values[] = {{"PrjName", "Café"}, {"LastServer", "embedded"}, {"SQLUseWinAuth", "0"}, {"Password", ""}};
    for (const auto& v : values)
        ASSERT_TRUE(reg.WriteValue(HKCU, key, v.name, QString::fromUtf8(v.value)));
    ASSERT_TRUE(reg.WriteValue(HKCU, kOptions, "WinHeight", "6000"));
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is text: a version header, then nested keys indented by two spaces. A key's values
    // come before its subkeys even though WinHeight was written last. Each value line gives the
    // name, a type number, the word text and the quoted data, with non-ASCII text written as is.
    EXPECT_EQ(f.readAll().toStdString(),
              "tavro-registry 1\n"
              "key \"Software\"\n"
              "  key \"Kolmstead\"\n"
              "    value \"WinHeight\" 1 text \"6000\"\n"
              "    key \"1\"\n"
              "      value \"PrjName\" 1 text \"Café\"\n"
              "      value \"LastServer\" 1 text \"embedded\"\n"
              "      value \"SQLUseWinAuth\" 1 text \"0\"\n"
              "      value \"Password\" 1 text \"\"\n");
}
