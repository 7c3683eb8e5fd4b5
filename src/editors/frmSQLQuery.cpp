#include "editors/frmSQLQuery.h"

#include "widgets/images/MainImageList.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/modFSO.h"
#include "core/widgets/EventGuard.h"
#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"
#include "editors/DocumentStatusBar.h"
#include "editors/DocumentWindow.h"
#include "editors/EditorDialogs.h"
#include "editors/SQLTextEditor.h"
#include "editors/multiGrid.h"
#include "platform/ui/UiService.h"
#include "platform/ui/qt/Twips.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint32 kHelpContext = 56;
constexpr int kBarSize = 10;
const QString kStatus = QStringLiteral("Status");
const QString kCaret = QStringLiteral("Caret");
const QString kFilter = QStringLiteral("All SQL Files (*.sql)|*.sql|All Files (*.*)|*.*");

template <class Body>
void handler(Body&& body)
{
    guarded(std::forward<Body>(body));
}


QAction* addItem(QToolBar* bar, const QString& caption, const QString& help, int data, const QString& icon,
                 const QString& key)
{
    QAction* a = bar->addAction(MainImageList::iconForKey(icon), caption);
    a->setObjectName(key);
    a->setToolTip(help);
    a->setStatusTip(help);
    a->setData(data);
    return a;
}

} // namespace

frmSQLQuery::frmSQLQuery(QWidget* parent)
    : QWidget(parent)
    , tbrQuery(new QToolBar(this))
    , picContainer(new QWidget(this))
    , m_splitter(new QSplitter(Qt::Vertical, picContainer))
    , m_txtSQL(new SQLTextEditor(m_splitter))
    , m_grdResults(new multiGrid(m_splitter))
    , cmdSplit(new QToolButton(picContainer))
    , m_statusBar(new DocumentStatusBar(this))
    , lblStatus(new QLabel(this))
{
    setObjectName(QStringLiteral("frmSQLQuery"));
    setProperty("Tag", QString::fromLatin1(AllowEditTag));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f = font();
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    setFont(f);

    tbrQuery->setObjectName(QStringLiteral("tbrQuery"));
    tbrQuery->setWindowTitle(QStringLiteral("SQL Query Toolbar"));
    tbrQuery->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_parse = addItem(tbrQuery, QStringLiteral("Parse SQL"), QStringLiteral("Parse Selected SQL"), 1,
                      QStringLiteral("SQLQUERY:PARSE"), QStringLiteral("SQWBAR:PARSE"));
    m_execute = addItem(tbrQuery, QStringLiteral("Execute SQL"), QStringLiteral("Execute Selected SQL"), 2,
                        QStringLiteral("SQLQUERY:EXECUTE"), QStringLiteral("SQWBAR:EXECUTE"));
    tbrQuery->addSeparator()->setObjectName(QStringLiteral("SQWBAR:SPACER1"));
    m_panel = addItem(tbrQuery, QStringLiteral("Show/Hide Query Results Panel"),
                      QStringLiteral("Show/Hide Query Results Panel"), 3, QStringLiteral("SQLQUERY:PANEL"),
                      QStringLiteral("SQWBAR:PANEL"));
    m_panel->setCheckable(true);
    connect(m_parse, &QAction::triggered, this, [this] { handler([this] { ParseSQLText(); }); });
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Pause)}) {
        auto* stop = new QShortcut(keys, this);
        stop->setContext(Qt::WidgetWithChildrenShortcut);
        connect(stop, &QShortcut::activated, this, [this] { handler([this] { StopSQLText(); }); });
    }
    connect(m_grdResults, &multiGrid::RunFinished, this, [this] {
        handler([this] {
            unsetCursor();
            SetStatus(QString());
            if (std::exchange(m_closeWhenStopped, false))
                CloseItem(false);
        });
    });
    connect(m_execute, &QAction::triggered, this, [this] { handler([this] { ExecuteSQLText(); }); });
    // A click toggles the check first: the new check state is the wish.
    connect(m_panel, &QAction::triggered, this, [this](bool on) { handler([&] { ShowResultsPanel(on); }); });

    picContainer->setObjectName(QStringLiteral("picContainer"));
    picContainer->installEventFilter(this);
    m_splitter->setObjectName(QStringLiteral("mSplitter"));
    m_splitter->setHandleWidth(kBarSize);
    // The panes are resized when the bar is released, not while it moves.
    m_splitter->setOpaqueResize(false);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    m_txtSQL->setObjectName(QStringLiteral("txtSQL"));
    m_grdResults->setObjectName(QStringLiteral("grdResults"));
    m_grdResults->hide();
    m_splitter->handle(1)->installEventFilter(this);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { handler([this] { LayoutContainer(); }); });

    cmdSplit->setObjectName(QStringLiteral("cmdSplit"));
    cmdSplit->setToolTip(QStringLiteral("Show/Hide Query Results Panel"));
    cmdSplit->setAutoRaise(true);
    cmdSplit->setFixedSize(40, kBarSize);
    connect(cmdSplit, &QToolButton::clicked, this,
            [this] { handler([this] { ShowResultsPanel(!ResultsPanelShown()); }); });

    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbrQuery);
    layout->addWidget(picContainer, 1);
    layout->addWidget(m_statusBar);

    // The window sees every key first, wherever the focus is.
    const auto preview = [this](bool down, qint32& code, qint32 shift) {
        // Alt+X runs the query and goes no further.
        if (down && code == 88 && shift == 4) {
            code = 0;
            handler([this] { ExecuteSQLText(); });
            return;
        }
        childWindowHost().KeyPreview(down, code, shift, kHelpContext);
    };
    m_txtSQL->setKeyPreview(preview);
    new WindowKeyPreview(this, m_txtSQL, preview);
    connect(m_txtSQL, &SQLTextEditor::edCaretMove, this,
            [this](qint32, qint32, qint32 col, qint32 line) { handler([&] { CaretMoved(col, line); }); });
    connect(m_txtSQL, &SQLTextEditor::edClick, this, [this] { handler([this] { FormActivate(); }); });
    connect(m_txtSQL, &SQLTextEditor::edDblClick, this, [this] { handler([this] { FormActivate(); }); });
    connect(m_txtSQL, &SQLTextEditor::edGotFocus, this, [this] {
        m_editorHasFocus = true;
        childWindowHost().setCatchAltF4(true);
    });
    connect(m_txtSQL, &SQLTextEditor::edLostFocus, this, [this] {
        m_editorHasFocus = false;
        childWindowHost().setCatchAltF4(false);
    });
    connect(m_txtSQL, &SQLTextEditor::edSelectionChange, this, [this] {
        if (childWindowHost().CurrentChild() == this && !m_editorHasFocus)
            m_txtSQL->setFocus();
    });
}

