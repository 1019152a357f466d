#pragma once

#include <QDateTime>
#include <QHash>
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
// A whole row as stored in the history (a JSON object of column texts),
// written "COLUMN: value" for its columns that have a value, separated by
// "; "; any other text as it stands. Column names and values stay as stored,
// for readers that take the history apart.
QString ChargeHistoryValueText(const QVariant& AValue);

// The codes, crime categories and violation types a history refers to, as
// users know them ("15 - WEAPONS", "VIOLENT", "FELONY"), by the id stored.
struct TChargeHistoryNames {
    QHash<QString, QString> Codes;
    QHash<QString, QString> Categories;
    QHash<QString, QString> ViolationTypes;
};
// Reads the names of everything the entries refer to, one statement per
// table; a whole row's own copy of a name stands in for one gone from its table.
TChargeHistoryNames ReadChargeHistoryNames(TMSConnection& AConnection, const QList<TChargeHistoryEntry>& AEntries);
// A column of a table of the history as the edit window labels it ("Bond Amount").
QString ChargeHistoryFieldCaption(const QString& ATableName, const QString& AColumnName);
// A value of an entry as the edit window shows it: captions for column names,
// amounts in the money form, "Yes" and "No" for the tick boxes, codes,
// categories and violation types by name; a whole row without the keys the
// database gave it.
QString ChargeHistoryDisplayText(const TChargeHistoryEntry& AEntry, const QVariant& AValue,
                                 const TChargeHistoryNames& ANames);
