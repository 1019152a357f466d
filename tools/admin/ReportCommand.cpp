/*
 * Prints a charge detail or summary report to a PDF file through the matching report form, built
 * without a parent window on the request's connection.
 */
#include "ReportCommand.h"

#include "db/VhDBLib.h"
#include "db/VhSQLDatabase.h"
#include "platform/os/OsServices.h"
#include "reports/fmChargeDetailReport.h"
#include "reports/fmChargeSummaryReport.h"

namespace {

// The name of the site's primary agency, "XXXX" when it has none, as the program's agency lookup answers.
QString PrimaryAgencyName(TMSConnection& AConnection) {
    // PRIMARY is quoted as a reserved word; among several primary agencies the first abbreviation
    // wins, and a NULL name turns empty.
    const QString name =
        GetSQLValue(&AConnection, QStringLiteral("SELECT ORG FROM CFGAGNCY WHERE \"PRIMARY\" = TRUE "
                                                 "ORDER BY ORG_ABBREV LIMIT 1"))
            .toString()
            .trimmed();
    return name.isEmpty() ? QStringLiteral("XXXX") : name;
}

} // namespace

void WriteChargeReport(const TChargeReportRequest& ARequest) {
    const QString userName = os::LogonUserName();
    if (ARequest.Kind == TChargeReportKind::Detail) {
        TfrmChargeDetailReport report(nullptr, ARequest.ConnectString);
        report.PrintToFile(ARequest.ChargeKey, userName, PrimaryAgencyName(*report.dbCfg), ARequest.FileName);
    } else {
        TfrmChargeSummaryReport report(nullptr, ARequest.ConnectString);
        report.PrintToFile(userName, PrimaryAgencyName(*report.dbCfg), ARequest.FileName);
    }
}
