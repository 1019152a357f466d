#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The suite's connection strings: "Name=Value;Name=Value;...". Names are matched
// without regard to case; a value may be enclosed in double or single quotes
// when it holds a ";".

// The value of the first entry named Name (or one of its aliases: "Server" for
// "Data Source", "Database" for "Initial Catalog", "UID" for "User ID", "PWD"
// for "Password"); "" when absent.
QString ConnectionStringValue(const QString& connStr, const QString& name);

// The text with the values of Password/PWD replaced by "*****", for display.
QString MaskConnectionString(const QString& connStr);

// The entries in order of appearance, names and values trimmed and unquoted.
QList<QPair<QString, QString>> ParseConnectionString(const QString& connStr);
