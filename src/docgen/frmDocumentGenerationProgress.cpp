/*
 * Runs one documentation pass inside a modal dialog that lists its steps and shows progress. Run
 * builds the window, fills the step rows with PrepareSteps, subscribes it to database events and
 * starts one single-shot timer; once exec has the window on screen, the timer calls StartWriter,
 * which looks up the writer registered for the project's document type and scope and hands it the
 * window. The writer moves through the rows with NextStep and reports work through SetProgressMax
 * and UpdateProgress, and database retrieval events feed the same two calls through
 * RetrieveStatusChange. A row's progress text is buffered and written only when the window is
 * repainted.
 */
#include "docgen/frmDocumentGenerationProgress.h"

#include "core/TAVRODBObject.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modListViews.h"
#include "docgen/DocGenUi.h"
#include "platform/ui/UiService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <climits>
#include <cmath>

namespace {

constexpr int kHelpTopic = 59;
constexpr int kTwipsPerPixel = 15;
const QString kTitle = QStringLiteral("Generating Documentation ...");

// Columns of the step list.
enum { ColImage = 0, ColStep = 1, ColStatus = 2 };
// The row's image number is kept in the image column's data.
constexpr int kImageRole = Qt::UserRole + 1;

// Registry of writers keyed by (scope as int, document type), built on first use whatever order
// registrations come in. QMap orders the pair keys by scope, then type, and lookups are exact, so
// the type string must match letter case too.
QMap<std::pair<int, QString>, frmDocumentGenerationProgress::Writer>& writers()
{
    static QMap<std::pair<int, QString>, frmDocumentGenerationProgress::Writer> w;
    return w;
}

// Rounded whole percentage of value out of max; a max or value below 1 gives "0%". Example: 1 of 3
// is 33.33, which rounds to "33%"; 2 of 3 gives "67%".
QString percentage(qint64 value, qint64 max)
{
    if (max < 1 || value < 1)
        return QStringLiteral("0%");
    return QString::number(std::llround(static_cast<double>(value) / static_cast<double>(max) * 100.0))
        + QLatin1Char('%');
}

} // namespace

void frmDocumentGenerationProgress::RegisterWriter(Scope scope, const QString& documentType, Writer writer)
{
    // operator[] replaces any writer already stored under the same scope and type.
    writers()[{static_cast<int>(scope), documentType}] = std::move(writer);
}

bool frmDocumentGenerationProgress::HasWriter(Scope scope, const QString& documentType)
{
    return writers().contains({static_cast<int>(scope), documentType});
}

frmDocumentGenerationProgress::frmDocumentGenerationProgress(TAVRODatabase& db, std::shared_ptr<DocGenProject> project,
                                                             std::shared_ptr<DocGenModule> module, QWidget* parent)
    : QDialog(parent)
    , fraStatus(new QGroupBox(this))
    , lvwSteps(new QTreeWidget(fraStatus))
    , pbrCurrent(new DocGenProgressBar(this))
    , tmrAll(new QTimer(this))
    , tmrModule(new QTimer(this))
    , m_db(db)
    , m_project(std::move(project))
    , m_module(std::move(module))
{
    setWindowTitle(kTitle);
    setModal(true);
    fraStatus->setObjectName(QStringLiteral("fraStatus"));
    lvwSteps->setObjectName(QStringLiteral("lvwSteps"));
    pbrCurrent->setObjectName(QStringLiteral("pbrCurrent"));
    tmrAll->setObjectName(QStringLiteral("tmrAll"));
    tmrModule->setObjectName(QStringLiteral("tmrModule"));
    pbrCurrent->setTextVisible(true);
    pbrCurrent->setAlignment(Qt::AlignCenter);
    // A 0..1 range with value 0 keeps the bar empty, not busy, until the first SetProgressMax.
    pbrCurrent->setRange(0, 1);
    pbrCurrent->setValue(0);

    auto* statusLayout = new QVBoxLayout(fraStatus);
    statusLayout->addWidget(new QLabel(QStringLiteral("Status:"), fraStatus));
    statusLayout->addWidget(lvwSteps);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraStatus);
    layout->addWidget(new QLabel(QStringLiteral("Progress:"), this));
    layout->addWidget(pbrCurrent);
    resize(680, 440);

    // Both timers fire once, 10 ms after they start; Run starts only one of them before exec, so
    // the writer begins after the dialog's event loop is running and the window is shown.
    for (QTimer* t : {tmrAll, tmrModule}) {
        t->setInterval(10);
        t->setSingleShot(true);
    }
    // Each lambda captures this; the timers are children of the dialog and are deleted with it.
    connect(tmrAll, &QTimer::timeout, this, [this] { StartWriter(Scope::Complete); });
    connect(tmrModule, &QTimer::timeout, this, [this] { StartWriter(Scope::Module); });
    DocGenUi::InstallHelpKey(this, kHelpTopic);
}

