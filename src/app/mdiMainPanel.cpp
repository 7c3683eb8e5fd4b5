// The context panel under the database tree and dragging from the tree.
#include "app/mdiMain.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVRODBObject.h"
#include "core/TAVROVersionedObject.h"
#include "core/TAVRODBTItems.h"
#include "core/widgets/modWin32API.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QTreeWidget>

#include <utility>

namespace {

// Bar and item keys of the panel; only the Item and Tools bars survive a reset, and every other
// bar, such as Description, is removed and built again.
const QString kItemBar = QStringLiteral("Item");
const QString kToolsBar = QStringLiteral("Tools");
const QString kDescriptionBar = QStringLiteral("Description");
// The one Item bar entry kept across updates; its current index is passed as the position of each
// command item added after it.
const QString kRefreshNode = QStringLiteral("RefreshNode");
const QString kNoItem = QStringLiteral("NoItem");

// One row of the command table: flag is the menu predicate that decides whether the item shows,
// key names the panel item, commandId becomes the item's data and iconKey is looked up through
// GetIconIndex.
struct PanelCommand {
    bool (TAVROContextMenu::*flag)() const;
    const char* key;
    const char* text;
    bool withName; // the text is followed by the object's display name
    qint32 commandId;
    const char* iconKey;
};

// In the order the items stand in the "Item" bar.
const PanelCommand kPanelCommands[] = {
    {&TAVROContextMenu::Edit, "mnuPopupEditItem", "Edit ", true, 2, "EDIT"},
    {&TAVROContextMenu::Rename, "mnuPopupRenameItem", "Rename ", true, 43, "RENAME"},
    {&TAVROContextMenu::Delete, "mnuPopupDeleteItem", "Delete ", true, 3, "DELETE"},
    {&TAVROContextMenu::GetLatestVersion, "mnuPopupGetLatest", "Get Latest Version", false, 6, "VSS:GETLATESTVERSION"},
    {&TAVROContextMenu::CheckIn, "mnuPopupCheckIn", "Check In", false, 7, "VSS:CHECKIN"},
    {&TAVROContextMenu::CheckOut, "mnuPopupCheckOut", "Check Out", false, 8, "VSS:CHECKOUT"},
    {&TAVROContextMenu::UndoCheckout, "mnuPopupUndoCheckOut", "Undo Check Out", false, 9, "VSS:UNDOCHECKOUT"},
    {&TAVROContextMenu::EditPermissions, "mnuPopupEditPermission", "Permissions", false, 33, "PERMISSIONS"},
    {&TAVROContextMenu::AddToVSS, "mnuPopupAddToVSS", "Add object to VSS", false, 18, "SYNC:ADDVSS"},
    {&TAVROContextMenu::AddToSQL, "mnuPopupAddToSQL", "Add object to SQL", false, 19, "SYNC:ADDSQL"},
    {&TAVROContextMenu::DeleteFromVSS, "mnuPopupDeleteFromVSS", "Remove object to VSS", false, 22, "SYNC:REMOVEVSS"},
    {&TAVROContextMenu::DeleteFromSQL, "mnuPopupDeleteFromSQL", "Remove object to SQL", false, 23, "SYNC:REMOVESQL"},
};

} // namespace

// ---- The context panel ----

void mdiMain::InitContextPanel()
{
    // Each newly built Description bar takes this state in UpdateContextPanel.
    m_descriptionBarState = 1;
    InitEBARStyle(*m_ebcExtraInfo);
    QList<QIcon> titles;
    // The image lists count from 1 and the panel's lists from 0, which is why each IndexOf result
    // below is lowered by one.
    for (int i = 1; i <= m_iltTitle.Count(); ++i)
        titles << m_iltTitle.Picture(i);
    m_ebcExtraInfo->setTitleImages(titles);
    QList<QIcon> items;
    for (int i = 1; i <= m_iltAll.Count(); ++i)
        items << m_iltAll.Picture(i);
    m_ebcExtraInfo->setItemImages(items);

    // A project opened after another starts from an empty panel.
    for (int i = m_ebcExtraInfo->barCount() - 1; i >= 0; --i) {
        const QString key = m_ebcExtraInfo->bar(i)->key();
        if (key != kToolsBar && key != kItemBar)
            m_ebcExtraInfo->removeBar(i);
    }
    // The Item bar is reused and emptied when present, otherwise created; either way it ends with
    // the placeholder text item.
    ExplorerBar::Bar* item = m_ebcExtraInfo->bar(kItemBar);
    if (item) {
        // Items are removed from the end so that each removal leaves the indices still to visit
        // unchanged.
        for (int i = item->itemCount() - 1; i >= 0; --i)
            item->removeItem(i);
    } else {
        item = m_ebcExtraInfo->addBar(kItemBar, QStringLiteral("Selected Item"));
    }
    item->setTitleImage(m_iltTitle.IndexOf(kItemBar) - 1);
    item->setSpecial(true);
    // The background is set only when the picture holds an image.
    if (const QPixmap picture = m_picBG->pixmap(); !picture.isNull())
        item->setBackgroundPicture(picture);
    item->addItem(kNoItem, QStringLiteral("No item is currently selected"), -1, ExplorerBar::Text);
    ApplyEBARStyle(*item);

    ExplorerBar::Bar* tools = m_ebcExtraInfo->bar(kToolsBar);
    if (!tools)
        tools = m_ebcExtraInfo->addBar(kToolsBar, QStringLiteral("Functions Available"));
    tools->setTitleImage(m_iltTitle.IndexOf(kToolsBar) - 1);
    // Kind is taken by non-const reference, so it lives in a variable that is set again before
    // every call.
    qint32 kind = ExplorerBar::Link;
    // GetOrAddPanelItem reuses an existing item, so opening another project does not add Refresh
    // or Sync twice; 16 and 17 are stored as the items' data.
    GetOrAddPanelItem(kToolsBar, QStringLiteral("Refresh"), QStringLiteral("Refresh Database Tree"), 16,
                      GetIconIndex(QStringLiteral("REFRESH"), true), -1, kind);
    kind = ExplorerBar::Link;
    GetOrAddPanelItem(kToolsBar, QStringLiteral("Sync"), QStringLiteral("Synchronize SQL and VSS"), 17,
                      GetIconIndex(QStringLiteral("SYNC"), true), -1, kind);
    ApplyEBARStyle(*tools);

    // With no node remembered, the next update with nothing selected counts as the same node and
    // returns early, keeping the placeholder; any selected node forces a full build.
    m_lastPanelNode = QPersistentModelIndex();
    m_lastPanelWasNode = false;
    m_panelStale = false;
}

