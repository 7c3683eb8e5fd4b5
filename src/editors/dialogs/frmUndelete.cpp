/*
 * Lists the deleted objects of each type in one ticked list and undeletes the ticked rows.
 * ShowDeletedItems builds the dialog, runs Prepare to set the columns and fill the list, and shows
 * it; its answer is whether any undelete succeeded while the dialog was open. Each row keeps the
 * object's key and tag in item data roles. cmdUndelete_Click hands both to UnDeleteItem, counts
 * successes and failures, reports them and rebuilds the list from the database.
 */
#include "editors/dialogs/frmUndelete.h"

#include "core/TAVRODBTItems.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modListViews.h"
#include "database/TAVRODatabase.h"
#include "editors/DialogSupport.h"
#include "editors/dialogs/DialogSupport.h"
#include "platform/ui/UiService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kHelpTopic = 47;
// Each row stores the object's tag and key under these roles, and both are handed to UnDeleteItem.
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kKeyRole = Qt::UserRole;

} // namespace

frmUndelete::frmUndelete(TAVRODatabase& Database, QWidget* parent)
    : QDialog(parent)
    , lvwDeletedItems(new QTreeWidget(this))
    , cmdUndelete(new QPushButton(QStringLiteral("&Undelete Selection"), this))
    , cmdClose(new QPushButton(QStringLiteral("Close"), this))
    , m_db(Database)
{
    dialogs::SetupModalDialog(this, QStringLiteral("Select Items to be Undeleted"));
    setObjectName(QStringLiteral("frmUndelete"));
    installHelpKey(this, kHelpTopic);
    lvwDeletedItems->setObjectName(QStringLiteral("lvwDeletedItems"));
    cmdUndelete->setObjectName(QStringLiteral("cmdUndelete"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // No button is the default, so Enter in the list presses neither.
    cmdUndelete->setAutoDefault(false);
    cmdClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdUndelete);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvwDeletedItems);
    layout->addLayout(buttons);
    resize(dialogs::px(this, 7200), dialogs::px(this, 4200));

    connect(cmdUndelete, &QPushButton::clicked, this, [this] { guarded([this] { cmdUndelete_Click(); }); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmUndelete::ShowDeletedItems(TAVRODatabase& Database)
{
    frmUndelete dialog(Database);
    // If filling fails, the dialog is not shown and the answer is false.
    if (!guarded([&] { dialog.Prepare(); }))
        return false;
    centreOnScreen(&dialog);
    dialog.exec();
    return dialog.Undeleted();
}

void frmUndelete::Prepare()
{
    m_undeleted = false;
    FillUndeleteColumns();
    FillDeletedItems();
}

void frmUndelete::FillUndeleteColumns()
{
    modListViews::SetupListView(lvwDeletedItems, false, true, true, true, false, false, 1, false, 3, true, false);
    lvwDeletedItems->setColumnCount(2);
    lvwDeletedItems->setHeaderLabels({QStringLiteral("Item Name"), QStringLiteral("Item Type")});
    lvwDeletedItems->setColumnWidth(0, dialogs::px(this, 4770));
    lvwDeletedItems->setColumnWidth(1, dialogs::px(this, 2000));
}

void frmUndelete::FillDeletedItems()
{
    const QList<std::shared_ptr<TAVRODBTItems>> lists = m_db.GetObjectsForUndeleteing(QString());
    // The list is cleared first, so a refill replaces every row and drops every tick.
    lvwDeletedItems->clear();
    for (const auto& list : lists) {
        // Element 0, and a type without deleted objects, add nothing.
        if (!list || list->Count() == 0)
            continue;
        // The type column is the same for every row of a list and is taken from the tag of the
        // list's first item.
        const QString typeName = m_db.GetObjectSubDisplayName(list->FirstChild()->Tag());
        for (const auto& item : *list) {
            auto* row = new QTreeWidgetItem(lvwDeletedItems, {item->Text(), typeName});
            row->setData(0, kKeyRole, item->Key());
            row->setData(0, kTagRole, item->Tag());
            // Rows start unticked, and only ticked rows are undeleted.
            row->setCheckState(0, Qt::Unchecked);
        }
    }
}

void frmUndelete::cmdUndelete_Click()
{
    ui::BusyCursor busy;
    int done = 0;
    int failed = 0;
    for (int i = 0; i < lvwDeletedItems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvwDeletedItems->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        bool ok = false;
        // One object that fails, also by an error, counts as failed; the others still go.
        guarded([&] { ok = m_db.UnDeleteItem(row->data(0, kTagRole).toString(), row->data(0, kKeyRole).toString()); },
                QStringLiteral("Could not Undelete Item"));
        if (ok) {
            ++done;
            // m_undeleted stays true for the rest of the dialog's life, even when later clicks
            // fail.
            m_undeleted = true;
        } else {
            ++failed;
        }
    }
    // With nothing ticked, no message appears. In the mixed case, 3 ticked with 2 done and 1
    // failed gives "Of the 3 selected objects, 2 were successfully undeleted and 1 could not be
    // undeleted!".
    if (done + failed > 0) {
        if (failed == 0)
            ui::msgBox(QStringLiteral("All selected objects have been successfully undeleted."),
                       ui::Icon::Information, ui::Buttons::OK, QStringLiteral("Undeletion Successful"));
        else if (done == 0)
            ui::msgBox(QStringLiteral("Non of the selected objects could be successfully undeleted!"),
                       ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Undeletion Unsuccessful"));
        else
            ui::msgBox(QStringLiteral("Not all selected objects could be successfully undeleted! Of the %1 selected "
                                      "objects, %2%3 successfully undeleted and %4 could not be undeleted!")
                           .arg(done + failed)
                           .arg(done)
                           .arg(done == 1 ? QStringLiteral(" was") : QStringLiteral(" were"))
                           .arg(failed),
                       ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Undeletion Partly Successful"));
    }
    // The list is rebuilt from the database after every click, also when nothing was ticked, so it
    // shows what the database now reports.
    FillDeletedItems();
}

