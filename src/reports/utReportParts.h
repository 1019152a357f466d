#pragma once

#include <QFont>
#include <QString>

class QObject;
class TppBand;
class TppLabel;
class TppPrintPreview;
class TDataSource;
class TVhMSQuery;
class TVhConfigInfo;
class TVhSQLDatabase;

// What the charge reports share: their own connection to the configuration
// database, their font, their titles and their footer.

// The site's configuration info; none for a report given its own connection
// string, which then needs no site.
TVhConfigInfo* NewSiteConfigInfo(QObject* AOwner, const QString& AConnectString);
// A connection to database "CFG" named through AConfigInfo, owned by AOwner;
// with AConnectString, a connection to that database without a site instead.
TVhSQLDatabase* NewCfgConnection(QObject* AOwner, TVhConfigInfo* AConfigInfo, const QString& AConnectString);
// The report's query "qryFSS_AFIS" of the charges on AConnection, read once per
// print, and its data source "dtsFSS_AFIS" in ASource.
TVhMSQuery* NewChargeQuery(QObject* AOwner, TVhSQLDatabase* AConnection, const QString& ASql, TDataSource*& ASource);
// Arial (drawn with a font of the same metrics) in APointSize points.
QFont ReportFont(double APointSize, bool ABold = false);
// "Printed By: " and the user, then the moment of the call in the user's format.
QString PrintedByText(const QString& AUserName);
// The agency's name and under it "Charge Configuration", both 12 pt bold and
// centred across AWidthMM; returns the agency's label.
TppLabel* AddReportTitles(TppBand& AHeader, double AWidthMM);
// The footer's "Printed By" line at the left, 10 pt.
TppLabel* AddPrintedBy(TppBand& AFooter);
// The preview of both reports: maximised and zoomed to the page's width.
void ShowMaximisedAtPageWidth(TppPrintPreview& APreview);
