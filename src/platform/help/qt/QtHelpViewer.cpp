/*
 * Shows the pages of a help file compiled as a binary Qt resource, with one HelpWindow per file.
 * display maps the file into the resource tree the first time it sees it, chooses the page or
 * falls back to DefaultPage, and then reuses or creates that file's window. closeAll and windows
 * act on the windows that are still alive, and the destructor unregisters every mapped file.
 */
#include "platform/help/qt/QtHelpViewer.h"

#include "platform/help/qt/HelpWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>

namespace help {

int QtViewer::s_nextRoot = 0;

QtViewer::~QtViewer()
{
    for (auto& [path, file] : m_files) {
        delete file.window.data();
        QResource::unregisterResource(path, file.root);
    }
}

qint64 QtViewer::display(const QString& helpFile, const QString& page)
{
    // The map is keyed by absolute path, so two spellings of one file share an entry and a window.
    const QString path = QFileInfo(helpFile).absoluteFilePath();
    auto it = m_files.find(path);
    if (it == m_files.end()) {
        // Every viewer maps its files under roots of their own, so two files
        // (or two viewers) never shadow each other's pages.
        const QString root = QStringLiteral("/tavro-help/%1").arg(++s_nextRoot);
        // A failed mapping is not cached, so a later call tries again.
        if (!QResource::registerResource(path, root))
            return 0;
        it = m_files.emplace(path, File{root, {}, 0}).first;
    }
    File& file = it->second;

    QString name = page.section(QLatin1Char('#'), 0, 0);
    const QString anchor = page.section(QLatin1Char('#'), 1);
    const QString base = QLatin1Char(':') + file.root + QLatin1Char('/');
    if (name.isEmpty() || !QFile::exists(base + name))
        name = QString::fromLatin1(DefaultPage);
    if (!QFile::exists(base + name))
        return 0;

    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    url.setPath(file.root + QLatin1Char('/') + name);
    // The anchor is kept only when the named page was found, never on the default page it fell
    // back to.
    if (!anchor.isEmpty() && name == page.section(QLatin1Char('#'), 0, 0))
        url.setFragment(anchor);

    if (!file.window) {
        file.window = new HelpWindow;
        file.window->setAttribute(Qt::WA_DeleteOnClose);
        // A window the user closes deletes itself and the QPointer turns null, so the next request
        // opens a new window with a new number (1, then 2).
        file.number = ++m_lastNumber;
    }
    file.window->showPage(url);
    return file.number;
}

void QtViewer::closeAll()
{
    for (auto& [path, file] : m_files)
        if (file.window)
            file.window->close();
}

QList<HelpWindow*> QtViewer::windows() const
{
    QList<HelpWindow*> open;
    for (const auto& [path, file] : m_files)
        if (file.window && file.window->isVisible())
            open.append(file.window.data());
    return open;
}

} // namespace help
