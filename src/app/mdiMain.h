#pragma once

#include "app/ShortcutTable.h"
#include "widgets/ExplorerBar.h"
#include "widgets/KeyedImageList.h"
#include "database/MainWindowServices.h"
#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class EditableChildWindow;
class KeyedStatusBar;
class PaneSplitter;
class QAction;
class QLabel;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QMimeData;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SplitButton;
class TAVRODBTItems;
class TAVROVersionedObject;
class TwoPaneSplitter;

// The program's one main window: the document windows in an MDI area, the
// database tree with the context panel under it in a pane along the left edge,
// the toolbar area on top and the status bar at the bottom. The project
// database object drives its set-up (Init once, then InitDBT per project);
// the layout is stored as the user changes it, never while Loading.
//
// Every command runs through DispatchCommand: the main menu, the tree popup,
// the toolbar bands, the context panel, the split buttons, the tree's
// double-click and the shortcut keys, which reach KeyPreview from every control
// of the window and from the document windows. A 10 ms timer gives the focus
// back to the current document window and enables the edit commands from the
// active document window's flags.
class mdiMain : public QMainWindow, public MainWindowServices, public ChildWindowHost {
    Q_OBJECT
public:
    explicit mdiMain(QWidget* parent = nullptr);
    ~mdiMain() override;

    // The document window activated last; cleared by Init and by the unload,
    // and empty once its window is gone.
    EditableChildWindow* CurrentChild() const override;
    void setCurrentChild(EditableChildWindow* Value) override;

    bool Loading() const override { return m_loading; }
    void setLoading(bool Value) override { m_loading = Value; }
    bool DatabaseTreeVisible() const override { return m_treeVisible; }
    void setDatabaseTreeVisible(bool Value) override;
    bool ExtraPanelVisible() const override { return m_panelVisible; }
    void setExtraPanelVisible(bool Value) override;
    // Set by the SQL text controls of the document windows while they have the focus.
    bool CatchAltF4() const override { return m_catchAltF4; }
    void setCatchAltF4(bool Value) override { m_catchAltF4 = Value; }

    void Init(TAVRODatabase& Db) override;
    void Release(TAVRODatabase& Db) override;
    void InitEBARStyle(ExplorerBar& Bar);
    void ApplyEBARStyle(ExplorerBar::Bar& Bar);
    // The position of Key in the master image list, 1-based or 0-based; -1 when absent.
    qint32 GetIconIndex(const QString& Key, bool ZeroBased) const override;
    void InitDBT(qint32 Width) override;
    void CheckProjectSyncInfo() override;
    // Closes the window unless a document window stays open; answers whether it closed.
    bool CloseProject();
    void doTrmResize() {}
    // Re-reads the node of that tag and key (both exact), or its parent.
    void RefreshItem(const QString& ObjectTag, const QString& Key, bool RefreshParent) override;
    // Opens the permissions editor of the object, or brings its open one
    // forward. Without an object: that of the tree node of the tag and key, or,
    // both empty, that of the active document window.
    void EditPermissions(const QString& ObjectTag, const QString& ObjectKey,
                         std::shared_ptr<TAVRODBObject> Obj) override;
    // Looks the key up in the shortcut table; a record that fires on this edge
    // runs its command and sets KeyCode to 0.
    void KeyPreview(bool IsKeyDown, qint32& KeyCode, qint32 Shift, qint32 HelpContextId) override;
    QWidget* DocumentArea() const override;
    // Nested: the hourglass stays until every on has its off.
    void SetBusy(bool Value) override;
    // Action 1 add, 2 change, 3 remove; Target 1 the store, 2 SQL Server.
    void SyncroniseAction(QTreeWidgetItem* Node, qint32 Action, qint32 Target);
    // Every document window rebuilds its caption.
    void RefreshForms();
    // After a synchronisation changed the object (OldDBID: its id before):
    // its open windows close when it left a side, else reload, except those
    // holding work of the user's, which keep it.
    void ObjectChangedBySync(TAVROVersionedObject& Object, const QString& OldDBID);

    void setCaption(const QString& Value) override { setWindowTitle(Value); }
    void setHeight(float Value) override;
    void setWidth(float Value) override;
    void setWindowState(qint32 Value) override;
    bool Active() const override { return isEnabled(); }
    void setActive(bool Value) override { setEnabled(Value); }

