#pragma once

#include "platform/base/TextFile.h"

#include <QString>

// Whole-file functions. Texts are written as UTF-8 without a byte-order mark unless
// an encoding is given, and keep their line ends; a file is read by its byte-order
// mark, as UTF-8 when valid, else as code page 1252. Failures are raised as
// TAVROError (source "modFSO"); a missing file is no failure for ReadTextFile and
// DeleteFile.
namespace modFSO {

bool FolderExists(const QString& Path);
// Creates the last level only: the parent folder must exist.
void CreateFolderIfMissing(const QString& Path);
bool FileExists(const QString& Path);

QString ReadTextFile(const QString& Path, bool DeleteAfter = false);
// Older call form; Create has no effect.
QString ReadTextFile(const QString& Path, bool Create, bool DeleteAfter);
// The text with the encoding the file came in, for writing it back as it came
// with WriteTextFile.
QString ReadTextFile(const QString& Path, platform::TextEncoding& Encoding);

// Deletes the file (a read-only one only with Force); a missing file is no error. Always true.
bool DeleteFile(const QString& Path, bool Force = true);

// Both write the whole text, clearing a read-only attribute for the write and
// setting it again afterwards. WriteTextFile returns true. A text the encoding
// cannot hold whole (platform::canEncode) is not written: that is an error.
void CreateTextFile(const QString& Path, const QString& Text);
bool WriteTextFile(const QString& Path, const QString& Text);
bool WriteTextFile(const QString& Path, const QString& Text, platform::TextEncoding Encoding);

// The temporary folder, ending with exactly one "/".
QString GetTempFolder();

// A folder path with exactly one "/" at its end ("" stays "").
QString WithTrailingSeparator(const QString& folder);

} // namespace modFSO