frmSQLQuery::~frmSQLQuery()
{
    if (childWindowHost().CurrentChild() == this)
        childWindowHost().setCurrentChild(nullptr);
}

// ---- Opening ---------------------------------------------------------------------

void frmSQLQuery::OpenSQLQuery(TAVRODatabase& Database)
{
    m_loading = true;
    m_db = &Database;
    m_project = Database.Project();
    InitQueryWindow();
    showDocumentWindow(this, [this] { handler([this] { FormActivate(); }); });
    RestoreWindowSize();
    m_loading = false;
}

void frmSQLQuery::InitQueryWindow()
{
    m_splitterPlaced = false;
    while (!m_statusBar->Keys().isEmpty())
        m_statusBar->RemovePanel(m_statusBar->Keys().constFirst());
    m_statusBar->AddPanel(kStatus, QString(), 64, true);
    m_statusBar->AddPanel(kCaret, QString(), 64, false);
    m_statusBar->setSizeGripEnabled(!(Outer()->windowState() & Qt::WindowMaximized));
    const int height = ui::twipsToPixels(250, this);
    m_statusBar->setFixedHeight(std::max(height, m_statusBar->Panel(kStatus)->sizeHint().height() + 4));
    lblStatus->setText(QStringLiteral("Ln 99999, Col 99999"));
    SetStatus(QString());

    m_caption = QStringLiteral("SQL Query Window");
    RefreshCaption();
    m_editorHasFocus = false;
    m_closing = false;
    m_fileName.clear();
    m_fileEncoding = platform::TextEncoding::Utf8;
    setWindowIcon(MainImageList::iconForKey(QStringLiteral("SQLQUERY")));

    if (m_project && m_project->VSS()) {
        m_workingFile = m_project->VSS()->GetItemFileName(QStringLiteral("SQLQuery.sql"));
        modFSO::CreateTextFile(m_workingFile, QString());
        if (!m_txtSQL->LoadFile(m_workingFile))
            ui::msgBox(m_txtSQL->LastFileError(), ui::Icon::Critical, ui::Buttons::OK,
                       QStringLiteral("File not Loaded"));
    }
    m_grdResults->setSQLConnection(m_project ? m_project->SQL().get() : nullptr);
    ShowResultsPanel(false);
}