    // The one executor of the commands, with the hourglass for the whole command.
    void DispatchCommand(qint32 CommandId, const QString& Key, qint32 HelpContextId);
    // Switches to the project of the Recent Projects entry (from 2) or of the name: the open
    // document windows are closed first; a window that stays, or a project that
    // cannot connect, keeps the open project.
    void OpenMostRecentEntry(qint32 Number, const QString& Name);

    // ---- Menus, toolbars and command states ----
    // Builds the main menu, the tree popup, the toolbar bands, the shortcut
    // table and the status bar from scratch for the open project.
    void BuildMenusAndToolbars();
    // The Window menu's list of the visible document windows.
    void BuildWindowList();
    // Shows the tree popup at a point of the tree's viewport.
    void ShowTreePopup(const QPoint& Pos);
    // Which popup items show, from the selected node's context menu; ClickedNode
    // is the node under the click (nullptr: none) and only decides "Refresh from here".
    void BuildTreeContextMenu(QTreeWidgetItem* ClickedNode);
    // The timer's two steps.
    void RefocusCurrentChild();
    void UpdateCommandStates();
    bool CommandStatesCleared() const { return m_commandStatesCleared; }
    bool DragSubnodes() const { return m_dragSubnodes; }
    void ToggleDragSubnodes();
    const ShortcutTable& Shortcuts() const { return m_shortcuts; }
    // The active MDI child when it is a document window.
    EditableChildWindow* ActiveDocument() const;
    // The first open document window of that type showing that object (exact comparison).
    EditableChildWindow* FindOpenForm(const QString& ObjectTag, const QString& ObjectKey, qint32 FormType) const;
    // The program's loaded windows as the window list numbers them: the main window first.
    QList<QWidget*> LoadedWindows() const;
    void OpenObjectOfNode(QTreeWidgetItem* Node = nullptr);
    void TestActiveItem();
    // The default text of a new object with its placeholders filled in.
    QString ExpandDefaultTextTags(const QString& Text, const QString& TableName, const QString& TableOwner) const;
    // "Are you sure you want to Delete the Item [owner].[name]", without the owner part when it is empty.
    static QString DeleteQuestion(const QString& Owner, const QString& Name);
    // The mailto link of a bug report or feature request of importance 1 to 3.
    static QString FeedbackMailLink(bool BugReport, qint32 Importance);
    // For tests: answers the rename question instead of the rename dialog.
    void setAskNewName(std::function<QString(const QString&, const QString&)> Ask) { m_askNewName = std::move(Ask); }

    // A main-menu item (or submenu) by its key; nullptr when there is none.
    QAction* MenuItem(const QString& Key) const;
    QMenu* mPopupMenu() const { return m_popupMenu; }
    QAction* PopupItem(const QString& Key) const;
    QToolBar* tbrDBT() const { return m_tbrDBT; }
    QToolBar* tbrEdit() const { return m_tbrEdit; }
    QAction* ToolbarButton(const QString& Key) const;
    QWidget* picToolbar() const { return m_picToolbar; }
    QWidget* cbrToolbar() const { return m_cbrToolbar; }
    QLabel* picBG() const { return m_picBG; }
    const KeyedImageList& iltTitle() const { return m_iltTitle; }

    // For tests: the clock of the refocus step, the help viewer, and a look at
    // every command as it enters the dispatcher.
    void setClock(std::function<QDateTime()> Clock) { m_clock = std::move(Clock); }
    void setHelpViewer(std::function<void(qint32)> Viewer) { m_helpViewer = std::move(Viewer); }
    void setDispatchObserver(std::function<void(qint32, const QString&, qint32)> Observer)
    {
        m_dispatchObserver = std::move(Observer);
    }
    // For tests: False leaves the dispatcher only looking at the commands.
    void setRunCommands(bool Value) { m_runCommands = Value; }

    // ---- State the other parts of the window share ----
    bool Unloaded() const { return m_unloaded; }
    bool FillingTree() const { return m_fillingTree; }
    struct NewMenuItem {
        QString TypeKey;
        QString Text;
    };
    struct RecentProjectItem {
        QString Name;
        QString Caption;
    };
    const QList<NewMenuItem>& NewMenuItems() const { return m_newMenuItems; }
    const QList<RecentProjectItem>& RecentProjectItems() const { return m_recentProjectItems; }
    qint32 DescriptionBarState() const { return m_descriptionBarState; }
    QTreeWidgetItem* PressedNode() const;

