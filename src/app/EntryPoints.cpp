#include "app/EntryPoints.h"

#include "app/frmAbout.h"
#include "app/mdiMain.h"
#include "core/TAVROVersionedObject.h"
#include "core/widgets/EventGuard.h"
#include "docgen/frmDocumentGenerationStart.h"
#include "editors/dialogs/frmEditObjectPermissions.h"
#include "editors/dialogs/frmOptions.h"
#include "editors/dialogs/frmRecompile.h"
#include "editors/dialogs/frmRenameObject.h"
#include "editors/dialogs/frmUndelete.h"
#include "editors/frmEditObjectText.h"
#include "editors/frmSQLQuery.h"
#include "scripts/frmScriptCreator.h"
#include "sync/frmSyncProcess.h"

#include <QPointer>

namespace EntryPoints {

void OpenObjectEditor(QWidget*, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object)
{
    if (auto versioned = std::dynamic_pointer_cast<TAVROVersionedObject>(Object))
        ::OpenObjectEditor(Db, versioned);
}

void OpenNewObjectEditor(QWidget*, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object,
                         const QString& Text)
{
    if (auto versioned = std::dynamic_pointer_cast<TAVROVersionedObject>(Object))
        ::OpenNewObjectEditor(Db, versioned, Text);
}

void OpenPermissionsEditor(QWidget*, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object)
{
    frmEditObjectPermissions::Open(Db, Object);
}

QString AskNewName(QWidget*, TAVRODatabase& Db, const QString& OldName, const QString& ObjectOwner)
{
    return frmRenameObject::RenameItem(Db, OldName, ObjectOwner);
}

void OpenSQLQuery(QWidget*, TAVRODatabase& Db)
{
    OpenNewSQLQuery(Db);
}

bool ShowDeletedItems(QWidget*, TAVRODatabase& Db)
{
    return frmUndelete::ShowDeletedItems(Db);
}

bool StartRecompile(QWidget*, TAVRODatabase& Db)
{
    return frmRecompile::StartRecompile(Db);
}

void ShowOptions(QWidget* Owner, TAVRODatabase& Db)
{
    // The status bar follows its option at once.
    QPointer<mdiMain> main = qobject_cast<mdiMain*>(Owner);
    frmOptions::ShowOptions(Db, [main](bool Show) {
        if (main)
            main->picStatusBar()->setVisible(Show);
    });
}

void AboutBox(QWidget* Owner)
{
    frmAbout::AboutBox(1, Owner);
}

bool StartSync(QWidget*, TAVRODatabase& Db)
{
    return frmSyncProcess::StartSync(Db);
}

void StartScriptGenerator(QWidget*, TAVRODatabase& Db)
{
    frmScriptCreator::StartScriptGenerator(Db);
}

void StartDocumentGeneration(QWidget* Owner, TAVRODatabase& Db)
{
    frmDocumentGenerationStart::StartDocumentGeneration(Db, Owner);
}

} // namespace EntryPoints
