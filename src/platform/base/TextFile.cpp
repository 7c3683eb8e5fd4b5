#include "platform/base/TextFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Code page 1252 at 0x80..0x9F; the unassigned bytes keep their C1 character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code-page byte of a character, or -1 when the code page has none.
int windows1252Byte(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

QByteArray toWindows1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* o = out.data();
    for (const QChar c : text) {
        const int b = windows1252Byte(c.unicode());
        *o++ = b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// Whether every byte is ASCII, eight at a time.
bool asciiOnly(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    quint64 any = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

} // namespace

char16_t windows1252ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (const char c : bytes)
        *o++ = QChar(windows1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

DecodedText decodeText(const QByteArray& bytes)
{
    const auto rest = [&bytes](qsizetype mark) { return QByteArrayView(bytes).sliced(mark); };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(rest(3)), TextEncoding::Utf8Bom};
    if (bytes.startsWith("\xFF\xFE"))
        return {QStringDecoder(QStringDecoder::Utf16LE).decode(rest(2)), TextEncoding::Utf16Le};
    if (bytes.startsWith("\xFE\xFF"))
        return {QStringDecoder(QStringDecoder::Utf16BE).decode(rest(2)), TextEncoding::Utf16Be};
    // ASCII reads the same in UTF-8: widened at once, without the decoder.
    if (!bytes.isEmpty() && asciiOnly(bytes))
        return {QString::fromLatin1(bytes), TextEncoding::Utf8};
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return {fromWindows1252(bytes), TextEncoding::Windows1252};
    return {std::move(text), TextEncoding::Utf8};
}

QByteArray encodeText(const QString& text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: break;
    case TextEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16Le:
        return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
    case TextEncoding::Utf16Be:
        return QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringEncoder::Utf16BE).encode(text));
    case TextEncoding::Windows1252: return toWindows1252(text);
    }
    return text.toUtf8();
}

bool canEncode(const QString& text, TextEncoding encoding)
{
    if (encoding != TextEncoding::Windows1252)
        return true;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return windows1252Byte(c.unicode()) >= 0; });
}

} // namespace platform
