/*
 * Tests sealing text with a key file: where the default key lives, that sealing creates a 32-byte
 * owner-only key once and reuses it, that sealed text is fresh base64 each time and opens only
 * with its own key, and that a key file of the wrong size is kept untouched. The fixture gives
 * each test an empty temporary folder and helpers that read a file's permission bits and bytes.
 */
#include "platform/protect/Protect.h"
#include "platform/registry/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class Protect : public ::testing::Test {
protected:
    // The default name keeps the key one folder down, so the round trip can also check what else
    // that folder holds.
    QString key(const char* name = "Kolmstead/protect.key") const { return dir.filePath(name); }
    static unsigned mode(const QString& path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        // Only the permission bits are kept; a failed stat leaves the zeroed struct, so a missing
        // file reads as mode 0.
        return st.st_mode & 0777;
    }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Protect, KeyFileUnderTheDataFolder)
{
    // ScopedEnv's destructor restores the saved value, so the qputenv below is undone as well.
    ScopedEnv env("XDG_DATA_HOME", dir.path());
    EXPECT_EQ(protect::defaultKeyPath(), dir.path() + "/Kolmstead/protect.key");
    qputenv("XDG_DATA_HOME", "");
    EXPECT_EQ(protect::defaultKeyPath(), QDir::homePath() + "/.local/share/Kolmstead/protect.key");
}

TEST_F(Protect, RoundTripCreatesAnOwnerOnlyKeyOnce)
{
    EXPECT_FALSE(QFile::exists(key()));
    // Empty, plain, non-ASCII with control characters, and long text.
    const QString texts[] = {"", "secret", QString::fromUtf8("Pässwörd € \r\n\t\"'"), QString(5000, 'x')};
    QByteArray firstKey;
    for (const QString& text : texts) {
        const auto sealed = protect::protectText(text, key());
        ASSERT_TRUE(sealed);
        // The key is captured after the first seal only; later seals must reuse it unchanged,
        // checked after the loop.
        if (firstKey.isEmpty())
            firstKey = bytes(key());
        if (!text.isEmpty()) {
            EXPECT_FALSE(sealed->contains(text));
        }
        // AbortOnBase64DecodingErrors makes the result false on any character outside base64.
        EXPECT_TRUE(QByteArray::fromBase64Encoding(sealed->toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors));
        EXPECT_EQ(protect::unprotectText(*sealed, key()), text);
        // A fresh nonce every time: the same text never seals the same way twice.
        EXPECT_NE(protect::protectText(text, key()), sealed);
    }
    EXPECT_EQ(firstKey.size(), 32);
    EXPECT_EQ(bytes(key()), firstKey);
    EXPECT_EQ(mode(key()), 0600u);
    // Only the key file is left behind, with no temporary or extra file beside it.
    EXPECT_EQ(QDir(dir.filePath("Kolmstead")).entryList(QDir::Files), QStringList{"protect.key"});
}

TEST_F(Protect, OtherKeyOrDamagedTextFails)
{
    const auto sealed = protect::protectText("secret", key());
    ASSERT_TRUE(sealed);
    // Opening with a key that does not exist must not create it.
    EXPECT_FALSE(protect::unprotectText(*sealed, key("other.key"))); // no key: none is made
    EXPECT_FALSE(QFile::exists(key("other.key")));
    ASSERT_TRUE(protect::protectText("x", key("other.key")));
    EXPECT_FALSE(protect::unprotectText(*sealed, key("other.key")));

    QString flipped = *sealed;
    // Changes one character inside the sealed text so it still looks like base64.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const QString damaged[] = {
        flipped,
        sealed->left(sealed->size() - 4),
        *sealed + "AAAA",
        sealed->left(20),
        "",
        "secret", // a password stored in plain text
        "not base64 at all!",
    };
    for (const QString& text : damaged)
        EXPECT_FALSE(protect::unprotectText(text, key())) << text.toStdString();
    EXPECT_EQ(protect::unprotectText(*sealed, key()), "secret");
}

TEST_F(Protect, UnusableKeyFileIsNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Kolmstead")));
    QFile f(key());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    // A 5-byte key is unusable for both directions, and neither call may rewrite it.
    EXPECT_FALSE(protect::protectText("secret", key()));
    EXPECT_FALSE(protect::unprotectText("AAAA", key()));
    EXPECT_EQ(bytes(key()), "short");
}
