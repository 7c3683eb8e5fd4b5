#pragma once

#include "database/TAVRODatabase.h"
#include "scripts/ScriptCollectors.h"

#include <QDialog>
#include <QElapsedTimer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ScriptCreator;
class ScriptSettingsFile;

// The script generator wizard: the kind of script (changed in a time frame,
// differences from another database, all objects, a picked list), what that
// kind needs, the collection of the objects on a progress page, and the
// script file. Collections and the writing of the file can be interrupted by
// closing the window. The settings of the last opening come back per project
// and user.
class frmScriptCreator : public QDialog, public TAVRODatabaseEvents {
    Q_OBJECT
public:
    // The main window's script command: the modal wizard on the open project.
    static void StartScriptGenerator(TAVRODatabase& db);

    explicit frmScriptCreator(TAVRODatabase& db, QWidget* parent = nullptr);
    ~frmScriptCreator() override;

    // What StartScriptGenerator does before it shows the window.
    void InitForm();
    void LoadSettings();
    void SaveSettings();

    ScriptCreator& Creator() const { return *mScriptCreator; }
    QGroupBox* CurrentPage() const { return mCurrentPage; }
    bool Idle() const { return mIdle; }
    bool Interrupted() const { return mInterrupt; }

    // The chosen script type: the first checked option, 0 for none.
    qint32 GetSelectedType() const;
    QString GetServerName() const;
    void ShowPage(QGroupBox* page, QWidget* focus = nullptr, QWidget* alternativeFocus = nullptr);

    // The step list and the bar of the progress page.
    void AddStep(qint32& counter, const QString& key, const QString& caption);
    void NextStep();
    void SetProgressMax(double maximum);
    void ShowProgress(qint32 current, const QString& text);

    // The custom list and its popup menu (items 1 to 4).
    void AddCustomItem(const QString& key, const QString& typeCode, const QString& iconKey, const QString& name,
                       const QString& owner, const QString& typeDisplayName);
    bool AnyItemChecked() const;
    void mPopupMenu_Click(int item);

    // Handlers of the other database's page.
    void cmdSQLServer_Click();
    void cboSQLDatabase_DropDown();

    // Asks the save-file dialog for the script file: the chosen name, "" when
    // cancelled. The platform's dialog unless a test replaces it.
    std::function<QString(QWidget* parent, const QString& start)> ChooseScriptFile;

    void RetrieveStatusChange(const QString& ObjectType, const QString& ObjectDisplayName, qint32 Current,
                              qint32 Total, bool& Cancel) override;
    void AddingStatusChange(const QString&, const QString&, qint32, qint32, bool&) override {}
    void CompletedCurrentStatus(const QString&, const QString&) override {}

    // Pages
    QGroupBox* fraStart;
    QGroupBox* fraVSS;
    QGroupBox* fraAnotherDB;
    QGroupBox* fraCustom;
    QGroupBox* fraProgress;
    QGroupBox* fraFinish;
    // Start page: indexes 1 to 4.
    std::array<QRadioButton*, 5> optType{};
    // Time frame
    QDateTimeEdit* dtpFrom;
    QLabel* lblUntil;
    QDateTimeEdit* dtpUntil;
    QCheckBox* chkUntil;
    // Other database
    QLineEdit* txtSQLServer;
    QComboBox* cboSQLServer;
    QToolButton* cmdSQLServer;
    QCheckBox* chkUseWindowsAuth;
    QLabel* lblSQLUserName;
    QLineEdit* txtSQLUsername;
    QLabel* lblSQLPassword;
    QLineEdit* txtSQLPassword;
    QComboBox* cboSQLDatabase;
    QWidget* fraSQLError;
    QLabel* imgSqlServerError;
    QLabel* lblSQLServerErrorLabel;
    // Custom list
    QTreeWidget* lvwItems;
    QMenu* mPopupMenu;
    // Progress
    QProgressBar* pbrCurrent;
    QTreeWidget* lvwSteps;
    // Finish
    QLineEdit* txtFileLocation;
    QPushButton* cmdCreateFile;
    QCheckBox* chkDropObjectsFirst;
    QCheckBox* chkCreatePermission;
    // Buttons
    QPushButton* cmdCancel;
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdFinished;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* makePage(const char* name, const QString& caption, const QString& description);
    // The page of the time frame or the other database; false for other types.
    bool ShowTypePage(qint32 type);
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdFinished_Click();
    void cmdCreateFile_Click();
    void chkUntil_Click();
    void chkUseWindowsAuth_Click();
    void ReenableFinish();
    void FillDatabaseList();
    void SetStepState(qint32 row, const QString& status, int icon);

    // Page checks and collection runs.
    bool CheckTimeFrame();
    bool CheckOtherDatabase();
    void CollectObjects();
    void CollectByTimeFrame();
    void CompareToOtherDatabase();
    void FindObjects(bool all);
    void BuildCustomSelection();
    // Empties the entries and lists the project's per-type steps; their count.
    qint32 StartCollection();
    void AddObjectSteps(qint32& counter, bool deleted, bool other);
    QList<ScriptTypeObjects> LoadObjectCollections(bool deleted);
    ScriptCollectors::Hooks CollectorHooks();
    // The Finished button: the script file.
    void WriteScript();
    void Invalid(const QString& text, QWidget* focus);

    TAVRODatabase& msdbCurrent;
    std::unique_ptr<ScriptCreator> mScriptCreator;
    std::unique_ptr<ScriptSettingsFile> mSettingsFile;
    QGroupBox* mCurrentPage = nullptr;
    bool mCustomListFilled = false;
    bool mInterrupt = false;
    bool mIdle = true;
    bool mLoading = false;
    qint32 mCurrentStep = 0;
    QString mDBListServer, mDBListUserName, mDBListPassword;
    bool mDBListUseWinAuth = false;
    bool mDBListFilled = false;
    QElapsedTimer mLastPump;
};
