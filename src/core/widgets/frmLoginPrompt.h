#pragma once

#include <QDialog>

class QGridLayout;
class QLineEdit;
class QPushButton;

// What the two log-in windows share: the user name and password boxes, OK and
// Cancel, select-all on focus and F1. The windows only collect the two texts;
// testing the log-in is the caller's. The password box always starts empty and
// in password mode, and the password appears nowhere else.
class frmLoginPrompt : public QDialog {
    Q_OBJECT
public:
    // Lets the user-interface service show these windows for the layers below.
    static void InstallLoginPrompts();

    QLineEdit* txtUserName;
    QLineEdit* txtPwd;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    explicit frmLoginPrompt(QWidget* parent);

    // A read-only box showing what the log-in is for, above the user name.
    QLineEdit* AddDisplayRow(const QString& label, const QString& name, const QString& value);
    // Shows the window modally; on OK writes the two texts to the arguments.
    bool Run(QString& UserName, QString& Password);

    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void cmdOK_Click();
    // Opens the help topic for F1 without Shift, Ctrl or Alt; true when it did.
    bool HelpKey(QKeyEvent* e);

    QGridLayout* m_grid;
    int m_displayRows = 0;
    bool m_cancelled = true;
    QString m_userName;
    QString m_password;
};
