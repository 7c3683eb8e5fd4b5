/*
 * Wraps a QScintilla component as the program's SQL editor control and passes almost every
 * property and command straight to it as Scintilla messages through send. The constructor sets up
 * a Transact-SQL lexer, CR LF line ends and a line-number margin. It installs event filters that
 * turn key, mouse, focus and drag events into the ed* signals, running an optional key preview
 * hook first. Loading and saving go through the platform text helpers and remember the path and
 * encoding. Find and replace keep the last search in m_search, shared by the dialog, FindNext and
 * FindPrevious; an accessibility factory and a narrowed change mask spare the component
 * per-keystroke text notifications while no assistive technology is active.
 */
#include "editors/SQLTextEditor.h"

#include "core/widgets/EventGuard.h"
#include "editors/FindReplaceDialog.h"
#include "platform/base/FileAttributes.h"
#include "platform/base/FileWrite.h"
#include "platform/ui/UiService.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

using Sci = QsciScintillaBase;

// The SQL lexer with the words of Transact-SQL.
class TransactSqlLexer final : public QsciLexerSQL {
public:
    explicit TransactSqlLexer(QObject* parent) : QsciLexerSQL(parent) {}

    // Keyword sets 1, 2 and 4 are replaced by these Transact-SQL word lists; any other set falls
    // back to the base lexer's own list.
    const char* keywords(int set) const override
    {
        if (set == 1)
            return "add all alter and any as asc authorization backup begin between break browse bulk by cascade "
                   "case check checkpoint close clustered coalesce collate column commit compute constraint "
                   "contains continue convert create cross current current_date current_time current_timestamp "
                   "current_user cursor database dbcc deallocate declare default delete deny desc disk distinct "
                   "distributed double drop dump else end errlvl escape except exec execute exists exit fetch "
                   "file fillfactor for foreign freetext from full function goto grant group having holdlock "
                   "identity identity_insert identitycol if in index inner insert instead intersect into is join "
                   "key kill left like lineno load national nocheck nocount nonclustered not null nullif of off "
                   "offsets on open opendatasource openquery openrowset openxml option or order outer output "
                   "over percent plan precision primary print proc procedure public raiserror read readtext "
                   "reconfigure references replication restore restrict return returns revoke right rollback "
                   "rowcount rowguidcol rule save schema select session_user set setuser shutdown some "
                   "statistics system_user table textsize then to top tran transaction trigger truncate "
                   "tsequal union unique update updatetext use user values varying view waitfor when where while "
                   "with writetext go";
        if (set == 2)
            return "bigint binary bit char cursor datetime decimal float image int money nchar ntext numeric "
                   "nvarchar real smalldatetime smallint smallmoney sql_variant sysname text timestamp tinyint "
                   "uniqueidentifier varbinary varchar";
        if (set == 4)
            return "abs avg cast ceiling charindex count datalength dateadd datediff datename datepart day "
                   "db_name floor getdate host_name isnull isnumeric left len lower ltrim max min month newid "
                   "object_id object_name patindex replace replicate reverse round rtrim scope_identity "
                   "space str stuff substring sum suser_sname upper user_name year";
        return QsciLexerSQL::keywords(set);
    }
};

// The component reports every insertion, deletion and caret move to its
// accessibility interface with the position counted in characters from the
// start of the text: a cost that grows with the text on every keystroke.
// While no assistive technology is listening, the editor answers a plain
// editable-text interface instead and the component is told of no text
// changes it does not need.
QAccessibleInterface* plainEditorAccessible(const QString&, QObject* object)
{
    // Answers only for Scintilla widgets and only while accessibility is inactive. Returning
    // nullptr lets Qt ask the next factory, so the component's own interface is used once
    // assistive technology runs.
    if (object && object->isWidgetType() && object->inherits("QsciScintillaBase") && !QAccessible::isActive())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
    return nullptr;
}

qint32 mouseButtons(Qt::MouseButtons b)
{
    // Packs Qt buttons into the 1/2/4 bits; for example, Left plus Right gives 1|2 = 3.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

} // namespace

