#include "app/startup/frmProjectBrowser.h"

#include "core/TAVROProjects.h"
#include "platform/ui/UiService.h"

bool frmProjectBrowser::ProjectBrowser(std::shared_ptr<TAVROProjects> Projects, bool /*Modal*/)
{
    const int count = Projects ? Projects->Count() : 0;
    const QString text =
        QStringLiteral("No project could be opened, and the project browser is not available yet.\r\n\r\n"
                       "Stored projects: %1.\r\n\r\n"
                       "To set up the demo project, run \"tavro-admin demo <folder>\" and start again.")
            .arg(count);
    ui::msgBox(text, ui::Icon::Information, ui::Buttons::OK, QStringLiteral("Project Browser"));
    return false;
}
