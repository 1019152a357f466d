/*
 * Fills the charge list's hooks with the about box and the two report previews. Each preview
 * builds a report object on the stack, shows it, and destroys it when the preview returns.
 */
#include "shell/ChargeListHooks.h"

#include "charges/ChargeListHooks.h"
#include "reports/fmChargeDetailReport.h"
#include "reports/fmChargeSummaryReport.h"
#include "shell/fmAbout.h"

void SetChargeListHooks() {
    ChargeListHooks.ShowAbout = ShowAboutBox;
    ChargeListHooks.PreviewDetail = [](const QString& AChargeKey, const QString& AUserName,
                                       const QString& AAgencyName) {
        TfrmChargeDetailReport().PrintPreview(AChargeKey, AUserName, AAgencyName);
    };
    ChargeListHooks.PreviewSummary = [](const QString& AUserName, const QString& AAgencyName) {
        TfrmChargeSummaryReport().PrintPreview(AUserName, AAgencyName);
    };
}