qint32 WindowsShiftState(Qt::KeyboardModifiers m)
{
    // Same bit packing for modifiers: Ctrl+Shift gives 1|2 = 3, Alt alone gives 4.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

qint32 WindowsKeyCode(const QKeyEvent& e)
{
    const int k = e.key();
    // Qt's codes for A-Z and 0-9 are their ASCII values, 65-90 and 48-57, the same as the Windows
    // numbers.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return k; // the same numbers
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    // Backtab is Shift+Tab in Qt, so it reports as Tab and carries Shift in the shift bits.
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // Any other key gives 0, which eventFilter treats as having no code: neither the preview hook
    // nor edKeyDown/edKeyUp sees it.
    default: return 0;
    }
}

SQLTextEditor::SQLTextEditor(QWidget* parent) : QWidget(parent), m_ed(new QsciScintilla(this))
{
    m_ed->setObjectName(QStringLiteral("edSQL"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ed);
    // Focus given to the control passes to the component, whose focus state HasFocus reports.
    setFocusProxy(m_ed);

    // After the component's own factory, so that this one is asked first.
    static const bool factoryInstalled = (QAccessible::installFactory(plainEditorAccessible), true);
    Q_UNUSED(factoryInstalled);
    // Checked once per editor at creation. With accessibility inactive, the mask drops the insert
    // and delete notifications and keeps only the style, fold, marker, indicator, line-state,
    // margin and annotation changes listed. An editor created while assistive technology runs
    // keeps the component's default mask.
    if (!QAccessible::isActive())
        send(Sci::SCI_SETMODEVENTMASK, Sci::SC_MOD_CHANGESTYLE | Sci::SC_MOD_CHANGEFOLD | Sci::SC_MOD_CHANGEMARKER
                                           | Sci::SC_MOD_CHANGEINDICATOR | Sci::SC_MOD_CHANGELINESTATE
                                           | Sci::SC_MOD_CHANGEMARGIN | Sci::SC_MOD_CHANGEANNOTATION);

    auto* lexer = new TransactSqlLexer(m_ed);
    // One fixed-pitch font at 10 points serves both the text and the line-number margin.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    m_ed->setLexer(lexer);
    // The SQL folder walks back over the text on every change and the editor
    // shows no fold margin: folding stays off.
    m_ed->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "0");
    m_ed->SendScintilla(Sci::SCI_SETPROPERTY, "fold.comment", "0");
    m_ed->SendScintilla(Sci::SCI_SETPROPERTY, "fold.compact", "0");
    // In UTF-8 mode every position the component reports is a byte offset into UTF-8, which Text,
    // SelectedText and the search code rely on.
    m_ed->setUtf8(true);
    // Typed line breaks become CR LF, and pasted text has its line ends converted to the same.
    send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_CRLF);
    send(Sci::SCI_SETPASTECONVERTENDINGS, 1);
    send(Sci::SCI_SETTABWIDTH, 4);
    m_ed->setMarginType(0, QsciScintilla::NumberMargin);
    // Margin 0 is wide enough for six digits in the margin font; margin 1 gets width 0 and is
    // hidden.
    m_ed->setMarginWidth(0, QStringLiteral("000000"));
    m_ed->setMarginsFont(font);
    m_ed->setMarginWidth(1, 0);

    // Keys, mouse and focus reach the control first, so the window's key
    // preview runs before the component's own key bindings.
    m_ed->installEventFilter(this);
    m_ed->viewport()->installEventFilter(this);
    // The component may announce a position that has not changed; onCursorMoved drops those
    // reports.
    connect(m_ed, &QsciScintilla::cursorPositionChanged, this, [this] { onCursorMoved(); });
    connect(m_ed, &QsciScintilla::selectionChanged, this, [this] {
        // Both positions are byte offsets from the component; the last two arguments are always 0.
        emit edSelectionChange(qint32(send(Sci::SCI_GETSELECTIONSTART)), qint32(send(Sci::SCI_GETSELECTIONEND)), 0,
                               0);
    });
}

SQLTextEditor::~SQLTextEditor() = default;

// Integer-argument messages pass through here; calls that take a pointer argument call
// SendScintilla directly.
long SQLTextEditor::send(unsigned int msg, unsigned long wParam, long lParam) const
{
    return m_ed->SendScintilla(msg, wParam, lParam);
}

bool SQLTextEditor::HasFocus() const { return send(Sci::SCI_GETFOCUS) != 0; }

bool SQLTextEditor::HasSelection() const { return send(Sci::SCI_GETSELECTIONEMPTY) == 0; }

