#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The check at start-up that the run-time components the program needs are
// there, and the dialog that lists the missing ones with a download address.
class frmSystem : public QDialog {
    Q_OBJECT

public:
    // Whether a component can be used under an identifier: the bare name, or the
    // name followed by ".Major" or ".Major.Minor". A versioned identifier counts
    // when the component's major version equals Major and its minor version is
    // at least Minor, as newer releases answer for the older identifiers.
    using Probe = std::function<bool(const QString& progId)>;

    struct Requirement {
        QString ProgID;
        int MajorFrom;
        int MajorTo;
        int MinorFrom; // -1: no minor versions are tried
        int MinorTo;
        QString Name;
        QString MinVersion;
        QString URL;
    };

    // In probe order.
    static const QList<Requirement>& Requirements();

    // Asks this process's own run-time libraries: the version store's SQLite,
    // the ODBC driver manager and Qt's SVG image support.
    static bool RuntimeProbe(const QString& progId);

    // True when nothing is missing (no window is shown); otherwise shows the
    // dialog modally and answers True only when the user chose to continue.
    static bool SystemRequirementsOK(const Probe& probe = RuntimeProbe, QWidget* parent = nullptr);

    // The first version the probe accepts, newest first: "0" for the bare
    // identifier, "Major.Minor", or "Major" alone; "" when none.
    static QString FindComponentVersion(const Probe& probe, const QString& ProgID, int MajorFrom, int MajorTo,
                                        int MinorFrom, int MinorTo);

    explicit frmSystem(QWidget* parent = nullptr);

    // One row per missing component: name, minimum version, address.
    void ShowMissing(const QList<Requirement>& missing);
    // What the dialog answered when it closed.
    bool Result() const { return mResult; }

    QLabel* lblError;
    QLabel* imgSqlServerError;
    QTreeWidget* lvwError;
    QPushButton* cmdContinue;
    QPushButton* cmdClose;

private:
    void lvwError_ItemClick(QTreeWidgetItem* Item);
    void cmdContinue_Click();
    void cmdClose_Click();

    bool mResult = false;
};
