// The commands of the main window: the main menu, the tree popup and the
// toolbar bands built per project, the shortcut keys, the dispatcher, the
// forwarding to the active document window and the command states the timer
// polls from it.
#include "app/mdiMain.h"

#include "app/CommandTable.h"
#include "app/EntryPoints.h"
#include "widgets/KeyedStatusBar.h"
#include "core/HelpIntegration.h"
#include "app/BusyScope.h"
#include "app/ProductSettings.h"
#include "core/TAVROContextMenu.h"
#include "core/TAVRODBObject.h"
#include "core/TAVROVersionedObject.h"
#include "core/modURLAndMail.h"
#include "core/widgets/EventGuard.h"
#include "editors/EditableChildWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Help context passed with every command started from the main window's own menus, toolbars, popup
// and keys; DispatchCommand hands it on, and the help command swaps it for kTreeHelp when the tree
// has the focus.
constexpr qint32 kMainHelp = 23;
constexpr qint32 kTreeHelp = 34;

// A widget counts as a document only when its "Tag" property, read as a string, equals
// EditableChildWindow::AllowEditTag; a null widget or one without the property fails the test.
bool hasDocumentTag(const QWidget* w)
{
    return w && w->property("Tag").toString() == QLatin1String(EditableChildWindow::AllowEditTag);
}

// The document window shown in an MDI sub-window: its widget, or the
// sub-window itself, carrying the tag and the protocol.
EditableChildWindow* documentOf(QMdiSubWindow* sub)
{
    if (!sub)
        return nullptr;
    // The sub-window's content widget is tried before the sub-window itself. Either candidate must
    // both cast to EditableChildWindow and carry the tag on itself or on the sub-window; otherwise
    // the result is null.
    for (QWidget* w : {sub->widget(), static_cast<QWidget*>(sub)}) {
        if (!w)
            continue;
        auto* doc = dynamic_cast<EditableChildWindow*>(w);
        if (doc && (hasDocumentTag(w) || hasDocumentTag(sub)))
            return doc;
    }
    return nullptr;
}

// Walks up from w through its parents and returns the first QMdiSubWindow, w itself included, so
// any control nested in a document window maps to its sub-window; a widget outside the MDI area
// gives null.
QMdiSubWindow* subWindowOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}


} // namespace

// Keys of every control of the main window reach KeyPreview before the
// control; the document windows pass their own keys with their topics.
class mdiMain::KeyFilter : public QObject {
public:
    // Parented to the main window, so the filter is deleted together with it.
    explicit KeyFilter(mdiMain& w)
        : QObject(&w)
        , m_w(w)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses and releases are looked at; every other event goes on untouched because
        // false tells Qt to keep delivering it.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        // Installed on the application, the filter also sees key events of non-widget objects;
        // those pass through.
        if (!watched->isWidgetType())
            return false;
        bool consumed = false;
        // consumed starts false, so the key reaches its target unless previewOwnKey, called
        // through guarded, returns true.
        guarded([&] { consumed = m_w.previewOwnKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)); });
        return consumed;
    }

private:
    mdiMain& m_w;
};

void mdiMain::installKeyFilter()
{
    // Installed on the application object, so keys aimed at any child control of any window pass
    // through previewOwnKey before the control sees them.
    qApp->installEventFilter(new KeyFilter(*this));
}

bool mdiMain::previewOwnKey(QWidget* Receiver, QKeyEvent* Event)
{
    // Keys whose target lives in another top-level window, or anywhere inside an MDI sub-window,
    // are left alone (false), so documents keep their own key handling and help topics; only the
    // main window's own controls go through the shortcut table here.
    if (Receiver->window() != this || subWindowOf(Receiver))
        return false;
    return PreviewKey(Event, kMainHelp, *this);
}

// ---- Current child and busy pointer ----

EditableChildWindow* mdiMain::CurrentChild() const
{
    // A stored child is returned only while its window pointer is set; setCurrentChild keeps both
    // members in step.
    return m_currentChildWindow ? m_currentChild : nullptr;
}

void mdiMain::setCurrentChild(EditableChildWindow* Value)
{
    m_currentChild = Value;
    // The window is taken from the child at the moment of the call; a child that reports no window
    // is not stored at all, so CurrentChild then yields null.
    m_currentChildWindow = Value ? Value->Window() : nullptr;
    if (!m_currentChildWindow)
        m_currentChild = nullptr;
}

QWidget* mdiMain::DocumentArea() const
{
    return m_mdiArea;
}

