#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QRadioButton;
class TAVRODatabase;

// Asks what to do with the changes of a modified object editor that closes:
// the stored default without a window when it is valid for the kind of
// object and the chooser is switched off, else the user's choice among the
// options built at run time (SaveChangesAction codes).
class frmEditObjectTextSavePrompt : public QDialog {
    Q_OBJECT
public:
    explicit frmEditObjectTextSavePrompt(QWidget* parent = nullptr);

    static qint32 ChangesMade(const TAVRODatabase& Database, bool IsNew, QWidget* parent = nullptr);
    // Whether Default is one of the codes offered for that kind of object.
    static bool IsValidDefault(bool IsNew, qint32 Default);

    qint32 Result() const { return m_result; }
    // The run-time option buttons, in the order added (element 0, the
    // template, is not among them).
    const QList<QRadioButton*>& Options() const { return m_options; }

    QLabel* imgQuestion;
    QLabel* lblCaption;
    QRadioButton* optTemplate; // opt(0), hidden
    QLabel* lblSize;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void BuildOptions(bool IsNew, qint32 Default);

private:
    void ArrangeOptions(qint32 Default);
    void ClearOptions();
    void AddOption(const QString& Caption, qint32 Code);
    void cmdOK_Click();

    QList<QRadioButton*> m_options;
    qint32 m_result = 0;
};
