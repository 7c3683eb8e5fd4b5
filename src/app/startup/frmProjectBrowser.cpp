#include "app/startup/frmProjectBrowser.h"

#include "core/TAVROProjects.h"
#include "platform/ui/UiService.h"

bool frmProjectBrowser::ProjectBrowser(std::shared_ptr<TAVROProjects> Projects, bool /*Modal*/)
{
    const int count = Projects ? Projects->Count() : 0;
    QString text = QStringLiteral("No project could be opened, and the project browser is not available yet.\r\n\r\n"
                                  "Stored projects: %1.")
                       .arg(count);
    // The demo is the way to a first project; with projects stored it is no help.
    if (count == 0)
        text += QStringLiteral("\r\n\r\nTo set up the demo project, run \"tavro-admin demo <folder>\" and start again.");
    ui::msgBox(text, ui::Icon::Information, ui::Buttons::OK, QStringLiteral("Project Browser"));
    return false;
}
