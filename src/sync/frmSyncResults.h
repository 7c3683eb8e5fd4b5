#pragma once

#include "sync/SyncRules.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class SyncGrid;
class TAVRODatabase;
class TAVROVersionedObject;

// The results of a synchronisation run: one grid row per out-of-sync object,
// the SQL Server side left, the store side right and an arrow column between
// them in which the user chooses per row on which side the change is made;
// Apply carries the chosen changes out and removes the rows that succeeded.
//
// A row's direction lives in its arrow cell's tag (the action or image key);
// its state is the row's item data. SyncRowData()[r - 1] always describes grid
// row r.
class frmSyncResults : public QDialog {
    Q_OBJECT
public:
    // Called for every object whose change succeeded, with the id it had
    // before (a new object in SQL Server takes a new id): open document
    // windows of the object can reload.
    using ObjectChangedHook = std::function<void(TAVROVersionedObject& object, const QString& oldDBID)>;
    static void setObjectChangedHook(ObjectChangedHook hook);

    // Builds the grid from the records (record 0 empty), shows the window
    // modally and returns whether a change was applied while it was open.
    static bool ShowSyncProblems(TAVRODatabase& db, const QList<SyncRules::SyncRecord>& records);

    frmSyncResults(TAVRODatabase& db, const QList<SyncRules::SyncRecord>& records, QWidget* parent = nullptr);

    // The changed flag.
    bool Changed() const { return m_changed; }
    SyncGrid* Grid() const { return grd; }
    // (DBID, item type code) of each row.
    const QList<QPair<QString, QString>>& SyncRowData() const { return m_rowData; }

    qint32 GetRowDirection(int row) const;
    QString RowTag(int row) const;
    void RefreshRowImages();
    // A mouse button released over the arrow of a row.
    void img_MouseUp(int row, Qt::MouseButton button);
    void MakeAll(qint32 direction);
    void ApplySyncChanges();
    // Rows that add objects to the store go there together (the default);
    // false applies every row alone: the same outcome and history, slower
    // (what the rows applied together are checked against).
    void setAddInBulk(bool v) { m_addInBulk = v; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void InitSyncGrid();
    void FillSyncGrid();
    void AddGridRow(const QString& DBID, const QString& ObjectType, const QString& sqlName, const QString& sqlType,
                    const QString& vssName, const QString& vssType, qint32 state);
    void setRowTag(int row, const QString& tag);
    void cmdApply_Click();
    // Runs the row's operation; false when it made no change.
    bool ApplyRow(int row, qint32 direction);
    // Why a change cannot be made now: a closed connection; "" when both are open.
    QString ClosedConnection() const;

    TAVRODatabase& m_db;
    QList<SyncRules::SyncRecord> m_records;
    QList<QPair<QString, QString>> m_rowData;
    bool m_changed = false;
    bool m_applying = false;
    bool m_addInBulk = true;

    SyncGrid* grd = nullptr;
    QPushButton* cmdInSQL = nullptr;
    QPushButton* cmdInVSS = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdCancel = nullptr;
    QProgressBar* pbrSync = nullptr;
};
