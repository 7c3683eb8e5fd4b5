/*
 * Shows a version store's folder tree in a modal picker and returns the chosen folder's path.
 * Start keeps the store connection and the caller's path, normalised to end in a backslash.
 * FillRoot then makes the "$" node, and FillChildren reads one level at a time from the store. It
 * opens and selects the nodes along the caller's path and gives every other folder a placeholder
 * child so it shows an expand arrow. Expanding a node whose first child is that placeholder reads
 * its real subfolders. m_filling stops the fill's own expansions from starting another read. OK
 * and the new-folder actions work on the selected node. Answer gives a path only after OK.
 */
#include "app/startup/frmVSSProjectBrowser.h"

#include "app/startup/DialogKeys.h"
#include "app/startup/frmVSSNewProject.h"
#include "core/TAVROVSS.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modTreeviews.h"
#include "platform/ui/UiService.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kHelpTopic = 10;
// The key role holds a node's folder path. The tag role marks the placeholder children that stand
// for folders not yet read.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
const QString kPlaceholderTag = QStringLiteral("temp");
const QString kInvalidData = QStringLiteral("Invalid Data");

// Closed folder normally, open folder while selected.
QIcon folderIcon(const QStyle* style)
{
    QIcon icon = style->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    // Adds each size of the open-folder image in Selected mode, so a selected node shows the open
    // folder and the rest show the closed one.
    for (const QSize& size : open.availableSizes())
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    return icon;
}

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, const QIcon& icon)
{
    auto* node = new QTreeWidgetItem(parent, QStringList{text});
    node->setData(0, kKeyRole, key);
    node->setIcon(0, icon);
    return node;
}

} // namespace