    // ---- The context panel and dragging from the tree ----
    // Brings the panel up to date with the selected node.
    void UpdateContextPanel();
    // The item of that key in the bar, made when absent; its command set when CommandId is not 0.
    ExplorerBar::Item* GetOrAddPanelItem(const QString& BarKey, const QString& ItemKey, const QString& Text,
                                         qint32 CommandId, qint32 IconIndex, qint32 Position, qint32& Kind);
    // What a drag from the pressed node carries: its text, or a table's column list.
    QString TreeDragText() const;
    // The end of a drag from the tree, wherever it went.
    void TreeDragCompleted();

    // ---- The tree ----
    void AddTreeNodes(const TAVRODBTItems& Items, QTreeWidgetItem* ParentNode, const QString& ExpandKeys,
                      bool IsNested);
    void RefreshTreeNode(QTreeWidgetItem* Node);
    void RefreshTree();
    static QString NodeKey(const QTreeWidgetItem* Node);
    static QString NodeTag(const QTreeWidgetItem* Node);
    QTreeWidgetItem* FindNode(const QString& Key) const;

    // Commands 24 to 30: tile, cascade, maximise, minimise and step through the document windows.
    void ArrangeWindows(qint32 CommandId);
    // Whether a drag of this data over the document area may drop: it must be
    // the text of the pressed tree node, whose object can be opened.
    bool CanDropOnMdiArea(const QMimeData* Data) const;

