#pragma once

#include "core/HelpIntegration.h"

#include <QFile>
#include <QTemporaryDir>

// Installs a help service on a help file that exists (the scripted viewer
// never reads it) and answers the file's path.
inline QString installScratchHelp(const QTemporaryDir& dir)
{
    const QString file = dir.filePath("TavroHelp.rcc");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write("help");
    f.close();
    gHelp = std::make_unique<HelpIntegration>(file, std::chrono::milliseconds(0));
    return file;
}