frmDocumentGenerationProgress::~frmDocumentGenerationProgress() = default;

void frmDocumentGenerationProgress::GenerateAll(TAVRODatabase& db, std::shared_ptr<DocGenProject> project,
                                                QWidget* parent)
{
    // The complete scope has no module; FindObjectsInModule treats a null module as having no
    // files.
    Run(db, std::move(project), nullptr, Scope::Complete, parent);
}

void frmDocumentGenerationProgress::GenerateModule(TAVRODatabase& db, std::shared_ptr<DocGenProject> project,
                                                   std::shared_ptr<DocGenModule> module, QWidget* parent)
{
    Run(db, std::move(project), std::move(module), Scope::Module, parent);
}

void frmDocumentGenerationProgress::Run(TAVRODatabase& db, std::shared_ptr<DocGenProject> project,
                                        std::shared_ptr<DocGenModule> module, Scope scope, QWidget* parent)
{
    bool succeeded = false;
    {
        // The window lives in this block so that it is destroyed before the success box, which
        // therefore appears after the progress window has gone.
        frmDocumentGenerationProgress window(db, std::move(project), std::move(module), parent);
        window.PrepareSteps(scope == Scope::Complete);
        // Subscribing before exec lets retrieval events reach RetrieveStatusChange while the
        // writer runs.
        db.addEventListener(&window);
        (scope == Scope::Complete ? window.tmrAll : window.tmrModule)->start();
        // exec runs a nested event loop; the started timer fires inside it, and StartWriter ends
        // the loop with accept or reject.
        window.exec();
        // No further progress reaches the window once it is gone.
        db.removeEventListener(&window);
        // True only when the writer returned without throwing.
        succeeded = window.Succeeded();
    }
    if (succeeded)
        ui::msgBox(QStringLiteral("Document has been successfully generated!"), ui::Icon::Information,
                   ui::Buttons::OK, QStringLiteral("Document Generated"));
}

void frmDocumentGenerationProgress::PrepareSteps(bool complete)
{
    modListViews::SetupListView(lvwSteps, false, false, true, false, true, true, 1, false, 3, true, false);
    lvwSteps->setColumnCount(3);
    lvwSteps->setHeaderLabels({QString(), QStringLiteral("Step"), QStringLiteral("Status")});
    // Widths are given in twips and divided down to pixels with integer division: 320/15 is 21,
    // 6090/15 is 406 and 2640/15 is 176.
    lvwSteps->setColumnWidth(ColImage, 320 / kTwipsPerPixel);
    lvwSteps->setColumnWidth(ColStep, 6090 / kTwipsPerPixel);
    lvwSteps->setColumnWidth(ColStatus, 2640 / kTwipsPerPixel);
    lvwSteps->header()->setSectionsMovable(false);

    // m_types is rebuilt here and read later by Types and LoadObjectTypes. A null result from
    // GetItemsForDocGen leaves it empty, so only START and END rows are added, plus FILES for a
    // module.
    m_types.clear();
    if (auto items = m_db.GetItemsForDocGen())
        for (const auto& item : *items)
            m_types.append({item->Key(), item->Text()});

    // The row order must match the order in which writers call NextStep. For a module with two
    // types and the summary on: GETOBJECTS ×2, FINDOBJECTS ×2, START, ADDOBJECTS ×2, FILES, END,
    // which is nine steps; a complete run with two types has six.
    qint32 number = 0;
    for (const auto& [key, text] : m_types)
        AddStep(number, QStringLiteral("GETOBJECTS-") + key, QStringLiteral("Find all ") + text);
    if (!complete)
        for (const auto& [key, text] : m_types)
            AddStep(number, QStringLiteral("FINDOBJECTS-") + key,
                    QStringLiteral("Find all ") + text + QStringLiteral(" used in Module "));
    AddStep(number, QStringLiteral("START"), QStringLiteral("Initialise Document"));
    // A complete run always lists the generation rows; a module run lists them only when the
    // project asks for the module summary, with a different caption.
    if (complete || m_project->IncludeModuleSummay())
        for (const auto& [key, text] : m_types)
            AddStep(number, QStringLiteral("ADDOBJECTS-") + key,
                    (complete ? QStringLiteral("Generate documentation for all ")
                              : QStringLiteral("Generate summary for all "))
                        + text);
    if (!complete)
        AddStep(number, QStringLiteral("FILES"), QStringLiteral("Document all objects found in module"));
    AddStep(number, QStringLiteral("END"), QStringLiteral("Save Document"));
}

