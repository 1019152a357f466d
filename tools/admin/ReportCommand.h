#pragma once

#include <QString>

// The charge reports without a display, for scripts and for checking.
enum class TChargeReportKind { Detail, Summary };

struct TChargeReportRequest {
    TChargeReportKind Kind = TChargeReportKind::Summary;
    QString ConnectString;
    QString FileName;
    // The UniqueKey of the charge of a detail report.
    QString ChargeKey;
};

// Writes the report on the database of the request into its PDF file, printed
// by the logon user for the site's primary agency.
void WriteChargeReport(const TChargeReportRequest& ARequest);
