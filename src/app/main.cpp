// The workbench: the splash window runs the start-up steps, then the main
// window (or the project browser) carries the run.
#include "app/mdiMain.h"
#include "app/startup/modStatup.h"
#include "core/HelpIntegration.h"
#include "core/widgets/frmLoginPrompt.h"
#include "database/TAVRODatabase.h"
#include "editors/dialogs/frmItemHistory.h"
#include "platform/base/Heap.h"
#include "platform/dbserver/Server.h"
#include "platform/help/qt/QtHelpViewer.h"
#include "platform/ui/qt/QtUiService.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::tuneHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Drevix"));
    QApplication::setOrganizationName(QStringLiteral("Kolmstead"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));

    ui::setService(std::make_shared<ui::QtService>());
    help::setViewer(std::make_shared<help::QtViewer>());
    frmLoginPrompt::InstallLoginPrompts();
    frmItemHistory::InstallForEditors();
    dbserver::registerEmbeddedServer();
    setMainWindowProvider([] { return std::make_shared<mdiMain>(); });

    modStatup::Main();
    const int code = app.exec();

    // Windows and the help service go before the application object.
    gDatabase.reset();
    setMainWindowProvider({});
    gHelp.reset();
    help::setViewer(nullptr);
    return code;
}
