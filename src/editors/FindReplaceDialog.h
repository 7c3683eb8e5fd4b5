#pragma once

#include "editors/SQLTextEditor.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find and replace dialog of one SQL editor. The replace
// controls show only in replace mode; the search it runs becomes the
// editor's last search, which FindNext and FindPrevious repeat.
class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindReplaceDialog(SQLTextEditor* editor);

    // Fills the boxes from the editor's last search (or its selection) and
    // shows the find or the replace controls.
    void Prepare(bool replace);
    bool ReplaceMode() const { return m_replace; }

private:
    SQLTextEditor::Search Current() const;
    void FindNextClicked();
    void ReplaceClicked();
    void ReplaceAllClicked();
    void UpdateButtons();
    void NotFound();

    SQLTextEditor* m_editor;
    QLineEdit* txtFind;
    QLabel* lblReplace;
    QLineEdit* txtReplace;
    QCheckBox* chkMatchCase;
    QCheckBox* chkWholeWord;
    QRadioButton* optUp;
    QRadioButton* optDown;
    QPushButton* cmdFindNext;
    QPushButton* cmdReplace;
    QPushButton* cmdReplaceAll;
    QPushButton* cmdClose;
    bool m_replace = false;
};
