/*
 * Builds the report of one charge in code: the site configuration, a connection, a query over
 * FSS_AFIS filtered by UniqueKey, a pipeline on its data source and the report with header, detail
 * and footer bands. The pipeline is made after the query, from the dtsFSS_AFIS that the query call
 * was given. Prepare sets the header and footer captions and reopens the query with the key before
 * Print or PrintToFile runs. CreateLayout places every label and value of the detail band, and
 * AddLine makes each label-and-value pair.
 */
#include "reports/fmChargeDetailReport.h"

#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"
#include "platform/report/ppDBPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/ui/DataSource.h"
#include "reports/utReportParts.h"

namespace {

// The labels end here and the values start here, in millimetres from the left margin.
constexpr double kLabelRightMM = 26.2;
// Values start 4 mm to the right of where the labels end (30.2 less 26.2).
constexpr double kValueLeftMM = 30.2;
constexpr double kValueWidthMM = 171.5;
constexpr double kDescriptionTopMM = 36.5;
// The violation code sits 5.3 mm below the description, one line of 10 pt, until the description
// grows.
constexpr double kViolationCodeTopMM = 41.8;

} // namespace

TfrmChargeDetailReport::TfrmChargeDetailReport(QObject* AOwner, const QString& AConnectString) : TComponent(AOwner) {
    VhConfigInfo = NewSiteConfigInfo(this, AConnectString);
    dbCfg = NewCfgConnection(this, VhConfigInfo, AConnectString);
    // Only active rows match, so the key of an inactive charge gives an empty report.
    qryFSS_AFIS = NewChargeQuery(this, dbCfg, QStringLiteral("SELECT\n"
                                             "  UniqueKey, FSN, Ref_Num, AON, ACL, ACD, Juv, FCICCODEV, FSDESC, ViolationCode\n"
                                             "FROM\n"
                                             "  FSS_AFIS\n"
                                             "WHERE\n"
                                             "  Inactive = FALSE AND\n"
                                             "  UniqueKey = :UniqueKey\n"
                                             "ORDER BY\n"
                                             "  FSN,  ACL DESC"),
                                 dtsFSS_AFIS);
    ppDBPipeFssDetail = new TppDBPipeline(this);
    ppDBPipeFssDetail->SetName(QStringLiteral("ppDBPipeFssDetail"));
    ppDBPipeFssDetail->SetUserName(QStringLiteral("DBPipeFSS"));
    ppDBPipeFssDetail->SetDataSource(dtsFSS_AFIS);
    // The pipeline reads only the current record, so one detail band prints even if the query
    // returned more rows.
    ppDBPipeFssDetail->SetRangeCurrentRecord(true);
    ppRptFSSDetail = new TppReport(this);
    ppRptFSSDetail->SetName(QStringLiteral("ppRptFSSDetail"));
    ppRptFSSDetail->SetDataPipeline(ppDBPipeFssDetail);
    ppRptFSSDetail->OnPreviewFormCreate = [this](TppPrintPreview& APreview) {
        ppRptFSSDetailPreviewFormCreate(APreview);
    };
    // The layout needs the report and its page setup, so it is built last.
    CreateLayout();
}

TfrmChargeDetailReport::~TfrmChargeDetailReport() = default;

