/*
 * Hosts one versioned database object's SQL text in an editor window, with a status bar holding
 * status, on-close and caret panels. It carries out the object's store commands (get latest, check
 * out, check in, undo checkout), loading and saving the text as a file, and a syntax test that can
 * be stopped. Open sets the database and object, rebuilds the status bar, loads the text, derives
 * the command flags and the editor lock from the object's state, then shows and sizes the window;
 * store commands reload through the same path. A TextHeld guard counts nested holds that lock the
 * text while a test or check-in runs. The test runs on a worker thread with its own connection
 * while a local event loop keeps the window live, and a close during a test waits for it to
 * return.
 */
#include "editors/frmEditObjectText.h"

#include "widgets/images/MainImageList.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "core/widgets/EventGuard.h"
#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"
#include "editors/DialogSupport.h"
#include "editors/DocumentStatusBar.h"
#include "editors/DocumentWindow.h"
#include "editors/EditorDialogs.h"
#include "editors/SQLTextEditor.h"
#include "editors/frmComment.h"
#include "editors/frmEditObjectTextSavePrompt.h"
#include "editors/frmItemDescription.h"
#include "platform/dbclient/Connection.h"
#include "platform/ui/UiService.h"
#include "platform/ui/qt/Twips.h"

#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr qint32 kHelpContext = 35;
// Status bar panel keys; RefreshStatusBar removes and re-adds kOnClose by name, so every call must
// use these same keys.
const QString kStatus = QStringLiteral("Status");
const QString kOnClose = QStringLiteral("OnClose");
const QString kCaret = QStringLiteral("Caret");

// The editors open at this moment, for finding an object's open editor.
QList<frmEditObjectText*>& openEditors()
{
    // A function-local static exists before any editor is built; the constructor appends and the
    // destructor removes, so the list holds only live windows.
    static QList<frmEditObjectText*> list;
    return list;
}


// A syntax test the user stopped: it has no result to report.
struct TestStopped {};

// Runs an event handler of the window; errors are shown, never passed on.
template <class Body>
void handler(Body&& body)
{
    guarded(std::forward<Body>(body));
}

} // namespace

// Builds the editor and status bar, wires the editor's signals to window handlers and registers
// the window in the open-editor list. The object is set later by Open, so until then m_object is
// null and the event overrides skip their handlers.
frmEditObjectText::frmEditObjectText(QWidget* parent)
    : QWidget(parent)
    , m_txtSQL(new SQLTextEditor(this))
    , m_statusBar(new DocumentStatusBar(this))
    , lblClose(new QLabel(this))
    , lblStatus(new QLabel(this))
{
    setObjectName(QStringLiteral("frmEditObjectText"));
    setProperty("Tag", QString::fromLatin1(AllowEditTag));
    // Closing deletes the widget, and its destructor then takes it out of openEditors.
    setAttribute(Qt::WA_DeleteOnClose);
    useWindowFont(this);

    m_txtSQL->setObjectName(QStringLiteral("txtSQL"));
    lblClose->setObjectName(QStringLiteral("lblClose"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblClose->hide();
    lblStatus->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the editor all spare height; the status bar keeps the fixed height set in
    // InitStatusBar.
    layout->addWidget(m_txtSQL, 1);
    layout->addWidget(m_statusBar);

    // Every key goes to the host first with this window's help context; code is passed by
    // reference, so the host can change it.
    m_txtSQL->setKeyPreview([](bool down, qint32& code, qint32 shift) {
        childWindowHost().KeyPreview(down, code, shift, kHelpContext);
    });
    connect(m_txtSQL, &SQLTextEditor::edCaretMove, this,
            [this](qint32, qint32, qint32 col, qint32 line) { handler([&] { CaretMoved(col, line); }); });
    connect(m_txtSQL, &SQLTextEditor::edClick, this, [this] { handler([this] { FormActivate(); }); });
    connect(m_txtSQL, &SQLTextEditor::edDblClick, this, [this] { handler([this] { FormActivate(); }); });
    // Focus is tracked so that selection changes and SetFocusOfChild move focus only when needed;
    // while the editor has focus the host catches Alt+F4.
    connect(m_txtSQL, &SQLTextEditor::edGotFocus, this, [this] {
        m_editorHasFocus = true;
        childWindowHost().setCatchAltF4(true);
    });
    connect(m_txtSQL, &SQLTextEditor::edLostFocus, this, [this] {
        m_editorHasFocus = false;
        childWindowHost().setCatchAltF4(false);
    });
    // A selection change in the current child while focus is elsewhere pulls focus back to the
    // editor.
    connect(m_txtSQL, &SQLTextEditor::edSelectionChange, this, [this] {
        if (childWindowHost().CurrentChild() == this && !m_editorHasFocus)
            m_txtSQL->setFocus();
    });
    // Alt+Break and Ctrl+Break stop a running test; the shortcut context makes them work while
    // focus is anywhere inside this window, the editor included.
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Pause)}) {
        auto* stop = new QShortcut(keys, this);
        stop->setContext(Qt::WidgetWithChildrenShortcut);
        connect(stop, &QShortcut::activated, this, [this] { handler([this] { StopTest(); }); });
    }
    openEditors().append(this);
}

