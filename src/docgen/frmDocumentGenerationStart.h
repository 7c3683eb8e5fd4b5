#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class DocGenProject;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAVRODatabase;

// The documentation start dialog: output type and file, Word template, scope
// (all objects or one module) and naming options; starts runs in the
// progress window. The project's documentation settings are read when it
// opens and written whenever it closes.
class frmDocumentGenerationStart : public QDialog {
    Q_OBJECT
public:
    // The main window's documentation command calls this with the open project.
    static void StartDocumentGeneration(TAVRODatabase& db, QWidget* parent = nullptr);

    // Whether Word output can be offered. By default: when a Word writer is registered.
    static std::function<bool()>& WordProbe();

    frmDocumentGenerationStart(TAVRODatabase& db, QWidget* parent = nullptr);
    ~frmDocumentGenerationStart() override;

    DocGenProject& Project() const { return *m_project; }
    // <user folder>/<project>_documents.xml.
    QString DocumentSettingsPath() const;

    QLabel* Label1;
    QComboBox* cboType;
    QLabel* Label2;
    QLineEdit* txtDocumentName;
    QPushButton* cmdBrowse;
    QLabel* lblTemplate;
    QLineEdit* txtTemplate;
    QPushButton* cmdBrowseTemplate;
    QFrame* fraError;
    QLabel* imgSqlServerError;
    QLabel* lblError;
    QRadioButton* optComplete;
    QRadioButton* optModule;
    QComboBox* cboModules;
    QPushButton* cmdOpen;
    QCheckBox* chkObjectSummary;
    QCheckBox* chkObjectSummaryPerFile;
    QCheckBox* chkOwnerNames;
    QCheckBox* chkEncapsulateOwner;
    QCheckBox* chkOwnerInOwnColumn;
    QCheckBox* chkEncapsulateObject;
    QPushButton* cmdGenerate;
    QPushButton* cmdClose;

public slots:
    void done(int r) override;

private:
    struct OutputType {
        QString key;
        QString text;
        QString fileName; // remembered while the other type is selected
    };

    void InitDialog();
    void LoadDialogSettings();
    void FillModuleList(const QString& selectName);
    void StoreDialogSettings();
    void TypeSelected(int position);
    void OwnerNamesRule();
    void ScopeRule();
    void cmdBrowse_Click();
    void cmdBrowseTemplate_Click();
    void cmdOpen_Click();
    void cmdGenerate_Click();

    TAVRODatabase& m_db;
    std::shared_ptr<DocGenProject> m_project;
    QList<OutputType> m_types;
    int m_previousType = -1;
    bool m_loading = false;
};
