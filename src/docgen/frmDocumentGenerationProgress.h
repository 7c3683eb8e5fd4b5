#pragma once

#include "database/TAVRODatabase.h"
#include "docgen/DocGenProject.h"
#include "docgen/ObjectNameSearch.h"

#include <QDialog>
#include <QIcon>
#include <QProgressBar>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class QTreeWidget;
class QGroupBox;
class TAVROObjectTypeCollection;

// A progress bar that draws the text it is given, not Qt's own percentage.
class DocGenProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return m_text; }
    void setBarText(const QString& t)
    {
        m_text = t;
        update();
    }

private:
    QString m_text;
};

// The modal window in which every documentation run takes place. It lists the
// steps of the run, starts the writer for the project's DocumentType and scope
// from a one-shot timer once it is on screen, and ends the run with one box.
//
// A writer walks the rows in order: NextStep for each row, then SetProgressMax
// and UpdateProgress while it works (LoadObjectTypes and FindObjectsInModule
// do that for the "GETOBJECTS-" and "FINDOBJECTS-" rows). When the writer
// returns, the window completes the last row, closes and reports success; an
// error the writer raises is reported as the run's failure. A run cannot be
// cancelled: the window refuses to close while it lasts.
class frmDocumentGenerationProgress : public QDialog, public TAVRODatabaseEvents {
    Q_OBJECT
public:
    enum class Scope { Complete, Module };
    using Writer = std::function<void(frmDocumentGenerationProgress&)>;

    // The writer of a scope and output type ("HTML" or "WORD"); a later
    // registration replaces an earlier one.
    static void RegisterWriter(Scope scope, const QString& documentType, Writer writer);
    static bool HasWriter(Scope scope, const QString& documentType);

    // The documentation of all database objects, or of one module. They return
    // when the run has ended and its message has been answered.
    static void GenerateAll(TAVRODatabase& db, std::shared_ptr<DocGenProject> project, QWidget* parent = nullptr);
    static void GenerateModule(TAVRODatabase& db, std::shared_ptr<DocGenProject> project,
                               std::shared_ptr<DocGenModule> module, QWidget* parent = nullptr);

    frmDocumentGenerationProgress(TAVRODatabase& db, std::shared_ptr<DocGenProject> project,
                                  std::shared_ptr<DocGenModule> module, QWidget* parent = nullptr);
    ~frmDocumentGenerationProgress() override;

    // ---- What writers use ----
    TAVRODatabase& Database() const { return m_db; }
    DocGenProject& Project() const { return *m_project; }
    std::shared_ptr<DocGenModule> Module() const { return m_module; }
    // The object types of the run as (type code, display name), read once when
    // the steps were prepared.
    const QList<std::pair<QString, QString>>& Types() const { return m_types; }

    qint32 CurrentStep() const { return m_currentStep; }
    void setCurrentStep(qint32 step)
    {
        ShowPendingStatus();
        m_currentStep = step;
    }
    void NextStep();
    // 64-bit: a module's files times a type's objects can exceed 32 bits.
    void SetProgressMax(qint64 max);
    // Shows value out of the maximum; the window is repainted and pending
    // events run whenever the percentage changes, and at least every 30 ms.
    void UpdateProgress(qint64 value, const QString& text = {});

    // One "GETOBJECTS-" row per type: reloads each type's collection (its
    // progress events drive the bar). The collections in type order; nullptr
    // for a type no collection answers.
    QList<std::shared_ptr<TAVROObjectTypeCollection>> LoadObjectTypes();
    // One "FINDOBJECTS-" row per type: finds every object of the collections
    // in the module's files (each file is read once, in the first row with
    // objects). Each row's maximum is files times the type's objects (1 for
    // a type without objects) and ends reached.
    DocGenSearch::FoundObjectsTable
    FindObjectsInModule(const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections);

    // ---- Window state ----
    void PrepareSteps(bool complete);
    // The step rows as "key|Step text|Status text|image" (0, 1 or 2), for tests and checks.
    QStringList StepRows() const;
    QString BarText() const { return pbrCurrent->text(); }
    qint64 ProgressMax() const { return m_max; }
    qint64 ProgressValue() const { return m_value; }
    bool Succeeded() const { return m_succeeded; }

    void RetrieveStatusChange(const QString& ObjectType, const QString& ObjectDisplayName, qint32 Current,
                              qint32 Total, bool& Cancel) override;
    void AddingStatusChange(const QString&, const QString&, qint32, qint32, bool&) override {}
    void CompletedCurrentStatus(const QString&, const QString&) override {}

    QGroupBox* fraStatus;
    QTreeWidget* lvwSteps;
    DocGenProgressBar* pbrCurrent;
    QTimer* tmrAll;
    QTimer* tmrModule;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    static void Run(TAVRODatabase& db, std::shared_ptr<DocGenProject> project, std::shared_ptr<DocGenModule> module,
                    Scope scope, QWidget* parent);
    void AddStep(qint32& number, const QString& key, const QString& caption);
    void StartWriter(Scope scope);
    // Sets the current step's progress text kept since the last painting.
    void ShowPendingStatus();
    // The step rows' images, asked of the style once per style (loading one reads image files).
    QIcon stepIcon(bool done);

    TAVRODatabase& m_db;
    std::shared_ptr<DocGenProject> m_project;
    std::shared_ptr<DocGenModule> m_module;
    QList<std::pair<QString, QString>> m_types;
    qint32 m_currentStep = 0;
    qint64 m_max = 0;
    qint64 m_value = 0;
    bool m_running = false;
    bool m_succeeded = false;
    QString m_shownPercent;
    QString m_pendingStatus; // the current step's status not yet set on its row (null: none)
    std::chrono::steady_clock::time_point m_lastPaint;
    const QStyle* m_iconStyle = nullptr;
    QIcon m_iconRunning;
    QIcon m_iconDone;
};
