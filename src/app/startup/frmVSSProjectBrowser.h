#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAVROVSS;

// Picks a folder of a version store: a tree of the store's folders, each one
// read when it is first opened, opened along the path the caller already has,
// with new folders made in place. Folder paths are "$\" for the root and the
// parent's path, the name and "\" below it.
class frmVSSProjectBrowser : public QDialog {
    Q_OBJECT
public:
    explicit frmVSSProjectBrowser(QWidget* parent = nullptr);

    // Shows the picker modally on an open connection that stays the caller's.
    // The chosen folder's path, or "" when cancelled.
    static QString GetFolder(const QString& current, TAVROVSS& vss, QWidget* parent = nullptr);

    // Builds the tree for the current path (what GetFolder does before it shows the window).
    void Start(const QString& current, TAVROVSS& vss);
    // The chosen path once OK closed the window, else "".
    QString Answer() const;

    // The key (path) and tag of a node.
    static QString Key(const QTreeWidgetItem* node);
    static QString Tag(const QTreeWidgetItem* node);
    static QString RootPath() { return QStringLiteral("$\\"); }

    // Asks for a new folder's name; the prompt unless a test replaces it.
    std::function<QString(QWidget*)> NewProjectName;

    QTreeWidget* tvwVSSProjects;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QToolButton* cmdNewProject;
    QMenu* mnuPopup;
    QAction* mnuNewProject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void InitFolderTree();
    void FillRoot();
    void FillChildren(QTreeWidgetItem* node, const QString& path);
    void tvwVSSProjects_Expand(QTreeWidgetItem* node);
    QTreeWidgetItem* SelectedNode() const;
    void cmdOK_Click();
    void cmdNewProject_Click();

    TAVROVSS* m_vss = nullptr;
    QString m_current;
    bool m_cancelled = true;
    bool m_filling = false;
};
