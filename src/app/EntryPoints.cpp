#include "app/EntryPoints.h"

#include "app/frmAbout.h"
#include "core/widgets/EventGuard.h"
#include "docgen/frmDocumentGenerationStart.h"
#include "editors/dialogs/frmRenameObject.h"
#include "editors/frmEditObjectText.h"
#include "core/TAVROVersionedObject.h"
#include "platform/ui/UiService.h"

namespace EntryPoints {

void NotAvailableYet(const QString& Feature)
{
    ui::msgBox(Feature + QStringLiteral(" is not available yet."), ui::Icon::Information, ui::Buttons::OK, kAppTitle);
}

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

void OpenPermissionsEditor(QWidget*, TAVRODatabase&, const std::shared_ptr<TAVRODBObject>&)
{
    NotAvailableYet(QStringLiteral("The permissions editor"));
}

QString AskNewName(QWidget*, TAVRODatabase& Db, const QString& OldName, const QString& ObjectOwner)
{
    return frmRenameObject::RenameItem(Db, OldName, ObjectOwner);
}

void OpenSQLQuery(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("The SQL query window"));
}

bool ShowDeletedItems(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("Undeleting items"));
    return false;
}

bool StartRecompile(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("Recompiling"));
    return false;
}

void ShowOptions(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("The options dialog"));
}

void AboutBox(QWidget* Owner)
{
    frmAbout::AboutBox(1, Owner);
}

bool StartSync(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("Synchronizing SQL and VSS"));
    return false;
}

void StartScriptGenerator(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("The script generator"));
}

void StartDocumentGeneration(QWidget* Owner, TAVRODatabase& Db)
{
    frmDocumentGenerationStart::StartDocumentGeneration(Db, Owner);
}

} // namespace EntryPoints
