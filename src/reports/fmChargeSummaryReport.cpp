/*
 * Lists every active charge, one line each, ordered by charge number and then by level descending.
 * The kColumns table drives both the column titles in the header and the matching values in the
 * detail band, so a column is added or moved in one place. Place gives a title and its value the
 * same font, position and width, so each title stands over its values. Prepare sets the captions
 * and opens the query before the report prints or goes to a file.
 */
#include "reports/fmChargeSummaryReport.h"

#include "config/VhConfigInfo.h"
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"
#include "platform/report/ppDBPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/ui/DataSource.h"
#include "reports/utReportParts.h"

namespace {

// The column titles sit 15.9 mm down the header, the rule 3.1 mm below them and the header ends at
// 19.3 mm.
constexpr double kColumnTitlesTopMM = 15.9;
constexpr double kRuleTopMM = 19.0;
// A line of 8 pt.
constexpr double kLineHeightMM = 3.2;
// A charge number wider than its column prints smaller, down to this size, rather
// than break over two lines where a reader takes its end for another value; the
// neighbouring column leaves no room to widen it.
constexpr double kChargeNumberMinPt = 6.0;

// A column of the list: its title and field, where it stands and how it prints.
struct TColumn {
    const char* Title;
    const char* Field;
    double LeftMM;
    double WidthMM;
    Qt::Alignment Alignment;
    // A growing column wraps at its width and stretches the line's height.
    bool Grows;
    // Moves to the next page whole rather than run over the page's end.
    bool KeepTogether;
    // Prints smaller, down to this size, where that keeps it on one line; 0: never.
    double MinFontPt;
};

// Columns run left to right, separated by gaps of under 2 mm; the description, from 116.2 mm to
// 188.4 mm, is the only one kept whole across pages.
constexpr TColumn kColumns[] = {
    {"Charge #", "FSN", 0.5, 17.5, Qt::AlignLeft, true, false, kChargeNumberMinPt},
    {"AON", "AON", 18.8, 8.2, Qt::AlignLeft, false, false, 0},
    {"REF", "REF_NUM", 27.5, 23.0, Qt::AlignLeft, false, false, 0},
    {"ACL", "ACL", 51.6, 6.9, Qt::AlignHCenter, false, false, 0},
    {"ACD", "ACD", 59.8, 7.4, Qt::AlignHCenter, false, false, 0},
    {"JUV", "JUV", 68.3, 7.1, Qt::AlignHCenter, false, false, 0},
    {"Charge", "FCICCODEV", 76.5, 38.6, Qt::AlignLeft, true, false, 0},
    {"Description", "FSDESC", 116.2, 72.2, Qt::AlignLeft, true, true, 0},
};

// Fonts and heights are the same for titles and values, one 8 pt line of 3.2 mm each.
void Place(TppCustomText& AText, const TColumn& AColumn, double ATopMM) {
    AText.Font = ReportFont(8);
    AText.Alignment = AColumn.Alignment;
    AText.LeftMM = AColumn.LeftMM;
    AText.TopMM = ATopMM;
    AText.WidthMM = AColumn.WidthMM;
    AText.HeightMM = kLineHeightMM;
}

} // namespace

