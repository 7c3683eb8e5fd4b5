#pragma once

#include <QString>

#include <memory>

class QWidget;
class TAVRODBObject;

// The document windows the main window knows: the object text editor, the
// permissions editor and the query window. A window counts as a document
// window when its "Tag" property is "ALLOWEDIT"; the main window then reads
// these flags (every timer tick, so they must be cheap) and forwards commands
// only while the matching flag answers true.
class EditableChildWindow {
public:
    virtual ~EditableChildWindow() = default;

    // 1 object text editor, 2 permissions editor, 3 query window.
    virtual qint32 FormType() const = 0;
    // Computed on every read: an editor of a new object answers "NEW", then
    // "I" & DBID as soon as the object has been checked in.
    virtual QString ObjectKey() const = 0;
    virtual QString ObjectTag() const = 0;
    // 1-based index in the main image list.
    virtual qint32 CurrentIcon() const = 0;
    virtual std::shared_ptr<TAVRODBObject> CurrentObject() const = 0;
    // The window itself (the widget placed in the MDI area).
    virtual QWidget* Window() = 0;

    virtual bool CanPermissions() const = 0;
    virtual bool CanDescription() const = 0;
    virtual bool CanOpenFile() const = 0;
    virtual QString OpenFileText() const = 0;
    virtual bool CanSaveFile() const = 0;
    virtual QString SaveFileText() const = 0;
    virtual bool CanCut() const = 0;
    virtual bool CanCopy() const = 0;
    virtual bool CanPaste() const = 0;
    virtual bool CanFind() const = 0;
    virtual bool CanReplace() const = 0;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    virtual bool CanTestSQL() const = 0;
    virtual bool CanGetLatest() const = 0;
    virtual bool CanCheckIn() const = 0;
    virtual bool CanCheckOut() const = 0;
    virtual bool CanUndoCheckOut() const = 0;
    virtual bool CanShowHistory() const = 0;

    virtual void RefreshCaption() = 0;
    // Without bForce only after the window's own save-on-close decision;
    // answers whether the window closed.
    virtual bool CloseItem(bool bForce = false) = 0;
    virtual void SetFocusOfChild() = 0;
    virtual void OpenText() = 0;
    // bPrompt in the editors, bDoRefresh in the permissions editor.
    virtual bool SaveText(bool bOption = true) = 0;
    virtual bool TestItem(bool bShowConfirmation = true) = 0;
    virtual bool GetLatestVersion() = 0;
    virtual bool CheckOut() = 0;
    virtual bool CheckIn() = 0;
    virtual bool UndoCheckout(bool bPrompt = true) = 0;
    virtual void ShowHistory() = 0;
    virtual void ChangeDescription() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void CopyText() = 0;
    virtual void CutText() = 0;
    virtual void PasteText() = 0;
    virtual void Find() = 0;
    virtual void FindNext() = 0;
    virtual void FindPrevious() = 0;
    virtual void Replace() = 0;
    virtual void RefreshStatusBar() = 0;

    // The tag that marks a document window.
    static constexpr const char* AllowEditTag = "ALLOWEDIT";

protected:
    EditableChildWindow() = default;
    EditableChildWindow(const EditableChildWindow&) = default;
    EditableChildWindow& operator=(const EditableChildWindow&) = default;
};

// The child-window types.
namespace ChildFormType {
constexpr qint32 ObjectText = 1;
constexpr qint32 Permissions = 2;
constexpr qint32 SqlQuery = 3;
}  // namespace ChildFormType