void mdiMain::SetBusy(bool Value)
{
    // Busy calls nest as a counter: true adds one, false removes one but never goes below zero.
    // Example: true, true, false leaves 1, so the wait cursor stays until the second false; an
    // extra false at 0 stays at 0.
    m_busy = Value ? m_busy + 1 : std::max(0, m_busy - 1);
    if (m_busy > 0)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// ---- Building the menus and toolbars ----

QIcon mdiMain::iconOf(const QString& Key) const
{
    if (Key.isEmpty())
        return {};
    // Only a position above zero selects a picture from m_iltAll; zero or below gives an empty
    // icon, as does an empty key.
    const qint32 position = GetIconIndex(Key, false);
    return position > 0 ? m_iltAll.Picture(position) : QIcon();
}

QAction* mdiMain::commandAction(QObject* Parent, const QString& Caption, const QString& Key, qint32 CommandId,
                                const QString& IconKey, const QString& HelpText)
{
    // The action is parented to Parent, so it is deleted when that menu, popup or toolbar is
    // deleted on a rebuild.
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(Key);
    // The command id sits in the action's data and the key in its object name. The triggered
    // handler reads both back at trigger time, and PopupItem, ToolbarButton and BuildWindowList
    // find actions by that object name.
    action->setData(CommandId);
    action->setIcon(iconOf(IconKey));
    action->setStatusTip(HelpText);
    connect(action, &QAction::triggered, this, [this, action] {
        // Every menu, toolbar and popup action dispatches with the main help context, whatever
        // widget has the focus.
        guarded([&] { DispatchCommand(action->data().toInt(), action->objectName(), kMainHelp); });
    });
    return action;
}

void mdiMain::BuildMenusAndToolbars()
{
    // Status bar and shortcut table first.
    BuildStatusBar();
    // The shortcut table must be filled before any caption is built: the Load/Save suffixes below
    // and the buildCaption entries of the main menu both read it.
    m_shortcuts.Fill();
    // Suffixes are the shortcut text of commands 4 and 5, which ForwardToChild turns into OpenText
    // and SaveText. They are taken with an empty caption, so only the key part remains, and
    // UpdateCommandStates appends them to the Load/Save captions it rewrites.
    m_loadShortcutSuffix = m_shortcuts.CaptionWithShortcut(4, QString());
    m_saveShortcutSuffix = m_shortcuts.CaptionWithShortcut(5, QString());
    buildTreePopup();
    buildMainMenu();
    buildToolbars();
    // Resetting m_commandStatesCleared makes the next UpdateCommandStates without an active
    // document disable the newly built edit buttons and items, instead of skipping them as already
    // cleared.
    m_unloaded = false;
    m_commandStatesCleared = false;
}

void mdiMain::buildTreePopup()
{
    // The old popup and all its actions and submenus are deleted first, so a rebuild for another
    // project does not add a second set.
    delete m_popupMenu;
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("mnuPopup"));
    int count = 0;
    const CommandTable::ListEntry* entries = CommandTable::TreePopup(count);
    for (int i = 0; i < count; ++i) {
        const CommandTable::ListEntry& e = entries[i];
        const QString key = QString::fromLatin1(e.key);
        // A caption of "-" marks a separator; it keeps the entry key as object name so
        // BuildTreeContextMenu can show or hide spacers by key.
        if (QLatin1String(e.caption) == QLatin1String("-")) {
            m_popupMenu->addSeparator()->setObjectName(key);
            continue;
        }
        // A newList entry becomes a submenu with one New action per type in m_newMenuItems. Each
        // runs command 1 and carries its 1-based position in the key, which the dispatcher reads
        // back to choose the type.
        if (e.newList) {
            auto* sub = new QMenu(QString::fromLatin1(e.caption), m_popupMenu);
            QAction* item = sub->menuAction();
            item->setObjectName(key);
            item->setData(e.commandId);
            item->setIcon(iconOf(QString::fromLatin1(e.iconKey)));
            item->setStatusTip(QString::fromLatin1(e.helpText));
            // Example: with types A and B the submenu gets "New &A" keyed NewItemPrefix+"1" and
            // "New &B" keyed NewItemPrefix+"2", with icons from each TypeKey plus ":NEW".
            for (int n = 1; n <= m_newMenuItems.size(); ++n) {
                const NewMenuItem& type = m_newMenuItems.at(n - 1);
                sub->addAction(commandAction(sub, QStringLiteral("New &") + type.Text,
                                             QLatin1String(CommandTable::NewItemPrefix) + QString::number(n), 1,
                                             type.TypeKey + QStringLiteral(":NEW"), QStringLiteral("New ") + type.Text));
            }
            m_popupMenu->addMenu(sub);
            continue;
        }
        m_popupMenu->addAction(commandAction(m_popupMenu, QString::fromLatin1(e.caption), key, e.commandId,
                                             QString::fromLatin1(e.iconKey), QString::fromLatin1(e.helpText)));
    }
}

void mdiMain::buildMainMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    // clear() only removes the bar's actions; the menus owned by the bar are deleted next, and
    // nested submenus go with them because they are children of their parent menus.
    bar->clear();
    qDeleteAll(bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    m_menus.clear();
    m_menuItems.clear();

    int count = 0;
    const CommandTable::MenuEntry* entries = CommandTable::MainMenu(count);
    for (int i = 0; i < count; ++i) {
        const CommandTable::MenuEntry& e = entries[i];
        const QString key = QString::fromLatin1(e.key);
        const QString parentKey = QString::fromLatin1(e.parent);
        // A parent is found only if its entry came earlier in the table, so the table must list
        // every submenu before its items. An empty parent key means a top-level menu on the bar.
        QMenu* parent = parentKey.isEmpty() ? nullptr : m_menus.value(parentKey);
        QString caption = QString::fromLatin1(e.caption);
        if (e.buildCaption) {
            // The New submenu shows the key of the command its entries run.
            const qint32 keyCommand = key == QLatin1String("mnuNew") ? 1 : e.commandId;
            caption = m_shortcuts.CaptionWithShortcut(keyCommand, QString::fromLatin1(e.buildCaption));
        }
        if (key == QLatin1String("mnuVisitWebsite"))
            caption += ProductSettings::WebSiteName();

        QAction* item = nullptr;
        if (e.submenu) {
            // Submenus are parented to their parent menu, or to the bar at top level, which is
            // what the qDeleteAll above relies on at the next rebuild.
            auto* menu = new QMenu(caption, parent ? static_cast<QWidget*>(parent) : static_cast<QWidget*>(bar));
            menu->setObjectName(key);
            item = menu->menuAction();
            item->setObjectName(key);
            item->setData(e.commandId);
            item->setIcon(iconOf(QString::fromLatin1(e.iconKey)));
            if (parent)
                parent->addMenu(menu);
            else
                bar->addMenu(menu);
            m_menus.insert(key, menu);
            // Each submenu reports its own key when it is about to open, so
            // mainMenu_SubmenuOpening can refresh check marks or the window list just before it
            // shows.
            connect(menu, &QMenu::aboutToShow, this, [this, key] { guarded([&] { mainMenu_SubmenuOpening(key); }); });
        } else if (caption == QLatin1String("-")) {
            item = parent->addSeparator();
            item->setObjectName(key);
        } else {
            item = commandAction(parent, caption, key, e.commandId, QString::fromLatin1(e.iconKey));
            parent->addAction(item);
        }
        if (e.hidden)
            item->setVisible(false);
        // Every item, separators and hidden ones included, is registered by key; MenuItem and
        // UpdateCommandStates find items only through this map.
        m_menuItems.insert(key, item);
    }

    // The drag item mirrors m_dragSubnodes; ToggleDragSubnodes keeps it in step afterwards.
    if (QAction* dragSub = m_menuItems.value(QStringLiteral("mnuDragSub"))) {
        dragSub->setCheckable(true);
        dragSub->setChecked(m_dragSubnodes);
    }
    // These items become checkable here; their check marks are set each time their menu opens, in
    // mainMenu_SubmenuOpening.
    for (const char* checkable : {"mnuToolbarDBT", "mnuToolbarEdit", "mnuDBT", "mnuDBTContext"})
        m_menuItems.value(QLatin1String(checkable))->setCheckable(true);

    // The run-time lists.
    QMenu* newMenu = m_menus.value(QStringLiteral("mnuNew"));
    // New-type items, numbered from 1, come after the table's own entries of the New menu and are
    // registered in m_menuItems like them.
    for (int n = 1; n <= m_newMenuItems.size(); ++n) {
        const NewMenuItem& type = m_newMenuItems.at(n - 1);
        const QString key = QLatin1String(CommandTable::NewItemPrefix) + QString::number(n);
        QAction* item = commandAction(newMenu, QStringLiteral("New &") + type.Text, key, 1,
                                      type.TypeKey + QStringLiteral(":NEW"), QStringLiteral("New ") + type.Text);
        newMenu->addAction(item);
        m_menuItems.insert(key, item);
    }
    QMenu* recentMenu = m_menus.value(QStringLiteral("mnuMostRecent"));
    // Each recent project becomes command 35 keyed with MostRecentPrefix plus its 1-based
    // position; DispatchCommand passes that number to OpenMostRecentEntry. Example: the second
    // project is keyed MostRecentPrefix+"2".
    for (int n = 1; n <= m_recentProjectItems.size(); ++n) {
        const QString key = QLatin1String(CommandTable::MostRecentPrefix) + QString::number(n);
        QAction* item = commandAction(recentMenu, m_recentProjectItems.at(n - 1).Caption, key, 35, QString());
        recentMenu->addAction(item);
        m_menuItems.insert(key, item);
    }
    // The window list is rebuilt here because bar->clear() dropped its entries together with the
    // old menus.
    BuildWindowList();
}

