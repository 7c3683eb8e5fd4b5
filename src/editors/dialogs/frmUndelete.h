#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class TAVRODatabase;

// Lists the deleted objects of every editable type and undeletes the ticked ones.
class frmUndelete : public QDialog {
    Q_OBJECT
public:
    explicit frmUndelete(TAVRODatabase& Database, QWidget* parent = nullptr);

    // Shows the dialog modally; True when at least one object was undeleted
    // while it was open (the caller then refreshes the tree).
    static bool ShowDeletedItems(TAVRODatabase& Database);

    // Sets the columns up and fills the list, without showing the dialog.
    void Prepare();
    bool Undeleted() const { return m_undeleted; }

    QTreeWidget* lvwDeletedItems;
    QPushButton* cmdUndelete;
    QPushButton* cmdClose;

private:
    void FillUndeleteColumns();
    void FillDeletedItems();
    void cmdUndelete_Click();

    TAVRODatabase& m_db;
    bool m_undeleted = false;
};
