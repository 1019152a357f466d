#include "shell/Application.h"
#include "shell/Startup.h"
#include "shell/VhHtmlHelp.h"
#include "shell/utDisableProcessWindowsGhosting.h"

int main(int argc, char** argv) {
    DisableWindowsGhosting();
    TApplication application(argc, argv);
    const TVhHtmlHelpInstallation htmlHelp;
    return RunApplication(StartupItems());
}
