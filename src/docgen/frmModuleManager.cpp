#include "docgen/frmModuleManager.h"

#include "core/widgets/EventGuard.h"
#include "docgen/DocGenProject.h"
#include "docgen/DocGenUi.h"
#include "docgen/frmModuleMaint.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHelpTopic = 61;
const QString kTitle = QStringLiteral("Module Manager ...");
} // namespace

QString frmModuleManager::ModuleManager(DocGenProject& project, QWidget* parent)
{
    frmModuleManager w(project, parent);
    w.exec();
    return w.RememberedName();
}

frmModuleManager::frmModuleManager(DocGenProject& project, QWidget* parent)
    : QDialog(parent)
    , lstModules(new QListWidget(this))
    , cmdAdd(new QPushButton(QStringLiteral("&New"), this))
    , cmdEdit(new QPushButton(QStringLiteral("&Edit"), this))
    , cmdRemove(new QPushButton(QStringLiteral("&Remove"), this))
    , cmdClose(new QPushButton(QStringLiteral("Close"), this))
    , m_project(project)
{
    setWindowTitle(kTitle);
    setModal(true);
    lstModules->setObjectName(QStringLiteral("lstModules"));
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdRemove, cmdClose})
        b->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdEdit);
    buttons->addWidget(cmdRemove);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lstModules, 1);
    layout->addLayout(buttons);
    resize(420, 280);

    connect(cmdAdd, &QPushButton::clicked, this, [this] { guarded([this] { cmdAdd_Click(); }, kTitle); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { guarded([this] { cmdEdit_Click(); }, kTitle); });
    connect(lstModules, &QListWidget::itemDoubleClicked, this,
            [this] { guarded([this] { cmdEdit_Click(); }, kTitle); });
    connect(cmdRemove, &QPushButton::clicked, this, [this] { guarded([this] { cmdRemove_Click(); }, kTitle); });
    // Esc closes the window through reject() as Close does.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    DocGenUi::InstallHelpKey(this, kHelpTopic);
    LoadModuleList();
}

void frmModuleManager::LoadModuleList()
{
    m_remembered.clear();
    lstModules->clear();
    for (const auto& m : m_project.Modules())
        lstModules->insertItem(m->Index() - 1, m->Name());
    if (lstModules->count() > 0)
        lstModules->setCurrentRow(0);
}

void frmModuleManager::cmdAdd_Click()
{
    if (!frmModuleMaint::NewModule(m_project, this))
        return;
    LoadModuleList();
    lstModules->setCurrentRow(lstModules->count() - 1);
    m_remembered = lstModules->currentItem()->text();
}

void frmModuleManager::cmdEdit_Click()
{
    const int row = lstModules->currentRow();
    if (row < 0 || !lstModules->currentItem()->isSelected())
        return;
    if (!frmModuleMaint::EditModule(m_project, row + 1, this))
        return;
    LoadModuleList();
    lstModules->setCurrentRow(row);
    m_remembered = lstModules->currentItem()->text();
}

void frmModuleManager::cmdRemove_Click()
{
    const int row = lstModules->currentRow();
    if (row < 0 || !lstModules->currentItem()->isSelected())
        return;
    m_project.Modules().Remove(row + 1);
    LoadModuleList();
}
