#include "app/EntryPoints.h"

#include "core/widgets/EventGuard.h"
#include "platform/ui/UiService.h"

namespace EntryPoints {

void NotAvailableYet(const QString& Feature)
{
    ui::msgBox(Feature + QStringLiteral(" is not available yet."), ui::Icon::Information, ui::Buttons::OK, kAppTitle);
}

void OpenObjectEditor(QWidget*, TAVRODatabase&, const std::shared_ptr<TAVRODBObject>&)
{
    NotAvailableYet(QStringLiteral("The object editor"));
}

void OpenPermissionsEditor(QWidget*, TAVRODatabase&, const std::shared_ptr<TAVRODBObject>&)
{
    NotAvailableYet(QStringLiteral("The permissions editor"));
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

void AboutBox(QWidget*)
{
    NotAvailableYet(QStringLiteral("The About box"));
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

void StartDocumentGeneration(QWidget*, TAVRODatabase&)
{
    NotAvailableYet(QStringLiteral("AutoDoc"));
}

} // namespace EntryPoints