bool SQLTextEditor::IsModified() const { return send(Sci::SCI_GETMODIFY) != 0; }

bool SQLTextEditor::CanUndo() const { return send(Sci::SCI_CANUNDO) != 0; }

bool SQLTextEditor::CanRedo() const { return send(Sci::SCI_CANREDO) != 0; }

bool SQLTextEditor::Locked() const { return send(Sci::SCI_GETREADONLY) != 0; }

void SQLTextEditor::setLocked(bool Locked) { send(Sci::SCI_SETREADONLY, Locked ? 1 : 0); }

QString SQLTextEditor::Text() const
{
    // SCI_GETLENGTH counts bytes, not characters.
    const long n = send(Sci::SCI_GETLENGTH);
    if (n <= 0)
        return {};
    // One byte more than the length because GETTEXT writes a closing NUL, which truncate drops
    // before decoding; a text "ab" gives n = 2, a 3-byte buffer and "ab".
    QByteArray buffer(n + 1, '\0');
    m_ed->SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(n + 1), static_cast<void*>(buffer.data()));
    buffer.truncate(n);
    return QString::fromUtf8(buffer);
}

QString SQLTextEditor::SelectedText() const
{
    if (!HasSelection())
        return {};
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    // Sized like Text, the range plus one NUL: a selection [3,7) gives a 5-byte buffer, truncated
    // to 4.
    QByteArray buffer(end - start + 1, '\0');
    m_ed->SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, buffer.data());
    buffer.truncate(end - start);
    return QString::fromUtf8(buffer);
}

void SQLTextEditor::replaceWholeText(const QByteArray& utf8)
{
    // The read-only flag is lifted only around SETTEXT and restored after, so Locked keeps out the
    // user but not setText or LoadFile.
    const bool locked = Locked();
    if (locked)
        setLocked(false);
    m_ed->SendScintilla(Sci::SCI_SETTEXT, utf8.constData());
    if (locked)
        setLocked(true);
}

void SQLTextEditor::setText(const QString& Text) { replaceWholeText(Text.toUtf8()); }

void SQLTextEditor::AboutBox()
{
    QMessageBox::about(this, QStringLiteral("SQL Editor"),
                       QStringLiteral("SQL editor control with Transact-SQL colouring."));
}

void SQLTextEditor::QueryCaret()
{
    // Line and column count from 0, and GETCOLUMN expands tabs at the tab width of 4.
    const long pos = send(Sci::SCI_GETCURRENTPOS);
    m_lastLine = qint32(send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
    m_lastCol = qint32(send(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(pos)));
    // Updating m_lastLine and m_lastCol here lets onCursorMoved skip a second report of the same
    // position.
    emit edCaretMove(0, 0, m_lastCol, m_lastLine);
}

void SQLTextEditor::onCursorMoved()
{
    // One report per position: the component may announce a position that
    // QueryCaret has reported already.
    const long pos = send(Sci::SCI_GETCURRENTPOS);
    const qint32 line = qint32(send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
    const qint32 col = qint32(send(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(pos)));
    // Both start at -1, so the first real position is always reported.
    if (line == m_lastLine && col == m_lastCol)
        return;
    m_lastLine = line;
    m_lastCol = col;
    emit edCaretMove(0, 0, col, line);
}

bool SQLTextEditor::LoadFile(const QString& Path)
{
    // Cleared first, so LastFileError describes only this call.
    m_lastFileError.clear();
    QByteArray bytes;
    QFile f(Path);
    // A missing file is not an error: bytes stay empty, the editor ends up with an empty text, and
    // Path is still remembered.
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            m_lastFileError = QStringLiteral("The file \"%1\" could not be read: %2").arg(Path, f.errorString());
            return false;
        }
        bytes = f.readAll();
    }
    // The component holds UTF-8; a file in UTF-16 or code page 1252 is turned into it and saved back as it came.
    const platform::DecodedText decoded = platform::decodeText(bytes);
    m_encoding = decoded.encoding;
    // UTF-8 bytes go in unchanged; text in any other decoded encoding is converted to UTF-8, and
    // m_encoding records the encoding so SaveFile can write it back the same way.
    replaceWholeText(decoded.encoding == platform::TextEncoding::Utf8 ? bytes : decoded.text.toUtf8());
    // Emptying the undo history and setting the save point make the loaded text the unmodified
    // base: IsModified is false and there is nothing to undo.
    send(Sci::SCI_EMPTYUNDOBUFFER);
    send(Sci::SCI_SETSAVEPOINT);
    send(Sci::SCI_GOTOPOS, 0);
    m_loadedFile = Path;
    QueryCaret();
    return true;
}