frmEditObjectText::~frmEditObjectText()
{
    // Clears the host's current child as well, so it never points at a destroyed window.
    openEditors().removeAll(this);
    if (childWindowHost().CurrentChild() == this)
        childWindowHost().setCurrentChild(nullptr);
}

frmEditObjectText* frmEditObjectText::FindOpenEditor(const QString& ObjectTag, const QString& ObjectKey)
{
    // Windows not yet opened (no object) and windows already closing are skipped, so opening the
    // object again during a close gets a new editor.
    for (frmEditObjectText* w : openEditors())
        if (w->m_object && !w->m_closing && w->ObjectTag() == ObjectTag && w->ObjectKey() == ObjectKey)
            return w;
    return nullptr;
}

// ---- Opening ---------------------------------------------------------------------

void frmEditObjectText::NewObject(TAVRODatabase& Database, std::shared_ptr<TAVROVersionedObject> Object,
                                  const QString& Text)
{
    Open(Database, std::move(Object), true, Text);
}

void frmEditObjectText::OpenObject(TAVRODatabase& Database, std::shared_ptr<TAVROVersionedObject> Object)
{
    Open(Database, std::move(Object), false, QString());
}

void frmEditObjectText::Open(TAVRODatabase& Database, std::shared_ptr<TAVROVersionedObject> Object, bool AsNew,
                             const QString& Text)
{
    // While m_loading is set, FormResize adjusts the size grip but stores no window size, so
    // building and restoring the window does not overwrite saved sizes.
    m_loading = true;
    m_openedAsNew = AsNew;
    m_db = &Database;
    m_object = std::move(Object);
    // Order matters: LoadObjectText writes to the status panel that InitStatusBar creates, and
    // RestoreWindowSize needs the status bar's height.
    InitStatusBar();
    LoadObjectText(Text);
    showDocumentWindow(this, [this] { handler([this] { FormActivate(); }); });
    RestoreWindowSize();
    m_loading = false;
}

// Null when the window is not inside a QMdiSubWindow.
QMdiSubWindow* frmEditObjectText::Frame() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

// The widget that carries window state and size: the sub-window frame when there is one, else this
// window itself.
QWidget* frmEditObjectText::Outer() const
{
    if (QMdiSubWindow* frame = Frame())
        return frame;
    return const_cast<frmEditObjectText*>(this);
}

void frmEditObjectText::InitStatusBar()
{
    // All panels are removed first, so a second Open starts from the same three.
    while (!m_statusBar->Keys().isEmpty())
        m_statusBar->RemovePanel(m_statusBar->Keys().constFirst());
    m_statusBar->AddPanel(kStatus, QString(), 64, true);
    m_statusBar->AddPanel(kOnClose, QString(), 200, false);
    m_statusBar->AddPanel(kCaret, QString(), 64, false);
    // A size grip only when not maximized; FormResize keeps this in step afterwards.
    m_statusBar->setSizeGripEnabled(!(Outer()->windowState() & Qt::WindowMaximized));
    // 250 twips, or what the panels' text needs.
    const int height = ui::twipsToPixels(250, this);
    // Example: 250 twips is about 17 pixels at 96 dpi; if the status label's hint is 20 high, the
    // bar is max(17, 24) = 24 pixels.
    m_statusBar->setFixedHeight(std::max(height, m_statusBar->Panel(kStatus)->sizeHint().height() + 4));
    SetStatus(QString());
    ClearFlags();
    m_editorHasFocus = false;
    // Reset so the window can again be found by FindOpenEditor and prompt on close.
    m_closing = false;
}

void frmEditObjectText::ClearFlags()
{
    m_canGetLatest = m_canCheckIn = m_canCheckOut = m_canUndoCheckOut = false;
    m_canPermissions = m_canDescription = m_canOpenFile = m_canSaveFile = false;
}

void frmEditObjectText::SetStatus(const QString& Text)
{
    // Empty text means idle and shows "Ready."; any other text gets " ..." appended, so "Saving
    // Text" shows as "Saving Text ...".
    m_statusBar->SetPanelText(kStatus, Text.isEmpty() ? QStringLiteral("Ready.") : Text + QStringLiteral(" ..."));
}

