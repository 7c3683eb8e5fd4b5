#include "sync/frmSyncResults.h"

#include "core/HelpIntegration.h"
#include "core/TAVROError.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "core/widgets/EventGuard.h"
#include "database/TAVRODatabase.h"
#include "objects/TAVROVersionedItem.h"
#include "platform/ui/qt/Twips.h"
#include "sync/SyncArrowImages.h"
#include "sync/SyncGrid.h"
#include "sync/SyncWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>

using namespace SyncRules;

namespace {

constexpr int kSQLName = 1, kSQLType = 2, kArrow = 3, kVSSName = 4, kVSSType = 5;
constexpr int kTagRole = Qt::UserRole + 1;

const QColor kGridBack(222, 212, 255);
const QColor kSQLBack(240, 235, 255);
const QColor kVSSBack(27, 20, 100);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

frmSyncResults::ObjectChangedHook& changedHook()
{
    static frmSyncResults::ObjectChangedHook hook;
    return hook;
}

// Paints a row's arrow picture, chosen by the tag of its arrow cell.
class ArrowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPixmap pic = SyncArrowImages::Picture(SyncArrowImages::IndexOf(index.data(kTagRole).toString()));
        painter->fillRect(option.rect, kGridBack);
        if (!pic.isNull())
            painter->drawPixmap(option.rect.topLeft(), pic);
    }
};

} // namespace

void frmSyncResults::setObjectChangedHook(ObjectChangedHook hook)
{
    changedHook() = std::move(hook);
}

bool frmSyncResults::ShowSyncProblems(TAVRODatabase& db, const QList<SyncRecord>& records)
{
    frmSyncResults w(db, records, QApplication::activeWindow());
    w.exec();
    return w.Changed();
}