// Returns null when the bar is missing. An existing item keeps its text, icon, kind and position;
// only a non-zero CommandId is written over its data.
ExplorerBar::Item* mdiMain::GetOrAddPanelItem(const QString& BarKey, const QString& ItemKey, const QString& Text,
                                              qint32 CommandId, qint32 IconIndex, qint32 Position, qint32& Kind)
{
    ExplorerBar::Bar* bar = m_ebcExtraInfo->bar(BarKey);
    if (!bar)
        return nullptr;
    ExplorerBar::Item* item = bar->item(ItemKey);
    if (!item)
        item = bar->addItem(ItemKey, Text, IconIndex, Kind, 0, Position);
    if (CommandId != 0)
        item->setItemData(CommandId);
    return item;
}

void mdiMain::UpdateContextPanel()
{
    // Needs an open database and the Item bar made by InitContextPanel.
    if (!m_db || !m_ebcExtraInfo->bar(kItemBar))
        return;
    QTreeWidgetItem* node = m_tvwDBT->currentItem();
    std::shared_ptr<TAVRODBObject> object;
    // Without a current node the object stays null, which leads to the placeholder branch below.
    if (node)
        object = m_db->GetObject(NodeTag(node), NodeKey(node));
    ExplorerBar::Bar* itemBar = m_ebcExtraInfo->bar(kItemBar);

    // The same node again: nothing to do while the bar still fits the object.
    const bool sameNode = node ? (m_lastPanelWasNode && m_lastPanelNode.isValid()
                                  && m_tvwDBT->itemFromIndex(m_lastPanelNode) == node)
                               : !m_lastPanelWasNode;
    // A node whose object changed under it (a rename) is built anew.
    if (sameNode && !std::exchange(m_panelStale, false)) {
        // Reached only for the same node with no pending rename; std::exchange clears
        // m_panelStale, so one rename forces exactly one rebuild. A missing, non-editable or
        // unversioned object keeps the panel as it is.
        if (!object || !object->IsEditable())
            return;
        const auto versioned = std::dynamic_pointer_cast<TAVROVersionedObject>(object);
        if (!versioned)
            return;
        const auto has = [&](const char* key) { return itemBar->item(QLatin1String(key)) != nullptr; };
        // The panel is kept when at least one listed item still agrees with the object, for
        // example Check In shown while the user holds the checkout; if none agrees, or none of the
        // four is shown, the panel is rebuilt.
        if ((has("mnuPopupAddToVSS") && !versioned->InVSS()) || (has("mnuPopupAddToSQL") && !versioned->InSQL())
            || (has("mnuPopupCheckIn") && versioned->IsCheckedOutByMe())
            || (has("mnuPopupCheckOut") && !versioned->IsCheckedOutByMe()))
            return;
    }

    // A persistent index follows the node when rows move, and itemFromIndex compares it with the
    // next current node.
    m_lastPanelNode = node ? QPersistentModelIndex(m_tvwDBT->indexFromItem(node)) : QPersistentModelIndex();
    m_lastPanelWasNode = node != nullptr;

    // Bars are walked from the end so removing one does not shift those not yet visited.
    for (int i = m_ebcExtraInfo->barCount() - 1; i >= 0; --i) {
        const QString key = m_ebcExtraInfo->bar(i)->key();
        if (key != kToolsBar && key != kItemBar)
            m_ebcExtraInfo->removeBar(i);
    }
    for (int i = itemBar->itemCount() - 1; i >= 0; --i)
        if (itemBar->item(i)->key() != kRefreshNode)
            itemBar->removeItem(i);

    qint32 kind = ExplorerBar::Link;
    if (!node) {
        // With no selection even the refresh entry goes, leaving only the text placeholder.
        itemBar->removeItem(kRefreshNode);
        kind = ExplorerBar::Text;
        GetOrAddPanelItem(kItemBar, kNoItem, QStringLiteral("No object is currently selected"), 0, -1, -1, kind);
        return;
    }
    // Command id 15; because GetOrAddPanelItem reuses it, a kept entry is not added twice.
    GetOrAddPanelItem(kItemBar, kRefreshNode, QStringLiteral("Refresh from here"), 15,
                      GetIconIndex(QStringLiteral("REFRESH"), true), -1, kind);
    // A node without a database object offers only the refresh entry.
    if (!object)
        return;

    const std::shared_ptr<TAVROContextMenu> menu = m_db->GetContextMenu(NodeTag(node), NodeKey(node));
    if (menu) {
        // Commands are added in table order, each only when its menu predicate returns true.
        for (const PanelCommand& c : kPanelCommands) {
            if (!((*menu).*c.flag)())
                continue;
            // For example the Edit row gives "Edit " followed by the menu's display name; rows
            // without the name use the text alone.
            const QString text = QLatin1String(c.text) + (c.withName ? menu->DisplayName() : QString());
            kind = ExplorerBar::Link;
            GetOrAddPanelItem(kItemBar, QLatin1String(c.key), text, c.commandId,
                              GetIconIndex(QLatin1String(c.iconKey), true), itemBar->indexOf(kRefreshNode), kind);
        }
    }

    // The description shows only when the user wants it in the panel.
    if (object->IsEditable() && m_db->ShowDescriptionInDBT()) {
        // An object that is not versioned gives an empty description, so no bar is added.
        const auto versioned = std::dynamic_pointer_cast<TAVROVersionedObject>(object);
        const QString description = versioned ? versioned->Description() : QString();
        if (!description.isEmpty()) {
            // Redraw stays off while the bar is built; the Resume destructor turns it on again
            // however the block is left.
            m_ebcExtraInfo->setRedraw(false);
            struct Resume {
                ExplorerBar* bar;
                ~Resume() { bar->setRedraw(true); }
            } resume{m_ebcExtraInfo};
            // Every bar apart from Tools and Item was removed above, so this always adds a new
            // Description bar.
            ExplorerBar::Bar* bar = m_ebcExtraInfo->addBar(kDescriptionBar, kDescriptionBar);
            bar->setTitleImage(m_iltTitle.IndexOf(kDescriptionBar) - 1);
            kind = ExplorerBar::Text;
            GetOrAddPanelItem(kDescriptionBar, QStringLiteral("DescriptionText"), description, 0, -1, -1, kind);
            bar->setState(m_descriptionBarState);
            ApplyEBARStyle(*bar);
        }
    }
}