void frmEditObjectText::LoadObjectText(const QString& Text)
{
    // The working file is loaded first; a failed load is reported but does not stop the open, and
    // a non-empty Text then replaces whatever was loaded.
    if (!m_txtSQL->LoadFile(m_object->FileName()))
        ui::msgBox(m_txtSQL->LastFileError(), ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("File not Loaded"));
    if (!Text.isEmpty())
        m_txtSQL->setText(Text);
    ClearFlags();
    SetStatus(QStringLiteral("Getting Data"));
    // Puts back the idle status when ready goes out of scope, on every return path.
    StatusOnExit ready([this] { SetStatus(QString()); });
    // The object's state picks the commands: a new object can be checked in and loaded from or
    // saved to a file; one checked out by this user can do all but get latest and check out; any
    // other can get latest, check out, or change permissions and description.
    if (m_object->IsNew()) {
        m_canCheckIn = m_canOpenFile = m_canSaveFile = true;
    } else if (m_object->IsCheckedOutByMe()) {
        m_canPermissions = m_canDescription = m_canCheckIn = m_canUndoCheckOut = true;
        m_canOpenFile = m_canSaveFile = true;
    } else {
        m_canPermissions = m_canDescription = m_canGetLatest = m_canCheckOut = true;
    }
    // Only an editable object's text may change: nothing typed could be kept.
    m_txtSQL->setLocked(!m_canCheckIn || m_textHeld > 0);
    // Index 0 or below means no icon; index n takes the image list key at position n - 1.
    m_currentIcon = childWindowHost().GetIconIndex(m_object->IconToUse(), false);
    if (m_currentIcon > 0)
        setWindowIcon(MainImageList::iconForKey(MainImageList::Keys().value(m_currentIcon - 1)));
    RefreshCaption();
    // Placeholder measured by FormResize for the caret panel's minimum width until the first caret
    // move replaces it with the real position.
    lblStatus->setText(QStringLiteral("Ln 99999, Col 99999"));
}

void frmEditObjectText::RestoreWindowSize()
{
    // The text shows a few lines above the status bar.
    const QSize text = leastTextSize(m_txtSQL->ctrlHWnd());
    restoreDocumentWindowSize(Outer(), *m_db,
                              {std::max(text.width(), m_statusBar->minimumSizeHint().width()),
                               text.height() + m_statusBar->height()});
    // Runs while m_loading is still set during Open, so it fixes the size grip without storing the
    // restored size back.
    FormResize();
}

// ---- Caption, status bar and size ------------------------------------------------------

QString frmEditObjectText::ObjectKey() const
{
    if (!m_object)
        return {};
    // A new object's key is "NEW", any other's "I" plus its database id; OpenObjectEditor builds
    // the same form to find an open editor, so the two must agree.
    return m_object->IsNew() ? QStringLiteral("NEW") : QStringLiteral("I") + m_object->DBID();
}

QString frmEditObjectText::ObjectTag() const { return m_object ? m_object->ObjectType() : QString(); }

std::shared_ptr<TAVRODBObject> frmEditObjectText::CurrentObject() const { return m_object; }

void frmEditObjectText::RefreshCaption()
{
    if (m_object->IsNew()) {
        // Example for a new object with display name View: "New (View)".
        m_caption = QStringLiteral("New (") + m_object->ObjectDisplayName() + u')';
        if (m_textHeld > 0)
            m_caption += QStringLiteral(" [Read Only]");
    } else {
        m_caption.clear();
        // Example with owner names shown: owner sales, name Orders, display name View gives
        // "sales.Orders (View) - Edit".
        if (m_db->ShowOwnerNameInName() && !m_object->Owner().isEmpty())
            m_caption = m_object->Owner() + u'.';
        m_caption += m_object->Name() + QStringLiteral(" (") + m_object->ObjectDisplayName()
                     + QStringLiteral(") - Edit");
        // Read only while a hold locks the text or the object is not checked out by this user.
        if (m_textHeld > 0 || !m_object->IsCheckedOutByMe())
            m_caption += QStringLiteral(" [Read Only]");
    }
    setWindowTitle(m_caption);
}

int frmEditObjectText::PanelWidth(QLabel* Measure, const QString& Text) const
{
    // Text width plus 12 pixels of padding.
    return Measure->fontMetrics().horizontalAdvance(Text) + 12;
}

void frmEditObjectText::RefreshStatusBar()
{
    QString message;
    // The on-close panel appears only when the save prompt is turned off for this kind of object,
    // and names the default action that will then run without asking; in every other case,
    // including objects not checked out by this user, the panel is left out.
    if (m_object->IsNew()) {
        if (!m_db->ShowSaveChangesNew()) {
            switch (m_db->SaveChangesNewDefault()) {
            case SaveChangesAction::CheckIn: message = QStringLiteral("it will be Checked In"); break;
            case SaveChangesAction::SaveText: message = QStringLiteral("it's Text will be Saved"); break;
            case SaveChangesAction::Discard: message = QStringLiteral("all changes will be Discarded"); break;
            default: break;
            }
        }
    } else if (m_object->IsCheckedOutByMe() && !m_db->ShowSaveChangesEdit()) {
        switch (m_db->SaveChangesEditDefault()) {
        case SaveChangesAction::CheckIn: message = QStringLiteral(" it will be Checked In"); break;
        case SaveChangesAction::SaveText: message = QStringLiteral("it's Text will be Saved"); break;
        case SaveChangesAction::KeepCheckedOut: message = QStringLiteral("all changes will be Discarded but will remain Checked Out"); break;
        case SaveChangesAction::UndoCheckOut: message = QStringLiteral("all changes will be Discarded and Checkout will be Undone"); break;
        default: break;
        }
    }
    // Removed first so it can be re-added with a width fitted to its text, or left out when there
    // is nothing to say.
    m_statusBar->RemovePanel(kOnClose);
    if (message.isEmpty())
        return;
    const QString text = QStringLiteral("On Closing this item ") + message;
    lblClose->setText(text);
    m_statusBar->AddPanel(kOnClose, text, PanelWidth(lblClose, text), false, kCaret);
}

