#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class TCustomDADataSet;
class TMSConnection;
class TMSQuery;
class TMSTable;

// Small dataset utilities shared by the data modules and windows.

using TArrayOfTCustomDADataSet = QList<TCustomDADataSet*>;

// While true, ReopenWithParams and RefreshKeepingPosition show the hourglass.
extern bool VhDBLibBusyCursor;

// Closes each dataset, sets the named parameters and opens it again. Names are
// separated by ";", "," or blanks; with several names AValue is a list whose
// elements go to the names by position. A failure names the dataset that failed.
void ReopenWithParams(TCustomDADataSet* ADataSet, const QString& AParamNames, const QVariant& AValue);
void ReopenWithParams(const TArrayOfTCustomDADataSet& ADataSets, const QString& AParamNames,
                      const QVariant& AValue);

// Changes the sort clause of queries whose clause differs other than in blanks
// and letter case, reopening those that were open.
void SetOrderBy(TMSQuery* AQuery, const QString& AOrderBy);
void SetOrderBy(const QList<TMSQuery*>& AQueries, const QString& AOrderBy);
void SetOrderFields(TMSTable* ATable, const QString& AFieldNames);

// Reads the dataset again (with new SQL text when given) and returns to the
// row with the same UniqueKey, or stays on the first row.
void RefreshKeepingPosition(TCustomDADataSet* ADataSet, const QString& ASQL = QString());

// The first column of the first row of a query, null when there is no row.
// Values go to the query's parameters in order of appearance; extra values are ignored.
QVariant GetSQLValue(TMSConnection* AConnection, const QString& ASQL, const QVariantList& AValues = {});

// The text without any blank, upper-cased.
QString NormalizeOrderBy(const QString& AText);

// Names of a comma-separated text: commas and blanks separate, double quotes group.
QStringList SplitCommaText(const QString& AText);
