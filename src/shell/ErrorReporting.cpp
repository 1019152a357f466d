/*
 * Joins the site's error reporting to the process-wide crash reporter by handing it two
 * registration callbacks, one for notify handlers and one for custom data handlers. It then
 * installs the reporter. Teardown uninstalls the reporter before the site's reporting.
 */
#include "shell/ErrorReporting.h"

#include "errorreport/VarnholtEurekaProcs7.h"
#include "platform/crash/CrashReporter.h"

TErrorReporting::TErrorReporting() {
    crash::TCrashReporter& reporter = crash::TCrashReporter::Instance();
    InstallErrorReporting(
        [&reporter](crash::TNotifyHandler AHandler, bool AFirst) {
            reporter.AddNotifyHandler(std::move(AHandler), AFirst);
        },
        [&reporter](crash::TCustomDataHandler AHandler, bool AFirst) {
            reporter.AddCustomDataHandler(std::move(AHandler), AFirst);
        });
    reporter.Install();
}

TErrorReporting::~TErrorReporting() {
    crash::TCrashReporter::Instance().Uninstall();
    UninstallErrorReporting();
}

void OfferKeptErrorReports() {
    crash::TCrashReporter& reporter = crash::TCrashReporter::Instance();
    // Uses the reporter's current options, so the offer follows whatever settings are installed at
    // the time.
    reporter.OfferKeptReports(reporter.CurrentOptions());
}
