#pragma once

#include "core/TAVROHistoryData.h"

#include <QDialog>
#include <QIcon>
#include <QList>

class ExplorerBar;
class QTreeWidget;
class TAVROVersionedObject;

// The version history of one versioned object, with its labels and comments,
// and the rollback to an earlier version. It reads the history and rolls back
// only through the object.
class frmItemHistory : public QDialog {
    Q_OBJECT
public:
    explicit frmItemHistory(QWidget* parent = nullptr);

    // Shows the history modally; True when at least one rollback succeeded
    // while the window was open.
    static bool ShowHistory(TAVROVersionedObject& obj);
    // Makes this window the one the object editor opens for its history
    // (editorDialogs::ShowHistory). Called once at start-up.
    static void InstallForEditors();

    // Sets the window up for the object and fills the list, without showing it.
    void Prepare(TAVROVersionedObject& obj);
    bool RolledBack() const { return m_rolledBack; }
    bool ShowLabels() const { return m_showLabels; }
    qint32 CommentBarState() const { return m_commentBarState; }

    // What a click on the item of that key of the explorer bar does.
    void ItemClick(const QString& key);
    void RollbackSelected();

    ExplorerBar* ebcHistory;
    QTreeWidget* lvwHistory;
    // "CLOSE", "LABEL", "ROLLBACK" (positions 1 to 3).
    QList<QIcon> iltHistory;
    QList<QIcon> iltTitle;

private:
    void FillColumnHeaders();
    void FillHistory();
    void RefreshHistoryBars();
    const TAVROHistoryData* SelectedEntry() const;

    TAVROVersionedObject* m_obj = nullptr;
    QList<TAVROHistoryData> m_entries;
    bool m_showLabels = true;
    bool m_rolledBack = false;
    qint32 m_commentBarState = 1;
    bool m_filling = false;
};
