// The protected-text reader: damaged, truncated or foreign ciphertexts give
// nullopt, never a crash or a text.

#include "FuzzSupport.h"

#include "platform/protect/Protect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* folder = nullptr;
QString keyPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    folder = new QTemporaryDir;
    keyPath = QDir(folder->path()).absoluteFilePath(QStringLiteral("protect.key"));
    // A fixed key (bytes 0..31), so seeds sealed with it open.
    QByteArray key;
    for (char i = 0; i < 32; ++i)
        key.append(i);
    QFile f(keyPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(key) != key.size())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString sealed = fuzz::text(data, size);
    const std::optional<QString> plain = protect::unprotectText(sealed, keyPath);
    if (plain) {
        // What opens seals again and opens to the same text.
        const std::optional<QString> resealed = protect::protectText(*plain, keyPath);
        FUZZ_CHECK(resealed.has_value());
        FUZZ_CHECK(protect::unprotectText(*resealed, keyPath) == plain);
    }
    return 0;
}
