#pragma once

#include <QMap>
#include <QString>

class TMSConnection;

// The rows of the table ATable (only those AWhere selects, when given) in
// order of all their columns: "<count>:<digest>", equal for equal contents.
QString TableDigest(TMSConnection& AConnection, const QString& ATable, const QString& AWhere = {});
// TableDigest of every table of the database (PostgreSQL: of schema public), by
// name, and the definition of every table, index, constraint, trigger and
// routine, by "schema <kind> <name>".
QMap<QString, QString> DatabaseDigest(TMSConnection& AConnection);