void mdiMain::buildToolbars()
{
    // Old bands are deleted and both pointers cleared before building, so ToolbarButton and band
    // never see a deleted toolbar during the rebuild.
    delete m_tbrDBT;
    delete m_tbrEdit;
    m_tbrDBT = m_tbrEdit = nullptr;
    // The bar container's layout is used as a QHBoxLayout; bands are inserted into it by index.
    auto* bands = static_cast<QHBoxLayout*>(m_cbrToolbar->layout());

    int count = 0;
    const CommandTable::Band* defs = CommandTable::ToolbarBands(count);
    for (int b = 0; b < count; ++b) {
        const CommandTable::Band& def = defs[b];
        // Each band's object name is its key, which band() and ToggleBand compare against.
        auto* toolbar = new QToolBar(QString::fromLatin1(def.caption), m_cbrToolbar);
        toolbar->setObjectName(QString::fromLatin1(def.key));
        toolbar->setStatusTip(QString::fromLatin1(def.helpText));
        toolbar->setIconSize(QSize(16, 16));
        toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toolbar->setMovable(false);
        toolbar->setFloatable(false);
        for (int i = 0; i < def.count; ++i) {
            const CommandTable::ListEntry& e = def.entries[i];
            const QString key = QString::fromLatin1(e.key);
            if (QLatin1String(e.caption) == QLatin1String("-")) {
                toolbar->addSeparator()->setObjectName(key);
                continue;
            }
            // Buttons come from commandAction, so clicking one runs the same dispatch as a menu
            // item with the same command id.
            QAction* button = commandAction(toolbar, QString::fromLatin1(e.caption), key, e.commandId,
                                            QString::fromLatin1(e.iconKey), QString::fromLatin1(e.helpText));
            button->setToolTip(QString::fromLatin1(e.helpText));
            // A newList button gets a drop-down of New actions keyed with ToolbarNewItemPrefix and
            // numbered from 1, each running command 1 with its number in the key.
            if (e.newList) {
                auto* list = new QMenu(toolbar);
                for (int n = 1; n <= m_newMenuItems.size(); ++n) {
                    const NewMenuItem& type = m_newMenuItems.at(n - 1);
                    list->addAction(commandAction(
                        list, QStringLiteral("New &") + type.Text,
                        QLatin1String(CommandTable::ToolbarNewItemPrefix) + QString::number(n), 1,
                        type.TypeKey + QStringLiteral(":NEW"), QStringLiteral("New ") + type.Text));
                }
                button->setMenu(list);
            }
            toolbar->addAction(button);
            // The tool button exists only once the action is on the toolbar, so the split-button
            // popup mode has to be set after addAction.
            if (e.newList)
                if (auto* tool = qobject_cast<QToolButton*>(toolbar->widgetForAction(button)))
                    tool->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // Both bands visible, the general one first, before the stretch.
        bands->insertWidget(b, toolbar);
        // The band at index 0 becomes m_tbrDBT and any later one m_tbrEdit; with more than two
        // bands the last one is kept.
        if (b == 0)
            m_tbrDBT = toolbar;
        else
            m_tbrEdit = toolbar;
    }
}

void mdiMain::BuildWindowList()
{
    QMenu* windows = m_menus.value(QStringLiteral("mnuWindows"));
    if (!windows)
        return;
    const QString prefix = QLatin1String(CommandTable::WindowListPrefix);
    const QList<QAction*> actions = windows->actions();
    // Prefixed entries are removed from the end backwards and deleted, together with their keys in
    // m_menuItems; items without the prefix stay.
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (actions.at(i)->objectName().startsWith(prefix)) {
            m_menuItems.remove(actions.at(i)->objectName());
            windows->removeAction(actions.at(i));
            delete actions.at(i);
        }
    }
    // The spacer carries the prefix too, so the next rebuild removes it along with the entries.
    QAction* spacer = windows->addSeparator();
    spacer->setObjectName(prefix + QStringLiteral("Spacer"));

    int shown = 0;
    const QList<QWidget*> loaded = LoadedWindows();
    QMdiSubWindow* active = m_mdiArea->currentSubWindow();
    // n is the index in LoadedWindows, whose index 0 is the main window itself and is skipped
    // because it is not a sub-window; hidden sub-windows are skipped too.
    for (int n = 0; n < loaded.size(); ++n) {
        auto* sub = qobject_cast<QMdiSubWindow*>(loaded.at(n));
        if (!sub || !sub->isVisible())
            continue;
        ++shown;
        QIcon icon;
        if (EditableChildWindow* doc = documentOf(sub))
            icon = m_iltAll.Picture(doc->CurrentIcon());
        // The running count of shown entries goes into the caption and mnemonic, but the key keeps
        // n, the index in LoadedWindows that command 31 looks up. Example: main, A hidden, B gives
        // B the caption "&1 B" and the key prefix+"2".
        QAction* entry = commandAction(windows, QStringLiteral("&%1 %2").arg(shown).arg(sub->windowTitle()),
                                       prefix + QString::number(n), 31, QString());
        entry->setIcon(icon);
        entry->setCheckable(true);
        // Only the active sub-window's entry is checked.
        entry->setChecked(sub == active);
        windows->addAction(entry);
        m_menuItems.insert(entry->objectName(), entry);
    }
    // With no entries the spacer is removed again so the menu does not end in a separator.
    if (shown == 0) {
        windows->removeAction(spacer);
        delete spacer;
    } else {
        m_menuItems.insert(spacer->objectName(), spacer);
    }
    // The arrange and next/previous commands are enabled only while at least one visible document
    // window is listed.
    for (const char* key : {"mnuWindowCascade", "mnuWindowTileVer", "mnuWindowTileHor", "mnuWindowMaxAll",
                            "mnuWindowMinAll", "mnuWindowNext", "mnuWindowPrevious"})
        m_menuItems.value(QLatin1String(key))->setEnabled(shown > 0);
}

