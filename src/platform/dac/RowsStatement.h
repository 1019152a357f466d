#pragma once

#include <QString>
#include <QVariantList>
#include <vector>

class TDacEngine;

// Writes many rows with a statement whose values stand between its head and
// tail, e.g. "INSERT INTO T (A, B) VALUES " + "(?1, ?2), (?3, ?4)": as one
// statement of all rows where the engine has a server to travel to, else as
// one prepared statement run once per row. Every value is bound.
class TRowsStatement {
public:
    TRowsStatement(TDacEngine* AEngine, QString AHead, QString ATail = QString())
        : FEngine(AEngine), FHead(std::move(AHead)), FTail(std::move(ATail)) {}

    // A row of values in parentheses; every row of the statement has as many.
    void AddRow(const QVariantList& AValues);
    // A single value without parentheses, e.g. for "... WHERE K IN (" + "?1, ?2" + ")".
    void AddValue(const QVariant& AValue);
    int PendingRows() const { return int(FRows.size()); }
    // Writes the rows held, if any, and starts over; returns the rows affected.
    qint64 Flush();

private:
    QString Placeholders(int AFirst, int ACount) const;

    TDacEngine* FEngine;
    QString FHead;
    QString FTail;
    bool FBare = false;
    std::vector<QVariantList> FRows;
};
