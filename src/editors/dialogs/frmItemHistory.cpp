#include "editors/dialogs/frmItemHistory.h"

#include "widgets/images/MainImageList.h"
#include "widgets/ExplorerBar.h"
#include "widgets/ExplorerBarStyle.h"
#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVersionedObject.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modListViews.h"
#include "editors/DialogSupport.h"
#include "editors/EditorDialogs.h"
#include "editors/dialogs/DialogSupport.h"
#include "platform/dbclient/Results.h"
#include "platform/ui/UiService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QTreeWidget>

namespace {

constexpr int kHelpTopic = 48;
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

// Item pictures, 0-based into iltHistory.
constexpr int kPictureClose = 0;
constexpr int kPictureLabel = 1;
constexpr int kPictureRollback = 2;

const QString kTools = QStringLiteral("Tools");
const QString kComment = QStringLiteral("Comment");
const QString kCommentText = QStringLiteral("CommentText");
const QString kRollback = QStringLiteral("Rollback");

QString rowKey(const TAVROHistoryData& entry)
{
    return QStringLiteral("I_") + QString::number(entry.VersionNumber())
           + (entry.IsLabel() ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace

frmItemHistory::frmItemHistory(QWidget* parent)
    : QDialog(parent), ebcHistory(new ExplorerBar(this)), lvwHistory(new QTreeWidget(this))
{
    dialogs::SetupModalDialog(this, QStringLiteral("History ..."));
    setObjectName(QStringLiteral("frmItemHistory"));
    installHelpKey(this, kHelpTopic);
    ebcHistory->setObjectName(QStringLiteral("ebcHistory"));
    lvwHistory->setObjectName(QStringLiteral("lvwHistory"));
    // The main image list's pictures stand for the window's own.
    iltHistory = {MainImageList::iconForKey(QStringLiteral("DELETE")),
                  MainImageList::iconForKey(QStringLiteral("DESCRIPTION")),
                  MainImageList::iconForKey(QStringLiteral("EDIT:UNDO"))};
    iltTitle = {MainImageList::iconForKey(QStringLiteral("VSS:HISTORY"))};

    // The bar at the left keeps its width; the list takes what the window
    // grows by.
    const auto px = [this](double twips) { return dialogs::px(this, twips); };
    ebcHistory->setFixedWidth(px(3075));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, px(30), 0);
    row->setSpacing(px(45));
    row->addWidget(ebcHistory);
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, px(60), 0, px(45));
    list->addWidget(lvwHistory);
    row->addLayout(list, 1);
    resize(px(12465), px(5160));
    setTabOrder(lvwHistory, ebcHistory);

    connect(ebcHistory, &ExplorerBar::itemClick, this, [this](ExplorerBar::Bar*, ExplorerBar::Item* item) {
        const QString key = item->key();
        guarded([&] { ItemClick(key); });
    });
    connect(ebcHistory, &ExplorerBar::barStateChanged, this, [this](ExplorerBar::Bar* bar, int state) {
        if (bar->key().compare(kComment, Qt::CaseInsensitive) == 0)
            m_commentBarState = state;
    });
    connect(lvwHistory, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            guarded([this] { RefreshHistoryBars(); });
    });
}

bool frmItemHistory::ShowHistory(TAVROVersionedObject& obj)
{
    frmItemHistory window;
    if (!guarded([&] { window.Prepare(obj); }))
        return false;
    centreOnScreen(&window);
    window.exec();
    return window.RolledBack();
}

void frmItemHistory::InstallForEditors()
{
    editorDialogs::setShowHistory(
        [](const std::shared_ptr<TAVROVersionedObject>& obj) { return obj && ShowHistory(*obj); });
}

void frmItemHistory::Prepare(TAVROVersionedObject& obj)
{
    m_obj = &obj;
    FillColumnHeaders();
    FillHistory();
}