QList<QWidget*> mdiMain::LoadedWindows() const
{
    // The main window is always first, so sub-windows start at index 1, in creation order;
    // BuildWindowList and command 31 both rely on this numbering.
    QList<QWidget*> loaded{const_cast<mdiMain*>(this)};
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        loaded << sub;
    return loaded;
}

void mdiMain::ShowTreePopup(const QPoint& Pos)
{
    if (!m_popupMenu)
        return;
    // Pos is in viewport coordinates; it is mapped to global coordinates and shifted two pixels
    // right and down.
    m_popupMenu->popup(m_tvwDBT->viewport()->mapToGlobal(Pos + QPoint(2, 2)));
}

void mdiMain::BuildTreeContextMenu(QTreeWidgetItem* ClickedNode)
{
    if (!m_popupMenu)
        return;
    QTreeWidgetItem* selected = m_tvwDBT->currentItem();
    std::shared_ptr<TAVROContextMenu> menu;
    // A menu is asked of the database only when a node was clicked, an item is current and a
    // database is open; the lookup uses the current item, not ClickedNode. In every other case a
    // default-constructed TAVROContextMenu decides what shows.
    if (ClickedNode && selected && m_db)
        menu = m_db->GetContextMenu(NodeTag(selected), NodeKey(selected));
    if (!menu)
        menu = std::make_shared<TAVROContextMenu>();
    const auto show = [this](const char* key, bool visible) {
        if (QAction* item = PopupItem(QLatin1String(key)))
            item->setVisible(visible);
    };
    const auto caption = [this](const char* key, const QString& text) {
        if (QAction* item = PopupItem(QLatin1String(key)))
            item->setText(text);
    };
    const TAVROContextMenu& m = *menu;
    show("mnuPopupGetLatest", m.GetLatestVersion());
    show("mnuPopupCheckIn", m.CheckIn());
    show("mnuPopupCheckOut", m.CheckOut());
    show("mnuPopupUndoCheckout", m.UndoCheckout());
    // Each spacer is shown only when at least one item of its group is visible, so no separator
    // stands alone.
    show("mnuSpacer_1", m.GetLatestVersion() || m.CheckIn() || m.CheckOut() || m.UndoCheckout());
    show("mnuEditItem", m.Edit());
    // Edit, rename and delete captions carry the display name reported by the context menu.
    caption("mnuEditItem", QStringLiteral("&Edit ") + m.DisplayName());
    show("mnuRenameItem", m.Rename());
    caption("mnuRenameItem", QStringLiteral("Rena&me ") + m.DisplayName());
    show("mnuDeleteItem", m.Delete());
    caption("mnuDeleteItem", QStringLiteral("&Delete ") + m.DisplayName());
    show("mnuSpacer_3", m.Edit() || m.Delete());
    show("mnuPopupEditPermission", m.EditPermissions());
    show("mnuSpacer_4", m.EditPermissions());
    show("mnuVSSAdd", m.AddToVSS());
    show("mnuSQLAdd", m.AddToSQL());
    show("mnuVSSRemove", m.DeleteFromVSS());
    show("mnuSQLRemove", m.DeleteFromSQL());
    show("mnuSpacer_5", m.AddToVSS() || m.AddToSQL() || m.DeleteFromVSS() || m.DeleteFromSQL());
    // Refresh is offered only when the popup was opened on a node.
    show("mnuRefreshNode", ClickedNode != nullptr);
}

void mdiMain::mainMenu_SubmenuOpening(const QString& Key)
{
    if (Key == QLatin1String("mnuView")) {
        // The View check marks are read from the window's state each time, not kept by the items
        // themselves.
        MenuItem(QStringLiteral("mnuDBT"))->setChecked(m_treeVisible);
        QAction* context = MenuItem(QStringLiteral("mnuDBTContext"));
        // The panel item is enabled only while the tree is shown.
        context->setEnabled(m_treeVisible);
        context->setChecked(m_panelVisible);
    } else if (Key == QLatin1String("mnuToolbars")) {
        MenuItem(QStringLiteral("mnuToolbarDBT"))->setChecked(m_tbrDBT && !m_tbrDBT->isHidden());
        MenuItem(QStringLiteral("mnuToolbarEdit"))->setChecked(m_tbrEdit && !m_tbrEdit->isHidden());
    } else if (Key == QLatin1String("mnuWindows")) {
        // The Windows menu rebuilds its list each time it opens, through the dispatcher, so the
        // busy pointer and the observer see it as command 40.
        DispatchCommand(40, QString(), kMainHelp);
    }
}

