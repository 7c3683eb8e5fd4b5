#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TAVRODatabase;

// Asks for the new name of a database object. It only checks the text and
// answers it; the caller renames the object.
class frmRenameObject : public QDialog {
    Q_OBJECT
public:
    explicit frmRenameObject(QWidget* parent = nullptr);

    // Shows the dialog modally; the accepted name, or "" when the user cancelled.
    // sdbCurrent is not used.
    static QString RenameItem(TAVRODatabase& sdbCurrent, const QString& strOldName, const QString& strOwner);

    // Sets the dialog up for one object without showing it.
    void Prepare(const QString& strOldName, const QString& strOwner);
    // The accepted name; "" until Rename succeeded.
    QString NewName() const { return m_cancelled ? QString() : m_newName; }

    QLabel* Label1;
    QLabel* lblOldName;
    QLabel* Label2;
    QLabel* lblOwner;
    QLineEdit* txtNewName;
    QLabel* lblOwnerClose;
    QPushButton* cmdRename;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ArrangeRenameControls();
    void cmdRename_Click();
    void invalid(const QString& text);
    int px(double twips) const;

    QString m_oldName;
    QString m_owner;
    QString m_newName;
    bool m_cancelled = true;
};
