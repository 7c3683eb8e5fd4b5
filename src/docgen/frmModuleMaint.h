#pragma once

#include <QDialog>

class DocGenProject;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The module editor: one module's descriptive fields, primary folder and file
// list. Nothing is written to disk; OK changes the project in memory.
class frmModuleMaint : public QDialog {
    Q_OBJECT
public:
    // True when the user saved: a new module is appended to the project.
    static bool NewModule(DocGenProject& project, QWidget* parent = nullptr);
    // index: the module's 1-based position.
    static bool EditModule(DocGenProject& project, qint32 index, QWidget* parent = nullptr);

    frmModuleMaint(DocGenProject& project, qint32 index, QWidget* parent = nullptr);

    // Marks the rows whose files are missing and shows or hides the warning;
    // true when a file is missing.
    bool MarkMissingFiles();
    // The full file names of the rows, in list order.
    QStringList FileRows() const;
    // The rows now marked missing, by position.
    QList<int> MissingRows() const;
    bool Changed() const { return m_changed; }

    // The texts of the multi-line boxes are limited to this many characters,
    // line breaks counted as two (carriage return and line feed).
    static constexpr int kMaxText = 500;

    QLineEdit* txtName;
    QLineEdit* txtProject;
    QLineEdit* txtCreatedBy;
    QLineEdit* txtCreatedOn;
    QPlainTextEdit* txtDevelopedBy;
    QPlainTextEdit* txtDescription;
    QLineEdit* txtPath;
    QPushButton* cmdBrowse;
    QGroupBox* fraFiles;
    QTreeWidget* lvwFiles;
    QPushButton* cmdAdd;
    QPushButton* cmdRemove;
    QFrame* fraError;
    QLabel* imgSqlServerError;
    QLabel* lblError;
    QPushButton* cmdSave;
    QPushButton* cmdCancel;

public slots:
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void InitWindow();
    void LoadModule();
    void AddFileRow(const QString& fileName);
    void cmdBrowse_Click();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdSave_Click();
    void limitText(QPlainTextEdit* box);

    DocGenProject& m_project;
    qint32 m_index;
    bool m_changed = false;
    bool m_cancelled = true;
    QString m_addFolder;
};
