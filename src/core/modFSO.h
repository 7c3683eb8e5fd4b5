#pragma once

#include "platform/base/TextFile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

namespace platform {
class AtomicFile;
}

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

// A text file written piece by piece, in the same bytes and by the same rules as
// WriteTextFile writes the whole text: the named file is replaced by Commit only;
// until then, and when the writer goes without a Commit (an interruption, an
// error), it keeps its old contents and no temporary file stays behind.
// Failures are raised as TAVROError, as WriteTextFile raises them.
class TextFileWriter {
public:
    explicit TextFileWriter(const QString& Path, platform::TextEncoding Encoding = platform::TextEncoding::Utf8);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // A piece must not end inside a surrogate pair.
    void Write(QStringView Text);
    void Commit();

private:
    void encode(QStringView text);
    [[noreturn]] void fail(long number, const QString& why);

    QString m_path;
    platform::TextEncoding m_encoding;
    std::unique_ptr<platform::AtomicFile> m_file;
    QByteArray m_bytes;     // the piece's bytes, one buffer reused
    QByteArray m_held;      // everything, where the folder takes no new file
    bool m_holding = false; // then the file is written whole on Commit
    bool m_started = false;
    bool m_written = false;
    bool m_done = false;
    struct {
        long number = 0; // the error every later call raises again
        QString why;
    } m_failure;
};

// The temporary folder, ending with exactly one "/".
QString GetTempFolder();

// A folder path with exactly one "/" at its end ("" stays "").
QString WithTrailingSeparator(const QString& folder);

} // namespace modFSO