void frmEditObjectText::FormResize()
{
    QWidget* outer = Outer();
    const Qt::WindowStates state = outer->windowState();
    // Nothing is adjusted or stored while minimized.
    if (state & Qt::WindowMinimized)
        return;
    const bool normal = !(state & Qt::WindowMaximized);
    if (m_statusBar->isSizeGripEnabled() != normal)
        m_statusBar->setSizeGripEnabled(normal);
    // Before Open finishes, or with no database, no size is stored.
    if (m_loading || !m_db)
        return;
    storeDocumentWindowSize(outer, *m_db);
    // Keeps the caret panel at least as wide as the current caret text.
    if (!lblStatus->text().isEmpty())
        m_statusBar->SetPanelMinWidth(kCaret, PanelWidth(lblStatus, lblStatus->text()));
}

void frmEditObjectText::CaretMoved(qint32 Column, qint32 Line)
{
    const QString text = QStringLiteral("Ln %1, Col %2").arg(Line + 1).arg(Column + 1);
    lblStatus->setText(text);
    m_statusBar->SetPanelText(kCaret, text);
    FormResize();
}

void frmEditObjectText::FormActivate()
{
    // Makes this the host's current child and rebuilds the on-close panel from the database's save
    // settings each time the window is activated.
    childWindowHost().setCurrentChild(this);
    RefreshStatusBar();
}

// ---- Flags read live from the editor ----------------------------------------------

bool frmEditObjectText::CanCut() const { return !m_txtSQL->Locked() && m_txtSQL->HasSelection(); }

bool frmEditObjectText::CanCopy() const { return m_txtSQL->HasSelection(); }

bool frmEditObjectText::CanPaste() const { return !m_txtSQL->Locked() && ui::service().clipboardHasText(); }

// Undo and redo are off during a hold, so a test or check-in never sees the text change under it.
bool frmEditObjectText::CanUndo() const { return m_textHeld == 0 && m_txtSQL->CanUndo(); }

bool frmEditObjectText::CanRedo() const { return m_textHeld == 0 && m_txtSQL->CanRedo(); }

// Scoped hold on the text: the first hold locks the editor and marks the caption read only, the
// last release restores both, and nested holds (CheckIn calling TestItem) only count. The QPointer
// turns the release into nothing if the window was destroyed meanwhile.
class frmEditObjectText::TextHeld {
public:
    explicit TextHeld(frmEditObjectText& w) : m_w(&w)
    {
        if (m_w->m_textHeld++ == 0)
            m_w->ShowTextHeld();
    }
    ~TextHeld()
    {
        if (m_w && --m_w->m_textHeld == 0)
            m_w->ShowTextHeld();
    }
    TextHeld(const TextHeld&) = delete;
    TextHeld& operator=(const TextHeld&) = delete;

private:
    QPointer<frmEditObjectText> m_w;
};

void frmEditObjectText::ShowTextHeld()
{
    // Same lock rule as LoadObjectText: locked unless check-in is allowed and no hold is active.
    m_txtSQL->setLocked(!m_canCheckIn || m_textHeld > 0);
    RefreshCaption();
}

// ---- Commands --------------------------------------------------------------------

QString frmEditObjectText::FileFilter() const
{
    const QString ext = m_object->FileExtension();
    // Pairs of label and pattern split by "|"; extension .prc and display name Procedure give
    // "Procedure Files (*.prc)|*.prc|SQL Script Files (*.sql)|..." ahead of the catch-all.
    return m_object->ObjectDisplayName() + QStringLiteral(" Files (*") + ext + QStringLiteral(")|*") + ext
           + QStringLiteral("|SQL Script Files (*.sql)|*.sql|All Files (*.*)|*.*");
}

QString frmEditObjectText::AskOpenFileName()
{
    FileDialogRequest r;
    r.title = QStringLiteral("Load SQL from a File");
    r.filter = FileFilter();
    return editorDialogs::AskFileName(this, r);
}