bool SQLTextEditor::SaveFile(const QString& Path)
{
    // Uses the encoding of the last loaded file, or UTF-8 when none was loaded.
    return SaveFile(Path, m_encoding);
}

bool SQLTextEditor::SaveFile(const QString& Path, platform::TextEncoding Encoding)
{
    m_lastFileError.clear();
    // An empty Path means the last loaded file; with neither, nothing is written.
    const QString path = Path.isEmpty() ? m_loadedFile : Path;
    if (path.isEmpty()) {
        m_lastFileError = QStringLiteral("There is no file to save the text to.");
        return false;
    }
    // Checked only for an existing file; a new path goes straight to the write.
    if (QFileInfo::exists(path) && platform::isReadOnly(path)) {
        m_lastFileError = QStringLiteral("The file \"%1\" is read-only.").arg(path);
        return false;
    }
    const QString text = Text();
    // Checked before any write, so a text the encoding cannot hold leaves the file as it was.
    if (!platform::canEncode(text, Encoding)) {
        m_lastFileError =
            QStringLiteral("The file \"%1\" was not saved: its code page cannot hold every character of the text.")
                .arg(path);
        return false;
    }
    QString error;
    if (!platform::writeFileAtomically(path, platform::encodeText(text, Encoding), &error, {.inPlaceFallback = true})) {
        m_lastFileError = QStringLiteral("The file \"%1\" could not be written: %2").arg(path, error);
        return false;
    }
    // Only a save back to the loaded file changes the remembered encoding; a save to another path
    // leaves it as it was.
    if (path == m_loadedFile)
        m_encoding = Encoding;
    // The save point moves only after a successful write, so a failure leaves IsModified true.
    send(Sci::SCI_SETSAVEPOINT);
    return true;
}

void SQLTextEditor::Undo()
{
    if (CanUndo())
        send(Sci::SCI_UNDO);
}

void SQLTextEditor::Redo()
{
    if (CanRedo())
        send(Sci::SCI_REDO);
}

void SQLTextEditor::Paste(const QString& Text)
{
    if (Locked())
        return;
    m_ed->SendScintilla(Sci::SCI_REPLACESEL, Text.toUtf8().constData());
}

void SQLTextEditor::edCut() { send(Sci::SCI_CUT); }

void SQLTextEditor::edCopy() { send(Sci::SCI_COPY); }

void SQLTextEditor::edPaste() { send(Sci::SCI_PASTE); }

// ---- Find and replace -----------------------------------------------------------

