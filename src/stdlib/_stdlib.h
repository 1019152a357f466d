#pragma once

#include <QString>

// The suite's small text helpers.

// The text without any blank (space) characters.
QString RemoveSpaces(const QString& S);
// The first Count characters of S (all of S when shorter; empty for Count <= 0).
QString LeftStr(const QString& S, int Count);
// Count blanks (none for Count <= 0).
QString Spaces(int Count);
// S upper-cased (letters only; other characters unchanged).
QString UpperCaseText(const QString& S);
// S as an SQL string literal: in single quotes, inner single quotes doubled.
QString QuotedStr(const QString& S);
// The agency prefix of a report number: the characters before its first
// decimal digit when that digit is the 2nd to 5th character ("TPD15" gives
// "TPD"); empty when it starts with a digit or none of its first five is one.
QString ReportNumberPrefix(const QString& AReportNumber);

// Shows AText in a plain window titled ACaption, on top of the others and
// without title-bar buttons, for ASeconds; the program's other windows take no
// input meanwhile.
void ShowTimedMessage(const QString& ACaption, const QString& AText, int ASeconds);
