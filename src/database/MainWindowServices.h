#pragma once

#include <QString>

#include <functional>
#include <memory>

class TAVRODatabase;

// What the database object needs of the program's one main window while it
// opens a project. The window itself lives with the user interface; the
// database object reaches it only through these members.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // While set, resizing the window stores nothing in the options.
    virtual bool Loading() const = 0;
    virtual void setLoading(bool Value) = 0;
    // Binds the window to the database object: its progress events and the
    // target of the window's tree and object requests. Once per run.
    virtual void Init(TAVRODatabase& Database) = 0;
    // The database object is going: the window lets go of it.
    virtual void Release(TAVRODatabase&) {}
    // Builds the tree (root nodes from the "Start" request), the new-item and
    // recent-project lists and the menus, and shows the window. Width in
    // twips; 0 or less keeps the tree's width.
    virtual void InitDBT(qint32 Width) = 0;
    virtual void setCaption(const QString& Value) = 0;
    // Twips.
    virtual void setHeight(float Value) = 0;
    virtual void setWidth(float Value) = 0;
    // 0 normal, 1 minimised, 2 maximised.
    virtual void setWindowState(qint32 Value) = 0;
    // Whether the window takes user input; switched off while an open window
    // is set up for another project.
    virtual bool Active() const = 0;
    virtual void setActive(bool Value) = 0;
    // The setters also write the value back into the option of the same name.
    virtual bool DatabaseTreeVisible() const = 0;
    virtual void setDatabaseTreeVisible(bool Value) = 0;
    virtual bool ExtraPanelVisible() const = 0;
    virtual void setExtraPanelVisible(bool Value) = 0;
    // Offers a synchronisation when nobody has connected to the project before.
    virtual void CheckProjectSyncInfo() = 0;

protected:
    MainWindowServices() = default;
    MainWindowServices(const MainWindowServices&) = default;
    MainWindowServices& operator=(const MainWindowServices&) = default;
};

// The program's one main window, made by the provider on first use. The user
// interface installs the provider at start-up; without one mainWindow raises.
using MainWindowProvider = std::function<std::shared_ptr<MainWindowServices>()>;
void setMainWindowProvider(MainWindowProvider provider);
std::shared_ptr<MainWindowServices> mainWindow();
