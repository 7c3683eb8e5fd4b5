#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TAVRODatabase;
class TAVROProject;
class TAVROProjects;

// The project browser: the stored projects in recent-project order, opened,
// created and changed through the project wizard, and removed.
//
// Entry points:
// - ProjectBrowser: start-up (not modal; Open connects and opens the project
//   in the main window, and the browser goes).
// - OpenProjectBrowser: the main window's project-browser command (modal; Open
//   only hands the chosen project back; nothing when it is the open project
//   unchanged). The caller reopens it by name through OpenRecentProject.
// - OpenRecentProject: a recent-projects entry; no window is shown.
class frmProjectBrowser : public QDialog {
    Q_OBJECT
public:
    enum class Mode {
        StartUp,    // Open connects and opens the project
        Return,     // Open connects and hands the project back
        ChooseOnly, // Open hands the project back untouched
    };

    explicit frmProjectBrowser(QWidget* parent = nullptr);

    // With Modal False shows the browser without waiting and answers nullptr;
    // with Modal True waits and answers the connected project, or nullptr when
    // closed. Projects nullptr reads the store.
    static std::shared_ptr<TAVROProject> ProjectBrowser(std::shared_ptr<TAVROProjects> Projects, bool Modal);
    // The chosen project, or nullptr when closed or when it equals current in
    // every setting that a reopen would change.
    static std::shared_ptr<TAVROProject> OpenProjectBrowser(const std::shared_ptr<TAVROProject>& current);
    // The first stored project whose name is Name exactly (when Name is not
    // empty) or whose number is Sequence (when 0 or more), connected and opened.
    static bool OpenRecentProject(qint32 Sequence, const QString& Name);
    // The same project of Db's store, connected but not opened; nullptr when it
    // is not found (said in a box) or does not connect (the services say why).
    static std::shared_ptr<TAVROProject> ConnectRecentProject(TAVRODatabase& Db, qint32 Sequence, const QString& Name);

    // The run's project database object, made when there is none yet.
    static TAVRODatabase& Database();
    // Name, server, database, SQL user and password, Windows authentication,
    // ini file, store user and password, store project; compared exactly.
    static bool SameSettings(const TAVROProject& a, const TAVROProject& b);

    // Fills the list (what the entry points do before they show the window).
    void Start(std::shared_ptr<TAVROProjects> Projects, Mode mode);
    std::shared_ptr<TAVROProject> ChosenProject() const { return m_chosen; }
    const std::shared_ptr<TAVROProjects>& Projects() const { return m_projects; }

    QTreeWidget* lvwProjects;
    QPushButton* cmdOpen;
    QPushButton* cmdNew;
    QPushButton* cmdEdit;
    QPushButton* cmdRemove;
    QPushButton* Close;
    QCheckBox* chkMostResent;
    // Shown while no project is stored: how to get a first one.
    QLabel* lblNoProjects;

private:
    // Opens the connections that are not open yet; the services report failures.
    static bool ConnectProject(TAVROProject& project);
    bool ConnectAndOpen(const std::shared_ptr<TAVROProject>& project);
    void InitListColumns();
    void FillProjectList(const QString& select = {});
    void RefreshProjectList(const QString& select = {});
    std::shared_ptr<TAVROProject> SelectedProject() const;
    // Stores what the wizard answered and shows it selected in the list.
    void SaveAnswer(const std::shared_ptr<TAVROProject>& project);

    void cmdOpen_Click();
    void cmdNew_Click();
    void cmdEdit_Click();
    void cmdRemove_Click();
    void chkMostResent_Click();

    std::shared_ptr<TAVROProjects> m_projects;
    std::shared_ptr<TAVROProject> m_chosen;
    Mode m_mode = Mode::StartUp;
};
