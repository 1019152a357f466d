#pragma once

#include "platform/core/Component.h"

#include <QString>

class TDataSource;
class TppDBPipeline;
class TppLabel;
class TppPrintPreview;
class TppReport;
class TVhConfigInfo;
class TVhMSQuery;
class TVhSQLDatabase;

// The summary report: every active charge on a line of its own, ordered by
// number and then level, under the agency's name, with who printed it and
// when; a holder of the report and its data that is never shown.
class TfrmChargeSummaryReport : public TComponent {
    Q_OBJECT
public:
    // With AConnectString the report reads that database instead of the site's "CFG".
    explicit TfrmChargeSummaryReport(QObject* AOwner = nullptr, const QString& AConnectString = {});
    ~TfrmChargeSummaryReport() override;

    // Opens the report in the preview; returns when the preview closes.
    void PrintPreview(const QString& AUserName, const QString& AAgencyName);
    // The same report written into the PDF file AFileName.
    void PrintToFile(const QString& AUserName, const QString& AAgencyName, const QString& AFileName);

    void ppRptFssSummaryPreviewFormCreate(TppPrintPreview& APreview);

    // None for a report on a connection string of its own.
    TVhConfigInfo* VhConfigInfo;
    TVhSQLDatabase* dbCfg;
    TVhMSQuery* qryFSS_AFIS;
    TDataSource* dtsFSS_AFIS;
    TppDBPipeline* ppDBPipeFssSummary;
    TppReport* ppRptFssSummary;
    TppLabel* ppLblSumAgency = nullptr;
    TppLabel* ppLblSumPrintedBy = nullptr;

private:
    void CreateLayout();
    void Prepare(const QString& AUserName, const QString& AAgencyName);
};
