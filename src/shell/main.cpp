/*
 * Program entry point. A fatal-report run is handled before any application object exists.
 * Otherwise the program creates the application and exits with 1 when no site configuration is
 * found. It then keeps error reporting, fatal reporting and help installed for the whole run, and
 * destroys them in reverse order.
 */
#include "shell/Application.h"
#include "shell/ErrorReporting.h"
#include "shell/FatalReporting.h"
#include "shell/Startup.h"
#include "shell/VhHtmlHelp.h"
#include "shell/utDisableProcessWindowsGhosting.h"

int main(int argc, char** argv) {
    if (IsFatalReportRun(argc, argv))
        return RunFatalReportProcess(argc, argv);
    DisableWindowsGhosting();
    TApplication application(argc, argv);
    if (!SiteConfigurationFound())
        return 1;
    const TErrorReporting errorReporting;
    const TFatalReporting fatalReporting;
    const TVhHtmlHelpInstallation htmlHelp;
    return RunApplication(StartupItems());
}
