// The registry file reader: any file reads as a tree or as damaged, and a tree
// it read is written back in a form that reads as the same tree.

#include "FuzzSupport.h"

#include "platform/registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Created once in LLVMFuzzerInitialize; both files below live in it and are overwritten by every
// input.
QTemporaryDir* folder = nullptr;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Checks that every key reachable from the root exists and lists its values and subkeys. Below
// depth 32 a key is still checked but not descended into. Paths join with a backslash, the root
// being "": "A" then "A\B".
void walk(const registry::Snapshot& s, const QString& path, int depth)
{
    FUZZ_CHECK(s.keyExists(path));
    FUZZ_CHECK(s.values(path).has_value());
    const auto keys = s.subKeys(path);
    FUZZ_CHECK(keys.has_value());
    if (depth > 32)
        return;
    for (const QString& k : *keys)
        walk(s, path.isEmpty() ? k : path + QLatin1Char('\\') + k, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString first = QDir(folder->path()).absoluteFilePath(QStringLiteral("registry"));
    const QString second = QDir(folder->path()).absoluteFilePath(QStringLiteral("again"));
    if (!writeFile(first, fuzz::bytes(data, size)))
        return 0;
    registry::File file(first);
    const registry::Snapshot snapshot = file.read();
    walk(snapshot, QString(), 0);
    // A damaged file still had its tree walked above, but only a clean read is written back.
    if (!file.problem().isEmpty())
        return 0;

    // The round trip requires a fixed point: the text formatted from the re-read tree must equal
    // the first formatted text, not the fuzz input.
    const QByteArray formatted = registry::File::format(snapshot);
    if (!writeFile(second, formatted))
        return 0;
    registry::File again(second);
    FUZZ_CHECK(again.problem().isEmpty());
    FUZZ_CHECK(registry::File::format(again.read()) == formatted);
    return 0;
}