void frmItemHistory::FillColumnHeaders()
{
    m_commentBarState = 1;
    modListViews::SetupListView(lvwHistory, false, false, true, true, false, false, 1, false, 3, true, false);

    ebcHistory->clear();
    ebcHistory->setTitleImages(iltTitle);
    ebcHistory->setItemImages(iltHistory);
    InitEBARStyle(*ebcHistory);
    ExplorerBar::Bar* tools = ebcHistory->addBar(kTools, QStringLiteral("Options"));
    tools->setTitleImage(0);
    tools->setSpecial(true);
    tools->addItem(QStringLiteral("Label"), QStringLiteral("Labels"), kPictureLabel);
    tools->addItem(QStringLiteral("Close"), QStringLiteral("Close history window"), kPictureClose);
    ApplyEBARStyle(*tools);

    m_showLabels = true;
    lvwHistory->setColumnCount(5);
    lvwHistory->setHeaderLabels({QStringLiteral("Version"), QStringLiteral("User"), QStringLiteral("Action"),
                                 QStringLiteral("Date"), QStringLiteral("Comment")});
    const double widths[] = {705, 1400, 2475, 2000, 3825};
    for (int c = 0; c < 5; ++c) {
        modListViews::SetColumnWidth(lvwHistory->header(), c, dialogs::px(this, widths[c]));
        lvwHistory->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_rolledBack = false;
}

void frmItemHistory::FillHistory()
{
    const QTreeWidgetItem* selected = lvwHistory->currentItem();
    const QString remembered = selected && selected->isSelected() ? selected->data(0, kKeyRole).toString() : QString();

    m_filling = true;
    lvwHistory->clear();
    QTreeWidgetItem* reselect = nullptr;
    try {
        // An object the store never held (only on the server) has no versions.
        m_entries = m_obj->InVSS() || m_obj->IsDeleted() ? m_obj->History() : QList<TAVROHistoryData>(1);
        for (int i = 1; i < m_entries.size(); ++i) {
            const TAVROHistoryData& entry = m_entries[i];
            if (entry.IsLabel() && !m_showLabels)
                continue;
            auto* row = new QTreeWidgetItem(lvwHistory);
            const QString key = rowKey(entry);
            row->setData(0, kKeyRole, key);
            row->setData(0, kTagRole, i);
            if (entry.IsLabel())
                row->setIcon(0, iltHistory.value(kPictureLabel));
            else
                row->setText(0, QString::number(entry.VersionNumber()));
            row->setText(1, entry.UserName());
            row->setText(2, entry.Action());
            row->setText(3, entry.VersionDate());
            row->setText(4, entry.Comment());
            if (!reselect && key == remembered)
                reselect = row;
        }
    } catch (...) {
        m_filling = false;
        throw;
    }

    if (ExplorerBar::Bar* tools = ebcHistory->bar(kTools))
        if (ExplorerBar::Item* label = tools->item(QStringLiteral("Label")))
            label->setText((m_showLabels ? QStringLiteral("Hide") : QStringLiteral("Show"))
                           + QStringLiteral(" labeled versions"));
    if (!reselect && lvwHistory->topLevelItemCount() > 0)
        reselect = lvwHistory->topLevelItem(0);
    if (reselect) {
        lvwHistory->setCurrentItem(reselect);
        reselect->setSelected(true);
    }
    m_filling = false;
    RefreshHistoryBars();
    if (reselect)
        lvwHistory->scrollToItem(reselect);
}

const TAVROHistoryData* frmItemHistory::SelectedEntry() const
{
    const QList<QTreeWidgetItem*> selected = lvwHistory->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int index = selected.first()->data(0, kTagRole).toInt();
    return index >= 1 && index < m_entries.size() ? &m_entries[index] : nullptr;
}

void frmItemHistory::RefreshHistoryBars()
{
    const QList<QTreeWidgetItem*> selected = lvwHistory->selectedItems();
    const TAVROHistoryData* entry = SelectedEntry();
    const bool possible = entry && lvwHistory->indexOfTopLevelItem(selected.first()) > 0 && !entry->IsLabel();

    ExplorerBar::Bar* tools = ebcHistory->bar(kTools);
    if (tools) {
        if (!possible)
            tools->removeItem(kRollback);
        else if (!tools->item(kRollback))
            tools->addItem(kRollback, QStringLiteral("Rollback to selected object"), kPictureRollback,
                           ExplorerBar::Link, 0, 0);
    }

    QString title = QStringLiteral("Comment");
    QString comment;
    if (entry) {
        if (entry->IsLabel()) {
            title = QStringLiteral("Label Comment");
            comment = entry->LabelComment();
        } else {
            comment = entry->Comment();
        }
    }

    ExplorerBar::Bar* bar = ebcHistory->bar(kComment);
    if (comment.trimmed().isEmpty()) {
        if (bar)
            ebcHistory->removeBar(kComment);
    } else if (!bar) {
        ebcHistory->setRedraw(false);
        bar = ebcHistory->addBar(kComment, title);
        bar->addItem(kCommentText, comment, -1, ExplorerBar::Text);
        bar->setState(m_commentBarState);
        ApplyEBARStyle(*bar);
        ebcHistory->setRedraw(true);
    } else {
        bar->setTitle(title);
        if (ExplorerBar::Item* text = bar->item(kCommentText))
            text->setText(comment);
    }
}

void frmItemHistory::ItemClick(const QString& key)
{
    const QString k = key.toLower();
    if (k == u"close") {
        reject();
        return;
    }
    ui::BusyCursor busy;
    if (k == u"rollback") {
        RollbackSelected();
    } else if (k == u"label") {
        m_showLabels = !m_showLabels;
        FillHistory();
    }
}

void frmItemHistory::RollbackSelected()
{
    const QList<QTreeWidgetItem*> selected = lvwHistory->selectedItems();
    if (lvwHistory->topLevelItemCount() == 0 || selected.isEmpty())
        return;
    QTreeWidgetItem* row = selected.first();
    if (lvwHistory->indexOfTopLevelItem(row) == 0) {
        ui::msgBox(QStringLiteral("Cannot Rollback to the current version!"), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("Cannot Rollback"));
        return;
    }
    const QString version = row->text(0);
    if (ui::msgBox(QStringLiteral("Are you sure that you would like to Rollback to Version ") + version
                       + QStringLiteral("?"),
                   ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Are you sure?"))
        != ui::Answer::Yes)
        return;

    ui::BusyCursor busy;
    const qint32 newestBefore = m_entries.size() > 1 ? m_entries[1].VersionNumber() : 0;
    QString error;
    bool ok = false;
    try {
        ok = m_obj->Rollback(version.toInt());
    } catch (const dbclient::Error& e) {
        error = e.description();
    } catch (const TAVROError& e) {
        error = e.description();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        // Part of the rollback may have been done: the list shows what the store holds now.
        const QString owner = m_obj->Owner().isEmpty() ? QString() : m_obj->Owner() + u'.';
        ui::msgBox(TAVROSQL::FailureText(
                       QStringLiteral("Could not rollback the item %1 to version %2").arg(owner + m_obj->Name(), version),
                       error),
                   ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Could not Rollback Item"));
        FillHistory();
        // A new version in the store means the object changed: the caller reloads it.
        if (m_entries.size() > 1 && m_entries[1].VersionNumber() != newestBefore)
            m_rolledBack = true;
        return;
    }
    if (ok) {
        FillHistory();
        m_rolledBack = true;
        ui::msgBox(QStringLiteral("Rollback was successful!"), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("Rollback Successful"));
    }
}

