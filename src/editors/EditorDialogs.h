#pragma once

#include "platform/base/TextFile.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TAVROVersionedObject;

// What the object editor does on closing a modified text: 0 stay open, 1 check
// in, 2 save the text, 3 discard the changes (new objects), 4 keep checked out
// and discard the changes, 5 undo the check-out (existing objects). Also the
// stored defaults of the options dialog.
namespace SaveChangesAction {
constexpr qint32 Stay = 0;
constexpr qint32 CheckIn = 1;
constexpr qint32 SaveText = 2;
constexpr qint32 Discard = 3;
constexpr qint32 KeepCheckedOut = 4;
constexpr qint32 UndoCheckOut = 5;
} // namespace SaveChangesAction

// An open or save-as file dialog. Filter is in the "Text|pattern|Text|pattern"
// form; each text already names its pattern.
struct FileDialogRequest {
    bool save = false;
    QString title;
    QString filter;
    QString preset;
};

// Windows of the editors that other windows stand for: the dialogs helper or
// the main window sets them at start-up, tests set them to answer.
namespace editorDialogs {

// The history window of the object; answers whether the user rolled the
// object back. Unset: nothing is shown and the answer is false.
using ShowHistoryFn = std::function<bool(const std::shared_ptr<TAVROVersionedObject>&)>;
void setShowHistory(ShowHistoryFn fn);
bool ShowHistory(const std::shared_ptr<TAVROVersionedObject>& object);

// The file dialogs: the chosen path, or "" when cancelled. Unset: the
// platform's file dialog.
using AskFileNameFn = std::function<QString(QWidget* parent, const FileDialogRequest& request)>;
void setAskFileName(AskFileNameFn fn);
QString AskFileName(QWidget* parent, const FileDialogRequest& request);

// Before a text is saved to a file in Encoding: when the encoding cannot hold
// every character, the user is asked whether to save as UTF-8 instead (Encoding
// becomes UTF-8). False when the user declines: nothing is to be saved.
bool ConfirmEncoding(const QString& text, platform::TextEncoding& encoding);

} // namespace editorDialogs
