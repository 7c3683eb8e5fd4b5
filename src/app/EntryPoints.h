#pragma once

#include <QString>

#include <memory>

class QWidget;
class TAVRODatabase;
class TAVRODBObject;

// The windows the main window's commands open that are built elsewhere: the
// document windows and dialogs of the editors, synchronisation, the script
// generator and the documentation generator, each behind one function here.
namespace EntryPoints {

// A new object text editor window showing the object (its OpenObject).
void OpenObjectEditor(QWidget* Owner, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object);
// A new object text editor window for a new object with its first text (its NewObject).
void OpenNewObjectEditor(QWidget* Owner, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object,
                         const QString& Text);
// A new permissions editor window of the object (its EditObjectPermissions).
void OpenPermissionsEditor(QWidget* Owner, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object);
// The rename dialog: the new name, "" when cancelled.
QString AskNewName(QWidget* Owner, TAVRODatabase& Db, const QString& OldName, const QString& ObjectOwner);
// A new SQL query window (its OpenSQLQuery), activated.
void OpenSQLQuery(QWidget* Owner, TAVRODatabase& Db);
// The undelete dialog; true when at least one object was undeleted.
bool ShowDeletedItems(QWidget* Owner, TAVRODatabase& Db);
// The recompile dialog; true when objects failed and were checked out.
bool StartRecompile(QWidget* Owner, TAVRODatabase& Db);
// The options dialog, modal.
void ShowOptions(QWidget* Owner, TAVRODatabase& Db);
// The About box, modal.
void AboutBox(QWidget* Owner);
// The synchronisation run and its results; true when the results changed something.
bool StartSync(QWidget* Owner, TAVRODatabase& Db);
// The script generator wizard, modal.
void StartScriptGenerator(QWidget* Owner, TAVRODatabase& Db);
// The documentation start dialog, modal.
void StartDocumentGeneration(QWidget* Owner, TAVRODatabase& Db);

} // namespace EntryPoints
