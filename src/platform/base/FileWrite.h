#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

struct WriteOptions {
    // The mode of the new file; -1 keeps the mode of the file it replaces
    // (a new file gets 0666 less the umask).
    int mode = -1;
    // False: a replaced file's mode is not kept, the new file gets a new file's.
    bool keepMode = true;
    // Where the folder refuses new files but the file itself may be written, the
    // file is written in place: the old text is then not kept on a failure.
    bool inPlaceFallback = false;
};

// A file written beside its target and moved over it on commit: each write is
// checked, the data reaches the disk before the move, and on any failure the
// target keeps its old contents and the temporary file goes.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path, WriteOptions options = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool write(const QByteArray& bytes);
    bool commit();
    void discard() noexcept;

    // Why the last call failed ("No space left on device"); empty after success.
    QString errorString() const { return m_error; }
    // Its errno (0 after success).
    int error() const { return m_errno; }
    // The file that is replaced (a link's target).
    QString path() const { return m_path; }

private:
    bool open();
    bool fail(const QString& what, int errnum);

    QString m_path;
    WriteOptions m_options;
    QByteArray m_temp; // empty when writing in place
    int m_fd = -1;
    qint64 m_written = 0;  // bytes written so far
    qint64 m_flushed = 0;  // up to where the disk was asked to take them
    bool m_failed = false;
    QString m_error;
    int m_errno = 0;
};

// Replaces path's contents by bytes; false with the reason in *error when any
// step failed, the old file then untouched.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         WriteOptions options = {});

// The write call the files above use; tests put one in that fails.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
void setWriteCallForTesting(WriteCall call);

// Makes the folder and each missing folder above it with mode 0700, whatever
// the umask; false with the reason in *error.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

// Empty when the folder or file may be written by its owner only (or does not
// exist), else a message naming it and its mode.
QString othersMayWrite(const QString& path);
// The same, and also a message when the path is a symbolic link to a file (one to a folder is
// followed) or belongs to another user: for files a program opens as its own.
QString notOwnOnly(const QString& path);

} // namespace platform
