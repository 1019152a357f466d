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