void frmSQLQuery::RestoreWindowSize()
{
    // The toolbar, a few lines of text with the split button below them, and the status bar.
    const QSize text = leastTextSize(m_txtSQL->ctrlHWnd());
    restoreDocumentWindowSize(Outer(), *m_db,
                              {std::max({text.width(), tbrQuery->sizeHint().width(), m_statusBar->minimumSizeHint().width()}),
                               tbrQuery->sizeHint().height() + text.height() + cmdSplit->height() + m_statusBar->height()});
    FormResize();
}

QMdiSubWindow* frmSQLQuery::Frame() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

QWidget* frmSQLQuery::Outer() const
{
    if (QMdiSubWindow* frame = Frame())
        return frame;
    return const_cast<frmSQLQuery*>(this);
}

qint32 frmSQLQuery::CurrentIcon() const { return childWindowHost().GetIconIndex(QStringLiteral("SQLQUERY"), false); }

// ---- Caption, status bar, layout ---------------------------------------------------

void frmSQLQuery::RefreshCaption() { setWindowTitle(m_caption); }

void frmSQLQuery::SetStatus(const QString& Text)
{
    m_statusBar->SetPanelText(kStatus, Text.isEmpty() ? QStringLiteral("Ready.") : Text + QStringLiteral(" ..."));
}

void frmSQLQuery::CaretMoved(qint32 Column, qint32 Line)
{
    const QString text = QStringLiteral("Ln %1, Col %2").arg(Line + 1).arg(Column + 1);
    lblStatus->setText(text);
    m_statusBar->SetPanelText(kCaret, text);
    FormResize();
}

void frmSQLQuery::FormResize()
{
    QWidget* outer = Outer();
    const Qt::WindowStates state = outer->windowState();
    if (state & Qt::WindowMinimized)
        return;
    if (m_loading || !m_db)
        return;
    const bool normal = !(state & Qt::WindowMaximized);
    storeDocumentWindowSize(outer, *m_db);
    if (m_statusBar->isSizeGripEnabled() != normal)
        m_statusBar->setSizeGripEnabled(normal);
    if (!lblStatus->text().isEmpty())
        m_statusBar->SetPanelMinWidth(kCaret, lblStatus->fontMetrics().horizontalAdvance(lblStatus->text()) + 12);
}

bool frmSQLQuery::ResultsPanelShown() const { return !m_grdResults->isHidden(); }

void frmSQLQuery::ShowResultsPanel(bool Show)
{
    m_panel->setChecked(Show);
    m_grdResults->setVisible(Show);
    cmdSplit->setArrowType(Show ? Qt::DownArrow : Qt::UpArrow);
    LayoutContainer();
}

void frmSQLQuery::LayoutContainer()
{
    const int W = picContainer->width();
    const int H = picContainer->height();
    if (ResultsPanelShown()) {
        m_splitter->setGeometry(0, 0, W, H);
        if (!m_splitterPlaced && H > 0) {
            const int half = std::max(0, (H - kBarSize) / 2);
            m_splitter->setSizes({half, H - kBarSize - half});
            m_splitterPlaced = true;
        }
        PlaceSplitButton();
    } else {
        m_splitter->setGeometry(0, 0, W, std::max(0, H - cmdSplit->height()));
        cmdSplit->move((W - cmdSplit->width()) / 2, H - cmdSplit->height());
    }
    cmdSplit->raise();
}

void frmSQLQuery::PlaceSplitButton()
{
    // The split button sits on the bar, centred.
    const QPoint bar = m_splitter->handle(1)->mapTo(picContainer, QPoint(0, 0));
    cmdSplit->move((picContainer->width() - cmdSplit->width()) / 2, bar.y());
    cmdSplit->raise();
}

bool frmSQLQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picContainer && event->type() == QEvent::Resize)
        handler([this] { LayoutContainer(); });
    // The bar moves when the splitter lays its panes out.
    if (watched == m_splitter->handle(1) && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && ResultsPanelShown())
        handler([this] { PlaceSplitButton(); });
    return QWidget::eventFilter(watched, event);
}

// ---- Parse and execute -------------------------------------------------------------

QString frmSQLQuery::QueryText() const
{
    const QString selected = m_txtSQL->SelectedText();
    return selected.isEmpty() ? m_txtSQL->Text() : selected;
}

