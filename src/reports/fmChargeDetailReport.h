#pragma once

#include "platform/core/Component.h"

#include <QString>

class QFont;
class TDataSource;
class TppDBText;
class TppDBPipeline;
class TppLabel;
class TppPrintPreview;
class TppReport;
class TVhConfigInfo;
class TVhMSQuery;
class TVhSQLDatabase;

// The detail report of one active charge under the agency's name, with who
// printed it and when; a holder of the report and its data that is never shown.
class TfrmChargeDetailReport : public TComponent {
    Q_OBJECT
public:
    // With AConnectString the report reads that database instead of the site's "CFG".
    explicit TfrmChargeDetailReport(QObject* AOwner = nullptr, const QString& AConnectString = {});
    ~TfrmChargeDetailReport() override;

    // Opens the report of the charge whose UniqueKey is AChargeKey in the
    // preview; returns when the preview closes.
    void PrintPreview(const QString& AChargeKey, const QString& AUserName, const QString& AAgencyName);
    // The same report written into the PDF file AFileName.
    void PrintToFile(const QString& AChargeKey, const QString& AUserName, const QString& AAgencyName,
                     const QString& AFileName);

    void ppRptFSSDetailPreviewFormCreate(TppPrintPreview& APreview);

    // None for a report on a connection string of its own.
    TVhConfigInfo* VhConfigInfo;
    TVhSQLDatabase* dbCfg;
    TVhMSQuery* qryFSS_AFIS;
    TDataSource* dtsFSS_AFIS;
    TppDBPipeline* ppDBPipeFssDetail;
    TppReport* ppRptFSSDetail;
    TppLabel* ppLblAgency = nullptr;
    TppLabel* ppLblPrintedBy = nullptr;

private:
    void CreateLayout();
    // A bold label right-aligned at the labels' edge and the field's value beside it.
    struct TLine {
        TppLabel* Label;
        TppDBText* Value;
    };
    TLine AddLine(double ATopMM, const QString& ALabel, const QString& AField, const QFont& AValueFont);
    void Prepare(const QString& AChargeKey, const QString& AUserName, const QString& AAgencyName);
};