void SQLTextEditor::showDialog(bool replace)
{
    // Created on first use and kept; later calls only refill and reshow the dialog.
    if (!m_dialog)
        m_dialog = new FindReplaceDialog(this);
    m_dialog->Prepare(replace);
    // Together, raise and activateWindow bring an already visible dialog to the front with the
    // focus.
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void SQLTextEditor::Find() { showDialog(false); }

void SQLTextEditor::Replace() { showDialog(true); }

void SQLTextEditor::FindNext() { repeatSearch(true); }

void SQLTextEditor::FindPrevious() { repeatSearch(false); }

void SQLTextEditor::repeatSearch(bool forward)
{
    // With nothing searched yet, or only an empty search, the dialog opens instead of a search
    // running.
    if (m_search.text.isEmpty()) {
        Find();
        return;
    }
    // A copy, so only the direction changes for this call; FindText then stores that direction in
    // m_search.
    Search s = m_search;
    s.forward = forward;
    if (!FindText(s))
        ui::msgBox(QStringLiteral("Cannot find \"%1\".").arg(s.text), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("Find"));
}

std::pair<long, long> SQLTextEditor::searchRange(const QByteArray& what, int flags, long from, long to) const
{
    // The flags and the target are component state, set anew on every call because the replace
    // code reuses the target after a search.
    send(Sci::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(flags));
    send(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
    // SEARCHINTARGET returns the match start or a negative value, and on success it moves the
    // target onto the match, which is why the range is read back from the target; a from greater
    // than to searches backwards.
    const long at = m_ed->SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<uintptr_t>(what.size()), what.constData());
    if (at < 0)
        return {-1, -1};
    return {send(Sci::SCI_GETTARGETSTART), send(Sci::SCI_GETTARGETEND)};
}

bool SQLTextEditor::FindText(const Search& s)
{
    // Stored before the empty check, so even an empty or failed search becomes the one FindNext
    // repeats; the stored replacement is left as it was.
    m_search.text = s.text;
    m_search.matchCase = s.matchCase;
    m_search.wholeWord = s.wholeWord;
    m_search.forward = s.forward;
    if (s.text.isEmpty())
        return false;
    const QByteArray what = s.text.toUtf8();
    // Only the case and whole-word flags are ever set; the text is searched literally.
    const int flags = (s.matchCase ? Sci::SCFIND_MATCHCASE : 0) | (s.wholeWord ? Sci::SCFIND_WHOLEWORD : 0);
    const long length = send(Sci::SCI_GETLENGTH);
    const long selStart = send(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = send(Sci::SCI_GETSELECTIONEND);
    std::pair<long, long> hit;
    if (s.forward) {
        // Starting at the selection end skips the current match. For "ab ab" with [0,2) selected,
        // the first range finds [3,5); with [3,5) selected, the range [5,5) fails and the wrap
        // over [0,5) finds [0,2).
        hit = searchRange(what, flags, selEnd, length);
        if (hit.first < 0)
            hit = searchRange(what, flags, 0, selEnd);
    } else {
        // Searches backwards from the selection start to 0, then wraps from the end back to the
        // selection start.
        hit = searchRange(what, flags, selStart, 0);
        if (hit.first < 0)
            hit = searchRange(what, flags, length, selStart);
    }
    if (hit.first < 0)
        return false;
    // The match becomes the selection with the caret at its end, and SCROLLCARET brings it into
    // view.
    send(Sci::SCI_SETSEL, static_cast<unsigned long>(hit.first), hit.second);
    send(Sci::SCI_SCROLLCARET);
    return true;
}

bool SQLTextEditor::ReplaceText(const Search& s)
{
    // Only the replacement is stored here; FindText below stores the rest.
    m_search.replacement = s.replacement;
    if (s.text.isEmpty())
        return false;
    // In a Locked editor no replacement is made, but the next match is still searched for.
    if (!Locked() && HasSelection()) {
        const QString sel = SelectedText();
        // The whole selection is compared with the find text, with case folded unless matchCase is
        // set.
        const bool same = s.matchCase ? sel == s.text : sel.compare(s.text, Qt::CaseInsensitive) == 0;
        if (same) {
            // Setting the target to the selection makes REPLACETARGET replace exactly that range;
            // afterwards the target spans the replacement.
            send(Sci::SCI_TARGETFROMSELECTION);
            const QByteArray with = s.replacement.toUtf8();
            m_ed->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(with.size()), with.constData());
            const long end = send(Sci::SCI_GETTARGETEND);
            // Collapsing the selection to the end of the replacement makes FindText continue after
            // it, so a replacement that contains the find text is not matched again at once.
            send(Sci::SCI_SETSEL, static_cast<unsigned long>(end), end);
        }
    }
    return FindText(s);
}

int SQLTextEditor::ReplaceAll(const Search& s)
{
    // The direction is neither stored nor used: ReplaceAll always runs from the start to the end.
    m_search.text = s.text;
    m_search.replacement = s.replacement;
    m_search.matchCase = s.matchCase;
    m_search.wholeWord = s.wholeWord;
    // Returns 0 with nothing changed for an empty find text or a Locked editor.
    if (s.text.isEmpty() || Locked())
        return 0;
    const QByteArray what = s.text.toUtf8();
    const QByteArray with = s.replacement.toUtf8();
    const int flags = (s.matchCase ? Sci::SCFIND_MATCHCASE : 0) | (s.wholeWord ? Sci::SCFIND_WHOLEWORD : 0);
    int count = 0;
    long from = 0;
    // BEGIN/ENDUNDOACTION group every replacement into a single undo step.
    send(Sci::SCI_BEGINUNDOACTION);
    for (;;) {
        // The length is read again on each pass because every replacement changes it.
        const auto hit = searchRange(what, flags, from, send(Sci::SCI_GETLENGTH));
        if (hit.first < 0)
            break;
        m_ed->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(with.size()), with.constData());
        // Continuing from the end of the replacement keeps its own text from being matched.
        // Replacing "a" with "aa" in "aaa" resumes at 2, then 4, then 6, giving count 3 and
        // "aaaaaa".
        from = send(Sci::SCI_GETTARGETEND);
        ++count;
        if (hit.first == hit.second && from == hit.first)
            ++from; // never loop on an empty match
    }
    send(Sci::SCI_ENDUNDOACTION);
    return count;
}