    // The controls, by their names.
    QTreeWidget* tvwDBT() const { return m_tvwDBT; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    QWidget* picSplitPanel() const { return m_picSplitPanel; }
    QWidget* picDBT() const { return m_picDBT; }
    QWidget* picStatusBar() const { return m_picStatusBar; }
    ExplorerBar* ebcExtraInfo() const { return m_ebcExtraInfo; }
    SplitButton* cmdSplit() const { return m_cmdSplit; }
    SplitButton* cmdSplitDBT() const { return m_cmdSplitDBT; }
    KeyedStatusBar* MainStatusBar() const { return m_statusBar; }
    PaneSplitter* TreePaneSplitter() const { return m_treePaneSplitter; }
    TwoPaneSplitter* mSplitDBT() const { return m_splitDBT; }
    const KeyedImageList& iltAll() const { return m_iltAll; }
    const KeyedImageList& iltCopy() const { return m_iltCopy; }
    QTimer* tmr() const { return m_tmr; }

    // The progress texts of the status panel; "" when Total is 0 (no change).
    static QString ProgressText(bool Retrieving, const QString& ObjectDisplayName, qint32 Current, qint32 Total);
    // The user name, with the database user in parentheses when it differs.
    static QString SqlUserText(const QString& UserName, const QString& DatabaseUserName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Progress;
    class KeyFilter;

    void buildFrame();
    void CopyImageList();
    void BuildStatusBar();
    void picSplitPanel_Resize();
    void picDBT_Resize();
    void mSplitDBT_PositionChange(int NewPosition);
    void Form_Resize();
    void tmr_Timer();
    void placeSplitDBTButtonAtBottom();
    void tvwDBT_Expand(QTreeWidgetItem* Node);
    void tvwDBT_DblClick();
    void StartTreeDrag();
    // The context panel's standing bars, as a new project sets them up.
    void InitContextPanel();
    bool documentWindowOpen() const;
    // Closes every document window through its own close handling; False when one stays.
    bool CloseDocumentWindows();
    // Commands of the document window: the table of forwarders.
    void ForwardToChild(qint32 CommandId, bool FromPopup);
    void EditPermissionsCommand(const QString& Key);
    void ToggleBand(const QString& Key);
    QToolBar* band(const QString& Key) const;
    void mainMenu_SubmenuOpening(const QString& Key);
    // Keys of the window's own controls, before the control sees them.
    bool previewOwnKey(QWidget* Receiver, QKeyEvent* Event);
    void installKeyFilter();
    QAction* commandAction(QObject* Parent, const QString& Caption, const QString& Key, qint32 CommandId,
                           const QString& IconKey, const QString& HelpText = {});
    QIcon iconOf(const QString& Key) const;
    void buildMainMenu();
    void buildTreePopup();
    void buildToolbars();

    // ---- Operations of the tree nodes and the tools ----
    // The object of the node, or of the selected node when none is given
    // (Node then points at it); nullptr without one.
    std::shared_ptr<TAVRODBObject> ObjectOfNode(QTreeWidgetItem*& Node) const;
    void NewObjectOfType(const QString& TypeKey);
    void RenameObjectOfNode(QTreeWidgetItem* Node = nullptr);
    void DeleteObjectOfNode(QTreeWidgetItem* Node = nullptr);
    void ShowProjectBrowser();
    void MailBugReport(qint32 Importance);
    void MailFeatureRequest(qint32 Importance);
    void OpenSQLQueryWindow();
    void UndeleteItems();
    // The open object text and permissions windows of the object under any of the keys.
    QList<QPointer<QWidget>> OpenObjectWindows(const QString& ObjectTag, const QStringList& Keys) const;
    // The object text and permissions windows of the node's object close
    // without asking, or reload and rebuild their captions.
    void RefreshOpenWindowOfNode(QTreeWidgetItem* Node, bool CloseIt);
    // The screen's twips per pixel are the same both ways.
    int toPixels(double twips) const;
    int StatusBarHeight() const;
    double toTwips(int pixels) const;
    QTreeWidgetItem* nodeAt(const QPoint& pos) const;

    TAVRODatabase* m_db = nullptr;
    std::unique_ptr<Progress> m_progress;
    EditableChildWindow* m_currentChild = nullptr;
    QPointer<QWidget> m_currentChildWindow;
    bool m_loading = false;
    bool m_treeVisible = true;
    bool m_panelVisible = true;
    bool m_catchAltF4 = false;
    bool m_unloaded = false;
    bool m_fillingTree = false;
    // Set while AddTreeNodes itself expands a node, so that its own expansions
    // are told from the user's during a fill.
    bool m_fillExpanding = false;
    bool m_rootsSorted = false;
    qint32 m_descriptionBarState = 1;
    QList<NewMenuItem> m_newMenuItems;
    QList<RecentProjectItem> m_recentProjectItems;
    QPersistentModelIndex m_pressedNode;
    QPoint m_pressPosition;
    QPersistentModelIndex m_lastPanelNode;
    bool m_lastPanelWasNode = false;
    bool m_panelStale = false; // the next UpdateContextPanel rebuilds even for the same node
    QPoint m_lastMouse;

    KeyedImageList m_iltAll;
    KeyedImageList m_iltCopy;
    KeyedImageList m_iltTitle;
    ShortcutTable m_shortcuts;
    QString m_loadShortcutSuffix;
    QString m_saveShortcutSuffix;
    bool m_commandStatesCleared = false;
    bool m_inTimer = false;
    bool m_dragSubnodes = false;
    // The key of a release record pressed last, and the modifiers it was pressed with.
    qint32 m_keyUpPending = 0;
    qint32 m_keyUpShift = 0;
    bool m_runCommands = true;
    int m_busy = 0;
    qint64 m_lastRefocusTime = -(qint64(1) << 62); // whole seconds; far in the past
    std::function<QDateTime()> m_clock;
    std::function<void(qint32)> m_helpViewer;
    std::function<QString(const QString&, const QString&)> m_askNewName;
    std::function<void(qint32, const QString&, qint32)> m_dispatchObserver;
    QHash<QString, QAction*> m_menuItems;
    QHash<QString, QMenu*> m_menus;
    QMenu* m_popupMenu = nullptr;
    QWidget* m_picToolbar = nullptr;
    QWidget* m_cbrToolbar = nullptr;
    QToolBar* m_tbrDBT = nullptr;
    QToolBar* m_tbrEdit = nullptr;
    QLabel* m_picBG = nullptr;
    QTimer* m_tmr = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QWidget* m_picSplitPanel = nullptr;
    QWidget* m_picDBT = nullptr;
    QWidget* m_picStatusBar = nullptr;
    QTreeWidget* m_tvwDBT = nullptr;
    ExplorerBar* m_ebcExtraInfo = nullptr;
    SplitButton* m_cmdSplit = nullptr;
    SplitButton* m_cmdSplitDBT = nullptr;
    KeyedStatusBar* m_statusBar = nullptr;
    PaneSplitter* m_treePaneSplitter = nullptr;
    TwoPaneSplitter* m_splitDBT = nullptr;
};
