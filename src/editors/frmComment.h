#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The check-in comment. The comment is not validated: an empty one is fine.
class frmComment : public QDialog {
    Q_OBJECT
public:
    explicit frmComment(QWidget* parent = nullptr);

    // True when the user pressed OK: Comment then holds the text as typed.
    // False when cancelled: Comment is then "".
    static bool GetComment(QString& Comment, QWidget* parent = nullptr);

    QLineEdit* txtComment;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    QString m_comment;
    bool m_cancelled = true;
};