// ---- Dragging from the tree ----

QString mdiMain::TreeDragText() const
{
    // Without a pressed node the drag carries empty text.
    QTreeWidgetItem* node = PressedNode();
    if (!node)
        return {};
    QString text = node->text(0);
    // A Table node, when m_dragSubnodes is set, drags its column names joined by a comma and CRLF
    // instead of its own text.
    if (NodeTag(node) == QLatin1String("Table") && m_dragSubnodes) {
        // Field nodes only: an opened permissions node has children as well.
        const QString fieldPrefix = QStringLiteral("F") + NodeKey(node).mid(1) + QStringLiteral("_field_");
        QStringList columns;
        for (int i = 0; i < node->childCount(); ++i) {
            const QTreeWidgetItem* child = node->child(i);
            // A child counts only when it has children, the first of them without a tag, and its
            // key starts with the field prefix.
            if (child->childCount() > 0 && NodeTag(child->child(0)).isEmpty()
                && NodeKey(child).startsWith(fieldPrefix))
                columns << child->text(0);
        }
        // When no child matches, the node's own text is dragged.
        if (!columns.isEmpty())
            text = columns.join(QStringLiteral(",\r\n"));
    }
    return text;
}

void mdiMain::StartTreeDrag()
{
    if (!PressedNode())
        return;
    auto* data = new QMimeData;
    data->setText(TreeDragText());
    // The drag is parented to the tree, and setMimeData hands it ownership of the data.
    auto* drag = new QDrag(m_tvwDBT);
    drag->setMimeData(data);
    // exec blocks until the drop ends, and only a copy is offered to the target.
    drag->exec(Qt::CopyAction);
    TreeDragCompleted();
}

void mdiMain::TreeDragCompleted()
{
    QTreeWidgetItem* node = PressedNode();
    if (!node)
        return;
    // The pressed node is read before its index is cleared, then made current so the panel is
    // rebuilt for it.
    m_tvwDBT->setCurrentItem(node);
    m_pressedNode = QPersistentModelIndex();
    UpdateContextPanel();
}