void frmDocumentGenerationProgress::AddStep(qint32& number, const QString& key, const QString& caption)
{
    // number is shared across calls and incremented first, so captions count from 1.
    ++number;
    auto* row = new QTreeWidgetItem(lvwSteps);
    // The row's key is stored under Qt::UserRole and its image number under kImageRole, both on
    // the image column: 0 means no icon yet, 1 running (set by SetProgressMax), 2 done (set by
    // NextStep).
    row->setData(ColImage, Qt::UserRole, key);
    row->setData(ColImage, kImageRole, 0);
    row->setText(ColStep, QStringLiteral("Step %1 - %2").arg(number).arg(caption));
    row->setText(ColStatus, QStringLiteral("Not Started"));
}

QStringList frmDocumentGenerationProgress::StepRows() const
{
    QStringList rows;
    for (int i = 0; i < lvwSteps->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = lvwSteps->topLevelItem(i);
        // m_currentStep is 1-based, so row i is current when i equals step minus 1; a status still
        // buffered for it replaces the row text, matching what the next paint shows.
        const bool pending = i == m_currentStep - 1 && !m_pendingStatus.isNull();
        // Example row: "START|Step 3 - Initialise Document|Completed|2".
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(r->data(ColImage, Qt::UserRole).toString(), r->text(ColStep),
                         pending ? m_pendingStatus : r->text(ColStatus))
                    .arg(r->data(ColImage, kImageRole).toInt());
    }
    return rows;
}

QIcon frmDocumentGenerationProgress::stepIcon(bool done)
{
    // The icons are fetched again only when the widget's style object changes, compared by
    // pointer.
    if (m_iconStyle != style()) {
        m_iconStyle = style();
        m_iconRunning = m_iconStyle->standardIcon(QStyle::SP_ArrowRight);
        m_iconDone = m_iconStyle->standardIcon(QStyle::SP_DialogApplyButton);
    }
    return done ? m_iconDone : m_iconRunning;
}

void frmDocumentGenerationProgress::NextStep()
{
    // Buffered progress text for the row being left is dropped; that row becomes "Completed"
    // instead.
    m_pendingStatus.clear();
    const int rows = lvwSteps->topLevelItemCount();
    // Nothing is completed when no step has started (0) or the counter is already past the last
    // row, so a NextStep after the last row only raises the counter.
    if (m_currentStep > 0 && m_currentStep <= rows) {
        QTreeWidgetItem* r = lvwSteps->topLevelItem(m_currentStep - 1);
        r->setText(ColStatus, QStringLiteral("Completed"));
        r->setData(ColImage, kImageRole, 2);
        r->setIcon(ColImage, stepIcon(true));
    }
    ++m_currentStep;
    if (m_currentStep <= rows) {
        QTreeWidgetItem* r = lvwSteps->topLevelItem(m_currentStep - 1);
        r->setText(ColStatus, QStringLiteral("Initialising"));
        lvwSteps->scrollToItem(r);
    }
    // Each step starts with an empty bar and no text; m_shownPercent is cleared so that reaching
    // the end of the new step forces a paint.
    m_value = 0;
    pbrCurrent->setValue(0);
    pbrCurrent->setBarText(QString());
    m_shownPercent.clear();
}