QAction* mdiMain::MenuItem(const QString& Key) const
{
    return m_menuItems.value(Key);
}

QAction* mdiMain::PopupItem(const QString& Key) const
{
    // findChild searches recursively, so actions inside the popup's submenus are found too; before
    // the popup exists the result is null.
    return m_popupMenu ? m_popupMenu->findChild<QAction*>(Key) : nullptr;
}

QAction* mdiMain::ToolbarButton(const QString& Key) const
{
    // The DBT band is searched before the edit band; the first action with the key wins.
    for (QToolBar* toolbar : {m_tbrDBT, m_tbrEdit})
        if (toolbar)
            if (QAction* a = toolbar->findChild<QAction*>(Key))
                return a;
    return nullptr;
}

QToolBar* mdiMain::band(const QString& Key) const
{
    for (QToolBar* toolbar : {m_tbrDBT, m_tbrEdit})
        if (toolbar && toolbar->objectName() == Key)
            return toolbar;
    return nullptr;
}

// ---- Shortcut keys ----

void mdiMain::KeyPreview(bool IsKeyDown, qint32& KeyCode, qint32 Shift, qint32 HelpContextId)
{
    // A record that fires on the release goes by the modifiers held when its key
    // went down: users (and fast typing) often let go of Ctrl before the letter.
    constexpr qint32 kShiftKey = 16, kAltKey = 18;
    if (IsKeyDown) {
        // Key codes from kShiftKey to kAltKey are bare modifier keys; pressing one leaves the
        // pending release record and the saved modifiers untouched.
        if (KeyCode < kShiftKey || KeyCode > kAltKey) {
            const qint32 pressed = m_shortcuts.FindShortcut(KeyCode, Shift);
            // The key is remembered only when its record fires on release; otherwise any pending
            // key is cleared. m_keyUpShift keeps the modifiers held at this press.
            m_keyUpPending = pressed != -1 && m_shortcuts.Item(pressed).OnKeyUp ? KeyCode : 0;
            m_keyUpShift = Shift;
        }
    } else if (m_keyUpPending != 0 && KeyCode == m_keyUpPending) {
        Shift = m_keyUpShift;
        m_keyUpPending = 0;
    }
    const qint32 record = m_shortcuts.FindShortcut(KeyCode, Shift);
    if (record == -1)
        return;
    // A press fires only records that are not OnKeyUp, a release only those that are; the other
    // edge of the same key is passed on unchanged.
    if (IsKeyDown == m_shortcuts.Item(record).OnKeyUp)
        return;
    const qint32 command = m_shortcuts.Item(record).CommandId;
    // Consumed also when the command fails: the control never sees the key.
    // The command runs inside the key handler of whichever window had the key.
    KeyCode = 0;
    guarded([&] { DispatchCommand(command, QString(), HelpContextId); });
}

// ---- The dispatcher ----