frmSyncResults::frmSyncResults(TAVRODatabase& db, const QList<SyncRecord>& records, QWidget* parent)
    : QDialog(parent), m_db(db), m_records(records)
{
    SetUpSyncWindow(*this, QStringLiteral("frmSyncResults"), QStringLiteral("Synchronization Results ..."), 10500,
                    6705);
    const auto px = [this](double twips) { return ui::twipsToPixels(twips, this); };

    grd = new SyncGrid(this);
    const auto button = [&](const char* name, const QString& text, int width) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(px(width), px(375));
        b->setAutoDefault(false);
        return b;
    };
    cmdInSQL = button("cmdInSQL", QStringLiteral("< Make all changes in SQL"), 2835);
    cmdInVSS = button("cmdInVSS", QStringLiteral("Make all changes in VSS >"), 2835);
    cmdApply = button("cmdApply", QStringLiteral("Apply the specified Changes"), 2895);
    cmdClose = button("cmdClose", QStringLiteral("Close"), 1455);
    cmdCancel = button("cmdCancel", QStringLiteral("Cancel"), 1455);
    cmdCancel->hide();
    pbrSync = new QProgressBar(this);
    pbrSync->setObjectName(QStringLiteral("pbrSync"));
    pbrSync->setMinimumHeight(px(375));
    pbrSync->setTextVisible(true);
    pbrSync->setAlignment(Qt::AlignCenter);
    pbrSync->hide();
    // The grid takes what the window grows by; the progress bar stands in
    // for the bottom row of buttons while the changes are applied.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, px(60), px(45), px(90));
    grid->setHorizontalSpacing(px(225));
    grid->setVerticalSpacing(px(165));
    grid->addWidget(grd, 0, 0, 1, 4);
    grid->addWidget(cmdInSQL, 1, 0);
    grid->addWidget(cmdInVSS, 1, 2, 1, 2, Qt::AlignRight);
    grid->addWidget(pbrSync, 2, 0, 1, 4);
    grid->addWidget(cmdApply, 2, 2);
    grid->addWidget(cmdClose, 2, 3);
    grid->addWidget(cmdCancel, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    connect(cmdInSQL, &QPushButton::clicked, this, [this] { guarded([this] { MakeAll(DirectionSQL); }); });
    connect(cmdInVSS, &QPushButton::clicked, this, [this] { guarded([this] { MakeAll(DirectionVSS); }); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { guarded([this] { cmdApply_Click(); }); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
    connect(grd, &SyncGrid::CellMouseUp, this, [this](int row, int column, Qt::MouseButton b, Qt::KeyboardModifiers) {
        if (column == kArrow)
            img_MouseUp(row, b);
    });

    InitSyncGrid();
    FillSyncGrid();

    // The window opens wide enough for every column, as far as the screen allows.
    layout()->activate();
    const int need = grd->horizontalHeader()->length() + 2 * grd->frameWidth()
                     + grd->verticalScrollBar()->sizeHint().width();
    if (need > grd->width()) {
        int wide = width() + need - grd->width();
        if (const QScreen* s = screen())
            wide = std::min(wide, s->availableGeometry().width());
        resize(wide, height());
    }
}

void frmSyncResults::InitSyncGrid()
{
    const auto project = m_db.Project();
    grd->setFont(font());
    grd->setGridColours(kGridBack, kGridBack);
    grd->AddColumn(QStringLiteral("objSQL"),
                   QStringLiteral("Objects in '") + project->SQL()->Database() + QStringLiteral("' Database"), 200);
    grd->AddColumn(QStringLiteral("objSQLType"), QStringLiteral("Objects Type"), 100);
    grd->AddColumn(QStringLiteral("button"), QString(), 66, true);
    grd->AddColumn(QStringLiteral("objVSS"),
                   QStringLiteral("Objects in VSS Project '") + project->VSS()->Project() + u'\'', 200);
    grd->AddColumn(QStringLiteral("objVSSType"), QStringLiteral("Objects Type"), 100);
    grd->setRowHeightPixels(SyncArrowImages::Height);
    grd->setItemDelegateForColumn(kArrow - 1, new ArrowDelegate(grd));
    m_rowData.clear();
}

void frmSyncResults::FillSyncGrid()
{
    grd->setRedraw(false);
    for (qsizetype i = 1; i < m_records.size(); ++i) {
        const SyncRecord& r = m_records.at(i);
        switch (RowStateOf(r)) {
        case RowOnlyInSQL:
            AddGridRow(r.value(1), r.value(2), r.value(6), r.value(7), QString(), QString(), RowOnlyInSQL);
            break;
        case RowOnlyInVSS:
            AddGridRow(r.value(1), r.value(2), QString(), QString(), r.value(6), r.value(7), RowOnlyInVSS);
            break;
        default:
            AddGridRow(r.value(1), r.value(2), r.value(6), r.value(7), r.value(6), r.value(7), RowDiffers);
            break;
        }
    }
    // Both sides show the same type names: one width for both columns.
    grd->WidenToContents({kSQLType, kVSSType});
    grd->setRedraw(true);
}

void frmSyncResults::AddGridRow(const QString& DBID, const QString& ObjectType, const QString& sqlName,
                                const QString& sqlType, const QString& vssName, const QString& vssType, qint32 state)
{
    const int r = grd->AddRow();
    m_rowData.append({DBID, ObjectType});
    grd->setRowData(r, state);
    grd->setCellText(r, kSQLName, sqlName);
    grd->setCellText(r, kSQLType, sqlType);
    grd->setCellText(r, kVSSName, vssName);
    grd->setCellText(r, kVSSType, vssType);
    setRowTag(r, QStringLiteral("NRM"));
    if (QTableWidgetItem* arrow = grd->item(r - 1, kArrow - 1))
        arrow->setToolTip(QStringLiteral("Click to choose where the change is made: nowhere, in SQL (left) or in VSS "
                                         "(right). The right button moves the neighbouring rows alike."));
    for (int c : {kSQLName, kSQLType}) {
        grd->setCellBackColor(r, c, kSQLBack);
        grd->setCellForeColor(r, c, kBlack);
    }
    for (int c : {kVSSName, kVSSType}) {
        grd->setCellBackColor(r, c, kVSSBack);
        grd->setCellForeColor(r, c, kWhite);
    }
}

QString frmSyncResults::RowTag(int row) const
{
    const QTableWidgetItem* c = grd->item(row - 1, kArrow - 1);
    return c ? c->data(kTagRole).toString() : QString();
}

void frmSyncResults::setRowTag(int row, const QString& tag)
{
    if (QTableWidgetItem* c = grd->item(row - 1, kArrow - 1))
        c->setData(kTagRole, tag);
}

qint32 frmSyncResults::GetRowDirection(int row) const
{
    return DirectionFromTag(RowTag(row));
}

void frmSyncResults::RefreshRowImages()
{
    const bool redraw = grd->Redraw();
    grd->setRedraw(false);
    const int n = grd->Rows();
    QList<qint32> states(n), directions(n);
    for (int r = 1; r <= n; ++r) {
        states[r - 1] = grd->RowData(r);
        directions[r - 1] = GetRowDirection(r);
    }
    const QList<qint32> positions = ConnectorPositions(states, directions);
    for (int r = 1; r <= n; ++r) {
        const qint32 state = states[r - 1], direction = directions[r - 1];
        setRowTag(r, GetRowImageKey(state, direction, positions[r - 1]));
        // Text colours of the two sides (an invalid colour leaves the side as it is) and the preview texts.
        QColor sql = kBlack, vss = kWhite;
        if (direction == DirectionSQL) {
            sql = state == RowOnlyInSQL ? QColor(210, 0, 0) : QColor(0, 190, 0);
            if (state == RowOnlyInSQL)
                vss = QColor();
        } else if (direction == DirectionVSS) {
            // A lighter red than the server side's: pure red is hard to read on the dark back colour.
            vss = state == RowOnlyInVSS ? QColor(255, 96, 96) : QColor(0, 255, 0);
            if (state == RowOnlyInVSS)
                sql = QColor();
        }
        for (int c : {kSQLName, kSQLType})
            if (sql.isValid())
                grd->setCellForeColor(r, c, sql);
        for (int c : {kVSSName, kVSSType})
            if (vss.isValid())
                grd->setCellForeColor(r, c, vss);
        const bool emptyVSS = state == RowOnlyInSQL && direction != DirectionVSS;
        const bool emptySQL = state == RowOnlyInVSS && direction != DirectionSQL;
        if (emptyVSS) {
            grd->setCellText(r, kVSSName, QString());
            grd->setCellText(r, kVSSType, QString());
        } else if (emptySQL) {
            grd->setCellText(r, kSQLName, QString());
            grd->setCellText(r, kSQLType, QString());
        } else if (state == RowOnlyInSQL && direction == DirectionVSS) {
            grd->setCellText(r, kVSSName, grd->CellText(r, kSQLName));
            grd->setCellText(r, kVSSType, grd->CellText(r, kSQLType));
        } else if (state == RowOnlyInVSS && direction == DirectionSQL) {
            grd->setCellText(r, kSQLName, grd->CellText(r, kVSSName));
            grd->setCellText(r, kSQLType, grd->CellText(r, kVSSType));
        }
    }
    grd->setRedraw(redraw);
    grd->viewport()->update();
}

void frmSyncResults::img_MouseUp(int row, Qt::MouseButton button)
{
    if (m_applying || row < 1 || row > grd->Rows())
        return;
    guarded([&] {
        const int n = grd->Rows();
        QList<qint32> states(n), directions(n);
        for (int r = 1; r <= n; ++r) {
            states[r - 1] = grd->RowData(r);
            directions[r - 1] = GetRowDirection(r);
        }
        const bool right = button == Qt::RightButton;
        const qint32 next = NextDirection(directions[row - 1], right);
        const auto [first, last] = ClickedRun(states, directions, row - 1, right);
        for (qsizetype r = first; r <= last; ++r)
            setRowTag(int(r) + 1, GetRowActionKey(next, states[r]));
        RefreshRowImages();
    });
}

void frmSyncResults::MakeAll(qint32 direction)
{
    for (int r = 1; r <= grd->Rows(); ++r)
        setRowTag(r, GetRowActionKey(direction, grd->RowData(r)));
    RefreshRowImages();
}

void frmSyncResults::cmdApply_Click()
{
    {
        ui::BusyCursor busy;
        ApplySyncChanges();
    }
    if (grd->Rows() == 0) {
        ui::msgBox(QStringLiteral("Everything is now in Sync."), ui::Icon::Information, ui::Buttons::OK,
                   QStringLiteral("In Sync"));
        close();
    }
}

namespace {

// The least time between two paints of the bar while applying.
constexpr qint64 kApplyRepaintMs = 100;

// The box of an operation that failed: what was being done, to which object,
// and the server's or the store's text without the driver prefixes.
void reportFailure(const SyncOperation& op, const QString& object, const QString& reason)
{
    const QString side = op.side == SyncSideSQL ? QStringLiteral("SQL") : QStringLiteral("VSS");
    QString lead, title;
    if (op.member == u"SyncAdd") {
        lead = QStringLiteral("Could not add the item %1 to %2").arg(object, side);
        title = QStringLiteral("Item not added");
    } else if (op.member == u"SyncRemove") {
        lead = QStringLiteral("Could not remove the item %1 from %2").arg(object, side);
        title = QStringLiteral("Item not removed");
    } else {
        lead = QStringLiteral("Could not change the item %1 in %2").arg(object, side);
        title = QStringLiteral("Item not changed");
    }
    ui::msgBox(TAVROSQL::FailureText(lead, reason), ui::Icon::Critical, ui::Buttons::OK, title);
}

} // namespace

QString frmSyncResults::ClosedConnection() const
{
    const auto project = m_db.Project();
    if (!project || !project->SQL() || !project->SQL()->ConnectionOpen())
        return QStringLiteral("The connection to SQL Server is not open.");
    if (!project->VSS() || !project->VSS()->ConnectionOpen())
        return QStringLiteral("The connection to VSS is not open.");
    return {};
}

bool frmSyncResults::ApplyRow(int row, qint32 direction)
{
    const auto& [dbid, type] = m_rowData.at(row - 1);
    const SyncOperation op = OperationFor(grd->RowData(row), direction);
    if (op.member.isEmpty())
        return false;
    const QString shown = grd->CellText(row, kSQLName).isEmpty() ? grd->CellText(row, kVSSName)
                                                                 : grd->CellText(row, kSQLName);
    // A connection lost on the way fails every row still to come, each with
    // its own report: nothing is taken as done that was not done.
    if (const QString closed = ClosedConnection(); !closed.isEmpty()) {
        reportFailure(op, shown, closed);
        return false;
    }
    bool applied = false;
    QString reason;
    try {
        const auto object = std::dynamic_pointer_cast<TAVROVersionedObject>(m_db.GetObject(type, dbid));
        if (!object)
            throw TAVROError(0, QStringLiteral("Synchronization"),
                             QStringLiteral("The object %1 of type %2 was not found.").arg(dbid, type));
        if (op.member == u"SyncAdd")
            applied = object->SyncAdd(op.side);
        else if (op.member == u"SyncRemove")
            applied = object->SyncRemove(op.side);
        else
            applied = object->SyncChange(op.side);
        if (applied && changedHook())
            changedHook()(*object, dbid);
        return applied;
    } catch (const TAVROError& e) {
        reason = e.description();
    } catch (const dbclient::Error& e) {
        reason = e.description();
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    reportFailure(op, shown, reason);
    return applied;
}

void frmSyncResults::ApplySyncChanges()
{
    const int n = grd->Rows();
    if (n == 0)
        return;
    // As the run does: nothing is tried without both connections.
    if (const QString closed = ClosedConnection(); !closed.isEmpty()) {
        ui::msgBox(QStringLiteral("The changes cannot be applied: ") + closed.left(1).toLower() + closed.mid(1),
                   ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Synchronization"));
        return;
    }
    m_applying = true;
    pbrSync->setRange(0, n);
    pbrSync->setValue(0);
    pbrSync->setFormat(QStringLiteral("0%"));
    pbrSync->show();
    cmdApply->hide();
    cmdClose->hide();
    repaint();
    grd->setRedraw(false);

    QList<QPair<QString, QString>> staying;
    int done = 0;
    QElapsedTimer painted;
    // The rows run from the last up: applied neighbours leave the grid
    // together, before the bar is drawn and at the end; the rows above them,
    // the ones still to apply, keep their numbers meanwhile.
    int removeFrom = 0, removeCount = 0;
    const auto removeApplied = [&] {
        if (removeCount > 0)
            grd->RemoveRows(removeFrom, removeCount);
        removeCount = 0;
    };
    const auto finished = [&](int r, bool applied) {
        if (applied) {
            m_changed = true;
            if (removeCount > 0 && r != removeFrom - 1)
                removeApplied();
            removeFrom = r;
            ++removeCount;
        } else {
            staying.prepend(m_rowData.at(r - 1));
        }
        ++done;
        // Drawn again when its percentage moves, at most about 10 times a
        // second: on many rows the drawing, not the work, would take the time;
        // so does setting the bar's value.
        const QString shown = QString::number(Percent(done, n)) + u'%';
        if (shown != pbrSync->format() && (!painted.isValid() || painted.elapsed() >= kApplyRepaintMs)) {
            painted.start();
            removeApplied();
            pbrSync->setValue(done);
            pbrSync->setFormat(shown);
            pbrSync->repaint();
        }
    };
    // Neighbouring rows that add an object to the store go to the store
    // together, a part at a time so that the bar moves; the rows stay in
    // their order, and so does the store's history.
    QList<std::pair<int, std::shared_ptr<TAVROVersionedItem>>> adds;
    const auto addTogether = [&] {
        if (adds.isEmpty())
            return;
        QList<std::shared_ptr<TAVROVersionedItem>> items;
        for (const auto& a : adds)
            items << a.second;
        std::unique_ptr<TAVROStoreAdds> store;
        // A part's working files are written while the next part goes into
        // the store; its rows are done once they are there.
        std::optional<std::pair<QList<std::pair<int, std::shared_ptr<TAVROVersionedItem>>>, TAVROStoreAdds::Started>>
            writing;
        const auto report = [&] {
            if (!writing)
                return;
            const std::vector<bool> added = store->Finish(writing->second);
            const auto& rows = writing->first;
            for (qsizetype k = 0; k < rows.size(); ++k) {
                const auto& [r, item] = rows[k];
                if (added[std::size_t(k)] && changedHook())
                    changedHook()(*item, m_rowData.at(r - 1).first);
                finished(r, added[std::size_t(k)]);
            }
            writing.reset();
        };
        const qsizetype part = std::max<qsizetype>(64, n / 20);
        for (qsizetype from = 0; from < adds.size(); from += part) {
            const auto some = adds.mid(from, part);
            if (!ClosedConnection().isEmpty()) {
                report();
                // Each row reports the closed connection, as alone.
                for (const auto& [r, item] : some)
                    finished(r, ApplyRow(r, DirectionVSS));
                continue;
            }
            if (!store)
                store = std::make_unique<TAVROStoreAdds>(items);
            TAVROStoreAdds::Started started = store->Start(items.mid(from, part));
            report();
            writing.emplace(some, std::move(started));
        }
        report();
        adds.clear();
    };
    for (int r = n; r >= 1; --r) {
        const qint32 d = GetRowDirection(r);
        if (m_addInBulk && d != DirectionNone) {
            const SyncOperation op = OperationFor(grd->RowData(r), d);
            if (op.member == u"SyncAdd" && op.side == SyncSideVSS) {
                std::shared_ptr<TAVROVersionedItem> item;
                try {
                    const auto& [dbid, type] = m_rowData.at(r - 1);
                    item = std::dynamic_pointer_cast<TAVROVersionedItem>(m_db.GetObject(type, dbid));
                } catch (const std::exception&) {
                    // The row goes alone and reports why.
                }
                if (item) {
                    adds.append({r, item});
                    continue;
                }
            }
        }
        addTogether();
        finished(r, d != DirectionNone && ApplyRow(r, d));
    }
    addTogether();
    removeApplied();
    pbrSync->setValue(done);
    m_rowData = staying;

    pbrSync->hide();
    cmdApply->show();
    cmdClose->show();
    grd->setRedraw(true);
    m_applying = false;
    RefreshRowImages();
}

void frmSyncResults::closeEvent(QCloseEvent* event)
{
    if (m_applying) {
        event->ignore();
        return;
    }
    if (grd->Rows() > 0
        && ui::msgBox(QStringLiteral("There are still items that are not in Sync!\r\n\r\nAre you sure you want to close "
                                     "the Synchronization Results now?"),
                      ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Close Synchronization Results?"))
               != ui::Answer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

void frmSyncResults::reject()
{
    // Escape and the close box go through the question.
    close();
}

void frmSyncResults::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && gHelp) {
        guarded([this] { gHelp->ShowHelp(quintptr(winId()), 50); });
        return;
    }
    QDialog::keyReleaseEvent(event);
}
