#include "app/EntryPoints.h"

#include "app/mdiMain.h"
#include "core/widgets/EventGuard.h"
#include "editors/dialogs/frmEditObjectPermissions.h"
#include "editors/dialogs/frmOptions.h"
#include "editors/dialogs/frmRecompile.h"
#include "editors/dialogs/frmUndelete.h"
#include "platform/ui/UiService.h"
#include "sync/frmSyncProcess.h"

#include <QPointer>

namespace EntryPoints {

void NotAvailableYet(const QString& Feature)
{
    ui::msgBox(Feature + QStringLiteral(" is not available yet."), ui::Icon::Information, ui::Buttons::OK, kAppTitle);
}

void OpenObjectEditor(QWidget*, TAVRODatabase&, const std::shared_ptr<TAVRODBObject>&)
{
    NotAvailableYet(QStringLiteral("The object editor"));
}

void OpenPermissionsEditor(QWidget*, TAVRODatabase& Db, const std::shared_ptr<TAVRODBObject>& Object)
{
    frmEditObjectPermissions::Open(Db, Object);
}

void OpenSQLQuery(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("The SQL query window"));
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

void AboutBox(QWidget*)
{
    NotAvailableYet(QStringLiteral("The About box"));
}

bool StartSync(QWidget*, TAVRODatabase& Db)
{
    return frmSyncProcess::StartSync(Db);
}

void StartScriptGenerator(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("The script generator"));
}

void StartDocumentGeneration(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("AutoDoc"));
}

} // namespace EntryPoints
