#include "core/modFSO.h"

#include "core/TAVROError.h"
#include "platform/base/FileAttributes.h"
#include "platform/base/FileWrite.h"
#include "platform/base/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The number an error of the file functions is raised with.
long errorNumber(int errnum, const QString& path)
{
    if (errnum == EACCES || errnum == EPERM)
        return kPermissionDenied;
    if (!QFileInfo(path).absoluteDir().exists())
        return kPathNotFound;
    return kAccessError;
}

[[noreturn]] void raiseUnencodable(const QString& path)
{
    throw TAVROError(kAccessError, kSource,
                     QStringLiteral("%1: the file's code page cannot hold every character of the text").arg(path));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    const bool wasReadOnly = platform::isReadOnly(path);
    if (wasReadOnly && !platform::setReadOnly(path, false))
        throw TAVROError(kPermissionDenied, kSource, QStringLiteral("%1: Permission denied").arg(path));

    // Written beside and moved into place, so a failed write leaves the old text whole.
    platform::AtomicFile f(path, {.inPlaceFallback = true});
    const bool ok = f.write(bytes) && f.commit();
    if (wasReadOnly)
        platform::setReadOnly(path, true);
    if (!ok)
        throw TAVROError(errorNumber(f.error(), path), kSource, QStringLiteral("%1: %2").arg(path, f.errorString()));
}

void writeWhole(const QString& path, const QString& text,
                platform::TextEncoding encoding = platform::TextEncoding::Utf8)
{
    // Nothing is written in a form that loses a character.
    if (!platform::canEncode(text, encoding))
        raiseUnencodable(path);
    writeBytes(path, platform::encodeText(text, encoding));
}

// UTF-8 as QString::toUtf8 makes it ("?" for half a surrogate pair), appended to a
// buffer that keeps its memory from piece to piece.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + start);
    const char16_t* src = text.utf16();
    const char16_t* const end = src + text.size();
    while (src != end) {
        // Runs of ASCII, sixteen or eight characters at a time.
#if defined(__SSE2__)
        const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (end - src >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
            const __m128i above = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(a, b));
            src += 16;
            dst += 16;
        }
#endif
        while (end - src >= 8) {
            std::uint64_t a, b;
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + 4, 8);
            if ((a | b) & 0xFF80FF80FF80FF80u)
                break;
            for (int k = 0; k < 8; ++k)
                dst[k] = static_cast<unsigned char>(src[k]);
            src += 8;
            dst += 8;
        }
        if (src == end)
            break;
        const char32_t c = *src++;
        if (c < 0x80) {
            *dst++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *dst++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *dst++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *dst++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *dst++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && src != end && *src >= 0xDC00 && *src <= 0xDFFF) {
            const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (*src++ - 0xDC00);
            *dst++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *dst++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            *dst++ = '?';
        }
    }
    out.resize(reinterpret_cast<char*>(dst) - out.data());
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

namespace {

constexpr qint64 kBlock = qint64(1) << 20;

// A long file without a byte-order mark read in blocks and decoded as UTF-8 straight
// into its text, so that its bytes are never held whole; none when the file is not
// valid UTF-8 or changes while it is read.
std::optional<QString> readUtf8InBlocks(QFile& f)
{
    const qint64 size = f.size();
    QString text;
    text.resize(size); // valid UTF-8 has no more characters than bytes
    QChar* out = text.data();
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray block(kBlock + 4, Qt::Uninitialized);
    qsizetype have = 0; // bytes in the block, the start of a sequence cut off last time included
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.read(block.data() + have, kBlock);
        if (n < 0 || (total += n) > size)
            return std::nullopt;
        have += qsizetype(n);
        // A block ends before the last sequence it may hold only a part of.
        qsizetype cut = have;
        if (n > 0) {
            qsizetype k = have;
            while (k > 0 && k > have - 4 && (static_cast<unsigned char>(block[k - 1]) & 0xC0) == 0x80)
                --k;
            if (k > 0 && static_cast<unsigned char>(block[k - 1]) >= 0xC0)
                cut = k - 1;
        }
        out = utf8.appendToBuffer(out, QByteArrayView(block.constData(), cut));
        if (utf8.hasError())
            return std::nullopt;
        std::memmove(block.data(), block.constData() + cut, std::size_t(have - cut));
        have -= cut;
        if (n == 0)
            break;
    }
    if (total != size)
        return std::nullopt;
    text.resize(out - text.constData());
    return text;
}

} // namespace

