// Text files read by their byte-order mark (UTF-8 without one) and written back in the form
// they came in.

#include "platform/base/TextFile.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

using platform::TextEncoding;

TEST(TextFile, ReadByTheByteOrderMark)
{
    const QString text = QStringLiteral("GO\r\nN'\u20ac\U0001F600'");
    const struct {
        const char* name;
        QByteArray bytes;
        TextEncoding encoding;
    } cases[] = {
        {"utf-8", QByteArray::fromHex("474f0d0a4e27e282acf09f988027"), TextEncoding::Utf8},
        {"utf-8 with its mark", QByteArray::fromHex("efbbbf474f0d0a4e27e282acf09f988027"), TextEncoding::Utf8Bom},
        {"utf-16 le", QByteArray::fromHex("fffe47004f000d000a004e002700ac203dd800de2700"), TextEncoding::Utf16Le},
        {"utf-16 be", QByteArray::fromHex("feff0047004f000d000a004e002720acd83dde000027"), TextEncoding::Utf16Be},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::DecodedText read = platform::decodeText(c.bytes);
        EXPECT_EQ(read.text, text);
        EXPECT_EQ(read.encoding, c.encoding);
        EXPECT_EQ(platform::encodeText(read.text, read.encoding), c.bytes);
    }
    // A mark alone is an empty text.
    EXPECT_EQ(platform::decodeText(QByteArray::fromHex("fffe")).text, QString());
}

// Texts of every length around eight bytes, ASCII throughout or with one other
// character at each place: UTF-8 where that character is, else code page 1252.
TEST(TextFile, OneCharacterOutsideAsciiAtEveryPlace)
{
    for (int n = 1; n <= 17; ++n) {
        const QByteArray ascii(n, 'a');
        const platform::DecodedText plain = platform::decodeText(ascii);
        EXPECT_EQ(plain.text, QString(n, u'a')) << n;
        EXPECT_EQ(plain.encoding, TextEncoding::Utf8) << n;
        for (int at = 0; at < n; ++at) {
            QString expected(n, u'a');
            expected[at] = QChar(0xE9);
            QByteArray utf8 = ascii;
            utf8.replace(at, 1, "\xc3\xa9");
            QByteArray ansi = ascii;
            ansi[at] = '\xe9';
            const platform::DecodedText u = platform::decodeText(utf8), a = platform::decodeText(ansi);
            EXPECT_EQ(u.text, expected) << n << " " << at;
            EXPECT_EQ(u.encoding, TextEncoding::Utf8) << n << " " << at;
            EXPECT_EQ(a.text, expected) << n << " " << at;
            EXPECT_EQ(a.encoding, TextEncoding::Windows1252) << n << " " << at;
        }
    }
}

// A file of the ANSI years: no mark and no valid UTF-8 is code page 1252, read and written back unchanged.
TEST(TextFile, BytesThatAreNoUtf8AreCodePage1252)
{
    const QString text = QString::fromUtf8("Grüße, naïve café, Ærø, €uro ‘quotes’");
    const QByteArray bytes = QByteArray::fromHex("4772fcdf652c206e61ef766520636166e92c20c672f82c208075726f209171756f74657392");
    const platform::DecodedText read = platform::decodeText(bytes);
    EXPECT_EQ(read.encoding, TextEncoding::Windows1252);
    EXPECT_EQ(read.text, text);
    EXPECT_EQ(platform::encodeText(read.text, read.encoding), bytes);

    // Every byte, the five the code page leaves unassigned included, comes back as it was.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const platform::DecodedText every = platform::decodeText(all);
    ASSERT_EQ(every.encoding, TextEncoding::Windows1252);
    EXPECT_EQ(platform::encodeText(every.text, every.encoding), all);
    EXPECT_EQ(every.text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(every.text.at(0x81), QChar(0x0081));
    EXPECT_EQ(every.text.at(0x9F), QChar(0x0178));
    // Where the platform has the code page, it reads every byte the same way.
    if (QStringDecoder system("windows-1252"); system.isValid()) {
        EXPECT_EQ(QString(system.decode(all)), every.text);
    }

    // Bytes that are valid UTF-8 stay UTF-8; a broken or cut sequence makes the file 1252.
    const struct {
        const char* hex;
        TextEncoding encoding;
    } cases[] = {{"c3a9", TextEncoding::Utf8},        {"e9", TextEncoding::Windows1252},
                 {"41c3", TextEncoding::Windows1252}, {"c080", TextEncoding::Windows1252},
                 {"eda080", TextEncoding::Windows1252}, {"", TextEncoding::Utf8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const QByteArray b = QByteArray::fromHex(c.hex);
        const platform::DecodedText d = platform::decodeText(b);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(platform::encodeText(d.text, d.encoding), b);
    }
}

TEST(TextFile, OnlyCodePage1252CannotHoldSomeCharacters)
{
    const struct {
        const char* text;
        bool fits;
    } cases[] = {{"Grüße €uro ‘quotes’ ÿ", true},
                 {"\u0394elta", false},        // Greek
                 {"\xC2\x80", false},          // U+0080: 0x80 is the euro sign
                 {"\xC2\x81", true},           // an unassigned byte read back
                 {"smile \U0001F600", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(platform::canEncode(text, TextEncoding::Windows1252), c.fits);
        for (const TextEncoding unicode :
             {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16Le, TextEncoding::Utf16Be})
            EXPECT_TRUE(platform::canEncode(text, unicode));
    }
}

} // namespace