frmVSSProjectBrowser::frmVSSProjectBrowser(QWidget* parent)
    : QDialog(parent)
    , NewProjectName(&frmVSSNewProject::NewVSSProjectName)
    , tvwVSSProjects(new QTreeWidget(this))
    , cmdOK(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , cmdNewProject(new QToolButton(this))
    , mnuPopup(new QMenu(QStringLiteral("Popup"), this))
{
    setWindowTitle(QStringLiteral("VSS Project Browser"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    tvwVSSProjects->setObjectName(QStringLiteral("tvwVSSProjects"));
    tvwVSSProjects->setHeaderHidden(true);
    tvwVSSProjects->setMinimumSize(300, 280);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK->setDefault(true);
    cmdNewProject->setObjectName(QStringLiteral("cmdNewProject"));
    cmdNewProject->setToolTip(QStringLiteral("New VSS Project"));
    cmdNewProject->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuNewProject = mnuPopup->addAction(QStringLiteral("New Project"));
    mnuNewProject->setObjectName(QStringLiteral("mnuNewProject"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdNewProject);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvwVSSProjects);
    layout->addLayout(buttons);

    connect(tvwVSSProjects, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { guarded([&] { tvwVSSProjects_Expand(node); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { guarded([this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdNewProject, &QToolButton::clicked, this, [this] { guarded([this] { cmdNewProject_Click(); }); });
    connect(mnuNewProject, &QAction::triggered, this, [this] { guarded([this] { cmdNewProject_Click(); }); });
    // Mouse events reach the tree's viewport, not the tree widget itself, so the filter is
    // installed there.
    tvwVSSProjects->viewport()->installEventFilter(this);

    auto* keys = new DialogKeys(this, kHelpTopic);
    for (QWidget* w : std::initializer_list<QWidget*>{tvwVSSProjects, cmdOK, cmdCancel, cmdNewProject})
        keys->watch(w);
}

QString frmVSSProjectBrowser::GetFolder(const QString& current, TAVROVSS& vss, QWidget* parent)
{
    frmVSSProjectBrowser picker(parent);
    picker.Start(current, vss);
    picker.exec();
    return picker.Answer();
}

void frmVSSProjectBrowser::Start(const QString& current, TAVROVSS& vss)
{
    m_vss = &vss;
    m_current = current;
    // Keys always end in a backslash, and the prefix test in FillChildren needs the same ending.
    // For example, "$\A\B" becomes "$\A\B\" and then matches the child key "$\A\".
    if (!m_current.isEmpty() && !m_current.endsWith(u'\\'))
        m_current += u'\\';
    // Starts out as cancelled, so leaving by Cancel or the close button gives "".
    m_cancelled = true;
    InitFolderTree();
    FillRoot();
    tvwVSSProjects->setFocus();
}

QString frmVSSProjectBrowser::Answer() const
{
    return m_cancelled ? QString() : m_current;
}

QString frmVSSProjectBrowser::Key(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QString frmVSSProjectBrowser::Tag(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kTagRole).toString() : QString();
}

void frmVSSProjectBrowser::InitFolderTree()
{
    modTreeviews::SetupTreeView(tvwVSSProjects, false, false, false, true, 250.0f);
}

void frmVSSProjectBrowser::FillRoot()
{
    auto* root = new QTreeWidgetItem(tvwVSSProjects, QStringList{QStringLiteral("$")});
    // "$\" is the key the store is asked with for the top-level folders.
    root->setData(0, kKeyRole, RootPath());
    root->setIcon(0, folderIcon(style()));
    FillChildren(root, m_current);
}

void frmVSSProjectBrowser::FillChildren(QTreeWidgetItem* node, const QString& path)
{
    // Expansions made here are the fill's own, not the user's.
    const bool outer = !m_filling;
    m_filling = true;
    struct Reset {
        bool& flag;
        bool on;
        ~Reset()
        {
            if (on)
                flag = false;
        }
    } reset{m_filling, outer};

    // Clears the placeholder or the earlier children first, so filling a node again does not
    // duplicate its folders.
    modTreeviews::RemoveChildNodes(tvwVSSProjects, node);
    const QStringList names = m_vss->GetProjectSubFolders(Key(node));
    const QIcon icon = folderIcon(style());
    // Nodes are made only for names from index 1 of the list on.
    for (qsizetype i = 1; i < names.size(); ++i) {
        // Under the node "$\", the name "Web" gives the key "$\Web\".
        const QString key = Key(node) + names[i] + u'\\';
        QTreeWidgetItem* child = addNode(node, key, names[i], icon);
        // With path "$\Web\Site\", the key "$\Web\" matches, so that node is opened, made current
        // and filled in turn, and the deepest match ends up current. The key "$\We\" does not
        // match, because of its trailing backslash.
        if (path.startsWith(key)) {
            // Expanding a node emits itemExpanded. The handler sees m_filling set and returns
            // without reading.
            node->setExpanded(true);
            child->setExpanded(true);
            tvwVSSProjects->setCurrentItem(child);
            FillChildren(child, path);
        } else {
            // A child the user has not reached gets one placeholder, which makes it expandable
            // without asking the store. Its tag is how tvwVSSProjects_Expand recognises an unread
            // node.
            auto* placeholder = new QTreeWidgetItem(child, QStringList{QString()});
            placeholder->setData(0, kKeyRole, key + QStringLiteral("_tmp"));
            placeholder->setData(0, kTagRole, kPlaceholderTag);
        }
    }
}

void frmVSSProjectBrowser::tvwVSSProjects_Expand(QTreeWidgetItem* node)
{
    // Nothing to read while a fill is running, for a node with no children (a folder already read
    // and found empty), or for one whose first child is a real folder.
    if (m_filling || node->childCount() == 0 || Tag(node->child(0)) != kPlaceholderTag)
        return;
    // The empty path opens nothing below this node; each of its folders gets a placeholder.
    FillChildren(node, QString());
}

QTreeWidgetItem* frmVSSProjectBrowser::SelectedNode() const
{
    // The list's current node is not always a selected one (focus alone makes one current).
    return tvwVSSProjects->selectedItems().value(0);
}

void frmVSSProjectBrowser::cmdOK_Click()
{
    // Uses the selection rather than the current node, so a node that is only focused does not
    // count.
    QTreeWidgetItem* selected = SelectedNode();
    if (!selected) {
        ui::msgBox(QStringLiteral("No Project selected!"), ui::Icon::Exclamation, ui::Buttons::OK, kInvalidData);
        tvwVSSProjects->setFocus();
        return;
    }
    m_cancelled = false;
    m_current = Key(selected);
    accept();
}

void frmVSSProjectBrowser::cmdNewProject_Click()
{
    QTreeWidgetItem* selected = SelectedNode();
    if (!selected) {
        ui::msgBox(QStringLiteral("No Project selected!"), ui::Icon::Exclamation, ui::Buttons::OK, kInvalidData);
        tvwVSSProjects->setFocus();
        return;
    }
    // A missing prompt function is treated like a cancelled prompt.
    const QString name = NewProjectName ? NewProjectName(this) : QString();
    if (name.isEmpty())
        return;
    WindowBusy busy(this);
    const QString parent = Key(selected);
    // The name goes to the store as typed; the store refuses separators, ".."
    // and other names that are no single folder name, and its text is shown.
    const QString error = m_vss->CreateNewProject(parent, name);
    if (!error.isEmpty()) {
        ui::msgBox(error, ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Could not create folder"));
        return;
    }
    // Rereads the parent with the new folder's path, e.g. "$\Web\" plus "Docs" gives
    // "$\Web\Docs\". The new folder is therefore listed, opened and made current.
    FillChildren(selected, parent + name + u'\\');
}

bool frmVSSProjectBrowser::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == tvwVSSProjects->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() == Qt::RightButton) {
            // A right click on empty space opens no menu.
            if (QTreeWidgetItem* node = tvwVSSProjects->itemAt(mouse->position().toPoint())) {
                tvwVSSProjects->setCurrentItem(node);
                mnuPopup->popup(mouse->globalPosition().toPoint());
            }
            // Every right-button release on the viewport is consumed, whether or not a node was
            // under the pointer.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
