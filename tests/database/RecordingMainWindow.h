/*
 * A test double for the main window's services. Each setter and action appends one text entry to
 * log in call order, so a test can compare the whole sequence against what it expects. Init binds
 * the window to a database, and after that the two visibility setters also pass their value on to
 * that database. ScopedMainWindow installs a provider that returns its one shared window and
 * counts how often it is asked, and it removes the provider when it goes out of scope.
 */
#pragma once

#include "core/TAVROProject.h"
#include "database/MainWindowServices.h"
#include "database/TAVRODatabase.h"

#include <QStringList>

#include <functional>

// Stands in for the main window: records every call in order and can fail in
// InitDBT.
class RecordingMainWindow : public MainWindowServices {
public:
    QStringList log;
    bool loading = false;
    bool active = true;
    bool treeVisible = false;
    bool panelVisible = false;
    // Set by Init and never cleared. While it is null, the visibility setters only record, and
    // InitDBT logs "-" in place of a project name.
    TAVRODatabase* bound = nullptr;
    // Runs after InitDBT has recorded its entry, so whatever a test does here, such as failing,
    // happens with that entry already in log.
    std::function<void()> onInitDBT;

    bool Loading() const override { return loading; }
    void setLoading(bool v) override
    {
        loading = v;
        note(QStringLiteral("Loading=%1").arg(v));
    }
    void Init(TAVRODatabase& db) override
    {
        bound = &db;
        note(QStringLiteral("Init"));
    }
    void InitDBT(qint32 Width) override
    {
        // Logs the bound database's project name at the moment of the call, so the log shows which
        // project was current when InitDBT ran.
        note(QStringLiteral("InitDBT(%1) project=%2").arg(Width).arg(bound ? bound->Project()->Name() : "-"));
        if (onInitDBT)
            onInitDBT();
    }
    void setCaption(const QString& v) override { note("Caption=" + v); }
    void setHeight(float v) override { note(QStringLiteral("Height=%1").arg(double(v))); }
    void setWidth(float v) override { note(QStringLiteral("Width=%1").arg(double(v))); }
    void setWindowState(qint32 v) override { note(QStringLiteral("WindowState=%1").arg(v)); }
    bool Active() const override { return active; }
    void setActive(bool v) override
    {
        active = v;
        note(QStringLiteral("Active=%1").arg(v));
    }
    bool DatabaseTreeVisible() const override { return treeVisible; }
    void setDatabaseTreeVisible(bool v) override
    {
        treeVisible = v;
        note(QStringLiteral("DatabaseTreeVisible=%1").arg(v));
        if (bound)
            bound->setDBTVisible(v);
    }
    bool ExtraPanelVisible() const override { return panelVisible; }
    void setExtraPanelVisible(bool v) override
    {
        panelVisible = v;
        note(QStringLiteral("ExtraPanelVisible=%1").arg(v));
        if (bound)
            bound->setExtraPanelVisible(v);
    }
    void CheckProjectSyncInfo() override { note(QStringLiteral("CheckProjectSyncInfo")); }

private:
    void note(const QString& s) { log << s; }
};

// Installs a recording window as the program's main window for one test.
struct ScopedMainWindow {
    std::shared_ptr<RecordingMainWindow> window = std::make_shared<RecordingMainWindow>();
    int made = 0;
    ScopedMainWindow()
    {
        setMainWindowProvider([this] {
            // Each request returns the same window, and made counts the requests.
            ++made;
            return window;
        });
    }
    // Installing an empty provider ends the override when the test's scope ends.
    ~ScopedMainWindow() { setMainWindowProvider({}); }
};
