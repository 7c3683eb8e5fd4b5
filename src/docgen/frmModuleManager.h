#pragma once

#include <QDialog>

class DocGenProject;
class QListWidget;
class QPushButton;

// Lists the project's modules and adds, edits and removes them (in memory).
class frmModuleManager : public QDialog {
    Q_OBJECT
public:
    // The name of the module added or edited last while the window was open;
    // "" when none was, or when a module was removed after that.
    static QString ModuleManager(DocGenProject& project, QWidget* parent = nullptr);

    explicit frmModuleManager(DocGenProject& project, QWidget* parent = nullptr);
    QString RememberedName() const { return m_remembered; }

    QListWidget* lstModules;
    QPushButton* cmdAdd;
    QPushButton* cmdEdit;
    QPushButton* cmdRemove;
    QPushButton* cmdClose;

private:
    void LoadModuleList();
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdRemove_Click();

    DocGenProject& m_project;
    QString m_remembered;
};
