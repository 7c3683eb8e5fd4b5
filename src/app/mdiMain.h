#pragma once

#include "app/widgets/ExplorerBar.h"
#include "app/widgets/KeyedImageList.h"
#include "database/MainWindowServices.h"
#include "database/TAVRODatabase.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class KeyedStatusBar;
class PaneSplitter;
class QMdiArea;
class QMdiSubWindow;
class QMimeData;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class SplitButton;
class TAVRODBTItems;
class TwoPaneSplitter;

// The program's one main window: the document windows in an MDI area, the
// database tree with the context panel under it in a pane along the left edge,
// the toolbar area on top and the status bar at the bottom. The project
// database object drives its set-up (Init once, then InitDBT per project);
// the layout is stored as the user changes it, never while Loading.
class mdiMain : public QMainWindow, public MainWindowServices {
    Q_OBJECT
public:
    explicit mdiMain(QWidget* parent = nullptr);
    ~mdiMain() override;

    // The document window activated last; cleared by Init and by the unload.
    QWidget* CurrentChild() const { return m_currentChild; }
    void setCurrentChild(QWidget* Value) { m_currentChild = Value; }

    bool Loading() const override { return m_loading; }
    void setLoading(bool Value) override { m_loading = Value; }
    bool DatabaseTreeVisible() const override { return m_treeVisible; }
    void setDatabaseTreeVisible(bool Value) override;
    bool ExtraPanelVisible() const override { return m_panelVisible; }
    void setExtraPanelVisible(bool Value) override;
    // Set by the SQL text controls of the document windows while they have the focus.
    bool CatchAltF4() const { return m_catchAltF4; }
    void setCatchAltF4(bool Value) { m_catchAltF4 = Value; }

    void Init(TAVRODatabase& Db) override;
    void Release(TAVRODatabase& Db) override;
    void InitEBARStyle(ExplorerBar& Bar);
    void ApplyEBARStyle(ExplorerBar::Bar& Bar);
    // The position of Key in the master image list, 1-based or 0-based; -1 when absent.
    qint32 GetIconIndex(const QString& Key, bool ZeroBased) const;
    void InitDBT(qint32 Width) override;
    void CheckProjectSyncInfo() override;
    // Closes the window unless a document window stays open; answers whether it closed.
    bool CloseProject();
    void doTrmResize() {}
    // Re-reads the node of that tag and key (both exact), or its parent.
    void RefreshItem(const QString& ObjectTag, const QString& Key, bool RefreshParent);

    void setCaption(const QString& Value) override { setWindowTitle(Value); }
    void setHeight(float Value) override;
    void setWidth(float Value) override;
    void setWindowState(qint32 Value) override;
    bool Active() const override { return isEnabled(); }
    void setActive(bool Value) override { setEnabled(Value); }

    // The command executor. Only the commands of the frame and the tree act so
    // far; the other ids do nothing but show the hourglass.
    void DispatchCommand(qint32 CommandId, const QString& Key, qint32 HelpContextId);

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
    void UpdateContextPanel() {}
    bool documentWindowOpen() const;
    // The screen's twips per pixel are the same both ways.
    int toPixels(double twips) const;
    double toTwips(int pixels) const;
    QTreeWidgetItem* nodeAt(const QPoint& pos) const;

    TAVRODatabase* m_db = nullptr;
    std::unique_ptr<Progress> m_progress;
    QPointer<QWidget> m_currentChild;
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
    QPoint m_lastMouse;

    KeyedImageList m_iltAll;
    KeyedImageList m_iltCopy;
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
