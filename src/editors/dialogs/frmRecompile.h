#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TAVRODatabase;

// Recompiles the versioned objects of one type, or of all types, against the
// server, with a progress bar; the objects that fail are checked out so that
// they can be repaired. One run per opening.
class frmRecompile : public QDialog {
    Q_OBJECT
public:
    explicit frmRecompile(TAVRODatabase& Database, QWidget* parent = nullptr);

    // Shows the dialog modally; True when at least one object failed during
    // the run (the caller then refreshes the tree).
    static bool StartRecompile(TAVRODatabase& Database);

    // Fills the type list without showing the dialog.
    void FillObjectTypes();
    bool AnyFailed() const { return m_anyFailed; }
    qint32 FailedCount() const { return m_failed; }
    // owner.name of the objects passed over because they are only in the store.
    QStringList StoreOnly() const { return m_storeOnly; }
    bool Running() const { return m_running; }

    // The bar's text for a value and a maximum above 0: the percentage,
    // rounded to the nearest whole number with halves to the even one, and "%".
    static QString ProgressText(qint32 value, qint32 maximum);
    // The summary's closing lines naming the objects passed over; "" for none.
    static QString StoreOnlyNote(const QStringList& Names);

    QLabel* Label1;
    QComboBox* cboObjects;
    QLabel* Label2;
    QPushButton* cmdStart;
    QPushButton* cmdCancel;
    QProgressBar* pbr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void cmdStart_Click();
    void RecompileObjects();
    void StepProgress();
    void ShowSummary();

    TAVRODatabase& m_db;
    QStringList m_typeCodes;
    bool m_anyFailed = false;
    qint32 m_failed = 0;
    QStringList m_storeOnly;
    bool m_cancel = false;
    bool m_running = false;
    bool m_started = false;
};