void mdiMain::DispatchCommand(qint32 CommandId, const QString& Key, qint32 HelpContextId)
{
    // The busy count is raised for every command, and Restore lowers it on every way out of this
    // function, early returns included, unless restorePointer has been cleared.
    SetBusy(true);
    bool restorePointer = true;
    struct Restore {
        mdiMain* w;
        bool& restore;
        ~Restore()
        {
            if (restore)
                w->SetBusy(false);
        }
    } restore{this, restorePointer};

    qint32 listIndex = 0;
    if (!Key.isEmpty()) {
        bool ok = false;
        // The list number is the part of Key after the last colon; a key without a colon is taken
        // whole and counts only if it is all digits. Example: "X:3" gives 3, "mnuNew" gives 0.
        const qint32 n = Key.section(QLatin1Char(':'), -1).toInt(&ok);
        if (ok)
            listIndex = n;
    }
    // The observer sees every command, even when m_runCommands is off and nothing else runs.
    if (m_dispatchObserver)
        m_dispatchObserver(CommandId, Key, HelpContextId);
    if (!m_runCommands)
        return;

    QTreeWidgetItem* selected = m_tvwDBT->currentItem();
    switch (CommandId) {
    case 1: {
        // Number 0, no list number in the key, means the first type; numbers beyond the list do
        // nothing. Example: listIndex 2 creates the type at m_newMenuItems.at(1).
        const qint32 entry = listIndex == 0 ? 1 : listIndex;
        if (entry >= 1 && entry <= m_newMenuItems.size())
            NewObjectOfType(m_newMenuItems.at(entry - 1).TypeKey);
        break;
    }
    case 2:
        OpenObjectOfNode();
        break;
    case 3:
        DeleteObjectOfNode();
        break;
    case 4:
    case 5:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 34:
    case 54:
    case 55:
    case 58:
        ForwardToChild(CommandId, false);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        // Commands 6 to 9 from the tree popup (keys starting with "mnuPopup") act on the selected
        // node's editor; from anywhere else they act on the active document.
        ForwardToChild(CommandId, Key.left(8) == QLatin1String("mnuPopup"));
        break;
    case 15:
        RefreshTreeNode(selected);
        break;
    case 16:
        RefreshTree();
        break;
    case 17:
        if (m_db && EntryPoints::StartSync(this, *m_db))
            RefreshTree();
        break;
    case 18:
        // Action and target pass through to SyncroniseAction: action 1 adds and 3 removes, and the
        // target is 1 or 2 depending on the command id.
        SyncroniseAction(selected, 1, 1);
        break;
    case 19:
        SyncroniseAction(selected, 1, 2);
        break;
    case 22:
        SyncroniseAction(selected, 3, 1);
        break;
    case 23:
        SyncroniseAction(selected, 3, 2);
        break;
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        ArrangeWindows(CommandId);
        break;
    case 31:
        // listIndex is the LoadedWindows index written into the window-list key; 0 would be the
        // main window and is ignored, as are indexes past the end.
        if (listIndex > 0) {
            const QList<QWidget*> loaded = LoadedWindows();
            if (listIndex < loaded.size())
                if (auto* sub = qobject_cast<QMdiSubWindow*>(loaded.at(listIndex))) {
                    m_mdiArea->setActiveSubWindow(sub);
                    // Also when it was the active one already, while another
                    // control of the main window had the focus: the focus
                    // goes back into it, to the control that had it last.
                    QWidget* last = sub->focusWidget();
                    if (last && last != sub && sub->isAncestorOf(last) && last->isVisible())
                        last->setFocus(Qt::OtherFocusReason);
                    else if (EditableChildWindow* doc = documentOf(sub))
                        doc->SetFocusOfChild();
                }
        }
        break;
    case 32:
        // When CloseProject returns true, the busy count is not lowered on the way out.
        restorePointer = !CloseProject();
        break;
    case 33:
        EditPermissionsCommand(Key);
        break;
    case 35:
        OpenMostRecentEntry(listIndex, QString());
        break;
    case 36:
        setDatabaseTreeVisible(!DatabaseTreeVisible());
        break;
    case 38:
        ToggleBand(QStringLiteral("DBTBAR"));
        break;
    case 39:
        ToggleBand(QStringLiteral("EDITBAR"));
        break;
    case 40:
        BuildWindowList();
        break;
    case 41:
        ShowProjectBrowser();
        break;
    case 42:
        if (m_db)
            EntryPoints::ShowOptions(this, *m_db);
        break;
    case 43:
        RenameObjectOfNode();
        break;
    case 44:
        EntryPoints::AboutBox(this);
        break;
    case 45:
    case 46:
    case 47:
        // Ids 45 to 47 become 1 to 3 for MailBugReport; example: 46 gives 2.
        MailBugReport(CommandId - 44);
        break;
    case 48:
    case 49:
    case 50:
        // Ids 48 to 50 become 1 to 3 for MailFeatureRequest; example: 50 gives 3.
        MailFeatureRequest(CommandId - 47);
        break;
    case 51:
        modURLAndMail::OpenURL(this, ProductSettings::WebSiteAddress(), 1);
        break;
    case 52:
        TestActiveItem();
        break;
    case 53:
        OpenSQLQueryWindow();
        break;
    case 59:
        UndeleteItems();
        break;
    case 60: {
        qint32 topic = HelpContextId;
        // Help asked from the main window while the tree has the focus opens the tree topic;
        // m_helpViewer, when set, is used instead of gHelp.
        if (HelpContextId == kMainHelp && focusWidget() == m_tvwDBT)
            topic = kTreeHelp;
        if (m_helpViewer)
            m_helpViewer(topic);
        else if (gHelp)
            gHelp->ShowHelp(quintptr(winId()), topic);
        break;
    }
    case 61:
    case 66:
        if (m_db) {
            BusyScope busy(*this);
            EntryPoints::StartDocumentGeneration(this, *m_db);
        }
        break;
    case 62:
    case 67:
        if (m_db) {
            BusyScope busy(*this);
            EntryPoints::StartScriptGenerator(this, *m_db);
        }
        break;
    case 68:
        setExtraPanelVisible(!ExtraPanelVisible());
        break;
    case 69:
        ToggleDragSubnodes();
        break;
    case 70:
        if (m_db) {
            BusyScope busy(*this);
            if (EntryPoints::StartRecompile(this, *m_db))
                RefreshTree();
        }
        break;
    default:
        // 20, 21, 37, 56, 57, 63, 64, 65 and ids outside the table: nothing.
        break;
    }
}

void mdiMain::ToggleDragSubnodes()
{
    // Flips the flag and mirrors it on the menu item when that item exists.
    m_dragSubnodes = !m_dragSubnodes;
    if (QAction* item = MenuItem(QStringLiteral("mnuDragSub"))) {
        item->setCheckable(true);
        item->setChecked(m_dragSubnodes);
    }
}

void mdiMain::ToggleBand(const QString& Key)
{
    // The band is shown when hidden and hidden when shown; an unknown key does nothing.
    if (QToolBar* toolbar = band(Key))
        toolbar->setVisible(toolbar->isHidden());
}

// ---- Forwarding to the active document window ----

EditableChildWindow* mdiMain::ActiveDocument() const
{
    // Null when no sub-window is current or the current one holds no tagged document.
    return documentOf(m_mdiArea->currentSubWindow());
}

