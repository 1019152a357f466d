#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TMSConnection;

// One row of the charge history (table ChargeHistory): a column of a row
// changed, or a whole row inserted or deleted.
struct TChargeHistoryEntry {
    qint64 HistoryID = 0;
    QDateTime ChangedAt;  // in UTC
    QString UserName;
    QString ComputerName;
    QString ProgramName;
    QString TableName;  // FSS_AFIS, FssUcrNibrsXref or FSS_Category
    QString Action;     // INSERT, UPDATE or DELETE
    int ChargeNum = 0;
    QString FSN;         // the charge's number when it changed; empty when unknown
    QString ColumnName;  // the column changed (UPDATE)
    QVariant OldValue;   // null when there was none; the whole row for a DELETE
    QVariant NewValue;   // null when there is none; the whole row for an INSERT
};

// Which history to read; every entry when nothing is set.
struct TChargeHistoryFilter {
    // The charge with this internal number, with its codes and categories.
    int ChargeNum = 0;
    // The charges that have or once had this charge number (FSN).
    QString ChargeNumber;
    // Changes from this moment on.
    QDateTime Since;
};

// The entries of the history that the filter selects, newest first.
QList<TChargeHistoryEntry> ReadChargeHistory(TMSConnection& AConnection, const TChargeHistoryFilter& AFilter);

// What the entry's table holds, as users call it: "Charge", "UCR/NIBRS Code", "Crime Category".
QString ChargeHistoryTableCaption(const QString& ATableName);
// What happened: "Added", "Changed" or "Deleted".
QString ChargeHistoryActionCaption(const QString& AAction);
// Whether a whole row is written with the keys the database gives rows
// (UNIQUEKEY, ChargeNum), which users do not see elsewhere.
enum class TRowKeys { Shown, Left };
// A whole row as stored in the history (a JSON object of column texts),
// written "COLUMN: value" for its columns that have a value, separated by
// "; "; any other text as it stands.
QString ChargeHistoryValueText(const QVariant& AValue, TRowKeys AKeys = TRowKeys::Shown);