QString ReadTextFile(const QString& Path, bool DeleteAfter)
{
    if (!FileExists(Path))
        return {};
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        raise(f, Path);
    if (f.size() >= 4 * kBlock) {
        const QByteArray head = f.peek(3);
        const bool marked = head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
        if (!marked) {
            if (std::optional<QString> text = readUtf8InBlocks(f)) {
                f.close();
                if (DeleteAfter)
                    DeleteFile(Path, true);
                return std::move(*text);
            }
            f.seek(0);
        }
    }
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

TextFileWriter::TextFileWriter(const QString& Path, platform::TextEncoding Encoding)
    : m_path(Path)
    , m_encoding(Encoding)
{
}

TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::fail(long number, const QString& why)
{
    m_file.reset();
    m_held.clear();
    m_failure = {number, why};
    throw TAVROError(number, kSource, why);
}

void TextFileWriter::encode(QStringView text)
{
    m_bytes.resize(0);
    const bool first = !m_started;
    switch (m_encoding) {
    case platform::TextEncoding::Utf8Bom:
        if (first)
            m_bytes.append("\xEF\xBB\xBF");
        [[fallthrough]];
    case platform::TextEncoding::Utf8: appendUtf8(m_bytes, text); break;
    default: {
        const QString piece = text.toString();
        if (!platform::canEncode(piece, m_encoding))
            fail(kAccessError,
                 QStringLiteral("%1: the file's code page cannot hold every character of the text").arg(m_path));
        const QByteArray bytes = platform::encodeText(piece, m_encoding);
        // The byte-order mark once, at the start.
        const qsizetype mark = platform::encodeText(QString(), m_encoding).size();
        m_bytes.append(first ? QByteArrayView(bytes) : QByteArrayView(bytes).sliced(mark));
    }
    }
}

void TextFileWriter::Write(QStringView Text)
{
    if (m_failure.number)
        throw TAVROError(m_failure.number, kSource, m_failure.why);
    if (m_done)
        return;
    encode(Text);
    m_started = true;
    if (m_holding) {
        m_held.append(m_bytes);
        return;
    }
    if (!m_file)
        m_file = std::make_unique<platform::AtomicFile>(m_path);
    if (m_file->write(m_bytes)) {
        m_written = true;
        return;
    }
    const int err = m_file->error();
    if (!m_written && (err == EACCES || err == EPERM)) {
        // The folder takes no new file: the file itself is written whole on Commit,
        // as WriteTextFile writes it, so that it is not cut short before then.
        m_file.reset();
        m_holding = true;
        m_held = m_bytes;
        return;
    }
    fail(errorNumber(err, m_path), QStringLiteral("%1: %2").arg(m_path, m_file->errorString()));
}

void TextFileWriter::Commit()
{
    if (m_failure.number)
        throw TAVROError(m_failure.number, kSource, m_failure.why);
    if (m_done)
        return;
    if (!m_started)
        Write(QStringView()); // an empty text: an empty file, or its byte-order mark alone
    if (m_holding) {
        try {
            writeBytes(m_path, m_held);
        } catch (const TAVROError& e) {
            fail(e.number(), e.description());
        }
        m_held.clear();
        m_done = true;
        return;
    }
    const bool wasReadOnly = platform::isReadOnly(m_path);
    if (wasReadOnly && !platform::setReadOnly(m_path, false))
        fail(kPermissionDenied, QStringLiteral("%1: Permission denied").arg(m_path));
    const bool ok = m_file->commit();
    if (wasReadOnly)
        platform::setReadOnly(m_path, true);
    if (!ok)
        fail(errorNumber(m_file->error(), m_path), QStringLiteral("%1: %2").arg(m_path, m_file->errorString()));
    m_file.reset();
    m_done = true;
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