void mdiMain::ForwardToChild(qint32 CommandId, bool FromPopup)
{
    EditableChildWindow* child = nullptr;
    if (FromPopup) {
        // The node's object first comes up in its editor; the command then acts
        // on that editor only, never on another window that happens to be active.
        QTreeWidgetItem* node = m_tvwDBT->currentItem();
        if (!node)
            return;
        OpenObjectOfNode(node);
        // Only an object-text editor for exactly that node counts; if none was opened and none was
        // open before, the command does nothing.
        child = FindOpenForm(NodeTag(node), NodeKey(node), ChildFormType::ObjectText);
    } else {
        child = ActiveDocument();
    }
    if (!child)
        return;

    struct Forward {
        // Each command id pairs a Can* check with the call it guards; ids missing from the switch
        // return without acting.
        bool (EditableChildWindow::*guard)() const;
        void (*call)(EditableChildWindow&);
    };
    Forward f{};
    switch (CommandId) {
    case 4: f = {&EditableChildWindow::CanOpenFile, [](EditableChildWindow& w) { w.OpenText(); }}; break;
    case 5: f = {&EditableChildWindow::CanSaveFile, [](EditableChildWindow& w) { w.SaveText(); }}; break;
    case 6: f = {&EditableChildWindow::CanGetLatest, [](EditableChildWindow& w) { w.GetLatestVersion(); }}; break;
    case 7: f = {&EditableChildWindow::CanCheckIn, [](EditableChildWindow& w) { w.CheckIn(); }}; break;
    case 8: f = {&EditableChildWindow::CanCheckOut, [](EditableChildWindow& w) { w.CheckOut(); }}; break;
    case 9: f = {&EditableChildWindow::CanUndoCheckOut, [](EditableChildWindow& w) { w.UndoCheckout(); }}; break;
    case 10: f = {&EditableChildWindow::CanUndo, [](EditableChildWindow& w) { w.Undo(); }}; break;
    case 11: f = {&EditableChildWindow::CanRedo, [](EditableChildWindow& w) { w.Redo(); }}; break;
    case 12: f = {&EditableChildWindow::CanCut, [](EditableChildWindow& w) { w.CutText(); }}; break;
    case 13: f = {&EditableChildWindow::CanCopy, [](EditableChildWindow& w) { w.CopyText(); }}; break;
    case 14: f = {&EditableChildWindow::CanPaste, [](EditableChildWindow& w) { w.PasteText(); }}; break;
    case 34: f = {&EditableChildWindow::CanDescription, [](EditableChildWindow& w) { w.ChangeDescription(); }}; break;
    case 52: f = {&EditableChildWindow::CanTestSQL, [](EditableChildWindow& w) { w.TestItem(); }}; break;
    case 54: f = {&EditableChildWindow::CanShowHistory, [](EditableChildWindow& w) { w.ShowHistory(); }}; break;
    case 55: f = {&EditableChildWindow::CanFind, [](EditableChildWindow& w) { w.Find(); }}; break;
    case 58: f = {&EditableChildWindow::CanReplace, [](EditableChildWindow& w) { w.Replace(); }}; break;
    default: return;
    }
    // The call runs only when the child's own Can* check allows it, so a key or menu item whose
    // state is out of date does nothing.
    if (!(child->*f.guard)())
        return;
    BusyScope busy(*this);
    f.call(*child);
}

void mdiMain::TestActiveItem()
{
    ForwardToChild(52, false);
}

EditableChildWindow* mdiMain::FindOpenForm(const QString& ObjectTag, const QString& ObjectKey, qint32 FormType) const
{
    // First match in creation order on form type, tag and key; null if there is none.
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        EditableChildWindow* doc = documentOf(sub);
        if (doc && doc->FormType() == FormType && doc->ObjectTag() == ObjectTag && doc->ObjectKey() == ObjectKey)
            return doc;
    }
    return nullptr;
}

void mdiMain::EditPermissionsCommand(const QString& Key)
{
    // Three key shapes: the popup item uses the current tree node; a key without "|" means the
    // active document, through an empty tag and key; "A|B" means tag A and key B. A key with more
    // than one "|" does nothing.
    if (Key == QLatin1String("mnuPopupEditPermission")) {
        if (QTreeWidgetItem* node = m_tvwDBT->currentItem())
            EditPermissions(NodeTag(node), NodeKey(node), nullptr);
        return;
    }
    if (!Key.contains(QLatin1Char('|'))) {
        EditPermissions(QString(), QString(), nullptr);
        return;
    }
    const QStringList parts = Key.split(QLatin1Char('|'));
    if (parts.size() == 2)
        EditPermissions(parts.at(0), parts.at(1), nullptr);
}

void mdiMain::EditPermissions(const QString& ObjectTag, const QString& ObjectKey, std::shared_ptr<TAVRODBObject> Obj)
{
    QString tag = ObjectTag;
    QString key = ObjectKey;
    // A given object overrides the tag and key passed in.
    if (Obj) {
        tag = Obj->ObjectType();
        key = QStringLiteral("I") + Obj->DBID();
    } else if (tag.isEmpty() && key.isEmpty()) {
        // With no object, tag or key, the active document must allow permissions and hold an
        // object, or nothing happens.
        EditableChildWindow* child = ActiveDocument();
        if (!child || !child->CanPermissions() || !child->CurrentObject())
            return;
        Obj = child->CurrentObject();
        tag = child->ObjectTag();
        key = child->ObjectKey();
    } else {
        if (!m_db)
            return;
        Obj = m_db->GetObject(tag, key, false);
        if (!Obj)
            return;
    }
    BusyScope busy(*this);
    // An open permissions window for the same tag and key is brought forward and focused instead
    // of opening another one.
    if (EditableChildWindow* open = FindOpenForm(tag, key, ChildFormType::Permissions)) {
        if (QMdiSubWindow* sub = subWindowOf(open->Window()))
            m_mdiArea->setActiveSubWindow(sub);
        open->Window()->setFocus();
        return;
    }
    if (m_db)
        EntryPoints::OpenPermissionsEditor(this, *m_db, Obj);
}

// ---- Node operations ----

void mdiMain::OpenObjectOfNode(QTreeWidgetItem* Node)
{
    const auto versioned = std::dynamic_pointer_cast<TAVROVersionedObject>(ObjectOfNode(Node));
    // Only versioned objects that are editable and report both InVSS and InSQL are opened;
    // anything else is ignored.
    if (!versioned || !versioned->IsEditable() || !versioned->InVSS() || !versioned->InSQL())
        return;
    // An already open text editor for the node is activated instead of opening a second one.
    if (EditableChildWindow* open = FindOpenForm(NodeTag(Node), NodeKey(Node), ChildFormType::ObjectText)) {
        if (QMdiSubWindow* sub = subWindowOf(open->Window()))
            m_mdiArea->setActiveSubWindow(sub);
        return;
    }
    EntryPoints::OpenObjectEditor(this, *m_db, versioned);
}

void mdiMain::SyncroniseAction(QTreeWidgetItem* Node, qint32 Action, qint32 Target)
{
    if (!Node || !m_db)
        return;
    const auto object = std::dynamic_pointer_cast<TAVROVersionedObject>(m_db->GetObject(NodeTag(Node), NodeKey(Node)));
    if (!object)
        return;
    // Action 1 adds, 2 changes and 3 removes for the given target; any other value changes
    // nothing, but the node is still refreshed.
    switch (Action) {
    case 1:
        object->SyncAdd(Target);
        break;
    case 2:
        object->SyncChange(Target);
        break;
    case 3:
        object->SyncRemove(Target);
        break;
    default:
        break;
    }
    RefreshTreeNode(Node);
}

