#include "platform/ui/MailHandler.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

namespace ui {

namespace {

std::function<bool()>& probe()
{
    static std::function<bool()> p;
    return p;
}

// Whether a desktop-entry style file names a program for the mime type under
// one of the groups given.
bool namesHandler(const QString& path, const QString& mimeType, const QStringList& groups)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = groups.contains(line);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == mimeType && !value.isEmpty())
            return true;
        if (key == u"MimeType" && value.split(u';').contains(mimeType))
            return true;
    }
    return false;
}

} // namespace

bool desktopMailHandlerAvailable()
{
    const QString mime = QStringLiteral("x-scheme-handler/mailto");
    const QStringList lists{QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]")};
    const QStringList applications = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) + applications;
    for (const QString& folder : folders)
        if (namesHandler(folder + QStringLiteral("/mimeapps.list"), mime, lists))
            return true;
    for (const QString& folder : applications) {
        if (namesHandler(folder + QStringLiteral("/mimeinfo.cache"), mime, {QStringLiteral("[MIME Cache]")}))
            return true;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (namesHandler(it.next(), mime, {QStringLiteral("[Desktop Entry]")}))
                return true;
    }
    return false;
}

bool mailHandlerAvailable()
{
    return probe() ? probe()() : desktopMailHandlerAvailable();
}

void setMailHandlerProbe(std::function<bool()> Probe)
{
    probe() = std::move(Probe);
}

} // namespace ui
