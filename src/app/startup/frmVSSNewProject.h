#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the name of a new version-store folder.
class frmVSSNewProject : public QDialog {
    Q_OBJECT
public:
    explicit frmVSSNewProject(QWidget* parent = nullptr);

    // Shows the prompt modally; the name as typed (spaces kept), or "" when cancelled.
    static QString NewVSSProjectName(QWidget* parent = nullptr);

    // The name OK accepted; "" until then.
    const QString& Answer() const { return m_answer; }

    QLineEdit* txtVSSProject;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void cmdOK_Click();

    QString m_answer;
};
