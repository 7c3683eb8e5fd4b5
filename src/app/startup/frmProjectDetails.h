#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TAVROProject;
class TAVROVSS;

// The project wizard: one project created or changed in five steps (name and
// working folder; SQL Server and log-in; database; version store and log-in;
// version-store folder). Each step is checked before the next is shown, both
// connections are tried with the values typed, and Finished checks every step
// again before it writes the project. Storing the project is the caller's.
class frmProjectDetails : public QDialog {
    Q_OBJECT
public:
    explicit frmProjectDetails(QWidget* parent = nullptr);

    // Modal; the new project when Finished succeeded, else nullptr.
    static std::shared_ptr<TAVROProject> newProject(QWidget* parent = nullptr);
    // Modal; prj itself, changed in place, when Finished succeeded, else
    // nullptr with prj untouched.
    static std::shared_ptr<TAVROProject> EditProject(std::shared_ptr<TAVROProject> prj, QWidget* parent = nullptr);

    // What the two calls do before they show the window.
    void StartNew();
    void StartEdit(std::shared_ptr<TAVROProject> prj);
    // The edited project once Finished succeeded, else nullptr.
    std::shared_ptr<TAVROProject> Answer() const;

    int CurrentStep() const { return m_step; }
    bool Dirty() const { return m_dirty; }

    // What the file browse buttons ask: a dialog title, a proposed file name
    // and a filter "description|pattern". The answer is the chosen file, or ""
    // when cancelled. The open-file dialog unless a test replaces it.
    struct FileRequest {
        QString title;
        QString fileName;
        QString filter;
        bool mustExist = true;
    };
    std::function<QString(QWidget*, const FileRequest&)> ChooseFile;
    // Shows the version-store folder picker; the picker unless a test replaces it.
    std::function<QString(const QString& current, TAVROVSS& vss, QWidget* parent)> PickFolder;

    std::array<QGroupBox*, 6> fraStep{}; // 1..5
    QLineEdit* txtProjectName;
    QLineEdit* txtWorkingFolder;
    QPushButton* cmdWFBrowse;
    QLineEdit* txtSQLServer;
    QComboBox* cboSQLServer;
    QToolButton* cmdSQLServer;
    QCheckBox* chkUseWindowsAuth;
    QLabel* lblSQLUserName;
    QLineEdit* txtSQLUsername;
    QLabel* lblSQLPassword;
    QLineEdit* txtSQLPassword;
    QComboBox* cboSQLDatabase;
    QCheckBox* chkSQLStorePassword;
    QLabel* lblSQLServerErrorLabel;
    QLabel* lblSQLServerError;
    QLabel* imgSqlServerInfo;
    QLabel* imgSqlServerError;
    QLineEdit* txtVSSIniFile;
    QPushButton* cmdVSSIniFile;
    QLineEdit* txtVSSUserName;
    QLineEdit* txtVSSPassword;
    QLineEdit* txtVSSProject;
    QPushButton* cmdVSSProject;
    QCheckBox* chkVSSStorePassword;
    QLabel* lblVSSErrorLabel;
    QLabel* lblVSSError;
    QLabel* imgVSSError;
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdFinished;
    QPushButton* cmdCancel;
    // "Step n of 5", beside the buttons.
    QLabel* lblStep;

public slots:
    void reject() override;

private:
    QGroupBox* makeStep(int step, const QString& caption, const QString& description);
    void ResetForm();
    void LoadProject();
    void ShowStep(int step, bool setFocus);
    bool ValidateStep(int step);
    void FillDatabaseList();
    bool TestSQLConnection();
    bool TestVSSConnection(bool interactive);
    // Shows the box of a failed check, the step and its field; answers False.
    bool Invalid(int step, const QString& text, QWidget* field);
    bool ContinueAnyway(const QString& what, const QString& error);

    void cmdNext_Click();
    void cmdBack_Click();
    void cmdFinished_Click();
    void chkUseWindowsAuth_Click();
    void cmdSQLServer_Click();
    void cmdVSSIniFile_Click();
    void cmdWFBrowse_Click();
    void cmdVSSProject_Click();
    void setDirty() { m_dirty = true; }

    QStackedWidget* m_steps;
    std::array<QWidget*, 6> m_firstField{};
    std::shared_ptr<TAVROProject> m_project;
    bool m_cancelled = true;
    bool m_editMode = false;
    bool m_dirty = false;
    QString m_previousName;
    int m_step = 1;
};
