#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class TDacEngine;

// One statement writing many rows: lists of values, all bound (in the
// engine's own placeholders, by position), between the statement's head and
// tail, e.g. "INSERT INTO T (A, B) VALUES " + "(?1, ?2), (?3, ?4)".
class TRowsStatement {
public:
    TRowsStatement(TDacEngine* AEngine, QString AHead, QString ATail = QString())
        : FEngine(AEngine), FHead(std::move(AHead)), FTail(std::move(ATail)) {}

    void AddRow(const QVariantList& AValues);
    // A list of single values, e.g. for "... WHERE K IN (" + "?1, ?2" + ")".
    void AddValue(const QVariant& AValue);
    int PendingRows() const { return int(FRows.size()); }
    // Runs the statement when it holds rows, and starts over; returns the rows affected.
    qint64 Flush();

private:
    TDacEngine* FEngine;
    QString FHead;
    QString FTail;
    QStringList FRows;
    QVariantList FValues;
};
