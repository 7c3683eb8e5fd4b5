#pragma once

#include "platform/help/HelpViewer.h"

#include <QList>

namespace help {

// Records what it was asked to show and answers with a fixed window number.
class ScriptedViewer : public Viewer {
public:
    struct Request {
        QString helpFile;
        QString page;
    };

    qint64 display(const QString& helpFile, const QString& page) override
    {
        shown.append({helpFile, page});
        return windowNumber;
    }
    void closeAll() override { ++closeAllCalls; }

    QList<Request> shown;
    int closeAllCalls = 0;
    qint64 windowNumber = 1; // 0 plays a viewer that opened nothing
};

// Installs a fresh scripted viewer for one test and puts the previous one back.
class ScopedScriptedViewer {
public:
    ScopedScriptedViewer() : m_viewer(std::make_shared<ScriptedViewer>()) { m_previous = setViewer(m_viewer); }
    ~ScopedScriptedViewer() { setViewer(m_previous); }
    ScopedScriptedViewer(const ScopedScriptedViewer&) = delete;
    ScopedScriptedViewer& operator=(const ScopedScriptedViewer&) = delete;
    ScriptedViewer* operator->() { return m_viewer.get(); }
    ScriptedViewer& operator*() { return *m_viewer; }

private:
    std::shared_ptr<ScriptedViewer> m_viewer;
    std::shared_ptr<Viewer> m_previous;
};

} // namespace help
