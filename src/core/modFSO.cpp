#include "core/modFSO.h"

#include "core/TAVROError.h"
#include "platform/base/FileAttributes.h"
#include "platform/base/FileWrite.h"
#include "platform/base/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace modFSO {

namespace {

const QString kSource = QStringLiteral("modFSO");

// Error numbers of the file functions: path not found, permission denied,
// path/file access error.
constexpr long kPathNotFound = 76;
constexpr long kPermissionDenied = 70;
constexpr long kAccessError = 75;

[[noreturn]] void raise(const QFileDevice& f, const QString& path)
{
    long number = kAccessError;
    if (f.error() == QFileDevice::PermissionsError)
        number = kPermissionDenied;
    else if (!QFileInfo(path).absoluteDir().exists())
        number = kPathNotFound;
    throw TAVROError(number, kSource, QStringLiteral("%1: %2").arg(path, f.errorString()));
}

void writeWhole(const QString& path, const QString& text,
                platform::TextEncoding encoding = platform::TextEncoding::Utf8)
{
    // Nothing is written in a form that loses a character.
    if (!platform::canEncode(text, encoding))
        throw TAVROError(kAccessError, kSource,
                         QStringLiteral("%1: the file's code page cannot hold every character of the text").arg(path));
    const bool wasReadOnly = platform::isReadOnly(path);
    if (wasReadOnly && !platform::setReadOnly(path, false))
        throw TAVROError(kPermissionDenied, kSource, QStringLiteral("%1: Permission denied").arg(path));

    // Written beside and moved into place, so a failed write leaves the old text whole.
    platform::AtomicFile f(path, {.inPlaceFallback = true});
    const bool ok = f.write(platform::encodeText(text, encoding)) && f.commit();
    if (wasReadOnly)
        platform::setReadOnly(path, true);
    if (!ok) {
        long number = kAccessError;
        if (f.error() == EACCES || f.error() == EPERM)
            number = kPermissionDenied;
        else if (!QFileInfo(path).absoluteDir().exists())
            number = kPathNotFound;
        throw TAVROError(number, kSource, QStringLiteral("%1: %2").arg(path, f.errorString()));
    }
}

} // namespace

bool FolderExists(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

void CreateFolderIfMissing(const QString& Path)
{
    if (FolderExists(Path))
        return;
    // The last level is the one to create, also when the path ends with "/".
    QString folder = Path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QFileInfo fi(folder);
    if (!fi.absoluteDir().exists())
        throw TAVROError(kPathNotFound, kSource, QStringLiteral("Path not found: %1").arg(Path));
    // The program's own folders: for their owner only, whatever the umask.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw TAVROError(kAccessError, kSource, QStringLiteral("Could not create folder %1").arg(Path));
}

bool FileExists(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isFile();
}

QString ReadTextFile(const QString& Path, bool DeleteAfter)
{
    if (!FileExists(Path))
        return {};
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        raise(f, Path);
    const QByteArray bytes = f.readAll();
    f.close();
    if (DeleteAfter)
        DeleteFile(Path, true);
    return platform::decodeText(bytes).text;
}

QString ReadTextFile(const QString& Path, bool /*Create*/, bool DeleteAfter)
{
    return ReadTextFile(Path, DeleteAfter);
}

QString ReadTextFile(const QString& Path, platform::TextEncoding& Encoding)
{
    Encoding = platform::TextEncoding::Utf8;
    if (!FileExists(Path))
        return {};
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        raise(f, Path);
    const platform::DecodedText decoded = platform::decodeText(f.readAll());
    Encoding = decoded.encoding;
    return decoded.text;
}

bool DeleteFile(const QString& Path, bool Force)
{
    if (!FileExists(Path))
        return true;
    if (!Force && platform::isReadOnly(Path))
        throw TAVROError(kPermissionDenied, kSource, QStringLiteral("%1: Permission denied").arg(Path));
    // Removing a directory entry needs no write right on the file itself.
    QFile f(Path);
    if (!f.remove())
        raise(f, Path);
    return true;
}

void CreateTextFile(const QString& Path, const QString& Text)
{
    writeWhole(Path, Text);
}

bool WriteTextFile(const QString& Path, const QString& Text)
{
    writeWhole(Path, Text);
    return true;
}

bool WriteTextFile(const QString& Path, const QString& Text, platform::TextEncoding Encoding)
{
    writeWhole(Path, Text, Encoding);
    return true;
}

QString GetTempFolder()
{
    return WithTrailingSeparator(QDir::tempPath());
}

QString WithTrailingSeparator(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f == QStringLiteral("/") ? f : f + u'/';
}

} // namespace modFSO
