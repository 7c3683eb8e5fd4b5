/*
 * Stands in for an editor window hosted in the main window's document area. It is built with its
 * form type, tag and key, given a place in a QMdiArea by place(), and then driven by the main
 * window. The Can* and text queries answer from the public fields the test sets, each action
 * member goes through record(), and key and focus events are handed to PreviewKey and
 * childWindowHost(). A test reads calls and focusCalls afterwards to see what the main window did
 * and under which pointer.
 */
#pragma once

// A document window for the main window's tests: flags set by the test, every
// member call recorded with the main window's pointer at that moment, and its
// keys passed to the main window as the real windows pass theirs.
#include "editors/ChildWindowHost.h"
#include "editors/EditableChildWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace apptest {

class TestDocumentWindow : public QWidget, public EditableChildWindow {
public:
    // One switch per Can* query, all off by default, so a new window offers no command until the
    // test turns one on.
    struct Flags {
        bool Permissions = false, Description = false, OpenFile = false, SaveFile = false, Cut = false, Copy = false,
             Paste = false, Find = false, Replace = false, Undo = false, Redo = false, TestSQL = false,
             GetLatest = false, CheckIn = false, CheckOut = false, UndoCheckOut = false, ShowHistory = false;
    };

    // pointerOwner is the widget whose cursor record() reads; with the default nullptr no call is
    // ever marked busy.
    TestDocumentWindow(qint32 formType, QString tag, QString key, QWidget* pointerOwner = nullptr)
        : m_formType(formType)
        , m_tag(std::move(tag))
        , m_key(std::move(key))
        , m_pointerOwner(pointerOwner)
    {
        // Sets the Tag property to AllowEditTag's text; StrongFocus lets a click or tab give the
        // window focus, which focusInEvent needs to register it.
        setProperty("Tag", QString::fromLatin1(AllowEditTag));
        setFocusPolicy(Qt::StrongFocus);
    }

    // Places the window in the document area and makes it active.
    QMdiSubWindow* place(QMdiArea& area, const QString& caption)
    {
        setWindowTitle(caption);
        // addSubWindow wraps the widget in a new QMdiSubWindow that the area owns; it is shown
        // before being made active.
        QMdiSubWindow* sub = area.addSubWindow(this);
        sub->show();
        area.setActiveSubWindow(sub);
        return sub;
    }

    Flags flags;
    QString openText = QStringLiteral("Load Text");
    QString saveText = QStringLiteral("Save Text");
    // icon and helpContext are passed on unchanged: CurrentIcon returns icon, and both key
    // handlers hand helpContext to PreviewKey.
    qint32 icon = 4;
    std::shared_ptr<TAVRODBObject> object;
    qint32 helpContext = 35;
    // Each call as "Member" or "Member(busy)" when the pointer was the hourglass.
    QStringList calls;
    int focusCalls = 0;
    // Raised by the next forwarded member, then cleared.
    bool failNext = false;
    // Its close is refused, as a window with unsaved changes the user keeps.
    bool refuseClose = false;

    qint32 FormType() const override { return m_formType; }
    QString ObjectKey() const override { return m_key; }
    QString ObjectTag() const override { return m_tag; }
    qint32 CurrentIcon() const override { return icon; }
    std::shared_ptr<TAVRODBObject> CurrentObject() const override { return object; }
    QWidget* Window() override { return this; }

    bool CanPermissions() const override { return flags.Permissions; }
    bool CanDescription() const override { return flags.Description; }
    bool CanOpenFile() const override { return flags.OpenFile; }
    QString OpenFileText() const override { return openText; }
    bool CanSaveFile() const override { return flags.SaveFile; }
    QString SaveFileText() const override { return saveText; }
    bool CanCut() const override { return flags.Cut; }
    bool CanCopy() const override { return flags.Copy; }
    bool CanPaste() const override { return flags.Paste; }
    bool CanFind() const override { return flags.Find; }
    bool CanReplace() const override { return flags.Replace; }
    bool CanUndo() const override { return flags.Undo; }
    bool CanRedo() const override { return flags.Redo; }
    bool CanTestSQL() const override { return flags.TestSQL; }
    bool CanGetLatest() const override { return flags.GetLatest; }
    bool CanCheckIn() const override { return flags.CheckIn; }
    bool CanCheckOut() const override { return flags.CheckOut; }
    bool CanUndoCheckOut() const override { return flags.UndoCheckOut; }
    bool CanShowHistory() const override { return flags.ShowHistory; }

    void RefreshCaption() override { record("RefreshCaption"); }
    // Goes through QWidget::close, so with refuseClose set closeEvent ignores the event and this
    // returns false; it is not recorded in calls.
    bool CloseItem(bool) override { return close(); }
    // Counted apart from calls, so focus requests never show in the call list.
    void SetFocusOfChild() override { ++focusCalls; }
    void OpenText() override { record("OpenText"); }
    // The bool-returning members give true unless record throws; their bool arguments are not
    // read.
    bool SaveText(bool) override { return record("SaveText"); }
    bool TestItem(bool) override { return record("TestItem"); }
    bool GetLatestVersion() override { return record("GetLatestVersion"); }
    bool CheckOut() override { return record("CheckOut"); }
    bool CheckIn() override { return record("CheckIn"); }
    bool UndoCheckout(bool) override { return record("UndoCheckout"); }
    void ShowHistory() override { record("ShowHistory"); }
    void ChangeDescription() override { record("ChangeDescription"); }
    void Undo() override { record("Undo"); }
    void Redo() override { record("Redo"); }
    void CopyText() override { record("CopyText"); }
    void CutText() override { record("CutText"); }
    void PasteText() override { record("PasteText"); }
    void Find() override { record("Find"); }
    void FindNext() override { record("FindNext"); }
    void FindPrevious() override { record("FindPrevious"); }
    void Replace() override { record("Replace"); }
    void RefreshStatusBar() override { record("RefreshStatusBar"); }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (refuseClose)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // A key that PreviewKey takes is not passed on to QWidget; press and release go the same
        // way.
        if (!PreviewKey(e, helpContext))
            QWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (!PreviewKey(e, helpContext))
            QWidget::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        // Makes this window the host's current child before the base focus handling runs.
        childWindowHost().setCurrentChild(this);
        QWidget::focusInEvent(e);
    }

private:
    bool record(const char* member)
    {
        // Read at the moment of the call: if the owner shows Qt::WaitCursor while Undo runs, the
        // entry is "Undo(busy)".
        const bool busy = m_pointerOwner && m_pointerOwner->cursor().shape() == Qt::WaitCursor;
        calls << QString::fromLatin1(member) + (busy ? QStringLiteral("(busy)") : QString());
        // The call is logged before the throw, so a failed member still appears in calls; the flag
        // is cleared first so only one call fails.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("the member failed");
        }
        return true;
    }

    qint32 m_formType;
    QString m_tag;
    QString m_key;
    // Not owned; record() dereferences it, so it must outlive any member call.
    QWidget* m_pointerOwner;
};

} // namespace apptest