QString frmEditObjectText::AskSaveFileName(const QString& Preset)
{
    FileDialogRequest r;
    r.save = true;
    r.title = QStringLiteral("Save ") + m_object->ObjectDisplayName();
    r.filter = FileFilter();
    r.preset = Preset;
    // An empty result means cancelled; SaveText treats it as no save.
    const QString chosen = editorDialogs::AskFileName(this, r);
    // The object's own working file is no file to save its text as; the user's file is.
    return chosen == m_object->FileName() && chosen != m_textFile ? QString() : chosen;
}

void frmEditObjectText::OpenText()
{
    // Asks only when there are unsaved edits; No leaves the text untouched.
    if (m_txtSQL->IsModified()
        && ui::msgBox(QStringLiteral("Are you sure you want to load a file? Changes made to the object will be lost."),
                      ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Discard Changes Made?"))
               == ui::Answer::No)
        return;
    SetStatus(QStringLiteral("Loading Text"));
    StatusOnExit ready([this] { SetStatus(QString()); });
    const QString path = AskOpenFileName();
    if (!path.isEmpty()) {
        // The encoding is passed by reference and kept with the path, so saving a new object back
        // to this file can reuse it.
        platform::TextEncoding encoding = platform::TextEncoding::Utf8;
        const QString text = modFSO::ReadTextFile(path, encoding);
        // An empty file is refused and the editor keeps its text.
        if (!text.isEmpty()) {
            m_txtSQL->setText(text);
            m_textFile = path;
            m_textFileEncoding = encoding;
            ui::msgBox(QStringLiteral("The File was sussessfully loaded!"), ui::Icon::Information, ui::Buttons::OK,
                       QStringLiteral("File Loaded"));
        } else {
            ui::msgBox(QStringLiteral("The specified file is empty!"), ui::Icon::Exclamation, ui::Buttons::OK,
                       QStringLiteral("File not Loaded"));
        }
    }
}

bool frmEditObjectText::SaveText(bool bPrompt)
{
    StatusOnExit ready([this] { SetStatus(QString()); });
    bool saved = false;
    if (m_object->IsNew()) {
        // The file the text came from is proposed, and written back as it came.
        const QString path = AskSaveFileName(m_textFile.isEmpty() ? m_object->FileName() : m_textFile);
        if (path.isEmpty())
            return false;
        // Saving back to the loaded file keeps that file's encoding; any other path uses the
        // editor's current one, and a false from ConfirmEncoding cancels the save.
        platform::TextEncoding encoding = path == m_textFile ? m_textFileEncoding : m_txtSQL->Encoding();
        if (!editorDialogs::ConfirmEncoding(m_txtSQL->Text(), encoding))
            return false;
        SetStatus(QStringLiteral("Saving Text"));
        saved = m_txtSQL->SaveFile(path, encoding);
        if (saved) {
            m_textFile = path;
            m_textFileEncoding = encoding;
            // The chosen file becomes the object's working file and is reloaded, so later loads
            // and saves use it.
            m_object->setFileName(path);
            m_txtSQL->LoadFile(m_object->FileName());
        }
    } else {
        platform::TextEncoding encoding = m_txtSQL->Encoding();
        if (!editorDialogs::ConfirmEncoding(m_txtSQL->Text(), encoding))
            return false;
        SetStatus(QStringLiteral("Saving Text"));
        // An empty path saves to the editor's current file.
        saved = m_txtSQL->SaveFile(QString(), encoding);
    }
    // ready.now() runs the idle-status reset here, before the message boxes below.
    ready.now();
    if (!saved) {
        // The text stays in the editor, still marked as changed.
        ui::msgBox(m_txtSQL->LastFileError(), ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Text not Saved"));
        return false;
    }
    if (bPrompt)
        ui::msgBox(QStringLiteral("Text has been successfully Saved"), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("Text Saved"));
    return true;
}

// Shared by the UI thread and the test worker: stop is checked by the worker before its work and
// by the retry timer, and the mutex guards connection so Cancel never touches one being set or
// cleared.
struct frmEditObjectText::TestRun {
    std::atomic_bool stop{false};
    std::mutex mutex;
    std::shared_ptr<dbclient::Connection> connection; // while the worker has one open
    void Cancel()
    {
        // Set before taking the lock, so a worker that has not yet published its connection still
        // sees the stop.
        stop = true;
        const std::lock_guard<std::mutex> lock(mutex);
        if (connection)
            connection->Cancel();
    }
};

bool frmEditObjectText::TestItem(bool bShowConfirmation)
{
    // A second test returns false at once; the running test reports its own result.
    if (m_test)
        return false; // one test at a time; the running one reports
    const TextHeld held(*this);
    SetStatus(QStringLiteral("Testing Syntax (Alt+Break stops it)"));
    StatusOnExit ready([this] { SetStatus(QString()); });
    bool ok = false;
    bool stopped = false;
    try {
        // TestItemOn hands its server work to RunServerWork, which runs it on a worker thread and
        // rethrows its errors here.
        ok = m_object->TestItemOn(m_txtSQL->Text(), [this](const std::function<void(TAVROSQL&)>& work) {
            RunServerWork(work);
        });
    } catch (const TestStopped&) {
        ok = false;
        stopped = true;
        // A stopped test shows only the stopped message, not a syntax result.
        bShowConfirmation = false;
    }
    ready.now();
    // A close asked for during the test happens now, queued so it runs after this method returns
    // and its hold is released; CloseItem(false) still asks about unsaved changes.
    if (std::exchange(m_closeWhenStopped, false)) {
        QTimer::singleShot(0, this, [this] { handler([this] { CloseItem(false); }); });
        return false;
    }
    if (stopped)
        ui::msgBox(QStringLiteral("The syntax test was stopped. The syntax has not been tested."),
                   ui::Icon::Information, ui::Buttons::OK, QStringLiteral("Syntax Test Stopped"));
    if (ok && bShowConfirmation)
        ui::msgBox(QStringLiteral("Syntax is OK"), ui::Icon::Information, ui::Buttons::OK, QStringLiteral("Syntax OK"));
    return ok;
}

void frmEditObjectText::RunServerWork(const std::function<void(TAVROSQL&)>& Work)
{
    // With no project, no SQL object or a closed connection, Work runs on the UI thread against
    // the shared object or an empty TAVROSQL.
    const std::shared_ptr<TAVROProject> project = m_db ? m_db->Project() : nullptr;
    const std::shared_ptr<TAVROSQL> shared = project ? project->SQL() : nullptr;
    // A closed connection fails the test as it always has.
    if (!shared || !shared->ConnectionOpen()) {
        TAVROSQL closed;
        Work(shared ? *shared : closed);
        return;
    }
    // Connection details are copied here, so the worker reads only its own copies.
    const QString server = shared->Server(), database = shared->Database(), password = shared->Password();
    const bool winAuth = shared->UseWinNTAuth();
    const QString user = winAuth ? QString() : shared->UserName();

    auto run = std::make_shared<TestRun>();
    std::exception_ptr failure;
    QEventLoop loop;
    // The worker captures by reference; loop, failure and the copies live until the join below,
    // which keeps those captures valid.
    std::thread worker([&, run] {
        try {
            TAVROSQL sql;
            sql.setStorePassword(true); // the project's log-in, never a prompt on this thread
            const QString error = sql.OpenConnection(server, database, user, password, winAuth ? -1 : 0, true);
            if (!error.isEmpty())
                throw dbclient::Error(dbclient::kConnectionError, QString(), error);
            {
                const std::lock_guard<std::mutex> lock(run->mutex);
                // Published so Cancel can reach the running statement.
                run->connection = sql.DBConn();
            }
            try {
                // A stop that came before the connection was published is caught here.
                if (run->stop)
                    throw TestStopped{};
                Work(sql);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(run->mutex);
                run->connection.reset();
            }
            sql.CloseConnection();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued onto the loop's thread, so the quit is handled inside loop.exec() even if the
        // worker finishes before the loop starts.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // m_test makes the other commands refuse and lets StopTest and closeEvent reach this run.
    m_test = run;
    setCursor(Qt::BusyCursor);
    // A cancel that reaches the server between two statements is lost with the
    // finished one: it is repeated until the worker is done.
    QTimer again;
    again.setInterval(100);
    connect(&again, &QTimer::timeout, &again, [run] {
        if (run->stop)
            run->Cancel();
    });
    again.start();
    // Keeps events flowing, so the Break shortcuts and a close request reach the window until the
    // worker posts its quit.
    loop.exec();
    worker.join();
    again.stop();
    unsetCursor();
    m_test.reset();
    // Any failure after a stop counts as stopped, even one the cancel did not cause.
    if (failure && run->stop)
        throw TestStopped{};
    if (failure)
        std::rethrow_exception(failure);
}

void frmEditObjectText::StopTest()
{
    if (!m_test)
        return;
    SetStatus(QStringLiteral("Stopping Syntax Test"));
    // Cancel sets stop and cancels the open connection; the timer in RunServerWork repeats it
    // until the worker ends.
    m_test->Cancel();
}

bool frmEditObjectText::GetLatestVersion()
{
    if (m_test)
        return false; // the syntax test runs
    return StoreCommand(QStringLiteral("Getting Latest Version"), &TAVROVersionedObject::GetLatestVersion);
}

bool frmEditObjectText::CheckOut()
{
    if (m_test)
        return false; // the syntax test runs
    if (StoreCommand(QStringLiteral("Checking Out Item"), &TAVROVersionedObject::CheckOut))
        return true;
    // The store refuses a file somebody else holds without a word: say who.
    if (m_object->IsCheckedOut() && !m_object->IsCheckedOutByMe())
        ui::msgBox(QStringLiteral("Cannot check out the Item! It is currently checked out by ")
                       + m_object->CheckedOutBy(),
                   ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Check Out Aborted"));
    return false;
}

bool frmEditObjectText::StoreCommand(const QString& Status, bool (TAVROVersionedObject::*Command)())
{
    SetStatus(Status);
    StatusOnExit ready([this] { SetStatus(QString()); });
    // Calls the member through the pointer, for example &TAVROVersionedObject::CheckOut; on
    // success the text, flags and caption are reloaded and the item refreshed.
    const bool ok = ((*m_object).*Command)();
    if (ok)
        ReloadAfterStateChange();
    return ok;
}

void frmEditObjectText::ReloadAfterStateChange()
{
    LoadObjectText(QString());
    // The refresh key is "I" plus the id, the same form as ObjectKey for a stored object.
    childWindowHost().RefreshItem(m_object->ObjectType(), QStringLiteral("I") + m_object->DBID(), false);
}

bool frmEditObjectText::CheckIn()
{
    if (m_test)
        return false; // the syntax test runs
    // What is tested is what is checked in: nothing typed meanwhile.
    const TextHeld held(*this);
    SetStatus(QStringLiteral("Checking In Item"));
    StatusOnExit ready([this] { SetStatus(QString()); });
    QString comment;
    // With the comment prompt on, the text is tested first without an OK message, and a failed or
    // stopped test or a cancelled comment stops the check-in; with it off no test runs and the
    // comment stays empty.
    if (m_db->ShowCommentPrompt()) {
        if (!TestItem(false) || !frmComment::GetComment(comment, this))
            return false;
    }
    // The held text is what gets checked in.
    const bool ok = m_object->CheckIn(m_txtSQL->Text(), comment);
    if (ok) {
        LoadObjectText(QString());
        if (m_openedAsNew) {
            if (m_db->ShowDescriptionPrompt())
                ChangeDescription();
            // After a check-in the object may no longer be new; m_openedAsNew follows, so later
            // check-ins refresh the item itself.
            m_openedAsNew = m_object->IsNew();
            childWindowHost().RefreshItem(m_object->ParentObjectType(), m_object->ParentObjectType(), false);
            if (m_db->ShowPermissionsOnNewObjectCreate() && m_object->HasPermissions())
                childWindowHost().EditPermissions(QString(), QString(), m_object);
        } else {
            childWindowHost().RefreshItem(m_object->ObjectType(), QStringLiteral("I") + m_object->DBID(), false);
        }
    }
    return ok;
}

bool frmEditObjectText::UndoCheckout(bool bPrompt)
{
    if (m_test)
        return false; // the syntax test runs
    bool ask = false;
    // The comparison with the stored content runs under a busy window; with no prompt nothing is
    // compared or asked.
    if (bPrompt) {
        WindowBusy busy(this);
        // Asks when edits are unsaved or the text differs from the stored content.
        ask = m_txtSQL->IsModified() || m_txtSQL->Text() != m_object->GetContent(SyncSideVSS);
    }
    if (ask
        && ui::msgBox(QStringLiteral("Are you sure you want to discard the changes made?"), ui::Icon::Question,
                      ui::Buttons::YesNo, QStringLiteral("Undo Checkout?"))
               == ui::Answer::No)
        return false;
    return StoreCommand(QStringLiteral("Undoing Check Out of Item"), &TAVROVersionedObject::UndoCheckout);
}

void frmEditObjectText::ShowHistory()
{
    WindowBusy busy(this);
    // The key is taken before the history dialog and the fetch, and that key is used for the
    // refresh.
    const QString key = ObjectKey();
    // Only when the history dialog returns true is the latest version fetched and the item
    // refreshed, with the host busy meanwhile.
    if (editorDialogs::ShowHistory(m_object)) {
        childWindowHost().SetBusy(true);
        GetLatestVersion();
        childWindowHost().RefreshItem(ObjectTag(), key, true);
        childWindowHost().SetBusy(false);
    }
}

void frmEditObjectText::ChangeDescription()
{
    StatusOnExit ready([this] { SetStatus(QString()); });
    QString text;
    bool changed = false;
    {
        WindowBusy busy(this);
        // The current description is offered for editing; the new text is stored on the object
        // only when GetDescription returns true.
        changed = frmItemDescription::GetDescription(m_object->Description(), text, this);
        if (changed) {
            SetStatus(QStringLiteral("Saving Item Description"));
            m_object->setDescription(text);
        }
    }
}

void frmEditObjectText::Undo() { m_txtSQL->Undo(); }
void frmEditObjectText::Redo() { m_txtSQL->Redo(); }
void frmEditObjectText::CopyText() { m_txtSQL->edCopy(); }
void frmEditObjectText::CutText() { m_txtSQL->edCut(); }
void frmEditObjectText::PasteText() { m_txtSQL->edPaste(); }
void frmEditObjectText::Find() { m_txtSQL->Find(); }
void frmEditObjectText::FindNext() { m_txtSQL->FindNext(); }
void frmEditObjectText::FindPrevious() { m_txtSQL->FindPrevious(); }
void frmEditObjectText::Replace() { m_txtSQL->Replace(); }

void frmEditObjectText::SetFocusOfChild()
{
    // Takes focus only when the editor does not already have it.
    if (!m_editorHasFocus)
        m_txtSQL->setFocus();
}

// ---- Closing ---------------------------------------------------------------------

bool frmEditObjectText::CloseItem(bool bForce)
{
    SetStatus(QStringLiteral("Closing Item"));
    StatusOnExit ready([this] { SetStatus(QString()); });
    // bForce skips the save prompt; otherwise a refused or failed save keeps the window open.
    if (!bForce && !QueryCloseItem())
        return false;
    // Dismissed because the window is closing, so the status is not reset.
    ready.dismiss();
    // m_closing stops closeEvent from asking again and hides the window from FindOpenEditor.
    m_closing = true;
    Outer()->close();
    return true;
}

bool frmEditObjectText::QueryCloseItem()
{
    // A locked text cannot have changed; and an object the user does not
    // hold can be neither checked in nor saved.
    if (!m_canCheckIn || !m_txtSQL->IsModified())
        return true;
    WindowBusy busy(this);
    // The chosen action decides: check-in, save and undo checkout return false on failure, which
    // keeps the window open; Discard and KeepCheckedOut close without saving; any other answer
    // keeps it open.
    switch (frmEditObjectTextSavePrompt::ChangesMade(*m_db, m_object->IsNew(), this)) {
    case SaveChangesAction::CheckIn: return CheckIn();
    case SaveChangesAction::SaveText: return SaveText(false);
    case SaveChangesAction::Discard:
    case SaveChangesAction::KeepCheckedOut: return true;
    case SaveChangesAction::UndoCheckOut: return UndoCheckout(false);
    default: return false;
    }
}

void frmEditObjectText::closeEvent(QCloseEvent* event)
{
    // The window closes once the stopped test has returned.
    if (m_test) {
        // The close is refused now; TestItem calls CloseItem(false) once the test returns.
        event->ignore();
        m_closeWhenStopped = true;
        StopTest();
        return;
    }
    bool close = true;
    // An exception in the prompt counts as a refusal, so the window stays open.
    const bool ran = guarded([&] {
        if (!m_closing && m_object)
            close = QueryCloseItem();
    });
    if (!ran || !close) {
        event->ignore();
        return;
    }
    m_closing = true;
    // Releases the host's current child before the window goes.
    childWindowHost().setCurrentChild(nullptr);
    event->accept();
}

// ---- Window events ---------------------------------------------------------------

void frmEditObjectText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Skipped until Open has set the object.
    if (m_object)
        handler([this] { FormResize(); });
}

void frmEditObjectText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_object)
        handler([this] { FormResize(); });
}

bool frmEditObjectText::event(QEvent* event)
{
    // Outside a document area the window is its own frame.
    if (event->type() == QEvent::WindowActivate && !Frame() && m_object)
        handler([this] { FormActivate(); });
    return QWidget::event(event);
}

// ---- Entry points ----------------------------------------------------------------

namespace {
frmEditObjectText* openEditor(TAVRODatabase& Database, std::shared_ptr<TAVROVersionedObject> Object, bool AsNew,
                              const QString& Text)
{
    auto* w = new frmEditObjectText;
    try {
        if (AsNew)
            w->NewObject(Database, std::move(Object), Text);
        else
            w->OpenObject(Database, std::move(Object));
    } catch (...) {
        // If Open already put the window in a frame, deleting the frame deletes the window with
        // it; otherwise the window alone is deleted, and the error is passed on.
        delete (w->Frame() ? static_cast<QWidget*>(w->Frame()) : w);
        throw;
    }
    return w;
}
} // namespace

frmEditObjectText* OpenObjectEditor(TAVRODatabase& Database, std::shared_ptr<TAVROVersionedObject> Object)
{
    // An object already open is brought forward instead of getting a second editor; the "I" plus
    // id key must match ObjectKey.
    if (frmEditObjectText* open = frmEditObjectText::FindOpenEditor(Object->ObjectType(),
                                                                    QStringLiteral("I") + Object->DBID())) {
        QWidget* outer = open->Frame() ? static_cast<QWidget*>(open->Frame()) : open;
        // Inside a QMdiArea the sub-window is activated; otherwise the window's outer widget is.
        if (auto* area = qobject_cast<QMdiArea*>(childWindowHost().DocumentArea()); area && open->Frame())
            area->setActiveSubWindow(open->Frame());
        else
            outer->activateWindow();
        outer->raise();
        open->SetFocusOfChild();
        return open;
    }
    return openEditor(Database, std::move(Object), false, QString());
}

frmEditObjectText* OpenNewObjectEditor(TAVRODatabase& Database, std::shared_ptr<TAVROVersionedObject> Object,
                                       const QString& Text)
{
    // New objects are never looked up: each call opens a new editor.
    return openEditor(Database, std::move(Object), true, Text);
}
