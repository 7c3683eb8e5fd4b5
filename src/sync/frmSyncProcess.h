#pragma once

#include "database/TAVRODatabase.h"
#include "sync/SyncRules.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <memory>

class QProgressBar;
class QTreeWidget;
class TAVROObjectTypeCollection;

// The synchronisation run: a modal window lists the steps (find each
// versioned type in SQL Server and the store, then compare its texts) with a
// status per step and a bar for the running one; then the results window
// shows what is out of sync, or a message says that nothing is. Every run is
// logged in the project's "SyncHistory". The run cannot be cancelled.
//
// The window repaints as the run goes (a few times a second) and lets the
// event loop run without user input, so the desktop keeps seeing a live
// window.
class frmSyncProcess : public QDialog, public TAVRODatabaseEvents {
    Q_OBJECT
public:
    // Runs one synchronisation of the open project; true when the results
    // window applied at least one change (the caller then refreshes its tree).
    static bool StartSync(TAVRODatabase& db);

    explicit frmSyncProcess(TAVRODatabase& db, QWidget* parent = nullptr);
    ~frmSyncProcess() override;

    void InitStepList();
    void BuildSyncSteps();
    // The run itself (the timer's first tick): every step in order, then the
    // window closes. False when an error ended it (the error was shown).
    bool RunSteps();

    // Records from 1; record 0 empty.
    const QList<SyncRules::SyncRecord>& SyncRecords() const { return m_records; }
    qint32 RecordCount() const { return qint32(m_records.size()) - 1; }
    // (code, type code, caption) of steps 1 to 2n; step 0 empty.
    const QList<QStringList>& SyncSteps() const { return m_steps; }
    QTreeWidget* StepList() const { return lvwSteps; }
    // The bar as last repainted.
    QProgressBar* Bar() const { return pbrCurrent; }

    void UpdateSyncProgress(qint32 Current, qint32 Total, qint32 StepNumber);
    void SetStepStatus(qint32 StepNumber, const QString& Text, qint32 Icon);

    void RetrieveStatusChange(const QString& ObjectType, const QString& ObjectDisplayName, qint32 Current,
                              qint32 Total, bool& Cancel) override;
    void AddingStatusChange(const QString&, const QString&, qint32, qint32, bool&) override {}
    void CompletedCurrentStatus(const QString&, const QString&) override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void AddSyncRecord(const SyncRules::SyncRecord& record);
    void CompareStep(TAVROObjectTypeCollection& collection, qint32 step);
    enum Paint { PaintNow, PaintSoon, PaintWhenDue };
    // Hands the run's values to the bar and the step list and repaints, when
    // the last repaint is long enough ago for the kind of change.
    void Repaint(Paint when);

    TAVRODatabase& msdbCurrent;
    QList<QStringList> m_steps;
    QList<SyncRules::SyncRecord> m_records;
    qint32 m_step = 0;
    bool m_running = false;
    QElapsedTimer m_lastPaint;
    // What the bar shows; handed to it at each repaint.
    struct Bar {
        qint32 maximum = 100;
        qint32 value = 0;
        qint32 percent = -1;
        qint32 step = 0;
        QString text;
        bool statusPending = false; // the step's "Progress: " text not yet shown
    } m_bar;

    QProgressBar* pbrCurrent = nullptr;
    QTreeWidget* lvwSteps = nullptr;
};