void mdiMain::RefreshForms()
{
    // Each tagged document in the MDI area refreshes its caption; other sub-windows are skipped.
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (EditableChildWindow* doc = documentOf(sub))
            doc->RefreshCaption();
}

// ---- Command states and refocus ----

void mdiMain::RefocusCurrentChild()
{
    EditableChildWindow* current = CurrentChild();
    if (!current)
        return;
    QMdiSubWindow* sub = subWindowOf(current->Window());
    // Nothing happens when the current child is not inside a sub-window or is already the active
    // one.
    if (!sub || sub == m_mdiArea->currentSubWindow())
        return;
    // m_clock, when set, replaces the system clock.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    // Refocusing happens at most once per clock second: it goes ahead only when the last refocus
    // second is strictly earlier than now. Example: last 100, now 100 skips; now 101 refocuses and
    // stores 101.
    if (m_lastRefocusTime - nowSeconds >= 0)
        return;
    m_mdiArea->setActiveSubWindow(sub);
    m_lastRefocusTime = nowSeconds;
    current->SetFocusOfChild();
}

void mdiMain::UpdateCommandStates()
{
    // Nothing to update before the edit band and the main menu exist.
    if (!m_tbrEdit || m_menuItems.isEmpty())
        return;
    struct Row {
        bool (EditableChildWindow::*flag)() const;
        const char* button; // nullptr: no button
        const char* item;
    };
    // Each row links a document's Can* flag to its edit-band button and its main-menu item;
    // mnuReplace has no button.
    static const Row rows[] = {
        {&EditableChildWindow::CanUndo, "EDITBAR:UNDO", "mnuUndo"},
        {&EditableChildWindow::CanRedo, "EDITBAR:REDO", "mnuRedo"},
        {&EditableChildWindow::CanCut, "EDITBAR:CUT", "mnuCut"},
        {&EditableChildWindow::CanCopy, "EDITBAR:COPY", "mnuCopy"},
        {&EditableChildWindow::CanPaste, "EDITBAR:PASTE", "mnuPaste"},
        {&EditableChildWindow::CanFind, "EDITBAR:FIND", "mnuFind"},
        {&EditableChildWindow::CanReplace, nullptr, "mnuReplace"},
        {&EditableChildWindow::CanOpenFile, "EDITBAR:OPENFILE", "mnuOpenFile"},
        {&EditableChildWindow::CanSaveFile, "EDITBAR:SAVEFILE", "mnuSaveFile"},
        {&EditableChildWindow::CanTestSQL, "EDITBAR:TEST", "mnuTestSQL"},
        {&EditableChildWindow::CanGetLatest, "EDITBAR:GETLATEST", "mnuGetLatest"},
        {&EditableChildWindow::CanCheckOut, "EDITBAR:CHECKOUT", "mnuCheckOut"},
        {&EditableChildWindow::CanCheckIn, "EDITBAR:CHECKIN", "mnuCheckIn"},
        {&EditableChildWindow::CanUndoCheckOut, "EDITBAR:UNDOCHECKOUT", "mnuUndoCheckOut"},
        {&EditableChildWindow::CanShowHistory, "EDITBAR:HISTORY", "mnuHistory"},
        {&EditableChildWindow::CanPermissions, "EDITBAR:PERMISSIONS", "mnuPermissions"},
        {&EditableChildWindow::CanDescription, "EDITBAR:DESCRIPTION", "mnuDescription"},
    };
    const auto setText = [](QAction* item, const QString& text) {
        // Text is set only when it differs from the current one.
        if (item && item->text() != text)
            item->setText(text);
    };
    QAction* openFile = MenuItem(QStringLiteral("mnuOpenFile"));
    QAction* saveFile = MenuItem(QStringLiteral("mnuSaveFile"));

    EditableChildWindow* child = ActiveDocument();
    if (child) {
        m_commandStatesCleared = false;
        // Buttons are set on every pass; menu items below change only when their state differs.
        for (const Row& r : rows)
            if (r.button)
                if (QAction* button = ToolbarButton(QLatin1String(r.button)))
                    button->setEnabled((child->*r.flag)());
        for (const Row& r : rows) {
            QAction* item = MenuItem(QLatin1String(r.item));
            const bool on = (child->*r.flag)();
            if (item && item->isEnabled() != on)
                item->setEnabled(on);
            // The Load/Save captions are rewritten once per pass, on the Replace row, from the
            // document's own texts plus the shortcut suffixes.
            if (r.flag == &EditableChildWindow::CanReplace) {
                setText(openFile, QStringLiteral("&") + child->OpenFileText() + m_loadShortcutSuffix);
                setText(saveFile, QStringLiteral("&") + child->SaveFileText() + m_saveShortcutSuffix);
            }
        }
        return;
    }
    // Without a document everything is disabled once; later passes return here until a document
    // becomes active or BuildMenusAndToolbars resets the flag.
    if (m_commandStatesCleared)
        return;
    // Every action of the edit band, separators included, is disabled.
    for (QAction* button : m_tbrEdit->actions())
        button->setEnabled(false);
    for (const char* key : {"mnuUndo", "mnuRedo", "mnuCut", "mnuCopy", "mnuPaste", "mnuFind", "mnuReplace",
                            "mnuGetLatest", "mnuCheckOut", "mnuCheckIn", "mnuUndoCheckOut", "mnuHistory",
                            "mnuPermissions", "mnuDescription", "mnuOpenFile", "mnuSaveFile", "mnuTestSQL"})
        if (QAction* item = MenuItem(QLatin1String(key)))
            item->setEnabled(false);
    // Without a document the captions fall back to Load and Save with their shortcut suffixes.
    setText(openFile, QStringLiteral("&Load") + m_loadShortcutSuffix);
    setText(saveFile, QStringLiteral("&Save") + m_saveShortcutSuffix);
    m_commandStatesCleared = true;
}
