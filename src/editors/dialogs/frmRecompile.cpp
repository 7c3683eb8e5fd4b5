/*
 * Recompiles the versioned objects of the chosen type, or of every type, and reports the result.
 * StartRecompile builds the dialog, fills the type list through FillObjectTypes and shows it.
 * Start then runs RecompileObjects once: it first counts the objects to size the progress bar,
 * then recompiles each object that is on the server and checks out the failures that are in the
 * store. StepProgress advances the bar and lets pending events run every fifth step, which is how
 * Cancel, Escape and the close box reach the loop through m_cancel. ShowSummary picks one of four
 * messages from m_cancel, m_failed and the store-only names.
 */
#include "editors/dialogs/frmRecompile.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROVersionedObject.h"
#include "core/widgets/EventGuard.h"
#include "database/TAVRODatabase.h"
#include "editors/DialogSupport.h"
#include "editors/dialogs/DialogSupport.h"
#include "platform/ui/UiService.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Cancel and the progress bar stay hidden until a run starts, and Start is the default button, so
// Enter begins the run.
frmRecompile::frmRecompile(TAVRODatabase& Database, QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("Select objects to recompile:"), this))
    , cboObjects(new QComboBox(this))
    , Label2(new QLabel(QStringLiteral("NOTE: All objects that fail to recompile will be checked out"), this))
    , cmdStart(new QPushButton(QStringLiteral("Start"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , pbr(new QProgressBar(this))
    , m_db(Database)
{
    dialogs::SetupModalDialog(this, QStringLiteral("Recompile objects ..."));
    setObjectName(QStringLiteral("frmRecompile"));
    Label1->setObjectName(QStringLiteral("Label1"));
    cboObjects->setObjectName(QStringLiteral("cboObjects"));
    Label2->setObjectName(QStringLiteral("Label2"));
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    pbr->setObjectName(QStringLiteral("pbr"));
    Label1->setBuddy(cboObjects);
    cmdStart->setDefault(true);
    cmdCancel->setAutoDefault(false);
    cmdCancel->hide();
    pbr->hide();
    pbr->setTextVisible(true);
    pbr->setAlignment(Qt::AlignCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label2, 1);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(cboObjects);
    layout->addLayout(buttons);
    layout->addWidget(pbr);
    // With a fixed size constraint the dialog takes the size its layout asks for, and it grows
    // when the bar and Cancel appear.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    cboObjects->setMinimumWidth(dialogs::px(this, 5400));

    connect(cmdStart, &QPushButton::clicked, this, [this] { guarded([this] { cmdStart_Click(); }); });
    // Cancel only raises m_cancel; the running loop sees it at its next check, after StepProgress
    // has let the click through.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { m_cancel = true; });
}

bool frmRecompile::StartRecompile(TAVRODatabase& Database)
{
    frmRecompile dialog(Database);
    // When filling the list fails, the dialog is never shown and the answer is false.
    if (!guarded([&] { dialog.FillObjectTypes(); }))
        return false;
    centreOnScreen(&dialog);
    dialog.exec();
    // The answer reports failures even when the run was cancelled; it is false when no run was
    // started.
    return dialog.AnyFailed();
}

void frmRecompile::FillObjectTypes()
{
    m_cancel = false;
    m_anyFailed = false;
    cboObjects->clear();
    m_typeCodes.clear();
    // m_typeCodes runs parallel to the combo entries: entry 0 carries no code and stands for every
    // type, and entry n carries the key of the nth type.
    cboObjects->addItem(QStringLiteral("-- All objects --"));
    m_typeCodes << QString();
    const auto types = m_db.GetItemsForSyncronisation();
    for (const auto& type : *types) {
        cboObjects->addItem(type->Text());
        m_typeCodes << type->Key();
    }
    cboObjects->setCurrentIndex(0);
    pbr->setRange(0, 1);
    pbr->setValue(0);
    pbr->setTextVisible(true);
}

QString frmRecompile::ProgressText(qint32 value, qint32 maximum)
{
    // The product is taken in 64 bits so that value * 100 cannot overflow. For 3 of 8, 300 / 8
    // gives 37 rest 4; twice the rest equals 8 and 37 is odd, so the result is 38%. For 1 of 8, 12
    // rest 4 is a tie with an even result, so 12%. For 1 of 3, 33 rest 1 is below half, so 33%.
    // maximum must be above 0.
    const qint64 scaled = qint64(value) * 100;
    qint64 percent = scaled / maximum;
    const qint64 twiceRest = 2 * (scaled % maximum);
    if (twiceRest > maximum || (twiceRest == maximum && percent % 2 != 0))
        ++percent;
    return QString::number(percent) + u'%';
}

void frmRecompile::cmdStart_Click()
{
    // One run per opening: a second click that was queued before Start was disabled does nothing.
    if (m_started)
        return;
    m_started = true;
    {
        ui::BusyCursor busy;
        cmdStart->setEnabled(false);
        cmdCancel->show();
        pbr->show();
        m_cancel = false;
        m_running = true;
        // On an error the running state and Cancel are restored before the error is passed on, so
        // Escape and the close box close the dialog again instead of only cancelling.
        try {
            RecompileObjects();
        } catch (...) {
            m_running = false;
            cmdCancel->hide();
            throw;
        }
        m_running = false;
        cmdCancel->hide();
    }
    // The summary comes after the inner block has ended, and the dialog is accepted even after a
    // cancel.
    ShowSummary();
    accept();
}

void frmRecompile::RecompileObjects()
{
    const auto types = m_db.GetItemsForSyncronisation();
    pbr->setFormat(QStringLiteral("Preparing ..."));
    // An index of 0, or -1 with no entry selected, takes every type; any other index takes only
    // the type whose key matches that entry.
    const int chosen = cboObjects->currentIndex();
    QList<std::shared_ptr<TAVROObjectTypeCollection>> run;
    qint64 total = 0;
    for (const auto& type : *types) {
        if (chosen <= 0 || m_typeCodes.value(chosen) == type->Key()) {
            const auto collection = m_db.GetObjectObjects(type->Key());
            // Types without a collection are skipped and add nothing to the total.
            if (!collection)
                continue;
            run << collection;
            total += collection->Count();
        }
    }
    // The whole range is known before the first recompile, so the percentage climbs steadily over
    // the run.
    pbr->setRange(0, int(total));
    pbr->setValue(0);
    m_failed = 0;
    m_storeOnly.clear();
    for (const auto& collection : run) {
        for (const auto& object : collection->NewEnum()) {
            auto item = std::dynamic_pointer_cast<TAVROVersionedObject>(object);
            // Only the server's text is recompiled, and only a file in the store
            // can be checked out; an error of one object is that object's failure.
            if (item && !item->InSQL() && item->InVSS())
                m_storeOnly << item->Owner() + u'.' + item->Name();
            // A recompile that throws counts the same as one that returns false.
            if (item && item->InSQL()) {
                bool ok = false;
                try {
                    ok = item->Recompile();
                } catch (const std::exception&) {
                    ok = false;
                }
                if (!ok) {
                    m_anyFailed = true;
                    // A failed checkout shows its message but does not stop the run, and the
                    // object still counts as failed.
                    if (item->InVSS() && !item->IsCheckedOut())
                        guarded([&] { item->CheckOut(); }, QStringLiteral("Could not check out Item"));
                    ++m_failed;
                }
            }
            StepProgress();
            if (m_cancel)
                return;
        }
        // This adds one more step after each collection; the check in StepProgress holds the bar
        // at its maximum.
        StepProgress();
        if (m_cancel)
            return;
    }
}

void frmRecompile::StepProgress()
{
    // The text is made only when the maximum is above 0, as ProgressText requires.
    if (pbr->value() < pbr->maximum())
        pbr->setValue(pbr->value() + 1);
    if (pbr->maximum() > 0)
        pbr->setFormat(ProgressText(pbr->value(), pbr->maximum()));
    // Every fifth value the bar is repainted and pending events run, so a Cancel click or a close
    // request is handled during the loop.
    if (pbr->value() % 5 == 0) {
        repaint();
        ui::service().processEvents();
    }
}

QString frmRecompile::StoreOnlyNote(const QStringList& Names)
{
    if (Names.isEmpty())
        return {};
    // Only the first ten names are listed: 12 names give the count 12, ten names and " and 2
    // more".
    constexpr qsizetype kNamed = 10;
    QString names = QStringList(Names.mid(0, kNamed)).join(QStringLiteral(", "));
    if (Names.size() > kNamed)
        names += QStringLiteral(" and %1 more").arg(Names.size() - kNamed);
    return QStringLiteral("\r\n\r\n%1 object(s) exist only in VSS and were not recompiled: ").arg(Names.size()) + names;
}

void frmRecompile::ShowSummary()
{
    const QString count = QString::number(m_failed);
    const QString note = StoreOnlyNote(m_storeOnly);
    // A cancelled run reports either the failures among the processed objects or none. A completed
    // run reports failures, a success limited to the server when store-only objects were passed
    // over, or a full success.
    if (m_cancel) {
        if (m_failed > 0)
            ui::msgBox(QStringLiteral("Recompile cancelled by user! ") + count
                           + QStringLiteral(" of the processed object(s) reported errors during the recompile and "
                                            "have been checked out (where possible)")
                           + note,
                       ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Recompile Aborted"));
        else
            ui::msgBox(QStringLiteral("Recompile cancelled by user! All objects, that were processed, recompile "
                                      "without reporting any errors.")
                           + note,
                       ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Recompile Aborted"));
    } else if (m_failed > 0) {
        ui::msgBox(QStringLiteral("Recompile complete. ") + count
                       + QStringLiteral(" object(s) reported errors during the recompile and have been checked out "
                                        "(where possible)")
                       + note,
                   ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Recompile Complete"));
    } else if (!note.isEmpty()) {
        // Not every object was recompiled: "all" would claim too much.
        ui::msgBox(QStringLiteral("Recompile complete. All objects in SQL Server recompile without reporting any "
                                  "errors.")
                       + note,
                   ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Recompile Complete"));
    } else {
        ui::msgBox(QStringLiteral("Recompile complete. All objects recompile without reporting any errors."),
                   ui::Icon::Information, ui::Buttons::OK, QStringLiteral("Recompile Complete"));
    }
}

void frmRecompile::reject()
{
    // Escape or the close box while a run goes on cancels the run instead.
    if (m_running) {
        m_cancel = true;
        return;
    }
    QDialog::reject();
}

void frmRecompile::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open; the loop ends at its next cancel check, and the
    // summary and accept then close the dialog.
    if (m_running) {
        m_cancel = true;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
