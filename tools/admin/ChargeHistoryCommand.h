#pragma once

#include <QDateTime>
#include <QString>

class QTextStream;

// The moment a "--since" text names: a date (its start, in local time) or a
// date and time in ISO form (local time unless it gives its offset or "Z");
// throws Exception naming the text otherwise.
QDateTime ParseHistorySince(const QString& AText);

// Prints the charge history of the database of AConnectString, newest first,
// one tab-separated line per entry under a heading line: of the charges that
// have or had the charge number ACharge (all when empty), from ASince on (all
// when empty). Tabs, line breaks, backslashes and other control characters in
// values are written \t, \n, \r, \\ and \xNN.
void PrintChargeHistory(const QString& AConnectString, const QString& ACharge, const QString& ASince,
                        QTextStream& AOut);