void TfrmChargeDetailReport::CreateLayout() {
    TppPageSetup& setup = ppRptFSSDetail->PrinterSetup();
    setup.FileTitle = QStringLiteral("Charge Detail");
    // Every margin is 6.35 mm.
    setup.LeftMarginMM = setup.TopMarginMM = setup.RightMarginMM = setup.BottomMarginMM = 6.35;
    ppRptFSSDetail->Header().HeightMM = 14.6;
    // The agency label is kept so that Prepare can set its caption.
    ppLblAgency = AddReportTitles(ppRptFSSDetail->Header(), setup.PrintableWidthMM());
    ppRptFSSDetail->Detail().HeightMM = 46.0;
    // The charge number is 12 pt bold; AddLine makes its label bold at the same size.
    AddLine(0, QStringLiteral("Charge"), QStringLiteral("FSN"), ReportFont(12, true));
    const QFont value = ReportFont(10);
    // The lines below stand about 5 mm apart, each in 10 pt.
    AddLine(6.4, QStringLiteral("Reference"), QStringLiteral("REF_NUM"), value);
    AddLine(11.4, QStringLiteral("AON"), QStringLiteral("AON"), value);
    AddLine(16.4, QStringLiteral("Charge Level"), QStringLiteral("ACL"), value);
    AddLine(21.4, QStringLiteral("Charge Degree"), QStringLiteral("ACD"), value);
    AddLine(26.5, QStringLiteral("Juv."), QStringLiteral("JUV"), value);
    AddLine(31.5, QStringLiteral("Code"), QStringLiteral("FCICCODEV"), value);
    // The description grows downward, its lines wrapped at blanks, and pushes the violation code down.
    TppDBText* description =
        AddLine(kDescriptionTopMM, QStringLiteral("Description"), QStringLiteral("FSDESC"), value).Value;
    // AutoSize is off, so the fixed width wraps the text and Stretch lets the height grow with it.
    description->AutoSize = false;
    description->WordWrap = true;
    description->Stretch = true;
    // Starts 5.3 mm tall, the gap down to the violation code, and stretches from there.
    description->HeightMM = kViolationCodeTopMM - kDescriptionTopMM;
    const TLine violationCode =
        AddLine(kViolationCodeTopMM, QStringLiteral("Violation Code"), QStringLiteral("VIOLATIONCODE"), value);
    // Label and value both shift, so the pair moves down together when the description grows above
    // them.
    violationCode.Label->ShiftWithBand = true;
    violationCode.Value->ShiftWithBand = true;
    ppRptFSSDetail->Footer().HeightMM = 13.2;
    // The printed-by label is kept so that Prepare can set its caption.
    ppLblPrintedBy = AddPrintedBy(ppRptFSSDetail->Footer());
}

TfrmChargeDetailReport::TLine TfrmChargeDetailReport::AddLine(double ATopMM, const QString& ALabel,
                                                              const QString& AField, const QFont& AValueFont) {
    auto* label = ppRptFSSDetail->Detail().Add<TppLabel>();
    label->Caption = ALabel;
    // The label takes the value's size in bold, so a 10 pt value gets a 10 pt bold label.
    label->Font = ReportFont(AValueFont.pointSizeF(), true);
    // Right-aligned over a width of 26.2 mm, every label ends at the same edge whatever its
    // length.
    label->Alignment = Qt::AlignRight;
    label->AutoSize = true;
    label->TopMM = ATopMM;
    label->WidthMM = kLabelRightMM;
    auto* value = ppRptFSSDetail->Detail().Add<TppDBText>();
    value->DataField = AField;
    value->Font = AValueFont;
    value->AutoSize = true;
    value->LeftMM = kValueLeftMM;
    value->TopMM = ATopMM;
    value->WidthMM = kValueWidthMM;
    return {label, value};
}

void TfrmChargeDetailReport::Prepare(const QString& AChargeKey, const QString& AUserName,
                                     const QString& AAgencyName) {
    // The captions are set before the query reopens, so both are in place when the report prints.
    ppLblPrintedBy->Caption = PrintedByText(AUserName);
    ppLblAgency->Caption = AAgencyName;
    // The query is reopened with the key, so a second call prints the new charge, not the row from
    // the call before.
    ReopenWithParams(qryFSS_AFIS, QStringLiteral("UniqueKey"), AChargeKey);
}

void TfrmChargeDetailReport::PrintPreview(const QString& AChargeKey, const QString& AUserName,
                                          const QString& AAgencyName) {
    Prepare(AChargeKey, AUserName, AAgencyName);
    // Opens the preview and returns once it closes.
    ppRptFSSDetail->Print();
}

void TfrmChargeDetailReport::PrintToFile(const QString& AChargeKey, const QString& AUserName,
                                         const QString& AAgencyName, const QString& AFileName) {
    Prepare(AChargeKey, AUserName, AAgencyName);
    ppRptFSSDetail->PrintToFile(AFileName);
}

void TfrmChargeDetailReport::ppRptFSSDetailPreviewFormCreate(TppPrintPreview& APreview) {
    // Runs through OnPreviewFormCreate each time the preview window is made.
    ShowMaximisedAtPageWidth(APreview);
}