TfrmChargeSummaryReport::TfrmChargeSummaryReport(QObject* AOwner, const QString& AConnectString) : TComponent(AOwner) {
    VhConfigInfo = NewSiteConfigInfo(this, AConnectString);
    dbCfg = NewCfgConnection(this, VhConfigInfo, AConnectString);
    // No parameter: every active charge is read.
    qryFSS_AFIS = NewChargeQuery(this, dbCfg, QStringLiteral("SELECT\n"
                                             "  UniqueKey, FSN, AON, Ref_Num, ACL, ACD, Juv, FCICCODEV, FSDESC\n"
                                             "FROM\n"
                                             "  FSS_AFIS\n"
                                             "WHERE\n"
                                             "  Inactive = FALSE\n"
                                             "ORDER BY\n"
                                             "  FSN,  ACL DESC"),
                                 dtsFSS_AFIS);
    ppDBPipeFssSummary = new TppDBPipeline(this);
    ppDBPipeFssSummary->SetName(QStringLiteral("ppDBPipeFssSummary"));
    ppDBPipeFssSummary->SetUserName(QStringLiteral("DBPipeFssSummary"));
    // Unlike the detail report, no record range is set, so the pipeline feeds every row of the
    // query.
    ppDBPipeFssSummary->SetDataSource(dtsFSS_AFIS);
    ppRptFssSummary = new TppReport(this);
    ppRptFssSummary->SetName(QStringLiteral("ppRptFssSummary"));
    ppRptFssSummary->SetDataPipeline(ppDBPipeFssSummary);
    ppRptFssSummary->OnPreviewFormCreate = [this](TppPrintPreview& APreview) {
        ppRptFssSummaryPreviewFormCreate(APreview);
    };
    CreateLayout();
}

TfrmChargeSummaryReport::~TfrmChargeSummaryReport() = default;

void TfrmChargeSummaryReport::CreateLayout() {
    TppPageSetup& setup = ppRptFssSummary->PrinterSetup();
    setup.FileTitle = QStringLiteral("Charge Summary");
    setup.TopMarginMM = setup.BottomMarginMM = 6.35;
    // The side margins are twice the top and bottom ones.
    setup.LeftMarginMM = setup.RightMarginMM = 12.7;
    TppBand& header = ppRptFssSummary->Header();
    header.HeightMM = 19.3;
    ppLblSumAgency = AddReportTitles(header, setup.PrintableWidthMM());
    TppBand& detail = ppRptFssSummary->Detail();
    // The detail band is one line tall; a wrapped column stretches it.
    detail.HeightMM = kLineHeightMM;
    for (const TColumn& column : kColumns) {
        auto* title = header.Add<TppLabel>();
        Place(*title, column, kColumnTitlesTopMM);
        title->Caption = QLatin1String(column.Title);
        auto* value = detail.Add<TppDBText>();
        // Values stand at the top of the detail band, under their titles in the header.
        Place(*value, column, 0);
        value->DataField = QLatin1String(column.Field);
        value->WordWrap = column.Grows;
        value->Stretch = column.Grows;
        value->KeepTogether = column.KeepTogether;
        // A MinFontPt of 0 keeps the value at 8 pt; only the charge number may shrink, down to 6
        // pt.
        value->MinFontPt = column.MinFontPt;
    }
    // A 0.75 pt rule across the printable width separates the titles from the list.
    auto* rule = header.Add<TppLine>();
    rule->TopMM = kRuleTopMM;
    rule->WidthMM = setup.PrintableWidthMM();
    rule->WeightPt = 0.75;
    ppRptFssSummary->Footer().HeightMM = 4.2;
    ppLblSumPrintedBy = AddPrintedBy(ppRptFssSummary->Footer());
}

void TfrmChargeSummaryReport::Prepare(const QString& AUserName, const QString& AAgencyName) {
    ppLblSumPrintedBy->Caption = PrintedByText(AUserName);
    ppLblSumAgency->Caption = AAgencyName;
    // Opened without parameters, after both captions are set.
    qryFSS_AFIS->Open();
}

void TfrmChargeSummaryReport::PrintPreview(const QString& AUserName, const QString& AAgencyName) {
    Prepare(AUserName, AAgencyName);
    // Opens the preview and returns once it closes.
    ppRptFssSummary->Print();
}

void TfrmChargeSummaryReport::PrintToFile(const QString& AUserName, const QString& AAgencyName,
                                          const QString& AFileName) {
    Prepare(AUserName, AAgencyName);
    ppRptFssSummary->PrintToFile(AFileName);
}

void TfrmChargeSummaryReport::ppRptFssSummaryPreviewFormCreate(TppPrintPreview& APreview) {
    // Runs through OnPreviewFormCreate each time the preview window is made.
    ShowMaximisedAtPageWidth(APreview);
}
