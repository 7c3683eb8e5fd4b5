/*
 * Seals and opens short texts with libsodium's secret box under a per-user key kept in a file.
 * protectText reads the key, or creates it through createKey when the file is absent, while
 * unprotectText only reads it. Both keep the key in a KeyHolder, which wipes it on every return
 * path. Both call ready first, because sodium_init must succeed before any other libsodium call.
 * The sealed form is the random nonce followed by the box, in Base64.
 */
#include "platform/protect/Protect.h"

#include "platform/base/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace protect {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool ready()
{
    return sodium_init() >= 0;
}

bool readKey(const QString& keyPath, Key& key)
{
    QFile f(keyPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // This asks for one byte more than a key, so an overlong file is caught. The file must hold
    // exactly crypto_secretbox_KEYBYTES bytes; a shorter or longer file fails and is left
    // unchanged.
    QByteArray bytes = f.read(qint64(key.size()) + 1);
    const bool ok = bytes.size() == qsizetype(key.size());
    if (ok)
        std::copy(bytes.cbegin(), bytes.cend(), key.begin());
    else
        qWarning().noquote() << "protect: the key file" << keyPath << "is not usable; it is left as it is";
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return ok;
}

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        // A write may store fewer bytes than asked, so the loop advances and writes again. It
        // retries after EINTR and treats 0 as failure so it cannot spin.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes a new key beside the final name and links it into place, which fails
// when another process got there first; then the winner's key is used.
bool createKey(const QString& keyPath, Key& key)
{
    const QString folder = QFileInfo(keyPath).absolutePath();
    if (!QDir(folder).exists()) {
        if (!platform::makePrivateFolder(folder))
            return false;
    }
    randombytes_buf(key.data(), key.size());
    const QByteArray finalName = QFile::encodeName(keyPath);
    // The process id in the temporary name keeps racing processes on separate files, and O_EXCL
    // makes a leftover file of that name fail.
    const QByteArray tempName = finalName + ".new." + QByteArray::number(::getpid());
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike rename, link refuses an existing final name (EEXIST), so a key already in place is
    // never overwritten; fsync above puts the key on disk first.
    const bool linked = written && ::link(tempName.constData(), finalName.constData()) == 0;
    // errno is saved before unlink can change it. The temporary name goes in every case, because
    // on success the final name is a second link to the same data.
    const int linkError = errno;
    ::unlink(tempName.constData());
    if (linked)
        return true;
    // A process that loses the race reads the winner's key, so both seal with one key.
    return written && linkError == EEXIST && readKey(keyPath, key);
}

} // namespace

QString defaultKeyPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Kolmstead/protect.key");
}

std::optional<QString> protectText(const QString& text, const QString& keyPath)
{
    KeyHolder k;
    if (!ready())
        return std::nullopt;
    // Only an absent file leads to createKey; an existing one must read correctly, or the call
    // returns nullopt.
    const bool haveKey = QFileInfo::exists(keyPath) ? readKey(keyPath, k.key) : createKey(keyPath, k.key);
    if (!haveKey)
        return std::nullopt;

    QByteArray plain = text.toUtf8();
    // The buffer is nonce plus MAC plus ciphertext. For example, "abc" gives 24 + 16 + 3 = 43
    // bytes, which becomes 60 Base64 characters.
    QByteArray out(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          size_t(plain.size()), nonce, k.key.data());
    sodium_memzero(plain.data(), size_t(plain.size()));
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> unprotectText(const QString& protectedText, const QString& keyPath)
{
    KeyHolder k;
    if (!ready() || !readKey(keyPath, k.key))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(protectedText.toUtf8(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& box = *decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // This length is checked before it is subtracted; an input of exactly the overhead opens to
    // empty text.
    if (box.size() < overhead)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray plain(box.size() - overhead, '\0');
    // Everything after the nonce, MAC included, is the box. A nonzero result means the MAC failed,
    // as it does with another key or with altered bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   k.key.data()) != 0)
        return std::nullopt;
    QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return text;
}

} // namespace protect
