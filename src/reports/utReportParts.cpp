/*
 * Builds the pieces the charge reports share: the site's config info, the connection to "CFG", the
 * charge query with its data source, the report font, and the header and footer labels. The config
 * info comes first and goes to NewCfgConnection, whose connection NewChargeQuery binds. With a
 * connection string of its own, the config info is null and the connection uses the string
 * instead. AddReportTitles hands back the agency's label with an empty caption, and AddPrintedBy a
 * label with no caption, for the report to fill.
 */
#include "reports/utReportParts.h"

#include "config/VhConfigInfo.h"
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"
#include "platform/core/DateTimeText.h"
#include "platform/report/ppComponents.h"
#include "platform/report/ppPreview.h"
#include "platform/ui/DataSource.h"

#include <QDateTime>

namespace {

// The second title starts one title height down, below the first at 0, so the two lines stack with
// no gap.
constexpr double kTitleTopMM = 5.8;
// A title's box: one line of 12 pt.
constexpr double kTitleHeightMM = 5.8;

// Adds a bold 12 pt label centred across AWidthMM at ATopMM, one title line high, and returns it
// so its caption can be set later.
TppLabel* AddTitle(TppBand& AHeader, double ATopMM, double AWidthMM, const QString& ACaption) {
    auto* label = AHeader.Add<TppLabel>();
    label->Font = ReportFont(12, true);
    label->Alignment = Qt::AlignHCenter;
    label->TopMM = ATopMM;
    label->WidthMM = AWidthMM;
    label->HeightMM = kTitleHeightMM;
    label->Caption = ACaption;
    return label;
}

} // namespace

TVhConfigInfo* NewSiteConfigInfo(QObject* AOwner, const QString& AConnectString) {
    // A connection string of its own means no site lookup, so no config info is made and the
    // caller gets null.
    if (!AConnectString.isEmpty())
        return nullptr;
    auto* configInfo = new TVhConfigInfo(AOwner);
    configInfo->SetName(QStringLiteral("VhConfigInfo"));
    return configInfo;
}

TVhSQLDatabase* NewCfgConnection(QObject* AOwner, TVhConfigInfo* AConfigInfo, const QString& AConnectString) {
    auto* connection = new TVhSQLDatabase(AOwner);
    connection->SetName(QStringLiteral("dbCfg"));
    connection->Options()->SetProviderSetting({TProviderValueType::Text, QStringLiteral("SQLOLEDB.1")});
    // Empty: the site's config info supplies the server. Otherwise the string is used as given and
    // no login dialog is shown.
    if (AConnectString.isEmpty()) {
        connection->SetVhConfigInfo(AConfigInfo);
    } else {
        connection->SetConnectString(AConnectString);
        connection->SetLoginPrompt(false);
    }
    connection->SetProgramName(QStringLiteral("CFG"));
    return connection;
}

TVhMSQuery* NewChargeQuery(QObject* AOwner, TVhSQLDatabase* AConnection, const QString& ASql, TDataSource*& ASource) {
    auto* query = new TVhMSQuery(AOwner);
    query->SetName(QStringLiteral("qryFSS_AFIS"));
    query->SetConnection(AConnection);
    query->SetSQL(ASql);
    query->SetRefreshOptions({});
    ASource = new TDataSource(AOwner);
    ASource->SetName(QStringLiteral("dtsFSS_AFIS"));
    ASource->SetDataSet(query);
    return query;
}

QFont ReportFont(double APointSize, bool ABold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(APointSize);
    font.setBold(ABold);
    return font;
}

QString PrintedByText(const QString& AUserName) {
    // The time is read at the call, so the text shows when the label was filled, not when a page
    // is printed.
    return QStringLiteral("Printed By: ") + AUserName + QLatin1Char(' ') +
           ShortDateLongTime(QDateTime::currentDateTime());
}

TppLabel* AddReportTitles(TppBand& AHeader, double AWidthMM) {
    // The agency's title goes at the top with an empty caption; its label is the one returned.
    TppLabel* agency = AddTitle(AHeader, 0, AWidthMM, QString());
    AddTitle(AHeader, kTitleTopMM, AWidthMM, QStringLiteral("Charge Configuration"));
    return agency;
}

TppLabel* AddPrintedBy(TppBand& AFooter) {
    auto* label = AFooter.Add<TppLabel>();
    // No width is set; AutoSize widens the label to fit the user name and time.
    label->Font = ReportFont(10);
    label->AutoSize = true;
    return label;
}

void ShowMaximisedAtPageWidth(TppPrintPreview& APreview) {
    // The maximised flag is added to the current state rather than replacing it, so other state
    // flags are kept.
    APreview.setWindowState(APreview.windowState() | Qt::WindowMaximized);
    APreview.SetZoomSetting(TppZoomSetting::zsPageWidth);
}
