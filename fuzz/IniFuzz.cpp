// The version store's srcsafe.ini: the line naming the data file.

#include "FuzzSupport.h"

#include "platform/versionstore/VersionStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    folder = new QTemporaryDir;
    // A real store beside the ini, so a sound "Data =" line reaches the data file.
    versionstore::Database::create(folder->path(), QStringLiteral("Fuzz#Admin1"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray ini = fuzz::bytes(data, size);
    // The data file is named relative to the ini; other paths would reach
    // files of this machine that the run must not open for writing.
    if (ini.contains('/') || ini.contains('\\') || ini.contains(".."))
        return 0;
    const QString path = QDir(folder->path()).absoluteFilePath(QStringLiteral("fuzz.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ini) != ini.size())
        return 0;
    f.close();
    versionstore::Database db;
    try {
        // An unknown user stops the log-in before the slow password check.
        db.open(path, QStringLiteral("NoSuchUser"), QStringLiteral("x"));
        FUZZ_CHECK(!"an unknown user logged in");
    } catch (const versionstore::Error&) {
    }
    return 0;
}
