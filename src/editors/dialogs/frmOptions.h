#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTemporaryFile;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class SQLTextEditor;
class TAVRODatabase;

// The program's options: start-up, what the tree and the main window show, the
// prompts of the object editor, what happens to unsaved changes when a
// document window closes, which principals the permission views list, and the
// default text of each editable object type. Every option is a setting of the
// project database object; nothing is written before OK or Apply.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    // What saving does in the main window beyond the settings: show or hide
    // its status bar. Without it only the settings change.
    using StatusBarSwitch = std::function<void(bool)>;

    explicit frmOptions(TAVRODatabase& db, StatusBarSwitch showStatusBar = {}, QWidget* parent = nullptr);
    ~frmOptions() override;

    // Shows the dialog modally; returns when it has closed.
    static void ShowOptions(TAVRODatabase& sdbCurrent, StatusBarSwitch showStatusBar = {});

    // InitOptions and LoadOptions, then clean; what ShowOptions does before showing.
    void Prepare();
    // Apply and OK: writes every template and every setting. True when done.
    bool SaveOptions();
    void ShowPage(const QString& key);
    bool Dirty() const { return m_dirty; }
    // The path of the file behind the default-text editor.
    QString TemporaryFile() const;

    // The help topic F1 opens: the selected category's, 24 with none selected.
    int HelpTopic() const;

    QTreeWidget* tvwCaterogies;
    QList<QGroupBox*> fraOptions;
    QCheckBox* chkShowProjectBrowser;
    QCheckBox* chkMainToolbar;
    QCheckBox* chkShowInName;
    QCheckBox* chkShowInProperty;
    QCheckBox* chkShowDescription;
    QComboBox* cboDefaultText;
    SQLTextEditor* txtDefaultText;
    QTreeWidget* lvwTags;
    QCheckBox* chkPromptDescription;
    QCheckBox* chkShowPermissionOnNew;
    QCheckBox* chkShowComment;
    QList<QRadioButton*> optNew;
    QCheckBox* chkUseDefaultNew;
    QList<QRadioButton*> optEdit;
    QCheckBox* chkUseDefaultEdit;
    QList<QRadioButton*> optPermission;
    QList<QRadioButton*> optDBTPermission;
    QList<QRadioButton*> optEditorPermission;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;
    QTimer* tmrDefaultDirty;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPages();
    void InitOptions();
    void AddCategoryNode(const QString& text, const QString& key, const QString& parentKey, const QString& pageKey);
    void LoadOptions();
    void ClearOptionGroup(const QList<QRadioButton*>& group);
    static int GetSelectedOption(const QList<QRadioButton*>& group);
    void SetDirty();
    void ClearDirty();
    void SetDialogKeys(bool on);
    void cboDefaultText_Click(int index);
    // Puts the text of the type (0-based) into the editor, unmodified.
    void ShowTypeText(int index);
    void RefreshDocumentWindows();
    bool EditorHasFocus() const;
    // Dialog keys that act on the default-text editor; true when one did.
    bool EditorKey(QKeyEvent* e);
    // The closing question; true when the dialog may close.
    bool QueryClose();

    TAVRODatabase& m_db;
    StatusBarSwitch m_showStatusBar;
    QStringList m_typeKeys;
    QStringList m_typeTexts;
    int m_currentType = 0; // 0-based
    bool m_dirty = false;
    bool m_editorFocused = false;
    bool m_closing = false;
    std::unique_ptr<QTemporaryFile> m_tempFile;
    QList<QWidget*> m_tabStops;
};