// ---- Events of the component ------------------------------------------------------

bool SQLTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Setting consumed makes the filter return true, so the component never sees the event.
    bool consumed = false;
    guarded([&] {
        if (watched == m_ed) {
            switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* ke = static_cast<QKeyEvent*>(event);
                const bool down = event->type() == QEvent::KeyPress;
                // X11 sends a release for every repeat; one key-up per press.
                if (!down && ke->isAutoRepeat())
                    return;
                // Order of handling: preview hook, edKeyDown/edKeyUp, the Alt check, then
                // edKeyPress; setting the code to 0 at any stage stops the later steps and the
                // component.
                const qint32 shift = WindowsShiftState(ke->modifiers());
                qint32 code = WindowsKeyCode(*ke);
                // code is a local copy passed by reference, so the hook and the signal handlers
                // can zero it.
                if (code != 0 && m_keyPreview) {
                    m_keyPreview(down, code, shift);
                    if (code == 0) {
                        consumed = true;
                        return;
                    }
                }
                if (code != 0) {
                    if (down)
                        emit edKeyDown(code, shift);
                    else
                        emit edKeyUp(code, shift);
                    if (code == 0) {
                        consumed = true;
                        return;
                    }
                }
                // Alt with a letter is a command key, never text (AltGr is not Alt).
                if (down && (ke->modifiers() & Qt::AltModifier) && !(ke->modifiers() & Qt::ControlModifier)
                    && !ke->text().isEmpty() && ke->text().at(0).isPrint()) {
                    consumed = true;
                    return;
                }
                // Sent only on key down and only for a single character below 256; setting
                // KeyAscii to 0 consumes the key, and any other value it is set to is not used.
                if (down && ke->text().size() == 1 && ke->text().at(0).unicode() < 256) {
                    qint32 ascii = ke->text().at(0).unicode();
                    emit edKeyPress(ascii);
                    if (ascii == 0)
                        consumed = true;
                }
                return;
            }
            // Focus events are reported but never consumed.
            case QEvent::FocusIn: emit edGotFocus(); return;
            case QEvent::FocusOut: {
                bool cancel = false;
                emit edValidate(cancel);
                emit edLostFocus();
                return;
            }
            default: return;
            }
        }
        if (watched == m_ed->viewport()) {
            switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(event);
                // m_pressed pairs a press seen in the text area with its release, so edClick
                // follows only a release whose press passed through here.
                m_pressed = true;
                // Press and release report the one button that changed through button(), while
                // MouseMove reports every button held through buttons().
                emit edMouseDown(mouseButtons(me->button()), WindowsShiftState(me->modifiers()),
                                 float(me->position().x()), float(me->position().y()));
                return;
            }
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(event);
                emit edMouseMove(mouseButtons(me->buttons()), WindowsShiftState(me->modifiers()),
                                 float(me->position().x()), float(me->position().y()));
                return;
            }
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(event);
                emit edMouseUp(mouseButtons(me->button()), WindowsShiftState(me->modifiers()),
                               float(me->position().x()), float(me->position().y()));
                if (m_pressed) {
                    m_pressed = false;
                    emit edClick();
                }
                return;
            }
            case QEvent::MouseButtonDblClick: emit edDblClick(); return;
            case QEvent::DragMove: {
                auto* de = static_cast<QDragMoveEvent*>(event);
                emit edDragOver(de->source(), float(de->position().x()), float(de->position().y()), 2);
                return;
            }
            case QEvent::Drop: {
                auto* de = static_cast<QDropEvent*>(event);
                emit edDragDrop(de->source(), float(de->position().x()), float(de->position().y()));
                return;
            }
            default: return;
            }
        }
    });
    // Events that were not consumed go on to the base filter and then to the component.
    return consumed || QWidget::eventFilter(watched, event);
}
