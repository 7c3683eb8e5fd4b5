#pragma once

#include "platform/help/HelpViewer.h"

#include <QList>
#include <QPointer>

#include <map>

namespace help {

class HelpWindow;

// Shows the pages of a help file compiled as a binary Qt resource. Each help
// file gets one help window, reused by later requests, as help systems do.
// Needs a QApplication; must be destroyed before it.
class QtViewer : public Viewer {
public:
    QtViewer() = default;
    ~QtViewer() override;
    QtViewer(const QtViewer&) = delete;
    QtViewer& operator=(const QtViewer&) = delete;

    qint64 display(const QString& helpFile, const QString& page) override;
    void closeAll() override;

    // The help windows open now.
    QList<HelpWindow*> windows() const;

private:
    struct File {
        QString root; // where the file's pages are mapped in the resource tree
        QPointer<HelpWindow> window;
        qint64 number = 0;
    };
    std::map<QString, File> m_files; // by absolute path of the help file
    qint64 m_lastNumber = 0;
    static int s_nextRoot;
};

} // namespace help
