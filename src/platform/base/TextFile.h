#pragma once

// Text files as editors of the time save them: UTF-8 with or without its byte-order mark,
// UTF-16 (little- or big-endian) after its byte-order mark, or Windows code page 1252 (the
// ANSI code page the scripts of those years were saved in). Read into one QString, and
// written back in the form they came in.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Windows1252 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// The text of a file's bytes: by its byte-order mark; without one UTF-8 when the bytes are
// valid UTF-8, else code page 1252.
DecodedText decodeText(const QByteArray& bytes);
// The bytes of a text in an encoding, with the byte-order mark it has. A character that
// code page 1252 has no byte for is written as "?": ask canEncode first.
QByteArray encodeText(const QString& text, TextEncoding encoding);
// Whether the encoding holds every character of the text (the Unicode forms hold all).
bool canEncode(const QString& text, TextEncoding encoding);

// Code page 1252 byte by byte. The five bytes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the C1 characters of the same number, so that any byte
// sequence is read and written back unchanged.
QString fromWindows1252(QByteArrayView bytes);
char16_t windows1252ToUnicode(unsigned char byte);

} // namespace platform