void frmDocumentGenerationProgress::SetProgressMax(qint64 max)
{
    // Example of the scaling: a max of 5,000,000 gives a 0..1,000,000 bar, and UpdateProgress of
    // 2,500,000 sets it to 500,000. A max of 0 or less gives a 0..1 range.
    m_max = max;
    m_value = 0;
    // The bar counts in int: a larger range is shown scaled.
    pbrCurrent->setRange(0, max <= 0 ? 1 : static_cast<int>(std::min<qint64>(max, 1'000'000)));
    pbrCurrent->setValue(0);
    const int rows = lvwSteps->topLevelItemCount();
    // The current row gets the running icon once the size of its work is known.
    if (m_currentStep >= 1 && m_currentStep <= rows) {
        QTreeWidgetItem* r = lvwSteps->topLevelItem(m_currentStep - 1);
        r->setData(ColImage, kImageRole, 1);
        r->setIcon(ColImage, stepIcon(false));
    }
}

void frmDocumentGenerationProgress::UpdateProgress(qint64 value, const QString& text)
{
    const QString percent = percentage(value, m_max);
    // Example: text "Tables" at 3 of 4 shows "Tables: 75%"; no text shows "75%".
    pbrCurrent->setBarText(text.isEmpty() ? percent : text + QStringLiteral(": ") + percent);
    const int rows = lvwSteps->topLevelItemCount();
    if (m_currentStep >= 1 && m_currentStep <= rows) {
        // Each setting of the row's text makes the list measure the row again:
        // the text is kept and set only when the window is painted.
        m_pendingStatus = QStringLiteral("Progress: ") + percent;
    }
    // A value above the maximum changes only the texts; m_value and the bar keep their last
    // position.
    if (value <= m_max) {
        m_value = value;
        if (m_max > 0) {
            // Example: value 250 of max 1000 on a 0..1000 bar sets 250. A max of 0 skips the bar,
            // so there is no division by zero.
            const double scaled = static_cast<double>(value) / static_cast<double>(m_max) * pbrCurrent->maximum();
            pbrCurrent->setValue(static_cast<int>(std::max(0.0, scaled)));
        }
    }
    // Painting and pending events cost more than a unit of work: about 30
    // times a second, and when a step's end is first reached.
    const auto now = std::chrono::steady_clock::now();
    // The second test paints the first time a given percentage is shown at or past the maximum, so
    // a step visibly ends at 100% even inside the 33 ms window; repeated calls at the end with the
    // same text do not paint again.
    if (now - m_lastPaint >= std::chrono::milliseconds(33) || (value >= m_max && percent != m_shownPercent)) {
        m_shownPercent = percent;
        m_lastPaint = now;
        // The buffered row text is written just before the repaint, so the list re-measures the
        // row at most once per paint.
        ShowPendingStatus();
        repaint();
        // processEvents keeps the window responsive during the writer's synchronous work; reject
        // and closeEvent keep these events from closing the dialog mid-run.
        ui::service().processEvents();
    }
}

void frmDocumentGenerationProgress::ShowPendingStatus()
{
    // A null string means nothing is buffered; clear() leaves it null again below.
    if (m_pendingStatus.isNull())
        return;
    if (m_currentStep >= 1 && m_currentStep <= lvwSteps->topLevelItemCount()) {
        QTreeWidgetItem* step = lvwSteps->topLevelItem(m_currentStep - 1);
        if (step->text(ColStatus) != m_pendingStatus)
            step->setText(ColStatus, m_pendingStatus);
    }
    m_pendingStatus.clear();
}

void frmDocumentGenerationProgress::RetrieveStatusChange(const QString&, const QString&, qint32 Current,
                                                         qint32 Total, bool&)
{
    // A Current of 0 starts a new count, so the maximum is reset to Total first. Cancel is never
    // set here.
    if (Current == 0)
        SetProgressMax(Total);
    UpdateProgress(Current);
}

