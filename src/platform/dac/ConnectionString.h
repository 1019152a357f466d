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
// connStr with the value of name (any spelling of it) replaced by value,
// quoted where it must be; throws EDatabaseError for a value no quoting holds.
QString WithConnectionStringValue(const QString& connStr, const QString& name, const QString& value);

// The entries in order of appearance, names and values trimmed and unquoted.
QList<QPair<QString, QString>> ParseConnectionString(const QString& connStr);

// Throws EDatabaseError when a value opens a quote that it does not close,
// naming the entry (and the text typed, unless it is a password).
void CheckConnectionString(const QString& connStr);

// A server's address as "host" or "host,port".
struct TServerAddress {
    QString Host;
    int Port = 0;  // 0: the default port
};
// The host and port of a Data Source value; throws EDatabaseError, naming the
// text typed, when a comma is followed by anything but a port from 1 to 65535.
TServerAddress ParseServerAddress(const QString& dataSource);
