#pragma once

#include "platform/base/TextFile.h"

#include <QString>
#include <QWidget>

#include <functional>

class QsciScintilla;
class FindReplaceDialog;

// The program's SQL editor: one code-editor component filling the control,
// driven by its messages. The control keeps no state of its own except the
// file it last loaded and the last search: every property is asked of the
// component at the moment of the call.
//
// The text runs in CR LF mode (typed and pasted line breaks become CR LF);
// files are read and written as UTF-8 without a byte-order mark and keep the
// line ends they have.
class SQLTextEditor : public QWidget {
    Q_OBJECT
public:
    explicit SQLTextEditor(QWidget* parent = nullptr);
    ~SQLTextEditor() override;

    bool HasFocus() const;
    bool HasSelection() const;
    // The component itself (the widget that takes the focus and the keys).
    QsciScintilla* ctrlHWnd() const { return m_ed; }
    bool IsModified() const;
    bool CanUndo() const;
    bool CanRedo() const;
    // Replaces the whole text, also while Locked (only the user is kept out).
    QString Text() const;
    void setText(const QString& Text);
    // "" without a selection.
    QString SelectedText() const;
    bool Locked() const;
    void setLocked(bool Locked);

    void AboutBox();
    // Reports the caret position through edCaretMove.
    void QueryCaret();
    // Replaces the text by the file's (a missing file gives an empty text),
    // with an empty undo history, unmodified and the caret at the start; the
    // path is remembered for SaveFile. One edCaretMove follows. False, with
    // the text unchanged, when the file exists but cannot be read.
    bool LoadFile(const QString& Path);
    // Writes the text to Path, or to the file last loaded when Path is "",
    // and marks the text unmodified. False, with nothing written and the
    // text still modified, when there is no file, the file is read-only or
    // the write fails; LastFileError() then says why.
    bool SaveFile(const QString& Path = QString());
    // The same in the encoding given, not the one the last loaded file came in
    // (the last loaded file keeps the encoding given from then on). A text the
    // encoding cannot hold whole is not written.
    bool SaveFile(const QString& Path, platform::TextEncoding Encoding);
    // The encoding the last loaded file came in, kept by SaveFile.
    platform::TextEncoding Encoding() const { return m_encoding; }
    QString LastFileError() const { return m_lastFileError; }
    // The file last loaded ("" before the first LoadFile).
    QString LoadedFile() const { return m_loadedFile; }

    void Find();
    // Repeat the last search forwards / backwards; without one, the find
    // dialog opens.
    void FindNext();
    void FindPrevious();
    void Replace();
    void Undo();
    void Redo();
    // Replaces the selection (or inserts at the caret) unless Locked.
    void Paste(const QString& Text);
    void edCut();
    void edCopy();
    void edPaste();

    // Runs for every key before the component and before edKeyDown/edKeyUp
    // (the windows' key preview). Setting KeyCode to 0 consumes the key.
    // Auto-repeated key releases are not passed on.
    using KeyPreviewHook = std::function<void(bool IsKeyDown, qint32& KeyCode, qint32 Shift)>;
    void setKeyPreview(KeyPreviewHook hook) { m_keyPreview = std::move(hook); }

    // The last search, shared by the find and replace dialogs and FindNext.
    struct Search {
        QString text;
        QString replacement;
        bool matchCase = false;
        bool wholeWord = false;
        bool forward = true;
    };
    const Search& LastSearch() const { return m_search; }
    // Finds the next match from the selection in the direction given,
    // wrapping once at the end; the match becomes the selection. False when
    // there is none.
    bool FindText(const Search& s);
    // Replaces the selection when it is a match, then finds the next one.
    bool ReplaceText(const Search& s);
    // Replaces every match in one undo step; answers how many.
    int ReplaceAll(const Search& s);

signals:
    // The third value is the caret column (tabs expanded), the fourth the
    // line, both from 0; the first two are 0.
    void edCaretMove(qint32, qint32, qint32 Column, qint32 Line);
    void edClick();
    void edDblClick();
    // X and Y in pixels of the text area.
    void edDragDrop(QObject* Source, float X, float Y);
    void edDragOver(QObject* Source, float X, float Y, qint32 State);
    void edGotFocus();
    // KeyCode in the Windows numbering (A-Z 65-90, F1 112, ...), Shift the
    // bits 1 Shift, 2 Ctrl, 4 Alt; a handler setting 0 consumes the key.
    void edKeyDown(qint32& KeyCode, qint32 Shift);
    void edKeyPress(qint32& KeyAscii);
    void edKeyUp(qint32& KeyCode, qint32 Shift);
    void edLostFocus();
    // Button bits 1 left, 2 right, 4 middle.
    void edMouseDown(qint32 Button, qint32 Shift, float X, float Y);
    void edMouseMove(qint32 Button, qint32 Shift, float X, float Y);
    void edMouseUp(qint32 Button, qint32 Shift, float X, float Y);
    // Selection start and end (byte positions), then 0, 0.
    void edSelectionChange(qint32, qint32, qint32, qint32);
    void edValidate(bool& Cancel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    long send(unsigned int msg, unsigned long wParam = 0, long lParam = 0) const;
    void replaceWholeText(const QByteArray& utf8);
    void onCursorMoved();
    void showDialog(bool replace);
    void repeatSearch(bool forward);
    // Searches [from, to) (to < from searches backwards); the match as a
    // byte range, or {-1, -1}.
    std::pair<long, long> searchRange(const QByteArray& what, int flags, long from, long to) const;

    QsciScintilla* m_ed;
    QString m_loadedFile;
    platform::TextEncoding m_encoding = platform::TextEncoding::Utf8; // the loaded file's, kept on save
    QString m_lastFileError;
    Search m_search;
    KeyPreviewHook m_keyPreview;
    FindReplaceDialog* m_dialog = nullptr;
    qint32 m_lastCol = -1;
    qint32 m_lastLine = -1;
    bool m_pressed = false;
};

// Windows key numbers and shift bits of a Qt key event; 0 for keys the
// shortcut table has no use for.
class QKeyEvent;
qint32 WindowsKeyCode(const QKeyEvent& e);
qint32 WindowsShiftState(Qt::KeyboardModifiers m);
