/*
 * Assigns the installation check and feedback functions to the shared application hooks, through
 * which they are then called; a second call simply assigns the same functions again.
 */
#include "TesselApp/Tools/Views/ToolsHooks.h"

#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Tools/FeedbackLink.h"
#include "TesselApp/Tools/Views/InstallationCheckWindowController.h"

namespace ToolsHooks {

void install()
{
    ApplicationHooks &hooks = ApplicationHooks::shared();
    hooks.installationCheckIfNeeded = &InstallationCheckWindowController::showIfNeeded;
    hooks.installationCheckNow = &InstallationCheckWindowController::show;
    hooks.sendFeedback = [] { FeedbackLink::open(); };
}

} // namespace ToolsHooks
