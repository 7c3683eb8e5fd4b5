/*
 * Defines the run's shared database pointer and the entry routine, which makes the help service
 * once and then starts the splash window.
 */
#include "app/startup/modStatup.h"

#include "app/startup/frmInitialize.h"
#include "core/HelpIntegration.h"
#include "database/TAVRODatabase.h"

std::shared_ptr<TAVRODatabase> gDatabase;

namespace modStatup {

void Main()
{
    if (!gHelp)
        gHelp = std::make_unique<HelpIntegration>();
    frmInitialize::StartTAVRO();
}

} // namespace modStatup
