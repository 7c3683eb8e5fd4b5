#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Edits an object's description. While the text box has the focus, Enter,
// Escape and Tab are typed into it: the buttons give up their default and
// cancel roles and their tab stops until it loses the focus.
class frmItemDescription : public QDialog {
    Q_OBJECT
public:
    explicit frmItemDescription(QWidget* parent = nullptr);

    // True when the user saved: NewText then holds the text as typed (not
    // trimmed, possibly blank). False when cancelled: NewText is "".
    static bool GetDescription(const QString& Current, QString& NewText, QWidget* parent = nullptr);

    QLabel* Label1;
    QPlainTextEdit* txtDescription;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdOK_Click();
    void SetButtonRoles(bool On);

    QString m_description;
    bool m_cancelled = true;
};