void frmSQLQuery::ParseSQLText()
{
    if (m_grdResults->IsRunning())
        return;
    const QString text = QueryText();
    if (text.trimmed().isEmpty() && !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')))
        return;
    WindowBusy busy(this);
    SetStatus(QStringLiteral("Parsing SQL"));
    m_grdResults->ParseQuery(text);
    ShowResultsPanel(true);
    SetStatus(QString());
}

void frmSQLQuery::ExecuteSQLText()
{
    if (m_grdResults->IsRunning())
        return;
    const QString text = QueryText();
    if (text.trimmed().isEmpty() && !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')))
        return;
    // The new run closes the last run's connection; its messages begin with
    // what the answer about the open transaction did.
    QString ended;
    if (!EndOpenTransaction(&ended))
        return;
    // The user may look at the first rows while the rest arrive; RunFinished ends the busy state.
    setCursor(Qt::BusyCursor);
    SetStatus(QStringLiteral("Executing SQL (Alt+Break stops it)"));
    ShowResultsPanel(true);
    m_grdResults->ExecuteQuery(text, QString(), ended);
}

void frmSQLQuery::StopSQLText()
{
    if (!m_grdResults->IsRunning())
        return;
    SetStatus(QStringLiteral("Stopping SQL"));
    m_grdResults->StopQuery();
}

// ---- Files -------------------------------------------------------------------------

void frmSQLQuery::OpenText()
{
    if (m_txtSQL->IsModified()
        && ui::msgBox(QStringLiteral("Are you sure you want to load a file? Changes made to the object will be lost."),
                      ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Discard Changes Made?"))
               != ui::Answer::Yes)
        return;
    SetStatus(QStringLiteral("Opening SQL File"));
    FileDialogRequest r;
    r.save = false;
    r.title = QStringLiteral("Open SQL File");
    r.filter = kFilter;
    r.preset = m_fileName;
    const QString path = editorDialogs::AskFileName(this, r);
    if (!path.isEmpty()) {
        m_txtSQL->setText(modFSO::ReadTextFile(path, m_fileEncoding));
        m_fileName = path;
    }
    SetStatus(QString());
}

bool frmSQLQuery::SaveText(bool bPrompt)
{
    QString path = m_fileName;
    if (path.isEmpty()) {
        FileDialogRequest r;
        r.save = true;
        r.title = QStringLiteral("Save SQL Query");
        r.filter = kFilter;
        path = editorDialogs::AskFileName(this, r);
        if (path.isEmpty())
            return false;
    }
    const QString text = m_txtSQL->Text();
    platform::TextEncoding encoding = m_fileEncoding;
    if (!editorDialogs::ConfirmEncoding(text, encoding)) {
        SetStatus(QString());
        return false;
    }
    modFSO::WriteTextFile(path, text, encoding);
    m_fileName = path;
    m_fileEncoding = encoding;
    if (!m_txtSQL->SaveFile()) {
        // The user's file is written, the working copy is not: the text stays
        // modified and only the failure is shown.
        ui::msgBox(m_txtSQL->LastFileError(), ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("File not Saved"));
        SetStatus(QString());
        return false;
    }
    SetStatus(QString());
    if (bPrompt)
        ui::msgBox(QStringLiteral("SQL Query has been successfully Saved"), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("SQL Query Saved"));
    return true;
}

// ---- Edit commands -----------------------------------------------------------------

bool frmSQLQuery::CanCut() const { return m_txtSQL->HasSelection(); }
bool frmSQLQuery::CanCopy() const
{
    if (const QTableView* grid = m_grdResults->FocusedGrid())
        return grid->selectionModel() && grid->selectionModel()->hasSelection();
    return m_txtSQL->HasSelection();
}
bool frmSQLQuery::CanPaste() const { return ui::service().clipboardHasText(); }
bool frmSQLQuery::CanUndo() const { return m_txtSQL->CanUndo(); }
bool frmSQLQuery::CanRedo() const { return m_txtSQL->CanRedo(); }
void frmSQLQuery::Undo() { m_txtSQL->Undo(); }
void frmSQLQuery::Redo() { m_txtSQL->Redo(); }
void frmSQLQuery::CopyText()
{
    // Ctrl+C copies from where the focus is: a result grid's selected cells, or the text.
    if (const QTableView* grid = m_grdResults->FocusedGrid())
        ui::service().setClipboardText(multiGrid::SelectedCellsText(*grid));
    else
        m_txtSQL->edCopy();
}
void frmSQLQuery::CutText() { m_txtSQL->edCut(); }
void frmSQLQuery::PasteText() { m_txtSQL->edPaste(); }
void frmSQLQuery::Find() { m_txtSQL->Find(); }
void frmSQLQuery::FindNext() { m_txtSQL->FindNext(); }
void frmSQLQuery::FindPrevious() { m_txtSQL->FindPrevious(); }
void frmSQLQuery::Replace() { m_txtSQL->Replace(); }

void frmSQLQuery::SetFocusOfChild()
{
    if (!m_editorHasFocus)
        m_txtSQL->setFocus();
}

void frmSQLQuery::FormActivate() { childWindowHost().setCurrentChild(this); }

// ---- Closing -----------------------------------------------------------------------

bool frmSQLQuery::CloseItem(bool)
{
    SetStatus(QStringLiteral("Closing SQL Query Window"));
    if (m_grdResults->IsRunning()) {
        AskToStop();
        return false;
    }
    if (!QueryCloseQuery()) {
        SetStatus(QString());
        return false;
    }
    m_closing = true;
    Outer()->close();
    return true;
}

void frmSQLQuery::AskToStop()
{
    if (m_closeWhenStopped)
        return;
    if (ui::msgBox(QStringLiteral("Stop the running query?"), ui::Icon::Question, ui::Buttons::YesNo,
                   QStringLiteral("Close SQL Query"))
        != ui::Answer::Yes) {
        SetStatus(QStringLiteral("Executing SQL (Alt+Break stops it)"));
        return;
    }
    // The window closes (asking about unsaved text as usual) once the run has stopped.
    m_closeWhenStopped = true;
    StopSQLText();
}

bool frmSQLQuery::QueryCloseQuery()
{
    if (m_txtSQL->IsModified()) {
        switch (ui::msgBox(QStringLiteral("Would you like to save the changes made?"), ui::Icon::Question,
                           ui::Buttons::YesNoCancel, QStringLiteral("Save SQL"))) {
        case ui::Answer::Yes:
            if (!SaveText(true))
                return false;
            break;
        case ui::Answer::No: break;
        default: return false;
        }
    }
    return EndOpenTransaction();
}

bool frmSQLQuery::EndOpenTransaction(QString* Done)
{
    if (m_grdResults->OpenTransactions() <= 0)
        return true;
    const ui::Answer answer =
        ui::msgBox(QStringLiteral("The last query left a transaction open. Would you like to commit it?\r\n\r\n"
                                  "Yes commits it, No rolls it back, Cancel keeps it open."),
                   ui::Icon::Question, ui::Buttons::YesNoCancel, QStringLiteral("Open Transaction"), 3);
    if (answer != ui::Answer::Yes && answer != ui::Answer::No)
        return false;
    const bool commit = answer == ui::Answer::Yes;
    const QString error = m_grdResults->EndOpenTransaction(commit);
    if (error.isEmpty() || (!commit && m_grdResults->OpenTransactions() == 0)) {
        if (Done)
            *Done = commit ? QStringLiteral("The open transaction was committed.")
                           : QStringLiteral("The open transaction was rolled back.");
        return true;
    }
    const QString lead = m_grdResults->OpenTransactions() > 0
                             ? QStringLiteral("The transaction could not be %1; it is still open.")
                                   .arg(commit ? QStringLiteral("committed") : QStringLiteral("rolled back"))
                             : QStringLiteral("The transaction could not be committed; it has been rolled back.");
    ui::msgBox(TAVROSQL::FailureText(lead, error), ui::Icon::Critical, ui::Buttons::OK,
               QStringLiteral("Open Transaction"));
    return false;
}

void frmSQLQuery::closeEvent(QCloseEvent* event)
{
    bool close = true;
    const bool ran = guarded([&] {
        // A run in progress keeps the window open until it has stopped.
        if (m_grdResults->IsRunning()) {
            AskToStop();
            close = false;
        }
        else if (!m_closing && m_db)
            close = QueryCloseQuery();
    });
    if (!ran || !close) {
        event->ignore();
        return;
    }
    m_closing = true;
    childWindowHost().setCurrentChild(nullptr);
    event->accept();
}

void frmSQLQuery::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_db)
        handler([this] { FormResize(); });
}

void frmSQLQuery::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_db)
        handler([this] { FormResize(); });
}

bool frmSQLQuery::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && !Frame() && m_db)
        handler([this] { FormActivate(); });
    return QWidget::event(event);
}

// ---- Entry point -------------------------------------------------------------------

frmSQLQuery* OpenNewSQLQuery(TAVRODatabase& Database)
{
    auto* w = new frmSQLQuery;
    try {
        w->OpenSQLQuery(Database);
    } catch (...) {
        delete (w->Frame() ? static_cast<QWidget*>(w->Frame()) : w);
        throw;
    }
    return w;
}