QList<std::shared_ptr<TAVROObjectTypeCollection>> frmDocumentGenerationProgress::LoadObjectTypes()
{
    QList<std::shared_ptr<TAVROObjectTypeCollection>> collections;
    // One NextStep per type, before its load, so the "GETOBJECTS-" rows must be the first rows, in
    // m_types order; retrieval events from GetObjectObjects drive the bar.
    for (const auto& type : std::as_const(m_types)) {
        NextStep();
        collections.append(m_db.GetObjectObjects(type.first));
    }
    return collections;
}

DocGenSearch::FoundObjectsTable
frmDocumentGenerationProgress::FindObjectsInModule(const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections)
{
    // A null collection becomes an empty list, which still takes its row below.
    QList<QList<std::shared_ptr<TAVRODBObject>>> objects;
    for (const auto& c : collections)
        objects.append(c ? c->NewEnum() : QList<std::shared_ptr<TAVRODBObject>>{});
    const QList<std::shared_ptr<DocGenFile>> files = m_module ? m_module->Files().NewEnum()
                                                              : QList<std::shared_ptr<DocGenFile>>{};
    const qint64 fileCount = files.size();

    // The search over the files runs once, in the first row whose type has objects, and covers
    // every type at once; later rows only move their bar to the end.
    std::optional<DocGenSearch::FoundObjectsTable> table;
    for (const auto& type : objects) {
        NextStep();
        // An empty type completes at once: max 1, value 1, shown as "100%".
        if (type.isEmpty()) {
            SetProgressMax(1);
            UpdateProgress(1);
            continue;
        }
        const qint64 perFile = type.size();
        // Example: 4 files and 25 objects of this type give a maximum of 100.
        SetProgressMax(fileCount * perFile);
        UpdateProgress(0);
        if (!table)
            table = DocGenSearch::FindObjectsInFiles(files, objects, [&](qint64 done, qint64 total) {
                // By bytes, so that a large file moves the bar too.
                const qint64 max = fileCount * perFile;
                // Bytes done out of total are mapped onto this row's maximum: 300 of 1200 bytes
                // with a max of 100 shows 25. A total of 0 goes straight to the maximum.
                UpdateProgress(total > 0 ? static_cast<qint64>(static_cast<double>(done) / total * max) : max);
            });
        // Each row ends at its maximum, whether the search ran in it or not.
        UpdateProgress(fileCount * perFile);
    }
    if (!table) // no type has objects: the files' earlier results are still cleared
        table = DocGenSearch::FindObjectsInFiles(files, objects);
    return std::move(*table);
}

void frmDocumentGenerationProgress::StartWriter(Scope scope)
{
    guarded([&] {
        (scope == Scope::Complete ? tmrAll : tmrModule)->stop();
        setCursor(Qt::WaitCursor);
        // Set before the writer runs, so that reject and closeEvent ignore Escape and the close
        // button during the run.
        m_running = true;
        // Step 0 means no row is current; the writer's first NextStep makes row 1 current.
        setCurrentStep(0);
        try {
            const QString type = m_project->DocumentType();
            const auto it = writers().constFind({static_cast<int>(scope), type});
            if (it == writers().cend())
                throw TAVROError(5, QStringLiteral("DocGen"),
                                 QStringLiteral("No writer is available for the output type \"%1\".").arg(type));
            (*it)(*this);
            // Completes the row the writer left current, normally the last one.
            NextStep();
            m_succeeded = true;
            m_running = false;
            accept();
        } catch (...) {
            // The buffered text is written so the list shows how far the failed step got while the
            // error box is up.
            ShowPendingStatus();
            const QString description = DocGenUi::ErrorDescription(std::current_exception());
            ui::msgBox(QStringLiteral("An error occured: ") + description
                           + QStringLiteral("\r\n\r\nDocument could not be generated!"),
                       ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Document Generation Aborted"));
            m_running = false;
            // The base reject is called directly, so the override's running check plays no part.
            QDialog::reject();
        }
    }, kTitle);
}

void frmDocumentGenerationProgress::reject()
{
    // Escape reaches reject; it is ignored while a writer runs.
    if (!m_running)
        QDialog::reject();
}

void frmDocumentGenerationProgress::closeEvent(QCloseEvent* e)
{
    // The window's close button is refused during a run as well.
    if (m_running)
        e->ignore();
    else
        QDialog::closeEvent(e);
}
